#include "kernels.h"
#include "listcheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocfault.h"
#include "cheatlist.h"
#include "checkreading.h"
#include "convert.h"
#include "dosblocks.h"
#include "testsupport.h"

namespace {

struct Checked {
  ListResult Result;
  std::vector<GameCount> Games;
  std::vector<ListFinding> Findings;
};

void KeepFinding(void *Context, const ListFinding &Finding) {
  static_cast<std::vector<ListFinding> *>(Context)->push_back(Finding);
}

// Checks Raw from memory, read as Reading says.
Checked Check(const std::string &Raw, CheckDepth Depth = CheckEverything,
              CheckReading Reading = ProgramsCheckReading()) {
  CheckReading Before = UseCheckReading(Reading);
  Checked Out;
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  Out.Result = CheckList(Input.get(), Depth, KeepFinding, &Out.Findings, &Out.Games);
  CloseDosInput(Input.get());
  UseCheckReading(Before);
  return Out;
}

// "LINE: message" for each finding, as cheatlines-games writes them after
// the list's name.
std::vector<std::string> Lines(const std::vector<ListFinding> &Findings) {
  std::vector<std::string> Shown;
  for (const ListFinding &Finding : Findings)
    Shown.push_back(std::to_string(Finding.Line) + ": " + Finding.Message);
  return Shown;
}

struct FindingCase {
  const char *Name;
  std::string Raw;
  std::vector<std::string> Findings;
};

const std::string Moon = "[moon:x]\n";

TEST(CheckList, OneListPerFinding) {
  // clang-format off
  const std::vector<FindingCase> Cases = {
      {"Clean", Moon + "A=1F:05:0:1:Lives\r\nB= 0x10 :-1:+2:3 :Text:Extra\n# c\n\n[b:y]\nC=1:2:3:4:d:\n", {}},
      {"EntryBeforeTheFirstSection", "# c\nA=1:2:3:4:x\n" + Moon, {"2: entry before the first section: no game name can select it"}},
      {"CapitalSection", "[Moon:x]\nA=1::3:4:x\n", {"1: section 'Moon' can never be selected: its name has capital letters"}},
      {"NoColonSection", "[moon]\r\nA=1::3:4:x\n", {"1: section 'moon]' can never be selected: no ':' follows its name, so the name takes the rest of the line and its line end"}},
      {"EmptySection", "[::\n[:\nA=1::3:4:x\n", {"1: section header without a name: no game name can select it", "2: section header without a name: no game name can select it"}},
      {"SkippedWithoutKeyAndEquals", Moon + "===", {"2: entry skipped: it has no key and '='"}},
      {"SkippedWithoutEquals", Moon + "Lives 1F:5:0:0:x\n", {"2: entry skipped: it has no '=' after its key"}},
      {"SkippedWithAnEmptyKey", Moon + "=1F:5:0:0:x\n", {"2: entry skipped: its key is empty, and a '=' at the start of the line is skipped, so no '=' follows the key"}},
      {"SkippedWithoutANumber", Moon + "A=1F:5\n", {"2: entry skipped: the line ends before its AltValue (it has 2 of the 4 number fields)"}},
      {"SkippedWithoutDescription", Moon + "A=1F:5:0:0\n", {"2: entry skipped: the line ends before its description"}},
      {"EmptyFieldMovesTheRest", Moon + "A=1F::7:2:3:More\n", {"2: empty field where the value should be: separators in a row count as one, so the fields after it move left: value takes '7', AltValue takes '2', flags takes '3', description takes 'More'"}},
      {"EmptyFieldSkipsTheEntry", Moon + "A=1F:5::0:Desc\n", {"2: empty field where the AltValue should be: separators in a row count as one, so the fields after it move left: AltValue takes '0', flags takes 'Desc'", "2: entry skipped: the line ends before its description"}},
      {"EmptyFieldAfterTheEquals", Moon + "A=:1F:5:0:0:Desc\n", {"2: empty field where the address should be: separators in a row count as one, so the fields after it move left: address takes '1F', value takes '5', AltValue takes '0', flags takes '0', description takes 'Desc'"}},
      {"EmptyExtraField", Moon + "A=1:2:3:4:Desc::Note\n", {"2: empty field where the extra text should be: separators in a row count as one, so the fields after it move left: extra text takes 'Note'"}},
      {"EmptyFieldFarIntoALongLine", Moon + "A=1:2:3:4:" + std::string(70, 'd') + "::Note\n", {"2: empty field where the extra text should be: separators in a row count as one, so the fields after it move left: extra text takes 'Note'"}},
      {"LongLineAsWritten", Moon + "A=1:2:3:4:" + std::string(70, 'd') + ":Note\n", {}},
      {"ColonsBeforeTheLineEndMoveNothing", Moon + "A=1:2:3:4::\nB=1:2:3:4:d::\r\n", {}},
      {"NoDigitKeepsThePreviousValue", Moon + "A=1:5:0:0:x\n[b:y]\nB=2:7:0:0:y\n[moon:z]\nC=3:zz:0:0:z\n", {"6: value 'zz' does not begin with a hex digit: the entry keeps the previous entry's value, 5"}},
      {"NoDigitAfterAnEntryOfItsSection", "# c\n" + Moon + "A=1:5:0:0:x\nB=2:zz:0:0:y\n", {"4: value 'zz' does not begin with a hex digit: the entry keeps the previous entry's value, 5"}},
      {"NoDigitInTheFirstEntry", Moon + "A=1: :0:q:x\n", {"2: value ' ' does not begin with a hex digit: the entry keeps the value 0, since no entry of the game before set one", "2: flags 'q' does not begin with a hex digit: the entry keeps the flags 0, since no entry of the game before set one"}},
      {"TextAfterDigits", Moon + "A=4E0E:12 ab:0x7G:0:x\n", {"2: value '12 ab' has other characters after its hex digits: only '12' counts, so the value is 12", "2: AltValue '0x7G' has other characters after its hex digits: only '0x7' counts, so the AltValue is 7"}},
      {"MoreThanEightDigits", Moon + "A=123456789:000000005:0:1000000003:x\n", {"2: address '123456789' has more than 8 hex digits: only the last 8 count, so the address is 23456789", "2: flags '1000000003' has more than 8 hex digits: only the last 8 count, so the flags are 3"}},
      // A long line's pieces, each read as a line of its own, and what each becomes.
      {"LongLine", Moon + "A=1:2:3:4:" + std::string(2100, 'd') + "\n#" + Repeat('x', 2046) + "\nB=1:2:3:4:x\n", {"2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are an entry, converted with its description cut after 2,037 bytes; bytes 2,048 to 2,110 are read as an entry of their own, and skipped", "2: entry skipped: it has no '=' after its key"}},
      {"LongLineWithAHeaderInItsRest", Moon + "A=1:2:3:4:" + std::string(2037, 'd') + "[b:y]\nB=1:2:3:4:x\n", {"2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are an entry, converted with its description cut after 2,037 bytes; bytes 2,048 to 2,052 are the header of section 'b'"}},
      {"LongLineWithACommentInItsRest", Moon + "A=1:2:3:4:Desc:" + std::string(2032, 'e') + "#rest\n", {"2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are an entry, converted with its extra text cut after 2,032 bytes; bytes 2,048 to 2,052 are a comment"}},
      {"LongLineWithAnEntryInItsRest", Moon + "A=1:2:3:" + std::string(2039, '4') + "K=1:2:3:4:y\n", {"2: entry skipped: this piece of 2,047 bytes of a longer line, read as a line of its own, ends before its description", "2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are an entry, skipped; bytes 2,048 to 2,058 are read as an entry of their own, and converted"}},
      {"LongLineOfThreePieces", Moon + "A=1:2:3:4:" + std::string(2037 + 2047, 'd') + "[Big:y]\n# " + std::string(2100, 'c') + "\n", {"2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are an entry, converted with its description cut after 2,037 bytes; bytes 2,048 to 4,094 are read as an entry of their own, and skipped", "2: entry skipped: it has no '=' after its key", "2: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 4,095 to 4,101 are the header of section 'Big'", "2: section 'Big' can never be selected: its name has capital letters", "3: line longer than 2,047 bytes, which cheatlines reads 2,047 bytes at a time, each piece as a line of its own: bytes 1 to 2,047 are a comment; bytes 2,048 to 2,102 are in a section that no game name selects"}},
      // A mark in front of the first line.
      {"ByteOrderMark", "\xEF\xBB\xBF[moon:x]\nA=1:2:3:4:x\n", {"1: the list begins with a UTF-8 byte-order mark, which cheatlines reads as text: line 1 is no section header, so the entries of its section 'moon' are never converted; save the list as ANSI, or as UTF-8 without a byte-order mark", "1: entry before the first section: no game name can select it", "2: entry before the first section: no game name can select it"}},
      {"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF# c\n" + Moon, {"1: the list begins with a UTF-8 byte-order mark, which cheatlines reads as text: line 1 is no comment; save the list as ANSI, or as UTF-8 without a byte-order mark", "1: entry before the first section: no game name can select it"}},
      {"Utf16", std::string("\xFF\xFE[\0m\0:\0x\0]\0\n\0A\0=\0" "1\0:\0" "2\0:\0" "3\0:\0" "4\0:\0x\0\n\0", 32), {"1: the list is UTF-16 (it begins with FF FE), which cheatlines does not read: it reads bytes, and a NUL byte comes with every ASCII character of UTF-16 and ends its line; save the list as ANSI or UTF-8", "1: entry before the first section: no game name can select it"}},
      {"Utf16BigEndian", std::string("\xFE\xFF\0[\0m\0:\0x\0]\0\n", 14), {"1: the list is UTF-16 (it begins with FE FF), which cheatlines does not read: it reads bytes, and a NUL byte comes with every ASCII character of UTF-16 and ends its line; save the list as ANSI or UTF-8", "1: entry before the first section: no game name can select it"}},
      {"IndentedHeader", Moon + " [b:y]\nA=1:2:3:4:x\n[Big:z]\n\t[c:w]\n", {"2: line begins with white space before its '[': cheatlines reads no section header here, so the entries after it stay in section 'moon'", "2: entry skipped: it has no '=' after its key", "4: section 'Big' can never be selected: its name has capital letters", "5: line begins with white space before its '[': cheatlines reads no section header here, so the entries after it stay in section 'Big', which no game name selects"}},
      {"IndentedHeaderBeforeTheFirstSection", " [b:y]\n", {"1: line begins with white space before its '[': cheatlines reads no section header here, so the entries after it stay before the first section, where no game name selects them", "1: entry before the first section: no game name can select it"}},
      {"SpacedSection", "[doom :x]\nA=1:2:3:4:x\n[ a\t:y]\n", {"1: section 'doom ' has white space at the end of its name, which is part of the name: the game name 'doom' does not select it, only 'doom ' does", "3: section ' a\\t' has white space at the start and at the end of its name, which is part of the name: the game name 'a' does not select it, only ' a\\t' does"}},
      {"TextAfterTheExtraField", Moon + "X=1000:01:00:0:Desc:Extra:More text\nY=1:2:3:4:d:e::\n", {"2: text after the extra text is dropped: 'More text' is never written"}},
      {"FlagBitsThatNothingReads", Moon + "A=1:2:3:123:x\nB=1:2:3:1F:x\n", {"2: flags '123' set bits that cheatlines never reads, 120 (above 1F): the entry converts as with the flags 3"}},
      {"LineOfOnePieceAndItsLineFeed", Moon + "A=1:2:3:4:" + std::string(2037, 'd') + "\n", {}},
      {"CtrlZBeforeTheEnd", Moon + "A=1:2:3:4:x\n\x1A" "B=1:2:3:4:y\n", {"3: Ctrl-Z ends the list for cheatlines: the 12 bytes after it are never read"}},
      {"CtrlZAtTheEnd", Moon + "A=1:2:3:4:x\n\x1A", {}},
      {"CtrlZAfterACarriageReturnIsData", Moon + "A=1:2:3:4:x\r\x1A\n", {}},
      {"NulInALine", Moon + std::string("A=1:2:3:4:ab\0cd\n\0[b:x]\n# \0 c\n", 26), {"2: a NUL byte ends the line for cheatlines: the 2 bytes after it are not read", "3: a NUL byte ends the line for cheatlines: the 5 bytes after it are not read"}},
      {"ControlBytesEscaped", "[\x1B[31mRed:x]\n" + Moon + "A=1:\t\x7F\xC2\x9B\xC3\xA9\xFF:0:0:x\n", {"1: section '\\x1b[31mRed' can never be selected: its name has capital letters", "3: value '\\t\\x7f\\xc2\\x9b\xC3\xA9\\xff' does not begin with a hex digit: the entry keeps the value 0, since no entry of the game before set one"}},
      {"LongTextCut", Moon + "A=1:" + std::string(50, 'z') + ":0:0:x\n", {"2: value '" + std::string(40, 'z') + "...' does not begin with a hex digit: the entry keeps the value 0, since no entry of the game before set one"}},
  };
  // clang-format on
  for (const FindingCase &Case : Cases) {
    Checked Got = Check(Case.Raw);
    EXPECT_EQ(Got.Result, ListDone) << Case.Name;
    EXPECT_EQ(Lines(Got.Findings), Case.Findings) << Case.Name;
  }
}

TEST(CheckList, CountsEachGameInTheOrderOfItsFirstSection) {
  const std::string Raw = "A=1:2:3:3:before\n[b:x]\nB=1:2:3:1:x\n[Big:y]\nC=1:2:3:3:x\n"
                          "[a:z]\nD=1:2:3:0:x\nE=1:2::0:x\n[b:w]\nF=1:2:3:zz:x\nG=1:2:3:12:x\n";
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    Checked Got = Check(Raw, Depth);
    ASSERT_EQ(Got.Result, ListDone);
    ASSERT_EQ(Got.Games.size(), 2u);
    EXPECT_EQ(Got.Games[0].Name, "b");
    // B: 2 lines; F keeps B's flags: 2; G: 3.
    EXPECT_EQ(Got.Games[0].Entries, 3);
    EXPECT_EQ(Got.Games[0].Lines, 7);
    EXPECT_EQ(Got.Games[1].Name, "a");
    EXPECT_EQ(Got.Games[1].Entries, 1);
    EXPECT_EQ(Got.Games[1].Lines, 1);
  }
  // A count tells the headers' findings only.
  EXPECT_EQ(Lines(Check(Raw, CheckSections).Findings),
            std::vector<std::string>{
                "4: section 'Big' can never be selected: its name has capital letters"});
}

