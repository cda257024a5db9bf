// The open of the output where the lock step answers otherwise than the
// system would: a lock that fails, and a name that is moved away after every
// lock taken. Built with lock_seam.cpp, which stands in for the library's
// lock step (lock_seam.h).

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "listfile.h"
#include "lock_seam.h"
#include "testsupport.h"

namespace {

bool LockRefused(const char *, bool) {
  return false;
}

int MovedAway = 0;

bool MovedAfterLock(const char *Path, bool Locked) {
  std::error_code Error;
  std::filesystem::rename(Path, std::string(Path) + ".moved" + std::to_string(MovedAway++), Error);
  return Locked;
}

TEST(OutputLock, GivesUpWhenTheLockFailsOrTheNameKeepsMoving) {
  const std::filesystem::path Dir = MakeTempFolder("outputlock_test.");
  ASSERT_FALSE(Dir.empty());
  struct Row {
    const char *Name;
    bool (*Hook)(const char *, bool);
    std::optional<std::string> Old;   // none: the run creates the output
    std::optional<std::string> After; // at the name; none: nothing there
  };
  // A new list whose lock failed stays, empty: a run that did get the lock
  // may be appending to it.
  const Row Rows[] = {
      {"lock fails, new list", LockRefused, std::nullopt, std::string()},
      {"lock fails, old list", LockRefused, std::string("old\r\n"), std::string("old\r\n")},
      {"name moves after every lock, new list", MovedAfterLock, std::nullopt, std::nullopt},
      {"name moves after every lock, old list", MovedAfterLock, std::string("old\r\n"),
       std::nullopt},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::filesystem::path Path = Dir / "out.txt";
    std::filesystem::remove(Path);
    if (R.Old) {
      ASSERT_TRUE(WriteFile(Path, *R.Old));
    }
    MovedAway = 0;
    const std::string Name = Path.string();
    OutputFile Held{};
    LockVerdict = R.Hook;
    std::FILE *Opened = OpenOutputFile(&Held, Name.c_str());
    LockVerdict = nullptr;
    EXPECT_EQ(Opened, nullptr);
    EXPECT_EQ(ReadFile(Path), R.After);
    if (R.Hook == MovedAfterLock) {
      // Every try took the lock and found the name gone, up to the last.
      EXPECT_EQ(MovedAway, 101);
      for (int Moved = 0; Moved < MovedAway; Moved++) {
        std::filesystem::path Away = Name + ".moved" + std::to_string(Moved);
        EXPECT_EQ(ReadFile(Away), Moved == 0 && R.Old ? *R.Old : "") << Away;
        std::filesystem::remove(Away);
      }
    }
  }
  std::error_code Error;
  std::filesystem::remove_all(Dir, Error);
}

} // namespace
