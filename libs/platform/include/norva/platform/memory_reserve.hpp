#pragma once
// Address space held back for putting a step back. A step that may run out of memory part way
// takes the room first and lets it go as it fails, so that restoring what it changed finds room
// even where the step ran into an address-space limit. The room is mapped without access and
// never touched: it costs address space only, no memory.

#include <cstddef>

namespace norva::platform {

class MemoryReserve {
 public:
  // Throws std::bad_alloc when the address space has no such room.
  explicit MemoryReserve(std::size_t bytes);
  ~MemoryReserve() { release(); }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // Holds at least `bytes` of room, mapping afresh only when it holds less; throws
  // std::bad_alloc, holding none, when the address space has no such room.
  void hold(std::size_t bytes);

  // Gives the room back, for what runs next to use; again, nothing.
  void release() noexcept;

 private:
  void* room_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace norva::platform
