/*
 * Times full recalculation of sheets whose formulas aggregate long columns: conditional counts and
 * sums, a whole-column sum, and a subtotal over partly hidden rows. Each benchmark fills a fresh
 * engine with literals, adds its formulas in a column that no formula reads, and only then enters
 * the timed loop around recalculate_all. The two conditional benchmarks share one driver and
 * differ in the function that writes the formula text.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "norva/engine_formula/engine.hpp"

namespace norva::formula {
namespace {

constexpr std::uint32_t kDataRows = 100'000;

// Writes to sheet 0 with row and column counted from zero, so row 0, column 0 is A1 in the formula
// texts.
void set_value(Engine& engine, std::uint32_t row, std::uint32_t col, Value value) {
  (void)engine.set_cell(CellRef{0, row, col}, CellContent::literal(std::move(value)));
}

// Column A: a number 0-99, column B: one of ten texts, column C: the row number.
void fill_data(Engine& engine, std::uint32_t rows) {
  engine.open_change_log();
  for (std::uint32_t r = 0; r < rows; ++r) {
    set_value(engine, r, 0, Value(static_cast<double>(r % 100)));
    std::string key = "k";
    key.push_back(static_cast<char>('0' + r % 10));
    set_value(engine, r, 1, Value(std::move(key)));
    set_value(engine, r, 2, Value(static_cast<double>(r)));
  }
  engine.flush_changes();
}

// Puts the formulas in column F, from row 1 down. The formula function may return a reference to a
// buffer it reuses, so each text is handed over before the next call.
void add_formulas(Engine& engine, std::uint32_t count,
                  const std::string& (*formula)(std::uint32_t)) {
  engine.open_change_log();
  for (std::uint32_t i = 0; i < count; ++i)
    (void)engine.set_cell_from_text(CellRef{0, i, 5}, formula(i));
  engine.flush_changes();
}

// Recalculating every formula cell: the conditional aggregates over 100,000 rows each.
void conditional_aggregates(benchmark::State& state, const std::string& (*formula)(std::uint32_t)) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  Engine engine;
  fill_data(engine, kDataRows);
  add_formulas(engine, count, formula);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
  state.counters["formulas"] = count;
  state.counters["rows"] = kDataRows;
}

// The returned text lasts until the next call on the same thread. For i = 37 the criteria are 37
// and "k7", which hold together in the rows 37, 137, 237 and so on, 1,000 of them. From i = 100 on
// the texts repeat.
const std::string& countifs_formula(std::uint32_t i) {
  static thread_local std::string text;
  text = "=COUNTIFS(A1:A100000," + std::to_string(i % 100) + ",B1:B100000,\"k" +
         std::to_string(i % 10) + "\")";
  return text;
}

// For i = 37 the criteria are ">=37" and "k7", so 37, 47, up to 97 qualify in each hundred rows:
// 7,000 rows in all.
const std::string& sumifs_formula(std::uint32_t i) {
  static thread_local std::string text;
  text = "=SUMIFS(C1:C100000,A1:A100000,\">=" + std::to_string(i % 100) + "\",B1:B100000,\"k" +
         std::to_string(i % 10) + "\")";
  return text;
}

void countifs_over_100k_rows(benchmark::State& state) {
  conditional_aggregates(state, countifs_formula);
}
BENCHMARK(countifs_over_100k_rows)
    ->Arg(100)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void sumifs_over_100k_rows(benchmark::State& state) {
  conditional_aggregates(state, sumifs_formula);
}
BENCHMARK(sumifs_over_100k_rows)
    ->Arg(100)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// SUM over a whole column whose last used row is the sheet's last but one.
void sum_whole_column(benchmark::State& state) {
  Engine engine;
  engine.open_change_log();
  for (std::uint32_t r = 0; r < 1'048'575; r += 16)
    set_value(engine, r, 0, Value(1.0));
  // The loop stops at index 1,048,560, so this cell is an extra one and the sum comes to 65,537.
  set_value(engine, 1'048'574, 0, Value(1.0));
  engine.flush_changes();
  (void)engine.set_cell_from_text(CellRef{0, 0, 3}, "=SUM(A:A)");
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
}
BENCHMARK(sum_whole_column)->Unit(benchmark::kMillisecond);

// SUBTOTAL(109, ...) over 100,000 rows, every third row hidden.
void subtotal_with_hidden_rows(benchmark::State& state) {
  Engine engine;
  fill_data(engine, kDataRows);
  // Hides 33,334 rows, beginning with the first; function number 109 leaves manually hidden rows
  // out of the sum.
  for (std::uint32_t r = 0; r < kDataRows; r += 3)
    (void)engine.set_row_visibility(0, r, 1);
  (void)engine.set_cell_from_text(CellRef{0, 0, 5}, "=SUBTOTAL(109,C1:C100000)");
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
  state.counters["rows"] = kDataRows;
}
BENCHMARK(subtotal_with_hidden_rows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::formula
