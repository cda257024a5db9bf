/*
 * Makes up cheat lists in memory buffers, line by line, from short word tables and a seeded
 * generator, and writes them to a C stream. Text helpers append at a pointer and return the new
 * end, without a closing NUL, so calls chain until the line is written out. One ListWriter carries
 * the stream, the byte count that ends the generating loops and the random state. Each pick
 * advances that state, so adding, dropping or reordering a pick changes all the bytes that follow
 * for the same seed.
 */
#include "listgen.h"

#include <cmath>
#include <cstring>

namespace {

struct ListWriter {
  std::FILE *Out;
  std::uint64_t Written;
  std::uint64_t Random;
  std::size_t LineBytes; // entry lines drawn out to this length; 0: as they come
};

constexpr const char *Keys[] = {"Lives", "Energy", "Time",  "Ammo",   "Score", "Level",
                                "Power", "Bombs",  "Money", "Weapon", "Keys",  "Shield"};
constexpr const char *Leads[] = {"Infinite", "Max",   "Unlimited", "Stop",  "Full",
                                 "Always",   "Start", "Have",      "Never", "Select"};
// A word of more than 11 letters could overrun the length that MakeEntry draws a line out to. No
// text here may hold a colon, which would split the field.
constexpr const char *Words[] = {"lives", "energy", "time",  "ammo",    "on",  "level", "player",
                                 "one",   "two",    "all",   "weapons", "the", "boss",  "timer",
                                 "score", "keys",   "bombs", "power",   "at",  "stage", "credits"};
constexpr const char *Titles[] = {"Space", "Attack", "Moon", "Rally",  "Dungeon", "Quest",
                                  "Super", "Force",  "II",   "Deluxe", "Night",   "Racer"};
constexpr const char *Extras[] = {"Use at start", "Press start first", "Needs a restart",
                                  "Player 2 only", "Set then disable"};

// splitmix64: the standard distributions differ between libraries, this does not.
std::uint64_t NextRandom(ListWriter *Writer) {
  std::uint64_t Z = (Writer->Random += 0x9E3779B97F4A7C15u);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
  return Z ^ (Z >> 31);
}

// Count must not be 0. Takes one draw, as does PickChance, whatever the outcome.
unsigned PickBelow(ListWriter *Writer, unsigned Count) {
  return static_cast<unsigned>(NextRandom(Writer) % Count);
}

bool PickChance(ListWriter *Writer, unsigned Percent) {
  return PickBelow(Writer, 100) < Percent;
}

template <std::size_t N> const char *PickWord(ListWriter *Writer, const char *const (&List)[N]) {
  return List[PickBelow(Writer, N)];
}

char *PutText(char *At, const char *Text) {
  std::size_t Length = std::strlen(Text);
  std::memcpy(At, Text, Length);
  return At + Length;
}

// Exactly Digits hexadecimal digits, leading zeroes included.
char *PutHex(char *At, std::uint64_t Value, unsigned Digits, bool Lower) {
  const char *Hex = Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  // Goes from the highest wanted digit down and drops what lies above: 0x1F in 3 digits gives 01F,
  // 0x12AB in 2 gives AB.
  for (unsigned Place = Digits; Place-- > 0;)
    *At++ = Hex[(Value >> (4 * Place)) & 0xF];
  return At;
}

// Draws the width before the value, in that order on every compiler.
char *PutRandomHex(ListWriter *Writer, char *At, unsigned MinDigits, unsigned MaxDigits,
                   bool Lower) {
  unsigned Digits = MinDigits + PickBelow(Writer, MaxDigits - MinDigits + 1);
  return PutHex(At, NextRandom(Writer), Digits, Lower);
}

void PutBytes(ListWriter *Writer, const char *Bytes, std::size_t Length) {
  std::fwrite(Bytes, 1, Length, Writer->Out);
  // Counted even when fwrite fails, so the loops that wait for Size still end; cheatgen asks
  // ferror afterwards.
  Writer->Written += Length;
}

void EndLine(ListWriter *Writer, char *Line, char *At) {
  At = PutText(At, "\r\n");
  PutBytes(Writer, Line, static_cast<std::size_t>(At - Line));
}

void PutSectionName(ListWriter *Writer, char *Name, const char *Game, bool Mine) {
  if (Mine) {
    std::strcpy(Name, Game);
    return;
  }
  // Draws again when the made-up name happens to be Game, since such a section would add to the
  // requested share.
  do {
    unsigned Length = 3 + PickBelow(Writer, 6);
    for (unsigned Place = 0; Place < Length; Place++) {
      // The first character is a letter, later ones may be digits: pick 26 gives 0, pick 35 gives
      // 9.
      unsigned Pick = PickBelow(Writer, Place == 0 ? 26 : 36);
      Name[Place] = static_cast<char>(Pick < 26 ? 'a' + Pick : '0' + Pick - 26);
    }
    Name[Length] = '\0';
  } while (std::strcmp(Name, Game) == 0);
}

// Room for an entry as it comes, and for one drawn out to the longest line.
char EntryLine[MaxGeneratedLine + 256];

// Composes one entry, without its line end, in EntryLine; returns its end.
char *MakeEntry(ListWriter *Writer) {
  char *Line = EntryLine;
  unsigned Bytes = 1;
  // Of 20 picks, 12 give one byte, 4 give two, 1 gives three and 3 give four.
  if (unsigned Pick = PickBelow(Writer, 20); Pick >= 12)
    Bytes = Pick < 16 ? 2 : Pick < 17 ? 3 : 4;
  // The low two bits hold the byte count less one, and the value below gets at most two digits per
  // byte. Two bytes with 0x10 set make 0x11, written as 11 or, with the occasional leading zero,
  // 011.
  std::uint32_t Flags = Bytes - 1;
  if (PickChance(Writer, 25))
    Flags |= 0x04;
  if (PickChance(Writer, 15))
    Flags |= 0x08;
  if (PickChance(Writer, 8))
    Flags |= 0x10;
  bool Lower = PickChance(Writer, 10);

  char *At = PutText(Line, PickWord(Writer, Keys));
  *At++ = '=';
  At = PutRandomHex(Writer, At, 4, 8, Lower);
  *At++ = ':';
  At = PutRandomHex(Writer, At, 1, 2 * Bytes, Lower);
  *At++ = ':';
  At = PickChance(Writer, 70) ? PutText(At, "00") : PutRandomHex(Writer, At, 2, 2, Lower);
  *At++ = ':';
  At = PutHex(At, Flags, (Flags > 0xF ? 2 : 1) + (PickChance(Writer, 20) ? 1 : 0), Lower);
  *At++ = ':';
  At = PutText(At, PickWord(Writer, Leads));
  for (unsigned Word = 1 + PickBelow(Writer, 4); Word > 0; Word--) {
    *At++ = ' ';
    At = PutText(At, PickWord(Writer, Words));
  }
  // The description grows by whole words, then by letters to the length.
  if (Writer->LineBytes > 0) {
    std::size_t Text = Writer->LineBytes - 2;
    // A space and the longest word take 8 bytes, so a step that starts more than 12 short cannot
    // pass Text. For LineBytes 100, Text is 98: words are added while the line is under 86 bytes,
    // letters fill it to 98, and CR LF makes 100.
    while (static_cast<std::size_t>(At - Line) + 12 < Text) {
      *At++ = ' ';
      At = PutText(At, PickWord(Writer, Words));
    }
    while (static_cast<std::size_t>(At - Line) < Text)
      *At++ = 's';
  }
  if (PickChance(Writer, 15)) {
    *At++ = ':';
    At = PutText(At, PickWord(Writer, Extras));
  }
  return At;
}

void PutEntry(ListWriter *Writer) {
  EndLine(Writer, EntryLine, MakeEntry(Writer));
}

void PutSection(ListWriter *Writer, const char *Game, bool Mine) {
  char Line[256];
  char *At;
  if (PickChance(Writer, 5)) {
    At = PutText(Line, "# ---- ");
    At = PutText(At, PickWord(Writer, Titles));
    EndLine(Writer, Line, PutText(At, " games ----"));
  }
  At = PutText(Line, "[");
  PutSectionName(Writer, At, Game, Mine);
  // PutSectionName ends the name with a NUL, which the colon then overwrites.
  At += std::strlen(At);
  *At++ = ':';
  At = PutText(At, PickWord(Writer, Titles));
  for (unsigned Word = PickBelow(Writer, 3); Word > 0; Word--) {
    *At++ = ' ';
    At = PutText(At, PickWord(Writer, Titles));
  }
  EndLine(Writer, Line, PutText(At, "]"));
  for (unsigned Entry = 5 + PickBelow(Writer, 36); Entry > 0; Entry--) {
    if (PickChance(Writer, 3))
      EndLine(Writer, Line, PutText(Line, "# works on the second release only"));
    PutEntry(Writer);
  }
  // An empty text: only CR LF is written, the blank line that closes the section.
  EndLine(Writer, Line, Line);
}

} // namespace

