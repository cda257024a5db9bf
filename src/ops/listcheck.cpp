#include "listcheck.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "checker.h"
#include "codeformat.h"
#include "findings.h"
#include "gametable.h"
#include "kernels.h"
#include "lineclass.h"

// A run's offsets in its block, the line in front included, fit in 32 bits.
static_assert(2 * std::uint64_t{CheckBlockSize} + DosInputPad <= UINT32_MAX,
              "a block's offsets fit a run's");

// How CheckList reads a list: the bytes of its blocks, and the classification
// of their lines (ClassifyBlock). In an object of their own (checkreading.cpp),
// so that the tests link theirs in its place: small blocks, whose edges
// lines cross, and every line read as a piece, the reference that the
// classification is held to.
std::size_t CheckReadingBlock();
void ClassifyCheckedBlock(CheckDepth Depth, const DosBlock &Block, BlockRuns *Work);

namespace {

// Keeps the numbers of the section being left.
void LeaveSection(Checker *C) {
  if (C->Section == InGame) {
    GameState &Old = C->Table.States[C->Game];
    for (int Field = 0; Field < 4; Field++)
      Old.Numbers[Field] = *RecordNumber(Field);
    Old.Set = C->Set;
  }
}

// Keeps the numbers of the section being left and takes those of the one
// entered, so that Cheat always holds what a run for the current game holds.
void EnterSection(Checker *C, SectionState Section, std::size_t Game) {
  LeaveSection(C);
  C->Section = Section;
  C->Game = Game;
  if (Section == InGame) {
    const GameState &New = C->Table.States[Game];
    for (int Field = 0; Field < 4; Field++)
      *RecordNumber(Field) = New.Numbers[Field];
    C->Set = New.Set;
  }
}

void EnterHeader(Checker *C, const char *Piece) {
  ParseHeader(Piece);
  std::string_view Name(Cheat.Game);
  switch (ClassifySection(Cheat.Game)) {
  case SectionSelectable:
    if (IsSpacedName(Cheat.Game))
      Tell(C, FindSpacedSection, SpacedSectionMessage(std::string(Name)));
    EnterSection(C, InGame, FindGame(&C->Table, Name, HashName(Name)));
    return;
  case SectionCapitals:
    Tell(C, FindCapitalSection, CapitalSectionMessage(std::string(Name)));
    break;
  case SectionNoColon:
    Tell(C, FindNoColonSection, NoColonSectionMessage(std::string(Name), Piece[1] == ':'));
    break;
  case SectionEmpty:
    Tell(C, FindEmptySection, "section header without a name: no game name can select it");
    break;
  }
  EnterSection(C, InUnselectable, 0);
}

void CountEntry(Checker *C) {
  GameCount &Game = (*C->Table.Games)[C->Game];
  Game.Entries++;
  Game.Lines += (Cheat.Flags & FlagByteCount) + 1;
}

// One piece as the converter reads it, from Raw[0, RawLength), with the
// findings of its line.
void CheckPiece(Checker *C, const char *Piece, std::size_t Length, const char *Raw,
                std::size_t RawLength) {
  bool Everything = C->Depth == CheckEverything;
  bool Ends = Piece[Length - 1] == '\n';
  C->PieceOfLine = C->LineOpen ? C->PieceOfLine + 1 : 1;
  C->Column = C->PieceOfLine > 1 ? static_cast<std::int64_t>(C->LineRaw + 1) : 0;
  C->Raw = Raw;
  C->RawLength = RawLength;
  if (C->Piece == 0)
    TellListStart(C, Piece, Length);
  bool Long = Everything && (C->LineOpen || !Ends);
  if (Long)
    TellLongLine(C, Length, Ends);
  if (Everything)
    TellNul(C, Piece, Length);
  char First = Piece[0];
  if (First == '[') {
    if (Long)
      TellLongPiece(C, Piece, Length, Ends, false);
    EnterHeader(C, Piece);
  } else if (First != '\0' && First != '\n' && First != '#') {
    if (Everything)
      TellIndentedHeader(C, Piece);
    bool Taken = false;
    if (C->Section == InGame) {
      Taken = ParseEntry(Piece);
      if (Taken)
        CountEntry(C);
    }
    if (Long)
      TellLongPiece(C, Piece, Length, Ends, Taken);
    if (C->Section == InGame && Everything)
      InspectEntry(C, Piece, !Ends && Length == MaxPiece);
    else if (C->Section == BeforeSections && Everything)
      Tell(C, FindEntryBeforeSection, "entry before the first section: no game name can select it");
  } else if (Long) {
    TellLongPiece(C, Piece, Length, Ends, false);
  }
  if (Everything)
    TellCarriageReturns(C, Piece, Length);
  if (Ends) {
    C->Line++;
    C->LongTold = false;
    C->LineRaw = 0;
  } else {
    C->LineRaw += RawLength;
  }
  C->LineOpen = !Ends;
  C->Piece++;
}

// Reads the pieces of Block that begin in Block.Raw[*At, To), To being a
// line's end or the block's Own; *At gets where the next piece begins.
void CheckPieces(Checker *C, const DosBlock &Block, std::size_t *At, std::size_t To) {
  std::size_t Pos = *At;
  while (Pos < To) {
    // The bytes up to the block's end hold a line feed, MaxPieceRaw bytes
    // or the rest of the file: enough for any piece that begins here.
    std::size_t Length = 0;
    bool CtrlZ = false;
    const char *Raw = Block.Raw + Pos;
    std::size_t Used = TakeDosPiece(Raw, Block.Length - Pos, C->Text, &Length, &CtrlZ);
    Pos += Used;
    if (Length > 0)
      CheckPiece(C, C->Text, Length, Raw, Used);
    if (CtrlZ) {
      C->Ended = true;
      C->EndedAt = Block.Offset + Pos;
      break;
    }
    if (Length == 0)
      break;
  }
  *At = Pos;
}

// The headers this many runs ahead have their slot prefetched, and half as
// many ahead their game: the table's lines miss the cache at every header
// of a list of many games.
constexpr std::size_t PrefetchAhead = 32;

// Follows the runs of one block in order, with what the reading holds.
DosBlockNext CheckRuns(Checker *C, const DosBlock &Block) {
  const std::vector<LineRun> &Runs = C->Classified.Runs;
  const std::string &Names = C->Classified.Names;
  bool Everything = C->Depth == CheckEverything;
  std::size_t At = C->Resume;
  for (std::size_t Index = 0; Index < Runs.size() && !C->Ended; Index++) {
    const LineRun &Run = Runs[Index];
    if (Index + PrefetchAhead < Runs.size() && Runs[Index + PrefetchAhead].Kind == RunHeader)
      PrefetchBucket(C->Table, Runs[Index + PrefetchAhead].Hash);
    if (Index + PrefetchAhead / 2 < Runs.size() &&
        Runs[Index + PrefetchAhead / 2].Kind == RunHeader)
      PrefetchGame(C->Table, Runs[Index + PrefetchAhead / 2].Hash);
    switch (Run.Kind) {
    case RunPieces:
      CheckPieces(C, Block, &At, Run.To);
      break;
    case RunHeader: {
      std::string_view Name(Names.data() + Run.NameAt, Run.NameLength);
      EnterSection(C, InGame, FindGame(&C->Table, Name, Run.Hash));
      C->Line++;
      C->Piece++;
      At = Run.To;
      break;
    }
    case RunPlain:
      if (C->Section == BeforeSections && Everything && Run.Entries > 0) {
        CheckPieces(C, Block, &At, Run.To);
        break;
      }
      if (C->Section == InGame) {
        GameCount &Game = (*C->Table.Games)[C->Game];
        Game.Entries += Run.Entries;
        Game.Lines += Run.CodeLines;
        for (int Field = 0; Field < 4; Field++)
          if ((Run.Written >> Field & 1) != 0)
            *RecordNumber(Field) = Run.Numbers[Field];
        if (Everything)
          C->Set |= Run.Written;
      }
      C->Line += Run.Lines;
      C->Piece += Run.Lines;
      At = Run.To;
      break;
    }
  }
  if (C->Ended)
    return Everything ? DosBlocksCountRest : DosBlocksStopped;
  // Where a line without a line feed in this block goes on in the next.
  C->Resume = At - Block.Own;
  return DosBlocksOn;
}

// Classifies the block's lines and follows its runs. Memory that cannot be
// had, for the runs, the game table, the findings' texts or what the sink
// does with them, stops the reading.
DosBlockNext CheckBlock(void *Context, const DosBlock &Block) {
  auto *C = static_cast<Checker *>(Context);
  try {
    ClassifyCheckedBlock(C->Depth, Block, &C->Classified);
    return CheckRuns(C, Block);
  } catch (const std::bad_alloc &) {
  }
  C->NoMemory = true;
  return DosBlocksStopped;
}

ListResult ReadAndCheck(Checker *C, DosInput *Input) {
  std::uint64_t Read = 0;
  DosBlocksResult Result = ReadDosBlocks(Input, CheckReadingBlock(), CheckBlock, C, &Read);
  if (Result == DosBlocksNotFresh)
    return ListReadFailed;
  if (Result != DosBlocksDone || C->NoMemory)
    return ListNoMemory;
  EnterSection(C, BeforeSections, 0);
  if (Input->Failed)
    return ListReadFailed;
  if (C->Depth == CheckEverything && C->Ended && Read > C->EndedAt)
    TellCtrlZ(C, Read - C->EndedAt);
  return ListDone;
}

} // namespace

ListResult CheckList(DosInput *Input, CheckDepth Depth, FindingSink Report, void *Context,
                     std::vector<GameCount> *Games) {
  try {
    auto C = std::make_unique<Checker>();
    C->Depth = Depth;
    C->Report = Report;
    C->Context = Context;
    C->Table.Games = Games;
    C->Section = BeforeSections;
    C->Line = 1;
    return ReadAndCheck(C.get(), Input);
  } catch (const std::bad_alloc &) {
    // Before the blocks or after them.
    Input->Ended = true;
    return ListNoMemory;
  }
}
