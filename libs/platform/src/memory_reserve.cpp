#include "norva/platform/memory_reserve.hpp"

#include <new>

#include <sys/mman.h>

namespace norva::platform {

MemoryReserve::MemoryReserve(std::size_t bytes) { hold(bytes); }

void MemoryReserve::hold(std::size_t bytes) {
  if (bytes <= bytes_) return;
  release();
  // Without access the mapping is charged to no one's commit, only to the address space.
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  room_ = room;
  bytes_ = bytes;
}

void MemoryReserve::release() noexcept {
  if (!room_) return;
  (void)munmap(room_, bytes_);
  room_ = nullptr;
  bytes_ = 0;
}

}  // namespace norva::platform
