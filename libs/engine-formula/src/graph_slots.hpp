#pragma once
// Item slots of the dependency graph's tables, shared by its source files.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace norva::formula {

// A freed item's index when there is one, else a new item's. The free list keeps room for every
// item, so that giving one back never runs out of memory half way through an unlink.
template <typename Items>
std::uint32_t take_slot(Items& items, std::vector<std::uint32_t>& free) {
  if (free.empty()) {
    if (free.capacity() <= items.size()) {
      free.reserve(std::max<std::size_t>(items.size() + 1, free.capacity() * 2));
    }
    items.emplace_back();
    return static_cast<std::uint32_t>(items.size() - 1);
  }
  const std::uint32_t index = free.back();
  free.pop_back();
  return index;
}

}  // namespace norva::formula
