/*
 * Checks CheckList from several sides: lists with their findings written out, random lists
 * compared with the converter, and the same list read in blocks of different sizes. Most tests go
 * through Check, which sets a reading, runs the check on a string in memory and gathers the
 * result, games and findings; Lines or Shown then turns findings into text to compare. The
 * converter's functions share one global record, Cheat, with the current section and the last
 * numbers, so a test that calls ParseHeader or ParseEntry itself must reset it first. EscapeText
 * has a test of its own.
 */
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
#include "codeline.h"
#include "convert.h"
#include "dosblocks.h"
#include "testsupport.h"

namespace {

// All that one check gives back. Games is filled through CheckList's last argument, Findings
// through the callback, in the order in which they were told.
struct Checked {
  ListResult Result;
  std::vector<GameCount> Games;
  std::vector<ListFinding> Findings;
};

// Context must be the address of a vector of ListFinding, since the cast cannot check it. Each
// finding is copied, so it can still be read after the check has gone on.
void KeepFinding(void *Context, const ListFinding &Finding) {
  static_cast<std::vector<ListFinding> *>(Context)->push_back(Finding);
}

// Checks Raw from memory, read as Reading says.
Checked Check(const std::string &Raw, CheckDepth Depth = CheckEverything,
              CheckReading Reading = ProgramsCheckReading()) {
  // The reading is a setting outside CheckList's arguments. UseCheckReading hands back the one it
  // replaces, which is put back below so that the next test does not inherit this one's block
  // size.
  CheckReading Before = UseCheckReading(Reading);
  Checked Out;
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  Out.Result = CheckList(Input.get(), Depth, KeepFinding, &Out.Findings, &Out.Games);
  CloseDosInput(Input.get());
  UseCheckReading(Before);
  return Out;
}

// "LINE: message" or "LINE:COLUMN: message" for each finding, as
// cheatlines-games writes them after the list's name.
std::vector<std::string> Lines(const std::vector<ListFinding> &Findings) {
  // The column is written when it is above 0, as in "2:12: CR ..."; a finding without one shows as
  // "2: ...".
  std::vector<std::string> Shown;
  for (const ListFinding &Finding : Findings)
    Shown.push_back(std::to_string(Finding.Line) + ":" +
                    (Finding.Column > 0 ? std::to_string(Finding.Column) + ":" : "") + " " +
                    Finding.Message);
  return Shown;
}

// Name is printed when a case fails. Findings must match in number, order and wording, so an empty
// list asserts that nothing at all is told.
struct FindingCase {
  const char *Name;
  // Where the text holds a NUL it is built with an explicit length, since a bare literal would be
  // cut there.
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
      {"NoColonSection", "[moon]\r\nA=1::3:4:x\n", {"1: section 'moon]' can never be selected: no ':' follows its name, so it takes the rest of the line"}},
      {"EmptySection", "[::\n[:\nA=1::3:4:x\n", {"1: section header without a name: no game name can select it", "2: section header without a name: no game name can select it"}},
      {"SkippedWithoutKeyAndEquals", Moon + "===", {"2: entry skipped: it has no key and '='"}},
      {"SkippedWithoutEquals", Moon + "Lives 1F:5:0:0:x\n", {"2: entry skipped: it has no '=' after its key"}},
      {"SkippedWithAnEmptyKey", Moon + "=1F:5:0:0:x\n", {"2: entry skipped: its key is empty: a '=' at its start is skipped, so no '=' follows the key"}},
      {"SkippedWithoutANumber", Moon + "A=1F:5\n", {"2: entry skipped: the line ends before its AltValue (it has 2 of the 4 number fields)"}},
      {"SkippedWithoutDescription", Moon + "A=1F:5:0:0\n", {"2: entry skipped: the line ends before its description"}},
      {"EmptyFieldMovesTheRest", Moon + "A=1F::7:2:3:More\n", {"2: empty field where the value should be: the fields after it move left, so the value is '7'"}},
      {"EmptyFieldSkipsTheEntry", Moon + "A=1F:5::0:Desc\n", {"2: empty field where the AltValue should be: the fields after it move left, so the AltValue is '0'", "2: entry skipped: the line ends before its description"}},
      {"EmptyFieldAfterTheEquals", Moon + "A=:1F:5:0:0:Desc\n", {"2: empty field where the address should be: the fields after it move left, so the address is '1F'"}},
      {"EmptyExtraField", Moon + "A=1:2:3:4:Desc::Note\n", {"2: empty field where the extra text should be: the fields after it move left, so the extra text is 'Note'"}},
      {"EmptyFieldFarIntoALongLine", Moon + "A=1:2:3:4:" + std::string(70, 'd') + "::Note\n", {"2: empty field where the extra text should be: the fields after it move left, so the extra text is 'Note'"}},
      {"LongLineAsWritten", Moon + "A=1:2:3:4:" + std::string(70, 'd') + ":Note\n", {}},
      {"ColonsBeforeTheLineEndMoveNothing", Moon + "A=1:2:3:4::\nB=1:2:3:4:d::\r\n", {}},
      {"NoDigitKeepsThePreviousValue", Moon + "A=1:5:0:0:x\n[b:y]\nB=2:7:0:0:y\n[moon:z]\nC=3:zz:0:0:z\n", {"6: value 'zz' does not begin with a hex digit: the entry keeps the previous entry's value, 0x5"}},
      {"NoDigitAfterAnEntryOfItsSection", "# c\n" + Moon + "A=1:5:0:0:x\nB=2:zz:0:0:y\n", {"4: value 'zz' does not begin with a hex digit: the entry keeps the previous entry's value, 0x5"}},
      {"NoDigitInTheFirstEntry", Moon + "A=1: :0:q:x\n", {"2: value ' ' does not begin with a hex digit: the entry keeps the value 0x0, since no entry of the game before set one", "2: flags 'q' does not begin with a hex digit: the entry keeps the flags 0x0, since no entry of the game before set one"}},
      {"TextAfterDigits", Moon + "A=4E0E:12 ab:0x7G:0:x\n", {"2: value '12 ab' has other characters after its hex digits: only '12' counts, so the value is 0x12", "2: AltValue '0x7G' has other characters after its hex digits: only '0x7' counts, so the AltValue is 0x7"}},
      {"MoreThanEightDigits", Moon + "A=123456789:000000005:0:1000000003:x\n", {"2: address '123456789' has more than 8 hex digits: only the last 8 count, so the address is 0x23456789", "2: flags '1000000003' has more than 8 hex digits: only the last 8 count, so the flags are 0x3"}},
      // A long line's pieces, each read as a line of its own, and what each becomes.
      {"LongLine", Moon + "A=1:2:3:4:" + std::string(2100, 'd') + "\n#" + Repeat('x', 2046) + "\nB=1:2:3:4:x\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its description cut after 2,037 bytes", "2:2048: piece 2 (bytes 2,048 to 2,110) is read as an entry of its own and skipped: it has no '=' after its key"}},
      {"LongLineWithAHeaderInItsRest", Moon + "A=1:2:3:4:" + std::string(2037, 'd') + "[b:y]\nB=1:2:3:4:x\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its description cut after 2,037 bytes", "2:2048: piece 2 (bytes 2,048 to 2,052) is the header of section 'b'"}},
      {"LongLineWithACommentInItsRest", Moon + "A=1:2:3:4:Desc:" + std::string(2032, 'e') + "#rest\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its extra text cut after 2,032 bytes", "2:2048: piece 2 (bytes 2,048 to 2,052) is a comment"}},
      {"LongLineWithAnEntryInItsRest", Moon + "A=1:2:3:" + std::string(2039, '4') + "K=1:2:3:4:y\n", {"2: entry skipped: piece 1 (bytes 1 to 2,047) ends before its description", "2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, skipped", "2:2048: piece 2 (bytes 2,048 to 2,058) is read as an entry of its own, and converted"}},
      {"LongLineOfThreePieces", Moon + "A=1:2:3:4:" + std::string(2037 + 2047, 'd') + "[Big:y]\n# " + std::string(2100, 'c') + "\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its description cut after 2,037 bytes", "2:2048: piece 2 (bytes 2,048 to 4,094) is read as an entry of its own and skipped: it has no '=' after its key", "2:4095: piece 3 (bytes 4,095 to 4,101) is the header of section 'Big'", "2:4095: section 'Big' can never be selected: its name has capital letters", "3: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is a comment", "3:2048: piece 2 (bytes 2,048 to 2,102) is in a section that no game name selects"}},
      // A mark in front of the first line.
      {"ByteOrderMark", "\xEF\xBB\xBF[moon:x]\nA=1:2:3:4:x\n", {"1: the list begins with a UTF-8 byte-order mark, which hides the header of section 'moon': its entries are never converted", "1: entry before the first section: no game name can select it", "2: entry before the first section: no game name can select it"}},
      {"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF# c\n" + Moon, {"1: the list begins with a UTF-8 byte-order mark, so line 1 is no comment but an entry", "1: entry before the first section: no game name can select it"}},
      {"Utf16", std::string("\xFF\xFE[\0m\0:\0x\0]\0\n\0A\0=\0" "1\0:\0" "2\0:\0" "3\0:\0" "4\0:\0x\0\n\0", 32), {"1: the list is UTF-16 (it begins with FF FE), which cheatlines cannot read: save it as ANSI or UTF-8", "1: entry before the first section: no game name can select it"}},
      {"Utf16BigEndian", std::string("\xFE\xFF\0[\0m\0:\0x\0]\0\n", 14), {"1: the list is UTF-16 (it begins with FE FF), which cheatlines cannot read: save it as ANSI or UTF-8", "1: entry before the first section: no game name can select it"}},
      {"IndentedHeader", Moon + " [b:y]\nA=1:2:3:4:x\n[Big:z]\n\t[c:w]\n", {"2: white space before '[' hides the header of section 'b': its entries stay in section 'moon'", "2: entry skipped: it has no '=' after its key", "4: section 'Big' can never be selected: its name has capital letters", "5: white space before '[' hides the header of section 'c': its entries stay in section 'Big', which nothing selects"}},
      {"IndentedHeaderBeforeTheFirstSection", " [b:y]\n", {"1: white space before '[' hides the header of section 'b': its entries stay in no section, before the first header", "1: entry before the first section: no game name can select it"}},
      {"SpacedSection", "[doom :x]\nA=1:2:3:4:x\n[ a\t:y]\n", {"1: section 'doom ' has white space at the end of its name: the game name 'doom' does not select it", "3: section ' a\\t' has white space at the start and at the end of its name: the game name 'a' does not select it"}},
      {"TextAfterTheExtraField", Moon + "X=1000:01:00:0:Desc:Extra:More text\nY=1:2:3:4:d:e::\n", {"2: text after the extra text is dropped: 'More text' is never written"}},
      {"FlagBitsThatNothingReads", Moon + "A=1:2:3:123:x\nB=1:2:3:1F:x\n", {"2: flags '123' set bits that cheatlines never reads, 0x120: the entry converts as with the flags 0x3"}},
      {"LineOfOnePieceAndItsLineFeed", Moon + "A=1:2:3:4:" + std::string(2037, 'd') + "\n", {}},
      {"CtrlZBeforeTheEnd", Moon + "A=1:2:3:4:x\n\x1A" "B=1:2:3:4:y\n", {"3: Ctrl-Z ends the list for cheatlines: the 12 bytes after it are not read"}},
      {"CtrlZAtTheEnd", Moon + "A=1:2:3:4:x\n\x1A", {}},
      {"CtrlZAfterACarriageReturnIsData", Moon + "A=1:2:3:4:x\r\x1A\n", {"2:12: CR without a line feed ends no line: cheatlines drops it, so '\\x1a' joins the description, which is 'x\\x1a'"}},
      {"NulInALine", Moon + std::string("A=1:2:3:4:ab\0cd\n\0[b:x]\n# \0 c\n", 26), {"2: a NUL byte ends the line for cheatlines: the 2 bytes after it are not read", "3: a NUL byte hides the header of section 'b': its entries stay in section 'moon'"}},
      {"ControlBytesEscaped", "[\x1B[31mRed:x]\n" + Moon + "A=1:\t\x7F\xC2\x9B\xC3\xA9\xFF:0:0:x\n", {"1: section '\\x1b[31mRed' can never be selected: its name has capital letters", "3: value '\\t\\x7f\\xc2\\x9b\xC3""\xA9""\\xff' does not begin with a hex digit: the entry keeps the value 0x0, since no entry of the game before set one"}},
      {"LongTextCut", Moon + "A=1:" + std::string(50, 'z') + ":0:0:x\n", {"2: value 'zzzzzzzzzzzzzzzzzzzz...' does not begin with a hex digit: the entry keeps the value 0x0, since no entry of the game before set one"}},
      // Carriage returns that no line feed follows: each is dropped and the
      // byte after it taken as text.
      {"CrOnlyLineEnds", "[a:T]\rK=1:2:3:0:d\r[b:T]\rK=4:5:6:0:e\r", {"1:6: CR without a line feed ends no line: cheatlines drops it, so 'K=1:2:3:0:d[b:T]K=4:...' joins the rest of the header, which is ignored", "1:18: CR without a line feed hides the header of section 'b': its entries stay in section 'a'"}},
      {"LoneCrHidesAHeader", "[a:T]\nK=1:2:3:0:d\r[b:T]\nK=5:6:7:0:e\n", {"2:12: CR without a line feed hides the header of section 'b': its entries stay in section 'a'"}},
      {"LoneCrJoinsValueDigits", "[a:T]\nK=1:2\r3:0:0:d\n", {"2:6: CR without a line feed ends no line: cheatlines drops it, so '3:0:0:d' joins the value, which is '23'"}},
      {"LoneCrSwallowsAnEntry", "[a:T]\nK=1:2:3:0:d\rK=5:6:7:0:e\n", {"2: text after the extra text is dropped: '7:0:e' is never written", "2:12: CR without a line feed ends no line: cheatlines drops it, so 'K=5:6:7:0:e' joins the description, which is 'dK=5'"}},
      {"CrCrLfKeepsACr", "[a:T]\r\nK=1:2:3:0:d\r\r\n", {"2:12: CR CR: cheatlines drops one CR and keeps the other as text, so the description holds a CR"}},
      {"CrCrInASectionName", "[a\r\r:T]\nK=1:2:3:0:d\n", {"1: section 'a\\r' has white space at the end of its name: the game name 'a' does not select it", "1:3: CR CR: cheatlines drops one CR and keeps the other as text, so the section's name is 'a\\r'"}},
      {"CrCrBeforeAHeader", "[a:T]\n\r\r[b:T]\nK=1:2:3:0:d\n", {"2: white space before '[' hides the header of section 'b': its entries stay in section 'a'", "2: entry skipped: it has no '=' after its key"}},
      {"CrAtALineStartJoinsNothing", "[a:T]\n\rK=1:2:3:0:d\n\r[b:T]\n", {}},
      {"CrAtTheEndOfTheList", "[a:T]\nK=1:2:3:0:d\r", {}},
      {"CrInACommentAndAnEntryOfNoGame", "# c\rK=1:2:3:0:d\n[B:T]\nK=1:2\r3:0:0:d\n", {"1:4: CR without a line feed ends no line: cheatlines drops it, so 'K=1:2:3:0:d' joins the comment", "2: section 'B' can never be selected: its name has capital letters"}},
      {"CrBeforeThe2047thByte", Moon + "A=1:2:3:4:" + std::string(2000, 'd') + "\rX" + std::string(100, 'd') + "\n", {"2:2011: CR without a line feed ends no line: cheatlines drops it, so 'Xddddddddddddddddddd...' joins the description, which is 'dddddddddddddddddddd...'", "2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,048) is an entry, converted with its description cut after 2,037 bytes", "2:2049: piece 2 (bytes 2,049 to 2,112) is read as an entry of its own and skipped: it has no '=' after its key"}},
      {"CrAfterThe2047thByte", Moon + "A=1:2:3:4:" + std::string(2100, 'd') + "\r[b:y]\nB=1:2:3:4:x\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its description cut after 2,037 bytes", "2:2048: piece 2 (bytes 2,048 to 2,116) is read as an entry of its own and skipped: it has no '=' after its key", "2:2111: CR without a line feed hides the header of section 'b': its entries stay in section 'moon'"}},
      {"CrCrMakesALineLong", Moon + "A=1:2:3:4:" + std::string(2036, 'd') + "\r\r[b:y]\n", {"2:2047: CR CR: cheatlines drops one CR and keeps the other as text, so the description holds a CR", "2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,048) is an entry, converted with its description cut after 2,037 bytes", "2:2049: piece 2 (bytes 2,049 to 2,053) is the header of section 'b'"}},
      // Headers that a byte before them hides.
      {"MarkInMidList", "[a:T]\nK=1:2:3:0:d\n\xEF\xBB\xBF[b:T]\nK=4:5:6:0:e\n", {"3: a UTF-8 byte-order mark before '[' hides the header of section 'b': its entries stay in section 'a'", "3: entry skipped: it has no '=' after its key"}},
      {"MarkBeforeAHash", Moon + "\xEF\xBB\xBF#K=1:2:3:4:x\n\xEF\xBB\xBFK=1:2:3:4:x\n", {"2: a UTF-8 byte-order mark before '#' makes it no comment: cheatlines reads it as an entry"}},
      {"NulBeforeAHeader", "[a:T]\nK=1:2:3:0:d\n" + std::string("\0[b:T]\n", 7) + "K=4:5:6:0:e\n", {"3: a NUL byte hides the header of section 'b': its entries stay in section 'a'"}},
      {"NulBeforeTheFirstHeader", std::string("\0[b:T]\n", 7) + "K=4:5:6:0:e\n", {"1: a NUL byte hides the header of section 'b': its entries stay in no section, before the first header", "2: entry before the first section: no game name can select it"}},
      {"IndentedHeaderInALaterPiece", Moon + "A=1:2:3:4:" + std::string(2037, 'd') + " [b:y]\nB=1:2:3:4:x\n", {"2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, converted with its description cut after 2,037 bytes", "2:2048: white space before '[' at the start of piece 2 (bytes 2,048 to 2,053) hides the header of section 'b': its entries stay in section 'moon'", "2:2048: piece 2 (bytes 2,048 to 2,053) is read as an entry of its own and skipped: it has no '=' after its key"}},
      {"LongKey", Moon + std::string(2100, 'k') + "=1:2:3:0:d\n", {"2: entry skipped: piece 1 (bytes 1 to 2,047) has no '=' after its key", "2: line over 2,047 bytes, read in pieces as lines of their own: piece 1 (bytes 1 to 2,047) is an entry, skipped", "2:2048: piece 2 (bytes 2,048 to 2,110) is read as an entry of its own, and converted"}},
      // Lines that convert otherwise than they look.
      {"WhiteSpaceBeforeAHash", "[a:T]\n #K=1:2:3:0:d\n\t# note\n", {"2: white space before '#' makes it no comment: cheatlines reads it as an entry", "3: white space before '#' makes it no comment: cheatlines reads it as an entry", "3: entry skipped: it has no '=' after its key"}},
      {"WhiteSpaceBeforeAHashOutsideAGame", " #K=1:2:3:0:d\n[B:T]\n #K=1:2:3:0:d\n", {"1: entry before the first section: no game name can select it", "2: section 'B' can never be selected: its name has capital letters"}},
      {"ValueWiderThanItsFlags", "[a:T]\nK=1:12345:0:1:d\nK=1:00012:0:0:d\nK=1:0:1FF:4:d\nK=1:1FF:2FF:4:d\nK=1:12345:0:10:d\nK=1:FFFF:0:1:d\nK=1:1000000:0:2:d\n", {"2: value '12345' is wider than the 2 bytes that the flags write: only 0x2345 is written", "4: AltValue '1FF' is wider than the 1 byte that the flags write: only 0xFF is written", "5: value '1FF' is wider than the 1 byte that the flags write: only 0xFF is written", "8: value '1000000' is wider than the 3 bytes that the flags write: only 0x0 is written"}},
      {"ValueWiderKeptFromTheEntryBefore", "[a:T]\nK=1:1234:0:1:d\nK=1:zz:0:0:d\n", {"3: value 'zz' does not begin with a hex digit: the entry keeps the previous entry's value, 0x1234"}},
      {"PrefixWithoutDigits", "[a:T]\nK=5:6:7:0:p\nK=0x:2:3:0:d\nK=1:-0X:3:0:d\n", {"3: address '0x' has no digit after its 0x, which reads as 0", "4: value '-0X' has no digit after its 0x, which reads as 0"}},
      {"ColonRightAfterTheBracket", "[:T]\n[::a]\n", {"1: section 'T]' can never be selected: a ':' right after '[' is skipped, and no ':' follows the name", "2: section 'a]' can never be selected: a ':' right after '[' is skipped, and no ':' follows the name"}},
      {"NameOfWhiteSpaceAlone", "[ :T]\n", {"1: section ' ' has a name of white space alone: only a game name of the same white space selects it"}},
      {"LineOfWhiteSpaceAlone", Moon + "   \n \t\r\n", {"2: line of white space alone: cheatlines reads it as an entry without '=' and skips it, which loses nothing", "3: line of white space alone: cheatlines reads it as an entry without '=' and skips it, which loses nothing"}},
      {"NulAndCtrlZBeforeOneByte", Moon + std::string("A=1:2:3:4:x\0y\n\x1Az", 16), {"2: a NUL byte ends the line for cheatlines: the 1 byte after it is not read", "3: Ctrl-Z ends the list for cheatlines: the 1 byte after it is not read"}},
      {"LongNameCut", "[" + std::string(1500, 'N') + ":x]\n[" + std::string(1500, 'n') + " :y]\n", {"1: section 'NNNNNNNNNNNNNNNNNNNN...' can never be selected: its name has capital letters", "2: section 'nnnnnnnnnnnnnnnnnnnn...' has white space at the end of its name: the game name 'nnnnnnnnnnnnnnnnnnnn...' does not select it"}},
  };
  // clang-format on
  for (const FindingCase &Case : Cases) {
    Checked Got = Check(Case.Raw);
    // Findings are no failure: a list full of them still ends in ListDone.
    EXPECT_EQ(Got.Result, ListDone) << Case.Name;
    // A width finding names what is left after the cut. The flags' low two bits plus 1 give the
    // bytes written, so 12345 under flags 1 leaves 0x2345, 1000000 under flags 2 leaves 0x0, and
    // an AltValue of 1FF picked by flags 4 leaves 0xFF.
    EXPECT_EQ(Lines(Got.Findings), Case.Findings) << Case.Name;
  }
}

