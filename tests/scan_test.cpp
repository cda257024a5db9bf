/*
 * Holds the scan kernels to plain byte loops written here, then holds the larger routines built
 * over them to the portable kernel's, on the same bytes. Texts come from generators with fixed
 * seeds, and failure messages carry the text in hexadecimal or the round and offset, so a failing
 * case can be found again. Some tests in the middle look at ActiveKernel, the kernel in use for
 * the whole process, and the one that switches it puts the old one back at its end. The comparison
 * of parsers goes through the global record Cheat, which has to be cleared and copied in the right
 * order.
 */
#include "cheatlist.h"
#include "dosfile.h"
#include "kernelbuild.h"
#include "kernels.h"
#include "plainentry.h"
#include "readers.h"
#include "scan.h"
#include "scan/portable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every kernel of this build that this CPU runs, and the portable one, which
// runs on any CPU, built here when the build has no use for it; each with
// the routines built over it.
const ScanKernel PortableKernel =
    BuildScanKernel<PortableScan::FindCarriageReturnOrEnd, PortableScan::FindBracketOrEnd,
                    PortableScan::FindPieceStop, PortableScan::FindLastEither,
                    PortableScan::ScanLineBits, PortableScan::ReadHexPair>("portable");

// Relies on UsableKernels giving at least one kernel, since back() of an empty vector is
// undefined. The list runs from the best kernel to the base one, so only the last can be the
// portable one.
std::vector<const ScanKernel *> TestedKernels() {
  std::size_t Count = 0;
  const ScanKernel *const *Usable = UsableKernels(&Count);
  std::vector<const ScanKernel *> Kernels(Usable, Usable + Count);
  // Compared by name, because a portable kernel listed by the build is another object than
  // PortableKernel and a comparison of addresses would test it twice.
  if (std::strcmp(Kernels.back()->Name, "portable") != 0)
    Kernels.push_back(&PortableKernel);
  return Kernels;
}

// ScanChunkBits, which only the list checker calls, through the build's base
// kernel: the portable one and the one the build picked.
struct ChunkKernel {
  const char *Name;
  ChunkBits (*ScanChunkBits)(const char *);
};

const ChunkKernel ChunkKernels[] = {
    {"portable", PortableScan::ScanChunkBits},
    {"picked by the build", Scan::ScanChunkBits},
};

// The bytes at the edges of every test that a kernel makes.
const char Edges[] = {'\x00', '\x0A', '\x0D', '\x1A', '\x1B', '[',    'Z', '\x80',
                      '\xFF', '\x1F', ' ',    '\t',   ':',    '=',    '0', '9',
                      '/',    '@',    'a',    'f',    'g',    'A',    'F', 'G',
                      '`',    '\x7F', '\xBA', '\xDB', '\xE0', '\x9A', 'x'};

bool IsBracketOrEnd(char C) {
  return C == '[' || C == '\x1A';
}

// The bytes a bracket search may stop at besides those it wants.
bool MayStopBracketSearch(char C) {
  // The four bytes 0x1A, 0x1B, 0x5A and 0x5B differ only in bits 0x01 and 0x40, so one masked
  // comparison finds them all at the price of two false stops.
  return IsBracketOrEnd(C) || C == '\x1B' || C == 'Z';
}

// Texts of every length from 0 to 70 bytes, and of the lengths around two
// and four 32-byte vectors, each in a block of exactly its size so that a
// read past it is caught under AddressSanitizer: a filler with one edge byte
// at every position, and random mixes of edge bytes.
template <typename Check> void ForEachText(Check CheckText) {
  // Seeded anew in each call, so all kernels get the same texts in the same order.
  std::mt19937 Random(14);
  std::vector<std::size_t> Lengths;
  for (std::size_t Length = 0; Length <= 70; Length++)
    Lengths.push_back(Length);
  // One byte below, at and above 96, 128 and 160, which are multiples of 32: what remains after
  // whole vectors is then 31 bytes, none or one.
  for (std::size_t Length : {95, 96, 97, 127, 128, 129, 159, 160, 161})
    Lengths.push_back(Length);
  for (std::size_t Length : Lengths) {
    // At == Length places no edge byte: that pass checks the bare filler, and for Length 0 it is
    // the pass that checks the empty text.
    for (char Edge : Edges)
      for (std::size_t At = 0; At <= Length; At++) {
        std::vector<char> Text(Length, 'x');
        if (At < Length)
          Text[At] = Edge;
        CheckText(Text);
      }
    for (int Round = 0; Round < 200; Round++) {
      std::vector<char> Text(Length);
      // About one byte in four is an edge byte, so a text usually holds several candidates and a
      // search that reports the wrong one shows up.
      for (char &C : Text)
        C = Random() % 4 == 0 ? Edges[Random() % sizeof Edges] : 'x';
      CheckText(Text);
    }
  }
}

