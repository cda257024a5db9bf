#include "listcheck.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "cheatlist.h"
#include "codeformat.h"
#include "kernels.h"
#include "scan.h"

// Plain lines are read where the blocks were read: a stretch that begins
// within the bytes read ends within the block's padding.
static_assert(DosInputPad >= LineStretch, "a block is padded for a stretch");

// A run's offsets in its block, the carry in front included, fit in 32 bits.
static_assert(2 * std::uint64_t{MaxCheckBlock} + DosInputPad <= UINT32_MAX,
              "a block's offsets fit a run's");

namespace {

constexpr const char *FieldNames[] = {"address", "value",       "AltValue",
                                      "flags",   "description", "extra text"};

// The flag bits that the writer reads; the others change nothing.
constexpr std::uint32_t FlagsRead = FlagByteCount | FlagByValue | FlagPlusOne | FlagZeroes;

// The longest stretch of list text that a message quotes.
constexpr std::size_t QuoteLimit = 40;

// The record's number fields, which an entry without a digit for one leaves
// as the game's entry before set it.
std::uint32_t *RecordNumber(int Field) {
  std::uint32_t *Numbers[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  return Numbers[Field];
}

// What a run for one game carries from entry to entry: the record's numbers,
// and which of them an entry has set.
struct GameState {
  std::uint32_t Numbers[4];
  unsigned Set;       // bit I: some entry set number field I
  std::uint64_t Hash; // HashName of its name, for the game table
};

// Where the reading is: in a section that a game name selects, or not.
enum SectionState : int {
  BeforeSections = 0,
  InUnselectable = 1,
  InGame = 2,
};

// What a run of whole lines of a block is, told from the lines alone.
enum RunKind : std::uint8_t {
  RunPlain = 0,  // lines that hold nothing or an entry that has nothing to tell
  RunHeader = 1, // one header whose name a game name selects
  RunPieces = 2, // lines that are read as pieces, with what the reading holds
};

// A run, as a block's step tells it: it begins where the one before it
// ends (the block's first where its first line does), and To, the block's
// offset, is where it ends.
struct LineRun {
  std::uint32_t To;
  RunKind Kind;
  std::uint8_t Written;     // RunPlain: bit I: some entry gives number field I
  std::uint32_t Lines;      // RunPlain: its lines, each one piece
  std::uint32_t Entries;    // RunPlain: its entries, which the converter takes
  std::uint32_t CodeLines;  // RunPlain: what they write
  std::uint32_t Numbers[4]; // RunPlain: the fields of Written as its last entry gives them
  std::uint32_t NameAt;     // RunHeader: the name's offset in its block's Names
  std::uint32_t NameLength; //
  std::uint64_t Hash;       // RunHeader: HashName of the name
};

// What a block's step makes of it: its runs, and the names of their
// headers, which the taker reads from here rather than from the block that
// another core read.
struct BlockRuns {
  std::vector<LineRun> Runs;
  std::string Names;
  bool NoMemory; // the step could not grow them
};

struct Checker {
  CheckDepth Depth;
  bool Quick; // plain lines are told from the blocks' classification
  FindingSink Report;
  void *Context;
  std::vector<GameCount> *Games;
  std::vector<GameState> States;
  std::vector<std::uint64_t> Slots; // open addressing: see FindGame
  SectionState Section;
  std::size_t Game; // with InGame: the index of the section's game
  unsigned Set;     // GameState::Set of the section's game, while in it
  std::int64_t Line;
  std::int64_t Piece;
  bool LineOpen;               // the last piece did not end its line
  bool LongTold;               // the line's length has been told
  std::size_t LineBytes;       // with LineOpen: the line's bytes in the pieces before
  std::string FirstFate;       // with LineOpen: what its first piece became
  bool Utf16;                  // the list is UTF-16: its NULs are told once, with it
  bool Ended;                  // a Ctrl-Z ended the list
  std::uint64_t EndedAt;       // with Ended: the offset after it
  std::size_t Resume;          // where the next block's first piece begins
  std::vector<BlockRuns> Runs; // a block's, by its slot
  bool NoMemory;               // the runs or the taking ran out of memory
  char Text[MaxPiece + 1];     // the piece being read
};

void Tell(Checker *C, FindingKind Kind, std::string Message, int Field = FieldNone,
          std::uint32_t Value = 0) {
  C->Report(C->Context, {C->Line, C->Piece, Kind, Field, Value, std::move(Message)});
}

std::string Hex(std::uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%X", static_cast<unsigned>(Value));
  return Text;
}

// Count with a comma between each three digits, as the messages write sizes.
std::string Figure(std::size_t Count) {
  std::string Digits = std::to_string(Count);
  std::string Shown;
  for (std::size_t At = 0; At < Digits.size(); At++) {
    if (At > 0 && (Digits.size() - At) % 3 == 0)
      Shown += ',';
    Shown += Digits[At];
  }
  return Shown;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\v' || C == '\f';
}

// 'Text', escaped, its line end left out and a long text cut.
std::string Quote(const char *Text, std::size_t Length) {
  if (Length > 0 && Text[Length - 1] == '\n')
    Length--;
  bool Cut = Length > QuoteLimit;
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "'" + a string
  // in an optimized build.
  std::string Quoted = "'";
  Quoted += EscapeText(Text, Cut ? QuoteLimit : Length);
  Quoted += Cut ? "...'" : "'";
  return Quoted;
}

// Keeps the numbers of the section being left.
void LeaveSection(Checker *C) {
  if (C->Section == InGame) {
    GameState &Old = C->States[C->Game];
    for (int Field = 0; Field < 4; Field++)
      Old.Numbers[Field] = *RecordNumber(Field);
    Old.Set = C->Set;
  }
}

// Keeps the numbers of the section being left and takes those of the one
// entered, so that Cheat always holds what a run for the current game holds.
void EnterSection(Checker *C, SectionState Section, std::size_t Game) {
  LeaveSection(C);
  C->Section = Section;
  C->Game = Game;
  if (Section == InGame) {
    const GameState &New = C->States[Game];
    for (int Field = 0; Field < 4; Field++)
      *RecordNumber(Field) = New.Numbers[Field];
    C->Set = New.Set;
  }
}

std::uint64_t HashName(std::string_view Name) {
  std::uint64_t Hash = 0xCBF29CE484222325;
  for (char Byte : Name)
    Hash = (Hash ^ static_cast<unsigned char>(Byte)) * 0x100000001B3;
  return Hash ^ Hash >> 29;
}

// A slot holds a game's index + 1 in its low bits, and the top bits of the
// name's hash above them, so that a probe looks at a name only where those
// agree: a list of many games misses the cache at every header otherwise.
constexpr int SlotIndexBits = 40;
constexpr std::uint64_t SlotIndex = (std::uint64_t{1} << SlotIndexBits) - 1;

// Puts Game, of hash Hash, in the first free slot of its run.
void PlaceGame(std::uint64_t *Slots, std::size_t Mask, std::uint64_t Hash, std::size_t Game) {
  std::size_t At = static_cast<std::size_t>(Hash) & Mask;
  while (Slots[At] != 0)
    At = (At + 1) & Mask;
  Slots[At] = (Hash & ~SlotIndex) | (Game + 1);
}

// The table's first size, and how much it grows at a time: a list of many
// games grows it seldom.
constexpr std::size_t FirstSlotCount = std::size_t{1} << 12;
constexpr std::size_t SlotGrowth = 4;

// Makes the table Count slots large, with every game in it. The slots are
// written before they are read: a page read first, while still the
// system's shared zero page, costs every core's TLB at its first write.
void GrowSlots(Checker *C, std::size_t Count) {
  std::vector<std::uint64_t> &Slots = C->Slots;
  Slots.assign(Count, 0);
  std::size_t Games = C->States.size();
  for (std::size_t Game = 0; Game < Games; Game++) {
#if defined(__GNUC__)
    // The slots of a large table miss the cache: ask for those ahead.
    constexpr std::size_t Ahead = 16;
    if (Game + Ahead < Games)
      __builtin_prefetch(
          &Slots[static_cast<std::size_t>(C->States[Game + Ahead].Hash) & (Count - 1)], 1);
#endif
    PlaceGame(Slots.data(), Count - 1, C->States[Game].Hash, Game);
  }
}

// When a list has shown this many games, room is made for this many in all.
constexpr std::size_t ManyGames = std::size_t{1} << 12;
constexpr std::size_t ReservedGames = std::size_t{1} << 18;

// The index of the game Name, of hash Hash, added when it is new. A list may
// hold a game in every section, so a known one costs a probe and no
// allocation.
std::size_t FindGame(Checker *C, std::string_view Name, std::uint64_t Hash) {
  std::vector<GameCount> &Games = *C->Games;
  if (2 * (Games.size() + 1) > C->Slots.size())
    GrowSlots(C, C->Slots.empty() ? FirstSlotCount : SlotGrowth * C->Slots.size());
  std::uint64_t *Slots = C->Slots.data();
  std::size_t Mask = C->Slots.size() - 1;
  for (std::size_t At = static_cast<std::size_t>(Hash) & Mask; Slots[At] != 0;
       At = (At + 1) & Mask) {
    std::uint64_t Slot = Slots[At];
    auto Game = static_cast<std::size_t>((Slot & SlotIndex) - 1);
    if (((Slot ^ Hash) & ~SlotIndex) == 0 && Games[Game].Name == Name)
      return Game;
  }
  if (Games.size() == ManyGames) {
    // Address space only until the games fill it: a list of many games
    // moves them seldom.
    Games.reserve(ReservedGames);
    C->States.reserve(ReservedGames);
  }
  Games.push_back({std::string(Name), 0, 0});
  C->States.push_back({{0, 0, 0, 0}, 0, Hash});
  PlaceGame(Slots, Mask, Hash, Games.size() - 1);
  return Games.size() - 1;
}

void TakeHeader(Checker *C, const char *Piece) {
  ParseHeader(Piece);
  std::string_view Name(Cheat.Game);
  switch (ClassifySection(Cheat.Game)) {
  case SectionSelectable:
    if (IsSpacedName(Cheat.Game))
      Tell(C, FindSpacedSection, SpacedSectionMessage(std::string(Name)));
    EnterSection(C, InGame, FindGame(C, Name, HashName(Name)));
    return;
  case SectionCapitals:
    Tell(C, FindCapitalSection, CapitalSectionMessage(std::string(Name)));
    break;
  case SectionNoColon:
    Tell(C, FindNoColonSection,
         "section " + Quote(Name.data(), Name.size()) +
             " can never be selected: no ':' follows its name, so the name takes the rest of "
             "the line and its line end");
    break;
  case SectionEmpty:
    Tell(C, FindEmptySection, "section header without a name: no game name can select it");
    break;
  }
  EnterSection(C, InUnselectable, 0);
}

// One step of the list format's tokenizer, which skips the delimiters before
// a field: Skipped counts them, and a field is missing at the line's end.
struct Token {
  const char *Start;
  std::size_t Length;
  std::size_t Skipped;
  bool Found;
  bool EndsLine; // no delimiter follows it
};

Token NextToken(const char **Cursor, const char *Delimiter) {
  Token Field{};
  const char *At = *Cursor;
  Field.Skipped = std::strspn(At, Delimiter);
  At += Field.Skipped;
  Field.Start = At;
  Field.Length = std::strcspn(At, Delimiter);
  Field.Found = Field.Length > 0;
  Field.EndsLine = At[Field.Length] == '\0';
  *Cursor = Field.EndsLine ? At + Field.Length : At + Field.Length + 1;
  return Field;
}

bool IsLineEnd(const Token &Field) {
  return Field.Length == 1 && Field.Start[0] == '\n';
}

// What the %x reading makes of a number field: where its digits are, and
// whether any came.
struct NumberText {
  const char *Counted; // from the sign on
  std::size_t Length;  // of what counts: sign, prefix and digits
  std::size_t Digits;  // significant digits, leading zeros left out
  bool Found;          // a digit or the prefix's 0
  bool TextAfter;      // other than white space after the digits
};

NumberText ReadNumberText(const Token &Field) {
  const char *At = Field.Start;
  const char *End = Field.Start + Field.Length;
  while (At < End && IsFormatSpace(*At))
    At++;
  NumberText Number{At, 0, 0, false, false};
  if (At < End && (*At == '+' || *At == '-'))
    At++;
  if (At + 1 < End && At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    Number.Found = true;
    At += 2;
  }
  bool Leading = true;
  for (; At < End && HexDigit(*At) >= 0; At++) {
    Number.Found = true;
    Leading = Leading && *At == '0';
    Number.Digits += Leading ? 0 : 1;
  }
  Number.Length = static_cast<std::size_t>(At - Number.Counted);
  for (; At < End; At++)
    Number.TextAfter = Number.TextAfter || !IsFormatSpace(*At);
  return Number;
}

void TellShift(Checker *C, const Token (&Fields)[6], int Count) {
  int First = 0;
  while (First < Count && Fields[First].Skipped == 0)
    First++;
  // Colons before the line end alone leave every field as written.
  if (First == Count || (First == Count - 1 && IsLineEnd(Fields[First])))
    return;
  std::string Message = std::string("empty field where the ") + FieldNames[First] +
                        " should be: separators in a row count as one, so the fields after "
                        "it move left:";
  for (int Field = First; Field < Count; Field++) {
    Message += Field == First ? " " : ", ";
    Message += FieldNames[Field];
    Message += IsLineEnd(Fields[Field])
                   ? " takes nothing"
                   : " takes " + Quote(Fields[Field].Start, Fields[Field].Length);
  }
  Tell(C, FindEmptyField, Message);
}

void TellNumber(Checker *C, int Field, const Token &Text) {
  NumberText Number = ReadNumberText(Text);
  std::uint32_t Value = *RecordNumber(Field);
  bool Unread = Number.Found && Field == FieldFlags && (Value & ~FlagsRead) != 0;
  if (Number.Found && !Number.TextAfter && Number.Digits <= 8 && !Unread) {
    C->Set |= 1u << Field;
    return;
  }
  std::string Name = FieldNames[Field];
  std::string Shown = Name + " " + Quote(Text.Start, Text.Length);
  const char *Is = Field == FieldFlags ? " are " : " is ";
  if (!Number.Found) {
    std::string Kept = (C->Set >> Field & 1) != 0
                           ? "keeps the previous entry's " + Name + ", " + Hex(Value)
                           : "keeps the " + Name + " " + Hex(Value) +
                                 ", since no entry of the game before set one";
    Tell(C, FindNoDigit, Shown + " does not begin with a hex digit: the entry " + Kept, Field,
         Value);
    return;
  }
  C->Set |= 1u << Field;
  if (Number.TextAfter)
    Tell(C, FindTextAfterDigits,
         Shown + " has other characters after its hex digits: only " +
             Quote(Number.Counted, Number.Length) + " counts, so the " + Name + Is + Hex(Value),
         Field, Value);
  if (Number.Digits > 8)
    Tell(C, FindTooManyDigits,
         Shown + " has more than 8 hex digits: only the last 8 count, so the " + Name + Is +
             Hex(Value),
         Field, Value);
  if (Unread)
    Tell(C, FindUnreadFlags,
         Shown + " set bits that cheatlines never reads, " + Hex(Value & ~FlagsRead) +
             " (above 1F): the entry converts as with the flags " + Hex(Value & FlagsRead),
         Field, Value);
}

// The findings of an entry of a game's section, read on its own: the same
// tokenizer as the converter's, with the separators it skips counted. Cheat
// holds the game's numbers as the entry leaves them. Cut: the piece is a
// whole read of a line that goes on.
void InspectEntry(Checker *C, const char *Piece, bool Cut) {
  const char *Cursor = Piece;
  Token Key = NextToken(&Cursor, "=");
  if (!Key.Found || Key.EndsLine) {
    const char *Why = !Key.Found        ? "it has no key and '='"
                      : Key.Skipped > 0 ? "its key is empty, and a '=' at the start of the "
                                          "line is skipped, so no '=' follows the key"
                                        : "it has no '=' after its key";
    Tell(C, FindSkippedEntry, std::string("entry skipped: ") + Why);
    return;
  }
  const char *Ending =
      Cut ? "this piece of 2,047 bytes of a longer line, read as a line of its own, ends"
          : "the line ends";
  Token Fields[6];
  int Count = 0;
  while (Count < 6 && (Fields[Count] = NextToken(&Cursor, ":")).Found)
    Count++;
  TellShift(C, Fields, Count);
  if (Count < 4) {
    Tell(C, FindSkippedEntry,
         std::string("entry skipped: ") + Ending + " before its " + FieldNames[Count] +
             " (it has " + std::to_string(Count) + " of the 4 number fields)");
    return;
  }
  if (Count == 4) {
    Tell(C, FindSkippedEntry, std::string("entry skipped: ") + Ending + " before its description");
    return;
  }
  for (int Field = 0; Field < 4; Field++)
    TellNumber(C, Field, Fields[Field]);
  // The tokenizer stops after the extra field: what follows it is dropped.
  if (Count == 6 && !Fields[5].EndsLine && Cursor[std::strspn(Cursor, ":\n")] != '\0')
    Tell(C, FindTextAfterExtra,
         "text after the extra text is dropped: " + Quote(Cursor, std::strlen(Cursor)) +
             " is never written");
}

// Where the converter's reading cuts the taken entry Piece, which does not
// end its line: in its description or its extra text, or in the text after
// them that it drops anyway.
std::string EntryCut(const char *Piece) {
  const char *Cursor = Piece;
  NextToken(&Cursor, "=");
  Token Field{};
  int Count = 0;
  while (Count < 7 && (Field = NextToken(&Cursor, ":")).Found) {
    Count++;
    if (Field.EndsLine)
      break;
  }
  if (!Field.EndsLine || Count < 5 || Count > 6)
    return "";
  return std::string(" with its ") + FieldNames[Count - 1] + " cut after " + Figure(Field.Length) +
         " bytes";
}

// What the converter makes of a piece of a long line, read as a line of its
// own: "bytes ... <fate>". Taken tells whether an entry piece of a game's
// section was converted.
std::string PieceFate(const Checker *C, const char *Piece, bool Continues, bool Ends, bool Taken) {
  char First = Piece[0];
  if (First == '[') {
    const char *Name = Piece + 1 + std::strspn(Piece + 1, ":");
    std::size_t Length = std::strcspn(Name, ":");
    return Length == 0 ? "are a section header without a name"
                       : "are the header of section " + Quote(Name, Length);
  }
  if (First == '#')
    return "are a comment";
  if (First == '\0')
    return "begin with a NUL byte, and nothing of them is read";
  if (C->Section == BeforeSections)
    return "are an entry before the first section";
  if (C->Section != InGame)
    return "are in a section that no game name selects";
  std::string Entry = Continues ? "are read as an entry of their own, and " : "are an entry, ";
  if (!Taken)
    return Entry + "skipped";
  return Entry + "converted" + (Ends ? "" : EntryCut(Piece));
}

// The finding of a long line at each piece after its first: at the second,
// what the first and the second became; at a later one, what it became
// when that is a header or an entry of a game.
void TellLongPiece(Checker *C, const char *Piece, std::size_t Length, bool Ends, bool Taken) {
  std::size_t Text = Ends ? Length - 1 : Length;
  std::string Fate = PieceFate(C, Piece, C->LineOpen, Ends, Taken);
  std::string Bytes =
      "bytes " + Figure(C->LineBytes + 1) + " to " + Figure(C->LineBytes + Text) + " " + Fate;
  if (!C->LineOpen) {
    if (!Ends)
      C->FirstFate = Bytes;
    return;
  }
  if (Length == 1 && Ends)
    return;
  const std::string Reading = "line longer than 2,047 bytes, which cheatlines reads 2,047 "
                              "bytes at a time, each piece as a line of its own: ";
  if (!C->LongTold) {
    Tell(C, FindLongLine, Reading + C->FirstFate + "; " + Bytes);
    C->LongTold = true;
  } else if (Piece[0] == '[' || (C->Section == InGame && Piece[0] != '#' && Piece[0] != '\0')) {
    Tell(C, FindLongLine, Reading + Bytes);
  }
}

// A line that begins with white space and then '[' is an entry's line to
// the converter, so the section goes on.
void TellIndentedHeader(Checker *C, const char *Piece) {
  std::size_t Blanks = 0;
  while (IsBlank(Piece[Blanks]))
    Blanks++;
  if (Blanks == 0 || Piece[Blanks] != '[')
    return;
  std::string Stays;
  if (C->Section == InGame) {
    const std::string &Name = (*C->Games)[C->Game].Name;
    Stays = "in section " + Quote(Name.data(), Name.size());
  } else if (C->Section == InUnselectable) {
    Stays = ClassifySection(Cheat.Game) == SectionEmpty
                ? "in a section without a name, which no game name selects"
                : "in section " + Quote(Cheat.Game, std::strlen(Cheat.Game)) +
                      ", which no game name selects";
  } else {
    Stays = "before the first section, where no game name selects them";
  }
  Tell(C, FindIndentedHeader,
       "line begins with white space before its '[': cheatlines reads no section header here, "
       "so the entries after it stay " +
           Stays);
}

// The list's first piece, which may begin with a byte-order mark.
void TellListStart(Checker *C, const char *Piece, std::size_t Length) {
  std::string Name;
  ListStart Start = ReadListStart(Piece, Length, &Name);
  if (Start == StartPlain)
    return;
  C->Utf16 = Start != StartMarked;
  // A count tells a mark only where it hides a game.
  if (C->Depth == CheckEverything || Start != StartMarked ||
      ClassifySection(Name.c_str()) == SectionSelectable)
    Tell(C, Start == StartMarked ? FindByteOrderMark : FindUtf16,
         ListStartMessage(Start, Length > 3 ? Piece[3] : '\0', Name));
}

void CountEntry(Checker *C) {
  GameCount &Game = (*C->Games)[C->Game];
  Game.Entries++;
  Game.Lines += (Cheat.Flags & FlagByteCount) + 1;
}

// One piece as the converter reads it, with the findings of its line.
void TakePiece(Checker *C, const char *Piece, std::size_t Length) {
  bool Everything = C->Depth == CheckEverything;
  bool Ends = Piece[Length - 1] == '\n';
  if (C->Piece == 0)
    TellListStart(C, Piece, Length);
  bool Long = Everything && (C->LineOpen || !Ends);
  std::size_t Text = std::strlen(Piece);
  if (Everything && Text < Length && Piece[0] != '#' && !C->Utf16) {
    std::size_t Hidden = Length - Text - 1 - (Ends ? 1 : 0);
    if (Hidden > 0)
      Tell(C, FindNul,
           "a NUL byte ends the line for cheatlines: the " + std::to_string(Hidden) +
               " bytes after it are not read");
  }
  char First = Piece[0];
  if (First == '[') {
    if (Long)
      TellLongPiece(C, Piece, Length, Ends, false);
    TakeHeader(C, Piece);
  } else if (First != '\0' && First != '\n' && First != '#') {
    if (Everything)
      TellIndentedHeader(C, Piece);
    bool Taken = false;
    if (C->Section == InGame) {
      Taken = ParseEntry(Piece);
      if (Taken)
        CountEntry(C);
    }
    if (Long)
      TellLongPiece(C, Piece, Length, Ends, Taken);
    if (C->Section == InGame && Everything)
      InspectEntry(C, Piece, !Ends && Length == MaxPiece);
    else if (C->Section == BeforeSections && Everything)
      Tell(C, FindEntryBeforeSection, "entry before the first section: no game name can select it");
  } else if (Long) {
    TellLongPiece(C, Piece, Length, Ends, false);
  }
  if (Ends) {
    C->Line++;
    C->LongTold = false;
    C->LineBytes = 0;
  } else {
    C->LineBytes += Length;
  }
  C->LineOpen = !Ends;
  C->Piece++;
}

// Reads the pieces of Block that begin in Block.Raw[*At, To), To being a
// line's end or the block's Own; *At gets where the next piece begins.
void TakePieces(Checker *C, const DosBlock &Block, std::size_t *At, std::size_t To) {
  std::size_t Pos = *At;
  while (Pos < To) {
    // The bytes up to the block's end hold a line feed, MaxPieceRaw bytes
    // or the rest of the file: enough for any piece that begins here.
    std::size_t Length = 0;
    bool CtrlZ = false;
    Pos += TakeDosPiece(Block.Raw + Pos, Block.Length - Pos, C->Text, &Length, &CtrlZ);
    if (Length > 0)
      TakePiece(C, C->Text, Length);
    if (CtrlZ) {
      C->Ended = true;
      C->EndedAt = Block.Offset + Pos;
      break;
    }
    if (Length == 0)
      break;
  }
  *At = Pos;
}

// The chunk bits of the raw bytes of a block, each chunk scanned once
// however many lines it holds.
struct ChunkWindow {
  const char *Raw;
  std::size_t Length;
  std::size_t Base; // offset of Now; Next follows it
  ChunkBits Now;
  ChunkBits Next;
};

CHEATLINES_INLINE ChunkBits ScanChunkAt(const ChunkWindow &Window, std::size_t At) {
  // A chunk that begins within the bytes read ends within the padding.
  return At < Window.Length ? Scan::ScanChunkBits(Window.Raw + At) : ChunkBits{0, 0, 0, 0, 0};
}

// The bits of Raw[At, At + LineStretch); those past the bytes read are clear.
CHEATLINES_INLINE ChunkBits BitsFrom(ChunkWindow *Window, std::size_t At) {
  std::size_t Base = At / LineStretch * LineStretch;
  if (Base != Window->Base) {
    Window->Now = Base == Window->Base + LineStretch ? Window->Next : ScanChunkAt(*Window, Base);
    Window->Next = ScanChunkAt(*Window, Base + LineStretch);
    Window->Base = Base;
  }
  std::size_t Shift = At - Base;
  std::size_t Left = Window->Length - At;
  std::uint64_t Keep = Left < LineStretch ? (std::uint64_t{1} << Left) - 1 : ~std::uint64_t{0};
  auto Join = [Shift, Keep](std::uint64_t Low, std::uint64_t High) {
    return (Shift == 0 ? Low : Low >> Shift | High << (LineStretch - Shift)) & Keep;
  };
  const ChunkBits &Now = Window->Now;
  const ChunkBits &Next = Window->Next;
  return {Join(Now.LineFeeds, Next.LineFeeds), Join(Now.Equals, Next.Equals),
          Join(Now.Colons, Next.Colons), Join(Now.Odd, Next.Odd), Join(Now.Hex, Next.Hex)};
}

// A plain line as the chunk bits tell it: a line that ends in a line feed
// or CR LF within the bytes read, holds no other byte below 0x20, and reads
// as one piece.
struct QuickLine {
  std::size_t Size;    // raw bytes, line end included
  std::size_t TextEnd; // where its line end begins
  ChunkBits First;     // the bits of its first LineStretch bytes
  bool ColonsFurther;  // a colon past them
};

bool ShapeQuickLine(ChunkWindow *Window, std::size_t At, QuickLine *Line) {
  Line->First = BitsFrom(Window, At);
  ChunkBits Span = Line->First;
  std::size_t Offset = 0;
  // Odd bytes of the spans before the last one, and of the one before it,
  // which may end in the CR of a CR LF.
  std::uint64_t Seen = 0;
  std::uint64_t Held = 0;
  std::uint64_t Colons = 0;
  while (Span.LineFeeds == 0) {
    Seen |= Held;
    Held = Span.Odd;
    Offset += LineStretch;
    if (Offset >= MaxPiece - 1 || At + Offset >= Window->Length)
      return false;
    Span = BitsFrom(Window, At + Offset);
    if (Span.LineFeeds == 0)
      Colons |= Span.Colons;
  }
  std::uint64_t Feed = Span.LineFeeds & (0 - Span.LineFeeds);
  if (Offset > 0)
    Colons |= Span.Colons & (Feed - 1);
  Line->ColonsFurther = Colons != 0;
  std::size_t End = Offset + static_cast<std::size_t>(std::countr_zero(Feed));
  // Shorter than a piece, whatever it holds: its text and the line feed fit.
  if (End >= MaxPiece - 1)
    return false;
  std::uint64_t Last = Span.Odd & (Feed - 1);
  Line->TextEnd = End;
  if (End > 0 && Window->Raw[At + End - 1] == DosCarriageReturn) {
    Line->TextEnd--;
    if (End > Offset)
      Last &= ~(Feed >> 1);
    else
      Held &= ~(std::uint64_t{1} << (LineStretch - 1));
  }
  Line->Size = End + 1;
  return (Seen | Held | Last) == 0;
}

// Whether the bits of Raw[From, To) are all set in Bits.
bool AllSet(std::uint64_t Bits, std::size_t From, std::size_t To) {
  std::uint64_t Span = (std::uint64_t{1} << To) - (std::uint64_t{1} << From);
  return (Bits & Span) == Span;
}

// The value's lowest hex digit, for a digit.
unsigned LowDigit(char C) {
  return static_cast<unsigned>((C & 0xF) + (C >> 6) * 9) & 0xF;
}

// What a plain line that is neither a header nor quiet is, read alone.
enum QuickEntryKind : int {
  QuickPieces = 0,  // the pieces must read it, with what the reading holds
  QuickNothing = 1, // no entry, and nothing to tell
  QuickTaken = 2,   // an entry that the converter takes, nothing to tell
};

// Reads the plain line at Raw[0, Line.Size) as an entry of a game's
// section, without any record: a taken entry's numbers go to Numbers, and
// *Written tells which of them it gives. A count needs the key, the four
// numbers and a description, and of the numbers the flags' two lowest bits;
// a check, every field as written.
QuickEntryKind ReadQuickEntry(CheckDepth Depth, const char *Raw, const QuickLine &Line,
                              std::uint32_t (&Numbers)[4], unsigned *Written) {
  bool Everything = Depth == CheckEverything;
  std::size_t TextEnd = Line.TextEnd;
  bool Short = TextEnd < LineStretch;
  std::uint64_t Text = Short ? (std::uint64_t{1} << TextEnd) - 1 : ~std::uint64_t{0};
  std::uint64_t Equals = Line.First.Equals & Text;
  std::uint64_t Sign = Equals & (0 - Equals);
  std::uint64_t Colons = Line.First.Colons & Text & ~((Sign << 1) - 1);
  std::uint64_t Fourth = Colons & (Colons - 1);
  Fourth &= Fourth - 1;
  Fourth &= Fourth - 1;
  if (Sign == 0 || Fourth == 0)
    // No entry, or a field lies further on.
    return Short && !Everything ? QuickNothing : QuickPieces;
  // The third and fourth colons from the bits already cleared.
  std::uint64_t Third = Colons & (Colons - 1);
  Third &= Third - 1;
  std::size_t Colon[4] = {static_cast<std::size_t>(std::countr_zero(Colons)),
                          static_cast<std::size_t>(std::countr_zero(Colons & (Colons - 1))),
                          static_cast<std::size_t>(std::countr_zero(Third)),
                          static_cast<std::size_t>(std::countr_zero(Fourth))};
  std::size_t EqualsAt = static_cast<std::size_t>(std::countr_zero(Sign));
  // The shapes that the tokenizer reads otherwise than the colons tell: a
  // leading '=', an empty field, a line end right after a colon.
  std::uint64_t Marks = 0;
  if (Everything) {
    // A longer line is told here when its colons all lie in the first
    // stretch, away from its end: then no field past it can be empty.
    if (!Short && (Line.ColonsFurther || Colons >> (LineStretch - 1) != 0))
      return QuickPieces;
    Marks = Sign | Colons | (Short ? std::uint64_t{1} << TextEnd : 0);
  } else {
    std::size_t After = Colon[3] + 1;
    if (After >= LineStretch)
      return QuickPieces;
    Marks = Sign | (Colons & ((std::uint64_t{2} << Colon[3]) - 1));
    if (After == TextEnd || Raw[After] == ':')
      Marks |= std::uint64_t{1} << After;
  }
  if ((Marks & (Marks << 1 | 1)) != 0)
    return QuickPieces;
  std::size_t Start[4] = {EqualsAt + 1, Colon[0] + 1, Colon[1] + 1, Colon[2] + 1};
  std::size_t Length[4] = {Colon[0] - Start[0], Colon[1] - Start[1], Colon[2] - Start[2],
                           Colon[3] - Start[3]};
  const std::uint64_t Hex = Line.First.Hex;
  if (Everything) {
    // Numbers of 1 to 8 digits alone, no text after the extra field and no
    // white space before a '[': nothing to tell.
    if (!AllSet(Hex | Colons, Start[0], Colon[3]) ||
        ((Length[0] - 1) | (Length[1] - 1) | (Length[2] - 1) | (Length[3] - 1)) >= 8 ||
        (Fourth & (Fourth - 1) & ((Fourth & (Fourth - 1)) - 1)) != 0 || IsBlank(Raw[0]))
      return QuickPieces;
    Scan::ReadHexPair(Raw + Start[0], Length[0], Raw + Start[1], Length[1], &Numbers[0],
                      &Numbers[1]);
    Scan::ReadHexPair(Raw + Start[2], Length[2], Raw + Start[3], Length[3], &Numbers[2],
                      &Numbers[3]);
    // Flag bits that nothing reads are told.
    if ((Numbers[FieldFlags] & ~FlagsRead) != 0)
      return QuickPieces;
    *Written = 0xF;
  } else if (AllSet(Hex, Start[3], Colon[3])) {
    Numbers[FieldFlags] = LowDigit(Raw[Colon[3] - 1]);
    *Written = 1u << FieldFlags;
  } else if (ReadHex(Raw + Start[3], Length[3], &Numbers[FieldFlags])) {
    *Written = 1u << FieldFlags;
  } else {
    // Flags without a digit keep the game's: the record must be there.
    return QuickPieces;
  }
  return QuickTaken;
}

// The name of the plain header at Raw[0, Line.Size) when it is one that a
// game name selects and ends within the line's first stretch: ParseHeader's
// rule, on the chunk bits. Its offset and length go to *At and *Length.
bool ReadQuickHeader(const char *Raw, const QuickLine &Line, std::size_t *At, std::size_t *Length) {
  if (Line.TextEnd >= LineStretch)
    return false;
  std::uint64_t Colons = Line.First.Colons & ((std::uint64_t{1} << Line.TextEnd) - 1);
  // The colons right after the '[' are skipped.
  auto Start = static_cast<std::size_t>(std::countr_zero(~(Colons | 1)));
  std::uint64_t After = Colons & ~((std::uint64_t{1} << Start) - 1);
  if (Start >= Line.TextEnd || After == 0)
    return false;
  std::size_t End = static_cast<std::size_t>(std::countr_zero(After));
  // White space at either end of the name is told.
  if (IsBlank(Raw[Start]) || IsBlank(Raw[End - 1]))
    return false;
  for (std::size_t Byte = Start; Byte < End; Byte++)
    if (IsCapital(Raw[Byte]))
      return false;
  *At = Start;
  *Length = End - Start;
  return true;
}

// The end of the line that begins at Raw[At], within Raw[0, Own).
std::size_t LineEnd(const char *Raw, std::size_t At, std::size_t Own) {
  const void *Feed = std::memchr(Raw + At, '\n', Own - At);
  return Feed != nullptr ? static_cast<std::size_t>(static_cast<const char *>(Feed) - Raw) + 1
                         : Own;
}

// Adds the lines from the end of the last run up to To as lines that the
// pieces read.
void AddPieces(std::vector<LineRun> *Runs, std::size_t To) {
  if (!Runs->empty() && Runs->back().Kind == RunPieces) {
    Runs->back().To = static_cast<std::uint32_t>(To);
    return;
  }
  LineRun Run{};
  Run.To = static_cast<std::uint32_t>(To);
  Run.Kind = RunPieces;
  Runs->push_back(Run);
}

// A block's step: its lines as runs, told from each line alone.
void ClassifyBlock(const Checker *C, const DosBlock &Block, BlockRuns *Work) {
  std::vector<LineRun> *Runs = &Work->Runs;
  Runs->clear();
  Work->Names.clear();
  const char *Raw = Block.Raw;
  std::size_t Own = Block.Own;
  std::size_t At = 0;
  if (!C->Quick) {
    AddPieces(Runs, Own);
    return;
  }
  // The list's first line may begin with a byte-order mark, which the
  // pieces tell.
  auto Lead = static_cast<unsigned char>(Raw[0]);
  if (Block.MidLine || (Block.Offset == 0 && Own > 0 && (Lead == 0xEF || Lead >= 0xFE))) {
    At = LineEnd(Raw, 0, Own);
    AddPieces(Runs, At);
  }
  ChunkWindow Window{Raw, Own, ~std::size_t{0} - LineStretch, {}, {}};
  auto NoPlainLines = [] {
    LineRun Run{};
    Run.Kind = RunPlain;
    return Run;
  };
  LineRun Plain = NoPlainLines();
  auto ClosePlain = [&] {
    if (Plain.Lines > 0) {
      Plain.To = static_cast<std::uint32_t>(At);
      Runs->push_back(Plain);
    }
    Plain = NoPlainLines();
  };
  QuickLine Line;
  while (At < Own) {
    if (!ShapeQuickLine(&Window, At, &Line)) {
      ClosePlain();
      std::size_t To = LineEnd(Raw, At, Own);
      AddPieces(Runs, To);
      At = To;
      continue;
    }
    const char *Text = Raw + At;
    if (Text[0] == '[') {
      ClosePlain();
      std::size_t NameAt = 0;
      std::size_t NameLength = 0;
      if (ReadQuickHeader(Text, Line, &NameAt, &NameLength)) {
        LineRun Header{};
        Header.To = static_cast<std::uint32_t>(At + Line.Size);
        Header.Kind = RunHeader;
        std::string_view Name(Text + NameAt, NameLength);
        Header.NameAt = static_cast<std::uint32_t>(Work->Names.size());
        Header.NameLength = static_cast<std::uint32_t>(NameLength);
        Header.Hash = HashName(Name);
        Work->Names += Name;
        Runs->push_back(Header);
      } else {
        AddPieces(Runs, At + Line.Size);
      }
      At += Line.Size;
      continue;
    }
    QuickEntryKind Kind = QuickNothing;
    std::uint32_t Numbers[4];
    unsigned Written = 0;
    if (Line.TextEnd > 0 && Text[0] != '#')
      Kind = ReadQuickEntry(C->Depth, Text, Line, Numbers, &Written);
    if (Kind == QuickPieces) {
      ClosePlain();
      AddPieces(Runs, At + Line.Size);
      At += Line.Size;
      continue;
    }
    Plain.Lines++;
    if (Kind == QuickTaken) {
      Plain.Entries++;
      Plain.CodeLines += (Numbers[FieldFlags] & FlagByteCount) + 1;
      for (int Field = 0; Field < 4; Field++)
        if ((Written >> Field & 1) != 0)
          Plain.Numbers[Field] = Numbers[Field];
      Plain.Written = static_cast<std::uint8_t>(Plain.Written | Written);
    }
    At += Line.Size;
  }
  ClosePlain();
}

// On a worker: the block's own runs are all it writes. Their growth is the
// one thing there that can throw, and the taker learns of it from the runs.
void StepBlock(void *Context, const DosBlock &Block) {
  auto *C = static_cast<Checker *>(Context);
  BlockRuns *Work = &C->Runs[Block.Slot];
  Work->NoMemory = false;
  try {
    ClassifyBlock(C, Block, Work);
  } catch (const std::bad_alloc &) {
    Work->NoMemory = true;
  }
}

// Brings the line of the header Run's slot in the game table into the cache.
void PrefetchGame(const Checker *C, const LineRun &Run) {
#if defined(__GNUC__)
  if (C->Slots.empty())
    return;
  std::size_t At = static_cast<std::size_t>(Run.Hash) & (C->Slots.size() - 1);
  __builtin_prefetch(&C->Slots[At]);
#else
  (void)C;
  (void)Run;
#endif
}

// The game that the slot of Run's hash holds, once the slot is there.
void PrefetchEntry(const Checker *C, const LineRun &Run) {
#if defined(__GNUC__)
  if (C->Slots.empty())
    return;
  std::uint64_t Slot = C->Slots[static_cast<std::size_t>(Run.Hash) & (C->Slots.size() - 1)];
  auto Game = static_cast<std::size_t>((Slot & SlotIndex) - 1);
  if (Slot != 0 && ((Slot ^ Run.Hash) & ~SlotIndex) == 0 && Game < C->States.size()) {
    __builtin_prefetch(&(*C->Games)[Game]);
    __builtin_prefetch(&C->States[Game]);
  }
#else
  (void)C;
  (void)Run;
#endif
}

// The headers this many runs ahead have their slot prefetched, and half as
// many ahead their game: the table's lines miss the cache at every header
// of a list of many games.
constexpr std::size_t PrefetchAhead = 32;

// Takes the runs of one block in order, with what the reading holds.
DosBlockNext TakeRuns(Checker *C, const DosBlock &Block) {
  const std::vector<LineRun> &Runs = C->Runs[Block.Slot].Runs;
  const std::string &Names = C->Runs[Block.Slot].Names;
  bool Everything = C->Depth == CheckEverything;
  std::size_t At = C->Resume;
  for (std::size_t Index = 0; Index < Runs.size() && !C->Ended; Index++) {
    const LineRun &Run = Runs[Index];
#if defined(__GNUC__)
    // Another thread wrote the runs: bring them over well before they are
    // looked at.
    __builtin_prefetch(Runs.data() + Index + 2 * PrefetchAhead);
#endif
    if (Index + PrefetchAhead < Runs.size() && Runs[Index + PrefetchAhead].Kind == RunHeader)
      PrefetchGame(C, Runs[Index + PrefetchAhead]);
    if (Index + PrefetchAhead / 2 < Runs.size() &&
        Runs[Index + PrefetchAhead / 2].Kind == RunHeader)
      PrefetchEntry(C, Runs[Index + PrefetchAhead / 2]);
    switch (Run.Kind) {
    case RunPieces:
      TakePieces(C, Block, &At, Run.To);
      break;
    case RunHeader: {
      std::string_view Name(Names.data() + Run.NameAt, Run.NameLength);
      EnterSection(C, InGame, FindGame(C, Name, Run.Hash));
      C->Line++;
      C->Piece++;
      At = Run.To;
      break;
    }
    case RunPlain:
      if (C->Section == BeforeSections && Everything && Run.Entries > 0) {
        TakePieces(C, Block, &At, Run.To);
        break;
      }
      if (C->Section == InGame) {
        GameCount &Game = (*C->Games)[C->Game];
        Game.Entries += Run.Entries;
        Game.Lines += Run.CodeLines;
        for (int Field = 0; Field < 4; Field++)
          if ((Run.Written >> Field & 1) != 0)
            *RecordNumber(Field) = Run.Numbers[Field];
        if (Everything)
          C->Set |= Run.Written;
      }
      C->Line += Run.Lines;
      C->Piece += Run.Lines;
      At = Run.To;
      break;
    }
  }
  if (C->Ended)
    return Everything ? DosBlocksReadOn : DosBlocksStopped;
  // Where a line without a line feed in this block goes on in the next.
  C->Resume = At - Block.Own;
  return DosBlocksOn;
}

// The game table, the findings' texts and what the sink does with them grow
// on this thread: memory that cannot be had stops the reading here.
DosBlockNext TakeBlock(void *Context, const DosBlock &Block) {
  auto *C = static_cast<Checker *>(Context);
  try {
    if (!C->Runs[Block.Slot].NoMemory)
      return TakeRuns(C, Block);
  } catch (const std::bad_alloc &) {
  }
  C->NoMemory = true;
  return DosBlocksStopped;
}

// Whether Text[0, Length) begins with a UTF-8 character that a message may
// show as it is; its length goes to *Size.
bool IsShownUtf8(const unsigned char *Text, std::size_t Length, std::size_t *Size) {
  unsigned char Lead = Text[0];
  std::size_t Need = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : 2;
  if (Lead < 0xC2 || Lead > 0xF4 || Length < Need)
    return false;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF; U+0080 to U+009F are control characters.
  unsigned char Low = 0x80, High = 0xBF;
  if (Lead == 0xC2 || Lead == 0xE0)
    Low = 0xA0;
  else if (Lead == 0xED)
    High = 0x9F;
  else if (Lead == 0xF0)
    Low = 0x90;
  else if (Lead == 0xF4)
    High = 0x8F;
  if (Text[1] < Low || Text[1] > High)
    return false;
  for (std::size_t At = 2; At < Need; At++)
    if (Text[At] < 0x80 || Text[At] > 0xBF)
      return false;
  *Size = Need;
  return true;
}

} // namespace

CheckPlan DefaultCheckPlan(std::size_t Cpus) {
  // Taking the blocks costs the caller's thread little beside the reading
  // and the steps, so each CPU gets a worker; on one CPU a worker would only
  // add its copies and switches to the caller's own reading.
  std::size_t Workers = Cpus > 1 ? Cpus : 0;
  return {Workers < MaxCheckWorkers ? Workers : MaxCheckWorkers, CheckBlock, true};
}

namespace {

ListResult ReadAndCheck(Checker *C, DosInput *Input, const CheckPlan &Plan) {
  // A run's offsets in its block are 32 bits: a block and the carry in
  // front of it stay below 4 GiB.
  std::size_t Block = Plan.Block < MaxCheckBlock ? Plan.Block : MaxCheckBlock;
  DosBlockPlan Blocks{Plan.Workers, Block, Plan.ReadAt};
  C->Runs.resize(DosBlockSlots(Blocks));
  std::uint64_t Read = 0;
  if (ReadDosBlocks(Input, Blocks, StepBlock, TakeBlock, C, &Read) != DosBlocksDone || C->NoMemory)
    return ListNoMemory;
  EnterSection(C, BeforeSections, 0);
  if (Input->Failed)
    return ListReadFailed;
  if (C->Depth == CheckEverything && C->Ended && Read > C->EndedAt)
    Tell(C, FindCtrlZ,
         "Ctrl-Z ends the list for cheatlines: the " + std::to_string(Read - C->EndedAt) +
             " bytes after it are never read");
  return ListDone;
}

} // namespace

ListResult CheckList(DosInput *Input, CheckDepth Depth, FindingSink Report, void *Context,
                     std::vector<GameCount> *Games, const CheckPlan &Plan) {
  try {
    auto C = std::make_unique<Checker>();
    C->Depth = Depth;
    C->Quick = Plan.Quick;
    C->Report = Report;
    C->Context = Context;
    C->Games = Games;
    C->Section = BeforeSections;
    C->Line = 1;
    return ReadAndCheck(C.get(), Input, Plan);
  } catch (const std::bad_alloc &) {
    // Before the blocks or after them: no thread of the reading is left.
    Input->Ended = true;
    return ListNoMemory;
  }
}

std::string EscapeText(const char *Text, std::size_t Length) {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Text);
  std::string Shown;
  for (std::size_t At = 0; At < Length;) {
    unsigned char C = Bytes[At];
    std::size_t Size = 1;
    if ((C >= 0x20 && C < 0x7F) || (C >= 0x80 && IsShownUtf8(Bytes + At, Length - At, &Size))) {
      Shown.append(Text + At, Size);
    } else if (C == '\t') {
      Shown += "\\t";
    } else if (C == '\n') {
      Shown += "\\n";
    } else if (C == '\r') {
      Shown += "\\r";
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02x", static_cast<unsigned>(C));
      Shown += Escape;
    }
    At += Size;
  }
  return Shown;
}

