/*
 * Finds marker bytes in DOS text and turns 64-byte stretches into bit masks with AArch64 vector
 * instructions. The searches hand Vectors and a comparison to the loops in scan/base.h, which read
 * only inside Text[0, Length). The two scans read 64 bytes and ReadHexPair 8 from each field,
 * however short the line or field, so callers must have those readable. Comparisons leave 0xFF or
 * 0x00 in each byte, and both Nibbles and Bits rely on that.
 */
#ifndef CHEATLINES_SCAN_NEON_H
#define CHEATLINES_SCAN_NEON_H

// The kernel for AArch64, whose every CPU has NEON: 16 bytes a step. The
// hex numbers are read as the portable kernel reads them, a word each.

#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/base.h"
#include "scan/portable.h"

namespace NeonScan {

static_assert(std::endian::native == std::endian::little, "the masks are read as little-endian");

CHEATLINES_INLINE uint8x16_t Load(const char *At) {
  return vld1q_u8(reinterpret_cast<const std::uint8_t *>(At));
}

CHEATLINES_INLINE uint8x16_t Spread(char C) {
  return vdupq_n_u8(static_cast<std::uint8_t>(C));
}

// Four bits for each byte of a comparison, byte I at bits 4I to 4I + 3.
CHEATLINES_INLINE std::uint64_t Nibbles(uint8x16_t Found) {
  // Each 16-bit lane, shifted right by 4 and cut to 8 bits, keeps the high half of its first byte
  // and the low half of its second. With only byte 5 marked, bits 20 to 23 are set, and the
  // searches get 5 back as 20 / 4.
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(Found), 4)), 0);
}

// One bit for each byte of A, B, C and D, in that order, as the comparisons
// of 64 bytes give them: the bytes weighed by their place and added up.
CHEATLINES_INLINE std::uint64_t Bits(uint8x16_t A, uint8x16_t B, uint8x16_t C, uint8x16_t D) {
  const uint8x16_t Weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  // Three rounds of adding neighbours turn 64 bytes into 8, each the sum of eight different
  // weights and so at most 255. Byte 17 of the stretch is byte 1 of B, with weight 2: it ends in
  // result byte 2 as bit 1, which is bit 17 of the word.
  uint8x16_t Sums = vpaddq_u8(vpaddq_u8(vandq_u8(A, Weights), vandq_u8(B, Weights)),
                              vpaddq_u8(vandq_u8(C, Weights), vandq_u8(D, Weights)));
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(Sums, Sums)), 0);
}

// The vectors of the searches in scan/base.h.
struct Vectors {
  static constexpr std::size_t Width = 16;
  // Sixteen bytes at 4 bits each fill the 64-bit mask, so PerWord in FindFirstInVectors is 1 and a
  // round with a hit is searched again vector by vector.
  static constexpr unsigned Per = 4;
  CHEATLINES_INLINE static uint8x16_t Load(const char *At) {
    return NeonScan::Load(At);
  }
  CHEATLINES_INLINE static uint8x16_t Spread(char C) {
    return NeonScan::Spread(C);
  }
  CHEATLINES_INLINE static uint8x16_t Equal(uint8x16_t A, uint8x16_t B) {
    return vceqq_u8(A, B);
  }
  CHEATLINES_INLINE static uint8x16_t Either(uint8x16_t A, uint8x16_t B) {
    return vorrq_u8(A, B);
  }
  CHEATLINES_INLINE static std::uint64_t Bits(uint8x16_t Found) {
    return Nibbles(Found);
  }
  CHEATLINES_INLINE static bool Any(uint8x16_t Found) {
    return vmaxvq_u8(Found) != 0;
  }
};

CHEATLINES_INLINE std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](uint8x16_t Bytes) {
        return vorrq_u8(vceqq_u8(Bytes, Spread(DosCarriageReturn)),
                        vceqq_u8(Bytes, Spread(DosEndOfFile)));
      },
      IsCarriageReturnOrEnd);
}

// From 16 bytes up this also stops at ESC and 'Z', which turn into '[' under BracketBits. A
// shorter text is tested with IsBracketOrEnd, which wants neither, so the caller must look at the
// byte found.
CHEATLINES_INLINE std::size_t FindBracketOrEnd(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](uint8x16_t Bytes) { return vceqq_u8(vorrq_u8(Bytes, Spread(BracketBits)), Spread('[')); },
      IsBracketOrEnd);
}

