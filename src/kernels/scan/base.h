#ifndef CHEATLINES_SCAN_BASE_H
#define CHEATLINES_SCAN_BASE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/bits.h"

// What every kernel of scan.h shares: the helpers of the fast path that no
// kernel changes, and the search loops of the vector kernels. An AVX2
// kernel's build includes it inside a namespace of its own
// (kernels_avx2.cpp), so it declares no type that the kernel table names:
// those are in scan/bits.h.

// The most that CopyShortText reads and stores past the text it copies.
constexpr std::size_t ShortTextReach = 48;

// Copies Length bytes from From to To and returns To + Length. A text of at
// most ShortTextReach bytes is copied as that many at once, so both sides
// must have them.
CHEATLINES_INLINE char *CopyShortText(char *To, const char *From, std::size_t Length) {
  if (Length <= ShortTextReach)
    std::memcpy(To, From, ShortTextReach);
  else
    std::memcpy(To, From, Length);
  return To + Length;
}

// The bytes that the three forward searches want.
CHEATLINES_INLINE bool IsCarriageReturnOrEnd(char C) {
  return C == DosCarriageReturn || C == DosEndOfFile;
}

CHEATLINES_INLINE bool IsBracketOrEnd(char C) {
  return C == '[' || C == DosEndOfFile;
}

CHEATLINES_INLINE bool IsPieceStop(char C) {
  return C == '\n' || C == DosCarriageReturn || C == DosEndOfFile;
}

// '[' and Ctrl-Z, and ESC and 'Z' with them, are '[' once BracketBits are
// set in them: one test finds both, and the caller tells them apart.
constexpr char BracketBits = 0x41;
static_assert(('[' | BracketBits) == '[' && (DosEndOfFile | BracketBits) == '[',
              "one test finds both");

// The byte-at-a-time ends of the searches, for texts shorter than one step
// of a kernel: the first byte of Text[At, Length) that Wants wants, or
// Length; the last byte of Text[0, At) that is A or B, or ScanNotFound.
template <typename ByteWants>
CHEATLINES_INLINE std::size_t FindFirstByte(const char *Text, std::size_t At, std::size_t Length,
                                            ByteWants Wants) {
  for (; At < Length; At++)
    if (Wants(Text[At]))
      return At;
  return Length;
}

CHEATLINES_INLINE std::size_t FindLastByte(const char *Text, std::size_t At, char A, char B) {
  while (At > 0)
    if (Text[--At] == A || Text[At] == B)
      return At;
  return ScanNotFound;
}

// The searches of a kernel whose steps are vectors, over what the kernel
// tells of them: V::Width bytes a vector, V::Load(At) the vector at At,
// V::Bits(Found) the marks of a comparison as a mask of V::Per bits a byte,
// the first byte lowest, V::Either(A, B) the bytes marked in A or B, and
// V::Any(Found) whether a comparison marks any byte. Mark compares a vector;
// Wants tells for a single byte, in texts shorter than a vector.
template <typename V, typename Marks, typename ByteWants>
CHEATLINES_INLINE std::size_t FindFirstInVectors(const char *Text, std::size_t Length, Marks Mark,
                                                 ByteWants Wants) {
  constexpr std::size_t Width = V::Width;
  auto First = [](std::uint64_t Found) { return LowestBit(Found) / V::Per; };
  std::size_t At = 0;
  // Four vectors a round, their marks joined: the search runs over whole
  // blocks.
  constexpr std::size_t Round = 4 * Width;
  for (; At + Round <= Length; At += Round) {
    auto Found = Mark(V::Load(Text + At));
    for (std::size_t Part = Width; Part < Round; Part += Width)
      Found = V::Either(Found, Mark(V::Load(Text + At + Part)));
    if (V::Any(Found)) {
      // Where a word holds the marks of two vectors (AVX2), the round's are
      // told two at a time; other kernels go on vector by vector below,
      // which costs them fewer steps (bench/README.md).
      constexpr std::size_t PerWord = 64 / (V::Per * Width);
      if constexpr (PerWord == 2)
        for (std::size_t Pair = 0; Pair < Round; Pair += 2 * Width) {
          std::uint64_t Hits = V::Bits(Mark(V::Load(Text + At + Pair))) |
                               V::Bits(Mark(V::Load(Text + At + Pair + Width))) << 32;
          if (Hits != 0)
            return At + Pair + First(Hits);
        }
      break;
    }
  }
  for (; At + Width <= Length; At += Width)
    if (std::uint64_t Found = V::Bits(Mark(V::Load(Text + At))); Found != 0)
      return At + First(Found);
  // The last few bytes as the end of one more vector, the bytes already
  // searched masked off.
  if (At < Length && Length >= Width) {
    std::uint64_t Found =
        V::Bits(Mark(V::Load(Text + Length - Width))) >> (V::Per * (Width - (Length - At)));
    return Found != 0 ? At + First(Found) : Length;
  }
  return FindFirstByte(Text, At, Length, Wants);
}

// FindLastEither over the vectors of V as above.
template <typename V>
CHEATLINES_INLINE std::size_t FindLastInVectors(const char *Text, std::size_t Length, char A,
                                                char B) {
  constexpr std::size_t Width = V::Width;
  const auto WantA = V::Spread(A);
  const auto WantB = V::Spread(B);
  auto Marks = [&](std::size_t At) {
    auto Bytes = V::Load(Text + At);
    return V::Bits(V::Either(V::Equal(Bytes, WantA), V::Equal(Bytes, WantB)));
  };
  auto Last = [](std::uint64_t Found) { return HighestBit(Found) / V::Per; };
  std::size_t At = Length;
  for (; At >= Width; At -= Width)
    if (std::uint64_t Found = Marks(At - Width); Found != 0)
      return At - Width + Last(Found);
  // The first few bytes as the start of one more vector, the bytes already
  // searched masked off.
  if (At > 0 && Length >= Width) {
    std::uint64_t Found = Marks(0) & ((std::uint64_t{1} << (V::Per * At)) - 1);
    return Found != 0 ? Last(Found) : ScanNotFound;
  }
  return FindLastByte(Text, At, A, B);
}

#endif
