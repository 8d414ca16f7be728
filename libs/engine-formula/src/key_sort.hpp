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

inline void sort_keys(std::vector<std::uint64_t>& keys) {
  constexpr std::size_t kRadixFrom = 4096;
  if (keys.size() < kRadixFrom) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::uint64_t all_bits = 0;
  for (std::uint64_t key : keys)
    all_bits |= key;
  std::vector<std::uint64_t> scratch(keys.size());
  std::array<std::size_t, kBuckets> counts;
  for (unsigned shift = 0; shift < 64 && (all_bits >> shift) != 0; shift += kDigitBits) {
    counts.fill(0);
    for (std::uint64_t key : keys)
      ++counts[(key >> shift) & (kBuckets - 1)];
    if (std::ranges::any_of(counts, [&](std::size_t count) { return count == keys.size(); }))
      continue;
    std::size_t offset = 0;
    for (std::size_t& count : counts)
      offset += std::exchange(count, offset);
    for (std::uint64_t key : keys)
      scratch[counts[(key >> shift) & (kBuckets - 1)]++] = key;
    keys.swap(scratch);
  }
}

inline void sort_unique_keys(std::vector<std::uint64_t>& keys) {
  sort_keys(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace norva::formula
