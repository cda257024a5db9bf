/*
 * Runs ConvertCheats over cheat lists held in memory and compares its status, line count, output
 * bytes and final section with what is expected. Some expectations are written out by hand. Others
 * come from two slower converters fed the same text: ConvertPieceByPiece, which goes line by line
 * through ParseLine and AddCheat, and ConvertLiterally, which relies on the C library. Conversions
 * share the global record Cheat, so they must run one after another, and whatever is wanted from
 * the record must be copied before the next one starts. Output text is collected when the memory
 * output is closed.
 */
#include "convert.h"
#include "kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cheatlist.h"
#include "codebatch.h"
#include "codeline.h"
#include "literal_convert.h"
#include "plainentry.h"
#include "testsupport.h"

namespace {

// Holds copies, so two results can be compared side by side although both conversions went through
// the same global record.
struct Converted {
  ConvertResult Status;
  std::int64_t Count;
  std::string Output;
  std::string Game; // the section the run ended in
};

// Converts Raw, held in memory, as a run does after its checks:
// ConvertCheats, then the output flushed.
Converted ConvertInMemory(const std::string &Raw, const char *GameName,
                          std::int64_t StartCount = 0) {
  auto Input = OpenMemoryInput(Raw);
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  Converted Result{};
  // The count goes in as well as out: ConvertCheats adds its lines to the value it finds here,
  // which lets a test start near a limit.
  Result.Count = StartCount;
  Result.Status = ConvertCheats(Input.get(), Output, GameName, &Result.Count);
  // Taken from the global record straight after the run, because the next conversion overwrites
  // it.
  Result.Game = Cheat.Game;
  CloseDosInput(Input.get());
  // Closing comes last because it hands over the finished text; read earlier, bytes still waiting
  // in the output's buffer could be absent.
  Result.Output = CloseMemoryOutput(&Memory);
  return Result;
}

const std::string WholeRunInput = ToDos(ExampleListLf);
const std::string WholeRunOutput = ExampleCodeLines;

TEST(ConvertCheats, ConvertsTheWholeRunExample) {
  Converted Result = ConvertInMemory(WholeRunInput, "game1");
  EXPECT_EQ(Result.Status, ConvertDone);
  EXPECT_EQ(Result.Count, 5);
  EXPECT_EQ(Result.Output, WholeRunOutput);
}

// The count grows by the code lines that the output holds (every CR LF but
// the closing empty line's), whatever it held before, past 32 bits too.
TEST(ConvertCheats, AddsToTheCount) {
  struct Row {
    const char *Name;
    std::string Raw;
    const char *Game;
    std::int64_t Start;
  };
  // Flag value 3 makes A a four-byte entry, which gives four code lines, and B with flag value 0
  // gives one. The section therefore adds 5 to the count, enough to carry it across either 32-bit
  // limit in the rows below.
  const std::string Wide = "[game1:x]\nA=10:11223344:0:3:Four\nB=20:5:0:0:One\n";
  // The last row starts at INT64_MAX, which leaves no room for even one more line; it works only
  // because no section of the list matches "nogame", so nothing is added.
  const Row Rows[] = {
      {"whole run from 0", WholeRunInput, "game1", 0},
      {"whole run from 10", WholeRunInput, "game1", 10},
      {"no section of the game", WholeRunInput, "nogame", 10},
      {"four and one byte from 2^31 - 1", Wide, "game1", INT32_MAX},
      {"four and one byte from 2^32 - 2", Wide, "game1", INT64_C(0xFFFFFFFE)},
      {"nothing from the largest count", WholeRunInput, "nogame", INT64_MAX},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Converted Result = ConvertInMemory(R.Raw, R.Game, R.Start);
    EXPECT_EQ(Result.Status, ConvertDone);
    // Counts the line ends in the output itself, stepping two bytes past each CR LF found. The
    // closing empty line is taken off only if something was written, since a run without code
    // lines writes no closing line either and 0 must not become -1.
    std::int64_t Written = 0;
    for (std::size_t At = Result.Output.find("\r\n"); At != std::string::npos;
         At = Result.Output.find("\r\n", At + 2))
      Written++;
    if (Written > 0)
      Written--;
    EXPECT_EQ(Result.Count - R.Start, Written);
  }
  // The loop above compares differences only; this fixes one total outright: 0x7FFFFFFF + 5 =
  // 0x80000004.
  EXPECT_EQ(ConvertInMemory(Wide, "game1", INT32_MAX).Count, INT64_C(0x80000004));
}

TEST(ConvertCheats, ConvertsOnlyTheRequestedSections) {
  struct Row {
    const char *Name;
    std::string Raw;
    const char *Game;
    std::int64_t Count;
    std::string Output;
  };
  // This one entry and its code line serve many rows: 4E0E:05:00:0:Lives must come out as
  // game1:0:4E0E:05:000:Lives. A row's expected output is then Line once for each entry taken,
  // plus a single CR LF that closes the whole run, not each section.
  const std::string Entry = "K=4E0E:05:00:0:Lives\n";
  const std::string Line = "game1:0:4E0E:05:000:Lives\r\n";
  // The rows keep only a pointer to a game name, so this string needs a name of its own that lives
  // as long as the table.
  const std::string LongWithLineFeed = Repeat('g', 30) + "\n";
  // The rows with 2047 filler bytes rest on the longest piece that is read at once. After 2047
  // bytes without a line end the next piece starts afresh, so a '[' or an entry that follows
  // counts as the start of a line, even though no line feed precedes it. Carriage returns are
  // dropped before that decision, which is why "\r[game1:x]" is a header as well. Where the count
  // is 0 the output is wholly empty, without the closing line.
  const Row Rows[] = {
      {"no section of the game", WholeRunInput, "game2", 0, ""},
      {"empty input", "", "game1", 0, ""},
      {"game in capitals in the header", "[Game1:x]\n" + Entry, "game1", 0, ""},
      {"section of comments and blank lines", "[game1:x]\n# c\n\n\r\n", "game1", 0, ""},
      {"incomplete entries only", "[game1:x]\nK=1:2:3:4\nNo equals\n", "game1", 0, ""},
      {"other game's name", WholeRunInput, "other", 1,
       "other:0:40A0:05:000:Infinite lives\r\n\r\n"},
      {"two sections split by another game",
       "[game1:A]\nA=10:01:00:0:First\n[other:O]\nB=20:02:00:0:Other\n[game1:B]\n"
       "C=30:03:00:0:Second\n",
       "game1", 2, "game1:0:10:01:000:First\r\ngame1:0:30:03:000:Second\r\n\r\n"},
      {"entries above the first header", Entry + "[game1:x]\n" + Entry, "game1", 1, Line + "\r\n"},
      {"Ctrl-Z ends the input", "[game1:x]\n" + Entry + "\x1A" + Entry, "game1", 1, Line + "\r\n"},
      {"Ctrl-Z in a foreign section", "[other:x]\n" + Entry + "\x1A\n[game1:x]\n" + Entry, "game1",
       0, ""},
      {"CR before '[' in a foreign section", "[other:x]\r\n" + Entry + "\r[game1:x]\r\n" + Entry,
       "game1", 1, Line + "\r\n"},
      {"header split off a long line of another game",
       "[other:x]\n" + Repeat('a', 2047) + "[game1:x]\n" + Entry, "game1", 1, Line + "\r\n"},
      {"header split off a long line ends the game",
       "[game1:x]\n" + Repeat('a', 2047) + "[other:x]\n" + Entry, "game1", 0, ""},
      {"entry split off a long line", "[game1:x]\n" + Repeat('#', 2047) + Entry, "game1", 1,
       Line + "\r\n"},
      // A header without a colon after its name selects nothing.
      {"game name with a line feed", "[game1\r\n" + Entry, "game1\n", 0, ""},
      {"long game name with a line feed", "[" + LongWithLineFeed + Entry, LongWithLineFeed.c_str(),
       0, ""},
      {"header with no name ends the game", "[game1:x]\n" + Entry + "[::", "game1", 1,
       Line + "\r\n"},
      {"last line without a line feed", "[game1:x]\nK=4E0E:05:00:0:Lives", "game1", 1,
       Line + "\r\n"},
      {"CR LF and bare LF alike", "[game1:x]\r\n" + Entry + ToDos(Entry), "game1", 2,
       Line + Line + "\r\n"},
      {"CR inside a description dropped", "[game1:x]\nK=4E0E:05:00:0:Li\rves\r\n", "game1", 1,
       Line + "\r\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Converted Result = ConvertInMemory(R.Raw, R.Game);
    EXPECT_EQ(Result.Status, ConvertDone);
    EXPECT_EQ(Result.Count, R.Count);
    EXPECT_EQ(Result.Output, R.Output);
  }
}

// Whatever a conversion before left in the record, a run starts with no
// section and every field zero: lines before the first header belong to no
// game, and a number field without a digit stays 0.
TEST(ConvertCheats, BeginsFromTheEmptyRecord) {
  // The first entry stands above any header, so it would be converted if "game1" were still in the
  // record. In the second, g, zz, - and + hold no hex digit, so each number must show the zero the
  // run began with.
  const std::string Raw = "K=10:20:0:3:Before\n[game1:x]\nK=g:zz:-:+:Kept\n";
  const std::string Want = "game1:0:0:00:000:Kept\r\n\r\n";
  struct Row {
    const char *Name;
    const char *Game; // of the record left behind
  };
  const Row Rows[] = {
      {"left in the game's section", "game1"},
      {"left in another section", "other"},
      {"left in no section", ""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    auto Input = OpenMemoryInput(Raw);
    MemoryOutput Memory;
    // The record is dirtied by hand just before the run. Its numbers are all nonzero, so one that
    // survived the start of the run can show up in the output in place of a zero.
    Cheat = CheatRecord{};
    std::strcpy(Cheat.Game, R.Game);
    Cheat.Unit = 7;
    Cheat.Address = 0x4E0E;
    Cheat.Value = 0xAABBCCDD;
    Cheat.AltValue = 0x11;
    Cheat.Flags = 0x1F;
    std::int64_t Count = 0;
    EXPECT_EQ(ConvertCheats(Input.get(), OpenMemoryOutput(&Memory), "game1", &Count), ConvertDone);
    CloseDosInput(Input.get());
    EXPECT_EQ(Count, 1);
    EXPECT_EQ(CloseMemoryOutput(&Memory), Want);
  }
}

TEST(ConvertCheats, ReportsAFullDevice) {
  std::string Raw = "[game1:x]\n";
  // Each entry has flag value 3 and so asks for four code lines, 8000 in all. That much text makes
  // the write fail while ConvertCheats is still running, so its status can report it; a short list
  // might fit in the buffer and fail only at the close.
  for (int I = 0; I < 2000; I++)
    Raw += "K=1000:AABBCCDD:00:3:" + Repeat('d', 100) + "\n";
  auto Input = OpenMemoryInput(Raw);
  auto Output = std::make_unique<DosOutput>();
  std::FILE *File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  AttachDosOutput(Output.get(), File);
  std::int64_t Count = 0;
  EXPECT_EQ(ConvertCheats(Input.get(), Output.get(), "game1", &Count), ConvertWriteFailed);
  CloseDosInput(Input.get());
  // The failure is reported at the close too, so a caller that looks only at the closing result
  // still learns that the output is incomplete.
  EXPECT_EQ(CloseDosOutput(Output.get()), -1);
}

// A failed read must not pass for the end of an empty list: both leave the count at 0 and the
// output empty, so the status is the only thing that tells them apart.
TEST(ConvertCheats, ReportsAReadError) {
  auto Input = std::make_unique<DosInput>();
  std::FILE *File = OpenUnreadableStream();
  ASSERT_NE(File, nullptr);
  AttachDosInput(Input.get(), File, ActiveDosKernel());
  MemoryOutput Memory;
  std::int64_t Count = 0;
  EXPECT_EQ(ConvertCheats(Input.get(), OpenMemoryOutput(&Memory), "game1", &Count),
            ConvertReadFailed);
  EXPECT_EQ(Count, 0);
  CloseDosInput(Input.get());
  EXPECT_EQ(CloseMemoryOutput(&Memory), "");
}

// The reference conversion: every piece read plainly, given to ParseLine,
// and every entry taken written by AddCheat, line by line.
Converted ConvertPieceByPiece(const std::string &Raw, const char *GameName) {
  // ParseLine works on the global record and carries the current section over from line to line,
  // so a leftover section would make lines above the first header count. ConvertCheats does this
  // reset for itself; here the loop has to.
  Cheat = CheatRecord{};
  auto Input = OpenMemoryInput(Raw);
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  // The status is fixed at ConvertDone, as the loop below stops at the end of the input and at a
  // failed read alike. This reference is therefore fit only for inputs that can be read through.
  Converted Result{ConvertDone, 0, "", ""};
  // ParseLine sees headers too and updates the section from them, so it must be given every piece,
  // not just those that look like entries. It answers true only for an entry to be written, and
  // AddCheat returns how many code lines that entry made.
  while (ReadDosPiece(Input.get()) > 0)
    if (ParseLine(Input->Piece, GameName))
      Result.Count += AddCheat(Output, GameName, Cheat);
  // The single line feed goes out as CR LF, which is the closing empty line, and it is left out
  // when no code line was written.
  if (Result.Count > 0)
    WriteDosText(Output, "\n", 1);
  Result.Game = Cheat.Game;
  CloseDosInput(Input.get());
  Result.Output = CloseMemoryOutput(&Memory);
  return Result;
}

// Entries of many shapes, each on its own line, with other lines between.
std::string MixedSection(const std::string &Header) {
  const char *Lines[] = {
      "Lives=4E0E:05:00:0:Infinite lives",
      "Score=4E80:12AB:00:1:Big score:Use at start",
      "Dots=4e09:ab:cd:1F:Watch dots:Extra:Seventh",
      "K=FFFFFFFF:A1B2C3D4:7F:3:Four bytes",
      "K=0:0:7F80:5:Alt value",
      "K=10:FFFF:FFFF:1D:Zeroes",
      "K=0x1F00:-1:+c:0X03:Signs and prefixes",
      "K=123456789:1:2:3:Nine digits",
      "K=1::2:3:4:Empty field",
      "K=1:2:3:4:Name:",
      "K=1:2:3:4:",
      "==K=1:2:3:4:Leading equals",
      "K=1:2:3:4:tab\there:x\x01y",
      "K=1:2:3:4:caf\xC3\xA9",
      "K=1:2:3:4:CR\rinside",
      "No equals at all",
      "K=1:2:3",
      "# a comment",
      "",
      " K=5:6:7:8:Space first",
  };
  std::string Text = Header;
  for (const char *Line : Lines)
    Text += std::string(Line) + "\n";
  // The last lines are built around the 2047-byte piece. The prefix K=1:2:3:4: takes 10 bytes, so
  // 2036 more and the line feed fill one piece exactly. With 2037 the line feed falls into a piece
  // of its own, and with 3000 the rest of the description, :x included, arrives as a separate line
  // without an equals sign.
  Text += "K=1:2:3:4:" + Repeat('d', 54) + ":" + Repeat('e', 70) + "\n";
  Text += "K=1:2:3:4:" + Repeat('d', 2036) + "\n";
  Text += "K=1:2:3:4:" + Repeat('d', 2037) + "\n";
  Text += "K=1:2:3:4:" + Repeat('d', 3000) + ":x\n";
  return Text;
}

TEST(ConvertCheats, WritesWhatThePieceByPieceLoopWrites) {
  const std::size_t Block = DosInputBlock;
  const std::string Mine = MixedSection("[game1:Mine]\n");
  // The foreign section holds the same entries as the game's own, so any line wrongly taken from
  // it adds to the count and the output.
  const std::string Other = MixedSection("[other:Other]\n");
  struct Row {
    const char *Name;
    std::string Raw;
    const char *Game;
  };
  // A vector, because rows are appended below. The rows with names of 15, 16 and 17 bytes each put
  // the wanted section next to one whose name is a single byte longer or shorter, so a comparison
  // that stops early, or ignores where the name ends, picks up an extra entry.
  std::vector<Row> Rows = {
      {"whole-run example", ExampleListLf, "game1"},
      {"whole-run example, CR LF", WholeRunInput, "game1"},
      {"entries of many shapes", Mine + Other + Mine, "game1"},
      {"entries of many shapes, CR LF", ToDos(Mine + Other + Mine), "game1"},
      {"over several blocks", RepeatText(Mine + Other, 60), "game1"},
      {"over several blocks, CR LF", ToDos(RepeatText(Mine + Other, 60)), "game1"},
      {"Ctrl-Z ends a section", Mine + "K=1:2:3:4:D\x1A" + Mine, "game1"},
      {"CR before Ctrl-Z makes it data", Mine + "K=1:2:3:4:D\r\x1A" + "x\n" + Mine, "game1"},
      {"NUL in a line", Mine + std::string("K=1:2:3:4:D\0x\n", 15) + Mine, "game1"},
      {"last line without a line end", Mine + "K=1:2:3:4:Last", "game1"},
      {"last line ends in CR", Mine + "K=1:2:3:4:Last\r", "game1"},
      {"a longer section's name before the game's",
       "[game1longer:x]\nK=1:2:3:4:A\n[game1:x]\nK=1:2:3:4:B\n[game:x]\nK=1:2:3:4:C\n", "game1"},
      {"a game name of 15 bytes",
       "[abcdefghijklmnop:x]\nK=1:2:3:4:A\n[abcdefghijklmno:x]\nK=1:2:3:4:B\n", "abcdefghijklmno"},
      {"a game name of 16 bytes",
       "[abcdefghijklmno:x]\nK=1:2:3:4:A\n[abcdefghijklmnop:x]\nK=1:2:3:4:B\n", "abcdefghijklmnop"},
      {"a game name of 17 bytes",
       "[abcdefghijklmnop:x]\nK=1:2:3:4:A\n[abcdefghijklmnopq:x]\nK=1:2:3:4:B\n",
       "abcdefghijklmnopq"},
      // Headers of other games are passed unread where their first bytes
      // tell; these are the ones that look nearly like the game's.
      {"names that begin as the game's does",
       Other + "[game12:x]\nK=1:2:3:4:A\n[game:x]\nK=1:2:3:4:B\n" + Mine + "[gamf1:x]\n", "game1"},
      {"colons before the game's name", Other + "[::game1:x]\nK=1:2:3:4:A\n" + Other, "game1"},
      {"a CR inside the game's name", Other + "[gam\re1:x]\nK=1:2:3:4:A\n" + Other, "game1"},
      {"a NUL after the game's name",
       Other + std::string("[game1\0zz:x]\nK=1:2:3:4:A\n", 20) + Other, "game1"},
      {"the game's name ending its line", Mine + "[game1\n" + "K=1:2:3:4:A\n[game1\r\n", "game1"},
      {"a tab in a name", Mine + "[game1\t:x]\nK=1:2:3:4:A\n" + Other, "game1"},
      {"the game's header last, after passed ones", Mine + Other + Other + "[game1:x]", "game1"},
      {"passed headers last", Mine + Other + RepeatText(Other, 2) + "[b:x]\r\n", "game1"},
      {"passed headers over several blocks",
       Mine + RepeatText(Other + "[b:x]\r\n" + Repeat('z', 3000) + "\n", 200), "game1"},
  };
  // Every line of a section, one after the other, placed across the end of
  // the input block.
  std::string Section = ToDos(Mine);
  // How many bytes of the section lie before the end of the block. With 0 it starts exactly at the
  // next block; 2047 is one full piece and 4094 is two.
  const std::size_t Shifts[] = {0, 1, 2, 3, 17, 63, 64, 65, 2047, 2048, 4094};
  for (std::size_t Shift : Shifts) {
    std::string Filler = "[game1:x]\r\n";
    // A filler line is 31 bytes long, and one is added only while more than 40 bytes are left to
    // fill. At least 10 therefore remain afterwards, so the subtraction below, done on unsigned
    // sizes, cannot wrap.
    while (Filler.size() + Shift + 40 < Block)
      Filler += "# filler " + Repeat('f', 20) + "\r\n";
    // This last comment line takes up exactly what is left, its CR LF being the 2 bytes
    // subtracted. Filler then ends at Block - Shift: with a shift of 17, the first 17 bytes of the
    // section are in one block and the rest in the next.
    Filler += Repeat('#', Block - Shift - Filler.size() - 2) + "\r\n";
    Rows.push_back({"a section across the block's end", Filler + Section + Section, "game1"});
  }
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Name) + ", " + std::to_string(R.Raw.size()) + " bytes");
    Converted Want = ConvertPieceByPiece(R.Raw, R.Game);
    Converted Got = ConvertInMemory(R.Raw, R.Game);
    EXPECT_EQ(Got.Status, ConvertDone);
    EXPECT_EQ(Got.Count, Want.Count);
    // Without this, a row from which neither converter takes anything would pass and prove
    // nothing.
    EXPECT_GT(Want.Count, 0);
    EXPECT_EQ(Got.Output.size(), Want.Output.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both outputs, which run over
    // several input blocks in some rows; the size check before it gives a first hint.
    EXPECT_TRUE(Got.Output == Want.Output);
    EXPECT_EQ(Got.Game, Want.Game) << "the run ended in another section";
  }
}

TEST(ConvertCheats, TakesNothingFromPastTheBytesRead) {
  // Whatever the input block holds past the input, line feeds here,
  // is not part of it: the last line has no line end.
  const std::string Raw = "[game1:x]\nK=1:2:3:4:First\nK=5:6:7:8:Last";
  auto Input = OpenMemoryInput(Raw);
  // Done after opening and before the first read, so the read puts the list over the start of the
  // block and leaves line feeds right behind it. A search for the line end that ran past the bytes
  // read would find one there.
  std::memset(Input->Raw, '\n', sizeof Input->Raw);
  MemoryOutput Memory;
  std::int64_t Count = 0;
  EXPECT_EQ(ConvertCheats(Input.get(), OpenMemoryOutput(&Memory), "game1", &Count), ConvertDone);
  CloseDosInput(Input.get());
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(CloseMemoryOutput(&Memory), "game1:0:1:02:020:First\r\ngame1:0:5:06:001:Last\r\n\r\n");
}

// ConvertCheats against the converter in literal_convert.cpp, which reads the
// formats with the C library's own strtok, sscanf and snprintf.
TEST(ConvertCheats, WritesWhatTheLiteralConverterWrites) {
  struct Row {
    const char *Name;
    std::string Raw;
    const char *Game;
  };
  const std::string Head = "[game1:x]\n";
  // The prefix is 11 bytes, so the whole is 2047 bytes without a line end. The line feed that its
  // row adds then has to be read as a piece by itself, and must not disturb the entry after it.
  const std::string Line2047 = "K=10:1:0:0:" + Repeat('d', 2047 - 11);
  // In the row where Ctrl-Z ends the list, the literal is split after \x1A because a hex escape
  // takes in every hex digit that follows, and the B of the next key is one.
  const Row Rows[] = {
      {"the whole-run example", WholeRunInput, "game1"},
      {"the example list",
       ToDos("[moonbase:M]\nLives=4E0E:05:00:0:Infinite lives\n"
             "Ammo=4E20:0063:00:1:Max ammo:Refill at a depot\n"
             "Credits=5000:0098967F:00:3:Nine million credits\n"
             "Timer=4D9C:0:03:4:Timer stop\nBoss=6F00:00:00:10:No boss\n"
             "[rally:R]\nFuel=3000:FF:00:0:Infinite fuel\n"
             "[moonbase:L]\nLevel=4F00:0:07:C:Start at level 8\n"),
       "moonbase"},
      {"every flag set",
       Head + "A=1:0:7F:1F:z\nB=2:0:7F:0F:z\nC=3:5:7F:0E:z\nD=4:0:7F:FFFFFFEF:z\n", "game1"},
      {"numbers as %x reads them",
       Head + "A= \t\v\f12 ab:-1:+0x1F:0X3:x\nB=0x:0xg:-0x10:1:y\nC=g:zz:-:+:keeps\n"
              "D=-FFFFFFFF:00000000000000000000000FF:0x00000000000000000ABCDEF12:3:w\n",
       "game1"},
      {"up to sixteen digits after leading zeros",
       Head + "A=00000000FEDCBA9876543210:0x0123456789ABCDEF:-000FFFFFFFFFFFFFFF:2:x\n"
              "B=123456789:FFFFFFFFFFFFFFFF:-FFFFFFFFFFFFFFFF:0000000000000000000003:w\n",
       "game1"},
      {"empty fields move up", Head + "K=10::7:4:0:Name\nL=::20:::1::2::3::N::E::F\n", "game1"},
      {"keys, = in the texts", Head + "==K=1:2:3:0:a=b:c=d\n=:1:2:3:4:5\n=\nabc\n", "game1"},
      {"incomplete entries",
       Head + "A=100:5:6:0:Full\nB=200:7:8:1\nC=300:zz:9:zz:Next\nD=1:2:3:4:\n", "game1"},
      {"texts with % and spaces", Head + "A=1:1234:0:1:100% %s %n: \nB=2:3:0:0:\t:%x%%\n", "game1"},
      {"extra fields dropped", Head + "A=1:2:0:0:N:E:more:and more\nB=2:3:0:0:N:\nC=3:4:0:0:N::\n",
       "game1"},
      {"carriage returns", "[game1:x]\r\r\nA=1:2:0:0:a\rb\r\r\n\rB=3:4:0:0:c\r\x1A\nC=5:6:0:0:d\r",
       "game1"},
      {"Ctrl-Z ends the list",
       Head + "A=1:2:0:0:x\n\x1A"
              "B=2:3:0:0:y\n",
       "game1"},
      {"NUL hides the rest of a line",
       Head + std::string("A=1:2:0:0:x\0y:z\n\0B=2:3:0:0:y\n", 27) + "C=3:4:0:0:z", "game1"},
      {"headers",
       "A=1:2:0:0:before\n[::game1:x]\nB=2:3:0:0:b\n[game1]\nC=3:4:0:0:c\n"
       "[Game1:x]\nD=4:5:0:0:d\n[game1:\nE=5:6:0:0:e\n[game1:y]\n#c\n\nF=6:7:0:0:f\n",
       "game1"},
      {"a nameless header", Head + "A=1:2:0:0:x\n[" + std::string(2046, ':') + "\nB=2:3:0:0:y\n",
       "game1"},
      {"a line of 2047 bytes, then its line feed", Head + Line2047 + "\nB=2:3:0:0:y\n", "game1"},
      {"a line cut into pieces",
       Head + "K=10:1:0:0:" + Repeat('d', 2036) + "K=20:2:0:0:second\n" + Repeat('x', 2047) +
           "[other:x]\nK=30:3:0:0:third\n",
       "game1"},
      {"CR LF on the cut", Head + "K=1:1:0:0:" + Repeat('d', 2036) + "\r\nK=2:2:0:0:y\r\n",
       "game1"},
      {"a long game name", "[longgamename:x]\nA=1:2:0:0:x\n[longgame:x]\nB=2:3:0:0:y\n",
       "longgamename"},
      {"address wraps", Head + "A=FFFFFFFE:01020304:0:3:W\n", "game1"},
      {"last line without a line end", Head + "A=1:2:0:0:x:last", "game1"},
      {"no entry of the game", WholeRunInput, "game2"},
      {"a game name with a line feed", "[game1\nA=1:2:0:0:x\n[game1\r\nB=2:3:0:0:y\n", "game1\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    LiteralResult Want = ConvertLiterally(R.Raw, R.Game);
    // Fields of 9 to 16 digits are beyond the C library of a 32-bit long.
    if (!Want.Agreed && sizeof(unsigned long) < 8)
      continue;
    // Agreed tells whether the C library read the number fields in the way the comparison needs.
    // If not, Want is no yardstick, so the test stops here instead of reporting differences that
    // mean nothing.
    ASSERT_TRUE(Want.Agreed) << "a number field the C library reads otherwise";
    Converted Got = ConvertInMemory(R.Raw, R.Game);
    EXPECT_EQ(Got.Status, ConvertDone);
    EXPECT_EQ(Got.Count, Want.Count);
    EXPECT_EQ(Got.Output, Want.Output);
  }
  // The reading itself, checked by hand once.
  EXPECT_EQ(ConvertLiterally(Head + "A= 12 ab:-1:0:0:x\r\n", "game1").Output,
            "game1:0:12:FF:000:x\r\n\r\n");
}

} // namespace
