#include "cheatlist.h"

#include <bit>
#include <cstring>

#include "dosfile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CheatRecord Cheat;

// A piece fits whole in every text field of the record. The parsers copy
// fields of a piece, or of a plain line no longer than one, without checking
// their lengths again.
static_assert(sizeof(CheatRecord::Game) >= MaxPiece + 1 &&
                  sizeof(CheatRecord::Name) >= MaxPiece + 1 &&
                  sizeof(CheatRecord::Extra) >= MaxPiece + 1,
              "a piece must fit every text field of the record");

namespace {

struct CheatField {
  const char *Start;
  std::size_t Length;
};

// One step of the standard tokenizer over a NUL-terminated line: skip
// delimiters, take the run up to the next one, and consume that one. Empty
// fields therefore vanish, which the list format depends on.
bool NextField(const char **Cursor, char Delimiter, CheatField *Field) {
  const char *At = *Cursor;
  while (*At == Delimiter)
    At++;
  if (*At == '\0') {
    *Cursor = At;
    return false;
  }
  const char *Start = At;
  while (*At != '\0' && *At != Delimiter)
    At++;
  Field->Start = Start;
  Field->Length = static_cast<std::size_t>(At - Start);
  *Cursor = *At == '\0' ? At : At + 1;
  return true;
}

struct CharTable {
  signed char Hex[256]; // digit value, or -1
  bool Space[256];      // white space to formatted input
};

constexpr CharTable MakeCharTable() {
  CharTable Table{};
  for (int C = 0; C < 256; C++)
    Table.Hex[C] = -1;
  for (int C = 0; C < 10; C++)
    Table.Hex['0' + C] = static_cast<signed char>(C);
  for (int C = 0; C < 6; C++) {
    Table.Hex['a' + C] = static_cast<signed char>(10 + C);
    Table.Hex['A' + C] = static_cast<signed char>(10 + C);
  }
  constexpr char Spaces[] = " \t\n\v\f\r";
  for (std::size_t I = 0; I + 1 < sizeof Spaces; I++)
    Table.Space[static_cast<unsigned char>(Spaces[I])] = true;
  return Table;
}

// Lookups instead of comparisons: the digits of a cheat list are random
// enough to defeat branch prediction.
constexpr CharTable Chars = MakeCharTable();

int HexDigit(char C) {
  return Chars.Hex[static_cast<unsigned char>(C)];
}

bool IsFormatSpace(char C) {
  return Chars.Space[static_cast<unsigned char>(C)];
}

// Copies a description field and returns its length; a line end, which can
// only close the line, is not part of it.
std::size_t CopyText(char *To, CheatField Field) {
  std::size_t Length = Field.Length;
  // Fields are never empty, and the line end is nearly always their last byte.
  if (Field.Start[Length - 1] == '\n' || std::memchr(Field.Start, '\n', Length - 1))
    Length--;
  std::memcpy(To, Field.Start, Length);
  To[Length] = '\0';
  return Length;
}

// The next ':' field, read as hexadecimal into *Number; *Found tells whether
// it held a digit. Most fields are nothing but digits, so those are read
// while they are scanned.
bool NextHexField(const char **Cursor, std::uint32_t *Number, bool *Found) {
  const char *At = *Cursor;
  while (*At == ':')
    At++;
  if (*At == '\0') {
    *Cursor = At;
    return false;
  }
  const char *Start = At;
  std::uint32_t Result = 0;
  for (int Digit; (Digit = HexDigit(*At)) >= 0; At++)
    Result = Result << 4 | static_cast<std::uint32_t>(Digit);
  if (*At == ':' || *At == '\0') {
    *Number = Result;
    *Found = true;
  } else {
    while (*At != '\0' && *At != ':')
      At++;
    *Found = ReadHex(Start, static_cast<std::size_t>(At - Start), Number);
  }
  *Cursor = *At == '\0' ? At : At + 1;
  return true;
}

} // namespace

bool ReadHex(const char *Text, std::size_t Length, std::uint32_t *Field) {
  const char *At = Text;
  const char *End = Text + Length;
  while (At < End && IsFormatSpace(*At))
    At++;
  bool Negative = false;
  if (At < End && (*At == '+' || *At == '-'))
    Negative = *At++ == '-';
  bool Found = false;
  if (At + 1 < End && At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    Found = true;
    At += 2;
  }
  std::uint32_t Result = 0;
  for (int Digit; At < End && (Digit = HexDigit(*At)) >= 0; At++) {
    Result = Result << 4 | static_cast<std::uint32_t>(Digit);
    Found = true;
  }
  if (Found)
    *Field = Negative ? 0u - Result : Result;
  return Found;
}

