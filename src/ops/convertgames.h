#ifndef CHEATLINES_CONVERTGAMES_H
#define CHEATLINES_CONVERTGAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "convert.h"
#include "dosread.h"
#include "gamelist.h"

// Many games of one list converted in one run, each as ConvertCheats
// converts it alone, in two passes: the first finds the sections, the second
// converts game by game, reading only each game's sections.

// The index of no section.
constexpr std::uint32_t NoSection = ~std::uint32_t{0};

// A section as the second pass reads it: the raw file offsets where its
// header piece begins and where it ends (the next header piece, or the end
// of the list), and the next section of its game in the file. Sections of a
// game that follow each other are one.
struct GameSection {
  std::uint64_t From;
  std::uint64_t To;
  std::uint32_t Next; // NoSection after its game's last
};

// A game of the plan, and its first and last sections (NoSection: no section
// selects it).
struct PlannedGame {
  std::string Name;
  std::uint32_t First;
  std::uint32_t Last;
};

// What the first pass found: the games, the order to convert them in, their
// sections, and room for each conversion's figures.
struct GamesPlan {
  std::vector<PlannedGame> Games;      // each game once
  std::vector<std::uint32_t> Order;    // the conversions, as indices into Games
  std::vector<GameSection> Sections;   // in file order
  std::vector<ConvertFigures> Figures; // one for each conversion, by ConvertGames
};

// The first pass: reads Input from its start and fills *Plan, which starts
// empty. With no Names, every game that ListGames names, in its order; else
// the games Names names (lowered), in the order given, repeats included, and
// only their sections are kept; with one name, only where its first section
// begins, from where the second pass reads the rest of the list. Headers are
// read as the converter reads them (ParseHeader), the lines between them
// skipped as it skips them. Returns ListDone, ListReadFailed or ListNoMemory.
// Leaves Cheat.Game changed.
ListResult PlanGames(DosInput *Input, const std::vector<std::string> &Names, GamesPlan *Plan);

// The second pass: converts the games in Plan's order, each from the empty
// record and with its closing empty line, reading each game's sections in
// file order (DosStartStretch) and on without a seek where the next section
// read follows on; sets Plan->Figures. The first pass must have read Input.
// Returns ConvertDone, or the first failure, where it stops. Does not flush
// Output.
ConvertResult ConvertGames(DosInput *Input, DosOutput *Output, GamesPlan *Plan);

#endif
