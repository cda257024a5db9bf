#include "gametable.h"

// The buckets are written before they are read: a page read first, while
// still the system's shared zero page, costs every core's TLB at its first
// write.
void GrowBuckets(GameTable *Table, std::size_t Count) {
  std::vector<std::uint64_t> &Buckets = Table->Buckets;
  Buckets.assign(Count, 0);
  std::size_t Games = Table->States.size();
  for (std::size_t Game = 0; Game < Games; Game++) {
    // The buckets of a large table miss the cache: ask for those ahead.
    constexpr std::size_t Ahead = 16;
    if (Game + Ahead < Games)
      PrefetchForWrite(
          &Buckets[static_cast<std::size_t>(Table->States[Game + Ahead].Hash) & (Count - 1)]);
    PlaceGame(Buckets.data(), Count - 1, Table->States[Game].Hash, Game);
  }
}

// Address space only until the games fill it: a list of many games moves
// them seldom.
void ReserveGames(GameTable *Table) {
  Table->Games->reserve(ReservedGames);
  Table->States.reserve(ReservedGames);
}
