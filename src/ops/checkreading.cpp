#include "lineclass.h"
#include "listcheck.h"

// The reading of CheckList, alone in this object (listcheck.cpp says why).

std::size_t CheckReadingBlock() {
  return CheckBlockSize;
}

void ClassifyCheckedBlock(CheckDepth Depth, const DosBlock &Block, BlockRuns *Work) {
  ClassifyBlock(Depth, Block, Work);
}
