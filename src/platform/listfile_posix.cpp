#include "listfile.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guard.h"

static_assert(sizeof(off_t) == 8, "lists of 2 GiB and more need a 64-bit off_t");

namespace {

// The system's open file, as OutputFile keeps it: a descriptor.
using FileHandle = int;

FileHandle ToHandle(std::intptr_t Handle) {
  return static_cast<FileHandle>(Handle);
}

// A folder opened only to find names in it: no read access is needed.
#ifdef O_PATH
constexpr int FolderAccess = O_PATH;
#else
constexpr int FolderAccess = O_RDONLY;
#endif

FileIdentity IdentityOf(const struct stat &Info) {
  FileIdentity Identity{};
  Identity.Full = true;
  Identity.Volume = static_cast<std::uint64_t>(Info.st_dev);
  auto Inode = static_cast<std::uint64_t>(Info.st_ino);
  std::memcpy(Identity.Id, &Inode, sizeof Inode);
  return Identity;
}

// Whether Name in Folder itself, and not a link to it, still names the open
// File, as unlinkat removes the name itself. When that cannot be told, it
// does not. Safe in a signal handler.
bool IsStillNamed(FileHandle File, int Folder, const char *Name) {
  struct stat Open, Named;
  return fstat(File, &Open) == 0 && fstatat(Folder, Name, &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameIdentity(IdentityOf(Open), IdentityOf(Named));
}

// An open that a signal cut short is made again.
int OpenRetrying(int Folder, const char *Name, int Flags) {
  int Fd;
  do
    Fd = openat(Folder, Name, Flags | O_CLOEXEC, 0666);
  while (Fd < 0 && errno == EINTR);
  return Fd;
}

// Opens the folder of Path, before anything of the output is opened: the
// output is then opened, and if need be removed, by its name in that folder,
// which the record of the output keeps (MaxNamePart) in place of a path of
// any length. *Name gets the last part of Path. -1 when the folder cannot be
// opened or the last part is empty or too long.
int OpenFolder(const char *Path, const char **Name) {
  const char *Slash = std::strrchr(Path, '/');
  *Name = Slash ? Slash + 1 : Path;
  if (**Name == '\0' || std::strlen(*Name) > MaxNamePart)
    return -1;
  if (!Slash)
    return OpenRetrying(AT_FDCWD, ".", FolderAccess | O_DIRECTORY);
  std::string Folder;
  try {
    Folder.assign(Path, Slash == Path ? 1 : static_cast<std::size_t>(Slash - Path));
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return OpenRetrying(AT_FDCWD, Folder.c_str(), FolderAccess | O_DIRECTORY);
}

// The name that a chain of symbolic links from Path ends in, in *Target:
// each link's target is taken relative to the folder of the link. False when
// a link cannot be read, the chain is too long, or there is no memory for
// it. The run removes a file that it created by the name that its open
// created.
bool FollowLinks(const char *Path, std::string *Target) {
  try {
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
  } catch (const std::bad_alloc &) {
  }
  return false;
}

bool IsDevice(const struct stat &Info) {
  return S_ISFIFO(Info.st_mode) || S_ISCHR(Info.st_mode);
}

// Opens Name in Folder for the output. Created tells whether this open made
// it, Device whether it was opened as a FIFO or a character device: for
// writing only, as a shell's redirection opens one, so that the run never
// reads its own pipe, and a FIFO waits here for its reader. An interruption
// while it waits ends the run, which then has nothing to roll back.
FileHandle OpenOutputHandle(int Folder, const char *Name, bool *Created, bool *Device) {
  *Created = false;
  struct stat Named;
  *Device = fstatat(Folder, Name, &Named, 0) == 0 && IsDevice(Named);
  if (*Device) {
    AllowInterruptions();
    FileHandle File = OpenRetrying(Folder, Name, O_WRONLY | O_APPEND | O_NOCTTY);
    int Saved = errno;
    DeferInterruptions();
    errno = Saved;
    return File;
  }
  *Created = true;
  FileHandle File = OpenRetrying(Folder, Name, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
  if (File < 0 && errno == EEXIST) {
    *Created = false;
    File = OpenRetrying(Folder, Name, O_RDWR | O_APPEND);
  }
  return File;
}

// Fd, when it is one, as an unbuffered stream; it is closed when the stream
// cannot be made. Mode "wb": the descriptor may be open for writing only, and
// the output's own is opened for appending.
std::FILE *UnbufferedStream(int Fd) {
  std::FILE *Stream = Fd >= 0 ? fdopen(Fd, "wb") : nullptr;
  if (!Stream) {
    if (Fd >= 0)
      close(Fd);
    return nullptr;
  }
  std::setvbuf(Stream, nullptr, _IONBF, 0);
  return Stream;
}

// A stream made before the output is opened, whose descriptor the output's
// later replaces (OpenStream): so nothing is allocated from the open of the
// output to its release, and a run that runs out of memory then still ends
// as it should. It is made over the writing end of a pipe of its own, which
// every system can make, where the null device may be missing (a chroot, a
// small container). Null where it cannot be made.
std::FILE *MakeStandInStream() {
  int Ends[2];
  if (pipe(Ends) != 0)
    return nullptr;
  close(Ends[0]);
  return UnbufferedStream(Ends[1]);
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

// Closes Fd unless it is Kept or none.
void CloseFolder(int Fd, int Kept) {
  if (Fd >= 0 && Fd != Kept)
    close(Fd);
}

// What the tries at opening one output share: the folder of its name and
// the name in it, the stream made before the open, a dangling link's target,
// and the identity that the last try's open found (Opened): a later fstat
// may fail where that one did not, and without it nothing tells whether the
// name still leads to the file. OpenOutputFile sets it up.
struct Tries {
  int Folder;
  const char *Name;
  std::FILE *StandIn;
  bool HasOpened;
  FileIdentity Opened;
};
Tries Trying;
std::string LinkTarget;

} // namespace

OpenAnswer OpenOnce(OutputFile *Output, const char *Path, bool Last) {
  CloseFolder(ToHandle(Output->Remover), Trying.Folder);
  *Output = {-1, Path, false, false, 0, Trying.Folder, {}};
  Trying.HasOpened = false;
  bool Created = false;
  bool Device = false;
  FileHandle File = OpenOutputHandle(Trying.Folder, Trying.Name, &Created, &Device);
  const char *Part = Trying.Name;
  if (File < 0 && !Created && errno == ENOENT) {
    // Removed in between, by the roll-back of the run before: again, so
    // that this run knows it creates the file it may remove.
    struct stat Link;
    if (fstatat(Trying.Folder, Trying.Name, &Link, AT_SYMLINK_NOFOLLOW) != 0 && !Last)
      return OpenAgain;
    // A dangling symbolic link: "a+" creates its target, which this run
    // then removes by that name if it fails.
    if (!FollowLinks(Path, &LinkTarget))
      return OpenFailed;
    Output->Remover = OpenFolder(LinkTarget.c_str(), &Part);
    if (Output->Remover < 0)
      return OpenFailed;
    Created = true;
    File = OpenRetrying(ToHandle(Output->Remover), Part, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
    if (File < 0 && errno == EEXIST && !Last)
      return OpenAgain;
  }
  if (File < 0)
    return OpenFailed;
  Output->Handle = File;
  Output->Created = Created;
  std::memcpy(Output->Name, Part, std::strlen(Part) + 1);
  struct stat Open;
  if (fstat(File, &Open) != 0) {
    GiveUpOutput(Output);
    return OpenFailed;
  }
  Trying.Opened = IdentityOf(Open);
  Trying.HasOpened = true;
  // A name whose kind changed between the look and the open: again, so that
  // a FIFO is never opened for reading, nor a file for writing only.
  if (IsDevice(Open) != Device) {
    GiveUpOutput(Output);
    return Last ? OpenFailed : OpenAgain;
  }
  Output->Regular = S_ISREG(Open.st_mode);
  return OpenDone;
}

NameAnswer CheckName(OutputFile *Output, const char * /*Path*/) {
  struct stat Locked, Named;
  if (fstat(ToHandle(Output->Handle), &Locked) != 0)
    return NameUnknown;
  if (Locked.st_nlink == 0 || fstatat(Trying.Folder, Trying.Name, &Named, 0) != 0 ||
      !SameIdentity(IdentityOf(Locked), IdentityOf(Named)))
    return NameElsewhere;
  Output->OldSize = static_cast<std::uint64_t>(Locked.st_size);
  return NameCurrent;
}

void CloseOutputHandle(const OutputFile *Output) {
  close(ToHandle(Output->Handle));
}

std::FILE *GiveUpOutput(const OutputFile *Output) {
  FileHandle File = ToHandle(Output->Handle);
  struct stat Named;
  if (Output->Created && Trying.HasOpened &&
      fstatat(ToHandle(Output->Remover), Output->Name, &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameIdentity(Trying.Opened, IdentityOf(Named)) && lseek(File, 0, SEEK_END) == 0)
    unlinkat(ToHandle(Output->Remover), Output->Name, 0);
  close(File);
  return nullptr;
}

std::FILE *FinishOpen(OutputFile *Output) {
  std::FILE *Stream = OpenStream(Output, Trying.StandIn);
  if (!Stream)
    return GiveUpOutput(Output);
  // Only a list that this run created is ever removed.
  if (!Output->Created) {
    CloseFolder(ToHandle(Output->Remover), -1);
    Output->Remover = -1;
  }
  Arm(Output, Trying.Opened);
  return Stream;
}

LockAnswer TryLock(std::intptr_t Handle) {
  if (flock(ToHandle(Handle), LOCK_EX | LOCK_NB) == 0)
    return LockTaken;
  if (errno == EWOULDBLOCK)
    return LockBusy;
  // A file system without locks is used as it is.
  return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS ? LockTaken
                                                                                      : LockFailed;
}

bool WaitForLock(std::intptr_t Handle) {
  int Result;
  do
    Result = flock(ToHandle(Handle), LOCK_EX);
  while (Result != 0 && errno == EINTR);
  return Result == 0;
}

bool GetIdentity(std::intptr_t Handle, FileIdentity *Identity) {
  struct stat Info;
  if (fstat(ToHandle(Handle), &Info) != 0)
    return false;
  *Identity = IdentityOf(Info);
  return true;
}

bool GetPathIdentity(const char *Path, FileIdentity *Identity) {
  struct stat Info;
  if (stat(Path, &Info) != 0)
    return false;
  *Identity = IdentityOf(Info);
  return true;
}

std::intptr_t InputHandle(std::FILE *Input) {
  return fileno(Input);
}

bool GetLength(std::intptr_t Handle, std::uint64_t *Length) {
  struct stat Info;
  if (fstat(ToHandle(Handle), &Info) != 0)
    return false;
  *Length = static_cast<std::uint64_t>(Info.st_size);
  return true;
}

// Only async-signal-safe calls, in one step: the handler runs in place of
// what it interrupts, so nothing else is half way through. No parting name
// either: unlinkat takes the name at once, so a run waiting for the lock
// finds it gone.
int RollBack(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  FileHandle File = ToHandle(Output->Handle);
  if (Output->Created && Output->OldSize == 0) {
    // Emptied first, so that a run waiting for the lock finds nothing of
    // ours even if the name no longer leads here. Once the name is gone, a
    // waiting run starts again on a new file, so a failed cut does no harm.
    int Cut = ftruncate(File, 0);
    int Folder = ToHandle(Output->Remover);
    if (Folder >= 0 && IsStillNamed(File, Folder, Output->Name))
      return unlinkat(Folder, Output->Name, 0) == 0 ? 0 : -1;
    return Cut == 0 ? 0 : -1;
  }
  return ftruncate(File, static_cast<off_t>(Output->OldSize)) == 0 ? 0 : -1;
}

std::FILE *OpenInputFile(const char *Path) {
  int Fd = OpenRetrying(AT_FDCWD, Path, O_RDONLY);
  if (Fd < 0)
    return nullptr;
  // Linux opens a directory for reading and fails only at the first read;
  // refuse it here, before the output is touched.
  struct stat Info;
  std::FILE *File = nullptr;
  if (fstat(Fd, &Info) == 0 && !S_ISDIR(Info.st_mode))
    File = fdopen(Fd, "rb");
  if (!File) {
    int Saved = errno;
    close(Fd);
    errno = Saved;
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

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  // Made before the first open of the output, as they need memory.
  std::FILE *StandIn = MakeStandInStream();
  const char *Name = Path;
  int Folder = OpenFolder(Path, &Name);
  // An interruption between the open, which may create the file, and the
  // arming waits, and then finds the file armed. Only while another run
  // holds the lock, or a FIFO has no reader, does it come through at once:
  // the file is not this run's until then.
  DeferInterruptions();
  std::FILE *Stream = nullptr;
  *Output = {-1, Path, false, false, 0, -1, {}};
  Trying = {Folder, Name, StandIn, false, {}};
  if (Folder >= 0)
    Stream = OpenAndArm(Output, Path);
  AllowInterruptions();
  CloseFolder(Folder, Stream ? ToHandle(Output->Remover) : -1);
  if (!Stream) {
    CloseFolder(ToHandle(Output->Remover), Folder);
    Output->Remover = -1;
    if (StandIn)
      std::fclose(StandIn);
  }
  return Stream;
}

int RollBackOutputFile(const OutputFile *Output) {
  // Not deferred: an interruption in between does this same roll-back, on
  // this thread, and doing it twice leaves what doing it once leaves.
  return RollBack(Output);
}

void ReleaseOutputFile(OutputFile *Output) {
  // Not deferred: the flag is cleared in one store. A signal before it
  // rolls the output back, one after it does not.
  Disarm();
  // Closing the last descriptor releases the lock; Linux frees the
  // descriptor even when close reports an error.
  close(ToHandle(Output->Handle));
  CloseFolder(ToHandle(Output->Remover), -1);
  Output->Handle = -1;
  Output->Remover = -1;
}
