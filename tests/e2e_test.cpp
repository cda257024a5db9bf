// Runs the built cheatlines binary, one table row per behaviour, each in a
// fresh folder of its own: console text, exit status and the output file's
// bytes are compared exactly, and standard error must stay empty.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

extern char **environ;

namespace {

const std::string Binary = CHEATLINES_BINARY;

struct Row {
  const char *Name;
  std::vector<std::string> Argv;        // the whole vector, argument 0 included
  std::optional<std::string> Input;     // bytes of in.txt; none: no in.txt
  std::optional<std::string> OldOutput; // bytes of out.txt before the run
  std::string Console;                  // exact standard output
  int Status;
  std::optional<std::string> Output; // bytes at OutPath after; none: must not exist
  void (*SetUp)() = nullptr;         // runs inside the row's folder before the run
  std::string OutPath = "out.txt";
  std::string InPath = "in.txt";
};

// The argument vector of a start from the shell: the binary's path, then Args.
std::vector<std::string> Typed(std::vector<std::string> Args) {
  Args.insert(Args.begin(), Binary);
  return Args;
}

// Names the row in gtest's messages in place of a dump of its bytes.
void PrintTo(const Row &R, std::ostream *Out) {
  *Out << R.Name;
}

std::string Progress(const std::string &Game, const std::string &In, const std::string &Out) {
  return "\nAdding cheats for game '" + Game + "' in '" + In + "' into '" + Out + "' .... ";
}

std::string Added(int Count) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a
  // literal + std::string here.
  return std::string("\n")
      .append(std::to_string(Count))
      .append(" cheat codes have been added.\n\n");
}

std::string Syntax(const std::string &Program) {
  return "Syntax : " + Program + " <CheatFileIn> <CheatFileOut> <GameName>\n\n";
}

const std::string SameName = "Input and Output files must have a different name !\n\n";
const std::vector<std::string> Std = Typed({"in.txt", "out.txt", "game1"});

const std::string ExampleLf = ExampleListLf;
const std::string ExampleIn = ToDos(ExampleListLf);
const std::string ExampleOut = ExampleCodeLines;
const std::string ExampleConsole = Progress("game1", "in.txt", "out.txt") + Added(5);

const std::string OneEntryIn = "[game1:Game one]\r\nLives=4E0E:05:00:0:Infinite lives\r\n";
const std::string OneEntryOut = "game1:0:4E0E:05:000:Infinite lives\r\n\r\n";
const std::string OneEntryConsole = Progress("game1", "in.txt", "out.txt") + Added(1);

const std::string NoMatchIn = "[other:Other game]\r\nLives=40A0:05:00:0:Infinite lives\r\n";
const std::string NoMatchConsole = Progress("game1", "in.txt", "out.txt") + Added(0);

const std::string Old = "old:0:1:00:000:x";

const std::vector<std::string> MemArgs = Typed({"/proc/self/mem", "out.txt", "game1"});
const std::string MemConsole =
    Progress("game1", "/proc/self/mem", "out.txt") + "\nUnable to read '/proc/self/mem' !\n\n";

const std::string LongIn(90, 'i');
const std::string LongOut(95, 'o');

// A header piece of '[' and 2,046 colons: the read hands it out without its
// line feed, so it is a header that yields no name.
const std::string NamelessHeader = "[" + std::string(2046, ':') + "\n";

