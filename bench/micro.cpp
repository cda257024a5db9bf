// Per-line costs of the reader and the writer, and the two ways of reading
// pieces, measured in memory so that no disk time is counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "cheatlist.h"
#include "codeline.h"
#include "dosread.h"
#include "doswrite.h"
#include "listgen.h"

namespace {

constexpr char Game[] = "target";

void TimeParseLine(benchmark::State &State, const char *Section, const char *Line) {
  std::strcpy(Cheat.Game, Section);
  // A header sets the same section every round, so none needs restoring.
  for (auto _ : State)
    benchmark::DoNotOptimize(ParseLine(Line, Game));
  State.SetItemsProcessed(State.iterations());
}

void TimeAddCheat(benchmark::State &State, std::uint32_t Flags) {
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
  std::strcpy(Record.Extra, "Use at start");
  for (auto _ : State)
    benchmark::DoNotOptimize(AddCheat(&Output, Game, Record));
  CloseDosOutput(&Output);
  State.SetItemsProcessed(State.iterations());
}

// A 16 MB list in memory, 1% of its sections for Game.
const char *GetList(std::size_t *Size) {
  static char *List = nullptr;
  static std::size_t ListSize = 0;
  if (!List) {
    std::FILE *Stream = open_memstream(&List, &ListSize);
    GenerateCheatList(Stream, 16 << 20, Game, 0.01, 1);
    std::fclose(Stream);
  }
  *Size = ListSize;
  return List;
}

void TimeReader(benchmark::State &State, std::size_t (*Read)(DosInput *)) {
  static DosInput Input;
  std::size_t Size = 0;
  const char *List = GetList(&Size);
  for (auto _ : State) {
    Input = DosInput{};
    Input.File = fmemopen(const_cast<char *>(List), Size, "rb");
    std::size_t Pieces = 0;
    while (Read(&Input) > 0)
      Pieces++;
    benchmark::DoNotOptimize(Pieces);
    CloseDosInput(&Input);
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(Size));
}

} // namespace

BENCHMARK_CAPTURE(TimeParseLine, Entry, Game, "Lives=4E0E:05:00:0:Infinite lives\n");
BENCHMARK_CAPTURE(TimeParseLine, EntryWithExtra, Game, "Ammo=4E20:0063:00:1:Max ammo:Refill\n");
BENCHMARK_CAPTURE(TimeParseLine, ForeignEntry, "other", "Lives=4E0E:05:00:0:Infinite lives\n");
BENCHMARK_CAPTURE(TimeParseLine, Header, Game, "[other:Space Attack II]\n");
BENCHMARK_CAPTURE(TimeAddCheat, OneByte, 0x0);
BENCHMARK_CAPTURE(TimeAddCheat, FourBytes, 0x3);
BENCHMARK_CAPTURE(TimeReader, ReadDosPiece, ReadDosPiece)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimeReader, ReadDosHeader, ReadDosHeader)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
