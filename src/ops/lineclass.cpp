#include "lineclass.h"

#include <cstring>
#include <string_view>

#include "cheatlist.h"
#include "codeformat.h"
#include "gametable.h"
#include "scan.h"

// Plain lines are read where the blocks were read: a stretch that begins
// within the bytes read ends within the block's padding.
static_assert(DosInputPad >= LineStretch, "a block is padded for a stretch");

namespace {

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
    // white space or byte-order mark at the start: nothing to tell.
    if (!AllSet(Hex | Colons, Start[0], Colon[3]) ||
        ((Length[0] - 1) | (Length[1] - 1) | (Length[2] - 1) | (Length[3] - 1)) >= 8 ||
        (Fourth & (Fourth - 1) & ((Fourth & (Fourth - 1)) - 1)) != 0 || IsBlank(Raw[0]) ||
        static_cast<unsigned char>(Raw[0]) == 0xEF)
      return QuickPieces;
    Scan::ReadHexPair(Raw + Start[0], Length[0], Raw + Start[1], Length[1], &Numbers[0],
                      &Numbers[1]);
    Scan::ReadHexPair(Raw + Start[2], Length[2], Raw + Start[3], Length[3], &Numbers[2],
                      &Numbers[3]);
    // Flag bits that nothing reads are told, and so may be a written value
    // wider than the bytes that the flags write: one with more digits than
    // they hold, the AltValue's where flag 0x04 may pick it, none under flag
    // 0x10; the pieces tell leading zeros apart. Told from the digits'
    // counts, without branches: the flags are random enough to defeat their
    // prediction.
    std::uint32_t Flags = Numbers[FieldFlags];
    std::size_t Room = 2 * (std::size_t{Flags & FlagByteCount} + 1);
    bool Wide = (Length[FieldValue] > Room) |
                (((Flags & FlagByValue) != 0) & (Length[FieldAltValue] > Room));
    if (((Flags & ~FlagsRead) != 0) | (Wide & ((Flags & FlagZeroes) == 0)))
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

} // namespace

void ClassifyBlock(CheckDepth Depth, const DosBlock &Block, BlockRuns *Work) {
  std::vector<LineRun> *Runs = &Work->Runs;
  Runs->clear();
  Work->Names.clear();
  const char *Raw = Block.Raw;
  std::size_t Own = Block.Own;
  std::size_t At = 0;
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
      Kind = ReadQuickEntry(Depth, Text, Line, Numbers, &Written);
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
