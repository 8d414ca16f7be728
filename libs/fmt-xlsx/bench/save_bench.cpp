// Saving a large workbook: 100,000 rows by 6 columns (600,000 cells, 200,000 of them formulas),
// built through the model and as opened from a file. The whole save, and its two halves apart:
// printing the worksheet part and deflating the package of it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "large_sheet.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/part_name.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/save_state.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "norva/xlsx/worksheet_writer.hpp"

namespace {

using norva::model::Workbook;

// Has to equal bench_data::kRows: set_counters() also reports it for the workbook opened from that
// fixture.
constexpr std::uint32_t kRows = 100'000;

// Columns A to D literals (two numbers, a text of 1,000 kinds, a number), E and F formulas.
const Workbook& large_workbook() {
  // Built on the first call and never deleted, so process exit spends no time freeing 600,000
  // cells.
  static const Workbook* workbook = [] {
    auto* built = new Workbook();
    built->begin_change_tracking();
    for (std::uint32_t row = 0; row < kRows; ++row) {
      // Cell addresses count rows from 0, formula texts from 1. For row 32, A33 = 32 and B33 =
      // 32.25, so E33 = 1032 and F33 takes the text "item 32"; for row 31, E32 = 968.75 and F32 is
      // 93 + 1 = 94. Column F thus mixes text and number results.
      const std::string r = std::to_string(row + 1);
      (void)built->set_cell_input({0, row, 0}, std::to_string(row));
      (void)built->set_cell_input({0, row, 1}, std::to_string(row % 977) + ".25");
      (void)built->set_cell_input({0, row, 2}, "item " + std::to_string(row % 1000));
      (void)built->set_cell_input({0, row, 3}, std::to_string(row * 3));
      (void)built->set_cell_input({0, row, 4}, "=A" + r + "*B" + r);
      (void)built->set_cell_input({0, row, 5}, "=IF(E" + r + ">1000,C" + r + ",D" + r + "+1)");
    }
    // Takes the changes recorded during the build and drops them, before any benchmark sees the
    // workbook.
    built->take_changed_cells();
    return built;
  }();
  return *workbook;
}

// Linux gives ru_maxrss in KiB, hence the division. It is the high-water mark of the whole process
// and never falls, so it includes building the workbook and any benchmark run earlier.
double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// bytes is the zipped size for the two workbook saves and the deflate run, but the plain XML size
// for the worksheet printing.
void set_counters(benchmark::State& state, std::size_t bytes) {
  state.counters["cells"] = kRows * 6.0;
  state.counters["formulas"] = kRows * 2.0;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_SaveWorkbook(benchmark::State& state) {
  const Workbook& workbook = large_workbook();
  // The workbook and the pool are made before the loop, so neither the build nor starting threads
  // is timed.
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto saved = norva::xlsx::write_workbook(workbook, nullptr, &pool);
    bytes = saved->size();
    benchmark::DoNotOptimize(saved);
  }
  set_counters(state, bytes);
}
// Runs once with one thread and once with the default count, to show what the extra threads gain.
BENCHMARK(BM_SaveWorkbook)->Arg(1)->ArgName("threads")->Arg(
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count()))->Unit(benchmark::kMillisecond);

// The workbook of the open benchmarks as the reader leaves it (cells loaded in blocks, texts
// held once, formulas sharing trees), saved with what it kept of its file.
void BM_SaveOpenedWorkbook(benchmark::State& state) {
  // Static, so the file is read once, outside the timed loop, however often the library calls this
  // function. A failed read is kept too, and each later call then skips.
  static const auto opened = norva::xlsx::read_workbook(norva::xlsx::bench_data::fixture().file);
  if (!opened) {
    state.SkipWithError("the workbook did not open");
    return;
  }
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto saved = norva::xlsx::write_workbook(*opened->workbook, &opened->source, &pool);
    bytes = saved->size();
    benchmark::DoNotOptimize(saved);
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_SaveOpenedWorkbook)->Arg(1)->ArgName("threads")->Arg(
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count()))->Unit(benchmark::kMillisecond);

void BM_SerialiseWorksheet(benchmark::State& state) {
  const Workbook& workbook = large_workbook();
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new string table for each iteration, so that one printing does not start with strings
    // collected by the last.
    norva::xlsx::SharedStringTable strings;
    const norva::xlsx::DxfList dxfs;
    const norva::xlsx::SheetRelIds ids;
    const norva::xlsx::WorksheetPart part = norva::xlsx::write_worksheet({workbook, 0, true, strings, dxfs, ids, pool});
    // The pieces are printed in parallel on the same pool, and are part of the timed work.
    const auto pieces = norva::platform::parallel_map(pool, part.piece_count(),
                                                      [&](std::size_t index) { return part.piece(index); });
    // Reset so that the counter gives the size of one worksheet, not the sum over the iterations.
    bytes = 0;
    for (const std::string& piece : pieces) bytes += piece.size();
    benchmark::DoNotOptimize(pieces);
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_SerialiseWorksheet)->Arg(1)->ArgName("threads")->Arg(
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count()))->Unit(benchmark::kMillisecond);

// Prints the worksheet once on the shared pool before the loop, so the thread argument affects the
// zipping alone.
void BM_DeflateWorksheet(benchmark::State& state) {
  norva::xlsx::SharedStringTable strings;
  const norva::xlsx::DxfList dxfs;
  const norva::xlsx::SheetRelIds ids;
  const norva::xlsx::WorksheetPart printed =
      norva::xlsx::write_worksheet({large_workbook(), 0, true, strings, dxfs, ids, norva::platform::shared_worker_pool()});
  std::string part;
  // Pieces are joined in index order, which makes them one continuous part.
  for (std::size_t index = 0; index < printed.piece_count(); ++index) part.append(printed.piece(index));
  // Holds the worksheet part and no workbook part: a load for the compressor, not a file to open.
  norva::ooxml::Package package;
  norva::ooxml::put_part(package, *norva::ooxml::parse_part_name("/xl/worksheets/sheet1.xml"),
                         "application/xml", part);
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto zipped = norva::ooxml::write_package(package, &pool);
    bytes = zipped->size();
    benchmark::DoNotOptimize(zipped);
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_DeflateWorksheet)->Arg(1)->ArgName("threads")->Arg(
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count()))->Unit(benchmark::kMillisecond);

}  // namespace
