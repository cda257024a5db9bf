// cheatlines-games --count and --check on arbitrary bytes, the input being
// the list. Both depths must give the same figures; each game's figures must
// be what ConvertCheats writes for its name and the entries that ParseLine
// takes; a skip must be told exactly for the pieces of a selectable section
// that ParseEntry rejects, an entry before the first section for each entry
// piece there, and a number finding must name the value that the record
// holds after the entry, a value cut the number that the code lines write,
// a CR's join the description that the record holds, and a hidden header is
// never the section that the converter enters; flags that set bits above 0x1F are told exactly
// where the record then has them, a long line's first piece as converted
// with the length of the text that ParseEntry took, and a byte-order mark
// exactly where the list begins with one. Findings come in the order of their pieces, with
// their lines counted as the raw line feeds before them, and no message
// holds a control byte or runs past MaxFindingText. Lines that the reader skips, put in front,
// change no figure. Every reading, line by line as pieces or classified in blocks of any
// size, gives the same figures and findings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cheatlist.h"
#include "checkreading.h"
#include "codeline.h"
#include "convert.h"
#include "dosblocks.h"
#include "dosread.h"
#include "doswrite.h"
#include "fuzz_support.h"
#include "gamelist.h"
#include "listcheck.h"

namespace {

// The games whose conversion is checked against the figures, at most.
constexpr std::size_t MaxGamesConverted = 8;

constexpr std::uint64_t ShiftOneIn = 64;

// Large buffers: kept off the stack.
DosInput Input;
DosOutput Output;

struct Checked {
  std::vector<GameCount> Games;
  std::vector<ListFinding> Findings;
};

void KeepFinding(void *Context, const ListFinding &Finding) {
  static_cast<std::vector<ListFinding> *>(Context)->push_back(Finding);
}

Checked Check(const std::string &File, CheckDepth Depth,
              CheckReading Reading = ProgramsCheckReading()) {
  CheckReading Before = UseCheckReading(Reading);
  std::FILE *In = OpenMemoryStream(File.data(), File.size());
  AttachDosInputStream(&Input, In, File.size());
  Checked Result;
  Require(CheckList(&Input, Depth, KeepFinding, &Result.Findings, &Result.Games) == ListDone,
          "CheckList failed on a memory stream");
  std::fclose(In);
  UseCheckReading(Before);
  return Result;
}

std::int64_t ConvertedLines(const std::string &File, const std::string &Game) {
  std::FILE *In = OpenMemoryStream(File.data(), File.size());
  AttachDosInputStream(&Input, In, File.size());
  MemorySink Sink;
  OpenMemorySink(&Sink);
  AttachDosOutput(&Output, Sink.File);
  Cheat = CheatRecord{};
  std::int64_t Count = 0;
  Require(ConvertCheats(&Input, &Output, Game.c_str(), &Count) == ConvertDone,
          "ConvertCheats failed on memory streams");
  Require(FlushDosOutput(&Output) == 0, "FlushDosOutput failed");
  std::fclose(In);
  CloseMemorySink(&Sink);
  return Count;
}

bool SameFindings(const std::vector<ListFinding> &A, const std::vector<ListFinding> &B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t At = 0; At < A.size(); At++)
    if (A[At].Line != B[At].Line || A[At].Piece != B[At].Piece || A[At].Kind != B[At].Kind ||
        A[At].Field != B[At].Field || A[At].Value != B[At].Value || A[At].Message != B[At].Message)
      return false;
  return true;
}

bool SameFigures(const std::vector<GameCount> &A, const std::vector<GameCount> &B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t Game = 0; Game < A.size(); Game++)
    if (A[Game].Name != B[Game].Name || A[Game].Entries != B[Game].Entries ||
        A[Game].Lines != B[Game].Lines)
      return false;
  return true;
}

// The record's numbers of one game's run.
struct Numbers {
  std::uint32_t Field[4];
};

