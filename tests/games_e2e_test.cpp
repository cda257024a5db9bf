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
#include <sched.h>
#include <unistd.h>
#endif

#include "runprogram.h"
#include "testsupport.h"
#include "version.h"

namespace {

// Made absolute because the tests start the program with a temporary folder as the current one,
// where a relative path would be looked up. It is also argument 0 of the rows built by Typed, so
// it shows up in the expected syntax and help texts.
const std::string Binary = std::filesystem::absolute(CHEATLINES_GAMES_BINARY).string();

// The rows below fill these fields by position. A new field belongs at the end with a default
// value, as the last four have; anywhere else it would shift the values of the existing rows.
struct GamesRow {
  const char *Name;
  std::vector<std::string> Argv;    // argument 0 included
  std::optional<std::string> Input; // bytes of in.txt; none: no in.txt
  // Written with plain line feeds; the test passes this and Err through ConsoleBytes before it
  // compares them.
  std::string Out;
  std::string Err;
  // The tests here expect 0 for success, 1 for findings of a check, 2 for a list that cannot be
  // read, 3 for standard output that cannot be written, 4 for too little memory and 99 for a wrong
  // command line.
  int Status;
  bool Folder = false; // in.txt is a folder
  // The call that fault_shim.cpp makes fail, after FaultAfter calls.
  const char *Fault = nullptr;
  // With 0 the first call already fails; with 1 one call goes through and the second fails. The
  // order nothreads does not look at this number.
  int FaultAfter = 0;
  bool OneCpu = false; // run with an affinity mask of one CPU
};

// GoogleTest finds this overload by the type of its argument and prints the row's name with a
// failure; without it the message would show the raw bytes of the struct.
void PrintTo(const GamesRow &R, std::ostream *Out) {
  *Out << R.Name;
}

// Args is a copy, so putting the program in front leaves the caller's list alone. A row that needs
// a run without argument 0 gives an empty Argv and does not go through here.
std::vector<std::string> Typed(std::vector<std::string> Args) {
  Args.insert(Args.begin(), Binary);
  return Args;
}

// Program is what the tool was called as: Binary in most rows, but the plain name cheatlines-games
// when there is no argument 0. The nine spaces on the second line match the width of "Syntax : ",
// so both forms line up.
std::string Syntax(const std::string &Program) {
  return "Syntax : " + Program + " [--count | --check] <CheatFileIn>\n         " + Program +
         " --convert <CheatFileIn> <CheatFileOut> [<GameName>...]\n\n";
}

// Option is given as it is printed, that is, already escaped: the row that types an ESC byte
// passes the four characters \x1b here. The rows add Syntax after it, since the tool prints both.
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
         "message;\n"
         "             status 1 when there is any finding\n"
         "  --convert  append to CheatFileOut what cheatlines appends for each game that the\n"
         "             list names, or for each GameName, in one run; prints each game's line\n"
         "             as --count does; all or nothing\n"
         "  --help     show this help\n"
         "  --version  show the version\n"
         "  --         end the options\n";
}

std::string Never(const std::string &List, int Line, const std::string &Section) {
  return "cheatlines-games: " + List + ":" + std::to_string(Line) + ": section '" + Section +
         "' can never be selected: its name has capital letters\n";
}

// Section must not be empty, since its first character decides the wording: " a" gives "start" and
// "doom " gives "end". Typed is the name without the white space, and hides the function of that
// name in here.
std::string Spaced(int Line, const std::string &Section, const std::string &Typed) {
  std::string Where = Section.front() == ' ' ? "start" : "end";
  return "cheatlines-games: in.txt:" + std::to_string(Line) + ": section '" + Section +
         "' has white space at the " + Where +
         " of its name, which is part of the name: the game name '" + Typed +
         "' does not select it, only '" + Section + "' does\n";
}

const std::string Marked =
    "cheatlines-games: in.txt:1: the list begins with a UTF-8 byte-order mark, which cheatlines "
    "reads as text: line 1 is no section header, so the entries of its section 'moon' are never "
    "converted; save the list as ANSI, or as UTF-8 without a byte-order mark\n";

// Holds the message without the program's name and the position, which the row puts in front.
const std::string Utf16 =
    "the list is UTF-16 (it begins with FF FE), which cheatlines does not read: it reads bytes, "
    "and a NUL byte comes with every ASCII character of UTF-16 and ends its line; save the list "
    "as ANSI or UTF-8\n";

