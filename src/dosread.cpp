#include "dosread.h"

#include <bit>
#include <cstring>

#include "platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The offset of the first byte of Text[0, Length) that Search wants, or
// Length. Search::Wants(C) tells for one byte; where SSE2 is there,
// Search::Marks(Bytes) marks the wanted ones of 16 bytes at a time (it may
// mark more: the caller looks at the byte found).
template <typename Search> std::size_t FindFirst(const char *Text, std::size_t Length) {
  std::size_t At = 0;
#if defined(__SSE2__)
  auto Marks = [&](std::size_t From) {
    return Search::Marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + From)));
  };
  // Four vectors a round: the search runs over whole blocks.
  for (; At + 64 <= Length; At += 64) {
    __m128i Any = _mm_or_si128(_mm_or_si128(Marks(At), Marks(At + 16)),
                               _mm_or_si128(Marks(At + 32), Marks(At + 48)));
    if (_mm_movemask_epi8(Any) != 0)
      break;
  }
  for (; At + 16 <= Length; At += 16)
    if (unsigned Found = static_cast<unsigned>(_mm_movemask_epi8(Marks(At))); Found != 0)
      return At + static_cast<std::size_t>(std::countr_zero(Found));
  // The last few bytes as the end of one more word, the bytes already
  // searched masked off.
  if (At < Length && Length >= 16) {
    unsigned Found =
        static_cast<unsigned>(_mm_movemask_epi8(Marks(Length - 16))) >> (16 - (Length - At));
    return Found != 0 ? At + static_cast<std::size_t>(std::countr_zero(Found)) : Length;
  }
#endif
  for (; At < Length; At++)
    if (Search::Wants(Text[At]))
      return At;
  return Length;
}

// A carriage return or a Ctrl-Z: where the whole-line copy of a piece stops.
struct CarriageReturnOrEnd {
  static bool Wants(char C) {
    return C == DosCarriageReturn || C == DosEndOfFile;
  }
#if defined(__SSE2__)
  static __m128i Marks(__m128i Bytes) {
    return _mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosCarriageReturn)),
                        _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(DosEndOfFile)));
  }
#endif
};

// A '[' or a Ctrl-Z. With SSE2 one test finds both, and ESC and 'Z' with
// them (all four are 0x5B once 0x41 is set in them).
struct BracketOrEnd {
  static bool Wants(char C) {
    return C == '[' || C == DosEndOfFile;
  }
#if defined(__SSE2__)
  static_assert(('[' | 0x41) == '[' && (DosEndOfFile | 0x41) == '[', "one test finds both");
  static __m128i Marks(__m128i Bytes) {
    return _mm_cmpeq_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(0x41)), _mm_set1_epi8('['));
  }
#endif
};

constexpr std::size_t NotFound = ~std::size_t{0};

// The offset of the last byte of Text[0, Length) that is A or B, or NotFound.
std::size_t FindLastEither(const char *Text, std::size_t Length, char A, char B) {
  std::size_t At = Length;
#if defined(__SSE2__)
  const __m128i WantA = _mm_set1_epi8(A);
  const __m128i WantB = _mm_set1_epi8(B);
  for (; At >= 16; At -= 16) {
    __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + At - 16));
    __m128i Match = _mm_or_si128(_mm_cmpeq_epi8(Bytes, WantA), _mm_cmpeq_epi8(Bytes, WantB));
    if (unsigned Found = static_cast<unsigned>(_mm_movemask_epi8(Match)); Found != 0)
      return At - 16 + static_cast<std::size_t>(std::bit_width(Found)) - 1;
  }
  // The first few bytes as the start of one more word, the bytes already
  // searched masked off.
  if (At > 0 && Length >= 16) {
    __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text));
    __m128i Match = _mm_or_si128(_mm_cmpeq_epi8(Bytes, WantA), _mm_cmpeq_epi8(Bytes, WantB));
    unsigned Found = static_cast<unsigned>(_mm_movemask_epi8(Match)) & ((1u << At) - 1);
    return Found != 0 ? static_cast<std::size_t>(std::bit_width(Found)) - 1 : NotFound;
  }
#endif
  while (At > 0)
    if (Text[--At] == A || Text[At] == B)
      return At;
  return NotFound;
}

// The first byte at or after *Mark (which is at least At) in Raw[At, End)
// that may stop a skip: a Ctrl-Z, or a '[' that begins a line, which is a
// header piece's start, or that follows the CR which begins one. Returns the
// start of that piece, or the Ctrl-Z, or End; *Mark keeps the frontier, so
// that every byte is searched once.
std::size_t FindSkipTarget(const char *Raw, std::size_t At, std::size_t End, std::size_t *Mark) {
  std::size_t Next = *Mark;
  for (;; Next++) {
    while (Next < End && Raw[Next] != '[' && Raw[Next] != DosEndOfFile) {
      Next += FindFirst<BracketOrEnd>(Raw + Next, End - Next);
      if (Next < End && Raw[Next] != '[' && Raw[Next] != DosEndOfFile)
        Next++;
    }
    if (Next >= End) {
      *Mark = End;
      return End;
    }
    *Mark = Next;
    if (Raw[Next] == DosEndOfFile)
      return Next;
    // A '[' at At, or after a CR at At, the caller has looked at already.
    if (Next > At && Raw[Next - 1] == '\n')
      return Next;
    if (Next > At + 1 && Raw[Next - 1] == DosCarriageReturn && Raw[Next - 2] == '\n')
      return Next - 1;
  }
}

