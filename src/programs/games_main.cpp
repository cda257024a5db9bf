#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console.h"
#include "frontend.h"
#include "gamelist.h"
#include "games_convert.h"
#include "listcheck.h"
#include "listfile.h"
#include "proc.h"
#include "version.h"

// The status of a check that found something.
constexpr int StatusFindings = 1;

// The status of a run that could not have the memory it needed.
constexpr int StatusNoMemory = 4;

// What the run answers: the names, their figures, or the findings.
enum GamesMode : int {
  ListNames = 0,
  CountGames = 1,
  CheckGames = 2,
  ConvertLists = 3,
};

// Large buffers: kept off the stack.
static DosInput Input;

static void PrintError(const std::string &Text) {
  // Nothing is left to tell when standard error itself fails.
  WriteStderrText(Text.data(), Text.size());
}

static int Syntax(const char *ProgramName) {
  PrintError(std::string("Syntax : ") + ProgramName + " [--count | --check] <CheatFileIn>\n" +
             "         " + ProgramName +
             " --convert <CheatFileIn> <CheatFileOut> [<GameName>...]\n\n");
  return StatusSyntax;
}

// An option that the lister does not know: which one, and where the options
// are told, then the syntax line.
static int UnknownOption(const char *ProgramName, const char *Option) {
  PrintError("cheatlines-games: unknown option '" + EscapeText(Option, std::strlen(Option)) +
             "'; try --help\n");
  return Syntax(ProgramName);
}

static int Unreadable(const char *CheatFileIn) {
  PrintError(std::string("\nUnable to read '") + CheatFileIn + "' !\n\n");
  return StatusUnreadable;
}

static int NoMemory(const char *CheatFileIn) {
  // In pieces: a text put together would need memory of its own.
  const char *Pieces[] = {"\nNot enough memory to read '", CheatFileIn, "' !\n\n"};
  for (const char *Piece : Pieces)
    WriteStderrText(Piece, std::strlen(Piece));
  return StatusNoMemory;
}

// The result of a reading as the run's end: the findings already out stay
// out, and the status tells that the answer is not whole.
static int ReadingFailed(const char *CheatFileIn, ListResult Result) {
  return Result == ListNoMemory ? NoMemory(CheatFileIn) : Unreadable(CheatFileIn);
}

// "LIST:LINE: message", shown escaped, as compilers write their findings.
static std::string Located(const char *CheatFileIn, std::int64_t Line, const std::string &Text) {
  return EscapeText(CheatFileIn, std::strlen(CheatFileIn)) + ":" + std::to_string(Line) + ": " +
         Text + "\n";
}

// What the sinks of CheckList write to.
struct Findings {
  const char *CheatFileIn;
  Console *Out;
  std::string Warnings; // standard error's warnings: what hides a game from the names
  std::int64_t Count;
};

static void PrintFinding(void *Context, const ListFinding &Finding) {
  auto *Found = static_cast<Findings *>(Context);
  PrintConsoleText(Found->Out, Located(Found->CheatFileIn, Finding.Line, Finding.Message));
  Found->Count++;
}

static void KeepWarning(void *Context, const ListFinding &Finding) {
  auto *Found = static_cast<Findings *>(Context);
  if (Finding.Kind == FindCapitalSection || Finding.Kind == FindSpacedSection ||
      Finding.Kind == FindByteOrderMark || Finding.Kind == FindUtf16)
    Found->Warnings +=
        "cheatlines-games: " + Located(Found->CheatFileIn, Finding.Line, Finding.Message);
}

static int PrintHelp(const char *ProgramName) {
  std::string Help = std::string("Usage: ") + ProgramName + " [--count | --check] CheatFileIn\n" +
                     "   or: " + ProgramName +
                     " --convert CheatFileIn CheatFileOut [GameName...]\n"
                     "Lists the game names that cheatlines can select in the cheat list "
                     "CheatFileIn, one per line.\n\n"
                     "  --count    each game's entries that cheatlines converts, the code lines "
                     "it writes\n"
                     "             and its name, separated by tabs\n"
                     "  --check    the lines that cheatlines does not read as they look, as "
                     "LIST:LINE: message;\n"
                     "             status 1 when there is any finding\n"
                     "  --convert  append to CheatFileOut what cheatlines appends for each game "
                     "that the\n"
                     "             list names, or for each GameName, in one run; prints each "
                     "game's line\n"
                     "             as --count does; all or nothing\n"
                     "  --help     show this help\n"
                     "  --version  show the version\n"
                     "  --         end the options\n";
  return WriteStdoutText(Help.data(), Help.size()) == 0 ? StatusDone : StatusUnwritable;
}

static int PrintVersion() {
  std::string Version = "cheatlines-games (cheatlines) " CHEATLINES_VERSION "\n";
  return WriteStdoutText(Version.data(), Version.size()) == 0 ? StatusDone : StatusUnwritable;
}

