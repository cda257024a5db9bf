#include "games_convert.h"

#include <cstring>
#include <new>
#include <string>

#include "console.h"
#include "convertgames.h"
#include "frontend.h"
#include "listcheck.h"
#include "listrun.h"
#include "proc.h"

namespace {

// The status of a run that could not have the memory it needed.
constexpr int StatusNoMemory = 4;

// Large buffers: kept off the stack.
DosInput Input;
DosOutput Writer;
RunLists Lists{&Input, &Writer, {}, false, 0};

void PrintError(const std::string &Text) {
  // Nothing is left to tell when standard error itself fails.
  WriteStderrText(Text.data(), Text.size());
}

int Fail(int Status, const std::string &Text) {
  PrintError(Text);
  return Status;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal +
// std::string once optimised.
std::string Quoted(const char *Name) {
  return std::string("'").append(EscapeText(Name, std::strlen(Name))).append("'");
}

// The run after the checks: both passes, then the close, which undoes
// everything appended when anything failed, or when there was nothing to
// convert, as then the loop of runs would not have run once.
int Convert(const char *CheatFileIn, const char *CheatFileOut, GamesPlan *Plan,
            const std::vector<std::string> &Names) {
  ListResult Planned = PlanGames(&Input, Names, Plan);
  ConvertResult Result = Planned == ListDone ? ConvertDone : ConvertReadFailed;
  if (Result == ConvertDone && WasInputCut(&Lists))
    Result = ConvertReadFailed;
  if (Result == ConvertDone)
    Result = ConvertGames(&Input, &Writer, Plan);
  if (Result == ConvertDone && WasInputCut(&Lists))
    Result = ConvertReadFailed;
  Result = CloseRunLists(&Lists, Result, Plan->Order.empty());
  if (Planned == ListNoMemory)
    return Fail(StatusNoMemory,
                std::string("\nNot enough memory to read '") + CheatFileIn + "' !\n\n");
  if (Result == ConvertReadFailed)
    return Fail(StatusUnreadable, std::string("\nUnable to read '") + CheatFileIn + "' !\n\n");
  if (Result != ConvertDone)
    return Fail(StatusUnwritable, std::string("\nUnable to write '") + CheatFileOut + "' !\n\n");
  return StatusDone;
}

// What was added, one line for each game converted, then the warnings about
// the names that selected nothing.
int Report(const GamesPlan &Plan) {
  Console Out;
  std::string Warnings;
  for (std::size_t Turn = 0; Turn < Plan.Order.size(); Turn++) {
    const PlannedGame &Game = Plan.Games[Plan.Order[Turn]];
    PrintCount(&Out, Plan.Figures[Turn].Entries, Plan.Figures[Turn].Lines, Game.Name);
    if (Game.First == NoSection)
      Warnings +=
          std::string("cheatlines-games: no section selects ") + Quoted(Game.Name.c_str()) + "\n";
  }
  FlushConsole(&Out);
  PrintError(Warnings);
  if (Out.Failed)
    return Fail(StatusUnwritable, "\nUnable to write to standard output !\n\n");
  return StatusDone;
}

int ConvertNamed(const char *CheatFileIn, const char *CheatFileOut,
                 const std::vector<std::string> &Names) {
  switch (OpenRunLists(&Lists, CheatFileIn, CheatFileOut, true)) {
  case RunOpened:
    break;
  case RunSameFile:
    return Fail(StatusSameName, "Input and Output files must have a different name !\n\n");
  case RunUnreadable:
    return Fail(StatusUnreadable, std::string("\nUnable to read '") + CheatFileIn + "' !\n\n");
  case RunNotAFile:
    // The list is read twice, and a pipe's bytes only once.
    return Fail(StatusUnreadable, std::string("cheatlines-games: ") + Quoted(CheatFileIn) +
                                      " is not a file: --convert reads its list twice, so save "
                                      "a pipe's list to a file first\n");
  case RunUnwritable:
    return Fail(StatusUnwritable, std::string("\nUnable to write '") + CheatFileOut + "' !\n\n");
  }
  GamesPlan Plan;
  int Status = Convert(CheatFileIn, CheatFileOut, &Plan, Names);
  return Status == StatusDone ? Report(Plan) : Status;
}

} // namespace

int ConvertListGames(const std::vector<const char *> &Arguments) {
  if (Arguments.size() < 2 || !*Arguments[0] || !*Arguments[1])
    return StatusSyntax;
  std::vector<std::string> Names;
  try {
    for (std::size_t Index = 2; Index < Arguments.size(); Index++) {
      if (!*Arguments[Index])
        return StatusSyntax;
      Names.emplace_back(Arguments[Index]);
      LowerAscii(Names.back().data());
    }
    return ConvertNamed(Arguments[0], Arguments[1], Names);
  } catch (const std::bad_alloc &) {
    return Fail(StatusNoMemory,
                std::string("\nNot enough memory to read '") + Arguments[0] + "' !\n\n");
  }
}
