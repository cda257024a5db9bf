#include "scan.h"
#include "scan/portable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Every kernel of this build: the portable one, which runs on any CPU, and
// the one the build picked (the same where it picked the portable one).
struct Kernel {
  const char *Name;
  std::size_t (*FindCarriageReturnOrEnd)(const char *, std::size_t);
  std::size_t (*FindBracketOrEnd)(const char *, std::size_t);
  std::size_t (*FindLastEither)(const char *, std::size_t, char, char);
  LineBits (*ScanLineBits)(const char *);
  ChunkBits (*ScanChunkBits)(const char *);
  void (*ReadHexPair)(const char *, std::size_t, const char *, std::size_t, std::uint32_t *,
                      std::uint32_t *);
};

const Kernel Kernels[] = {
    {"portable", PortableScan::FindCarriageReturnOrEnd, PortableScan::FindBracketOrEnd,
     PortableScan::FindLastEither, PortableScan::ScanLineBits, PortableScan::ScanChunkBits,
     PortableScan::ReadHexPair},
    {"picked by the build", Scan::FindCarriageReturnOrEnd, Scan::FindBracketOrEnd,
     Scan::FindLastEither, Scan::ScanLineBits, Scan::ScanChunkBits, Scan::ReadHexPair},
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
  return IsBracketOrEnd(C) || C == '\x1B' || C == 'Z';
}

// Texts of every length from 0 to 70 bytes, each in a block of exactly its
// size so that a read past it is caught under AddressSanitizer: a filler
// with one edge byte at every position, and random mixes of edge bytes.
template <typename Check> void ForEachText(Check CheckText) {
  std::mt19937 Random(14);
  for (std::size_t Length = 0; Length <= 70; Length++) {
    for (char Edge : Edges)
      for (std::size_t At = 0; At <= Length; At++) {
        std::vector<char> Text(Length, 'x');
        if (At < Length)
          Text[At] = Edge;
        CheckText(Text);
      }
    for (int Round = 0; Round < 200; Round++) {
      std::vector<char> Text(Length);
      for (char &C : Text)
        C = Random() % 4 == 0 ? Edges[Random() % sizeof Edges] : 'x';
      CheckText(Text);
    }
  }
}

std::string Describe(const std::vector<char> &Text) {
  std::string Hex;
  for (char C : Text) {
    Hex += "0123456789ABCDEF"[static_cast<unsigned char>(C) >> 4];
    Hex += "0123456789ABCDEF"[C & 0xF];
  }
  return Hex.empty() ? "(empty)" : Hex;
}

TEST(ScanKernel, FindsTheFirstCarriageReturnOrCtrlZ) {
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    ForEachText([&](const std::vector<char> &Text) {
      std::size_t Want = 0;
      while (Want < Text.size() && Text[Want] != '\r' && Text[Want] != '\x1A')
        Want++;
      ASSERT_EQ(K.FindCarriageReturnOrEnd(Text.data(), Text.size()), Want) << Describe(Text);
    });
  }
}

TEST(ScanKernel, StopsABracketSearchNoLaterThanTheFirstBracketOrCtrlZ) {
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    ForEachText([&](const std::vector<char> &Text) {
      std::size_t Got = K.FindBracketOrEnd(Text.data(), Text.size());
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
  const char Pairs[][2] = {{'\n', '\r'}, {'\n', '\n'}, {'[', '\x1A'}};
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    for (const auto &Pair : Pairs)
      ForEachText([&](const std::vector<char> &Text) {
        std::size_t Want = ScanNotFound;
        for (std::size_t I = 0; I < Text.size(); I++)
          if (Text[I] == Pair[0] || Text[I] == Pair[1])
            Want = I;
        ASSERT_EQ(K.FindLastEither(Text.data(), Text.size(), Pair[0], Pair[1]), Want)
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
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    std::mt19937 Random(64);
    for (int Round = 0; Round < 20000; Round++) {
      std::vector<char> Text(LineStretch);
      int Density = 2 + Round % 30;
      for (char &C : Text)
        C = static_cast<int>(Random() % 64) < Density ? Edges[Random() % sizeof Edges]
                                                      : "x0:=9aF"[Random() % 7];
      LineBits Want{0, 0, 0, 0};
      std::uint64_t Used = ~std::uint64_t{0};
      for (std::size_t I = 0; I < LineStretch; I++) {
        unsigned char C = static_cast<unsigned char>(Text[I]);
        Want.Control |= static_cast<std::uint64_t>(C < 0x20) << I;
        Want.Equals |= static_cast<std::uint64_t>(C == '=') << I;
        Want.Colons |= static_cast<std::uint64_t>(C == ':') << I;
        if (I < HexReach)
          Want.Numbers |= static_cast<std::uint32_t>(C == ':' || IsHexDigit(Text[I])) << I;
        if (IsLineStop(Text[I]) && Used == ~std::uint64_t{0})
          Used = I == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << I) - 1;
      }
      LineBits Got = K.ScanLineBits(Text.data());
      ASSERT_EQ(Got.Control & Used, Want.Control & Used) << Describe(Text);
      std::uint64_t FirstEquals = Want.Equals & Used & (0 - (Want.Equals & Used));
      ASSERT_EQ(Got.Equals & Used & (0 - (Got.Equals & Used)), FirstEquals) << Describe(Text);
      ASSERT_EQ(Got.Colons & Used, Want.Colons & Used) << Describe(Text);
      ASSERT_EQ(Got.Numbers & Used, Want.Numbers & Used) << Describe(Text);
    }
  }
}

TEST(ScanKernel, MarksEveryByteOfAStretch) {
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    std::mt19937 Random(65);
    for (int Round = 0; Round < 20000; Round++) {
      std::vector<char> Text(LineStretch);
      int Density = 2 + Round % 30;
      for (char &C : Text)
        C = static_cast<int>(Random() % 64) < Density ? Edges[Random() % sizeof Edges]
                                                      : "x0:=9aF\n"[Random() % 8];
      ChunkBits Want{0, 0, 0, 0, 0};
      for (std::size_t I = 0; I < LineStretch; I++) {
        unsigned char C = static_cast<unsigned char>(Text[I]);
        Want.LineFeeds |= static_cast<std::uint64_t>(C == '\n') << I;
        Want.Equals |= static_cast<std::uint64_t>(C == '=') << I;
        Want.Colons |= static_cast<std::uint64_t>(C == ':') << I;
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
  for (const Kernel &K : Kernels) {
    SCOPED_TRACE(K.Name);
    std::mt19937 Random(8);
    for (std::size_t LengthA = 1; LengthA <= 8; LengthA++)
      for (std::size_t LengthB = 1; LengthB <= 8; LengthB++)
        for (int Round = 0; Round < 200; Round++) {
          // Each field followed by other bytes, which the read takes in and
          // must not count.
          char A[8], B[8];
          std::uint32_t WantA = 0, WantB = 0;
          for (std::size_t I = 0; I < 8; I++) {
            A[I] = I < LengthA ? Digits[Random() % 22] : Edges[Random() % sizeof Edges];
            B[I] = I < LengthB ? Digits[Random() % 22] : Edges[Random() % sizeof Edges];
          }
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
          K.ReadHexPair(A, LengthA, B, LengthB, &GotA, &GotB);
          ASSERT_EQ(GotA, WantA) << std::string(A, LengthA);
          ASSERT_EQ(GotB, WantB) << std::string(B, LengthB);
        }
  }
}

} // namespace
