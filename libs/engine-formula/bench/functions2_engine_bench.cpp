// The lookup functions through the engine: 10,000 formulas over a sheet of 100,000 rows,
// recalculated from scratch, so the cost of reading cells through the workbook is included.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "norva/engine_formula/engine.hpp"

namespace norva::formula {
namespace {

constexpr std::uint32_t kSheetRows = 100'000;
constexpr std::uint32_t kFormulas = 10'000;

// Fills column A with twice the zero-based row index and column B with the index itself, then
// writes 10,000 formulas into column D, clear of the data they read. Each formula is head, a
// random key and tail joined together. The keys are even numbers present in column A, so a tail
// that begins with a comma searches for an existing value, while one that begins with "+1"
// searches between two values.
void lookup_sheet(benchmark::State& state, const std::string& head, const std::string& tail) {
  Engine engine;
  engine.open_change_log();
  for (std::uint32_t row = 0; row < kSheetRows; ++row) {
    (void)engine.set_cell(CellRef{0, row, 0}, CellContent::literal(Value(double(row) * 2)));
    (void)engine.set_cell(CellRef{0, row, 1}, CellContent::literal(Value(double(row))));
  }
  // The fixed seed gives every lookup benchmark the same keys, so their times can be compared.
  std::mt19937 random(3);
  for (std::uint32_t i = 0; i < kFormulas; ++i) {
    std::string key = std::to_string((random() % kSheetRows) * 2);
    (void)engine.set_cell_from_text(CellRef{0, i, 3}, "=" + head + key + tail);
  }
  engine.flush_changes();
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
  // An item is one formula recalculated, whatever number of cells it reads.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFormulas));
}

void BM_EngineMatchExact(benchmark::State& state) {
  lookup_sheet(state, "MATCH(", ",$A$1:$A$100000,0)");
}
BENCHMARK(BM_EngineMatchExact)->Unit(benchmark::kMillisecond)->Iterations(1);

// For the key 20 the formula searches for 21; the largest value not above it is 20, at position
// 11. Match type 1 needs ascending data, which column A is.
void BM_EngineMatchApproximate(benchmark::State& state) {
  lookup_sheet(state, "MATCH(", "+1,$A$1:$A$100000,1)");
}
BENCHMARK(BM_EngineMatchApproximate)->Unit(benchmark::kMillisecond);

// Leaving out the fourth argument makes VLOOKUP approximate. The key 20 searches for 21, stops at
// the row holding 20 and returns 10 from column B.
void BM_EngineVlookupApproximate(benchmark::State& state) {
  lookup_sheet(state, "VLOOKUP(", "+1,$A$1:$B$100000,2)");
}
BENCHMARK(BM_EngineVlookupApproximate)->Unit(benchmark::kMillisecond);

// XLOOKUP matches exactly by default, so the key 20 returns 10 from column B.
void BM_EngineXlookupExact(benchmark::State& state) {
  lookup_sheet(state, "XLOOKUP(", ",$A$1:$A$100000,$B$1:$B$100000)");
}
BENCHMARK(BM_EngineXlookupExact)->Unit(benchmark::kMillisecond)->Iterations(1);

// Range reads through the engine: 1,000 formulas each walking a 100,000-row column (or two).
// A tall sheet holds one more cell a million rows down, so the column is not kept whole for
// ranges covering a tenth of it.
void range_sheet(benchmark::State& state, const std::string& formula, bool tall = false) {
  constexpr std::uint32_t kRangeFormulas = 1'000;
  Engine engine;
  engine.open_change_log();
  if (tall) (void)engine.set_cell(CellRef{0, 999'999, 2}, CellContent::literal(Value(1.0)));
  for (std::uint32_t row = 0; row < kSheetRows; ++row) {
    (void)engine.set_cell(CellRef{0, row, 0}, CellContent::literal(Value(double(row % 977))));
    (void)engine.set_cell(CellRef{0, row, 1}, CellContent::literal(Value(double(row % 13))));
  }
  for (std::uint32_t i = 0; i < kRangeFormulas; ++i)
    (void)engine.set_cell_from_text(CellRef{0, i, 3}, formula);
  engine.flush_changes();
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRangeFormulas));
}

void BM_EngineSumColumn(benchmark::State& state) {
  range_sheet(state, "=SUM($A$1:$A$100000)");
}
BENCHMARK(BM_EngineSumColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Gives the same sum as the bounded range, since column A holds nothing below row 100,000.
void BM_EngineSumWholeColumn(benchmark::State& state) {
  range_sheet(state, "=SUM(A:A)");
}
BENCHMARK(BM_EngineSumWholeColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EngineAverageTwoColumns(benchmark::State& state) {
  range_sheet(state, "=AVERAGE($A$1:$B$100000)");
}
BENCHMARK(BM_EngineAverageTwoColumns)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EngineSumproduct(benchmark::State& state) {
  range_sheet(state, "=SUMPRODUCT($A$1:$A$100000,$B$1:$B$100000)");
}
BENCHMARK(BM_EngineSumproduct)->Unit(benchmark::kMillisecond)->Iterations(1);

// The multiplication yields an array of 100,000 values that SUM then adds, unlike a plain range.
void BM_EngineSumOfArray(benchmark::State& state) {
  range_sheet(state, "=SUM($A$1:$A$100000*2)");
}
BENCHMARK(BM_EngineSumOfArray)->Unit(benchmark::kMillisecond)->Iterations(1);

// No rows are hidden here, so the result equals that of SUM over the same range.
void BM_EngineSubtotalColumn(benchmark::State& state) {
  range_sheet(state, "=SUBTOTAL(109,$A$1:$A$100000)");
}
BENCHMARK(BM_EngineSubtotalColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

// The criterion 3 holds in every thirteenth row from the fourth on, 7,693 rows in all.
void BM_EngineSumifColumn(benchmark::State& state) {
  range_sheet(state, "=SUMIF($B$1:$B$100000,3,$A$1:$A$100000)");
}
BENCHMARK(BM_EngineSumifColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Column A holds whole numbers only, so 976.5 is never found and no early match can end the
// search.
void BM_EngineMatchScanInTallSheet(benchmark::State& state) {
  range_sheet(state, "=MATCH(976.5,$A$1:$A$100000,0)", true);
}
BENCHMARK(BM_EngineMatchScanInTallSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

// Uses the formula of BM_EngineSumifColumn unchanged, so the two times differ by the tall sheet
// alone.
void BM_EngineSumifInTallSheet(benchmark::State& state) {
  range_sheet(state, "=SUMIF($B$1:$B$100000,3,$A$1:$A$100000)", true);
}
BENCHMARK(BM_EngineSumifInTallSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

// The value 976 first occurs at position 977, so a match exists near the top of the column.
void BM_EngineMatchWholeColumn(benchmark::State& state) {
  range_sheet(state, "=MATCH(976,A:A,0)");
}
BENCHMARK(BM_EngineMatchWholeColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace norva::formula