// Must stay below Binary: the constants of one source file are initialized in the order of their
// definitions, and Typed reads Binary.
const std::vector<std::string> Std = Typed({"in.txt"});

// Mixes a repeated section, a section with capitals, leading colons, a header without a colon and
// one without a name; three selectable names remain. It has to end with a line end, because the
// row CountFigures appends more lines: there "desert rally" has the 3 entries B, C and D, taken
// from two sections of that name.
const std::string ManyIn = "# games\r\n[moonbase:Moonbase]\r\nA=1:1:0:0:a\r\n[Rally:Desert]\r\n"
                           "[::desert rally:x]\r\nB=2:2:0:0:b\r\n[moonbase:again]\r\n[Rally:y]\r\n"
                           "[caf\xC3\xA9:z]\r\n[no colon]\r\n[::\r\n";

// A list of several of the checker's blocks, with a finding in the first
// and in the last, and a capital section in between.
std::string BlocksIn() {
  std::string Raw = "[moon:x]\n";
  for (int Line = 0; Line < 60000; Line++)
    Raw += "A=1:2:3:4:x\n";
  // B has no usable value and keeps the 2 of the A entry before it, so its finding depends on the
  // entry just above. It still counts as an entry, which makes the 60001 that the --count rows
  // expect for moon.
  Raw += "B=1:zz:0:0:y\n[Big:y]\n";
  for (int Line = 0; Line < 60000; Line++)
    Raw += "# comment line\n";
  // C is skipped for its missing fields, so it adds a finding but nothing to the count of moon.
  return Raw + "[moon:z]\nC=1\n";
}

// The findings in file order, whatever number of threads reads the blocks. The memory test also
// compares output that was cut short with the start of this text, so the order matters there too.
const std::string BlocksChecked =
    "in.txt:60002: value 'zz' does not begin with a hex digit: the entry keeps the previous "
    "entry's value, 2\n"
    "in.txt:60003: section 'Big' can never be selected: its name has capital letters\n"
    "in.txt:120005: entry skipped: the line ends before its value (it has 1 of the 4 number "
    "fields)\n";

