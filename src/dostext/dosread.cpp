#include "dosread.h"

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
}

CHEATLINES_NOINLINE static void RefillDosInput(DosInput *Input) {
  std::size_t Kept = Input->End - Input->Start;
  std::memmove(Input->Raw, Input->Raw + Input->Start, Kept);
  Input->Mark = Input->Mark > Input->Start ? Input->Mark - Input->Start : 0;
  Input->Start = 0;
  Input->End = Kept;
  while (Input->End < DosInputBlock) {
    std::size_t Got =
        std::fread(Input->Raw + Input->End, 1, DosInputBlock - Input->End, Input->File);
    Input->End += Got;
    if (Got == 0) {
      if (std::ferror(Input->File))
        Input->Failed = true;
      else
        Input->AtEof = true;
      return;
    }
  }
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
