#ifndef CHEATLINES_DOSFILE_H
#define CHEATLINES_DOSFILE_H

#include <cstddef>
#include <cstdint>

#include "scan/bits.h"

// Both cheat lists are DOS text files. Reading drops every carriage return and
// takes the byte after it unchanged, stops at the first Ctrl-Z that is not
// so taken, and hands out pieces of at most MaxPiece bytes that end at a line
// feed (kept) when one comes in time. Writing stores every line feed as CR LF.
// All file I/O is binary; these rules are applied here and nowhere else.

// DosCarriageReturn and DosEndOfFile, the bytes that the kernels search for,
// come with scan/bits.h.

// The longest piece of a line handed out by one read.
constexpr std::size_t MaxPiece = 2047;

// The most raw bytes one piece can consume: every byte preceded by a CR.
constexpr std::size_t MaxPieceRaw = 2 * MaxPiece;

#endif