// Skips the pieces in Raw[At, End), At being a piece start, that do not
// begin with '[', as long as each is known to end within End; stops at a
// header piece, at a Ctrl-Z, and before a piece whose end it cannot tell
// without decoding. Returns where it stopped, a piece start.
std::size_t SkipPieces(const char *Raw, std::size_t At, std::size_t End, std::size_t *Mark) {
  while (At < End) {
    // The piece's first byte once decoded; a CR is dropped.
    char First = Raw[At];
    if (First == DosEndOfFile)
      break;
    if (First == DosCarriageReturn) {
      if (At + 1 >= End)
        break;
      First = Raw[At + 1];
    }
    if (First == '[')
      break;
    if (*Mark < At)
      *Mark = At;
    std::size_t Target = FindSkipTarget(Raw, At, End, Mark);
    // Every raw line feed ends a piece, so whole lines of at most MaxPiece
    // raw bytes, which are one piece each whatever CRs they hold, can be
    // passed over up to the last line feed in MaxPiece bytes.
    std::size_t Window = Target - At < MaxPiece ? Target - At : MaxPiece;
    std::size_t Last = FindLastEither(Raw + At, Window, '\n', DosCarriageReturn);
    bool HasCr = Last != NotFound && Raw[At + Last] == DosCarriageReturn;
    if (HasCr)
      Last = FindLastEither(Raw + At, Last, '\n', '\n');
    if (Last != NotFound) {
      At += Last + 1;
      continue;
    }
    // A line longer than a piece: without a CR in its first MaxPiece bytes
    // that piece is those bytes, and the next begins right after them.
    if (HasCr || Window < MaxPiece)
      break;
    At += MaxPiece;
  }
  return At;
}

} // namespace

std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended) {
  // Most lines are short, without Ctrl-Z, and hold at most the carriage
  // return of their CR LF: copy those whole.
  if (const void *Found = std::memchr(Raw, '\n', Length < MaxPiece ? Length : MaxPiece)) {
    std::size_t Text = static_cast<std::size_t>(static_cast<const char *>(Found) - Raw);
    std::size_t Kept = FindFirst<CarriageReturnOrEnd>(Raw, Text);
    if (Kept == Text || (Kept + 1 == Text && Raw[Kept] == DosCarriageReturn)) {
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

std::size_t SkipDosLines(const char *Raw, std::size_t Length) {
  std::size_t Mark = 0;
  return SkipPieces(Raw, 0, Length, &Mark);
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
  Input->Mark = 0;
  Input->AtEof = false;
  Input->Ended = false;
  Input->Failed = false;
  Input->Piece[0] = '\0';
}

static void RefillDosInput(DosInput *Input) {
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
static bool FillDosInput(DosInput *Input) {
  if (Input->Ended)
    return false;
  if (!Input->AtEof && Input->End - Input->Start < MaxPieceRaw)
    RefillDosInput(Input);
  if (Input->Failed)
    Input->Ended = true;
  return !Input->Ended;
}

std::size_t ReadDosPiece(DosInput *Input) {
  if (!FillDosInput(Input))
    return 0;
  // A Ctrl-Z may end the input, or be data after a carriage return: the
  // piece decides.
  std::size_t Length = 0;
  bool CtrlZ = false;
  Input->Start += TakeDosPiece(Input->Raw + Input->Start, Input->End - Input->Start, Input->Piece,
                               &Length, &CtrlZ);
  if (CtrlZ || Length == 0)
    Input->Ended = true;
  return Length;
}

std::size_t ReadDosHeader(DosInput *Input) {
  for (;;) {
    if (!FillDosInput(Input))
      return 0;
    // A Ctrl-Z may end the input, or be data after a carriage return: the
    // plain reader decides, as it does for the pieces whose end a skip
    // cannot tell. Near the end of the block, read on first.
    Input->Start = SkipPieces(Input->Raw, Input->Start, Input->End, &Input->Mark);
    if (!Input->AtEof && Input->End - Input->Start < MaxPieceRaw)
      continue;
    std::size_t Length = ReadDosPiece(Input);
    if (Length == 0 || Input->Piece[0] == '[')
      return Length;
  }
}

const char *PeekDosInput(DosInput *Input, std::size_t *Length) {
  *Length = Input->Ended ? 0 : Input->End - Input->Start;
  return Input->Raw + Input->Start;
}

void ConsumeDosInput(DosInput *Input, std::size_t Count) {
  Input->Start += Count;
}

int CloseDosInput(DosInput *Input) {
  int Result = std::fclose(Input->File) == 0 ? 0 : -1;
  Input->File = nullptr;
  return Result;
}
