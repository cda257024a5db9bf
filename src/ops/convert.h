#ifndef CHEATLINES_CONVERT_H
#define CHEATLINES_CONVERT_H

#include <cstdint>

#include "dosread.h"
#include "doswrite.h"

// What ConvertCheats answers: done, or the first failure.
enum ConvertResult : int {
  ConvertDone = 0,
  ConvertReadFailed = 1,
  ConvertWriteFailed = 2,
};

// Reads every piece of Input, converts the entries of the game GameName into
// code lines on Output and adds their number to *Count; closes the block with
// an empty line when any was written. Begins from the empty record, whatever
// Cheat held: no section, so that the lines before the first header belong
// to no game, and every field zero. Cheat is left with the last section and
// entry read. Returns ConvertDone, or the first failure: ConvertReadFailed or
// ConvertWriteFailed. Does not flush Output.
ConvertResult ConvertCheats(DosInput *Input, DosOutput *Output, const char *GameName,
                            std::int64_t *Count);

// What a conversion took and wrote: entries, and code lines.
struct ConvertFigures {
  std::int64_t Entries;
  std::int64_t Lines;
};

// Makes Input the next stretch of a game's sections (DosStartStretch), and
// returns true; false when none is left, or when it failed (Input->Failed).
using NextStretch = bool (*)(void *Context, DosInput *Input);

// The game GameName converted as ConvertCheats converts it from the empty
// record, but over the stretches of Input that Next gives one after the
// other, in file order, in place of the whole input: each begins with a
// header piece of the game and ends at a header piece or the input's end, so
// that together they hold every section of the game and the reading of each
// is the reading of the whole list there. Adds the entries and code lines to
// *Figures, closes the game's block with an empty line when it wrote any.
// Returns ConvertDone, or the first failure. Does not flush Output.
ConvertResult ConvertStretches(DosInput *Input, DosOutput *Output, const char *GameName,
                               NextStretch Next, void *Context, ConvertFigures *Figures);

// Reads on in Input to the next header piece of a section of GameName, with
// the converter's skip past other games' lines and headers. Returns true with
// the piece in Input->Piece (DosPieceOffset tells where it begins), or false
// at the end of the input or after a read error. Leaves Cheat.Game with the
// last header's name.
bool FindGameSection(DosInput *Input, const char *GameName);

#endif
