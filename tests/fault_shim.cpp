// Preloaded into the tool by the end-to-end tests, this library makes one
// system call fail with EIO on one file, so that a row can show what a run
// leaves when the system refuses it. It reads its orders from the
// environment:
//   CHEATLINES_FAULT        the call: flock, fstat, ftruncate or unlink; or
//                           lose, where every lock taken is followed by the
//                           removal of the file's name; or vanish, where the
//                           file is removed just before the first open of it
//                           that cannot create it; or interrupt, where the
//                           first fstat of the file sends the run SIGTERM;
//                           or alias, where just before the first open of
//                           the file its name becomes a second name of
//                           in.txt in the current folder; or, once the
//                           first write to the file has gone through, the
//                           run's end by abort (abort()), segv (a store to
//                           an unmapped address), stack (a stack that
//                           overflows), bus, fpe, ill or term (the signal
//                           raised),
//                           or cut, where in.txt in the current folder is
//                           cut to a third of its size (alloc_shim.cpp
//                           makes every allocation fail once it is open)
//   CHEATLINES_FAULT_FILE   the last part of the file's name
//   CHEATLINES_FAULT_AFTER  how many such calls go through first (none)
// Every call on other files, and every call without orders, goes through.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *Order(const char *Name) {
  const char *Value = std::getenv(Name);
  return Value ? Value : "";
}

bool EndsWith(const char *Text, std::size_t Length, const char *Tail) {
  std::size_t TailLength = std::strlen(Tail);
  return Length >= TailLength && std::memcmp(Text + Length - TailLength, Tail, TailLength) == 0;
}

// Whether Path is the file of the orders: its last part is the one named.
bool IsTarget(const char *Path, std::size_t Length) {
  const char *File = Order("CHEATLINES_FAULT_FILE");
  if (!*File)
    return false;
  const char *Slash = static_cast<const char *>(memrchr(Path, '/', Length));
  const char *Last = Slash ? Slash + 1 : Path;
  std::size_t LastLength = Length - static_cast<std::size_t>(Last - Path);
  return LastLength == std::strlen(File) && std::memcmp(Last, File, LastLength) == 0;
}

// Whether Fd is open on the file of the orders, under its name or, removed,
// under the name that it had.
bool IsTargetFd(int Fd) {
  char Link[32];
  char Path[4096];
  int Printed = std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  if (Printed <= 0)
    return false;
  ssize_t Length = readlink(Link, Path, sizeof Path);
  if (Length <= 0 || static_cast<std::size_t>(Length) >= sizeof Path)
    return false;
  std::size_t Size = static_cast<std::size_t>(Length);
  const char Deleted[] = " (deleted)";
  if (EndsWith(Path, Size, Deleted))
    Size -= sizeof Deleted - 1;
  return IsTarget(Path, Size);
}

// Whether this call of Call on the file of the orders is to fail.
bool Fails(const char *Call) {
  static long Passed = 0;
  if (std::strcmp(Order("CHEATLINES_FAULT"), Call) != 0)
    return false;
  if (Passed < std::atol(Order("CHEATLINES_FAULT_AFTER"))) {
    Passed++;
    return false;
  }
  errno = EIO;
  return true;
}

template <typename Function> Function *Next(const char *Name) {
  return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, Name));
}

// open, after removing the file of the orders when it is to vanish, or
// making it a name of in.txt when it is to be an alias.
int OpenVanishing(const char *Path, int Flags, mode_t Mode) {
  static bool Vanished = false;
  static bool Aliased = false;
  if (!Vanished && (Flags & O_CREAT) == 0 && IsTarget(Path, std::strlen(Path)) &&
      std::strcmp(Order("CHEATLINES_FAULT"), "vanish") == 0) {
    Vanished = true;
    Next<int(const char *)>("unlink")(Path);
  }
  if (!Aliased && IsTarget(Path, std::strlen(Path)) &&
      std::strcmp(Order("CHEATLINES_FAULT"), "alias") == 0) {
    Aliased = true;
    Next<int(const char *)>("unlink")(Path);
    link("in.txt", Path);
  }
  return Next<int(const char *, int, ...)>("open")(Path, Flags, Mode);
}

// Where the stack grows past its end: deeper for ever, unless the
// environment says how deep (it does not).
int GoDeeper(int Depth) {
  volatile char Frame[4096];
  Frame[0] = static_cast<char>(Depth);
  if (Depth == std::atoi(Order("CHEATLINES_FAULT_DEPTH")))
    return Frame[0];
  return GoDeeper(Depth + 1) + Frame[0];
}

