#ifndef CHEATLINES_FUZZ_SUPPORT_H
#define CHEATLINES_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dosread.h"
#include "doswrite.h"
#include "kernels.h"
#include "readers.h"

// Ends the run with What on standard error when Holds is false, so that both
// libFuzzer and the replay see a crash and keep the input.
void Require(bool Holds, const char *What);

// Calls Run once with each kernel of the build that this CPU runs in use,
// the programs' own one last, which it leaves in use.
template <typename Runs> void WithEachKernel(Runs Run) {
  std::size_t Count = 0;
  const ScanKernel *const *Kernels = UsableKernels(&Count);
  for (std::size_t I = Count; I-- > 0;) {
    Require(UseScanKernel(Kernels[I]->Name), "a usable kernel cannot be put in use");
    Run();
  }
}

// A copy of Bytes[0, Size) that ends where a heap block ends, so that
// AddressSanitizer catches a read past it, without a new block for every
// copy. Valid until the next call.
const char *CopyToBlockEnd(const char *Bytes, std::size_t Size);

// Opens Bytes[0, Size) as a stream to read; the bytes must outlive it. On
// Windows, which has no memory streams, it is a temporary file.
std::FILE *OpenMemoryStream(const char *Bytes, std::size_t Size);

// Attaches File, which holds Size bytes, to Input with AttachDosInput, and
// fills the input block past Size with line feeds, brackets, CRs and
// Ctrl-Zs, so that a read beyond the bytes actually read shows in the pieces.
void AttachDosInputStream(DosInput *Input, std::FILE *File, std::size_t Size);

// An output stream that collects everything written to it in memory (on
// Windows, in a temporary file; Bytes stays null there).
struct MemorySink {
  std::FILE *File;
  char *Bytes;
  std::size_t Size;
};

// Opens Sink->File; ends the run when memory streams are not available.
void OpenMemorySink(MemorySink *Sink);

// Closes Sink->File and returns every byte written to it.
std::string CloseMemorySink(MemorySink *Sink);

// A 64-bit hash of Bytes[0, Size) (FNV-1a), to derive choices from the input
// itself so that a run replays exactly.
std::uint64_t HashBytes(const char *Bytes, std::size_t Size);

// The next number of a fixed sequence from *State (splitmix64).
std::uint64_t NextRandom(std::uint64_t *State);

// Value modulo Bound (above 0), as a size: a pick among Bound choices.
std::size_t Below(std::uint64_t Value, std::size_t Bound);

// Lines that the reader skips, Size raw bytes in all (none below 2), ending
// in CR LF: put in front of an input they move its bytes across the end of
// the reader's input block. With Headers, some are section headers.
std::string MakeFiller(std::size_t Size, std::uint64_t Seed, bool Headers);

// A piece as the plain DOS reading rules cut it from the raw input.
struct ModelPiece {
  std::string Text;
  std::size_t RawStart; // offset of its first raw byte
};

// The pieces of Raw[0, Size) by the plain rules, worked out on their own:
// decode the input byte by byte (drop each CR and take the byte after it as
// it is, stop at the first other Ctrl-Z) and cut the text after every line
// feed and every MaxPiece bytes. *Stop gets the raw offset where decoding
// ended (Size, or one past the ending Ctrl-Z).
std::vector<ModelPiece> CutModelPieces(const char *Raw, std::size_t Size, std::size_t *Stop);

#endif
