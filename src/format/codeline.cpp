#include "codeline.h"

#include <cstring>

std::uint32_t GetData(const CheatRecord &Record) {
  return KindData(GetCheatKind(Record), Record);
}

int GetType(const CheatRecord &Record) {
  return TypeCodes[GetCheatKind(Record).TypeIndex];
}

int AddCheat(DosOutput *Output, const char *GameName, const CheatRecord &Record) {
  int Count = static_cast<int>(Record.Flags & FlagByteCount) + 1;
  std::uint32_t Data = GetData(Record);
  int Type = GetType(Record);
  std::size_t GameLength = std::strlen(GameName);
  std::size_t NameLength = std::strlen(Record.Name);
  std::size_t ExtraLength = std::strlen(Record.Extra);

  // The start of every line, "game:unit:", is made once. A game name that
  // matched a section fits in it; a longer one, which only the tests give,
  // goes out apart.
  bool GameApart = GameLength > MaxCheatText;
  char Head[2 * MaxCheatText + 16];
  char *HeadEnd = Head;
  if (!GameApart)
    HeadEnd += EncodeDosText(GameName, GameLength, HeadEnd);
  *HeadEnd++ = ':';
  HeadEnd = PutDecimal(HeadEnd, Record.Unit, 1);
  *HeadEnd++ = ':';
  std::size_t HeadLength = static_cast<std::size_t>(HeadEnd - Head);

  // Each line is formatted in the output buffer itself; PutHex stores a
  // whole word, which the room's margin takes.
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
