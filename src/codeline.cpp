#include "codeline.h"

#include <bit>
#include <cstring>

namespace {

constexpr char UpperHex[] = "0123456789ABCDEF";

// Writes Value in decimal, zero-padded to Width characters with the sign
// counted, as %0*d does.
char *PutDecimal(char *Out, std::int32_t Value, int Width) {
  std::uint32_t Magnitude = static_cast<std::uint32_t>(Value);
  if (Value < 0) {
    *Out++ = '-';
    Magnitude = 0u - Magnitude;
    Width--;
  }
  char Digits[10];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  for (; Width > Count; Width--)
    *Out++ = '0';
  while (Count > 0)
    *Out++ = Digits[--Count];
  return Out;
}

// Writes Value in upper-case hexadecimal with at least Width digits, as %X
// and %02X do.
char *PutHex(char *Out, std::uint32_t Value, int Width) {
  int Count = (static_cast<int>(std::bit_width(Value)) + 3) / 4;
  if (Count < Width)
    Count = Width;
  for (int Digit = Count - 1; Digit >= 0; Digit--, Value >>= 4)
    Out[Digit] = UpperHex[Value & 0xF];
  return Out + Count;
}

// Writes a type code, below 10000, with at least three digits, as %03d does.
constexpr char *PutTypeCode(char *Out, int Type) {
  if (Type >= 1000)
    *Out++ = static_cast<char>('0' + Type / 1000);
  *Out++ = static_cast<char>('0' + Type / 100 % 10);
  *Out++ = static_cast<char>('0' + Type / 10 % 10);
  *Out++ = static_cast<char>('0' + Type % 10);
  return Out;
}

// The two hexadecimal digits of every byte.
struct HexPairTable {
  char Pair[256][2];
};

constexpr HexPairTable MakeHexPairs() {
  HexPairTable Table{};
  for (int Byte = 0; Byte < 256; Byte++) {
    Table.Pair[Byte][0] = UpperHex[Byte >> 4];
    Table.Pair[Byte][1] = UpperHex[Byte & 0xF];
  }
  return Table;
}

constexpr HexPairTable HexPairs = MakeHexPairs();

// PutHex(Out, Value, 1) without a loop: the eight digits are looked up a
// byte at a time and stored as one word, and Out advances past the
// significant ones. Stores 8 bytes whatever the length.
char *PutAddress(char *Out, std::uint32_t Value) {
  int Count = (static_cast<int>(std::bit_width(Value)) + 3) / 4;
  if (Count == 0)
    Count = 1;
  if constexpr (std::endian::native == std::endian::little) {
    auto Pair = [](std::uint32_t Byte) {
      std::uint16_t Digits;
      std::memcpy(&Digits, HexPairs.Pair[Byte & 0xFF], sizeof Digits);
      return static_cast<std::uint64_t>(Digits);
    };
    std::uint64_t Word =
        Pair(Value >> 24) | Pair(Value >> 16) << 16 | Pair(Value >> 8) << 32 | Pair(Value) << 48;
    Word >>= 8 * (8 - Count);
    std::memcpy(Out, &Word, sizeof Word);
    return Out + Count;
  } else {
    return PutHex(Out, Value, 1);
  }
}

// ":code:" of a type code, in a word to store whole.
struct TypeField {
  char Text[8];
  std::size_t Length;
};

constexpr TypeField MakeTypeField(int Type) {
  TypeField Field{};
  Field.Text[0] = ':';
  char *End = PutTypeCode(Field.Text + 1, Type);
  *End++ = ':';
  Field.Length = static_cast<std::size_t>(End - Field.Text);
  return Field;
}

// Every type code that GetType gives, the first byte's and the later ones'.
constexpr int TypeCodes[] = {0, 1, 20, 21, 40, 41, 998};

struct TypeFieldTable {
  TypeField First[7];
  TypeField Later[7];
};

constexpr TypeFieldTable MakeTypeFields() {
  TypeFieldTable Table{};
  for (int Index = 0; Index < 7; Index++) {
    Table.First[Index] = MakeTypeField(TypeCodes[Index]);
    Table.Later[Index] = MakeTypeField(TypeCodes[Index] + 500);
  }
  return Table;
}

constexpr TypeFieldTable TypeFields = MakeTypeFields();

// GetData and GetType, the latter as an index into TypeCodes, told apart
// with arithmetic instead of branches: the flags of a list are random.
struct DataAndType {
  std::uint32_t Data;
  int TypeIndex;
};

DataAndType GetDataAndTypeIndex(const CheatRecord &Record) {
  std::uint32_t Flags = Record.Flags;
  std::uint32_t ByValue = Flags >> 2 & 1;
  std::uint32_t UseAlt = ByValue & static_cast<std::uint32_t>(Record.Value == 0);
  std::uint32_t Zeroes = Flags >> 4 & 1;
  std::uint32_t Data = (Record.Value & (UseAlt - 1)) | (Record.AltValue & (0 - UseAlt));
  std::uint32_t Index = 2 * ByValue + 2 * UseAlt + (Flags >> 3 & 1);
  return {Data & (Zeroes - 1), static_cast<int>(Zeroes != 0 ? 6 : Index)};
}

// The most that the short copies below store past the end of their text.
constexpr std::size_t CopyReach = 32;

// Copies Length bytes; a short text as CopyReach bytes at once, so From must
// have that many readable and To that much room.
char *CopyShort(char *To, const char *From, std::size_t Length) {
  if (Length <= CopyReach)
    std::memcpy(To, From, CopyReach);
  else
    std::memcpy(To, From, Length);
  return To + Length;
}

// ":DD" and the type field of one line; stores 11 bytes.
char *PutDataAndType(char *Out, std::uint32_t Byte, const TypeField &Field) {
  Out[0] = ':';
  std::memcpy(Out + 1, HexPairs.Pair[Byte], 2);
  std::memcpy(Out + 3, Field.Text, sizeof Field.Text);
  return Out + 3 + Field.Length;
}

// The most that CopyTail stores past the end of its text.
constexpr std::size_t TailReach = 64;

// Copies the tail of a line, from its name on, to a later line of the same
// cheat, which follows it in the buffer: a short tail as TailReach bytes.
void CopyTail(char *To, const char *From, std::size_t Length) {
  if (Length <= TailReach) {
    // Read whole before any of it is stored: the reach may run into To.
    char Tail[TailReach];
    std::memcpy(Tail, From, TailReach);
    std::memcpy(To, Tail, TailReach);
  } else {
    std::memcpy(To, From, Length);
  }
}

// The longest head: an encoded game name no longer than a field, ':', the
// lowest unit and ':'.
constexpr std::size_t MaxHead = 2 * MaxCheatText + 13;

// The room that AddCheatLines reserves for one line, beside its texts: the
// address, ':', the data, the type field, " (i/n)", ':' before the extra and
// the line end.
constexpr std::size_t LineFrame = 8 + 1 + 2 + 6 + 6 + 1 + 2;

static_assert(4 * (MaxHead + 2 * MaxCheatText + LineFrame) + TailReach <= DosOutputBlock,
              "the lines of one cheat fit in the output buffer");

} // namespace

