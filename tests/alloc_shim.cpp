// Preloaded into the tool by the end-to-end row that shows that a run needs
// no memory once its output is open: from the first open of the file named
// by CHEATLINES_FAULT_FILE (the last part of its name) on, every allocation
// fails. Apart from fault_shim.cpp, which is preloaded into sanitized tools
// too, whose allocator is the sanitizer's and must stay so.

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

bool OutOfMemory = false;

// Whether Path's last part is the file named by the orders.
bool IsTarget(const char *Path) {
  const char *File = std::getenv("CHEATLINES_FAULT_FILE");
  if (!File || !*File)
    return false;
  const char *Slash = std::strrchr(Path, '/');
  return std::strcmp(Slash ? Slash + 1 : Path, File) == 0;
}

} // namespace

extern "C" {

// The C library's own allocator, which malloc and its kin stand for.
void *__libc_malloc(std::size_t Size);
void *__libc_calloc(std::size_t Count, std::size_t Size);
void *__libc_realloc(void *Block, std::size_t Size);

void *malloc(std::size_t Size) noexcept {
  return OutOfMemory ? nullptr : __libc_malloc(Size);
}

void *calloc(std::size_t Count, std::size_t Size) noexcept {
  return OutOfMemory ? nullptr : __libc_calloc(Count, Size);
}

void *realloc(void *Block, std::size_t Size) noexcept {
  return OutOfMemory ? nullptr : __libc_realloc(Block, Size);
}

int open(const char *Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  mode_t Mode = (Flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(Arguments, unsigned)) : 0;
  va_end(Arguments);
  using OpenCall = int(const char *, int, ...);
  static OpenCall *Next = reinterpret_cast<OpenCall *>(dlsym(RTLD_NEXT, "open"));
  int Fd = Next(Path, Flags, Mode);
  if (Fd >= 0 && IsTarget(Path))
    OutOfMemory = true;
  return Fd;
}

} // extern "C"