CHEATLINES_INLINE std::size_t FindPieceStop(const char *Text, std::size_t Length) {
  return FindFirstInVectors<Vectors>(
      Text, Length,
      [](uint8x16_t Bytes) {
        return vorrq_u8(
            vorrq_u8(vceqq_u8(Bytes, Spread('\n')), vceqq_u8(Bytes, Spread(DosCarriageReturn))),
            vceqq_u8(Bytes, Spread(DosEndOfFile)));
      },
      IsPieceStop);
}

CHEATLINES_INLINE std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  return FindLastInVectors<Vectors>(Text, Length, A, B);
}

CHEATLINES_INLINE LineBits ScanLineBits(const char *Text) {
  uint8x16_t Bytes[4] = {Load(Text), Load(Text + 16), Load(Text + 32), Load(Text + 48)};
  uint8x16_t Control[4], Equals[4], Colons[4], Numbers[2];
  for (std::size_t Part = 0; Part < 4; Part++) {
    Control[Part] = vcltq_u8(Bytes[Part], vdupq_n_u8(0x20));
    Equals[Part] = vceqq_u8(Bytes[Part], Spread('='));
    Colons[Part] = vceqq_u8(Bytes[Part], Spread(':'));
  }
  // The subtractions wrap, so '/' less '0' is 0xFF and fails. 'F' becomes 'f', 5 above 'a', and
  // passes; 'g' is 6 above and fails. ':' is 10 above '0', so it is joined in from Colons.
  for (std::size_t Part = 0; Part < HexReach / 16; Part++) {
    // A byte is a digit when it is at most 9 above '0', a letter when its
    // lower case is at most 5 above 'a'.
    uint8x16_t Digit = vcleq_u8(vsubq_u8(Bytes[Part], Spread('0')), vdupq_n_u8(9));
    uint8x16_t Letter =
        vcleq_u8(vsubq_u8(vorrq_u8(Bytes[Part], vdupq_n_u8(0x20)), Spread('a')), vdupq_n_u8(5));
    Numbers[Part] = vorrq_u8(vorrq_u8(Digit, Letter), Colons[Part]);
  }
  LineBits Found{0, 0, 0, 0};
  Found.Control = Bits(Control[0], Control[1], Control[2], Control[3]);
  Found.Equals = Bits(Equals[0], Equals[1], Equals[2], Equals[3]);
  Found.Colons = Bits(Colons[0], Colons[1], Colons[2], Colons[3]);
  Found.Numbers =
      static_cast<std::uint32_t>(Bits(Numbers[0], Numbers[1], vdupq_n_u8(0), vdupq_n_u8(0)));
  return Found;
}

CHEATLINES_INLINE ChunkBits ScanChunkBits(const char *Text) {
  uint8x16_t Bytes[4] = {Load(Text), Load(Text + 16), Load(Text + 32), Load(Text + 48)};
  uint8x16_t LineFeeds[4], Equals[4], Colons[4], Odd[4], Hex[4];
  for (std::size_t Part = 0; Part < 4; Part++) {
    uint8x16_t Digit = vcleq_u8(vsubq_u8(Bytes[Part], Spread('0')), vdupq_n_u8(9));
    uint8x16_t Letter =
        vcleq_u8(vsubq_u8(vorrq_u8(Bytes[Part], vdupq_n_u8(0x20)), Spread('a')), vdupq_n_u8(5));
    Hex[Part] = vorrq_u8(Digit, Letter);
    LineFeeds[Part] = vceqq_u8(Bytes[Part], Spread('\n'));
    Equals[Part] = vceqq_u8(Bytes[Part], Spread('='));
    Colons[Part] = vceqq_u8(Bytes[Part], Spread(':'));
    Odd[Part] = vbicq_u8(vcltq_u8(Bytes[Part], vdupq_n_u8(0x20)), LineFeeds[Part]);
  }
  // The values stand in the order of the fields of ChunkBits; all are std::uint64_t, so swapped
  // ones would still compile.
  return {Bits(LineFeeds[0], LineFeeds[1], LineFeeds[2], LineFeeds[3]),
          Bits(Equals[0], Equals[1], Equals[2], Equals[3]),
          Bits(Colons[0], Colons[1], Colons[2], Colons[3]), Bits(Odd[0], Odd[1], Odd[2], Odd[3]),
          Bits(Hex[0], Hex[1], Hex[2], Hex[3])};
}

// Each length must be 1 to 8: ReadHexWord shifts a 64-bit word by 64 - 8 * Length, which is
// undefined for length 0.
CHEATLINES_INLINE void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
                                   std::size_t LengthB, std::uint32_t *ValueA,
                                   std::uint32_t *ValueB) {
  PortableScan::ReadHexPair(A, LengthA, B, LengthB, ValueA, ValueB);
}

} // namespace NeonScan

#endif
