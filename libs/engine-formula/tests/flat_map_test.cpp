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
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.find(1 << 14 | 1), nullptr);

  FlatSet small;
  for (std::uint64_t key = 0; key < 100; ++key)
    small.insert(key, {});
  EXPECT_LT(small.memory_bytes(), std::size_t{1} << 20);
  EXPECT_TRUE(small.contains(99));
}

}  // namespace
}  // namespace norva::formula
