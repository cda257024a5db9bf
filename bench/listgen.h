#ifndef CHEATLINES_LISTGEN_H
#define CHEATLINES_LISTGEN_H

#include <cstdint>
#include <cstdio>

// Writes a made-up input cheat list of at least Size bytes to Out: sections
// of 5 to 40 entries with comments and blank lines between them, CR LF line
// ends, and Share (0 to 1) of the sections headed with the game Game. The same
// arguments give the same bytes. Returns the number of bytes written.
std::uint64_t GenerateCheatList(std::FILE *Out, std::uint64_t Size, const char *Game, double Share,
                                std::uint64_t Seed);

#endif
