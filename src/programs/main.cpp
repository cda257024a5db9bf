#include <cstdint>

#include "convert.h"
#include "dosread.h"
#include "doswrite.h"
#include "frontend.h"
#include "listrun.h"
#include "proc.h"

// Large buffers: kept off the stack.
static DosInput Input;
// What the run writes to the output list, through its write-behind block.
static DosOutput Writer;
// Both lists, the output as the system holds it for the run.
static RunLists Lists{&Input, &Writer, {}, false, 0};

// Prints the message of a run that ends with Status and returns Status;
// Name is the file that the message names.
static int Fail(int Status, const char *Name) {
  if (Status == StatusSameName)
    PrintStdout("Input and Output files must have a different name !\n\n");
  else if (Status == StatusUnreadable)
    PrintStdout("\nUnable to read '%s' !\n\n", Name);
  else
    PrintStdout("\nUnable to write '%s' !\n\n", Name);
  return Status;
}

int main(int argc, char **argv) {
  static char None[] = "";
  const char *ProgramName = argc > 0 && argv[0] && *argv[0] ? argv[0] : "cheatlines";
  const char *CheatFileIn = argc >= 2 ? argv[1] : None;
  const char *CheatFileOut = argc >= 3 ? argv[2] : None;
  char *GameName = argc >= 4 ? argv[3] : None;
  LowerAscii(GameName);
  SetUpProcess();

  if (!*CheatFileIn || !*CheatFileOut || !*GameName) {
    DisplayHelp(ProgramName);
    return StatusSyntax;
  }
  switch (OpenRunLists(&Lists, CheatFileIn, CheatFileOut, false)) {
  case RunOpened:
    break;
  case RunSameFile:
    return Fail(StatusSameName, CheatFileOut);
  case RunUnreadable:
  case RunNotAFile:
    return Fail(StatusUnreadable, CheatFileIn);
  case RunUnwritable:
    return Fail(StatusUnwritable, CheatFileOut);
  }

  PrintStdout("\nAdding cheats for game '%s' in '%s' into '%s' .... ", GameName, CheatFileIn,
              CheatFileOut);

  std::int64_t Count = 0;
  ConvertResult Result = ConvertCheats(&Input, &Writer, GameName, &Count);
  if (Result == ConvertDone && WasInputCut(&Lists))
    Result = ConvertReadFailed;
  Result = CloseRunLists(&Lists, Result, false);
  if (Result == ConvertReadFailed)
    return Fail(StatusUnreadable, CheatFileIn);
  if (Result != ConvertDone)
    return Fail(StatusUnwritable, CheatFileOut);

  PrintStdout("\n%lld cheat codes have been added.\n\n", static_cast<long long>(Count));
  return StatusDone;
}
