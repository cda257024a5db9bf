#include "kernels.h"

#include <cstring>

#include "kernelbuild.h"
#include "scan.h"

// x86-64 builds: the AVX2 kernel, built apart (kernels_avx2.cpp).
#if defined(CHEATLINES_SCAN_SSE2)
extern const ScanKernel Avx2Kernel;
#endif

namespace {

constexpr ScanKernel BaseKernel =
    BuildScanKernel<Scan::FindCarriageReturnOrEnd, Scan::FindBracketOrEnd, Scan::FindPieceStop,
                    Scan::FindLastEither, Scan::ScanLineBits, Scan::ReadHexPair>(ScanKernelName);

// Every x86-64 CPU has SSE2, the base kernel; the AVX2 one needs the CPU to
// say it has AVX2 (which also tells that the system saves its registers).
#if defined(CHEATLINES_SCAN_SSE2)
struct KernelList {
  const ScanKernel *Kernels[2];
  std::size_t Count;
};

KernelList FindUsableKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    return {{&Avx2Kernel, &BaseKernel}, 2};
  return {{&BaseKernel, nullptr}, 1};
}
#else
struct KernelList {
  const ScanKernel *Kernels[1];
  std::size_t Count;
};

KernelList FindUsableKernels() {
  return {{&BaseKernel}, 1};
}
#endif

const KernelList Usable = FindUsableKernels();

// A kernel named at configuration, for a test run of the whole suite with
// it; unusable here, it is not picked, and the tests say so.
const ScanKernel *PickKernel() {
#if defined(CHEATLINES_KERNEL)
  for (std::size_t I = 0; I < Usable.Count; I++)
    if (std::strcmp(Usable.Kernels[I]->Name, CHEATLINES_KERNEL) == 0)
      return Usable.Kernels[I];
#endif
  return Usable.Kernels[0];
}

} // namespace

// The base kernel from the start, set when the program is built, so that
// no static initialiser of another file, whatever the order, finds none; the
// best one is put in its place at start.
const ScanKernel *ActiveKernel = &BaseKernel;

namespace {

[[maybe_unused]] const bool Picked = (ActiveKernel = PickKernel(), true);

} // namespace

const ScanKernel *const *UsableKernels(std::size_t *Count) {
  *Count = Usable.Count;
  return Usable.Kernels;
}

const DosKernel *ActiveDosKernel() {
  return &ActiveKernel->Dos;
}

std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended) {
  return ActiveKernel->Dos.TakeDosPiece(Raw, Length, Piece, PieceLength, Ended);
}

PlainEntryResult ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  return ActiveKernel->ParsePlainEntry(Raw, Length, Used);
}
