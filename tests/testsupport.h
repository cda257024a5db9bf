#ifndef CHEATLINES_TESTSUPPORT_H
#define CHEATLINES_TESTSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dosread.h"
#include "doswrite.h"

// Text with every line feed stored as CR LF, as an output list holds it.
// Made apart from the file layer, so that it can check it.
std::string ToDos(const std::string &Text);

// Arrays, not strings, so that other files' constants can be made from them
// before main.

// The whole-run example, with bare line feeds: a comment, a foreign section,
// then four entries of game1 that make five code lines.
extern const char ExampleListLf[];

// The code lines that the example appends for game1, CR LF and the closing
// empty line included.
extern const char ExampleCodeLines[];

// Count times the byte C.
std::string Repeat(char C, std::size_t Count);

// Count copies of Text, one after the other.
std::string RepeatText(const std::string &Text, std::size_t Count);

// A new folder under the system's temporary folder, named Prefix and a random
// suffix. Empty, with a test failure, when none can be made.
std::filesystem::path MakeTempFolder(const std::string &Prefix);

// Replaces the file at Path with Bytes; returns whether all were written.
bool WriteFile(const std::filesystem::path &Path, const std::string &Bytes);

// Raw as a list on disk, open for reading as the programs open their input,
// in its own temporary folder, which closing removes: for the reading at
// offsets that files allow and memory streams do not.
struct DiskInput {
  std::filesystem::path Folder;
  std::unique_ptr<DosInput> Input;
};
DiskInput OpenDiskInput(const std::string &Raw);
void CloseDiskInput(DiskInput *Disk);

// At least Size bytes of lines of every length, a few of several pieces'
// length among them, with carriage returns close together: the bytes after
// them are data, line feeds and Ctrl-Z included, so that a reader that cuts
// its input into blocks must leave a piece room enough.
std::string MakeRawDosList(std::mt19937 *Random, std::size_t Size);

// A random list of several games for the conversions of many games: the
// sections of a game spread over it, names that are the same but for case
// or that hide behind a NUL, a byte-order mark or a missing colon, entries
// of many shapes, lines of several pieces whose later pieces begin with '[',
// carriage returns anywhere, LF and CR LF line ends, sometimes a Ctrl-Z.
std::string MakeManyGamesList(std::mt19937 *Random);

// Game names as a user might type them for MakeManyGamesList's lists: those
// of its sections, some in capitals, some repeated, some that no section
// has; in the form given (the run lowers them).
std::vector<std::string> PickGameNames(std::mt19937 *Random);

// The first Limit bytes of the file at Path, or all of them; none when it
// cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path &Path,
                                    std::size_t Limit = std::string::npos);

// Makes the file Name end Gap bytes below the largest length that its file
// system takes, keeping its first bytes; sparse, so that the gap costs no
// disk space. Returns the new length, or 0.
std::uint64_t PadToSizeLimit(const std::string &Name, std::uint64_t Gap);

// How a test starts a program: the file to execute and the argument vector
// it is given, argument 0 included.
struct Command {
  std::string Program;
  std::vector<std::string> Argv;
};

// The emulator through which the tests start the tool (a cross build run
// under qemu-user), or empty when they start it directly.
const char *ToolEmulator();

// The command that starts Binary with Argv as its argument vector: Binary
// itself, or the emulator told to run Binary with Argv. None when the
// emulator cannot hand Binary that vector (one without an argument 0).
std::optional<Command> ToolCommand(const std::string &Binary, std::vector<std::string> Argv);

// Argv of Words as execve takes it, ending in a null pointer; the pointers
// point into Words, which must outlive them and stay unchanged.
std::vector<char *> ExecArgv(std::vector<std::string> &Words);

// An input that reads Raw, which must outlive it, from a memory stream (on
// Windows, which has none, from a temporary file).
std::unique_ptr<DosInput> OpenMemoryInput(const std::string &Raw);

// An output onto a memory buffer that grows as it is written (on Windows, onto
// a temporary file; Buffer stays null there).
struct MemoryOutput {
  char *Buffer = nullptr;
  std::size_t Size = 0;
  std::unique_ptr<DosOutput> Output;
};

// Opens Memory->Output on a new memory stream and returns it.
DosOutput *OpenMemoryOutput(MemoryOutput *Memory);

// Closes the output, expecting every write to have succeeded, and returns the
// bytes it wrote.
std::string CloseMemoryOutput(MemoryOutput *Memory);

// A stream on which every read fails: on Linux /proc/self/mem, whose first
// page is never mapped; on Windows a file whose handle lacks read access.
std::FILE *OpenUnreadableStream();

// A stream on which every write fails: on Linux the full device /dev/full; on
// Windows a file whose handle lacks write access.
std::FILE *OpenUnwritableStream();

#endif
