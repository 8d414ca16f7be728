#include "failing_allocation.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

#include <malloc.h>

// The replacements below pair operator new with free; GCC sees the malloc behind them only here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations left before one fails; negative while disarmed.
std::atomic<long> allocations_left{-1};
// Set when only other threads' allocations count: the thread whose allocations do not.
std::atomic<bool> others_only{false};
std::atomic<std::thread::id> armer{};
// Holds of address space left before one is refused; negative while disarmed.
std::atomic<long> holds_left{-1};
// While room is limited: the bytes blocks and holds may keep beyond what they kept on arming,
// and what they keep now beyond it.
std::atomic<bool> room_limited{false};
std::atomic<long> room_left{0};
std::atomic<long> room_kept{0};
std::atomic<long> room_height{0};  // the most kept at once

// Takes `bytes` of the limited room; false, taking none, where it has too little.
bool take_room(std::size_t bytes) {
  const long wanted = static_cast<long>(bytes);
  const long kept = room_kept.fetch_add(wanted, std::memory_order_relaxed) + wanted;
  if (kept <= room_left.load(std::memory_order_relaxed)) {
    long height = room_height.load(std::memory_order_relaxed);
    while (kept > height &&
           !room_height.compare_exchange_weak(height, kept, std::memory_order_relaxed)) {
    }
    return true;
  }
  room_kept.fetch_sub(wanted, std::memory_order_relaxed);
  return false;
}

void give_room(std::size_t bytes) {
  room_kept.fetch_sub(static_cast<long>(bytes), std::memory_order_relaxed);
}

bool counts_here() {
  return !others_only.load(std::memory_order_relaxed) ||
         armer.load(std::memory_order_relaxed) != std::this_thread::get_id();
}

}  // namespace

namespace norva::failing_allocation {

void fail_after(long count, Threads threads) {
  armer.store(std::this_thread::get_id(), std::memory_order_relaxed);
  others_only.store(threads == Threads::others, std::memory_order_relaxed);
  allocations_left.store(count, std::memory_order_release);
}

long disarm() {
  return allocations_left.exchange(-1, std::memory_order_relaxed);
}

void refuse_room_after(long count) { holds_left.store(count, std::memory_order_release); }

long hold_room_again() { return holds_left.exchange(-1, std::memory_order_relaxed); }

void limit_room(long bytes) {
  room_kept.store(0, std::memory_order_relaxed);
  room_height.store(0, std::memory_order_relaxed);
  room_left.store(bytes, std::memory_order_relaxed);
  room_limited.store(true, std::memory_order_release);
}

RoomUsed unlimit_room() {
  room_limited.store(false, std::memory_order_relaxed);
  return {room_kept.exchange(0, std::memory_order_relaxed),
          room_height.exchange(0, std::memory_order_relaxed)};
}

}  // namespace norva::failing_allocation

extern "C" bool norva_memory_reserve_refused(std::size_t bytes) {
  if (holds_left.load(std::memory_order_acquire) >= 0 &&
      holds_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    holds_left.store(-2, std::memory_order_relaxed);  // refused: negative, as once disarmed
    return true;
  }
  return room_limited.load(std::memory_order_acquire) && !take_room(bytes);
}

extern "C" void norva_memory_reserve_released(std::size_t bytes) {
  if (room_limited.load(std::memory_order_acquire)) give_room(bytes);
}

namespace {

// Frees a block, giving its room back while room is limited.
void free_block(void* block) noexcept {
  if (block && room_limited.load(std::memory_order_acquire)) give_room(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left.load(std::memory_order_acquire) >= 0 && counts_here() &&
      allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    allocations_left.store(-1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block && room_limited.load(std::memory_order_acquire) &&
      !take_room(malloc_usable_size(block))) {
    std::free(block);
    block = nullptr;
  }
  if (block) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { free_block(block); }
void operator delete(void* block, std::size_t) noexcept { free_block(block); }
// The other plain forms as the standard library makes them, spelled out: under AddressSanitizer
// its own would stand in for them, and a block from its nothrow new freed here is a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return ::operator new(size, nothrow);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { free_block(block); }
void operator delete[](void* block) noexcept { free_block(block); }
void operator delete[](void* block, std::size_t) noexcept { free_block(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free_block(block); }
