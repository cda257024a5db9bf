#ifndef CHEATLINES_SCAN_AVX2_H
#define CHEATLINES_SCAN_AVX2_H

// The kernel for x86-64 CPUs with AVX2: 32 bytes a step. Only code built for
// AVX2 (the target region of src/kernels_avx2.cpp) may include it, and only a
// CPU that has AVX2 may run that code: the kernel is picked at start
// (kernels.h). The hex numbers are read as the SSE2 kernel reads them, 16
// bytes being all that two numbers need.

#if !defined(__AVX2__) && !defined(CHEATLINES_AVX2_REGION)
#error "scan/avx2.h needs code built for AVX2 (kernels_avx2.cpp's region)"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "scan/base.h"
#include "scan/sse2.h"

namespace Avx2Scan {

CHEATLINES_INLINE __m256i Load(const char *At) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(At));
}

CHEATLINES_INLINE std::uint64_t Mask(__m256i Found) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(Found));
}

// The vectors of the searches in scan/base.h.
struct Vectors {
  static constexpr std::size_t Width = 32;
  static constexpr unsigned Per = 1;
  CHEATLINES_INLINE static __m256i Load(const char *At) {
    return Avx2Scan::Load(At);
  }
  CHEATLINES_INLINE static __m256i Spread(char C) {
    return _mm256_set1_epi8(C);
  }
  CHEATLINES_INLINE static __m256i Equal(__m256i A, __m256i B) {
    return _mm256_cmpeq_epi8(A, B);
  }
  CHEATLINES_INLINE static __m256i Either(__m256i A, __m256i B) {
    return _mm256_or_si256(A, B);
  }
  CHEATLINES_INLINE static std::uint64_t Bits(__m256i Found) {
    return Mask(Found);
  }
  CHEATLINES_INLINE static bool Any(__m256i Found) {
    return _mm256_testz_si256(Found, Found) == 0;
  }
};

// The first byte that Mark marks in the vectors of Text[0, Length). A text
// shorter than a vector goes to Narrow, the SSE2 kernel's search, in its
// 16-byte steps rather than byte by byte: a header line, for one.
template <auto Narrow, typename Marks, typename ByteWants>
CHEATLINES_INLINE std::size_t FindFirst(const char *Text, std::size_t Length, Marks Mark,
                                        ByteWants Wants) {
  if (Length < Vectors::Width)
    return Narrow(Text, Length);
  return FindFirstInVectors<Vectors>(Text, Length, Mark, Wants);
}

CHEATLINES_INLINE __m256i Equals(__m256i Bytes, char C) {
  return _mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(C));
}

// The marks of the three forward searches. Named, not lambdas: a lambda's
// conversion to a function, which the compiler makes beside it, is not built
// for AVX2 with the rest of the region.
struct CarriageReturnOrEndMarks {
  CHEATLINES_INLINE __m256i operator()(__m256i Bytes) const {
    return _mm256_or_si256(Equals(Bytes, DosCarriageReturn), Equals(Bytes, DosEndOfFile));
  }
};

struct BracketOrEndMarks {
  CHEATLINES_INLINE __m256i operator()(__m256i Bytes) const {
    return Equals(_mm256_or_si256(Bytes, _mm256_set1_epi8(BracketBits)), '[');
  }
};

struct PieceStopMarks {
  CHEATLINES_INLINE __m256i operator()(__m256i Bytes) const {
    return _mm256_or_si256(_mm256_or_si256(Equals(Bytes, '\n'), Equals(Bytes, DosCarriageReturn)),
                           Equals(Bytes, DosEndOfFile));
  }
};

CHEATLINES_INLINE std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length) {
  return FindFirst<Sse2Scan::FindCarriageReturnOrEnd>(Text, Length, CarriageReturnOrEndMarks{},
                                                      IsCarriageReturnOrEnd);
}

CHEATLINES_INLINE std::size_t FindBracketOrEnd(const char *Text, std::size_t Length) {
  return FindFirst<Sse2Scan::FindBracketOrEnd>(Text, Length, BracketOrEndMarks{}, IsBracketOrEnd);
}

CHEATLINES_INLINE std::size_t FindPieceStop(const char *Text, std::size_t Length) {
  return FindFirst<Sse2Scan::FindPieceStop>(Text, Length, PieceStopMarks{}, IsPieceStop);
}

CHEATLINES_INLINE std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  if (Length < Vectors::Width)
    return Sse2Scan::FindLastEither(Text, Length, A, B);
  return FindLastInVectors<Vectors>(Text, Length, A, B);
}

CHEATLINES_INLINE LineBits ScanLineBits(const char *Text) {
  LineBits Bits{0, 0, 0, 0};
  for (std::size_t Part = 0; Part < 2; Part++) {
    __m256i Bytes = Load(Text + 32 * Part);
    __m256i Below = _mm256_min_epu8(Bytes, _mm256_set1_epi8(0x1F));
    std::uint64_t Colons = Mask(_mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(':')));
    Bits.Control |= Mask(_mm256_cmpeq_epi8(Below, Bytes)) << (32 * Part);
    Bits.Equals |= Mask(_mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8('='))) << (32 * Part);
    Bits.Colons |= Colons << (32 * Part);
    static_assert(HexReach == 32, "the numbers are marked in the first vector");
    if (Part == 0) {
      // A byte is a digit when it is at most 9 above '0', a letter when its
      // lower case is at most 5 above 'a'.
      __m256i Digit = _mm256_sub_epi8(Bytes, _mm256_set1_epi8('0'));
      __m256i Letter =
          _mm256_sub_epi8(_mm256_or_si256(Bytes, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
      __m256i Hex =
          _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(Digit, _mm256_set1_epi8(9)), Digit),
                          _mm256_cmpeq_epi8(_mm256_min_epu8(Letter, _mm256_set1_epi8(5)), Letter));
      Bits.Numbers = static_cast<std::uint32_t>(Mask(Hex) | Colons);
    }
  }
  return Bits;
}

CHEATLINES_INLINE void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
                                   std::size_t LengthB, std::uint32_t *ValueA,
                                   std::uint32_t *ValueB) {
  Sse2Scan::ReadHexPair(A, LengthA, B, LengthB, ValueA, ValueB);
}

} // namespace Avx2Scan

#endif
