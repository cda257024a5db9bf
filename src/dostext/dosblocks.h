#ifndef CHEATLINES_DOSBLOCKS_H
#define CHEATLINES_DOSBLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dosread.h"

// A whole list read in large blocks of whole lines, for a reader that looks
// at every line: worker threads read the blocks one after another and each
// classifies the block it read, while the caller's thread takes the blocks in
// file order. Every raw line feed ends a piece, so a block that begins after
// one begins at a piece's start, whatever came before.

// One block as it was read.
struct DosBlock {
  const char *Raw;      // Raw[0, Length) read; DosInputPad readable bytes after them
  std::size_t Length;   //
  std::size_t Own;      // the block's lines: the rest is read again at the next block's start
  std::uint64_t Offset; // of Raw[0] in the file
  std::uint64_t Number; // counted from 0 in file order
  std::size_t Slot;     // which of the caller's DosBlockSlots work areas is this block's
  bool MidLine;         // Raw[0] continues a line that an earlier block began
  bool Last;            // no bytes follow Raw[Length): the file ended, or a read failed
};
// Own ends after the block's last line feed; when there is none, it leaves
// MaxPieceRaw bytes after it (so a piece that begins before Own ends within
// Raw[0, Length)), and the next block is MidLine. In the last block, Own is
// Length.

// Reads Count bytes at Offset of the file that File reads, into To, on any
// thread and on several at once; returns the bytes read, fewer only at the
// end of the file, and sets *Failed when a read fails. File's own position
// is not kept: a file read this way is read only so. The system's own, for
// a file that it can read at an offset (listfile.h: ReadListAt).
using DosReadAt = std::size_t (*)(std::FILE *File, char *To, std::size_t Count,
                                  std::uint64_t Offset, bool *Failed);

// How the blocks are shared out.
struct DosBlockPlan {
  std::size_t Workers;        // threads besides the caller's; 0: the caller's thread does all
  std::size_t Size;           // bytes read for a block, at least MinDosBlock
  DosReadAt ReadAt = nullptr; // each worker reads its blocks at their offsets; null: from File
};

// The smallest block: a line feed's absence still leaves the block lines.
constexpr std::size_t MinDosBlock = 2 * MaxPieceRaw;

// The number of work areas the caller keeps, one for each block in flight.
std::size_t DosBlockSlots(const DosBlockPlan &Plan);

// Classifies Block into the work area Block.Slot; runs on any thread, for
// blocks in any order.
using DosBlockStep = void (*)(void *Context, const DosBlock &Block);

// What the reading does after a block was taken.
enum DosBlockNext : int {
  DosBlocksOn = 0,      // the next block, stepped and taken
  DosBlocksReadOn = 1,  // the rest of the file only read, for its size
  DosBlocksStopped = 2, // nothing more
};

// Takes Block, its step done, on the caller's thread, in file order.
using DosBlockTake = DosBlockNext (*)(void *Context, const DosBlock &Block);

// How ReadDosBlocks ended.
enum DosBlocksResult : int {
  DosBlocksDone = 0,     // to the end, or to where Take stopped it, or to a failed read
  DosBlocksNoMemory = 1, // the blocks' buffers could not be had: no block was taken
  DosBlocksNotFresh = 2, // Input had been read from: nothing was read
};

// Reads Input, which must be fresh from AttachDosInput (else nothing is
// read, and DosBlocksNotFresh says so), to its end in blocks as Plan says
// (a Plan.Size below MinDosBlock reads MinDosBlock), with Step and Take (and
// Context) for each block; *BytesRead gets the bytes read. Step and Take must not throw. Every
// block's buffer is made on the caller's thread before any worker starts; a worker that cannot be
// started leaves the blocks to those that did, or to the caller's thread
// alone, with the same blocks in the same order. A failed read ends the
// blocks, the failed block last, and sets Input->Failed. Leaves the input
// ended.
DosBlocksResult ReadDosBlocks(DosInput *Input, const DosBlockPlan &Plan, DosBlockStep Step,
                              DosBlockTake Take, void *Context, std::uint64_t *BytesRead);

#endif
