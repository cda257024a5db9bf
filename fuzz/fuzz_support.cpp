/*
 * Supports the fuzz targets with a property check that aborts, streams over byte strings,
 * repeatable pseudo-random values and filler, and a plain model of how raw list bytes are cut into
 * pieces. A target opens a stream on its bytes, attaches it to a DosInput, and compares the result
 * with the model. Sinks must be opened before writing, and their bytes are complete only once
 * closed. Static buffers are shared between calls, so the helpers that use them are not for
 * concurrent use.
 */
#include "fuzz_support.h"
#include "kernels.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include "tempstream.h"
#endif

void Require(bool Holds, const char *What) {
  if (Holds)
    return;
  std::fprintf(stderr, "property broken: %s\n", What);
  std::abort();
}

// The copy ends exactly where the heap block ends, so that a memory checker can catch a read past
// it. The next call may overwrite or free the copy.
const char *CopyToBlockEnd(const char *Bytes, std::size_t Size) {
  static std::unique_ptr<char[]> Block;
  static std::size_t BlockSize = 0;
  if (Size > BlockSize) {
    // Growth at least doubles: a block of 100 asked for 150 becomes 200, and the copy starts at
    // offset 50.
    BlockSize = Size > 2 * BlockSize ? Size : 2 * BlockSize;
    Block.reset(new char[BlockSize]);
  }
  char *Copy = Block.get() + (BlockSize - Size);
  if (Size > 0)
    std::memcpy(Copy, Bytes, Size);
  return Copy;
}

void AttachDosInputStream(DosInput *Input, std::FILE *File, std::size_t Size) {
  AttachDosInput(Input, File, ActiveDosKernel());
  static char Hostile[MaxPieceRaw + 4];
  // The first byte becomes a line feed, so the pattern is built just once.
  if (Hostile[0] == '\0')
    for (std::size_t I = 0; I < sizeof Hostile; I++)
      Hostile[I] = "\n[\r\x1A"[I % 4];
  // Bytes behind the input are ones that matter to a reader, so reading past the end tends to
  // change the result.
  if (Size < sizeof Input->Raw) {
    std::size_t Room = sizeof Input->Raw - Size;
    std::memcpy(Input->Raw + Size, Hostile, Room < sizeof Hostile ? Room : sizeof Hostile);
  }
}

#ifdef _WIN32

std::FILE *OpenMemoryStream(const char *Bytes, std::size_t Size) {
  std::FILE *File = OpenTemporaryStream(TemporaryReadWrite);
  Require(File != nullptr, "cannot open a temporary file");
  Require(std::fwrite(Bytes, 1, Size, File) == Size && std::fseek(File, 0, SEEK_SET) == 0,
          "cannot fill a temporary file");
  return File;
}

void OpenMemorySink(MemorySink *Sink) {
  Sink->Bytes = nullptr;
  Sink->Size = 0;
  Sink->File = OpenTemporaryStream(TemporaryReadWrite);
  Require(Sink->File != nullptr, "cannot open a temporary file");
}

std::string CloseMemorySink(MemorySink *Sink) {
  std::string Bytes;
  Require(std::fflush(Sink->File) == 0 && std::fseek(Sink->File, 0, SEEK_SET) == 0,
          "cannot rewind a temporary file");
  char Block[1 << 16];
  std::size_t Length;
  while ((Length = std::fread(Block, 1, sizeof Block, Sink->File)) > 0)
    Bytes.append(Block, Length);
  Require(!std::ferror(Sink->File), "cannot read a temporary file back");
  Require(std::fclose(Sink->File) == 0, "closing a temporary file failed");
  Sink->File = nullptr;
  Sink->Size = Bytes.size();
  return Bytes;
}

#else

std::FILE *OpenMemoryStream(const char *Bytes, std::size_t Size) {
  // The stream reads the caller's bytes in place, so they must outlive it; mode "r" never writes
  // through the cast.
  std::FILE *File = fmemopen(const_cast<char *>(Bytes), Size, "r");
  Require(File != nullptr, "fmemopen failed");
  return File;
}