// The names alone, as the lister reads them; to standard error, the
// warnings about what hides a game from them, in file order.
static int ListNamesOf(const char *CheatFileIn, Console *Out) {
  GameList List;
  ListResult Result = ListGames(&Input, &List);
  CloseDosInput(&Input);
  if (Result != ListDone)
    return ReadingFailed(CheatFileIn, Result);
  for (const std::string &Name : List.Names)
    PrintConsoleText(Out, Name + "\n");
  FlushConsole(Out);
  std::string Warnings;
  if (List.Start == StartUtf16 || List.Start == StartUtf16Big || !List.HiddenName.empty())
    Warnings += "cheatlines-games: " +
                Located(CheatFileIn, 1, ListStartMessage(List.Start, '[', List.HiddenName));
  // Each header is capital or spaced, not both: the two lists merge by line.
  std::size_t Spaced = 0;
  auto AddSpaced = [&](std::int64_t Before) {
    for (; Spaced < List.Spaced.size() && List.Spaced[Spaced].Line < Before; Spaced++)
      Warnings += "cheatlines-games: " + Located(CheatFileIn, List.Spaced[Spaced].Line,
                                                 SpacedSectionMessage(List.Spaced[Spaced].Name));
  };
  for (const CapitalSection &Section : List.Capitals) {
    AddSpaced(Section.Line);
    Warnings += "cheatlines-games: " +
                Located(CheatFileIn, Section.Line, CapitalSectionMessage(Section.Name));
  }
  AddSpaced(INT64_MAX);
  PrintError(Warnings);
  return StatusDone;
}

static int CountOrCheck(const char *CheatFileIn, GamesMode Mode, Console *Out) {
  Findings Found{CheatFileIn, Out, "", 0};
  std::vector<GameCount> Games;
  // A file's blocks are read at their offsets; a pipe's in order.
  CheckPlan Plan = DefaultCheckPlan(UsableCpus());
  std::uint64_t Size = 0;
  Plan.ReadAt = CanReadListAt(Input.File, &Size) ? ReadListAt : nullptr;
  ListResult Result = Mode == CheckGames
                          ? CheckList(&Input, CheckEverything, PrintFinding, &Found, &Games, Plan)
                          : CheckList(&Input, CheckSections, KeepWarning, &Found, &Games, Plan);
  CloseDosInput(&Input);
  if (Result != ListDone) {
    FlushConsole(Out);
    return ReadingFailed(CheatFileIn, Result);
  }
  if (Mode == CountGames)
    for (const GameCount &Game : Games)
      PrintCount(Out, Game.Entries, Game.Lines, Game.Name);
  FlushConsole(Out);
  PrintError(Found.Warnings);
  return Found.Count > 0 ? StatusFindings : StatusDone;
}

int main(int argc, char **argv) {
  const char *ProgramName = argc > 0 && argv[0] && *argv[0] ? argv[0] : "cheatlines-games";
  SetUpProcess();
  GamesMode Mode = ListNames;
  std::vector<const char *> Lists;
  bool Options = true;
  for (int Index = 1; Index < argc; Index++) {
    const char *Argument = argv[Index];
    if (!Options || Argument[0] != '-' || Argument[1] == '\0') {
      Lists.push_back(Argument);
    } else if (std::strcmp(Argument, "--") == 0) {
      Options = false;
    } else if (std::strcmp(Argument, "--help") == 0) {
      return PrintHelp(ProgramName);
    } else if (std::strcmp(Argument, "--version") == 0) {
      return PrintVersion();
    } else if (Mode == ListNames && std::strcmp(Argument, "--count") == 0) {
      Mode = CountGames;
    } else if (Mode == ListNames && std::strcmp(Argument, "--check") == 0) {
      Mode = CheckGames;
    } else if (Mode == ListNames && std::strcmp(Argument, "--convert") == 0) {
      Mode = ConvertLists;
    } else if (std::strcmp(Argument, "--count") == 0 || std::strcmp(Argument, "--check") == 0 ||
               std::strcmp(Argument, "--convert") == 0) {
      return Syntax(ProgramName);
    } else {
      return UnknownOption(ProgramName, Argument);
    }
  }
  if (Mode == ConvertLists) {
    int Converted = ConvertListGames(Lists);
    return Converted == StatusSyntax ? Syntax(ProgramName) : Converted;
  }
  // Exactly one list: a second name would be a list the user expects to see.
  if (Lists.size() != 1 || !*Lists[0])
    return Syntax(ProgramName);
  const char *CheatFileIn = Lists[0];
  if (OpenDosInput(&Input, CheatFileIn) != 0)
    return Unreadable(CheatFileIn);
  // Scripts read standard output, so it carries nothing but the answer.
  Console Out;
  int Status = StatusDone;
  try {
    Status =
        Mode == ListNames ? ListNamesOf(CheatFileIn, &Out) : CountOrCheck(CheatFileIn, Mode, &Out);
  } catch (const std::bad_alloc &) {
    // The answer's own text: what fits is out already.
    FlushConsole(&Out);
    Status = NoMemory(CheatFileIn);
  }
  if (Out.Failed) {
    PrintError("\nUnable to write to standard output !\n\n");
    return StatusUnwritable;
  }
  return Status;
}
