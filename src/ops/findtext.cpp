#include <cstdio>
#include <cstring>
#include <utility>

#include "findings.h"
#include "gamelist.h"

namespace {

// The most characters of list text that a message shows in one quote, so
// that two quotes and the words around them stay within MaxFindingText.
constexpr std::size_t QuoteLimit = 20;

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

// Text[0, Length) escaped, up to Limit shown characters (an escape or a
// UTF-8 character is never split); *Cut tells whether some were left out.
std::string Escape(const char *Text, std::size_t Length, std::size_t Limit, bool *Cut) {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Text);
  std::string Shown;
  std::size_t Characters = 0;
  *Cut = false;
  for (std::size_t At = 0; At < Length;) {
    unsigned char C = Bytes[At];
    std::size_t Size = 1;
    std::string One;
    if ((C >= 0x20 && C < 0x7F) || (C >= 0x80 && IsShownUtf8(Bytes + At, Length - At, &Size))) {
      One.assign(Text + At, Size);
    } else if (C == '\t') {
      One = "\\t";
    } else if (C == '\n') {
      One = "\\n";
    } else if (C == '\r') {
      One = "\\r";
    } else {
      char Code[8];
      std::snprintf(Code, sizeof Code, "\\x%02x", static_cast<unsigned>(C));
      One = Code;
    }
    std::size_t Width = Size > 1 ? 1 : One.size();
    if (Characters + Width > Limit) {
      *Cut = true;
      break;
    }
    Shown += One;
    Characters += Width;
    At += Size;
  }
  return Shown;
}

// "section 'b'" for a section's name as ParseHeader stores it.
std::string NamedSection(const std::string &Name) {
  if (ClassifySection(Name.c_str()) == SectionEmpty)
    return "a section header without a name";
  return "section " + Quote(Name.data(), Name.size());
}

} // namespace

void Tell(Checker *C, FindingKind Kind, std::string Message, int Field, std::uint32_t Value) {
  C->Report(C->Context, {C->Line, C->Column, C->Piece, Kind, Field, Value, std::move(Message)});
}

void TellAt(Checker *C, std::int64_t Column, FindingKind Kind, std::string Message) {
  C->Report(C->Context, {C->Line, Column, C->Piece, Kind, FieldNone, 0, std::move(Message)});
}

std::string Quote(const char *Text, std::size_t Length) {
  if (Length > 0 && Text[Length - 1] == '\n')
    Length--;
  bool Cut = false;
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "'" + a string
  // in an optimized build.
  std::string Quoted = "'";
  Quoted += Escape(Text, Length, QuoteLimit, &Cut);
  Quoted += Cut ? "...'" : "'";
  return Quoted;
}

std::string Hex(std::uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%X", static_cast<unsigned>(Value));
  return Text;
}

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

std::string BytesNotRead(std::uint64_t Count) {
  return Count == 1
             ? std::string("the 1 byte after it is not read")
             : "the " + Figure(static_cast<std::size_t>(Count)) + " bytes after it are not read";
}

std::string PieceName(const Checker *C) {
  // The raw bytes before the piece's line end: a line feed alone, or a CR
  // LF whose CR is dropped (a CR taken as text is the piece's own).
  std::size_t Text = C->RawLength;
  const char *Raw = C->Raw;
  for (std::size_t At = 0; At < C->RawLength; At++) {
    if (Raw[At] == DosCarriageReturn && At + 1 < C->RawLength) {
      if (Raw[At + 1] == '\n')
        Text = At;
      At++;
    } else if (Raw[At] == '\n') {
      Text = At;
    }
  }
  return "piece " + Figure(static_cast<std::size_t>(C->PieceOfLine)) + " (bytes " +
         Figure(C->LineRaw + 1) + " to " + Figure(C->LineRaw + Text) + ")";
}

std::string Stays(const Checker *C) {
  if (C->Section == InGame) {
    const std::string &Name = (*C->Table.Games)[C->Game].Name;
    return "section " + Quote(Name.data(), Name.size());
  }
  if (C->Section == InUnselectable)
    return ClassifySection(Cheat.Game) == SectionEmpty
               ? "a section without a name"
               : "section " + Quote(Cheat.Game, std::strlen(Cheat.Game)) +
                     ", which nothing selects";
  return "no section, before the first header";
}

std::string HiddenHeader(const char *Text) {
  const char *Name = Text + 1 + std::strspn(Text + 1, ":");
  return NamedSection(std::string(Name, std::strcspn(Name, ":")));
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

void TellCtrlZ(Checker *C, std::uint64_t Count) {
  TellAt(C, 0, FindCtrlZ, "Ctrl-Z ends the list for cheatlines: " + BytesNotRead(Count));
}

std::string EscapeText(const char *Text, std::size_t Length) {
  bool Cut = false;
  return Escape(Text, Length, ~std::size_t{0}, &Cut);
}

std::string CapitalSectionMessage(const std::string &Name) {
  return "section " + Quote(Name.data(), Name.size()) +
         " can never be selected: its name has capital letters";
}

std::string NoColonSectionMessage(const std::string &Name, bool ColonsSkipped) {
  return "section " + Quote(Name.data(), Name.size()) + " can never be selected: " +
         (ColonsSkipped ? "a ':' right after '[' is skipped, and no ':' follows the name"
                        : "no ':' follows its name, so it takes the rest of the line");
}

std::string SpacedSectionMessage(const std::string &Name) {
  std::size_t Start = 0;
  std::size_t End = Name.size();
  while (Start < End && IsBlank(Name[Start]))
    Start++;
  while (End > Start && IsBlank(Name[End - 1]))
    End--;
  std::string Section = "section " + Quote(Name.data(), Name.size());
  if (Start == End)
    return Section + " has a name of white space alone: only a game name of the same white "
                     "space selects it";
  const char *Where = Start > 0 && End < Name.size() ? "at the start and at the end"
                      : Start > 0                    ? "at the start"
                                                     : "at the end";
  return Section + " has white space " + Where + " of its name: the game name " +
         Quote(Name.data() + Start, End - Start) + " does not select it";
}

std::string ListStartMessage(ListStart Start, char AfterMark, const std::string &Name) {
  if (Start == StartUtf16 || Start == StartUtf16Big)
    return std::string("the list is UTF-16 (it begins with ") +
           (Start == StartUtf16 ? "FF FE" : "FE FF") +
           "), which cheatlines cannot read: save it as ANSI or UTF-8";
  const std::string Mark = "the list begins with a UTF-8 byte-order mark, ";
  if (AfterMark == '[')
    return Mark + "which hides the header of " + NamedSection(Name) +
           ": its entries are never converted";
  if (AfterMark == '#')
    return Mark + "so line 1 is no comment but an entry";
  return Mark + "which cheatlines reads as the first bytes of line 1";
}
