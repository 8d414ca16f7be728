/*
 * Times sorts and filters of generated sheets at three depths: as commands on a Document, as
 * request text turned into reply text, and as direct calls into the model. The data is built
 * before the timed loop, by fill_sort_block for sorts and fill_filter_column for filters. A loop
 * that changes the sheet puts it back with the timer paused, so that the next pass meets the same
 * data; sort_undo turns this round and pauses for the sort. The values of hundred_values, the
 * filter request text and the row test of the hiding benchmark pick out the same rows and have to
 * change together.
 */
#include <benchmark/benchmark.h>

#include <chrono>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core {
namespace {

// Column A numbers, B texts, C numbers and texts mixed, scrambled so that every line moves.
void fill_sort_block(model::Workbook& wb, std::uint32_t rows, std::uint32_t cols) {
  for (std::uint32_t row = 0; row < rows; ++row) {
    // Spreads neighbouring rows apart while staying below rows: with 100,000 rows, row 1 gets 7919
    // and row 13 gets 102,947 - 100,000 = 2947.
    const std::uint32_t scrambled = (row * 7919u) % rows;
    for (std::uint32_t col = 0; col < cols; ++col) {
      const std::uint32_t value = (scrambled + col * 31u) % 1000u;
      // The kind of input follows the column's place in a group of three. Row 1 gets "919" in
      // column 0, "t77" in column 1 (950 % 97) and "981" in column 2, where odd values stay
      // numbers; row 2 has the even 900 there and gets "m900".
      std::string input = col % 3 == 0   ? std::to_string(value)
                          : col % 3 == 1 ? fmt::format("t{}", value % 97)
                          : value % 2    ? std::to_string(value)
                                         : fmt::format("m{}", value);
      (void)wb.set_cell_input({0, row, col}, input);
    }
  }
  wb.take_changed_cells();
}

// Keys on columns 0, 1 and 2, the middle one with its flag the other way round. The values of all
// three columns follow from scrambled % 1000, so lines that tie in column 0 tie in the other two
// as well, and 1,000,000 lines hold at most 1000 distinct ones.
std::vector<model::SortKey> three_keys() {
  return {{0, true, {}, {}, {}}, {1, false, {}, {}, {}}, {2, true, {}, {}, {}}};
}

// Times the sort as a command on the document. The range includes its last row and column, hence
// the - 1 on both; rows and cols must be at least 1 or the unsigned subtraction wraps.
void sort_through_apply(benchmark::State& state, std::uint32_t rows, std::uint32_t cols) {
  Document doc;
  fill_sort_block(doc.workbook(), rows, cols);
  for (auto _ : state) {
    auto sorted = doc.apply(NorvaCommand{
        commands::SortRange{0, {0, 0, rows - 1, cols - 1}, three_keys(), false, false, false}});
    benchmark::DoNotOptimize(sorted);
    // Without this undo the second pass would sort lines that are already in order.
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = static_cast<double>(rows) * cols;
}

// The undo of the sort, and the bytes per row its undo entry keeps beside the moved formulas.
void sort_undo(benchmark::State& state, std::uint32_t rows, std::uint32_t cols) {
  Document doc;
  fill_sort_block(doc.workbook(), rows, cols);
  const NorvaCommand sort{
      commands::SortRange{0, {0, 0, rows - 1, cols - 1}, three_keys(), false, false, false}};
  std::size_t image = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)doc.apply(sort);
    // Starts again on each pass, so the counter shows the last sort's entry and not a sum over the
    // passes.
    image = 0;
    // Relies on the sort leaving a Compound as the newest undo entry: std::get throws on any other
    // payload. Capacity is counted rather than size, so room allocated but not filled is part of
    // the figure.
    for (const NorvaCommand& part :
         std::get<commands::Compound>(doc.undo_stack().back().payload).commands) {
      if (const auto* moved = std::get_if<commands::PermuteLines>(&part.payload))
        image += (moved->lines.capacity() + moved->order.capacity()) * sizeof(std::uint32_t);
    }
    state.ResumeTiming();
    auto undone = doc.undo();
    benchmark::DoNotOptimize(undone);
  }
  state.counters["cells"] = static_cast<double>(rows) * cols;
  state.counters["undo_bytes_per_row"] = static_cast<double>(image) / rows;
}

