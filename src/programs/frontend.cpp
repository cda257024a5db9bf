#include "frontend.h"

#include <cstdio>
#include <cstring>

#include "cheatlist.h"
#include "kernels.h"
#include "listfile.h"
#include "proc.h"

void PrintStdout(std::initializer_list<const char *> Pieces) {
  // Piece by piece: a message put together would need memory of its own,
  // and it may be printed while the output list is held, when a run must
  // not need memory that it may not get.
  for (const char *Piece : Pieces)
    if (WriteStdoutText(Piece, std::strlen(Piece)) != 0)
      return;
}

int OpenDosInput(DosInput *Input, const char *Path) {
  // Unbuffered: blocks go straight into the input's own, not through a
  // second buffer.
  std::FILE *File = OpenInputFile(Path);
  if (!File)
    return -1;
  AttachDosInput(Input, File, ActiveDosKernel());
  return 0;
}

void DisplayHelp(const char *ProgramName) {
  PrintStdout({"Syntax : ", ProgramName, " <CheatFileIn> <CheatFileOut> <GameName>\n\n"});
}

static char LowerAsciiChar(char C) {
  return IsCapital(C) ? static_cast<char>(C - 'A' + 'a') : C;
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
