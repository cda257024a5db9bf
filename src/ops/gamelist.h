#ifndef CHEATLINES_GAMELIST_H
#define CHEATLINES_GAMELIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosread.h"

// What a section's name, as ParseHeader stores it, lets a game name do.
enum SectionKind : int {
  SectionSelectable = 0, // the name itself is the game name that selects it
  SectionEmpty = 1,      // an empty name: a header of '[' and colons only
  SectionNoColon = 2,    // a line feed in it: no colon after the name
  SectionCapitals = 3,   // a letter A to Z: a game name is lowered first
};

// Classifies Name, a section's name; one that is empty or holds a line feed
// is told so before its letters are looked at.
SectionKind ClassifySection(const char *Name);

// What the first bytes of a list make of its first line.
enum ListStart : int {
  StartPlain = 0,   // no mark: the line is read as it looks
  StartMarked = 1,  // a UTF-8 byte-order mark (EF BB BF), which is read as text
  StartUtf16 = 2,   // the UTF-16 byte-order mark FF FE (little-endian)
  StartUtf16Big = 3 // the UTF-16 byte-order mark FE FF (big-endian)
};

// Tells the start of a list from its first piece, Piece[0, Length); with
// StartMarked and a '[' after the mark, *Name gets the name that the header
// would have had without it (ParseHeader's rule), else it is left empty.
ListStart ReadListStart(const char *Piece, std::size_t Length, std::string *Name);

// The white space that a line or a name may begin or end with, which the
// checker and the lister tell: a CR too, which a CR CR LF leaves in the text.
inline bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\r';
}

// Whether Name, a selectable section's name, begins or ends with white space
// (IsBlank), which the game name must then hold.
bool IsSpacedName(const char *Name);

// A section that no game name can select because its name has a letter A to
// Z (a game name is lowered before it is matched): its name and the line its
// header starts on, counted from 1.
struct CapitalSection {
  std::string Name;
  std::int64_t Line;
  bool ColonsSkipped = false; // in List.NoColon: colons right after the '[' were skipped
};

// What ListGames found in a cheat list.
struct GameList {
  // Every name that some game name selects, once each, in the order of
  // first appearance: the name itself is that game name.
  std::vector<std::string> Names;
  // Every section left out for its capitals, in file order, repeats included.
  std::vector<CapitalSection> Capitals;
  // Every section whose name begins or ends with white space (IsSpacedName),
  // in file order, repeats included: listed, but a name typed without the
  // space does not select it.
  std::vector<CapitalSection> Spaced;
  // Every section without a colon after its name (SectionNoColon), in file
  // order, repeats included: no game name selects it.
  std::vector<CapitalSection> NoColon;
  // The list's start; with StartMarked, HiddenName is the name of the header
  // that the mark hides when that one would be selectable, else empty.
  ListStart Start = StartPlain;
  std::string HiddenName;
};

// Results of ListGames.
enum ListResult : int {
  ListDone = 0,
  ListReadFailed = 1, // a read failed; the list is incomplete
  ListNoMemory = 2,   // memory for what the reading holds could not be had
};

// Reads every piece of Input and fills *List, which starts empty, with the
// sections' names as the converter reads the headers (ParseHeader): those of
// SectionSelectable, those of SectionCapitals in List->Capitals and those of
// SectionNoColon in List->NoColon. Only the
// headers count, so the list is read from the empty section on whatever
// Cheat.Game held; Cheat.Game is left with the last header's name, and no
// other field of Cheat changes. Returns ListDone, or ListReadFailed when a
// read failed, or ListNoMemory when the names could not be kept; List then
// holds what came before.
ListResult ListGames(DosInput *Input, GameList *List);

#endif
