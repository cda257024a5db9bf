#include "dosblocks.h"

#include <cassert>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum SlotState : int {
  SlotFree = 0,
  SlotStepping = 1,
  SlotStepped = 2,
};

struct BlockSlot {
  std::unique_ptr<char[]> Raw; // 2 * Size + DosInputPad: a carry and a block read
  DosBlock Block;
  SlotState State;
};

struct Blocks {
  DosInput *Input;
  std::size_t Size;
  DosReadAt ReadAt;
  DosBlockStep Step;
  void *Context;
  std::vector<BlockSlot> Slots;
  // The reading from the stream, one block at a time and in file order.
  std::mutex Reading;
  // The slots' states and what follows, which every thread waits on.
  std::mutex Lock;
  std::condition_variable Changed;
  const DosBlock *Previous; // the block whose tail the next one begins with
  std::uint64_t NextClaim;  // the next block that a thread takes to read
  std::uint64_t NextRead;   // the next block to be made whole, after Previous
  std::uint64_t NextTake;
  bool LastRead;    // the last block has been read
  bool StepsWanted; // the steps are still wanted
  bool ReadingEnds; // nothing more is read
};

// The bytes of a block's file range: at Slot->Raw + Size, before which the
// block that reads them puts the carry of the one before.
char *FreshBytes(const Blocks *B, BlockSlot *Slot) {
  return Slot->Raw.get() + B->Size;
}

// Reads the file range of block Number into its slot, which the caller
// holds alone; returns the bytes read.
std::size_t ReadRange(Blocks *B, BlockSlot *Slot, std::uint64_t Number, bool *Failed) {
  if (B->ReadAt != nullptr)
    return B->ReadAt(B->Input->File, FreshBytes(B, Slot), B->Size, Number * B->Size, Failed);
  std::size_t Got = std::fread(FreshBytes(B, Slot), 1, B->Size, B->Input->File);
  *Failed = Got < B->Size && std::ferror(B->Input->File) != 0;
  return Got;
}

// Makes the block of Number whole once its range is read, Got bytes, and the
// block before it is: the tail of that one, which holds no line feed (the
// bytes after its last one, or a line without any that goes on), goes in
// front. In file order, with B->Lock held.
void MakeBlock(Blocks *B, BlockSlot *Slot, std::uint64_t Number, std::size_t Got, bool Failed) {
  const DosBlock *Previous = B->Previous;
  std::size_t Carry = Previous != nullptr ? Previous->Length - Previous->Own : 0;
  char *Raw = FreshBytes(B, Slot) - Carry;
  if (Carry > 0)
    std::memcpy(Raw, Previous->Raw + Previous->Own, Carry);
  std::size_t Length = Carry + Got;
  bool Last = Got < B->Size || Failed;
  if (Failed)
    B->Input->Failed = true;
  std::memset(Raw + Length, 0, DosInputPad);
  std::size_t Own = Length;
  if (!Last) {
    std::size_t Feed = B->Input->Kernel->FindLastEither(Raw + Carry, Got, '\n', '\n');
    Own = Feed != ScanNotFound ? Carry + Feed + 1 : Length - MaxPieceRaw;
  }
  DosBlock &Block = Slot->Block;
  Block.Raw = Raw;
  Block.Length = Length;
  Block.Own = Own;
  Block.Offset = Previous != nullptr ? Previous->Offset + Previous->Own : 0;
  Block.Number = Number;
  Block.Slot = static_cast<std::size_t>(Number % B->Slots.size());
  Block.MidLine = Previous != nullptr && Previous->Raw[Previous->Own - 1] != '\n';
  Block.Last = Last;
  B->Previous = &Block;
  B->NextRead = Number + 1;
  B->LastRead = Last;
  Slot->State = SlotStepping;
}

// Takes the next block where a slot is free: its number, or false when
// nothing more is to be read. A slot is free once its block is taken and
// the block after that one has its carry: then nothing reads its bytes.
bool ClaimBlock(Blocks *B, std::unique_lock<std::mutex> *Lock, std::uint64_t *Number) {
  B->Changed.wait(*Lock, [B] {
    std::uint64_t Count = B->Slots.size();
    return B->ReadingEnds || B->LastRead ||
           (B->NextClaim < B->NextTake + Count && B->NextClaim + 1 < B->NextRead + Count);
  });
  if (B->ReadingEnds || B->LastRead)
    return false;
  *Number = B->NextClaim++;
  return true;
}

// A worker: reads the next block where a slot is free, then steps it. From
// the stream, the blocks are read one at a time; at offsets, each worker
// reads its own (at once where the system serves such reads so; Windows
// serves one handle's in turn). Either way each is made whole in file order.
void RunWorker(Blocks *B) {
  for (;;) {
    std::unique_lock<std::mutex> Reading(B->Reading, std::defer_lock);
    if (B->ReadAt == nullptr)
      Reading.lock();
    std::uint64_t Number = 0;
    {
      std::unique_lock<std::mutex> Lock(B->Lock);
      if (!ClaimBlock(B, &Lock, &Number))
        return;
    }
    BlockSlot *Slot = &B->Slots[static_cast<std::size_t>(Number % B->Slots.size())];
    bool Failed = false;
    std::size_t Got = ReadRange(B, Slot, Number, &Failed);
    bool Step = false;
    {
      std::unique_lock<std::mutex> Lock(B->Lock);
      B->Changed.wait(
          Lock, [B, Number] { return B->ReadingEnds || B->LastRead || B->NextRead == Number; });
      // Past a block that ended the file, or after the taker stopped.
      if (B->ReadingEnds || B->LastRead)
        return;
      MakeBlock(B, Slot, Number, Got, Failed);
      Step = B->StepsWanted;
    }
    if (Reading.owns_lock())
      Reading.unlock();
    B->Changed.notify_all();
    if (Step)
      B->Step(B->Context, Slot->Block);
    {
      std::lock_guard<std::mutex> Lock(B->Lock);
      Slot->State = SlotStepped;
    }
    B->Changed.notify_all();
  }
}

