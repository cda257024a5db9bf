#ifndef CHEATLINES_LISTGEN_H
#define CHEATLINES_LISTGEN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes a made-up input cheat list of at least Size bytes to Out: sections
// of 5 to 40 entries with comments and blank lines between them, CR LF line
// ends, and Share (0 to 1) of the sections headed with the game Game. With
// LineBytes above 0 (at most MaxGeneratedLine), every entry's description is
// drawn out so that its line, CR LF included, is LineBytes bytes long when it
// is not longer already. The same arguments give the same bytes. Returns the
// number of bytes written.
std::uint64_t GenerateCheatList(std::FILE *Out, std::uint64_t Size, const char *Game, double Share,
                                std::uint64_t Seed, std::size_t LineBytes = 0);

// The longest entry line that GenerateCheatList draws out.
constexpr std::size_t MaxGeneratedLine = 1 << 16;

// Writes at least Size bytes of made-up entries to Out, one after the other
// with a space between them and no line end at all: one line that never ends.
std::uint64_t GenerateFlatText(std::FILE *Out, std::uint64_t Size, std::uint64_t Seed);

#endif