// clang-format off
std::vector<Row> MakeRows() {
  return {
      {"WholeRunExample", Typed({"in.txt", "out.txt", "Game1"}), ExampleIn, {}, ExampleConsole, 0,
       ExampleOut},
      {"LfLineEndsGiveTheSameOutput", Typed({"in.txt", "out.txt", "Game1"}), ExampleLf, {},
       ExampleConsole, 0, ExampleOut},
      {"FourByteExample", Std, "[game1:x]\r\nMoney=1F00:A1B2C3D4:0:3:Max money\r\n", {},
       Progress("game1", "in.txt", "out.txt") + Added(4), 0,
       ToDos("game1:0:1F00:A1:000:Max money (1/4)\n"
            "game1:0:1F01:B2:500:Max money (2/4)\n"
            "game1:0:1F02:C3:500:Max money (3/4)\n"
            "game1:0:1F03:D4:500:Max money (4/4)\n"
            "\n")},
      {"ConditionalExampleWithExtra", Std, "[game1:x]\r\nMoney=1F00:5:0:C:Max money:note\r\n", {},
       Progress("game1", "in.txt", "out.txt") + Added(1), 0,
       "game1:0:1F00:05:021:Max money:note\r\n\r\n"},
      {"CtrlZMidFileEndsTheInput", Std,
       "[game1:Game one]\r\nLives=4E0E:05:00:0:Infinite lives\r\n\x1A"
       "Time=4D9C:0:03:4:Timer stop\r\n",
       {}, OneEntryConsole, 0, OneEntryOut},

      {"NoArguments", Typed({}), OneEntryIn, {}, Syntax(Binary), 99, {}},
      {"OneArgument", Typed({"in.txt"}), OneEntryIn, {}, Syntax(Binary), 99, {}},
      {"TwoArguments", Typed({"in.txt", "out.txt"}), OneEntryIn, {}, Syntax(Binary), 99, {}},
      {"EmptyGameName", Typed({"in.txt", "out.txt", ""}), OneEntryIn, {}, Syntax(Binary), 99, {}},
      {"FourthArgumentIgnored", Typed({"in.txt", "out.txt", "game1", "extra"}), OneEntryIn, {},
       OneEntryConsole, 0, OneEntryOut},
      {"NoArgumentZero", {}, {}, {}, Syntax("cheatlines"), 99, {}},
      {"EmptyArgumentZero", {""}, {}, {}, Syntax("cheatlines"), 99, {}},

      // Checked before the input is opened: OUT.TXT need not exist.
      {"NamesEqualIgnoringCase", Typed({"OUT.TXT", "out.txt", "game1"}), {}, {}, SameName, 1, {}},
      {"MissingInput", Std, {}, {}, "\nUnable to read 'in.txt' !\n\n", 2, {}},
      {"InputIsDirectory", Typed({"indir", "out.txt", "game1"}), {}, {},
       "\nUnable to read 'indir' !\n\n", 2, {}, [] { ASSERT_EQ(mkdir("indir", 0755), 0); }},
      {"OutputIsDirectory", Typed({"in.txt", "outdir", "game1"}), OneEntryIn, {},
       "\nUnable to write 'outdir' !\n\n", 3, {}, [] { ASSERT_EQ(mkdir("outdir", 0755), 0); }},
      {"OutputInMissingDirectory", Typed({"in.txt", "nodir/out.txt", "game1"}), OneEntryIn, {},
       "\nUnable to write 'nodir/out.txt' !\n\n", 3, {}, nullptr, "nodir"},

      {"SecondRunFollowsTheFirstBlock", Typed({"in.txt", "out.txt", "Game1"}), ExampleIn,
       ExampleOut, ExampleConsole, 0, ExampleOut + ExampleOut},
      {"OldOutputEndingInCtrlZ", Std, OneEntryIn, Old + "\r\n\x1A", OneEntryConsole, 0,
       Old + "\r\n\x1A" + OneEntryOut},
      {"OldOutputWithoutFinalLineEnd", Std, OneEntryIn, Old, OneEntryConsole, 0, Old + OneEntryOut},
      {"NoMatchCreatesEmptyOutput", Std, NoMatchIn, {}, NoMatchConsole, 0, ""},
      {"NoMatchLeavesOutputUnchanged", Std, NoMatchIn, Old, NoMatchConsole, 0, Old},
      // 0xC9 and 0xE9 are E acute in Latin-1: no locale may lower the name.
      {"HighByteGameNameKept", Typed({"in.txt", "out.txt", "\xC9t\xE9"}),
       "[\xE9t\xE9:lowered]\r\nA=10:1:0:0:wrong\r\n[\xC9t\xE9:kept]\r\nB=20:2:0:0:right\r\n", {},
       Progress("\xC9t\xE9", "in.txt", "out.txt") + Added(1), 0,
       "\xC9t\xE9:0:20:02:000:right\r\n\r\n"},

      // A fresh run's record starts at zero: an entry without any digit
      // writes address 0 and value 0.
      {"FirstEntryWithoutDigitsStartsFromZero", Std, "[game1:x]\r\nA=zz:zz:zz:zz:From zero\r\n", {},
       Progress("game1", "in.txt", "out.txt") + Added(1), 0, "game1:0:0:00:000:From zero\r\n\r\n"},
      // The skipped entry would set address, value and flags; the next entry
      // has no digit for value and flags, so both come from the entry before.
      {"IncompleteEntrySkippedRecordKept", Std,
       "[game1:x]\r\nA=100:5:6:0:Full\r\nB=200:7:8:1\r\nC=300:zz:9:zz:Next\r\n", {},
       Progress("game1", "in.txt", "out.txt") + Added(2), 0,
       "game1:0:100:05:000:Full\r\ngame1:0:300:05:000:Next\r\n\r\n"},
      {"NamelessHeaderEndsTheSection", Std,
       "[game1:x]\r\nA=100:5:0:0:before\r\n" + NamelessHeader + "B=200:6:0:0:after\r\n[::", {},
       Progress("game1", "in.txt", "out.txt") + Added(1), 0,
       "game1:0:100:05:000:before\r\n\r\n"},
      {"LongGameNameMatchesWhole", Typed({"in.txt", "out.txt", "LongGameName"}),
       "[longgame:x]\r\nA=1:1:0:0:prefix\r\n[longgamename:x]\r\nB=2:2:0:0:whole\r\n"
       "[longgamenamex:x]\r\nC=3:3:0:0:longer\r\n",
       {}, Progress("longgamename", "in.txt", "out.txt") + Added(1), 0,
       "longgamename:0:2:02:000:whole\r\n\r\n"},
      {"LongFileNames", Typed({LongIn, LongOut, "game1"}), OneEntryIn, {},
       Progress("game1", LongIn, LongOut) + Added(1), 0, OneEntryOut, nullptr, LongOut, LongIn},

      // The same file under another name: nothing may be appended to the input.
      {"SameFileThroughDotSlash", Typed({"./in.txt", "in.txt", "game1"}), OneEntryIn, {},
       SameName, 1, OneEntryIn, nullptr, "in.txt"},
      {"SameFileThroughSymlink", Std, OneEntryIn, {}, SameName, 1, OneEntryIn,
       [] { ASSERT_EQ(symlink("in.txt", "out.txt"), 0); }},
      {"SameFileThroughHardLink", Std, OneEntryIn, {}, SameName, 1, OneEntryIn,
       [] { ASSERT_EQ(link("in.txt", "out.txt"), 0); }},

      // /proc/self/mem opens, but its first page is not mapped: reading fails.
      {"ReadErrorKeepsOldOutput", MemArgs, {}, Old, MemConsole, 2, Old},
      {"ReadErrorLeavesNoNewOutput", MemArgs, {}, {}, MemConsole, 2, {}},
      {"WriteErrorOnFullDevice", Typed({"in.txt", "/dev/full", "game1"}), OneEntryIn, {},
       Progress("game1", "in.txt", "/dev/full") + "\nUnable to write '/dev/full' !\n\n", 3, {}},
  };
}
// clang-format on

