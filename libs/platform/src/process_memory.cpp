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
#endif
}

}  // namespace norva::platform
