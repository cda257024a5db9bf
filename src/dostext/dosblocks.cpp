#include "dosblocks.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

// Reads the rest of Input's file into Bytes, Size at a time, and counts it.
void CountRest(DosInput *Input, char *Bytes, std::size_t Size, std::uint64_t *BytesRead) {
  for (;;) {
    std::size_t Got = std::fread(Bytes, 1, Size, Input->File);
    *BytesRead += Got;
    if (Got < Size) {
      Input->Failed = Input->Failed || std::ferror(Input->File) != 0;
      return;
    }
  }
}

} // namespace

DosBlocksResult ReadDosBlocks(DosInput *Input, std::size_t Size, DosBlockReader Read, void *Context,
                              std::uint64_t *BytesRead) {
  assert(Size >= MinDosBlock && "a block holds a piece and its end");
  Size = Size < MinDosBlock ? MinDosBlock : Size;
  *BytesRead = 0;
  // Blocks tile the list from its start: an input read from already has
  // lost its first bytes to the reader.
  bool Fresh = Input->Start == 0 && Input->End == 0 && !Input->Ended && !Input->Failed;
  assert(Fresh && "an input fresh from AttachDosInput");
  Input->Ended = true;
  if (!Fresh)
    return DosBlocksNotFresh;
  // The bytes of each read go at Bytes, after room for the line that the
  // block before left: a line feed's absence leaves MaxPieceRaw bytes, and
  // the bytes after a block's last line feed are fewer than it read.
  std::unique_ptr<char[]> Buffer(new (std::nothrow) char[2 * Size + DosInputPad]);
  if (!Buffer)
    return DosBlocksNoMemory;
  char *Bytes = Buffer.get() + Size;
  const char *Tail = Bytes;
  std::size_t Carry = 0;
  std::uint64_t Offset = 0;
  bool MidLine = false;
  for (;;) {
    char *Raw = Bytes - Carry;
    std::memmove(Raw, Tail, Carry);
    std::size_t Got = std::fread(Bytes, 1, Size, Input->File);
    *BytesRead += Got;
    bool Last = Got < Size;
    if (Last && std::ferror(Input->File) != 0)
      Input->Failed = true;
    std::size_t Length = Carry + Got;
    std::memset(Raw + Length, 0, DosInputPad);
    std::size_t Own = Length;
    if (!Last) {
      // Only the last MaxPieceRaw bytes are searched: a line that begins
      // before them is longer than a piece, and read as pieces in any case.
      std::size_t Feed = std::string_view(Bytes + Got - MaxPieceRaw, MaxPieceRaw).rfind('\n');
      Own = Feed != std::string_view::npos ? Length - MaxPieceRaw + Feed + 1 : Length - MaxPieceRaw;
    }
    DosBlockNext Next = Read(Context, {Raw, Length, Own, Offset, MidLine, Last});
    if (Last || Next == DosBlocksStopped)
      return DosBlocksDone;
    if (Next == DosBlocksCountRest) {
      CountRest(Input, Bytes, Size, BytesRead);
      return DosBlocksDone;
    }
    Tail = Raw + Own;
    Carry = Length - Own;
    Offset += Own;
    MidLine = Raw[Own - 1] != '\n';
  }
}
