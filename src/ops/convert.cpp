#include "convert.h"

#include <cstring>

#include "cheatlist.h"
#include "codebatch.h"
#include "kernels.h"
#include "plainentry.h"

// Plain lines are parsed where the reader read them, which its padding allows.
static_assert(DosInputPad >= PlainLineReach, "the input block is padded for the parser");

namespace {

// Converts the plain lines at the reader's position in place, up to the
// first that is not one, and adds the entries and code lines to *Figures.
void ConvertPlainLines(DosInput *Input, DosOutput *Output, const CodeLineHead *Head,
                       ConvertFigures *Figures) {
  std::int64_t Added = 0;
  std::int64_t Entries = 0;
  std::size_t Length = 0;
  const char *Raw = PeekDosInput(Input, &Length);
  std::size_t At = 0;
  std::size_t Used = 0;
  // The kernel's own parser, called directly line after line.
  auto *const Parse = ActiveKernel->ParsePlainEntry;
  while (At < Length && !Output->Failed) {
    PlainEntryResult Taken = Parse(Raw + At, Length - At, &Used);
    if (Taken == NotPlainEntry)
      break;
    At += Used;
    if (Taken == PlainEntry) {
      Added += AddCheatLines(Output, Head, Cheat);
      Entries++;
    }
  }
  ConsumeDosInput(Input, At);
  Figures->Entries += Entries;
  Figures->Lines += Added;
}

// The requested game's name, to tell at every header whether the section
// is the game's: a name shorter than Short is compared in two words, which
// costs less than strcmp at every header (bench/README.md has the figures).
struct GameMatch {
  static constexpr std::size_t Short = 16;
  const char *GameName;
  bool IsShort;
  std::uint64_t Name[2];   // the name and its NUL, then zeroes
  std::uint64_t Keep[2];   // all ones over the name and its NUL
  std::uint64_t Header[2]; // the name and a colon, as a header of the game holds them
};

GameMatch PrepareGameMatch(const char *GameName) {
  std::size_t Length = std::strlen(GameName);
  GameMatch Match{GameName, false, {0, 0}, {0, 0}, {0, 0}};
  static_assert(sizeof Cheat.Game >= GameMatch::Short, "a section's name is read as two words");
  if (std::strchr(GameName, '\n')) {
    // Only a header without a colon after its name gives a name with a line
    // feed, and such a header selects nothing. A name holds a line feed only
    // as its last byte, so sixteen of them match no section.
    std::memset(Match.Name, '\n', sizeof Match.Name);
    std::memset(Match.Keep, 0xFF, sizeof Match.Keep);
    Match.IsShort = true;
  } else if (Length < GameMatch::Short) {
    char Name[GameMatch::Short] = {};
    char Keep[GameMatch::Short] = {};
    std::memcpy(Name, GameName, Length + 1);
    std::memset(Keep, 0xFF, Length + 1);
    std::memcpy(Match.Name, Name, sizeof Name);
    std::memcpy(Match.Keep, Keep, sizeof Keep);
    Name[Length] = ':';
    std::memcpy(Match.Header, Name, sizeof Name);
    Match.IsShort = true;
  }
  return Match;
}

// Whether the header whose raw bytes begin at Raw, its '[', surely names a
// section of another game: the name, which begins right after the '[' unless
// a colon comes first, then differs from the requested one within as many
// bytes and the colon after it, and none of those bytes is a control byte,
// so that they are the bytes that ParseLine sees and the line goes on past
// them. The bytes are looked at as two words.
bool IsOtherGameHeader(const char *Raw, std::size_t Length, const void *Context) {
  const GameMatch &Match = *static_cast<const GameMatch *>(Context);
  if (!Match.IsShort || Length < 1 + GameMatch::Short || Raw[1] == ':')
    return false;
  std::uint64_t Bytes[2];
  std::memcpy(Bytes, Raw + 1, sizeof Bytes);
  constexpr std::uint64_t Highs = 0x8080808080808080, Sixties = 0x6060606060606060;
  std::uint64_t Differs = 0, Controls = 0;
  for (std::size_t Part = 0; Part < 2; Part++) {
    Differs |= (Bytes[Part] ^ Match.Header[Part]) & Match.Keep[Part];
    // Below 0x20: none of the top three bits set.
    Controls |= ~(((Bytes[Part] & Sixties) + Sixties) | Bytes[Part]) & Highs & Match.Keep[Part];
  }
  return Differs != 0 && Controls == 0;
}

// strcmp(Cheat.Game, GameName) == 0, and never for a game name with a line
// feed.
bool IsGameSection(const GameMatch &Match) {
  if (!Match.IsShort)
    return std::strcmp(Cheat.Game, Match.GameName) == 0;
  std::uint64_t Section[2];
  std::memcpy(Section, Cheat.Game, sizeof Section);
  return (((Section[0] ^ Match.Name[0]) & Match.Keep[0]) |
          ((Section[1] ^ Match.Name[1]) & Match.Keep[1])) == 0;
}

// The pieces of Input converted from the record as it is, the entries and
// code lines added to *Figures; no closing line. Kept apart from the set-up:
// in one function with it, the compiler lays the loop out less well
// (bench/README.md has the figures).
void ConvertFromRecord(DosInput *Input, DosOutput *Output, const CodeLineHead *Head,
                       const GameMatch &Match, ConvertFigures *Figures) {
  // Only a header changes the section, so the names are compared there only.
  bool InGame = IsGameSection(Match);
  while (!Output->Failed) {
    // Outside the requested game's sections only a header can change
    // anything; inside them a line that is not plain is read as a piece.
    if (InGame) {
      ConvertPlainLines(Input, Output, Head, Figures);
      if (Output->Failed)
        break;
    }
    if ((InGame ? ReadDosPiece(Input) : ReadDosHeaderSieved(Input, IsOtherGameHeader, &Match)) == 0)
      break;
    if (Input->Piece[0] == '[') {
      ParseLine(Input->Piece, Match.GameName);
      InGame = IsGameSection(Match);
    } else if (ParseEntry(Input->Piece)) {
      Figures->Lines += AddCheatLines(Output, Head, Cheat);
      Figures->Entries++;
    }
  }
}

// The end of a game's conversion: its closing line when it wrote any, and
// its first failure.
ConvertResult FinishGame(const DosInput *Input, DosOutput *Output, const ConvertFigures &Figures) {
  if (Figures.Lines > 0)
    WriteDosText(Output, "\n", 1);
  if (Input->Failed)
    return ConvertReadFailed;
  return Output->Failed ? ConvertWriteFailed : ConvertDone;
}

// The record as a run starts it, where the lines that a conversion can read
// are concerned: no section, every number zero, both texts empty. Cheaper
// than clearing its three texts whole, which --convert does once a game.
void StartFromEmptyRecord() {
  Cheat.Game[0] = '\0';
  Cheat.Unit = 0;
  Cheat.Address = 0;
  Cheat.Value = 0;
  Cheat.AltValue = 0;
  Cheat.Flags = 0;
  Cheat.NameLength = 0;
  Cheat.Name[0] = '\0';
  Cheat.ExtraLength = 0;
  Cheat.Extra[0] = '\0';
}

} // namespace

