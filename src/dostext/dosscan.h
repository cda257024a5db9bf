#ifndef CHEATLINES_DOSSCAN_H
#define CHEATLINES_DOSSCAN_H

#include <cstddef>
#include <cstring>

#include "dosfile.h"
#include "dosread.h"
#include "scan/base.h"

// The reader's routines that search with a kernel, built once for each
// kernel over its functions (kernelbuild.h); dosread.h tells what each does.

namespace DosScan {

// How long a line must be for the skip to go on searching the next one for
// its end as well.
constexpr std::size_t LongLineLength = MaxPiece / 2;

template <auto FindCarriageReturnOrEnd>
std::size_t TakeDosPiece(const char *Raw, std::size_t Length, char *Piece, std::size_t *PieceLength,
                         bool *Ended) {
  // Most lines are short, without Ctrl-Z, and hold at most the carriage
  // return of their CR LF: copy those whole.
  if (const void *Found = std::memchr(Raw, '\n', Length < MaxPiece ? Length : MaxPiece)) {
    std::size_t Text = static_cast<std::size_t>(static_cast<const char *>(Found) - Raw);
    std::size_t Kept = FindCarriageReturnOrEnd(Raw, Text);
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

// The first byte at or after *Mark (which is at least At) in Raw[At, End)
// that may stop a skip: a Ctrl-Z, or a '[' that begins a line, which is a
// header piece's start, or that follows the CR which begins one. Returns the
// start of that piece, or the Ctrl-Z, or End; *Mark keeps the frontier, so
// that every byte is searched once.
template <auto FindBracketOrEnd>
CHEATLINES_INLINE std::size_t FindSkipTarget(const char *Raw, std::size_t At, std::size_t End,
                                             std::size_t *Mark) {
  std::size_t Next = *Mark;
  // The caller has looked at a '[' at At already, and at one after a CR
  // at At, which the tests below pass over.
  if (Next == At && Raw[Next] == '[')
    Next++;
  for (;; Next++) {
    Next += FindBracketOrEnd(Raw + Next, End - Next);
    if (Next >= End) {
      *Mark = End;
      return End;
    }
    // The search may also stop at a byte that only looks like one of them.
    char Found = Raw[Next];
    if (Found != '[' && Found != DosEndOfFile)
      continue;
    *Mark = Next;
    if (Found == DosEndOfFile)
      return Next;
    if (Next > At && Raw[Next - 1] == '\n')
      return Next;
    if (Next > At + 1 && Raw[Next - 1] == DosCarriageReturn && Raw[Next - 2] == '\n')
      return Next - 1;
  }
}

// Skips the pieces in Raw[At, End), At being a piece start, that do not
// begin with '[', and the header pieces that Passing's sieve (when there is
// one) passes, as long as each is known to end within End; stops at any other
// header piece, at a Ctrl-Z, and before a piece whose end it cannot tell
// without decoding. Returns where it stopped, a piece start; Passing->Passed
// gets the start of the last header piece skipped, if any.
template <auto FindBracketOrEnd, auto FindPieceStop, auto FindLastEither>
std::size_t SkipPieces(const char *Raw, std::size_t At, std::size_t End, std::size_t *Mark,
                       HeaderPassing *Passing) {
  // Where the line that At is in began, while the lines are longer than a
  // piece; else End.
  std::size_t LongLine = End;
  // The frontier in a local, which no store through Passing can change.
  std::size_t Frontier = *Mark;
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
    bool Header = First == '[';
    if (Header) {
      std::size_t Bracket = Raw[At] == '[' ? At : At + 1;
      if (Passing == nullptr || !Passing->Sieve(Raw + Bracket, End - Bracket, Passing->Context))
        break;
    }
    // Lines longer than a piece are passed piece by piece, each searched
    // once for its end: the search for the next header, which would look at
    // their bytes a second time, waits until the lines are short again. A
    // header begins after a line feed, where the loop looks.
    if (LongLine != End) {
      std::size_t Reach = End - At < MaxPiece ? End - At : MaxPiece;
      std::size_t Stop = FindPieceStop(Raw + At, Reach);
      if (Stop == Reach && Reach < MaxPiece)
        break;
      // The CR of a CR LF takes the line feed in as the piece's last byte.
      if (Stop < Reach && Raw[At + Stop] == DosCarriageReturn && At + Stop + 1 < End &&
          Raw[At + Stop + 1] == '\n')
        Stop++;
      else if (Stop < Reach && Raw[At + Stop] != '\n')
        break;
      if (Header)
        Passing->Passed = At;
      if (Stop == Reach) {
        At += MaxPiece;
        continue;
      }
      At += Stop + 1;
      LongLine = At - LongLine > LongLineLength ? At : End;
      continue;
    }
    if (Frontier < At)
      Frontier = At;
    std::size_t Target = FindSkipTarget<FindBracketOrEnd>(Raw, At, End, &Frontier);
    // A header piece's start follows a line feed: when it is at most
    // MaxPiece bytes on, every line up to it is one piece.
    if (Target < End && Target - At <= MaxPiece && Raw[Target] != DosEndOfFile) {
      if (Header)
        Passing->Passed = At;
      At = Target;
      continue;
    }
    // Every raw line feed ends a piece, so whole lines of at most MaxPiece
    // raw bytes, which are one piece each whatever CRs they hold, can be
    // passed over up to the last line feed in MaxPiece bytes.
    std::size_t Window = Target - At < MaxPiece ? Target - At : MaxPiece;
    std::size_t Last = FindLastEither(Raw + At, Window, '\n', DosCarriageReturn);
    bool HasCr = Last != ScanNotFound && Raw[At + Last] == DosCarriageReturn;
    if (HasCr)
      Last = FindLastEither(Raw + At, Last, '\n', '\n');
    if (Last != ScanNotFound) {
      if (Header)
        Passing->Passed = At;
      At += Last + 1;
      continue;
    }
    // A line longer than a piece: without a CR in its first MaxPiece bytes
    // that piece is those bytes, and the next begins right after them.
    if (HasCr || Window < MaxPiece)
      break;
    if (Header)
      Passing->Passed = At;
    LongLine = At;
    At += MaxPiece;
  }
  *Mark = Frontier;
  return At;
}

} // namespace DosScan

#endif