TEST(CheckList, BeginsFromTheEmptySectionWhateverCheatHeld) {
  // What an earlier run left in the record changes nothing: an entry above
  // every header belongs to no game, and a game's numbers start at 0.
  std::strcpy(Cheat.Game, "moon");
  Cheat.Flags = 3;
  Checked Got = Check("A=1:2:3:3:x\n[moon:x]\nB=1:2:3:zz:x\n");
  ASSERT_EQ(Got.Games.size(), 1u);
  EXPECT_EQ(Got.Games[0].Entries, 1);
  EXPECT_EQ(Got.Games[0].Lines, 1);
  EXPECT_EQ(
      Lines(Got.Findings),
      (std::vector<std::string>{"1: entry before the first section: no game name can select it",
                                "3: flags 'zz' does not begin with a hex digit: the entry keeps "
                                "the flags 0, since no entry of "
                                "the game before set one"}));
}

TEST(CheckList, ReadErrorIsReported) {
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    DosInput Input;
    std::FILE *File = OpenUnreadableStream();
    ASSERT_NE(File, nullptr);
    AttachDosInput(&Input, File, ActiveDosKernel());
    std::vector<ListFinding> Findings;
    std::vector<GameCount> Games;
    EXPECT_EQ(CheckList(&Input, Depth, KeepFinding, &Findings, &Games), ListReadFailed);
    CloseDosInput(&Input);
  }
}

