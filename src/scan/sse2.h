#ifndef CHEATLINES_SCAN_SSE2_H
#define CHEATLINES_SCAN_SSE2_H

// The kernel for x86-64, whose every CPU has SSE2: 16 bytes a step.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "dosfile.h"
#include "scan/base.h"

namespace Sse2Scan {

// The address needs no alignment, but 16 bytes from it must be readable.
CHEATLINES_INLINE __m128i Load(const char *At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(At));
}

// Takes the top bit of each byte. A compare leaves 0xFF or 0, so bit 5 is set exactly when byte 5
// matched.
CHEATLINES_INLINE unsigned Mask(__m128i Found) {
  return static_cast<unsigned>(_mm_movemask_epi8(Found));
}

// The offset of the first byte of Text[0, Length) that Marks marks in the
// 16 bytes it is given, or Length. ByteMarks(C) tells the same for one byte,
// for lists shorter than 16 bytes.
template <typename Marks, typename ByteMarks>
CHEATLINES_INLINE std::size_t FindFirst(const char *Text, std::size_t Length, Marks Mark,
                                        ByteMarks ByteMark) {
  std::size_t At = 0;
  // Four vectors a round: the search runs over whole blocks.
  for (; At + 64 <= Length; At += 64) {
    __m128i Any =
        _mm_or_si128(_mm_or_si128(Mark(Load(Text + At)), Mark(Load(Text + At + 16))),
                     _mm_or_si128(Mark(Load(Text + At + 32)), Mark(Load(Text + At + 48))));
    if (Mask(Any) != 0)
      break;
  }
  for (; At + 16 <= Length; At += 16)
    if (unsigned Found = Mask(Mark(Load(Text + At))); Found != 0)
      return At + static_cast<std::size_t>(std::countr_zero(Found));
  // The last few bytes as the end of one more vector, the bytes already
  // searched masked off.
  if (At < Length && Length >= 16) {
    unsigned Found = Mask(Mark(Load(Text + Length - 16))) >> (16 - (Length - At));
    return Found != 0 ? At + static_cast<std::size_t>(std::countr_zero(Found)) : Length;
  }
  for (; At < Length; At++)
    if (ByteMark(Text[At]))
      return At;
  return Length;
}

CHEATLINES_INLINE std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length) {
  return FindFirst(
      Text, Length,
      [](__m128i Bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosCarriageReturn)),
                            _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosEndOfFile)));
      },
      [](char C) { return C == DosCarriageReturn || C == DosEndOfFile; });
}

// One test finds '[' and Ctrl-Z, and ESC and 'Z' with them: all four are
// '[' once 0x41 is set in them.
static_assert(('[' | 0x41) == '[' && (DosEndOfFile | 0x41) == '[', "one test finds both");

CHEATLINES_INLINE std::size_t FindBracketOrEnd(const char *Text, std::size_t Length) {
  return FindFirst(
      Text, Length,
      [](__m128i Bytes) {
        return _mm_cmpeq_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x41)), _mm_set1_epi8('['));
      },
      [](char C) { return C == '[' || C == DosEndOfFile; });
}

CHEATLINES_INLINE std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  const __m128i WantA = _mm_set1_epi8(A);
  const __m128i WantB = _mm_set1_epi8(B);
  auto Marks = [&](const char *At) {
    __m128i Bytes = Load(At);
    return Mask(_mm_or_si128(_mm_cmpeq_epi8(Bytes, WantA), _mm_cmpeq_epi8(Bytes, WantB)));
  };
  std::size_t At = Length;
  for (; At >= 16; At -= 16)
    if (unsigned Found = Marks(Text + At - 16); Found != 0)
      return At - 16 + static_cast<std::size_t>(std::bit_width(Found)) - 1;
  // The first few bytes as the start of one more vector, the bytes already
  // searched masked off.
  if (At > 0 && Length >= 16) {
    unsigned Found = Marks(Text) & ((1u << At) - 1);
    return Found != 0 ? static_cast<std::size_t>(std::bit_width(Found)) - 1 : ScanNotFound;
  }
  while (At > 0)
    if (Text[--At] == A || Text[At] == B)
      return At;
  return ScanNotFound;
}

