#ifndef CHEATLINES_CODELINE_H
#define CHEATLINES_CODELINE_H

#include <cstddef>
#include <cstdint>

#include "cheatlist.h"
#include "doswrite.h"

// Flag bits of an entry, as the output cheat list reads them.
constexpr std::uint32_t FlagByteCount = 0x03; // number of bytes minus one
constexpr std::uint32_t FlagByValue = 0x04;   // Value if non-zero, else AltValue
constexpr std::uint32_t FlagPlusOne = 0x08;   // type code + 1 (not to 998)
constexpr std::uint32_t FlagZeroes = 0x10;    // every byte 0, type 998

// The value whose lowest bytes the cheat writes.
std::uint32_t GetData(const CheatRecord &Record);

// The type code of the cheat's first byte: 0, 1, 20, 21, 40, 41 or 998.
// Every later byte carries this code plus 500.
int GetType(const CheatRecord &Record);

// Appends one code line per byte of the cheat in Record to Output, the most
// significant byte first at the lowest address:
//   game:unit:ADDRESS:DATA:type:name[ (i/n)][:extra]
// with CR LF line ends. Returns the number of lines, 1 to 4; a failed write
// shows in Output->Failed.
int AddCheat(DosOutput *Output, const char *GameName, const CheatRecord &Record);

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
