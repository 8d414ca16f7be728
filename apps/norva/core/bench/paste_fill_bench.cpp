#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/core/fill.hpp"
#include "norva/engine_formula/ast.hpp"
#include "window_sheet.hpp"

namespace norva::core {
namespace {

using commands::PasteRange;

// A 1,000 × 100 block, every other cell a formula reading the cell to its left, pasted ten
// times down: 1,000,000 cells through the apply pipeline, the inverse included.
void BM_Paste_1000x100_Block_Repeated_10_Down_1M_Cells(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1000, kCols = 100, kRepeats = 10;
  Document doc;
  PasteRange paste;
  paste.sheet = 0;
  paste.r0 = kRows;
  paste.c0 = 0;
  paste.src = {0, 0, 0, kRows - 1, kCols - 1};
  paste.repeat_rows = kRepeats;
  paste.repeat_cols = 1;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    for (std::uint32_t col = 0; col < kCols; ++col) {
      std::string input = col % 2 == 1 ? fmt::format("={}{}+1", formula::column_letters(col - 1),
                                                     row + 1)
                                       : std::to_string(row * kCols + col);
      paste.cells.push_back({row, col, std::move(input), std::nullopt});
    }
  }
  for (auto _ : state) {
    auto done = doc.apply(NorvaCommand{paste});
    if (!done) state.SkipWithError("paste refused");
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = static_cast<double>(kRows * kCols * kRepeats);
}
BENCHMARK(BM_Paste_1000x100_Block_Repeated_10_Down_1M_Cells)->Unit(benchmark::kMillisecond);

// A 100 × 100 block cut in a workbook of 1,000,000 formulas, 1,000 of which read into it.
void BM_Cut_10000_Cells_Among_1M_Formulas_1000_Readers(benchmark::State& state) {
  constexpr std::uint32_t kFormulas = 1'000'000, kReaders = 1000, kSide = 100;
  auto book = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = book->workbook;
  wb.begin_change_tracking();
  PasteRange cut;
  cut.sheet = 0;
  cut.r0 = 0;
  cut.c0 = 200;
  cut.src = {0, 0, 0, kSide - 1, kSide - 1};
  cut.cut = true;
  for (std::uint32_t row = 0; row < kSide; ++row) {
    for (std::uint32_t col = 0; col < kSide; ++col) {
      const std::string input = std::to_string(row + col);
      (void)wb.set_cell_input({0, row, col}, input);
      cut.cells.push_back({row, col, input, std::nullopt});
    }
  }
  // Formulas in columns 110..119 from row 0 on; the first thousand read into the block.
  for (std::uint32_t i = 0; i < kFormulas; ++i) {
    const std::uint32_t row = i / 10, col = 110 + i % 10;
    const std::string input =
        i < kReaders ? fmt::format("=A{}*2", i % kSide + 1)
                     : fmt::format("={}{}+1", formula::column_letters(col), row + 2);
    (void)wb.set_cell_input({0, row, col}, input);
  }
  wb.take_changed_cells();
  Document doc(std::move(book));
  for (auto _ : state) {
    auto done = doc.apply(NorvaCommand{cut});
    if (!done) state.SkipWithError("cut refused");
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["formulas"] = kFormulas;
  state.counters["cells"] = kSide * kSide;
}
BENCHMARK(BM_Cut_10000_Cells_Among_1M_Formulas_1000_Readers)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kFillRows = 1'000'000;

void put_two_seeds(Document& doc) {
  (void)doc.workbook().set_cell_input({0, 0, 0}, "1");
  (void)doc.workbook().set_cell_input({0, 1, 0}, "3");
}

void BM_FillRange_Linear_Down_1M_Rows(benchmark::State& state) {
  Document doc;
  put_two_seeds(doc);
  const commands::FillRange fill{0, {0, 0, 1, 0}, {2, 0, kFillRows - 1, 0}, FillMode::automatic};
  for (auto _ : state) {
    auto done = doc.apply(NorvaCommand{fill});
    if (!done) state.SkipWithError("fill refused");
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = kFillRows - 2;
}
BENCHMARK(BM_FillRange_Linear_Down_1M_Rows)->Unit(benchmark::kMillisecond);

// The planning alone, to split the fill's time between planning and writing.
void BM_PlanFill_Linear_Down_1M_Rows(benchmark::State& state) {
  Document doc;
  put_two_seeds(doc);
  for (auto _ : state) {
    auto plan = plan_fill(doc.workbook(), 0, {0, 0, 1, 0}, {2, 0, kFillRows - 1, 0},
                          FillMode::automatic);
    benchmark::DoNotOptimize(plan);
  }
  state.counters["cells"] = kFillRows - 2;
}
BENCHMARK(BM_PlanFill_Linear_Down_1M_Rows)->Unit(benchmark::kMillisecond);

void BM_FillPreview_Linear_Down_1M_Rows(benchmark::State& state) {
  Document doc;
  put_two_seeds(doc);
  for (auto _ : state) {
    auto text = query_fill_preview(doc.workbook(), 0, {0, 0, 1, 0}, {2, 0, kFillRows - 1, 0},
                                   FillMode::automatic);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FillPreview_Linear_Down_1M_Rows)->Unit(benchmark::kMicrosecond);

// A command and its undo on the window's sheet whose dates, prices and percentages carry their
// own styles and on its plain twin, one after the other; the ratios are the styled sheet's times
// over the plain one's.
void styled_against_plain(benchmark::State& state, const char* command) {
  for (auto _ : state) {
    const bench::RoundTrip styled = bench::command_round_trip(bench::window_sheet_csv(), command);
    const bench::RoundTrip plain =
        bench::command_round_trip(bench::plain_window_sheet_csv(), command);
    bench::report_round_trip(state, styled, "styled_");
    bench::report_round_trip(state, plain, "plain_");
    state.counters["apply_ratio"] = styled.apply_ms / plain.apply_ms;
    state.counters["undo_ratio"] = styled.undo_ms / plain.undo_ms;
  }
}

// The pastes, moves and fills of the window's 1,000,000 × 10 sheet with their undo: the styles
// go with the cells run by run, so the styled sheet costs about what the plain one does.
#define NORVA_PASTE_FILL(name, command)                  \
  BENCHMARK_CAPTURE(styled_against_plain, name, command) \
      ->Unit(benchmark::kMillisecond)                    \
      ->Iterations(1)
// A2:J1001 ten times across from A500001: 1,000 × 100 cells over the data and beside it.
NORVA_PASTE_FILL(Paste_1000x100_Undo_1000000x10,
                 R"({"type":"pasteRange","sheet":0,"r0":500000,"c0":0,)"
                 R"("src":{"sheet":0,"r0":1,"c0":0,"r1":1000,"c1":9},"cells":[],"fromSource":true,)"
                 R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":10})");
// The whole column of dates to the empty column L.
NORVA_PASTE_FILL(
    PasteWholeColumn_Undo_1000000x10,
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":11,)"
    R"("src":{"sheet":0,"r0":0,"c0":5,"r1":1048575,"c1":5},"cells":[],"fromSource":true,)"
    R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1})");
// E2:G200001 (prices, dates, scores) cut and pasted at F2, over its own source.
NORVA_PASTE_FILL(
    Move_200000x3_Undo_1000000x10,
    R"({"type":"pasteRange","sheet":0,"r0":1,"c0":5,)"
    R"("src":{"sheet":0,"r0":1,"c0":4,"r1":200000,"c1":6},"cells":[],"fromSource":true,)"
    R"("mode":"all","cut":true,"repeatRows":1,"repeatCols":1})");
// The first price copied down the column, and the first two dates as a series.
NORVA_PASTE_FILL(FillDown_Undo_1000000x10,
                 R"({"type":"fillRange","sheet":0,"src":{"r0":1,"c0":4,"r1":1,"c1":4},)"
                 R"("dst":{"r0":2,"c0":4,"r1":1000000,"c1":4},"mode":"copy"})");
NORVA_PASTE_FILL(FillDateSeries_Undo_1000000x10,
                 R"({"type":"fillRange","sheet":0,"src":{"r0":1,"c0":5,"r1":2,"c1":5},)"
                 R"("dst":{"r0":3,"c0":5,"r1":1000000,"c1":5},"mode":"series"})");
#undef NORVA_PASTE_FILL

}  // namespace
}  // namespace norva::core
