#ifndef CHEATLINES_CHEATLIST_H
#define CHEATLINES_CHEATLIST_H

#include <cstddef>
#include <cstdint>

// The longest text a piece of a line can hold, and so any field of it.
constexpr std::size_t MaxCheatText = 2047;

// The current section of the input cheat list and the last entry taken from
// it. Numeric fields are 32-bit patterns; an entry that gives no digit for one
// of them leaves it as the last entry set it. Every entry taken sets Name and
// Extra together with their lengths.
struct CheatRecord {
  char Game[MaxCheatText + 1];  // name of the current section; empty: none
  std::int32_t Unit;            // 0 for every entry taken
  std::uint32_t Address;        // field 1
  std::uint32_t Value;          // field 2
  std::uint32_t AltValue;       // field 3
  std::uint32_t Flags;          // field 4
  std::size_t NameLength;       // strlen(Name)
  char Name[MaxCheatText + 1];  // field 5, the description
  std::size_t ExtraLength;      // strlen(Extra)
  char Extra[MaxCheatText + 1]; // field 6, or empty
};

// The one record, shared by the reader, which alone writes it, and the
// code-line writer. Starts with every field zero or empty.
extern CheatRecord Cheat;

// Whether C is one of the letters A to Z, which the game name never holds
// once it is lowered.
constexpr bool IsCapital(char C) {
  return C >= 'A' && C <= 'Z';
}

// The value of C as a hexadecimal digit, or -1 when it is none.
int HexDigit(char C);

// Whether C is white space to formatted input (space, \t, \n, \v, \f, \r),
// which %x skips before a number.
bool IsFormatSpace(char C);

// One field as the list format's tokenizer takes it, as the standard
// library's strtok would: the delimiters before it skipped (and counted),
// the run up to the next one taken, and that one consumed. Empty fields
// therefore vanish, which the list format depends on.
struct CheatField {
  const char *Start;
  std::size_t Length;
  std::size_t Skipped; // the delimiters skipped before it
};

// The next field of the NUL-terminated line at *Cursor with Delimiter, into
// *Field, and *Cursor moved past it; false, with only Field->Skipped set,
// when nothing but delimiters is left.
bool NextField(const char **Cursor, char Delimiter, CheatField *Field);

// What the %x reading of a text took: the white space before the number
// ([0, From)), the number itself from its sign on ([From, To)), its
// significant digits (leading zeros left out), whether it had a digit (the
// 0 of a 0x prefix counts), and its value.
struct HexReading {
  std::size_t From;
  std::size_t To;
  std::size_t Significant;
  bool Found;
  std::uint32_t Value;
};

// Reads Text[0, Length) as the %x conversion of formatted input does: white
// space, one sign, an optional 0x prefix, then hexadecimal digits, modulo
// 2^32 and negated after a '-'.
HexReading ReadHexText(const char *Text, std::size_t Length);

// ReadHexText for a record's field: stores the value in *Field only when a
// digit was found, and returns whether one was.
bool ReadHex(const char *Text, std::size_t Length, std::uint32_t *Field);

// Reads a section header, a piece that begins with '[' (NUL-terminated): the
// text after the '[' and any colons there, up to the next colon, becomes
// Cheat.Game. Without a colon after it the name takes the rest of the piece,
// its line feed included; a header of '[' and colons alone empties Cheat.Game.
// No other field of Cheat changes.
void ParseHeader(const char *Line);

// Classifies one piece of a line of the input cheat list (NUL-terminated,
// with its line feed if it had one) for the requested game (lower case).
// A section header makes its name the current section (ParseHeader). Returns true when the
// piece was a complete entry of the current section and that section is
// GameName; Cheat then holds the entry. Any other piece, an incomplete entry
// included, leaves Cheat's entry fields unchanged and returns false.
bool ParseLine(const char *Line, const char *GameName);

// ParseLine for a piece that is not a section header, in a section already
// known to be the requested game's: the section's name is not compared
// again. Returns what ParseLine would return there.
bool ParseEntry(const char *Line);

#endif
