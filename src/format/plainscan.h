#ifndef CHEATLINES_PLAINSCAN_H
#define CHEATLINES_PLAINSCAN_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "cheatlist.h"
#include "dosfile.h"
#include "plainentry.h"
#include "scan/base.h"

// The parser of plain lines, built once for each kernel over its line scan
// and hex reading (kernels.h); plainentry.h tells what ParsePlainEntry does.

namespace PlainScan {

static_assert(PlainLineReach >= LineStretch && PlainLineReach >= ShortTextReach,
              "a stretch and a short text are read whole");

// The bytes that end the plain part of a line; any other control byte, a tab
// for example, is text.
static inline bool IsLineStop(char C) {
  return C == '\n' || C == DosCarriageReturn || C == '\0' || C == DosEndOfFile;
}

// Control with the control bytes before its first line stop cleared.
static inline std::uint64_t KeepLineStops(const char *Text, std::uint64_t Control) {
  while (Control != 0 && !IsLineStop(Text[LowestBit(Control)]))
    Control &= Control - 1;
  return Control;
}

// Copies Length bytes, less than a piece, to a text field and ends it. The
// length is not checked again: a piece fits every text field of the record,
// as cheatlist.cpp asserts.
CHEATLINES_INLINE void CopyPlainText(char *To, const char *From, std::size_t Length) {
  *CopyShortText(To, From, Length) = '\0';
}

// Stores in Cheat the fields of an entry on a plain line, at most a piece
// long, that has all five fields after its key, none of them empty: EqualsAt
// is the key's '=', Colons the first six ':' after it, End the line's end;
// positions past End stand for colons that are not there. Simple tells that
// the four numbers are 1 to 8 hexadecimal digits each. Reads PlainLineReach
// bytes past Raw.
template <auto ReadHexPair>
CHEATLINES_INLINE void StorePlainFields(const char *Raw, std::size_t EqualsAt,
                                        const std::size_t (&Colons)[6], std::size_t End,
                                        bool Simple) {
  std::size_t Start1 = EqualsAt + 1, Start2 = Colons[0] + 1, Start3 = Colons[1] + 1,
              Start4 = Colons[2] + 1;
  if (Simple) {
    ReadHexPair(Raw + Start1, Colons[0] - Start1, Raw + Start2, Colons[1] - Start2, &Cheat.Address,
                &Cheat.Value);
    ReadHexPair(Raw + Start3, Colons[2] - Start3, Raw + Start4, Colons[3] - Start4, &Cheat.AltValue,
                &Cheat.Flags);
  } else {
    ReadHex(Raw + Start1, Colons[0] - Start1, &Cheat.Address);
    ReadHex(Raw + Start2, Colons[1] - Start2, &Cheat.Value);
    ReadHex(Raw + Start3, Colons[2] - Start3, &Cheat.AltValue);
    ReadHex(Raw + Start4, Colons[3] - Start4, &Cheat.Flags);
  }
  // The name ends at the fifth colon or the line end, the extra text at the
  // sixth or the line end; without a fifth colon it is empty.
  bool HasExtra = Colons[4] < End;
  std::size_t NameEnd = HasExtra ? Colons[4] : End;
  std::size_t ExtraStart = HasExtra ? Colons[4] + 1 : End;
  std::size_t ExtraEnd = Colons[5] < End ? Colons[5] : End;
  Cheat.NameLength = NameEnd - Colons[3] - 1;
  CopyPlainText(Cheat.Name, Raw + Colons[3] + 1, Cheat.NameLength);
  Cheat.ExtraLength = ExtraEnd - ExtraStart;
  CopyPlainText(Cheat.Extra, Raw + ExtraStart, Cheat.ExtraLength);
  Cheat.Unit = 0;
}

// Whether the four numbers of an entry are 1 to 8 hexadecimal digits each
// within HexReach bytes, as nearly all are: Numbers marks the digits and
// colons of those bytes, EqualsAt is the key's '=' and Colons the first four
// ':' after it, the fourth below 64. Then each is read in one go.
CHEATLINES_INLINE bool HasSimpleNumbers(std::uint32_t Numbers, std::size_t EqualsAt,
                                        const std::size_t (&Colons)[6]) {
  std::uint64_t Span = (std::uint64_t{1} << Colons[3]) - (std::uint64_t{2} << EqualsAt);
  std::size_t Longest = (Colons[0] - EqualsAt - 2) | (Colons[1] - Colons[0] - 2) |
                        (Colons[2] - Colons[1] - 2) | (Colons[3] - Colons[2] - 2);
  return (Numbers & Span) == Span && Longest < 8;
}

// Whether an entry is of a shape that ParseEntry reads otherwise than
// StorePlainFields: a leading '=', an empty field, whose neighbours move up,
// or a line end right after a colon, which is a field of its own. Marks has
// a bit for the key's '=', every ':' after it and the line's end within one
// stretch; Before is 1 when the last byte of the stretch before was one of
// them, or when this stretch begins the line. Then two marks side by side,
// or one at the line's start, tell the shape.
CHEATLINES_INLINE bool HasRareShape(std::uint64_t Marks, std::uint64_t Before) {
  return (Marks & (Marks << 1 | Before)) != 0;
}

// The raw length of a plain line whose first stop is at End, or 0 when the
// line is not plain: that stop must be a line feed, or the CR of a CR LF.
static inline std::size_t PlainLineSize(const char *Raw, std::size_t Length, std::size_t End) {
  if (End >= Length || End >= MaxPiece)
    return 0;
  if (Raw[End] == '\n')
    return End + 1;
  if (Raw[End] == DosCarriageReturn && End + 1 < Length && Raw[End + 1] == '\n')
    return End + 2;
  return 0;
}

// ParsePlainEntry for a line that does not end in its first stretch.
template <auto ScanLineBits, auto ReadHexPair>
CHEATLINES_NOINLINE PlainEntryResult ParseLongPlainEntry(const char *Raw, std::size_t Length,
                                                         std::size_t *Used) {
  constexpr std::size_t Missing = 2 * MaxPiece;
  std::size_t EqualsAt = Missing;
  std::size_t Colon[6] = {Missing, Missing, Missing, Missing, Missing, Missing};
  std::size_t Found = 0;
  std::uint32_t Numbers = 0;
  std::size_t End = Missing;
  bool Rare = false;
  std::uint64_t LastMark = 1;
  for (std::size_t Base = 0; Base < MaxPiece && End == Missing; Base += LineStretch) {
    LineBits Bits = ScanLineBits(Raw + Base);
    std::size_t Left = Length - Base;
    std::uint64_t Beyond = Left < LineStretch ? ~std::uint64_t{0} << Left : 0;
    std::uint64_t Stops = KeepLineStops(Raw + Base, Bits.Control & ~Beyond) | Beyond;
    std::uint64_t Before = Stops != 0 ? (Stops & (0 - Stops)) - 1 : ~std::uint64_t{0};
    std::uint64_t Colons = Bits.Colons & Before;
    if (Base == 0)
      Numbers = Bits.Numbers;
    std::uint64_t Marks = Stops & (0 - Stops);
    if (EqualsAt == Missing) {
      std::uint64_t Equals = Bits.Equals & Before;
      if (Equals != 0)
        EqualsAt = Base + LowestBit(Equals);
      std::uint64_t Sign = Equals & (0 - Equals);
      Colons &= ~((Sign << 1) - 1);
      Marks |= Sign;
    }
    Marks |= Colons;
    Rare |= HasRareShape(Marks, LastMark);
    LastMark = Marks >> 63;
    for (; Colons != 0 && Found < 6; Colons &= Colons - 1)
      Colon[Found++] = Base + LowestBit(Colons);
    if (Stops != 0)
      End = Base + LowestBit(Stops);
  }
  std::size_t Size = PlainLineSize(Raw, Length, End);
  if (Size == 0 || Raw[0] == '[')
    return NotPlainEntry;
  // A comment, and an entry without five fields after its key, take nothing.
  if (Raw[0] == '#' || EqualsAt >= End || Colon[3] >= End) {
    *Used = Size;
    return PlainNoEntry;
  }
  if (Rare)
    return NotPlainEntry;
  bool Simple = Colon[3] < HexReach && HasSimpleNumbers(Numbers, EqualsAt, Colon);
  StorePlainFields<ReadHexPair>(Raw, EqualsAt, Colon, End, Simple);
  *Used = Size;
  return PlainEntry;
}

template <auto ScanLineBits, auto ReadHexPair>
PlainEntryResult ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  // One scan finds the line's end, its '=' and its colons; most lines end
  // within the first stretch, and then all is told from its bits.
  LineBits Bits = ScanLineBits(Raw);
  std::uint64_t Beyond = Length < LineStretch ? ~std::uint64_t{0} << Length : 0;
  std::uint64_t Stops = KeepLineStops(Raw, Bits.Control & ~Beyond) | Beyond;
  if (Stops == 0)
    return ParseLongPlainEntry<ScanLineBits, ReadHexPair>(Raw, Length, Used);
  std::uint64_t Stop = Stops & (0 - Stops);
  std::size_t End = LowestBit(Stop);
  std::size_t Size = PlainLineSize(Raw, Length, End);
  if (Size == 0 || Raw[0] == '[')
    return NotPlainEntry;
  std::uint64_t Equals = Bits.Equals & (Stop - 1);
  // A blank line, a comment, and a line without '=' take nothing.
  if (Equals == 0 || Raw[0] == '#') {
    *Used = Size;
    return PlainNoEntry;
  }
  std::uint64_t Sign = Equals & (0 - Equals);
  // Only the colons after the first '=' separate fields.
  const std::uint64_t Colons = Bits.Colons & (Stop - 1) & ~((Sign << 1) - 1);
  std::size_t Colon[6];
  std::uint64_t Left = Colons;
  for (std::size_t &At : Colon) {
    // A missing colon is found at 64, past the end.
    At = LowestBit(Left);
    Left &= Left - 1;
  }
  // An entry without five fields after its key takes nothing.
  if (Colon[3] >= End) {
    *Used = Size;
    return PlainNoEntry;
  }
  if (HasRareShape(Sign | Colons | Stop, 1))
    return NotPlainEntry;
  std::size_t EqualsAt = LowestBit(Sign);
  StorePlainFields<ReadHexPair>(Raw, EqualsAt, Colon, End,
                                HasSimpleNumbers(Bits.Numbers, EqualsAt, Colon));
  *Used = Size;
  return PlainEntry;
}

} // namespace PlainScan

#endif
