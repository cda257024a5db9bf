#ifndef CHEATLINES_SCAN_BITS_H
#define CHEATLINES_SCAN_BITS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// What the kernels tell their callers: the sizes of their reads and the
// bits of a line scan. Only types, constants and helpers that are always
// inlined, so that a kernel built for another CPU shares no function with
// the rest of the program.

// The bytes of a DOS text file that the searches look for. The DOS text
// files' own header (dosfile.h) names them with the rest of their rules.
constexpr char DosCarriageReturn = '\r';
constexpr char DosEndOfFile = '\x1A';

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

// Where the bytes of a whole stretch are, bit I for byte I: unlike LineBits,
// every byte of the stretch is told, past line ends too.
struct ChunkBits {
  std::uint64_t LineFeeds; // '\n'
  std::uint64_t Equals;    // '='
  std::uint64_t Colons;    // ':'
  std::uint64_t Odd;       // below 0x20 but not a line feed: CR, NUL, Ctrl-Z, tab, ...
  std::uint64_t Hex;       // hexadecimal digits of either case
};

// Asks for the cache line of Address ahead of its read, or of its write;
// where the compiler has no way to ask, nothing.
CHEATLINES_INLINE void Prefetch(const void *Address) {
#if defined(__GNUC__)
  __builtin_prefetch(Address);
#else
  (void)Address;
#endif
}

CHEATLINES_INLINE void PrefetchForWrite(const void *Address) {
#if defined(__GNUC__)
  __builtin_prefetch(Address, 1);
#else
  (void)Address;
#endif
}

// The place of the lowest and of the highest bit set in Bits, an unsigned
// word: std::countr_zero and std::bit_width less one, always inlined. For
// no bit set, the word's width and the largest std::size_t, as those give.
template <typename Word> CHEATLINES_INLINE std::size_t LowestBit(Word Bits) {
  static_assert(std::is_unsigned_v<Word> && sizeof(Word) <= 8, "an unsigned word");
  if (Bits == 0)
    return 8 * sizeof(Word);
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(Bits));
#else
  return static_cast<std::size_t>(std::countr_zero(Bits));
#endif
}

template <typename Word> CHEATLINES_INLINE std::size_t HighestBit(Word Bits) {
  static_assert(std::is_unsigned_v<Word> && sizeof(Word) <= 8, "an unsigned word");
  if (Bits == 0)
    return ~std::size_t{0};
#if defined(__GNUC__)
  return static_cast<std::size_t>(63 - __builtin_clzll(Bits));
#else
  return static_cast<std::size_t>(std::bit_width(Bits) - 1);
#endif
}

#endif