TEST(CheckList, HiddenHeadersInTheFirstAndALaterBlock) {
  // A mark, a NUL, white space and a CR before a header, in the first of
  // the smallest blocks and again in a later one, where a block's step
  // classifies the lines alone; a CR LF and a lone CR across a block's edge.
  const std::string Hidden =
      "\xEF\xBB\xBF[b:T]\n" + std::string("\0[c:T]\n", 7) + " [d:T]\nK=1:2:3:0:d\r[e:T]\n";
  std::string Raw = "[a:T]\n" + Hidden;
  // The number of the next line to be added: one header and the four lines of Hidden make it 6.
  std::int64_t Later = 6;
  // Goes past three whole blocks even at MinDosBlock + 1 bytes each, which need 3 bytes more, so
  // the second Hidden lies in a later block for each reading below.
  while (Raw.size() < 3 * MinDosBlock + 5) {
    Raw += "K=1:2:3:0:x\n";
    Later++;
  }
  Raw += "K=1:2:3:0:x\r\r\n" + Hidden;
  // Gives the six findings of one Hidden whose first line is Line. The mark and the white space
  // leave entries without '=', so each adds a skip; the line that begins with a NUL adds none.
  // Column 12 is the CR after the 11 bytes of "K=1:2:3:0:d".
  auto Want = [](std::int64_t Line) {
    const std::string At = std::to_string(Line);
    return std::vector<std::string>{
        At + ": a UTF-8 byte-order mark before '[' hides the header of section 'b': its entries "
             "stay in section 'a'",
        At + ": entry skipped: it has no '=' after its key",
        std::to_string(Line + 1) +
            ": a NUL byte hides the header of section 'c': its entries stay in section 'a'",
        std::to_string(Line + 2) +
            ": white space before '[' hides the header of section 'd': its entries stay in "
            "section 'a'",
        std::to_string(Line + 2) + ": entry skipped: it has no '=' after its key",
        std::to_string(Line + 3) +
            ":12: CR without a line feed hides the header of section 'e': its entries stay in "
            "section 'a'"};
  };
  std::vector<std::string> Expected = Want(2);
  // Later is now the number of the line that ends in CR CR LF, so the second Hidden starts at
  // Later + 1.
  Expected.push_back(std::to_string(Later) +
                     ":12: CR CR: cheatlines drops one CR and keeps the other as text, so the "
                     "description holds a CR");
  for (const std::string &Line : Want(Later + 1))
    Expected.push_back(Line);
  // The first reading takes each line as a piece, the other two classify. One byte more per block
  // moves the first edge by one byte, the second by two and so on, so other bytes meet an edge.
  for (const CheckReading &Reading :
       {CheckReading{MinDosBlock, true}, CheckReading{MinDosBlock, false},
        CheckReading{MinDosBlock + 1, false}}) {
    Checked Got = Check(Raw, CheckEverything, Reading);
    EXPECT_EQ(Lines(Got.Findings), Expected) << Reading.Block << " " << Reading.ByPieces;
    // The hidden headers b, c, d and e must not turn up as games.
    ASSERT_EQ(Got.Games.size(), 1u);
    // Later - 6 filler lines, one good entry in each Hidden and the line with CR CR make Later -
    // 3.
    EXPECT_EQ(Got.Games[0].Entries, Later - 3);
  }
}

