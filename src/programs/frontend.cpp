#include "frontend.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "cheatlist.h"
#include "kernels.h"
#include "listfile.h"
#include "proc.h"

// Any message of the tool fits here, so printing one allocates nothing, also
// while the output list is held, when a run must not need memory that it
// may not get: a message holds at most three names, and an argument has at
// most 128 KiB on Linux, a whole command line 32,767 characters on Windows.
static char Message[3 * (std::size_t{128} << 10) + 512];

void PrintStdout(const char *Format, ...) {
  std::va_list Arguments;
  va_start(Arguments, Format);
  int Length = std::vsnprintf(Message, sizeof Message, Format, Arguments);
  va_end(Arguments);
  if (Length < 0)
    return;
  std::size_t Size = static_cast<std::size_t>(Length);
  if (Size < sizeof Message) {
    WriteStdoutText(Message, Size);
    return;
  }
  // Longer than any name allows: formatted again into room of its size.
  std::unique_ptr<char[]> Large(new (std::nothrow) char[Size + 1]);
  if (!Large)
    return;
  va_start(Arguments, Format);
  std::vsnprintf(Large.get(), Size + 1, Format, Arguments);
  va_end(Arguments);
  WriteStdoutText(Large.get(), Size);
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
