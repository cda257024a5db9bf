#include "dosread.h"
#include "doswrite.h"
#include "kernels.h"
#include "readers.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// Bytes outside 0x20 to 0x7E, and the backslash itself, come out as \xHH, so a CR or Ctrl-Z can be
// seen in a failure message and cannot be mistaken for text. Ctrl-Z is 0x1A: the high half picks
// '1' and the low half, 10, picks 'A'.
std::string Printable(const std::string &Text) {
  std::ostringstream Out;
  for (char Byte : Text) {
    // Where char is signed, 0xFF would be -1 and the shift below would index before the start of
    // Hex.
    unsigned char C = static_cast<unsigned char>(Byte);
    if (C >= 0x20 && C < 0x7F && C != '\\')
      Out << static_cast<char>(C);
    else {
      static const char Hex[] = "0123456789ABCDEF";
      Out << "\\x" << Hex[C >> 4] << Hex[C & 0xF];
    }
  }
  return Out.str();
}

std::string ShowPieces(const Pieces &List) {
  std::string Result;
  for (const std::string &Piece : List) {
    // A piece of 2047 bytes shows as its first 20 bytes, its size and its last 20. The cut is made
    // before Printable, so it counts raw bytes and cannot split an escape.
    std::string Shown = Piece.size() > 60 ? Printable(Piece.substr(0, 20)) + "...(" +
                                                std::to_string(Piece.size()) + " bytes)..." +
                                                Printable(Piece.substr(Piece.size() - 20))
                                          : Printable(Piece);
    Result += "[" + Shown + "] ";
  }
  return Result;
}

// Splits a whole input held in memory with TakeDosPiece alone.
Pieces SplitDos(const std::string &Raw) {
  Pieces Result;
  // One byte more than the longest piece, for the NUL that is stored after it.
  char Piece[MaxPiece + 1];
  std::size_t At = 0;
  for (;;) {
    std::size_t Length = 0;
    bool Ended = false;
    // At advances by the raw bytes consumed, not by Length, since the two differ once a CR is
    // dropped: "ab\r\n" consumes 4 bytes and gives the 3 of "ab\n".
    At += TakeDosPiece(Raw.data() + At, Raw.size() - At, Piece, &Length, &Ended);
    // The piece is stored before Ended is looked at, because one call can give both: in "a\nb\x1A"
    // the second call returns "b" and reports the Ctrl-Z.
    if (Length > 0)
      Result.emplace_back(Piece, Length);
    // Running out of bytes does not set Ended, so an empty piece must stop the loop too, as it
    // does for an input that is a lone CR.
    if (Ended || Length == 0)
      break;
  }
  return Result;
}

Pieces ReadAllPieces(const std::string &Raw) {
  auto Input = OpenMemoryInput(Raw);
  EXPECT_NE(Input->File, nullptr);
  Pieces Result;
  std::size_t Length;
  while ((Length = ReadDosPiece(Input.get())) > 0) {
    // The NUL after the piece is part of what the reader promises, but a piece may hold NULs of
    // its own, so Length and not the terminator says where it stops.
    EXPECT_EQ(Input->Piece[Length], '\0');
    Result.emplace_back(Input->Piece, Length);
  }
  EXPECT_EQ(ReadDosPiece(Input.get()), 0u) << "the end of the input stays the end";
  EXPECT_FALSE(Input->Failed);
  CloseDosInput(Input.get());
  return Result;
}

Pieces ReadAllHeaders(const std::string &Raw) {
  auto Input = OpenMemoryInput(Raw);
  EXPECT_NE(Input->File, nullptr);
  Pieces Result;
  std::size_t Length;
  while ((Length = ReadDosHeader(Input.get())) > 0)
    Result.emplace_back(Input->Piece, Length);
  EXPECT_EQ(ReadDosHeader(Input.get()), 0u);
  // Once the header search has run to the end, plain reading must find nothing left either: both
  // draw on the same position in the input.
  EXPECT_EQ(ReadDosPiece(Input.get()), 0u);
  EXPECT_FALSE(Input->Failed);
  CloseDosInput(Input.get());
  return Result;
}

