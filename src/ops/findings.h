#ifndef CHEATLINES_FINDINGS_H
#define CHEATLINES_FINDINGS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "checker.h"
#include "listcheck.h"

// The checker's findings: what it tells of a line, in words, from the same
// tokenizer and number reading as the converter's.

// Hands a finding about the current line and piece to C's sink.
void Tell(Checker *C, FindingKind Kind, std::string Message, int Field = FieldNone,
          std::uint32_t Value = 0);

// 'Text', escaped, its line end left out and a long text cut.
std::string Quote(const char *Text, std::size_t Length);

// The findings of an entry of a game's section, read on its own. Cheat
// holds the game's numbers as the entry leaves them. Cut: the piece is a
// whole read of a line that goes on.
void InspectEntry(Checker *C, const char *Piece, bool Cut);

// The finding of a long line at each piece after its first: at the second,
// what the first and the second became; at a later one, what it became
// when that is a header or an entry of a game. Taken tells whether an entry
// piece of a game's section was converted.
void TellLongPiece(Checker *C, const char *Piece, std::size_t Length, bool Ends, bool Taken);

// A line that begins with white space and then '[', which is no header.
void TellIndentedHeader(Checker *C, const char *Piece);

// The list's first piece, which may begin with a byte-order mark or be
// UTF-16.
void TellListStart(Checker *C, const char *Piece, std::size_t Length);

#endif
