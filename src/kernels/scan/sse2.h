/*
 * Searches DOS text for marker bytes, marks the bytes of a 64-byte stretch in bit masks and reads
 * two hexadecimal fields at once. The searches pass Vectors and a comparison to the loops of
 * scan/base.h; the scans and ReadHexPair work on vectors directly. The scans read 64 bytes and
 * ReadHexPair 8 from each field, whatever the length, so callers must have them readable. The AVX2
 * kernel uses these searches for texts under 32 bytes, and ReadHexPair as it is, so changes here
 * reach it too.
 */
#ifndef CHEATLINES_SCAN_SSE2_H
#define CHEATLINES_SCAN_SSE2_H

// The kernel for x86-64, whose every CPU has SSE2: 16 bytes a step.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/base.h"

namespace Sse2Scan {

CHEATLINES_INLINE __m128i Load(const char *At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(At));
}

CHEATLINES_INLINE unsigned Mask(__m128i Found) {
  return static_cast<unsigned>(_mm_movemask_epi8(Found));
}

// The vectors of the searches in scan/base.h.
struct Vectors {
  static constexpr std::size_t Width = 16;
  // With one bit a byte, a bit's place is the byte's offset. PerWord in FindFirstInVectors is 4
  // here, not 2, so a round with a hit is searched again one vector at a time.
  static constexpr unsigned Per = 1;
  CHEATLINES_INLINE static __m128i Load(const char *At) {
    return Sse2Scan::Load(At);
  }
  CHEATLINES_INLINE static __m128i Spread(char C) {
    return _mm_set1_epi8(C);
  }
  CHEATLINES_INLINE static __m128i Equal(__m128i A, __m128i B) {
    return _mm_cmpeq_epi8(A, B);
  }
  CHEATLINES_INLINE static __m128i Either(__m128i A, __m128i B) {
    return _mm_or_si128(A, B);
  }
  CHEATLINES_INLINE static std::uint64_t Bits(__m128i Found) {
    return Mask(Found);
  }
  CHEATLINES_INLINE static bool Any(__m128i Found) {
    return Mask(Found) != 0;
  }
};

CHEATLINES_INLINE std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](__m128i Bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosCarriageReturn)),
                            _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosEndOfFile)));
      },
      IsCarriageReturnOrEnd);
}

// A hit on ESC or 'Z' ends the search before any '[' further on, so a caller that wants the
// bracket has to go on from the byte after it.
CHEATLINES_INLINE std::size_t FindBracketOrEnd(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](__m128i Bytes) {
        return _mm_cmpeq_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(BracketBits)), _mm_set1_epi8('['));
      },
      IsBracketOrEnd);
}

CHEATLINES_INLINE std::size_t FindPieceStop(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](__m128i Bytes) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\n')),
                                         _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosCarriageReturn))),
                            _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosEndOfFile)));
      },
      IsPieceStop);
}

CHEATLINES_INLINE std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  return FindLastInVectors<Vectors>(Text, Length, A, B);
}

CHEATLINES_INLINE LineBits ScanLineBits(const char *Text) {
  LineBits Bits{0, 0, 0, 0};
  // Widened before the shifts below, which go up to 48: too far for the 32-bit value that Mask
  // returns.
  auto Wide = [](__m128i Found) { return static_cast<std::uint64_t>(Mask(Found)); };
  for (std::size_t Part = 0; Part < 4; Part++) {
    __m128i Bytes = Load(Text + 16 * Part);
    // SSE2 orders bytes only as signed, which would put 0x80 and up below 0x20. The unsigned
    // minimum with 0x1F leaves just 0x00 to 0x1F unchanged: a tab stays 0x09, while '=' (0x3D)
    // becomes 0x1F and fails the comparison.
    __m128i Below = _mm_min_epu8(Bytes, _mm_set1_epi8(0x1F));
    std::uint64_t Colons = Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(':')));
    Bits.Control |= Wide(_mm_cmpeq_epi8(Below, Bytes)) << (16 * Part);
    Bits.Equals |= Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('='))) << (16 * Part);
    Bits.Colons |= Colons << (16 * Part);
    if (Part < HexReach / 16) {
      // A byte is a digit when it is at most 9 above '0', a letter when its
      // lower case is at most 5 above 'a'.
      __m128i Digit = _mm_sub_epi8(Bytes, _mm_set1_epi8('0'));
      __m128i Letter = _mm_sub_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
      __m128i Hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(Digit, _mm_set1_epi8(9)), Digit),
                                 _mm_cmpeq_epi8(_mm_min_epu8(Letter, _mm_set1_epi8(5)), Letter));
      Bits.Numbers |= static_cast<std::uint32_t>((Wide(Hex) | Colons) << (16 * Part));
    }
  }
  return Bits;
}