TEST(CheckList, CountsEachGameInTheOrderOfItsFirstSection) {
  // F's "zz" keeps the flags of the entry before it in the same game: the 1 of B, although C with
  // 3 and D with 0 stand nearer. E's empty AltValue moves its later fields left, so the line ends
  // before its description and E is skipped.
  const std::string Raw = "A=1:2:3:3:before\n[b:x]\nB=1:2:3:1:x\n[Big:y]\nC=1:2:3:3:x\n"
                          "[a:z]\nD=1:2:3:0:x\nE=1:2::0:x\n[b:w]\nF=1:2:3:zz:x\nG=1:2:3:12:x\n";
  // The counts must not depend on the depth, so CheckSections too has to reject E and find the
  // flags that F keeps.
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    Checked Got = Check(Raw, Depth);
    ASSERT_EQ(Got.Result, ListDone);
    ASSERT_EQ(Got.Games.size(), 2u);
    // b comes first because its header does, although a sorts before it. Its second section adds
    // to the same figures, and Big gets none, since no game name selects it.
    EXPECT_EQ(Got.Games[0].Name, "b");
    // B: 2 lines; F keeps B's flags: 2; G: 3.
    EXPECT_EQ(Got.Games[0].Entries, 3);
    // G's flags are hex: the low two bits of 0x12 are 2, hence 3 lines, and 2 + 2 + 3 = 7.
    EXPECT_EQ(Got.Games[0].Lines, 7);
    EXPECT_EQ(Got.Games[1].Name, "a");
    // D alone counts here, with one line for its flags 0.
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
  // Both leftovers would show in the figures. B's "zz" keeps the flags it finds, so a 3 left here
  // would give 4 lines instead of 1; and with moon still as the section, the entry above the
  // header would count too and make Entries 2.
  Cheat.Flags = 3;
  Checked Got = Check("A=1:2:3:3:x\n[moon:x]\nB=1:2:3:zz:x\n");
  ASSERT_EQ(Got.Games.size(), 1u);
  EXPECT_EQ(Got.Games[0].Entries, 1);
  EXPECT_EQ(Got.Games[0].Lines, 1);
  EXPECT_EQ(
      Lines(Got.Findings),
      (std::vector<std::string>{"1: entry before the first section: no game name can select it",
                                "3: flags 'zz' does not begin with a hex digit: the entry keeps "
                                "the flags 0x0, since no entry of "
                                "the game before set one"}));
}

