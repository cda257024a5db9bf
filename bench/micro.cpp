// Per-line costs of the reader and the writer, plain and in place, the two
// ways of reading pieces, and whole conversions, measured in memory so that
// no disk time is counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "cheatlist.h"
#include "codebatch.h"
#include "codeline.h"
#include "convert.h"
#include "dosread.h"
#include "doswrite.h"
#include "kernels.h"
#include "listgen.h"
#include "plainentry.h"
#include "readers.h"

namespace {

// Each function below does its setup before the timed loop, and the registrations at the end
// supply its arguments. The two parsing benchmarks fill the global record Cheat, while the reader
// and conversion benchmarks share the lists that GetList caches. This name is both the game asked
// for and the one generated into those lists, so the two must stay the same for sections to match.
constexpr char Game[] = "target";

// Section is put into the record first, as if its header had just been read; "other" therefore
// times an entry outside the wanted game.
void TimeParseLine(benchmark::State &State, const char *Section, const char *Line) {
  std::strcpy(Cheat.Game, Section);
  // A header sets the same section every round, so none needs restoring.
  for (auto _ : State)
    benchmark::DoNotOptimize(ParseLine(Line, Game));
  State.SetItemsProcessed(State.iterations());
}

// A line parsed where it was read, after it the padding the reader's block
// has.
void TimePlainEntry(benchmark::State &State, const char *Line) {
  // The copy below is unchecked, so Line may be at most 256 bytes; the extra PlainLineReach bytes
  // keep the parser's reads inside the array.
  static char Raw[256 + PlainLineReach];
  std::size_t Length = std::strlen(Line);
  std::memcpy(Raw, Line, Length);
  std::strcpy(Cheat.Game, Game);
  std::size_t Used = 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(ParsePlainEntry(Raw, Length, &Used));
  State.SetItemsProcessed(State.iterations());
}

// AddCheat, or AddCheatLines with the head made once.
void TimeAddCheat(benchmark::State &State, std::uint32_t Flags, bool Lines) {
  static DosOutput Output;
  std::FILE *Sink = std::fopen("/dev/null", "wb");
  if (!Sink) {
    State.SkipWithError("cannot open /dev/null");
    return;
  }
  AttachDosOutput(&Output, Sink);
  CheatRecord Record{};
  Record.Address = 0x4E80;
  Record.Value = 0x12AB34CD;
  Record.Flags = Flags;
  std::strcpy(Record.Name, "Infinite lives for player one");
  // The lengths must equal strlen of their texts, the state in which the parsers leave a record.
  Record.NameLength = std::strlen(Record.Name);
  std::strcpy(Record.Extra, "Use at start");
  Record.ExtraLength = std::strlen(Record.Extra);
  CodeLineHead Head;
  PrepareCodeLineHead(&Head, Game);
  for (auto _ : State)
    benchmark::DoNotOptimize(Lines ? AddCheatLines(&Output, &Head, Record)
                                   : AddCheat(&Output, Game, Record));
  CloseDosOutput(&Output);
  // An item is one cheat, not one code line: with Flags 0x3 each item is four lines.
  State.SetItemsProcessed(State.iterations());
}

// A 16 MB list in memory, Share of its sections for Game.
const char *GetList(std::size_t *Size, double Share = 0.01) {
  static char *Lists[2] = {nullptr, nullptr};
  static std::size_t Sizes[2] = {0, 0};
  // Slots are chosen by Share alone being below 1, so 0.01 and 1.0 get separate lists, but a 0.5
  // after a 0.01 would get the 0.01 list back.
  int Which = Share < 1 ? 0 : 1;
  if (!Lists[Which]) {
    std::FILE *Stream = open_memstream(&Lists[Which], &Sizes[Which]);
    GenerateCheatList(Stream, 16 << 20, Game, Share, 1);
    // open_memstream guarantees the pointer and size only after a flush or close, so Sizes is read
    // after this.
    std::fclose(Stream);
  }
  *Size = Sizes[Which];
  return Lists[Which];
}

void TimeReader(benchmark::State &State, std::size_t (*Read)(DosInput *)) {
  static DosInput Input;
  std::size_t Size = 0;
  const char *List = GetList(&Size);
  for (auto _ : State) {
    // A stream is used up by one pass, so each round opens a new one, and that cost is timed too.
    // The const_cast is sound because mode "rb" never writes to the list.
    AttachDosInput(&Input, fmemopen(const_cast<char *>(List), Size, "rb"), ActiveDosKernel());
    std::size_t Pieces = 0;
    while (Read(&Input) > 0)
      Pieces++;
    benchmark::DoNotOptimize(Pieces);
    CloseDosInput(&Input);
  }
  // The rate counts the whole list, even for ReadDosHeader, which hands out only headers.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(Size));
}

// ConvertCheats on a list in memory, its output thrown away; items are
// input lines.
void TimeConvert(benchmark::State &State, double Share) {
  static DosInput Input;
  static DosOutput Output;
  std::size_t Size = 0;
  const char *List = GetList(&Size, Share);
  std::int64_t Lines = 0;
  // Counted before the timed loop, so that the scan costs the result nothing.
  for (std::size_t I = 0; I < Size; I++)
    Lines += List[I] == '\n';
  std::FILE *Sink = std::fopen("/dev/null", "wb");
  if (!Sink) {
    State.SkipWithError("cannot open /dev/null");
    return;
  }
  AttachDosOutput(&Output, Sink);
  for (auto _ : State) {
    AttachDosInput(&Input, fmemopen(const_cast<char *>(List), Size, "rb"), ActiveDosKernel());
    std::int64_t Count = 0;
    benchmark::DoNotOptimize(ConvertCheats(&Input, &Output, Game, &Count));
    CloseDosInput(&Input);
  }
  CloseDosOutput(&Output);
  State.SetItemsProcessed(State.iterations() * Lines);
}

} // namespace

// ParseLine gets lines as the reader hands them out, ending in a bare line feed; ParsePlainEntry
// gets raw bytes, hence the CR LF in its lines.
BENCHMARK_CAPTURE(TimeParseLine, Entry, Game, "Lives=4E0E:05:00:0:Infinite lives\n");
BENCHMARK_CAPTURE(TimeParseLine, EntryWithExtra, Game, "Ammo=4E20:0063:00:1:Max ammo:Refill\n");
BENCHMARK_CAPTURE(TimeParseLine, ForeignEntry, "other", "Lives=4E0E:05:00:0:Infinite lives\n");
BENCHMARK_CAPTURE(TimeParseLine, Header, Game, "[other:Space Attack II]\n");
BENCHMARK_CAPTURE(TimePlainEntry, Entry, "Lives=4E0E:05:00:0:Infinite lives\r\n");
BENCHMARK_CAPTURE(TimePlainEntry, EntryWithExtra, "Ammo=4E20:0063:00:1:Max ammo:Refill\r\n");
BENCHMARK_CAPTURE(TimeAddCheat, OneByte, 0x0, false);
BENCHMARK_CAPTURE(TimeAddCheat, FourBytes, 0x3, false);
BENCHMARK_CAPTURE(TimeAddCheat, OneByteLines, 0x0, true);
BENCHMARK_CAPTURE(TimeAddCheat, FourBytesLines, 0x3, true);
BENCHMARK_CAPTURE(TimeReader, ReadDosPiece, ReadDosPiece)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimeReader, ReadDosHeader, ReadDosHeader)->Unit(benchmark::kMillisecond);
// Uses the same cached list as the TimeReader runs, so their times can be compared.
BENCHMARK_CAPTURE(TimeConvert, Sparse, 0.01)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimeConvert, Dense, 1.0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
