// Saving and opening a sheet with 100 charts of 4 series by 250 points over its cells (100,000
// number cells) and 50 small pictures: the drawing layer alone (saving: resolving the references,
// writing the drawing and chart parts, no deflate; opening: reading the drawing and chart parts,
// the media and the references against the cells, no inflate) and the whole save and open beside
// the same cells without the drawing. Opening also reports the peak heap the chart parts take
// while read, against their XML.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"

// The heap in use and its peak, counted by the global allocation functions of this program
// only while a measurement runs: shared counters on every allocation would serialise the
// program's other benchmarks, whose workers allocate at once.
namespace heap {
// Relaxed reads are enough because the flag guards no other data. While it is off, an allocation
// costs one load here and touches neither shared counter.
std::atomic<bool> counting{false};
// Signed, because a block allocated before counting began and freed while it runs is subtracted
// without ever having been added.
std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};
void add(void* block) {
  // The null check comes before the flag test, so operator new reports exhausted memory by
  // throwing whether or not anything is being counted.
  if (!block) throw std::bad_alloc();
  if (!counting.load(std::memory_order_relaxed)) return;
  // Counts the usable size of the block, not the size asked for, because operator delete has only
  // the pointer and must subtract the same figure. The atomic addition returns the new total, so
  // each thread compares its own value with the peak.
  const std::int64_t now = in_use += static_cast<std::int64_t>(malloc_usable_size(block));
  // Raises the peak without a lock. A failed exchange reloads seen: with now 500 and seen 300, if
  // another thread stores 600 first, seen becomes 600 and the loop ends, leaving the higher peak
  // in place.
  for (std::int64_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
}
}  // namespace heap

void* operator new(std::size_t size) {
  // malloc(0) may return null, which heap::add would take for exhausted memory, so an empty
  // request asks for one byte.
  void* block = std::malloc(size ? size : 1);
  heap::add(block);
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  // The size has to be read before free, since the pointer may not be queried afterwards.
  if (heap::counting.load(std::memory_order_relaxed))
    heap::in_use -= static_cast<std::int64_t>(malloc_usable_size(block));
  std::free(block);
}
// The size passed in is ignored: the unsized form subtracts the usable size, as heap::add counted
// it.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using norva::model::Workbook;

// Each series reads a column of its own, so kCharts * kSeries is also the number of columns
// filled: 400, from A to OJ.
constexpr std::uint32_t kCharts = 100;
constexpr std::uint32_t kSeries = 4;
constexpr std::uint32_t kPoints = 250;
constexpr std::uint32_t kPictures = 50;
constexpr std::size_t kPictureBytes = 2048;

// Gives the absolute range of one column, rows 1 to kPoints, for a zero-based column. Column 27
// gives Sheet1!$AB$1:$AB$250 with a $ before each letter group and row. The sheet name is fixed,
// so it must be that of the sheet holding the cells.
std::string column_range(std::uint32_t col) {
  std::string letters;
  // Column letters have no zero digit, hence the n - 1 in both places. For column 27, n is 28: 27
  // % 26 gives B, n becomes 1 and gives A, then n is 0 and the text is AB.
  for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return "Sheet1!$" + letters + "$1:$" + letters + "$" + std::to_string(kPoints);
}

