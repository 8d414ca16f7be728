#include "norva/platform/memory_reserve.hpp"

#include <new>

#include <sys/mman.h>

// A test program may refuse holds as an address space without room would, and is told of the
// room given back (see failing_allocation.hpp); a program that defines no such hooks holds as
// the system allows.
extern "C" __attribute__((weak)) bool norva_memory_reserve_refused(std::size_t bytes);
extern "C" __attribute__((weak)) void norva_memory_reserve_released(std::size_t bytes);

namespace norva::platform {

MemoryReserve::MemoryReserve(std::size_t bytes) { hold(bytes); }

void MemoryReserve::hold(std::size_t bytes) {
  if (bytes <= bytes_) return;
  release();
  if (norva_memory_reserve_refused && norva_memory_reserve_refused(bytes)) throw std::bad_alloc();
  // Without access the mapping is charged to no one's commit, only to the address space.
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) {
    if (norva_memory_reserve_released) norva_memory_reserve_released(bytes);
    throw std::bad_alloc();
  }
  room_ = room;
  bytes_ = bytes;
}

void MemoryReserve::release() noexcept {
  if (!room_) return;
  (void)munmap(room_, bytes_);
  if (norva_memory_reserve_released) norva_memory_reserve_released(bytes_);
  room_ = nullptr;
  bytes_ = 0;
}

}  // namespace norva::platform
