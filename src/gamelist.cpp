#include "gamelist.h"

#include <algorithm>
#include <unordered_set>

#include "cheatlist.h"

namespace {

bool HasCapital(const std::string &Name) {
  return std::ranges::any_of(Name, [](char C) { return C >= 'A' && C <= 'Z'; });
}

} // namespace

ListResult ListGames(DosInput *Input, GameList *List) {
  std::unordered_set<std::string> Seen(List->Names.begin(), List->Names.end());
  // Every raw line feed is a decoded one and ends a piece, so the pieces
  // that end in one count the lines before the current piece.
  std::int64_t Line = 1;
  Cheat.Game[0] = '\0';
  for (std::size_t Length; (Length = ReadDosPiece(Input)) > 0;) {
    const char *Piece = Input->Piece;
    if (Piece[0] == '[') {
      // The converter's own header rule, so that the two cannot disagree; a
      // header never takes an entry, whatever the game name.
      ParseLine(Piece, "");
      std::string Name(Cheat.Game);
      if (!Name.empty() && Name.find('\n') == std::string::npos) {
        if (HasCapital(Name))
          List->Capitals.push_back({Name, Line});
        else if (Seen.insert(Name).second)
          List->Names.push_back(Name);
      }
    }
    if (Piece[Length - 1] == '\n')
      Line++;
  }
  Cheat.Game[0] = '\0';
  return Input->Failed ? ListReadFailed : ListDone;
}