// Ends the run as the orders say, after its first write to the file, or
// cuts its input short.
void EndAfterWrite() {
  static bool Done = false;
  const char *Call = Order("CHEATLINES_FAULT");
  if (Done)
    return;
  Done = true;
  if (std::strcmp(Call, "abort") == 0)
    std::abort();
  if (std::strcmp(Call, "segv") == 0) {
    volatile std::uintptr_t Unmapped = 16;
    *reinterpret_cast<volatile int *>(Unmapped) = 1; // NOLINT(performance-no-int-to-ptr)
  }
  if (std::strcmp(Call, "stack") == 0)
    GoDeeper(1);
  const struct {
    const char *Name;
    int Signal;
  } Raised[] = {{"bus", SIGBUS}, {"fpe", SIGFPE}, {"ill", SIGILL}, {"term", SIGTERM}};
  for (const auto &R : Raised)
    if (std::strcmp(Call, R.Name) == 0)
      raise(R.Signal);
  struct stat Input;
  if (std::strcmp(Call, "cut") == 0 && stat("in.txt", &Input) == 0)
    truncate("in.txt", Input.st_size / 3);
}

// Whether this fstat of Fd fails; the first one of the output sends the
// interruption when asked to.
bool FstatFails(int Fd) {
  static bool Interrupted = false;
  if (!Interrupted && std::strcmp(Order("CHEATLINES_FAULT"), "interrupt") == 0 && IsTargetFd(Fd)) {
    Interrupted = true;
    kill(getpid(), SIGTERM);
  }
  return IsTargetFd(Fd) && Fails("fstat");
}

} // namespace

extern "C" {

std::size_t fwrite(const void *Data, std::size_t Size, std::size_t Count, FILE *Stream) {
  std::size_t Written = Next<std::size_t(const void *, std::size_t, std::size_t, FILE *)>("fwrite")(
      Data, Size, Count, Stream);
  if (Written > 0 && IsTargetFd(fileno(Stream)))
    EndAfterWrite();
  return Written;
}

int flock(int Fd, int Operation) noexcept {
  if (IsTargetFd(Fd) && Fails("flock"))
    return -1;
  int Result = Next<int(int, int)>("flock")(Fd, Operation);
  if (Result == 0 && (Operation & LOCK_EX) && std::strcmp(Order("CHEATLINES_FAULT"), "lose") == 0) {
    char Link[32];
    char Path[4096];
    std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
    ssize_t Length = readlink(Link, Path, sizeof Path - 1);
    if (Length > 0 && IsTargetFd(Fd)) {
      Path[Length] = '\0';
      Next<int(const char *)>("unlink")(Path);
    }
  }
  return Result;
}

int fstat(int Fd, struct stat *Info) noexcept {
  if (FstatFails(Fd))
    return -1;
  return Next<int(int, struct stat *)>("fstat")(Fd, Info);
}

// Before glibc 2.33 (Debian 11) the C library exports no fstat: the
// program's fstat is an inline call of this one.
int __fxstat64(int Version, int Fd, struct stat64 *Info) noexcept {
  if (FstatFails(Fd))
    return -1;
  return Next<int(int, int, struct stat64 *)>("__fxstat64")(Version, Fd, Info);
}

int ftruncate(int Fd, off_t Length) noexcept {
  if (IsTargetFd(Fd) && Fails("ftruncate"))
    return -1;
  return Next<int(int, off_t)>("ftruncate")(Fd, Length);
}

int open(const char *Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  mode_t Mode = (Flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(Arguments, unsigned)) : 0;
  va_end(Arguments);
  return OpenVanishing(Path, Flags, Mode);
}

int unlink(const char *Path) noexcept {
  if (IsTarget(Path, std::strlen(Path)) && Fails("unlink"))
    return -1;
  return Next<int(const char *)>("unlink")(Path);
}

// Threads, whatever the file: with the order pthread_create, the starts after
// CHEATLINES_FAULT_AFTER fail with EAGAIN; with nothreads, a thread's start
// ends the process with status 70.
int pthread_create(pthread_t *Thread, const pthread_attr_t *Attributes, void *(*Start)(void *),
                   void *Argument) noexcept {
  if (std::strcmp(Order("CHEATLINES_FAULT"), "nothreads") == 0)
    _exit(70);
  if (Fails("pthread_create"))
    return EAGAIN;
  return Next<int(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)>(
      "pthread_create")(Thread, Attributes, Start, Argument);
}

} // extern "C"
