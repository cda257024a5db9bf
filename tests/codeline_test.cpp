/*
 * Checks how a cheat record becomes lines of text, one CR LF line per byte to be written, and
 * checks the number and flag helpers on their own. Records are built in memory, sent to an output
 * stream, and the bytes returned on closing are compared with expected text. AddCheat is held
 * against texts spelled out by hand; AddCheatLines is then held against AddCheat over a large set
 * of records. A change to the line format therefore has to be made in both writers and in the
 * hand-written tables. Two further tests send the same calls to a stream that cannot be written.
 */
#include "codebatch.h"
#include "codeline.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each text is copied with its closing NUL and its length is stored beside it, so the two always
// agree. Nothing here checks the room: Name and Extra must fit the record's arrays with one byte
// to spare for the NUL. The record's own game is fixed to "game1", while the writers get the game
// name as a separate argument.
CheatRecord MakeRecord(std::uint32_t Address, std::uint32_t Value, std::uint32_t AltValue,
                       std::uint32_t Flags, const std::string &Name, const std::string &Extra,
                       std::int32_t Unit = 0) {
  CheatRecord Record{};
  std::strcpy(Record.Game, "game1");
  Record.Unit = Unit;
  Record.Address = Address;
  Record.Value = Value;
  Record.AltValue = AltValue;
  Record.Flags = Flags;
  std::memcpy(Record.Name, Name.c_str(), Name.size() + 1);
  Record.NameLength = Name.size();
  std::memcpy(Record.Extra, Extra.c_str(), Extra.size() + 1);
  Record.ExtraLength = Extra.size();
  return Record;
}

// Runs AddCheat on a memory stream; returns the bytes written and stores the
// number of lines AddCheat reported in *Lines.
std::string WriteCheat(const char *GameName, const CheatRecord &Record, int *Lines) {
  // Memory has to outlive the stream opened on it, and the text is taken from the result of
  // closing, so the close must come after the last write.
  MemoryOutput Memory;
  *Lines = AddCheat(OpenMemoryOutput(&Memory), GameName, Record);
  return CloseMemoryOutput(&Memory);
}

