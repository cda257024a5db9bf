#ifndef CHEATLINES_KERNELS_H
#define CHEATLINES_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "dosread.h"
#include "plainentry.h"
#include "scan/bits.h"

// The kernels of the build at run time. Each has the routines of the fast
// path built over its functions; one of them, picked once at start, serves
// the reader and the parser (docs/internals.md: kernels).

// One kernel: the functions of scan.h as it has them, out of line, and the
// routines built over them: the reader's (Dos, which every input is handed
// at its attach) and ParsePlainEntry.
struct ScanKernel {
  const char *Name; // "avx2", "sse2", "neon" or "portable"
  std::size_t (*FindCarriageReturnOrEnd)(const char *Text, std::size_t Length);
  std::size_t (*FindBracketOrEnd)(const char *Text, std::size_t Length);
  std::size_t (*FindPieceStop)(const char *Text, std::size_t Length);
  std::size_t (*FindLastEither)(const char *Text, std::size_t Length, char A, char B);
  LineBits (*ScanLineBits)(const char *Text);
  void (*ReadHexPair)(const char *A, std::size_t LengthA, const char *B, std::size_t LengthB,
                      std::uint32_t *ValueA, std::uint32_t *ValueB);
  DosKernel Dos;
  PlainEntryParser ParsePlainEntry;
};

// The kernel in use: the build's base kernel from the start (never null,
// whatever runs first), and the best one of the build that the CPU has
// (AVX2 over SSE2 on x86-64) from before main runs; a build configured with
// CHEATLINES_KERNEL uses that one instead.
extern const ScanKernel *ActiveKernel;

// The kernels of the build that this CPU can run, best first: *Count gets
// their number, at least 1.
const ScanKernel *const *UsableKernels(std::size_t *Count);

// The reader's routines of the kernel in use, for an input's attach.
const DosKernel *ActiveDosKernel();

// TakeDosPiece of the kernel in use (dosread.h: DosKernel).
std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended);

// ParsePlainEntry of the kernel in use (plainentry.h).
PlainEntryResult ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used);

#endif
