// Runs the built cheatlines binary, one table row per behaviour, each in a
// fresh folder of its own: console text, exit status and the output file's
// bytes are compared exactly, and standard error must stay empty. Most rows
// hold on Linux and Windows alike; the rows that only one system can show
// come after them. On Windows standard output is in text mode, so there each
// line feed of a row's console text is expected as CR LF.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "runprogram.h"
#include "testsupport.h"

namespace {

// Absolute, so that it holds in every row's folder; on Windows this also
// gives it its drive (under Wine, Z: for the Linux path that CMake knows).
const std::string Binary = std::filesystem::absolute(CHEATLINES_BINARY).string();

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
  // OutPath is made to end SizeLimitGap bytes below the largest size that
  // its file system allows, so that appending fails part way; then only its
  // size and its first bytes (Output) are compared.
  bool AtSizeLimit = false;
  std::uint64_t Kept = 0; // with AtSizeLimit: bytes of the failed block that stay
  int Closed = 0;         // standard descriptors closed at the start, bit N for N
  // POSIX only, and only where the tool runs natively:
  const char *Fault = nullptr; // the call that fails on OutPath (fault_shim.cpp, alloc_shim.cpp)
  int FaultAfter = 0;          // how many such calls go through first
};

// The library that makes a row's Fault fail; empty where the rows that need
// it or closed descriptors cannot run (a cross build).
#ifdef CHEATLINES_FAULT_SHIM
const std::string FaultShim = CHEATLINES_FAULT_SHIM;
// The library of the order nomem, which makes every allocation fail.
const std::string AllocShim = CHEATLINES_ALLOC_SHIM;
#else
const std::string FaultShim;
const std::string AllocShim;
#endif

// Windows starts a program without standard handles itself; POSIX rows
// close descriptors in the child, which a tool run through an emulator
// would not see.
#ifdef _WIN32
constexpr bool ClosedRunsAnywhere = true;
#else
constexpr bool ClosedRunsAnywhere = false;
#endif

// Fewer bytes than the least a run that adds a code line writes.
constexpr std::uint64_t SizeLimitGap = 16;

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

const std::string LongIn(90, 'i');
const std::string LongOut(95, 'o');

// A header piece of '[' and 2,046 colons: the read hands it out without its
// line feed, so it is a header that yields no name.
const std::string NamelessHeader = "[" + std::string(2046, ':') + "\n";

// Row set-ups; each runs in the row's folder.
void MakeFolder(const char *Name) {
  std::error_code Error;
  ASSERT_TRUE(std::filesystem::create_directory(Name, Error)) << Name << ": " << Error.message();
}

void MakeHardLink(const char *Target, const char *Name) {
  std::error_code Error;
  std::filesystem::create_hard_link(Target, Name, Error);
  ASSERT_FALSE(Error) << Name << ": " << Error.message();
}

#ifdef _WIN32

// The rows' names are UTF-8; a narrow path would be taken byte by byte here.
std::filesystem::path PathOf(const std::string &Name) {
  return Widen(Name);
}

bool RunningUnderWine() {
  HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
}

void RequireWine() {
  if (!RunningUnderWine())
    GTEST_SKIP() << "this row needs Wine's drive Z:, where Linux's files show";
}

