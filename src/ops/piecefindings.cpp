#include <cstring>

#include "findings.h"
#include "gamelist.h"

namespace {

constexpr const char *TokenNames[] = {"key",   "address",     "value",     "AltValue",
                                      "flags", "description", "extra text"};

// What the text joined at Piece[Where] by a dropped CR becomes part of, as
// the converter reads the piece: ", so '...' joins the value, which is
// '23'"; with Kept, the joined byte is the CR kept as text. Empty where
// nothing of it is converted anyway.
std::string JoinedInto(const Checker *C, const char *Piece, std::size_t Where, bool Kept) {
  std::string Joins =
      Kept ? std::string(" in ")
           : ", so " + Quote(Piece + Where, std::strcspn(Piece + Where, "\n")) + " joins ";
  if (Piece[0] == '#')
    return Joins + "the comment";
  if (Piece[0] == '[') {
    std::size_t Start = 1 + std::strspn(Piece + 1, ":");
    std::size_t End = Start + std::strcspn(Piece + Start, ":");
    if (Where < End)
      return ", so the section's name is " + Quote(Piece + Start, End - Start);
    return Joins + "the rest of the header, which is ignored";
  }
  if (C->Section != InGame)
    return "";
  // The field that the byte before the joined text ends, or, after a
  // separator, the one that the joined text begins.
  const char *Cursor = Piece;
  for (int Token = 0; Token < 7; Token++) {
    CheatField Field{Cursor, 0, 0};
    if (!NextField(&Cursor, Token == 0 ? '=' : ':', &Field))
      break;
    auto End = static_cast<std::size_t>(Field.Start + Field.Length - Piece);
    if (Where <= End)
      return Kept ? ", so the " + std::string(TokenNames[Token]) + " holds a CR"
                  : Joins + "the " + TokenNames[Token] + ", which is " +
                        Quote(Field.Start, Field.Length);
  }
  return Joins + "the text after the extra text, which is dropped";
}

} // namespace

void TellLongLine(Checker *C, std::size_t Length, bool Ends) {
  if (C->PieceOfLine == 1 || C->LongTold || (Length == 1 && Ends))
    return;
  TellAt(C, 0, FindLongLine,
         "line over " + Figure(MaxPiece) +
             " bytes, read in pieces as lines of their own: " + C->FirstFate);
  C->LongTold = true;
}

void TellLongPiece(Checker *C, const char *Piece, std::size_t Length, bool Ends, bool Taken) {
  if (C->PieceOfLine == 1) {
    if (!Ends)
      C->FirstFate = PieceName(C) + " " + PieceFate(C, Piece, Ends, Taken);
    return;
  }
  if (Length == 1 && Ends)
    return;
  char First = Piece[0];
  bool GameEntry = C->Section == InGame && First != '[' && First != '#' && First != '\0';
  // A skipped entry piece is told by its skip, which names the piece.
  if (GameEntry && !Taken)
    return;
  if (C->PieceOfLine == 2 || First == '[' || GameEntry)
    Tell(C, FindLongLine, PieceName(C) + " " + PieceFate(C, Piece, Ends, Taken));
}

void TellIndentedHeader(Checker *C, const char *Piece) {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Piece);
  // A mark in front of the list's first line is the list's start.
  bool Mark = C->Piece > 0 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF;
  std::size_t Lead = Mark ? 3 : 0;
  while (IsBlank(Piece[Lead]))
    Lead++;
  if (Lead == 0)
    return;
  std::string Cause = !Mark       ? "white space"
                      : Lead == 3 ? "a UTF-8 byte-order mark"
                                  : "a byte-order mark and white space";
  std::string Where = C->PieceOfLine > 1 ? " at the start of " + PieceName(C) : "";
  if (Piece[Lead] == '[') {
    std::string Hides =
        Cause + " before '['" + Where + " hides the header of " + HiddenHeader(Piece + Lead) + ": ";
    std::string Message = Hides + "its entries stay in " + Stays(C);
    Tell(C, FindIndentedHeader,
         Message.size() <= MaxFindingText ? Message : Hides + "the section before goes on");
  } else if (Piece[Lead] == '#' && C->Section == InGame) {
    Tell(C, FindIndentedComment,
         Cause + " before '#'" + Where + " makes it no comment: cheatlines reads it as an entry");
  }
}

void TellNul(Checker *C, const char *Piece, std::size_t Length) {
  std::size_t Text = std::strlen(Piece);
  if (Text >= Length || Piece[0] == '#' || C->Utf16)
    return;
  std::size_t Hidden = Length - Text - 1 - (Piece[Length - 1] == '\n' ? 1 : 0);
  if (Hidden == 0)
    return;
  if (Text == 0 && Piece[1] == '[')
    Tell(C, FindNul,
         "a NUL byte hides the header of " + HiddenHeader(Piece + 1) + ": its entries stay in " +
             Stays(C));
  else
    Tell(C, FindNul,
         "a NUL byte ends " + (C->PieceOfLine > 1 ? PieceName(C) : std::string("the line")) +
             " for cheatlines: " + BytesNotRead(Hidden));
}

void TellCarriageReturns(Checker *C, const char *Piece, std::size_t Length) {
  const char *Raw = C->Raw;
  std::size_t Read = std::strlen(Piece);
  bool Joined = false;
  // Up to the first CR, the raw bytes are the piece's.
  const void *First = std::memchr(Raw, DosCarriageReturn, C->RawLength);
  if (First == nullptr)
    return;
  std::size_t Out = static_cast<std::size_t>(static_cast<const char *>(First) - Raw);
  for (std::size_t At = Out; At < C->RawLength && Out < Length;) {
    if (Raw[At] != DosCarriageReturn) {
      At++;
      Out++;
      continue;
    }
    // The list's last byte: nothing follows to be taken.
    if (At + 1 >= C->RawLength)
      break;
    char Next = Raw[At + 1];
    auto Column = static_cast<std::int64_t>(C->LineRaw + At + 1);
    std::size_t Where = Out;
    At += 2;
    Out++;
    // A CR LF is a line end; a CR at a line's or a piece's start joins
    // nothing; the text after a NUL is not read.
    if (Next == '\n' || Where == 0 || Where >= Read)
      continue;
    if (Next == '[') {
      TellAt(C, Column, FindCarriageReturn,
             "CR without a line feed hides the header of " + HiddenHeader(Piece + Where) +
                 ": its entries stay in " + Stays(C));
      continue;
    }
    if (Joined)
      continue;
    std::string Into = JoinedInto(C, Piece, Where, Next == DosCarriageReturn);
    if (Into.empty())
      continue;
    Joined = true;
    TellAt(C, Column, FindCarriageReturn,
           (Next == DosCarriageReturn
                ? "CR CR: cheatlines drops one CR and keeps the other as text"
                : "CR without a line feed ends no line: cheatlines drops it") +
               Into);
  }
}
