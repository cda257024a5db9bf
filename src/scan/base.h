#ifndef CHEATLINES_SCAN_BASE_H
#define CHEATLINES_SCAN_BASE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// What every kernel of scan.h shares: the sizes of its reads, the bits of a
// line scan, and the helpers of the fast path that no kernel changes.

// The kernels' helpers are inlined wherever the compiler allows it: they
// are the inner steps of the per-line work.
#if defined(__GNUC__)
#define CHEATLINES_INLINE [[gnu::always_inline]] inline
#define CHEATLINES_NOINLINE [[gnu::noinline]]
#else
#define CHEATLINES_INLINE inline
#define CHEATLINES_NOINLINE
#endif

// The bytes one line scan looks at, and so the most it reads.
constexpr std::size_t LineStretch = 64;

// Where the numbers of nearly every entry end: the scan marks their digits
// within this many bytes only.
constexpr std::size_t HexReach = 32;

// What FindLastEither answers when neither byte is there.
constexpr std::size_t ScanNotFound = ~std::size_t{0};

// Where the bytes of one stretch of a line are, bit I for byte I.
struct LineBits {
  std::uint64_t Control; // below 0x20: every line stop, and tabs and the like
  std::uint64_t Equals;  // '='
  std::uint64_t Colons;  // ':'
  std::uint32_t Numbers; // hexadecimal digits and ':' in the first HexReach bytes
};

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

#endif
