#include "guard.h"

// Alone in its file: a test that must see a lock fail, or the name move away
// after every lock, links its own LockOutput, and the linker then takes no
// object of the library for it.

bool LockOutput(std::intptr_t Handle, const char * /*Path*/) {
  LockAnswer Answer = TryLock(Handle);
  if (Answer != LockBusy)
    return Answer == LockTaken;
  // While another run holds the lock, the file is not this run's: an
  // interruption may end the run at once.
  AllowInterruptions();
  bool Locked = WaitForLock(Handle);
  DeferInterruptions();
  return Locked;
}
