#include "gamelist.h"
#include "kernels.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cheatlist.h"
#include "convert.h"
#include "testsupport.h"

namespace {

using Capital = std::pair<std::string, std::int64_t>;

struct ListCase {
  const char *Name;
  std::string Raw;
  std::vector<std::string> Names;
  std::vector<Capital> Capitals;
};

GameList ListOf(const std::string &Raw, ListResult *Result) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  GameList List;
  *Result = ListGames(Input.get(), &List);
  CloseDosInput(Input.get());
  return List;
}

std::vector<Capital> CapitalsOf(const GameList &List) {
  std::vector<Capital> Found;
  for (const CapitalSection &Section : List.Capitals)
    Found.emplace_back(Section.Name, Section.Line);
  return Found;
}

// A header piece of '[' and 2,046 more bytes: the header's line goes on in
// the next piece.
const std::string Split = "[" + std::string(2046, 'n');

TEST(ListGames, NamesAsTheHeaderRuleReadsThem) {
  // clang-format off
  const std::vector<ListCase> Cases = {
      {"Empty", "", {}, {}},
      {"EntriesBeforeAnyHeader", "A=1:1:0:0:x\n", {}, {}},
      {"RepeatedSectionsOnceInFirstOrder", "[b:x]\n[a:x]\n[b:y]\n[c:z]\n[a:w]\n", {"b", "a", "c"}, {}},
      {"LeadingColonsSkipped", "[::a:x]\n[:::b:x:y]\n", {"a", "b"}, {}},
      {"SpacesKept", "[ a b :x]\n[two words:y]\n", {" a b ", "two words"}, {}},
      {"CrLf", "[a:x]\r\nK=1:1:0:0:d\r\n[b:y]\r\n", {"a", "b"}, {}},
      {"ByteAfterCrIsData", "[a\r\rb:x]\r\n", {"a\rb"}, {}},
      {"CtrlZEndsTheList", "[a:x]\n\x1A[b:x]\n", {"a"}, {}},
      {"CtrlZAfterCrIsData", "[a\r\x1A:x]\n", {"a\x1A"}, {}},
      {"WithoutColonTheLineFeedIsInTheName", "[a]\n[b:x]\n[c]\r\n", {"b"}, {}},
      // The last line has no line feed to take, so that name is selectable.
      {"WithoutColonOnALastLineWithoutLineEnd", "[a]\n[b]", {"b]"}, {}},
      {"EmptyNamesLeftOut", "[::\n[:\n[\n" + std::string("[") + std::string(2046, ':') + "\n[::",
       {}, {}},
      // The piece holds no colon and no line feed: its whole text is the name.
      {"HeaderSplitAcrossPieces", Split + ":x]\n[b:x]\n", {std::string(2046, 'n'), "b"}, {}},
      {"PieceOfALongLineIsAHeader", Split + "[c:x]\n", {std::string(2046, 'n'), "c"}, {}},
      {"LongLineIsOneLine", "K=" + std::string(5000, 'x') + "\n[Big:x]\n", {}, {{"Big", 2}}},
      {"CapitalsWarnedForEachSection", "[Moon:x]\n[moon:y]\n\n[Moon:z]\n[mOON:q]\n", {"moon"},
       {{"Moon", 1}, {"Moon", 4}, {"mOON", 5}}},
      {"CapitalsCountCrLfLines", "# c\r\n\r\n[::Zed:x]\r\n", {}, {{"Zed", 3}}},
      // A name with a capital and a line feed is a header without a colon.
      {"CapitalWithoutColonNotWarned", "[Moon]\n", {}, {}},
      {"BytesAboveAsciiKept", "[\xC3\xA9t\xC3\xA9:x]\n[\xC9:y]\n[\xFF:z]\n",
       {"\xC3\xA9t\xC3\xA9", "\xC9", "\xFF"}, {}},
      {"NulEndsTheName", std::string("[ab\0cd:x]\n[\0e:y]\n[Up\0:z]\n", 22), {"ab"}, {{"Up", 3}}},
      {"NulLineStillCounts", std::string("x\0y\n[Big:x]\n", 12), {}, {{"Big", 2}}},
  };
  // clang-format on
  for (const ListCase &Case : Cases) {
    ListResult Result = ListReadFailed;
    GameList List = ListOf(Case.Raw, &Result);
    EXPECT_EQ(Result, ListDone) << Case.Name;
    EXPECT_EQ(List.Names, Case.Names) << Case.Name;
    EXPECT_EQ(CapitalsOf(List), Case.Capitals) << Case.Name;
  }
}

TEST(ListGames, ReadErrorIsReported) {
  DosInput Input;
  std::FILE *File = OpenUnreadableStream();
  ASSERT_NE(File, nullptr);
  AttachDosInput(&Input, File, ActiveDosKernel());
  GameList List;
  EXPECT_EQ(ListGames(&Input, &List), ListReadFailed);
  CloseDosInput(&Input);
}

