#pragma once
// Allocation failure on demand, for tests of what a step leaves when memory runs out part way.
// A test program that links this replaces the global allocation functions: they count down
// while armed.

namespace norva::failing_allocation {

// Whose allocations count down: every thread's, or only those of threads other than the one
// that armed the failure (the worker pool's, while the armer waits on it or runs its own part).
enum class Threads { any, others };

// The next `count` allocations (of the threads given) succeed and the one after throws
// std::bad_alloc; allocation then works again.
void fail_after(long count, Threads threads = Threads::any);
// Disarms, and gives how many allocations were left: negative once the failure happened.
long disarm();

// The next `count` holds of address space (platform::MemoryReserve) on any thread succeed and
// the one after throws std::bad_alloc; holds then succeed again, as after room was given back.
void refuse_room_after(long count);
// Disarms, and gives how many holds were left: negative once one was refused.
long hold_room_again();

// An address space with `bytes` of room left: from now on an allocation or a hold of address
// space that would keep more than `bytes` beyond what was kept now throws std::bad_alloc, as
// one past an address-space limit does; what is freed gives its room back.
void limit_room(long bytes);
// Lifts the limit, and gives the bytes kept beyond what was kept when it was set (negative
// where more was given back) and the most kept beyond it at once.
struct RoomUsed {
  long kept = 0;
  long height = 0;
};
RoomUsed unlimit_room();

}  // namespace norva::failing_allocation
