#ifndef CHEATLINES_LISTFILE_H
#define CHEATLINES_LISTFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The two lists as the operating system opens and holds them: opening,
// telling files apart, locking, rolling the output back, and what an end of
// the run rolls back. listfile_posix.cpp and listfile_win32.cpp implement
// it, with the guard of guard.h; the build picks one side.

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

// The longest last part of a name that the output's record keeps (POSIX's
// NAME_MAX on Linux and the BSDs; Windows allows 255 UTF-16 units, which the
// record does not need).
constexpr int MaxNamePart = 255;

// The output list as a run holds it, from opening to release.
struct OutputFile {
  std::intptr_t Handle;  // the system's descriptor or handle, kept to the end
  const char *Path;      // as given; must outlive the run
  bool Regular;          // a regular file: locked, and cut back on failure
  bool Created;          // this run's open created it
  std::uint64_t OldSize; // its length once the lock was taken
  // What removes a list that this run created, made when the output is
  // armed: on POSIX the descriptor of its folder, from which unlinkat removes
  // Name; on Windows a second handle with DELETE access. -1 when none.
  std::intptr_t Remover;
  char Name[MaxNamePart + 1]; // POSIX: the file's name in that folder
};

// Opens Path for appending, in binary, unbuffered, creating it when missing.
// A FIFO or a character device is opened for writing only, as a shell's
// redirection opens it: a FIFO waits for its reader, and an interruption
// meanwhile ends the run with nothing written. On POSIX the stream is made
// before the file is opened, so that nothing is allocated from then on. A
// regular file is locked exclusively (waiting for a run that holds it; where
// the file system has no locks, the run goes on without one), and its length
// is noted then. From here on every end of the run that can be caught (see
// InstallEndHandlers) rolls the file back, until ReleaseOutputFile; an
// interruption that comes during the open waits for that, except while the
// run waits for another run's lock or for a FIFO's reader. Returns the stream
// to write to, or null on failure (also when, after many tries, the name
// still leads to another file than the one that was locked); a file that
// this run created is then removed again, if it is still empty and still at
// Path. One whose lock failed stays, empty: a run that did get the lock may
// be appending to it. Where Path is a dangling symbolic link, the file
// created is the link's target, and that is the one that the run removes.
std::FILE *OpenOutputFile(OutputFile *Output, const char *Path);

// Takes the run's appends back through the kept handle: cuts a regular file
// back to its old length, or removes it when this run created it and it was
// empty then (and it is still the file at its name). Call before the
// release. Returns 0 when nothing of the run is left that could be taken
// back (a device or a pipe keeps what it got), or -1 when the system
// refused.
int RollBackOutputFile(const OutputFile *Output);

// Rolls the armed output back at once, as an end signal would, for a run
// that must end without one (memory that cannot be had); then nothing is
// armed. Does nothing when no output is armed.
void RollBackArmedOutput();

// Ends the roll-back on a signal or a crash, releases the lock and closes
// the handles. Reports nothing: what the run wrote went through the stream,
// whose own close tells of a failure, and nothing can be taken back once the
// lock is gone; the system lets the lock go whatever this close answers.
void ReleaseOutputFile(OutputFile *Output);

// Installs, for the rest of the process, the handlers of every end of a run
// that can be caught. On POSIX every signal whose default action ends the
// process: SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
// SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, and where the system has them
// SIGSTKFLT, SIGPWR, SIGPOLL and the real-time signals, each only where the
// caller left its default action (an ignored one stays ignored, another
// handler stays); and the faults SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
// SIGSEGV and SIGSYS whatever the caller set, on a stack of their own, so
// that a stack overflow is among them. On Windows Ctrl-C, Ctrl-Break and
// closing the console, an exception that nothing handles, and abort(). Each
// rolls the armed output back, where the copy of it that the handler keeps
// is still intact and the file is still the one held and no shorter than it
// was, and then ends the process as it would have (a crash on Windows: with
// the exception's code, or STATUS_STACK_BUFFER_OVERRUN for abort()).
// SetUpProcess (proc.h) calls it; nothing else needs to.
void InstallEndHandlers();

#endif
