/*
 * Asks the kernel to back a buffer with huge pages, as a hint whose refusal is ignored.
 */
#include "norva/platform/huge_pages.hpp"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define NORVA_HUGE_PAGES 1
#else
#define NORVA_HUGE_PAGES 0
#endif

namespace norva::platform {

void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if NORVA_HUGE_PAGES
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end down, so the advice stays inside the buffer; one spanning no
  // whole huge page gets none.
  const std::uintptr_t begin = (first + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t end = (first + bytes) / kHugePageBytes * kHugePageBytes;
  if (begin < end) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace norva::platform
