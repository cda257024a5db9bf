#ifndef CHEATLINES_LINECLASS_H
#define CHEATLINES_LINECLASS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosblocks.h"
#include "listcheck.h"

// The checker's quick classification of a block's lines, each line from its
// own bytes alone, with no record and no section. Whatever it cannot tell
// so it leaves to the pieces, which the checker reads with what the reading
// holds.

// What a run of whole lines of a block is, told from the lines alone.
enum RunKind : std::uint8_t {
  RunPlain = 0,  // lines that hold nothing or an entry that has nothing to tell
  RunHeader = 1, // one header whose name a game name selects
  RunPieces = 2, // lines that are read as pieces, with what the reading holds
};

// A run, as the classification tells it: it begins where the one before it
// ends (the block's first where its first line does), and To, the block's
// offset, is where it ends.
struct LineRun {
  std::uint32_t To;
  RunKind Kind;
  std::uint8_t Written;     // RunPlain: bit I: some entry gives number field I
  std::uint32_t Lines;      // RunPlain: its lines, each one piece
  std::uint32_t Entries;    // RunPlain: its entries, which the converter takes
  std::uint32_t CodeLines;  // RunPlain: what they write
  std::uint32_t Numbers[4]; // RunPlain: the fields of Written as its last entry gives them
  std::uint32_t NameAt;     // RunHeader: the name's offset in its block's Names
  std::uint32_t NameLength; //
  std::uint64_t Hash;       // RunHeader: HashName of the name
};

// What the classification makes of a block: its runs, and the names of
// their headers, one after another.
struct BlockRuns {
  std::vector<LineRun> Runs;
  std::string Names;
};

// Block's lines as runs into *Work, which it clears: plain lines as RunPlain
// runs (what a count needs of them, with Depth CheckSections; every field as
// written, with CheckEverything), headers that a game name selects as
// RunHeader runs with their names in Work->Names, and every other line in
// RunPieces runs. The list's first line, and a line that goes on from the
// block before, are always left to the pieces. May throw std::bad_alloc as
// the runs grow.
void ClassifyBlock(CheckDepth Depth, const DosBlock &Block, BlockRuns *Work);

#endif
