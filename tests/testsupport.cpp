/*
 * Supplies what the tests share: the fixed example texts, random lists, files and folders on disk,
 * DOS inputs and outputs over streams, and the command lines that start a program. The random
 * lists draw on a generator that the caller owns, so its seed decides what a test sees.
 * MakeManyGamesList and PickGameNames take names from one table, which is why the picked names
 * mostly meet sections that exist. The part that depends on the system comes last, with the same
 * functions written once for Windows and once for the rest. Setup that fails is mostly reported as
 * a test failure without ending the test.
 */
#include "testsupport.h"
#include "kernels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "listfile.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include "runprogram.h"
#include "tempstream.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <limits>
#endif

// Looks only at the line feed and not at the byte before it, so Text should have bare line feeds:
// "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
std::string ToDos(const std::string &Text) {
  std::string Result;
  for (char C : Text) {
    if (C == '\n')
      Result += '\r';
    Result += C;
  }
  return Result;
}

const char ExampleListLf[] = "# Sample cheat list\n"
                             "[other:Other game]\n"
                             "Lives=40A0:05:00:0:Infinite lives\n"
                             "[game1:Game one]\n"
                             "Lives=4E0E:05:00:0:Infinite lives\n"
                             "Time=4D9C:0:03:4:Timer stop\n"
                             "Score=4E80:12AB:00:1:Big score:Use at start\n"
                             "Dots=4E09:00:00:10:Watch dots\n";

// The Score entry makes two lines, because its value 12AB has two bytes: 12 goes to 4E80 and AB to
// the next address, 4E81, marked (1/2) and (2/2).
const char ExampleCodeLines[] = "game1:0:4E0E:05:000:Infinite lives\r\n"
                                "game1:0:4D9C:03:040:Timer stop\r\n"
                                "game1:0:4E80:12:000:Big score (1/2):Use at start\r\n"
                                "game1:0:4E81:AB:500:Big score (2/2):Use at start\r\n"
                                "game1:0:4E09:00:998:Watch dots\r\n"
                                "\r\n";

std::string Repeat(char C, std::size_t Count) {
  return std::string(Count, C);
}

std::string RepeatText(const std::string &Text, std::size_t Count) {
  std::string Result;
  for (std::size_t I = 0; I < Count; I++)
    Result += Text;
  return Result;
}

// Binary mode keeps Windows from turning each line feed into CR LF. When the file cannot be opened
// the write does nothing and the result is false.
bool WriteFile(const std::filesystem::path &Path, const std::string &Bytes) {
  std::ofstream File(Path, std::ios::binary);
  File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(File);
}

std::optional<std::string> ReadFile(const std::filesystem::path &Path, std::size_t Limit) {
  std::ifstream File(Path, std::ios::binary);
  if (!File)
    return std::nullopt;
  if (Limit == std::string::npos)
    return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  // A file shorter than Limit makes read fail, but gcount still tells how much arrived: with a
  // limit of 10, a file of 4 bytes gives a string of 4.
  std::string Bytes(Limit, '\0');
  File.read(Bytes.data(), static_cast<std::streamsize>(Limit));
  Bytes.resize(static_cast<std::size_t>(File.gcount()));
  return Bytes;
}

// create_directory returns false for a folder that already exists, so the one returned is new and
// belongs to the caller alone; another suffix is tried up to 100 times.
std::filesystem::path MakeTempFolder(const std::string &Prefix) {
  const std::filesystem::path Base = std::filesystem::temp_directory_path();
  std::random_device Seed;
  std::mt19937_64 Random(Seed());
  for (int Attempt = 0; Attempt < 100; Attempt++) {
    // Room for the 16 hex digits of a 64-bit number and the closing null.
    char Suffix[20];
    std::snprintf(Suffix, sizeof Suffix, "%016llx", static_cast<unsigned long long>(Random()));
    std::filesystem::path Folder = Base / (Prefix + Suffix);
    std::error_code Error;
    if (std::filesystem::create_directory(Folder, Error))
      return Folder;
  }
  ADD_FAILURE() << "cannot make a folder in " << Base.string();
  return {};
}

DiskInput OpenDiskInput(const std::string &Raw) {
  // The input lives on the heap, so its address stays the same when the DiskInput is returned or
  // moved.
  DiskInput Disk{MakeTempFolder("cheatlines-disk"), std::make_unique<DosInput>()};
  std::filesystem::path List = Disk.Folder / "list.txt";
  EXPECT_TRUE(WriteFile(List, Raw));
  std::FILE *File = OpenInputFile(List.string().c_str());
  EXPECT_NE(File, nullptr);
  AttachDosInput(Disk.Input.get(), File, ActiveDosKernel());
  return Disk;
}

