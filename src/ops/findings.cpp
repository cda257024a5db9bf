#include "findings.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "codeformat.h"
#include "gamelist.h"

namespace {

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

constexpr const char *FieldNames[] = {"address", "value",       "AltValue",
                                      "flags",   "description", "extra text"};

// The longest stretch of list text that a message quotes.
constexpr std::size_t QuoteLimit = 40;

// A field as the converter's tokenizer takes it (NextField), and whether
// it ends the line: one that is missing does.
struct Token {
  const char *Start;
  std::size_t Length;
  std::size_t Skipped;
  bool Found;
  bool EndsLine;
};

Token NextToken(const char **Cursor, char Delimiter) {
  CheatField Field{*Cursor, 0, 0};
  bool Found = NextField(Cursor, Delimiter, &Field);
  return {Field.Start, Found ? Field.Length : 0, Field.Skipped, Found,
          !Found || Field.Start[Field.Length] == '\0'};
}

bool IsLineEnd(const Token &Field) {
  return Field.Length == 1 && Field.Start[0] == '\n';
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
  HexReading Number = ReadHexText(Text.Start, Text.Length);
  bool TextAfter = false;
  for (std::size_t At = Number.To; At < Text.Length; At++)
    TextAfter = TextAfter || !IsFormatSpace(Text.Start[At]);
  std::uint32_t Value = *RecordNumber(Field);
  bool Unread = Number.Found && Field == FieldFlags && (Value & ~FlagsRead) != 0;
  if (Number.Found && !TextAfter && Number.Significant <= 8 && !Unread) {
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
  if (TextAfter)
    Tell(C, FindTextAfterDigits,
         Shown + " has other characters after its hex digits: only " +
             Quote(Text.Start + Number.From, Number.To - Number.From) + " counts, so the " + Name +
             Is + Hex(Value),
         Field, Value);
  if (Number.Significant > 8)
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

// Where the converter's reading cuts the taken entry Piece, which does not
// end its line: in its description or its extra text, or in the text after
// them that it drops anyway.
std::string EntryCut(const char *Piece) {
  const char *Cursor = Piece;
  NextToken(&Cursor, '=');
  Token Field{};
  int Count = 0;
  while (Count < 7 && (Field = NextToken(&Cursor, ':')).Found) {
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

void Tell(Checker *C, FindingKind Kind, std::string Message, int Field, std::uint32_t Value) {
  C->Report(C->Context, {C->Line, C->Piece, Kind, Field, Value, std::move(Message)});
}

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

// The same tokenizer as the converter's, with the separators it skips
// counted.
void InspectEntry(Checker *C, const char *Piece, bool Cut) {
  const char *Cursor = Piece;
  Token Key = NextToken(&Cursor, '=');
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
  while (Count < 6 && (Fields[Count] = NextToken(&Cursor, ':')).Found)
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
    const std::string &Name = (*C->Table.Games)[C->Game].Name;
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
