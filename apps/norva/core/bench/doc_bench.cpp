/*
 * Times three document operations at scale: typing one cell into a workbook full of cells, names
 * and tables, merging two large patches, and undoing and redoing a large restore. The edit and the
 * history benchmarks keep one document for the whole run, while the merge consumes its inputs and
 * rebuilds them with the timer paused. Cells are laid out row by row, 100 to a row.
 */
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/engine_formula/ast.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kCols = 100;
constexpr std::uint32_t kCells = 1'000'000;
constexpr std::uint32_t kNames = 5'000;
constexpr std::uint32_t kTables = 200;
constexpr std::uint32_t kChangeCells = 100'000;

// One sheet of 1,000,000 numbers (every tenth a formula reading its left neighbour), 5,000
// defined names and 200 tables of ten rows by ten columns.
std::unique_ptr<DocumentWorkbook> large_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  wb.begin_change_tracking();
  // Cell 1,009 is row 10, column 9, and gets "=I11*2": column_letters counts from 0, while rows in
  // a formula count from 1. Column 0 is never a formula, so a left neighbour always exists.
  for (std::uint32_t i = 0; i < kCells; ++i) {
    const std::uint32_t row = i / kCols, col = i % kCols;
    const std::string input =
        col % 10 == 9 ? fmt::format("={}{}*2", formula::column_letters(col - 1), row + 1)
                      : std::to_string(i);
    (void)wb.set_cell_input({0, row, col}, input);
  }
  wb.take_changed_cells();
  for (std::uint32_t i = 0; i < kNames; ++i) {
    (void)wb.define_name({fmt::format("Name{}", i),
                          std::nullopt,
                          fmt::format("=Sheet1!$A${}", i + 1),
                          {},
                          false,
                          {}});
  }
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  // Tables sit in columns 110 to 119, right of the filled columns 0 to 99, and start 20 rows
  // apart. The third covers rows 40 to 49, which leaves ten free rows before the next, so none
  // overlap.
  for (std::uint32_t t = 0; t < kTables; ++t) {
    model::Table table;
    table.id = t + 1;
    table.name = fmt::format("Table{}", t + 1);
    table.r0 = t * 20;
    table.c0 = 110;
    table.r1 = t * 20 + 9;
    table.c1 = 119;
    for (std::uint32_t c = 0; c < 10; ++c)
      table.columns.push_back({c + 1, fmt::format("Column{}", c + 1), {}});
    sheet.tables.push_back(std::move(table));
  }
  return doc;
}

void BM_SetInput_1M_Cells_5000_Names_200_Tables(benchmark::State& state) {
  Document doc(large_workbook());
  std::uint64_t n = 0;
  for (auto _ : state) {
    // The edits walk through 1,000 rows seven apart in column 3: n = 1,500 goes to row 3,500.
    // Formulas read only columns whose index ends in 8, so no formula depends on the edited cell
    // and the time is that of the edit itself in a large workbook.
    auto reply = doc.apply(NorvaCommand{
        commands::SetInput{0, static_cast<std::uint32_t>(n % 1000) * 7, 3, std::to_string(n)}});
    benchmark::DoNotOptimize(reply);
    ++n;
  }
  state.counters["cells"] = kCells;
  state.counters["names"] = kNames;
  state.counters["tables"] = kTables;
}
BENCHMARK(BM_SetInput_1M_Cells_5000_Names_200_Tables)->Unit(benchmark::kMicrosecond);

// Fills 1,000 whole rows of 100 cells from first_row on, in row order, all in one sheet entry.
Patch cell_patch(std::uint32_t first_row) {
  Patch patch;
  PatchSheetCells& cells = patch.cells.emplace_back();
  for (std::uint32_t i = 0; i < kChangeCells; ++i) {
    CellDisplay display;
    display.row = first_row + i / 100;
    display.col = i % 100;
    display.input = "1";
    display.display = "1";
    cells.cells.push_back(std::move(display));
  }
  return patch;
}

// Two change sets of 100,000 cells that overlap in half of them.
void BM_MergePatch_2x100000_Cells(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Patch acc = cell_patch(0);
    // The first patch covers rows 0 to 999 and this one rows 500 to 1,499, so rows 500 to 999,
    // which are 50,000 cells, occur in both.
    Patch incoming = cell_patch(500);
    state.ResumeTiming();
    merge_patch(acc, std::move(incoming));
    benchmark::DoNotOptimize(acc);
    state.PauseTiming();
    acc = Patch{};  // releasing the merged set is the reply's cost, not the merge's
    state.ResumeTiming();
  }
  state.counters["cells"] = 2.0 * kChangeCells;
}
BENCHMARK(BM_MergePatch_2x100000_Cells)->Unit(benchmark::kMillisecond);

// One undo and one redo of a paste-sized restore of 100,000 cells per iteration.
void BM_UndoRedo_Restore_100000_Cells(benchmark::State& state) {
  Document doc;
  commands::RestoreCells restore{0, {}};
  for (std::uint32_t i = 0; i < kChangeCells; ++i) {
    restore.cells.push_back({i / 100, i % 100, std::to_string(i), 0});
  }
  (void)doc.apply(NorvaCommand{std::move(restore)});
  // The restore is the only command in the history. Each undo is followed by its redo, so every
  // iteration starts with the cells filled in and the pair can be repeated without end.
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.undo());
    benchmark::DoNotOptimize(doc.redo());
  }
  state.counters["cells"] = kChangeCells;
}
BENCHMARK(BM_UndoRedo_Restore_100000_Cells)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace
}  // namespace norva::core
