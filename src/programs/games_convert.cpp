#include "games_convert.h"

#include <cstring>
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

// What was added, one line for each game converted, then the warnings about
// the names that selected nothing.
void ComposeReport(const GamesPlan &Plan, std::string *Answer, std::string *Warnings) {
  for (std::size_t Turn = 0; Turn < Plan.Order.size(); Turn++) {
    const PlannedGame &Game = Plan.Games[Plan.Order[Turn]];
    AppendCount(Answer, Plan.Figures[Turn].Entries, Plan.Figures[Turn].Lines, Game.Name);
    if (Game.First == NoSection)
      Warnings->append("cheatlines-games: no section selects ")
          .append(Quoted(Game.Name.c_str()))
          .append("\n");
  }
}

// The run after the checks: both passes, then the close, which undoes
// everything appended when anything failed, or when there was nothing to
// convert, as then the loop of runs would not have run once.
int Convert(const char *CheatFileIn, const char *CheatFileOut, GamesPlan *Plan,
            const std::vector<std::string> &Names, std::string *Answer, std::string *Warnings) {
  ListResult Planned = PlanGames(&Input, Names, Plan);
  ConvertResult Result = Planned == ListDone ? ConvertDone : ConvertReadFailed;
  if (Result == ConvertDone && WasInputCut(&Lists))
    Result = ConvertReadFailed;
  if (Result == ConvertDone)
    Result = ConvertGames(&Input, &Writer, Plan);
  if (Result == ConvertDone && WasInputCut(&Lists))
    Result = ConvertReadFailed;
  // Put together while the output can still be rolled back: a list that is
  // whole and released must not end in the status of memory that ran out.
  if (Result == ConvertDone)
    ComposeReport(*Plan, Answer, Warnings);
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

// Writes the report, which needs no memory on POSIX.
int Report(const std::string &Answer, const std::string &Warnings) {
  bool Failed = !Answer.empty() && WriteStdoutText(Answer.data(), Answer.size()) != 0;
  if (!Warnings.empty())
    WriteStderrText(Warnings.data(), Warnings.size());
  if (!Failed)
    return StatusDone;
  const char Message[] = "\nUnable to write to standard output !\n\n";
  WriteStderrText(Message, sizeof Message - 1);
  return StatusUnwritable;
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
  std::string Answer;
  std::string Warnings;
  int Status = Convert(CheatFileIn, CheatFileOut, &Plan, Names, &Answer, &Warnings);
  return Status == StatusDone ? Report(Answer, Warnings) : Status;
}

} // namespace

int ConvertListGames(const std::vector<const char *> &Arguments) {
  if (Arguments.size() < 2 || !*Arguments[0] || !*Arguments[1])
    return StatusSyntax;
  // Memory that cannot be had ends the run in the lister's new-handler,
  // which rolls the output back.
  std::vector<std::string> Names;
  for (std::size_t Index = 2; Index < Arguments.size(); Index++) {
    if (!*Arguments[Index])
      return StatusSyntax;
    Names.emplace_back(Arguments[Index]);
    LowerAscii(Names.back().data());
  }
  return ConvertNamed(Arguments[0], Arguments[1], Names);
}