// A list made of random sections, with what the converter must make of it.
struct MadeList {
  std::string Raw;
  // The selectable names in the order of first appearance, each with the ids
  // of its sections' entries in file order.
  std::vector<std::pair<std::string, std::vector<int>>> Games;
  std::vector<Capital> Capitals;
};

MadeList MakeList(unsigned Seed) {
  const std::vector<std::string> Pool = {"alpha", "beta gamma",  "Moon", "moon",
                                         "x",     "caf\xC3\xA9", "b]",   "Zed"};
  std::mt19937 Random(Seed);
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>(Random() % Count); };
  MadeList Made;
  std::int64_t Line = 1;
  int Id = 0;
  // The game that the current section selects, or none.
  std::vector<int> *Current = nullptr;
  auto End = [&] {
    Made.Raw += Pick(2) ? "\r\n" : "\n";
    Line++;
  };
  for (std::size_t Section = 0, Count = 3 + Pick(12); Section < Count; Section++) {
    const std::string &Name = Pool[Pick(Pool.size())];
    std::size_t Form = Pick(5);
    bool Capitals = Name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    Current = nullptr;
    if (Form == 3) {
      Made.Raw += "[" + Name + "]"; // no colon: selects nothing
    } else if (Form == 4) {
      Made.Raw += "[" + std::string(2046, ':'); // no name: ends the section
    } else {
      Made.Raw += (Form == 0 ? "[" : "[::") + Name + ":Title " + std::to_string(Section) + "]";
      if (Capitals) {
        Made.Capitals.emplace_back(Name, Line);
      } else {
        auto Found = Made.Games.begin();
        while (Found != Made.Games.end() && Found->first != Name)
          Found++;
        if (Found == Made.Games.end())
          Found = Made.Games.insert(Found, {Name, {}});
        Current = &Found->second;
      }
    }
    End();
    for (std::size_t Entry = 0, Entries = Pick(5); Entry < Entries; Entry++) {
      if (Pick(4) == 0) {
        Made.Raw += "# comment";
        End();
      }
      Made.Raw += "K=" + std::to_string(100 + Id) + ":01:00:0:e" + std::to_string(Id);
      if (Current)
        Current->push_back(Id);
      Id++;
      End();
    }
  }
  return Made;
}

// The ids in the descriptions of the code lines that converting Raw for
// GameName gives.
std::vector<int> ConvertedIds(const std::string &Raw, const std::string &GameName) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  std::int64_t Count = 0;
  EXPECT_EQ(ConvertCheats(Input.get(), Output, GameName.c_str(), &Count), ConvertDone);
  CloseDosInput(Input.get());
  std::string Lines = CloseMemoryOutput(&Memory);
  std::vector<int> Ids;
  for (std::size_t At = 0; (At = Lines.find(":e", At)) != std::string::npos; At += 2)
    Ids.push_back(std::stoi(Lines.substr(At + 2)));
  EXPECT_EQ(Ids.size(), static_cast<std::size_t>(Count)) << GameName;
  return Ids;
}

TEST(ListGames, AgreesWithTheConverter) {
  // Every name the pool can make, lowered as an argument is, two that no
  // header gives ("b]", "b]]"), and the name of a header without a colon
  // ("b]\n"), which selects nothing.
  const std::vector<std::string> Arguments = {"alpha", "beta gamma", "moon", "x",   "caf\xC3\xA9",
                                              "b]",    "zed",        "b]]",  "b]\n"};
  for (unsigned Seed = 1; Seed <= 40; Seed++) {
    MadeList Made = MakeList(Seed);
    ListResult Result = ListReadFailed;
    GameList List = ListOf(Made.Raw, &Result);
    ASSERT_EQ(Result, ListDone) << "seed " << Seed;
    std::vector<std::string> Expected;
    for (const auto &Game : Made.Games)
      Expected.push_back(Game.first);
    EXPECT_EQ(List.Names, Expected) << "seed " << Seed;
    EXPECT_EQ(CapitalsOf(List), Made.Capitals) << "seed " << Seed;
    for (const auto &Game : Made.Games)
      EXPECT_EQ(ConvertedIds(Made.Raw, Game.first), Game.second)
          << "seed " << Seed << ", game " << Game.first;
    for (const std::string &Argument : Arguments) {
      bool Listed = false;
      for (const std::string &Name : List.Names)
        Listed = Listed || Name == Argument;
      if (!Listed) {
        EXPECT_TRUE(ConvertedIds(Made.Raw, Argument).empty())
            << "seed " << Seed << ": " << Argument << " converts but is not listed";
      }
    }
  }
}

} // namespace