// Makes the buffer of every slot but the first, left uninitialized: a
// list of a few blocks touches only the bytes it fills. On the caller's
// thread, before any worker starts, so that a worker allocates nothing.
bool MakeBuffers(Blocks *B) {
  for (std::size_t Slot = 1; Slot < B->Slots.size(); Slot++) {
    B->Slots[Slot].Raw.reset(new (std::nothrow) char[2 * B->Size + DosInputPad]);
    if (!B->Slots[Slot].Raw)
      return false;
  }
  return true;
}

// Starts up to Count workers; those that cannot be started are done without.
void StartWorkers(Blocks *B, std::size_t Count, std::vector<std::thread> *Workers) {
  try {
    Workers->reserve(Count);
    for (std::size_t Started = 0; Started < Count; Started++)
      Workers->emplace_back(RunWorker, B);
  } catch (const std::system_error &) {
  } catch (const std::bad_alloc &) {
  }
}

} // namespace

std::size_t DosBlockSlots(const DosBlockPlan &Plan) {
  // Two for each thread, the caller's too: one being read or stepped while
  // another waits to be taken.
  return 2 * (Plan.Workers + 1);
}

DosBlocksResult ReadDosBlocks(DosInput *Input, const DosBlockPlan &Plan, DosBlockStep Step,
                              DosBlockTake Take, void *Context, std::uint64_t *BytesRead) {
  assert(Plan.Size >= MinDosBlock && "a block holds a piece and its end");
  std::size_t Size = Plan.Size < MinDosBlock ? MinDosBlock : Plan.Size;
  *BytesRead = 0;
  // Blocks tile the list from its start: an input read from already has
  // lost its first bytes to the reader.
  bool Fresh = Input->Start == 0 && Input->End == 0 && !Input->Ended && !Input->Failed;
  assert(Fresh && "an input fresh from AttachDosInput");
  if (!Fresh) {
    Input->Ended = true;
    return DosBlocksNotFresh;
  }
  std::vector<BlockSlot> Slots;
  try {
    Slots.resize(DosBlockSlots(Plan));
  } catch (const std::bad_alloc &) {
    Input->Ended = true;
    return DosBlocksNoMemory;
  }
  Blocks B{Input, Size, Plan.ReadAt, Step, Context, std::move(Slots), {}, {}, {}, nullptr, 0,
           0,     0,    false,       true, false};
  for (BlockSlot &Slot : B.Slots)
    Slot.State = SlotFree;
  // The first block on this thread: a list that fits it needs no other.
  B.Slots[0].Raw.reset(new (std::nothrow) char[2 * Size + DosInputPad]);
  if (!B.Slots[0].Raw) {
    Input->Ended = true;
    return DosBlocksNoMemory;
  }
  bool Failed = false;
  std::size_t Got = ReadRange(&B, B.Slots.data(), 0, &Failed);
  MakeBlock(&B, B.Slots.data(), 0, Got, Failed);
  B.NextClaim = 1;
  std::vector<std::thread> Workers;
  if (!B.LastRead) {
    if (!MakeBuffers(&B)) {
      Input->Ended = true;
      return DosBlocksNoMemory;
    }
    StartWorkers(&B, Plan.Workers, &Workers);
  }
  Step(Context, B.Slots[0].Block);
  B.Slots[0].State = SlotStepped;
  std::uint64_t ReadEnd = 0;
  bool Taking = true;
  for (std::uint64_t Number = 0;; Number++) {
    BlockSlot &Slot = B.Slots[static_cast<std::size_t>(Number % B.Slots.size())];
    if (Workers.empty() && Number > 0) {
      // Alone: read and step here.
      if (B.LastRead)
        break;
      Failed = false;
      Got = ReadRange(&B, &Slot, Number, &Failed);
      MakeBlock(&B, &Slot, Number, Got, Failed);
      B.NextClaim = Number + 1;
      if (Taking)
        Step(Context, Slot.Block);
      Slot.State = SlotStepped;
    } else {
      std::unique_lock<std::mutex> Lock(B.Lock);
      B.Changed.wait(Lock, [&] {
        return (Number < B.NextRead && Slot.State == SlotStepped) ||
               (B.LastRead && Number >= B.NextRead);
      });
      if (Number >= B.NextRead)
        break;
    }
    DosBlockNext Next = Taking ? Take(Context, Slot.Block) : DosBlocksReadOn;
    // Once the slot is free, a worker may read the next block into it.
    bool Last = Slot.Block.Last;
    ReadEnd = Slot.Block.Offset + Slot.Block.Length;
    {
      std::lock_guard<std::mutex> Lock(B.Lock);
      Slot.State = SlotFree;
      B.NextTake = Number + 1;
      B.StepsWanted = Next == DosBlocksOn;
      B.ReadingEnds = Next == DosBlocksStopped || Last;
    }
    B.Changed.notify_all();
    Taking = Next == DosBlocksOn;
    if (Next == DosBlocksStopped || Last)
      break;
  }
  {
    std::lock_guard<std::mutex> Lock(B.Lock);
    B.ReadingEnds = true;
  }
  B.Changed.notify_all();
  for (std::thread &Worker : Workers)
    Worker.join();
  *BytesRead = ReadEnd;
  Input->Ended = true;
  return DosBlocksDone;
}
