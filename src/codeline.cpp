#include "codeline.h"

#include <bit>
#include <cstring>

namespace {

constexpr char UpperHex[] = "0123456789ABCDEF";

// Writes Value in decimal, zero-padded to Width characters with the sign
// counted, as %0*d does.
char *PutDecimal(char *Out, std::int32_t Value, int Width) {
  std::uint32_t Magnitude = static_cast<std::uint32_t>(Value);
  if (Value < 0) {
    *Out++ = '-';
    Magnitude = 0u - Magnitude;
    Width--;
  }
  char Digits[10];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  for (; Width > Count; Width--)
    *Out++ = '0';
  while (Count > 0)
    *Out++ = Digits[--Count];
  return Out;
}

// Writes Value in upper-case hexadecimal with at least Width digits, as %X
// and %02X do.
char *PutHex(char *Out, std::uint32_t Value, int Width) {
  int Count = (std::bit_width(Value) + 3) / 4;
  if (Count < Width)
    Count = Width;
  for (int Digit = Count - 1; Digit >= 0; Digit--, Value >>= 4)
    Out[Digit] = UpperHex[Value & 0xF];
  return Out + Count;
}

} // namespace

std::uint32_t GetData(const CheatRecord &Record) {
  if (Record.Flags & FlagZeroes)
    return 0;
  if ((Record.Flags & FlagByValue) && Record.Value == 0)
    return Record.AltValue;
  return Record.Value;
}

int GetType(const CheatRecord &Record) {
  if (Record.Flags & FlagZeroes)
    return 998;
  int Type = 0;
  if (Record.Flags & FlagByValue)
    Type = Record.Value != 0 ? 20 : 40;
  if (Record.Flags & FlagPlusOne)
    Type++;
  return Type;
}

int AddCheat(DosOutput *Output, const char *GameName, const CheatRecord &Record) {
  int Count = static_cast<int>(Record.Flags & FlagByteCount) + 1;
  std::uint32_t Data = GetData(Record);
  std::size_t GameLength = std::strlen(GameName);
  std::size_t NameLength = std::strlen(Record.Name);
  std::size_t ExtraLength = std::strlen(Record.Extra);

  char Unit[16];
  std::size_t UnitLength = static_cast<std::size_t>(PutDecimal(Unit, Record.Unit, 1) - Unit);
  char Types[2][8];
  std::size_t TypeLengths[2];
  for (int Later = 0; Later < 2; Later++)
    TypeLengths[Later] = static_cast<std::size_t>(
        PutDecimal(Types[Later], GetType(Record) + 500 * Later, 3) - Types[Later]);

  // The texts go out as they are; only the numbers are formatted. A game
  // name that matched a section fits in the line; a longer one goes apart.
  char Line[MaxCheatText + sizeof Unit + sizeof Types[0] + sizeof Record.Name +
            sizeof Record.Extra + 32];
  bool GameApart = GameLength > MaxCheatText;
  for (int Place = 1; Place <= Count; Place++) {
    std::uint32_t Address = Record.Address + static_cast<std::uint32_t>(Place - 1);
    std::uint32_t Byte = Data >> (8 * (Count - Place)) & 0xFF;
    int Later = Place > 1;
    char *At = Line;
    if (GameApart)
      WriteDosText(Output, GameName, GameLength);
    else
      At = static_cast<char *>(std::memcpy(At, GameName, GameLength)) + GameLength;
    *At++ = ':';
    At = static_cast<char *>(std::memcpy(At, Unit, UnitLength)) + UnitLength;
    *At++ = ':';
    At = PutHex(At, Address, 1);
    *At++ = ':';
    At = PutHex(At, Byte, 2);
    *At++ = ':';
    At =
        static_cast<char *>(std::memcpy(At, Types[Later], TypeLengths[Later])) + TypeLengths[Later];
    *At++ = ':';
    At = static_cast<char *>(std::memcpy(At, Record.Name, NameLength)) + NameLength;
    if (Count > 1) {
      *At++ = ' ';
      *At++ = '(';
      *At++ = static_cast<char>('0' + Place);
      *At++ = '/';
      *At++ = static_cast<char>('0' + Count);
      *At++ = ')';
    }
    if (ExtraLength > 0) {
      *At++ = ':';
      At = static_cast<char *>(std::memcpy(At, Record.Extra, ExtraLength)) + ExtraLength;
    }
    *At++ = '\n';
    WriteDosText(Output, Line, static_cast<std::size_t>(At - Line));
  }
  return Count;
}