void CloseDiskInput(DiskInput *Disk) {
  // Closed before the folder is removed, because Windows may refuse to delete a file that is still
  // open. An error in the removal is dropped and does not fail the test.
  if (Disk->Input->File != nullptr)
    CloseDosInput(Disk->Input.get());
  std::error_code Error;
  std::filesystem::remove_all(Disk->Folder, Error);
}

namespace {

// The names of MakeManyGamesList's sections.
const char *const ManyGames[] = {
    "game1", "g2", "other", "game", "game12", "a b", "-dash", "\xC3\xBC", "longgamename17ch",
    "Caps"};

std::string RandomEntry(std::mt19937 *Random) {
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  auto Hex = [&] {
    // Mostly fields that a number reader can trip over: a sign, a prefix, nine digits where 32
    // bits hold eight, letters beyond F, nothing at all and a leading space.
    const char *const Shapes[] = {"0", "1F", "-1", "0x10", "FFFFFFFFF", "zz", "", " 7"};
    return std::string(Shapes[Pick(8)]);
  };
  // Four cases in ten are special lines; the other six make an entry with all its fields.
  switch (Pick(10)) {
  case 0:
    return "# comment";
  case 1:
    return "";
  case 2:
    return "K=" + Hex() + ":" + Hex(); // too few fields
  case 3:
    return "=K=1:2::3:4:a=b:c"; // a leading =, an empty field
  default:
    return "K" + std::to_string(Pick(100)) + "=" + Hex() + ":" + Hex() + ":" + Hex() + ":" +
           std::to_string(Pick(32)) + ":name " + std::to_string(Pick(1000)) +
           (Pick(3) == 0 ? ":extra" : "");
  }
}

} // namespace

std::string MakeManyGamesList(std::mt19937 *Random) {
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  // Chosen once for the list; End then gives about one line in eight the other kind of ending, so
  // a list is seldom uniform.
  bool Dos = Pick(2) == 0;
  auto End = [&] {
    return Pick(8) == 0 ? std::string(Dos ? "\n" : "\r\n") : (Dos ? "\r\n" : "\n");
  };
  std::string List = Pick(10) == 0 ? "\xEF\xBB\xBF" : "";
  List += "K=1:2:3:0:before any section" + End();
  // Between 2 and 11 sections, with names drawn independently, so a game often has several
  // sections apart from each other.
  std::size_t Sections = 2 + Pick(10);
  for (std::size_t Section = 0; Section < Sections; Section++) {
    std::string Name = ManyGames[Pick(sizeof ManyGames / sizeof ManyGames[0])];
    switch (Pick(12)) {
    case 0:
      List += "[" + Name + End(); // no colon: the name takes the line end
      break;
    case 1:
      List += "[::" + Name + ":x]" + End();
      break;
    case 2:
      // The length 2 is needed: built from the bare literal, the string would end at the NUL and
      // lose the '['.
      List += std::string("\0[", 2) + Name + ":x]" + End(); // hidden by a NUL
      break;
    case 3:
      List += "\r[" + Name + ":x]" + End(); // the CR is dropped
      break;
    // The text "K=1:2:3:0:" has 10 bytes, so MaxPiece - 10 filler bytes complete the first piece
    // and the '[' opens the second.
    case 4:
      // A long line whose second piece is a header.
      List += "K=1:2:3:0:" + std::string(MaxPiece - 10, 'd') + "[" + Name + ":x]" + End();
      break;
    default:
      List += "[" + Name + ":Game " + std::to_string(Section) + "]" + End();
    }
    std::size_t Entries = Pick(7);
    for (std::size_t Entry = 0; Entry < Entries; Entry++) {
      std::string Line = RandomEntry(Random);
      // Brings the line to one byte below, at or above a whole number of pieces: a line of 20
      // bytes gets MaxPiece - 21 to MaxPiece - 19 more and ends at MaxPiece - 1, MaxPiece or
      // MaxPiece + 1.
      if (Pick(15) == 0)
        Line += std::string(MaxPiece + Pick(3) - 1 - Line.size() % MaxPiece, 'e');
      // The + 1 lets the CR land after the last byte too, and keeps Pick from dividing by zero
      // when the line is empty.
      if (Pick(20) == 0)
        Line.insert(Pick(Line.size() + 1), "\r");
      List += Line + End();
    }
  }
  // Ctrl-Z marks the end of a DOS text, so it may cut the list anywhere, even inside a header or
  // before the first byte.
  if (Pick(6) == 0)
    List.insert(Pick(List.size() + 1), "\x1A");
  if (Pick(4) == 0)
    List += "K=1:2:3:0:last line without its end";
  return List;
}

