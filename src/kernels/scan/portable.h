#ifndef CHEATLINES_SCAN_PORTABLE_H
#define CHEATLINES_SCAN_PORTABLE_H

// The kernel for every CPU: eight bytes a step in a 64-bit word, right in
// either byte order. A byte is marked by 0x80 in its place of a word; where
// a byte is in memory, the word's order decides, and only the helpers below
// look at it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/base.h"

namespace PortableScan {

using Word = std::uint64_t;

constexpr Word Ones = 0x0101010101010101;
constexpr Word Highs = 0x8080808080808080;
constexpr Word Lows = 0x7F7F7F7F7F7F7F7F;
constexpr bool Little = std::endian::native == std::endian::little;
static_assert(Little || std::endian::native == std::endian::big, "bytes in a word in order");

CHEATLINES_INLINE Word Load(const char *At) {
  Word Bytes;
  std::memcpy(&Bytes, At, sizeof Bytes);
  return Bytes;
}

CHEATLINES_INLINE Word Spread(char C) {
  return Ones * static_cast<unsigned char>(C);
}

// Marks the zero bytes of X, and only those: no carry crosses a byte.
CHEATLINES_INLINE Word ZeroBytes(Word X) {
  return ~(((X & Lows) + Lows) | X) & Highs;
}

// Has 0x80 set in every byte where X is zero, and maybe in others (above a
// zero byte, or where X is 0x81 or more): the cheapest sieve, for the words
// of a long search, which then marks the bytes of a word it lets through.
CHEATLINES_INLINE Word MaybeZeroBytes(Word X) {
  return X - Ones;
}

// Marks the bytes of Bytes from Low to High (both below 0x80).
CHEATLINES_INLINE Word InRange(Word Bytes, unsigned Low, unsigned High) {
  Word Seven = Bytes & Lows;
  return (Seven + Ones * (0x80 - Low)) & ~(Seven + Ones * (0x7F - High)) & ~Bytes & Highs;
}

// The offset in memory of the first and of the last marked byte; Marks is
// not zero.
CHEATLINES_INLINE std::size_t FirstMarked(Word Marks) {
  return static_cast<std::size_t>(Little ? std::countr_zero(Marks) : std::countl_zero(Marks)) / 8;
}

CHEATLINES_INLINE std::size_t LastMarked(Word Marks) {
  return static_cast<std::size_t>(63 -
                                  (Little ? std::countl_zero(Marks) : std::countr_zero(Marks))) /
         8;
}

// Marks with the first Count bytes in memory cleared, and with only those
// kept; Count is below 8.
CHEATLINES_INLINE Word DropFirst(Word Marks, std::size_t Count) {
  return Little ? Marks & (~Word{0} << (8 * Count)) : Marks & (~Word{0} >> (8 * Count));
}

CHEATLINES_INLINE Word KeepFirst(Word Marks, std::size_t Count) {
  return Marks & ~DropFirst(~Word{0}, Count);
}

// Bit I for the byte at offset I: one multiplication gathers the eight
// marks, each to a bit of its own in the top byte.
CHEATLINES_INLINE std::uint64_t MarkBits(Word Marks) {
  constexpr Word Gather = Little ? 0x0102040810204080 : 0x8040201008040201;
  return (Marks >> 7) * Gather >> 56;
}

// The offset of the first byte of Text[0, Length) that Marks marks in the
// word it is given, or Length. Maybe sieves the words (what it sets beyond
// 0x80 in each byte is ignored), and ByteMarks tells for a single byte.
template <typename Marks, typename Maybe, typename ByteMarks>
CHEATLINES_INLINE std::size_t FindFirst(const char *Text, std::size_t Length, Marks Mark,
                                        Maybe MaybeMark, ByteMarks ByteMark) {
  std::size_t At = 0;
  // Eight words a round, sieved together: the search runs over whole blocks.
  for (; At + 64 <= Length; At += 64) {
    Word Any = 0;
    for (std::size_t Part = 0; Part < 8; Part++)
      Any |= MaybeMark(Load(Text + At + 8 * Part));
    if ((Any & Highs) != 0)
      break;
  }
  for (; At + 8 <= Length; At += 8)
    if (Word Found = Mark(Load(Text + At)); Found != 0)
      return At + FirstMarked(Found);
  // The last few bytes as the end of one more word, the bytes already
  // searched masked off.
  if (At < Length && Length >= 8) {
    Word Found = DropFirst(Mark(Load(Text + Length - 8)), 8 - (Length - At));
    return Found != 0 ? Length - 8 + FirstMarked(Found) : Length;
  }
  return FindFirstByte(Text, At, Length, ByteMark);
}

CHEATLINES_INLINE std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length) {
  return FindFirst(
      Text, Length,
      [](Word Bytes) {
        return ZeroBytes(Bytes ^ Spread(DosCarriageReturn)) |
               ZeroBytes(Bytes ^ Spread(DosEndOfFile));
      },
      [](Word Bytes) {
        return MaybeZeroBytes(Bytes ^ Spread(DosCarriageReturn)) |
               MaybeZeroBytes(Bytes ^ Spread(DosEndOfFile));
      },
      IsCarriageReturnOrEnd);
}

CHEATLINES_INLINE std::size_t FindBracketOrEnd(const char *Text, std::size_t Length) {
  return FindFirst(
      Text, Length,
      [](Word Bytes) { return ZeroBytes((Bytes | Spread(BracketBits)) ^ Spread('[')); },
      [](Word Bytes) { return MaybeZeroBytes((Bytes | Spread(BracketBits)) ^ Spread('[')); },
      IsBracketOrEnd);
}