std::string Describe(const std::vector<char> &Text) {
  std::string Hex;
  for (char C : Text) {
    // The cast matters where char is signed: '\xFF' >> 4 would be negative and index before the
    // string. With it, '\x1A' gives "1A".
    Hex += "0123456789ABCDEF"[static_cast<unsigned char>(C) >> 4];
    Hex += "0123456789ABCDEF"[C & 0xF];
  }
  return Hex.empty() ? "(empty)" : Hex;
}

TEST(ScanKernel, FindsTheFirstCarriageReturnOrCtrlZ) {
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    ForEachText([&](const std::vector<char> &Text) {
      // Want ends as the index of the first match, or as the text's size when there is none, which
      // is what the kernel must return too.
      std::size_t Want = 0;
      while (Want < Text.size() && Text[Want] != '\r' && Text[Want] != '\x1A')
        Want++;
      ASSERT_EQ(K->FindCarriageReturnOrEnd(Text.data(), Text.size()), Want) << Describe(Text);
    });
  }
}

TEST(ScanKernel, FindsTheFirstLineFeedCarriageReturnOrCtrlZ) {
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    ForEachText([&](const std::vector<char> &Text) {
      std::size_t Want = 0;
      while (Want < Text.size() && Text[Want] != '\n' && Text[Want] != '\r' && Text[Want] != '\x1A')
        Want++;
      ASSERT_EQ(K->FindPieceStop(Text.data(), Text.size()), Want) << Describe(Text);
    });
  }
}

TEST(ScanKernel, StopsABracketSearchNoLaterThanTheFirstBracketOrCtrlZ) {
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    ForEachText([&](const std::vector<char> &Text) {
      // Two bounds instead of one exact answer: the search must not pass a bracket or Ctrl-Z, but
      // may stop early at ESC or 'Z'. A caller therefore has to look at the byte it stopped at.
      std::size_t Got = K->FindBracketOrEnd(Text.data(), Text.size());
      ASSERT_LE(Got, Text.size()) << Describe(Text);
      for (std::size_t I = 0; I < Got; I++)
        ASSERT_FALSE(IsBracketOrEnd(Text[I])) << "passed byte " << I << " of " << Describe(Text);
      if (Got < Text.size()) {
        ASSERT_TRUE(MayStopBracketSearch(Text[Got]))
            << "stopped at byte " << Got << " of " << Describe(Text);
      }
    });
  }
}

TEST(ScanKernel, FindsTheLastOfTwoBytes) {
  // The pair with '\n' twice asks for a single byte through the same routine.
  const char Pairs[][2] = {{'\n', '\r'}, {'\n', '\n'}, {'[', '\x1A'}};
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    for (const auto &Pair : Pairs)
      ForEachText([&](const std::vector<char> &Text) {
        // Overwritten at each match, so the last one stays; ScanNotFound remains when neither byte
        // occurs, as in the empty text.
        std::size_t Want = ScanNotFound;
        for (std::size_t I = 0; I < Text.size(); I++)
          if (Text[I] == Pair[0] || Text[I] == Pair[1])
            Want = I;
        ASSERT_EQ(K->FindLastEither(Text.data(), Text.size(), Pair[0], Pair[1]), Want)
            << Describe(Text);
      });
  }
}

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool IsLineStop(char C) {
  return C == '\n' || C == '\r' || C == '\0' || C == '\x1A';
}

