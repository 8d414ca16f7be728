#include "norva/platform/process_memory.hpp"

#include <cstddef>

#if __has_include(<malloc.h>) && defined(__GLIBC__)
#include <malloc.h>
#define NORVA_MALLOPT 1
#else
#define NORVA_MALLOPT 0
#endif

namespace norva::platform {

void keep_freed_memory() {
#if NORVA_MALLOPT
  // A fixed threshold also stops the allocator moving it on its own, which it does only after
  // a mapped block was freed: the first big step after a load would still map afresh.
  constexpr int kMappedFrom = 256 << 20;
  constexpr int kKeptAtTop = 256 << 20;
  (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
  // The pool's workers allocate the blocks a load keeps between the buffers it frees: with an
  // arena per worker each holds pages a few live blocks pin, twice what the cells take after a
  // snapshot of ten million numbers. Small allocations come from each thread's cache either way.
  constexpr int kArenas = 2;
  (void)mallopt(M_ARENA_MAX, kArenas);
#endif
}

void return_freed_memory() {
#if NORVA_MALLOPT
  // The trim threshold only reaches the top of the main heap; pages freed below live data and in
  // the workers' arenas stay resident until trimmed here. Below the cap a small edit's buffers
  // stay for the next one.
  constexpr std::size_t kKeptFree = std::size_t{64} << 20;
  if (mallinfo2().fordblks > kKeptFree) (void)malloc_trim(0);
#endif
}

}  // namespace norva::platform
