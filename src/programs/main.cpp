#include <cstdint>

#include "convert.h"
#include "dosread.h"
#include "doswrite.h"
#include "frontend.h"
#include "listfile.h"
#include "proc.h"

// Large buffers: kept off the stack.
static DosInput Input;
static DosOutput Output;
// The output list as the system holds it for the run: locked, its old
// length noted, undone by an interruption until it is released.
static OutputFile HeldOutput;

// Whether the list, a regular file of SizeAtOpen bytes when it was opened,
// was cut while it was read: its reading came to the end of the file, not
// to a Ctrl-Z, and the file is shorter now than it was then. The last
// pieces read may then be cut in the middle of a line.
static bool WasCutShort(DosInput *In, std::uint64_t SizeAtOpen) {
  std::uint64_t SizeNow = 0;
  return DosInputReachedFileEnd(In) && CanReadListAt(In->File, &SizeNow) && SizeNow < SizeAtOpen;
}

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
  // Two names for one file would make the tool read what it appends.
  if (SameNameIgnoringCase(CheatFileIn, CheatFileOut))
    return Fail(StatusSameName, CheatFileOut);
  if (OpenDosInput(&Input, CheatFileIn) != 0)
    return Fail(StatusUnreadable, CheatFileIn);
  // A pipe, a device and a file whose size the system does not keep are
  // read to the end that the reading finds.
  std::uint64_t SizeAtOpen = 0;
  bool Sized = CanReadListAt(Input.File, &SizeAtOpen);
  if (IsSameFile(CheatFileIn, CheatFileOut))
    return Fail(StatusSameName, CheatFileOut);
  std::FILE *OutputStream = OpenOutputFile(&HeldOutput, CheatFileOut);
  if (!OutputStream)
    return Fail(StatusUnwritable, CheatFileOut);
  // A name may have been changed since the check above: the open files tell
  // for sure. Nothing has been written yet; a list that this run created
  // goes again.
  if (IsSameOpenFile(Input.File, &HeldOutput)) {
    std::fclose(OutputStream);
    RollBackOutputFile(&HeldOutput);
    ReleaseOutputFile(&HeldOutput);
    return Fail(StatusSameName, CheatFileOut);
  }
  AttachDosOutput(&Output, OutputStream);

  PrintStdout("\nAdding cheats for game '%s' in '%s' into '%s' .... ", GameName, CheatFileIn,
              CheatFileOut);

  std::int64_t Count = 0;
  ConvertResult Result = ConvertCheats(&Input, &Output, GameName, &Count);
  if (Result == ConvertDone && Sized && WasCutShort(&Input, SizeAtOpen))
    Result = ConvertReadFailed;
  CloseDosInput(&Input);
  if (CloseDosOutput(&Output) != 0 && Result == ConvertDone)
    Result = ConvertWriteFailed;
  // A failed run leaves the output as it found it, before the lock goes. An
  // output that cannot be cut back is what the user must hear about.
  if (Result != ConvertDone && RollBackOutputFile(&HeldOutput) != 0)
    Result = ConvertWriteFailed;
  ReleaseOutputFile(&HeldOutput);
  if (Result == ConvertReadFailed)
    return Fail(StatusUnreadable, CheatFileIn);
  if (Result != ConvertDone)
    return Fail(StatusUnwritable, CheatFileOut);

  PrintStdout("\n%lld cheat codes have been added.\n\n", static_cast<long long>(Count));
  return StatusDone;
}