CHEATLINES_INLINE LineBits ScanLineBits(const char *Text) {
  LineBits Bits{0, 0, 0, 0};
  // Widened before the shift: the last part shifts by 48, more than a 32-bit mask allows.
  auto Wide = [](__m128i Found) { return static_cast<std::uint64_t>(Mask(Found)); };
  for (std::size_t Part = 0; Part < 4; Part++) {
    __m128i Bytes = Load(Text + 16 * Part);
    // SSE2 has no unsigned byte compare, so the minimum stands in: 0x0A stays 0x0A and is control,
    // while 0xC3 becomes 0x1F and is not. A signed compare would take 0xC3 as negative.
    __m128i Below = _mm_min_epu8(Bytes, _mm_set1_epi8(0x1F));
    std::uint64_t Colons = Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(':')));
    Bits.Control |= Wide(_mm_cmpeq_epi8(Below, Bytes)) << (16 * Part);
    Bits.Equals |= Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('='))) << (16 * Part);
    Bits.Colons |= Colons << (16 * Part);
    if (Part < HexReach / 16) {
      // A byte is a digit when it is at most 9 above '0', a letter when its
      // lower case is at most 5 above 'a'.
      __m128i Digit = _mm_sub_epi8(Bytes, _mm_set1_epi8('0'));
      // Both subtractions wrap, so bytes below the range become large and fail: '/' gives 0xFF as
      // a digit, '@' gives 0xFF as a letter, and 'G' gives 6.
      __m128i Letter = _mm_sub_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
      __m128i Hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(Digit, _mm_set1_epi8(9)), Digit),
                                 _mm_cmpeq_epi8(_mm_min_epu8(Letter, _mm_set1_epi8(5)), Letter));
      // Colons count as well as digits, so a clear bit within this reach marks a byte that is
      // neither.
      Bits.Numbers |= static_cast<std::uint32_t>((Wide(Hex) | Colons) << (16 * Part));
    }
  }
  return Bits;
}

// Each length must be 1 to 8, as a length of 0 would shift by 32, and the bytes must be hex digits
// already, since nothing here checks them. Eight bytes are read from A and from B even for a
// shorter field.
CHEATLINES_INLINE void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
                                   std::size_t LengthB, std::uint32_t *ValueA,
                                   std::uint32_t *ValueB) {
  // The bytes of each field, the bytes after it cleared: the value of all
  // eight digits, then shifted down past the cleared ones.
  static constexpr std::uint64_t Keep[9] = {0,
                                            0xFF,
                                            0xFFFF,
                                            0xFFFFFF,
                                            0xFFFFFFFF,
                                            0xFFFFFFFFFF,
                                            0xFFFFFFFFFFFF,
                                            0xFFFFFFFFFFFFFF,
                                            0xFFFFFFFFFFFFFFFF};
  auto Half = [](const void *From) { return _mm_loadl_epi64(static_cast<const __m128i *>(From)); };
  // Loaded from little-endian memory, Keep[4] is four 0xFF bytes and then four zeros. A's field
  // fills the low half, B's the high half.
  __m128i Word = _mm_and_si128(_mm_unpacklo_epi64(Half(A), Half(B)),
                               _mm_unpacklo_epi64(Half(Keep + LengthA), Half(Keep + LengthB)));
  // A digit's low nibble is its value; a letter, with bit 6 set, adds 9.
  __m128i Letter = _mm_and_si128(_mm_srli_epi16(Word, 6), _mm_set1_epi8(1));
  // 'E' is 0x45: its low nibble 5 plus 8 plus 1 gives 14. '4' is 0x34 with bit 6 clear and stays
  // 4.
  Word = _mm_add_epi8(_mm_and_si128(Word, _mm_set1_epi8(0x0F)),
                      _mm_add_epi8(_mm_slli_epi16(Letter, 3), Letter));
  // Lower addresses hold the higher digits: join them pairwise.
  Word = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(Word, 4), _mm_srli_epi16(Word, 8)),
                       _mm_set1_epi16(0xFF));
  // Multiplies the first of two pairs by 0x100 and adds the second: "4E0E" has 0x4E and 0x0E,
  // which give 0x4E0E.
  Word = _mm_madd_epi16(Word, _mm_set1_epi32(0x00010100));
  // Puts the first four digits above the last four in the low 32 bits: "4E0E" is now 0x4E0E0000,
  // and the shift by 32 - 16 below brings it to 0x4E0E.
  Word = _mm_or_si128(_mm_slli_epi64(Word, 16), _mm_srli_epi64(Word, 32));
  auto Low = [](__m128i From) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(From)); };
  *ValueA = Low(Word) >> (32 - 4 * LengthA);
  *ValueB = Low(_mm_shuffle_epi32(Word, 2)) >> (32 - 4 * LengthB);
}

} // namespace Sse2Scan

#endif