CHEATLINES_INLINE std::size_t FindPieceStop(const char *Text, std::size_t Length) {
  return FindFirst(
      Text, Length,
      [](Word Bytes) {
        return ZeroBytes(Bytes ^ Spread('\n')) | ZeroBytes(Bytes ^ Spread(DosCarriageReturn)) |
               ZeroBytes(Bytes ^ Spread(DosEndOfFile));
      },
      [](Word Bytes) {
        return MaybeZeroBytes(Bytes ^ Spread('\n')) |
               MaybeZeroBytes(Bytes ^ Spread(DosCarriageReturn)) |
               MaybeZeroBytes(Bytes ^ Spread(DosEndOfFile));
      },
      IsPieceStop);
}

CHEATLINES_INLINE std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  const Word WantA = Spread(A);
  const Word WantB = Spread(B);
  auto Marks = [&](const char *At) {
    Word Bytes = Load(At);
    return ZeroBytes(Bytes ^ WantA) | ZeroBytes(Bytes ^ WantB);
  };
  std::size_t At = Length;
  for (; At >= 8; At -= 8)
    if (Word Found = Marks(Text + At - 8); Found != 0)
      return At - 8 + LastMarked(Found);
  // The first few bytes as the start of one more word, the bytes already
  // searched masked off.
  if (At > 0 && Length >= 8) {
    Word Found = KeepFirst(Marks(Text), At);
    return Found != 0 ? LastMarked(Found) : ScanNotFound;
  }
  return FindLastByte(Text, At, A, B);
}

CHEATLINES_INLINE LineBits ScanLineBits(const char *Text) {
  LineBits Bits{0, 0, 0, 0};
  for (std::size_t Part = 0; Part < LineStretch / 8; Part++) {
    Word Bytes = Load(Text + 8 * Part);
    Word Colons = ZeroBytes(Bytes ^ Spread(':'));
    Bits.Colons |= MarkBits(Colons) << (8 * Part);
    // Only the first '=' is ever used.
    if (Bits.Equals == 0)
      Bits.Equals = MarkBits(ZeroBytes(Bytes ^ Spread('='))) << (8 * Part);
    if (Part < HexReach / 8) {
      Word Hex = InRange(Bytes, '0', '9') | InRange(Bytes | Spread(0x20), 'a', 'f');
      Bits.Numbers |= static_cast<std::uint32_t>(MarkBits(Hex | Colons) << (8 * Part));
    }
    // Below 0x20: none of the top three bits set. The sum sets the top bit
    // where either of the two below it is set, with no carry out of a byte.
    Word Control = ~(((Bytes & Spread(0x60)) + Spread(0x60)) | Bytes) & Highs;
    if (Control != 0) {
      Bits.Control |= MarkBits(Control) << (8 * Part);
      // Nothing past a line stop is ever used: most lines end in the first
      // few words, and the scan with them.
      if ((ZeroBytes(Bytes ^ Spread('\n')) | ZeroBytes(Bytes ^ Spread(DosCarriageReturn)) |
           ZeroBytes(Bytes) | ZeroBytes(Bytes ^ Spread(DosEndOfFile))) != 0)
        break;
    }
  }
  return Bits;
}

CHEATLINES_INLINE ChunkBits ScanChunkBits(const char *Text) {
  ChunkBits Bits{0, 0, 0, 0, 0};
  for (std::size_t Part = 0; Part < LineStretch / 8; Part++) {
    Word Bytes = Load(Text + 8 * Part);
    Bits.Hex |= MarkBits(InRange(Bytes, '0', '9') | InRange(Bytes | Spread(0x20), 'a', 'f'))
                << (8 * Part);
    Word LineFeeds = ZeroBytes(Bytes ^ Spread('\n'));
    Word Control = ~(((Bytes & Spread(0x60)) + Spread(0x60)) | Bytes) & Highs;
    Bits.LineFeeds |= MarkBits(LineFeeds) << (8 * Part);
    Bits.Equals |= MarkBits(ZeroBytes(Bytes ^ Spread('='))) << (8 * Part);
    Bits.Colons |= MarkBits(ZeroBytes(Bytes ^ Spread(':'))) << (8 * Part);
    Bits.Odd |= MarkBits(Control & ~LineFeeds) << (8 * Part);
  }
  return Bits;
}

// The value of Length (1 to 8) hexadecimal digits at Text, read in one go;
// reads 8 bytes whatever Length is.
CHEATLINES_INLINE std::uint32_t ReadHexWord(const char *Text, std::size_t Length) {
  Word Digits = Load(Text);
  // The bytes after the field move out, the field's last digit to the low
  // end of the number it is.
  Digits = Little ? Digits << (64 - 8 * Length) : Digits >> (64 - 8 * Length);
  // A digit's low nibble is its value; a letter, with bit 6 set, adds 9.
  Digits = (Digits & Spread(0x0F)) + (Digits >> 6 & Ones) * 9;
  // Join the digits pairwise, the higher one first in memory.
  if constexpr (Little) {
    Digits = (Digits << 4 | Digits >> 8) & 0x00FF00FF00FF00FF;
    Digits = (Digits << 8 | Digits >> 16) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(Digits << 16 | Digits >> 32);
  } else {
    Digits = (Digits >> 4 | Digits) & 0x00FF00FF00FF00FF;
    Digits = (Digits >> 8 | Digits) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(Digits >> 16 | Digits);
  }
}

CHEATLINES_INLINE void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
                                   std::size_t LengthB, std::uint32_t *ValueA,
                                   std::uint32_t *ValueB) {
  *ValueA = ReadHexWord(A, LengthA);
  *ValueB = ReadHexWord(B, LengthB);
}

} // namespace PortableScan

#endif
