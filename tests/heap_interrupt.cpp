// Holds an output as a run does, then keeps its main thread in the process
// heap (taking and giving back blocks of many sizes) until it is ended: a
// Ctrl-C must then still undo the output and end the process, whatever lock
// of the heap the main thread holds at that moment.
// Usage: heap_interrupt OUTPUT   (makes the file "armed" once OUTPUT is held)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

#include "listfile.h"
#include "proc.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: heap_interrupt OUTPUT\n");
    return 2;
  }
  SetUpProcess();
  static OutputFile Output;
  std::FILE *Stream = OpenOutputFile(&Output, argv[1]);
  if (!Stream || std::fputs("held:0:1:00:000:x\r\n", Stream) < 0)
    return 2;
  HANDLE Armed = CreateFileA("armed", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Armed == INVALID_HANDLE_VALUE)
    return 2;
  CloseHandle(Armed);
  HANDLE Heap = GetProcessHeap();
  void *Blocks[64] = {};
  for (unsigned Step = 0;; Step++) {
    unsigned Slot = (Step * 2654435761U) % 64;
    HeapFree(Heap, 0, Blocks[Slot]);
    Blocks[Slot] = HeapAlloc(Heap, 0, 16 + Step % 4096);
  }
}
