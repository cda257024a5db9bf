#include "doswrite.h"
#include "listfile.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Whether another open of Path could take the run's lock right now.
bool CanLock(const std::string &Path) {
#ifdef _WIN32
  HANDLE File = CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(File, INVALID_HANDLE_VALUE);
  OVERLAPPED At{};
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  bool Locked =
      LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At) != 0;
  CloseHandle(File);
  return Locked;
#else
  int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(Fd, 0);
  bool Locked = flock(Fd, LOCK_EX | LOCK_NB) == 0;
  close(Fd);
  return Locked;
#endif
}

class ListFile : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTempFolder("dosfile_test.");
    ASSERT_FALSE(Dir.empty());
    Output = std::make_unique<DosOutput>();
  }
  void TearDown() override {
    std::error_code Error;
    std::filesystem::remove_all(Dir, Error);
  }
  // Opens Path as the front end does: held by the platform for the run, its
  // stream wrapped as the output.
  int Open(const char *Path) {
    std::FILE *File = OpenOutputFile(&Held, Path);
    if (!File)
      return -1;
    AttachDosOutput(Output.get(), File);
    return 0;
  }
  std::filesystem::path Dir;
  std::unique_ptr<DosOutput> Output;
  OutputFile Held{};
};

TEST_F(ListFile, AppendsAndCutsAnExistingFileBack) {
  const std::string Old = "old:0:1:02:000:x\r\nno line end\x1A";
  std::filesystem::path Path = Dir / "out.txt";
  WriteFile(Path, Old);
  // The output keeps the name to the end of the run.
  const std::string Name = Path.string();
  ASSERT_EQ(Open(Name.c_str()), 0);
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  EXPECT_EQ(ReadFile(Path), Old + "new\r\n");
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  ReleaseOutputFile(&Held);
  EXPECT_EQ(ReadFile(Path), Old);
}

TEST_F(ListFile, KeepsAnEmptyExistingFile) {
  std::filesystem::path Path = Dir / "empty.txt";
  WriteFile(Path, "");
  const std::string Name = Path.string();
  ASSERT_EQ(Open(Name.c_str()), 0);
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  ReleaseOutputFile(&Held);
  EXPECT_TRUE(std::filesystem::exists(Path));
  EXPECT_EQ(ReadFile(Path), "");
}

