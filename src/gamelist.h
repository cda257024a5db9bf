#ifndef CHEATLINES_GAMELIST_H
#define CHEATLINES_GAMELIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "dosread.h"

// A section that no game name can select because its name has a letter A to
// Z (a game name is lowered before it is matched): its name and the line its
// header starts on, counted from 1.
struct CapitalSection {
  std::string Name;
  std::int64_t Line;
};

// What ListGames found in a cheat list.
struct GameList {
  // Every name that some game name selects, once each, in the order of
  // first appearance: the name itself is that game name.
  std::vector<std::string> Names;
  // Every section left out for its capitals, in file order, repeats included.
  std::vector<CapitalSection> Capitals;
};

// Results of ListGames.
enum ListResult : int {
  ListDone = 0,
  ListReadFailed = 1, // a read failed; the list is incomplete
};

// Reads every piece of Input and adds to *List the sections' names as the
// converter reads the headers (ParseLine, then Cheat.Game). Leaves out the
// names that no game name can select: an empty name, a name that holds a line
// feed (a header without a colon after its name), and a name with a capital
// letter, which also goes to List->Capitals. Cheat.Game starts and ends
// empty; no other field of Cheat changes. Returns ListDone, or
// ListReadFailed when a read failed; List then holds what came before.
ListResult ListGames(DosInput *Input, GameList *List);

#endif