void MakeReadOnly(const char *Name) {
  ASSERT_TRUE(SetFileAttributesW(Widen(Name).c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine keeps the attribute as Unix permissions, which do not bind root.
  HANDLE File = CreateFileW(Widen(Name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (File != INVALID_HANDLE_VALUE) {
    CloseHandle(File);
    GTEST_SKIP() << "a read-only file opens for writing here (Wine run by root)";
  }
}

#else

std::filesystem::path PathOf(const std::string &Name) {
  return Name;
}

// qemu-user always hands the program it runs an argument 0.
void RequireNoEmulator() {
  if (*ToolEmulator() != '\0')
    GTEST_SKIP() << "started through " << ToolEmulator() << ", the tool always gets an argument 0";
}

#endif

// A start without the standard descriptors in Fds (a daemon, a cron job, a
// script's "<&- >&-"; on Windows, a start without those standard handles):
// the output holds the code lines alone, and the console text goes where
// descriptor 1 leads, or nowhere.
Row ClosedRow(const char *Name, int Fds, bool Existing) {
  std::string Prefix = Existing ? Old + "\r\n" : "";
  return {.Name = Name,
          .Argv = Std,
          .Input = OneEntryIn,
          .OldOutput = Existing ? std::optional<std::string>(Prefix) : std::nullopt,
          .Console = Fds & 2 ? "" : OneEntryConsole,
          .Status = 0,
          .Output = Prefix + OneEntryOut,
          .Closed = Fds};
}

std::vector<Row> ClosedRows() {
  return {
      ClosedRow("ClosedInputAndOutputNewList", 1 | 2, false),
      ClosedRow("ClosedInputAndOutputOldList", 1 | 2, true),
      ClosedRow("AllClosedNewList", 1 | 2 | 4, false),
      ClosedRow("AllClosedOldList", 1 | 2 | 4, true),
      ClosedRow("ClosedInputNewList", 1, false),
      ClosedRow("ClosedInputOldList", 1, true),
      ClosedRow("ClosedOutputNewList", 2, false),
      ClosedRow("ClosedOutputOldList", 2, true),
      ClosedRow("ClosedErrorNewList", 4, false),
      ClosedRow("ClosedErrorOldList", 4, true),
  };
}

// clang-format off
std::vector<Row> CommonRows() {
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
      {"EmptyArgumentZero", {""}, {}, {}, Syntax("cheatlines"), 99, {}},

      // Checked before the input is opened: OUT.TXT need not exist.
      {"NamesEqualIgnoringCase", Typed({"OUT.TXT", "out.txt", "game1"}), {}, {}, SameName, 1, {}},
      {"MissingInput", Std, {}, {}, "\nUnable to read 'in.txt' !\n\n", 2, {}},
      {"InputIsDirectory", Typed({"indir", "out.txt", "game1"}), {}, {},
       "\nUnable to read 'indir' !\n\n", 2, {}, [] { MakeFolder("indir"); }},
      {"OutputIsDirectory", Typed({"in.txt", "outdir", "game1"}), OneEntryIn, {},
       "\nUnable to write 'outdir' !\n\n", 3, {}, [] { MakeFolder("outdir"); }},
      {"OutputInMissingDirectory", Typed({"in.txt", "nodir/out.txt", "game1"}), OneEntryIn, {},
       "\nUnable to write 'nodir/out.txt' !\n\n", 3, {}, nullptr, "nodir"},

      {"SecondRunFollowsTheFirstBlock", Typed({"in.txt", "out.txt", "Game1"}), ExampleIn,
       ExampleOut, ExampleConsole, 0, ExampleOut + ExampleOut},
      {"OldOutputEndingInCtrlZ", Std, OneEntryIn, Old + "\r\n\x1A", OneEntryConsole, 0,
       Old + "\r\n\x1A" + OneEntryOut},
      {"OldOutputWithoutFinalLineEnd", Std, OneEntryIn, Old, OneEntryConsole, 0, Old + OneEntryOut},
      {"NoMatchCreatesEmptyOutput", Std, NoMatchIn, {}, NoMatchConsole, 0, ""},
      {"NoMatchLeavesOutputUnchanged", Std, NoMatchIn, Old, NoMatchConsole, 0, Old},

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
      // What xargs -0 passes for a name list that ends in a line feed: the
      // name of a header without a colon, which selects nothing.
      {"GameNameWithLineFeedSelectsNothing", Typed({"in.txt", "out.txt", "game\n"}),
       "[game\r\nLives=10:20:00:0:Lives\r\n", {}, Progress("game\n", "in.txt", "out.txt") + Added(0),
       0, ""},
      {"LongGameNameMatchesWhole", Typed({"in.txt", "out.txt", "LongGameName"}),
       "[longgame:x]\r\nA=1:1:0:0:prefix\r\n[longgamename:x]\r\nB=2:2:0:0:whole\r\n"
       "[longgamenamex:x]\r\nC=3:3:0:0:longer\r\n",
       {}, Progress("longgamename", "in.txt", "out.txt") + Added(1), 0,
       "longgamename:0:2:02:000:whole\r\n\r\n"},
      // Names beyond ASCII open and show as they are, UTF-8 on both systems;
      // the game name's bytes are matched as they are, its letters A to Z
      // lowered.
      {"UnicodeNames", Typed({"\xC3\xA9\xE4\xB8\xAD-in.txt", "\xC3\xA9\xE4\xB8\xAD-out.txt", "Jeu\xE4\xB8\xAD"}),
       "[jeu\xE4\xB8\xAD:x]\r\nA=10:1:0:0:\xC3\xA9\r\n", {},
       Progress("jeu\xE4\xB8\xAD", "\xC3\xA9\xE4\xB8\xAD-in.txt", "\xC3\xA9\xE4\xB8\xAD-out.txt") + Added(1), 0,
       "jeu\xE4\xB8\xAD:0:10:01:000:\xC3\xA9\r\n\r\n", nullptr, "\xC3\xA9\xE4\xB8\xAD-out.txt",
       "\xC3\xA9\xE4\xB8\xAD-in.txt"},
      {"LongFileNames", Typed({LongIn, LongOut, "game1"}), OneEntryIn, {},
       Progress("game1", LongIn, LongOut) + Added(1), 0, OneEntryOut, nullptr, LongOut, LongIn},

      // The same file under another name: nothing may be appended to the input.
      {"SameFileThroughDotSlash", Typed({"./in.txt", "in.txt", "game1"}), OneEntryIn, {},
       SameName, 1, OneEntryIn, nullptr, "in.txt"},
      {"SameFileThroughHardLink", Std, OneEntryIn, {}, SameName, 1, OneEntryIn,
       [] { MakeHardLink("in.txt", "out.txt"); }},

      // Appending stops at the file system's size limit: the write fails
      // after part of the block is stored, and the run cuts the file back.
      {.Name = "WriteErrorCutsTheOutputBack", .Argv = Std, .Input = OneEntryIn, .OldOutput = Old,
       .Console = Progress("game1", "in.txt", "out.txt") + "\nUnable to write 'out.txt' !\n\n",
       .Status = 3, .Output = Old, .AtSizeLimit = true},
  };
}

#ifdef _WIN32

// Windows only.
std::vector<Row> SystemRows() {
  const std::vector<std::string> WineMemArgs = Typed({"Z:\\proc\\self\\mem", "out.txt", "game1"});
  const std::string WineMemConsole = Progress("game1", "Z:\\proc\\self\\mem", "out.txt") +
                                     "\nUnable to read 'Z:\\proc\\self\\mem' !\n\n";
  return {
      // No argument 0 is possible here: for an empty command line the C
      // runtime takes the program's path.
      {"EmptyCommandLineGivesTheProgramPath", {}, {}, {}, Syntax(Binary), 99, {}},
      // Names that the name check tells apart (a leading dot and backslash)
      // for one file: Windows names ignore case, and the identity tells.
      {"SameFileInAnotherCase", Typed({"in.txt", ".\\IN.TXT", "game1"}), OneEntryIn, {}, SameName,
       1, OneEntryIn, nullptr, "in.txt"},
      {"OutputIsReadOnly", Std, OneEntryIn, Old, "\nUnable to write 'out.txt' !\n\n", 3, Old,
       [] { MakeReadOnly("out.txt"); }},
      // Under Wine, Linux's files show on drive Z:, so that the Windows
      // binary meets the read error and the full device of the Linux rows.
      {"ReadErrorUnderWineKeepsOldOutput", WineMemArgs, {}, Old, WineMemConsole, 2, Old,
       [] { RequireWine(); }},
      {"ReadErrorUnderWineLeavesNoNewOutput", WineMemArgs, {}, {}, WineMemConsole, 2, {},
       [] { RequireWine(); }},
      {"WriteErrorOnFullDeviceUnderWine", Typed({"in.txt", "Z:\\dev\\full", "game1"}), OneEntryIn,
       {}, Progress("game1", "in.txt", "Z:\\dev\\full") + "\nUnable to write 'Z:\\dev\\full' !\n\n",
       3, {}, [] { RequireWine(); }},
  };
}

#else

// A list whose code lines fill the output's buffer several times over, so
// that a run writes its block in several writes: one that ends after the
// first has written part of its block. Only its rows' set-up makes it.
constexpr int DenseEntries = 50000;
const std::string DenseOut = RepeatText("game1:0:4E0E:05:000:Lives\r\n", DenseEntries) + "\r\n";

void MakeDenseList() {
  ASSERT_TRUE(WriteFile("in.txt", "[game1:G]\r\n" + RepeatText("L=4E0E:05:00:0:Lives\r\n", DenseEntries)));
}

void RequireOwnAllocator() {
#ifdef CHEATLINES_SANITIZED
  GTEST_SKIP() << "a sanitized tool allocates through the sanitizer, not the C library";
#endif
}

// A run of the dense list that ends, after the first write of its block, as
// Call says (see fault_shim.cpp): the status, and exactly what is left.
Row EndedRow(const char *Name, const char *Call, std::optional<std::string> OldOutput,
             std::string Console, int Status, std::optional<std::string> Output,
             void (*SetUp)() = MakeDenseList) {
  return {.Name = Name, .Argv = Std, .Input = {}, .OldOutput = OldOutput,
          .Console = Progress("game1", "in.txt", "out.txt") + Console, .Status = Status,
          .Output = std::move(Output), .SetUp = SetUp, .Fault = Call};
}

// A system call that fails on out.txt: the status, and exactly what is left.
Row FaultRow(const char *Name, const char *Call, int After, std::vector<std::string> Argv,
             std::optional<std::string> OldOutput, std::string Console, int Status,
             std::optional<std::string> Output) {
  return {.Name = Name, .Argv = std::move(Argv), .Input = OneEntryIn, .OldOutput = OldOutput,
          .Console = std::move(Console), .Status = Status, .Output = std::move(Output),
          .Fault = Call, .FaultAfter = After};
}

// Linux only: no argument 0 at all, bytes that are no UTF-8 as an argument,
// symbolic links (Windows grants them to administrators only), the
// unreadable proc file and the full device, and system calls that fail on
// demand.
std::vector<Row> SystemRows() {
  const std::vector<std::string> MemArgs = Typed({"/proc/self/mem", "out.txt", "game1"});
  const std::string MemConsole =
      Progress("game1", "/proc/self/mem", "out.txt") + "\nUnable to read '/proc/self/mem' !\n\n";
  const std::string Unwritable = "\nUnable to write 'out.txt' !\n\n";
  const std::string MemUnwritable = Progress("game1", "/proc/self/mem", "out.txt") + Unwritable;
  return {
      // The lock and the checks after the open: a file that this run created
      // goes again, when the run can still tell that the name leads to it.
      // A lock that fails leaves a new list empty: a run that did get the
      // lock may be appending to it.
      FaultRow("LockFailsNewListStaysEmpty", "flock", 0, Std, {}, Unwritable, 3, ""),
      FaultRow("LockFailsOldListKept", "flock", 0, Std, Old, Unwritable, 3, Old),
      FaultRow("FstatFailsAfterTheLockNewListRemoved", "fstat", 1, Std, {}, Unwritable, 3, {}),
      // Without fstat nothing tells that the name still leads to the new
      // file: it stays, empty.
      FaultRow("FstatFailsNewListStaysEmpty", "fstat", 0, Std, {}, Unwritable, 3, ""),
      FaultRow("FstatFailsOldListKept", "fstat", 0, Std, Old, Unwritable, 3, Old),
      // The name keeps being removed once the lock is taken: no block goes
      // to a lost file.
      FaultRow("LostAfterEveryLockNewList", "lose", 0, Std, {}, Unwritable, 3, {}),
      FaultRow("LostAfterEveryLockOldList", "lose", 0, Std, Old, Unwritable, 3, {}),
      // The old list goes between the opens, as a failed run before this one
      // removes the list it created: the run makes the list anew and, failing,
      // removes it again.
      FaultRow("RemovedBeforeReopenNewListRemoved", "vanish", 0, MemArgs, Old, MemConsole, 2, {}),
      // The output's name comes to lead to the input after the names were
      // compared: the opened files tell, and nothing is appended to the input.
      FaultRow("SameFileOnlyOnceOpened", "alias", 0, Std, {}, SameName, 1, OneEntryIn),
      // The undo of a failed run: a list that cannot be cut back is what the
      // user hears about; a new one goes by its name alone.
      FaultRow("CutFailsAfterReadErrorOldListKept", "ftruncate", 0, MemArgs, Old, MemUnwritable, 3,
               Old),
      FaultRow("CutFailsAfterReadErrorNewListRemoved", "ftruncate", 0, MemArgs, {}, MemConsole, 2,
               {}),
      {.Name = "CutFailsAtSizeLimit", .Argv = Std, .Input = OneEntryIn, .OldOutput = Old,
       .Console = Progress("game1", "in.txt", "out.txt") + Unwritable, .Status = 3, .Output = Old,
       .AtSizeLimit = true, .Kept = SizeLimitGap, .Fault = "ftruncate"},
      FaultRow("RemoveFailsAfterReadErrorNewListEmptied", "unlink", 0, MemArgs, {}, MemUnwritable,
               3, ""),

      // Whatever ends a run part way through its block takes the block back:
      // a crash, an abort or a stack that overflows, each ending the run as
      // it would have ended it. SIGKILL alone cannot be caught.
      EndedRow("AbortMidBlockOldListKept", "abort", Old, "", SignalStatus(SIGABRT), Old),
      EndedRow("AbortMidBlockNewListRemoved", "abort", {}, "", SignalStatus(SIGABRT), {}),
      EndedRow("SegvMidBlockOldListKept", "segv", Old, "", SignalStatus(SIGSEGV), Old),
      EndedRow("StackOverflowMidBlockOldListKept", "stack", Old, "", SignalStatus(SIGSEGV), Old),
      EndedRow("StackOverflowMidBlockNewListRemoved", "stack", {}, "", SignalStatus(SIGSEGV), {}),
      EndedRow("BusErrorMidBlockOldListKept", "bus", Old, "", SignalStatus(SIGBUS), Old),
      EndedRow("FpeMidBlockOldListKept", "fpe", Old, "", SignalStatus(SIGFPE), Old),
      EndedRow("IllegalMidBlockOldListKept", "ill", Old, "", SignalStatus(SIGILL), Old),
      // A list cut while it is read is a read error, not a shorter success.
      EndedRow("InputCutWhileReadOldListKept", "cut", Old, "\nUnable to read 'in.txt' !\n\n", 2,
               Old),
      EndedRow("InputCutWhileReadNewListRemoved", "cut", {}, "\nUnable to read 'in.txt' !\n\n", 2,
               {}),
      // Once the output is open, a run needs no memory that it might not get.
      EndedRow("NoMemoryAfterTheOpenConverts", "nomem", Old, Added(DenseEntries), 0,
               Old + DenseOut, [] {
                 RequireOwnAllocator();
                 MakeDenseList();
               }),

      {"NoArgumentZero", {}, {}, {}, Syntax("cheatlines"), 99, {}, [] { RequireNoEmulator(); }},
      // 0xC9 and 0xE9 are E acute in Latin-1: no locale may lower the name.
      {"HighByteGameNameKept", Typed({"in.txt", "out.txt", "\xC9t\xE9"}),
       "[\xE9t\xE9:lowered]\r\nA=10:1:0:0:wrong\r\n[\xC9t\xE9:kept]\r\nB=20:2:0:0:right\r\n", {},
       Progress("\xC9t\xE9", "in.txt", "out.txt") + Added(1), 0,
       "\xC9t\xE9:0:20:02:000:right\r\n\r\n"},
      // A dangling link: the run creates its target, and a failed run
      // removes that again.
      {"DanglingLinkCreatesItsTarget", Std, OneEntryIn, {}, OneEntryConsole, 0, OneEntryOut,
       [] { ASSERT_EQ(symlink("real.txt", "out.txt"), 0); }, "real.txt"},
      {"DanglingLinkFailedRunRemovesItsTarget", MemArgs, {}, {}, MemConsole, 2, {},
       [] { ASSERT_EQ(symlink("real.txt", "out.txt"), 0); }, "real.txt"},
      {"SameFileThroughSymlink", Std, OneEntryIn, {}, SameName, 1, OneEntryIn,
       [] { ASSERT_EQ(symlink("in.txt", "out.txt"), 0); }},
      // /proc/self/mem opens, but its first page is not mapped: reading fails.
      {"ReadErrorKeepsOldOutput", MemArgs, {}, Old, MemConsole, 2, Old},
      {"ReadErrorLeavesNoNewOutput", MemArgs, {}, {}, MemConsole, 2, {}},
      {"WriteErrorOnFullDevice", Typed({"in.txt", "/dev/full", "game1"}), OneEntryIn, {},
       Progress("game1", "in.txt", "/dev/full") + "\nUnable to write '/dev/full' !\n\n", 3, {}},
  };
}

#endif
// clang-format on

std::vector<Row> MakeRows() {
  std::vector<Row> Rows = CommonRows();
  for (Row &R : ClosedRows())
    Rows.push_back(std::move(R));
  for (Row &R : SystemRows())
    Rows.push_back(std::move(R));
  return Rows;
}

#ifndef _WIN32
// The environment of the run: this one's, with the orders and the preload
// of the fault library when the row has a Fault. POSIX only.
std::vector<std::string> ChildEnvironment(const Row &R) {
  if (!R.Fault)
    return {};
  return FaultEnvironment(std::strcmp(R.Fault, "nomem") == 0 ? AllocShim : FaultShim,
                          {std::string("CHEATLINES_FAULT=") + R.Fault,
                           "CHEATLINES_FAULT_FILE=" + R.OutPath,
                           "CHEATLINES_FAULT_AFTER=" + std::to_string(R.FaultAfter)});
}
#endif

// Sets the row's files up in the current folder, Folder, runs the binary
// there and compares everything the run can change.
void CheckRow(const Row &R, const std::string &Folder) {
  if (((R.Closed != 0 && !ClosedRunsAnywhere) || R.Fault) && FaultShim.empty())
    GTEST_SKIP() << "this row needs the tool to run natively, with the fault library";
  if (R.Input) {
    ASSERT_TRUE(WriteFile(PathOf(R.InPath), *R.Input));
  }
  if (R.OldOutput) {
    ASSERT_TRUE(WriteFile(PathOf(R.OutPath), *R.OldOutput));
  }
  std::uint64_t PaddedSize = 0;
  if (R.AtSizeLimit) {
    PaddedSize = PadToSizeLimit(R.OutPath, SizeLimitGap);
    ASSERT_NE(PaddedSize, 0u) << "cannot make " << R.OutPath << " reach the size limit";
  }
  if (R.SetUp) {
    R.SetUp();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    if (testing::Test::IsSkipped())
      return;
  }

#ifdef _WIN32
  Result Got = RunProgram(Binary, R.Argv, Folder, {{}, R.Closed});
#else
  Result Got = RunProgram(Binary, R.Argv, Folder, {ChildEnvironment(R), R.Closed});
#endif
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("console text", ConsoleBytes(R.Console), Got.Out);
  ExpectBytes("standard error", "", Got.Err);
  if (R.Input)
    ExpectBytes("input file", *R.Input, ReadFile(PathOf(R.InPath)).value_or("(missing)"));
  std::error_code Error;
  if (!R.Output) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PathOf(R.OutPath), Error)))
        << R.OutPath << " must not exist";
  } else if (R.AtSizeLimit) {
    EXPECT_EQ(std::filesystem::file_size(PathOf(R.OutPath), Error), PaddedSize + R.Kept)
        << R.OutPath << " does not end where it should";
    ExpectBytes("output file's first bytes", *R.Output,
                ReadFile(PathOf(R.OutPath), R.Output->size()).value_or("(missing)"));
  } else if (std::optional<std::string> Bytes = ReadFile(PathOf(R.OutPath))) {
    ExpectBytes("output file", *R.Output, *Bytes);
  } else {
    ADD_FAILURE() << R.OutPath << " is missing";
  }
}

