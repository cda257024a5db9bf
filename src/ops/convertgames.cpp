#include "convertgames.h"

#include <new>

#include "cheatlist.h"
#include "gametable.h"

namespace {

// The games of the plan by name: each bucket holds a game's index + 1, by
// the name's hash (the checker's, HashName), in open addressing, so that a
// list with a game in every section costs a probe at each header (a
// node-based map missed the cache twice there).
struct GameIndex {
  std::vector<std::uint32_t> Buckets;
};

// The bucket of Name: its game's, or the empty one where it would go.
std::uint32_t *FindBucket(GameIndex *Index, const GamesPlan &Plan, const char *Name) {
  std::size_t Mask = Index->Buckets.size() - 1;
  for (std::size_t At = static_cast<std::size_t>(HashName(Name)) & Mask;; At = (At + 1) & Mask) {
    std::uint32_t &Bucket = Index->Buckets[At];
    if (Bucket == 0 || Plan.Games[Bucket - 1].Name == Name)
      return &Bucket;
  }
}

// The index of the game Name; a new one, with Add, is added to the plan.
// NoSection for a new one without Add. May throw std::bad_alloc.
std::uint32_t FindGame(GameIndex *Index, GamesPlan *Plan, const char *Name, bool Add) {
  if (2 * (Plan->Games.size() + 1) > Index->Buckets.size()) {
    Index->Buckets.assign(Index->Buckets.empty() ? 1024 : 4 * Index->Buckets.size(), 0);
    for (std::size_t Game = 0; Game < Plan->Games.size(); Game++)
      *FindBucket(Index, *Plan, Plan->Games[Game].Name.c_str()) =
          static_cast<std::uint32_t>(Game + 1);
  }
  std::uint32_t *Bucket = FindBucket(Index, *Plan, Name);
  if (*Bucket != 0)
    return *Bucket - 1;
  if (!Add)
    return NoSection;
  Plan->Games.push_back({Name, NoSection, NoSection});
  *Bucket = static_cast<std::uint32_t>(Plan->Games.size());
  return *Bucket - 1;
}

// The sections of every game, or of those already in the plan alone, as the
// headers of Input begin and end them; with All a new game gets the next
// index.
void FindSections(DosInput *Input, GamesPlan *Plan, GameIndex *Index, bool All) {
  // The section whose end is the next header, if it is kept.
  std::uint32_t Open = NoSection;
  std::uint32_t OpenGame = NoSection;
  while (ReadDosHeaderSieved(Input, nullptr, nullptr) > 0) {
    std::uint64_t At = DosPieceOffset(Input);
    ParseHeader(Input->Piece);
    std::uint32_t Game = NoSection;
    if (ClassifySection(Cheat.Game) == SectionSelectable)
      Game = FindGame(Index, Plan, Cheat.Game, All);
    if (Open != NoSection && Game == OpenGame)
      continue;
    if (Open != NoSection)
      Plan->Sections[Open].To = At;
    Open = NoSection;
    OpenGame = Game;
    if (Game == NoSection)
      continue;
    Open = static_cast<std::uint32_t>(Plan->Sections.size());
    Plan->Sections.push_back({At, DosFileEnd, NoSection});
    PlannedGame &Planned = Plan->Games[Game];
    if (Planned.Last != NoSection)
      Plan->Sections[Planned.Last].Next = Open;
    else
      Planned.First = Open;
    Planned.Last = Open;
  }
  if (Open != NoSection)
    Plan->Sections[Open].To = DosInputOffset(Input);
}

ListResult BuildPlan(DosInput *Input, const std::vector<std::string> &Names, GamesPlan *Plan) {
  GameIndex Index;
  for (const std::string &Name : Names)
    Plan->Order.push_back(FindGame(&Index, Plan, Name.c_str(), true));
  if (Plan->Games.size() == 1) {
    // From the game's first header on, the list is read as one run reads it.
    if (FindGameSection(Input, Plan->Games[0].Name.c_str())) {
      Plan->Sections.push_back({DosPieceOffset(Input), DosFileEnd, NoSection});
      Plan->Games[0].First = Plan->Games[0].Last = 0;
    }
  } else {
    FindSections(Input, Plan, &Index, Names.empty());
    if (Names.empty())
      for (std::uint32_t Game = 0; Game < Plan->Games.size(); Game++)
        Plan->Order.push_back(Game);
  }
  Plan->Figures.assign(Plan->Order.size(), ConvertFigures{0, 0});
  return Input->Failed ? ListReadFailed : ListDone;
}

// Where the second pass is: the conversion, the next section of its game,
// and how far the sections that follow on from the last one read reach.
struct Walk {
  const GamesPlan *Plan;
  std::size_t Turn;
  std::uint32_t Section;
  std::uint64_t ReadTo;
};

// The section read after Section of the conversion Turn, or NoSection after
// the last; *Turn moves on to its conversion.
std::uint32_t FollowingSection(const GamesPlan &Plan, std::size_t *Turn, std::uint32_t Section) {
  if (Plan.Sections[Section].Next != NoSection)
    return Plan.Sections[Section].Next;
  while (++*Turn < Plan.Order.size())
    if (Plan.Games[Plan.Order[*Turn]].First != NoSection)
      return Plan.Games[Plan.Order[*Turn]].First;
  return NoSection;
}

bool NextSection(void *Context, DosInput *Input) {
  auto *At = static_cast<Walk *>(Context);
  if (At->Section == NoSection)
    return false;
  const GamesPlan &Plan = *At->Plan;
  const GameSection &Section = Plan.Sections[At->Section];
  // A section that does not follow on from the last one read starts a run
  // of its own: the reads then reach as far as the sections that follow on
  // from it, one after the other, and no further.
  if (Section.From != Input->Stop || Section.From >= At->ReadTo) {
    std::size_t Turn = At->Turn;
    std::uint32_t Last = At->Section;
    for (std::uint32_t Next = FollowingSection(Plan, &Turn, Last);
         Next != NoSection && Plan.Sections[Next].From == Plan.Sections[Last].To;
         Next = FollowingSection(Plan, &Turn, Last))
      Last = Next;
    At->ReadTo = Plan.Sections[Last].To;
  }
  At->Section = Section.Next;
  return DosStartStretch(Input, Section.From, Section.To, At->ReadTo) == 0;
}

} // namespace

ListResult PlanGames(DosInput *Input, const std::vector<std::string> &Names, GamesPlan *Plan) {
  try {
    return BuildPlan(Input, Names, Plan);
  } catch (const std::bad_alloc &) {
    return ListNoMemory;
  }
}

ConvertResult ConvertGames(DosInput *Input, DosOutput *Output, GamesPlan *Plan) {
  Walk At{Plan, 0, NoSection, 0};
  for (std::size_t Turn = 0; Turn < Plan->Order.size(); Turn++) {
    const PlannedGame &Game = Plan->Games[Plan->Order[Turn]];
    At.Turn = Turn;
    At.Section = Game.First;
    ConvertResult Result =
        ConvertStretches(Input, Output, Game.Name.c_str(), NextSection, &At, &Plan->Figures[Turn]);
    if (Result != ConvertDone)
      return Result;
  }
  return ConvertDone;
}