TEST(CheckList, ReadErrorIsReported) {
  // Both depths must tell a failed read from the end of the list, or a list read in part would
  // pass for one checked to its end.
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    DosInput Input;
    std::FILE *File = OpenUnreadableStream();
    // ASSERT rather than EXPECT, so that a null stream does not reach AttachDosInput.
    ASSERT_NE(File, nullptr);
    // This input is a local one attached to a stream, not one opened from memory, but it ends with
    // CloseDosInput all the same.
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
  // Each turn adds 4,413 bytes: a 7-byte header, a 6-byte entry that ends too early, and 200 pairs
  // of a 12-byte entry and a 10-byte comment. The names repeat after eight, so the games stay few
  // while the sections go on.
  for (int Section = 0; Raw.size() < 12 * MinDosBlock; Section++) {
    Raw += "[g" + std::to_string(Section % 8) + ":x]\nB=1:2\n";
    for (int Line = 0; Line < 200; Line++)
      Raw += "A=1:2:3:4:x\n# comment\n";
  }
  const CheckReading Small{MinDosBlock, false};
  for (CheckDepth Depth : {CheckSections, CheckEverything}) {
    // The same check without a limit on allocations, as the measure for the limited ones below.
    const Checked Whole = Check(Raw, Depth, Small);
    ASSERT_EQ(Whole.Result, ListDone);
    // CheckList is called directly in the loop, not through Check, so the small blocks have to be
    // set here.
    CheckReading Before = UseCheckReading(Small);
    // The n-th allocation fails, and every one after it, for each n until
    // the check needs no more.
    for (long Allowed = 0;; Allowed++) {
      // Opened before the limit is set, so that the allocations counted are those made during the
      // check and not those of the input.
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      std::vector<ListFinding> Findings;
      std::vector<GameCount> Games;
      FailAllocationsAfter(Allowed);
      ListResult Result = CheckList(Input.get(), Depth, KeepFinding, &Findings, &Games);
      // -1 lifts the limit. This must come before the expectations, since they and gtest's
      // messages may allocate as well.
      FailAllocationsAfter(-1);
      CloseDosInput(Input.get());
      // The first limit that is high enough ends the loop. The outcome must then be whole, not
      // just reported as done, so the sizes are compared with the unlimited check.
      if (Result == ListDone) {
        EXPECT_EQ(Games.size(), Whole.Games.size()) << Allowed;
        EXPECT_EQ(Findings.size(), Whole.Findings.size()) << Allowed;
        // If no allocation at all were enough, the limit would not have reached the check and the
        // test would prove nothing.
        EXPECT_GT(Allowed, 0) << "the check ended whole with every allocation refused";
        break;
      }
      // While the limit is too low, ListNoMemory is the one result accepted; a read error or some
      // other result would misname the cause.
      ASSERT_EQ(Result, ListNoMemory) << Depth << ", after " << Allowed << " allocations";
      // Findings told before the failure have already reached the callback and stay there, so
      // there may be some, but no more than the whole check tells.
      EXPECT_LE(Findings.size(), Whole.Findings.size()) << Allowed;
    }
    UseCheckReading(Before);
  }
}

