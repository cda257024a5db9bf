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

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

#ifndef _WIN32
extern char **environ;
#endif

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
};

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

std::wstring Widen(const std::string &Utf8) {
  if (Utf8.empty())
    return {};
  int Length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(),
                                   static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), static_cast<int>(Utf8.size()),
                      Wide.data(), Length);
  return Wide;
}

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

bool SetLength(HANDLE File, std::uint64_t Length) {
  FILE_END_OF_FILE_INFO End;
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(Length);
  return SetFileInformationByHandle(File, FileEndOfFileInfo, &End, sizeof End) != 0;
}

// Makes Name end Gap bytes below the largest length its file system takes,
// keeping its first bytes; sparse, so that the gap costs no disk space.
// Returns the new length, or 0.
std::uint64_t PadToSizeLimit(const std::string &Name, std::uint64_t Gap) {
  HANDLE File = CreateFileW(Widen(Name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return 0;
  DWORD Returned = 0;
  std::uint64_t Low = 0;
  std::uint64_t High = INT64_MAX;
  if (DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr)) {
    while (Low < High) {
      std::uint64_t Middle = Low + (High - Low + 1) / 2;
      if (SetLength(File, Middle))
        Low = Middle;
      else
        High = Middle - 1;
    }
  }
  bool Padded = Low > Gap && SetLength(File, Low - Gap);
  CloseHandle(File);
  return Padded ? Low - Gap : 0;
}

#else

std::filesystem::path PathOf(const std::string &Name) {
  return Name;
}

std::uint64_t PadToSizeLimit(const std::string &Name, std::uint64_t Gap) {
  int Fd = open(Name.c_str(), O_RDWR | O_CLOEXEC);
  if (Fd < 0)
    return 0;
  // Linux files are sparse: the gap costs no disk space.
  std::uint64_t Low = 0;
  std::uint64_t High = INT64_MAX;
  while (Low < High) {
    std::uint64_t Middle = Low + (High - Low + 1) / 2;
    if (ftruncate(Fd, static_cast<off_t>(Middle)) == 0)
      Low = Middle;
    else
      High = Middle - 1;
  }
  bool Padded = Low > Gap && ftruncate(Fd, static_cast<off_t>(Low - Gap)) == 0;
  close(Fd);
  return Padded ? Low - Gap : 0;
}

#endif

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

// Linux only: no argument 0 at all, bytes that are no UTF-8 as an argument,
// symbolic links (Windows grants them to administrators only), the
// unreadable proc file and the full device.
std::vector<Row> SystemRows() {
  const std::vector<std::string> MemArgs = Typed({"/proc/self/mem", "out.txt", "game1"});
  const std::string MemConsole =
      Progress("game1", "/proc/self/mem", "out.txt") + "\nUnable to read '/proc/self/mem' !\n\n";
  return {
      {"NoArgumentZero", {}, {}, {}, Syntax("cheatlines"), 99, {}},
      // 0xC9 and 0xE9 are E acute in Latin-1: no locale may lower the name.
      {"HighByteGameNameKept", Typed({"in.txt", "out.txt", "\xC9t\xE9"}),
       "[\xE9t\xE9:lowered]\r\nA=10:1:0:0:wrong\r\n[\xC9t\xE9:kept]\r\nB=20:2:0:0:right\r\n", {},
       Progress("\xC9t\xE9", "in.txt", "out.txt") + Added(1), 0,
       "\xC9t\xE9:0:20:02:000:right\r\n\r\n"},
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
  for (Row &R : SystemRows())
    Rows.push_back(std::move(R));
  return Rows;
}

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
  std::ofstream File(PathOf(Path), std::ios::binary);
  File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(File);
}

// The first Limit bytes of the file at Path, or all of them.
std::optional<std::string> ReadFile(const std::string &Path,
                                    std::size_t Limit = std::string::npos) {
  std::ifstream File(PathOf(Path), std::ios::binary);
  if (!File)
    return std::nullopt;
  if (Limit == std::string::npos)
    return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  std::string Bytes(Limit, '\0');
  File.read(Bytes.data(), static_cast<std::streamsize>(Limit));
  Bytes.resize(static_cast<std::size_t>(File.gcount()));
  return Bytes;
}

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;
};

