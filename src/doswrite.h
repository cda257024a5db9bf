#ifndef CHEATLINES_DOSWRITE_H
#define CHEATLINES_DOSWRITE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dosfile.h"
#include "platform.h"

// Copies Text[0, Length) to Out, storing each line feed as CR LF. Out must
// hold 2 * Length bytes. Returns the number of bytes stored.
std::size_t EncodeDosText(const char *Text, std::size_t Length, char *Out);

constexpr std::size_t DosOutputBlock = 1 << 18;

// An output cheat list open for appending, with its write-behind buffer.
struct DosOutput {
  std::FILE *File;
  char Buffer[DosOutputBlock];
  std::size_t Used;
  bool Failed;     // a write failed; later writes are dropped
  bool Opened;     // opened by OpenDosOutput, so File below is held
  OutputFile Held; // the file as the platform holds it: lock, old length
};

// Opens Path for appending with reading allowed ("a+"), in binary, creating
// it when missing, and takes it over for this run as OpenOutputFile does:
// locked, its length noted, undone by an interruption until
// ReleaseDosOutput. Returns 0, or -1 on failure.
int OpenDosOutput(DosOutput *Output, const char *Path);

// Wraps an already open stream (a memory stream, for example) as an output.
void AttachDosOutput(DosOutput *Output, std::FILE *File);

// Appends Text[0, Length) to the output, each line feed stored as CR LF.
// Returns 0, or -1 once any write of this output has failed.
int WriteDosText(DosOutput *Output, const char *Text, std::size_t Length);

// Hands the buffered bytes to the stream, which is not flushed, and empties
// the buffer. Returns 0, or -1 once any write of this output has failed.
int EmptyDosOutputBuffer(DosOutput *Output);

// Room for Length bytes (at most DosOutputBlock) at the end of the output's
// buffer, which is emptied first when it lacks them, so that a line can be
// formatted in place. The caller stores DOS text there, its texts through
// EncodeDosText and its line end through PutDosLineEnd, and then counts it in
// with CommitDosOutput. Returns null once any write of this output has failed.
inline char *ReserveDosOutput(DosOutput *Output, std::size_t Length) {
  if (DosOutputBlock - Output->Used < Length)
    EmptyDosOutputBuffer(Output);
  return Output->Failed ? nullptr : Output->Buffer + Output->Used;
}

// Counts the first Length bytes of the room last reserved as written.
inline void CommitDosOutput(DosOutput *Output, std::size_t Length) {
  Output->Used += Length;
}

// Stores a line end, CR LF, at Out and returns the byte after it.
inline char *PutDosLineEnd(char *Out) {
  Out[0] = DosCarriageReturn;
  Out[1] = '\n';
  return Out + 2;
}

// Hands every buffered byte to the stream and flushes it. Returns 0 or -1.
int FlushDosOutput(DosOutput *Output);

// Flushes and closes the output's stream. Returns 0 only when every write,
// the flush and the close succeeded. A file opened by OpenDosOutput stays
// held, so that it can still be restored.
int CloseDosOutput(DosOutput *Output);

// Undoes a failed run after CloseDosOutput, before ReleaseDosOutput: cuts a
// regular file back to its old length, or removes it when this run created
// it. Returns 0 when nothing is left that could be taken back (a device
// keeps what it got), or -1 when the system refused or the stream was
// attached, not opened.
int RestoreDosOutput(const DosOutput *Output);

// Lets go of a file opened by OpenDosOutput: an interruption no longer
// undoes anything, and the lock is released. Does nothing for an attached
// stream. Returns 0, or -1 when the system reported an error.
int ReleaseDosOutput(DosOutput *Output);

#endif
