// The whole conversion on arbitrary bytes. The first bytes, up to a NUL or a
// line feed and at most MaxGameName of them, name the game (lowered as the
// tool lowers it); the rest is the input cheat list. ConvertCheats must write
// nothing but well-formed code lines, one per counted byte of a cheat, and
// the same bytes, count and final record as a plain piece-by-piece loop
// (ReadDosPiece, ParseLine, AddCheat) from the empty record, whatever record
// it starts with; that loop must write the same with
// AddCheatLines in place of AddCheat; ParsePlainEntry, on the raw bytes at
// every piece start, must take a line as ParseEntry takes its piece, or leave
// it and the record alone; an input without CRs must convert as its CR LF
// copy does, and lines that the reader skips, put in front, change nothing.
// ConvertCheats must also write what the literal converter of the tests
// writes, wherever the C library reads the number fields as the list format
// does. All of it holds with each kernel of the build that the CPU runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cheatlist.h"
#include "codebatch.h"
#include "codeline.h"
#include "convert.h"
#include "dosread.h"
#include "doswrite.h"
#include "frontend.h"
#include "fuzz_support.h"
#include "kernels.h"
#include "literal_convert.h"
#include "plainentry.h"

namespace {

constexpr std::size_t MaxGameName = 16;

// An input block of filler costs a thousand small inputs: shift only a few.
constexpr std::uint64_t ShiftOneIn = 64;

// Large buffers: kept off the stack.
DosInput Input;
DosOutput Output;

struct Conversion {
  std::string Bytes;    // everything written to the output
  std::int64_t Count;   // code lines counted
  std::int64_t Entries; // entries taken (plain loop only)
  CheatRecord Record;   // the record at the end
};

// Starts a conversion of File: its bytes as the input, a memory sink as the
// output.
void StartConversion(const std::string &File, MemorySink *Sink) {
  AttachDosInputStream(&Input, OpenMemoryStream(File.data(), File.size()), File.size());
  OpenMemorySink(Sink);
  AttachDosOutput(&Output, Sink->File);
}

// Ends a conversion and returns every byte it wrote.
std::string FinishConversion(MemorySink *Sink) {
  Require(FlushDosOutput(&Output) == 0, "FlushDosOutput failed");
  CloseDosInput(&Input);
  return CloseMemorySink(Sink);
}

// ConvertCheats, after a record left in the game's section with every field
// set, which it must not take from.
Conversion ConvertWithFrontEnd(const std::string &File, const char *GameName) {
  MemorySink Sink;
  StartConversion(File, &Sink);
  std::memset(&Cheat, 0x5A, sizeof Cheat);
  std::size_t GameLength = std::strlen(GameName);
  std::memcpy(Cheat.Game, GameName, GameLength + 1);
  Cheat.Name[0] = '\0';
  Cheat.NameLength = 0;
  Cheat.Extra[0] = '\0';
  Cheat.ExtraLength = 0;
  Conversion Result{"", 0, -1, {}};
  Require(ConvertCheats(&Input, &Output, GameName, &Result.Count) == ConvertDone,
          "ConvertCheats failed on memory streams");
  Result.Record = Cheat;
  Result.Bytes = FinishConversion(&Sink);
  return Result;
}

// The plain loop from the empty record, with its code lines written by
// AddCheat or, with Head, by AddCheatLines.
Conversion ConvertPieceByPiece(const std::string &File, const char *GameName,
                               CodeLineHead *Head = nullptr) {
  MemorySink Sink;
  StartConversion(File, &Sink);
  Cheat = CheatRecord{};
  Conversion Result{"", 0, 0, {}};
  while (ReadDosPiece(&Input) > 0) {
    if (ParseLine(Input.Piece, GameName)) {
      int Lines = Head ? AddCheatLines(&Output, Head, Cheat) : AddCheat(&Output, GameName, Cheat);
      Require(Lines >= 1 && Lines <= 4, "AddCheat wrote other than 1 to 4 lines");
      Result.Count += Lines;
      Result.Entries++;
    }
  }
  Require(!Input.Failed, "a memory stream failed to read");
  if (Result.Count > 0)
    WriteDosText(&Output, "\n", 1);
  Result.Record = Cheat;
  Result.Bytes = FinishConversion(&Sink);
  return Result;
}

bool SameRecord(const CheatRecord &A, const CheatRecord &B) {
  return std::strcmp(A.Game, B.Game) == 0 && A.Unit == B.Unit && A.Address == B.Address &&
         A.Value == B.Value && A.AltValue == B.AltValue && A.Flags == B.Flags &&
         std::strcmp(A.Name, B.Name) == 0 && A.NameLength == std::strlen(A.Name) &&
         A.NameLength == B.NameLength && std::strcmp(A.Extra, B.Extra) == 0 &&
         A.ExtraLength == std::strlen(A.Extra) && A.ExtraLength == B.ExtraLength;
}

// ParsePlainEntry at every piece start of File, on the raw bytes from there
// (all of them or, for some, a cut) at the end of a heap block with just its
// reach of hostile bytes after them, against ParseEntry on the piece; both
// start from the record that the plain loop has there.
void CheckPlainEntries(const std::string &File, const char *GameName, std::uint64_t Seed) {
  std::unique_ptr<char[]> Piece(new char[MaxPiece + 1]);
  std::string Window;
  Cheat = CheatRecord{};
  for (std::size_t At = 0; At < File.size();) {
    std::size_t Length = 0;
    bool Ended = false;
    std::size_t Used =
        TakeDosPiece(File.data() + At, File.size() - At, Piece.get(), &Length, &Ended);
    if (Length == 0)
      break;
    CheatRecord Before = Cheat;
    bool Taken = Piece[0] != '[' && ParseEntry(Piece.get());
    CheatRecord Want = Cheat;

    std::size_t Rest = File.size() - At;
    std::size_t Cut = Rest < MaxPieceRaw + 8 ? Rest : MaxPieceRaw + 8;
    if (NextRandom(&Seed) % 4 == 0)
      Cut = Below(NextRandom(&Seed), Cut + 1);
    Window.assign(File, At, Cut);
    for (std::size_t I = 0; I < PlainLineReach; I++)
      Window += "\n:=\r\x1A"
                "0"[NextRandom(&Seed) % 6];
    const char *Raw = CopyToBlockEnd(Window.data(), Window.size());
    Cheat = Before;
    std::size_t PlainUsed = 0;
    int Plain = ParsePlainEntry(Raw, Cut, &PlainUsed);
    if (Plain == NotPlainEntry) {
      Require(SameRecord(Cheat, Before), "ParsePlainEntry changed the record of a line it left");
    } else {
      Require(Piece[0] != '[', "ParsePlainEntry took a section header");
      Require(!Ended, "ParsePlainEntry took a line with a Ctrl-Z");
      Require(PlainUsed == Used, "ParsePlainEntry took other bytes than the piece's");
      Require((Plain == 1) == Taken, "ParsePlainEntry answered otherwise than ParseEntry");
      Require(SameRecord(Cheat, Want), "ParsePlainEntry filled the record otherwise");
    }
    // On as the plain loop goes on, headers included.
    Cheat = Before;
    ParseLine(Piece.get(), GameName);
    if (Ended)
      break;
    At += Used;
  }
}

bool IsUpperHex(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

std::uint32_t ReadUpperHex(std::string_view Digits) {
  std::uint32_t Value = 0;
  for (char C : Digits)
    Value = Value << 4 | static_cast<std::uint32_t>(C <= '9' ? C - '0' : C - 'A' + 10);
  return Value;
}

// Type codes of a cheat's first byte, and of its later bytes (500 more).
constexpr std::string_view FirstTypes[] = {"000", "001", "020", "021", "040", "041", "998"};
constexpr std::string_view LaterTypes[] = {"500", "501", "520", "521", "540", "541", "1498"};

int FindType(std::string_view Code, const std::string_view (&Types)[7]) {
  for (int I = 0; I < 7; I++)
    if (Code == Types[I])
      return I;
  return -1;
}

struct CodeLine {
  std::uint32_t Address;
  std::string_view Data;
  int Type; // index into FirstTypes or LaterTypes
  bool Later;
  std::string_view Description;
  std::string_view Extra; // empty: no extra field
};

// game:0:ADDRESS:DATA:type:description[:extra], without its CR LF.
CodeLine ParseCodeLine(std::string_view Line, std::string_view Game) {
  CodeLine Parsed{};
  std::string Lead = std::string(Game) + ":0:";
  Require(Line.substr(0, Lead.size()) == Lead, "a code line does not begin with game:0:");
  Line.remove_prefix(Lead.size());

  std::size_t Digits = 0;
  while (Digits < Line.size() && IsUpperHex(Line[Digits]))
    Digits++;
  Require(Digits >= 1 && Digits <= 8, "a code line's address is not 1 to 8 hex digits");
  Require(Digits == 1 || Line[0] != '0', "a code line's address has a leading zero");
  Require(Digits < Line.size() && Line[Digits] == ':', "a code line's address is not ended by :");
  Parsed.Address = ReadUpperHex(Line.substr(0, Digits));
  Line.remove_prefix(Digits + 1);

  Require(Line.size() >= 3 && IsUpperHex(Line[0]) && IsUpperHex(Line[1]) && Line[2] == ':',
          "a code line's data is not two hex digits");
  Parsed.Data = Line.substr(0, 2);
  Line.remove_prefix(3);

  std::size_t Colon = Line.find(':');
  Require(Colon != std::string_view::npos, "a code line has no description field");
  std::string_view Code = Line.substr(0, Colon);
  Parsed.Type = FindType(Code, FirstTypes);
  Parsed.Later = Parsed.Type < 0;
  if (Parsed.Later)
    Parsed.Type = FindType(Code, LaterTypes);
  Require(Parsed.Type >= 0, "a code line's type is not in the table");
  Line.remove_prefix(Colon + 1);

  // Texts come from fields split at colons, so at most one colon is left.
  Colon = Line.find(':');
  Parsed.Description = Line.substr(0, Colon);
  if (Colon != std::string_view::npos) {
    Parsed.Extra = Line.substr(Colon + 1);
    Require(!Parsed.Extra.empty(), "a code line has an empty extra field");
    Require(Parsed.Extra.find(':') == std::string_view::npos, "a code line has an eighth field");
  }
  return Parsed;
}

// The output holds Count code lines of cheats of 1 to 4 bytes, Entries of
// them, each line ending in CR LF, then one empty line; or nothing at all.
void CheckCodeLines(const Conversion &Result, std::string_view Game) {
  const std::string &Bytes = Result.Bytes;
  Require(Result.Count >= 0, "a negative count");
  if (Result.Count == 0) {
    Require(Bytes.empty(), "something was written for no code line");
    return;
  }
  Require(Bytes.find('\0') == std::string::npos, "a NUL byte in the output");
  std::vector<std::string_view> Lines;
  for (std::size_t Start = 0; Start < Bytes.size();) {
    std::size_t LineFeed = Bytes.find('\n', Start);
    Require(LineFeed != std::string::npos, "the output does not end in a line end");
    Require(LineFeed > Start && Bytes[LineFeed - 1] == '\r', "a bare line feed in the output");
    Lines.emplace_back(Bytes.data() + Start, LineFeed - 1 - Start);
    Start = LineFeed + 1;
  }
  Require(static_cast<std::int64_t>(Lines.size()) == Result.Count + 1,
          "the count differs from the code lines written");
  Require(Lines.back().empty(), "the block does not close with an empty line");
  Lines.pop_back();

  std::int64_t Cheats = 0;
  for (std::size_t At = 0; At < Lines.size();) {
    CodeLine First = ParseCodeLine(Lines[At], Game);
    Require(!First.Later, "a cheat begins with a later byte's type");
    std::size_t Width = 1;
    std::vector<CodeLine> Group{First};
    while (At + Width < Lines.size()) {
      CodeLine Next = ParseCodeLine(Lines[At + Width], Game);
      if (!Next.Later)
        break;
      Require(Next.Type == First.Type, "a later byte's type is not the first one's plus 500");
      Group.push_back(Next);
      Width++;
    }
    Require(Width <= 4, "a cheat of more than four bytes");
    std::string_view Name = First.Description;
    if (Width > 1) {
      std::string Suffix = " (1/" + std::to_string(Width) + ")";
      Require(Name.size() >= Suffix.size() && Name.substr(Name.size() - Suffix.size()) == Suffix,
              "a longer cheat's first line lacks its place");
      Name.remove_suffix(Suffix.size());
    }
    for (std::size_t Place = 0; Place < Width; Place++) {
      const CodeLine &Line = Group[Place];
      Require(Line.Address == First.Address + static_cast<std::uint32_t>(Place),
              "a cheat's addresses do not follow each other");
      std::string Expected(Name);
      if (Width > 1)
        Expected += " (" + std::to_string(Place + 1) + "/" + std::to_string(Width) + ")";
      Require(Line.Description == Expected, "a cheat's lines differ in their description");
      Require(Line.Extra == First.Extra, "a cheat's lines differ in their extra field");
      if (First.Type == 6)
        Require(Line.Data == "00", "a type 998 cheat writes a byte other than 00");
    }
    At += Width;
    Cheats++;
  }
  Require(Result.Entries < 0 || Cheats == Result.Entries,
          "the cheats written differ from the entries taken");
}

void RequireSame(const Conversion &A, const Conversion &B, const char *What) {
  Require(A.Count == B.Count && A.Bytes == B.Bytes && SameRecord(A.Record, B.Record), What);
}

std::string WithCrLf(const std::string &File) {
  std::string Copy;
  for (char C : File) {
    if (C == '\n')
      Copy += '\r';
    Copy += C;
  }
  return Copy;
}

// Every check of one input, with the kernel in use.
void CheckConversion(const std::string &File, const char *GameName, std::uint64_t Seed) {
  Conversion Plain = ConvertPieceByPiece(File, GameName);
  CheckCodeLines(Plain, GameName);
  Conversion Fast = ConvertWithFrontEnd(File, GameName);
  RequireSame(Fast, Plain, "ConvertCheats differs from the piece-by-piece loop");
  LiteralResult Literal = ConvertLiterally(File, GameName);
  if (Literal.Agreed)
    Require(Literal.Count == Fast.Count && Literal.Output == Fast.Bytes,
            "ConvertCheats differs from the literal converter");
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, GameName);
  RequireSame(ConvertPieceByPiece(File, GameName, &Head), Plain,
              "AddCheatLines writes otherwise than AddCheat");
  CheckPlainEntries(File, GameName, Seed);

  if (File.find('\r') == std::string::npos) {
    std::string Dos = WithCrLf(File);
    RequireSame(ConvertWithFrontEnd(Dos, GameName), Plain, "the CR LF copy converts differently");
    RequireSame(ConvertPieceByPiece(Dos, GameName), Plain,
                "the CR LF copy converts differently piece by piece");
  }

  // Some inputs also run behind comment lines that move them across the end
  // of the input block, where the reader refills.
  if (Seed % ShiftOneIn == 0) {
    std::size_t Reach = File.size() < 8192 ? File.size() : 8192;
    std::size_t FillerSize = DosInputBlock - Below(Seed >> 8, MaxPieceRaw + Reach + 1);
    std::string Shifted = MakeFiller(FillerSize, Seed, false) + File;
    RequireSame(ConvertWithFrontEnd(Shifted, GameName), Plain,
                "comment lines in front change the conversion");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const char *Raw = reinterpret_cast<const char *>(Data);
  std::size_t NameLength = 0;
  while (NameLength < Size && NameLength < MaxGameName && Raw[NameLength] != '\0' &&
         Raw[NameLength] != '\n')
    NameLength++;
  if (NameLength == 0)
    return 0;
  std::size_t Skip = NameLength < Size && NameLength < MaxGameName ? NameLength + 1 : NameLength;
  std::unique_ptr<char[]> GameName(new char[NameLength + 1]);
  std::memcpy(GameName.get(), Raw, NameLength);
  GameName[NameLength] = '\0';
  LowerAscii(GameName.get());
  const std::string File(Raw + Skip, Size - Skip);

  std::uint64_t Seed = HashBytes(Raw, Size);
  WithEachKernel([&] { CheckConversion(File, GameName.get(), Seed); });
  return 0;
}
