#ifndef CHEATLINES_CHECKER_H
#define CHEATLINES_CHECKER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cheatlist.h"
#include "gametable.h"
#include "lineclass.h"
#include "listcheck.h"

// The state of one run of CheckList, which the checker that reads the
// blocks in order (listcheck.cpp) and the findings (findings.cpp) share.

// Where the reading is: in a section that a game name selects, or not.
enum SectionState : int {
  BeforeSections = 0,
  InUnselectable = 1,
  InGame = 2,
};

struct Checker {
  CheckDepth Depth;
  FindingSink Report;
  void *Context;
  GameTable Table; // the games found, and where each is
  SectionState Section;
  std::size_t Game; // with InGame: the index of the section's game
  unsigned Set;     // GameState::Set of the section's game, while in it
  std::int64_t Line;
  std::int64_t Piece;
  std::int64_t PieceOfLine; // the current piece's place in its line, from 1
  std::int64_t Column;      // what the current piece's findings point at: 0, the line
  const char *Raw;          // the current piece's raw bytes, its CRs included
  std::size_t RawLength;    //
  bool LineOpen;            // the last piece did not end its line
  bool LongTold;            // the line's length has been told
  std::size_t LineRaw;      // with LineOpen: the line's raw bytes in the pieces before
  std::string FirstFate;    // with LineOpen: what its first piece became
  bool Utf16;               // the list is UTF-16: its NULs are told once, with it
  bool Ended;               // a Ctrl-Z ended the list
  std::uint64_t EndedAt;    // with Ended: the offset after it
  std::size_t Resume;       // where the next block's first piece begins
  BlockRuns Classified;     // the runs of the block being read
  bool NoMemory;            // the runs or the taking ran out of memory
  char Text[MaxPiece + 1];  // the piece being read
};

// The record's number fields, which an entry without a digit for one leaves
// as the game's entry before set it.
inline std::uint32_t *RecordNumber(int Field) {
  std::uint32_t *Numbers[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  return Numbers[Field];
}

#endif
