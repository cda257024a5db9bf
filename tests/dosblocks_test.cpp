#include "dosblocks.h"
#include "kernels.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

// What the blocks of one reading gave: their lines laid end to end, and the
// pieces cut from them as a reader that takes each block's pieces cuts them.
struct Taken {
  std::string Owned;
  std::vector<std::string> Pieces;
  std::size_t Blocks = 0;
  std::size_t Resume = 0;
  bool Ended = false;               // a Ctrl-Z ended the pieces
  DosBlockNext After = DosBlocksOn; // what the reader answers
  bool Shaped = true;
};

DosBlockNext CutPieces(void *Context, const DosBlock &Block) {
  auto *T = static_cast<Taken *>(Context);
  T->Blocks++;
  bool MidLine = !T->Owned.empty() && T->Owned.back() != '\n';
  T->Shaped = T->Shaped && Block.Offset == T->Owned.size() && Block.Own <= Block.Length &&
              Block.MidLine == MidLine;
  if (Block.Last) {
    T->Shaped = T->Shaped && Block.Own == Block.Length;
  } else {
    // The last line feed of the last MaxPieceRaw bytes ends the block's
    // lines; without one, they end MaxPieceRaw bytes before its end.
    std::size_t TailAt = Block.Length - MaxPieceRaw;
    bool TailFeed = std::memchr(Block.Raw + TailAt, '\n', MaxPieceRaw) != nullptr;
    T->Shaped = T->Shaped && Block.Own >= TailAt &&
                std::memchr(Block.Raw + Block.Own, '\n', Block.Length - Block.Own) == nullptr &&
                (TailFeed ? Block.Raw[Block.Own - 1] == '\n' : Block.Own == TailAt);
  }
  T->Owned.append(Block.Raw, Block.Own);
  std::size_t At = T->Resume;
  char Piece[MaxPiece + 1];
  while (At < Block.Own && !T->Ended) {
    std::size_t Length = 0;
    At += TakeDosPiece(Block.Raw + At, Block.Length - At, Piece, &Length, &T->Ended);
    if (Length == 0)
      break;
    T->Pieces.emplace_back(Piece, Length);
  }
  // After a Ctrl-Z that ends the input, the blocks still tile the file.
  T->Resume = T->Ended ? 0 : At - Block.Own;
  return T->After;
}

std::vector<std::string> PiecesInOrder(const std::string &Raw) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  std::vector<std::string> Pieces;
  for (std::size_t Length; (Length = ReadDosPiece(Input.get())) > 0;)
    Pieces.emplace_back(Input->Piece, Length);
  CloseDosInput(Input.get());
  return Pieces;
}

Taken ReadInBlocks(const std::string &Raw, std::size_t Size, std::uint64_t *Read,
                   DosBlockNext After = DosBlocksOn) {
  std::unique_ptr<DosInput> Input = OpenMemoryInput(Raw);
  Taken T;
  T.After = After;
  EXPECT_EQ(ReadDosBlocks(Input.get(), Size, CutPieces, &T, Read), DosBlocksDone);
  EXPECT_FALSE(Input->Failed);
  EXPECT_TRUE(Input->Ended);
  CloseDosInput(Input.get());
  return T;
}

TEST(DosBlocks, TileTheFileAndCutThePiecesOfTheWholeRead) {
  std::mt19937 Random(7);
  const std::vector<std::size_t> Sizes = {MinDosBlock, MinDosBlock + 1, 3 * MinDosBlock + 5};
  std::vector<std::string> Lists = {"", "a", "a\n", std::string(5 * MinDosBlock, '\r'),
                                    std::string(4 * MinDosBlock + 3, 'x') + "\nend"};
  for (int List = 0; List < 12; List++)
    Lists.push_back(MakeRawDosList(&Random, 20000 + Random() % 40000));
  for (const std::string &Raw : Lists) {
    std::vector<std::string> Want = PiecesInOrder(Raw);
    for (std::size_t Size : Sizes) {
      std::uint64_t Read = 0;
      Taken T = ReadInBlocks(Raw, Size, &Read);
      std::string Where =
          std::to_string(Raw.size()) + " bytes in blocks of " + std::to_string(Size);
      EXPECT_TRUE(T.Shaped) << Where;
      EXPECT_EQ(T.Owned, Raw) << Where;
      EXPECT_EQ(Read, Raw.size()) << Where;
      EXPECT_EQ(T.Pieces, Want) << Where;
    }
  }
}

TEST(DosBlocks, StopOrCountTheRest) {
  std::mt19937 Random(8);
  std::string Raw = MakeRawDosList(&Random, 50000);
  std::uint64_t Read = 0;
  Taken Stopped = ReadInBlocks(Raw, MinDosBlock, &Read, DosBlocksStopped);
  EXPECT_EQ(Stopped.Blocks, 1u);
  EXPECT_EQ(Read, MinDosBlock);
  // Counting the rest still reads every byte, for a count of those left
  // unread.
  Taken Counted = ReadInBlocks(Raw, MinDosBlock, &Read, DosBlocksCountRest);
  EXPECT_EQ(Counted.Blocks, 1u);
  EXPECT_EQ(Read, Raw.size());
}

TEST(DosBlocks, AFailedReadEndsTheBlocks) {
  DosInput Input;
  std::FILE *File = OpenUnreadableStream();
  ASSERT_NE(File, nullptr);
  AttachDosInput(&Input, File, ActiveDosKernel());
  Taken T;
  std::uint64_t Read = 99;
  EXPECT_EQ(ReadDosBlocks(&Input, MinDosBlock, CutPieces, &T, &Read), DosBlocksDone);
  EXPECT_EQ(T.Blocks, 1u);
  EXPECT_EQ(Read, 0u);
  EXPECT_TRUE(T.Shaped);
  EXPECT_TRUE(Input.Failed);
  CloseDosInput(&Input);
}

TEST(DosBlocks, RefuseAnInputReadFromAlready) {
  // In a build without asserts, the contract still holds: nothing is read
  // from an input that has lost its first bytes to the reader.
#ifdef NDEBUG
  auto Input = OpenMemoryInput("[a:x]\nK=1:2:3:0:x\n");
  ASSERT_GT(ReadDosPiece(Input.get()), 0u);
  Taken T;
  std::uint64_t Read = 99;
  EXPECT_EQ(ReadDosBlocks(Input.get(), MinDosBlock, CutPieces, &T, &Read), DosBlocksNotFresh);
  EXPECT_TRUE(T.Pieces.empty());
  EXPECT_EQ(Read, 0u);
  EXPECT_TRUE(Input->Ended);
  CloseDosInput(Input.get());
#else
  GTEST_SKIP() << "a build with asserts stops at the contract instead";
#endif
}

} // namespace
