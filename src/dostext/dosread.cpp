#include "dosread.h"

#include <climits>
#include <cstring>

void AttachDosInput(DosInput *Input, std::FILE *File, const DosKernel *Kernel) {
  Input->File = File;
  Input->Kernel = Kernel;
  Input->Start = 0;
  Input->End = 0;
  Input->Mark = 0;
  Input->AtEof = false;
  Input->Ended = false;
  Input->Failed = false;
  Input->Piece[0] = '\0';
  Input->HeldLength = 0;
  Input->Held[0] = '\0';
  Input->Offset = 0;
  Input->Filled = 0;
  Input->Stop = DosFileEnd;
  Input->ReadTo = DosFileEnd;
  Input->PieceAt = 0;
}

// Ends the input's bytes at its stretch's end, where that is among those
// read. FileEnd: a read found the file's end.
static void LimitDosInput(DosInput *Input, bool FileEnd) {
  std::uint64_t Room = Input->Stop - Input->Offset;
  Input->End = Room < Input->Filled ? static_cast<std::size_t>(Room) : Input->Filled;
  bool AtStop = Input->Stop != DosFileEnd && Room <= Input->Filled;
  if (FileEnd && !AtStop && Input->Stop != DosFileEnd)
    Input->Failed = true;
  Input->AtEof = FileEnd || AtStop;
}

CHEATLINES_NOINLINE static void RefillDosInput(DosInput *Input) {
  std::size_t Kept = Input->Filled - Input->Start;
  std::memmove(Input->Raw, Input->Raw + Input->Start, Kept);
  Input->Mark = Input->Mark > Input->Start ? Input->Mark - Input->Start : 0;
  Input->Offset += Input->Start;
  Input->Start = 0;
  Input->Filled = Kept;
  bool FileEnd = false;
  while (Input->Filled < DosInputBlock && Input->Offset + Input->Filled < Input->ReadTo) {
    std::size_t Want = DosInputBlock - Input->Filled;
    std::uint64_t Left = Input->ReadTo - (Input->Offset + Input->Filled);
    if (Left < Want)
      Want = static_cast<std::size_t>(Left);
    std::size_t Got = std::fread(Input->Raw + Input->Filled, 1, Want, Input->File);
    Input->Filled += Got;
    if (Got == 0) {
      if (std::ferror(Input->File))
        Input->Failed = true;
      else
        FileEnd = true;
      break;
    }
  }
  LimitDosInput(Input, FileEnd);
}

// Moves the stream to Offset with the standard library's own seek, whose
// offsets are longs: in steps where a long is shorter than a file offset.
static int SeekDosStream(std::FILE *File, std::uint64_t Offset) {
  constexpr std::uint64_t Step = static_cast<std::uint64_t>(LONG_MAX);
  std::uint64_t First = Offset <= Step ? Offset : 0;
  if (std::fseek(File, static_cast<long>(First), SEEK_SET) != 0)
    return -1;
  for (std::uint64_t Left = Offset - First; Left > 0;) {
    std::uint64_t Move = Left < Step ? Left : Step;
    if (std::fseek(File, static_cast<long>(Move), SEEK_CUR) != 0)
      return -1;
    Left -= Move;
  }
  return 0;
}

int DosStartStretch(DosInput *Input, std::uint64_t From, std::uint64_t To, std::uint64_t ReadTo) {
  if (From >= Input->Offset && From - Input->Offset <= Input->Filled) {
    Input->Start = static_cast<std::size_t>(From - Input->Offset);
  } else {
    if (SeekDosStream(Input->File, From) != 0) {
      Input->Failed = true;
      Input->Ended = true;
      return -1;
    }
    Input->Offset = From;
    Input->Filled = 0;
    Input->Start = 0;
  }
  Input->Stop = To;
  Input->ReadTo = ReadTo < To ? To : ReadTo;
  Input->Mark = Input->Start;
  Input->Ended = Input->Failed;
  Input->HeldLength = 0;
  Input->Piece[0] = '\0';
  LimitDosInput(Input, false);
  return 0;
}