TEST(ScanKernel, MarksAStretchUpToItsFirstLineStop) {
  // Bits past the first line stop are never used, nor any '=' but the
  // first, and a kernel may leave them clear.
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    std::mt19937 Random(64);
    for (int Round = 0; Round < 20000; Round++) {
      std::vector<char> Text(LineStretch);
      // Between 2 and 31 of 64 bytes are drawn from Edges, so the rounds run from stretches with
      // few line stops to crowded ones.
      int Density = 2 + Round % 30;
      for (char &C : Text)
        C = static_cast<int>(Random() % 64) < Density ? Edges[Random() % sizeof Edges]
                                                      : "x0:=9aF"[Random() % 7];
      LineBits Want{0, 0, 0, 0};
      // All ones stands for "no line stop yet" and also means that the whole stretch counts, which
      // is right when none turns up.
      std::uint64_t Used = ~std::uint64_t{0};
      for (std::size_t I = 0; I < LineStretch; I++) {
        // Compared as unsigned: as a signed char, 0x80 would be negative and pass for a control
        // byte below 0x20.
        unsigned char C = static_cast<unsigned char>(Text[I]);
        Want.Control |= static_cast<std::uint64_t>(C < 0x20) << I;
        Want.Equals |= static_cast<std::uint64_t>(C == '=') << I;
        Want.Colons |= static_cast<std::uint64_t>(C == ':') << I;
        // Numbers takes colons and hex digits together, and only from the first HexReach bytes.
        if (I < HexReach)
          Want.Numbers |= static_cast<std::uint32_t>(C == ':' || IsHexDigit(Text[I])) << I;
        // Keeps the bits up to and including the first stop: a stop at I = 3 gives (2 << 3) - 1 =
        // 15, bits 0 to 3. Later stops no longer match the all-ones test and leave the mask alone.
        if (IsLineStop(Text[I]) && Used == ~std::uint64_t{0})
          Used = I == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << I) - 1;
      }
      LineBits Got = K->ScanLineBits(Text.data());
      ASSERT_EQ(Got.Control & Used, Want.Control & Used) << Describe(Text);
      // X & (0 - X) keeps the lowest set bit: binary 10100 gives 00100, and 0 stays 0. Both sides
      // are cut down this way because only the first '=' has to agree.
      std::uint64_t FirstEquals = Want.Equals & Used & (0 - (Want.Equals & Used));
      ASSERT_EQ(Got.Equals & Used & (0 - (Got.Equals & Used)), FirstEquals) << Describe(Text);
      ASSERT_EQ(Got.Colons & Used, Want.Colons & Used) << Describe(Text);
      ASSERT_EQ(Got.Numbers & Used, Want.Numbers & Used) << Describe(Text);
    }
  }
}

TEST(ScanKernel, MarksEveryByteOfAStretch) {
  for (const ChunkKernel &K : ChunkKernels) {
    SCOPED_TRACE(K.Name);
    std::mt19937 Random(65);
    for (int Round = 0; Round < 20000; Round++) {
      std::vector<char> Text(LineStretch);
      int Density = 2 + Round % 30;
      for (char &C : Text)
        C = static_cast<int>(Random() % 64) < Density ? Edges[Random() % sizeof Edges]
                                                      : "x0:=9aF\n"[Random() % 8];
      // No mask here, unlike the test of ScanLineBits: all bits must match, those after a line
      // feed included, since one stretch may hold several lines.
      ChunkBits Want{0, 0, 0, 0, 0};
      for (std::size_t I = 0; I < LineStretch; I++) {
        unsigned char C = static_cast<unsigned char>(Text[I]);
        Want.LineFeeds |= static_cast<std::uint64_t>(C == '\n') << I;
        Want.Equals |= static_cast<std::uint64_t>(C == '=') << I;
        Want.Colons |= static_cast<std::uint64_t>(C == ':') << I;
        // Line feeds have a mask of their own and are left out of Odd, so no byte sets a bit in
        // both.
        Want.Odd |= static_cast<std::uint64_t>(C < 0x20 && C != '\n') << I;
        Want.Hex |= static_cast<std::uint64_t>(IsHexDigit(Text[I])) << I;
      }
      ChunkBits Got = K.ScanChunkBits(Text.data());
      ASSERT_EQ(Got.LineFeeds, Want.LineFeeds) << Describe(Text);
      ASSERT_EQ(Got.Equals, Want.Equals) << Describe(Text);
      ASSERT_EQ(Got.Colons, Want.Colons) << Describe(Text);
      ASSERT_EQ(Got.Odd, Want.Odd) << Describe(Text);
      ASSERT_EQ(Got.Hex, Want.Hex) << Describe(Text);
    }
  }
}

