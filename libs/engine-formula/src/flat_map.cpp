#include "norva/engine_formula/flat_map.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace norva::formula {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller tables fit the pages the cache already maps well; a huge page would be mostly unused.
constexpr std::size_t kHugeTableBytes = 4 * kHugePage;

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (bytes < kHugeTableBytes) return ::operator new[](bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* table = std::aligned_alloc(kHugePage, rounded);
  if (!table) throw std::bad_alloc();
  // Only advice: where huge pages are not offered the table keeps small ones. The few bytes past
  // the last whole huge page (the array's length header) stay on a small page.
  (void)madvise(table, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  return table;
}

void free_table(void* table, std::size_t bytes) {
  if (bytes < kHugeTableBytes) {
    ::operator delete[](table);
  } else {
    std::free(table);
  }
}

}  // namespace norva::formula
