#include "dosblocks.h"
#include "kernels.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listfile.h"
#include "testsupport.h"

namespace {

// What the blocks of one reading gave: their lines laid end to end, and the
// pieces cut from them as a reader that takes each block's pieces cuts them.
struct Taken {
  std::string Owned;
  std::vector<std::string> Pieces;
  std::vector<std::uint64_t> Numbers;
  std::size_t Resume = 0;
  bool Ended = false;               // a Ctrl-Z ended the pieces
  DosBlockNext After = DosBlocksOn; // what Take answers
  bool Shaped = true;
};

// The blocks' own classification is the checker's; here the taker does all.
void NoStep(void * /*Context*/, const DosBlock & /*Block*/) {}

DosBlockNext TakePieces(void *Context, const DosBlock &Block) {
  auto *T = static_cast<Taken *>(Context);
  T->Numbers.push_back(Block.Number);
  T->Shaped = T->Shaped && Block.Offset == T->Owned.size() && Block.Own <= Block.Length;
  bool HasFeed = std::memchr(Block.Raw, '\n', Block.Length) != nullptr;
  if (!Block.Last)
    T->Shaped = T->Shaped && (Block.Raw[Block.Own - 1] == '\n' ||
                              (!HasFeed && Block.Length - Block.Own == MaxPieceRaw));
  else
    T->Shaped = T->Shaped && Block.Own == Block.Length;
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

// Reads Raw from memory, or from a file on disk for a plan that reads at
// offsets.
Taken ReadInBlocks(const std::string &Raw, const DosBlockPlan &Plan, std::uint64_t *Read,
                   DosBlockNext After = DosBlocksOn) {
  DiskInput Disk;
  std::unique_ptr<DosInput> Memory;
  DosInput *Input = nullptr;
  if (Plan.ReadAt != nullptr) {
    Disk = OpenDiskInput(Raw);
    Input = Disk.Input.get();
  } else {
    Memory = OpenMemoryInput(Raw);
    Input = Memory.get();
  }
  Taken T;
  T.After = After;
  EXPECT_EQ(ReadDosBlocks(Input, Plan, NoStep, TakePieces, &T, Read), DosBlocksDone);
  EXPECT_FALSE(Input->Failed);
  if (Plan.ReadAt != nullptr)
    CloseDiskInput(&Disk);
  else
    CloseDosInput(Input);
  return T;
}

TEST(DosBlocks, TileTheFileAndCutThePiecesOfTheWholeRead) {
  std::mt19937 Random(7);
  const std::vector<DosBlockPlan> Plans = {{0, MinDosBlock},
                                           {3, MinDosBlock},
                                           {2, MinDosBlock + 1},
                                           {1, 3 * MinDosBlock + 5},
                                           {0, MinDosBlock, ReadListAt},
                                           {4, MinDosBlock, ReadListAt},
                                           {2, MinDosBlock + 1, ReadListAt}};
  std::vector<std::string> Lists = {"", "a", "a\n", std::string(5 * MinDosBlock, '\r'),
                                    std::string(4 * MinDosBlock + 3, 'x') + "\nend"};
  for (int List = 0; List < 12; List++)
    Lists.push_back(MakeRawDosList(&Random, 20000 + Random() % 40000));
  for (const std::string &Raw : Lists) {
    std::vector<std::string> Want = PiecesInOrder(Raw);
    for (const DosBlockPlan &Plan : Plans) {
      std::uint64_t Read = 0;
      Taken T = ReadInBlocks(Raw, Plan, &Read);
      std::string Where = std::to_string(Raw.size()) + " bytes, " + std::to_string(Plan.Workers) +
                          " threads" + (Plan.ReadAt != nullptr ? ", at offsets" : "");
      EXPECT_TRUE(T.Shaped) << Where;
      EXPECT_EQ(T.Owned, Raw) << Where;
      EXPECT_EQ(Read, Raw.size()) << Where;
      EXPECT_EQ(T.Pieces, Want) << Where;
      for (std::size_t Number = 0; Number < T.Numbers.size(); Number++)
        ASSERT_EQ(T.Numbers[Number], Number) << Where;
    }
  }
}

TEST(DosBlocks, StopOrReadOnWithoutTaking) {
  std::mt19937 Random(8);
  std::string Raw = MakeRawDosList(&Random, 50000);
  for (const DosBlockPlan &Plan : {DosBlockPlan{0, MinDosBlock}, DosBlockPlan{3, MinDosBlock},
                                   DosBlockPlan{3, MinDosBlock, ReadListAt}}) {
    std::uint64_t Read = 0;
    Taken Stopped = ReadInBlocks(Raw, Plan, &Read, DosBlocksStopped);
    EXPECT_EQ(Stopped.Numbers.size(), 1u);
    // Reading on still reads every byte, for a count of those left unread.
    Taken ReadOn = ReadInBlocks(Raw, Plan, &Read, DosBlocksReadOn);
    EXPECT_EQ(ReadOn.Numbers.size(), 1u);
    EXPECT_EQ(Read, Raw.size());
  }
}

TEST(DosBlocks, RefuseAnInputReadFromAlready) {
  // In a build without asserts, the contract still holds: nothing is read
  // from an input that has lost its first bytes to the reader.
#ifdef NDEBUG
  auto Input = OpenMemoryInput("[a:x]\nK=1:2:3:0:x\n");
  ASSERT_GT(ReadDosPiece(Input.get()), 0u);
  Taken T;
  std::uint64_t Read = 99;
  EXPECT_EQ(ReadDosBlocks(Input.get(), {0, MinDosBlock}, NoStep, TakePieces, &T, &Read),
            DosBlocksNotFresh);
  EXPECT_TRUE(T.Pieces.empty());
  EXPECT_EQ(Read, 0u);
  EXPECT_TRUE(Input->Ended);
  CloseDosInput(Input.get());
#else
  GTEST_SKIP() << "a build with asserts stops at the contract instead";
#endif
}

} // namespace
