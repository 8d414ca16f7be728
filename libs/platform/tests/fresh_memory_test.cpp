#include "norva/platform/fresh_memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "norva/platform/worker_pool.hpp"

namespace norva::platform {
namespace {

using Parts = std::vector<std::pair<std::size_t, std::size_t>>;

// The parts write_fresh hands out, in order, after checking that they cover every item once.
Parts parts_of(std::size_t count, std::size_t item_bytes, WorkerPool& pool) {
  std::vector<std::atomic<int>> writes(count);
  std::mutex mutex;
  Parts parts;
  write_fresh(
      count, item_bytes,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item) writes[item].fetch_add(1);
        std::lock_guard lock(mutex);
        parts.emplace_back(begin, end);
      },
      &pool);
  for (std::size_t item = 0; item < count; ++item) EXPECT_EQ(writes[item].load(), 1) << item;
  std::sort(parts.begin(), parts.end());
  return parts;
}

TEST(FreshMemory, EveryItemIsWrittenOnceInTheSamePartsWhateverThePool) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t count, item_bytes, parts;
  };
  const Case cases[] = {
      {0, 8, 0},
      {1, 8, 1},
      {kFreshInPartsFrom / 8 - 1, 8, 1},  // just short of the threshold: one part, inline
      {kFreshInPartsFrom / 8, 8, kFreshInPartsFrom / kFreshPartBytes},
      // Items that do not divide a part (47,662 to a part), and a last part shorter than the
      // others.
      {(kFreshInPartsFrom + 3 * kMiB) / 44 + 5, 44,
       (kFreshInPartsFrom + 3 * kMiB) / 44 / 47'662 + 1},
      // Items bigger than a part: one item a part.
      {3, 3 * kMiB, 3},
  };
  WorkerPool one(1);
  WorkerPool many(8);
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.count << " items of " << test.item_bytes);
    const Parts alone = parts_of(test.count, test.item_bytes, one);
    EXPECT_EQ(alone.size(), test.parts);
    for (std::size_t index = 1; index < alone.size(); ++index)
      EXPECT_EQ(alone[index - 1].second, alone[index].first);
    EXPECT_EQ(parts_of(test.count, test.item_bytes, many), alone);
  }
}

TEST(FreshMemory, ConstructedItemsDoNotDependOnThePool) {
  struct Item {
    std::uint64_t key = ~std::uint64_t{0};
    std::uint32_t tag = 7;
    bool operator==(const Item&) const = default;
  };
  constexpr std::size_t kCount = 3 * kFreshInPartsFrom / sizeof(Item) + 11;
  WorkerPool one(1);
  WorkerPool many(8);
  for (WorkerPool* pool : {&one, &many}) {
    std::vector<unsigned char> storage(kCount * sizeof(Item), 0);
    Item* items = reinterpret_cast<Item*>(storage.data());
    construct_fresh(items, kCount, pool);
    EXPECT_EQ(std::count(items, items + kCount, Item{}), static_cast<std::ptrdiff_t>(kCount));
  }
}

// Faulting in is for room that may already hold entries at its start: it must leave every byte
// as it was, on a range that starts and ends inside pages.
TEST(FreshMemory, FaultingInKeepsTheBytes) {
  constexpr std::size_t kBytes = 3 * kFreshInPartsFrom + 12'345;
  std::vector<std::uint8_t> expected(kBytes);
  for (std::size_t at = 0; at < kBytes; ++at) expected[at] = static_cast<std::uint8_t>(at * 31 + 7);
  WorkerPool one(1);
  WorkerPool many(8);
  for (WorkerPool* pool : {&one, &many}) {
    std::vector<std::uint8_t> bytes = expected;
    fault_in(bytes.data() + 101, kBytes - 202, pool);
    EXPECT_TRUE(bytes == expected);
  }
}

}  // namespace
}  // namespace norva::platform