// The headers that ReadDosHeaderSieved hands out with a sieve that passes
// every header whose name does not begin with 'g'.
Pieces ReadSievedHeaders(const std::string &Raw) {
  auto Input = OpenMemoryInput(Raw);
  EXPECT_NE(Input->File, nullptr);
  // Returning true lets the search pass over the header. The length test comes first so that
  // Header[1] is not taken from a header of a single '[', which is therefore kept. The lambda
  // captures nothing, which lets it convert to a plain function pointer.
  auto PassesAllButG = [](const char *Header, std::size_t Length, const void *) {
    return Length >= 2 && Header[1] != 'g';
  };
  Pieces Result;
  std::size_t Length;
  while ((Length = ReadDosHeaderSieved(Input.get(), PassesAllButG, nullptr)) > 0)
    Result.emplace_back(Input->Piece, Length);
  EXPECT_EQ(ReadDosHeaderSieved(Input.get(), PassesAllButG, nullptr), 0u);
  EXPECT_FALSE(Input->Failed);
  CloseDosInput(Input.get());
  return Result;
}

// Alternates a header search with one plain read, as the converter does at
// the start of a section.
Pieces ReadHeaderThenPiece(const std::string &Raw) {
  auto Input = OpenMemoryInput(Raw);
  EXPECT_NE(Input->File, nullptr);
  Pieces Result;
  for (;;) {
    // The search must leave the input right behind the header, or the plain read below would lose
    // or repeat the piece that follows. If that piece begins with '[' as well, it counts as the
    // follower, and the next search starts after it.
    std::size_t Length = ReadDosHeader(Input.get());
    if (Length == 0)
      break;
    Result.emplace_back(Input->Piece, Length);
    Length = ReadDosPiece(Input.get());
    if (Length == 0)
      break;
    Result.emplace_back(Input->Piece, Length);
  }
  CloseDosInput(Input.get());
  return Result;
}

// Raw is a std::string because some inputs hold NULs, at which a plain C string would stop.
struct PiecesRow {
  const char *Name;
  std::string Raw;
  Pieces Expected;
};

