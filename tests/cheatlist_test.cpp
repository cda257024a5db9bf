/*
 * Checks how cheat list lines are read into the global record Cheat, which the parsers fill in
 * place and which keeps its contents from one call to the next. The ParseLine tests feed section
 * headers and entries in sequence, because a header decides whether later entries are taken, and
 * then compare Cheat with expected fields. The ParsePlainEntry tests hold the in-place reader to a
 * reference, TakeDosPiece followed by ParseEntry, starting both from the same record. The ReadHex
 * tests check the number reader alone. Since Cheat is shared, a test has to reset or load it
 * before the call whose effect it checks.
 */
#include "cheatlist.h"
#include "dosread.h"
#include "kernels.h"
#include "plainentry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The game that Parse asks for. The comparison with a section name is exact and case-sensitive:
// the header rows below refuse "Game1", "game12" and "game".
constexpr const char *Game = "game1";

// The record's fields as a test compares them.
struct Fields {
  // Name from the last section header read, which need not be the requested game: "[other:x]"
  // changes it even though no entry of that section is taken.
  std::string Game;
  // No field of a line supplies this. A taken entry sets it to 0 and a refused one leaves it
  // alone.
  std::int32_t Unit;
  std::uint32_t Address;
  std::uint32_t Value;
  // Third number of an entry. Like the other three numbers, it keeps its previous value when its
  // field has no digits to read.
  std::uint32_t AltValue;
  std::uint32_t Flags;
  std::string Name;
  // Sixth field; it becomes empty when a taken entry has none, so text from an earlier entry does
  // not linger.
  std::string Extra;
};

// Compares the global record, not a parameter, so it must run before another parse changes it. The
// texts are compared up to their NUL; the stored lengths are left to ExpectSameRecord.
void ExpectFields(const Fields &Expected) {
  EXPECT_EQ(Cheat.Game, Expected.Game);
  EXPECT_EQ(Cheat.Unit, Expected.Unit);
  EXPECT_EQ(Cheat.Address, Expected.Address);
  EXPECT_EQ(Cheat.Value, Expected.Value);
  EXPECT_EQ(Cheat.AltValue, Expected.AltValue);
  EXPECT_EQ(Cheat.Flags, Expected.Flags);
  EXPECT_EQ(Cheat.Name, Expected.Name);
  EXPECT_EQ(Cheat.Extra, Expected.Extra);
}

// True means that the line was an entry taken for Game, with its fields now in Cheat. The line is
// passed as a C string, so a NUL inside it ends it for the parser, which some rows rely on.
bool Parse(const std::string &Line) {
  return ParseLine(Line.c_str(), Game);
}

class ParseLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The section name lives in the record too, so without this a section opened by one test would
    // still be open in the next.
    Cheat = CheatRecord{};
  }

  // Enters the requested game's section and leaves a previous entry in the
  // record, with Unit set as no entry would set it.
  void EnterWithPrevious() {
    // The header has to come first, since an entry outside the game's section is refused. An
    // ASSERT that fails here leaves this helper only; the calling test goes on.
    ASSERT_FALSE(Parse("[game1:Game one]\n"));
    ASSERT_TRUE(Parse("Prev=A0:A1:A2:A3:previous:prevextra\n"));
    // A marker that tells two outcomes apart: after a taken entry Unit must be 0, after a refused
    // line it must still be 7.
    Cheat.Unit = 7;
  }
};

// What EnterWithPrevious leaves behind, and so what the record must still hold after a line that
// is not taken.
const Fields Previous = {"game1", 7, 0xA0, 0xA1, 0xA2, 0xA3, "previous", "prevextra"};

