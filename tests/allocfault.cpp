/*
 * Replaces global new and delete with malloc and free, with one countdown deciding when new
 * throws.
 */
#include "allocfault.h"

#include <cstdlib>
#include <new>

namespace {

long Left = -1; // allocations that may still succeed; negative: all

} // namespace

void FailAllocationsAfter(long Count) {
  Left = Count;
}

void *operator new(std::size_t Size) {
  // Zero stays zero: after a Count of 2, two calls succeed and later ones throw until it is reset.
  if (Left == 0)
    throw std::bad_alloc();
  if (Left > 0)
    Left--;
  // malloc(0) may return null, which would pass for a failure here.
  void *Memory = std::malloc(Size > 0 ? Size : 1);
  if (Memory == nullptr)
    throw std::bad_alloc();
  return Memory;
}

void operator delete(void *Memory) noexcept {
  std::free(Memory);
}

void operator delete(void *Memory, std::size_t /*Size*/) noexcept {
  std::free(Memory);
}
