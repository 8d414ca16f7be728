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

// Ascending order of items by their packed cell key, items of one key kept in their order;
// `key` reads an item's key.
template <class Item, class Key>
void sort_by_key(std::vector<Item>& items, Key key) {
  const auto by_key = [&](const Item& a, const Item& b) { return key(a) < key(b); };
  constexpr std::size_t kRadixFrom = 4096;
  if (items.size() < kRadixFrom) {
    std::stable_sort(items.begin(), items.end(), by_key);
    return;
  }
  // A block written column by column lists each column's cells ascending, and a walk meets the
  // cells of a column or a block in order: a few ascending runs are merged pairwise, a pass per
  // halving, which streams where a radix pass scatters.
  constexpr std::size_t kMergedRuns = 1024;
  std::vector<std::size_t> bounds{0};
  for (std::size_t at = 1; at < items.size() && bounds.size() <= kMergedRuns; ++at) {
    if (key(items[at]) < key(items[at - 1])) bounds.push_back(at);
  }
  if (bounds.size() <= kMergedRuns) {
    if (bounds.size() == 1) return;
    bounds.push_back(items.size());
    std::vector<Item> merged(items.size());
    std::vector<std::size_t> next;
    while (bounds.size() > 2) {
      next.assign(1, 0);
      for (std::size_t run = 0; run + 1 < bounds.size(); run += 2) {
        const std::size_t begin = bounds[run], middle = bounds[run + 1];
        const std::size_t end = run + 2 < bounds.size() ? bounds[run + 2] : middle;
        std::merge(items.begin() + begin, items.begin() + middle, items.begin() + middle,
                   items.begin() + end, merged.begin() + begin, by_key);
        next.push_back(end);
      }
      items.swap(merged);
      bounds.swap(next);
    }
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
