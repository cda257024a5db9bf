// Runs the checker of cheatlines-games on one list with a given number of
// workers, so that bench/run and a person can time the plans against each
// other in one build: checkrun LIST WORKERS [count|check]. WORKERS "auto"
// takes the plan that cheatlines-games takes. Prints the findings' count
// and the games' count, which every plan must give alike.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dosread.h"
#include "kernels.h"
#include "listcheck.h"
#include "listfile.h"
#include "proc.h"

namespace {

DosInput Input;

void CountFinding(void *Context, const ListFinding & /*Finding*/) {
  ++*static_cast<long long *>(Context);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: checkrun LIST WORKERS|auto [count|check]\n");
    return 2;
  }
  std::FILE *File = OpenInputFile(argv[1]);
  if (File == nullptr) {
    std::fprintf(stderr, "checkrun: cannot read %s\n", argv[1]);
    return 2;
  }
  AttachDosInput(&Input, File, ActiveDosKernel());
  CheckPlan Plan = DefaultCheckPlan(UsableCpus());
  if (std::strcmp(argv[2], "auto") != 0)
    Plan.Workers = std::strtoul(argv[2], nullptr, 10);
  std::uint64_t Size = 0;
  Plan.ReadAt = CanReadListAt(File, &Size) ? ReadListAt : nullptr;
  CheckDepth Depth =
      argc > 3 && std::strcmp(argv[3], "count") == 0 ? CheckSections : CheckEverything;
  long long Findings = 0;
  std::vector<GameCount> Games;
  ListResult Result = CheckList(&Input, Depth, CountFinding, &Findings, &Games, Plan);
  CloseDosInput(&Input);
  std::printf("%lld findings, %zu games, %zu workers planned\n", Findings, Games.size(),
              Plan.Workers);
  return Result == ListDone ? 0 : 1;
}
