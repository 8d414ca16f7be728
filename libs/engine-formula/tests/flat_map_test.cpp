#include "norva/engine_formula/flat_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace norva::formula {
namespace {

// Tables past a few MiB take another allocation path; entries must survive growth through it,
// erasure, copies and moves, with values that own memory.
TEST(FlatMap, LargeTablesKeepTheirEntries) {
  constexpr std::uint64_t kCount = 300'000;
  auto value_of = [](std::uint64_t key) { return "value of a cell at " + std::to_string(key); };
  FlatMap<std::string> map;
  for (std::uint64_t key = 0; key < kCount; ++key)
    map.insert(key << 14 | key % 7, value_of(key));
  ASSERT_GE(map.memory_bytes(), std::size_t{16} << 20);
  for (std::uint64_t key = 0; key < kCount; key += 2)
    ASSERT_TRUE(map.erase(key << 14 | key % 7));
  FlatMap<std::string> copy = map;
  FlatMap<std::string> moved = std::move(map);
  EXPECT_EQ(copy.size(), kCount / 2);
  EXPECT_EQ(moved.size(), kCount / 2);
  for (std::uint64_t key = 0; key < kCount; ++key) {
    const std::string* found = copy.find(key << 14 | key % 7);
    ASSERT_EQ(found != nullptr, key % 2 == 1) << key;
    if (found) {
      ASSERT_EQ(*found, value_of(key));
    }
    ASSERT_EQ(moved.contains(key << 14 | key % 7), key % 2 == 1) << key;
  }
  // The copy keeps the original's probe runs: every entry can be taken out of it again.
  for (std::uint64_t key = 1; key < kCount; key += 2)
    ASSERT_TRUE(copy.erase(key << 14 | key % 7)) << key;
  EXPECT_TRUE(copy.empty());
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.find(1 << 14 | 1), nullptr);

  FlatSet small;
  for (std::uint64_t key = 0; key < 100; ++key)
    small.insert(key, {});
  EXPECT_LT(small.memory_bytes(), std::size_t{1} << 20);
  EXPECT_TRUE(small.contains(99));
}

// A small value packs its slot tighter than the key's own alignment: keys that differ only in
// their upper half (the sheet of a packed cell) must stay apart through growth and erasure.
TEST(FlatMap, SmallValuesKeepWholeKeys) {
  constexpr std::uint64_t kRows = 5'000;
  auto key_of = [](std::uint64_t sheet, std::uint64_t row) { return sheet << 34 | row << 14; };
  FlatMap<std::uint32_t> map;
  for (std::uint64_t sheet = 0; sheet < 3; ++sheet) {
    for (std::uint64_t row = 0; row < kRows; ++row)
      map.insert(key_of(sheet, row), static_cast<std::uint32_t>(sheet * kRows + row));
  }
  for (std::uint64_t row = 0; row < kRows; row += 3)
    ASSERT_TRUE(map.erase(key_of(1, row)));
  for (std::uint64_t sheet = 0; sheet < 3; ++sheet) {
    for (std::uint64_t row = 0; row < kRows; ++row) {
      const std::uint32_t* found = map.find(key_of(sheet, row));
      if (sheet == 1 && row % 3 == 0) {
        ASSERT_EQ(found, nullptr) << row;
      } else {
        ASSERT_NE(found, nullptr) << sheet << " " << row;
        ASSERT_EQ(*found, sheet * kRows + row);
      }
    }
  }
  EXPECT_EQ(map.size(), 3 * kRows - (kRows + 2) / 3);
}

}  // namespace
}  // namespace norva::formula
