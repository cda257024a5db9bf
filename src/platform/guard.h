#ifndef CHEATLINES_GUARD_H
#define CHEATLINES_GUARD_H

#include <cstdint>
#include <cstdio>

#include "listfile.h"

// The guard of the held output, inside the platform: what an end of the run
// rolls back, and when. guard.cpp and outputlock.cpp hold the steps that are
// the same on every system, over the primitives that each system defines in
// its pair of files: listfile_posix.cpp and guard_posix.cpp, or
// listfile_win32.cpp and guard_win32.cpp.

// A file's identity: on POSIX its device (Volume) and inode (the first bytes
// of Id); on Windows the 64-bit volume serial number and the 128-bit file id
// where the system has them (Full; ReFS needs all 128 bits), else the 32-bit
// serial number and the 64-bit file index. Two identities compare only when
// taken the same way.
struct FileIdentity {
  bool Full;
  std::uint64_t Volume;
  unsigned char Id[16];
};

// What a handler rolls back: a copy of the output, and the identity of the
// file that the run holds.
struct Guarding {
  OutputFile Output;
  FileIdentity Identity;
};

// Written once, in guard.cpp.

// True when A and B are one file. Safe in a signal handler.
bool SameIdentity(const FileIdentity &A, const FileIdentity &B);

// Keeps a copy of Output and Identity for the handlers, with the complement
// of its bytes as its check copy, and then arms them. Call with the
// interruptions deferred.
void Arm(const OutputFile *Output, const FileIdentity &Identity);

// Disarms, then clears the copy and its check copy, so that a stray store to
// the flag finds no copy that matches its check.
void Disarm();

// The handlers' roll-back: when an output is armed, disarms it, and rolls
// it back (RollBack) where its copy still matches its check, its handle
// still leads to the file that the run holds, and that file is no shorter
// than it was. Trusts nothing that a crash may have written over; needs
// neither the heap nor a name. Safe in a signal handler.
void RollBackArmed();

// The loop of OpenOutputFile, with the interruptions deferred: opens the
// output (OpenOnce), locks a regular file (LockOutput) and checks that its
// name still leads to it (CheckName), trying again while the name keeps
// changing, MaxRetries times after the first; then wraps and arms it
// (FinishOpen). Returns the stream, or null.
std::FILE *OpenAndArm(OutputFile *Output, const char *Path);

// The lock step of the open, in outputlock.cpp alone, so that a test can
// link one of its own in its place: takes the exclusive lock on the regular
// file Handle (its name is Path), waiting for a run that holds it, with the
// interruptions let in meanwhile. True when the lock is taken, or when the
// file system has no locks.
bool LockOutput(std::intptr_t Handle, const char *Path);

// Each system's, in listfile_*.cpp.

// Tries after the first, for a name that keeps changing under the run.
constexpr int MaxRetries = 100;

// The answer of one try at the open.
enum OpenAnswer : int {
  OpenDone = 0,   // Output holds the open file, Regular set
  OpenAgain = 1,  // the name changed under the try: try again
  OpenFailed = 2, // nothing is left open
};

// One try at opening the output at Path for OpenAndArm; Last tells that no
// try follows.
OpenAnswer OpenOnce(OutputFile *Output, const char *Path, bool Last);

// The answer of CheckName.
enum NameAnswer : int {
  NameCurrent = 0,   // the name leads to the locked file: OldSize is set
  NameElsewhere = 1, // removed, pending removal or replaced since the open
  NameUnknown = 2,   // the system did not say
};

// Whether Path still leads to the file that Output holds, now that it is
// locked; sets Output->OldSize when it does.
NameAnswer CheckName(OutputFile *Output, const char *Path);

// Closes the handle of an output whose open goes no further.
void CloseOutputHandle(const OutputFile *Output);

// The way out of OpenAndArm once the output is open and known: a file that
// this run created is removed while it is still empty (a run that took the
// lock before this one may have appended to it) and still the file at its
// name; then it is closed. Returns null.
std::FILE *GiveUpOutput(const OutputFile *Output);

// Wraps the output that OpenAndArm took as the stream to write to and arms
// it; gives it up and returns null when that fails.
std::FILE *FinishOpen(OutputFile *Output);

// The answer of TryLock.
enum LockAnswer : int {
  LockTaken = 0, // taken, or the file system has no locks
  LockBusy = 1,  // another run holds it
  LockFailed = 2,
};

// Tries the exclusive lock on Handle without waiting.
LockAnswer TryLock(std::intptr_t Handle);

// Waits for the exclusive lock on Handle; true when it is taken.
bool WaitForLock(std::intptr_t Handle);

// The identity of the open file Handle; false when it cannot be told. Safe
// in a signal handler and on a crash path.
bool GetIdentity(std::intptr_t Handle, FileIdentity *Identity);

// The identity of the file that Path leads to, through any link.
bool GetPathIdentity(const char *Path, FileIdentity *Identity);

// The handle of the file that the stream Input reads.
std::intptr_t InputHandle(std::FILE *Input);

// The length of the open file Handle. Safe in a signal handler and on a
// crash path.
bool GetLength(std::intptr_t Handle, std::uint64_t *Length);

// Rolls Output back: cuts a regular file back to its old length, or removes
// it through Remover when this run created it and it was empty then (on
// POSIX where the name in its folder still leads to it). Only calls that are
// safe in a signal handler, and on Windows neither the heap nor a name
// lookup. Returns 0 when nothing of the run is left that could be taken back,
// or -1 when the system refused.
int RollBack(const OutputFile *Output);

// Each system's, in guard_*.cpp.

// From here to AllowInterruptions, an asynchronous end (an interruption, a
// signal from outside) waits. On Windows it also keeps the console handler
// out.
void DeferInterruptions();

void AllowInterruptions();

#endif
