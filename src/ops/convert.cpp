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
// first that is not one, and returns the number of code lines written.
std::int64_t ConvertPlainLines(DosInput *Input, DosOutput *Output, const CodeLineHead *Head) {
  std::int64_t Added = 0;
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
    if (Taken == PlainEntry)
      Added += AddCheatLines(Output, Head, Cheat);
  }
  ConsumeDosInput(Input, At);
  return Added;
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

// ConvertCheats from the record as it is. Kept apart from the set-up: in one
// function with it, the compiler lays the loop out less well (bench/README.md
// has the figures).
ConvertResult ConvertFromRecord(DosInput *Input, DosOutput *Output, const char *GameName,
                                std::int64_t *Count) {
  std::int64_t Added = 0;
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, GameName);
  GameMatch Match = PrepareGameMatch(GameName);
  // Only a header changes the section, so the names are compared there only.
  bool InGame = IsGameSection(Match);
  while (!Output->Failed) {
    // Outside the requested game's sections only a header can change
    // anything; inside them a line that is not plain is read as a piece.
    if (InGame) {
      Added += ConvertPlainLines(Input, Output, &Head);
      if (Output->Failed)
        break;
    }
    if ((InGame ? ReadDosPiece(Input) : ReadDosHeaderSieved(Input, IsOtherGameHeader, &Match)) == 0)
      break;
    if (Input->Piece[0] == '[') {
      ParseLine(Input->Piece, GameName);
      InGame = IsGameSection(Match);
    } else if (ParseEntry(Input->Piece)) {
      Added += AddCheatLines(Output, &Head, Cheat);
    }
  }
  if (Added > 0)
    WriteDosText(Output, "\n", 1);
  *Count += Added;
  if (Input->Failed)
    return ConvertReadFailed;
  return Output->Failed ? ConvertWriteFailed : ConvertDone;
}

} // namespace

ConvertResult ConvertCheats(DosInput *Input, DosOutput *Output, const char *GameName,
                            std::int64_t *Count) {
  Cheat = CheatRecord{};
  return ConvertFromRecord(Input, Output, GameName, Count);
}
