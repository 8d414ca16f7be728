// Commands that run out of memory part way: the k-th allocation from the request on fails, for
// many k, and each time the request answers "internal" (the process lives on), history and saved
// state are as before and the next command works. The global allocation functions of this test
// program count down while armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"

// The replacements below pair operator new with free; GCC sees the malloc behind them only here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations left before one fails; negative while disarmed.
std::atomic<long> allocations_left{-1};

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left.load(std::memory_order_relaxed) >= 0 &&
      allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    allocations_left.store(-1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
// The other plain forms as the standard library makes them, spelled out: under AddressSanitizer
// its own would stand in for them, and a block from its nothrow new freed here is a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return ::operator new(size, nothrow);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace norva::core {
namespace {

bool answered_ok(std::string_view reply) { return reply.starts_with(R"({"ok")"); }

std::string apply_line(std::string_view command) {
  return fmt::format(R"({{"type":"apply","command":{}}})", command);
}

constexpr std::uint32_t kRows = 40;

// Rows of a region, a number and a formula, and a pivot table over them on a second sheet.
void fill_fixture(Document& doc) {
  model::Workbook& wb = doc.workbook();
  const char* regions[] = {"North", "South", "East"};
  for (std::uint32_t row = 0; row < kRows; ++row) {
    ASSERT_TRUE(wb.set_cell_input({0, row, 0}, regions[row % 3]));
    ASSERT_TRUE(wb.set_cell_input({0, row, 1}, std::to_string((row * 7919) % 1000)));
    ASSERT_TRUE(wb.set_cell_input({0, row, 2}, fmt::format("=B{}*2", row + 1)));
  }
  for (const std::string& line :
       {apply_line(R"({"type":"addSheet","name":"Report"})"),
        apply_line(
            R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1},)"
            R"("target":{"kind":"cell","sheet":1,"row":0,"col":0},)"
            R"("fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})")}) {
    ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
  }
}

struct Outcome {
  std::string reply;
  long allocations = 0;  // what the request took when it did not fail
};

Outcome run_failing_at(Document& doc, const std::string& line, long at) {
  allocations_left.store(at, std::memory_order_relaxed);
  std::string reply = write_reply_json(doc, line);
  const long left = allocations_left.exchange(-1, std::memory_order_relaxed);
  return {std::move(reply), left >= 0 ? at - left : 0};
}

// The bulk paths: fills, a paste, line edits and pivot edits over the fixture. A sort that fails
// part way through its line permutation is not yet rolled back safely, so it is not listed.
TEST(AllocationFailure, ACommandThatRunsOutOfMemoryLeavesHistoryAndTheNextCommandWorking) {
  const std::string commands[] = {
      R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":1,"r1":1,"c1":1},"dst":{"r0":2,"c0":1,"r1":39,"c1":1},"mode":"series"})",
      R"({"type":"pasteRange","sheet":0,"r0":10,"c0":4,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[{"dr":0,"dc":0,"input":"x"},{"dr":1,"dc":1,"input":"=A2"}],"mode":"all","cut":false,"repeatRows":20,"repeatCols":1})",
      R"({"type":"insertRows","sheet":0,"at":5,"count":3})",
      R"({"type":"refreshPivot","id":1})",
      R"({"type":"updatePivot","id":1,"patch":{"rows":[{"field":1}]}})",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string line = apply_line(command);
    Document measured;
    fill_fixture(measured);
    const long total = run_failing_at(measured, line, std::numeric_limits<long>::max() / 2).allocations;
    ASSERT_GT(total, 0);
    // Every early allocation, then a spread over the rest.
    std::vector<long> points;
    for (long at = 0; at < std::min<long>(total, 12); ++at)
      points.push_back(at);
    for (long step = 1; step <= 12; ++step)
      points.push_back(total * step / 13);
    for (long at : points) {
      Document doc;
      fill_fixture(doc);
      const std::size_t depth = doc.undo_depth();
      const bool dirty = doc.dirty();
      const Outcome failed = run_failing_at(doc, line, at);
      if (answered_ok(failed.reply)) continue;
      ASSERT_TRUE(failed.reply.starts_with(R"({"err":{"code":"internal")")) << at << ": " << failed.reply;
      EXPECT_EQ(doc.undo_depth(), depth);
      EXPECT_EQ(doc.dirty(), dirty);
      ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << "after failing at " << at;
      ASSERT_TRUE(answered_ok(write_reply_json(doc, R"({"type":"undo"})")));
    }
  }
}

}  // namespace
}  // namespace norva::core
