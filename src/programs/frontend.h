#ifndef CHEATLINES_FRONTEND_H
#define CHEATLINES_FRONTEND_H

#include <initializer_list>

#include "dosread.h"

// Exit statuses of a run.
constexpr int StatusDone = 0;
constexpr int StatusSameName = 1;
constexpr int StatusUnreadable = 2;
constexpr int StatusUnwritable = 3;
constexpr int StatusSyntax = 99;

// Prints the texts of Pieces one after another on standard output, each at
// once, whether that is a console, a file or a pipe; stops at a failed
// write.
void PrintStdout(std::initializer_list<const char *> Pieces);

// Opens the input list Path for reading in binary, unbuffered, as Input.
// Returns 0, or -1 when it cannot be opened or is a directory.
int OpenDosInput(DosInput *Input, const char *Path);

// Prints the syntax line for the program named ProgramName.
void DisplayHelp(const char *ProgramName);

// Turns the letters A to Z of Text into a to z; other bytes stay.
void LowerAscii(char *Text);

// True when A and B are equal with the letters A to Z matched regardless of
// case; every other byte must match exactly.
bool SameNameIgnoringCase(const char *A, const char *B);

#endif
