#include "readers.h"

#include "kernels.h"

std::size_t ReadDosHeader(DosInput *Input) {
  return ReadDosHeaderSieved(Input, nullptr, nullptr);
}

std::size_t SkipDosPieces(const char *Raw, std::size_t Length) {
  std::size_t Mark = 0;
  return ActiveKernel->Dos.SkipPieces(Raw, 0, Length, &Mark, nullptr);
}
