#pragma once
// Allocation failure on demand, for tests of what a step leaves when memory runs out part way.
// A test program that links this replaces the global allocation functions: they count down
// while armed.

namespace norva::failing_allocation {

// The next `count` allocations succeed and the one after throws std::bad_alloc; allocation then
// works again.
void fail_after(long count);
// Disarms, and gives how many allocations were left: negative once the failure happened.
long disarm();

}  // namespace norva::failing_allocation