// Built once and kept for the whole run.
const Workbook& build(bool with_drawing) {
  // Allocated and never freed, so the reference stays valid until the program ends. Each call
  // makes a new workbook; the static references in the two callers below are what keep it to one
  // of each.
  Workbook& workbook = *new Workbook();
  for (std::uint32_t col = 0; col < kCharts * kSeries; ++col) {
    for (std::uint32_t row = 0; row < kPoints; ++row) {
      (void)workbook.set_cell_input({0, row, col}, std::to_string((row * 7 + col) % 1000) + ".5");
    }
  }
  // Both variants share the cells above, so the difference between their timings comes from the
  // charts and pictures.
  if (!with_drawing) return workbook;
  norva::model::SheetModel& sheet = **workbook.sheet_model_mut(0);
  for (std::uint32_t chart = 0; chart < kCharts; ++chart) {
    norva::model::ChartObject object;
    object.id = chart + 1;
    // Ten charts to a band, starting at row 300, below the 250 rows of data. Chart 23 runs from
    // column 24, row 340 to column 31, row 358, which leaves one column and two rows before its
    // neighbours.
    object.anchor = norva::model::TwoCellAnchor{{chart % 10 * 8, 0, 300 + chart / 10 * 20, 0},
                                                {chart % 10 * 8 + 7, 0, 318 + chart / 10 * 20, 0}};
    object.chart.kind = norva::coremodel::LineChart{};
    object.chart.legend = norva::coremodel::Legend{};
    for (std::uint32_t series = 0; series < kSeries; ++series) {
      norva::coremodel::Series entry;
      // Chart 2, series 3 takes column 11, which is L. No two series share a column.
      entry.values = norva::coremodel::RefData{column_range(chart * kSeries + series), std::nullopt};
      object.chart.series.push_back(std::move(entry));
    }
    sheet.charts.push_back(std::move(object));
  }
  for (std::uint32_t picture = 0; picture < kPictures; ++picture) {
    norva::model::Picture entry;
    entry.id = picture + 1;
    entry.anchor = norva::model::OneCellAnchor{{picture, 0, 520, 0}, 952500, 952500};
    // Each picture is filled with its own index, so no two of the 50 have equal bytes. They are
    // not real PNG data, only a payload of the right size.
    entry.media = norva::model::Media{"image/png", std::vector<std::uint8_t>(kPictureBytes, std::uint8_t(picture))};
    sheet.pictures.push_back(std::move(entry));
  }
  return workbook;
}

const Workbook& drawing_workbook() {
  static const Workbook& workbook = build(true);
  return workbook;
}

const Workbook& cells_workbook() {
  static const Workbook& workbook = build(false);
  return workbook;
}

