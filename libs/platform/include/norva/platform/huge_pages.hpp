#pragma once
// Huge pages for large blocks of memory that are read or filled all over.

#include <cstddef>

namespace norva::platform {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks that the whole huge pages inside [data, data + bytes) be backed by huge pages. Only
// advice: where the system does not offer them the memory keeps small pages.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace norva::platform
