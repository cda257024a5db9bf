#include "dosread.h"

#include <cstring>

#include "platform.h"

namespace {

// TakeDosPiece, told that Raw[0, Clear) holds no Ctrl-Z.
std::size_t TakePiece(const char *Raw, std::size_t Length, std::size_t Clear, char *Piece,
                      std::size_t *PieceLength, bool *Ended) {
  // Most lines are short, without Ctrl-Z, and hold at most the carriage
  // return of their CR LF: copy those whole.
  if (const void *Found = std::memchr(Raw, '\n', Length < MaxPiece ? Length : MaxPiece)) {
    std::size_t Text = static_cast<std::size_t>(static_cast<const char *>(Found) - Raw);
    const void *Cr = std::memchr(Raw, DosCarriageReturn, Text);
    std::size_t Kept = Cr ? static_cast<std::size_t>(static_cast<const char *>(Cr) - Raw) : Text;
    if ((Kept == Text || Kept + 1 == Text) &&
        (Kept <= Clear || !std::memchr(Raw + Clear, DosEndOfFile, Kept - Clear))) {
      std::memcpy(Piece, Raw, Kept);
      Piece[Kept] = '\n';
      Piece[Kept + 1] = '\0';
      *PieceLength = Kept + 1;
      *Ended = false;
      return Text + 1;
    }
  }

  std::size_t In = 0;
  std::size_t Out = 0;
  *Ended = false;
  while (Out < MaxPiece && In < Length) {
    char C = Raw[In++];
    if (C == DosCarriageReturn) {
      // The byte after a carriage return is data, even a CR or a Ctrl-Z.
      if (In == Length)
        break;
      C = Raw[In++];
    } else if (C == DosEndOfFile) {
      *Ended = true;
      break;
    }
    Piece[Out++] = C;
    if (C == '\n')
      break;
  }
  Piece[Out] = '\0';
  *PieceLength = Out;
  return In;
}

// The last line feed in Text[0, Length), or null. Lines are short, so the
// backward walk is too.
const char *FindLastLineFeed(const char *Text, std::size_t Length) {
  for (const char *At = Text + Length; At > Text;)
    if (*--At == '\n')
      return At;
  return nullptr;
}

// Skips whole lines in Raw[From, To), each at most MaxPiece raw bytes and so
// one piece however many carriage returns it holds. Returns where it stopped:
// To, or the start of a line that is longer or does not end before To.
std::size_t SkipShortLines(const char *Raw, std::size_t From, std::size_t To) {
  while (From < To) {
    std::size_t Window = To - From < MaxPiece ? To - From : MaxPiece;
    const char *LineFeed = FindLastLineFeed(Raw + From, Window);
    if (!LineFeed)
      break;
    From = static_cast<std::size_t>(LineFeed - Raw) + 1;
  }
  return From;
}

} // namespace

std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended) {
  return TakePiece(Raw, Length, 0, Piece, PieceLength, Ended);
}

std::size_t SkipDosLines(const char *Raw, std::size_t Length) {
  // Every raw line feed is a decoded one, so where all lines are short the
  // pieces start at 0 and after each line feed; a header is such a start
  // followed by '[', or by a carriage return (dropped) and '['.
  std::size_t Target = Length;
  for (std::size_t Search = 0; Search < Length;) {
    const void *Found = std::memchr(Raw + Search, '[', Length - Search);
    if (!Found)
      break;
    std::size_t Bracket = static_cast<std::size_t>(static_cast<const char *>(Found) - Raw);
    std::size_t Start =
        Bracket > 0 && Raw[Bracket - 1] == DosCarriageReturn ? Bracket - 1 : Bracket;
    if (Start == 0 || Raw[Start - 1] == '\n') {
      Target = Start;
      break;
    }
    Search = Bracket + 1;
  }
  return SkipShortLines(Raw, 0, Target);
}

int OpenDosInput(DosInput *Input, const char *Path) {
  // Unbuffered: blocks go straight into Raw, not through a second buffer.
  std::FILE *File = OpenInputFile(Path);
  if (!File)
    return -1;
  AttachDosInput(Input, File);
  return 0;
}

void AttachDosInput(DosInput *Input, std::FILE *File) {
  Input->File = File;
  Input->Start = 0;
  Input->End = 0;
  Input->Clear = 0;
  Input->AtEof = false;
  Input->Ended = false;
  Input->Failed = false;
  Input->Piece[0] = '\0';
}

static void RefillDosInput(DosInput *Input) {
  std::size_t Kept = Input->End - Input->Start;
  std::memmove(Input->Raw, Input->Raw + Input->Start, Kept);
  Input->Clear = Input->Clear > Input->Start ? Input->Clear - Input->Start : 0;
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

// Moves Input->Clear to the first Ctrl-Z at or after Input->Start, or to
// the end of the block. Each byte is searched for one only once.
static void FindDosEndOfFile(DosInput *Input) {
  if (Input->Clear < Input->Start)
    Input->Clear = Input->Start;
  if (Input->Clear < Input->End && Input->Raw[Input->Clear] != DosEndOfFile) {
    const void *CtrlZ =
        std::memchr(Input->Raw + Input->Clear, DosEndOfFile, Input->End - Input->Clear);
    Input->Clear = CtrlZ ? static_cast<std::size_t>(static_cast<const char *>(CtrlZ) - Input->Raw)
                         : Input->End;
  }
}

std::size_t ReadDosPiece(DosInput *Input) {
  if (Input->Ended)
    return 0;
  if (!Input->AtEof && Input->End - Input->Start < MaxPieceRaw)
    RefillDosInput(Input);
  if (Input->Failed) {
    Input->Ended = true;
    return 0;
  }
  // A Ctrl-Z may end the input, or be data after a carriage return: the
  // piece decides.
  FindDosEndOfFile(Input);
  std::size_t Length = 0;
  bool CtrlZ = false;
  Input->Start += TakePiece(Input->Raw + Input->Start, Input->End - Input->Start,
                            Input->Clear - Input->Start, Input->Piece, &Length, &CtrlZ);
  if (CtrlZ || Length == 0)
    Input->Ended = true;
  return Length;
}

std::size_t ReadDosHeader(DosInput *Input) {
  for (;;) {
    if (Input->Ended)
      return 0;
    // A Ctrl-Z may end the input, or be data after a carriage return: the
    // plain reader decides.
    FindDosEndOfFile(Input);
    Input->Start += SkipDosLines(Input->Raw + Input->Start, Input->Clear - Input->Start);
    std::size_t Length = ReadDosPiece(Input);
    if (Length == 0 || Input->Piece[0] == '[')
      return Length;
  }
}

int CloseDosInput(DosInput *Input) {
  int Result = std::fclose(Input->File) == 0 ? 0 : -1;
  Input->File = nullptr;
  return Result;
}
