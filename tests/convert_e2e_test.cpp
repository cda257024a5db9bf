// Runs cheatlines-games --convert, one table row per behaviour, each in a
// fresh folder of its own: standard output, standard error, the exit status
// and the output list's bytes are compared exactly; then the loop of
// cheatlines runs against it on random lists.

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "runprogram.h"
#include "testsupport.h"

namespace {

const std::string Games = std::filesystem::absolute(CHEATLINES_GAMES_BINARY).string();
const std::string Tool = std::filesystem::absolute(CHEATLINES_BINARY).string();

struct ConvertRow {
  const char *Name;
  std::vector<std::string> Args;        // after argument 0
  std::optional<std::string> Input;     // bytes of in.txt; none: no in.txt
  std::optional<std::string> OldOutput; // bytes of out.txt before the run
  std::string Out;
  std::string Err;
  int Status;
  std::optional<std::string> Output; // bytes of out.txt after; none: must not exist
  // out.txt is made to end a few bytes below the largest size that its file
  // system allows: then only its size and first bytes are compared.
  bool AtSizeLimit = false;
  const char *Fault = nullptr; // POSIX: how fault_shim.cpp ends the run after a write to out.txt
};

void PrintTo(const ConvertRow &R, std::ostream *Out) {
  *Out << R.Name;
}

std::vector<std::string> Args(std::vector<std::string> Words) {
  Words.insert(Words.begin(), "--convert");
  return Words;
}

const std::string Old = "old:0:1:00:000:x";
const std::string SameName = "Input and Output files must have a different name !\n\n";
const std::string Unreadable = "\nUnable to read 'in.txt' !\n\n";
const std::string Unwritable = "\nUnable to write 'out.txt' !\n\n";

const std::string Two = "# two games\r\n[b:B]\r\nK=1:2:0:0:b one\r\n[a:A]\r\nK=2:3:0:1:a\r\n"
                        "[b:again]\r\nK=3:4:0:0:b two\r\n[Caps:x]\r\nK=4:5:0:0:never\r\n";
const std::string BlockB = "b:0:1:02:000:b one\r\nb:0:3:04:000:b two\r\n\r\n";
const std::string BlockA = "a:0:2:00:000:a (1/2)\r\na:0:3:03:500:a (2/2)\r\n\r\n";

std::string Nothing(const std::string &Name) {
  return "cheatlines-games: no section selects '" + Name + "'\n";
}

std::string Syntax() {
  return "Syntax : " + Games + " [--count | --check] <CheatFileIn>\n         " + Games +
         " --convert <CheatFileIn> <CheatFileOut> [<GameName>...]\n\n";
}

// clang-format off
std::vector<ConvertRow> CommonRows() {
  return {
      {"EveryGameInTheListsOrder", Args({"in.txt", "out.txt"}), Two, Old, "2\t2\tb\n1\t2\ta\n", "", 0, Old + BlockB + BlockA},
      {"NamesLoweredInTheirOrderRepeated", Args({"in.txt", "out.txt", "A", "b", "a"}), Two, {},
       "1\t2\ta\n2\t2\tb\n1\t2\ta\n", "", 0, BlockA + BlockB + BlockA},
      // As its run of the loop would: nothing added, but the list is made.
      {"NameThatSelectsNothing", Args({"in.txt", "out.txt", "nosuch", "b"}), Two, {},
       "0\t0\tnosuch\n2\t2\tb\n", Nothing("nosuch"), 0, BlockB},
      {"CapitalSectionSelectsNothing", Args({"in.txt", "out.txt", "Caps"}), Two, Old, "0\t0\tcaps\n", Nothing("caps"), 0, Old},
      {"DashNameAfterTheOptionsEnd", Args({"--", "in.txt", "out.txt", "-x"}), "[-x:y]\nK=1:2:0:0:d\n", {},
       "1\t1\t-x\n", "", 0, "-x:0:1:02:000:d\r\n\r\n"},
      // The loop would not run once: no list is made, an old one stays.
      {"NoGameMakesNoList", Args({"in.txt", "out.txt"}), "K=1:2:0:0:no section\r\n", {}, "", "", 0, {}},
      {"NoGameKeepsTheOldList", Args({"in.txt", "out.txt"}), "", Old, "", "", 0, Old},
      {"SameName", Args({"in.txt", "IN.TXT"}), Two, {}, "", SameName, 1, {}},
      {"SameFileByAnotherName", Args({"in.txt", "./in.txt"}), Two, {}, "", SameName, 1, {}},
      {"MissingList", Args({"in.txt", "out.txt"}), {}, Old, "", Unreadable, 2, Old},
      {"TooFewNames", Args({"in.txt"}), Two, {}, "", Syntax(), 99, {}},
      {"EmptyGameName", Args({"in.txt", "out.txt", ""}), Two, {}, "", Syntax(), 99, {}},
      {"WithCount", {"--count", "--convert", "in.txt", "out.txt"}, Two, {}, "", Syntax(), 99, {}},
      // The block stops at the size limit: all of it goes again, and the
      // games before it with it.
      {.Name = "WriteErrorAtTheSizeLimitKeepsTheOldList", .Args = Args({"in.txt", "out.txt"}),
       .Input = Two, .OldOutput = Old, .Out = "", .Err = Unwritable, .Status = 3, .Output = Old,
       .AtSizeLimit = true},
  };
}

#ifdef _WIN32

std::vector<ConvertRow> SystemRows() {
  // Under Wine, Linux's unreadable and full files show on drive Z:.
  return {
      {"ReadErrorUnderWine", Args({"Z:\\proc\\self\\mem", "out.txt"}), {}, Old, "",
       "\nUnable to read 'Z:\\proc\\self\\mem' !\n\n", 2, Old},
      {"WriteErrorOnFullDeviceUnderWine", Args({"in.txt", "Z:\\dev\\full"}), Two, {}, "",
       "\nUnable to write 'Z:\\dev\\full' !\n\n", 3, {}},
  };
}

#else

// A list whose blocks fill the output's buffer several times over, so that a
// run writes in several writes and can end after the first.
std::string DenseList() {
  std::string Raw;
  for (const char *Game : {"g1", "g2", "g3", "g4"})
    Raw += std::string("[") + Game + ":x]\r\n" + RepeatText("L=4E0E:05:00:0:Lives\r\n", 15000);
  return Raw;
}

std::vector<ConvertRow> SystemRows() {
  const std::string Dense = DenseList();
  return {
      {"PipeRefused", Args({"/dev/stdin", "out.txt"}), {}, {}, "",
       "cheatlines-games: '/dev/stdin' is not a file: --convert reads its list twice, so save a "
       "pipe's list to a file first\n", 2, {}},
      {"ReadErrorKeepsTheOldList", Args({"/proc/self/mem", "out.txt"}), {}, Old, "",
       "\nUnable to read '/proc/self/mem' !\n\n", 2, Old},
      {"ReadErrorLeavesNoNewList", Args({"/proc/self/mem", "out.txt"}), {}, {}, "",
       "\nUnable to read '/proc/self/mem' !\n\n", 2, {}},
      {"WriteErrorOnFullDevice", Args({"in.txt", "/dev/full"}), Two, {}, "",
       "\nUnable to write '/dev/full' !\n\n", 3, {}},
      // Ended part way through the games, after a first write.
      {"TermMidRunKeepsTheOldList", Args({"in.txt", "out.txt"}), Dense, Old, "", "", SignalStatus(SIGTERM), Old, false, "term"},
      {"TermMidRunLeavesNoNewList", Args({"in.txt", "out.txt"}), Dense, {}, "", "", SignalStatus(SIGTERM), {}, false, "term"},
      {"AbortMidRunKeepsTheOldList", Args({"in.txt", "out.txt"}), Dense, Old, "", "", SignalStatus(SIGABRT), Old, false, "abort"},
      {"AbortMidRunLeavesNoNewList", Args({"in.txt", "out.txt"}), Dense, {}, "", "", SignalStatus(SIGABRT), {}, false, "abort"},
      // Cut to a third after the first write: later games' sections are
      // gone when the second pass comes to them.
      {"InputCutWhileReadKeepsTheOldList", Args({"in.txt", "out.txt"}), Dense, Old, "", Unreadable, 2, Old, false, "cut"},
      {"InputCutWhileReadLeavesNoNewList", Args({"in.txt", "out.txt"}), Dense, {}, "", Unreadable, 2, {}, false, "cut"},
  };
}

#endif
// clang-format on

// Every row: the common ones, then this system's.
std::vector<ConvertRow> MakeRows() {
  std::vector<ConvertRow> Rows = CommonRows();
  std::vector<ConvertRow> Own = SystemRows();
  Rows.insert(Rows.end(), Own.begin(), Own.end());
  return Rows;
}

#ifdef CHEATLINES_FAULT_SHIM
const std::string FaultShim = CHEATLINES_FAULT_SHIM;
#else
const std::string FaultShim;
#endif

RunOptions Options(const ConvertRow &R) {
#ifdef _WIN32
  (void)R;
  return {};
#else
  if (!R.Fault)
    return {};
  return {FaultEnvironment(
      FaultShim, {std::string("CHEATLINES_FAULT=") + R.Fault, "CHEATLINES_FAULT_FILE=out.txt"})};
#endif
}

struct Convert : testing::TestWithParam<ConvertRow> {};

TEST_P(Convert, Run) {
  const ConvertRow &R = GetParam();
  if (R.Fault && FaultShim.empty())
    GTEST_SKIP() << "this row needs the tool to run natively, with the fault library";
  if (std::string(R.Name).find("UnderWine") != std::string::npos &&
      !std::filesystem::exists("Z:\\proc"))
    GTEST_SKIP() << "this row needs Wine's drive Z:, where Linux's files show";
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-convert-e2e-");
  ASSERT_FALSE(Folder.empty());
  const std::filesystem::path Out = Folder / "out.txt";
  if (R.Input) {
    ASSERT_TRUE(WriteFile(Folder / "in.txt", *R.Input));
  }
  if (R.OldOutput) {
    ASSERT_TRUE(WriteFile(Out, *R.OldOutput));
  }
  std::uint64_t Padded = 0;
  if (R.AtSizeLimit) {
    Padded = PadToSizeLimit(Out.string(), 16);
    ASSERT_NE(Padded, 0u) << "cannot make out.txt reach the size limit";
  }
  std::vector<std::string> Argv = R.Args;
  Argv.insert(Argv.begin(), Games);
  Result Got = RunProgram(Games, Argv, Folder.string(), Options(R));
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("standard output", ConsoleBytes(R.Out), Got.Out);
  ExpectBytes("standard error", ConsoleBytes(R.Err), Got.Err);
  // A cut input is meant to change.
  if (R.Input && !(R.Fault && std::string(R.Fault) == "cut"))
    ExpectBytes("input file", *R.Input, ReadFile(Folder / "in.txt").value_or("(missing)"));
  std::error_code Error;
  if (!R.Output) {
    EXPECT_FALSE(std::filesystem::exists(Out, Error)) << "out.txt must not exist";
  } else if (R.AtSizeLimit) {
    EXPECT_EQ(std::filesystem::file_size(Out, Error), Padded) << "out.txt was not cut back";
    ExpectBytes("output's first bytes", *R.Output, ReadFile(Out, R.Output->size()).value_or(""));
  } else {
    ExpectBytes("output file", *R.Output, ReadFile(Out).value_or("(missing)"));
  }
  std::filesystem::remove_all(Folder, Error);
}

INSTANTIATE_TEST_SUITE_P(Rows, Convert, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<ConvertRow> &Info) {
                           return Info.param.Name;
                         });

