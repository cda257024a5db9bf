#include "cheatlist.h"

#include <cstring>

#include "dosfile.h"

CheatRecord Cheat;

// A piece fits whole in every text field of the record. The parsers copy
// fields of a piece, or of a plain line no longer than one, without checking
// their lengths again.
static_assert(sizeof(CheatRecord::Game) >= MaxPiece + 1 &&
                  sizeof(CheatRecord::Name) >= MaxPiece + 1 &&
                  sizeof(CheatRecord::Extra) >= MaxPiece + 1,
              "a piece must fit every text field of the record");

namespace {

struct CharTable {
  signed char Hex[256]; // digit value, or -1
  bool Space[256];      // white space to formatted input
};

constexpr CharTable MakeCharTable() {
  CharTable Table{};
  for (int C = 0; C < 256; C++)
    Table.Hex[C] = -1;
  for (int C = 0; C < 10; C++)
    Table.Hex['0' + C] = static_cast<signed char>(C);
  for (int C = 0; C < 6; C++) {
    Table.Hex['a' + C] = static_cast<signed char>(10 + C);
    Table.Hex['A' + C] = static_cast<signed char>(10 + C);
  }
  constexpr char Spaces[] = " \t\n\v\f\r";
  for (std::size_t I = 0; I + 1 < sizeof Spaces; I++)
    Table.Space[static_cast<unsigned char>(Spaces[I])] = true;
  return Table;
}

// Lookups instead of comparisons: the digits of a cheat list are random
// enough to defeat branch prediction.
constexpr CharTable Chars = MakeCharTable();

// Copies a description field and returns its length; a line end, which can
// only close the line, is not part of it.
std::size_t CopyText(char *To, CheatField Field) {
  std::size_t Length = Field.Length;
  // Fields are never empty, and a piece holds a line feed only as its last
  // byte: the last field of the piece is the only one that can end in it.
  if (Field.Start[Length - 1] == '\n')
    Length--;
  std::memcpy(To, Field.Start, Length);
  To[Length] = '\0';
  return Length;
}

} // namespace

int HexDigit(char C) {
  return Chars.Hex[static_cast<unsigned char>(C)];
}

bool IsFormatSpace(char C) {
  return Chars.Space[static_cast<unsigned char>(C)];
}

bool NextField(const char **Cursor, char Delimiter, CheatField *Field) {
  const char *At = *Cursor;
  while (*At == Delimiter)
    At++;
  Field->Skipped = static_cast<std::size_t>(At - *Cursor);
  if (*At == '\0') {
    *Cursor = At;
    return false;
  }
  const char *Start = At;
  while (*At != '\0' && *At != Delimiter)
    At++;
  Field->Start = Start;
  Field->Length = static_cast<std::size_t>(At - Start);
  *Cursor = *At == '\0' ? At : At + 1;
  return true;
}

HexReading ReadHexText(const char *Text, std::size_t Length) {
  const char *At = Text;
  const char *End = Text + Length;
  while (At < End && IsFormatSpace(*At))
    At++;
  HexReading Reading{static_cast<std::size_t>(At - Text), 0, 0, false, 0};
  bool Negative = false;
  if (At < End && (*At == '+' || *At == '-'))
    Negative = *At++ == '-';
  if (At + 1 < End && At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    Reading.Found = true;
    At += 2;
  }
  std::uint32_t Result = 0;
  bool Leading = true;
  for (int Digit; At < End && (Digit = HexDigit(*At)) >= 0; At++) {
    Result = Result << 4 | static_cast<std::uint32_t>(Digit);
    Reading.Found = true;
    Leading = Leading && Digit == 0;
    Reading.Significant += Leading ? 0 : 1;
  }
  Reading.To = static_cast<std::size_t>(At - Text);
  Reading.Value = Negative ? 0u - Result : Result;
  return Reading;
}

bool ReadHex(const char *Text, std::size_t Length, std::uint32_t *Field) {
  HexReading Reading = ReadHexText(Text, Length);
  if (Reading.Found)
    *Field = Reading.Value;
  return Reading.Found;
}

void ParseHeader(const char *Line) {
  const char *Cursor = Line + 1;
  CheatField Name;
  if (NextField(&Cursor, ':', &Name)) {
    std::memcpy(Cheat.Game, Name.Start, Name.Length);
    Cheat.Game[Name.Length] = '\0';
  } else {
    Cheat.Game[0] = '\0';
  }
}

bool ParseLine(const char *Line, const char *GameName) {
  if (Line[0] == '[') {
    ParseHeader(Line);
    return false;
  }
  if (std::strcmp(Cheat.Game, GameName) != 0)
    return false;
  return ParseEntry(Line);
}

bool ParseEntry(const char *Line) {
  char First = Line[0];
  if (First == '\0' || First == '\n' || First == '#')
    return false;

  // Every field is found before any is stored, so an incomplete entry leaves
  // the record as it was.
  const char *Cursor = Line;
  CheatField Key{}, Name{}, Extra{};
  CheatField Numbers[4]{};
  if (!NextField(&Cursor, '=', &Key))
    return false;
  for (CheatField &Number : Numbers)
    if (!NextField(&Cursor, ':', &Number))
      return false;
  if (!NextField(&Cursor, ':', &Name))
    return false;
  bool HasExtra = NextField(&Cursor, ':', &Extra);

  std::uint32_t *Fields[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  for (int Index = 0; Index < 4; Index++)
    ReadHex(Numbers[Index].Start, Numbers[Index].Length, Fields[Index]);
  Cheat.NameLength = CopyText(Cheat.Name, Name);
  if (HasExtra) {
    Cheat.ExtraLength = CopyText(Cheat.Extra, Extra);
  } else {
    Cheat.Extra[0] = '\0';
    Cheat.ExtraLength = 0;
  }
  Cheat.Unit = 0;
  return true;
}
