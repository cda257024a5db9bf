// Linked into lock_tests in place of the library's outputlock.cpp, which
// the linker then leaves out: the programs hold no seam for this.

#include "lock_seam.h"

#include "guard.h"

bool (*LockVerdict)(const char *Path, bool Locked) = nullptr;

bool LockOutput(std::intptr_t Handle, const char *Path) {
  LockAnswer Answer = TryLock(Handle);
  bool Locked = Answer == LockTaken || (Answer == LockBusy && WaitForLock(Handle));
  return LockVerdict ? LockVerdict(Path, Locked) : Locked;
}
