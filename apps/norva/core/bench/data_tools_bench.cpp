/*
 * Times the data tools on large sheets: duplicate removal, subtotals, row insertions, CSV opening
 * and saving, text to columns, error checks and goal seek. A command that changes its sheet gets a
 * document filled while the timer is paused, and the fill's changed cells are taken before the
 * command runs. Where one benchmark covers several steps, it reads the steady clock between them
 * and reports each step as a counter in milliseconds. A failed step marks the run through
 * SkipWithError, so its figures are not taken for a result.
 */
#include <benchmark/benchmark.h>

#include <chrono>

#include <fmt/core.h>

#include "norva/core/audit.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/text_queries.hpp"
#include "window_sheet.hpp"

namespace norva::core {
namespace {

using namespace commands;
using bench::comma_split;

// Rows of three numbers whose second half repeats the first.
void duplicate_rows(model::Workbook& wb, std::uint32_t rows) {
  wb.begin_change_tracking();
  for (std::uint32_t row = 0; row < rows; ++row) {
    // With 1,000,000 rows the key repeats after 500,000, so row 500,007 has key 7 and the values
    // 21, 22 and 23, just like row 7. Different keys share no values, so a row matches only its
    // twin. Fewer than two rows would make this a modulo by zero, and an odd count would give key
    // 0 a third row.
    const std::uint32_t key = row % (rows / 2);
    for (std::uint32_t col = 0; col < 3; ++col)
      (void)wb.set_cell_content({0, row, col}, formula::CellContent::literal(key * 3.0 + col));
  }
  wb.take_changed_cells();
}

void BM_RemoveDuplicates_1MRows3Cols(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    // The command shrinks the sheet, so each iteration needs a newly filled document.
    Document doc;
    duplicate_rows(doc.workbook(), kRows);
    state.ResumeTiming();
    auto done = doc.apply(NorvaCommand{RemoveDuplicates{0, {0, 0, kRows - 1, 2}, {}, false}});
    if (!done) state.SkipWithError("removeDuplicates failed");
  }
  state.counters["cells"] = kRows * 3.0;
}
BENCHMARK(BM_RemoveDuplicates_1MRows3Cols)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 data rows in 1,000 groups under one heading row, then the totals taken out again.
void BM_Subtotal_100kRows1000Groups(benchmark::State& state) {
  constexpr std::uint32_t kRows = 100'000;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    model::Workbook& wb = doc.workbook();
    wb.begin_change_tracking();
    (void)wb.set_cell_input({0, 0, 0}, "Key");
    (void)wb.set_cell_input({0, 0, 1}, "Amount");
    // Row 0 is the heading, so data rows count from 1 and the key uses row - 1: rows 1 to 100 are
    // k0 and rows 99,901 to 100,000 are k999. Equal keys stand together, which gives one total per
    // key.
    for (std::uint32_t row = 1; row <= kRows; ++row) {
      (void)wb.set_cell_input({0, row, 0}, fmt::format("k{}", (row - 1) / 100));
      (void)wb.set_cell_content({0, row, 1}, formula::CellContent::literal(static_cast<double>(row)));
    }
    wb.take_changed_cells();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto added = doc.apply(
        NorvaCommand{Subtotal{0, {0, 0, kRows, 1}, 0, model::AggFunc::sum, {1}, false, true}});
    if (!added) state.SkipWithError("subtotal failed");
    const auto between = std::chrono::steady_clock::now();
    // The subtotal adds 1,000 group totals and one grand total, so the last row moves from 100,000
    // to 101,001 and the removal has to reach that far.
    auto removed = doc.apply(NorvaCommand{RemoveSubtotals{0, {0, 0, kRows + 1001, 1}}});
    if (!removed) state.SkipWithError("removeSubtotals failed");
    // Each command has its own target, so each is reported apart.
    using Millis = std::chrono::duration<double, std::milli>;
    // The counters cover only the two commands; the benchmark's own time also takes in what
    // surrounds them in the loop.
    state.counters["subtotal_ms"] = Millis(between - start).count();
    const auto end = std::chrono::steady_clock::now();
    state.counters["removeSubtotals_ms"] = Millis(end - between).count();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_Subtotal_100kRows1000Groups)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 1,001 total rows of that subtotal put in and taken out (its undo) as one edit over all
// their runs, and as the 1,001 one-run edits they were once made of, in the same run.
void BM_RowRuns_1001Runs_100kRows(benchmark::State& state) {
  constexpr std::uint32_t kRows = 100'000;
  // A compound of one part each is made part by part, as every compound once was.
  Compound runs, one_by_one;
  // The groups run from the last to the first, so an insertion shifts only rows already dealt with
  // and the positions of the groups above stay valid. The test comes before the decrement, so the
  // unsigned counter still reaches 0 inside the body.
  for (std::uint32_t group = 1000; group-- > 0;) {
    // Each total goes right after its group: row 101 for group 0 and row 100,001 for group 999.
    // The last insertion point takes two rows, one for the group total and one for the grand
    // total, so 1,000 insertions make 1,001 rows.
    const NorvaCommand insert{InsertRows{0, (group + 1) * 100 + 1, group == 999 ? 2u : 1u}};
    runs.commands.push_back(insert);
    one_by_one.commands.push_back(NorvaCommand{Compound{{insert}}});
  }
  using Millis = std::chrono::duration<double, std::milli>;
  // Times the command and then its undo. The undo also brings the sheet back to its filled state,
  // so the next call on the same document starts from the same rows.
  const auto timed = [&](Document& doc, NorvaCommand command, const char* apply, const char* undo) {
    const auto start = std::chrono::steady_clock::now();
    if (!doc.apply(std::move(command))) state.SkipWithError("the insertion failed");
    const auto between = std::chrono::steady_clock::now();
    if (!doc.undo()) state.SkipWithError("its undo failed");
    const auto end = std::chrono::steady_clock::now();
    state.counters[apply] = Millis(between - start).count();
    state.counters[undo] = Millis(end - between).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    model::Workbook& wb = doc.workbook();
    wb.begin_change_tracking();
    for (std::uint32_t row = 1; row <= kRows; ++row) {
      (void)wb.set_cell_input({0, row, 0}, fmt::format("k{}", (row - 1) / 100));
      (void)wb.set_cell_content({0, row, 1}, formula::CellContent::literal(static_cast<double>(row)));
    }
    wb.take_changed_cells();
    state.ResumeTiming();
    // The compound is copied into the command, because timed consumes what it is given and the
    // compound must stay whole for a further iteration.
    timed(doc, NorvaCommand{runs}, "runs_insert_ms", "runs_undo_ms");
    timed(doc, NorvaCommand{one_by_one}, "one_run_edits_insert_ms", "one_run_edits_undo_ms");
  }
  // Read after the loop, since timed fills these counters. A ratio above 1 means the single edit
  // is faster: 600 ms against 200 ms would give 3.
  state.counters["insert_speedup"] =
      state.counters["one_run_edits_insert_ms"] / state.counters["runs_insert_ms"];
  state.counters["undo_speedup"] =
      state.counters["one_run_edits_undo_ms"] / state.counters["runs_undo_ms"];
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_RowRuns_1001Runs_100kRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// A CSV of 1,000,000 rows of ten fields (about 50 MB).
const std::string& big_csv() {
  // A static local is built on the first call and kept until the program ends, so the open and
  // save benchmarks share one text.
  static const std::string text = [] {
    std::string out;
    for (std::uint32_t row = 0; row < 1'000'000; ++row) {
      // The number is (row % 1000) * 10 + col, so row 1,234 has 2345 in its column 5, and the rows
      // repeat after a thousand. The comma goes before every field but the first, which leaves
      // none at the end of a line.
      for (std::uint32_t col = 0; col < 10; ++col)
        fmt::format_to(std::back_inserter(out), "{}{}", col ? "," : "", row % 1000 * 10 + col);
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

void BM_OpenText_1MRows10Fields(benchmark::State& state) {
  for (auto _ : state) {
    auto opened = open_text_workbook(big_csv(), "big.csv", comma_split());
    if (!opened) state.SkipWithError("openText failed");
  }
  state.counters["bytes"] = static_cast<double>(big_csv().size());
}
BENCHMARK(BM_OpenText_1MRows10Fields)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveCsv_1MRows10Fields(benchmark::State& state) {
  // Opening the text happens once before the loop, so only the saving is timed.
  auto opened = open_text_workbook(big_csv(), "big.csv", comma_split());
  for (auto _ : state)
    benchmark::DoNotOptimize(save_csv(opened->workbook->workbook, 0, {U',', false, false}));
  // This is the size of the CSV that was opened, not of the one that was saved.
  state.counters["bytes"] = static_cast<double>(big_csv().size());
}
BENCHMARK(BM_SaveCsv_1MRows10Fields)->Unit(benchmark::kMillisecond)->Iterations(1);

// A column of 1,000,000 "key,count,price" texts split over three columns, and its undo; each is
// reported apart.
void BM_TextToColumns_1MRows3Fields(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  using Millis = std::chrono::duration<double, std::milli>;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    model::Workbook& wb = doc.workbook();
    wb.begin_change_tracking();
    // Row 1,003 holds "k3,1003,2.5": a text key, a whole number and a decimal, so the split meets
    // more than one kind of value.
    for (std::uint32_t row = 0; row < kRows; ++row)
      (void)wb.set_cell_input({0, row, 0}, fmt::format("k{},{},{}.5", row % 1000, row, row % 7));
    wb.take_changed_cells();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!doc.apply(NorvaCommand{TextToColumns{0, 0, 0, kRows - 1, comma_split(), std::nullopt}}))
      state.SkipWithError("textToColumns failed");
    // The clock is read after the command and again after its undo, so neither figure contains the
    // other.
    const auto between = std::chrono::steady_clock::now();
    if (!doc.undo()) state.SkipWithError("its undo failed");
    const auto end = std::chrono::steady_clock::now();
    state.counters["apply_ms"] = Millis(between - start).count();
    state.counters["undo_ms"] = Millis(end - between).count();
  }
  state.counters["cells"] = kRows * 3.0;
}
BENCHMARK(BM_TextToColumns_1MRows3Fields)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 cells, a tenth of them formulas, checked for every rule.
void BM_ErrorChecks_1MCells(benchmark::State& state) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  wb.begin_change_tracking();
  // Nine numbers and one formula a row make 100,000 × 10 = 1,000,000 cells. Each formula adds A
  // and B of its own row, so down column J they all follow one pattern.
  for (std::uint32_t row = 0; row < 100'000; ++row) {
    for (std::uint32_t col = 0; col < 9; ++col)
      (void)wb.set_cell_content({0, row, col}, formula::CellContent::literal(static_cast<double>(row + col)));
    (void)wb.set_cell_input({0, row, 9}, fmt::format("=A{}+B{}", row + 1, row + 1));
  }
  wb.take_changed_cells();
  const std::vector<ErrorRule> rules = {ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                        ErrorRule::numberAsText, ErrorRule::emptyCellRefs,
                                        ErrorRule::unlockedFormula};
  // Nothing in the loop edits the sheet, so one document serves all iterations and the library may
  // choose their number.
  for (auto _ : state)
    benchmark::DoNotOptimize(error_checks(wb, 0, rules));
  state.counters["cells"] = 1e6;
}
BENCHMARK(BM_ErrorChecks_1MCells)->Unit(benchmark::kMillisecond);

// The window benchmark's sheet, checked with the page's rules as it is opened and again after the
// edits a user makes: an edit, a sort with its undo and redo, and a deleted column with its undo.
void BM_ErrorChecks_Window1MRows10Cols(benchmark::State& state) {
  using Millis = std::chrono::duration<double, std::milli>;
  auto opened = open_text_workbook(bench::window_sheet_csv(), "big.csv", comma_split());
  if (!opened) {
    state.SkipWithError("openText failed");
    return;
  }
  // The workbook is moved out of the result, so opened must not be used for it after this line.
  Document doc(std::move(opened->workbook));
  // The window's first rows are what the page holds, so a big change answers with its ranges.
  doc.document_workbook().page_view.note(0, {0, 0, 40, 12});
  // The same rules as in the benchmark above but for emptyCellRefs.
  const std::vector<ErrorRule> rules = {ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                        ErrorRule::numberAsText, ErrorRule::unlockedFormula};
  // Times one check of sheet 0 under the given counter name.
  const auto timed = [&](const char* counter) {
    const auto start = std::chrono::steady_clock::now();
    if (!doc.error_checks(0, rules)) state.SkipWithError("errorChecks failed");
    state.counters[counter] = Millis(std::chrono::steady_clock::now() - start).count();
  };
  // Applies a command outside the measured span, so the counter shows the cost of the check that
  // follows and not of the edit. After a failed command no check is timed and its counter is not
  // written.
  const auto step = [&](NorvaCommand command, const char* counter) {
    if (auto done = doc.apply(std::move(command)); !done) {
      state.SkipWithError(core_error_message(done.error()).c_str());
      return;
    }
    timed(counter);
  };
  // Moves one step back or forward through the history and then times a check in the same way.
  const auto history = [&](bool back, const char* counter) {
    if (!(back ? doc.undo() : doc.redo())) state.SkipWithError("undo or redo failed");
    timed(counter);
  };
  for (auto _ : state) {
    timed("first_ms");
    // Nothing changes between the first two checks, so their difference shows what a repeat costs.
    timed("again_ms");
    // The order of steps matters, as each works on the sheet the last one left. The apostrophe is
    // the usual spreadsheet way of typing digits as text. The redo puts the sort back, so the
    // column is deleted from a sorted sheet, and the final undo takes back only that deletion.
    step(NorvaCommand{SetInput{0, 5, 1, "'007"}}, "after_edit_ms");
    step(NorvaCommand{SortSheetByColumn{0, 1, 3, true}}, "after_sort_ms");
    history(true, "after_sort_undo_ms");
    history(false, "after_sort_redo_ms");
    step(NorvaCommand{DeleteCols{0, 2, 1}}, "after_delete_col_ms");
    history(true, "after_undo_ms");
  }
  state.counters["cells"] = 1e7;
}
BENCHMARK(BM_ErrorChecks_Window1MRows10Cols)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 formulas read the changing cell; the set cell sums them. The time per trial is the
// figure that a search of twenty trials multiplies.
void BM_GoalSeek_100kDependents(benchmark::State& state) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  wb.begin_change_tracking();
  (void)wb.set_cell_input({0, 0, 0}, "1");
  // Row index 8 gives "=$A$1*2+8" in B9. The factors add up to 399,995, so raising A1 by 1 raises
  // the sum by that much.
  for (std::uint32_t row = 0; row < 100'000; ++row)
    (void)wb.set_cell_input({0, row, 1}, fmt::format("=$A$1*{}+{}", row % 7 + 1, row));
  (void)wb.set_cell_input({0, 0, 2}, "=(SUM(B1:B100000)/1E9)^3");
  wb.take_changed_cells();
  for (auto _ : state) {
    // Seeks 1000 in C1 by changing A1. The cube root of 1000 is 10, so the column must sum to
    // 1E10; the row numbers alone give 4,999,950,000, which leaves A1 to rise from 1 to about
    // 12,500.
    auto found = goal_seek(doc.document_workbook(), {0, 0, 2, 1000, 0, 0});
    if (found) {
      // Dividing the run's time by this count gives the time per trial. The found counter shows 1
      // or 0, so a search that gave up can be told from one that met its goal.
      state.counters["trials"] = found->iterations;
      state.counters["found"] = found->found;
    }
  }
}
BENCHMARK(BM_GoalSeek_100kDependents)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace norva::core
