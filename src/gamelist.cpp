#include "gamelist.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "cheatlist.h"

SectionKind ClassifySection(const char *Name) {
  // "[::" and a line end: the line end alone is no name either.
  if (Name[0] == '\0' || std::strcmp(Name, "\n") == 0)
    return SectionEmpty;
  if (std::strchr(Name, '\n'))
    return SectionNoColon;
  for (const char *At = Name; *At != '\0'; At++)
    if (IsCapital(*At))
      return SectionCapitals;
  return SectionSelectable;
}

namespace {

ListResult ReadGames(DosInput *Input, GameList *List) {
  std::unordered_set<std::string> Seen;
  // Every raw line feed is a decoded one and ends a piece, so the pieces
  // that end in one count the lines before the current piece.
  std::int64_t Line = 1;
  for (std::size_t Length; (Length = ReadDosPiece(Input)) > 0;) {
    const char *Piece = Input->Piece;
    if (Piece[0] == '[') {
      // The converter's own header rule, so that the two cannot disagree.
      ParseHeader(Piece);
      SectionKind Kind = ClassifySection(Cheat.Game);
      if (Kind == SectionCapitals)
        List->Capitals.push_back({Cheat.Game, Line});
      else if (Kind == SectionSelectable && Seen.insert(Cheat.Game).second)
        List->Names.emplace_back(Cheat.Game);
    }
    if (Piece[Length - 1] == '\n')
      Line++;
  }
  return Input->Failed ? ListReadFailed : ListDone;
}

} // namespace

ListResult ListGames(DosInput *Input, GameList *List) {
  try {
    return ReadGames(Input, List);
  } catch (const std::bad_alloc &) {
    return ListNoMemory;
  }
}
