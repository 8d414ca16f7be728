#include "norva/engine_formula/flat_map.hpp"

#include <cstdlib>
#include <new>

#include "norva/platform/huge_pages.hpp"

namespace norva::formula {

namespace {

// Smaller tables fit the pages the cache already maps well; a huge page would be mostly unused.
constexpr std::size_t kHugeTableBytes = 4 * platform::kHugePageBytes;

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (bytes >= kHugeTableBytes) {
    constexpr std::size_t kPage = platform::kHugePageBytes;
    void* table = std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage);
    if (!table) throw std::bad_alloc();
    // A tail short of a whole huge page stays on small pages.
    platform::advise_huge_pages(table, bytes);
    return table;
  }
  return ::operator new[](bytes);
}

void free_table(void* table, std::size_t bytes) {
  if (bytes >= kHugeTableBytes) {
    std::free(table);
    return;
  }
  ::operator delete[](table);
}

}  // namespace norva::formula
