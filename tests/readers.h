#ifndef CHEATLINES_READERS_H
#define CHEATLINES_READERS_H

#include <cstddef>

#include "dosread.h"

// Ways of reading a list that only the tests, the fuzzers and the
// benchmarks take: the programs read headers through ReadDosHeaderSieved,
// whose skip this also drives on its own; and the kernel they read with.

// ReadDosHeaderSieved without a sieve: the next piece that begins with '[',
// as ReadDosPiece would have handed it out; 0 at the end of the input or
// after a read error.
std::size_t ReadDosHeader(DosInput *Input);

// How far the raw bytes Raw[0, Length), which begin at the start of a piece
// and hold no Ctrl-Z, can be skipped by the kernel in use without decoding
// them: past whole pieces that do not begin with '[' once decoded, each
// ending within Length. The pieces before the offset returned are exactly
// those that TakeDosPiece would have handed out there.
std::size_t SkipDosPieces(const char *Raw, std::size_t Length);

// Makes the usable kernel named Name (UsableKernels) the one in use, as the
// programs never do. Returns false, changing nothing, when there is none of
// that name.
bool UseScanKernel(const char *Name);

#endif
