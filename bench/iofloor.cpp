// iofloor IN OUT BYTES: the I/O that a run of cheatlines cannot do without,
// and nothing else: reads IN to its end and appends BYTES bytes to OUT, both
// in blocks of the tool's sizes. Its time is the floor of the tool's.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dosread.h"
#include "doswrite.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: iofloor IN OUT BYTES\n");
    return 2;
  }
  std::FILE *In = std::fopen(argv[1], "rb");
  std::FILE *Out = std::fopen(argv[2], "ab");
  if (!In || !Out) {
    std::fprintf(stderr, "iofloor: cannot open the files\n");
    return 1;
  }
  std::setvbuf(In, nullptr, _IONBF, 0);
  std::setvbuf(Out, nullptr, _IONBF, 0);
  unsigned long long Left = std::strtoull(argv[3], nullptr, 10);
  std::vector<char> Block(DosInputBlock > DosOutputBlock ? DosInputBlock : DosOutputBlock, 'x');
  bool Failed = false;
  while (std::fread(Block.data(), 1, DosInputBlock, In) > 0) {
  }
  Failed |= std::ferror(In) != 0;
  while (Left > 0 && !Failed) {
    std::size_t Take = Left < DosOutputBlock ? static_cast<std::size_t>(Left) : DosOutputBlock;
    Failed |= std::fwrite(Block.data(), 1, Take, Out) != Take;
    Left -= Take;
  }
  Failed |= std::fclose(In) != 0;
  Failed |= std::fclose(Out) != 0;
  return Failed ? 1 : 0;
}
