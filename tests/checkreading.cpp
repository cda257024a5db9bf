#include "checkreading.h"

#include "lineclass.h"
#include "listcheck.h"

namespace {

CheckReading InUse{CheckBlockSize, false};

} // namespace

CheckReading ProgramsCheckReading() {
  return {CheckBlockSize, false};
}

CheckReading UseCheckReading(CheckReading Reading) {
  CheckReading Before = InUse;
  InUse = Reading;
  return Before;
}

// In place of the programs' own, which the link then leaves out of the
// library.
std::size_t CheckReadingBlock() {
  return InUse.Block;
}

void ClassifyCheckedBlock(CheckDepth Depth, const DosBlock &Block, BlockRuns *Work) {
  if (!InUse.ByPieces) {
    ClassifyBlock(Depth, Block, Work);
    return;
  }
  Work->Runs.clear();
  Work->Names.clear();
  LineRun Pieces{};
  Pieces.To = static_cast<std::uint32_t>(Block.Own);
  Pieces.Kind = RunPieces;
  Work->Runs.push_back(Pieces);
}
