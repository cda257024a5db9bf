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

// The few helpers of the parser's inner steps are inlined wherever the
// compiler allows it, and the rare long lines kept out of the way.
#if defined(__GNUC__)
#define ALWAYS_INLINE [[gnu::always_inline]] inline
#define NEVER_INLINE [[gnu::noinline]]
#else
#define ALWAYS_INLINE inline
#define NEVER_INLINE
#endif
static_assert(PlainLineReach >= LineStretch, "a stretch is read whole");

ALWAYS_INLINE LineBits ScanLineBits(const char *Text) {
  LineBits Bits{0, 0, 0, 0};
#if defined(__SSE2__)
  auto Mask = [](__m128i Found) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(Found)));
  };
  for (std::size_t Part = 0; Part < 4; Part++) {
    __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + 16 * Part));
    __m128i Below = _mm_min_epu8(Bytes, _mm_set1_epi8(0x1F));
    std::uint64_t Colons = Mask(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(':')));
    Bits.Control |= Mask(_mm_cmpeq_epi8(Below, Bytes)) << (16 * Part);
    Bits.Equals |= Mask(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('='))) << (16 * Part);
    Bits.Colons |= Colons << (16 * Part);
    if (Part < 2) {
      // A byte is a digit when it is at most 9 above '0', a letter when its
      // lower case is at most 5 above 'a'.
      __m128i Digit = _mm_sub_epi8(Bytes, _mm_set1_epi8('0'));
      __m128i Letter = _mm_sub_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
      __m128i Hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(Digit, _mm_set1_epi8(9)), Digit),
                                 _mm_cmpeq_epi8(_mm_min_epu8(Letter, _mm_set1_epi8(5)), Letter));
      Bits.Numbers |= static_cast<std::uint32_t>((Mask(Hex) | Colons) << (16 * Part));
    }
  }
#else
  for (std::size_t I = 0; I < LineStretch; I++) {
    unsigned char C = static_cast<unsigned char>(Text[I]);
    Bits.Control |= static_cast<std::uint64_t>(C < 0x20) << I;
    Bits.Equals |= static_cast<std::uint64_t>(C == '=') << I;
    Bits.Colons |= static_cast<std::uint64_t>(C == ':') << I;
    if (I < HexReach)
      Bits.Numbers |= static_cast<std::uint32_t>(C == ':' || HexDigit(Text[I]) >= 0) << I;
  }
#endif
  return Bits;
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

#if !defined(__SSE2__)
// The value of Length (1 to 8) hexadecimal digits at Text, read in one go;
// reads 8 bytes whatever Length is.
ALWAYS_INLINE std::uint32_t ReadHexWord(const char *Text, std::size_t Length) {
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

#endif

// The values of two fields of 1 to 8 hexadecimal digits each, at A and B,
// read in one go into *ValueA and *ValueB; reads 8 bytes of each.
ALWAYS_INLINE void ReadHexPair(const char *A, std::size_t LengthA, const char *B,
                               std::size_t LengthB, std::uint32_t *ValueA, std::uint32_t *ValueB) {
#if defined(__SSE2__)
  // The bytes of each field, the bytes after it cleared: the value of all
  // eight digits, then shifted down past the cleared ones.
  static constexpr std::uint64_t Keep[9] = {0,
                                            0xFF,
                                            0xFFFF,
                                            0xFFFFFF,
                                            0xFFFFFFFF,
                                            0xFFFFFFFFFF,
                                            0xFFFFFFFFFFFF,
                                            0xFFFFFFFFFFFFFF,
                                            0xFFFFFFFFFFFFFFFF};
  auto Load = [](const void *From) { return _mm_loadl_epi64(static_cast<const __m128i *>(From)); };
  __m128i Word = _mm_and_si128(_mm_unpacklo_epi64(Load(A), Load(B)),
                               _mm_unpacklo_epi64(Load(Keep + LengthA), Load(Keep + LengthB)));
  // A digit's low nibble is its value; a letter, with bit 6 set, adds 9.
  __m128i Letter = _mm_and_si128(_mm_srli_epi16(Word, 6), _mm_set1_epi8(1));
  Word = _mm_add_epi8(_mm_and_si128(Word, _mm_set1_epi8(0x0F)),
                      _mm_add_epi8(_mm_slli_epi16(Letter, 3), Letter));
  // Lower addresses hold the higher digits: join them pairwise.
  Word = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(Word, 4), _mm_srli_epi16(Word, 8)),
                       _mm_set1_epi16(0xFF));
  Word = _mm_madd_epi16(Word, _mm_set1_epi32(0x00010100));
  Word = _mm_or_si128(_mm_slli_epi64(Word, 16), _mm_srli_epi64(Word, 32));
  auto Low = [](__m128i From) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(From)); };
  *ValueA = Low(Word) >> (32 - 4 * LengthA);
  *ValueB = Low(_mm_shuffle_epi32(Word, 2)) >> (32 - 4 * LengthB);
