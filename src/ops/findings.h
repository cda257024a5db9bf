#ifndef CHEATLINES_FINDINGS_H
#define CHEATLINES_FINDINGS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "checker.h"
#include "listcheck.h"

// The checker's findings: what it tells of a line, in words, from the same
// tokenizer and number reading as the converter's. Each is one sentence of
// at most MaxFindingText bytes; the manual's table of findings explains it.

// Hands a finding about the current line and piece to C's sink, pointing at
// C->Column.
void Tell(Checker *C, FindingKind Kind, std::string Message, int Field = FieldNone,
          std::uint32_t Value = 0);

// Tell, pointing at Column of the line (0: the line itself).
void TellAt(Checker *C, std::int64_t Column, FindingKind Kind, std::string Message);

// 'Text', escaped, its line end left out and cut with "..." to a fixed
// number of shown characters.
std::string Quote(const char *Text, std::size_t Length);

// Value as a message writes a number: 0x and upper-case hex digits.
std::string Hex(std::uint32_t Value);

// Count with a comma between each three digits, as the messages write sizes.
std::string Figure(std::size_t Count);

// "the 1 byte after it is not read", or of Count bytes.
std::string BytesNotRead(std::uint64_t Count);

// The current piece as the findings of a long line name it: "piece 2
// (bytes 2,048 to 2,110)", its bytes counted in the line's raw bytes, CRs
// included, its line end left out.
std::string PieceName(const Checker *C);

// Where the entries after a line that is no header stay: "section 'a'",
// and so on, as the reading holds.
std::string Stays(const Checker *C);

// The name that the header Text would have if it began a line, as
// ParseHeader reads it, for a message: "section 'b'", or "a section header
// without a name".
std::string HiddenHeader(const char *Text);

// The findings of an entry of a game's section, read on its own. Cheat
// holds the game's numbers as the entry leaves them. Cut: the piece is a
// whole read of a line that goes on.
void InspectEntry(Checker *C, const char *Piece, bool Cut);

// What the converter makes of the current piece, read as a line of its own,
// after the piece's name: "is the header of section 'b'", ... Taken tells
// whether an entry piece of a game's section was converted.
std::string PieceFate(const Checker *C, const char *Piece, bool Ends, bool Taken);

// At a long line's second piece, before its findings: what its first
// piece became (unless the second is its line feed alone).
void TellLongLine(Checker *C, std::size_t Length, bool Ends);

// What each piece of a long line became: the first is kept for
// TellLongLine; of the later ones, the second, a header, and an entry of a
// game that is converted are told. An entry piece that is skipped is told
// by InspectEntry.
void TellLongPiece(Checker *C, const char *Piece, std::size_t Length, bool Ends, bool Taken);

// A line that begins with white space or a byte-order mark and then '[' or,
// in a game's section, '#': no header, no comment.
void TellIndentedHeader(Checker *C, const char *Piece);

// A NUL in the piece, which hides the bytes after it, a header among them.
void TellNul(Checker *C, const char *Piece, std::size_t Length);

// The CRs of the current piece's raw bytes that no line feed follows: each
// is dropped and the byte after it taken as text, so a line joins the one
// before it, a header hides, or a CR stays in a field. Told after the piece
// was read, with the section it leaves.
void TellCarriageReturns(Checker *C, const char *Piece, std::size_t Length);

// The list's first piece, which may begin with a byte-order mark or be
// UTF-16.
void TellListStart(Checker *C, const char *Piece, std::size_t Length);

// A Ctrl-Z that ends the list with Count bytes after it.
void TellCtrlZ(Checker *C, std::uint64_t Count);

#endif
