#ifndef CHEATLINES_LISTCHECK_H
#define CHEATLINES_LISTCHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosread.h"
#include "gamelist.h"

// What a list holds for each game, and where cheatlines does not read it as
// it looks: the two questions of cheatlines-games --count and --check.

// One game as cheatlines converts it: what a run for Name reports and writes.
struct GameCount {
  std::string Name;     // the game name that selects it
  std::int64_t Entries; // entries converted
  std::int64_t Lines;   // code lines written
};

// What a finding is about.
enum FindingKind : int {
  FindEntryBeforeSection = 0, // an entry that no section holds
  FindCapitalSection = 1,     // a section name with a letter A to Z
  FindNoColonSection = 2,     // a header without a colon after its name
  FindEmptySection = 3,       // a header without a name
  FindSkippedEntry = 4,       // an entry without all the fields it needs
  FindEmptyField = 5,         // two separators in a row: the fields move
  FindNoDigit = 6,            // a number field that keeps the entry before's value
  FindTextAfterDigits = 7,    // a number field with more than its digits
  FindTooManyDigits = 8,      // a number of more than 8 significant digits
  FindLongLine = 9,           // a line longer than a piece
  FindCtrlZ = 10,             // a Ctrl-Z with bytes after it
  FindNul = 11,               // a NUL that hides the rest of its line
  FindByteOrderMark = 12,     // a UTF-8 byte-order mark in front of the first line
  FindUtf16 = 13,             // a UTF-16 list
  FindIndentedHeader = 14,    // white space before a '[': no header
  FindSpacedSection = 15,     // a section name that begins or ends with white space
  FindTextAfterExtra = 16,    // text after the extra field, which is dropped
  FindUnreadFlags = 17,       // flag bits above 0x1F, which nothing reads
  FindCarriageReturn = 18,    // a CR without a line feed after it, which ends no line
  FindPrefixOnly = 19,        // a number of '0x' and no digit after it
  FindValueCut = 20,          // a value wider than the bytes that the flags write
  FindIndentedComment = 21,   // white space or a mark before a '#': no comment
};

// The fields of an entry after its key, in their order.
enum EntryField : int {
  FieldAddress = 0,
  FieldValue = 1,
  FieldAltValue = 2,
  FieldFlags = 3,
  FieldDescription = 4,
  FieldExtra = 5,
  FieldNone = -1,
};

// One finding, in file order.
struct ListFinding {
  std::int64_t Line;   // the line in the file, counted from 1
  std::int64_t Column; // the raw byte of the line it points at, from 1; 0: the line
  std::int64_t Piece;  // the piece it is about, counted from 0
  FindingKind Kind;    //
  int Field;           // the number field of a number finding, else FieldNone
  std::uint32_t Value; // what that field holds for the entry
  std::string Message; // one sentence of at most MaxFindingText bytes, control bytes escaped
};

// The longest message of a finding: quoted list text is cut to fit.
constexpr std::size_t MaxFindingText = 160;

// Takes each finding as soon as it is found.
using FindingSink = void (*)(void *Context, const ListFinding &Finding);

// How much CheckList looks for.
enum CheckDepth : int {
  CheckSections = 0, // the findings about headers only
  CheckEverything = 1,
};

// The bytes of the blocks that CheckList reads.
constexpr std::size_t CheckBlockSize = std::size_t{1} << 19;

// Reads every piece of Input, fresh from AttachDosInput (an input read from
// already gives ListReadFailed, and nothing is read), on this thread, and
// appends to *Games, which starts empty, one GameCount for each name of
// SectionSelectable, in the order of its first section; each holds what
// cheatlines converts for that name, every entry read by the converter's
// rules with the record as that run leaves it. Hands the findings to Report
// (with Context), on the caller's thread, as they come: with CheckSections
// those about headers, with CheckEverything all of them; entries of a section
// that nothing selects get none of their own. Begins from the empty section,
// whatever Cheat held, and leaves Cheat's fields as the reading left them.
// Report must not throw but std::bad_alloc. Returns ListDone, or
// ListReadFailed when a read failed, or ListNoMemory when memory for the
// reading, the game table or a finding could not be had: the findings made
// by then have been handed out, and *Games holds what came before.
ListResult CheckList(DosInput *Input, CheckDepth Depth, FindingSink Report, void *Context,
                     std::vector<GameCount> *Games);

// Text[0, Length) for a message: bytes below 0x20, 0x7F, the control
// characters U+0080 to U+009F and bytes that are not UTF-8 become \t, \n, \r
// or \xHH; all else, UTF-8 letters included, stays as it is.
std::string EscapeText(const char *Text, std::size_t Length);

// The message for a section whose name Name has capital letters.
std::string CapitalSectionMessage(const std::string &Name);

// The message for a section whose name Name begins or ends with white space.
std::string SpacedSectionMessage(const std::string &Name);

// The message for a section whose name Name holds its line end (no colon
// after it); ColonsSkipped: the header has colons right after its '['.
std::string NoColonSectionMessage(const std::string &Name, bool ColonsSkipped);

// The message for a list that begins as Start tells (not StartPlain): with
// StartMarked, AfterMark is the byte after the mark, and Name, after a '[',
// the name of the header that the mark hides.
std::string ListStartMessage(ListStart Start, char AfterMark, const std::string &Name);

#endif
