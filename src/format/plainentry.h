#ifndef CHEATLINES_PLAINENTRY_H
#define CHEATLINES_PLAINENTRY_H

#include <cstddef>

#include "cheatlist.h"

// The fast reading of the lines that nearly every list is made of, parsed
// where the reader read them: the same answers as ParseEntry, from one scan
// of the line (docs/internals.md: plain lines).

// How far past the bytes it is given ParsePlainEntry may read (never using
// what it finds there): the caller's buffer must have that much room.
constexpr std::size_t PlainLineReach = 64;

// What ParsePlainEntry answers.
enum PlainEntryResult : int {
  NotPlainEntry = -1, // not a plain line, or not one it reads: left to ParseEntry
  PlainNoEntry = 0,   // a plain line that takes nothing: a comment, a blank line, ...
  PlainEntry = 1,     // a plain line whose entry is now in Cheat
};

// A parser of plain lines, built once for each kernel (plainscan.h; the kernel
// table, kernels.h, holds them): ParseEntry for the first line of Raw[0,
// Length), raw bytes of an input list that begin at the start of a piece,
// parsed where they were read. A plain line ends in a line feed or CR LF within
// Length, holds no other carriage return, no NUL and no Ctrl-Z, and its text is
// shorter than a piece, so it reads as one piece: the text and a line feed. For
// a plain line that is not a section header this sets *Used to its raw length
// (line end included) and returns PlainEntry when ParseEntry takes that piece,
// else PlainNoEntry, leaving Cheat as ParseEntry would. For any other line, a
// header, or an entry of a rare shape (a leading '=', an empty field, a line
// end right after a colon) it returns NotPlainEntry and consumes and changes
// nothing: the caller reads that line as a piece. Raw[Length, Length +
// PlainLineReach) must be readable.
using PlainEntryParser = PlainEntryResult (*)(const char *Raw, std::size_t Length,
                                              std::size_t *Used);

#endif