TEST_F(ListFile, RemovesAFileTheRunCreated) {
  std::filesystem::path Path = Dir / "new.txt";
  const std::string Name = Path.string();
  ASSERT_EQ(Open(Name.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(Path)) << "opening creates the file";
  EXPECT_EQ(WriteDosText(Output.get(), "line\n", 5), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  // Its size, not its bytes: on Windows the run's handle with DELETE access
  // bars an open that does not share deletion while the run holds the list.
  std::error_code Error;
  EXPECT_EQ(std::filesystem::file_size(Path, Error), 6u) << Error.message();
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  ReleaseOutputFile(&Held);
  EXPECT_FALSE(std::filesystem::exists(Path));
}

// A device, or on POSIX systems a named pipe, gets the bytes, but is neither
// locked nor cut back nor removed: what it got cannot be taken back, which is
// no failure.
TEST_F(ListFile, LeavesAStreamThatIsNoRegularFileAlone) {
#ifdef _WIN32
  const std::string Device = "NUL";
#else
  const std::string Device = "/dev/null";
#endif
  ASSERT_EQ(Open(Device.c_str()), 0);
  EXPECT_FALSE(Held.Regular);
  EXPECT_EQ(WriteDosText(Output.get(), "x\n", 2), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  ReleaseOutputFile(&Held);
#ifndef _WIN32
  std::filesystem::path Pipe = Dir / "pipe";
  ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0) << std::strerror(errno);
  int Reader = open(Pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Reader, 0) << std::strerror(errno);
  ASSERT_EQ(Open(Pipe.c_str()), 0);
  EXPECT_FALSE(Held.Regular);
  // Not locked: another holder takes the lock at once.
  int Other = open(Pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  close(Other);
  EXPECT_EQ(WriteDosText(Output.get(), "line\n", 5), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  ReleaseOutputFile(&Held);
  char Got[16];
  ssize_t Length = read(Reader, Got, sizeof Got);
  close(Reader);
  EXPECT_EQ(std::string(Got, Length > 0 ? static_cast<std::size_t>(Length) : 0), "line\r\n");
  std::error_code Error;
  EXPECT_TRUE(std::filesystem::is_fifo(Pipe, Error)) << "the pipe is gone";
#endif
}

TEST_F(ListFile, TellsTheSizeOfARegularFileOnly) {
  const std::string Bytes = "0123456789abcdef";
  std::filesystem::path Path = Dir / "in.txt";
  ASSERT_TRUE(WriteFile(Path, Bytes));
  std::FILE *In = OpenInputFile(Path.string().c_str());
  ASSERT_NE(In, nullptr);
  std::uint64_t Size = 0;
  EXPECT_TRUE(GetRegularFileSize(In, &Size));
  EXPECT_EQ(Size, Bytes.size());
  std::fclose(In);
#ifdef _WIN32
  const std::string Device = "NUL";
#else
  const std::string Device = "/dev/null";
#endif
  std::FILE *Other = OpenInputFile(Device.c_str());
  ASSERT_NE(Other, nullptr);
  EXPECT_FALSE(GetRegularFileSize(Other, &Size));
  std::fclose(Other);
}

TEST_F(ListFile, RefusesADirectory) {
  const std::string Folder = Dir.string();
  const std::string Missing = (Dir / "missing" / "out.txt").string();
  EXPECT_EQ(Open(Folder.c_str()), -1);
  EXPECT_EQ(Open(Missing.c_str()), -1);
}

TEST_F(ListFile, TellsTheSameFile) {
  std::filesystem::path Path = Dir / "in.txt";
  WriteFile(Path, "x\n");
  WriteFile(Dir / "second.txt", "x\n");
  std::error_code Error;
  std::filesystem::create_hard_link(Path, Dir / "hard.txt", Error);
  ASSERT_FALSE(Error) << Error.message();
  const std::string Name = Path.string();
  EXPECT_TRUE(IsSameFile(Name.c_str(), (Dir / "." / "in.txt").string().c_str()));
  EXPECT_TRUE(IsSameFile(Name.c_str(), (Dir / "hard.txt").string().c_str()));
  EXPECT_FALSE(IsSameFile(Name.c_str(), (Dir / "second.txt").string().c_str()))
      << "equal bytes, another file";
  EXPECT_FALSE(IsSameFile(Name.c_str(), (Dir / "other.txt").string().c_str()));
#ifdef _WIN32
  // Windows names ignore case, and take either slash.
  EXPECT_TRUE(IsSameFile(Name.c_str(), (Dir.string() + "/IN.TXT").c_str()));
#else
  std::filesystem::create_symlink(Path, Dir / "link.txt");
  EXPECT_TRUE(IsSameFile(Name.c_str(), (Dir / "link.txt").string().c_str()));
#endif
}

TEST_F(ListFile, IsLockedFromOpeningToRelease) {
  std::string Path = (Dir / "out.txt").string();
  ASSERT_TRUE(WriteFile(Path, "old\r\n"));
  ASSERT_TRUE(CanLock(Path));
  ASSERT_EQ(Open(Path.c_str()), 0);
  EXPECT_FALSE(CanLock(Path)) << "open";
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  EXPECT_FALSE(CanLock(Path)) << "closed, not yet released: the cut-back may still come";
  EXPECT_EQ(RollBackOutputFile(&Held), 0);
  EXPECT_FALSE(CanLock(Path)) << "cut back, not yet released";
  ReleaseOutputFile(&Held);
  EXPECT_TRUE(CanLock(Path)) << "released";
  EXPECT_EQ(ReadFile(Path), "old\r\n");
}

TEST_F(ListFile, CutsBackTheFileItHoldsNotTheName) {
  // The cut-back goes through the held file, not through the name: a file
  // put in the old one's place is left alone, and a created file that moved
  // away is emptied, not removed.
  struct Row {
    const char *Name;
    std::optional<std::string> Old; // none: the run creates the output
    std::string Moved;              // what the moved file holds after
  };
  const Row Rows[] = {
      {"existing output", std::string("old\r\n"), "old\r\n"},
      {"created output", std::nullopt, ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::filesystem::path Path = Dir / "out.txt";
    std::filesystem::remove(Path);
    std::filesystem::remove(Dir / "moved.txt");
    if (R.Old) {
      ASSERT_TRUE(WriteFile(Path, *R.Old));
    }
    const std::string Name = Path.string(); // the output keeps the name
    ASSERT_EQ(Open(Name.c_str()), 0);
    EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
    EXPECT_EQ(CloseDosOutput(Output.get()), 0);
    std::filesystem::rename(Path, Dir / "moved.txt");
    ASSERT_TRUE(WriteFile(Path, "someone else's\r\n"));
    EXPECT_EQ(RollBackOutputFile(&Held), 0);
    ReleaseOutputFile(&Held);
    EXPECT_EQ(ReadFile(Dir / "moved.txt"), R.Moved);
    EXPECT_EQ(ReadFile(Path), "someone else's\r\n");
  }
}

} // namespace
