// The file layer on arbitrary bytes. Every way of reading the input
// (TakeDosPiece directly, ReadDosPiece, ReadDosHeader, the two mixed, pieces
// taken where they were read through PeekDosInput and ConsumeDosInput, and
// the skips of SkipDosPieces) must hand out exactly the pieces that the plain
// DOS reading rules cut from it; text written with EncodeDosText or WriteDosText
// must be the text with each line feed stored as CR LF, and read back whole;
// with each kernel of the build that the CPU runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dosread.h"
#include "doswrite.h"
#include "fuzz_support.h"
#include "kernels.h"
#include "readers.h"

namespace {

// An input block of filler costs a thousand small inputs: shift only a few.
constexpr std::uint64_t ShiftOneIn = 64;

// Large buffers: kept off the stack.
DosInput Input;
DosOutput Output;

bool IsHeader(const ModelPiece &Piece) {
  return Piece.Text[0] == '[';
}

void RequirePiece(const char *Piece, std::size_t Length, const ModelPiece &Expected,
                  const char *What) {
  Require(Length == Expected.Text.size(), What);
  Require(std::memcmp(Piece, Expected.Text.data(), Length) == 0, What);
  Require(Piece[Length] == '\0', "a piece is not NUL-terminated");
  Require(Length <= MaxPiece, "a piece exceeds MaxPiece bytes");
  const void *LineFeed = std::memchr(Piece, '\n', Length);
  Require(!LineFeed || LineFeed == Piece + Length - 1, "a line feed inside a piece");
}

// TakeDosPiece over the whole rest of the input, or over windows of it just
// long enough for one piece, each window at the end of a heap block. Raw must
// end where its heap block ends.
void CheckTakeDosPiece(const char *Raw, std::size_t Size, const std::vector<ModelPiece> &Model,
                       std::size_t Stop, std::uint64_t Seed) {
  std::unique_ptr<char[]> Piece(new char[MaxPiece + 1]);
  bool Windowed = Seed % 2 == 0;
  std::size_t At = 0;
  std::size_t Index = 0;
  for (;;) {
    std::size_t Window = Size - At;
    if (Windowed) {
      std::size_t Least = MaxPieceRaw + NextRandom(&Seed) % 8;
      Window = Window < Least ? Window : Least;
    }
    const char *Bytes = Windowed ? CopyToBlockEnd(Raw + At, Window) : Raw + At;
    std::size_t Length = 0;
    bool Ended = false;
    std::size_t Used = TakeDosPiece(Bytes, Window, Piece.get(), &Length, &Ended);
    Require(Used <= Window, "TakeDosPiece consumed more than it was given");
    if (Length > 0) {
      Require(Index < Model.size(), "TakeDosPiece handed out an extra piece");
      Require(At == Model[Index].RawStart, "TakeDosPiece began a piece in the wrong place");
      RequirePiece(Piece.get(), Length, Model[Index], "TakeDosPiece handed out a wrong piece");
      Index++;
    }
    At += Used;
    if (Length == 0 || Ended)
      break;
  }
  Require(Index == Model.size(), "TakeDosPiece lost pieces");
  Require(At == Stop, "TakeDosPiece stopped in the wrong place");
}

enum ReadOrder { PiecesOnly, HeadersOnly, Mixed, InPlace };

// The raw length of a model piece that is a plain line, as a caller of
// PeekDosInput may take it where it was read, or 0: its raw bytes are its
// text and a line feed, or its text and CR LF.
std::size_t PlainRawLength(const char *Raw, std::size_t Size, const ModelPiece &Piece) {
  const std::string &Text = Piece.Text;
  std::size_t Text0 = Text.size() - 1;
  if (Text.empty() || Text.back() != '\n' || Text.find('\0') != std::string::npos)
    return 0;
  std::size_t Length = Raw[Piece.RawStart + Text0] == '\r' ? Text.size() + 1 : Text.size();
  if (Piece.RawStart + Length > Size ||
      std::memcmp(Raw + Piece.RawStart, Text.data(), Text0) != 0 ||
      Raw[Piece.RawStart + Length - 1] != '\n')
    return 0;
  return Length;
}

// Reads the whole input through a memory stream in the given order; each
// ReadDosHeader must return the next header at or after the plain position.
void CheckReader(const char *Raw, std::size_t Size, const std::vector<ModelPiece> &Model,
                 ReadOrder Order, std::uint64_t Seed) {
  std::FILE *File = OpenMemoryStream(Raw, Size);
  AttachDosInputStream(&Input, File, Size);
  std::size_t Index = 0;
  for (;;) {
    // Take a plain line in place now and then, checking what is read ahead.
    if (Order == InPlace && Index < Model.size() && NextRandom(&Seed) % 2 == 0) {
      std::size_t Length = 0;
      const char *Bytes = PeekDosInput(&Input, &Length);
      std::size_t Plain = PlainRawLength(Raw, Size, Model[Index]);
      if (Length > 0) {
        Require(Model[Index].RawStart + Length <= Size,
                "PeekDosInput gave more bytes than the input holds");
        Require(std::memcmp(Bytes, Raw + Model[Index].RawStart, Length) == 0,
                "PeekDosInput gave other bytes than the next piece's");
      }
      if (Plain > 0 && Plain <= Length) {
        ConsumeDosInput(&Input, Plain);
        Index++;
        continue;
      }
    }
    bool Header = Order == HeadersOnly || (Order != PiecesOnly && NextRandom(&Seed) % 2 == 0);
    std::size_t Length = Header ? ReadDosHeader(&Input) : ReadDosPiece(&Input);
    if (Header)
      while (Index < Model.size() && !IsHeader(Model[Index]))
        Index++;
    if (Length == 0)
      break;
    Require(Index < Model.size(), "the reader handed out an extra piece");
    RequirePiece(Input.Piece, Length, Model[Index],
                 Header ? "ReadDosHeader handed out a wrong piece"
                        : "ReadDosPiece handed out a wrong piece");
    Index++;
  }
  Require(Index == Model.size(), "the reader lost pieces");
  Require(!Input.Failed, "a memory stream failed to read");
  Require(ReadDosPiece(&Input) == 0 && ReadDosHeader(&Input) == 0,
          "the reader went on after the end");
  std::fclose(File);
}

// The sieve of CheckSievedHeaders: passes a header when the byte after its
// '[' has the bit that Context points to.
bool PassesSomeHeaders(const char *Raw, std::size_t Length, const void *Context) {
  return Length >= 2 &&
         (static_cast<unsigned char>(Raw[1]) & *static_cast<const unsigned *>(Context)) != 0;
}

// Reads the whole input with ReadDosHeaderSieved: it must hand out the
// model's headers in order but for some that the sieve passes, and the
// model's last header last. A header handed out where it was read leaves the
// reader right after it; one handed out at the end is the last.
void CheckSievedHeaders(const char *Raw, std::size_t Size, const std::vector<ModelPiece> &Model,
                        std::uint64_t Seed) {
  const unsigned Bit = 1u << (Seed % 8);
  std::size_t LastHeader = Model.size();
  for (std::size_t I = 0; I < Model.size(); I++)
    if (IsHeader(Model[I]))
      LastHeader = I;
  std::FILE *File = OpenMemoryStream(Raw, Size);
  AttachDosInputStream(&Input, File, Size);
  std::size_t Index = 0;
  std::size_t Last = Model.size();
  for (std::size_t Length; (Length = ReadDosHeaderSieved(&Input, PassesSomeHeaders, &Bit)) > 0;) {
    // Where the reader is in the input: the stream is read up to Raw's end.
    std::size_t At = static_cast<std::size_t>(std::ftell(File)) - (Input.End - Input.Start);
    std::size_t Got = LastHeader;
    for (std::size_t I = Index; I + 1 < Model.size(); I++)
      if (IsHeader(Model[I]) && Model[I + 1].RawStart == At) {
        Got = I;
        break;
      }
    Require(Got < Model.size() && Got >= Index, "ReadDosHeaderSieved handed out an extra piece");
    RequirePiece(Input.Piece, Length, Model[Got], "ReadDosHeaderSieved handed out a wrong piece");
    for (std::size_t I = Index; I < Got; I++) {
      std::size_t Bracket = Model[I].RawStart + (Raw[Model[I].RawStart] == '[' ? 0 : 1);
      Require(!IsHeader(Model[I]) || PassesSomeHeaders(Raw + Bracket, Size - Bracket, &Bit),
              "ReadDosHeaderSieved passed a header that the sieve keeps");
    }
    Index = Got + 1;
    Last = Got;
  }
  Require(Last == LastHeader, "ReadDosHeaderSieved did not hand out the last header last");
  Require(!Input.Failed, "a memory stream failed to read");
  std::fclose(File);
}

// SkipDosPieces from some piece starts, over bytes up to the next Ctrl-Z:
// where it stops, plain reading must go on with a later piece, and nothing
// it passed over may be a header.
void CheckSkipDosPieces(const char *Raw, std::size_t Size, const std::vector<ModelPiece> &Model,
                        std::uint64_t Seed) {
  std::size_t Tries = Model.size() < 8 ? Model.size() : 8;
  for (std::size_t Try = 0; Try < Tries; Try++) {
    std::size_t First = Try == 0 ? 0 : Below(NextRandom(&Seed), Model.size());
    std::size_t Start = Model[First].RawStart;
    std::size_t Window = Size - Start;
    if (NextRandom(&Seed) % 2 == 0) {
      std::size_t Cut = Below(NextRandom(&Seed), 2 * MaxPieceRaw + 1);
      Window = Window < Cut ? Window : Cut;
    }
    // Its bytes hold no Ctrl-Z: where one stands only the plain reader knows
    // whether it ends the input.
    if (const void *CtrlZ = std::memchr(Raw + Start, '\x1A', Window))
      Window = static_cast<std::size_t>(static_cast<const char *>(CtrlZ) - (Raw + Start));
    std::size_t Skipped = SkipDosPieces(CopyToBlockEnd(Raw + Start, Window), Window);
    Require(Skipped <= Window, "SkipDosPieces went past its bytes");
    std::size_t Next = First;
    while (Next < Model.size() && Model[Next].RawStart < Start + Skipped) {
      Require(!IsHeader(Model[Next]), "SkipDosPieces passed over a header");
      Next++;
    }
    if (Next < Model.size()) {
      Require(Model[Next].RawStart == Start + Skipped, "SkipDosPieces stopped inside a piece");
    } else {
      std::size_t Stop = 0;
      Require(CutModelPieces(Raw + Start + Skipped, Size - Start - Skipped, &Stop).empty(),
              "SkipDosPieces stopped where plain reading would not go on");
    }
  }
}

std::string EncodeModel(const char *Text, std::size_t Size) {
  std::unique_ptr<char[]> Encoded(new char[2 * Size + 1]);
  std::size_t Length = 0;
  for (std::size_t I = 0; I < Size; I++) {
    if (Text[I] == '\n')
      Encoded[Length++] = '\r';
    Encoded[Length++] = Text[I];
  }
  return {Encoded.get(), Length};
}

void CheckWriting(const char *Text, std::size_t Size, std::uint64_t Seed) {
  std::string Expected = EncodeModel(Text, Size);
  std::unique_ptr<char[]> Out(new char[2 * Size]);
  std::size_t Stored = EncodeDosText(Text, Size, Out.get());
  Require(Stored == Expected.size() && std::memcmp(Out.get(), Expected.data(), Stored) == 0,
          "EncodeDosText stored wrong bytes");

  MemorySink Sink;
  OpenMemorySink(&Sink);
  AttachDosOutput(&Output, Sink.File);
  // Some texts follow a run of bytes that nearly fills the write buffer.
  static const std::string Lead(DosOutputBlock, 'w');
  std::size_t LeadSize = Seed % 16 == 0 ? DosOutputBlock - 1 - Below(Seed >> 4, 4096) : 0;
  Require(WriteDosText(&Output, Lead.data(), LeadSize) == 0, "WriteDosText failed");
  for (std::size_t At = 0; At < Size;) {
    std::size_t Chunk = 1 + Below(NextRandom(&Seed), 3000);
    Chunk = Chunk < Size - At ? Chunk : Size - At;
    Require(WriteDosText(&Output, Text + At, Chunk) == 0, "WriteDosText failed");
    At += Chunk;
  }
  Require(FlushDosOutput(&Output) == 0, "FlushDosOutput failed");
  std::string Written = CloseMemorySink(&Sink);
  Require(Written.size() == LeadSize + Expected.size() &&
              Written.compare(0, LeadSize, Lead, 0, LeadSize) == 0 &&
              Written.compare(LeadSize, Expected.size(), Expected) == 0,
          "WriteDosText stored wrong bytes");

  // Without CRs and Ctrl-Zs of its own, text read back is the text written.
  if (std::memchr(Text, '\r', Size) || std::memchr(Text, '\x1A', Size))
    return;
  std::FILE *File = OpenMemoryStream(Out.get(), Stored);
  AttachDosInputStream(&Input, File, Stored);
  std::string Back;
  for (std::size_t Length; (Length = ReadDosPiece(&Input)) > 0;)
    Back.append(Input.Piece, Length);
  std::fclose(File);
  Require(Back == std::string(Text, Size), "written text did not read back whole");
}

void CheckFileLayer(const char *Raw, std::size_t Size, std::uint64_t Seed) {
  std::size_t Stop = 0;
  std::vector<ModelPiece> Model = CutModelPieces(Raw, Size, &Stop);
  CheckTakeDosPiece(Raw, Size, Model, Stop, Seed);
  CheckReader(Raw, Size, Model, PiecesOnly, Seed);
  CheckReader(Raw, Size, Model, HeadersOnly, Seed);
  CheckReader(Raw, Size, Model, Mixed, Seed);
  CheckReader(Raw, Size, Model, InPlace, Seed);
  CheckSievedHeaders(Raw, Size, Model, Seed);
  CheckSkipDosPieces(Raw, Size, Model, Seed);
  CheckWriting(Raw, Size, Seed);
}

// Only the stream readers keep state across the input block's end, and
// ReadDosHeader is where they skip: that is what a shifted input checks.
void CheckShiftedFileLayer(const char *Raw, std::size_t Size, std::uint64_t Seed) {
  std::size_t Stop = 0;
  std::vector<ModelPiece> Model = CutModelPieces(Raw, Size, &Stop);
  CheckReader(Raw, Size, Model, HeadersOnly, Seed);
  CheckReader(Raw, Size, Model, Mixed, Seed);
  CheckReader(Raw, Size, Model, InPlace, Seed);
  CheckSievedHeaders(Raw, Size, Model, Seed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const char *Raw = reinterpret_cast<const char *>(Data);
  std::uint64_t Seed = HashBytes(Raw, Size);
  WithEachKernel([&] { CheckFileLayer(Raw, Size, Seed); });

  // Some inputs are also read behind filler lines that move them across the
  // end of the input block, where the reader refills.
  if (Seed % ShiftOneIn == 0) {
    std::size_t Reach = Size < 8192 ? Size : 8192;
    std::size_t FillerSize = DosInputBlock - Below(Seed >> 8, MaxPieceRaw + Reach + 1);
    std::string Shifted = MakeFiller(FillerSize, Seed, (Seed >> 40) % 2 == 0);
    Shifted.append(Raw, Size);
    WithEachKernel([&] { CheckShiftedFileLayer(Shifted.data(), Shifted.size(), Seed >> 1); });
  }
  return 0;
}
