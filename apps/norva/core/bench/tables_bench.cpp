/*
 * Times the table commands, and inputs near tables, on a workbook where many formulas read one
 * table. The renames, the conversion and the resize run on one shared workbook, built once,
 * through run_step and without a Document; each must leave it as it found it, by renaming back or
 * by applying the inverse. The input benchmarks hand a workbook of their own to a Document, which
 * takes ownership. Tables are addressed by id, and id 1 is Table1, the one the structured formulas
 * read.
 */
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/core/tables.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

using namespace commands;

constexpr std::uint32_t kTables = 200;
constexpr std::uint32_t kFormulas = 1'000'000;
// Reported as a counter only. It has to agree with tables_workbook, where 10 of the 100 columns
// hold structured formulas.
constexpr std::uint32_t kStructured = 100'000;
constexpr std::uint32_t kFormulaCols = 100;

// Sheet1 holds 200 tables of ten rows by ten columns in A:J, twenty rows apart; Sheet2 holds
// 1,000,000 formulas in 100 columns, of which 100,000 (every tenth) read a column of Table1.
std::unique_ptr<DocumentWorkbook> tables_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.add_sheet("Sheet2");
  std::vector<model::Table> tables;
  std::vector<std::string> names;
  for (std::uint32_t c = 0; c < 10; ++c)
    names.push_back(fmt::format("Column{}", c + 1));
  for (std::uint32_t t = 0; t < kTables; ++t) {
    // Table t fills rows t * 20 to t * 20 + 9, a header and nine data rows, leaving ten free rows
    // in which it can grow. The last table ends at row 3989.
    const std::uint32_t r0 = t * 20;
    for (std::uint32_t c = 0; c < 10; ++c) {
      (void)wb.set_cell_input({0, r0, c}, names[c]);
      for (std::uint32_t r = 1; r < 10; ++r)
        (void)wb.set_cell_input({0, r0 + r, c}, std::to_string(r * c));
    }
    tables.push_back(model::new_table(t + 1, fmt::format("Table{}", t + 1), r0, 0, r0 + 9, 9, names));
  }
  (void)model::set_sheet_tables(wb, 0, std::move(tables));
  wb.begin_change_tracking();
  // The tables are set before this loop, so that Table1 exists when a formula names it. For i =
  // 250, row 2 and column 50 get =SUM(Table1[Column6]); for i = 251 the cell beside it gets
  // =Sheet1!K3+51. Column K lies just right of the tables, so the plain formulas read no table
  // cell.
  for (std::uint32_t i = 0; i < kFormulas; ++i) {
    const std::uint32_t row = i / kFormulaCols, col = i % kFormulaCols;
    const std::string input = col % 10 == 0
                                  ? fmt::format("=SUM(Table1[Column{}])", col / 10 + 1)
                                  : fmt::format("=Sheet1!K{}+{}", row % 4000 + 1, col);
    (void)wb.set_cell_input({1, row, col}, input);
  }
  wb.take_changed_cells();
  return doc;
}

// Built on the first call, which the benchmarks make ahead of their timed loop, and kept until the
// program ends.
DocumentWorkbook& shared_workbook() {
  static std::unique_ptr<DocumentWorkbook> doc = tables_workbook();
  return *doc;
}

// Runs one command function in a fresh context. No undo entry is kept here, so a caller that wants
// the change taken back has to use the outcome's inverse.
CoreResult<CommandOutcome> run_step(DocumentWorkbook& doc,
                                    const std::function<CoreResult<CommandOutcome>(ExecContext&)>& step) {
  ExecContext ctx{doc, {}, 1};
  return step(ctx);
}

void counters(benchmark::State& state) {
  state.counters["tables"] = kTables;
  state.counters["formulas"] = kFormulas;
  state.counters["structured"] = kStructured;
}

void BM_RenameTable_200_Tables_1M_Formulas(benchmark::State& state) {
  DocumentWorkbook& doc = shared_workbook();
  // The name goes from Table1 to Sales and back in turn, so no undo is needed. The number of
  // iterations must stay even: after an odd one the shared workbook would keep Sales.
  bool renamed = false;
  for (auto _ : state) {
    RenameTable rename{1, renamed ? "Table1" : "Sales"};
    auto done = run_step(doc, [&](ExecContext& ctx) { return rename_table(ctx, rename); });
    if (!done) state.SkipWithError("rename failed");
    renamed = !renamed;
  }
  counters(state);
}
BENCHMARK(BM_RenameTable_200_Tables_1M_Formulas)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_RenameTableColumn_200_Tables_1M_Formulas(benchmark::State& state) {
  DocumentWorkbook& doc = shared_workbook();
  bool renamed = false;
  for (auto _ : state) {
    // Only the formulas in column 0 of Sheet2 name Column1, 10,000 of them, against the 100,000
    // that name the table. The even number of iterations matters here too.
    RenameTableColumn rename{1, 0, renamed ? "Column1" : "First"};
    auto done = run_step(doc, [&](ExecContext& ctx) { return rename_table_column(ctx, rename); });
    if (!done) state.SkipWithError("rename failed");
    renamed = !renamed;
  }
  counters(state);
}
BENCHMARK(BM_RenameTableColumn_200_Tables_1M_Formulas)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The command measured, then undone outside the timing.
void measure_with_undo(benchmark::State& state,
                       const std::function<CoreResult<CommandOutcome>(ExecContext&)>& step) {
  DocumentWorkbook& doc = shared_workbook();
  for (auto _ : state) {
    auto done = run_step(doc, step);
    state.PauseTiming();
    // A result without an inverse counts as a failure, since the shared workbook could not be put
    // back for the next pass.
    if (!done || !done->inverse) {
      state.SkipWithError("command failed");
      break;
    }
    (void)apply_command(doc, *done->inverse, CommandOrigin::History);
    state.ResumeTiming();
  }
  counters(state);
}