std::string HexDump(const std::string &Bytes) {
  std::string Text;
  char Cell[24];
  for (std::size_t Line = 0; Line < Bytes.size(); Line += 16) {
    std::snprintf(Cell, sizeof Cell, "%04zx:", Line);
    Text += Cell;
    std::string Shown;
    for (std::size_t I = Line; I < Line + 16 && I < Bytes.size(); I++) {
      unsigned char C = static_cast<unsigned char>(Bytes[I]);
      std::snprintf(Cell, sizeof Cell, " %02x", C);
      Text += Cell;
      Shown += C >= 0x20 && C < 0x7F ? static_cast<char>(C) : '.';
    }
    Text += std::string(3 * (16 - Shown.size()), ' ') + "  " + Shown + "\n";
  }
  return Text.empty() ? "(empty)\n" : Text;
}

void ExpectBytes(const char *What, const std::string &Expected, const std::string &Actual) {
  if (Expected != Actual)
    ADD_FAILURE() << What << " differs\nexpected:\n"
                  << HexDump(Expected) << "actual:\n"
                  << HexDump(Actual);
}

bool WriteFile(const std::string &Path, const std::string &Bytes) {
  std::ofstream File(Path, std::ios::binary);
  File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(File);
}

std::optional<std::string> ReadFile(const std::string &Path) {
  std::ifstream File(Path, std::ios::binary);
  if (!File)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;
};