#else
  *ValueA = ReadHexWord(A, LengthA);
  *ValueB = ReadHexWord(B, LengthB);
#endif
}

// Copies Length bytes, less than a piece, to a text field and ends it. Short
// texts are copied as ShortText bytes at once, so From must have that many
// readable.
constexpr std::size_t ShortText = 48;
static_assert(PlainLineReach >= ShortText, "a short text is read whole");

ALWAYS_INLINE void CopyPlainText(char *To, const char *From, std::size_t Length) {
  if (Length <= ShortText)
    std::memcpy(To, From, ShortText);
  else
    std::memcpy(To, From, Length);
  To[Length] = '\0';
}

// The fields of an entry on a plain line, at most a piece long, that has
// all five fields after its key, none of them empty: EqualsAt is the key's
// '=', Colons the first six ':' after it, End the line's end; positions past
// End stand for colons that are not there. Simple tells that the four numbers
// are 1 to 8 hexadecimal digits each. Reads PlainLineReach bytes past Raw.
ALWAYS_INLINE void TakePlainFields(const char *Raw, std::size_t EqualsAt,
                                   const std::size_t (&Colons)[6], std::size_t End, bool Simple) {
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
ALWAYS_INLINE bool HasSimpleNumbers(std::uint32_t Numbers, std::size_t EqualsAt,
                                    const std::size_t (&Colons)[6]) {
  std::uint64_t Span = (std::uint64_t{1} << Colons[3]) - (std::uint64_t{2} << EqualsAt);
  std::size_t Longest = (Colons[0] - EqualsAt - 2) | (Colons[1] - Colons[0] - 2) |
                        (Colons[2] - Colons[1] - 2) | (Colons[3] - Colons[2] - 2);
  return (Numbers & Span) == Span && Longest < 8;
}

// The raw length of a plain line whose first stop is at End, or 0 when the
// line is not plain: that stop must be a line feed, or the CR of a CR LF.
std::size_t PlainLineSize(const char *Raw, std::size_t Length, std::size_t End) {
  if (End >= Length || End >= MaxPiece)
    return 0;
  if (Raw[End] == '\n')
    return End + 1;
  if (Raw[End] == DosCarriageReturn && End + 1 < Length && Raw[End + 1] == '\n')
    return End + 2;
  return 0;
}

// ParsePlainEntry for a line that does not end in its first stretch.
NEVER_INLINE int ParseLongPlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  constexpr std::size_t Missing = 2 * MaxPiece;
  std::size_t EqualsAt = Missing;
  std::size_t Colon[6] = {Missing, Missing, Missing, Missing, Missing, Missing};
  std::size_t Found = 0;
  std::uint32_t Numbers = 0;
  std::size_t End = Missing;
  for (std::size_t Base = 0; Base < MaxPiece && End == Missing; Base += LineStretch) {
    LineBits Bits = ScanLineBits(Raw + Base);
    std::size_t Left = Length - Base;
    std::uint64_t Beyond = Left < LineStretch ? ~std::uint64_t{0} << Left : 0;
    std::uint64_t Stops = KeepLineStops(Raw + Base, Bits.Control & ~Beyond) | Beyond;
    std::uint64_t Before = Stops != 0 ? (Stops & (0 - Stops)) - 1 : ~std::uint64_t{0};
    std::uint64_t Colons = Bits.Colons & Before;
    if (Base == 0)
      Numbers = Bits.Numbers;
    if (EqualsAt == Missing) {
      std::uint64_t Equals = Bits.Equals & Before;
      if (Equals != 0)
        EqualsAt = Base + static_cast<std::size_t>(std::countr_zero(Equals));
      Colons &= ~(((Equals & (0 - Equals)) << 1) - 1);
    }
    for (; Colons != 0 && Found < 6; Colons &= Colons - 1)
      Colon[Found++] = Base + static_cast<std::size_t>(std::countr_zero(Colons));
    if (Stops != 0)
      End = Base + static_cast<std::size_t>(std::countr_zero(Stops));
  }
  std::size_t Size = PlainLineSize(Raw, Length, End);
  if (Size == 0 || Raw[0] == '[' || Raw[0] == '=')
    return NotPlainEntry;
  *Used = Size;
  // A comment, and an entry without five fields after its key, take nothing.
  if (Raw[0] == '#' || EqualsAt >= End || Colon[3] >= End)
    return 0;
  // Empty fields vanish, so that the fields after them move up, and a line
  // end after a colon is a field of its own: ParseEntry reads those.
  std::size_t NameEnd = Colon[4] < End ? Colon[4] : End;
  if (EqualsAt + 1 == Colon[0] || Colon[0] + 1 == Colon[1] || Colon[1] + 1 == Colon[2] ||
      Colon[2] + 1 == Colon[3] || Colon[3] + 1 == NameEnd ||
      (Colon[4] < End && Colon[4] + 1 == (Colon[5] < End ? Colon[5] : End)))
    return NotPlainEntry;
  bool Simple = Colon[3] < HexReach && HasSimpleNumbers(Numbers, EqualsAt, Colon);
  TakePlainFields(Raw, EqualsAt, Colon, End, Simple);
  return 1;
}

} // namespace

int ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  // One scan finds the line's end, its '=' and its colons; most lines end
  // within the first stretch, and then all is told from its bits.
  LineBits Bits = ScanLineBits(Raw);
  std::uint64_t Beyond = Length < LineStretch ? ~std::uint64_t{0} << Length : 0;
  std::uint64_t Stops = KeepLineStops(Raw, Bits.Control & ~Beyond) | Beyond;
  if (Stops == 0)
    return ParseLongPlainEntry(Raw, Length, Used);
  std::uint64_t Stop = Stops & (0 - Stops);
  std::size_t End = static_cast<std::size_t>(std::countr_zero(Stop));
  std::size_t Size = PlainLineSize(Raw, Length, End);
  if (Size == 0 || Raw[0] == '[')
    return NotPlainEntry;
  std::uint64_t Equals = Bits.Equals & (Stop - 1);
  // A blank line, a comment, and a line without '=' take nothing.
  if (Equals == 0 || Raw[0] == '#') {
    *Used = Size;
    return 0;
  }
  std::uint64_t Sign = Equals & (0 - Equals);
  // Only the colons after the first '=' separate fields.
  std::uint64_t Colons = Bits.Colons & (Stop - 1) & ~((Sign << 1) - 1);
  std::size_t Colon[6];
  for (std::size_t &At : Colon) {
    // A missing colon is found at 64, past the end.
    At = static_cast<std::size_t>(std::countr_zero(Colons));
    Colons &= Colons - 1;
  }
  // An entry without five fields after its key takes nothing.
  if (Colon[3] >= End) {
    *Used = Size;
    return 0;
  }
  // A leading '=', an empty field, or a line end right after a colon: marks
  // side by side. ParseEntry reads those.
  std::uint64_t Marks = Sign | (Bits.Colons & (Stop - 1) & ~((Sign << 1) - 1)) | Stop;
  if ((Marks & ((Marks >> 1) | 1)) != 0)
    return NotPlainEntry;
  std::size_t EqualsAt = static_cast<std::size_t>(std::countr_zero(Sign));
  TakePlainFields(Raw, EqualsAt, Colon, End, HasSimpleNumbers(Bits.Numbers, EqualsAt, Colon));
  *Used = Size;
  return 1;
}
