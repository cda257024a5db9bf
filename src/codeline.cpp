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
  int Count = (static_cast<int>(std::bit_width(Value)) + 3) / 4;
  if (Count < Width)
    Count = Width;
  for (int Digit = Count - 1; Digit >= 0; Digit--, Value >>= 4)
    Out[Digit] = UpperHex[Value & 0xF];
  return Out + Count;
}

// Writes a type code, below 10000, with at least three digits, as %03d does.
char *PutTypeCode(char *Out, int Type) {
  if (Type >= 1000)
    *Out++ = static_cast<char>('0' + Type / 1000);
  *Out++ = static_cast<char>('0' + Type / 100 % 10);
  *Out++ = static_cast<char>('0' + Type / 10 % 10);
  *Out++ = static_cast<char>('0' + Type % 10);
  return Out;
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
  int Type = GetType(Record);
  std::size_t GameLength = std::strlen(GameName);
  std::size_t NameLength = std::strlen(Record.Name);
  std::size_t ExtraLength = std::strlen(Record.Extra);

  // The start of every line, "game:unit:", is made once. A game name that
  // matched a section fits in it; a longer one goes out apart.
  bool GameApart = GameLength > MaxCheatText;
  char Head[2 * MaxCheatText + 16];
  char *HeadEnd = Head;
  if (!GameApart)
    HeadEnd += EncodeDosText(GameName, GameLength, HeadEnd);
  *HeadEnd++ = ':';
  HeadEnd = PutDecimal(HeadEnd, Record.Unit, 1);
  *HeadEnd++ = ':';
  std::size_t HeadLength = static_cast<std::size_t>(HeadEnd - Head);

  // Each line is formatted in the output buffer itself.
  std::size_t Room = HeadLength + 2 * (NameLength + ExtraLength) + 32;
  for (int Place = 1; Place <= Count; Place++) {
    if (GameApart)
      WriteDosText(Output, GameName, GameLength);
    char *Start = ReserveDosOutput(Output, Room);
    if (!Start)
      break;
    char *At = static_cast<char *>(std::memcpy(Start, Head, HeadLength)) + HeadLength;
    At = PutHex(At, Record.Address + static_cast<std::uint32_t>(Place - 1), 1);
    *At++ = ':';
    At = PutHex(At, Data >> (8 * (Count - Place)) & 0xFF, 2);
    *At++ = ':';
    At = PutTypeCode(At, Place == 1 ? Type : Type + 500);
    *At++ = ':';
    At += EncodeDosText(Record.Name, NameLength, At);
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
      At += EncodeDosText(Record.Extra, ExtraLength, At);
    }
    At = PutDosLineEnd(At);
    CommitDosOutput(Output, static_cast<std::size_t>(At - Start));
  }
  return Count;
}