struct Cheatlines : testing::TestWithParam<Row> {};

TEST_P(Cheatlines, Run) {
  const std::filesystem::path Folder = MakeTempFolder("cheatlines-e2e-");
  ASSERT_FALSE(Folder.empty());
  const std::filesystem::path Here = std::filesystem::current_path();
  std::filesystem::current_path(Folder);
  CheckRow(GetParam(), Folder.string());
  std::filesystem::current_path(Here);
  std::error_code Error;
  // Windows removes no read-only file.
  for (const auto &Entry : std::filesystem::directory_iterator(Folder, Error))
    std::filesystem::permissions(Entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, Error);
  std::filesystem::remove_all(Folder, Error);
}

// How crash_run ends, and the status that the handler must end it with
// after the undo: the signal's on POSIX; on Windows the exception's code, or
// STATUS_STACK_BUFFER_OVERRUN for abort() (and so for an exception that
// nothing catches).
struct Crash {
  const char *How;
  int Status;
};

#ifdef _WIN32
constexpr int AbortStatus = static_cast<int>(0xC0000409);
const std::vector<Crash> Crashes = {{"abort", AbortStatus},
                                    {"throw", AbortStatus},
                                    {"segv", static_cast<int>(0xC0000005)},
                                    {"stack", static_cast<int>(0xC00000FD)}};