// The names of a listing's standard output, one a line (on Windows each
// ending in CR LF, as console text does there).
std::vector<std::string> SplitLines(const std::string &Text) {
  const std::size_t LineEnd = ConsoleBytes("\n").size();
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = Text.find(ConsoleBytes("\n"), At);
    Lines.push_back(Text.substr(At, End - At));
    At = End + LineEnd;
  }
  return Lines;
}

// The programs themselves, on random lists over a random old list: one
// --convert run leaves what the loop of cheatlines runs leaves, for every
// game that the listing prints (and prints what --count prints), and for
// names as typed.
TEST(ConvertRuns, LeaveWhatTheLoopOfRunsLeaves) {
  std::mt19937 Random(3535);
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-convert-loop-");
  ASSERT_FALSE(Folder.empty());
  for (int Round = 0; Round < 8; Round++) {
    SCOPED_TRACE("round " + std::to_string(Round));
    std::string Raw = MakeManyGamesList(&Random);
    ASSERT_TRUE(WriteFile(Folder / "in.txt", Raw));
    std::optional<std::string> Before;
    if (Random() % 3 != 0)
      Before = "old:0:1:00:000:x" + std::string(Random() % 2 ? "\r\n" : "");
    std::vector<std::string> Listed =
        SplitLines(RunProgram(Games, {Games, "in.txt"}, Folder.string()).Out);
    for (std::vector<std::string> Names : {std::vector<std::string>{}, PickGameNames(&Random)}) {
      std::error_code Error;
      for (const char *Name : {"loop.txt", "one.txt"}) {
        std::filesystem::remove(Folder / Name, Error);
        if (Before) {
          ASSERT_TRUE(WriteFile(Folder / Name, *Before));
        }
      }
      for (const std::string &Name : Names.empty() ? Listed : Names)
        EXPECT_EQ(RunProgram(Tool, {Tool, "in.txt", "loop.txt", Name}, Folder.string()).Status, 0);
      std::vector<std::string> Argv = {Games, "--convert", "--", "in.txt", "one.txt"};
      Argv.insert(Argv.end(), Names.begin(), Names.end());
      Result One = RunProgram(Games, Argv, Folder.string());
      EXPECT_EQ(One.Status, 0) << One.Err;
      std::optional<std::string> Want = ReadFile(Folder / "loop.txt");
      std::optional<std::string> Got = ReadFile(Folder / "one.txt");
      ASSERT_EQ(Got.has_value(), Want.has_value()) << "one list is there, the other is not";
      if (Want)
        ExpectBytes("the list after the runs", *Want, *Got);
      if (Names.empty())
        ExpectBytes("the figures",
                    RunProgram(Games, {Games, "--count", "in.txt"}, Folder.string()).Out, One.Out);
    }
  }
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

} // namespace