// Runs the binary in Folder with the row's argument vector.
Result RunBinary(const Row &R, const std::string &Folder) {
  std::vector<std::string> Words = R.Argv;
  std::vector<char *> Argv;
  for (std::string &Word : Words)
    Argv.push_back(Word.data());
  Argv.push_back(nullptr);

  Result Got;
  int OutPipe[2];
  int ErrPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return Got;
  }
  pid_t Child = fork();
  if (Child == 0) {
    int Null = open("/dev/null", O_RDONLY);
    if (Null < 0 || dup2(Null, 0) < 0 || dup2(OutPipe[1], 1) < 0 || dup2(ErrPipe[1], 2) < 0 ||
        chdir(Folder.c_str()) != 0)
      _exit(126);
    for (int Fd : {Null, OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1]})
      close(Fd);
    execve(Binary.c_str(), Argv.data(), environ);
    std::fprintf(stderr, "execve %s: %s\n", Binary.c_str(), std::strerror(errno));
    _exit(127);
  }
  close(OutPipe[1]);
  close(ErrPipe[1]);
  if (Child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(OutPipe[0]);
    close(ErrPipe[0]);
    return Got;
  }
  pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
  std::string *Sinks[2] = {&Got.Out, &Got.Err};
  int Open = 2;
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (int I = 0; I < 2; I++) {
      if (Fds[I].fd < 0 || Fds[I].revents == 0)
        continue;
      char Buffer[4096];
      ssize_t Length = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Length > 0) {
        Sinks[I]->append(Buffer, static_cast<std::size_t>(Length));
      } else {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        Open--;
      }
    }
  }
  int WaitStatus = 0;
  if (waitpid(Child, &WaitStatus, 0) == Child && WIFEXITED(WaitStatus))
    Got.Status = WEXITSTATUS(WaitStatus);
  else
    ADD_FAILURE() << "the program did not exit normally (wait status " << WaitStatus << ")";
  return Got;
}

// Sets the row's files up in the current folder, Folder, runs the binary
// there and compares everything the run can change.
void CheckRow(const Row &R, const std::string &Folder) {
  if (R.Input) {
    ASSERT_TRUE(WriteFile(R.InPath, *R.Input));
  }
  if (R.OldOutput) {
    ASSERT_TRUE(WriteFile(R.OutPath, *R.OldOutput));
  }
  if (R.SetUp) {
    R.SetUp();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
  }

  Result Got = RunBinary(R, Folder);
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("console text", R.Console, Got.Out);
  ExpectBytes("standard error", "", Got.Err);
  if (R.Input)
    ExpectBytes("input file", *R.Input, ReadFile(R.InPath).value_or("(missing)"));
  struct stat Info;
  if (!R.Output)
    EXPECT_NE(lstat(R.OutPath.c_str(), &Info), 0) << R.OutPath << " must not exist";
  else if (std::optional<std::string> Bytes = ReadFile(R.OutPath))
    ExpectBytes("output file", *R.Output, *Bytes);
  else
    ADD_FAILURE() << R.OutPath << " is missing";
}

struct Cheatlines : testing::TestWithParam<Row> {};

TEST_P(Cheatlines, Run) {
  std::string Folder = (std::filesystem::temp_directory_path() / "cheatlines-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(Folder.data()), nullptr) << std::strerror(errno);
  const std::filesystem::path Here = std::filesystem::current_path();
  std::filesystem::current_path(Folder);
  CheckRow(GetParam(), Folder);
  std::filesystem::current_path(Here);
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

INSTANTIATE_TEST_SUITE_P(Rows, Cheatlines, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<Row> &Info) { return Info.param.Name; });

} // namespace
