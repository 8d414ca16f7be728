#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/doc.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kFormulas = 1'000'000;
constexpr std::uint32_t kCols = 100;

// Sheet "Data" holds numbers and the first sheet 1,000,000 formulas below its first row: a row
// insertion at the top rewrites every formula; read across from "Data", its deletion turns them
// all into #REF! and its undo writes them back.
std::unique_ptr<DocumentWorkbook> formula_workbook(bool across_sheets) {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.add_sheet("Data");
  for (std::uint32_t row = 0; row < kFormulas / kCols; ++row)
    (void)wb.set_cell_input({1, row, 0}, std::to_string(row));
  const std::string prefix = across_sheets ? "Data!" : "";
  for (std::uint32_t i = 0; i < kFormulas; ++i) {
    const std::uint32_t row = i / kCols, col = i % kCols;
    (void)wb.set_cell_input({0, row + 1, col}, fmt::format("={}A{}+{}", prefix, row + 1, col));
  }
  wb.take_changed_cells();
  return doc;
}

// The command applied, timed, then undone outside the timing.
void time_apply(benchmark::State& state, Document& doc, const NorvaCommand& command) {
  for (auto _ : state) {
    auto applied = doc.apply(command);
    benchmark::DoNotOptimize(applied);
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["formulas"] = kFormulas;
}

// The command applied outside the timing, then its undo timed.
void time_undo(benchmark::State& state, Document& doc, const NorvaCommand& command) {
  for (auto _ : state) {
    state.PauseTiming();
    (void)doc.apply(command);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.undo());
  }
  state.counters["formulas"] = kFormulas;
}

void BM_InsertRows_Top_1M_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(false));
  time_apply(state, doc, NorvaCommand{commands::InsertRows{0, 0, 1}});
}
BENCHMARK(BM_InsertRows_Top_1M_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoInsertRows_Top_1M_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(false));
  time_undo(state, doc, NorvaCommand{commands::InsertRows{0, 0, 1}});
}
BENCHMARK(BM_UndoInsertRows_Top_1M_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// Half the columns shift up under 1,000,000 formulas that all read column A, which moves too.
void BM_DeleteCells_Up_Half_Band_1M_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(false));
  time_apply(state, doc,
             NorvaCommand{commands::DeleteCells{0, 0, 0, 0, kCols / 2 - 1,
                                                commands::DeleteShiftDirection::up}});
}
BENCHMARK(BM_DeleteCells_Up_Half_Band_1M_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteSheet_Undo_1M_Referring_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(true));
  for (auto _ : state) {
    auto applied = doc.apply(NorvaCommand{commands::DeleteSheet{1}});
    benchmark::DoNotOptimize(applied);
    benchmark::DoNotOptimize(doc.undo());
  }
  state.counters["formulas"] = kFormulas;
}
BENCHMARK(BM_DeleteSheet_Undo_1M_Referring_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteSheet_1M_Referring_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(true));
  time_apply(state, doc, NorvaCommand{commands::DeleteSheet{1}});
}
BENCHMARK(BM_DeleteSheet_1M_Referring_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoDeleteSheet_1M_Referring_Formulas(benchmark::State& state) {
  Document doc(formula_workbook(true));
  time_undo(state, doc, NorvaCommand{commands::DeleteSheet{1}});
}
BENCHMARK(BM_UndoDeleteSheet_1M_Referring_Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// A paste or a filled selection: one compound of typed numbers down ten columns.
void BM_Compound_SetInput(benchmark::State& state) {
  const auto parts = static_cast<std::uint32_t>(state.range(0));
  commands::Compound compound;
  compound.commands.reserve(parts);
  for (std::uint32_t i = 0; i < parts; ++i)
    compound.commands.push_back(
        NorvaCommand{commands::SetInput{0, i / 10, i % 10, std::to_string(i)}});
  const NorvaCommand command{std::move(compound)};
  Document doc;
  for (auto _ : state) {
    auto applied = doc.apply(command);
    benchmark::DoNotOptimize(applied);
    state.PauseTiming();
    (void)doc.undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = parts;
}
BENCHMARK(BM_Compound_SetInput)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace norva::core