void BM_SortRange_Undo_1000000x3_ThreeKeys(benchmark::State& state) {
  sort_undo(state, 1'000'000, 3);
}
// Iterations fixes the number of passes, which the library would otherwise choose by the time
// measured, leaving out the paused work.
BENCHMARK(BM_SortRange_Undo_1000000x3_ThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortRange_Undo_100000x10_ThreeKeys(benchmark::State& state) {
  sort_undo(state, 100'000, 10);
}
BENCHMARK(BM_SortRange_Undo_100000x10_ThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortRange_Apply_1000000x3_ThreeKeys(benchmark::State& state) {
  sort_through_apply(state, 1'000'000, 3);
}
BENCHMARK(BM_SortRange_Apply_1000000x3_ThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortRange_Apply_100000x10_ThreeKeys(benchmark::State& state) {
  sort_through_apply(state, 100'000, 10);
}
BENCHMARK(BM_SortRange_Apply_100000x10_ThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sort A to Z from the page, request text to reply text, with the page holding the first block
// of the sheet: the reply lists that block's changed cells and the sorted range.
void BM_SortAToZRoundTrip_100000x10(benchmark::State& state) {
  constexpr std::uint32_t kRows = 100'000;
  Document doc;
  fill_sort_block(doc.workbook(), kRows, 10);
  // The block has to be loaded before the first sort, since the reply depends on what the page
  // holds. A reply that does not begin with "ok" ends the benchmark before its loop.
  if (!write_reply_json(doc, R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":63,"c1":31})")
           .starts_with(R"({"ok")")) {
    state.SkipWithError("the snapshot request failed");
    return;
  }
  // The command names one cell, not a range; the range that was sorted is known only from the
  // reply.
  const std::string request =
      R"({"type":"apply","command":{"type":"sortSheetByColumn","sheet":0,"row":5,"col":0,"ascending":true}})";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = write_reply_json(doc, request);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply);
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = kRows * 10.0;
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_SortAToZRoundTrip_100000x10)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of the sort that builds the keys and orders the lines.
void BM_SortKeysAndOrder_1000000x3_ThreeKeys(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  model::Workbook wb;
  fill_sort_block(wb, kRows, 3);
  const std::vector<model::SortKey> keys = three_keys();
  for (auto _ : state) {
    // One flat list, row after row with a value per key: key k of a row stands at row * 3 + k, so
    // row 2's second key is element 7. The order has to match that of keys, which goes to
    // sort_permutation beside it.
    std::vector<model::SortKeyValue> rows;
    // Sized up front for 3,000,000 values, so that regrowing the vector is not part of the time.
    rows.reserve(std::size_t{kRows} * keys.size());
    for (std::uint32_t row = 0; row < kRows; ++row)
      for (const model::SortKey& key : keys)
        rows.push_back(model::sort_key_of_value(key, wb.cell_value_at({0, row, key.col})));
    auto order = model::sort_permutation(rows, keys, false);
    benchmark::DoNotOptimize(order);
  }
  state.counters["lines"] = kRows;
}
BENCHMARK(BM_SortKeysAndOrder_1000000x3_ThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(2);

// Data rows below the header. They are rows 1 to kFilterRows inclusive, so the sheet has one row
// more than this.
constexpr std::uint32_t kFilterRows = 1'000'000;

// Column A holds 10,000 distinct texts under a header; the filter covers it.
void fill_filter_column(Document& doc) {
  model::Workbook& wb = doc.workbook();
  (void)wb.set_cell_input({0, 0, 0}, "Name");
  // Each of the texts v0 to v9999 comes up 100 times, once per 10,000 rows; row 10,000 is the
  // first to hold v0.
  for (std::uint32_t row = 1; row <= kFilterRows; ++row)
    (void)wb.set_cell_input({0, row, 0}, fmt::format("v{}", row % 10'000));
  wb.take_changed_cells();
  (void)model::set_filter_state(wb, 0, model::AutoFilter{0, 0, kFilterRows, 0, {}});
}

// The texts v0, v37, v74 up to v3663. All lie below v10000 and so occur in the column, 100 rows
// each: 10,000 rows pass the filter and 990,000 are hidden.
model::ValuesFilter hundred_values() {
  model::ValuesFilter kept;
  for (int i = 0; i < 100; ++i)
    kept.values.push_back(fmt::format("v{}", i * 37));
  return kept;
}

void BM_SetFilterColumn_100Texts_1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  const model::ValuesFilter kept = hundred_values();
  for (auto _ : state) {
    auto filtered =
        doc.apply(NorvaCommand{commands::SetFilterColumn{0, 0, model::Filter{kept}}});
    benchmark::DoNotOptimize(filtered);
    // Undone off the clock, so that each pass filters a sheet whose rows are all shown.
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["rows"] = kFilterRows;
}
BENCHMARK(BM_SetFilterColumn_100Texts_1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The filter from the page, request text to reply text, with the page holding the first block
// of the sheet; the undo that follows is timed the same way.
void BM_SetFilterColumnRoundTrip_100Texts_1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  if (!write_reply_json(doc, R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":63,"c1":31})")
           .starts_with(R"({"ok")")) {
    state.SkipWithError("the snapshot request failed");
    return;
  }
  // Left open after the values' bracket; the closing text added below ends the array, the filter,
  // the command and the request in turn.
  std::string request = R"({"type":"apply","command":{"type":"setFilterColumn","sheet":0,"col":0,"filter":{"kind":"values","values":[)";
  for (std::size_t i = 0; i < 100; ++i)
    request += fmt::format("{}\"v{}\"", i == 0 ? "" : ",", i * 37);
  request += "]}}}";
  std::size_t bytes = 0;
  double undo_seconds = 0;
  for (auto _ : state) {
    std::string reply = write_reply_json(doc, request);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply);
    state.PauseTiming();
    // The undo has a clock of its own because the library's timer is paused here: the benchmark's
    // time is that of the filter request alone.
    const auto start = std::chrono::steady_clock::now();
    if (!write_reply_json(doc, R"({"type":"undo"})").starts_with(R"({"ok")")) {
      state.SkipWithError("the undo failed");
      return;
    }
    undo_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["rows"] = kFilterRows;
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
  // The mean over the passes, as undo_seconds adds up all of them.
  state.counters["undo_ms"] = undo_seconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetFilterColumnRoundTrip_100Texts_1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The split of the filter: judging the rows by a walk over the column, then writing the rows
// it hides as one pass over the row records.
void BM_FilterJudgeRows_100Texts_1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  const model::Filter filter{hundred_values()};
  const model::AutoFilter with_column{0, 0, kFilterRows, 0, {{0, filter}}};
  // Prepared once outside the loop, so the time is that of walking rows 1 to kFilterRows; the
  // header row is not judged.
  const auto prepared = model::prepare_filter_columns(doc.workbook(), 0, with_column);
  for (auto _ : state) {
    auto passes = model::rows_passing(doc.workbook(), 0, prepared, 1, kFilterRows, std::nullopt);
    benchmark::DoNotOptimize(passes);
  }
  state.counters["rows"] = kFilterRows;
}
BENCHMARK(BM_FilterJudgeRows_100Texts_1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterHideRows_990000Of1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  // Two lists over the same rows: hidden holds the records the filter would write, shown the
  // default records that take them back between passes.
  std::vector<model::RowRun> hidden, shown;
  std::size_t rows = 0;
  for (std::uint32_t row = 1; row <= kFilterRows; ++row) {
    // Leaves out the rows that hundred_values keeps. Row 10,037 gives 37, a multiple of 37 with
    // quotient 1, and is skipped; row 3700 gives quotient 100, one past the last kept text, and is
    // hidden.
    if (row % 10'000 % 37 == 0 && row % 10'000 / 37 < 100) continue;
    model::append_record_run(hidden, row, row,
                             model::RowInfo{std::nullopt, true, std::nullopt, true, 0, false});
    model::append_record_run(shown, row, row, model::RowInfo{});
    ++rows;
  }
  for (auto _ : state) {
    auto written = model::apply_row_changes(doc.workbook(), 0, hidden);
    benchmark::DoNotOptimize(written);
    state.PauseTiming();
    (void)model::apply_row_changes(doc.workbook(), 0, shown);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FilterHideRows_990000Of1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lists a column's values for a filter, where each distinct text repeats 100 times.
void BM_FilterValues_10000Distinct_1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  for (auto _ : state) {
    auto values = model::auto_filter_values(doc.workbook(), 0, 0);
    benchmark::DoNotOptimize(values);
  }
  state.counters["rows"] = kFilterRows;
}
BENCHMARK(BM_FilterValues_10000Distinct_1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The fill gives no cell a style, so this is the time for a column without colors of its own.
void BM_LineColors_1000000Rows(benchmark::State& state) {
  Document doc;
  fill_filter_column(doc);
  for (auto _ : state) {
    auto colors = model::line_colors(doc.workbook(), {0, 0, 0, kFilterRows, 0}, 0, false);
    benchmark::DoNotOptimize(colors);
  }
  state.counters["rows"] = kFilterRows;
}
BENCHMARK(BM_LineColors_1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CurrentRegion_1000000x10(benchmark::State& state) {
  model::Workbook wb;
  // A solid block without an empty row or column, so the region around the middle cell reaches out
  // to all four edges.
  for (std::uint32_t row = 0; row < 1'000'000; ++row)
    for (std::uint32_t col = 0; col < 10; ++col)
      (void)wb.set_cell_input({0, row, col}, "1");
  wb.take_changed_cells();
  for (auto _ : state) {
    auto region = model::current_region(wb, 0, 500'000, 5);
    benchmark::DoNotOptimize(region);
  }
  state.counters["cells"] = 10'000'000;
}
BENCHMARK(BM_CurrentRegion_1000000x10)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace norva::core
