#include <string>

#include "frontend.h"
#include "gamelist.h"
#include "proc.h"

// Large buffers: kept off the stack.
static DosInput Input;

static void PrintError(const std::string &Text) {
  // Nothing is left to tell when standard error itself fails.
  WriteStderrText(Text.data(), Text.size());
}

static int Unreadable(const char *CheatFileIn) {
  PrintError(std::string("\nUnable to read '") + CheatFileIn + "' !\n\n");
  return StatusUnreadable;
}

int main(int argc, char **argv) {
  const char *ProgramName = argc > 0 && argv[0] && *argv[0] ? argv[0] : "cheatlines-games";
  SetUpProcess();
  // Exactly one list: a second name would be a list the user expects to see.
  if (argc != 2 || !*argv[1]) {
    PrintError(std::string("Syntax : ") + ProgramName + " <CheatFileIn>\n\n");
    return StatusSyntax;
  }
  const char *CheatFileIn = argv[1];
  if (OpenDosInput(&Input, CheatFileIn) != 0)
    return Unreadable(CheatFileIn);
  GameList List;
  ListResult Result = ListGames(&Input, &List);
  CloseDosInput(&Input);
  if (Result != ListDone)
    return Unreadable(CheatFileIn);

  // Scripts read the names from standard output, so it carries nothing else.
  std::string Names;
  for (const std::string &Name : List.Names)
    Names.append(Name).append("\n");
  std::string Warnings;
  for (const CapitalSection &Section : List.Capitals)
    Warnings.append("cheatlines-games: ")
        .append(CheatFileIn)
        .append(":")
        .append(std::to_string(Section.Line))
        .append(": section '")
        .append(Section.Name)
        .append("' can never be selected: its name has capital letters\n");
  bool Written = Names.empty() || WriteStdoutText(Names.data(), Names.size()) == 0;
  PrintError(Warnings);
  if (!Written) {
    PrintError("\nUnable to write to standard output !\n\n");
    return StatusUnwritable;
  }
  return StatusDone;
}
