// Replaces the program's operator new and delete with ones that count each allocation.
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Both forms of new add to this total through Allocate and no delete lowers it, so the cost of a
// stretch of work is the difference between two readings.
std::atomic<std::size_t> Allocations{0};

void* Allocate(std::size_t size) {
  ++Allocations;
  // malloc(0) may return null, which the check below would report as exhausted memory.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

} // namespace

std::size_t qev::bench::AllocationCount() {
  return Allocations.load();
}

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* pointer) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
  std::free(pointer);
}
// free needs no size, so the sized forms ignore it.
void operator delete(void* pointer, std::size_t) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  std::free(pointer);
}
