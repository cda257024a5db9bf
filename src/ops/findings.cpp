#include "findings.h"

#include <cstring>

#include "codeformat.h"
#include "gamelist.h"

namespace {

constexpr const char *FieldNames[] = {"address", "value",       "AltValue",
                                      "flags",   "description", "extra text"};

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
  std::string Name = FieldNames[First];
  Tell(C, FindEmptyField,
       "empty field where the " + Name + " should be: the fields after it move left, so the " +
           Name + " is " + Quote(Fields[First].Start, Fields[First].Length));
}

void TellNumber(Checker *C, int Field, const Token &Text) {
  HexReading Number = ReadHexText(Text.Start, Text.Length);
  bool TextAfter = false;
  for (std::size_t At = Number.To; At < Text.Length; At++)
    TextAfter = TextAfter || !IsFormatSpace(Text.Start[At]);
  // A 0x with no digit after it: its 0 is the only digit.
  bool PrefixOnly = Number.Found && Number.Significant == 0 && Number.To >= 2 &&
                    (Text.Start[Number.To - 1] | 0x20) == 'x';
  std::uint32_t Value = *RecordNumber(Field);
  bool Unread = Number.Found && Field == FieldFlags && (Value & ~FlagsRead) != 0;
  if (Number.Found && !TextAfter && Number.Significant <= 8 && !Unread && !PrefixOnly) {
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
  else if (PrefixOnly)
    Tell(C, FindPrefixOnly, Shown + " has no digit after its 0x, which reads as 0", Field, Value);
  if (Number.Significant > 8)
    Tell(C, FindTooManyDigits,
         Shown + " has more than 8 hex digits: only the last 8 count, so the " + Name + Is +
             Hex(Value),
         Field, Value);
  if (Unread)
    Tell(C, FindUnreadFlags,
         Shown + " set bits that cheatlines never reads, " + Hex(Value & ~FlagsRead) +
             ": the entry converts as with the flags " + Hex(Value & FlagsRead),
         Field, Value);
}

// The number that the code lines of the entry just taken write, when its
// bytes do not hold all of its digits: Value, or AltValue where flag 0x04
// and a zero Value pick it; none under flag 0x10, which writes zeros.
void TellValueCut(Checker *C, const Token (&Fields)[6]) {
  std::uint32_t Flags = Cheat.Flags;
  unsigned Bytes = (Flags & FlagByteCount) + 1;
  if ((Flags & FlagZeroes) != 0 || Bytes == 4)
    return;
  int Field = (Flags & FlagByValue) != 0 && Cheat.Value == 0 ? FieldAltValue : FieldValue;
  std::uint32_t Value = *RecordNumber(Field);
  const Token &Text = Fields[Field];
  // A field without a digit keeps an earlier entry's number, which is told.
  if (Value >> (8 * Bytes) == 0 || !ReadHexText(Text.Start, Text.Length).Found)
    return;
  std::uint32_t Written = Value & ((std::uint32_t{1} << (8 * Bytes)) - 1);
  Tell(C, FindValueCut,
       std::string(FieldNames[Field]) + " " + Quote(Text.Start, Text.Length) +
           " is wider than the " + std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes") +
           " that the flags write: only " + Hex(Written) + " is written",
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

bool OnlyWhiteSpace(const char *Text) {
  for (; *Text != '\0'; Text++)
    if (!IsFormatSpace(*Text))
      return false;
  return true;
}

} // namespace

std::string PieceFate(const Checker *C, const char *Piece, bool Ends, bool Taken) {
  char First = Piece[0];
  if (First == '[')
    return "is the header of " + HiddenHeader(Piece);
  if (First == '#')
    return "is a comment";
  if (First == '\0')
    return "begins with a NUL byte and is not read";
  if (C->Section == BeforeSections)
    return "is an entry before the first section";
  if (C->Section != InGame)
    return "is in a section that no game name selects";
  std::string Entry = C->PieceOfLine > 1 ? "is read as an entry of its own, and " : "is an entry, ";
  if (!Taken)
    return Entry + "skipped";
  return Entry + "converted" + (Ends ? "" : EntryCut(Piece));
}

// The same tokenizer as the converter's, with the separators it skips
// counted.
void InspectEntry(Checker *C, const char *Piece, bool Cut) {
  bool Later = C->PieceOfLine > 1;
  std::string Skipped =
      Later ? PieceName(C) + " is read as an entry of its own and skipped: " : "entry skipped: ";
  const char *Cursor = Piece;
  Token Key = NextToken(&Cursor, '=');
  if (!Key.Found || Key.EndsLine) {
    if (!Later && Key.Found && Key.Skipped == 0 && OnlyWhiteSpace(Piece)) {
      Tell(C, FindSkippedEntry,
           "line of white space alone: cheatlines reads it as an entry without '=' and skips it, "
           "which loses nothing");
      return;
    }
    // A long line's first piece is told as the piece that lacks it.
    std::string It = Cut && !Later ? PieceName(C) : "it";
    std::string Why = !Key.Found        ? It + " has no key and '='"
                      : Key.Skipped > 0 ? (It == "it" ? "its key" : "the key of " + It) +
                                              " is empty: a '=' at its start is skipped, so no '=' "
                                              "follows the key"
                                        : It + " has no '=' after its key";
    Tell(C, FindSkippedEntry, Skipped + Why);
    return;
  }
  std::string Ending = Later ? "it ends" : Cut ? PieceName(C) + " ends" : "the line ends";
  Token Fields[6];
  int Count = 0;
  while (Count < 6 && (Fields[Count] = NextToken(&Cursor, ':')).Found)
    Count++;
  TellShift(C, Fields, Count);
  if (Count < 4) {
    Tell(C, FindSkippedEntry,
         Skipped + Ending + " before its " + FieldNames[Count] + " (it has " +
             std::to_string(Count) + " of the 4 number fields)");
    return;
  }
  if (Count == 4) {
    Tell(C, FindSkippedEntry, Skipped + Ending + " before its description");
    return;
  }
  for (int Field = 0; Field < 4; Field++)
    TellNumber(C, Field, Fields[Field]);
  TellValueCut(C, Fields);
  // The tokenizer stops after the extra field: what follows it is dropped.
  if (Count == 6 && !Fields[5].EndsLine && Cursor[std::strspn(Cursor, ":\n")] != '\0')
    Tell(C, FindTextAfterExtra,
         "text after the extra text is dropped: " + Quote(Cursor, std::strlen(Cursor)) +
             " is never written");
}
