#ifndef CHEATLINES_CODEBATCH_H
#define CHEATLINES_CODEBATCH_H

#include <cstddef>
#include <cstdint>

#include "cheatlist.h"
#include "doswrite.h"

// The fast writer: all the code lines of a cheat formatted at once in the
// output buffer, the same bytes as AddCheat writes (docs/internals.md).

// The start of every code line of a run, "game:unit:", made once for the
// game and again only when the unit changes.
struct CodeLineHead {
  const char *GameName;
  std::size_t GameLength; // of "game:" in Text
  std::int32_t Unit;      // the unit that Text holds
  std::size_t Length;     // of Text; 0 when the name is too long to be made here
  char Text[2 * MaxCheatText + 16];
};

// Makes Head for the requested game GameName, which must outlive it.
void PrepareCodeLineHead(CodeLineHead *Head, const char *GameName);

// AddCheat for the game of Head, with all the lines of the cheat formatted
// in the output buffer at once: the same bytes and the same result. Record's
// NameLength and ExtraLength must be the lengths of its Name and Extra, and
// neither text may hold a line feed, as with every entry that the parsers
// take from a piece.
int AddCheatLines(DosOutput *Output, CodeLineHead *Head, const CheatRecord &Record);

#endif
