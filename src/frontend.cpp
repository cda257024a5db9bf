#include "frontend.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cheatlist.h"
#include "listfile.h"
#include "proc.h"

void PrintStdout(const char *Format, ...) {
  // Names have no length limit: a message that outgrows the buffer on the
  // stack is formatted again into one of its size.
  char Small[512];
  std::va_list Arguments;
  va_start(Arguments, Format);
  int Length = std::vsnprintf(Small, sizeof Small, Format, Arguments);
  va_end(Arguments);
  if (Length < 0)
    return;
  std::size_t Size = static_cast<std::size_t>(Length);
  if (Size < sizeof Small) {
    WriteStdoutText(Small, Size);
    return;
  }
  std::vector<char> Large(Size + 1);
  va_start(Arguments, Format);
  std::vsnprintf(Large.data(), Large.size(), Format, Arguments);
  va_end(Arguments);
  WriteStdoutText(Large.data(), Size);
}

int OpenDosInput(DosInput *Input, const char *Path) {
  // Unbuffered: blocks go straight into the input's own, not through a
  // second buffer.
  std::FILE *File = OpenInputFile(Path);
  if (!File)
    return -1;
  AttachDosInput(Input, File);
  return 0;
}

void DisplayHelp(const char *ProgramName) {
  PrintStdout("Syntax : %s <CheatFileIn> <CheatFileOut> <GameName>\n\n", ProgramName);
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