TEST(CheckList, EachAllocationThatFailsEndsTheCheckCleanly) {
  // Blocks so small that the list spans a dozen, with runs to grow in each,
  // games, findings and pieces on the way.
  std::string Raw = "[Moon:x]\n";
  for (int Section = 0; Raw.size() < 12 * MinDosBlock; Section++) {
    Raw += "[g" + std::to_string(Section % 8) + ":x]\nB=1:2\n";
    for (int Line = 0; Line < 200; Line++)
      Raw += "A=1:2:3:4:x\n# comment\n";
  }
  const CheckReading Small{MinDosBlock, false};
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    const Checked Whole = Check(Raw, Depth, Small);
    ASSERT_EQ(Whole.Result, ListDone);
    CheckReading Before = UseCheckReading(Small);
    // The n-th allocation fails, and every one after it, for each n until
    // the check needs no more.
    for (long Allowed = 0;; Allowed++) {
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      std::vector<ListFinding> Findings;
      std::vector<GameCount> Games;
      FailAllocationsAfter(Allowed);
      ListResult Result = CheckList(Input.get(), Depth, KeepFinding, &Findings, &Games);
      FailAllocationsAfter(-1);
      CloseDosInput(Input.get());
      if (Result == ListDone) {
        EXPECT_EQ(Games.size(), Whole.Games.size()) << Allowed;
        EXPECT_EQ(Findings.size(), Whole.Findings.size()) << Allowed;
        EXPECT_GT(Allowed, 0) << "the check ended whole with every allocation refused";
        break;
      }
      ASSERT_EQ(Result, ListNoMemory) << Depth << ", after " << Allowed << " allocations";
      EXPECT_LE(Findings.size(), Whole.Findings.size()) << Allowed;
    }
    UseCheckReading(Before);
  }
}