TEST_F(ParseLineTest, TakesEntries) {
  struct Row {
    const char *Name;
    std::string Line;
    Fields Expected; // Game and Unit are always "game1" and 0
  };
  // A run of colons counts as one separator. In "K=4E0E:05::1:Note:Tip" the fields are therefore
  // 4E0E, 05, 1, Note and Tip: AltValue becomes 1, Flags gets "Note", which has no leading hex
  // digit, and keeps 0xA3, and the description is "Tip". The row with a NUL gives its length of 19
  // explicitly, because a string built from the bare literal would end at that NUL.
  const Row Rows[] = {
      {"description is the last field",
       "Lives=4E0E:05:00:0:Infinite lives\n",
       {"", 0, 0x4E0E, 0x05, 0, 0, "Infinite lives", ""}},
      {"sixth field",
       "Score=4E80:12AB:00:1:Big score:Use at start\n",
       {"", 0, 0x4E80, 0x12AB, 0, 1, "Big score", "Use at start"}},
      {"seventh field dropped", "K=1:2:3:4:Desc:Six:Seven\n", {"", 0, 1, 2, 3, 4, "Desc", "Six"}},
      {"empty sixth field at the line end", "K=1:2:3:4:Desc:\n", {"", 0, 1, 2, 3, 4, "Desc", ""}},
      {"colons after the description", "K=1:2:3:4:Desc::\n", {"", 0, 1, 2, 3, 4, "Desc", ""}},
      {"empty second value shifts the fields up",
       "K=4E0E:05::1:Note:Tip\n",
       {"", 0, 0x4E0E, 0x05, 1, 0xA3, "Tip", ""}},
      {"colons right after '='", "K=::1:2:3:4:D\n", {"", 0, 1, 2, 3, 4, "D", ""}},
      {"'=' in the description kept", "K=1:2:3:4:a=b:c=d\n", {"", 0, 1, 2, 3, 4, "a=b", "c=d"}},
      {"leading '=' skipped before the key", "==K=1:2:3:4:D\n", {"", 0, 1, 2, 3, 4, "D", ""}},
      {"last line without a line feed", "K=1:2:3:4:Desc", {"", 0, 1, 2, 3, 4, "Desc", ""}},
      {"last line without a line feed, sixth field",
       "K=1:2:3:4:Desc:Ex",
       {"", 0, 1, 2, 3, 4, "Desc", "Ex"}},
      {"space first is an entry", " #K=1:2:3:4:D\n", {"", 0, 1, 2, 3, 4, "D", ""}},
      {"tab first is an entry", "\t[K=1:2:3:4:D\n", {"", 0, 1, 2, 3, 4, "D", ""}},
      {"fields without digits keep the previous values",
       "K=zz:G1:-:0x:D\n",
       {"", 0, 0xA0, 0xA1, 0xA2, 0, "D", ""}},
      {"prefix, sign and case",
       "K=0x1F00:-1:0X0a:+c:D\n",
       {"", 0, 0x1F00, 0xFFFFFFFF, 0x0A, 0xC, "D", ""}},
      {"nine digits keep the last eight",
       "K=123456789:00000000F:1FFFFFFFF:0:D\n",
       {"", 0, 0x23456789, 0xF, 0xFFFFFFFF, 0, "D", ""}},
      {"digits then a word", "K=12 word: 3:4\t:5 x:D\n", {"", 0, 0x12, 3, 4, 5, "D", ""}},
      {"description of a line feed only", "K=1:2:3:4:\n", {"", 0, 1, 2, 3, 4, "", ""}},
      {"white-space extra kept", "K=1:2:3:4:D: \n", {"", 0, 1, 2, 3, 4, "D", " "}},
      {"CR in the description kept", "K=1:2:3:4:a\rb\n", {"", 0, 1, 2, 3, 4, "a\rb", ""}},
      {"parser stops at a NUL",
       std::string("K=1:2:3:4:De\0sc:Ex\n", 19),
       {"", 0, 1, 2, 3, 4, "De", ""}},
      {"'%' in the texts", "K=1:2:3:4:100% %s:%d\n", {"", 0, 1, 2, 3, 4, "100% %s", "%d"}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Fields Expected = R.Expected;
    Expected.Game = Game;
    // Starts every row from the same state, so a row that keeps old numbers sees 0xA0 to 0xA3 and
    // not the values of the row before it.
    Cheat = CheatRecord{};
    EnterWithPrevious();
    EXPECT_TRUE(Parse(R.Line));
    ExpectFields(Expected);
    // Inside the game's section an entry reads the same without the name check.
    Cheat = CheatRecord{};
    // The previous entry is put back before the second parse; otherwise fields that ParseEntry
    // failed to write would already hold the right values from ParseLine.
    EnterWithPrevious();
    EXPECT_TRUE(ParseEntry(R.Line.c_str()));
    ExpectFields(Expected);
  }
}

TEST_F(ParseLineTest, LongestDescriptionAndExtra) {
  ASSERT_FALSE(Parse("[game1:x]\n"));
  std::string Start = "K=1:2:3:4:";
  // Start is 10 characters, so the whole line is exactly MaxCheatText characters and the
  // description is the longest that fits with this key and these numbers.
  std::string Name(MaxCheatText - Start.size(), 'n');
  EXPECT_TRUE(Parse(Start + Name));
  EXPECT_EQ(Cheat.Name, Name);
  // The one-letter description and its colon take 2 characters more, which again brings the line
  // to exactly MaxCheatText.
  std::string Extra(MaxCheatText - Start.size() - 2, 'e');
  EXPECT_TRUE(Parse(Start + "N:" + Extra));
  EXPECT_EQ(Cheat.Extra, Extra);
}

// An entry needs five fields after '=', and nothing may be stored until all five are found.
// Trailing colons do not make a fifth: "K=1:2:3:4:::" is refused, while "K=1:2:3:4:\n" in
// TakesEntries is accepted because its line feed counts as an empty description.
TEST_F(ParseLineTest, IncompleteEntriesChangeNothing) {
  struct Row {
    const char *Name;
    std::string Line;
  };
  const Row Rows[] = {
      {"no '='", "K:1:2:3:4:D\n"},
      {"no '=' without a line feed", "K 1 2 3 4 D"},
      {"four fields", "K=1:2:3:4\n"},
      {"four fields and trailing colons", "K=1:2:3:4:::"},
      {"an empty field leaves four", "K=1::2:3:D\n"},
      {"key only", "K=\n"},
      {"key only without a line feed", "K="},
      {"only '='", "===="},
      {"only '=' and a line feed", "===\n"},
      {"three fields", "K=1:2:3"},
      {"one field", "K=1\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Cheat = CheatRecord{};
    EnterWithPrevious();
    EXPECT_FALSE(Parse(R.Line));
    ExpectFields(Previous);
    // No reset is needed here: the check just above has shown that the record still equals
    // Previous.
    EXPECT_FALSE(ParseEntry(R.Line.c_str()));
    ExpectFields(Previous);
  }
}

TEST_F(ParseLineTest, SkipsBlankAndCommentLines) {
  // The first character decides. '#' there makes a comment, even before a header, so "#[other:x]"
  // must not change the section; after a space, '#' is part of a key, as a row of TakesEntries
  // shows.
  const std::string Rows[] = {
      "\n", "#K=1:2:3:4:D\n", "#[other:x]\n", std::string("\0K=1:2:3:4:D\n", 13), "",
  };
  for (const std::string &Line : Rows) {
    // Prints the line with its line feed and NUL escaped, so that the rows can be told apart in a
    // failure message.
    SCOPED_TRACE(::testing::PrintToString(Line));
    Cheat = CheatRecord{};
    EnterWithPrevious();
    EXPECT_FALSE(Parse(Line));
    ExpectFields(Previous);
  }
}

TEST_F(ParseLineTest, ReadsSectionHeaders) {
  struct Row {
    const char *Name;
    std::string Line;
    std::string Section;
    bool Selects; // an entry after the header is taken for game1
  };
  // The name runs from '[' to the first colon, and without a colon to the end of the line, bracket
  // and line feed included. So "[game1]\n" stores "game1]\n" and selects nothing, while "[game1"
  // with no line feed stores "game1" and selects the game.
  const Row Rows[] = {
      {"name up to the first colon", "[game1:Game one]\n", "game1", true},
      {"empty title", "[game1:]\n", "game1", true},
      {"colons after '[' skipped", "[::game1:x]\n", "game1", true},
      {"no colon takes the rest", "[game1]\n", "game1]\n", false},
      {"no colon and no line feed", "[game1", "game1", true},
      {"capital letter", "[Game1:Game one]\n", "Game1", false},
      {"all capitals", "[GAME1:x]\n", "GAME1", false},
      {"longer name", "[game12:x]\n", "game12", false},
      {"shorter name", "[game:x]\n", "game", false},
      {"leading space", "[ game1:x]\n", " game1", false},
      {"other game", "[other:game1]\n", "other", false},
      {"nine characters stored whole", "[game1game:x]\n", "game1game", false},
      {"NUL ends the name", std::string("[game1\0zz:x]\n", 13), "game1", true},
      {"no name: only colons", "[:::", "", false},
      {"no name: '[' alone", "[", "", false},
      {"line feed only", "[\n", "\n", false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Cheat = CheatRecord{};
    EnterWithPrevious();
    EXPECT_FALSE(Parse(R.Line));
    Fields Expected = Previous;
    // A header replaces the section name and nothing else; the previous entry's numbers, texts and
    // Unit stay.
    Expected.Game = R.Section;
    ExpectFields(Expected);
    // Probes the section by its effect on an entry. It comes last because a taken entry overwrites
    // the record.
    EXPECT_EQ(Parse("K=1:2:3:4:D\n"), R.Selects);
  }
}

TEST_F(ParseLineTest, StoresALongSectionNameWhole) {
  // With the '[' the line is MaxCheatText characters long, and the stored name fills all the rest
  // of it.
  std::string Name(MaxCheatText - 1, 'g');
  EXPECT_FALSE(Parse("[" + Name));
  EXPECT_EQ(Cheat.Game, Name);
  // 5 characters of "game1", MaxCheatText - 7 of 'x', the '[' and the line feed add up to
  // MaxCheatText. The long name must be compared whole, since its beginning matches the requested
  // game.
  Name = "game1" + std::string(MaxCheatText - 7, 'x');
  EXPECT_FALSE(Parse("[" + Name + "\n"));
  EXPECT_EQ(Cheat.Game, Name + "\n");
  EXPECT_FALSE(Parse("K=1:2:3:4:D\n")) << "a name that only begins with the game's";
}

TEST_F(ParseLineTest, FollowsTheSections) {
  EXPECT_FALSE(Parse("Early=1:2:3:4:before any header\n"));
  ExpectFields({"", 0, 0, 0, 0, 0, "", ""});
  EXPECT_FALSE(Parse("[other:Other game]\n"));
  EXPECT_FALSE(Parse("Lives=40A0:05:00:0:Infinite lives\n"));
  // Still zero, so the entry under the other game was refused before it stored anything.
  EXPECT_EQ(Cheat.Address, 0u);
  EXPECT_FALSE(Parse("[game1:Game one]\n"));
  EXPECT_TRUE(Parse("Lives=4E0E:05:00:0:Infinite lives\n"));
  EXPECT_FALSE(Parse("[game2:x]\n"));
  EXPECT_FALSE(Parse("Time=4D9C:0:03:4:Timer stop\n"));
  EXPECT_EQ(Cheat.Address, 0x4E0Eu);
  // A game may have several sections; coming back to its name after another game's section makes
  // entries count again.
  EXPECT_FALSE(Parse("[game1:again]\n"));
  EXPECT_TRUE(Parse("Time=4D9C:0:03:4:Timer stop\n"));
  ExpectFields({"game1", 0, 0x4D9C, 0, 3, 4, "Timer stop", ""});
  // A header without a name leaves the section name empty, which closes game1's section: the next
  // entry is refused.
  EXPECT_FALSE(Parse("[:"));
  EXPECT_FALSE(Parse("Time=1:2:3:4:no section\n"));
  EXPECT_EQ(Cheat.Address, 0x4D9Cu);
}

TEST_F(ParseLineTest, KeepsTheRecordAcrossEntries) {
  ASSERT_FALSE(Parse("[game1:x]\n"));
  ASSERT_TRUE(Parse("A=10:20:30:4:First:with extra\n"));
  ExpectFields({"game1", 0, 0x10, 0x20, 0x30, 4, "First", "with extra"});
  Cheat.Unit = 3;
  // None of "zz", "Gone" and "XY" begins with a hex digit, so the three numbers stay at 0x20, 0x30
  // and 4. The address, the description, the emptied extra text and Unit do change.
  ASSERT_TRUE(Parse("B=11:zz:Gone:XY:Second\n"));
  ExpectFields({"game1", 0, 0x11, 0x20, 0x30, 4, "Second", ""});
  // A lone sign has no digits and keeps the old number, but the 0 of a "0x" prefix is itself a
  // digit: "0xG" and "0x" both store 0.
  ASSERT_TRUE(Parse("C=-:+:0xG:0x:Third\n"));
  ExpectFields({"game1", 0, 0x11, 0x20, 0, 0, "Third", ""});
}

// Every field of two records, the text fields as texts, with their lengths.
void ExpectSameRecord(const CheatRecord &Got, const CheatRecord &Want) {
  EXPECT_STREQ(Got.Game, Want.Game);
  EXPECT_EQ(Got.Unit, Want.Unit);
  EXPECT_EQ(Got.Address, Want.Address);
  EXPECT_EQ(Got.Value, Want.Value);
  EXPECT_EQ(Got.AltValue, Want.AltValue);
  EXPECT_EQ(Got.Flags, Want.Flags);
  EXPECT_STREQ(Got.Name, Want.Name);
  // Checked against the text itself as well as against Want, so a wrong length is caught even if
  // both readers produce it.
  EXPECT_EQ(Got.NameLength, std::strlen(Got.Name));
  EXPECT_EQ(Got.NameLength, Want.NameLength);
  EXPECT_STREQ(Got.Extra, Want.Extra);
  EXPECT_EQ(Got.ExtraLength, std::strlen(Got.Extra));
  EXPECT_EQ(Got.ExtraLength, Want.ExtraLength);
}

// The raw bytes followed by ParsePlainEntry's reach of bytes that would
// change the result if they were taken for part of the line.
std::string PadForPlainLine(const std::string &Raw) {
  std::string Padded = Raw;
  // The padding begins with a colon and has a line feed as its third byte. After the 11 bytes of
  // "K=1:2:3:4:D", a reader that ignored the length would find a sixth field and a line end at
  // offset 13.
  for (std::size_t I = 0; I < PlainLineReach; I++)
    Padded += ":=\n\r0"[I % 5];
  return Padded;
}

struct PlainResult {
  // 1 for an entry, 0 for a line that was read but is no entry, NotPlainEntry for a line left to
  // the other reader.
  int Taken;
  std::size_t Used;
  CheatRecord Record;
};

// ParsePlainEntry on the first line of Raw from the record Start.
PlainResult ParsePlain(const std::string &Raw, const CheatRecord &Start) {
  std::string Padded = PadForPlainLine(Raw);
  Cheat = Start;
  // 12345 is a marker: if it is still there after the call, the parser reported no consumed bytes.
  PlainResult Result{0, 12345, {}};
  // The length given is that of Raw, without the padding, so the parser may look at the padding
  // but must not count it as text.
  Result.Taken = ParsePlainEntry(Padded.data(), Raw.size(), &Result.Used);
  Result.Record = Cheat;
  return Result;
}

// The reference: the first piece of Raw as the reader cuts it, then
// ParseEntry on it from the record Start.
PlainResult ParseFirstPiece(const std::string &Raw, const CheatRecord &Start) {
  // ParseEntry gets a pointer and no length, so the piece has to end in a NUL; the buffer has one
  // byte beyond MaxPiece.
  std::vector<char> Piece(MaxPiece + 1);
  std::size_t Length = 0;
  bool Ended = false;
  std::size_t Used = TakeDosPiece(Raw.data(), Raw.size(), Piece.data(), &Length, &Ended);
  Cheat = Start;
  // Cheat must already hold Start here, because ParseEntry leaves some fields as they were. Its
  // bool becomes 1 or 0 to compare directly with Taken.
  PlainResult Result{ParseEntry(Piece.data()) ? 1 : 0, Used, {}};
  Result.Record = Cheat;
  return Result;
}

// Records to start from: an empty one, and one that an earlier entry filled.
std::vector<CheatRecord> StartRecords() {
  std::vector<CheatRecord> Starts(2);
  std::strcpy(Starts[1].Game, "game1");
  Starts[1].Unit = 7;
  Starts[1].Address = 0xA0;
  // These values match what EnterWithPrevious parses, but are written by hand, so the text lengths
  // below must be set to agree with the strings.
  Starts[1].Value = 0xA1;
  Starts[1].AltValue = 0xA2;
  Starts[1].Flags = 0xA3;
  std::strcpy(Starts[1].Name, "previous");
  Starts[1].NameLength = 8;
  std::strcpy(Starts[1].Extra, "prevextra");
  Starts[1].ExtraLength = 9;
  return Starts;
}

// Each line is tried with LF and CR LF, alone and with another line after it, from an empty and
// from a filled record. The in-place reader must then agree with the reference in result, bytes
// used and every field, or decline the line where the row permits that.
TEST(ParsePlainEntry, ReadsPlainLinesAsParseEntryReadsTheirPieces) {
  struct Row {
    const char *Name;
    std::string Line; // ends in a line feed; also tried with CR LF
    bool InPlace;     // must be taken in place, not left to ParseEntry
  };
  // These are 10 bytes, which the row names count in: 53 more make the 63-byte text and 2036 more
  // the 2046-byte text, the longest here that must be read in place.
  const std::string Key = "K=1:2:3:4:";
  const std::vector<Row> Rows = {
      {"description last", "Lives=4E0E:05:00:0:Infinite lives\n", true},
      {"sixth field", "Score=4E80:12AB:00:1:Big score:Use at start\n", true},
      {"seventh field dropped", "K=1:2:3:4:Desc:Six:Seven\n", true},
      {"'=' in the texts", "K=1:2:3:4:a=b:c=d\n", true},
      {"colon in the key", "a:b=1:2:3:4:D\n", true},
      {"space first", " #K=1:2:3:4:D\n", true},
      {"tab first", "\t[K=1:2:3:4:D\n", true},
      {"tabs and controls in the texts", "K=1:2:3:4:D\t x\x01\x1F:E\x7F\n", true},
      {"high bytes in the texts", "K=1:2:3:4:caf\xC3\xA9 \xFF:\x80\n", true},
      {"both cases of digits", "K=abcdef:ABCDEF:aBcD:Ff:cases\n", true},
      {"eight digits", "K=FFFFFFFF:12345678:0:3:D\n", true},
      {"nine digits keep the last eight", "K=123456789:00000000F:1FFFFFFFF:0:D\n", true},
      {"fields without digits", "K=zz:G1:-:0x:D\n", true},
      {"prefix, sign and case", "K=0x1F00:-1:0X0a:+c:D\n", true},
      {"digits then a word", "K=12 word: 3:4\t:5 x:D\n", true},
      {"bytes next to the digits", "K=@F:`f:Gg:/9:D\n", true},
      {"control bytes in a number", "K=\x10\x11:\x19:3:4:D\n", true},
      {"first number begins with a letter beyond F", "K=G1:2:3:4:D\n", true},
      {"first number begins with a space", "K= 1:2:3:4:D\n", true},
      {"first number begins with a sign", "K=-1:2:3:4:D\n", true},
      {"second number begins with a letter beyond F", "K=1:G2:3:4:D\n", true},
      {"flags begin with a letter beyond F", "K=1:2:3:G4:D\n", true},
      {"flags end in a letter beyond F", "K=1:2:3:4G:D\n", true},
      {"first number ends in a space", "K=1 :2:3:4:D\n", true},
      {"white-space extra", "K=1:2:3:4:D: \n", true},
      {"'%' in the texts", "K=1:2:3:4:100% %s:%d\n", true},
      {"numbers past the first 32 bytes", "K=12345678:12345678:12345678:12345678:D\n", true},
      {"long key", std::string(40, 'k') + "=1:2:3:4:D\n", true},
      {"key past the first stretch", std::string(70, 'k') + "=1:2:3:4:D\n", true},
      {"63-byte text", Key + std::string(53, 'd') + "\n", true},
      {"64-byte text", Key + std::string(54, 'd') + "\n", true},
      {"65-byte text", Key + std::string(55, 'd') + "\n", true},
      {"extra across the first stretch",
       Key + std::string(40, 'd') + ":" + std::string(40, 'e') + "\n", true},
      {"fifth colon past the first stretch", Key + std::string(60, 'd') + ":e\n", true},
      {"sixth colon past the first stretch",
       Key + std::string(50, 'd') + ":" + std::string(20, 'e') + ":seven\n", true},
      {"numbers past the first stretch", std::string(60, 'k') + "=1:2:3:4:D\n", true},
      {"2046-byte text", Key + std::string(2036, 'd') + "\n", true},
      {"2045-byte text with extra",
       Key + std::string(1000, 'd') + ":" + std::string(1034, 'e') + "\n", true},
      {"blank line", "\n", true},
      {"comment", "#K=1:2:3:4:D\n", true},
      {"comment of a header", "#[other:x]\n", true},
      {"no '='", "K:1:2:3:4:D\n", true},
      {"four fields", "K=1:2:3:4\n", true},
      {"key only", "K=\n", true},
      {"one field", "K=1\n", true},
      {"long line without '='", std::string(100, 'x') + "\n", true},
      // Rare shapes that ParseEntry may be left to read.
      {"line end after a colon", "K=1:2:3:4:Desc:\n", false},
      {"two colons at the end", "K=1:2:3:4:Desc::\n", false},
      {"empty field", "K=4E0E:05::1:Note:Tip\n", false},
      {"colons right after '='", "K=::1:2:3:4:D\n", false},
      {"leading '='", "==K=1:2:3:4:D\n", false},
      {"description of a line feed", "K=1:2:3:4:\n", false},
      {"an empty field leaves four", "K=1::2:3:D\n", false},
      {"only '='", "===\n", false},
      {"empty seventh field", "K=1:2:3:4:D:E::\n", false},
      {"long line, empty field", Key + ":" + std::string(80, 'd') + "\n", false},
  };
  // Its numbers are all 9, so anything read beyond the first line shows up in the record or in the
  // bytes used.
  const std::string Next = "Next=9:9:9:9:next line\n";
  for (const Row &R : Rows) {
    for (bool CrLf : {false, true}) {
      std::string Line = R.Line;
      // Goes in just before the final line feed, which is why every row has to end in one: "K=1\n"
      // becomes "K=1\r\n".
      if (CrLf)
        Line.insert(Line.size() - 1, "\r");
      for (const std::string &Raw : {Line, Line + Next}) {
        for (const CheatRecord &Start : StartRecords()) {
          SCOPED_TRACE(std::string(R.Name) + (CrLf ? ", CR LF" : ", LF") +
                       (Raw.size() > Line.size() ? ", another line after it" : "") +
                       (Start.Name[0] ? ", after an entry" : ", first"));
          PlainResult Want = ParseFirstPiece(Raw, Start);
          PlainResult Got = ParsePlain(Raw, Start);
          // Declining is allowed only for the rare shapes, and it must leave the record exactly as
          // it was, so that ParseEntry can start from it.
          if (Got.Taken == NotPlainEntry) {
            EXPECT_FALSE(R.InPlace) << "left to ParseEntry";
            ExpectSameRecord(Got.Record, Start);
            continue;
          }
          EXPECT_EQ(Got.Taken, Want.Taken);
          // The line end counts as used, CR included, but the following line does not; a caller
          // can step straight to the next line.
          EXPECT_EQ(Got.Used, Line.size());
          EXPECT_EQ(Got.Used, Want.Used);
          ExpectSameRecord(Got.Record, Want.Record);
        }
      }
    }
  }
}

TEST(ParsePlainEntry, LeavesEveryOtherLineToThePieceReader) {
  struct Row {
    const char *Name;
    std::string Raw;
  };
  const std::string Key = "K=1:2:3:4:";
  // The length limit is seen from its other side here: 2047 bytes of text are declined, where 2046
  // are read in place. A CR is accepted only directly before the line feed that ends the line, so
  // "CR CR LF" is declined as well.
  const Row Rows[] = {
      {"section header", "[game1:x]\n"},
      {"section header, CR LF", "[game1:x]\r\nK=1:2:3:4:D\n"},
      {"CR inside", "K=1:2:3:4:a\rb\n"},
      {"CR CR LF", "K=1:2:3:4:D\r\r\n"},
      {"CR not followed by LF", "K=1:2:3:4:D\rx\n"},
      {"NUL inside", std::string("K=1:2:3:4:D\0x\n", 15)},
      {"Ctrl-Z inside", "K=1:2:3:4:D\x1A\n"},
      {"Ctrl-Z first", "\x1A\n"},
      {"no line end", "K=1:2:3:4:D"},
      {"CR as the last byte", "K=1:2:3:4:D\r"},
      {"nothing", ""},
      {"2047-byte text", Key + std::string(2037, 'd') + "\n"},
      {"2046-byte text, CR CR LF", Key + std::string(2036, 'd') + "\r\r\n"},
      {"longer than a piece", Key + std::string(3000, 'd') + "\n"},
      {"long line, CR inside", Key + std::string(100, 'd') + "\r" + std::string(10, 'e') + "\n"},
      {"long line, no line end", Key + std::string(100, 'd')},
  };
  for (const Row &R : Rows) {
    for (const CheatRecord &Start : StartRecords()) {
      SCOPED_TRACE(R.Name);
      PlainResult Got = ParsePlain(R.Raw, Start);
      EXPECT_EQ(Got.Taken, NotPlainEntry);
      // The marker from ParsePlain has survived, so the count was not touched.
      EXPECT_EQ(Got.Used, 12345u) << "nothing consumed";
      ExpectSameRecord(Got.Record, Start);
    }
  }
}

TEST(ReadHex, ReadsLikeFormattedInput) {
  struct Row {
    const char *Name;
    std::string Text;
    bool Found;
    std::uint32_t Value; // when not found, the field keeps 0xDEADBEEF
  };
  // Digits beyond eight push the oldest out, leaving the low 32 bits: "123456789" gives
  // 0x23456789. A minus sign negates that result, so "-100000001" becomes 1 and then 0xFFFFFFFF.
  // After one prefix a second is not recognised: "0x0x5" stops at the second x with 0.
  const Row Rows[] = {
      {"plain", "4E0E", true, 0x4E0E},
      {"lower case", "abcdef", true, 0xABCDEF},
      {"upper case", "ABCDEF", true, 0xABCDEF},
      {"mixed case", "aBcD", true, 0xABCD},
      {"zero", "0", true, 0},
      {"leading zeros", "0000001F", true, 0x1F},
      {"white space skipped", " \t\n\v\f\r12", true, 0x12},
      {"plus", "+1F", true, 0x1F},
      {"minus one", "-1", true, 0xFFFFFFFF},
      {"minus with prefix", "-0x10", true, 0xFFFFFFF0},
      {"minus zero", "-0", true, 0},
      {"prefix", "0x1F", true, 0x1F},
      {"upper prefix", "0X1f", true, 0x1F},
      {"prefix after white space", "  0x1A", true, 0x1A},
      {"prefix alone", "0x", true, 0},
      {"prefix then G", "0xG", true, 0},
      {"prefix then space", "0x 5", true, 0},
      {"G alone", "G", false, 0xDEADBEEF},
      {"letter beyond F first", "zz1", false, 0xDEADBEEF},
      {"x without 0", "x12", false, 0xDEADBEEF},
      {"prefix twice", "0x0x5", true, 0},
      {"nine digits keep the last eight", "123456789", true, 0x23456789},
      {"ten digits", "FFFFFFFFF1", true, 0xFFFFFFF1},
      {"many leading zeros", "00000000012345678", true, 0x12345678},
      {"eight digits", "FFFFFFFF", true, 0xFFFFFFFF},
      {"digits then a word", "12 word", true, 0x12},
      {"digits then a letter beyond F", "1Fg2", true, 0x1F},
      {"sign then space", "- 5", false, 0xDEADBEEF},
      {"plus then space", "+ 5", false, 0xDEADBEEF},
      {"two signs", "+-5", false, 0xDEADBEEF},
      {"sign alone", "-", false, 0xDEADBEEF},
      {"empty", "", false, 0xDEADBEEF},
      {"white space only", " \t\n", false, 0xDEADBEEF},
      {"minus nine digits", "-100000001", true, 0xFFFFFFFF},
      {"digits then a line feed", "7F\n", true, 0x7F},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    // A value that no row expects as a found number, so a field left alone differs from one set to
    // 0.
    std::uint32_t Field = 0xDEADBEEF;
    EXPECT_EQ(ReadHex(R.Text.data(), R.Text.size(), &Field), R.Found);
    EXPECT_EQ(Field, R.Value) << std::hex << "got 0x" << Field;
  }
}

TEST(ReadHex, StopsAtTheGivenLength) {
  struct Row {
    const char *Name;
    // Longer than Length in these rows, so the bytes past the limit are real digits that would
    // change the result if they were read.
    const char *Text;
    std::size_t Length;
    bool Found;
    std::uint32_t Value;
  };
  // Cutting "0x5" after one byte leaves the digit 0, and after two a prefix without digits; both
  // give 0, where reading on would give 5.
  const Row Rows[] = {
      {"two of four digits", "1234", 2, true, 0x12},
      {"no bytes", "1234", 0, false, 0xDEADBEEF},
      {"prefix cut after its 0", "0x5", 1, true, 0},
      {"prefix cut after the x", "0x5", 2, true, 0},
      {"sign only", "-5", 1, false, 0xDEADBEEF},
      {"white space only", "  5", 2, false, 0xDEADBEEF},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::uint32_t Field = 0xDEADBEEF;
    EXPECT_EQ(ReadHex(R.Text, R.Length, &Field), R.Found);
    EXPECT_EQ(Field, R.Value) << std::hex << "got 0x" << Field;
  }
}

} // namespace
