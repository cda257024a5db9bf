#include "dosahead.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#endif

#include <gtest/gtest.h>

#include "cheatlist.h"
#include "convert.h"
#include "listfile.h"
#include "testsupport.h"

namespace {

// A list of many games' sections, some of them for "moon", with the shapes
// that the skip and the dense path take apart: CR LF and LF, comments, long
// lines, a header split by a CR, entries with and without extra text.
std::string MakeGamesList(std::mt19937 *Random, std::size_t Size) {
  auto Pick = [&](std::uint32_t Count) { return static_cast<std::uint32_t>((*Random)() % Count); };
  std::string Raw;
  while (Raw.size() < Size) {
    std::uint32_t Kind = Pick(12);
    if (Kind == 0)
      Raw += "[moon:Moon Base]\r\n";
    else if (Kind < 3)
      Raw += "[g" + std::to_string(Pick(500)) + ":Other]\n";
    else if (Kind == 3)
      Raw += "# " + std::string(Pick(3) == 0 ? 3000 : 20, 'c') + "\n";
    else if (Kind == 4)
      Raw += "\r[moon:split]\n";
    else
      Raw += "E" + std::to_string(Pick(100)) + "=" + std::to_string(Pick(0xFFFF)) + ":" +
             std::to_string(Pick(256)) + ":0:" + std::to_string(Pick(4)) + ":Some text" +
             (Pick(2) ? ":Extra\r\n" : "\n");
  }
  return Raw;
}

std::vector<std::string> PiecesOfInput(DosInput *Input) {
  std::vector<std::string> Pieces;
  for (std::size_t Length; (Length = ReadDosPiece(Input)) > 0;)
    Pieces.emplace_back(Input->Piece, Length);
  return Pieces;
}

std::string ConvertInput(DosInput *Input, ConvertResult Want, std::int64_t *Count) {
  MemoryOutput Memory;
  DosOutput *Output = OpenMemoryOutput(&Memory);
  EXPECT_EQ(ConvertCheats(Input, Output, "moon", Count), Want);
  return CloseMemoryOutput(&Memory);
}

// The reads of the blocks, through ReadListAt: how many bytes were read,
// and the offset from which every read fails.
std::atomic<std::uint64_t> BytesRead{0};
std::atomic<std::uint64_t> FailFrom{UINT64_MAX};

std::size_t ReadWatched(std::FILE *File, char *To, std::size_t Count, std::uint64_t Offset,
                        bool *Failed) {
  if (Offset + Count > FailFrom) {
    *Failed = true;
    return 0;
  }
  std::size_t Got = ReadListAt(File, To, Count, Offset, Failed);
  BytesRead += Got;
  return Got;
}

TEST(DosAhead, GivesThePiecesAndTheConversionOfTheInputReadInOrder) {
  std::mt19937 Random(9);
  // Blocks of a piece's most raw bytes and a few more, and larger.
  const std::vector<DosAheadPlan> Plans = {{0, MaxPieceRaw, ReadListAt},
                                           {3, MaxPieceRaw, ReadListAt},
                                           {2, MaxPieceRaw + 1, ReadListAt},
                                           {1, 3 * MaxPieceRaw + 5, ReadListAt},
                                           {3, DosInputBlock, ReadListAt}};
  std::vector<std::string> Lists = {"", "[moon:x]\nA=1:2:3:0:d", MakeRawDosList(&Random, 30000),
                                    std::string(3 * MaxPieceRaw, '\r') +
                                        "\n[moon:x]\nB=1:2:3:0:e\n"};
  for (int List = 0; List < 5; List++)
    Lists.push_back(MakeGamesList(&Random, 10000 + Random() % 80000));
  Lists.push_back(MakeGamesList(&Random, 1200000) + "\x1A" + "[moon:after]\nZ=1:2:3:0:z\n");
  for (const std::string &Raw : Lists) {
    std::unique_ptr<DosInput> Plain = OpenMemoryInput(Raw);
    std::vector<std::string> WantPieces = PiecesOfInput(Plain.get());
    CloseDosInput(Plain.get());
    Plain = OpenMemoryInput(Raw);
    std::int64_t WantCount = 0;
    std::string Want = ConvertInput(Plain.get(), ConvertDone, &WantCount);
    CloseDosInput(Plain.get());
    for (const DosAheadPlan &Plan : Plans) {
      std::string Where = std::to_string(Raw.size()) + " bytes, " + std::to_string(Plan.Workers) +
                          " threads, blocks of " + std::to_string(Plan.Size);
      // Pieces one by one, and a whole conversion, which skips and parses
      // lines where they were read.
      for (int Reading = 0; Reading < 2; Reading++) {
        DiskInput Disk = OpenDiskInput(Raw);
        ReadDosInputAhead(Disk.Input.get(), Plan);
        if (Reading == 0) {
          EXPECT_EQ(PiecesOfInput(Disk.Input.get()), WantPieces) << Where;
        } else {
          std::int64_t Count = 0;
          EXPECT_EQ(ConvertInput(Disk.Input.get(), ConvertDone, &Count), Want) << Where;
          EXPECT_EQ(Count, WantCount) << Where;
        }
        EXPECT_FALSE(Disk.Input->Failed) << Where;
        EXPECT_EQ(DosAheadWorkers(Disk.Input.get()), Plan.Workers) << Where;
        CloseDiskInput(&Disk);
      }
    }
  }
}

TEST(DosAhead, AFailedReadFailsTheConversion) {
  std::mt19937 Random(11);
  std::string Raw = MakeGamesList(&Random, 400000);
  for (std::size_t Workers : {0, 3}) {
    FailFrom = 200000;
    DiskInput Disk = OpenDiskInput(Raw);
    ReadDosInputAhead(Disk.Input.get(), {Workers, 4096, ReadWatched});
    std::int64_t Count = 0;
    ConvertInput(Disk.Input.get(), ConvertReadFailed, &Count);
    EXPECT_TRUE(Disk.Input->Failed) << Workers << " threads";
    CloseDiskInput(&Disk);
    FailFrom = UINT64_MAX;
  }
}

TEST(DosAhead, ReadsOnlyAFewBlocksPastWhereTheReaderStops) {
  // A Ctrl-Z near the start ends the input: the workers have read at most
  // the blocks that their slots hold, not the megabytes after it.
  std::mt19937 Random(12);
  std::string Before = MakeGamesList(&Random, 20000);
  std::string Raw = Before + "\x1A" + MakeGamesList(&Random, 4000000);
  constexpr std::size_t Size = 4096, Workers = 3;
  BytesRead = 0;
  DiskInput Disk = OpenDiskInput(Raw);
  ReadDosInputAhead(Disk.Input.get(), {Workers, Size, ReadWatched});
  std::int64_t Count = 0;
  ConvertInput(Disk.Input.get(), ConvertDone, &Count);
  CloseDiskInput(&Disk);
  EXPECT_GT(Count, 0);
  EXPECT_LE(BytesRead.load(), Before.size() + (2 * (Workers + 1) + 2) * Size);
}

#ifndef _WIN32

// Whether a read on a thread other than the test's could take an
// interruption.
std::atomic<int> OpenReads{0};
std::atomic<int> OtherReads{0};
pthread_t TestThread;

std::size_t ReadCheckingMask(std::FILE *File, char *To, std::size_t Count, std::uint64_t Offset,
                             bool *Failed) {
  if (!pthread_equal(pthread_self(), TestThread)) {
    sigset_t Mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &Mask);
    OtherReads++;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      OpenReads += sigismember(&Mask, Signal) == 1 ? 0 : 1;
  }
  return ReadListAt(File, To, Count, Offset, Failed);
}

TEST(DosAhead, ThreadsKeepTheInterruptionsForTheWritingThread) {
  // The handler undoes the output while the thread that writes it stands
  // still: it must never run on a thread that reads ahead.
  std::mt19937 Random(10);
  DiskInput Disk = OpenDiskInput(MakeRawDosList(&Random, 200000));
  TestThread = pthread_self();
  ReadDosInputAhead(Disk.Input.get(),
                    {3, 4096, ReadCheckingMask, BeginReaderThreads, EndReaderThreads});
  PiecesOfInput(Disk.Input.get());
  CloseDiskInput(&Disk);
  EXPECT_GT(OtherReads.load(), 0);
  EXPECT_EQ(OpenReads.load(), 0);
  // And the test's own mask is as it was.
  sigset_t Mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &Mask);
  EXPECT_EQ(sigismember(&Mask, SIGINT), 0);
}

#endif

} // namespace
