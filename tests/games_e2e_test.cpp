// Runs the built cheatlines-games binary, one table row per behaviour, each
// in a fresh folder of its own: standard output, standard error and the exit
// status are compared exactly. Both streams carry console text, so on Windows
// each line feed of them is expected as CR LF.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "runprogram.h"
#include "testsupport.h"
#include "version.h"

namespace {

const std::string Binary = std::filesystem::absolute(CHEATLINES_GAMES_BINARY).string();

struct GamesRow {
  const char *Name;
  std::vector<std::string> Argv;    // argument 0 included
  std::optional<std::string> Input; // bytes of in.txt; none: no in.txt
  std::string Out;
  std::string Err;
  int Status;
  bool Folder = false; // in.txt is a folder
  // The order that fault_shim.cpp follows.
  const char *Fault = nullptr;
};

void PrintTo(const GamesRow &R, std::ostream *Out) {
  *Out << R.Name;
}

std::vector<std::string> Typed(std::vector<std::string> Args) {
  Args.insert(Args.begin(), Binary);
  return Args;
}

std::string Syntax(const std::string &Program) {
  return "Syntax : " + Program + " [--count | --check] <CheatFileIn>\n         " + Program +
         " --convert <CheatFileIn> <CheatFileOut> [<GameName>...]\n\n";
}

std::string Unknown(const std::string &Option) {
  return "cheatlines-games: unknown option '" + Option + "'; try --help\n";
}

std::string Help(const std::string &Program) {
  return "Usage: " + Program + " [--count | --check] CheatFileIn\n   or: " + Program +
         " --convert CheatFileIn CheatFileOut [GameName...]\n"
         "Lists the game names that cheatlines can select in the cheat list CheatFileIn, one per "
         "line.\n\n"
         "  --count    each game's entries that cheatlines converts, the code lines it writes\n"
         "             and its name, separated by tabs\n"
         "  --check    the lines that cheatlines does not read as they look, as LIST:LINE: "
         "message\n"
         "             or LIST:LINE:COLUMN: message\n"
         "  --convert  append to CheatFileOut what cheatlines appends for each game that the\n"
         "             list names, or for each GameName, in one run; prints each game's line\n"
         "             as --count does; all or nothing\n"
         "  --help     show this help\n"
         "  --version  show the version\n"
         "  --         end the options\n\n"
         "Exit status: 0 the list was read to its end; 1 --check found something, or\n"
         "--convert's two lists are one file; 2 the list cannot be read; 3 standard\n"
         "output, or --convert's CheatFileOut, cannot be written; 4 not enough memory\n"
         "to read the list; 99 a wrong command line.\n";
}

std::string Never(const std::string &List, int Line, const std::string &Section) {
  return "cheatlines-games: " + List + ":" + std::to_string(Line) + ": section '" + Section +
         "' can never be selected: its name has capital letters\n";
}

std::string Spaced(int Line, const std::string &Section, const std::string &Typed) {
  std::string Where = Section.front() == ' ' ? "start" : "end";
  return "cheatlines-games: in.txt:" + std::to_string(Line) + ": section '" + Section +
         "' has white space at the " + Where + " of its name: the game name '" + Typed +
         "' does not select it\n";
}

const std::string Marked = "cheatlines-games: in.txt:1: the list begins with a UTF-8 byte-order "
                           "mark, which hides the header of section 'moon': its entries are never "
                           "converted\n";

const std::string Utf16 = "the list is UTF-16 (it begins with FF FE), which cheatlines cannot "
                          "read: save it as ANSI or UTF-8\n";

const std::vector<std::string> Std = Typed({"in.txt"});

// ManyIn's header without a colon.
const std::string NoColon = "cheatlines-games: in.txt:10: section 'no colon]' can never be "
                            "selected: no ':' follows its name, so it takes the rest of the line\n";

const std::string ManyIn = "# games\r\n[moonbase:Moonbase]\r\nA=1:1:0:0:a\r\n[Rally:Desert]\r\n"
                           "[::desert rally:x]\r\nB=2:2:0:0:b\r\n[moonbase:again]\r\n[Rally:y]\r\n"
                           "[caf\xC3\xA9:z]\r\n[no colon]\r\n[::\r\n";

// A list of several of the checker's blocks, with a finding in the first
// and in the last, and a capital section in between.
std::string BlocksIn() {
  std::string Raw = "[moon:x]\n";
  for (int Line = 0; Line < 60000; Line++)
    Raw += "A=1:2:3:4:x\n";
  Raw += "B=1:zz:0:0:y\n[Big:y]\n";
  for (int Line = 0; Line < 60000; Line++)
    Raw += "# comment line\n";
  return Raw + "[moon:z]\nC=1\n";
}

const std::string BlocksChecked =
    "in.txt:60002: value 'zz' does not begin with a hex digit: the entry keeps the previous "
    "entry's value, 0x2\n"
    "in.txt:60003: section 'Big' can never be selected: its name has capital letters\n"
    "in.txt:120005: entry skipped: the line ends before its value (it has 1 of the 4 number "
    "fields)\n";

// clang-format off
std::vector<GamesRow> CommonRows() {
  return {
      {"ListsEachSelectableNameOnce", Std, ManyIn, "moonbase\ndesert rally\ncaf\xC3\xA9\n",
       Never("in.txt", 4, "Rally") + Never("in.txt", 8, "Rally") + NoColon, 0},
      {"LfLinesAndNoFinalLineEnd", Std, "[a:x]\nA=1:1:0:0:a\n[b:y]", "a\nb\n", "", 0},
      {"NoSections", Std, "A=1:1:0:0:a\r\n", "", "", 0},
      {"OnlyCapitals", Std, "\n[Big:x]", "", Never("in.txt", 2, "Big"), 0},
      {"EmptyList", Std, "", "", "", 0},
      {"NoArgument", Typed({}), {}, "", Syntax(Binary), 99},
      {"EmptyArgument", Typed({""}), {}, "", Syntax(Binary), 99},
      // A second list would be taken for one that is listed too.
      {"SecondArgumentRefused", Typed({"in.txt", "out.txt"}), "[a:x]\n", "", Syntax(Binary), 99},
      {"MissingList", Std, {}, "", "\nUnable to read 'in.txt' !\n\n", 2},
      // A name's control bytes reach the terminal only escaped; standard
      // output keeps the exact bytes, for scripts.
      {"ControlBytesEscapedInWarnings", Std, "[\x1B[31mRed:x]\n[a\x1B:y]\n", "a\x1B\n",
       Never("in.txt", 1, "\\x1b[31mRed"), 0},
      {"CountFigures", Typed({"--count", "in.txt"}), ManyIn + "[desert rally:z]\r\nC=3:3:0:3:c\r\nD=4:4:0:zz:d\r\n",
       "1\t1\tmoonbase\n3\t9\tdesert rally\n0\t0\tcaf\xC3\xA9\n",
       Never("in.txt", 4, "Rally") + Never("in.txt", 8, "Rally") + NoColon, 0},
      {"CountNameWithATab", Typed({"--count", "in.txt"}), "[a\tb:x]\nK=1:2:3:1:x\n", "1\t2\ta\tb\n", "", 0},
      {"CountEmptyList", Typed({"--count", "in.txt"}), "", "", "", 0},
      {"CheckFindings", Typed({"--check", "in.txt"}), "A=1:2:3:0:x\n[moon:x]\nB=1:zz:0:0:y\r\nC=1\n[Big:y]\n",
       "in.txt:1: entry before the first section: no game name can select it\n"
       "in.txt:3: value 'zz' does not begin with a hex digit: the entry keeps the value 0x0, since no entry of the game before set one\n"
       "in.txt:4: entry skipped: the line ends before its value (it has 1 of the 4 number fields)\n"
       "in.txt:5: section 'Big' can never be selected: its name has capital letters\n",
       "", 1},
      {"CheckEscapes", Typed({"--check", "in.txt"}), "[moon:x]\nB=1:\x1B[2J:0:0:y\n",
       "in.txt:2: value '\\x1b[2J' does not begin with a hex digit: the entry keeps the value 0x0, since no entry of the game before set one\n",
       "", 1},
      // A finding about a place inside its line names the column, from 1 in the raw bytes.
      {"CheckColumn", Typed({"--check", "in.txt"}), "[a:T]\r\nK=1:2\r3:0:0:d\r\n",
       "in.txt:2:6: CR without a line feed ends no line: cheatlines drops it, so '3:0:0:d' joins the value, which is '23'\n",
       "", 1},
      {"ListWarnsOfAHeaderWithoutAColon", Std, "[a]\n[b:x]\n[:c]\n", "b\n",
       "cheatlines-games: in.txt:1: section 'a]' can never be selected: no ':' follows its name, so it takes the rest of the line\n"
       "cheatlines-games: in.txt:3: section 'c]' can never be selected: a ':' right after '[' is skipped, and no ':' follows the name\n", 0},
      {"CheckClean", Typed({"--check", "in.txt"}), "[moon:x]\r\nA=1:2:3:0:x\r\n", "", "", 0},
      {"CheckMissingList", Typed({"--check", "in.txt"}), {}, "", "\nUnable to read 'in.txt' !\n\n", 2},
      {"CountMissingList", Typed({"--count", "in.txt"}), {}, "", "\nUnable to read 'in.txt' !\n\n", 2},
      {"DoubleDashEndsTheOptions", Typed({"--count", "--", "in.txt"}), "[a:x]\n", "0\t0\ta\n", "", 0},
      {"DashAloneIsAList", Typed({"-"}), {}, "", "\nUnable to read '-' !\n\n", 2},
      {"OptionAfterTheList", Typed({"in.txt", "--check"}), "[a:x]\nB\n", "in.txt:2: entry skipped: it has no '=' after its key\n", "", 1},
      {"UnknownOption", Typed({"--cout", "in.txt"}), "[a:x]\n", "", Unknown("--cout") + Syntax(Binary), 99},
      {"UnknownOptionAfterTheList", Typed({"in.txt", "--list"}), "[a:x]\n", "", Unknown("--list") + Syntax(Binary), 99},
      {"ShortOptionUnknown", Typed({"-c", "in.txt"}), "[a:x]\n", "", Unknown("-c") + Syntax(Binary), 99},
      {"UnknownOptionEscaped", Typed({"--\x1B[2J", "in.txt"}), "[a:x]\n", "", Unknown("--\\x1b[2J") + Syntax(Binary), 99},
      {"UnknownOptionFirstOfTwo", Typed({"--count", "--cout", "--x", "in.txt"}), "[a:x]\n", "", Unknown("--cout") + Syntax(Binary), 99},
      {"CountTwice", Typed({"--count", "--count", "in.txt"}), "[a:x]\n", "", Syntax(Binary), 99},
      {"CountAndCheckTogether", Typed({"--count", "--check", "in.txt"}), "[a:x]\n", "", Syntax(Binary), 99},
      {"OptionWithoutList", Typed({"--check"}), {}, "", Syntax(Binary), 99},
      {"Help", Typed({"--help", "--bogus"}), {}, Help(Binary), "", 0},
      {"Version", Typed({"--version"}), {}, "cheatlines-games (cheatlines) " CHEATLINES_VERSION "\n", "", 0},
      {"ListIsAFolder", Std, {}, "", "\nUnable to read 'in.txt' !\n\n", 2, true},
      {"CheckBlocks", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1},
      // What hides a game from the names is warned of, in file order.
      {"MarkHidesTheFirstSection", Std, "\xEF\xBB\xBF[moon:x]\r\nA=1:1:0:0:a\r\n[b:y]\r\n", "b\n", Marked, 0},
      {"CountWarnsOfTheMark", Typed({"--count", "in.txt"}), "\xEF\xBB\xBF[moon:x]\r\nA=1:1:0:0:a\r\n[b:y]\r\n", "0\t0\tb\n", Marked, 0},
      {"MarkBeforeACommentHidesNothing", Std, "\xEF\xBB\xBF# c\n[b:y]\n", "b\n", "", 0},
      {"Utf16HidesEverything", Std, std::string("\xFF\xFE[\0b\0:\0y\0]\0\n\0", 14), "", "cheatlines-games: in.txt:1: " + Utf16, 0},
      {"SpacedNamesAmongCapitals", Std, "[doom :x]\n[Big:y]\n[ a:z]\n", "doom \n a\n",
       Spaced(1, "doom ", "doom") + Never("in.txt", 2, "Big") + Spaced(3, " a", "a"), 0},
      {"CountWarnsOfSpacedNames", Typed({"--count", "in.txt"}), "[doom :x]\nA=1:1:0:0:a\n", "1\t1\tdoom \n", Spaced(1, "doom ", "doom"), 0},
  };
}

#ifdef _WIN32

std::vector<GamesRow> SystemRows() {
  return {
      {"ReadErrorUnderWine", Typed({"Z:\\proc\\self\\mem"}), {}, "",
       "\nUnable to read 'Z:\\proc\\self\\mem' !\n\n", 2},
  };
}

#else

std::vector<GamesRow> SystemRows() {
  return {
      {"NoArgumentZero", {}, {}, "", Syntax("cheatlines-games"), 99},
      {"ReadError", Typed({"/proc/self/mem"}), {}, "", "\nUnable to read '/proc/self/mem' !\n\n",
       2},
      {"HighBytesKept", Std, "[\xC9t\xE9:x]\n[\xFF:y]\n", "\xC9t\xE9\n\xFF\n", "", 0},
      // The list is read on the caller's thread alone: a thread's start
      // ends the run.
      {"CheckStartsNoThread", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1, false, "nothreads"},
      {"CountStartsNoThread", Typed({"--count", "in.txt"}), BlocksIn(), "60001\t60001\tmoon\n", Never("in.txt", 60003, "Big"), 0, false, "nothreads"},
  };
}

#endif
// clang-format on

std::vector<GamesRow> MakeRows() {
  std::vector<GamesRow> Rows = CommonRows();
  for (GamesRow &R : SystemRows())
    Rows.push_back(std::move(R));
  return Rows;
}

#ifdef CHEATLINES_FAULT_SHIM
const std::string FaultShim = CHEATLINES_FAULT_SHIM;
#else
const std::string FaultShim;
#endif
#ifdef CHEATLINES_ALLOC_SHIM
const std::string AllocShim = CHEATLINES_ALLOC_SHIM;
#endif

#ifndef _WIN32
// This process's environment, with the preload of the fault library and its
// orders when the row has a Fault.
std::vector<std::string> ChildEnvironment(const GamesRow &R) {
  if (!R.Fault)
    return {};
  return FaultEnvironment(FaultShim, {std::string("CHEATLINES_FAULT=") + R.Fault});
}
#endif

struct Games : testing::TestWithParam<GamesRow> {};

TEST_P(Games, Run) {
  const GamesRow &R = GetParam();
  if (R.Argv.empty() && *ToolEmulator() != '\0')
    GTEST_SKIP() << "started through " << ToolEmulator() << ", a program always gets an argument 0";
  if (R.Name == std::string("ReadErrorUnderWine") && !std::filesystem::exists("Z:\\proc"))
    GTEST_SKIP() << "this row needs Wine's drive Z:, where Linux's files show";
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-e2e-");
  ASSERT_FALSE(Folder.empty());
  if (R.Input) {
    ASSERT_TRUE(WriteFile(Folder / "in.txt", *R.Input));
  }
  if (R.Folder) {
    std::filesystem::create_directory(Folder / "in.txt");
  }
#ifdef _WIN32
  Result Got = RunProgram(Binary, R.Argv, Folder.string());
#else
  if (R.Fault && FaultShim.empty())
    GTEST_SKIP() << "this row needs the tool to run natively, with the fault library";
  Result Got = RunProgram(Binary, R.Argv, Folder.string(), {ChildEnvironment(R)});
#endif
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("standard output", ConsoleBytes(R.Out), Got.Out);
  ExpectBytes("standard error", ConsoleBytes(R.Err), Got.Err);
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

INSTANTIATE_TEST_SUITE_P(Rows, Games, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<GamesRow> &Info) {
                           return Info.param.Name;
                         });

#ifndef _WIN32

// A full disk under standard output: the names are lost, and the status and
// the message say so.
TEST(GamesOutput, FullDeviceFails) {
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-full-");
  ASSERT_FALSE(Folder.empty());
  ASSERT_TRUE(WriteFile(Folder / "in.txt", "[a:x]\n[B:y]\n"));
  std::string Command = "cd '" + Folder.string() + "' && " + ToolEmulator() + " '" + Binary +
                        "' in.txt >/dev/full 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  EXPECT_EQ(ReadFile(Folder / "status.txt").value_or(""), "3\n");
  ExpectBytes("standard error",
              Never("in.txt", 2, "B") + "\nUnable to write to standard output !\n\n",
              ReadFile(Folder / "err.txt").value_or(""));
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

// The same for the findings of a check, which go out as they are found.
TEST(GamesOutput, FullDeviceFailsACheck) {
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-full-");
  ASSERT_FALSE(Folder.empty());
  ASSERT_TRUE(WriteFile(Folder / "in.txt", "A=1:2:3:4:x\n[a:x]\n"));
  std::string Command = "cd '" + Folder.string() + "' && " + ToolEmulator() + " '" + Binary +
                        "' --check in.txt >/dev/full 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  EXPECT_EQ(ReadFile(Folder / "status.txt").value_or(""), "3\n");
  ExpectBytes("standard error", "\nUnable to write to standard output !\n\n",
              ReadFile(Folder / "err.txt").value_or(""));
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

#ifdef CHEATLINES_ALLOC_SHIM
// Every allocation that the lister makes on the example list, in turn, made
// to fail together with every later one, from the first (the C++ runtime's
// own, before main) to the last: each run ends with the memory message and
// status 4, or, where what failed was not needed, as the whole answer does;
// never with an abort. --convert's output is then as it was, or whole.
TEST(GamesOutput, EveryFailedAllocationEndsCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized program allocates through the sanitizer, not the C library";
#else
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-alloc-");
  ASSERT_FALSE(Folder.empty());
  ASSERT_TRUE(WriteFile(Folder / "in.txt", ExampleListLf));
  const std::string NoMemory = "\nNot enough memory to read 'in.txt' !\n\n";
  const std::string Seen = (Folder / "failed").string();
  const std::filesystem::path Output = Folder / "out.txt";
  // The output before each run: none where the run creates it.
  struct Row {
    const char *Mode;
    std::optional<std::string> OldList;
  };
  const Row Rows[] = {{"", "old\r\n"},
                      {"--count", "old\r\n"},
                      {"--check", "old\r\n"},
                      {"--convert", "old\r\n"},
                      {"--convert", std::nullopt}};
  for (const Row &R : Rows) {
    bool Converts = std::strcmp(R.Mode, "--convert") == 0;
    std::vector<std::string> Argv = Converts  ? Typed({R.Mode, "in.txt", "out.txt"})
                                    : *R.Mode ? Typed({R.Mode, "in.txt"})
                                              : Typed({"in.txt"});
    auto Prepare = [&] {
      std::filesystem::remove(Output);
      return !R.OldList || WriteFile(Output, *R.OldList);
    };
    ASSERT_TRUE(Prepare());
    Result Whole = RunProgram(Binary, Argv, Folder.string());
    const std::optional<std::string> WholeList = ReadFile(Output);
    if (Converts) {
      ASSERT_TRUE(WholeList.has_value());
      ASSERT_GT(WholeList->size(), R.OldList.value_or("").size());
    }
    int Last = 0;
    for (int After = 0; After < 5000; After++) {
      std::filesystem::remove(Seen);
      ASSERT_TRUE(Prepare());
      Result Got = RunProgram(
          Binary, Argv, Folder.string(),
          {FaultEnvironment(AllocShim, {"CHEATLINES_FAULT=nomemfrom",
                                        "CHEATLINES_FAULT_AFTER=" + std::to_string(After),
                                        "CHEATLINES_FAULT_SEEN=" + Seen})});
      std::string Where = std::string(*R.Mode ? R.Mode : "names") +
                          (R.OldList ? "" : " (a new list)") + ", allocation " +
                          std::to_string(After + 1) + " on";
      if (!std::filesystem::exists(Seen)) {
        Last = After;
        EXPECT_EQ(Got.Status, Whole.Status) << Where;
        break;
      }
      const std::optional<std::string> List = ReadFile(Output);
      if (Got.Status == 4) {
        EXPECT_EQ(Got.Err, NoMemory) << Where;
        EXPECT_EQ(Whole.Out.compare(0, Got.Out.size(), Got.Out), 0) << Where;
        // The list as it was, or none where there was none.
        EXPECT_EQ(List.has_value(), R.OldList.has_value()) << Where;
        if (List && R.OldList)
          ExpectBytes(Where.c_str(), *R.OldList, *List);
      } else {
        EXPECT_EQ(Got.Status, Whole.Status) << Where << "; standard error: " << Got.Err;
        ExpectBytes(Where.c_str(), Whole.Out, Got.Out);
        EXPECT_EQ(List.has_value(), WholeList.has_value()) << Where;
        if (List && WholeList)
          ExpectBytes(Where.c_str(), *WholeList, *List);
      }
    }
    // The run makes some allocations, and all of them were tried.
    EXPECT_GT(Last, 0) << R.Mode;
  }
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
#endif
}
#endif

// Memory that cannot be had, at any step: each limit of
// the address space gives the whole answer, or its start and the memory
// message with status 4; never an abort.
TEST(GamesOutput, MemoryLimitsEndCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#else
  if (*ToolEmulator() != '\0')
    GTEST_SKIP() << "the emulator's own memory does not fit an address-space limit";
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-memory-");
  ASSERT_FALSE(Folder.empty());
  ASSERT_TRUE(WriteFile(Folder / "in.txt", BlocksIn()));
  const std::string NoMemory = "\nNot enough memory to read 'in.txt' !\n\n";
  // Limit KiB of address space, in which the program runs with Arguments.
  auto RunUnder = [&](int Limit, const char *Arguments) {
    std::string Command = "cd '" + Folder.string() + "' && (ulimit -v " + std::to_string(Limit) +
                          " && exec '" + Binary + "' " + Arguments +
                          ") >out.txt 2>err.txt; echo $? >status.txt";
    EXPECT_EQ(std::system(Command.c_str()), 0);
    return ReadFile(Folder / "status.txt").value_or("");
  };
  // From the smallest limit under which the program starts at all.
  int Least = 1024;
  while (Least < 256 * 1024 && RunUnder(Least, "--version") != "0\n")
    Least += 256;
  int Short = 0;
  for (int Limit = Least; Limit <= Least + 64 * 1024; Limit += 1024) {
    std::string Status = RunUnder(Limit, "--check in.txt");
    std::string Out = ReadFile(Folder / "out.txt").value_or("");
    std::string Err = ReadFile(Folder / "err.txt").value_or("");
    std::string Where = "under " + std::to_string(Limit) + " KiB";
    if (Status == "4\n") {
      Short++;
      EXPECT_EQ(Err, NoMemory) << Where;
      EXPECT_EQ(BlocksChecked.compare(0, Out.size(), Out), 0) << Where;
    } else {
      EXPECT_EQ(Status, "1\n") << Where << ": " << Err;
      ExpectBytes(Where.c_str(), BlocksChecked, Out);
      EXPECT_EQ(Err, "") << Where;
    }
  }
  // The smallest limits leave too little even for the blocks.
  EXPECT_GT(Short, 0);
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
#endif
}

#endif

} // namespace
