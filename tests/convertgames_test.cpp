#include "convertgames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert.h"
#include "frontend.h"
#include "gamelist.h"
#include "kernels.h"
#include "testsupport.h"

namespace {

// What a conversion of many games made: the bytes, and the code lines of
// each game in turn.
struct ManyConverted {
  std::string Output;
  std::vector<std::int64_t> Lines;
  bool Done = true;
};

// The loop of runs: one ConvertCheats over the whole list for each game,
// every one into the same output; with no Names, each game that ListGames
// names.
ManyConverted ConvertOneByOne(const std::string &Raw, std::vector<std::string> Names) {
  ManyConverted Result;
  if (Names.empty()) {
    auto Input = OpenMemoryInput(Raw);
    GameList List;
    Result.Done = ListGames(Input.get(), &List) == ListDone;
    CloseDosInput(Input.get());
    Names = List.Names;
  }
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  for (const std::string &Name : Names) {
    auto Input = OpenMemoryInput(Raw);
    std::int64_t Count = 0;
    Result.Done =
        ConvertCheats(Input.get(), Output, Name.c_str(), &Count) == ConvertDone && Result.Done;
    Result.Lines.push_back(Count);
    CloseDosInput(Input.get());
  }
  Result.Output = CloseMemoryOutput(&Memory);
  return Result;
}

// Both passes over the list on disk, where the second reads at offsets.
ManyConverted ConvertInOneRun(const std::string &Raw, const std::vector<std::string> &Names,
                              GamesPlan *Plan) {
  ManyConverted Result;
  DiskInput Disk = OpenDiskInput(Raw);
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  Result.Done = PlanGames(Disk.Input.get(), Names, Plan) == ListDone &&
                ConvertGames(Disk.Input.get(), Output, Plan) == ConvertDone;
  for (const ConvertFigures &Figures : Plan->Figures)
    Result.Lines.push_back(Figures.Lines);
  CloseDiskInput(&Disk);
  Result.Output = CloseMemoryOutput(&Memory);
  return Result;
}

void ExpectSameConversion(const std::string &Raw, const std::vector<std::string> &Names) {
  ManyConverted Want = ConvertOneByOne(Raw, Names);
  GamesPlan Plan;
  ManyConverted Got = ConvertInOneRun(Raw, Names, &Plan);
  ASSERT_TRUE(Want.Done);
  ASSERT_TRUE(Got.Done);
  EXPECT_EQ(Got.Lines, Want.Lines);
  EXPECT_EQ(Got.Output.size(), Want.Output.size());
  EXPECT_TRUE(Got.Output == Want.Output);
  for (const ConvertFigures &Figures : Plan.Figures)
    EXPECT_TRUE(Figures.Entries <= Figures.Lines && Figures.Lines <= 4 * Figures.Entries);
}

std::vector<std::string> Lowered(std::vector<std::string> Names) {
  for (std::string &Name : Names)
    LowerAscii(Name.data());
  return Names;
}

// The property that the one run rests on, with each kernel that this CPU
// runs: the bytes and figures of the loop of runs, for every game of a list
// and for names as typed, on lists with every way a section can begin.
TEST(ConvertGames, WritesWhatTheLoopOfRunsWrites) {
  std::size_t Count = 0;
  const ScanKernel *const *Kernels = UsableKernels(&Count);
  for (std::size_t Kernel = Count; Kernel-- > 0;) {
    ASSERT_TRUE(UseScanKernel(Kernels[Kernel]->Name));
    SCOPED_TRACE(Kernels[Kernel]->Name);
    std::mt19937 Random(35);
    for (int Round = 0; Round < 300; Round++) {
      std::string Raw = MakeManyGamesList(&Random);
      SCOPED_TRACE("round " + std::to_string(Round));
      ExpectSameConversion(Raw, {});
      ExpectSameConversion(Raw, Lowered(PickGameNames(&Random)));
      if (HasFailure())
        return;
    }
  }
}

// Lists whose sections take more than a read-ahead block, and whose games
// come back far apart: the second pass seeks, reads on, and reads a
// section that the block already holds.
TEST(ConvertGames, ReadsSectionsAcrossBlocks) {
  std::string Filler;
  while (Filler.size() < DosInputBlock + 5000)
    Filler += "# " + Repeat('f', 60) + "\r\n";
  const std::string A = "[a:x]\r\nK=1:2:3:0:first of a\r\n";
  const std::string B = "[b:x]\r\nK=4:5:6:1:first of b\r\n";
  struct Row {
    const char *Name;
    std::string Raw;
  };
  const Row Rows[] = {
      {"a, b, a far on", A + B + Filler + A},
      {"a, b far on, a, b", A + Filler + B + A + Filler + B},
      {"a section longer than a block", A + Filler + "K=7:8:9:2:last of a\r\n" + B},
      {"the last section ends in a Ctrl-Z", A + Filler + B + "K=1:1:1:0:b\r\n\x1A" + A},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    ExpectSameConversion(R.Raw, {});
    ExpectSameConversion(R.Raw, {"b", "a", "b"});
    ExpectSameConversion(R.Raw, {"a"});
  }
}

// What the first pass keeps: with one name only where its first section
// begins; else each section of the games wanted, once, with its end, and
// the names that select nothing without any.
TEST(PlanGames, KeepsTheSectionsOfTheGamesWanted) {
  const std::string Raw = "[a:x]\nK=1:2:3:0:x\n[a:y]\n[b:x]\n[A:x]\n[c]\n[a:z]\nK=1:2:3:0:y\n";
  struct Row {
    const char *Name;
    std::vector<std::string> Names;
    std::vector<std::string> Games;
    std::vector<std::uint32_t> Order;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Sections;
  };
  const Row Rows[] = {
      {"every game", {}, {"a", "b"}, {0, 1}, {{0, 24}, {24, 30}, {40, 58}}},
      {"one name", {"b"}, {"b"}, {0}, {{24, DosFileEnd}}},
      {"one name twice", {"a", "a"}, {"a"}, {0, 0}, {{0, DosFileEnd}}},
      {"names, one without a section",
       {"b", "nosuch", "b"},
       {"b", "nosuch"},
       {0, 1, 0},
       {{24, 30}}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    auto Input = OpenMemoryInput(Raw);
    GamesPlan Plan;
    ASSERT_EQ(PlanGames(Input.get(), R.Names, &Plan), ListDone);
    CloseDosInput(Input.get());
    std::vector<std::string> Games;
    for (const PlannedGame &Game : Plan.Games)
      Games.push_back(Game.Name);
    EXPECT_EQ(Games, R.Games);
    EXPECT_EQ(Plan.Order, R.Order);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Sections;
    for (const GameSection &Section : Plan.Sections)
      Sections.emplace_back(Section.From, Section.To);
    EXPECT_EQ(Sections, R.Sections);
    EXPECT_EQ(Plan.Figures.size(), R.Order.size());
  }
}

// A list cut between the passes: the second finds the file shorter than a
// section that the first found, which is a read error, not a shorter block.
TEST(ConvertGames, TellsOfAListCutBetweenThePasses) {
  const std::string Raw = "[a:x]\nK=1:2:3:0:x\n[b:x]\nK=1:2:3:0:y\n[a:y]\nK=1:2:3:0:z\n";
  DiskInput Disk = OpenDiskInput(Raw);
  GamesPlan Plan;
  ASSERT_EQ(PlanGames(Disk.Input.get(), {}, &Plan), ListDone);
  std::filesystem::resize_file(Disk.Folder / "list.txt", Raw.size() - 4);
  // The bytes read ahead are gone as well, as they are for a list longer
  // than a block.
  Disk.Input->Offset = 0;
  Disk.Input->Filled = 0;
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  EXPECT_EQ(ConvertGames(Disk.Input.get(), Output, &Plan), ConvertReadFailed);
  CloseDiskInput(&Disk);
  CloseMemoryOutput(&Memory);
}

} // namespace
