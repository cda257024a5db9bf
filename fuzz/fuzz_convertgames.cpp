// Many games in one run on arbitrary bytes. The first line, up to a line
// feed or a NUL and at most MaxNames words of it (split at spaces, each
// lowered as the tool lowers a game name), names the games; none: every
// game that ListGames names. The rest is the input cheat list. PlanGames and
// ConvertGames, which read each game's sections at their offsets, must write
// the bytes and code lines of the loop of runs: one ConvertCheats over the
// whole list for each game in turn, every one into the same output. It holds
// with each kernel of the build that the CPU runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert.h"
#include "convertgames.h"
#include "dosread.h"
#include "doswrite.h"
#include "frontend.h"
#include "fuzz_support.h"
#include "gamelist.h"

namespace {

constexpr std::size_t MaxNames = 6;

// Large buffers: kept off the stack.
DosInput Input;
DosOutput Output;

struct Many {
  std::string Bytes;
  std::vector<std::int64_t> Lines;
};

// The loop of runs, each with an input of its own.
Many ConvertOneByOne(const std::string &File, std::vector<std::string> Names) {
  if (Names.empty()) {
    AttachDosInputStream(&Input, OpenMemoryStream(File.data(), File.size()), File.size());
    GameList List;
    Require(ListGames(&Input, &List) == ListDone, "ListGames failed on a memory stream");
    CloseDosInput(&Input);
    Names = List.Names;
  }
  MemorySink Sink;
  OpenMemorySink(&Sink);
  AttachDosOutput(&Output, Sink.File);
  Many Result;
  for (const std::string &Name : Names) {
    AttachDosInputStream(&Input, OpenMemoryStream(File.data(), File.size()), File.size());
    std::int64_t Count = 0;
    Require(ConvertCheats(&Input, &Output, Name.c_str(), &Count) == ConvertDone,
            "ConvertCheats failed on memory streams");
    Result.Lines.push_back(Count);
    CloseDosInput(&Input);
  }
  Require(FlushDosOutput(&Output) == 0, "FlushDosOutput failed");
  Result.Bytes = CloseMemorySink(&Sink);
  return Result;
}

// Both passes over one input.
Many ConvertInOneRun(const std::string &File, const std::vector<std::string> &Names) {
  AttachDosInputStream(&Input, OpenMemoryStream(File.data(), File.size()), File.size());
  MemorySink Sink;
  OpenMemorySink(&Sink);
  AttachDosOutput(&Output, Sink.File);
  GamesPlan Plan;
  Require(PlanGames(&Input, Names, &Plan) == ListDone, "PlanGames failed on a memory stream");
  Require(ConvertGames(&Input, &Output, &Plan) == ConvertDone,
          "ConvertGames failed on memory streams");
  Many Result;
  for (const ConvertFigures &Figures : Plan.Figures) {
    Require(Figures.Entries <= Figures.Lines && Figures.Lines <= 4 * Figures.Entries,
            "a game's entries do not fit its code lines");
    Result.Lines.push_back(Figures.Lines);
  }
  CloseDosInput(&Input);
  Require(FlushDosOutput(&Output) == 0, "FlushDosOutput failed");
  Result.Bytes = CloseMemorySink(&Sink);
  return Result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const char *Raw = reinterpret_cast<const char *>(Data);
  std::size_t Line = 0;
  while (Line < Size && Raw[Line] != '\0' && Raw[Line] != '\n')
    Line++;
  std::vector<std::string> Names;
  for (std::size_t At = 0; At < Line && Names.size() < MaxNames;) {
    std::size_t End = At;
    while (End < Line && Raw[End] != ' ')
      End++;
    if (End > At) {
      Names.emplace_back(Raw + At, End - At);
      LowerAscii(Names.back().data());
    }
    At = End + 1;
  }
  const std::string File(Raw + (Line < Size ? Line + 1 : Size), Raw + Size);
  WithEachKernel([&] {
    Many Want = ConvertOneByOne(File, Names);
    Many Got = ConvertInOneRun(File, Names);
    Require(Got.Lines == Want.Lines, "ConvertGames counts otherwise than the loop of runs");
    Require(Got.Bytes == Want.Bytes, "ConvertGames writes otherwise than the loop of runs");
  });
  return 0;
}
