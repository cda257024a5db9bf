#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

void Require(bool Holds, const char *What) {
  if (Holds)
    return;
  std::fprintf(stderr, "property broken: %s\n", What);
  std::abort();
}

std::unique_ptr<char[]> CopyToHeap(const char *Bytes, std::size_t Size) {
  std::unique_ptr<char[]> Copy(new char[Size]);
  if (Size > 0)
    std::memcpy(Copy.get(), Bytes, Size);
  return Copy;
}

std::FILE *OpenMemoryStream(const char *Bytes, std::size_t Size) {
  std::FILE *File = fmemopen(const_cast<char *>(Bytes), Size, "r");
  Require(File != nullptr, "fmemopen failed");
  return File;
}

void AttachDosInputStream(DosInput *Input, std::FILE *File, std::size_t Size) {
  // OpenDosInput starts every field at zero; clearing all but the large
  // read-ahead block keeps this true whatever fields the reader gains.
  auto *Bytes = reinterpret_cast<unsigned char *>(Input);
  auto *Block = reinterpret_cast<unsigned char *>(Input->Raw);
  std::memset(Bytes, 0, static_cast<std::size_t>(Block - Bytes));
  std::memset(Block + sizeof Input->Raw, 0,
              sizeof *Input - static_cast<std::size_t>(Block - Bytes) - sizeof Input->Raw);
  Input->File = File;
  static const char Hostile[] = "\n[\r\x1A";
  std::size_t End = Size + 2 * MaxPieceRaw;
  if (End > sizeof Input->Raw)
    End = sizeof Input->Raw;
  for (std::size_t I = Size; I < End; I++)
    Input->Raw[I] = Hostile[I % (sizeof Hostile - 1)];
}

void OpenMemorySink(MemorySink *Sink) {
  Sink->Bytes = nullptr;
  Sink->Size = 0;
  Sink->File = open_memstream(&Sink->Bytes, &Sink->Size);
  Require(Sink->File != nullptr, "open_memstream failed");
}

std::string CloseMemorySink(MemorySink *Sink) {
  Require(std::fclose(Sink->File) == 0, "closing a memory stream failed");
  std::string Bytes(Sink->Bytes, Sink->Size);
  std::free(Sink->Bytes);
  Sink->File = nullptr;
  Sink->Bytes = nullptr;
  return Bytes;
}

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

std::string MakeFiller(std::size_t Size, std::uint64_t Seed, bool Headers) {
  std::string Filler;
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
  std::vector<ModelPiece> Pieces;
  bool Open = false; // the last piece can still grow
  std::size_t At = 0;
  while (At < Size) {
    std::size_t Begin = At;
    char C = Raw[At++];
    if (C == '\r') {
      if (At == Size)
        break;
      C = Raw[At++];
    } else if (C == '\x1A') {
      break;
    }
    if (!Open)
      Pieces.push_back({std::string(), Begin});
    std::string &Text = Pieces.back().Text;
    Text += C;
    Open = C != '\n' && Text.size() < MaxPiece;
  }
  *Stop = At;
  return Pieces;
}
