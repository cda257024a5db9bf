#include "dosahead.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Room before a block's bytes for what the block before left over.
constexpr std::size_t AheadFront = 4096;
static_assert(AheadFront >= MaxPieceRaw, "a block takes in front what a piece may still need");

// How many times the reader looks for its next block before it sleeps on
// it. Skipping other games' sections, it takes blocks faster than the
// workers read them, and a thread woken from sleep starts long after the
// block is there: 64 MB of the sparse list of make bench took 0.014 s so,
// 0.017 s when the reader slept at once (perf stat).
constexpr int AheadSpins = 1 << 16;

namespace {

struct AheadSlot {
  std::unique_ptr<char[]> Raw; // AheadFront + Size + DosInputPad bytes
  std::size_t Got;
  bool Failed;
  std::atomic<bool> Read; // set by the worker that read it, cleared when the reader moves on
};

} // namespace

struct DosAhead {
  DosInput *Input;
  DosAheadPlan Plan;
  std::unique_ptr<AheadSlot[]> Slots;
  std::size_t SlotCount;
  std::vector<std::thread> Threads;
  // What follows, which the workers and the reader wait on. Each side is
  // woken only when it sleeps: most blocks pass without a system call.
  std::mutex Lock;
  std::condition_variable SlotsFreed; // for the workers
  std::condition_variable BlockRead;  // for the reader
  std::size_t WorkersAsleep;
  bool ReaderAsleep;
  std::uint64_t NextClaim; // the next block that a worker reads
  std::uint64_t NextTake;  // the next block that the reader takes
  AheadSlot *Current;      // the block the reader reads, or null before the first
  bool ReadAll;            // a block that ended the file has been read
  bool Stopping;
};

namespace {

AheadSlot *SlotOf(DosAhead *A, std::uint64_t Number) {
  return &A->Slots[static_cast<std::size_t>(Number % A->SlotCount)];
}

// Reads block Number into its slot, which the caller holds alone.
void ReadBlock(DosAhead *A, AheadSlot *Slot, std::uint64_t Number) {
  // Made when first needed, and not cleared: the read fills it.
  if (!Slot->Raw)
    Slot->Raw.reset(new char[AheadFront + A->Plan.Size + DosInputPad]);
  char *Fresh = Slot->Raw.get() + AheadFront;
  bool Failed = false;
  Slot->Got = A->Plan.ReadAt(A->Input->File, Fresh, A->Plan.Size, Number * A->Plan.Size, &Failed);
  std::memset(Fresh + Slot->Got, 0, DosInputPad);
  Slot->Failed = Failed;
}

bool EndsFile(const DosAhead *A, const AheadSlot *Slot) {
  return Slot->Failed || Slot->Got < A->Plan.Size;
}

// How many blocks the workers may claim now: a block's slot is free once
// the reader has moved on from the block that it held before, into the
// next one.
std::uint64_t Claimable(const DosAhead *A) {
  std::uint64_t Limit = A->NextTake + A->SlotCount - 1;
  return A->NextClaim < Limit ? Limit - A->NextClaim : 0;
}

// A worker: reads the next block whose slot is free, until a block ends the
// file or the reading stops.
void Work(DosAhead *A) {
  std::unique_lock<std::mutex> Lock(A->Lock);
  for (;;) {
    while (!A->Stopping && !A->ReadAll && Claimable(A) == 0) {
      A->WorkersAsleep++;
      A->SlotsFreed.wait(Lock);
      A->WorkersAsleep--;
    }
    if (A->Stopping || A->ReadAll)
      return;
    std::uint64_t Number = A->NextClaim++;
    AheadSlot *Slot = SlotOf(A, Number);
    Lock.unlock();
    ReadBlock(A, Slot, Number);
    Lock.lock();
    Slot->Read.store(true, std::memory_order_release);
    A->ReadAll = A->ReadAll || EndsFile(A, Slot);
    if (A->ReaderAsleep)
      A->BlockRead.notify_one();
  }
}

void StartWorkers(DosAhead *A) {
  if (A->Plan.BeginThreads != nullptr)
    A->Plan.BeginThreads();
  for (std::size_t Count = 0; Count < A->Plan.Workers; Count++) {
    // The system's refusal of a thread comes as an exception, the one
    // caught in the tool: the reader then reads the blocks itself.
    try {
      A->Threads.emplace_back(Work, A);
    } catch (const std::system_error &) {
      break;
    }
  }
  if (A->Plan.EndThreads != nullptr)
    A->Plan.EndThreads();
}

// The next block, read: by a worker, waited for, or here when there is none.
AheadSlot *NextBlock(DosAhead *A) {
  std::uint64_t Number = A->NextTake;
  AheadSlot *Slot = SlotOf(A, Number);
  if (A->Threads.empty()) {
    ReadBlock(A, Slot, Number);
    return Slot;
  }
  // The slot is set only once it holds this block: the one before in it was
  // let go before a worker could claim the slot again.
  for (int Spin = 0; Spin < AheadSpins; Spin++)
    if (Slot->Read.load(std::memory_order_acquire))
      return Slot;
  std::unique_lock<std::mutex> Lock(A->Lock);
  A->ReaderAsleep = true;
  A->BlockRead.wait(Lock, [Slot] { return Slot->Read.load(std::memory_order_relaxed); });
  A->ReaderAsleep = false;
  return Slot;
}

} // namespace

