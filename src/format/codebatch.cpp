#include "codebatch.h"

#include <cstring>

#include "codeformat.h"
#include "codeline.h"
#include "scan.h"

namespace {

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

struct TypeFieldTable {
  TypeField First[TypeCodeCount];
  TypeField Later[TypeCodeCount];
};

constexpr TypeFieldTable MakeTypeFields() {
  TypeFieldTable Table{};
  for (std::size_t Index = 0; Index < TypeCodeCount; Index++) {
    Table.First[Index] = MakeTypeField(TypeCodes[Index]);
    Table.Later[Index] = MakeTypeField(TypeCodes[Index] + 500);
  }
  return Table;
}

constexpr TypeFieldTable TypeFields = MakeTypeFields();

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

// The longest head: an encoded game name no longer than a field and ":0:".
constexpr std::size_t MaxHead = 2 * MaxCheatText + 3;

// The room that AddCheatLines reserves for one line, beside its texts: the
// address, ':', the data, the type field, " (i/n)", ':' before the extra and
// the line end.
constexpr std::size_t LineFrame = 8 + 1 + 2 + 6 + 6 + 1 + 2;

static_assert(4 * (MaxHead + 2 * MaxCheatText + LineFrame) + TailReach <= DosOutputBlock &&
                  TailReach >= ShortTextReach,
              "the lines of one cheat, and what the copies store past them, fit in the buffer");

} // namespace

void PrepareCodeLineHead(CodeLineHead *Head, const char *GameName) {
  Head->GameName = GameName;
  Head->Length = 0;
  std::size_t GameLength = std::strlen(GameName);
  // Only a name that fits a section's field can ever be written.
  if (GameLength > MaxCheatText)
    return;
  char *End = Head->Text + EncodeDosText(GameName, GameLength, Head->Text);
  *End++ = ':';
  *End++ = '0';
  *End++ = ':';
  Head->Length = static_cast<std::size_t>(End - Head->Text);
}

int AddCheatLines(DosOutput *Output, const CodeLineHead *Head, const CheatRecord &Record) {
  static_assert(sizeof Head->Text >= MaxHead && sizeof Head->Text >= ShortTextReach &&
                    sizeof Record.Name >= ShortTextReach && sizeof Record.Extra >= ShortTextReach,
                "every text is copied as a short one from its whole field");
  if (Head->Length == 0 || Record.Unit != 0)
    return AddCheat(Output, Head->GameName, Record);
  int Count = static_cast<int>(Record.Flags & FlagByteCount) + 1;
  const CheatKind &Kind = GetCheatKind(Record);
  std::uint32_t Data = KindData(Kind, Record);
  std::size_t TypeIndex = Kind.TypeIndex;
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
  char *At = CopyShortText(Start, HeadText, HeadLength);
  At = PutHex(At, Record.Address, 1);
  At = PutDataAndType(At, Data >> (8 * (Count - 1)) & 0xFF, TypeFields.First[TypeIndex]);
  char *Tail = At;
  At = CopyShortText(At, Record.Name, NameLength);
  const char Place[8] = {' ', '(', '1', '/', static_cast<char>('0' + Count), ')', 0, 0};
  std::memcpy(At, Place, sizeof Place);
  At += Count > 1 ? 6 : 0;
  *At = ':';
  CopyShortText(At + 1, Record.Extra, ExtraLength);
  At += ExtraLength + static_cast<std::size_t>(ExtraLength != 0);
  At = PutDosLineEnd(At);

  // The later lines differ from it before the name, and in their place.
  std::size_t TailLength = static_cast<std::size_t>(At - Tail);
  for (int Line = 2; Line <= Count; Line++) {
    At = CopyShortText(At, HeadText, HeadLength);
    At = PutHex(At, Record.Address + static_cast<std::uint32_t>(Line - 1), 1);
    At = PutDataAndType(At, Data >> (8 * (Count - Line)) & 0xFF, TypeFields.Later[TypeIndex]);
    CopyTail(At, Tail, TailLength);
    At[NameLength + 2] = static_cast<char>('0' + Line);
    At += TailLength;
  }
  CommitDosOutput(Output, static_cast<std::size_t>(At - Start));
  return Count;
}
