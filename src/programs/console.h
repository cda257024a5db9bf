#ifndef CHEATLINES_CONSOLE_H
#define CHEATLINES_CONSOLE_H

#include <cstdint>
#include <string>

// Standard output as cheatlines-games writes its answers: in blocks, its
// first failure kept, so that a list of every game costs a few writes.
struct Console {
  std::string Text;
  bool Failed = false;
};

// Writes out what Out holds.
void FlushConsole(Console *Out);

// Adds Text to Out, and writes the block out once it is full.
void PrintConsoleText(Console *Out, const std::string &Text);

// Adds the line "ENTRIES<tab>LINES<tab>NAME" of one game to Out.
void PrintCount(Console *Out, std::int64_t Entries, std::int64_t Lines, const std::string &Name);

#endif
