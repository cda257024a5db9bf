#ifndef CHEATLINES_CHECKREADING_H
#define CHEATLINES_CHECKREADING_H

#include <cstddef>

// How CheckList reads in the tests and the fuzzers that link checkreading.cpp,
// which stands in for the programs' own reading (src/ops/checkreading.cpp):
// the bytes of its blocks, and whether the lines are classified as the
// programs classify them or every line is read as a piece, exactly as the
// converter reads it, the reference that the classification is held to.
struct CheckReading {
  std::size_t Block; // at least MinDosBlock
  bool ByPieces;
};

// The programs' reading: their blocks, their classification.
CheckReading ProgramsCheckReading();

// Makes Reading the one that CheckList reads with from now on, from the
// programs' own at the start; returns the one before.
CheckReading UseCheckReading(CheckReading Reading);

#endif