std::vector<std::string> PickGameNames(std::mt19937 *Random) {
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  std::vector<std::string> Names;
  std::size_t Count = 1 + Pick(5);
  for (std::size_t Index = 0; Index < Count; Index++) {
    std::string Name =
        Pick(6) == 0 ? "nosuch" : ManyGames[Pick(sizeof ManyGames / sizeof ManyGames[0])];
    // Changes ASCII letters only; the bytes of a name outside ASCII stay as they are.
    if (Pick(4) == 0)
      for (char &C : Name)
        C = C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
    Names.push_back(Name);
    if (Pick(5) == 0)
      Names.push_back(Name);
  }
  return Names;
}

std::string MakeRawDosList(std::mt19937 *Random, std::size_t Size) {
  std::string Raw;
  while (Raw.size() < Size) {
    std::size_t Kind = (*Random)() % 8;
    // One line in eight has the length of six full raw pieces, one in eight has up to 4,999 bytes
    // and the others have fewer than 60.
    std::size_t Length = Kind == 0 ? 6 * MaxPieceRaw : (*Random)() % (Kind == 1 ? 5000 : 60);
    for (std::size_t Byte = 0; Byte < Length; Byte++) {
      // One byte in sixteen is a carriage return, and in lines of kind 2 another one in sixteen is
      // a line feed; the rest are letters from 'b' to 'p'.
      std::uint32_t Roll = (*Random)() % 16;
      Raw += Roll == 0 ? '\r' : Roll == 1 && Kind == 2 ? '\n' : static_cast<char>('a' + Roll);
    }
    const char *Ends[] = {"\n", "\r\n", "\r\x1A\n", "\r\r\n"};
    Raw += Ends[(*Random)() % 4];
  }
  return Raw;
}

const char *ToolEmulator() {
  return CHEATLINES_EMULATOR;
}

std::optional<Command> ToolCommand(const std::string &Binary, std::vector<std::string> Argv) {
  const std::string Emulator = ToolEmulator();
  if (Emulator.empty())
    return Command{Binary, std::move(Argv)};
  // qemu-user takes the guest's argument 0 from -0, and always passes one.
  if (Argv.empty())
    return std::nullopt;
  // For Argv {"tool", "game1"} this gives the emulator, -0, tool, Binary, game1: the program sees
  // "tool" as its argument 0 although Binary is the file that runs.
  std::vector<std::string> Words = {Emulator, "-0", Argv[0], Binary};
  Words.insert(Words.end(), Argv.begin() + 1, Argv.end());
  return Command{Emulator, std::move(Words)};
}

// Takes a reference that is not const, both because the vector needs writable pointers and because
// a temporary, whose strings would be gone at once, cannot be passed.
std::vector<char *> ExecArgv(std::vector<std::string> &Words) {
  std::vector<char *> Argv;
  for (std::string &Word : Words)
    Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  return Argv;
}

#ifdef _WIN32

bool SetLength(HANDLE File, std::uint64_t Length) {
  FILE_END_OF_FILE_INFO End;
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(Length);
  return SetFileInformationByHandle(File, FileEndOfFileInfo, &End, sizeof End) != 0;
}

