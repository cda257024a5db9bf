// The AVX2 kernel, which only a CPU with AVX2 runs. The file is built
// without -mavx2: only what stands in the target region below is compiled
// for AVX2, and all of it in a namespace of its own, so that no function
// that another object also has (an inline helper, a template of the
// standard library, a lambda) is ever compiled with AVX2 here and picked by
// the link for everyone. Every header that the region's headers include
// must therefore be included before it: a header included first inside the
// namespace would land in it whole.

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cheatlist.h"
#include "dosfile.h"
#include "dosread.h"
#include "kernels.h"
#include "plainentry.h"
#include "scan/bits.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define CHEATLINES_AVX2_REGION
namespace Avx2Build {

#include "kernelbuild.h"
#include "scan/avx2.h"

constexpr ScanKernel Kernel =
    BuildScanKernel<Avx2Scan::FindCarriageReturnOrEnd, Avx2Scan::FindBracketOrEnd,
                    Avx2Scan::FindPieceStop, Avx2Scan::FindLastEither, Avx2Scan::ScanLineBits,
                    Avx2Scan::ReadHexPair>("avx2");

} // namespace Avx2Build

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

extern const ScanKernel Avx2Kernel;
const ScanKernel Avx2Kernel = Avx2Build::Kernel;