// A CR is dropped and the byte after it is kept as data: in "a\r\r\r\n" the first and third CR go,
// and the second CR and the line feed stay. A piece holds at most 2047 characters, line feed
// included, so 2046 and a line feed fit together, while after 2047 the line feed comes as a piece
// of its own.
const std::vector<PiecesRow> &PieceRows() {
  // Some literals are split after \x1A because a hex escape takes in every hex digit that follows:
  // "\x1Ab" would be read as one escape. Rows with a NUL pass their length, since the string would
  // otherwise end at the NUL.
  static const std::vector<PiecesRow> Rows = {
      {"empty input", "", {}},
      {"CR LF reads as LF", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"bare LF", "a\nb\n", {"a\n", "b\n"}},
      {"CR CR LF reads as CR LF", "a\r\r\nb\n", {"a\r\n", "b\n"}},
      {"CR CR CR LF", "a\r\r\r\n", {"a\r\n"}},
      {"lone CR in text dropped", "ab\rcd\n", {"abcd\n"}},
      {"CR before Ctrl-Z makes it data",
       "a\r\x1A"
       "b\nc\n",
       {"a\x1A"
        "b\n",
        "c\n"}},
      {"CR as the last byte", "ab\r", {"ab"}},
      {"CR alone", "\r", {}},
      {"CR LF then CR at the end", "a\r\n\r", {"a\n"}},
      {"Ctrl-Z mid-line ends the input",
       "a\nb\x1A"
       "c\nd\n",
       {"a\n", "b"}},
      {"Ctrl-Z at a line start",
       "a\n\x1A"
       "b\n",
       {"a\n"}},
      {"Ctrl-Z first",
       "\x1A"
       "a\n",
       {}},
      {"second Ctrl-Z after a data one",
       "\r\x1A\x1A"
       "a",
       {"\x1A"}},
      {"NUL inside a piece",
       std::string("a\0b\n\0\n", 6),
       {std::string("a\0b\n", 4), std::string("\0\n", 2)}},
      {"no final line end", "a\nlast", {"a\n", "last"}},
      {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
      {"2046 characters", Repeat('x', 2046) + "\nz", {Repeat('x', 2046) + "\n", "z"}},
      {"2047 characters: the LF comes alone",
       Repeat('x', 2047) + "\nz",
       {Repeat('x', 2047), "\n", "z"}},
      {"2047 characters, CR LF", Repeat('x', 2047) + "\r\nz", {Repeat('x', 2047), "\n", "z"}},
      {"2048 characters", Repeat('x', 2048) + "\n", {Repeat('x', 2047), "x\n"}},
      {"4095 characters", Repeat('x', 4095) + "\n", {Repeat('x', 2047), Repeat('x', 2047), "x\n"}},
      {"dropped CRs do not count",
       RepeatText("\rx", 2047) + "\r\ny\n",
       {Repeat('x', 2047), "\n", "y\n"}},
      {"CR-escaped CRs fill a piece",
       RepeatText("\r\r", 2047) + "\r\r\n",
       {Repeat('\r', 2047), "\r\n"}},
      {"2047 characters without a line end", Repeat('x', 2047), {Repeat('x', 2047)}},
  };
  return Rows;
}

TEST(TakeDosPiece, SplitsWholeInputs) {
  for (const PiecesRow &Row : PieceRows()) {
    SCOPED_TRACE(Row.Name);
    Pieces Got = SplitDos(Row.Raw);
    EXPECT_EQ(Got, Row.Expected) << "got " << ShowPieces(Got);
  }
}

TEST(TakeDosPiece, ReportsConsumedBytesAndCtrlZ) {
  struct Row {
    const char *Name;
    std::string Raw;
    std::string Piece;
    std::size_t Consumed;
    bool Ended;
  };
  // Consumed counts raw bytes, so it includes dropped CRs and the Ctrl-Z that ends the input. In
  // the last row 2047 pairs of CR and 'y' make a full piece from 4094 bytes, and the line feed is
  // left for the next call.
  const Row Rows[] = {
      {"stops after the line feed", "ab\ncd", "ab\n", 3, false},
      {"CR LF consumed as a pair", "ab\r\ncd", "ab\n", 4, false},
      {"no line end", "abc", "abc", 3, false},
      {"CR at the very end is consumed", "ab\r", "ab", 3, false},
      {"Ctrl-Z", "ab\x1A\n", "ab", 3, true},
      {"escaped Ctrl-Z is data", "\r\x1A\n", "\x1A\n", 3, false},
      {"full piece stops before the LF", Repeat('y', 2047) + "\n", Repeat('y', 2047), 2047, false},
      {"full piece of escaped bytes", RepeatText("\ry", 2047) + "\n", Repeat('y', 2047), 4094,
       false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    char Piece[MaxPiece + 1];
    std::size_t Length = 12345;
    // Length and Ended start out wrong, Ended as the opposite of what the row expects, so a call
    // that leaves either of them unset fails.
    bool Ended = !R.Ended;
    std::size_t Consumed = TakeDosPiece(R.Raw.data(), R.Raw.size(), Piece, &Length, &Ended);
    EXPECT_EQ(std::string(Piece, Length), R.Piece);
    EXPECT_EQ(Piece[Length], '\0');
    EXPECT_EQ(Consumed, R.Consumed);
    EXPECT_EQ(Ended, R.Ended);
  }
}

// Inputs that cross the input block: CRs, long lines and headers placed
// on and around its edges.
std::vector<PiecesRow> BlockRows() {
  const std::size_t Block = DosInputBlock;
  // The line is 28 bytes long, so Block / 10 copies come to about 2.8 blocks and cross two block
  // edges.
  std::string Lines = RepeatText("Key=1:2:3:0:a line of text\r\n", Block / 10);
  std::vector<PiecesRow> Rows;
  auto Add = [&Rows](const char *Name, std::string Raw) {
    Rows.push_back({Name, std::move(Raw), {}});
  };
  Add("longer than three blocks", Lines);
  // With Block - 1 bytes before it, the CR is the last byte of the first block and its line feed
  // the first of the next. The reader has to remember the CR while it fetches more.
  Add("CR as the last byte of a block", Repeat('a', Block - 1) + "\r\nnext\n");
  Add("CR CR across the block edge", Repeat('a', Block - 1) + "\r\r\nnext\n");
  Add("CR before Ctrl-Z across the edge", Repeat('a', Block - 1) + "\r\x1A" + "more\n");
  Add("LF as the last byte of a block", Repeat('a', Block - 1) + "\n[game1:x]\n");
  // The line runs from 1000 bytes before the edge to 4000 past it, and changes its letter on the
  // way, so that bytes lost or repeated near the edge show up.
  Add("long line across the edge", Repeat('b', Block - 1000) + Repeat('c', 5000) + "\n");
  // Each pair of CRs gives one CR, so a full piece here takes 4094 raw bytes, the longest stretch
  // that a piece of 2047 characters needs.
  Add("CR-escaped bytes across the edge",
      Repeat('d', Block - 2000) + RepeatText("\r\r", 3000) + "\n");
  Add("Ctrl-Z after the first block", Lines.substr(0, Block + 7) + "\x1A" + Lines);
  Add("CR as the very last byte after a block", Repeat('e', Block + 5) + "\r");
  Add("exactly one block", Repeat('f', Block - 1) + "\n");
  Add("many lines of 2047 characters", RepeatText(Repeat('g', 2047) + "\r\n", 300));
  // The expected pieces come from the whole input in memory, where there is no block edge, so
  // fetching the next block can play no part in them.
  for (PiecesRow &Row : Rows)
    Row.Expected = SplitDos(Row.Raw);
  return Rows;
}

TEST(ReadDosPiece, HandsOutThePiecesOfTheWholeInput) {
  for (const PiecesRow &Row : PieceRows()) {
    SCOPED_TRACE(Row.Name);
    Pieces Got = ReadAllPieces(Row.Raw);
    EXPECT_EQ(Got, Row.Expected) << "got " << ShowPieces(Got);
  }
}

TEST(ReadDosPiece, ReadsAcrossBlockBoundaries) {
  for (const PiecesRow &Row : BlockRows()) {
    SCOPED_TRACE(Row.Name);
    Pieces Got = ReadAllPieces(Row.Raw);
    EXPECT_EQ(Got.size(), Row.Expected.size());
    // Comparing to a bool keeps the long pieces out of the failure message, which EXPECT_EQ would
    // print.
    EXPECT_TRUE(Got == Row.Expected);
  }
}

TEST(ReadDosPiece, BlockEdgeCases) {
  // Block - 1 bytes of 'a' are full pieces followed by one of Tail bytes.
  const std::size_t Block = DosInputBlock;
  // If a block were 65536 bytes, for example, the 65535 bytes of 'a' would be 32 full pieces and a
  // tail of 31.
  const std::size_t Full = (Block - 1) / 2047;
  // The rows below hold while the tail is 1 to 2041 bytes long. An empty tail would expect an
  // empty piece, which the reader does not hand out, and a longer one could not take the six
  // characters of "\x1Amore\n" into the same piece. Check this if DosInputBlock changes.
  const std::string Tail = Repeat('a', (Block - 1) % 2047);
  struct Row {
    const char *Name;
    std::string After;
    Pieces Last;
  };
  const Row Rows[] = {
      {"CR LF on the edge", "\r\nnext\n", {Tail + "\n", "next\n"}},
      {"CR CR LF on the edge", "\r\r\nnext\n", {Tail + "\r\n", "next\n"}},
      {"CR Ctrl-Z on the edge",
       "\r\x1A"
       "more\n",
       {Tail + "\x1A"
               "more\n"}},
      {"CR at the end of a full block", "\r", {Tail}},
      {"CR LF then Ctrl-Z",
       "\r\n\x1A"
       "more\n",
       {Tail + "\n"}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    Pieces Got = ReadAllPieces(Repeat('a', Block - 1) + R.After);
    Pieces Expected(Full, Repeat('a', 2047));
    Expected.insert(Expected.end(), R.Last.begin(), R.Last.end());
    EXPECT_EQ(Got.size(), Expected.size());
    // The message shows the last three pieces at most; the minimum keeps the iterator from going
    // before the start when fewer came out.
    EXPECT_TRUE(Got == Expected) << "last pieces: "
                                 << ShowPieces(Pieces(
                                        Got.end() - std::min<std::ptrdiff_t>(
                                                        3, static_cast<std::ptrdiff_t>(Got.size())),
                                        Got.end()));
  }
}

TEST(ReadDosPiece, ReadErrorEndsTheInputAndIsReported) {
  auto Input = std::make_unique<DosInput>();
  std::FILE *File = OpenUnreadableStream();
  ASSERT_NE(File, nullptr);
  AttachDosInput(Input.get(), File, ActiveDosKernel());
  // A failed read returns 0 just as the end of the input does, so a caller must look at Failed to
  // tell them apart. The second read checks that the input stays ended.
  EXPECT_EQ(ReadDosPiece(Input.get()), 0u);
  EXPECT_TRUE(Input->Failed);
  EXPECT_EQ(ReadDosPiece(Input.get()), 0u);
  CloseDosInput(Input.get());
}

TEST(PeekDosInput, GivesTheBytesReadAndNotConsumed) {
  const std::string Raw = "a\r\nbc\nd";
  auto Input = OpenMemoryInput(Raw);
  // Starts at a value that no step expects, so the peek has to store the 0 itself.
  std::size_t Length = 99;
  PeekDosInput(Input.get(), &Length);
  EXPECT_EQ(Length, 0u) << "nothing is read before the first piece";
  // "a\r\n" is three raw bytes but a piece of two. The asserts stop the test if the position is
  // off, as the later steps rely on it.
  ASSERT_EQ(ReadDosPiece(Input.get()), 2u);
  const char *Bytes = PeekDosInput(Input.get(), &Length);
  EXPECT_EQ(std::string(Bytes, Length), "bc\nd");
  // Takes "bc\n" out of the input without making a piece of it; the next read must then go on at
  // "d".
  ConsumeDosInput(Input.get(), 3);
  Bytes = PeekDosInput(Input.get(), &Length);
  EXPECT_EQ(std::string(Bytes, Length), "d");
  ASSERT_EQ(ReadDosPiece(Input.get()), 1u);
  EXPECT_EQ(Input->Piece[0], 'd');
  EXPECT_EQ(ReadDosPiece(Input.get()), 0u);
  PeekDosInput(Input.get(), &Length);
  EXPECT_EQ(Length, 0u) << "nothing once the input has ended";
  CloseDosInput(Input.get());
}

TEST(ReadDosHeader, GivesTheHeadersThatPlainReadingGives) {
  const std::size_t Block = DosInputBlock;
  const std::string Header = "[game1:Game one]\n";
  // The expected headers are those that plain piece-by-piece reading gives.
  struct HeaderRow {
    const char *Name;
    std::string Raw;
  };
  // A header is a piece that begins with '[', not a line that does. After 2047 other characters in
  // a line, a '[' starts a new piece and counts, so a search that skips long lines must still keep
  // track of where their pieces start. Many rows place a '[' on such a start or one byte off it,
  // with CRs shifting the raw offset.
  const std::vector<HeaderRow> Rows = {
      {"plain sections", "#c\n[a:A]\nK=1\n[b:B]\nK=2\n"},
      {"header first", "[game1:x]"},
      {"CR before '['", "x\n\r[game1:x]\r\n"},
      {"CR before '[' at the file start", "\r[game1:x]\n"},
      {"CR CR '[' is not a header", "x\n\r\r[game1:x]\n[b:c]\n"},
      {"'[' after Ctrl-Z is never read", "x\n\x1A[game1:x]\n"},
      {"header line after a Ctrl-Z line", "x\n\x1A\n[game1:x]\n"},
      {"header line after a Ctrl-Z mid-line", "x\nab\x1A"
                                              "cd\n[game1:x]\n"},
      {"header line after an escaped Ctrl-Z line", "x\n\r\x1A\n[game1:x]\n"},
      {"'[' after an escaped Ctrl-Z", "x\n\r\x1A[game1:x]\n[b:c]\n"},
      {"'[' behind a NUL", std::string("x\0[game1:x]\n\0\n[b:c]\n", 20)},
      {"'[' at the start of a piece mid-line", Repeat('a', 2047) + Header + "K=1\n"},
      {"the same, a header within a piece's reach after it",
       Repeat('a', 2047) + Header + "K=1\n[b:B]\n"},
      {"'[' at the third piece of a line", Repeat('a', 4094) + Header},
      {"'[' one byte before a piece boundary", Repeat('a', 2046) + Header},
      {"'[' after CR-escaped bytes fill a piece", RepeatText("\ra", 2047) + Header},
      {"'[' after CRs dropped in a long line", RepeatText("a\r", 2047) + Header},
      {"'[' after a lone LF piece", Repeat('a', 2047) + "\n" + Header},
      {"'[' in mid-line is not a header", "ab[game1:x]\n"},
      {"CR LF LF '['", "a\r\n\n[game1:x]\n"},
      {"'[' right after a block edge", Repeat('a', Block - 1) + "\n" + Header},
      {"CR at a block edge before '['", Repeat('a', Block - 2) + "\n\r" + Header},
      {"'[' split off a long line at a block edge",
       RepeatText(Repeat('a', 2046) + "\n", Block / 2047) + Repeat('b', 2047 * 3) + Header},
      {"skipped 3,000-byte lines", RepeatText(Repeat('y', 2998) + "\r\n", 200) + Header},
      {"skipped 3,000-byte lines with '[' at piece starts",
       RepeatText(Repeat('y', 2047) + "[g:x]" + Repeat('y', 946) + "\r\n", 200)},
      {"skipped lines of 2046 bytes and CR LF",
       RepeatText(Repeat('y', 2046) + "\r\n", 200) + Header},
      {"skipped lines of 2047 bytes and CR LF",
       RepeatText(Repeat('y', 2047) + "\r\n", 200) + Header},
      {"long lines with a CR in their first piece",
       RepeatText(Repeat('y', 1000) + "\r" + Repeat('y', 2000) + "\n", 200) + Header},
      {"long lines with CR CR in them",
       RepeatText(Repeat('y', 2040) + "\r\r" + Repeat('y', 20) + "\n", 200) + Header},
      {"3,000-byte lines, then short ones, then a header",
       RepeatText(Repeat('y', 2998) + "\r\n", 20) + RepeatText("K=1\n", 600) + Header},
      {"3,000-byte lines, one with a lone CR past its first piece",
       RepeatText(Repeat('y', 2998) + "\n", 5) + Repeat('y', 2500) + "\r[g:x]\n" + Header},
      {"3,000-byte lines, one with CR LF at the end of its second piece",
       RepeatText(Repeat('y', 2998) + "\n", 5) + Repeat('y', 4092) + "\r\n" + Header},
      {"3,000-byte lines, then a Ctrl-Z in one",
       RepeatText(Repeat('y', 2998) + "\n", 5) + Repeat('y', 2100) + "\x1A\n" + Header},
      {"3,000-byte lines, then a header after CR CR",
       RepeatText(Repeat('y', 2998) + "\n", 5) + "\r\r[g:x]\n" + Header},
      {"no line feed over several blocks", Repeat('z', 3 * Block + 5)},
      {"no line feed, '[' at every other piece start",
       RepeatText("[" + Repeat('z', 2046) + Repeat('z', 2047), 200)},
      {"no line feed, '[' a byte off the piece starts", RepeatText("z[" + Repeat('z', 2045), 400)},
      {"no line feed, then a header", Repeat('z', 2 * Block + 77) + "\n" + Header},
      {"no line feed, CRs in it", RepeatText("\rz" + Repeat('z', 700), 1200) + "\n" + Header},
      {"no line feed, '[' after a CR at a piece start",
       Repeat('z', 2047) + "\r[g:x]" + Repeat('z', 99)},
      {"many sections over several blocks",
       RepeatText("[other:O]\r\nK=1:2:3:0:text\r\n" + Repeat('z', 3000) + "\r\n" + Header +
                      "K=4E0E:05:00:0:Infinite lives\r\n",
                  400)},
  };
  for (const HeaderRow &Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Pieces Plain = ReadAllPieces(Row.Raw);
    Pieces Headers;
    Pieces HeaderThenPiece;
    for (std::size_t I = 0; I < Plain.size(); I++) {
      // Plain holds no empty pieces, so the first byte is there to look at.
      if (Plain[I][0] != '[')
        continue;
      Headers.push_back(Plain[I]);
      HeaderThenPiece.push_back(Plain[I]);
      if (I + 1 < Plain.size())
        HeaderThenPiece.push_back(Plain[++I]);
    }
    Pieces Got = ReadAllHeaders(Row.Raw);
    EXPECT_EQ(Got.size(), Headers.size());
    EXPECT_TRUE(Got == Headers) << "got " << ShowPieces(Got) << "\nwant " << ShowPieces(Headers);
    Got = ReadHeaderThenPiece(Row.Raw);
    EXPECT_TRUE(Got == HeaderThenPiece)
        << "got " << ShowPieces(Got) << "\nwant " << ShowPieces(HeaderThenPiece);
    // A sieve may take out the headers it passes, but not the others, and
    // the last header of all still comes last.
    Got = ReadSievedHeaders(Row.Raw);
    // Next walks through Got while the loop walks through all headers in order. With headers a, g,
    // b and Got g, b, the a goes unmatched, which is allowed, then g and b bring Next to 2, the
    // size of Got.
    std::size_t Next = 0;
    for (const std::string &Want : Headers) {
      if (Next < Got.size() && Got[Next] == Want)
        Next++;
      else
        EXPECT_NE(Want[1], 'g') << "a header the sieve keeps is missing: " << ShowPieces(Got);
    }
    // Anything left over in Got is a repeated header, one out of order, or no header at all.
    EXPECT_EQ(Next, Got.size()) << "not the headers in order: " << ShowPieces(Got);
    if (!Headers.empty()) {
      EXPECT_FALSE(Got.empty());
      // EXPECT_FALSE does not stop the test, so back() needs its own guard against an empty list.
      EXPECT_TRUE(!Got.empty() && Got.back() == Headers.back())
          << "the last header is not the last handed out: " << ShowPieces(Got);
    }
  }
}

TEST(ReadDosHeaderSieved, SkipsThePassedHeadersAndHandsOutTheLastOneAtTheEnd) {
  auto PassesAllButG = [](const char *Header, std::size_t Length, const void *) {
    return Length >= 2 && Header[1] != 'g';
  };
  struct Row {
    const char *Name;
    std::string Raw;
    Pieces Want;
  };
  // The results here are exact, where the comparison with plain reading lets a passed header
  // appear or not. In the row for the block edge, 6 bytes and Block / 20 lines of 20 bytes put
  // "[b:B]" at most 13 bytes before the edge and 6 after it.
  const Row Rows[] = {
      {"passed headers between kept ones",
       "[a:A]\nK=1\n[g:G]\nK=2\n[b:B]\nK=3\n[g2:G]\n",
       {"[g:G]\n", "[g2:G]\n"}},
      {"a passed header last", "[g:G]\nK=1\n[a:A]\nK=2\n[b:B]\nK=3\n", {"[g:G]\n", "[b:B]\n"}},
      {"only passed headers", "[a:A]\nK=1\r\n\r[b:B]\r\nK=2\r\n", {"[b:B]\n"}},
      {"a passed header before a Ctrl-Z", "[g:G]\n[a:A]\nK=1\n\x1A[g:x]\n", {"[g:G]\n", "[a:A]\n"}},
      {"a passed header across a block edge",
       "[a:A]\n" + RepeatText("K=1:2:3:4:some text\n", DosInputBlock / 20) + "[b:B]\nK=1\n",
       {"[b:B]\n"}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    auto Input = OpenMemoryInput(R.Raw);
    Pieces Got;
    std::size_t Length;
    while ((Length = ReadDosHeaderSieved(Input.get(), PassesAllButG, nullptr)) > 0)
      Got.emplace_back(Input->Piece, Length);
    EXPECT_EQ(Got, R.Want) << ShowPieces(Got);
    CloseDosInput(Input.get());
  }
}

// These results are written out by hand, so they also catch a mistake that plain reading and the
// header search have in common.
TEST(ReadDosHeader, FindsTheExpectedHeaders) {
  EXPECT_EQ(ReadAllHeaders("x\n\r[game1:x]\r\n"), Pieces{"[game1:x]\n"});
  EXPECT_EQ(ReadAllHeaders("x\n\r\r[game1:x]\n"), Pieces{});
  EXPECT_EQ(ReadAllHeaders("x\n\x1A[game1:x]\n"), Pieces{});
  EXPECT_EQ(ReadAllHeaders("x\n\x1A\n[game1:x]\n"), Pieces{});
  EXPECT_EQ(ReadAllHeaders("x\n\r\x1A\n[game1:x]\n"), Pieces{"[game1:x]\n"});
  EXPECT_EQ(ReadAllHeaders(Repeat('a', 2047) + "[game1:x]\n"), Pieces{"[game1:x]\n"});
  EXPECT_EQ(ReadAllHeaders(RepeatText("\ra", 2047) + "[g:x]\n"), Pieces{"[g:x]\n"});
}

TEST(EncodeDosText, StoresLineFeedsAsCrLfOnly) {
  struct Row {
    const char *Name;
    std::string Text;
    std::string Expected;
  };
  const Row Rows[] = {
      {"empty", "", ""},
      {"no line feed", "abc", "abc"},
      {"one line", "a:b\n", "a:b\r\n"},
      {"line feeds only", "\n\n", "\r\n\r\n"},
      {"CR kept", "a\rb\n", "a\rb\r\n"},
      {"CR LF gets a second CR", "\r\n", "\r\r\n"},
      {"other bytes unchanged", std::string("\0\x1A\xFF\x7F%s", 6),
       std::string("\0\x1A\xFF\x7F%s", 6)},
      {"LF first and last", "\nx\n", "\r\nx\r\n"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    // Text of nothing but line feeds doubles in size, which is the most the encoding can need. The
    // extra byte keeps a '#' behind even that result, and gives the empty text a byte to check.
    std::vector<char> Out(2 * R.Text.size() + 1, '#');
    std::size_t Length = EncodeDosText(R.Text.data(), R.Text.size(), Out.data());
    EXPECT_EQ(std::string(Out.data(), Length), R.Expected);
    EXPECT_EQ(Out[Length], '#') << "nothing stored past the returned length";
  }
}

// Writes each text through a DosOutput on a memory stream and returns the
// bytes that reached the stream.
std::string WriteToMemory(const std::vector<std::string> &Texts) {
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  for (const std::string &Text : Texts)
    EXPECT_EQ(WriteDosText(Output, Text.data(), Text.size()), 0);
  // Short texts may still wait in the buffer, so the flush must come before the memory stream is
  // closed and its bytes are taken.
  EXPECT_EQ(FlushDosOutput(Output), 0);
  return CloseMemoryOutput(&Memory);
}

TEST(WriteDosText, WritesCrLfThroughTheBuffer) {
  const std::size_t Block = DosOutputBlock;
  // Lines is 35 bytes times Block / 20, about 1.75 blocks, and grows further with its CRs.
  // LineFeeds doubles to 2 * Block + 6 bytes.
  std::string Lines = RepeatText("game1:0:4E0E:05:000:Infinite lives\n", Block / 20);
  std::string LineFeeds = Repeat('\n', Block + 3);
  // The line feed is the last byte of the first half block. The end checks that a CR already there
  // is kept, giving CR CR LF, and that a Ctrl-Z is written like any other byte.
  std::string Mixed = Repeat('x', Block / 2 - 1) + "\n" + Repeat('y', Block) + "\r\n\x1A";
  struct Row {
    const char *Name;
    std::vector<std::string> Texts;
  };
  std::vector<std::string> Small;
  // The texts are 1 or 4 to 8 bytes long, so the buffer does not fill at the same place in a text
  // each time.
  for (std::size_t I = 0; I < 30000; I++)
    Small.push_back(I % 3 == 0 ? "\n" : "ab:" + std::to_string(I));
  const Row Rows[] = {
      {"nothing", {}},
      {"one short line", {"a\n"}},
      {"empty texts", {"", "a", "", "\n"}},
      {"one write larger than the buffer", {Lines}},
      {"only line feeds, larger than the buffer", {LineFeeds}},
      {"line feed at the buffer's half", {Mixed}},
      {"many small writes", Small},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::string All;
    for (const std::string &Text : R.Texts)
      All += Text;
    std::string Got = WriteToMemory(R.Texts);
    EXPECT_EQ(Got.size(), ToDos(All).size());
    EXPECT_TRUE(Got == ToDos(All));
  }
}

TEST(WriteDosText, FullDeviceFailsFlushAndClose) {
  auto Output = std::make_unique<DosOutput>();
  std::FILE *File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  AttachDosOutput(Output.get(), File);
  // Success here means that the text was taken into the buffer, not that the device has it. The
  // error comes out at the flush or the close, so a caller has to check those results.
  EXPECT_EQ(WriteDosText(Output.get(), "game1:0:1:02:000:x\n", 19), 0)
      << "a short text stays in the buffer";
  EXPECT_EQ(FlushDosOutput(Output.get()), -1);
  EXPECT_TRUE(Output->Failed);
  EXPECT_EQ(WriteDosText(Output.get(), "more\n", 5), -1) << "a failed output stays failed";
  EXPECT_EQ(CloseDosOutput(Output.get()), -1);

  File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  // Attaching again must clear the failure of the last stream, or the short write below would
  // return -1.
  AttachDosOutput(Output.get(), File);
  EXPECT_EQ(WriteDosText(Output.get(), "x\n", 2), 0);
  // Closing writes out what the buffer still holds, so it is the last place where the error can be
  // seen.
  EXPECT_EQ(CloseDosOutput(Output.get()), -1) << "close without a flush first";

  File = OpenUnwritableStream();
  ASSERT_NE(File, nullptr);
  AttachDosOutput(Output.get(), File);
  // Ten bytes more than the buffer holds, so part of the text has to go to the device during the
  // write itself.
  std::string Large = Repeat('z', DosOutputBlock + 10);
  EXPECT_EQ(WriteDosText(Output.get(), Large.data(), Large.size()), -1)
      << "a write that must empty the buffer fails at once";
  EXPECT_EQ(CloseDosOutput(Output.get()), -1);
}

} // namespace
