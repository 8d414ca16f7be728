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

void lookup_sheet(benchmark::State& state, const std::string& head, const std::string& tail) {
  Engine engine;
  engine.open_change_log();
  for (std::uint32_t row = 0; row < kSheetRows; ++row) {
    (void)engine.set_cell(CellRef{0, row, 0}, CellContent::literal(Value(double(row) * 2)));
    (void)engine.set_cell(CellRef{0, row, 1}, CellContent::literal(Value(double(row))));
  }
  std::mt19937 random(3);
  for (std::uint32_t i = 0; i < kFormulas; ++i) {
    std::string key = std::to_string((random() % kSheetRows) * 2);
    (void)engine.set_cell_from_text(CellRef{0, i, 3}, "=" + head + key + tail);
  }
  engine.flush_changes();
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.recalculate_all());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFormulas));
}

void BM_EngineMatchExact(benchmark::State& state) {
  lookup_sheet(state, "MATCH(", ",$A$1:$A$100000,0)");
}
BENCHMARK(BM_EngineMatchExact)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EngineMatchApproximate(benchmark::State& state) {
  lookup_sheet(state, "MATCH(", "+1,$A$1:$A$100000,1)");
}
BENCHMARK(BM_EngineMatchApproximate)->Unit(benchmark::kMillisecond);

void BM_EngineVlookupApproximate(benchmark::State& state) {
  lookup_sheet(state, "VLOOKUP(", "+1,$A$1:$B$100000,2)");
}
BENCHMARK(BM_EngineVlookupApproximate)->Unit(benchmark::kMillisecond);

void BM_EngineXlookupExact(benchmark::State& state) {
  lookup_sheet(state, "XLOOKUP(", ",$A$1:$A$100000,$B$1:$B$100000)");
}
BENCHMARK(BM_EngineXlookupExact)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace norva::formula