TEST(EscapeText, ControlBytesAndBrokenUtf8) {
  struct Row {
    std::string Text, Shown;
  };
  // C2 9B is U+009B, a control, and is escaped; C2 A0, the first character after those controls,
  // stays. ED A0 80 would be the surrogate U+D800 and F4 90 80 80 would be U+110000, so each of
  // their bytes is escaped by itself. In the last row a backslash already in the text is not
  // doubled, so a written \x1b and an escaped byte 1B look the same.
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
  // The length is passed along with the data because the second row begins with a NUL.
  for (const Row &R : Rows)
    EXPECT_EQ(EscapeText(R.Text.data(), R.Text.size()), R.Shown) << R.Shown;
}

// Random lists made of the shapes that the findings are about.
std::string MakeRandomList(std::mt19937 *Random) {
  // Gives a number from 0 to Count - 1. Count is a divisor here and must not be 0.
  auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>((*Random)() % Count); };
  // Big has a capital and the last two have white space at one end, so that headers with findings
  // stand among plain ones.
  const std::vector<std::string> Names = {"a", "b", "moon", "Big", "a b", "x]", "b ", "\ta"};
  // Holds the shapes that the number findings turn on: no digit, an empty field, text after the
  // digits, more than 8 digits, a bare 0x, and, read as flags, bits outside 0x1F such as those of
  // 123.
  const std::vector<std::string> Numbers = {
      "1F", "0",  "0x10", " 5 ", "-1",  "zz",  "",         "12 ab", "123456789", "3",
      "2",  "fF", "0x",   "+7",  "0xG", "123", "FFFFFFE0", "4",     "12345",     "0X"};
  std::string List;
  // One list in 15 begins with a mark: two times in three the UTF-8 one, otherwise FF FE.
  if (Pick(15) == 0)
    List += Pick(3) ? "\xEF\xBB\xBF" : "\xFF\xFE";
  // 5 to 44 lines.
  for (std::size_t Line = 0, Count = 5 + Pick(40); Line < Count; Line++) {
    // Of the 20 values, 0 gives a header, 1 a comment or blank line and 2 a nameless header or
    // junk; the other 17 give entries, so that sections fill up.
    std::size_t Kind = Pick(20);
    // What a line may begin with that hides what follows: a mark, a NUL,
    // white space, a CR.
    const char *Leads[] = {"", "", "", "", "", " ", "\xEF\xBB\xBF", "\r", "\r\r"};
    // Leads has nine elements, which Pick(9) must match. The NUL is added as a string of length 1,
    // since appending it as a literal would add nothing.
    if (Pick(6) == 0)
      List += Pick(8) ? Leads[Pick(9)] : std::string("\0", 1);
    if (Kind == 0) {
      // One header in five has no ':' after its name, which then takes the rest of the line: "[a]"
      // does not open section a.
      List += (Pick(8) ? "[" : " [") + Names[Pick(Names.size())] + (Pick(5) ? ":t]" : "]");
    } else if (Kind == 1) {
      List += Pick(2) ? "# comment" : "";
    } else if (Kind == 2) {
      List += Pick(2) ? "[::" : "junk line";
    } else {
      List += Pick(10) ? "Key" : "";
      List += Pick(12) ? "=" : "";
      // 3 to 8 fields: four numbers, then the description, the extra text and text beyond it. With
      // 3 or 4 the entry ends before its description, and empty fields can do the same to a longer
      // one by moving the rest left.
      for (std::size_t Field = 0, Fields = 3 + Pick(6); Field < Fields; Field++) {
        List += Field < 4 ? Numbers[Pick(Numbers.size())] : "text";
        if (Field + 1 < Fields)
          List += Pick(12) ? ":" : "::";
      }
      // 2,000 to 2,099 bytes behind a short entry put the line's end on either side of the
      // 2,047-byte limit.
      if (Pick(30) == 0)
        List += std::string(2000 + Pick(100), 'd');
      // The length of 4 keeps the NUL, which ends the line for the converter, so the "nul" after
      // it is not read.
      if (Pick(40) == 0)
        List += std::string("\0nul", 4);
    }
    // Line ends of old Macs, and of a list converted to CR LF twice.
    const char *Ends[] = {"\r\n", "\n", "\r", "\r\r\n"};
    // Seven lines in eight end in CR LF or LF, the first two of Ends; the others end in a lone CR
    // or in CR CR LF.
    List += Ends[Pick(8) ? Pick(2) : 2 + Pick(2)];
  }
  // One list in ten has text behind a Ctrl-Z. The literal is in two parts because in one the "a"
  // of "after" would be read as a further hex digit of the escape.
  if (Pick(10) == 0)
    List += "\x1A"
            "after";
  return List;
}