#ifdef _WIN32

// Text mode: the runtime writes each line feed as CR LF.
std::string ConsoleBytes(const std::string &Text) {
  return ToDos(Text);
}

// Quotes Word for a command line as the C runtime splits it: backslashes
// are literal except before a double quote.
std::wstring Quote(const std::wstring &Word) {
  if (!Word.empty() && Word.find_first_of(L" \t\"") == std::wstring::npos)
    return Word;
  std::wstring Quoted = L"\"";
  std::size_t Backslashes = 0;
  for (wchar_t C : Word) {
    if (C == L'\\') {
      Backslashes++;
      continue;
    }
    Quoted.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Quoted += C;
  }
  Quoted.append(2 * Backslashes, L'\\');
  return Quoted + L"\"";
}

void ReadAll(HANDLE Pipe, std::string *Sink) {
  char Buffer[4096];
  DWORD Length = 0;
  while (::ReadFile(Pipe, Buffer, sizeof Buffer, &Length, nullptr) && Length > 0)
    Sink->append(Buffer, Length);
}

// Runs the binary in Folder with the row's argument vector, joined into a
// command line; an empty vector gives an empty command line.
Result RunBinary(const Row &R, const std::string &Folder) {
  std::wstring CommandLine;
  for (std::size_t I = 0; I < R.Argv.size(); I++)
    CommandLine += (I > 0 ? L" " : L"") + Quote(Widen(R.Argv[I]));

  Result Got;
  SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
  HANDLE OutRead, OutWrite, ErrRead, ErrWrite;
  if (!CreatePipe(&OutRead, &OutWrite, &Inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    return Got;
  }
  if (!CreatePipe(&ErrRead, &ErrWrite, &Inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    CloseHandle(OutRead);
    CloseHandle(OutWrite);
    return Got;
  }
  SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE Null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherited,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdInput = Null;
  Start.hStdOutput = OutWrite;
  Start.hStdError = ErrWrite;
  PROCESS_INFORMATION Child{};
  BOOL Started = CreateProcessW(Widen(Binary).c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, Widen(Folder).c_str(), &Start, &Child);
  DWORD StartError = GetLastError();
  // Only the child holds the write ends now: the reads end when it does.
  CloseHandle(OutWrite);
  CloseHandle(ErrWrite);
  if (Null != INVALID_HANDLE_VALUE)
    CloseHandle(Null);
  if (Started) {
    // Standard error on a thread of its own, so that neither pipe can fill
    // up while the other is read.
    std::thread ErrReader(ReadAll, ErrRead, &Got.Err);
    ReadAll(OutRead, &Got.Out);
    ErrReader.join();
    DWORD Code = 0;
    if (WaitForSingleObject(Child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(Child.hProcess, &Code))
      Got.Status = static_cast<int>(Code);
    else
      ADD_FAILURE() << "cannot wait for the program: error " << GetLastError();
    CloseHandle(Child.hThread);
    CloseHandle(Child.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcessW " << Binary << ": error " << StartError;
  }
  CloseHandle(OutRead);
  CloseHandle(ErrRead);
  return Got;
}

// Ways to start a program with no standard handles at all.
struct NoHandlesStart {
  const char *Name;
  DWORD StartFlags;    // STARTUPINFO's dwFlags
  DWORD CreationFlags; // CreateProcess's
};

// Runs the binary in the current folder on in.txt, out.txt and game1,
// started as Start says. Returns its status, or -1 when it did not run.
int RunWithoutHandles(const NoHandlesStart &Start) {
  std::wstring CommandLine = Quote(Widen(Binary)) + L" in.txt out.txt game1";
  STARTUPINFOW Info{};
  Info.cb = sizeof Info;
  Info.dwFlags = Start.StartFlags;
  PROCESS_INFORMATION Child{};
  if (!CreateProcessW(Widen(Binary).c_str(), CommandLine.data(), nullptr, nullptr, FALSE,
                      Start.CreationFlags, nullptr, nullptr, &Info, &Child)) {
    ADD_FAILURE() << Start.Name << ": CreateProcessW: error " << GetLastError();
    return -1;
  }
  DWORD Code = 0;
  bool Ended = WaitForSingleObject(Child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(Child.hProcess, &Code);
  CloseHandle(Child.hThread);
  CloseHandle(Child.hProcess);
  return Ended ? static_cast<int>(Code) : -1;
}

// Console text has nowhere to go then, and must not find its way into a
// file that the run opened: the lists hold exactly what a run from a shell
// leaves, and nothing else appears in the folder.
TEST(NoStandardHandles, ConsoleTextReachesNoFileOfTheRun) {
  const NoHandlesStart Starts[] = {
      {"NullHandles", STARTF_USESTDHANDLES, CREATE_NO_WINDOW},
      {"DetachedNotInherited", 0, DETACHED_PROCESS},
  };
  for (const NoHandlesStart &Start : Starts) {
    for (bool Existing : {false, true}) {
      SCOPED_TRACE(std::string(Start.Name) + (Existing ? ", existing output" : ", new output"));
      const std::filesystem::path Folder = MakeTempFolder("cheatlines-nohandles-");
      ASSERT_FALSE(Folder.empty());
      const std::filesystem::path Here = std::filesystem::current_path();
      std::filesystem::current_path(Folder);
      const std::string OldOutput = Existing ? Old + "\r\n" : "";
      EXPECT_TRUE(WriteFile("in.txt", OneEntryIn));
      if (Existing) {
        EXPECT_TRUE(WriteFile("out.txt", OldOutput));
      }
      EXPECT_EQ(RunWithoutHandles(Start), 0);
      ExpectBytes("output file", OldOutput + OneEntryOut,
                  ReadFile("out.txt").value_or("(missing)"));
      ExpectBytes("input file", OneEntryIn, ReadFile("in.txt").value_or("(missing)"));
      std::error_code Error;
      std::vector<std::string> Names;
      for (const auto &Entry : std::filesystem::directory_iterator(".", Error))
        Names.push_back(Entry.path().filename().string());
      std::sort(Names.begin(), Names.end());
      EXPECT_EQ(Names, (std::vector<std::string>{"in.txt", "out.txt"}));
      std::filesystem::current_path(Here);
      std::filesystem::remove_all(Folder, Error);
    }
  }
}

#else

std::string ConsoleBytes(const std::string &Text) {
  return Text;
}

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

#endif

// Sets the row's files up in the current folder, Folder, runs the binary
// there and compares everything the run can change.
void CheckRow(const Row &R, const std::string &Folder) {
  if (R.Input) {
    ASSERT_TRUE(WriteFile(R.InPath, *R.Input));
  }
  if (R.OldOutput) {
    ASSERT_TRUE(WriteFile(R.OutPath, *R.OldOutput));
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

  Result Got = RunBinary(R, Folder);
  EXPECT_EQ(Got.Status, R.Status);
  ExpectBytes("console text", ConsoleBytes(R.Console), Got.Out);
  ExpectBytes("standard error", "", Got.Err);
  if (R.Input)
    ExpectBytes("input file", *R.Input, ReadFile(R.InPath).value_or("(missing)"));
  std::error_code Error;
  if (!R.Output) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PathOf(R.OutPath), Error)))
        << R.OutPath << " must not exist";
  } else if (R.AtSizeLimit) {
    EXPECT_EQ(std::filesystem::file_size(PathOf(R.OutPath), Error), PaddedSize)
        << R.OutPath << " is not cut back to its old size";
    ExpectBytes("output file's first bytes", *R.Output,
                ReadFile(R.OutPath, R.Output->size()).value_or("(missing)"));
  } else if (std::optional<std::string> Bytes = ReadFile(R.OutPath)) {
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

INSTANTIATE_TEST_SUITE_P(Rows, Cheatlines, testing::ValuesIn(MakeRows()),
                         [](const testing::TestParamInfo<Row> &Info) { return Info.param.Name; });

} // namespace
