#ifndef CHEATLINES_DOSFILE_H
#define CHEATLINES_DOSFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Both cheat lists are DOS text files. Reading drops every carriage return and
// takes the byte after it unchanged, stops at the first Ctrl-Z that is not
// so taken, and hands out pieces of at most MaxPiece bytes that end at a line
// feed (kept) when one comes in time. Writing stores every line feed as CR LF.
// All file I/O is binary; these rules are applied here and nowhere else.

constexpr char DosCarriageReturn = '\r';
constexpr char DosEndOfFile = '\x1A';

// The longest piece of a line handed out by one read.
constexpr std::size_t MaxPiece = 2047;

// The most raw bytes one piece can consume: every byte preceded by a CR.
constexpr std::size_t MaxPieceRaw = 2 * MaxPiece;

// Decodes one piece from the raw bytes Raw[0, Length) into Piece, which must
// hold MaxPiece + 1 bytes and is NUL-terminated. Length must be at least
// MaxPieceRaw unless Raw holds the whole rest of the file. Returns the number
// of raw bytes consumed; *PieceLength gets the piece's length (0 only at the
// end of the input) and *Ended is set when the piece stopped at a Ctrl-Z.
std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended);

// Finds how far the raw bytes Raw[0, Length), which begin at the start of a
// piece and hold no Ctrl-Z, can be skipped without decoding them: past whole
// lines of at most MaxPiece raw bytes that do not begin with '[' once decoded.
// Returns the offset of the first piece not skipped; the pieces before it are
// exactly those that TakeDosPiece would have handed out there.
std::size_t SkipDosLines(const char *Raw, std::size_t Length);

// Copies Text[0, Length) to Out, storing each line feed as CR LF. Out must
// hold 2 * Length bytes. Returns the number of bytes stored.
std::size_t EncodeDosText(const char *Text, std::size_t Length, char *Out);

// Size of the raw block read from the input at a time.
constexpr std::size_t DosInputBlock = 1 << 18;

// An input cheat list open for reading, with its read-ahead block.
struct DosInput {
  std::FILE *File;
  char Raw[DosInputBlock];
  std::size_t Start; // first unconsumed byte of Raw
  std::size_t End;   // one past the last byte read into Raw
  std::size_t Clear; // Raw[Start, Clear) holds no Ctrl-Z; Raw[Clear] is one, or Clear is End
  bool AtEof;        // the file has no bytes beyond Raw[End)
  bool Ended;        // a Ctrl-Z or the end of the file was reached
  bool Failed;       // a read failed; the input is incomplete
  char Piece[MaxPiece + 1];
};

// Opens Path for reading in binary. Returns 0, or -1 when it cannot be opened
// or is a directory.
int OpenDosInput(DosInput *Input, const char *Path);

// Wraps an already open stream (a memory stream, for example) as an input.
void AttachDosInput(DosInput *Input, std::FILE *File);

// Reads the next piece into Input->Piece (NUL-terminated) and returns its
// length; returns 0 at the end of the input or after a read error, which sets
// Input->Failed.
std::size_t ReadDosPiece(DosInput *Input);

// Skips every piece that does not begin with '[' and reads the next one that
// does, as ReadDosPiece would have handed it out; returns its length, or 0 at
// the end of the input or after a read error.
std::size_t ReadDosHeader(DosInput *Input);

// Closes the input; returns 0, or -1 when closing reported an error.
int CloseDosInput(DosInput *Input);

constexpr std::size_t DosOutputBlock = 1 << 18;

// An output cheat list open for appending, with its write-behind buffer.
struct DosOutput {
  std::FILE *File;
  char Buffer[DosOutputBlock];
  std::size_t Used;
  bool Failed;            // a write failed; later writes are dropped
  bool Regular;           // the file is a regular file, so it can be cut back
  bool Created;           // this run created it
  std::uintmax_t OldSize; // its length before this run
};

// Opens Path for appending with reading allowed ("a+"), in binary, creating
// it when missing, and notes its length. Returns 0, or -1 on failure.
int OpenDosOutput(DosOutput *Output, const char *Path);

// Wraps an already open stream (a memory stream, for example) as an output.
void AttachDosOutput(DosOutput *Output, std::FILE *File);

// Appends Text[0, Length) to the output, each line feed stored as CR LF.
// Returns 0, or -1 once any write of this output has failed.
int WriteDosText(DosOutput *Output, const char *Text, std::size_t Length);

// Room for Length bytes (at most DosOutputBlock) at the end of the output's
// buffer, which is emptied first when it lacks them, so that a line can be
// formatted in place. The caller stores DOS text there, its texts through
// EncodeDosText and its line end through PutDosLineEnd, and then counts it in
// with CommitDosOutput. Returns null once any write of this output has failed.
char *ReserveDosOutput(DosOutput *Output, std::size_t Length);

// Counts the first Length bytes of the room last reserved as written.
void CommitDosOutput(DosOutput *Output, std::size_t Length);

// Stores a line end, CR LF, at Out and returns the byte after it.
char *PutDosLineEnd(char *Out);

// Hands every buffered byte to the stream and flushes it. Returns 0 or -1.
int FlushDosOutput(DosOutput *Output);

// Flushes and closes the output. Returns 0 only when every write, the flush
// and the close succeeded.
int CloseDosOutput(DosOutput *Output);

// Undoes a failed run after CloseDosOutput: removes the file at Path when
// this run created it, else cuts a regular file back to Output->OldSize.
// Returns 0, or -1 when it cannot.
int RestoreDosOutput(const DosOutput *Output, const char *Path);

// True when both paths exist and name the same file (device and inode).
bool IsSameFile(const char *PathA, const char *PathB);

#endif
