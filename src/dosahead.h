#ifndef CHEATLINES_DOSAHEAD_H
#define CHEATLINES_DOSAHEAD_H

#include <cstddef>
#include <cstdint>

#include "dosread.h"

// An input list on disk read ahead: worker threads read its next blocks at
// their offsets, several at once, while the reader takes its pieces out of
// each block where a worker read it. Only the bytes left over at a block's
// end, fewer than a piece can take, are copied, in front of the next block.
// The pieces are those of the input read in order (dosread.h).

// How the blocks are read.
struct DosAheadPlan {
  // Threads besides the caller's; 0: the reader reads each block itself,
  // when it needs it.
  std::size_t Workers;
  std::size_t Size; // bytes of a block, at least MaxPieceRaw
  DosReadAt ReadAt; // how a block is read (dosread.h)
  // Called on the caller's thread around the start of the threads, with
  // what the threads must begin with (listfile.h: BeginReaderThreads).
  void (*BeginThreads)() = nullptr;
  void (*EndThreads)() = nullptr;
};

// Makes Input, fresh from AttachDosInput, read its file in blocks as Plan
// says. The workers start when the reader first needs bytes; a system that
// has no thread to give leaves fewer of them, or none.
void ReadDosInputAhead(DosInput *Input, const DosAheadPlan &Plan);

// The workers that Input's reading ahead has started so far.
std::size_t DosAheadWorkers(const DosInput *Input);

// The reader's refill when it reads ahead: puts the Input->End -
// Input->Start bytes not yet consumed, fewer than MaxPieceRaw, in front of
// the next block, which it waits for, and reads on from there.
void TakeDosAhead(DosInput *Input);

// Stops the workers and frees the blocks; CloseDosInput calls it.
void CloseDosAhead(DosInput *Input);

#endif
