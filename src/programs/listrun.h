#ifndef CHEATLINES_LISTRUN_H
#define CHEATLINES_LISTRUN_H

#include <cstdint>

#include "convert.h"
#include "dosread.h"
#include "doswrite.h"
#include "listfile.h"

// The two lists of a conversion run, opened, checked, held and closed the
// same way by both programs: cheatlines for one game, cheatlines-games
// --convert for many.

// What opening the two lists ends in.
enum RunOpening : int {
  RunOpened = 0,
  RunSameFile = 1,   // the same name, or the same file by its identity
  RunUnreadable = 2, // the input cannot be opened for reading
  RunNotAFile = 3,   // the input is no file that can be read at offsets (a pipe)
  RunUnwritable = 4, // the output cannot be opened for appending
};

// A run's lists: the input, the text written to the output through its
// block, and the output list as the system holds it (locked, its old length
// noted, undone by an interruption until released).
struct RunLists {
  DosInput *Input;
  DosOutput *Writer;
  OutputFile Held;
  bool Sized;               // the input is a file whose size the system keeps
  std::uint64_t SizeAtOpen; // then its size at the open
};

// Opens CheatFileIn for reading and CheatFileOut for appending into *Run,
// whose Input and Writer must be set, with the checks in cheatlines' order:
// the names compared regardless of case, the input's open, its identity
// against the output's name, the output's open and lock, and the two open
// files' identities. With NeedsFile, an input that cannot be read at offsets
// is refused before the output is opened. On any failure nothing is left
// open except the input (closed at exit), and a list that the run created is
// gone again. Both names must outlive the run.
RunOpening OpenRunLists(RunLists *Run, const char *CheatFileIn, const char *CheatFileOut,
                        bool NeedsFile);

// Whether the input, read to the end of its file, is shorter now than it was
// at the open: it was cut while it was read, and the last pieces read may
// end in the middle of a line.
bool WasInputCut(const RunLists *Run);

// Ends the run whose conversion answered Result: closes the input, flushes
// and closes the output, undoes everything the run appended (a list that it
// created goes) when anything failed or when Undo asks it, and releases the
// output. Returns Result, or ConvertWriteFailed when the close or the undo
// failed.
ConvertResult CloseRunLists(RunLists *Run, ConvertResult Result, bool Undo);

#endif
