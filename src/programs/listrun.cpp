#include "listrun.h"

#include "frontend.h"

RunOpening OpenRunLists(RunLists *Run, const char *CheatFileIn, const char *CheatFileOut,
                        bool NeedsFile) {
  // Two names for one file would make the tool read what it appends.
  if (SameNameIgnoringCase(CheatFileIn, CheatFileOut))
    return RunSameFile;
  if (OpenDosInput(Run->Input, CheatFileIn) != 0)
    return RunUnreadable;
  // A pipe, a device and a file whose size the system does not keep are
  // read to the end that the reading finds.
  Run->SizeAtOpen = 0;
  Run->Sized = CanReadListAt(Run->Input->File, &Run->SizeAtOpen);
  if (NeedsFile && !Run->Sized)
    return RunNotAFile;
  if (IsSameFile(CheatFileIn, CheatFileOut))
    return RunSameFile;
  std::FILE *OutputStream = OpenOutputFile(&Run->Held, CheatFileOut);
  if (!OutputStream)
    return RunUnwritable;
  // A name may have been changed since the check above: the open files tell
  // for sure. Nothing has been written yet; a list that this run created
  // goes again.
  if (IsSameOpenFile(Run->Input->File, &Run->Held)) {
    std::fclose(OutputStream);
    RestoreOutputFile(&Run->Held);
    ReleaseOutputFile(&Run->Held);
    return RunSameFile;
  }
  AttachDosOutput(Run->Writer, OutputStream);
  return RunOpened;
}

bool WasInputCut(const RunLists *Run) {
  std::uint64_t SizeNow = 0;
  return Run->Sized && DosInputReachedFileEnd(Run->Input) &&
         CanReadListAt(Run->Input->File, &SizeNow) && SizeNow < Run->SizeAtOpen;
}

ConvertResult CloseRunLists(RunLists *Run, ConvertResult Result, bool Undo) {
  CloseDosInput(Run->Input);
  if (CloseDosOutput(Run->Writer) != 0 && Result == ConvertDone)
    Result = ConvertWriteFailed;
  // A failed run leaves the output as it found it, before the lock goes. An
  // output that cannot be cut back is what the user must hear about.
  if ((Result != ConvertDone || Undo) && RestoreOutputFile(&Run->Held) != 0)
    Result = ConvertWriteFailed;
  ReleaseOutputFile(&Run->Held);
  return Result;
}