void BM_ConvertToRange_Table_Of_100000_Formulas(benchmark::State& state) {
  measure_with_undo(state, [](ExecContext& ctx) { return convert_to_range(ctx, {1, {}}); });
}
BENCHMARK(BM_ConvertToRange_Table_Of_100000_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResizeTable_Table_Of_100000_Formulas(benchmark::State& state) {
  // Grows Table1 from rows 0 to 9 to rows 0 to 11, which stays clear of Table2 at row 20.
  measure_with_undo(state, [](ExecContext& ctx) { return resize_table(ctx, {1, 0, 0, 11, 9}); });
}
BENCHMARK(BM_ResizeTable_Table_Of_100000_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// Below the last table, which no formula reads: the table grows by a row.
void BM_SetInput_Below_A_Table(benchmark::State& state) {
  Document doc(tables_workbook());
  for (auto _ : state) {
    // Row 199 * 20 + 10 = 3990 is the first one under the last table. The undo below shrinks the
    // table again, so that each pass finds the same edge.
    auto done = doc.apply(NorvaCommand{SetInput{0, (kTables - 1) * 20 + 10, 3, "5"}});
    state.PauseTiming();
    if (!done) state.SkipWithError("input failed");
    (void)doc.undo();
    state.ResumeTiming();
  }
  counters(state);
}
BENCHMARK(BM_SetInput_Below_A_Table)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_SetInput_Elsewhere_200_Tables(benchmark::State& state) {
  Document doc(tables_workbook());
  std::uint64_t n = 0;
  for (auto _ : state) {
    // Column 20 is outside the tables and outside column K, which the formulas read. The inputs
    // are not undone; each pass writes to the next row.
    auto done = doc.apply(
        NorvaCommand{SetInput{0, static_cast<std::uint32_t>(n % 1000), 20, std::to_string(n)}});
    benchmark::DoNotOptimize(done);
    ++n;
  }
  counters(state);
}
BENCHMARK(BM_SetInput_Elsewhere_200_Tables)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One table over A1:B(rows + 1) with numbers in A.
std::unique_ptr<DocumentWorkbook> tall_table(std::uint32_t rows) {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  wb.begin_change_tracking();
  (void)wb.set_cell_input({0, 0, 0}, "A");
  (void)wb.set_cell_input({0, 0, 1}, "B");
  // Column B stays blank below its header; the benchmark of the calculated column fills it through
  // a command.
  for (std::uint32_t r = 1; r <= rows; ++r)
    (void)wb.set_cell_input({0, r, 0}, std::to_string(r));
  wb.take_changed_cells();
  (void)model::set_sheet_tables(wb, 0, {model::new_table(1, "Tall", 0, 0, rows, 1, {"A", "B"})});
  return doc;
}

// A formula typed into a calculated column whose 1,000,000 cells all hold the former one.
void BM_CalculatedColumn_1M_Row_Table(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Document doc(tall_table(1'000'000));
    // Typing into B2 fills the column, which has to hold a formula before the timed input in B6
    // can replace it.
    if (!doc.apply(NorvaCommand{SetInput{0, 1, 1, "=A2*2"}})) state.SkipWithError("fill failed");
    state.ResumeTiming();
    auto done = doc.apply(NorvaCommand{SetInput{0, 5, 1, "=A6*3"}});
    if (!done) state.SkipWithError("input failed");
    state.PauseTiming();
    // Frees the large document while the timer is paused; left to the end of the scope, its
    // destruction would count towards the time.
    doc = Document();
    state.ResumeTiming();
  }
  state.counters["rows"] = 1'000'000;
}
BENCHMARK(BM_CalculatedColumn_1M_Row_Table)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InsertTableRows_Top_Of_500000_Row_Table(benchmark::State& state) {
  auto doc = tall_table(500'000);
  for (auto _ : state) {
    auto done = run_step(*doc, [](ExecContext& ctx) { return insert_table_rows(ctx, {1, 1, 1}); });
    // Taking the inserted row out again keeps the table at 500,000 rows for the next pass.
    state.PauseTiming();
    if (!done || !done->inverse) {
      state.SkipWithError("insert failed");
      break;
    }
    (void)apply_command(*doc, *done->inverse, CommandOrigin::History);
    state.ResumeTiming();
  }
  state.counters["rows"] = 500'000;
}
BENCHMARK(BM_InsertTableRows_Top_Of_500000_Row_Table)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace norva::core
