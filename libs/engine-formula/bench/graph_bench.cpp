#include <benchmark/benchmark.h>

#include <vector>

#include "norva/bench/memory.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::formula {
namespace {

// A priced list's links: E = B * C and F = F of the row above + E, two formulas a row.
void link_priced_list(DependencyGraph& graph, std::uint32_t rows) {
  graph.reserve(0, 2 * std::size_t{rows});
  for (std::uint32_t row = 0; row < rows; ++row) {
    const Precedent amount[] = {Precedent::cell(0, row, 1), Precedent::cell(0, row, 2)};
    graph.link_precedents(CellRef{0, row, 4}, amount);
    std::vector<Precedent> total{Precedent::cell(0, row, 4)};
    if (row > 0) total.insert(total.begin(), Precedent::cell(0, row - 1, 5));
    graph.link_precedents(CellRef{0, row, 5}, total);
  }
}

// One row inserted above every formula and taken out again, as an insertion and its undo.
void BM_GraphShiftRowAtTop_1M_rows_2M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  DependencyGraph graph;
  link_priced_list(graph, kRows);
  bench::reset_peak_resident();
  for (auto _ : state) {
    graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 0, .delta = 1, .band = {}});
    graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 1, .delta = -1, .band = {}});
  }
  state.counters["formulas"] = 2.0 * kRows;
  state.counters["peak_MB"] = bench::peak_resident_mib();
}
BENCHMARK(BM_GraphShiftRowAtTop_1M_rows_2M_formulas)->Unit(benchmark::kMillisecond)->Iterations(5);

// Column D deleted between the inputs and the formulas, and put back.
void BM_GraphShiftColumns_1M_rows_2M_formulas(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  DependencyGraph graph;
  link_priced_list(graph, kRows);
  for (auto _ : state) {
    graph.shift_lines(LineShift{.sheet = 0, .rows = false, .first = 4, .delta = -1, .band = {}});
    graph.shift_lines(LineShift{.sheet = 0, .rows = false, .first = 3, .delta = 1, .band = {}});
  }
  state.counters["formulas"] = 2.0 * kRows;
}
BENCHMARK(BM_GraphShiftColumns_1M_rows_2M_formulas)->Unit(benchmark::kMillisecond)->Iterations(5);

// A pasted block of 1,000 rows by 100 columns ten times below its source: each odd column holds
// a formula reading the value to its left, 500,000 formulas linked as a block write links them,
// one by one (argument 0), each column together (1) or the whole block together (2).
void BM_GraphLinkPastedBlocks_500k_formulas(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000, kCols = 100, kRepeats = 10;
  const std::int64_t mode = state.range(0);
  std::vector<CellRef> cells;
  std::vector<Precedent> reads;
  std::vector<DependencyGraph::CellReads> cell_reads;
  const auto no_precedents = [](std::size_t) { return std::span<const Precedent>(); };
  // Room for the whole block, so that the pass alone differs between the arguments.
  cells.reserve(std::size_t{kRows} * kCols / 2 * kRepeats);
  reads.reserve(cells.capacity());
  cell_reads.reserve(cells.capacity());
  for (auto _ : state) {
    DependencyGraph graph;
    graph.reserve(0, kRows * kCols / 2 * kRepeats);
    cells.clear();
    reads.clear();
    cell_reads.clear();
    for (std::uint32_t col = 1; col < kCols; col += 2) {
      if (mode != 2) {
        cells.clear();
        reads.clear();
        cell_reads.clear();
      }
      for (std::uint32_t row = kRows; row < (kRepeats + 1) * kRows; ++row) {
        cells.push_back(CellRef{0, row, col});
        reads.push_back(Precedent::cell(0, row, col - 1));
        cell_reads.push_back(DependencyGraph::cell_reads(std::span(&reads.back(), 1)));
      }
      if (mode == 0) {
        for (std::size_t i = 0; i < cells.size(); ++i)
          graph.link_precedents(cells[i], std::span(&reads[i], 1));
      } else if (mode == 1) {
        graph.link_formulas(cells, {}, cell_reads, no_precedents);
      }
    }
    if (mode == 2) graph.link_formulas(cells, {}, cell_reads, no_precedents);
    benchmark::DoNotOptimize(graph.formula_count());
  }
  state.counters["formulas"] = double{kRows} * kCols / 2 * kRepeats;
}
BENCHMARK(BM_GraphLinkPastedBlocks_500k_formulas)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace norva::formula