TEST(ScanKernel, ReadsTwoHexNumbersOfOneToEightDigits) {
  const char Digits[] = "0123456789abcdefABCDEF";
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    std::mt19937 Random(8);
    for (std::size_t LengthA = 1; LengthA <= 8; LengthA++)
      for (std::size_t LengthB = 1; LengthB <= 8; LengthB++)
        for (int Round = 0; Round < 200; Round++) {
          // Each field followed by other bytes, which the read takes in and
          // must not count.
          char A[8], B[8];
          std::uint32_t WantA = 0, WantB = 0;
          for (std::size_t I = 0; I < 8; I++) {
            // The bytes after the field may themselves be hex digits, such as '0' or 'f', so only
            // the length tells the kernel where the number ends.
            A[I] = I < LengthA ? Digits[Random() % 22] : Edges[Random() % sizeof Edges];
            B[I] = I < LengthB ? Digits[Random() % 22] : Edges[Random() % sizeof Edges];
          }
          // Shifts in four bits a digit: "1F" gives 1, then 1 << 4 | 15 = 31. Setting bit 0x20
          // turns capitals into small letters and leaves '0' to '9' as they are, because they have
          // it already. Eight digits just fill the 32 bits.
          auto Value = [](const char *Text, std::size_t Length) {
            std::uint32_t Result = 0;
            for (std::size_t I = 0; I < Length; I++)
              Result = Result << 4 |
                       static_cast<std::uint32_t>(
                           std::string("0123456789abcdef").find(static_cast<char>(Text[I] | 0x20)));
            return Result;
          };
          WantA = Value(A, LengthA);
          WantB = Value(B, LengthB);
          std::uint32_t GotA = 0, GotB = 0;
          K->ReadHexPair(A, LengthA, B, LengthB, &GotA, &GotB);
          ASSERT_EQ(GotA, WantA) << std::string(A, LengthA);
          ASSERT_EQ(GotB, WantB) << std::string(B, LengthB);
        }
  }
}

// The kernel as a static initialiser of this file finds it, which may run
// before the one that picks the best kernel: the link decides the order.
const ScanKernel *const KernelAtStart = ActiveKernel;

TEST(ScanKernel, AStaticInitialiserFindsAKernel) {
  ASSERT_NE(KernelAtStart, nullptr);
  std::size_t Count = 0;
  const ScanKernel *const *Usable = UsableKernels(&Count);
  // Either answer is right, depending on whether the initialiser that picks the kernel has run
  // yet; a null pointer is not, because code that runs before main may already scan.
  EXPECT_TRUE(KernelAtStart == Usable[0] || KernelAtStart == Usable[Count - 1])
      << "neither the best kernel nor the base one: " << KernelAtStart->Name;
}

TEST(ScanKernel, TheKernelInUseIsTheBestOneOrTheOneTheBuildNames) {
  std::size_t Count = 0;
  const ScanKernel *const *Usable = UsableKernels(&Count);
  ASSERT_GE(Count, 1u);
#if defined(CHEATLINES_KERNEL)
  EXPECT_STREQ(ActiveKernel->Name, CHEATLINES_KERNEL) << "the CPU lacks the kernel the build names";
#else
  EXPECT_EQ(ActiveKernel, Usable[0]);
#endif
#if defined(CHEATLINES_SCAN_SSE2)
  // The expected list depends on the CPU: with AVX2 it is avx2 then sse2, without it sse2 alone,
  // which is then both first and last.
  bool HasAvx2 = __builtin_cpu_supports("avx2") != 0;
  ASSERT_EQ(Count, HasAvx2 ? 2u : 1u);
  EXPECT_STREQ(Usable[0]->Name, HasAvx2 ? "avx2" : "sse2");
  EXPECT_STREQ(Usable[Count - 1]->Name, "sse2");
#endif
}

TEST(ScanKernel, ATestCanPutEveryUsableKernelInUse) {
  // Kept so that the tests that run afterwards in this process find the kernel that was chosen at
  // start.
  const ScanKernel *Before = ActiveKernel;
  std::size_t Count = 0;
  const ScanKernel *const *Usable = UsableKernels(&Count);
  for (std::size_t I = 0; I < Count; I++) {
    ASSERT_TRUE(UseScanKernel(Usable[I]->Name));
    EXPECT_EQ(ActiveKernel, Usable[I]);
  }
  // The loop leaves the last usable kernel in use, so the next check can tell that a refused name
  // changes nothing.
  EXPECT_FALSE(UseScanKernel("none"));
  EXPECT_EQ(ActiveKernel, Usable[Count - 1]) << "a refused name changed the kernel";
  ActiveKernel = Before;
}

// A list of random lines of 0 to 4,200 bytes, most of them short, from bytes
// that the reader and the parser tell apart, then PlainLineReach bytes of
// filler that the parser may read.
std::string RandomList(std::mt19937 &Random) {
  // Repeated bytes are drawn more often. The literal holds a NUL, so its length must come from
  // sizeof, less the closing null; strlen would stop too soon.
  const char Bytes[] = "\n\n\r\x1A[[::==0f9AG x\x00\x1B";
  std::string List;
  for (int Line = 0, Lines = 1 + static_cast<int>(Random() % 40); Line < Lines; Line++) {
    std::size_t Length = Random() % 8 == 0 ? Random() % 4200 : Random() % 60;
    // Half the lines are mostly entry-like: seven bytes in eight follow the 17-byte pattern, which
    // starts again on longer lines, and the rest are noise that may also break the line.
    bool Entry = Random() % 2 == 0;
    for (std::size_t I = 0; I < Length; I++)
      List += Entry && Random() % 8 != 0 ? "A=1f:2:0:3:name:x"[I % 17]
                                         : Bytes[Random() % (sizeof Bytes - 1)];
    List += Random() % 4 == 0 ? "\r\n" : "\n";
  }
  return List;
}

