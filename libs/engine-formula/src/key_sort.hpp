#pragma once
// Ascending order of packed cell keys. Structural edits and recalculations sort sets of a million
// cells and more; a byte-wise radix pass beats comparison sorting there, and digits that every
// key shares (the sheet of a one-sheet set, the high rows of a short sheet) cost one count only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace norva::formula {

// Ascending order of items by their packed cell key; `key` reads an item's key.
template <class Item, class Key>
void sort_by_key(std::vector<Item>& items, Key key) {
  constexpr std::size_t kRadixFrom = 4096;
  if (items.size() < kRadixFrom) {
    std::sort(items.begin(), items.end(),
              [&](const Item& a, const Item& b) { return key(a) < key(b); });
    return;
  }
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::uint64_t all_bits = 0;
  for (const Item& item : items)
    all_bits |= key(item);
  std::vector<Item> scratch(items.size());
  std::array<std::size_t, kBuckets> counts;
  for (unsigned shift = 0; shift < 64 && (all_bits >> shift) != 0; shift += kDigitBits) {
    counts.fill(0);
    for (const Item& item : items)
      ++counts[(key(item) >> shift) & (kBuckets - 1)];
    if (std::ranges::any_of(counts, [&](std::size_t count) { return count == items.size(); }))
      continue;
    std::size_t offset = 0;
    for (std::size_t& count : counts)
      offset += std::exchange(count, offset);
    for (const Item& item : items)
      scratch[counts[(key(item) >> shift) & (kBuckets - 1)]++] = item;
    items.swap(scratch);
  }
}

inline void sort_keys(std::vector<std::uint64_t>& keys) {
  sort_by_key(keys, [](std::uint64_t key) { return key; });
}

inline void sort_unique_keys(std::vector<std::uint64_t>& keys) {
  sort_keys(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace norva::formula