// clang-format off
std::vector<GamesRow> CommonRows() {
  // When listing or counting, warnings go to standard error and the status stays 0; with --check
  // the findings are the result, so they go to standard output and the status is 1. Lists that
  // contain NUL bytes need their length spelled out, or the string would end at the first NUL: the
  // UTF-16 list has 14 bytes, 2 for the mark and 2 for each of 6 characters.
  return {
      {"ListsEachSelectableNameOnce", Std, ManyIn, "moonbase\ndesert rally\ncaf\xC3\xA9\n",
       Never("in.txt", 4, "Rally") + Never("in.txt", 8, "Rally"), 0},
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
       Never("in.txt", 4, "Rally") + Never("in.txt", 8, "Rally"), 0},
      {"CountNameWithATab", Typed({"--count", "in.txt"}), "[a\tb:x]\nK=1:2:3:1:x\n", "1\t2\ta\tb\n", "", 0},
      {"CountEmptyList", Typed({"--count", "in.txt"}), "", "", "", 0},
      {"CheckFindings", Typed({"--check", "in.txt"}), "A=1:2:3:0:x\n[moon:x]\nB=1:zz:0:0:y\r\nC=1\n[Big:y]\n",
       "in.txt:1: entry before the first section: no game name can select it\n"
       "in.txt:3: value 'zz' does not begin with a hex digit: the entry keeps the value 0, since no entry of the game before set one\n"
       "in.txt:4: entry skipped: the line ends before its value (it has 1 of the 4 number fields)\n"
       "in.txt:5: section 'Big' can never be selected: its name has capital letters\n",
       "", 1},
      {"CheckEscapes", Typed({"--check", "in.txt"}), "[moon:x]\nB=1:\x1B[2J:0:0:y\n",
       "in.txt:2: value '\\x1b[2J' does not begin with a hex digit: the entry keeps the value 0, since no entry of the game before set one\n",
       "", 1},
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

// Wine shows Linux's files on drive Z:. The file /proc/self/mem can be opened, but reading at its
// start fails because nothing is mapped there, so the row meets a failed read and not a failed
// open. The test skips it where that drive is absent.
std::vector<GamesRow> SystemRows() {
  return {
      {"ReadErrorUnderWine", Typed({"Z:\\proc\\self\\mem"}), {}, "",
       "\nUnable to read 'Z:\\proc\\self\\mem' !\n\n", 2},
  };
}

#else

// The thread rows expect exactly what a run with all its threads gives. Under nothreads a started
// thread would end the process with status 70, which the comparison of the status would show.
std::vector<GamesRow> SystemRows() {
  return {
      {"NoArgumentZero", {}, {}, "", Syntax("cheatlines-games"), 99},
      {"ReadError", Typed({"/proc/self/mem"}), {}, "", "\nUnable to read '/proc/self/mem' !\n\n",
       2},
      {"HighBytesKept", Std, "[\xC9t\xE9:x]\n[\xFF:y]\n", "\xC9t\xE9\n\xFF\n", "", 0},
      // Threads that cannot be started: fewer workers, or none, and the
      // same answer.
      {"CheckWithoutThreads", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1, false, "pthread_create", 0},
      {"CheckWithOneThread", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1, false, "pthread_create", 1},
      {"CheckWithThreeThreads", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1, false, "pthread_create", 3},
      {"CountWithOneThread", Typed({"--count", "in.txt"}), BlocksIn(), "60001\t60001\tmoon\n", Never("in.txt", 60003, "Big"), 0, false, "pthread_create", 1},
      // On one CPU the caller's thread reads alone: a thread's start ends
      // the run.
      {"CheckOnOneCpuStartsNoThread", Typed({"--check", "in.txt"}), BlocksIn(), BlocksChecked, "", 1, false, "nothreads", 0, true},
      {"CountOnOneCpuStartsNoThread", Typed({"--count", "in.txt"}), BlocksIn(), "60001\t60001\tmoon\n", Never("in.txt", 60003, "Big"), 0, false, "nothreads", 0, true},
  };
}

#endif
// clang-format on

std::vector<GamesRow> MakeRows() {
  std::vector<GamesRow> Rows = CommonRows();
  // The temporary list lives until the loop ends, so its rows can be moved out instead of copied.
  for (GamesRow &R : SystemRows())
    Rows.push_back(std::move(R));
  return Rows;
}

#ifdef CHEATLINES_FAULT_SHIM
const std::string FaultShim = CHEATLINES_FAULT_SHIM;
#else
const std::string FaultShim;
#endif

#ifndef _WIN32
// This process's environment, with the preload of the fault library and its
// orders when the row has a Fault.
std::vector<std::string> ChildEnvironment(const GamesRow &R) {
  if (!R.Fault)
    return {};
  // No CHEATLINES_FAULT_FILE is set: the thread orders do not look at a file. An order for a call
  // on a file, such as flock, would let that call through until a row can name its file too.
  return FaultEnvironment(FaultShim, {std::string("CHEATLINES_FAULT=") + R.Fault,
                                      "CHEATLINES_FAULT_AFTER=" + std::to_string(R.FaultAfter)});
}

// Runs the row's program on the first CPU of this thread's mask alone, which
// the child inherits.
Result RunOnOneCpu(const GamesRow &R, const std::string &Folder, const RunOptions &Options) {
  cpu_set_t Old;
  EXPECT_EQ(sched_getaffinity(0, sizeof Old, &Old), 0);
  // CPU 0 may be outside the mask, for example in a container, and a mask without a permitted CPU
  // is refused; so the search takes the first one that this thread may use.
  int First = 0;
  while (First < CPU_SETSIZE && !CPU_ISSET(First, &Old))
    First++;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(First, &One);
  // Has to come before the start of the program, since a child takes over the mask its parent has
  // at that moment.
  EXPECT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
  Result Got = RunProgram(Binary, R.Argv, Folder, Options);
  // Gives this thread its full mask back, or the rows after this one would run on one CPU as well.
  // The checks above are EXPECT and do not return early, so a failure there still reaches this
  // line.
  EXPECT_EQ(sched_setaffinity(0, sizeof Old, &Old), 0);
  return Got;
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
  // An Input that is present but empty makes an empty in.txt, as in EmptyList; only a row without
  // one, such as MissingList, leaves the file out.
  if (R.Input) {
    ASSERT_TRUE(WriteFile(Folder / "in.txt", *R.Input));
  }
  if (R.Folder) {
    std::filesystem::create_directory(Folder / "in.txt");
  }
#ifdef _WIN32
  Result Got = RunProgram(Binary, R.Argv, Folder.string());
#else
  // Run without the library, the thread rows would expect the same answer as an ordinary run and
  // so pass without having tested anything; they are skipped instead.
  if (R.Fault && FaultShim.empty())
    GTEST_SKIP() << "this row needs the tool to run natively, with the fault library";
  RunOptions Options{ChildEnvironment(R)};
  Result Got = R.OneCpu ? RunOnOneCpu(R, Folder.string(), Options)
                        : RunProgram(Binary, R.Argv, Folder.string(), Options);
#endif
  // EXPECT, so that one failing row reports its status and both streams together and still gets to
  // the removal of its folder.
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("standard output", ConsoleBytes(R.Out), Got.Out);
  ExpectBytes("standard error", ConsoleBytes(R.Err), Got.Err);
  // With an error code, remove_all reports a folder that cannot be deleted without throwing, so
  // the leftover does not fail the row.
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

INSTANTIATE_TEST_SUITE_P(Rows, Games, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<GamesRow> &Info) {
                           // These names become part of the test names. GoogleTest wants them
                           // unique over the common and the system rows together, and made of
                           // letters, digits and underscores.
                           return Info.param.Name;
                         });

#ifndef _WIN32

// A full disk under standard output: the names are lost, and the status and
// the message say so.
TEST(GamesOutput, FullDeviceFails) {
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-games-full-");
  ASSERT_FALSE(Folder.empty());
  // The lower-case section gives a name to write, which is lost on the full device; the capital
  // one gives a warning, which must still arrive on standard error.
  ASSERT_TRUE(WriteFile(Folder / "in.txt", "[a:x]\n[B:y]\n"));
  // The last command is echo, so the shell itself succeeds even when the tool fails; the tool's
  // own status is read from status.txt. The redirections come after the cd and so leave their
  // files in the test's folder.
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
  // The entry before the first section is a finding, so the check has something to write; a list
  // without findings would not touch the full device.
  ASSERT_TRUE(WriteFile(Folder / "in.txt", "A=1:2:3:4:x\n[a:x]\n"));
  std::string Command = "cd '" + Folder.string() + "' && " + ToolEmulator() + " '" + Binary +
                        "' --check in.txt >/dev/full 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  // Findings alone would give status 1; the failed write takes precedence over them.
  EXPECT_EQ(ReadFile(Folder / "status.txt").value_or(""), "3\n");
  ExpectBytes("standard error", "\nUnable to write to standard output !\n\n",
              ReadFile(Folder / "err.txt").value_or(""));
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

// Memory that cannot be had, on any thread and at any step: each limit of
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
  int Short = 0;
  // Steps from 8 to 128 MiB in 31 runs, so that memory runs out at different points of the work.
  for (int Limit = 8; Limit <= 128; Limit += 4) {
    // The shell counts this limit in KiB, so 8 MiB is given as 8192. It is set inside the
    // parentheses and leaves the outer shell unlimited, and exec puts the tool in the place of the
    // limited shell, so status.txt holds the tool's own status.
    std::string Command = "cd '" + Folder.string() + "' && (ulimit -v " +
                          std::to_string(Limit * 1024) + " && exec '" + Binary +
                          "' --check in.txt) >out.txt 2>err.txt; echo $? >status.txt";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    std::string Status = ReadFile(Folder / "status.txt").value_or("");
    std::string Out = ReadFile(Folder / "out.txt").value_or("");
    std::string Err = ReadFile(Folder / "err.txt").value_or("");
    std::string Where = "under " + std::to_string(Limit) + " MiB";
    if (Status == "4\n") {
      Short++;
      EXPECT_EQ(Err, NoMemory) << Where;
      // Holds when Out is a beginning of the full text, the empty output included. Output longer
      // than the full text compares as different.
      EXPECT_EQ(BlocksChecked.compare(0, Out.size(), Out), 0) << Where;
    } else {
      // Any status but 4 has to be the complete answer. An abort would be reported by the shell as
      // 134, which is 128 plus the signal number 6, and fails here.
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
