#include "frontend.h"

#include <cstdio>
#include <cstring>

#include "cheatlist.h"
#include "codeline.h"

void DisplayHelp(const char *ProgramName) {
  std::printf("Syntax : %s <CheatFileIn> <CheatFileOut> <GameName>\n\n", ProgramName);
}

static char LowerAsciiChar(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

void LowerAscii(char *Text) {
  for (; *Text != '\0'; Text++)
    *Text = LowerAsciiChar(*Text);
}

bool SameNameIgnoringCase(const char *A, const char *B) {
  for (; LowerAsciiChar(*A) == LowerAsciiChar(*B); A++, B++)
    if (*A == '\0')
      return true;
  return false;
}

int ConvertCheats(DosInput *Input, DosOutput *Output, const char *GameName, std::int64_t *Count) {
  std::int64_t Added = 0;
  while (!Output->Failed) {
    // Outside the requested game's sections only a header can change anything.
    bool Foreign = std::strcmp(Cheat.Game, GameName) != 0;
    if ((Foreign ? ReadDosHeader(Input) : ReadDosPiece(Input)) == 0)
      break;
    if (ParseLine(Input->Piece, GameName))
      Added += AddCheat(Output, GameName, Cheat);
  }
  if (Added > 0)
    WriteDosText(Output, "\n", 1);
  *Count += Added;
  if (Input->Failed)
    return ConvertReadFailed;
  return Output->Failed ? ConvertWriteFailed : ConvertDone;
}
