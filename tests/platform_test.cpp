// The system's part of the file layer as a run meets it: the output's lock
// and the cut-back through the held file.

#include "doswrite.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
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
  // The probe asks for one byte at offset 0x7FFFFFFFFFFFFFFE, far past any text; LockFileEx allows
  // a range beyond the end of the file. It meets the run's lock only if that lock covers the same
  // byte.
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  bool Locked =
      LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At) != 0;
  CloseHandle(File);
  return Locked;
#else
  int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(Fd, 0);
  // flock ties the lock to the open file, not to the process, so this second open conflicts with
  // the run's own even within one process. LOCK_NB makes a held lock an answer instead of a hang.
  bool Locked = flock(Fd, LOCK_EX | LOCK_NB) == 0;
  close(Fd);
  return Locked;
#endif
}

class HeldOutput : public testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTempFolder("cheatlines-platform-");
    ASSERT_FALSE(Dir.empty());
    Output = std::make_unique<DosOutput>();
  }
  void TearDown() override {
    std::error_code Error;
    std::filesystem::remove_all(Dir, Error);
  }
  std::filesystem::path Dir;
  std::unique_ptr<DosOutput> Output;
};

TEST_F(HeldOutput, IsLockedFromOpeningToRelease) {
  std::string Path = (Dir / "out.txt").string();
  ASSERT_TRUE(WriteFile(Path, "old\r\n"));
  // The starting point: without it, a refusal further down could come from something other than
  // the run.
  ASSERT_TRUE(CanLock(Path));
  ASSERT_EQ(OpenDosOutput(Output.get(), Path.c_str()), 0);
  EXPECT_FALSE(CanLock(Path)) << "open";
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  // The lock has to outlast the stream, since RestoreDosOutput still changes the file after
  // CloseDosOutput.
  EXPECT_FALSE(CanLock(Path)) << "closed, not yet released: the cut-back may still come";
  EXPECT_EQ(RestoreDosOutput(Output.get()), 0);
  EXPECT_FALSE(CanLock(Path)) << "cut back, not yet released";
  EXPECT_EQ(ReleaseDosOutput(Output.get()), 0);
  EXPECT_TRUE(CanLock(Path)) << "released";
  EXPECT_EQ(ReadFile(Path), "old\r\n");
}

TEST_F(HeldOutput, KeepsTheFileItOpenedWhenTheNameMovesOn) {
  // The cut-back goes through the held file, not through the name: a file
  // put in the old one's place is left alone.
  std::filesystem::path Path = Dir / "out.txt";
  ASSERT_TRUE(WriteFile(Path, "old\r\n"));
  ASSERT_EQ(OpenDosOutput(Output.get(), Path.string().c_str()), 0);
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  // The file is still held here, so on Windows this rename works only if the holder shares delete
  // access.
  std::filesystem::rename(Path, Dir / "moved.txt");
  ASSERT_TRUE(WriteFile(Path, "someone else's\r\n"));
  EXPECT_EQ(RestoreDosOutput(Output.get()), 0);
  EXPECT_EQ(ReleaseDosOutput(Output.get()), 0);
  // The moved file went from 5 bytes to 10 with "new\r\n" and is back at 5.
  EXPECT_EQ(ReadFile(Dir / "moved.txt"), "old\r\n");
  EXPECT_EQ(ReadFile(Path), "someone else's\r\n");
}

// A created file began at length 0, so cutting it back leaves it empty. Removing it goes by name,
// and the name now leads to a different file, which has to survive.
TEST_F(HeldOutput, RemovesACreatedFileOnlyWhileTheNameLeadsToIt) {
  std::filesystem::path Path = Dir / "new.txt";
  ASSERT_EQ(OpenDosOutput(Output.get(), Path.string().c_str()), 0);
  EXPECT_EQ(WriteDosText(Output.get(), "new\n", 4), 0);
  EXPECT_EQ(CloseDosOutput(Output.get()), 0);
  std::filesystem::rename(Path, Dir / "moved.txt");
  ASSERT_TRUE(WriteFile(Path, "someone else's\r\n"));
  EXPECT_EQ(RestoreDosOutput(Output.get()), 0);
  EXPECT_EQ(ReleaseDosOutput(Output.get()), 0);
  EXPECT_EQ(ReadFile(Path), "someone else's\r\n");
  EXPECT_EQ(ReadFile(Dir / "moved.txt"), "") << "the created file is emptied, not removed";
}

} // namespace