// The pieces of Raw with the section each belongs to, as ParseLine reads it.
struct PieceSeen {
  // Built with the length that was read, so a NUL in the piece and the bytes after it are kept.
  std::string Text;
  // For a header this is the section that it opens itself, not the one it closes.
  std::string Section;
};

std::vector<PieceSeen> PiecesOf(const std::string &Raw) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  std::vector<PieceSeen> Pieces;
  // Cheat may still hold the section of an earlier run, to which the pieces above the first header
  // would then seem to belong.
  Cheat.Game[0] = '\0';
  // A length of 0 ends the list. Each read fills Input->Piece anew, so the text is copied out
  // before the next one.
  for (std::size_t Length; (Length = ReadDosPiece(Input.get())) > 0;) {
    // ParseHeader is what changes Cheat.Game, so it must run before the piece is stored with its
    // section.
    if (Input->Piece[0] == '[')
      ParseHeader(Input->Piece);
    Pieces.push_back({std::string(Input->Piece, Length), Cheat.Game});
  }
  CloseDosInput(Input.get());
  return Pieces;
}

TEST(CheckList, AgreesWithTheConverterOnRandomLists) {
  // The seed is fixed, so a failing list comes up again when the same build is run again.
  std::mt19937 Random(20);
  int Lists = 0;
  std::int64_t EntriesSeen = 0;
  for (; Lists < 1000; Lists++) {
    std::string Raw = MakeRandomList(&Random);
    Checked Full = Check(Raw, CheckEverything);
    Checked Counted = Check(Raw, CheckSections);
    ASSERT_EQ(Full.Result, ListDone);
    // ASSERT, since the loop below uses one index for the games of both depths.
    ASSERT_EQ(Full.Games.size(), Counted.Games.size()) << Raw;
    // This writes to the global record, but the record is cleared again before the entries are
    // parsed below.
    std::vector<PieceSeen> Pieces = PiecesOf(Raw);
    for (std::size_t Game = 0; Game < Full.Games.size(); Game++) {
      const GameCount &Figures = Full.Games[Game];
      EXPECT_EQ(Counted.Games[Game].Name, Figures.Name);
      EXPECT_EQ(Counted.Games[Game].Entries, Figures.Entries) << Figures.Name << "\n" << Raw;
      EXPECT_EQ(Counted.Games[Game].Lines, Figures.Lines) << Figures.Name << "\n" << Raw;
      // What the converter gives for the name.
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      // The code lines themselves are not looked at here; the figure compared is the Count that
      // ConvertCheats gives back.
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
      // The record was cleared just above, so the game's kept numbers start at 0. The pieces must
      // then run in list order, because an entry without a digit in a field keeps the number that
      // the entry before it left.
      for (std::size_t Piece = 0; Piece < Pieces.size(); Piece++) {
        const PieceSeen &Seen = Pieces[Piece];
        // Headers, blank lines, comments and pieces that begin with a NUL are no entries. Entries
        // of other sections must not reach ParseEntry either: their numbers would go into Cheat
        // and change what a later entry of this game keeps.
        char First = Seen.Text[0];
        if (First == '[' || First == '\0' || First == '\n' || First == '#' ||
            Seen.Section != Figures.Name)
          continue;
        bool Taken = ParseEntry(Seen.Text.c_str());
        Entries += Taken ? 1 : 0;
        EntriesSeen++;
        bool Skipped = false;
        for (const ListFinding &Finding : Full.Findings) {
          // Finding.Piece counts pieces from 0 over the whole list, not within a line, so it is
          // compared with the index into Pieces.
          if (Finding.Piece != static_cast<std::int64_t>(Piece))
            continue;
          Skipped = Skipped || Finding.Kind == FindSkippedEntry;
          if (Finding.Field != FieldNone) {
            // Finding.Field is the index here, so the order must be that of its values: address,
            // value, AltValue, flags. FieldNone has been ruled out by the condition above.
            const std::uint32_t Record[4] = {Cheat.Address, Cheat.Value, Cheat.AltValue,
                                             Cheat.Flags};
            EXPECT_EQ(Finding.Value, Record[Finding.Field]) << Finding.Message << "\n" << Raw;
          }
          if (Finding.Kind == FindUnreadFlags) {
            // 0x1F covers the five bits that are read; flags of 123 leave 0x120.
            EXPECT_NE(Cheat.Flags & ~0x1Fu, 0u) << Finding.Message << "\n" << Raw;
          }
          // A value cut is what the code lines write, and loses digits there.
          if (Finding.Kind == FindValueCut) {
            EXPECT_TRUE(Taken) << Finding.Message << "\n" << Raw;
            EXPECT_EQ(Finding.Value, GetData(Cheat)) << Finding.Message << "\n" << Raw;
            // Shifts away the bytes that are written, so what remains was lost: 12345 under flags
            // 1 is shifted by 16 bits and leaves 1.
            EXPECT_NE(GetData(Cheat) >> (8 * ((Cheat.Flags & 3) + 1)), 0u) << Finding.Message;
          }
          // Text that a CR joins to the description is in the record's.
          std::size_t Joins = Finding.Message.find(" joins the description, which is '");
          if (Finding.Kind == FindCarriageReturn && Joins != std::string::npos) {
            // 34 is the length of the phrase searched for, up to and with its opening quote. The
            // next line takes off the closing quote, or the three dots and the quote of a
            // shortened text, and the rest must begin the description in the record.
            std::string Shown = Finding.Message.substr(Joins + 34);
            Shown.resize(Shown.size() - (Shown.ends_with("...'") ? 4 : 1));
            EXPECT_TRUE(EscapeText(Cheat.Name, Cheat.NameLength).starts_with(Shown))
                << Finding.Message << "\n"
                << Raw;
          }
        }
        EXPECT_EQ(Skipped, !Taken) << Seen.Text << "\n" << Raw;
        // A long line begins at the list's start or after a line feed, lacks a line feed in its
        // first piece and goes on with more than a bare line feed. A line of 2,047 bytes and its
        // line feed comes as two pieces too, but is not long.
        bool FirstOfLine = Piece == 0 || Pieces[Piece - 1].Text.back() == '\n';
        if (FirstOfLine && Seen.Text.back() != '\n' && Piece + 1 < Pieces.size() &&
            Pieces[Piece + 1].Text != "\n") {
          // What became of piece 1 is told with the index of the second piece, so the search is
          // for Piece + 1. Told stays empty if there is no such finding, and then neither of the
          // forms expected below matches.
          std::string Told;
          for (const ListFinding &Finding : Full.Findings)
            if (Finding.Piece == static_cast<std::int64_t>(Piece + 1) &&
                Finding.Kind == FindLongLine &&
                Finding.Message.find("piece 1 (") != std::string::npos)
              Told = Finding.Message;
          EXPECT_TRUE(Taken ? Told.find(") is an entry, converted") != std::string::npos
                            : Told.ends_with(") is an entry, skipped"))
              << Told << "\n"
              << Raw;
          std::size_t Cut = Told.find(" cut after ");
          if (Taken && Cut != std::string::npos) {
            bool Extra = Told.find("its extra text cut") != std::string::npos;
            // 11 is the length of " cut after ". With the comma gone, "2,037 bytes" becomes "2037
            // bytes", of which stoul reads the number and stops at the space.
            std::string Figure = Told.substr(Cut + 11);
            std::erase(Figure, ',');
            EXPECT_EQ(std::stoul(Figure), Extra ? Cheat.ExtraLength : Cheat.NameLength) << Told;
          }
        }
      }
      // Entries counts the pieces that ParseEntry took, so a game's figure must leave out the
      // skipped ones.
      EXPECT_EQ(Figures.Entries, Entries) << Figures.Name << "\n" << Raw;
    }
    // Every finding is short; a header that one says is hidden is not the
    // section that the converter is in after the piece, unless it was before.
    for (const ListFinding &Finding : Full.Findings) {
      EXPECT_LE(Finding.Message.size(), MaxFindingText) << Finding.Message;
      const std::string Hides = "hides the header of section '";
      std::size_t At = Finding.Message.find(Hides);
      if (At == std::string::npos || Finding.Kind == FindByteOrderMark)
        continue;
      // The name stands between the quote that ends Hides and the "': " before the rest of the
      // message.
      std::string Name = Finding.Message.substr(At + Hides.size());
      Name.resize(Name.find("': "));
      auto Piece = static_cast<std::size_t>(Finding.Piece);
      std::string Before = Piece > 0 ? Pieces[Piece - 1].Section : "";
      const std::string &Text = Pieces[Piece].Text;
      // A name that was shortened or escaped cannot be compared with the raw section, and a hidden
      // header of the section already open would change nothing that can be seen.
      if (Name.ends_with("...") || Name.find('\\') != std::string::npos || Before == Name)
        continue;
      // A hidden header opens nothing, so the section stays as it was, unless the piece itself
      // starts with a header: "[a:x]", a CR and "[b:y]" in one piece leave the converter in a.
      std::string Own = Text[0] == '[' ? Pieces[Piece].Section : Before;
      EXPECT_EQ(Pieces[Piece].Section, Own) << Finding.Message << "\n" << Raw;
      // The hidden name may be that of the section after all when the piece's own header bears it,
      // as in "[b:x]", a CR and "[b:y]".
      EXPECT_TRUE(Pieces[Piece].Section != Name || Text.starts_with("[" + Name + ":"))
          << Finding.Message << "\n"
          << Raw;
    }
    // No name that is not listed converts anything.
    for (const char *Name : {"big", "x]]", "a b", "a", "b"}) {
      // "big" would find Big if case were ignored, and "x]]" is what a header of "x]" without its
      // ':' looks like. A name that does have a section in this list is passed over, since it may
      // well convert something.
      bool Listed = false;
      for (const GameCount &Figures : Full.Games)
        Listed = Listed || Figures.Name == Name;
      if (Listed)
        continue;
      std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
      MemoryOutput Memory;
      DosOutput *Output = OpenMemoryOutput(&Memory);
      std::int64_t Count = 0;
      // A name without a section is no error for the converter: it ends in ConvertDone with a
      // count of 0.
      ASSERT_EQ(ConvertCheats(Input.get(), Output, Name, &Count), ConvertDone);
      CloseDosInput(Input.get());
      CloseMemoryOutput(&Memory);
      EXPECT_EQ(Count, 0) << Name << "\n" << Raw;
    }
  }
  // Enough entries of selectable sections to mean something.
  EXPECT_GT(EntriesSeen, 1000);
  // Both figures go into gtest's report, so that a run shows how much it compared.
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
  // The length is tested between whole random lists, so the text ends somewhat past 40,000 bytes.
  while (Raw.size() < 40000) {
    std::string List = MakeRandomList(Random);
    // A Ctrl-Z left inside would end the joined list there, and what follows would not be
    // compared.
    std::erase(List, '\x1A');
    Raw += List;
    if (Pick(6) == 0) {
      // From one to just under three of the smallest blocks long, so that with its line end the
      // line does not fit into one of them.
      std::string Long(MinDosBlock + Pick(2 * MinDosBlock), 'e');
      // Byte 0 is replaced first, then one byte at each step of 1 to 3,000, by a CR or a ':' with
      // equal chance.
      for (std::size_t Byte = 0; Byte < Long.size(); Byte += 1 + Pick(3000))
        Long[Byte] = Pick(2) ? '\r' : ':';
      Raw += (Pick(2) ? "[moon:x]\nA=1:2:3:4:" : "") + Long + (Pick(2) ? "\r\r\n" : "\n");
    }
  }
  // A quarter of the lists end in a Ctrl-Z with up to 4,999 bytes behind it; a third of the others
  // end in an entry without a line feed.
  if (Pick(4) == 0)
    Raw += "\x1A" + std::string(Pick(5000), 'z');
  else if (Pick(3) == 0)
    Raw += "[moon:y]\nB=1:2:3:4:without a line feed";
  return Raw;
}

