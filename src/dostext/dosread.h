#ifndef CHEATLINES_DOSREAD_H
#define CHEATLINES_DOSREAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dosfile.h"

// Tells whether the header piece whose raw bytes begin at Raw, its '[', is
// surely one that the caller has no use for: Length bytes are there to look
// at (those of the piece, and maybe more). False when it cannot tell.
using DosHeaderSieve = bool (*)(const char *Raw, std::size_t Length, const void *Context);

// The sieve of ReadDosHeaderSieved in a skip, and where the last header that
// it passed begins.
struct HeaderPassing {
  DosHeaderSieve Sieve;
  const void *Context;
  std::size_t Passed;
};

// The reader's routines over one kernel's searches, which every input is
// handed when it is attached: built once for each kernel (dosscan.h, and
// the kernel table, kernels.h, that bundles them), so that the reader names
// no kernel itself.
struct DosKernel {
  // Decodes one piece from the raw bytes Raw[0, Length) into Piece, which
  // must hold MaxPiece + 1 bytes and is NUL-terminated. Length must be at
  // least MaxPieceRaw unless Raw holds a line feed or the whole rest of the
  // file: a piece ends at the first line feed at the latest. Returns the
  // number of raw bytes consumed; *PieceLength gets the piece's length (0
  // only at the end of the input) and *Ended is set when the piece stopped
  // at a Ctrl-Z.
  std::size_t (*TakeDosPiece)(const char *Raw, std::size_t Length, char *Piece,
                              std::size_t *PieceLength, bool *Ended);
  // Finds how far the raw bytes Raw[At, End), which begin at the start of a
  // piece, can be skipped without decoding them: past whole pieces that do
  // not begin with '[' once decoded, each ending within End, and past the
  // headers that Passing's sieve passes (the last of them noted there), if
  // Passing is not null. Stops at a Ctrl-Z. Returns the offset of the first
  // piece not skipped; *Mark keeps how far the search for '[' and Ctrl-Z has
  // gone, so that each byte is looked at about once, however long the lines.
  std::size_t (*SkipPieces)(const char *Raw, std::size_t At, std::size_t End, std::size_t *Mark,
                            HeaderPassing *Passing);
  // The last byte of Text[0, Length) that is A or B, or ScanNotFound.
  std::size_t (*FindLastEither)(const char *Text, std::size_t Length, char A, char B);
};

// Size of the raw block read from the input at a time.
constexpr std::size_t DosInputBlock = 1 << 18;

// Bytes readable past the end of the block, for scans that read whole words
// or stretches; what they hold there is never used.
constexpr std::size_t DosInputPad = 64;

// The end of a stretch that is the rest of the file.
constexpr std::uint64_t DosFileEnd = ~std::uint64_t{0};

// An input cheat list open for reading, with its read-ahead block.
struct DosInput {
  std::FILE *File;
  const DosKernel *Kernel; // the routines that it is read with
  char Raw[DosInputBlock + DosInputPad];
  std::size_t Start; // first unconsumed byte of Raw
  std::size_t End;   // one past the last byte of the input in Raw
  std::size_t Mark;  // Raw[Start, Mark) holds no Ctrl-Z and no '[' that begins a line
  bool AtEof;        // the file has no bytes beyond Raw[End)
  bool Ended;        // a Ctrl-Z or the end of the file was reached
  bool Failed;       // a read failed; the input is incomplete
  char Piece[MaxPiece + 1];
  std::size_t HeldLength;  // the length of Held, 0 when it holds no header
  char Held[MaxPiece + 1]; // the last header ReadDosHeaderSieved passed, until it hands one out
  std::uint64_t Offset;    // the file offset of Raw[0], from where the reading began
  std::size_t Filled;      // Raw[0, Filled) is read; past End only when a stretch ends there
  std::uint64_t Stop;      // the file offset where the input ends (DosStartStretch)
  std::uint64_t ReadTo;    // no read goes past this file offset
  std::size_t PieceAt;     // where in Raw the last piece that ReadDosPiece took began
};

// Wraps an open stream as an input, read with Kernel's routines: the input
// list as the front end opened it (OpenDosInput), or a memory stream. The
// input is the whole stream, from where it stands; its offsets count from
// there.
void AttachDosInput(DosInput *Input, std::FILE *File, const DosKernel *Kernel);

// Makes the raw bytes [From, To) of Input's file (To may be DosFileEnd) the
// whole input, read afresh from there as from the start of a file: From must
// be a piece start of the file's reading (a header piece's, which carries no
// state), To another or the input's end. Bytes already read are used where
// they hold From; else the stream is seeked there. Reads ahead no further
// than ReadTo (at least To), so that a stretch that the next one follows is
// read on in the same reads. A file that ends before To was cut since the
// stretch was found: a read error. Returns 0, or -1 when the seek failed,
// which sets Input->Failed.
int DosStartStretch(DosInput *Input, std::uint64_t From, std::uint64_t To, std::uint64_t ReadTo);

// The file offset of the first raw byte of the last piece that ReadDosPiece
// or ReadDosHeaderSieved handed out (a held header excepted).
std::uint64_t DosPieceOffset(const DosInput *Input);

// The file offset up to which the input has been consumed: after its end, the
// end of what was read (past the Ctrl-Z that ended it).
std::uint64_t DosInputOffset(const DosInput *Input);

// Reads the next piece into Input->Piece (NUL-terminated) and returns its
// length; returns 0 at the end of the input or after a read error, which sets
// Input->Failed.
std::size_t ReadDosPiece(DosInput *Input);

// Skips every piece that does not begin with '[' and reads the next one that
// does, as ReadDosPiece would have handed it out, and may also skip the
// headers that Sieve passes, with Context (none when Sieve is null); every
// other header is handed out. Returns its length, or 0 at the end of the
// input or after a read error. So is the last header of the
// input: once the input ends, the last header skipped since the last one
// handed out comes then, so that a caller that follows the sections ends in
// the last one. A caller that reads pieces in between with ReadDosPiece
// does so after a header handed out.
std::size_t ReadDosHeaderSieved(DosInput *Input, DosHeaderSieve Sieve, const void *Context);

// The raw bytes read ahead and not yet consumed, for a caller that takes
// plain lines where they were read: returns them and sets *Length, which is
// 0 once the input has ended. DosInputPad bytes after them are readable.
// Reads nothing: ReadDosPiece reads on when the bytes run short.
const char *PeekDosInput(DosInput *Input, std::size_t *Length);

// Consumes the first Count of the bytes that PeekDosInput gave, which must be
// whole pieces as TakeDosPiece would cut them, none of them ending the input.
void ConsumeDosInput(DosInput *Input, std::size_t Count);

// Whether the input ended at the end of its file: not at a Ctrl-Z, and not
// at a read error.
bool DosInputReachedFileEnd(const DosInput *Input);

// Closes the input; returns 0, or -1 when closing reported an error.
int CloseDosInput(DosInput *Input);

#endif
