#ifndef CHEATLINES_KERNELBUILD_H
#define CHEATLINES_KERNELBUILD_H

#include "dosscan.h"
#include "kernels.h"
#include "plainscan.h"

// Where a kernel's table is built, with the routines of the fast path over
// its functions. The AVX2 kernel's build includes this inside a namespace
// of its own, where everything it builds is compiled for AVX2
// (kernels_avx2.cpp).

// A kernel from the six functions of its namespace in scan/.
template <auto FindCarriageReturnOrEnd, auto FindBracketOrEnd, auto FindPieceStop,
          auto FindLastEither, auto ScanLineBits, auto ReadHexPair>
constexpr ScanKernel BuildScanKernel(const char *Name) {
  return {Name,
          FindCarriageReturnOrEnd,
          FindBracketOrEnd,
          FindPieceStop,
          FindLastEither,
          ScanLineBits,
          ReadHexPair,
          {DosScan::TakeDosPiece<FindCarriageReturnOrEnd>,
           DosScan::SkipPieces<FindBracketOrEnd, FindPieceStop, FindLastEither>},
          PlainScan::ParsePlainEntry<ScanLineBits, ReadHexPair>};
}

#endif