void ReadDosInputAhead(DosInput *Input, const DosAheadPlan &Plan) {
  auto *A = new DosAhead{};
  A->Input = Input;
  A->Plan = Plan;
  if (A->Plan.Size < MaxPieceRaw)
    A->Plan.Size = MaxPieceRaw;
  // Two for each thread, the reader's too: one being read, one waiting.
  A->SlotCount = 2 * (Plan.Workers + 1);
  A->Slots.reset(new AheadSlot[A->SlotCount]);
  for (std::size_t At = 0; At < A->SlotCount; At++)
    A->Slots[At].Read = false;
  Input->Ahead = A;
}

std::size_t DosAheadWorkers(const DosInput *Input) {
  return Input->Ahead != nullptr ? Input->Ahead->Threads.size() : 0;
}

void TakeDosAhead(DosInput *Input) {
  DosAhead *A = Input->Ahead;
  // The workers start at the first block.
  if (A->Current == nullptr)
    StartWorkers(A);
  AheadSlot *Slot = NextBlock(A);
  std::size_t Kept = Input->End - Input->Start;
  char *Raw = Slot->Raw.get() + AheadFront - Kept;
  std::memcpy(Raw, Input->Raw + Input->Start, Kept);
  Input->Mark = Input->Mark > Input->Start ? Input->Mark - Input->Start : 0;
  Input->Raw = Raw;
  Input->Start = 0;
  Input->End = Kept + Slot->Got;
  if (Slot->Failed)
    Input->Failed = true;
  else if (Slot->Got < A->Plan.Size)
    Input->AtEof = true;
  bool Wake = false;
  {
    std::lock_guard<std::mutex> Lock(A->Lock);
    if (A->Current != nullptr)
      A->Current->Read.store(false, std::memory_order_relaxed);
    A->Current = Slot;
    A->NextTake++;
    // Sleeping workers are woken once half the blocks are free again, not
    // at every block (make bench: a fifth of the system calls).
    Wake = A->WorkersAsleep > 0 && Claimable(A) >= A->SlotCount / 2;
  }
  if (Wake)
    A->SlotsFreed.notify_all();
}

void CloseDosAhead(DosInput *Input) {
  DosAhead *A = Input->Ahead;
  {
    std::lock_guard<std::mutex> Lock(A->Lock);
    A->Stopping = true;
  }
  A->SlotsFreed.notify_all();
  for (std::thread &Thread : A->Threads)
    Thread.join();
  // The bytes that the input still pointed at lived in the blocks.
  Input->Raw = Input->Buffer;
  Input->Start = 0;
  Input->End = 0;
  Input->Ahead = nullptr;
  delete A;
}
