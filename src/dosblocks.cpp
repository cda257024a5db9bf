#include "dosblocks.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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
  DosBlockStep Step;
  void *Context;
  std::vector<BlockSlot> Slots;
  // The reading, one block at a time and in file order: the input, and the
  // block whose tail the next one begins with.
  std::mutex Reading;
  const DosBlock *Previous;
  // The slots' states and what follows, which the caller's thread waits on.
  std::mutex Lock;
  std::condition_variable Changed;
  std::uint64_t NextRead;
  std::uint64_t NextTake;
  bool ReadAll;  // the last block has been read
  bool Stepping; // the steps are still wanted
  bool Stopping; // nothing more is read
};

// The bytes of the carry have no line feed: those after a block's last one,
// or a line without any that goes on.
void ReadBlock(Blocks *B, BlockSlot *Slot, std::uint64_t Number) {
  DosInput *Input = B->Input;
  char *Raw = Slot->Raw.get();
  const DosBlock *Previous = B->Previous;
  std::size_t Carry = Previous != nullptr ? Previous->Length - Previous->Own : 0;
  if (Carry > 0)
    std::memcpy(Raw, Previous->Raw + Previous->Own, Carry);
  std::size_t Want = Carry + B->Size;
  std::size_t Got = std::fread(Raw + Carry, 1, B->Size, Input->File);
  std::size_t Length = Carry + Got;
  bool Last = Length < Want;
  if (Last && std::ferror(Input->File))
    Input->Failed = true;
  std::memset(Raw + Length, 0, DosInputPad);
  std::size_t Own = Length;
  if (!Last) {
    std::size_t Feed = Length;
    while (Feed > Carry && Raw[Feed - 1] != '\n')
      Feed--;
    Own = Feed > Carry ? Feed : Length - MaxPieceRaw;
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
}

// A worker: reads the next block where a slot is free, then steps it.
void Work(Blocks *B) {
  for (;;) {
    BlockSlot *Slot = nullptr;
    bool Step = false;
    {
      std::lock_guard<std::mutex> Reading(B->Reading);
      std::uint64_t Number = 0;
      {
        std::unique_lock<std::mutex> Lock(B->Lock);
        B->Changed.wait(Lock, [B] {
          return B->Stopping || B->ReadAll || B->NextRead < B->NextTake + B->Slots.size();
        });
        if (B->Stopping || B->ReadAll)
          return;
        Number = B->NextRead;
        Slot = &B->Slots[static_cast<std::size_t>(Number % B->Slots.size())];
      }
      ReadBlock(B, Slot, Number);
      std::lock_guard<std::mutex> Lock(B->Lock);
      B->NextRead = Number + 1;
      B->ReadAll = Slot->Block.Last;
      Slot->State = SlotStepping;
      Step = B->Stepping;
    }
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

} // namespace

std::size_t DosBlockSlots(const DosBlockPlan &Plan) {
  // Enough for every thread to hold one while the caller takes another, and
  // one more for the reader to go on with.
  return 2 * (Plan.Workers + 1);
}

void ReadDosBlocks(DosInput *Input, const DosBlockPlan &Plan, DosBlockStep Step, DosBlockTake Take,
                   void *Context, std::uint64_t *Read) {
  std::size_t Size = Plan.Size < MinDosBlock ? MinDosBlock : Plan.Size;
  Blocks B{Input, Size,    Step, Context, std::vector<BlockSlot>(DosBlockSlots(Plan)),
           {},    nullptr, {},   {},      0,
           0,     false,   true, false};
  for (BlockSlot &Slot : B.Slots) {
    // Left uninitialized: a short list touches only the bytes it fills.
    Slot.Raw.reset(new char[2 * Size + DosInputPad]);
    Slot.State = SlotFree;
  }
  // The first block on this thread: a list that fits it needs no other.
  ReadBlock(&B, B.Slots.data(), 0);
  B.NextRead = 1;
  B.ReadAll = B.Slots[0].Block.Last;
  std::vector<std::thread> Workers;
  if (!B.ReadAll)
    for (std::size_t Count = 0; Count < Plan.Workers; Count++)
      Workers.emplace_back(Work, &B);
  Step(Context, B.Slots[0].Block);
  B.Slots[0].State = SlotStepped;
  std::uint64_t ReadEnd = 0;
  bool Taking = true;
  for (std::uint64_t Number = 0;; Number++) {
    BlockSlot &Slot = B.Slots[static_cast<std::size_t>(Number % B.Slots.size())];
    if (Workers.empty() && Number > 0) {
      // Alone: read and step here.
      if (B.ReadAll)
        break;
      ReadBlock(&B, &Slot, Number);
      B.NextRead = Number + 1;
      B.ReadAll = Slot.Block.Last;
      if (Taking)
        Step(Context, Slot.Block);
      Slot.State = SlotStepped;
    } else {
      std::unique_lock<std::mutex> Lock(B.Lock);
      B.Changed.wait(Lock, [&] {
        return (Number < B.NextRead && Slot.State == SlotStepped) ||
               (B.ReadAll && Number >= B.NextRead);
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
      B.Stepping = Next == DosBlocksOn;
      B.Stopping = Next == DosBlocksStopped || Last;
    }
    B.Changed.notify_all();
    Taking = Next == DosBlocksOn;
    if (Next == DosBlocksStopped || Last)
      break;
  }
  {
    std::lock_guard<std::mutex> Lock(B.Lock);
    B.Stopping = true;
  }
  B.Changed.notify_all();
  for (std::thread &Worker : Workers)
    Worker.join();
  *Read = ReadEnd;
  Input->Ended = true;
}