// Judges by the second byte alone: 'g' (103) is odd and passes, 'b' (98) does not. Checking the
// length first keeps it from reading past a header of one byte.
bool PassesOddHeaders(const char *Raw, std::size_t Length, const void *) {
  return Length >= 2 && Raw[1] % 2 != 0;
}

// The routines of a kernel against those of the portable kernel, on the same
// bytes: the pieces, the skips from every piece start, and the parse of every
// piece start with the record it leaves.
TEST(ScanKernel, BuildsTheRoutinesThatThePortableKernelBuilds) {
  std::mt19937 Random(22);
  // One byte more than the longest piece, for the byte after the piece that the memcmp below
  // compares as well.
  std::vector<char> Piece(MaxPiece + 1), WantPiece(MaxPiece + 1);
  for (const ScanKernel *K : TestedKernels()) {
    SCOPED_TRACE(K->Name);
    for (int Round = 0; Round < 300; Round++) {
      std::string List = RandomList(Random);
      std::size_t Length = List.size();
      // Added after Length is taken: the filler may be read but is not part of the list. The data
      // pointer is fetched afterwards, because append may move the bytes.
      List.append(PlainLineReach, ':');
      const char *Raw = List.data();
      for (std::size_t At = 0; At < Length;) {
        // Without a sieve, and with one that passes half the headers.
        for (bool Sieved : {false, true}) {
          // Both marks start alike, so a skip that leaves its mark untouched still compares equal.
          std::size_t Mark = At, WantMark = At;
          HeaderPassing Passing{PassesOddHeaders, nullptr, 0}, WantPassing = Passing;
          ASSERT_EQ(K->Dos.SkipPieces(Raw, At, Length, &Mark, Sieved ? &Passing : nullptr),
                    PortableKernel.Dos.SkipPieces(Raw, At, Length, &WantMark,
                                                  Sieved ? &WantPassing : nullptr))
              << "skip from " << At << " of round " << Round;
          ASSERT_EQ(Mark, WantMark);
          ASSERT_EQ(Passing.Passed, WantPassing.Passed);
        }

        // Both parsers write to the same global record. It is cleared before each call and the
        // first result copied out, or the second parse would be compared with itself or with
        // leftovers.
        Cheat = CheatRecord{};
        std::size_t Used = 0, WantUsed = 0;
        PlainEntryResult Taken = K->ParsePlainEntry(Raw + At, Length - At, &Used);
        CheatRecord Got = Cheat;
        Cheat = CheatRecord{};
        ASSERT_EQ(Taken, PortableKernel.ParsePlainEntry(Raw + At, Length - At, &WantUsed))
            << "parse at " << At << " of round " << Round;
        // Used is compared only for a line that was taken; the record is compared in either case,
        // so a refused line must leave the same traces.
        if (Taken != NotPlainEntry) {
          ASSERT_EQ(Used, WantUsed);
        }
        ASSERT_TRUE(Got.Address == Cheat.Address && Got.Value == Cheat.Value &&
                    Got.AltValue == Cheat.AltValue && Got.Flags == Cheat.Flags &&
                    std::strcmp(Got.Name, Cheat.Name) == 0 && Got.NameLength == Cheat.NameLength &&
                    std::strcmp(Got.Extra, Cheat.Extra) == 0 &&
                    Got.ExtraLength == Cheat.ExtraLength)
            << "record after the parse at " << At << " of round " << Round;

        std::size_t PieceLength = 0, WantLength = 0;
        bool Ended = false, WantEnded = false;
        std::size_t Next =
            K->Dos.TakeDosPiece(Raw + At, Length - At, Piece.data(), &PieceLength, &Ended);
        ASSERT_EQ(Next, PortableKernel.Dos.TakeDosPiece(Raw + At, Length - At, WantPiece.data(),
                                                        &WantLength, &WantEnded))
            << "piece at " << At << " of round " << Round;
        ASSERT_EQ(PieceLength, WantLength);
        ASSERT_EQ(Ended, WantEnded);
        ASSERT_EQ(std::memcmp(Piece.data(), WantPiece.data(), PieceLength + 1), 0);
        // Tested before At moves, since the end of the text or an empty piece leaves nothing more
        // to compare in this list.
        if (Ended || PieceLength == 0)
          break;
        At += Next;
      }
    }
  }
}

} // namespace