#else
const std::vector<Crash> Crashes = {{"abort", SignalStatus(SIGABRT)},
                                    {"throw", SignalStatus(SIGABRT)},
                                    {"segv", SignalStatus(SIGSEGV)},
                                    {"stack", SignalStatus(SIGSEGV)}};
#endif

TEST(CrashUndo, TakesThePartOfABlockBackAndEndsAsTheCrashWould) {
  const std::string CrashRun = std::filesystem::absolute(CHEATLINES_CRASH_RUN).string();
  for (const Crash &C : Crashes) {
    for (const std::optional<std::string> &Before :
         {std::optional<std::string>(Old), std::optional<std::string>()}) {
      SCOPED_TRACE(std::string(C.How) + (Before ? ", old list" : ", new list"));
      const std::filesystem::path Folder = MakeTempFolder("cheatlines-crash-");
      ASSERT_FALSE(Folder.empty());
      const std::filesystem::path Out = Folder / "out.txt";
      if (Before) {
        ASSERT_TRUE(WriteFile(Out, *Before));
      }
      Result Got = RunProgram(CrashRun, {CrashRun, Out.string(), C.How}, Folder.string());
      EXPECT_EQ(Got.Status, C.Status);
      std::optional<std::string> After = ReadFile(Out);
      if (Before)
        ExpectBytes("output file", *Before, After.value_or("(missing)"));
      else
        EXPECT_FALSE(After) << "the new list must be gone, but holds: " << HexDump(*After);
      std::error_code Error;
      std::filesystem::remove_all(Folder, Error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Cheatlines, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<Row> &Info) { return Info.param.Name; });

} // namespace