std::uint64_t PadToSizeLimit(const std::string &Name, std::uint64_t Gap) {
  HANDLE File = CreateFileW(Widen(Name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return 0;
  DWORD Returned = 0;
  std::uint64_t Low = 0;
  std::uint64_t High = INT64_MAX;
  // Made sparse before any length is tried, so that the huge lengths below do not claim disk
  // space. If the file system refuses, Low stays 0 and so does the result.
  if (DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr)) {
    while (Low < High) {
      // Rounds up so that the search ends: with Low 4 and High 5 it tries 5, while rounding down
      // would try 4 again and again.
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

std::unique_ptr<DosInput> OpenMemoryInput(const std::string &Raw) {
  auto Input = std::make_unique<DosInput>();
  std::FILE *File = OpenTemporaryStream(TemporaryReadWrite);
  EXPECT_NE(File, nullptr);
  if (File) {
    EXPECT_EQ(std::fwrite(Raw.data(), 1, Raw.size(), File), Raw.size());
    // C requires a seek between writing and reading on one stream, and this one also goes back to
    // the first byte.
    EXPECT_EQ(std::fseek(File, 0, SEEK_SET), 0);
  }
  AttachDosInput(Input.get(), File, ActiveDosKernel());
  return Input;
}

DosOutput *OpenMemoryOutput(MemoryOutput *Memory) {
  std::FILE *File = OpenTemporaryStream(TemporaryReadWrite);
  EXPECT_NE(File, nullptr);
  Memory->Output = std::make_unique<DosOutput>();
  AttachDosOutput(Memory->Output.get(), File);
  return Memory->Output.get();
}

std::string CloseMemoryOutput(MemoryOutput *Memory) {
  // A second descriptor keeps the file, and its bytes, past the close.
  int Kept = _dup(_fileno(Memory->Output->File));
  EXPECT_GE(Kept, 0);
  EXPECT_EQ(CloseDosOutput(Memory->Output.get()), 0);
  std::string Result;
  if (Kept < 0)
    return Result;
  // The copy shares its position with the closed stream, which stood after the bytes written, so
  // it must go back to the start.
  EXPECT_EQ(_lseeki64(Kept, 0, SEEK_SET), 0);
  char Block[1 << 16];
  int Length;
  while ((Length = _read(Kept, Block, sizeof Block)) > 0)
    Result.append(Block, static_cast<std::size_t>(Length));
  // The loop ends at 0 for the end of the file and at -1 for an error; only this check tells them
  // apart.
  EXPECT_EQ(Length, 0) << "reading the output back failed";
  _close(Kept);
  Memory->Size = Result.size();
  return Result;
}

// The runtime believes these streams; the system refuses the access that the
// handle lacks, as it refuses it on any file.
std::FILE *OpenUnreadableStream() {
  return OpenTemporaryStream(TemporaryWriteOnly);
}

std::FILE *OpenUnwritableStream() {
  return OpenTemporaryStream(TemporaryReadOnly);
}

#else

std::uint64_t PadToSizeLimit(const std::string &Name, std::uint64_t Gap) {
  int Fd = open(Name.c_str(), O_RDWR | O_CLOEXEC);
  if (Fd < 0)
    return 0;
  // Linux files are sparse: the gap costs no disk space. The search stays
  // within off_t, so that no length it tries wraps round.
  std::uint64_t Low = 0;
  std::uint64_t High = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Low is the largest length accepted so far and High the largest still possible. Middle is above
  // Low, so each success makes the file longer than the last, until the final call takes off Gap.
  while (Low < High) {
    std::uint64_t Middle = Low + (High - Low + 1) / 2;
    if (ftruncate(Fd, static_cast<off_t>(Middle)) == 0)
      Low = Middle;
    else
      High = Middle - 1;
  }
  // Low > Gap is tested first, so the unsigned subtraction cannot wrap round. A limit of 1000 and
  // a gap of 10 give 990.
  bool Padded = Low > Gap && ftruncate(Fd, static_cast<off_t>(Low - Gap)) == 0;
  close(Fd);
  return Padded ? Low - Gap : 0;
}

std::unique_ptr<DosInput> OpenMemoryInput(const std::string &Raw) {
  // The stream reads the bytes of Raw in place. Casting away const is harmless, as mode "rb" does
  // not write; /dev/null stands in for an empty Raw because it ends at once.
  auto Input = std::make_unique<DosInput>();
  // A memory stream cannot be empty.
  std::FILE *File = Raw.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<char *>(Raw.data()), Raw.size(), "rb");
  EXPECT_NE(File, nullptr);
  AttachDosInput(Input.get(), File, ActiveDosKernel());
  return Input;
}

DosOutput *OpenMemoryOutput(MemoryOutput *Memory) {
  // The stream keeps both addresses and updates the fields when it is flushed or closed, so Memory
  // must not move before CloseMemoryOutput.
  std::FILE *File = open_memstream(&Memory->Buffer, &Memory->Size);
  EXPECT_NE(File, nullptr);
  Memory->Output = std::make_unique<DosOutput>();
  AttachDosOutput(Memory->Output.get(), File);
  return Memory->Output.get();
}

std::string CloseMemoryOutput(MemoryOutput *Memory) {
  // Closing comes first, since Buffer and Size are settled only then. The copy goes by Size, so
  // NUL bytes in the output are kept.
  EXPECT_EQ(CloseDosOutput(Memory->Output.get()), 0);
  std::string Result(Memory->Buffer, Memory->Size);
  // The memory stream allocates its buffer with malloc and leaves freeing it to the caller.
  std::free(Memory->Buffer);
  Memory->Buffer = nullptr;
  return Result;
}

std::FILE *OpenUnreadableStream() {
  return std::fopen("/proc/self/mem", "rb");
}

std::FILE *OpenUnwritableStream() {
  // Opening succeeds, and since the stream buffers, the error may show only when it is flushed or
  // closed.
  return std::fopen("/dev/full", "w");
}

#endif
