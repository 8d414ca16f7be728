#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {
namespace {

void set(Engine& engine, std::uint32_t row, std::uint32_t col, const std::string& text) {
  if (!engine.set_cell_from_text(CellRef{0, row, col}, text)) std::abort();
}

// A..D inputs, E = B*C, F = E + F of the row above: 200,000 formulas, one 100,000-long chain.
std::unique_ptr<Engine> build_chain_sheet(std::uint32_t rows) {
  auto engine = std::make_unique<Engine>();
  engine->open_change_log();
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::string r = std::to_string(row + 1);
    set(*engine, row, 0, r);
    set(*engine, row, 1, std::to_string(row % 7 + 1));
    set(*engine, row, 2, "2.5");
    set(*engine, row, 3, "item " + r);
    set(*engine, row, 4, "=B" + r + "*C" + r);
    set(*engine, row, 5, row == 0 ? "=E1" : "=E" + r + "+F" + std::to_string(row));
  }
  engine->flush_changes();
  return engine;
}

void report(benchmark::State& state, double formulas) {
  state.counters["formulas"] = formulas;
  state.counters["peak_MB"] = bench::peak_resident_mib();
}

void BM_BuildChainSheet_100k_rows_200k_formulas(benchmark::State& state) {
  std::unique_ptr<Engine> engine;
  for (auto _ : state) {
    state.PauseTiming();
    engine.reset();
    bench::reset_peak_resident();
    state.ResumeTiming();
    engine = build_chain_sheet(100'000);
  }
  report(state, 200'000);
  state.counters["engine_MB"] = static_cast<double>(engine->memory_bytes()) / (1 << 20);
}
BENCHMARK(BM_BuildChainSheet_100k_rows_200k_formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// B2 changes: every running total below it changes. The sheet is built once per run.
void edit_chain_head(benchmark::State& state, std::uint32_t rows) {
  std::unique_ptr<Engine> engine = build_chain_sheet(rows);
  bench::reset_peak_resident();
  int value = 1;
  for (auto _ : state) {
    auto outcome = engine->set_cell_from_text(CellRef{0, 1, 1}, std::to_string(++value % 9 + 1));
    benchmark::DoNotOptimize(outcome);
  }
  report(state, 2.0 * rows);
}

void BM_EditChainHead_100k_chain(benchmark::State& state) {
  edit_chain_head(state, 100'000);
}
BENCHMARK(BM_EditChainHead_100k_chain)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditChainHead_1M_chain(benchmark::State& state) {
  edit_chain_head(state, 1'000'000);
}
BENCHMARK(BM_EditChainHead_1M_chain)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walk over the stored inputs that snapshots, recovery copies and image compares share:
// every block of 4,096 rows visited on one thread, each formula printed at its own cell. At 20
// rows the walk's own fixed cost shows, paid once per compare of a small sheet.
void walk_chain_sheet(benchmark::State& state, std::uint32_t rows) {
  const std::unique_ptr<Engine> engine = build_chain_sheet(rows);
  platform::WorkerPool pool(1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const StoredInputBlocks blocks = engine->stored_input_blocks(0, 4096, pool);
    bytes = 0;
    for (std::size_t block = 0; block < blocks.count(); ++block) {
      blocks.visit(block, [&](const StoredInput& input) { bytes += input.formula.size(); });
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["formulas"] = 2.0 * rows;
  state.counters["formula_text_bytes"] = static_cast<double>(bytes);
}

void BM_WalkStoredInputs_100k_rows_200k_formulas(benchmark::State& state) {
  walk_chain_sheet(state, 100'000);
}
BENCHMARK(BM_WalkStoredInputs_100k_rows_200k_formulas)->Unit(benchmark::kMillisecond);

void BM_WalkStoredInputs_20_rows_40_formulas(benchmark::State& state) {
  walk_chain_sheet(state, 20);
}
BENCHMARK(BM_WalkStoredInputs_20_rows_40_formulas)->Unit(benchmark::kMicrosecond);

// The same sheet at 1,000,000 rows: its build with the peak it needs, then a row inserted at
// row 2 and taken out again, which changes no value.
void BM_ChainSheet_1M_rows_build_then_insert_row_at_2(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    bench::reset_peak_resident();
    state.ResumeTiming();
    std::unique_ptr<Engine> engine = build_chain_sheet(1'000'000);
    state.counters["build_peak_MB"] = bench::peak_resident_mib();
    const auto started = std::chrono::steady_clock::now();
    auto outcome = engine->insert_rows(0, 1, 1);
    benchmark::DoNotOptimize(outcome);
    state.counters["insert_ms"] = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - started)
                                      .count();
    auto removed = engine->delete_rows(0, 1, 1);
    benchmark::DoNotOptimize(removed);
    state.counters["insert_delete_peak_MB"] = bench::peak_resident_mib();
  }
  state.counters["formulas"] = 2'000'000;
}
BENCHMARK(BM_ChainSheet_1M_rows_build_then_insert_row_at_2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A 1,000,000-value spill evaluated again after an edit of its start: every piece updated.
void BM_RespillSequence_1M_values(benchmark::State& state) {
  Engine engine;
  set(engine, 0, 1, "1");
  set(engine, 0, 0, "=SEQUENCE(1000000,1,B1)");
  bench::reset_peak_resident();
  int start = 1;
  for (auto _ : state) {
    auto outcome = engine.set_cell_from_text(CellRef{0, 0, 1}, std::to_string(++start));
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["values"] = 1'000'000;
  state.counters["peak_MB"] = bench::peak_resident_mib();
}
BENCHMARK(BM_RespillSequence_1M_values)->Unit(benchmark::kMillisecond)->Iterations(5);

// One formula spilling rows x columns values into an empty sheet: the cost of holding a spill.
void BM_SpillSequence(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const auto cols = static_cast<std::uint32_t>(state.range(1));
  std::size_t engine_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::reset_peak_resident();
    auto engine = std::make_unique<Engine>();
    state.ResumeTiming();
    set(*engine, 0, 0, "=SEQUENCE(" + std::to_string(rows) + "," + std::to_string(cols) + ")");
    state.PauseTiming();
    engine_bytes = engine->memory_bytes();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["values"] = static_cast<double>(rows) * cols;
  state.counters["peak_MB"] = bench::peak_resident_mib();
  state.counters["engine_MB"] = static_cast<double>(engine_bytes) / (1 << 20);
}
BENCHMARK(BM_SpillSequence)
    ->Args({262'144, 4})
    ->Args({1'048'576, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// B1 switches between a scalar and a 100,000-value spill that takes cells of the later anchor
// A2's 100,000 x 2 spill, which gives them up and takes them back.
void BM_CompetingSpills_2x100k_values(benchmark::State& state) {
  Engine engine;
  set(engine, 0, 3, "0");
  set(engine, 1, 0, "=SEQUENCE(100000,2)");
  set(engine, 0, 1, "=IF(D1>0,SEQUENCE(100000),0)");
  bench::reset_peak_resident();
  int flag = 0;
  for (auto _ : state) {
    auto outcome = engine.set_cell_from_text(CellRef{0, 0, 3}, std::to_string(++flag % 2));
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["values"] = 300'000;
  state.counters["peak_MB"] = bench::peak_resident_mib();
}
BENCHMARK(BM_CompetingSpills_2x100k_values)->Unit(benchmark::kMillisecond)->Iterations(6);

// Each round inserts and deletes a column inside the spill, which takes it out and places it
// again.
void edit_columns_in_spill(benchmark::State& state, Engine& engine, double values) {
  bench::reset_peak_resident();
  for (auto _ : state) {
    auto inserted = engine.insert_cols(0, 5, 1);
    auto deleted = engine.delete_cols(0, 5, 1);
    benchmark::DoNotOptimize(inserted);
    benchmark::DoNotOptimize(deleted);
  }
  state.counters["values"] = values;
  state.counters["peak_MB"] = bench::peak_resident_mib();
}

// A1 = A2:C99 widened by a 16,000-column insert spills 98 x 16,003 values over its own inputs,
// closes its cycle and lets the spill go, on every try.
void BM_ColumnEditsUnderASpillOverItsInputs_98x16003(benchmark::State& state) {
  Engine engine;
  set(engine, 0, 0, "=A2:C99");
  if (!engine.insert_cols(0, 1, 16'000)) std::abort();
  edit_columns_in_spill(state, engine, 98.0 * 16'003);
}
BENCHMARK(BM_ColumnEditsUnderASpillOverItsInputs_98x16003)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A standing 98 x 16,000 spill read by a formula on its right.
void BM_ColumnEditsInsideASpill_98x16000(benchmark::State& state) {
  Engine engine;
  set(engine, 0, 0, "=SEQUENCE(98,16000)");
  set(engine, 0, 16'100, "=SUM(B2:C3)");
  edit_columns_in_spill(state, engine, 98.0 * 16'000);
}
BENCHMARK(BM_ColumnEditsInsideASpill_98x16000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClearDependentsOfOneCell_1M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kFormulas = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    bench::reset_peak_resident();
    auto engine = std::make_unique<Engine>();
    set(*engine, 0, 0, "1");
    engine->open_change_log();
    for (std::uint32_t i = 0; i < kFormulas; ++i)
      set(*engine, i, 1, "=$A$1");
    engine->flush_changes();
    state.ResumeTiming();
    engine->open_change_log();
    for (std::uint32_t i = 0; i < kFormulas; ++i) {
      if (!engine->clear_cell(CellRef{0, i, 1})) std::abort();
    }
    engine->flush_changes();
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  report(state, kFormulas);
}
BENCHMARK(BM_ClearDependentsOfOneCell_1M_formulas)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OrderRunningTotals_100k(benchmark::State& state) {
  constexpr std::uint32_t kRows = 100'000;
  auto engine = std::make_unique<Engine>();
  engine->open_change_log();
  for (std::uint32_t row = 0; row < kRows; ++row) {
    set(*engine, row, 0, std::to_string(row % 10));
    set(*engine, row, 1, "=SUM($A$1:A" + std::to_string(row + 1) + ")");
  }
  engine->flush_changes();
  bench::reset_peak_resident();
  const DependencyGraph& graph = engine->graph();
  for (auto _ : state) {
    FlatSet affected = graph.affected_cells(std::vector<CellRef>{CellRef{0, 0, 0}});
    RecalcOrder order = graph.recalc_order(affected);
    benchmark::DoNotOptimize(order);
  }
  report(state, kRows);
}
BENCHMARK(BM_OrderRunningTotals_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<Engine> build_column_readers(std::uint32_t formulas) {
  auto engine = std::make_unique<Engine>();
  (void)engine->add_sheet("Data");
  engine->open_change_log();
  for (std::uint32_t i = 0; i < formulas; ++i) {
    std::string r = std::to_string(i + 2);
    if (!engine->set_cell_from_text(CellRef{0, i + 1, 0},
                                    "=Data!A" + r + "+A" + std::to_string(i + 1)))
      std::abort();
  }
  engine->flush_changes();
  return engine;
}

void BM_InsertRowAtTop_1M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kFormulas = 1'000'000;
  std::unique_ptr<Engine> engine = build_column_readers(kFormulas);
  bench::reset_peak_resident();
  for (auto _ : state) {
    auto outcome = engine->insert_rows(0, 0, 1);
    benchmark::DoNotOptimize(outcome);
  }
  report(state, kFormulas);
}
BENCHMARK(BM_InsertRowAtTop_1M_formulas)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenameSheet_1M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kFormulas = 1'000'000;
  std::unique_ptr<Engine> engine = build_column_readers(kFormulas);
  bench::reset_peak_resident();
  int round = 0;
  for (auto _ : state) {
    auto renamed = engine->rename_sheet(1, "Data" + std::to_string(++round));
    benchmark::DoNotOptimize(renamed);
  }
  report(state, kFormulas);
}
BENCHMARK(BM_RenameSheet_1M_formulas)->Unit(benchmark::kMillisecond)->Iterations(1);

// A number, the number times D1 and that plus D1 a row, a million rows; calculation manual, D1
// changes and every formula is calculated at once.
void BM_CalculateScaledList_1M_rows_2M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  Engine engine;
  engine.open_change_log();
  for (std::uint32_t row = 0; row < kRows; ++row) {
    const std::string r = std::to_string(row + 1);
    set(engine, row, 0, r);
    set(engine, row, 1, "=A" + r + "*$D$1");
    set(engine, row, 2, "=B" + r + "+$D$1");
  }
  set(engine, 0, 3, "2");
  engine.flush_changes();
  (void)engine.set_manual_calc(true);
  int round = 0;
  for (auto _ : state) {
    set(engine, 0, 3, std::to_string(3 + round++ % 2));
    benchmark::DoNotOptimize(engine.calculate_pending());
  }
  report(state, 2.0 * kRows);
}
BENCHMARK(BM_CalculateScaledList_1M_rows_2M_formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::formula
