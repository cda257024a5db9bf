// Built with -mavx2: only a CPU with AVX2 may run what is here, and nothing
// here is shared with the rest of the program, as every helper of the
// kernel and of the routines is inlined into the kernel's own functions.

#include "kernels.h"
#include "scan/avx2.h"

extern const ScanKernel Avx2Kernel;
const ScanKernel Avx2Kernel =
    BuildScanKernel<Avx2Scan::FindCarriageReturnOrEnd, Avx2Scan::FindBracketOrEnd,
                    Avx2Scan::FindPieceStop, Avx2Scan::FindLastEither, Avx2Scan::ScanLineBits,
                    Avx2Scan::ReadHexPair>("avx2");