// The search goes on two bytes after each hit, so a pair is counted once. A lone CR does not
// count: "\r\r\n" gives 1.
int CountCrLf(const std::string &Text) {
  int Count = 0;
  for (std::size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", At + 2))
    Count++;
  return Count;
}

// Both writers' numbers: every digit count, with and without a width, as
// formatted output writes them, whichever the byte order.
TEST(PutHex, WritesWhatPercentXWrites) {
  const std::uint32_t Values[] = {0,         1,          0xF,        0x10,      0xFF,
                                  0x100,     0xABC,      0x1234,     0xFFFFF,   0x123456,
                                  0x89ABCDE, 0x10000000, 0xFEDCBA98, 0xFFFFFFFF};
  for (std::uint32_t Value : Values)
    for (int Width : {1, 2}) {
      // The longest result is eight digits and a NUL, nine bytes in all.
      char Want[16];
      // Width is a minimum and pads with zeroes: 0xF gives "F" at width 1 and "0F" at width 2,
      // while 0x100 gives "100" at both. Zero still gives one digit at width 1.
      int Length = std::snprintf(Want, sizeof Want, "%0*X", Width, Value);
      char Got[16];
      // With the filler in place, a digit that PutHex skips shows up as '#' instead of as stray
      // memory. The text is cut at the returned End, so PutHex is not required to write a NUL.
      std::memset(Got, '#', sizeof Got);
      char *End = PutHex(Got, Value, Width);
      EXPECT_EQ(std::string(Got, static_cast<std::size_t>(End - Got)), Want)
          << std::hex << Value << " width " << Width;
      EXPECT_EQ(End - Got, Length);
    }
}

// Every combination of the bits 2, 3 and 4 with a zero and a non-zero Value.
TEST(GetDataAndType, FollowTheFlagBits) {
  struct Row {
    std::uint32_t Flags;
    std::uint32_t Value;
    std::uint32_t Data;
    int Type;
  };
  // Differs from both Values in the table, so the result tells which field GetData took.
  const std::uint32_t Alt = 0x7F;
  // Bit 4 overrides the rest and gives data 0 and type 998. Otherwise bit 2 gives type 20 with
  // Value, or 40 with AltValue when Value is zero, and bit 3 adds 1. For example, flags 0x0C with
  // Value 0 give data 0x7F and type 41.
  const Row Rows[] = {
      {0x00, 0x05, 0x05, 0},   {0x00, 0x00, 0x00, 0},   {0x08, 0x05, 0x05, 1},
      {0x08, 0x00, 0x00, 1},   {0x04, 0x05, 0x05, 20},  {0x04, 0x00, Alt, 40},
      {0x0C, 0x05, 0x05, 21},  {0x0C, 0x00, Alt, 41},   {0x10, 0x05, 0x00, 998},
      {0x10, 0x00, 0x00, 998}, {0x18, 0x05, 0x00, 998}, {0x18, 0x00, 0x00, 998},
      {0x14, 0x05, 0x00, 998}, {0x14, 0x00, 0x00, 998}, {0x1C, 0x05, 0x00, 998},
      {0x1C, 0x00, 0x00, 998},
  };
  // The byte count and the bits above 4 change neither result.
  const std::uint32_t Others[] = {0x00, 0x01, 0x02, 0x03, 0x20, 0xFFFFFFE0, 0xFFFFFFE3};
  for (const Row &R : Rows) {
    for (std::uint32_t Other : Others) {
      // None of the values in Others has bit 2, 3 or 4 set, so the OR leaves the row's own case
      // intact. 0xFFFFFFE3 is the extreme: all bits but those three.
      std::uint32_t Flags = R.Flags | Other;
      SCOPED_TRACE(::testing::Message()
                   << std::hex << "Flags 0x" << Flags << " Value 0x" << R.Value);
      CheatRecord Record = MakeRecord(0x1F00, R.Value, Alt, Flags, "x", "");
      EXPECT_EQ(GetData(Record), R.Data);
      EXPECT_EQ(GetType(Record), R.Type);
    }
  }
}

// GetData returns all 32 bits; picking out single bytes is left to the writing of lines. Flags
// 0x07 select AltValue when Value is zero, and a Value other than zero still wins.
TEST(GetData, ValueAndAltValueWhole) {
  EXPECT_EQ(GetData(MakeRecord(0, 0xA1B2C3D4, 0x11, 0x03, "", "")), 0xA1B2C3D4u);
  EXPECT_EQ(GetData(MakeRecord(0, 0, 0xFFFFFFFF, 0x07, "", "")), 0xFFFFFFFFu);
  EXPECT_EQ(GetData(MakeRecord(0, 0xA1B2C3D4, 0x11, 0x07, "", "")), 0xA1B2C3D4u);
}

TEST(AddCheat, WritesCodeLines) {
  struct Row {
    // Label for the failure trace; the name that is written comes from Record.
    const char *Name;
    CheatRecord Record;
    std::string Expected;
  };
  // The fields are game, decimal unit, address in hex without padding, byte as two hex digits,
  // type with at least three digits, name and extra. The low two flag bits plus 1 give the byte
  // count, and the lowest bytes of the data go out most significant first: 0xAABBCCDD with a count
  // of 3 writes BB, CC, DD. Lines after the first add 500 to the type, so 998 becomes 1498. The "
  // (1/3)" part appears for more than one byte, and the last colon when extra is not empty.
  const Row Rows[] = {
      {"four bytes, most significant first",
       MakeRecord(0x1F00, 0xA1B2C3D4, 0, 0x03, "Max money", ""),
       "game1:0:1F00:A1:000:Max money (1/4)\r\n"
       "game1:0:1F01:B2:500:Max money (2/4)\r\n"
       "game1:0:1F02:C3:500:Max money (3/4)\r\n"
       "game1:0:1F03:D4:500:Max money (4/4)\r\n"},
      {"one byte with extra", MakeRecord(0x1F00, 5, 0, 0x0C, "Max money", "note"),
       "game1:0:1F00:05:021:Max money:note\r\n"},
      {"one byte writes only the lowest byte", MakeRecord(0x10, 0x1FF, 0, 0x00, "D", ""),
       "game1:0:10:FF:000:D\r\n"},
      {"two bytes", MakeRecord(0x10, 0x1234, 0, 0x01, "D", ""),
       "game1:0:10:12:000:D (1/2)\r\ngame1:0:11:34:500:D (2/2)\r\n"},
      {"three bytes of a larger value", MakeRecord(0x10, 0xAABBCCDD, 0, 0x02, "D", ""),
       "game1:0:10:BB:000:D (1/3)\r\ngame1:0:11:CC:500:D (2/3)\r\ngame1:0:12:DD:500:D (3/3)\r\n"},
      {"two bytes of a larger value", MakeRecord(0x10, 0xAABBCCDD, 0, 0x01, "D", ""),
       "game1:0:10:CC:000:D (1/2)\r\ngame1:0:11:DD:500:D (2/2)\r\n"},
      {"address wraps past FFFFFFFF", MakeRecord(0xFFFFFFFE, 0x01020304, 0, 0x03, "W", ""),
       "game1:0:FFFFFFFE:01:000:W (1/4)\r\n"
       "game1:0:FFFFFFFF:02:500:W (2/4)\r\n"
       "game1:0:0:03:500:W (3/4)\r\n"
       "game1:0:1:04:500:W (4/4)\r\n"},
      {"address 0", MakeRecord(0, 0, 0, 0x00, "Z", ""), "game1:0:0:00:000:Z\r\n"},
      {"address without leading zeros", MakeRecord(0x0ABC, 0x0A, 0, 0x00, "Z", ""),
       "game1:0:ABC:0A:000:Z\r\n"},
      {"type 001 and 501", MakeRecord(0x20, 0xBEEF, 0, 0x09, "T", ""),
       "game1:0:20:BE:001:T (1/2)\r\ngame1:0:21:EF:501:T (2/2)\r\n"},
      {"type 020 and 520", MakeRecord(0x20, 0xBEEF, 0x1111, 0x05, "T", ""),
       "game1:0:20:BE:020:T (1/2)\r\ngame1:0:21:EF:520:T (2/2)\r\n"},
      {"type 021 and 521", MakeRecord(0x20, 0xBEEF, 0x1111, 0x0D, "T", ""),
       "game1:0:20:BE:021:T (1/2)\r\ngame1:0:21:EF:521:T (2/2)\r\n"},
      {"type 040 and 540 write AltValue", MakeRecord(0x20, 0, 0x7F80, 0x05, "T", ""),
       "game1:0:20:7F:040:T (1/2)\r\ngame1:0:21:80:540:T (2/2)\r\n"},
      {"type 041 and 541", MakeRecord(0x20, 0, 0x7F80, 0x0D, "T", ""),
       "game1:0:20:7F:041:T (1/2)\r\ngame1:0:21:80:541:T (2/2)\r\n"},
      {"type 998 and 1498 write zeroes", MakeRecord(0x20, 0xFFFF, 0xFFFF, 0x1D, "T", ""),
       "game1:0:20:00:998:T (1/2)\r\ngame1:0:21:00:1498:T (2/2)\r\n"},
      {"empty name", MakeRecord(0x10, 0x12, 0, 0x00, "", ""), "game1:0:10:12:000:\r\n"},
      {"empty name, two bytes", MakeRecord(0x10, 0x1234, 0, 0x01, "", ""),
       "game1:0:10:12:000: (1/2)\r\ngame1:0:11:34:500: (2/2)\r\n"},
      {"empty name with extra", MakeRecord(0x10, 0x12, 0, 0x00, "", "x"),
       "game1:0:10:12:000::x\r\n"},
      {"extra of white space is written", MakeRecord(0x10, 0x1234, 0, 0x01, "D", " "),
       "game1:0:10:12:000:D (1/2): \r\ngame1:0:11:34:500:D (2/2): \r\n"},
      {"extra of a tab", MakeRecord(0x10, 0x12, 0, 0x00, "D", "\t"), "game1:0:10:12:000:D:\t\r\n"},
      {"'%' in name and extra", MakeRecord(0x10, 0x1234, 0, 0x01, "100% %s %d %n", "%x%%"),
       "game1:0:10:12:000:100% %s %d %n (1/2):%x%%\r\n"
       "game1:0:11:34:500:100% %s %d %n (2/2):%x%%\r\n"},
      {"CR in the texts written unchanged", MakeRecord(0x10, 0x12, 0, 0x00, "a\rb", "c\r"),
       "game1:0:10:12:000:a\rb:c\r\r\n"},
      {"colons in the texts", MakeRecord(0x10, 0x12, 0, 0x00, "a:b", "c:d"),
       "game1:0:10:12:000:a:b:c:d\r\n"},
      {"negative unit", MakeRecord(0x10, 0x12, 0, 0x00, "D", "", -5), "game1:-5:10:12:000:D\r\n"},
      {"lowest unit", MakeRecord(0x10, 0x12, 0, 0x00, "D", "", INT32_MIN),
       "game1:-2147483648:10:12:000:D\r\n"},
      {"largest unit", MakeRecord(0x10, 0x12, 0, 0x00, "D", "", INT32_MAX),
       "game1:2147483647:10:12:000:D\r\n"},
      {"largest numbers", MakeRecord(0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFEB, "D", ""),
       "game1:0:FFFFFFFF:FF:001:D (1/4)\r\n"
       "game1:0:0:FF:501:D (2/4)\r\n"
       "game1:0:1:FF:501:D (3/4)\r\n"
       "game1:0:2:FF:501:D (4/4)\r\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    int Lines = 0;
    std::string Got = WriteCheat("game1", R.Record, &Lines);
    EXPECT_EQ(Got, R.Expected);
    // Counting CR LF pairs gives the number of lines because no text in the table holds a line
    // feed.
    EXPECT_EQ(Lines, CountCrLf(R.Expected));
  }
}

TEST(AddCheat, WritesTheGameNameItIsGiven) {
  int Lines = 0;
  CheatRecord Record = MakeRecord(0x10, 0x12, 0, 0x00, "D", "");
  EXPECT_EQ(WriteCheat("g\xE9", Record, &Lines), "g\xE9:0:10:12:000:D\r\n");
  EXPECT_EQ(WriteCheat("longname", Record, &Lines), "longname:0:10:12:000:D\r\n");
  // Longer than a record's texts may be in these tests, to show that the game name is written
  // whole and not cut at MaxCheatText.
  std::string Long(MaxCheatText + 100, 'g');
  // Two bytes are now taken from Value 0x12, so the first line carries 00 and the second 12.
  Record.Flags = 0x01;
  EXPECT_EQ(WriteCheat(Long.c_str(), Record, &Lines),
            Long + ":0:10:00:000:D (1/2)\r\n" + Long + ":0:11:12:500:D (2/2)\r\n");
}

TEST(AddCheat, StoresEveryLineFeedAsCrLf) {
  int Lines = 0;
  CheatRecord Record = MakeRecord(0x10, 0x12, 0, 0x00, "a\nb", "c\n");
  EXPECT_EQ(WriteCheat("g\nh", Record, &Lines), "g\r\nh:0:10:12:000:a\r\nb:c\r\n\r\n");
  // The text holds four CR LF pairs, three of them from line feeds inside the game, name and
  // extra. The result counts code lines, not pairs, so it is 1.
  EXPECT_EQ(Lines, 1);
}

TEST(AddCheat, LinesCrossTheOutputBuffer) {
  // Enough cheats that the buffer is emptied many times, at every offset.
  std::string Name(97, 'n');
  // One cheat makes lines of 131, 131, 124 and 124 bytes, 510 in all, because the address wraps to
  // a single digit after the second line.
  CheatRecord Record = MakeRecord(0xFFFFFFFE, 0xA1B2C3D4, 0, 0x03, Name, "x");
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  std::string Expected;
  const char *Lines[] = {"FFFFFFFE:A1:000", "FFFFFFFF:B2:500", "0:C3:500", "1:D4:500"};
  while (Expected.size() < 3 * DosOutputBlock) {
    // A wrong count ends the test here, before Expected is extended by four lines that may not
    // match.
    ASSERT_EQ(AddCheat(Output, "game1", Record), 4);
    for (int Place = 0; Place < 4; Place++)
      Expected += std::string("game1:0:") + Lines[Place] + ":" + Name + " (" +
                  std::to_string(Place + 1) + "/4):x\r\n";
  }
  std::string Got = CloseMemoryOutput(&Memory);
  EXPECT_EQ(Got.size(), Expected.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are at least
  // three blocks long.
  EXPECT_TRUE(Got == Expected);
}

TEST(AddCheat, WritesTheLongestTexts) {
  std::string Name(MaxCheatText, 'n');
  std::string Extra(MaxCheatText, 'e');
  int Lines = 0;
  std::string Got = WriteCheat("game1", MakeRecord(0x10, 0x1234, 0, 0x01, Name, Extra), &Lines);
  EXPECT_EQ(Lines, 2);
  EXPECT_EQ(Got, "game1:0:10:12:000:" + Name + " (1/2):" + Extra + "\r\n" +
                     "game1:0:11:34:500:" + Name + " (2/2):" + Extra + "\r\n");
}

TEST(AddCheat, ReportsAFullDevice) {
  std::FILE *File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  auto Output = std::make_unique<DosOutput>();
  AttachDosOutput(Output.get(), File);
  std::string Name(MaxCheatText, 'n');
  CheatRecord Record = MakeRecord(0x10, 0x1234, 0, 0x03, Name, Name);
  // The failure may show only after several cheats, so the loop writes until Failed is set, with a
  // limit of 100. The count must be 4 even in the call that sets Failed: callers learn of the
  // error from Failed and from the result of closing, not from the line count.
  for (int I = 0; I < 100 && !Output->Failed; I++)
    EXPECT_EQ(AddCheat(Output.get(), "game1", Record), 4);
  EXPECT_TRUE(Output->Failed);
  EXPECT_EQ(CloseDosOutput(Output.get()), -1);
}

// Records of every kind that the parsers give: every flag combination and
// byte count, texts around the lengths that are copied at once, addresses at
// their edges; and units other than 0, which no parser gives and
// AddCheatLines hands to AddCheat.
std::vector<CheatRecord> RecordsOfEveryKind() {
  std::vector<CheatRecord> Records;
  // The first eight sets are all the combinations of bits 2, 3 and 4; the last sets every bit
  // above them.
  const std::uint32_t FlagSets[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0xFFFFFFE0};
  const std::uint32_t Values[] = {0, 0xA1B2C3D4};
  for (std::uint32_t Flags : FlagSets)
    for (std::uint32_t Count = 0; Count < 4; Count++)
      for (std::uint32_t Value : Values)
        Records.push_back(MakeRecord(0x1F00, Value, 0x7F80, Flags | Count, "Max money", ""));
  const std::size_t Lengths[] = {0,  1,  2,  31, 32, 33, 47,  48,  49,
                                 53, 54, 55, 63, 64, 65, 100, 2047};
  for (std::size_t Name : Lengths)
    for (std::size_t Extra : {std::size_t{0}, std::size_t{1}, std::size_t{33}, std::size_t{64}})
      for (std::uint32_t Count : {0u, 1u, 3u})
        Records.push_back(
            MakeRecord(0x10, 0x1234, 0, Count, std::string(Name, 'n'), std::string(Extra, 'e')));
  for (std::size_t Extra : Lengths)
    Records.push_back(MakeRecord(0x10, 0x1234, 0, 0x01, "D", std::string(Extra, 'e')));
  // Most of these gain a hex digit or wrap to 0 within the four lines of the record: 0xF is
  // followed by 10, and 0xFFFFFFFD reaches 0 on its fourth line.
  const std::uint32_t Addresses[] = {0,          0xF,        0x10,      0xFF,      0xFFF,
                                     0xFFFF,     0xFFFFF,    0xFFFFFF,  0xFFFFFFF, 0x10000000,
                                     0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
  for (std::uint32_t Address : Addresses)
    Records.push_back(MakeRecord(Address, 0x01020304, 0, 0x03, "A", "x"));
  // The order matters, since all records of a run share one CodeLineHead. The unit changes,
  // returns to 0 and also repeats, so nothing left from an earlier record may show in a later
  // line.
  const std::int32_t Units[] = {0, -5, 0, INT32_MIN, INT32_MAX, 1, 1, 0};
  for (std::int32_t Unit : Units)
    Records.push_back(MakeRecord(0x10, 0x12, 0, 0x01, "D", "", Unit));
  Records.push_back(MakeRecord(0x10, 0x12, 0, 0x00, "100% %s %d %n", "%x%%"));
  Records.push_back(MakeRecord(0x10, 0x12, 0, 0x01, "a\rb:c", "\x1A\xFF\t"));
  return Records;
}

// AddCheatLines must write, record after record, exactly what AddCheat
// writes, and count the same lines. Returns how many bytes AddCheat wrote.
std::size_t ExpectSameAsAddCheat(const char *GameName, const std::vector<CheatRecord> &Records) {
  MemoryOutput Plain, Fast;
  DosOutput *PlainOutput = OpenMemoryOutput(&Plain);
  DosOutput *FastOutput = OpenMemoryOutput(&Fast);
  CodeLineHead Head;
  // Prepared once and then used for all records; the unit is not part of it and comes from each
  // record.
  PrepareCodeLineHead(&Head, GameName);
  for (std::size_t I = 0; I < Records.size(); I++) {
    int WantLines = AddCheat(PlainOutput, GameName, Records[I]);
    int GotLines = AddCheatLines(FastOutput, &Head, Records[I]);
    if (GotLines != WantLines) {
      // ADD_FAILURE is used because the fatal gtest checks cannot stand in a function that returns
      // a value. After the break both streams hold the same records, so the comparison below still
      // shows where the texts part.
      ADD_FAILURE() << "record " << I << ": " << GotLines << " lines, not " << WantLines;
      break;
    }
  }
  std::string Want = CloseMemoryOutput(&Plain);
  std::string Got = CloseMemoryOutput(&Fast);
  EXPECT_EQ(Got.size(), Want.size());
  EXPECT_TRUE(Got == Want);
  if (Got != Want) {
    std::size_t At = 0;
    // If one text is the start of the other, At stops at the shorter length. From is never beyond
    // At, so both substr calls stay in range.
    while (At < Got.size() && At < Want.size() && Got[At] == Want[At])
      At++;
    // Shows up to 40 bytes before the difference; the test keeps the unsigned subtraction from
    // wrapping when At is small.
    std::size_t From = At > 40 ? At - 40 : 0;
    ADD_FAILURE() << "first difference at byte " << At << ":\n got  "
                  << ::testing::PrintToString(Got.substr(From, 100)) << "\n want "
                  << ::testing::PrintToString(Want.substr(From, 100));
  }
  return Want.size();
}

TEST(AddCheatLines, WritesWhatAddCheatWrites) {
  const std::string Longest(MaxCheatText, 'g');
  // One byte past MaxCheatText, so the lengths on both sides of that limit are compared.
  const std::string TooLong(MaxCheatText + 1, 'g');
  const char *Games[] = {"game1", "g",   "longname",      "g\xE9",
                         "g\nh",  "a:b", Longest.c_str(), TooLong.c_str()};
  for (const char *Game : Games) {
    SCOPED_TRACE(std::string("game of ") + std::to_string(std::strlen(Game)) + " bytes");
    ExpectSameAsAddCheat(Game, RecordsOfEveryKind());
  }
}

TEST(AddCheatLines, LinesCrossTheOutputBuffer) {
  // Enough cheats that the buffer is emptied many times, at every offset.
  std::vector<CheatRecord> Records;
  std::vector<CheatRecord> Kinds = RecordsOfEveryKind();
  // The 200 bytes per record are an estimate that sets how many records are queued, going round
  // Kinds as often as needed. The check on the returned size proves that the real text was long
  // enough.
  for (std::size_t Bytes = 0; Bytes < 3 * DosOutputBlock; Bytes += 200)
    Records.push_back(Kinds[Records.size() % Kinds.size()]);
  EXPECT_GT(ExpectSameAsAddCheat("game1", Records), 3 * DosOutputBlock);
}

TEST(AddCheatLines, ReportsAFullDevice) {
  std::FILE *File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  auto Output = std::make_unique<DosOutput>();
  AttachDosOutput(Output.get(), File);
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, "game1");
  std::string Name(MaxCheatText, 'n');
  CheatRecord Record = MakeRecord(0x10, 0x1234, 0, 0x03, Name, Name);
  // Same contract as for AddCheat: four lines are reported even when the device takes nothing, and
  // the error shows in Failed and in the -1 from closing.
  for (int I = 0; I < 100 && !Output->Failed; I++)
    EXPECT_EQ(AddCheatLines(Output.get(), &Head, Record), 4);
  EXPECT_TRUE(Output->Failed);
  EXPECT_EQ(CloseDosOutput(Output.get()), -1);
}

} // namespace
