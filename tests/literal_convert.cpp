#include "literal_convert.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A line as the tool reads it: at most 2,047 bytes and the terminator.
constexpr int LineSize = 2048;

struct TextReader {
  const std::string *Raw;
  std::size_t At;
  bool Ended;
};

// The next character of the DOS text, or EOF once a Ctrl-Z or the last byte
// is reached. A carriage return is dropped and the byte after it is taken as
// it is, whatever it is.
int GetChar(TextReader *In) {
  const std::string &Raw = *In->Raw;
  if (In->Ended || In->At == Raw.size()) {
    In->Ended = true;
    return EOF;
  }
  unsigned char C = static_cast<unsigned char>(Raw[In->At++]);
  if (C == 0x1A) {
    In->Ended = true;
    return EOF;
  }
  if (C == '\r') {
    if (In->At == Raw.size()) {
      In->Ended = true;
      return EOF;
    }
    C = static_cast<unsigned char>(Raw[In->At++]);
  }
  return C;
}

// Reads the next line into Line as fgets(Line, LineSize, File) does: up to
// and with its line feed, or LineSize - 1 characters, or what is left.
// Returns false when nothing was left.
bool GetLine(TextReader *In, char *Line) {
  int Length = 0;
  while (Length < LineSize - 1) {
    int C = GetChar(In);
    if (C == EOF)
      break;
    Line[Length++] = static_cast<char>(C);
    if (C == '\n')
      break;
  }
  Line[Length] = '\0';
  return Length > 0;
}

struct LiteralRecord {
  std::string Game;
  int Unit;
  unsigned Address;
  unsigned Value;
  unsigned AltValue;
  unsigned Flags;
  std::string Name;
  std::string Extra;
};

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// The digits of a %x field that give its value: those after its white
// space, sign, 0x and leading zeros.
std::size_t SignificantDigits(const char *Field) {
  while (*Field && std::strchr(" \t\n\v\f\r", *Field))
    Field++;
  if (*Field == '+' || *Field == '-')
    Field++;
  if (Field[0] == '0' && (Field[1] == 'x' || Field[1] == 'X'))
    Field += 2;
  while (*Field == '0')
    Field++;
  std::size_t Digits = 0;
  while (IsHexDigit(Field[Digits]))
    Digits++;
  return Digits;
}

void ReadHex(const char *Field, unsigned *Into, bool *Agreed) {
  unsigned Value = 0;
  if (std::sscanf(Field, "%x", &Value) == 1)
    *Into = Value;
  if (SignificantDigits(Field) > 2 * sizeof(unsigned long))
    *Agreed = false;
}

void DropLineFeed(std::string *Text) {
  if (Text->find('\n') != std::string::npos)
    Text->pop_back();
}

bool ParseLine(char *Line, const std::string &GameName, LiteralRecord *Cheat, bool *Agreed) {
  if (Line[0] == '\0' || Line[0] == '\n' || Line[0] == '#')
    return false;
  if (Line[0] == '[') {
    const char *Name = std::strtok(Line + 1, ":");
    // A header without a name ends the section: the tool's choice.
    Cheat->Game = Name ? Name : "";
    return false;
  }
  // A header without a colon after its name, whose name keeps the line
  // feed, selects nothing: the tool's choice.
  if (Cheat->Game != GameName || GameName.find('\n') != std::string::npos)
    return false;
  const char *Key = std::strtok(Line, "=");
  const char *Fields[6];
  for (const char *&Field : Fields)
    Field = std::strtok(nullptr, ":");
  // An entry without its five fields is skipped whole: the tool's choice.
  if (!Key || !Fields[0] || !Fields[1] || !Fields[2] || !Fields[3] || !Fields[4])
    return false;
  ReadHex(Fields[0], &Cheat->Address, Agreed);
  ReadHex(Fields[1], &Cheat->Value, Agreed);
  ReadHex(Fields[2], &Cheat->AltValue, Agreed);
  ReadHex(Fields[3], &Cheat->Flags, Agreed);
  Cheat->Name = Fields[4];
  Cheat->Extra.assign(1, '\n');
  if (Fields[5])
    Cheat->Extra = Fields[5];
  DropLineFeed(&Cheat->Name);
  DropLineFeed(&Cheat->Extra);
  Cheat->Unit = 0;
  return true;
}

unsigned GetData(const LiteralRecord &Cheat) {
  if (Cheat.Flags & 0x10)
    return 0;
  if ((Cheat.Flags & 0x04) && Cheat.Value == 0)
    return Cheat.AltValue;
  return Cheat.Value;
}

int GetType(const LiteralRecord &Cheat) {
  if (Cheat.Flags & 0x10)
    return 998;
  int Base = 0;
  if (Cheat.Flags & 0x04)
    Base = Cheat.Value != 0 ? 20 : 40;
  return Cheat.Flags & 0x08 ? Base + 1 : Base;
}

// Appends Text to Output as a DOS text file stores it.
void WriteText(std::string *Output, const char *Text) {
  for (; *Text; Text++) {
    if (*Text == '\n')
      *Output += '\r';
    *Output += *Text;
  }
}

int AddCheat(std::string *Output, const std::string &GameName, const LiteralRecord &Cheat) {
  int Count = static_cast<int>(Cheat.Flags & 0x03) + 1;
  bool Numbered = Count > 1;
  bool WithExtra = !Cheat.Extra.empty();
  std::string Format = "%s:%d:%X:%02X:%03d:%s";
  if (Numbered)
    Format += " (%d/%d)";
  if (WithExtra)
    Format += ":%s";
  Format += "\n";
  unsigned Data = GetData(Cheat);
  std::vector<char> Line(GameName.size() + Cheat.Name.size() + Cheat.Extra.size() + 64);
  for (int I = 1; I <= Count; I++) {
    unsigned Address = Cheat.Address + static_cast<unsigned>(I - 1);
    unsigned Byte = Data >> (8 * (Count - I)) & 0xFF;
    int Type = I == 1 ? GetType(Cheat) : GetType(Cheat) + 500;
    const char *F = Format.c_str();
    char *Out = Line.data();
    std::size_t Size = Line.size();
    const char *Game = GameName.c_str();
    const char *Name = Cheat.Name.c_str();
    if (Numbered && WithExtra)
      std::snprintf(Out, Size, F, Game, Cheat.Unit, Address, Byte, Type, Name, I, Count,
                    Cheat.Extra.c_str());
    else if (Numbered)
      std::snprintf(Out, Size, F, Game, Cheat.Unit, Address, Byte, Type, Name, I, Count);
    else if (WithExtra)
      std::snprintf(Out, Size, F, Game, Cheat.Unit, Address, Byte, Type, Name, Cheat.Extra.c_str());
    else
      std::snprintf(Out, Size, F, Game, Cheat.Unit, Address, Byte, Type, Name);
    WriteText(Output, Out);
  }
  return Count;
}

} // namespace

LiteralResult ConvertLiterally(const std::string &Raw, const std::string &GameName) {
  TextReader In{&Raw, 0, false};
  LiteralRecord Cheat{};
  LiteralResult Result{"", 0, true};
  char Line[LineSize];
  while (GetLine(&In, Line))
    if (ParseLine(Line, GameName, &Cheat, &Result.Agreed))
      Result.Count += AddCheat(&Result.Output, GameName, Cheat);
  if (Result.Count > 0)
    WriteText(&Result.Output, "\n");
  return Result;
}
