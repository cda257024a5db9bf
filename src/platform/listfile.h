#ifndef CHEATLINES_LISTFILE_H
#define CHEATLINES_LISTFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The two lists as the operating system opens and holds them: opening,
// telling files apart, locking, cutting back or removing the output, and
// what an interruption undoes. listfile_posix.cpp and listfile_win32.cpp
// implement it; the build picks one.

// Opens Path for reading in binary, unbuffered. Returns null when it cannot
// be opened or is a directory.
std::FILE *OpenInputFile(const char *Path);

// Whether the open Input reads a regular file, not a pipe or a device; then
// *Size gets the file's size as it is now.
bool GetRegularFileSize(std::FILE *Input, std::uint64_t *Size);

// True when both paths exist and name the same file (device and inode, or
// volume and file id), whatever the spelling, case or link.
bool IsSameFile(const char *PathA, const char *PathB);

struct OutputFile;

// True when the open Input and the held Output are one file (device and
// inode, or volume and file id). When that cannot be told, false.
bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output);

// The output list as a run holds it, from opening to release.
struct OutputFile {
  std::intptr_t Handle;  // the system's descriptor or handle, kept to the end
  const char *Path;      // as given; must outlive the run
  bool Regular;          // a regular file: locked, and cut back on failure
  bool Created;          // this run's open created it
  std::uint64_t OldSize; // its length once the lock was taken
};

// Opens Path for appending with reading allowed ("a+"), in binary, unbuffered,
// creating it when missing. On POSIX the stream is made before the file is
// opened, so that nothing is allocated from then on. A regular file is locked
// exclusively (waiting for a run that holds it; where the file system has no
// locks, the run goes on without one), and its length is noted then. From here
// on an interruption (see CatchInterruptions) cuts the file back or removes it,
// until ReleaseOutputFile; one that comes during the open waits for that,
// except while another run holds the lock. Returns the stream to write to, or
// null on failure (also when, after many tries, the name still leads to another
// file than the one that was locked); a file that this run created is then
// removed again, if it is still empty and still at Path. One whose lock failed
// stays, empty: a run that did get the lock may be appending to it. Where Path
// is a dangling symbolic link, the file created is the link's target, and that
// is the one that the run removes.
std::FILE *OpenOutputFile(OutputFile *Output, const char *Path);

// A seam for the tests, null in the programs: when set, OpenOutputFile
// calls it once the lock on a regular output has been taken or has failed,
// with Path and whether it was taken, and goes on with its answer in place
// of the lock's. The programs keep it because the tests of a failed lock
// and of a name moved away after every lock need it on Windows, where no
// library can be slipped in to make a call fail, and it costs a run one
// test of a pointer.
extern bool (*OutputLockHook)(const char *Path, bool Locked);

// Undoes the run's appends through the kept handle: cuts a regular file back
// to its old length, or removes it when this run created it and it was
// empty then (and it is still the file at Path). Call before the release.
// Returns 0 when nothing of the run is left that could be taken back (a
// device or a pipe keeps what it got), or -1 when the system refused.
int RestoreOutputFile(const OutputFile *Output);

// Ends the interruption handling, releases the lock and closes the handle.
// Reports nothing: what the run wrote went through the stream, whose own
// close tells of a failure, and nothing can be taken back once the lock is
// gone; the system lets the lock go whatever this close answers.
void ReleaseOutputFile(OutputFile *Output);

// Catches the interruptions for the rest of the process: SIGINT, SIGTERM,
// SIGHUP and SIGPIPE, except those the caller left ignored; on Windows
// Ctrl-C, Ctrl-Break and closing the console. Catches the crashes too:
// SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL, on a stack of their own, so
// that a stack overflow is among them; on Windows an exception that nothing
// handles and abort(). Each undoes the armed output, as RestoreOutputFile
// does, where the copy of it that the handler keeps is still intact and
// the file is still the one held and no shorter than it was, and then ends
// the process as it would have (a crash on Windows: with the exception's
// code, or STATUS_STACK_BUFFER_OVERRUN for abort()). SIGKILL, and with it
// the system's out-of-memory killer, cannot be caught. SetUpProcess
// (proc.h) calls it; nothing else needs to.
void CatchInterruptions();

#endif