CHEATLINES_INLINE ChunkBits ScanChunkBits(const char *Text) {
  ChunkBits Bits{0, 0, 0, 0, 0};
  auto Wide = [](__m128i Found) { return static_cast<std::uint64_t>(Mask(Found)); };
  for (std::size_t Part = 0; Part < 4; Part++) {
    __m128i Bytes = Load(Text + 16 * Part);
    __m128i LineFeeds = _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\n'));
    __m128i Control = _mm_cmpeq_epi8(_mm_min_epu8(Bytes, _mm_set1_epi8(0x1F)), Bytes);
    __m128i Digit = _mm_sub_epi8(Bytes, _mm_set1_epi8('0'));
    __m128i Letter = _mm_sub_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i Hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(Digit, _mm_set1_epi8(9)), Digit),
                               _mm_cmpeq_epi8(_mm_min_epu8(Letter, _mm_set1_epi8(5)), Letter));
    Bits.Hex |= Wide(Hex) << (16 * Part);
    Bits.LineFeeds |= Wide(LineFeeds) << (16 * Part);
    Bits.Equals |= Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('='))) << (16 * Part);
    Bits.Colons |= Wide(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(':'))) << (16 * Part);
    // The and-not inverts its first operand, giving Control without the line feeds. Swapped, it
    // would always give zero, as every line feed is also in Control.
    Bits.Odd |= Wide(_mm_andnot_si128(LineFeeds, Control)) << (16 * Part);
  }
  return Bits;
}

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
  // A fills the low half and B the high half, so each step below works on both fields. The lengths
  // index Keep and set the last shifts, so they must be 1 to 8: length 0 would shift a 32-bit
  // value by 32, which is undefined.
  __m128i Word = _mm_and_si128(_mm_unpacklo_epi64(Half(A), Half(B)),
                               _mm_unpacklo_epi64(Half(Keep + LengthA), Half(Keep + LengthB)));
  // A digit's low nibble is its value; a letter, with bit 6 set, adds 9.
  __m128i Letter = _mm_and_si128(_mm_srli_epi16(Word, 6), _mm_set1_epi8(1));
  // The shift by 3 plus the value itself makes 9 for a letter. 'F' is 0x46, so 6 + 9 = 15; '7' is
  // 0x37, with bit 6 clear, and stays 7. Cleared bytes stay 0.
  Word = _mm_add_epi8(_mm_and_si128(Word, _mm_set1_epi8(0x0F)),
                      _mm_add_epi8(_mm_slli_epi16(Letter, 3), Letter));
  // Lower addresses hold the higher digits: join them pairwise.
  Word = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(Word, 4), _mm_srli_epi16(Word, 8)),
                       _mm_set1_epi16(0xFF));
  // In each 32-bit lane the lower 16 bits hold the higher pair, which is multiplied by 0x100, and
  // the other pair is added: 0x12 and 0x34 make 0x1234.
  Word = _mm_madd_epi16(Word, _mm_set1_epi32(0x00010100));
  // The low 32 bits of each half now hold all eight digits; what is left above them is dropped by
  // Low.
  Word = _mm_or_si128(_mm_slli_epi64(Word, 16), _mm_srli_epi64(Word, 32));
  // For the field "1F4" Low gives 0x1F400000, and the shift by 32 - 12 = 20 leaves 0x1F4. The
  // shuffle first brings the low 32 bits of B's half down to where Low reads.
  auto Low = [](__m128i From) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(From)); };
  *ValueA = Low(Word) >> (32 - 4 * LengthA);
  *ValueB = Low(_mm_shuffle_epi32(Word, 2)) >> (32 - 4 * LengthB);
}

} // namespace Sse2Scan

#endif
