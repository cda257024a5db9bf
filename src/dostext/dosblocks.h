#ifndef CHEATLINES_DOSBLOCKS_H
#define CHEATLINES_DOSBLOCKS_H

#include <cstddef>
#include <cstdint>

#include "dosread.h"

// A whole list read in large blocks of whole lines, one after another, for a
// reader that looks at every line. Every raw line feed ends a piece, so a
// block that begins after one begins at a piece's start, whatever came
// before.

// One block as it was read.
struct DosBlock {
  const char *Raw;      // Raw[0, Length) read; DosInputPad readable bytes after them
  std::size_t Length;   //
  std::size_t Own;      // the block's lines: the rest is read again at the next block's start
  std::uint64_t Offset; // of Raw[0] in the file
  bool MidLine;         // Raw[0] continues a line that an earlier block began
  bool Last;            // no bytes follow Raw[Length): the file ended, or a read failed
};
// Own ends after the last line feed of the block's last MaxPieceRaw bytes;
// when there is none, it leaves MaxPieceRaw bytes after it (so a piece that
// begins before Own ends within Raw[0, Length)), and the next block is
// MidLine. In the last block, Own is Length.

// The smallest block: a line feed's absence still leaves the block lines.
constexpr std::size_t MinDosBlock = 2 * MaxPieceRaw;

// What the reading does after a block was handed over.
enum DosBlockNext : int {
  DosBlocksOn = 0,        // the next block
  DosBlocksCountRest = 1, // no more blocks: the rest of the file is read only to count its bytes
  DosBlocksStopped = 2,   // nothing more is read
};

// Handed each block, in file order; must not throw.
using DosBlockReader = DosBlockNext (*)(void *Context, const DosBlock &Block);

// How ReadDosBlocks ended.
enum DosBlocksResult : int {
  DosBlocksDone = 0,     // to the end, or to where Read stopped it, or to a failed read
  DosBlocksNoMemory = 1, // the block's buffer could not be had: no block was read
  DosBlocksNotFresh = 2, // Input had been read from: nothing was read
};

// Reads Input, which must be fresh from AttachDosInput (else nothing is
// read, and DosBlocksNotFresh says so), to its end in blocks of Size bytes
// and the line that the block before left (a Size below MinDosBlock reads
// MinDosBlock), handing each to Read with Context; *BytesRead gets the bytes
// read. A failed read ends the blocks, the failed block last, and sets
// Input->Failed. Leaves the input ended.
DosBlocksResult ReadDosBlocks(DosInput *Input, std::size_t Size, DosBlockReader Read, void *Context,
                              std::uint64_t *BytesRead);

#endif