void BM_DrawingLayer(benchmark::State& state) {
  const Workbook& workbook = drawing_workbook();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Package, relationships and counters start fresh in each iteration, so parts from one pass do
    // not pile up in the next and the byte total describes a single drawing.
    norva::ooxml::Package package;
    norva::ooxml::Relationships sheet_relationships;
    norva::xlsx::PartCounters counters;
    auto target = norva::xlsx::write_drawing_part({package, sheet_relationships, workbook, 0, counters});
    bytes = 0;
    for (const norva::ooxml::Part& part : package.parts) bytes += part.data.size();
    benchmark::DoNotOptimize(target);
  }
  state.counters["charts"] = kCharts;
  state.counters["points"] = kCharts * kSeries * kPoints;
  state.counters["pictures"] = kPictures;
  state.counters["part_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DrawingLayer)->Unit(benchmark::kMillisecond);

// The first call with either flag builds and saves both workbooks. Callers therefore take the
// bytes before their timed loop.
const norva::platform::Bytes& saved_bytes(bool with_drawing) {
  static const norva::platform::Bytes drawing = *norva::xlsx::write_workbook(drawing_workbook(), nullptr);
  static const norva::platform::Bytes cells = *norva::xlsx::write_workbook(cells_workbook(), nullptr);
  return with_drawing ? drawing : cells;
}

void BM_DrawingLayerOpen(benchmark::State& state) {
  const norva::ooxml::Package package = *norva::ooxml::open_package(saved_bytes(true));
  const norva::ooxml::PartName drawing = *norva::ooxml::part_name_from_str("/xl/drawings/drawing1.xml");
  // Every iteration reads into this one workbook. Its cells cover the same 400 columns by 250 rows
  // that the chart references name.
  Workbook& workbook = *new Workbook();  // the cells the references resolve against
  for (std::uint32_t col = 0; col < kCharts * kSeries; ++col) {
    for (std::uint32_t row = 0; row < kPoints; ++row) (void)workbook.set_cell_input({0, row, col}, "1.5");
  }
  std::size_t chart_bytes = 0;
  std::size_t largest_chart = 0;
  for (const norva::ooxml::Part& part : package.parts) {
    if (part.content_type != norva::xlsx::kChartContentType) continue;
    chart_bytes += part.data.size();
    largest_chart = std::max(largest_chart, part.data.size());
  }
  const norva::xlsx::MarkPartRead mark = [](const norva::ooxml::PartName&) {};
  std::int64_t peak = 0;
  for (auto _ : state) {
    // New lists and a new budget for each pass, so nothing gathered or spent in one iteration
    // carries over to the next.
    std::vector<norva::xlsx::SlicerFrame> frames;
    std::vector<norva::xlsx::PivotChartSource> sources;
    norva::ooxml::ChartCacheBudget budget;
    auto warnings = norva::xlsx::read_drawing_part(package, workbook, 0, drawing,
                                                   {mark, frames, sources, budget});
    // Any warning counts as a failure, not only an error. The chart count must still be 100 after
    // repeated reads into the same workbook, so a read has to replace the charts, not add to them.
    if (!warnings || !warnings->empty() || workbook.sheet_model(0).charts.size() != kCharts) {
      state.SkipWithError("the drawing did not read back");
      break;
    }
  }
  // One chart part at a time, as the reader takes them: its peak beside its XML.
  for (const norva::ooxml::Part& part : package.parts) {
    if (part.content_type != norva::xlsx::kChartContentType) continue;
    // Both counters are cleared before counting starts, so the peak is the growth caused by this
    // one read. This runs after the timed loop, which keeps the cost of counting out of the
    // timings.
    heap::in_use = 0;
    heap::peak = 0;
    heap::counting = true;
    auto read = norva::ooxml::read_chart_part(part.data, part.name.view());
    benchmark::DoNotOptimize(read);
    // Counting stops while the records are still alive; their release at the end of the loop body
    // is not counted.
    heap::counting = false;
    peak = std::max(peak, heap::peak.load());
  }
  state.counters["charts"] = kCharts;
  state.counters["chart_xml_bytes"] = static_cast<double>(chart_bytes);
  // The highest peak of any chart part over the size of the largest chart part, not over the total
  // XML.
  state.counters["chart_peak_per_xml"] = static_cast<double>(peak) / static_cast<double>(largest_chart);
}
BENCHMARK(BM_DrawingLayerOpen)->Unit(benchmark::kMillisecond);

// The chart parts of the drawing alone, read into records: the split of the drawing layer.
void BM_ChartPartsRead(benchmark::State& state) {
  const norva::ooxml::Package package = *norva::ooxml::open_package(saved_bytes(true));
  for (auto _ : state) {
    for (const norva::ooxml::Part& part : package.parts) {
      if (part.content_type != norva::xlsx::kChartContentType) continue;
      auto read = norva::ooxml::read_chart_part(part.data, part.name.view());
      benchmark::DoNotOptimize(read);
    }
  }
  state.counters["charts"] = kCharts;
}
BENCHMARK(BM_ChartPartsRead)->Unit(benchmark::kMillisecond);

void open(benchmark::State& state, bool with_drawing) {
  // The pool is made before the loop, so starting its threads is not timed.
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  const norva::platform::Bytes& bytes = saved_bytes(with_drawing);
  for (auto _ : state) {
    auto read = norva::xlsx::read_workbook(bytes, &pool);
    if (!read) {
      state.SkipWithError("the workbook did not open");
      break;
    }
    // Destroying the workbook is left out of the time, so the figure is for reading alone.
    state.PauseTiming();
    read->workbook.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = kCharts * kSeries * kPoints;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_OpenCellsAndDrawing(benchmark::State& state) { open(state, true); }
void BM_OpenCellsOnly(benchmark::State& state) { open(state, false); }

void save(benchmark::State& state, const Workbook& workbook) {
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto saved = norva::xlsx::write_workbook(workbook, nullptr, &pool);
    bytes = saved->size();
    benchmark::DoNotOptimize(saved);
  }
  state.counters["cells"] = kCharts * kSeries * kPoints;
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SaveCellsAndDrawing(benchmark::State& state) { save(state, drawing_workbook()); }
void BM_SaveCellsOnly(benchmark::State& state) { save(state, cells_workbook()); }
// Must stay above the registrations below: they read it during static initialisation, which runs
// in order of definition within a file.
const std::int64_t kThreads =
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count());
// The argument reaches save and open as state.range(0), the number of threads for the pool.
BENCHMARK(BM_SaveCellsAndDrawing)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCellsOnly)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCellsAndDrawing)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCellsOnly)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);

}  // namespace