bool ParseLine(const char *Line, const char *GameName) {
  if (Line[0] == '[') {
    const char *Cursor = Line + 1;
    CheatField Name;
    if (NextField(&Cursor, ':', &Name)) {
      std::memcpy(Cheat.Game, Name.Start, Name.Length);
      Cheat.Game[Name.Length] = '\0';
    } else {
      Cheat.Game[0] = '\0';
    }
    return false;
  }
  if (std::strcmp(Cheat.Game, GameName) != 0)
    return false;
  return ParseEntry(Line);
}

bool ParseEntry(const char *Line) {
  char First = Line[0];
  if (First == '\0' || First == '\n' || First == '#')
    return false;

  // Every field is found before any is stored, so an incomplete entry leaves
  // the record as it was.
  const char *Cursor = Line;
  CheatField Key, Name, Extra;
  std::uint32_t Numbers[4];
  bool Found[4];
  if (!NextField(&Cursor, '=', &Key))
    return false;
  for (int Index = 0; Index < 4; Index++)
    if (!NextHexField(&Cursor, &Numbers[Index], &Found[Index]))
      return false;
  if (!NextField(&Cursor, ':', &Name))
    return false;
  bool HasExtra = NextField(&Cursor, ':', &Extra);

  std::uint32_t *Fields[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  for (int Index = 0; Index < 4; Index++)
    if (Found[Index])
      *Fields[Index] = Numbers[Index];
  Cheat.NameLength = CopyText(Cheat.Name, Name);
  if (HasExtra) {
    Cheat.ExtraLength = CopyText(Cheat.Extra, Extra);
  } else {
    Cheat.Extra[0] = '\0';
    Cheat.ExtraLength = 0;
  }
  Cheat.Unit = 0;
  return true;
}

namespace {

// Where the bytes of one 64-byte stretch of a line are, bit I for byte I.
struct LineBits {
  std::uint64_t Control; // below 0x20: every line stop, and tabs and the like
  std::uint64_t Equals;  // '='
  std::uint64_t Colons;  // ':'
  std::uint32_t Numbers; // hexadecimal digits and ':' in the first HexReach bytes
};

// Where the numbers of nearly every entry end.
constexpr std::size_t HexReach = 32;

constexpr std::size_t LineStretch = 64;
static_assert(PlainLineReach >= LineStretch, "a stretch is read whole");

LineBits ScanLineBits(const char *Text) {
#if defined(__SSE2__)
  const __m128i Top = _mm_set1_epi8(0x1F);
  const __m128i Equal = _mm_set1_epi8('=');
  const __m128i Colon = _mm_set1_epi8(':');
  auto Load = [Text](int Part) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + 16 * Part));
  };
  auto Mask = [](__m128i Found) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(Found)));
  };
  auto Join = [](std::uint64_t A, std::uint64_t B, std::uint64_t C, std::uint64_t D) {
    return A | B << 16 | C << 32 | D << 48;
  };
  __m128i Bytes[4] = {Load(0), Load(1), Load(2), Load(3)};
  std::uint64_t Control[4], Equals[4], Colons[4];
  for (int Part = 0; Part < 4; Part++) {
    Control[Part] = Mask(_mm_cmpeq_epi8(_mm_min_epu8(Bytes[Part], Top), Bytes[Part]));
    Equals[Part] = Mask(_mm_cmpeq_epi8(Bytes[Part], Equal));
    Colons[Part] = Mask(_mm_cmpeq_epi8(Bytes[Part], Colon));
  }
  // A byte is a digit when it is at most 9 above '0', a letter when its lower
  // case is at most 5 above 'a'.
  std::uint64_t Hex[2];
  for (int Part = 0; Part < 2; Part++) {
    __m128i Digit = _mm_sub_epi8(Bytes[Part], _mm_set1_epi8('0'));
    __m128i Letter =
        _mm_sub_epi8(_mm_or_si128(Bytes[Part], _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    Hex[Part] = Mask(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(Digit, _mm_set1_epi8(9)), Digit),
                                  _mm_cmpeq_epi8(_mm_min_epu8(Letter, _mm_set1_epi8(5)), Letter)));
  }
  LineBits Bits;
  Bits.Control = Join(Control[0], Control[1], Control[2], Control[3]);
  Bits.Equals = Join(Equals[0], Equals[1], Equals[2], Equals[3]);
  Bits.Colons = Join(Colons[0], Colons[1], Colons[2], Colons[3]);
  Bits.Numbers = static_cast<std::uint32_t>((Hex[0] | Hex[1] << 16) | Bits.Colons);
  return Bits;
