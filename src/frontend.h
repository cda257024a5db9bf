#ifndef CHEATLINES_FRONTEND_H
#define CHEATLINES_FRONTEND_H

#include <cstdint>

#include "dosread.h"
#include "doswrite.h"

// Exit statuses of a run.
constexpr int StatusDone = 0;
constexpr int StatusSameName = 1;
constexpr int StatusUnreadable = 2;
constexpr int StatusUnwritable = 3;
constexpr int StatusSyntax = 99;

// Results of ConvertCheats.
constexpr int ConvertDone = 0;
constexpr int ConvertReadFailed = 1;
constexpr int ConvertWriteFailed = 2;

// Prints Format, formatted as printf does, on the console at once.
[[gnu::format(printf, 1, 2)]] void PrintConsole(const char *Format, ...);

// Prints the syntax line for the program named ProgramName.
void DisplayHelp(const char *ProgramName);

// Turns the letters A to Z of Text into a to z; other bytes stay.
void LowerAscii(char *Text);

// True when A and B are equal with the letters A to Z matched regardless of
// case; every other byte must match exactly.
bool SameNameIgnoringCase(const char *A, const char *B);

// Reads every piece of Input, converts the entries of the game GameName into
// code lines on Output and adds their number to *Count; closes the block with
// an empty line when any was written. Returns ConvertDone, or the first
// failure: ConvertReadFailed or ConvertWriteFailed. Does not flush Output.
int ConvertCheats(DosInput *Input, DosOutput *Output, const char *GameName, std::int64_t *Count);

#endif
