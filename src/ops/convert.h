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

#endif
