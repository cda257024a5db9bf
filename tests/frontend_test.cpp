/*
 * Checks input opening and ASCII-only case handling through separate tests that share no state.
 * The two text tests walk tables of rows, and a trace names the row in any failure.
 */
#include "frontend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

TEST(OpenDosInput, RefusesMissingFilesAndDirectories) {
  auto Input = std::make_unique<DosInput>();
  // One object takes all three refusals with no close between them.
  EXPECT_EQ(OpenDosInput(Input.get(), "/nonexistent/cheats.txt"), -1);
  EXPECT_EQ(OpenDosInput(Input.get(), "/"), -1);
  EXPECT_EQ(OpenDosInput(Input.get(), std::filesystem::temp_directory_path().string().c_str()), -1);
}

TEST(LowerAscii, LowersOnlyTheLettersAToZ) {
  struct Row {
    const char *Name;
    std::string Text;
    std::string Expected;
  };
  // '@' and '[' sit directly outside A to Z, so a range one too wide would change them.
  const Row Rows[] = {
      {"empty", "", ""},
      {"mixed case", "Game1", "game1"},
      {"whole alphabet", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
      {"lower case stays", "abcxyz", "abcxyz"},
      {"neighbours of the letters", "@[`{09_-", "@[`{09_-"},
      {"bytes from 0x80", "\x80\xC0\xC9\xDE\xFF", "\x80\xC0\xC9\xDE\xFF"},
      {"high byte between letters", "A\xC9Z", "a\xC9z"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::string Text = R.Text;
    // Works in place on the string's own terminated buffer, so the size of Text stays as it was.
    LowerAscii(Text.data());
    EXPECT_EQ(Text, R.Expected);
  }
}

TEST(SameNameIgnoringCase, IgnoresOnlyTheCaseOfAToZ) {
  struct Row {
    const char *A;
    const char *B;
    bool Same;
  };
  // '[' (0x5B) and '{' (0x7B) differ by 0x20, just as 'A' and 'a' do, so ignoring that bit
  // everywhere would wrongly match them.
  const Row Rows[] = {
      {"in.txt", "in.txt", true},
      {"IN.TXT", "in.txt", true},
      {"In.Txt", "iN.tXT", true},
      {"C:/Cheats/IN.TXT", "c:/cheats/in.txt", true},
      {"", "", true},
      {"in.txt", "in.txt2", false},
      {"in.txt2", "in.txt", false},
      {"in", "", false},
      {"", "in", false},
      {"in.txt", "out.txt", false},
      {"[", "{", false},
      {"@", "`", false},
      {"]", "}", false},
      {"\xC9", "\xE9", false},
      {"\xC9", "\xC9", true},
      {"a\xC9", "A\xC9", true},
      {"./in.txt", "in.txt", false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(R.A)) + " vs " +
                 ::testing::PrintToString(std::string(R.B)));
    EXPECT_EQ(SameNameIgnoringCase(R.A, R.B), R.Same);
  }
}

} // namespace
