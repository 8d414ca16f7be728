#include "failing_allocation.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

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

}  // namespace norva::failing_allocation

extern "C" bool norva_memory_reserve_refused(std::size_t) {
  if (holds_left.load(std::memory_order_acquire) < 0 ||
      holds_left.fetch_sub(1, std::memory_order_relaxed) != 0)
    return false;
  holds_left.store(-2, std::memory_order_relaxed);  // refused: negative, as once disarmed
  return true;
}

void* operator new(std::size_t size) {
  if (allocations_left.load(std::memory_order_acquire) >= 0 && counts_here() &&
      allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    allocations_left.store(-1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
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
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
