#include "guard.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// The handlers read Guarded only while Armed is set, and it is written only
// while Armed is 0. A signal fence orders each change of Armed against the
// writes around it: one before each setting, so that a handler finds the
// copy whole, and one after each clearing, so that what the caller does
// next, a new copy or the close of the handle, comes after it. A POSIX
// handler runs on the thread that it interrupts, so ordering the compiler's
// stores is all it takes there; on Windows the guard's lock (guard_win32.cpp)
// keeps the handlers' threads out meanwhile.
Guarding Guarded;
// The complement of Guarded, byte for byte: a crash may have written over
// memory, and a copy that no longer matches its check is left alone.
unsigned char GuardedCheck[sizeof(Guarding)];
volatile std::sig_atomic_t Armed = 0;

// Whether Guarded still matches its check copy.
bool IsGuardIntact() {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    if (GuardedCheck[I] != static_cast<unsigned char>(~Bytes[I]))
      return false;
  return true;
}

} // namespace

bool SameIdentity(const FileIdentity &A, const FileIdentity &B) {
  return A.Full == B.Full && A.Volume == B.Volume && std::memcmp(A.Id, B.Id, sizeof A.Id) == 0;
}

void Disarm() {
  Armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memset(&Guarded, 0, sizeof Guarded);
  std::memset(GuardedCheck, 0, sizeof GuardedCheck);
}

void Arm(const OutputFile *Output, const FileIdentity &Identity) {
  Disarm();
  Guarded = {*Output, Identity};
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    GuardedCheck[I] = static_cast<unsigned char>(~Bytes[I]);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Armed = 1;
}

void RollBackArmed() {
  if (!Armed)
    return;
  Armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FileIdentity Now;
  std::uint64_t Length = 0;
  if (IsGuardIntact() && GetIdentity(Guarded.Output.Handle, &Now) &&
      SameIdentity(Now, Guarded.Identity) && GetLength(Guarded.Output.Handle, &Length) &&
      Length >= Guarded.Output.OldSize)
    RollBack(&Guarded.Output);
}

void RollBackArmedOutput() {
  // A signal meanwhile would roll back the same output a second time.
  DeferInterruptions();
  RollBackArmed();
  AllowInterruptions();
}

std::FILE *OpenAndArm(OutputFile *Output, const char *Path) {
  for (int Attempt = 0;; Attempt++) {
    bool Last = Attempt >= MaxRetries;
    OpenAnswer Opened = OpenOnce(Output, Path, Last);
    if (Opened == OpenAgain)
      continue;
    if (Opened == OpenFailed)
      return nullptr;
    if (Output->Regular) {
      if (!LockOutput(Output->Handle, Path)) {
        // Without the lock a new file stays, empty: a run that did get it
        // may be appending to it, and removing the name would lose that
        // block.
        CloseOutputHandle(Output);
        return nullptr;
      }
      // The run that held the lock may have removed the file (its
      // roll-back) or someone may have put another in its place: start
      // again on what the name leads to now. A name that keeps leading
      // elsewhere ends the run, for a block appended to a lost file would be
      // lost with it.
      NameAnswer Named = CheckName(Output, Path);
      if (Named == NameElsewhere && !Last) {
        CloseOutputHandle(Output);
        continue;
      }
      if (Named != NameCurrent)
        return GiveUpOutput(Output);
    }
    return FinishOpen(Output);
  }
}

bool IsSameFile(const char *PathA, const char *PathB) {
  FileIdentity A, B;
  return GetPathIdentity(PathA, &A) && GetPathIdentity(PathB, &B) && SameIdentity(A, B);
}

bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output) {
  FileIdentity A, B;
  return GetIdentity(InputHandle(Input), &A) && GetIdentity(Output->Handle, &B) &&
         SameIdentity(A, B);
}