std::uint64_t GenerateCheatList(std::FILE *Out, std::uint64_t Size, const char *Game, double Share,
                                std::uint64_t Seed, std::size_t LineBytes) {
  // The cap keeps drawn-out entries within EntryLine.
  ListWriter Writer{Out, 0, Seed, LineBytes < MaxGeneratedLine ? LineBytes : MaxGeneratedLine};
  char Line[128];
  EndLine(&Writer, Line, PutText(Line, "# Cheat list made up for benchmarks."));
  EndLine(&Writer, Line, PutText(Line, "# Key=Address:Value:AltValue:Flags:Description[:Extra]"));
  EndLine(&Writer, Line, Line);
  // The requested game's sections are spread evenly: section N is one when
  // the running share steps past a whole number.
  for (std::uint64_t Section = 0; Writer.Written < Size; Section++) {
    // With Share 0.25, section 3 goes from floor(0.75) = 0 to floor(1.0) = 1 and is the game's, as
    // are 7 and 11. Share 0 never steps, Share 1 steps every time. Size is checked between
    // sections, so the last one is always whole.
    double Before = std::floor(static_cast<double>(Section) * Share);
    double After = std::floor(static_cast<double>(Section + 1) * Share);
    PutSection(&Writer, Game, After > Before);
  }
  return Writer.Written;
}

std::uint64_t GenerateFlatText(std::FILE *Out, std::uint64_t Size, std::uint64_t Seed) {
  ListWriter Writer{Out, 0, Seed, 0};
  while (Writer.Written < Size) {
    // MakeEntry leaves off the line end, so a space can take its place; the last entry gets one
    // too.
    char *At = MakeEntry(&Writer);
    *At++ = ' ';
    PutBytes(&Writer, EntryLine, static_cast<std::size_t>(At - EntryLine));
  }
  return Writer.Written;
}
