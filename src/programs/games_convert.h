#ifndef CHEATLINES_GAMES_CONVERT_H
#define CHEATLINES_GAMES_CONVERT_H

#include <vector>

// cheatlines-games --convert CheatFileIn CheatFileOut [GameName...], with
// Arguments the words after the options: appends to CheatFileOut, in one run
// and all or nothing, what cheatlines appends for each game that the list
// names (no GameName) or for each GameName, in that order, and prints each
// game's entries, code lines and name. Returns the exit status; StatusSyntax
// without a word printed when the words do not make such a run.
int ConvertListGames(const std::vector<const char *> &Arguments);

#endif
