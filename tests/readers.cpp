/*
 * Passes calls on to the sieved header reader and to the skip of the active kernel. UseScanKernel
 * changes that shared kernel, and its choice lasts for later calls until another is made.
 */
#include "readers.h"

#include <cstring>

#include "kernels.h"

std::size_t ReadDosHeader(DosInput *Input) {
  return ReadDosHeaderSieved(Input, nullptr, nullptr);
}

std::size_t SkipDosPieces(const char *Raw, std::size_t Length) {
  std::size_t Mark = 0;
  return ActiveKernel->Dos.SkipPieces(Raw, 0, Length, &Mark, nullptr);
}

bool UseScanKernel(const char *Name) {
  std::size_t Count = 0;
  const ScanKernel *const *Usable = UsableKernels(&Count);
  for (std::size_t I = 0; I < Count; I++)
    if (std::strcmp(Usable[I]->Name, Name) == 0) {
      ActiveKernel = Usable[I];
      return true;
    }
  return false;
}
