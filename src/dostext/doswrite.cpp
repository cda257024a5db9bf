/*
 * Turns line feeds into CR LF and gathers the result in a fixed buffer in front of a C stream.
 * Text is encoded straight into the buffer, which goes to the stream when it runs short of room or
 * on a flush or close. The first failure sets Failed, which stays set until the output is attached
 * again.
 */
#include "doswrite.h"

#include <cstring>

std::size_t EncodeDosText(const char *Text, std::size_t Length, char *Out) {
  char *Start = Out;
  const char *End = Text + Length;
  while (Text < End) {
    const void *Found = std::memchr(Text, '\n', static_cast<std::size_t>(End - Text));
    const char *Stop = Found ? static_cast<const char *>(Found) : End;
    std::size_t Run = static_cast<std::size_t>(Stop - Text);
    std::memcpy(Out, Text, Run);
    Out += Run;
    Text = Stop;
    // Text that ends without a line feed gets no line end added.
    if (Text < End) {
      *Out++ = '\r';
      *Out++ = '\n';
      Text++;
    }
  }
  return static_cast<std::size_t>(Out - Start);
}

void AttachDosOutput(DosOutput *Output, std::FILE *File) {
  Output->File = File;
  Output->Used = 0;
  Output->Failed = false;
}

int EmptyDosOutputBuffer(DosOutput *Output) {
  if (Output->Used > 0 && !Output->Failed &&
      std::fwrite(Output->Buffer, 1, Output->Used, Output->File) != Output->Used)
    Output->Failed = true;
  // The bytes are dropped even after a failure.
  Output->Used = 0;
  return Output->Failed ? -1 : 0;
}

int WriteDosText(DosOutput *Output, const char *Text, std::size_t Length) {
  while (Length > 0 && !Output->Failed) {
    // Each byte may become two, so only half the free space counts: 5 free bytes take 2
    // characters, and 1 takes none and forces an emptying.
    std::size_t Room = (DosOutputBlock - Output->Used) / 2;
    if (Room == 0) {
      EmptyDosOutputBuffer(Output);
      continue;
    }
    std::size_t Take = Length < Room ? Length : Room;
    Output->Used += EncodeDosText(Text, Take, Output->Buffer + Output->Used);
    Text += Take;
    Length -= Take;
  }
  return Output->Failed ? -1 : 0;
}

int FlushDosOutput(DosOutput *Output) {
  if (EmptyDosOutputBuffer(Output) == 0 && std::fflush(Output->File) != 0)
    Output->Failed = true;
  return Output->Failed ? -1 : 0;
}

int CloseDosOutput(DosOutput *Output) {
  FlushDosOutput(Output);
  // The stream is closed even when the flush failed.
  if (std::fclose(Output->File) != 0)
    Output->Failed = true;
  Output->File = nullptr;
  return Output->Failed ? -1 : 0;
}
