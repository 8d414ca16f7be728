#include "norva/engine_formula/flat_map.hpp"

#include <cstdlib>
#include <new>

// Huge pages are asked for where the system takes the advice; elsewhere every table takes the
// ordinary allocator.
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define NORVA_HUGE_TABLES 1
#else
#define NORVA_HUGE_TABLES 0
#endif

namespace norva::formula {

#if NORVA_HUGE_TABLES
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller tables fit the pages the cache already maps well; a huge page would be mostly unused.
constexpr std::size_t kHugeTableBytes = 4 * kHugePage;

}  // namespace
#endif

void* allocate_table(std::size_t bytes) {
#if NORVA_HUGE_TABLES
  if (bytes >= kHugeTableBytes) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* table = std::aligned_alloc(kHugePage, rounded);
    if (!table) throw std::bad_alloc();
    // Only advice: where huge pages are not offered the table keeps small ones. The few bytes
    // past the last whole huge page (the array's length header) stay on a small page.
    (void)madvise(table, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    return table;
  }
#endif
  return ::operator new[](bytes);
}

void free_table(void* table, [[maybe_unused]] std::size_t bytes) {
#if NORVA_HUGE_TABLES
  if (bytes >= kHugeTableBytes) {
    std::free(table);
    return;
  }
#endif
  ::operator delete[](table);
}

}  // namespace norva::formula
