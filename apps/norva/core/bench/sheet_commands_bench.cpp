#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kRows = 100'000;

// A sheet of 100,000 values with a formula beside each, copied and the copy removed again: the
// copy's formulas are parsed anew and the undo scans every formula for the copy's name.
void BM_DuplicateSheet_Undo_100000_Formulas(benchmark::State& state) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  for (std::uint32_t row = 0; row < kRows; ++row) {
    (void)wb.set_cell_input({0, row, 0}, std::to_string(row));
    (void)wb.set_cell_input({0, row, 1}, fmt::format("=A{}*2", row + 1));
  }
  wb.take_changed_cells();
  for (auto _ : state) {
    auto copied = doc.apply(NorvaCommand{commands::DuplicateSheet{0, "Copy", std::nullopt}});
    benchmark::DoNotOptimize(copied);
    auto undone = doc.undo();
    benchmark::DoNotOptimize(undone);
  }
  state.counters["formulas"] = kRows;
}
BENCHMARK(BM_DuplicateSheet_Undo_100000_Formulas)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace norva::core