std::uint64_t DosPieceOffset(const DosInput *Input) {
  return Input->Offset + Input->PieceAt;
}

std::uint64_t DosInputOffset(const DosInput *Input) {
  return Input->Offset + Input->Start;
}

// Reads on when fewer bytes than a piece can take are left. Returns false
// once the input has ended, a read error included.
CHEATLINES_INLINE static bool FillDosInput(DosInput *Input) {
  if (Input->Ended)
    return false;
  if (!Input->AtEof && Input->End - Input->Start < MaxPieceRaw)
    RefillDosInput(Input);
  if (Input->Failed)
    Input->Ended = true;
  return !Input->Ended;
}

// ReadDosPiece, inlined where the headers are read too.
CHEATLINES_INLINE static std::size_t ReadPiece(DosInput *Input) {
  if (!FillDosInput(Input))
    return 0;
  // A Ctrl-Z may end the input, or be data after a carriage return: the
  // piece decides.
  std::size_t Length = 0;
  bool CtrlZ = false;
  Input->PieceAt = Input->Start;
  Input->Start += Input->Kernel->TakeDosPiece(Input->Raw + Input->Start, Input->End - Input->Start,
                                              Input->Piece, &Length, &CtrlZ);
  if (CtrlZ || Length == 0)
    Input->Ended = true;
  return Length;
}

std::size_t ReadDosPiece(DosInput *Input) {
  return ReadPiece(Input);
}

// Hands out the header held, if any, at the end of the input.
static std::size_t HandOutHeld(DosInput *Input) {
  std::size_t Length = Input->HeldLength;
  if (Length > 0)
    std::memcpy(Input->Piece, Input->Held, Length + 1);
  Input->HeldLength = 0;
  return Length;
}

std::size_t ReadDosHeaderSieved(DosInput *Input, DosHeaderSieve Sieve, const void *Context) {
  for (;;) {
    if (!FillDosInput(Input))
      return HandOutHeld(Input);
    // A Ctrl-Z may end the input, or be data after a carriage return: the
    // plain reader decides, as it does for the pieces whose end a skip
    // cannot tell. Near the end of the block, read on first.
    constexpr std::size_t NonePassed = ~std::size_t{0};
    HeaderPassing Passing{Sieve, Context, NonePassed};
    Input->Start = Input->Kernel->SkipPieces(Input->Raw, Input->Start, Input->End, &Input->Mark,
                                             Sieve != nullptr ? &Passing : nullptr);
    // A skipped header ends within the block, so it is decoded now, before
    // a refill moves the bytes: once per skip, however many it passed.
    if (Passing.Passed != NonePassed) {
      bool Ended = false;
      Input->Kernel->TakeDosPiece(Input->Raw + Passing.Passed, Input->End - Passing.Passed,
                                  Input->Held, &Input->HeldLength, &Ended);
    }
    if (!Input->AtEof && Input->End - Input->Start < MaxPieceRaw)
      continue;
    std::size_t Length = ReadPiece(Input);
    if (Length == 0)
      return HandOutHeld(Input);
    if (Input->Piece[0] == '[') {
      Input->HeldLength = 0;
      return Length;
    }
  }
}

const char *PeekDosInput(DosInput *Input, std::size_t *Length) {
  *Length = Input->Ended ? 0 : Input->End - Input->Start;
  return Input->Raw + Input->Start;
}

void ConsumeDosInput(DosInput *Input, std::size_t Count) {
  Input->Start += Count;
}

bool DosInputReachedFileEnd(const DosInput *Input) {
  return Input->AtEof && !Input->Failed && Input->Start >= Input->End;
}

int CloseDosInput(DosInput *Input) {
  int Result = std::fclose(Input->File) == 0 ? 0 : -1;
  Input->File = nullptr;
  return Result;
}