std::uint32_t GetData(const CheatRecord &Record) {
  if (Record.Flags & FlagZeroes)
    return 0;
  if ((Record.Flags & FlagByValue) && Record.Value == 0)
    return Record.AltValue;
  return Record.Value;
}

int GetType(const CheatRecord &Record) {
  if (Record.Flags & FlagZeroes)
    return 998;
  int Type = 0;
  if (Record.Flags & FlagByValue)
    Type = Record.Value != 0 ? 20 : 40;
  if (Record.Flags & FlagPlusOne)
    Type++;
  return Type;
}

int AddCheat(DosOutput *Output, const char *GameName, const CheatRecord &Record) {
  int Count = static_cast<int>(Record.Flags & FlagByteCount) + 1;
  std::uint32_t Data = GetData(Record);
  int Type = GetType(Record);
  std::size_t GameLength = std::strlen(GameName);
  std::size_t NameLength = std::strlen(Record.Name);
  std::size_t ExtraLength = std::strlen(Record.Extra);

  // The start of every line, "game:unit:", is made once. A game name that
  // matched a section fits in it; a longer one goes out apart.
  bool GameApart = GameLength > MaxCheatText;
  char Head[2 * MaxCheatText + 16];
  char *HeadEnd = Head;
  if (!GameApart)
    HeadEnd += EncodeDosText(GameName, GameLength, HeadEnd);
  *HeadEnd++ = ':';
  HeadEnd = PutDecimal(HeadEnd, Record.Unit, 1);
  *HeadEnd++ = ':';
  std::size_t HeadLength = static_cast<std::size_t>(HeadEnd - Head);

  // Each line is formatted in the output buffer itself.
  std::size_t Room = HeadLength + 2 * (NameLength + ExtraLength) + 32;
  for (int Place = 1; Place <= Count; Place++) {
    if (GameApart)
      WriteDosText(Output, GameName, GameLength);
    char *Start = ReserveDosOutput(Output, Room);
    if (!Start)
      break;
    char *At = static_cast<char *>(std::memcpy(Start, Head, HeadLength)) + HeadLength;
    At = PutHex(At, Record.Address + static_cast<std::uint32_t>(Place - 1), 1);
    *At++ = ':';
    At = PutHex(At, Data >> (8 * (Count - Place)) & 0xFF, 2);
    *At++ = ':';
    At = PutTypeCode(At, Place == 1 ? Type : Type + 500);
    *At++ = ':';
    At += EncodeDosText(Record.Name, NameLength, At);
    if (Count > 1) {
      *At++ = ' ';
      *At++ = '(';
      *At++ = static_cast<char>('0' + Place);
      *At++ = '/';
      *At++ = static_cast<char>('0' + Count);
      *At++ = ')';
    }
    if (ExtraLength > 0) {
      *At++ = ':';
      At += EncodeDosText(Record.Extra, ExtraLength, At);
    }
    At = PutDosLineEnd(At);
    CommitDosOutput(Output, static_cast<std::size_t>(At - Start));
  }
  return Count;
}

