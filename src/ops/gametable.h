#ifndef CHEATLINES_GAMETABLE_H
#define CHEATLINES_GAMETABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "listcheck.h"
#include "scan/bits.h"

// The checker's table of games: each game's index in the games found, by
// its name's hash, in open addressing.

// What a run for one game carries from entry to entry: the record's numbers,
// and which of them an entry has set.
struct GameState {
  std::uint32_t Numbers[4];
  unsigned Set;       // bit I: some entry set number field I
  std::uint64_t Hash; // HashName of its name, for the game table
};

// The games found so far and their table. A bucket holds a game's index + 1
// in its low bits and the top bits of the name's hash above them, so that a
// probe looks at a name only where those agree: a list of many games misses
// the cache at every header otherwise.
struct GameTable {
  std::vector<GameCount> *Games; // in the order of their first section
  std::vector<GameState> States; // beside Games, one each
  std::vector<std::uint64_t> Buckets;
};

constexpr int BucketIndexBits = 40;
constexpr std::uint64_t BucketIndex = (std::uint64_t{1} << BucketIndexBits) - 1;

// The hash of a game's name.
inline std::uint64_t HashName(std::string_view Name) {
  std::uint64_t Hash = 0xCBF29CE484222325;
  for (char Byte : Name)
    Hash = (Hash ^ static_cast<unsigned char>(Byte)) * 0x100000001B3;
  return Hash ^ Hash >> 29;
}

// Puts Game, of hash Hash, in the first free bucket of its run.
inline void PlaceGame(std::uint64_t *Buckets, std::size_t Mask, std::uint64_t Hash,
                      std::size_t Game) {
  std::size_t At = static_cast<std::size_t>(Hash) & Mask;
  while (Buckets[At] != 0)
    At = (At + 1) & Mask;
  Buckets[At] = (Hash & ~BucketIndex) | (Game + 1);
}

// The table's first size, and how much it grows at a time: a list of many
// games grows it seldom.
constexpr std::size_t FirstBucketCount = std::size_t{1} << 12;
constexpr std::size_t BucketGrowth = 4;

// When a list has shown this many games, room is made for this many in all.
constexpr std::size_t ManyGames = std::size_t{1} << 12;
constexpr std::size_t ReservedGames = std::size_t{1} << 18;

// Makes the table Count buckets large, with every game in it.
void GrowBuckets(GameTable *Table, std::size_t Count);

// Makes room for ReservedGames games.
void ReserveGames(GameTable *Table);

// The index of the game Name, of hash Hash, added to Games (with zero
// counts) when it is new. A list may hold a game in every section, so a
// known one costs a probe and no allocation. May throw std::bad_alloc.
inline std::size_t FindGame(GameTable *Table, std::string_view Name, std::uint64_t Hash) {
  std::vector<GameCount> &Games = *Table->Games;
  if (2 * (Games.size() + 1) > Table->Buckets.size())
    GrowBuckets(Table,
                Table->Buckets.empty() ? FirstBucketCount : BucketGrowth * Table->Buckets.size());
  std::uint64_t *Buckets = Table->Buckets.data();
  std::size_t Mask = Table->Buckets.size() - 1;
  for (std::size_t At = static_cast<std::size_t>(Hash) & Mask; Buckets[At] != 0;
       At = (At + 1) & Mask) {
    std::uint64_t Bucket = Buckets[At];
    auto Game = static_cast<std::size_t>((Bucket & BucketIndex) - 1);
    if (((Bucket ^ Hash) & ~BucketIndex) == 0 && Games[Game].Name == Name)
      return Game;
  }
  if (Games.size() == ManyGames)
    ReserveGames(Table);
  Games.push_back({std::string(Name), 0, 0});
  Table->States.push_back({{0, 0, 0, 0}, 0, Hash});
  PlaceGame(Buckets, Mask, Hash, Games.size() - 1);
  return Games.size() - 1;
}

// Brings the line of the bucket of Hash into the cache.
inline void PrefetchBucket(const GameTable &Table, std::uint64_t Hash) {
  if (!Table.Buckets.empty())
    Prefetch(&Table.Buckets[static_cast<std::size_t>(Hash) & (Table.Buckets.size() - 1)]);
}

// Brings the game that the bucket of Hash holds into the cache, once the
// bucket is there.
inline void PrefetchGame(const GameTable &Table, std::uint64_t Hash) {
  if (Table.Buckets.empty())
    return;
  std::uint64_t Bucket = Table.Buckets[static_cast<std::size_t>(Hash) & (Table.Buckets.size() - 1)];
  auto Game = static_cast<std::size_t>((Bucket & BucketIndex) - 1);
  if (Bucket != 0 && ((Bucket ^ Hash) & ~BucketIndex) == 0 && Game < Table.States.size()) {
    Prefetch(&(*Table.Games)[Game]);
    Prefetch(&Table.States[Game]);
  }
}

#endif