#else
  LineBits Bits{0, 0, 0, 0};
  for (std::size_t I = 0; I < LineStretch; I++) {
    unsigned char C = static_cast<unsigned char>(Text[I]);
    Bits.Control |= static_cast<std::uint64_t>(C < 0x20) << I;
    Bits.Equals |= static_cast<std::uint64_t>(C == '=') << I;
    Bits.Colons |= static_cast<std::uint64_t>(C == ':') << I;
    if (I < HexReach)
      Bits.Numbers |= static_cast<std::uint32_t>(C == ':' || HexDigit(Text[I]) >= 0) << I;
  }
  return Bits;
#endif
}

// The bytes that end the plain part of a line; any other control byte, a tab
// for example, is text.
bool IsLineStop(char C) {
  return C == '\n' || C == DosCarriageReturn || C == '\0' || C == DosEndOfFile;
}

// Control with the control bytes before its first line stop cleared.
std::uint64_t KeepLineStops(const char *Text, std::uint64_t Control) {
  while (Control != 0 && !IsLineStop(Text[std::countr_zero(Control)]))
    Control &= Control - 1;
  return Control;
}

// The value of Length (1 to 8) hexadecimal digits at Text, read in one go;
// reads 8 bytes whatever Length is.
std::uint32_t ReadHexWord(const char *Text, std::size_t Length) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    std::uint64_t Word;
    std::memcpy(&Word, Text, sizeof Word);
    // The field's last digit moves to the top byte, the bytes after it out.
    Word <<= 64 - 8 * Length;
    // A digit's low nibble is its value; a letter, with bit 6 set, adds 9.
    Word = (Word & 0x0F * Ones) + (Word >> 6 & Ones) * 9;
    // Lower addresses hold the higher digits: join them pairwise.
    Word = (Word << 4 | Word >> 8) & 0x00FF00FF00FF00FF;
    Word = (Word << 8 | Word >> 16) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(Word << 16 | Word >> 32);
  } else {
    std::uint32_t Result = 0;
    for (std::size_t I = 0; I < Length; I++)
      Result = Result << 4 | static_cast<std::uint32_t>(HexDigit(Text[I]));
    return Result;
  }
}

// Copies Length bytes, less than a piece, to a text field and ends it. Short
// texts are copied as ShortText bytes at once, so From must have that many
// readable.
constexpr std::size_t ShortText = 48;
static_assert(PlainLineReach >= ShortText, "a short text is read whole");

void CopyPlainText(char *To, const char *From, std::size_t Length) {
  if (Length <= ShortText)
    std::memcpy(To, From, ShortText);
  else
    std::memcpy(To, From, Length);
  To[Length] = '\0';
}

// Where ParsePlainEntry found the parts of a line. Positions past End, the
// first line stop, stand for parts that are not there.
struct PlainLine {
  std::size_t End;
  std::size_t EqualsAt;  // the first '='
  std::size_t Colons[6]; // the first six ':' after it
  std::uint32_t Numbers; // as in LineBits, or 0
  bool Empty;            // a field may be empty, or a line end follow a colon
};

// Adds the parts found in the stretch at Base, which is not the first, of a
// line longer than one; Stops holds its line stop if it has one.
void AddLongStretch(const LineBits &Bits, std::size_t Base, std::uint64_t Stops, PlainLine *Line,
                    std::size_t *Found) {
  std::uint64_t Before = Stops != 0 ? (Stops & (0 - Stops)) - 1 : ~std::uint64_t{0};
  std::uint64_t Colons = Bits.Colons & Before;
  if (Line->EqualsAt > Base) {
    std::uint64_t Equals = Bits.Equals & Before;
    if (Equals != 0)
      Line->EqualsAt = Base + static_cast<std::size_t>(std::countr_zero(Equals));
    Colons &= ~(((Equals & (0 - Equals)) << 1) - 1);
  }
  for (; Colons != 0 && *Found < 6; Colons &= Colons - 1)
    Line->Colons[(*Found)++] = Base + static_cast<std::size_t>(std::countr_zero(Colons));
  if (Stops != 0)
    Line->End = Base + static_cast<std::size_t>(std::countr_zero(Stops));
}

} // namespace

int ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  // One scan finds the line's end, its '=' and its colons; most lines end
  // within the first stretch, and then the colons are taken without a loop.
  PlainLine Line;
  std::size_t Found = 0;
  for (std::size_t Base = 0;; Base += LineStretch) {
    if (Base >= MaxPiece)
      return NotPlainEntry;
    LineBits Bits = ScanLineBits(Raw + Base);
    std::size_t Left = Length - Base;
    std::uint64_t Beyond = Left < LineStretch ? ~std::uint64_t{0} << Left : 0;
    std::uint64_t Stops = KeepLineStops(Raw + Base, Bits.Control & ~Beyond) | Beyond;
    if (Base == 0 && Stops != 0) {
      std::uint64_t Stop = Stops & (0 - Stops);
      std::uint64_t Equals = Bits.Equals & (Stop - 1);
      std::uint64_t Sign = Equals & (0 - Equals);
      // Only the colons after the first '=' separate fields; with no '=' none.
      std::uint64_t Colons = Bits.Colons & (Stop - 1) & ~((Sign << 1) - 1);
      std::uint64_t Marks = Sign | Colons | Stop;
      Line.Empty = (Marks & Marks >> 1) != 0;
      Line.End = static_cast<std::size_t>(std::countr_zero(Stop));
      Line.EqualsAt = static_cast<std::size_t>(std::countr_zero(Equals));
      for (std::size_t &Colon : Line.Colons) {
        // A missing colon is found at 64, past the end.
        Colon = static_cast<std::size_t>(std::countr_zero(Colons));
        Colons &= Colons - 1;
      }
      Line.Numbers = Bits.Numbers;
      break;
    }
    if (Base == 0) {
      constexpr std::size_t Missing = 2 * MaxPiece;
      Line = PlainLine{Missing,
                       Missing,
                       {Missing, Missing, Missing, Missing, Missing, Missing},
                       Bits.Numbers,
                       false};
    }
    AddLongStretch(Bits, Base, Stops, &Line, &Found);
    if (Stops != 0) {
      const std::size_t *Colon = Line.Colons;
      std::size_t End = Line.End;
      Line.Empty = Line.EqualsAt + 1 == Colon[0] || Colon[0] + 1 == Colon[1] ||
                   Colon[1] + 1 == Colon[2] || Colon[2] + 1 == Colon[3] ||
                   Colon[3] + 1 == (Colon[4] < End ? Colon[4] : End) ||
                   (Colon[4] < End && Colon[4] + 1 == (Colon[5] < End ? Colon[5] : End));
      break;
    }
  }

  std::size_t End = Line.End;
  std::size_t Size;
  if (End >= Length || End >= MaxPiece)
    return NotPlainEntry;
  if (Raw[End] == '\n')
    Size = End + 1;
  else if (Raw[End] == DosCarriageReturn && End + 1 < Length && Raw[End + 1] == '\n')
    Size = End + 2;
  else
    return NotPlainEntry;

  char First = Raw[0];
  if (First == '[' || First == '=')
    return NotPlainEntry;
  const std::size_t *Colon = Line.Colons;
  // A blank line, a comment, and an entry without five fields after its key
  // (no '=', or fewer than four colons after it) take nothing.
  if (End == 0 || First == '#' || Line.EqualsAt >= End || Colon[3] >= End) {
    *Used = Size;
    return 0;
  }
  // Empty fields vanish, so that the fields after them move up, and a line
  // end after a colon is a field of its own: ParseEntry reads those.
  if (Line.Empty)
    return NotPlainEntry;

  // Usually the four numbers are 1 to 8 digits each, all within HexReach:
  // then one test of their bytes tells, and each is read in one go.
  std::size_t Starts[4] = {Line.EqualsAt + 1, Colon[0] + 1, Colon[1] + 1, Colon[2] + 1};
  std::uint32_t *Numbers[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
  bool Near = Colon[3] < HexReach;
  std::uint32_t Span = Near ? (std::uint32_t{1} << Colon[3]) - (std::uint32_t{1} << Starts[0]) : 0;
  std::size_t Longest = (Colon[0] - Starts[0] - 1) | (Colon[1] - Starts[1] - 1) |
                        (Colon[2] - Starts[2] - 1) | (Colon[3] - Starts[3] - 1);
  if (Near && (Line.Numbers & Span) == Span && Longest < 8) {
    for (int Field = 0; Field < 4; Field++)
      *Numbers[Field] = ReadHexWord(Raw + Starts[Field], Colon[Field] - Starts[Field]);
  } else {
    for (int Field = 0; Field < 4; Field++)
      ReadHex(Raw + Starts[Field], Colon[Field] - Starts[Field], Numbers[Field]);
  }

  bool HasExtra = Colon[4] < End;
  std::size_t NameEnd = HasExtra ? Colon[4] : End;
  Cheat.NameLength = NameEnd - Colon[3] - 1;
  CopyPlainText(Cheat.Name, Raw + Colon[3] + 1, Cheat.NameLength);
  if (HasExtra) {
    Cheat.ExtraLength = (Colon[5] < End ? Colon[5] : End) - Colon[4] - 1;
    CopyPlainText(Cheat.Extra, Raw + Colon[4] + 1, Cheat.ExtraLength);
  } else {
    Cheat.Extra[0] = '\0';
    Cheat.ExtraLength = 0;
  }
  Cheat.Unit = 0;
  *Used = Size;
  return 1;
}
