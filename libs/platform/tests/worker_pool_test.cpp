/*
 * Runs a worker pool with several threads and checks what their timing could change: the order of
 * results, the calls per index, the exception that surfaces, and the sums of callers that share a
 * pool.
 */
#include "norva/platform/worker_pool.hpp"

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

namespace norva::platform {
namespace {

TEST(WorkerPool, ResultsDoNotDependOnTheThreadCount) {
  const auto work = [](std::size_t index) {
    std::uint64_t value = index;
    // Unsigned arithmetic wraps, so each value follows from its index alone.
    for (int round = 0; round < 1000; ++round) value = value * 6364136223846793005ull + 1442695040888963407ull;
    return value;
  };
  WorkerPool one(1);
  WorkerPool many(8);
  const auto expected = parallel_map(one, 5000, work);
  for (int repeat = 0; repeat < 20; ++repeat) EXPECT_EQ(parallel_map(many, 5000, work), expected);
}

TEST(WorkerPool, EveryIndexRunsOnceAndNestedCallsRunInline) {
  WorkerPool pool(4);
  std::vector<std::atomic<int>> hits(3000);
  pool.run(hits.size(), [&](std::size_t index) {
    hits[index].fetch_add(1);
    // A nested call must not wait on workers that are busy with the outer call.
    pool.run(2, [&](std::size_t) {});
  });
  for (const auto& hit : hits) EXPECT_EQ(hit.load(), 1);
  // With no indices the callback must not be called at all.
  pool.run(0, [](std::size_t) { FAIL(); });
}

TEST(WorkerPool, RethrowsTheLowestFailingIndex) {
  WorkerPool pool(4);
  for (int repeat = 0; repeat < 10; ++repeat) {
    try {
      pool.run(500, [](std::size_t index) {
        // Indices 37, 137, 237, 337 and 437 throw; 37 must win even if another fails first.
        if (index % 100 == 37) throw std::runtime_error(std::to_string(index));
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "37");
    }
  }
  // The pool still works after a failure.
  EXPECT_EQ(parallel_map(pool, 3, [](std::size_t index) { return index * 2; }),
            (std::vector<std::size_t>{0, 2, 4}));
}

TEST(WorkerPool, ConcurrentCallersShareOnePool) {
  WorkerPool pool(3);
  std::vector<std::uint64_t> sums(4);
  {
    // Leaving this block joins the threads, so the sums are complete before they are read.
    std::vector<std::jthread> callers;
    for (std::size_t caller = 0; caller < sums.size(); ++caller) {
      callers.emplace_back([&, caller] {
        const auto values = parallel_map(pool, 1000, [&](std::size_t index) { return std::uint64_t{index} * (caller + 1); });
        sums[caller] = std::accumulate(values.begin(), values.end(), std::uint64_t{0});
      });
    }
  }
  // 0 + 1 + ... + 999 is 499500; caller 2 multiplies by 3 and expects 1498500.
  for (std::size_t caller = 0; caller < sums.size(); ++caller) EXPECT_EQ(sums[caller], 499500u * (caller + 1));
}

}  // namespace
}  // namespace norva::platform
