#include "platform.h"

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

// What an interruption undoes: a copy made before the first write. It is
// written only while Armed is 0, and a signal fence on each side of every
// change of Armed keeps the compiler from moving its stores past the flag, so
// that the handler, which reads it only while Armed is set, sees it whole.
OutputFile Guarded;
volatile std::sig_atomic_t Armed = 0;

// The signals that end a run, after the undo of an armed output.
constexpr int Interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void Disarm() {
  Armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Arm(const OutputFile *Output) {
  Disarm();
  Guarded = *Output;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Armed = 1;
}

int OpenRetrying(const char *Path, int Flags) {
  int Fd;
  do
    Fd = open(Path, Flags | O_CLOEXEC, 0666);
  while (Fd < 0 && errno == EINTR);
  return Fd;
}

bool SameInode(const struct stat &A, const struct stat &B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Waits for the exclusive lock, with the signal mask Waiting while another
// run holds it. A file system without locks is used as it is.
bool LockOutput(int Fd, const sigset_t *Waiting) {
  int Result = flock(Fd, LOCK_EX | LOCK_NB);
  if (Result != 0 && errno == EWOULDBLOCK) {
    sigset_t Held;
    sigprocmask(SIG_SETMASK, Waiting, &Held);
    do
      Result = flock(Fd, LOCK_EX);
    while (Result != 0 && errno == EINTR);
    int Saved = errno;
    sigprocmask(SIG_SETMASK, &Held, nullptr);
    errno = Saved;
  }
  return Result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ||
         errno == ENOSYS;
}

// Whether Path still leads to the file open as Fd; when that cannot be told,
// it does not.
bool NamedHere(int Fd, const char *Path, struct stat *Open) {
  struct stat Named;
  return fstat(Fd, Open) == 0 && lstat(Path, &Named) == 0 && SameInode(*Open, Named);
}

// Only async-signal-safe calls: the signal handler runs this too.
int UndoOutput(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  int Fd = static_cast<int>(Output->Handle);
  if (Output->Created && Output->OldSize == 0) {
    // Emptied first, so that a run waiting for the lock finds nothing of
    // ours even if the name no longer leads here. Once the name is gone, a
    // waiting run starts again on a new file, so a failed cut does no harm.
    int Cut = ftruncate(Fd, 0);
    struct stat Open;
    if (NamedHere(Fd, Output->Path, &Open))
      return unlink(Output->Path) == 0 ? 0 : -1;
    return Cut == 0 ? 0 : -1;
  }
  return ftruncate(Fd, static_cast<off_t>(Output->OldSize)) == 0 ? 0 : -1;
}

// The one way out of OpenOutputFile after its open: a file that this run
// created is removed while it is still empty (a run that took the lock
// before this one may have appended to it) and still the file at Path; then
// Fd is closed. Opened is what fstat told of Fd, if it did: without it,
// nothing tells whether the name still leads to the file.
std::FILE *AbandonOutput(int Fd, bool Created, const char *Path, const struct stat *Opened) {
  struct stat Named;
  if (Created && Opened && lstat(Path, &Named) == 0 && SameInode(*Opened, Named) &&
      lseek(Fd, 0, SEEK_END) == 0)
    unlink(Path);
  close(Fd);
  return nullptr;
}

void OnInterrupt(int Signal) {
  int Saved = errno;
  if (Armed) {
    Disarm();
    UndoOutput(&Guarded);
  }
  errno = Saved;
  // Ends the process as the signal would have, so that the parent sees it.
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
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

bool IsSameFile(const char *PathA, const char *PathB) {
  struct stat A, B;
  return stat(PathA, &A) == 0 && stat(PathB, &B) == 0 && SameInode(A, B);
}

bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output) {
  struct stat A, B;
  return fstat(fileno(Input), &A) == 0 && fstat(static_cast<int>(Output->Handle), &B) == 0 &&
         SameInode(A, B);
}

namespace {

// The name that a chain of symbolic links from Path ends in, in *Target:
// each link's target is taken relative to the folder of the link. False when
// a link cannot be read, or the chain is too long.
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

// OpenOutputFile with the interruptions blocked; Waiting is the signal mask
// to wait for another run's lock with.
std::FILE *OpenAndArm(OutputFile *Output, const char *Path, const sigset_t *Waiting) {
  for (int Attempt = 0;; Attempt++) {
    Output->Path = Path;
    // Whether this run creates the file is decided by the open itself.
    bool Created = true;
    int Fd = OpenRetrying(Path, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
    if (Fd < 0 && errno == EEXIST) {
      Created = false;
      Fd = OpenRetrying(Path, O_RDWR | O_APPEND);
      if (Fd < 0 && errno == ENOENT) {
        // Removed in between, by the rollback of the run before: start again,
        // so that this run knows it creates the file it may have to remove.
        struct stat Link;
        if (lstat(Path, &Link) != 0 && Attempt < 100)
          continue;
        // A dangling symbolic link: "a+" creates its target, which this run
        // then removes by that name if it fails.
        if (!FollowLinks(Path, &LinkTarget))
          return nullptr;
        Created = true;
        Fd = OpenRetrying(LinkTarget.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL);
        if (Fd < 0 && errno == EEXIST && Attempt < 100)
          continue;
        Output->Path = LinkTarget.c_str();
      }
    }
    if (Fd < 0)
      return nullptr;
    struct stat Opened;
    if (fstat(Fd, &Opened) != 0)
      return AbandonOutput(Fd, Created, Output->Path, nullptr);
    struct stat Open = Opened;
    Output->Regular = S_ISREG(Open.st_mode);
    if (Output->Regular) {
      struct stat Named;
      // Without the lock a new file stays, empty: a run that did get it may
      // be appending to it, and removing the name would lose that block.
      bool Locked = LockOutput(Fd, Waiting);
      if (OutputLockHook)
        Locked = OutputLockHook(Path, Locked);
      if (!Locked)
        return AbandonOutput(Fd, false, Output->Path, &Opened);
      if (fstat(Fd, &Open) != 0)
        return AbandonOutput(Fd, Created, Output->Path, &Opened);
      // The run that held the lock may have removed the file (its rollback)
      // or someone may have put another in its place: start again on what
      // the name leads to now. A name that keeps leading elsewhere ends the
      // run, for a block appended to a lost file would be lost with it.
      bool Current = Open.st_nlink > 0 && stat(Path, &Named) == 0 && SameInode(Open, Named);
      if (!Current && Attempt < 100) {
        close(Fd);
        continue;
      }
      if (!Current)
        return AbandonOutput(Fd, Created, Output->Path, &Opened);
    }
    Output->Created = Created;
    Output->OldSize = Output->Regular ? static_cast<std::uint64_t>(Open.st_size) : 0;
    // The stream gets a descriptor of its own, so that closing it neither
    // releases the lock nor loses the way to cut the file back.
    int StreamFd = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    std::FILE *File = StreamFd >= 0 ? fdopen(StreamFd, "a+b") : nullptr;
    if (!File) {
      if (StreamFd >= 0)
        close(StreamFd);
      return AbandonOutput(Fd, Created, Output->Path, &Opened);
    }
    std::setvbuf(File, nullptr, _IONBF, 0);
    Output->Handle = Fd;
    Arm(Output);
    return File;
  }
}

} // namespace

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  // An interruption between the open, which may create the file, and the
  // arming waits, and then finds the file armed. Only while another run
  // holds the lock does it come through at once: the file is not this run's
  // until the lock is taken.
  sigset_t Blocked, Before;
  sigemptyset(&Blocked);
  for (int Signal : Interruptions)
    sigaddset(&Blocked, Signal);
  sigprocmask(SIG_BLOCK, &Blocked, &Before);
  std::FILE *File = OpenAndArm(Output, Path, &Before);
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  return File;
}

int RestoreOutputFile(const OutputFile *Output) {
  return UndoOutput(Output);
}

void ReleaseOutputFile(OutputFile *Output) {
  Disarm();
  // Closing the last descriptor releases the lock; Linux frees the
  // descriptor even when close reports an error.
  close(static_cast<int>(Output->Handle));
  Output->Handle = -1;
}

int WriteConsoleText(const char *Text, std::size_t Length) {
  bool Written = std::fwrite(Text, 1, Length, stdout) == Length;
  return std::fflush(stdout) == 0 && Written ? 0 : -1;
}

void SetUpProcess() {
  // A descriptor among 0, 1 and 2 that the caller left closed would be the
  // next one that the run opens: the output list would get the console
  // text. Each gets /dev/null; where there is none, a descriptor that every
  // read and write refuses keeps the place.
  for (int Fd = 0; Fd <= 2; Fd++) {
    if (fcntl(Fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    int Null = open("/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY);
    if (Null < 0)
      Null = open("/", O_RDONLY | O_DIRECTORY);
    if (Null >= 0 && Null != Fd) {
      dup2(Null, Fd);
      close(Null);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
  for (int Signal : Interruptions) {
    // A signal that the caller ignores (nohup, a background job) stays
    // ignored.
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
      continue;
    struct sigaction Action {};
    Action.sa_handler = OnInterrupt;
    sigemptyset(&Action.sa_mask);
    // Every interruption waits while one is being handled.
    for (int Other : Interruptions)
      sigaddset(&Action.sa_mask, Other);
    sigaction(Signal, &Action, nullptr);
  }
}

int WriteErrorText(const char *Text, std::size_t Length) {
  bool Written = std::fwrite(Text, 1, Length, stderr) == Length;
  return std::fflush(stderr) == 0 && Written ? 0 : -1;
}
