#include "listfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "lists of 2 GiB and more need a 64-bit off_t");

namespace {

// The system's open file, as OutputFile keeps it: a descriptor.
using FileHandle = int;

FileHandle ToHandle(std::intptr_t Handle) {
  return static_cast<FileHandle>(Handle);
}

// Tries after the first, for a name that keeps changing under the run.
constexpr int MaxRetries = 100;

// What an interruption or a crash undoes: a copy of the output and of its
// identity, made before the first write. The handler reads Guarded only
// while Armed is set, and Guarded is written only while Armed is 0. A signal
// fence orders each change of Armed against the writes around it: one
// before each setting (in Arm), so that the handler finds the copy whole,
// and one after each clearing (in Disarm), so that what the caller does
// next, a new copy or the close of the descriptor, comes after it. The
// handler runs on the thread that it interrupts, so ordering the compiler's
// stores is all it takes.
struct Guarding {
  OutputFile Output;
  dev_t Device; // the identity of the file that the run holds
  ino_t Inode;
};
Guarding Guarded;
// The complement of Guarded, byte for byte: a crash may have written over
// memory, and a copy that no longer matches its check is left alone.
unsigned char GuardedCheck[sizeof(Guarding)];
volatile std::sig_atomic_t Armed = 0;

// The signals that end a run, after the undo of an armed output: the
// interruptions, which a caller may have left ignored, and the crashes,
// which end the run whatever the caller set.
constexpr int Interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int Crashes[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The handler's own stack, so that a run whose stack overflowed is undone
// too. Static: it is there before the output is opened, and costs no
// allocation.
alignas(16) char HandlerStack[1 << 16];
// The signal mask from before DeferInterruptions.
sigset_t Allowed;

// From here to AllowInterruptions, an interruption waits.
void DeferInterruptions() {
  sigset_t Blocked;
  sigemptyset(&Blocked);
  for (int Signal : Interruptions)
    sigaddset(&Blocked, Signal);
  sigprocmask(SIG_BLOCK, &Blocked, &Allowed);
}

void AllowInterruptions() {
  sigprocmask(SIG_SETMASK, &Allowed, nullptr);
}

void Disarm() {
  Armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Arm(const OutputFile *Output, const struct stat &Identity) {
  Disarm();
  Guarded = {*Output, Identity.st_dev, Identity.st_ino};
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    GuardedCheck[I] = static_cast<unsigned char>(~Bytes[I]);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Armed = 1;
}

// Whether Guarded still matches its check copy.
bool IsGuardIntact() {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    if (GuardedCheck[I] != static_cast<unsigned char>(~Bytes[I]))
      return false;
  return true;
}

// A file's identity: its device and inode. Only those two are compared.
using FileIdentity = struct stat;

bool GetIdentity(FileHandle File, FileIdentity *Identity) {
  return fstat(File, Identity) == 0;
}

bool GetPathIdentity(const char *Path, FileIdentity *Identity) {
  return stat(Path, Identity) == 0;
}

bool SameIdentity(const FileIdentity &A, const FileIdentity &B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Whether Path itself, and not a link to it, still names the open File, as
// unlink removes the name itself. When that cannot be told, it does not.
bool IsStillNamed(FileHandle File, const char *Path) {
  FileIdentity Open, Named;
  return GetIdentity(File, &Open) && lstat(Path, &Named) == 0 && SameIdentity(Open, Named);
}

// An open that a signal cut short is made again (Windows has no such cut).
int OpenRetrying(const char *Path, int Flags) {
  int Fd;
  do
    Fd = open(Path, Flags | O_CLOEXEC, 0666);
  while (Fd < 0 && errno == EINTR);
  return Fd;
}

// Opens Path for the output. Created tells whether this open made it.
FileHandle OpenOutputHandle(const char *Path, bool *Created) {
  *Created = true;
  FileHandle File = OpenRetrying(Path, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
  if (File < 0 && errno == EEXIST) {
    *Created = false;
    File = OpenRetrying(Path, O_RDWR | O_APPEND);
  }
  return File;
}

// The name that a chain of symbolic links from Path ends in, in *Target:
// each link's target is taken relative to the folder of the link. False when
// a link cannot be read, or the chain is too long. (Windows needs no such
// name: it removes a file through a handle, whatever name led to it.)
bool FollowLinks(const char *Path, std::string *Target) {
  *Target = Path;
  for (int Links = 0; Links < 40; Links++) {
    struct stat Info;
    if (lstat(Target->c_str(), &Info) != 0)
      return errno == ENOENT;
    if (!S_ISLNK(Info.st_mode))
      return true;
    std::string Link(static_cast<std::size_t>(Info.st_size > 0 ? Info.st_size : 255) + 1, '\0');
    ssize_t Length = readlink(Target->c_str(), Link.data(), Link.size());
    if (Length <= 0 || static_cast<std::size_t>(Length) >= Link.size())
      return false;
    Link.resize(static_cast<std::size_t>(Length));
    std::size_t Slash = Target->rfind('/');
    if (Link[0] == '/' || Slash == std::string::npos)
      *Target = Link;
    else
      *Target = Target->substr(0, Slash + 1) + Link;
  }
  return false;
}

// Where a dangling symbolic link led the output: the name that this run's
// open created, kept for the run, as it is the one to remove.
std::string LinkTarget;

// Windows asks here whether a refused open met a name whose removal is
// pending; unlink takes a name at once, so no removal is ever pending here.

// Waits for the exclusive lock; while another run holds it, interruptions
// come through. A file system without locks is used as it is.
bool LockOutput(FileHandle File) {
  int Result = flock(File, LOCK_EX | LOCK_NB);
  if (Result != 0 && errno == EWOULDBLOCK) {
    AllowInterruptions();
    do
      Result = flock(File, LOCK_EX);
    while (Result != 0 && errno == EINTR);
    int Saved = errno;
    DeferInterruptions();
    errno = Saved;
  }
  return Result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ||
         errno == ENOSYS;
}

// Only async-signal-safe calls: the signal handler runs this too. One step,
// where Windows takes two: the handler runs in place of what it interrupts,
// so there is no other thread to stop half way. And no parting name: unlink
// takes the name at once, so a run waiting for the lock finds it gone.
int UndoOutput(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  FileHandle File = ToHandle(Output->Handle);
  if (Output->Created && Output->OldSize == 0) {
    // Emptied first, so that a run waiting for the lock finds nothing of
    // ours even if the name no longer leads here. Once the name is gone, a
    // waiting run starts again on a new file, so a failed cut does no harm.
    int Cut = ftruncate(File, 0);
    if (IsStillNamed(File, Output->Path))
      return unlink(Output->Path) == 0 ? 0 : -1;
    return Cut == 0 ? 0 : -1;
  }
  return ftruncate(File, static_cast<off_t>(Output->OldSize)) == 0 ? 0 : -1;
}

// The way out of OpenAndArm once the output is open and known: a file that
// this run created is removed while it is still empty (a run that took the
// lock before this one may have appended to it) and still the file at its
// name; then it is closed. Opened is the identity that the open found, if it
// found one: a later fstat may fail where that one did not, so the test does
// not ask again, and without it nothing tells whether the name still leads to
// the file. (Windows asks through the handle when it needs to.)
std::FILE *AbandonOutput(const OutputFile *Output, const FileIdentity *Opened) {
  FileHandle File = ToHandle(Output->Handle);
  FileIdentity Named;
  if (Output->Created && Opened && lstat(Output->Path, &Named) == 0 &&
      SameIdentity(*Opened, Named) && lseek(File, 0, SEEK_END) == 0)
    unlink(Output->Path);
  close(File);
  return nullptr;
}

// Fd, when it is one, as an unbuffered "a+b" stream; it is closed when the
// stream cannot be made.
std::FILE *UnbufferedStream(int Fd) {
  std::FILE *Stream = Fd >= 0 ? fdopen(Fd, "a+b") : nullptr;
  if (!Stream) {
    if (Fd >= 0)
      close(Fd);
    return nullptr;
  }
  std::setvbuf(Stream, nullptr, _IONBF, 0);
  return Stream;
}

// A stream over the null device, made before the output is opened, whose
// descriptor the output's later replaces (OpenStream): so nothing is
// allocated from the open of the output to its release, and a run that runs
// out of memory then still ends as it should. Null where it cannot be made.
std::FILE *MakeStandInStream() {
  return UnbufferedStream(OpenRetrying("/dev/null", O_RDWR));
}

// Wraps the output as a C stream through a descriptor of its own, so that
// closing the stream neither releases the lock nor loses the way to cut the
// file back: StandIn's, where there is one. A duplicate will do: the handler
// runs in place of a write, not beside one that it stopped.
std::FILE *OpenStream(const OutputFile *Output, std::FILE *StandIn) {
  if (StandIn) {
    int StreamFd = fileno(StandIn);
    if (dup2(ToHandle(Output->Handle), StreamFd) < 0 || fcntl(StreamFd, F_SETFD, FD_CLOEXEC) != 0)
      return nullptr;
    return StandIn;
  }
  return UnbufferedStream(fcntl(ToHandle(Output->Handle), F_DUPFD_CLOEXEC, 0));
}

// The handler's undo, which trusts nothing that a crash may have written
// over: only an intact copy, whose descriptor still leads to the file that
// the run holds, and a file no shorter than it was, is cut back.
void UndoGuarded() {
  if (!Armed)
    return;
  Disarm();
  struct stat Now;
  if (!IsGuardIntact() || fstat(ToHandle(Guarded.Output.Handle), &Now) != 0 ||
      Now.st_dev != Guarded.Device || Now.st_ino != Guarded.Inode ||
      static_cast<std::uint64_t>(Now.st_size) < Guarded.Output.OldSize)
    return;
  UndoOutput(&Guarded.Output);
}

void OnInterrupt(int Signal) {
  int Saved = errno;
  UndoGuarded();
  errno = Saved;
  // Ends the process as the signal would have, so that the parent sees it.
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

// OpenOutputFile with the interruptions deferred; the stream is StandIn,
// when there is one.
std::FILE *OpenAndArm(OutputFile *Output, const char *Path, std::FILE *StandIn) {
  for (int Attempt = 0;; Attempt++) {
    bool Created = false;
    FileHandle File = OpenOutputHandle(Path, &Created);
    const char *Name = Path;
    if (File < 0 && !Created && errno == ENOENT) {
      // Removed in between, by the rollback of the run before: start again,
      // so that this run knows it creates the file it may have to remove.
      struct stat Link;
      if (lstat(Path, &Link) != 0 && Attempt < MaxRetries)
        continue;
      // A dangling symbolic link: "a+" creates its target, which this run
      // then removes by that name if it fails.
      if (!FollowLinks(Path, &LinkTarget))
        return nullptr;
      Created = true;
      File = OpenRetrying(LinkTarget.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL);
      if (File < 0 && errno == EEXIST && Attempt < MaxRetries)
        continue;
      Name = LinkTarget.c_str();
    }
    if (File < 0)
      return nullptr;
    *Output = {File, Name, false, Created, 0};
    FileIdentity Opened;
    if (!GetIdentity(File, &Opened))
      return AbandonOutput(Output, nullptr);
    Output->Regular = S_ISREG(Opened.st_mode);
    if (Output->Regular) {
      bool Locked = LockOutput(File);
      if (OutputLockHook)
        Locked = OutputLockHook(Path, Locked);
      if (!Locked) {
        // Without the lock a new file stays, empty: a run that did get it
        // may be appending to it, and removing the name would lose that
        // block.
        close(File);
        return nullptr;
      }
      FileIdentity Open, Named;
      if (!GetIdentity(File, &Open))
        return AbandonOutput(Output, &Opened);
      // The run that held the lock may have removed the file (its rollback)
      // or someone may have put another in its place: start again on what
      // the name leads to now. A name that keeps leading elsewhere ends the
      // run, for a block appended to a lost file would be lost with it.
      bool Current =
          Open.st_nlink > 0 && GetPathIdentity(Path, &Named) && SameIdentity(Open, Named);
      if (!Current) {
        if (Attempt < MaxRetries) {
          close(File);
          continue;
        }
        // A dangling link's target may still be at its own name.
        return AbandonOutput(Output, &Opened);
      }
      Output->OldSize = static_cast<std::uint64_t>(Open.st_size);
    }
    std::FILE *Stream = OpenStream(Output, StandIn);
    if (!Stream)
      return AbandonOutput(Output, &Opened);
    Arm(Output, Opened);
    return Stream;
  }
}

} // namespace

bool (*OutputLockHook)(const char *Path, bool Locked) = nullptr;

std::FILE *OpenInputFile(const char *Path) {
  int Fd = OpenRetrying(Path, O_RDONLY);
  if (Fd < 0)
    return nullptr;
  // Linux opens a directory for reading and fails only at the first read;
  // refuse it here, before the output is touched.
  struct stat Info;
  std::FILE *File = nullptr;
  if (fstat(Fd, &Info) == 0 && !S_ISDIR(Info.st_mode))
    File = fdopen(Fd, "rb");
  if (!File) {
    close(Fd);
    return nullptr;
  }
  std::setvbuf(File, nullptr, _IONBF, 0);
  return File;
}

bool GetRegularFileSize(std::FILE *Input, std::uint64_t *Size) {
  struct stat Info;
  if (fstat(fileno(Input), &Info) != 0 || !S_ISREG(Info.st_mode))
    return false;
  *Size = static_cast<std::uint64_t>(Info.st_size);
  return true;
}

bool IsSameFile(const char *PathA, const char *PathB) {
  FileIdentity A, B;
  return GetPathIdentity(PathA, &A) && GetPathIdentity(PathB, &B) && SameIdentity(A, B);
}

bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output) {
  FileIdentity A, B;
  return GetIdentity(fileno(Input), &A) && GetIdentity(ToHandle(Output->Handle), &B) &&
         SameIdentity(A, B);
}

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  // An interruption between the open, which may create the file, and the
  // arming waits, and then finds the file armed. Only while another run
  // holds the lock does it come through at once: the file is not this run's
  // until the lock is taken.
  std::FILE *StandIn = MakeStandInStream();
  DeferInterruptions();
  std::FILE *Stream = OpenAndArm(Output, Path, StandIn);
  AllowInterruptions();
  if (!Stream && StandIn)
    std::fclose(StandIn);
  return Stream;
}

int RestoreOutputFile(const OutputFile *Output) {
  // Not deferred: an interruption in between does this same undo, on this
  // thread, and doing it twice leaves what doing it once leaves.
  return UndoOutput(Output);
}

void ReleaseOutputFile(OutputFile *Output) {
  // Not deferred: the flag is cleared in one store. An interruption before
  // it undoes the output, one after it does not.
  Disarm();
  // Closing the last descriptor releases the lock; Linux frees the
  // descriptor even when close reports an error.
  close(ToHandle(Output->Handle));
  Output->Handle = -1;
}

void CatchInterruptions() {
  stack_t Stack{};
  Stack.ss_sp = HandlerStack;
  Stack.ss_size = sizeof HandlerStack;
  sigaltstack(&Stack, nullptr);
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  Action.sa_flags = SA_ONSTACK;
  // Every signal that it catches waits while one is being handled.
  sigemptyset(&Action.sa_mask);
  for (int Other : Interruptions)
    sigaddset(&Action.sa_mask, Other);
  for (int Other : Crashes)
    sigaddset(&Action.sa_mask, Other);
  for (int Signal : Interruptions) {
    // A signal that the caller ignores (nohup, a background job) stays
    // ignored.
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
      continue;
    sigaction(Signal, &Action, nullptr);
  }
  for (int Signal : Crashes)
    sigaction(Signal, &Action, nullptr);
}