void PrepareCodeLineHead(CodeLineHead *Head, const char *GameName) {
  Head->GameName = GameName;
  Head->Length = 0;
  std::size_t GameLength = std::strlen(GameName);
  // Only a name that fits a section's field can ever be written.
  if (GameLength > MaxCheatText)
    return;
  char *End = Head->Text + EncodeDosText(GameName, GameLength, Head->Text);
  *End++ = ':';
  Head->GameLength = static_cast<std::size_t>(End - Head->Text);
  Head->Unit = 0;
  *End++ = '0';
  *End++ = ':';
  Head->Length = static_cast<std::size_t>(End - Head->Text);
}

int AddCheatLines(DosOutput *Output, CodeLineHead *Head, const CheatRecord &Record) {
  static_assert(sizeof Head->Text >= MaxHead && sizeof Head->Text >= CopyReach &&
                    sizeof Record.Name >= CopyReach && sizeof Record.Extra >= CopyReach,
                "every text is copied as a short one from its whole field");
  if (Head->Length == 0)
    return AddCheat(Output, Head->GameName, Record);
  // Every entry taken has Unit 0, which the head holds already.
  if (Record.Unit != Head->Unit) {
    char *End = PutDecimal(Head->Text + Head->GameLength, Record.Unit, 1);
    *End++ = ':';
    Head->Length = static_cast<std::size_t>(End - Head->Text);
    Head->Unit = Record.Unit;
  }
  int Count = static_cast<int>(Record.Flags & FlagByteCount) + 1;
  DataAndType Kind = GetDataAndTypeIndex(Record);
  std::uint32_t Data = Kind.Data;
  int TypeIndex = Kind.TypeIndex;
  const char *HeadText = Head->Text;
  std::size_t HeadLength = Head->Length;
  std::size_t NameLength = Record.NameLength;
  std::size_t ExtraLength = Record.ExtraLength;
  std::size_t Room =
      static_cast<std::size_t>(Count) * (HeadLength + NameLength + ExtraLength + LineFrame) +
      TailReach;
  char *Start = ReserveDosOutput(Output, Room);
  if (!Start)
    return Count;

  // The first line in full. " (i/n)", for a cheat of more than one byte, and
  // ":extra", when there is an extra text, are stored always and counted
  // only when written.
  char *At = CopyShort(Start, HeadText, HeadLength);
  At = PutAddress(At, Record.Address);
  At = PutDataAndType(At, Data >> (8 * (Count - 1)) & 0xFF, TypeFields.First[TypeIndex]);
  char *Tail = At;
  At = CopyShort(At, Record.Name, NameLength);
  const char Place[8] = {' ', '(', '1', '/', static_cast<char>('0' + Count), ')', 0, 0};
  std::memcpy(At, Place, sizeof Place);
  At += Count > 1 ? 6 : 0;
  *At = ':';
  CopyShort(At + 1, Record.Extra, ExtraLength);
  At += ExtraLength + static_cast<std::size_t>(ExtraLength != 0);
  At = PutDosLineEnd(At);

  // The later lines differ from it before the name, and in their place.
  std::size_t TailLength = static_cast<std::size_t>(At - Tail);
  for (int Line = 2; Line <= Count; Line++) {
    At = CopyShort(At, HeadText, HeadLength);
    At = PutAddress(At, Record.Address + static_cast<std::uint32_t>(Line - 1));
    At = PutDataAndType(At, Data >> (8 * (Count - Line)) & 0xFF, TypeFields.Later[TypeIndex]);
    CopyTail(At, Tail, TailLength);
    At[NameLength + 2] = static_cast<char>('0' + Line);
    At += TailLength;
  }
  CommitDosOutput(Output, static_cast<std::size_t>(At - Start));
  return Count;
}