// Field by field, for a message that shows where two readings part.
std::string Shown(const ListFinding &Finding) {
  // One string for each finding lets a single comparison cover line, piece, kind, field, value and
  // message.
  return std::to_string(Finding.Line) + "/" + std::to_string(Finding.Piece) + " " +
         std::to_string(Finding.Kind) + " " + std::to_string(Finding.Field) + " " +
         std::to_string(Finding.Value) + " " + Finding.Message;
}

TEST(CheckList, TheClassificationReadsAsEveryPieceInOrderDoes) {
  // The reference: every line read as a piece. Then the classification, in
  // the programs' blocks and in blocks so small that lines, CR LFs and
  // pieces fall across their edges.
  const CheckReading Reference{MinDosBlock, true};
  // 777 bytes more per block cut the same text at other places, so a line that lies whole in a
  // block of one reading may be split in another.
  const std::vector<CheckReading> Readings = {
      {MinDosBlock, false}, {MinDosBlock + 777, false}, ProgramsCheckReading()};
  std::mt19937 Random(22);
  for (int Round = 0; Round < 40; Round++) {
    std::string Raw = MakeLongRandomList(&Random);
    for (CheckDepth Depth : {CheckSections, CheckEverything}) {
      // Made anew for each depth, since a count tells fewer findings than a full check and one
      // reference could not serve both.
      Checked Want = Check(Raw, Depth, Reference);
      ASSERT_EQ(Want.Result, ListDone);
      for (const CheckReading &Reading : Readings) {
        Checked Got = Check(Raw, Depth, Reading);
        std::string Where = "round " + std::to_string(Round) + ", depth " + std::to_string(Depth) +
                            ", blocks of " + std::to_string(Reading.Block);
        ASSERT_EQ(Got.Result, ListDone) << Where;
        // The sizes are asserted before the loops, which index both sides by the same number.
        ASSERT_EQ(Got.Games.size(), Want.Games.size()) << Where;
        for (std::size_t Game = 0; Game < Want.Games.size(); Game++) {
          EXPECT_EQ(Got.Games[Game].Name, Want.Games[Game].Name) << Where;
          EXPECT_EQ(Got.Games[Game].Entries, Want.Games[Game].Entries) << Where;
          EXPECT_EQ(Got.Games[Game].Lines, Want.Games[Game].Lines) << Where;
        }
        ASSERT_EQ(Got.Findings.size(), Want.Findings.size()) << Where;
        // ASSERT stops at the first finding that differs: after one that is missing or out of
        // place, those behind it would differ as well and bury it.
        for (std::size_t Finding = 0; Finding < Want.Findings.size(); Finding++)
          ASSERT_EQ(Shown(Got.Findings[Finding]), Shown(Want.Findings[Finding])) << Where;
      }
    }
  }
}

} // namespace
