// Preloaded into the programs by the end-to-end rows that show what a run
// does when memory cannot be had. Its orders, from the environment:
//   CHEATLINES_FAULT        nomem: from the first open of the file named by
//                           CHEATLINES_FAULT_FILE (the last part of its
//                           name) on, every allocation fails; nomemnonull:
//                           the same, and every open of /dev/null fails as
//                           where there is none (a chroot, a small
//                           container); nomemfrom: every allocation after
//                           the first CHEATLINES_FAULT_AFTER fails
//   CHEATLINES_FAULT_SEEN   with nomemfrom, a file that the first failed
//                           allocation creates, so that a test can tell
//                           that an allocation failed
// A failed allocation sets errno to ENOMEM, as the C library's does. Apart
// from fault_shim.cpp, which is preloaded into sanitized tools too, whose
// allocator is the sanitizer's and must stay so.

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool OutOfMemory = false;

// Read once, before the first allocation that may fail: getenv allocates
// nothing, but the orders must not be read again and again on every call.
const char *Order(const char *Name) {
  const char *Value = std::getenv(Name);
  return Value ? Value : "";
}

bool Is(const char *Fault) {
  return std::strcmp(Order("CHEATLINES_FAULT"), Fault) == 0;
}

// Whether Path's last part is the file named by the orders.
bool IsTarget(const char *Path) {
  const char *File = Order("CHEATLINES_FAULT_FILE");
  if (!*File)
    return false;
  const char *Slash = std::strrchr(Path, '/');
  return std::strcmp(Slash ? Slash + 1 : Path, File) == 0;
}

// Whether this allocation fails; with nomemfrom, counts it.
bool Fails() {
  static long Made = 0;
  static long Allowed = -1;
  if (!OutOfMemory && Allowed < 0)
    Allowed = Is("nomemfrom") ? std::atol(Order("CHEATLINES_FAULT_AFTER")) : 0;
  if (!OutOfMemory && Is("nomemfrom") && Made++ >= Allowed) {
    OutOfMemory = true;
    const char *Seen = Order("CHEATLINES_FAULT_SEEN");
    int Fd = *Seen ? ::open(Seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (Fd >= 0)
      close(Fd);
  }
  if (OutOfMemory)
    errno = ENOMEM;
  return OutOfMemory;
}

// open and openat: Folder is AT_FDCWD for open.
int OpenWatching(int Folder, const char *Path, int Flags, mode_t Mode) {
  if ((Is("nomemnonull")) && std::strcmp(Path, "/dev/null") == 0) {
    errno = ENOENT;
    return -1;
  }
  using OpenAtCall = int(int, const char *, int, ...);
  static OpenAtCall *Next = reinterpret_cast<OpenAtCall *>(dlsym(RTLD_NEXT, "openat"));
  int Fd = Next(Folder, Path, Flags, Mode);
  if (Fd >= 0 && (Is("nomem") || Is("nomemnonull")) && IsTarget(Path))
    OutOfMemory = true;
  return Fd;
}

} // namespace

extern "C" {

// The C library's own allocator, which malloc and its kin stand for.
void *__libc_malloc(std::size_t Size);
void *__libc_calloc(std::size_t Count, std::size_t Size);
void *__libc_realloc(void *Block, std::size_t Size);

void *malloc(std::size_t Size) noexcept {
  return Fails() ? nullptr : __libc_malloc(Size);
}

void *calloc(std::size_t Count, std::size_t Size) noexcept {
  return Fails() ? nullptr : __libc_calloc(Count, Size);
}

void *realloc(void *Block, std::size_t Size) noexcept {
  return Fails() ? nullptr : __libc_realloc(Block, Size);
}

int open(const char *Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  mode_t Mode = (Flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(Arguments, unsigned)) : 0;
  va_end(Arguments);
  return OpenWatching(AT_FDCWD, Path, Flags, Mode);
}

int openat(int Folder, const char *Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  mode_t Mode = (Flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(Arguments, unsigned)) : 0;
  va_end(Arguments);
  return OpenWatching(Folder, Path, Flags, Mode);
}

} // extern "C"