TEST(EscapeText, ControlBytesAndBrokenUtf8) {
  struct Row {
    std::string Text, Shown;
  };
  const std::vector<Row> Rows = {
      {"plain text ~", "plain text ~"},
      {std::string("\0\x01\x1F\x7F", 4), "\\x00\\x01\\x1f\\x7f"},
      {"\t\n\r", "\\t\\n\\r"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // C1 controls, overlong forms, surrogates, past U+10FFFF, cut short.
      {"\xC2\x9B\xC2\xA0", "\\xc2\\x9b\xC2\xA0"},
      {"\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"\xED\xA0\x80\xF4\x90\x80\x80", "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
      {"a\xE2\x82", "a\\xe2\\x82"},
      {"\\x1b", "\\x1b"},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(EscapeText(R.Text.data(), R.Text.size()), R.Shown) << R.Shown;
}

// Random lists made of the shapes that the findings are about.
std::string MakeRandomList(std::mt19937 *Random) {
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  const std::vector<std::string> Names = {"a", "b", "moon", "Big", "a b", "x]", "b ", "\ta"};
  const std::vector<std::string> Numbers = {"1F", "0",     "0x10",      " 5 ", "-1",      "zz",
                                            "",   "12 ab", "123456789", "3",   "2",       "fF",
                                            "0x", "+7",    "0xG",       "123", "FFFFFFE0"};
  std::string List;
  if (Pick(15) == 0)
    List += Pick(3) ? "\xEF\xBB\xBF" : "\xFF\xFE";
  for (std::size_t Line = 0, Count = 5 + Pick(40); Line < Count; Line++) {
    std::size_t Kind = Pick(20);
    if (Kind == 0) {
      List += (Pick(8) ? "[" : " [") + Names[Pick(Names.size())] + (Pick(5) ? ":t]" : "]");
    } else if (Kind == 1) {
      List += Pick(2) ? "# comment" : "";
    } else if (Kind == 2) {
      List += Pick(2) ? "[::" : "junk line";
    } else {
      List += Pick(10) ? "Key" : "";
      List += Pick(12) ? "=" : "";
      for (std::size_t Field = 0, Fields = 3 + Pick(6); Field < Fields; Field++) {
        List += Field < 4 ? Numbers[Pick(Numbers.size())] : "text";
        if (Field + 1 < Fields)
          List += Pick(12) ? ":" : "::";
      }
      if (Pick(30) == 0)
        List += std::string(2000 + Pick(100), 'd');
      if (Pick(40) == 0)
        List += std::string("\0nul", 4);
    }
    List += Pick(2) ? "\r\n" : "\n";
  }
  if (Pick(10) == 0)
    List += "\x1A"
            "after";
  return List;
}

// The pieces of Raw with the section each belongs to, as ParseLine reads it.
struct PieceSeen {
  std::string Text;
  std::string Section;
};

std::vector<PieceSeen> PiecesOf(const std::string &Raw) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  std::vector<PieceSeen> Pieces;
  Cheat.Game[0] = '\0';
  for (std::size_t Length; (Length = ReadDosPiece(Input.get())) > 0;) {
    if (Input->Piece[0] == '[')
      ParseHeader(Input->Piece);
    Pieces.push_back({std::string(Input->Piece, Length), Cheat.Game});
  }
  CloseDosInput(Input.get());
  return Pieces;
}

TEST(CheckList, AgreesWithTheConverterOnRandomLists) {
  std::mt19937 Random(20);
  int Lists = 0;
  std::int64_t EntriesSeen = 0;
  for (; Lists < 1000; Lists++) {
    std::string Raw = MakeRandomList(&Random);
    Checked Full = Check(Raw, CheckEverything);
    Checked Counted = Check(Raw, CheckSections);
    ASSERT_EQ(Full.Result, ListDone);
    ASSERT_EQ(Full.Games.size(), Counted.Games.size()) << Raw;
    std::vector<PieceSeen> Pieces = PiecesOf(Raw);
    for (std::size_t Game = 0; Game < Full.Games.size(); Game++) {
      const GameCount &Figures = Full.Games[Game];
      EXPECT_EQ(Counted.Games[Game].Name, Figures.Name);
      EXPECT_EQ(Counted.Games[Game].Entries, Figures.Entries) << Figures.Name << "\n" << Raw;
      EXPECT_EQ(Counted.Games[Game].Lines, Figures.Lines) << Figures.Name << "\n" << Raw;
      // What the converter gives for the name.
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      MemoryOutput Memory;
      DosOutput *Output = OpenMemoryOutput(&Memory);
      std::int64_t Count = 0;
      ASSERT_EQ(ConvertCheats(Input.get(), Output, Figures.Name.c_str(), &Count), ConvertDone);
      CloseDosInput(Input.get());
      CloseMemoryOutput(&Memory);
      EXPECT_EQ(Figures.Lines, Count) << Figures.Name << "\n" << Raw;
      // Entry by entry: a skip is told exactly for the pieces that the
      // reader rejects, a number finding names the value it keeps, unread
      // flag bits are the record's, and a long line's first piece is told
      // as the reader takes it, its text cut at the length it keeps.
      Cheat = CheatRecord{};
      std::int64_t Entries = 0;
      for (std::size_t Piece = 0; Piece < Pieces.size(); Piece++) {
        const PieceSeen &Seen = Pieces[Piece];
        char First = Seen.Text[0];
        if (First == '[' || First == '\0' || First == '\n' || First == '#' ||
            Seen.Section != Figures.Name)
          continue;
        bool Taken = ParseEntry(Seen.Text.c_str());
        Entries += Taken ? 1 : 0;
        EntriesSeen++;
        bool Skipped = false;
        for (const ListFinding &Finding : Full.Findings) {
          if (Finding.Piece != static_cast<std::int64_t>(Piece))
            continue;
          Skipped = Skipped || Finding.Kind == FindSkippedEntry;
          if (Finding.Field != FieldNone) {
            const std::uint32_t Record[4] = {Cheat.Address, Cheat.Value, Cheat.AltValue,
                                             Cheat.Flags};
            EXPECT_EQ(Finding.Value, Record[Finding.Field]) << Finding.Message << "\n" << Raw;
          }
          if (Finding.Kind == FindUnreadFlags) {
            EXPECT_NE(Cheat.Flags & ~0x1Fu, 0u) << Finding.Message << "\n" << Raw;
          }
        }
        EXPECT_EQ(Skipped, !Taken) << Seen.Text << "\n" << Raw;
        bool FirstOfLine = Piece == 0 || Pieces[Piece - 1].Text.back() == '\n';
        if (FirstOfLine && Seen.Text.back() != '\n' && Piece + 1 < Pieces.size() &&
            Pieces[Piece + 1].Text != "\n") {
          std::string Told;
          for (const ListFinding &Finding : Full.Findings)
            if (Finding.Piece == static_cast<std::int64_t>(Piece + 1) &&
                Finding.Kind == FindLongLine)
              Told = Finding.Message;
          const char *As = Taken ? "bytes 1 to 2,047 are an entry, converted"
                                 : "bytes 1 to 2,047 are an entry, skipped;";
          EXPECT_NE(Told.find(As), std::string::npos) << Told << "\n" << Raw;
          std::size_t Cut = Told.find(" cut after ");
          if (Taken && Cut != std::string::npos) {
            bool Extra = Told.find("its extra text cut") != std::string::npos;
            std::string Figure = Told.substr(Cut + 11);
            std::erase(Figure, ',');
            EXPECT_EQ(std::stoul(Figure), Extra ? Cheat.ExtraLength : Cheat.NameLength) << Told;
          }
        }
      }
      EXPECT_EQ(Figures.Entries, Entries) << Figures.Name << "\n" << Raw;
    }
    // No name that is not listed converts anything.
    for (const char *Name : {"big", "x]]", "a b", "a", "b"}) {
      bool Listed = false;
      for (const GameCount &Figures : Full.Games)
        Listed = Listed || Figures.Name == Name;
      if (Listed)
        continue;
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      MemoryOutput Memory;
      DosOutput *Output = OpenMemoryOutput(&Memory);
      std::int64_t Count = 0;
      ASSERT_EQ(ConvertCheats(Input.get(), Output, Name, &Count), ConvertDone);
      CloseDosInput(Input.get());
      CloseMemoryOutput(&Memory);
      EXPECT_EQ(Count, 0) << Name << "\n" << Raw;
    }
  }
  // Enough entries of selectable sections to mean something.
  EXPECT_GT(EntriesSeen, 1000);
  RecordProperty("lists", Lists);
  RecordProperty("entries", static_cast<int>(EntriesSeen));
}

// A list of many random lists in a row, so that it spans many of the
// smallest blocks: some of its lines longer than a block and without a line
// feed for a long way, some ending in runs of carriage returns; a Ctrl-Z, if
// any, near its end.
std::string MakeLongRandomList(std::mt19937 *Random) {
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  std::string Raw;
  while (Raw.size() < 40000) {
    std::string List = MakeRandomList(Random);
    std::erase(List, '\x1A');
    Raw += List;
    if (Pick(6) == 0) {
      std::string Long(MinDosBlock + Pick(2 * MinDosBlock), 'e');
      for (std::size_t Byte = 0; Byte < Long.size(); Byte += 1 + Pick(3000))
        Long[Byte] = Pick(2) ? '\r' : ':';
      Raw += (Pick(2) ? "[moon:x]\nA=1:2:3:4:" : "") + Long + (Pick(2) ? "\r\r\n" : "\n");
    }
  }
  if (Pick(4) == 0)
    Raw += "\x1A" + std::string(Pick(5000), 'z');
  else if (Pick(3) == 0)
    Raw += "[moon:y]\nB=1:2:3:4:without a line feed";
  return Raw;
}

// Field by field, for a message that shows where two readings part.
std::string Shown(const ListFinding &Finding) {
  return std::to_string(Finding.Line) + "/" + std::to_string(Finding.Piece) + " " +
         std::to_string(Finding.Kind) + " " + std::to_string(Finding.Field) + " " +
         std::to_string(Finding.Value) + " " + Finding.Message;
}

TEST(CheckList, TheClassificationReadsAsEveryPieceInOrderDoes) {
  // The reference: every line read as a piece. Then the classification, in
  // the programs' blocks and in blocks so small that lines, CR LFs and
  // pieces fall across their edges.
  const CheckReading Reference{MinDosBlock, true};
  const std::vector<CheckReading> Readings = {
      {MinDosBlock, false}, {MinDosBlock + 777, false}, ProgramsCheckReading()};
  std::mt19937 Random(22);
  for (int Round = 0; Round < 40; Round++) {
    std::string Raw = MakeLongRandomList(&Random);
    for (CheckDepth Depth : {CheckSections, CheckEverything}) {
      Checked Want = Check(Raw, Depth, Reference);
      ASSERT_EQ(Want.Result, ListDone);
      for (const CheckReading &Reading : Readings) {
        Checked Got = Check(Raw, Depth, Reading);
        std::string Where = "round " + std::to_string(Round) + ", depth " + std::to_string(Depth) +
                            ", blocks of " + std::to_string(Reading.Block);
        ASSERT_EQ(Got.Result, ListDone) << Where;
        ASSERT_EQ(Got.Games.size(), Want.Games.size()) << Where;
        for (std::size_t Game = 0; Game < Want.Games.size(); Game++) {
          EXPECT_EQ(Got.Games[Game].Name, Want.Games[Game].Name) << Where;
          EXPECT_EQ(Got.Games[Game].Entries, Want.Games[Game].Entries) << Where;
          EXPECT_EQ(Got.Games[Game].Lines, Want.Games[Game].Lines) << Where;
        }
        ASSERT_EQ(Got.Findings.size(), Want.Findings.size()) << Where;
        for (std::size_t Finding = 0; Finding < Want.Findings.size(); Finding++)
          ASSERT_EQ(Shown(Got.Findings[Finding]), Shown(Want.Findings[Finding])) << Where;
      }
    }
  }
}

} // namespace