void CheckPieces(const std::string &File, const Checked &Full) {
  std::size_t Stop = 0;
  std::vector<ModelPiece> Pieces = CutModelPieces(File.data(), File.size(), &Stop);
  std::map<std::string, Numbers> Records;
  std::map<std::string, std::int64_t> Entries;
  std::size_t Next = 0; // the first finding not yet matched to its piece
  bool Started = false; // a header came
  SectionKind Section = SectionEmpty;
  std::string Game;
  std::int64_t Line = 1;
  for (std::size_t Index = 0; Index < Pieces.size(); Index++) {
    const std::string &Text = Pieces[Index].Text;
    const auto Piece = static_cast<std::int64_t>(Index);
    std::vector<const ListFinding *> Mine;
    for (; Next < Full.Findings.size() && Full.Findings[Next].Piece == Piece; Next++) {
      Require(Full.Findings[Next].Line == Line, "a finding is on another line than its piece");
      Mine.push_back(&Full.Findings[Next]);
    }
    Require(Next == Full.Findings.size() || Full.Findings[Next].Piece > Piece,
            "the findings are out of the order of their pieces");
    auto Has = [&](FindingKind Kind) {
      return std::ranges::any_of(
          Mine, [Kind](const ListFinding *Finding) { return Finding->Kind == Kind; });
    };
    char First = Text[0];
    bool IsEntry = First != '[' && First != '\0' && First != '\n' && First != '#';
    const std::string Before = Started ? Game : "";
    if (First == '[') {
      ParseHeader(Text.c_str());
      Section = ClassifySection(Cheat.Game);
      Game = Cheat.Game;
      Started = true;
    } else if (IsEntry && Started && Section == SectionSelectable) {
      Numbers &Record = Records.try_emplace(Game, Numbers{{0, 0, 0, 0}}).first->second;
      std::uint32_t *Fields[4] = {&Cheat.Address, &Cheat.Value, &Cheat.AltValue, &Cheat.Flags};
      for (int Field = 0; Field < 4; Field++)
        *Fields[Field] = Record.Field[Field];
      bool Taken = ParseEntry(Text.c_str());
      for (int Field = 0; Field < 4; Field++)
        Record.Field[Field] = *Fields[Field];
      for (const ListFinding *Finding : Mine)
        if (Finding->Kind == FindUnreadFlags)
          Require(Finding->Field == FieldFlags && (Record.Field[FieldFlags] & ~0x1Fu) != 0,
                  "unread flag bits told where the record has none");
      // The next piece's long-line finding tells how this one was taken.
      if (Text.back() != '\n' && Index + 1 < Pieces.size() && Pieces[Index + 1].Text != "\n") {
        const std::string Cut =
            Taken ? std::string("is an entry, converted") : "is an entry, skipped";
        bool Told = false;
        for (std::size_t At = Next;
             At < Full.Findings.size() && Full.Findings[At].Piece == Piece + 1; At++)
          if (Full.Findings[At].Kind == FindLongLine &&
              Full.Findings[At].Message.find("piece 1 (bytes 1 to ") != std::string::npos &&
              (Taken ? Full.Findings[At].Message.find(") " + Cut) != std::string::npos
                     : Full.Findings[At].Message.ends_with(") " + Cut))) {
            Told = true;
            std::size_t After = Full.Findings[At].Message.find(" cut after ");
            if (Taken && After != std::string::npos) {
              std::string Figure = Full.Findings[At].Message.substr(After + 11);
              std::erase(Figure, ',');
              std::size_t Length = std::stoul(Figure);
              Require(Length == Cheat.NameLength || Length == Cheat.ExtraLength,
                      "a long line's cut is told at another length than ParseEntry takes");
            }
          }
        Require(Told || (Index > 0 && Pieces[Index - 1].Text.back() != '\n'),
                "a long line's first piece is told otherwise than ParseEntry takes it");
      }
      Entries[Game] += Taken ? 1 : 0;
      Require(Has(FindSkippedEntry) == !Taken,
              "a skip is told otherwise than ParseEntry takes the entry");
      for (const ListFinding *Finding : Mine) {
        if (Finding->Field != FieldNone)
          Require(Finding->Value == Record.Field[Finding->Field],
                  "a number finding names another value than the record's");
        if (Finding->Kind == FindValueCut)
          Require(Taken && Finding->Value == GetData(Cheat) &&
                      GetData(Cheat) >> (8 * ((Cheat.Flags & 3) + 1)) != 0,
                  "a value cut is told where the code lines write it whole");
        std::size_t Joins = Finding->Message.find(" joins the description, which is '");
        if (Finding->Kind == FindCarriageReturn && Joins != std::string::npos) {
          std::string Shown = Finding->Message.substr(Joins + 34);
          Shown.resize(Shown.size() - (Shown.ends_with("...'") ? 4 : 1));
          Require(Taken && EscapeText(Cheat.Name, Cheat.NameLength).starts_with(Shown),
                  "a CR is told to join a description that the record does not hold");
        }
      }
    } else {
      Require(!Has(FindSkippedEntry), "a skip is told outside a selectable section");
    }
    Require(Has(FindEntryBeforeSection) == (IsEntry && !Started),
            "an entry before the first section is told otherwise");
    // A header told as hidden is not the section that the piece leaves.
    const std::string Hides = "hides the header of section '";
    for (const ListFinding *Finding : Mine) {
      std::size_t At = Finding->Message.find(Hides);
      if (At == std::string::npos || Finding->Kind == FindByteOrderMark)
        continue;
      std::string Name = Finding->Message.substr(At + Hides.size());
      Name.resize(Name.find("': "));
      std::string After = Started ? Game : "";
      if (!Name.ends_with("...") && Name.find('\\') == std::string::npos && Before != Name)
        Require(After != Name || Text.starts_with("[" + Name + ":"),
                "a header told as hidden is the section that the converter enters");
    }
    Line += Text.back() == '\n' ? 1 : 0;
  }
  // The last finding may be the Ctrl-Z's, after the last piece.
  bool CtrlZ = Stop < File.size();
  Require(Full.Findings.size() - Next == (CtrlZ ? 1u : 0u),
          "findings after the last piece other than a Ctrl-Z's");
  if (CtrlZ)
    Require(Full.Findings.back().Kind == FindCtrlZ && Full.Findings.back().Line == Line,
            "a Ctrl-Z with bytes after it is not told on its line");
  for (const GameCount &Figures : Full.Games)
    Require(Figures.Entries == Entries[Figures.Name],
            "a game's entries differ from what ParseEntry takes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string File(reinterpret_cast<const char *>(Data), Size);
  Checked Full = Check(File, CheckEverything);
  Checked Counted = Check(File, CheckSections);
  Require(SameFigures(Full.Games, Counted.Games), "--count and --check count otherwise");
  for (const ListFinding &Finding : Full.Findings) {
    for (char C : Finding.Message)
      Require(static_cast<unsigned char>(C) >= 0x20 && C != 0x7F, "a message holds a control byte");
    Require(Finding.Message.size() <= MaxFindingText, "a finding is longer than a short sentence");
  }
  for (const ListFinding &Finding : Counted.Findings)
    Require((Finding.Kind >= FindCapitalSection && Finding.Kind <= FindEmptySection) ||
                Finding.Kind == FindSpacedSection || Finding.Kind == FindByteOrderMark ||
                Finding.Kind == FindUtf16,
            "a count told more than the headers' findings and the list's start");
  bool Marked = File.size() >= 3 && File.compare(0, 3, "\xEF\xBB\xBF") == 0;
  Require(Marked == (!Full.Findings.empty() && Full.Findings[0].Kind == FindByteOrderMark),
          "a byte-order mark is told otherwise than the list begins with one");
  bool Utf16 = File.size() >= 2 &&
               (File.compare(0, 2, "\xFF\xFE") == 0 || File.compare(0, 2, "\xFE\xFF") == 0);
  Require(Utf16 == (!Full.Findings.empty() && Full.Findings[0].Kind == FindUtf16),
          "a UTF-16 list is told otherwise than it begins");
  for (std::size_t Game = 0; Game < Full.Games.size() && Game < MaxGamesConverted; Game++)
    Require(Full.Games[Game].Lines == ConvertedLines(File, Full.Games[Game].Name),
            "a game's code lines differ from what ConvertCheats writes");
  CheckPieces(File, Full);
  // Every piece read in order, and the classification over blocks so small
  // that lines fall across their edges, read it as the programs do.
  for (const CheckReading &Reading :
       {CheckReading{MinDosBlock, true}, CheckReading{MinDosBlock, false}})
    for (CheckDepth Depth : {CheckSections, CheckEverything}) {
      Checked Other = Check(File, Depth, Reading);
      const Checked &Default = Depth == CheckEverything ? Full : Counted;
      Require(SameFigures(Other.Games, Default.Games) &&
                  SameFindings(Other.Findings, Default.Findings),
              "another reading reads the list otherwise");
    }

  std::uint64_t Seed = HashBytes(File.data(), File.size());
  if (Seed % ShiftOneIn == 0) {
    std::size_t Reach = File.size() < 8192 ? File.size() : 8192;
    std::size_t FillerSize = DosInputBlock - Below(Seed >> 8, MaxPieceRaw + Reach + 1);
    Require(SameFigures(Check(MakeFiller(FillerSize, Seed, false) + File, CheckSections).Games,
                        Counted.Games),
            "comment lines in front change the figures");
  }
  return 0;
}
