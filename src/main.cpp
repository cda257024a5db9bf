/*
 * Converts one game's cheats from the list named first on the command line into the file named
 * second. Arguments and names are checked first, then the input is opened before the output, so an
 * unreadable list ends the run with the output still unopened. Each outcome becomes a message and
 * an exit status.
 */
#include <cstdint>
#include <cstdio>

#include "cheatlist.h"
#include "dosfile.h"
#include "frontend.h"

// Large buffers: kept off the stack.
static DosInput Input;
static DosOutput Output;

int main(int argc, char **argv) {
  // Writable, because LowerAscii takes the game name as a mutable string, even when the argument
  // is absent.
  static char None[] = "";
  const char *ProgramName = argc > 0 && argv[0] && *argv[0] ? argv[0] : "cheatlines";
  const char *CheatFileIn = argc >= 2 ? argv[1] : None;
  const char *CheatFileOut = argc >= 3 ? argv[2] : None;
  char *GameName = argc >= 4 ? argv[3] : None;
  LowerAscii(GameName);

  if (!*CheatFileIn || !*CheatFileOut || !*GameName) {
    DisplayHelp(ProgramName);
    return StatusSyntax;
  }
  // Two names for one file would make the tool read what it appends.
  if (SameNameIgnoringCase(CheatFileIn, CheatFileOut)) {
    std::printf("Input and Output files must have a different name !\n\n");
    return StatusSameName;
  }
  if (OpenDosInput(&Input, CheatFileIn) != 0) {
    std::printf("\nUnable to read '%s' !\n\n", CheatFileIn);
    return StatusUnreadable;
  }
  if (IsSameFile(CheatFileIn, CheatFileOut)) {
    std::printf("Input and Output files must have a different name !\n\n");
    return StatusSameName;
  }
  if (OpenDosOutput(&Output, CheatFileOut) != 0) {
    std::printf("\nUnable to write '%s' !\n\n", CheatFileOut);
    return StatusUnwritable;
  }

  Cheat.Game[0] = '\0';
  std::printf("\nAdding cheats for game '%s' in '%s' into '%s' .... ", GameName, CheatFileIn,
              CheatFileOut);
  // The message has no line feed at its end, so it could otherwise stay buffered during the
  // conversion.
  std::fflush(stdout);

  std::int64_t Count = 0;
  int Result = ConvertCheats(&Input, &Output, GameName, &Count);
  CloseDosInput(&Input);
  // ConvertCheats does not flush, so a write error may surface only here; an earlier failure keeps
  // its own result.
  if (CloseDosOutput(&Output) != 0 && Result == ConvertDone)
    Result = ConvertWriteFailed;
  if (Result != ConvertDone) {
    // A failed run leaves the output as it found it.
    RestoreDosOutput(&Output, CheatFileOut);
    if (Result == ConvertReadFailed) {
      std::printf("\nUnable to read '%s' !\n\n", CheatFileIn);
      return StatusUnreadable;
    }
    std::printf("\nUnable to write '%s' !\n\n", CheatFileOut);
    return StatusUnwritable;
  }

  // Count holds code lines, not entries.
  std::printf("\n%lld cheat codes have been added.\n\n", static_cast<long long>(Count));
  return StatusDone;
}
