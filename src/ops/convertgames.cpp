#include "convertgames.h"

#include <new>
#include <unordered_map>

#include "cheatlist.h"

namespace {

// The sections of every game, or of Wanted's alone, as the headers of Input
// begin and end them; a new game, with all, gets the next index.
void FindSections(DosInput *Input, GamesPlan *Plan,
                  std::unordered_map<std::string, std::uint32_t> *Index, bool All) {
  // The section whose end is the next header, if it is kept.
  std::uint32_t Open = NoSection;
  std::uint32_t OpenGame = NoSection;
  std::string Name;
  while (ReadDosHeaderSieved(Input, nullptr, nullptr) > 0) {
    std::uint64_t At = DosPieceOffset(Input);
    ParseHeader(Input->Piece);
    std::uint32_t Game = NoSection;
    if (ClassifySection(Cheat.Game) == SectionSelectable) {
      Name.assign(Cheat.Game);
      auto Found = Index->find(Name);
      if (Found != Index->end()) {
        Game = Found->second;
      } else if (All) {
        Game = static_cast<std::uint32_t>(Plan->Games.size());
        Plan->Games.push_back({Name, NoSection, NoSection});
        Index->emplace(Name, Game);
      }
    }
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
  std::unordered_map<std::string, std::uint32_t> Index;
  for (const std::string &Name : Names) {
    auto Found = Index.find(Name);
    std::uint32_t Game = static_cast<std::uint32_t>(Plan->Games.size());
    if (Found == Index.end()) {
      Index.emplace(Name, Game);
      Plan->Games.push_back({Name, NoSection, NoSection});
    } else {
      Game = Found->second;
    }
    Plan->Order.push_back(Game);
  }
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
    ConvertResult Result = ConvertStretches(Input, Output, Game.Name.c_str(), NextSection, &At,
                                            &Plan->Figures[Turn]);
    if (Result != ConvertDone)
      return Result;
  }
  return ConvertDone;
}
