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

}  // namespace norva::failing_allocation
