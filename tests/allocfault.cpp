#include "allocfault.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> Failing{false};
std::thread::id Allowed;

} // namespace

void FailAllocationsElsewhere(bool Fail) {
  if (Fail)
    Allowed = std::this_thread::get_id();
  Failing.store(Fail, std::memory_order_release);
}

void *operator new(std::size_t Size) {
  if (Failing.load(std::memory_order_acquire) && std::this_thread::get_id() != Allowed)
    throw std::bad_alloc();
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
