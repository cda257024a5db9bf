// Holds an output list as a run does, writes part of a block to it, then
// ends as HOW says, without taking the block back itself: the handler of
// the crash must, and then end the process as the crash would have.
// Usage: crash_run OUTPUT HOW   (HOW: abort, segv, stack, throw, or
// scribble, a segv once the output's path in the arguments has been written
// over; on Windows also heap, a segv with the process heap locked, pathfault,
// a segv whose roll-back faults in turn, and threadfault, a stack overflow
// whose roll-back, on the crash thread, faults in turn)

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "listfile.h"
#include "proc.h"

namespace {

// Deeper for ever, unless the arguments say how deep (they do not).
int GoDeeper(int Depth, int Stop) {
  volatile char Frame[4096];
  Frame[0] = static_cast<char>(Depth);
  if (Depth == Stop)
    return Frame[0];
  return GoDeeper(Depth + 1, Stop) + Frame[0];
}

void Segv() {
  volatile std::uintptr_t Unmapped = 16;
  *reinterpret_cast<volatile int *>(Unmapped) = 1; // NOLINT(performance-no-int-to-ptr)
}

#ifdef _WIN32
// The slot of this program's import table through which the platform calls
// the system for a file's identity, which the crash path asks first.
extern "C" void *__imp_GetFileInformationByHandleEx;

BOOL WINAPI FaultingQuery(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
  Segv();
  return FALSE;
}

// Makes the crash path fault at its first step: the next call of
// GetFileInformationByHandleEx, made by no other code of the run.
void FaultTheCrashPath() {
  void **Slot = &__imp_GetFileInformationByHandleEx;
  DWORD Old = 0;
  if (!VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &Old))
    std::exit(2);
  *Slot = reinterpret_cast<void *>(FaultingQuery);
}
#endif

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_run OUTPUT HOW\n");
    return 2;
  }
  SetUpProcess();
  static OutputFile Output;
  std::FILE *Stream = OpenOutputFile(&Output, argv[1]);
  if (!Stream || std::fputs("part:0:1:00:000:x\r\n", Stream) < 0)
    return 2;
  const char *How = argv[2];
  if (std::strcmp(How, "abort") == 0)
    std::abort();
  if (std::strcmp(How, "segv") == 0)
    Segv();
  if (std::strcmp(How, "scribble") == 0) {
    std::memset(argv[1], 'x', std::strlen(argv[1]));
    Segv();
  }
#ifdef _WIN32
  if (std::strcmp(How, "heap") == 0) {
    HeapLock(GetProcessHeap());
    Segv();
  }
  if (std::strcmp(How, "pathfault") == 0) {
    FaultTheCrashPath();
    Segv();
  }
  if (std::strcmp(How, "threadfault") == 0) {
    FaultTheCrashPath();
    return GoDeeper(1, -argc);
  }
#endif
  if (std::strcmp(How, "stack") == 0)
    return GoDeeper(1, -argc);
  if (std::strcmp(How, "throw") == 0)
    throw std::runtime_error("nothing catches this");
  return 2;
}
