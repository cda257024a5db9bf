#ifndef CHEATLINES_CODEFORMAT_H
#define CHEATLINES_CODEFORMAT_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cheatlist.h"

// The pieces of a code line that both writers format: numbers, type codes
// and what an entry's flags make of it.

// Flag bits of an entry, as the output cheat list reads them.
constexpr std::uint32_t FlagByteCount = 0x03; // number of bytes minus one
constexpr std::uint32_t FlagByValue = 0x04;   // Value if non-zero, else AltValue
constexpr std::uint32_t FlagPlusOne = 0x08;   // type code + 1 (not to 998)
constexpr std::uint32_t FlagZeroes = 0x10;    // every byte 0, type 998

// The flag bits that the writer reads; the others change nothing.
constexpr std::uint32_t FlagsRead = FlagByteCount | FlagByValue | FlagPlusOne | FlagZeroes;

// Every type code of a cheat's first byte; every later byte carries its
// first byte's code plus 500.
constexpr int TypeCodes[] = {0, 1, 20, 21, 40, 41, 998};
constexpr std::size_t TypeCodeCount = sizeof TypeCodes / sizeof TypeCodes[0];

// What the flags make of an entry: the value its bytes come from, as masks
// of Value and AltValue, and its first byte's type code, as an index into
// TypeCodes.
struct CheatKind {
  std::uint32_t KeepValue;
  std::uint32_t KeepAltValue;
  std::uint8_t TypeIndex;
};

// The one flag table, indexed as GetCheatKind reads an entry: the flags
// decide with arithmetic, not branches, for the flags of a list are random.
struct CheatKindTable {
  CheatKind Kind[16];
};

constexpr CheatKindTable MakeCheatKinds() {
  CheatKindTable Table{};
  for (std::uint32_t Index = 0; Index < 16; Index++) {
    std::uint32_t Flags = Index >> 1 << 2;
    bool ValueIsZero = (Index & 1) != 0;
    CheatKind &Kind = Table.Kind[Index];
    bool UseAlt = (Flags & FlagByValue) != 0 && ValueIsZero;
    Kind.KeepValue = (Flags & FlagZeroes) != 0 || UseAlt ? 0 : ~0u;
    Kind.KeepAltValue = (Flags & FlagZeroes) == 0 && UseAlt ? ~0u : 0;
    int Type = 0;
    if (Flags & FlagByValue)
      Type = ValueIsZero ? 40 : 20;
    if (Flags & FlagPlusOne)
      Type++;
    if (Flags & FlagZeroes)
      Type = 998;
    for (std::uint8_t Code = 0; Code < TypeCodeCount; Code++)
      if (TypeCodes[Code] == Type)
        Kind.TypeIndex = Code;
  }
  return Table;
}

constexpr CheatKindTable CheatKinds = MakeCheatKinds();

// The flag table's entry for Record: its by-value, plus-one and zeroes flags
// and whether its Value is zero.
inline const CheatKind &GetCheatKind(const CheatRecord &Record) {
  std::uint32_t Index = (Record.Flags >> 1 & 0x0E) | static_cast<std::uint32_t>(Record.Value == 0);
  return CheatKinds.Kind[Index];
}

// The value whose lowest bytes a cheat of that kind writes.
inline std::uint32_t KindData(const CheatKind &Kind, const CheatRecord &Record) {
  return (Record.Value & Kind.KeepValue) | (Record.AltValue & Kind.KeepAltValue);
}

constexpr char UpperHex[] = "0123456789ABCDEF";

// The two hexadecimal digits of every byte.
struct HexPairTable {
  char Pair[256][2];
};

constexpr HexPairTable MakeHexPairs() {
  HexPairTable Table{};
  for (int Byte = 0; Byte < 256; Byte++) {
    Table.Pair[Byte][0] = UpperHex[Byte >> 4];
    Table.Pair[Byte][1] = UpperHex[Byte & 0xF];
  }
  return Table;
}

constexpr HexPairTable HexPairs = MakeHexPairs();

// Writes Value in upper-case hexadecimal with at least Width (1 to 8)
// digits, as %X and %02X do, and returns the byte after them. The eight
// digits are looked up a byte at a time and stored as one word, so 8 bytes
// are stored whatever the length.
inline char *PutHex(char *Out, std::uint32_t Value, int Width) {
  int Count = (static_cast<int>(std::bit_width(Value)) + 3) / 4;
  if (Count < Width)
    Count = Width;
  auto Pair = [](std::uint32_t Byte) {
    std::uint16_t Digits;
    std::memcpy(&Digits, HexPairs.Pair[Byte & 0xFF], sizeof Digits);
    return static_cast<std::uint64_t>(Digits);
  };
  // The highest digits first in memory, whichever the byte order; the
  // leading zeros beyond Count move out at the word's end that comes first.
  std::uint64_t Word;
  if constexpr (std::endian::native == std::endian::little) {
    Word = Pair(Value >> 24) | Pair(Value >> 16) << 16 | Pair(Value >> 8) << 32 | Pair(Value) << 48;
    Word >>= 8 * (8 - Count);
  } else {
    Word = Pair(Value >> 24) << 48 | Pair(Value >> 16) << 32 | Pair(Value >> 8) << 16 | Pair(Value);
    Word <<= 8 * (8 - Count);
  }
  std::memcpy(Out, &Word, sizeof Word);
  return Out + Count;
}

// Writes Value in decimal, zero-padded to Width characters with the sign
// counted, as %0*d does.
inline char *PutDecimal(char *Out, std::int32_t Value, int Width) {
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

// Writes a type code, below 10000, with at least three digits, as %03d does.
constexpr char *PutTypeCode(char *Out, int Type) {
  if (Type >= 1000)
    *Out++ = static_cast<char>('0' + Type / 1000);
  *Out++ = static_cast<char>('0' + Type / 100 % 10);
  *Out++ = static_cast<char>('0' + Type / 10 % 10);
  *Out++ = static_cast<char>('0' + Type % 10);
  return Out;
}

#endif
