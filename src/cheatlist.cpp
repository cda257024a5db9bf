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

int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

bool IsFormatSpace(char C) {
  return C == ' ' || (C >= '\t' && C <= '\r');
}

// Copies a description field; a line end, which can only close the line,
// is not part of it.
void CopyText(char *To, CheatField Field) {
  std::size_t Length = Field.Length;
  if (std::memchr(Field.Start, '\n', Length))
    Length--;
  std::memcpy(To, Field.Start, Length);
  To[Length] = '\0';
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
  char First = Line[0];
  if (First == '\0' || First == '\n' || First == '#')
    return false;

  const char *Cursor = Line;
  if (First == '[') {
    Cursor++;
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

  // Every field is found before any is stored, so an incomplete entry leaves
  // the record as it was.
  CheatField Key, Address, Value, AltValue, Flags, Name, Extra;
  if (!NextField(&Cursor, '=', &Key) || !NextField(&Cursor, ':', &Address) ||
      !NextField(&Cursor, ':', &Value) || !NextField(&Cursor, ':', &AltValue) ||
      !NextField(&Cursor, ':', &Flags) || !NextField(&Cursor, ':', &Name))
    return false;
  bool HasExtra = NextField(&Cursor, ':', &Extra);

  ReadHex(Address.Start, Address.Length, &Cheat.Address);
  ReadHex(Value.Start, Value.Length, &Cheat.Value);
  ReadHex(AltValue.Start, AltValue.Length, &Cheat.AltValue);
  ReadHex(Flags.Start, Flags.Length, &Cheat.Flags);
  CopyText(Cheat.Name, Name);
  if (HasExtra)
    CopyText(Cheat.Extra, Extra);
  else
    Cheat.Extra[0] = '\0';
  Cheat.Unit = 0;
  return true;
}