ConvertResult ConvertCheats(DosInput *Input, DosOutput *Output, const char *GameName,
                            std::int64_t *Count) {
  StartFromEmptyRecord();
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, GameName);
  GameMatch Match = PrepareGameMatch(GameName);
  ConvertFigures Figures{0, 0};
  ConvertFromRecord(Input, Output, &Head, Match, &Figures);
  *Count += Figures.Lines;
  return FinishGame(Input, Output, Figures);
}

ConvertResult ConvertStretches(DosInput *Input, DosOutput *Output, const char *GameName,
                               NextStretch Next, void *Context, ConvertFigures *Figures) {
  StartFromEmptyRecord();
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, GameName);
  GameMatch Match = PrepareGameMatch(GameName);
  ConvertFigures Game{0, 0};
  while (!Output->Failed && !Input->Failed && Next(Context, Input))
    ConvertFromRecord(Input, Output, &Head, Match, &Game);
  Figures->Entries += Game.Entries;
  Figures->Lines += Game.Lines;
  return FinishGame(Input, Output, Game);
}

bool FindGameSection(DosInput *Input, const char *GameName) {
  GameMatch Match = PrepareGameMatch(GameName);
  while (ReadDosHeaderSieved(Input, IsOtherGameHeader, &Match) > 0) {
    // A held header, handed out at the end, is one that the sieve passed:
    // another game's.
    ParseHeader(Input->Piece);
    if (IsGameSection(Match))
      return true;
  }
  return false;
}
