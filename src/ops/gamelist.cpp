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

ListStart ReadListStart(const char *Piece, std::size_t Length, std::string *Name) {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Piece);
  if (Length >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE)
    return StartUtf16;
  if (Length >= 2 && Bytes[0] == 0xFE && Bytes[1] == 0xFF)
    return StartUtf16Big;
  if (Length < 3 || Bytes[0] != 0xEF || Bytes[1] != 0xBB || Bytes[2] != 0xBF)
    return StartPlain;
  if (Length > 3 && Piece[3] == '[') {
    const char *At = Piece + 4;
    while (*At == ':')
      At++;
    Name->assign(At, std::strcspn(At, ":"));
  }
  return StartMarked;
}

bool IsSpacedName(const char *Name) {
  std::size_t Length = std::strlen(Name);
  return Length > 0 && (IsBlank(Name[0]) || IsBlank(Name[Length - 1]));
}

namespace {

ListResult ReadGames(DosInput *Input, GameList *List) {
  std::unordered_set<std::string> Seen;
  // Every raw line feed is a decoded one and ends a piece, so the pieces
  // that end in one count the lines before the current piece.
  std::int64_t Line = 1;
  bool First = true;
  for (std::size_t Length; (Length = ReadDosPiece(Input)) > 0;) {
    const char *Piece = Input->Piece;
    if (First) {
      First = false;
      std::string Name;
      List->Start = ReadListStart(Piece, Length, &Name);
      if (List->Start == StartMarked && ClassifySection(Name.c_str()) == SectionSelectable)
        List->HiddenName = Name;
    }
    if (Piece[0] == '[') {
      // The converter's own header rule, so that the two cannot disagree.
      ParseHeader(Piece);
      SectionKind Kind = ClassifySection(Cheat.Game);
      if (Kind == SectionCapitals)
        List->Capitals.push_back({Cheat.Game, Line});
      else if (Kind == SectionNoColon)
        List->NoColon.push_back({Cheat.Game, Line, Piece[1] == ':'});
      else if (Kind == SectionSelectable && Seen.insert(Cheat.Game).second)
        List->Names.emplace_back(Cheat.Game);
      if (Kind == SectionSelectable && IsSpacedName(Cheat.Game))
        List->Spaced.push_back({Cheat.Game, Line});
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
