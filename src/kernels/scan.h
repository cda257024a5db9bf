#ifndef CHEATLINES_SCAN_H
#define CHEATLINES_SCAN_H

// The kernels of the fast path: the byte searches of the reader, the scan of
// a stretch of a line and the reading of hexadecimal numbers. Each CPU has a
// kernel of its own in scan/, all with the same functions in a namespace of
// their own; the build picks one, and Scan names it. docs/internals.md tells
// what each may read and what each answers.

#include "scan/base.h"

// Every kernel defines, in its namespace:
//
// std::size_t FindCarriageReturnOrEnd(const char *Text, std::size_t Length)
//   The offset of the first carriage return or Ctrl-Z in Text[0, Length), or
//   Length.
// std::size_t FindBracketOrEnd(const char *Text, std::size_t Length)
//   The offset of the first '[' or Ctrl-Z in Text[0, Length), or Length; it
//   may stop earlier at an ESC (0x1B) or a 'Z', which the caller tells apart.
// std::size_t FindPieceStop(const char *Text, std::size_t Length)
//   The offset of the first line feed, carriage return or Ctrl-Z in
//   Text[0, Length), or Length.
// std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B)
//   The offset of the last byte of Text[0, Length) that is A or B, or
//   ScanNotFound.
//   None of the four reads outside Text[0, Length).
// LineBits ScanLineBits(const char *Text)
//   The bits of Text[0, LineStretch), all of which must be readable. Past
//   the first line stop ('\n', CR, NUL, Ctrl-Z) it may leave bits clear, and
//   past the first '=' those of Equals.
// ChunkBits ScanChunkBits(const char *Text)
//   The bits of every byte of Text[0, LineStretch), all of which must be
//   readable.
// void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
//                  std::size_t LengthB, std::uint32_t *ValueA, std::uint32_t *ValueB)
//   The values of two fields of 1 to 8 hexadecimal digits each, at A and B;
//   reads 8 bytes at each.
#if defined(CHEATLINES_SCAN_SSE2)
#include "scan/sse2.h"
namespace Scan = Sse2Scan;
constexpr char ScanKernelName[] = "sse2";
#elif defined(CHEATLINES_SCAN_NEON)
#include "scan/neon.h"
namespace Scan = NeonScan;
constexpr char ScanKernelName[] = "neon";
#else
#include "scan/portable.h"
namespace Scan = PortableScan;
constexpr char ScanKernelName[] = "portable";
#endif

#endif