void OpenMemorySink(MemorySink *Sink) {
  Sink->Bytes = nullptr;
  Sink->Size = 0;
  Sink->File = open_memstream(&Sink->Bytes, &Sink->Size);
  Require(Sink->File != nullptr, "open_memstream failed");
}

std::string CloseMemorySink(MemorySink *Sink) {
  // Closing comes first because it brings the buffer's pointer and size up to date; the buffer is
  // then ours to free.
  Require(std::fclose(Sink->File) == 0, "closing a memory stream failed");
  std::string Bytes(Sink->Bytes, Sink->Size);
  std::free(Sink->Bytes);
  Sink->File = nullptr;
  Sink->Bytes = nullptr;
  return Bytes;
}

#endif

std::uint64_t HashBytes(const char *Bytes, std::size_t Size) {
  std::uint64_t Hash = 14695981039346656037ULL;
  for (std::size_t I = 0; I < Size; I++) {
    Hash ^= static_cast<unsigned char>(Bytes[I]);
    Hash *= 1099511628211ULL;
  }
  return Hash;
}

std::uint64_t NextRandom(std::uint64_t *State) {
  std::uint64_t Z = *State += 0x9E3779B97F4A7C15ULL;
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBULL;
  return Z ^ (Z >> 31);
}

std::size_t Below(std::uint64_t Value, std::size_t Bound) {
  // Bound must not be zero; 70 below 64 gives 6.
  return static_cast<std::size_t>(Value % Bound);
}

std::string MakeFiller(std::size_t Size, std::uint64_t Seed, bool Headers) {
  std::string Filler;
  // No room for the closing CR LF, so even a size of 1 gives an empty string.
  if (Size < 2)
    return Filler;
  Filler.reserve(Size);
  std::uint64_t State = Seed;
  while (Filler.size() + 2 < Size) {
    std::uint64_t Pick = NextRandom(&State);
    std::string Line = Headers && Pick % 4 == 0 ? "[filler:" : "# filler ";
    Line.append(static_cast<std::size_t>(Pick >> 8) % 80, 'x');
    Line += Pick % 3 == 0 ? "\n" : "\r\n";
    Filler += Line;
  }
  // Cutting the last line short leaves at worst a CR before the final CR LF,
  // which still ends a comment or a header.
  Filler.resize(Size - 2);
  Filler += "\r\n";
  return Filler;
}

std::vector<ModelPiece> CutModelPieces(const char *Raw, std::size_t Size, std::size_t *Stop) {
  struct Cut {
    std::size_t TextStart, RawStart;
  };
  std::unique_ptr<char[]> Text(new char[Size + 1]);
  std::vector<Cut> Cuts;
  std::size_t Length = 0;
  std::size_t PieceStart = 0;
  bool Open = false; // the last piece can still grow
  std::size_t At = 0;
  while (At < Size) {
    std::size_t Begin = At;
    char C = Raw[At++];
    if (C == '\r') {
      if (At == Size)
        break;
      // The byte after a CR is taken as it stands, so a Ctrl-Z there does not stop the reading. A
      // CR at the very end is dropped.
      C = Raw[At++];
    } else if (C == '\x1A') {
      break;
    }
    if (!Open) {
      Cuts.push_back({Length, Begin});
      PieceStart = Length;
    }
    Text[Length++] = C;
    // A line feed after a full piece becomes a piece of its own.
    Open = C != '\n' && Length - PieceStart < MaxPiece;
  }
  *Stop = At;

  std::vector<ModelPiece> Pieces;
  Pieces.reserve(Cuts.size());
  for (std::size_t I = 0; I < Cuts.size(); I++) {
    // "a\r\nb" gives "a\n" from raw offset 0 and "b" from 3.
    std::size_t End = I + 1 < Cuts.size() ? Cuts[I + 1].TextStart : Length;
    Pieces.push_back(
        {std::string(Text.get() + Cuts[I].TextStart, End - Cuts[I].TextStart), Cuts[I].RawStart});
  }
  return Pieces;
}
