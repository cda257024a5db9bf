#include "cheatlist.h"

#include <cstring>

CheatRecord Cheat;

namespace {

struct CheatField {
  const char *Start;
  std::size_t Length;
};

// One step of the standard tokenizer over a NUL-terminated line: skip
// delimiters, take the run up to the next one, and consume that one. Empty
// fields therefore vanish, which the list format depends on.
bool NextField(const char **Cursor, char Delimiter, CheatField *Field) {
  const char *At = *Cursor;
  while (*At == Delimiter)
    At++;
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

int HexDigit(char C) {
  return Chars.Hex[static_cast<unsigned char>(C)];
}

bool IsFormatSpace(char C) {
  return Chars.Space[static_cast<unsigned char>(C)];
}

// Copies a description field; a line end, which can only close the line,
// is not part of it.
void CopyText(char *To, CheatField Field) {
  std::size_t Length = Field.Length;
  // Fields are never empty, and the line end is nearly always their last byte.
  if (Field.Start[Length - 1] == '\n' || std::memchr(Field.Start, '\n', Length - 1))
    Length--;
  std::memcpy(To, Field.Start, Length);
  To[Length] = '\0';
}

// The next ':' field, read as hexadecimal into *Number; *Found tells whether
// it held a digit. Most fields are nothing but digits, so those are read
// while they are scanned.
bool NextHexField(const char **Cursor, std::uint32_t *Number, bool *Found) {
  const char *At = *Cursor;
  while (*At == ':')
    At++;
  if (*At == '\0') {
    *Cursor = At;
    return false;
  }
  const char *Start = At;
  std::uint32_t Result = 0;
  for (int Digit; (Digit = HexDigit(*At)) >= 0; At++)
    Result = Result << 4 | static_cast<std::uint32_t>(Digit);
  if (*At == ':' || *At == '\0') {
    *Number = Result;
    *Found = true;
  } else {
    while (*At != '\0' && *At != ':')
      At++;
    *Found = ReadHex(Start, static_cast<std::size_t>(At - Start), Number);
  }
  *Cursor = *At == '\0' ? At : At + 1;
  return true;
}

} // namespace

bool ReadHex(const char *Text, std::size_t Length, std::uint32_t *Field) {
  const char *At = Text;
  const char *End = Text + Length;
  while (At < End && IsFormatSpace(*At))
    At++;
  bool Negative = false;
  if (At < End && (*At == '+' || *At == '-'))
    Negative = *At++ == '-';
  bool Found = false;
  if (At + 1 < End && At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    Found = true;
    At += 2;
  }
  std::uint32_t Result = 0;
  for (int Digit; At < End && (Digit = HexDigit(*At)) >= 0; At++) {
    Result = Result << 4 | static_cast<std::uint32_t>(Digit);
    Found = true;
  }
  if (Found)
    *Field = Negative ? 0u - Result : Result;
  return Found;
}

bool ParseLine(const char *Line, const char *GameName) {
  if (Line[0] == '[') {
    const char *Cursor = Line + 1;
    CheatField Name;
    if (NextField(&Cursor, ':', &Name)) {
      std::memcpy(Cheat.Game, Name.Start, Name.Length);
      Cheat.Game[Name.Length] = '\0';
    } else {
      Cheat.Game[0] = '\0';
    }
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
  CheatField Key, Name, Extra;
  std::uint32_t Numbers[4];
  bool Found[4];
  if (!NextField(&Cursor, '=', &Key))
    return false;
  for (int Index = 0; Index < 4; Index++)
    if (!NextHexField(&Cursor, &Numbers[Index], &Found[Index]))
      return false;
  if (!NextField(&Cursor, ':', &Name))
    return false;
  bool HasExtra = NextField(&Cursor, ':', &Extra);

  std::uint32_t *Fields[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  for (int Index = 0; Index < 4; Index++)
    if (Found[Index])
      *Fields[Index] = Numbers[Index];
  CopyText(Cheat.Name, Name);
  if (HasExtra)
    CopyText(Cheat.Extra, Extra);
  else
    Cheat.Extra[0] = '\0';
  Cheat.Unit = 0;
  return true;
}
