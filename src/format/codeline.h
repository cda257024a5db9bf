#ifndef CHEATLINES_CODELINE_H
#define CHEATLINES_CODELINE_H

#include <cstdint>

#include "cheatlist.h"
#include "codeformat.h"
#include "doswrite.h"

// The reference writer: a cheat's code lines one at a time, as the output
// format states them, for any record and any game name. The binary writes
// with AddCheatLines (codebatch.h); this writer stays as what the tests and
// the fuzzer check that one against.

// The value whose lowest bytes the cheat writes.
std::uint32_t GetData(const CheatRecord &Record);

// The type code of the cheat's first byte: 0, 1, 20, 21, 40, 41 or 998.
// Every later byte carries this code plus 500.
int GetType(const CheatRecord &Record);

// Appends one code line per byte of the cheat in Record to Output, the most
// significant byte first at the lowest address:
//   game:unit:ADDRESS:DATA:type:name[ (i/n)][:extra]
// with CR LF line ends. Returns the number of lines, 1 to 4; a failed write
// shows in Output->Failed.
int AddCheat(DosOutput *Output, const char *GameName, const CheatRecord &Record);

#endif