std::string CapitalSectionMessage(const std::string &Name) {
  return "section '" + EscapeText(Name.data(), Name.size()) +
         "' can never be selected: its name has capital letters";
}

std::string SpacedSectionMessage(const std::string &Name) {
  std::size_t Start = 0;
  std::size_t End = Name.size();
  while (Start < End && IsBlank(Name[Start]))
    Start++;
  while (End > Start && IsBlank(Name[End - 1]))
    End--;
  const char *Where = Start > 0 && End < Name.size() ? "at the start and at the end"
                      : Start > 0                    ? "at the start"
                                                     : "at the end";
  return "section '" + EscapeText(Name.data(), Name.size()) + "' has white space " + Where +
         " of its name, which is part of the name: the game name '" +
         EscapeText(Name.data() + Start, End - Start) + "' does not select it, only '" +
         EscapeText(Name.data(), Name.size()) + "' does";
}

std::string ListStartMessage(ListStart Start, char AfterMark, const std::string &Name) {
  if (Start == StartUtf16 || Start == StartUtf16Big)
    return std::string("the list is UTF-16 (it begins with ") +
           (Start == StartUtf16 ? "FF FE" : "FE FF") +
           "), which cheatlines does not read: it reads bytes, and a NUL byte comes with every "
           "ASCII character of UTF-16 and ends its line; save the list as ANSI or UTF-8";
  std::string Cost = AfterMark == '['
                         ? "line 1 is no section header, so the entries of its "
                           "section '" +
                               EscapeText(Name.data(), Name.size()) + "' are never converted"
                     : AfterMark == '#' ? std::string("line 1 is no comment")
                                        : std::string("line 1 begins with its three bytes");
  return "the list begins with a UTF-8 byte-order mark, which cheatlines reads as text: " + Cost +
         "; save the list as ANSI, or as UTF-8 without a byte-order mark";
}
