#include <benchmark/benchmark.h>

#include "norva/core/style_commands.hpp"

namespace norva::core {
namespace {

// Borders on every side of every cell of the largest range, 2048 x 2048 cells, on a sheet whose
// rows carry a style of their own every 16 rows.
void BM_SetBordersLargestRange(benchmark::State& state) {
  SetBorders command{0, 0, 0, 2047, 2047, {}};
  const model::BorderSide side{model::BorderStyle::Thin, model::AutoColor{}};
  for (auto* edit :
       {&command.edits.top, &command.edits.bottom, &command.edits.left, &command.edits.right,
        &command.edits.inside_horizontal, &command.edits.inside_vertical}) {
    *edit = EdgeLine{side};
  }
  for (auto _ : state) {
    state.PauseTiming();
    model::Workbook book;
    model::CellStyle bold;
    bold.font.bold = true;
    model::RowInfo row;
    row.style = book.intern_style(bold);
    for (std::uint32_t r = 0; r < 2048; r += 16)
      (*book.sheet_model_mut(0))->put_row_info(r, row);
    state.ResumeTiming();
    auto inverse = set_borders(book, command);
    benchmark::DoNotOptimize(inverse);
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_SetBordersLargestRange)->Unit(benchmark::kMillisecond);

// The inverse of the same edit, undoing 4,194,304 cells.
void BM_RestoreStylesLargestRange(benchmark::State& state) {
  model::Workbook book;
  ApplyStyle apply{0, 0, 0, 2047, 2047, {}};
  apply.patch.number_format = "0.00";
  auto inverse = apply_style(book, apply);
  auto redo = restore_styles(book, *inverse);
  for (auto _ : state) {
    auto undo = restore_styles(book, *redo);
    redo = restore_styles(book, *undo);
  }
  state.SetItemsProcessed(state.iterations() * 2 * 2048 * 2048);
}
BENCHMARK(BM_RestoreStylesLargestRange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::core
