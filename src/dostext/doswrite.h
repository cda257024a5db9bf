#ifndef CHEATLINES_DOSWRITE_H
#define CHEATLINES_DOSWRITE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dosfile.h"

// Copies Text[0, Length) to Out, storing each line feed as CR LF. Out must
// hold 2 * Length bytes. Returns the number of bytes stored.
std::size_t EncodeDosText(const char *Text, std::size_t Length, char *Out);

constexpr std::size_t DosOutputBlock = 1 << 18;

// An output cheat list's stream, with its write-behind buffer.
struct DosOutput {
  std::FILE *File;
  char Buffer[DosOutputBlock];
  std::size_t Used;
  bool Failed; // a write failed; later writes are dropped
};

// Wraps an open stream as an output: the output list as the front end opened
// it (unbuffered, so that this buffer is the only one and every failed write
// shows at once), or a memory stream.
void AttachDosOutput(DosOutput *Output, std::FILE *File);

// Appends Text[0, Length) to the output, each line feed stored as CR LF.
// Returns 0, or -1 once any write of this output has failed.
int WriteDosText(DosOutput *Output, const char *Text, std::size_t Length);

// Hands the buffered bytes to the stream, which is not flushed, and empties
// the buffer. Returns 0, or -1 once any write of this output has failed.
int EmptyDosOutputBuffer(DosOutput *Output);

// Room for Length bytes (at most DosOutputBlock) at the end of the output's
// buffer, which is emptied first when it lacks them, so that a line can be
// formatted in place. The caller stores DOS text there (a text that may hold
// a line feed through EncodeDosText, the line end through PutDosLineEnd) and
// then counts it in with CommitDosOutput. Returns null once any write of this
// output has failed.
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
// the flush and the close succeeded.
int CloseDosOutput(DosOutput *Output);

#endif
