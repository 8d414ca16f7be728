#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

using namespace commands;

constexpr std::uint32_t kSlicerRows = 1'000'000;
constexpr std::uint32_t kSlicerItems = 1'000;

// Sheet1 holds a table of 1,000,000 rows whose first column cycles through 1,000 item texts,
// with a slicer on that column.
std::unique_ptr<DocumentWorkbook> slicer_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.set_cell_input({0, 0, 0}, "Item");
  (void)wb.set_cell_input({0, 0, 1}, "Qty");
  (void)wb.engine.reserve_cells(0, 2 * std::size_t{kSlicerRows}, 0);
  for (std::uint32_t row = 1; row <= kSlicerRows; ++row) {
    (void)wb.set_cell_input({0, row, 0}, fmt::format("Item{}", row % kSlicerItems));
    (void)wb.set_cell_input({0, row, 1}, std::to_string(row % 97));
  }
  wb.engine.flush_changes_recalculating_all();
  (void)model::set_sheet_tables(wb, 0,
                                {model::new_table(1, "Items", 0, 0, kSlicerRows, 1, {"Item", "Qty"})});
  (void)model::add_slicer(wb, 0, model::TableSlicerSource{1, 1}, model::AbsoluteAnchor{});
  return doc;
}

DocumentWorkbook& shared_slicer_workbook() {
  static std::unique_ptr<DocumentWorkbook> doc = slicer_workbook();
  return *doc;
}

void counters(benchmark::State& state) {
  state.counters["rows"] = kSlicerRows;
  state.counters["items"] = kSlicerItems;
}

// Half the items selected through the whole apply pipeline, undone outside the timing.
void BM_SetSlicerSelection_Table_1M_Rows_1000_Items(benchmark::State& state) {
  DocumentWorkbook& doc = shared_slicer_workbook();
  std::vector<std::string> half;
  for (std::uint32_t item = 0; item < kSlicerItems; item += 2)
    half.push_back(fmt::format("Item{}", item));
  const NorvaCommand select{SetSlicerSelection{"Slicer_Item", half}};
  for (auto _ : state) {
    auto done = apply_command(doc, select, CommandOrigin::Request);
    state.PauseTiming();
    if (!done || !done->inverse) {
      state.SkipWithError("selection failed");
      break;
    }
    (void)apply_command(doc, *done->inverse, CommandOrigin::History);
    state.ResumeTiming();
  }
  counters(state);
}
BENCHMARK(BM_SetSlicerSelection_Table_1M_Rows_1000_Items)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SlicerItems_Table_1M_Rows_1000_Items(benchmark::State& state) {
  const model::Workbook& wb = shared_slicer_workbook().workbook;
  for (auto _ : state) {
    auto items = model::slicer_items(wb, "Slicer_Item");
    if (items.size() != kSlicerItems) state.SkipWithError("items missing");
    benchmark::DoNotOptimize(items);
  }
  counters(state);
}
BENCHMARK(BM_SlicerItems_Table_1M_Rows_1000_Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::core
