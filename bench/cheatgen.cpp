// cheatgen SIZE GAME PERCENT [SEED [LINE]]: writes a made-up input cheat list
// of at least SIZE bytes to standard output, PERCENT of its sections for GAME.
// LINE draws every entry line out to LINE bytes; LINE "none" writes entries
// without any line end instead, as one line that never ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "listgen.h"

int main(int argc, char **argv) {
  char *End = nullptr;
  unsigned long long Size = argc >= 4 ? std::strtoull(argv[1], &End, 10) : 0;
  double Percent = argc >= 4 ? std::strtod(argv[3], nullptr) : -1;
  unsigned long long Seed = argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  bool Flat = argc >= 6 && std::strcmp(argv[5], "none") == 0;
  unsigned long long Line = argc >= 6 && !Flat ? std::strtoull(argv[5], nullptr, 10) : 0;
  if (Size == 0 || *End != '\0' || Percent < 0 || Percent > 100 || std::strlen(argv[2]) == 0 ||
      std::strlen(argv[2]) > 64 || Line > MaxGeneratedLine || (argc >= 6 && !Flat && Line < 64)) {
    std::fprintf(stderr,
                 "usage: cheatgen SIZE GAME PERCENT [SEED [LINE|none]] (64 <= LINE <= %zu)\n",
                 MaxGeneratedLine);
    return 2;
  }
  static char Buffer[1 << 20];
  std::setvbuf(stdout, Buffer, _IOFBF, sizeof Buffer);
  if (Flat)
    GenerateFlatText(stdout, Size, Seed);
  else
    // Line is at most MaxGeneratedLine here, checked above.
    GenerateCheatList(stdout, Size, argv[2], Percent / 100, Seed, static_cast<std::size_t>(Line));
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
