#ifndef CHEATLINES_CODEBATCH_H
#define CHEATLINES_CODEBATCH_H

#include <cstddef>
#include <cstdint>

#include "cheatlist.h"
#include "doswrite.h"

// The fast writer: all the code lines of a cheat formatted at once in the
// output buffer, the same bytes as AddCheat writes (docs/internals.md).

// The start of every code line of a run, "game:0:", made once for the game:
// every entry that the parsers take has unit 0.
struct CodeLineHead {
  const char *GameName;
  std::size_t Length; // of Text; 0 when the name is longer than a field
  char Text[2 * MaxCheatText + 16];
};

// Makes Head for the requested game GameName, which must outlive it.
void PrepareCodeLineHead(CodeLineHead *Head, const char *GameName);

// AddCheat for the game of Head, with all the lines of the cheat formatted
// in the output buffer at once: the same bytes and the same result. Record's
// NameLength and ExtraLength must be the lengths of its Name and Extra, and
// neither text may hold a line feed, as with every entry that the parsers
// take from a piece. A record that no parser gives, one with a unit other
// than 0 or for a game name longer than a field (which no section has), is
// handed to AddCheat itself: the binary never comes here with one, but the
// tests check this writer against AddCheat over every record that AddCheat
// takes.
int AddCheatLines(DosOutput *Output, const CodeLineHead *Head, const CheatRecord &Record);

#endif
