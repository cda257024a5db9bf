#include "codeline.h"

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
  char Digits[8];
  int Count = 0;
  do {
    Digits[Count++] = UpperHex[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  for (; Width > Count; Width--)
    *Out++ = '0';
  while (Count > 0)
    *Out++ = Digits[--Count];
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

  // The texts are written as they are: only the numbers are formatted.
  for (int Place = 1; Place <= Count; Place++) {
    std::uint32_t Address = Record.Address + static_cast<std::uint32_t>(Place - 1);
    std::uint32_t Byte = Data >> (8 * (Count - Place)) & 0xFF;
    char Fields[64];
    char *At = Fields;
    *At++ = ':';
    At = PutDecimal(At, Record.Unit, 1);
    *At++ = ':';
    At = PutHex(At, Address, 1);
    *At++ = ':';
    At = PutHex(At, Byte, 2);
    *At++ = ':';
    At = PutDecimal(At, Place == 1 ? Type : Type + 500, 3);
    *At++ = ':';
    WriteDosText(Output, GameName, GameLength);
    WriteDosText(Output, Fields, static_cast<std::size_t>(At - Fields));
    WriteDosText(Output, Record.Name, NameLength);

    At = Fields;
    if (Count > 1) {
      *At++ = ' ';
      *At++ = '(';
      At = PutDecimal(At, Place, 1);
      *At++ = '/';
      At = PutDecimal(At, Count, 1);
      *At++ = ')';
    }
    if (ExtraLength > 0) {
      *At++ = ':';
      WriteDosText(Output, Fields, static_cast<std::size_t>(At - Fields));
      WriteDosText(Output, Record.Extra, ExtraLength);
      At = Fields;
    }
    *At++ = '\n';
    WriteDosText(Output, Fields, static_cast<std::size_t>(At - Fields));
  }
  return Count;
}
