// Saving a sheet with 100 charts of 4 series by 250 points over its cells (100,000 number
// cells) and 50 small pictures: the drawing layer alone (resolving the references, writing the
// drawing and chart parts, no deflate), and the whole save beside the same cells without the
// drawing.

#include <benchmark/benchmark.h>

#include <string>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/workbook_writer.hpp"

namespace {

using norva::model::Workbook;

constexpr std::uint32_t kCharts = 100;
constexpr std::uint32_t kSeries = 4;
constexpr std::uint32_t kPoints = 250;
constexpr std::uint32_t kPictures = 50;
constexpr std::size_t kPictureBytes = 2048;

std::string column_range(std::uint32_t col) {
  std::string letters;
  for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return "Sheet1!$" + letters + "$1:$" + letters + "$" + std::to_string(kPoints);
}

// Built once and kept for the whole run.
const Workbook& build(bool with_drawing) {
  Workbook& workbook = *new Workbook();
  for (std::uint32_t col = 0; col < kCharts * kSeries; ++col) {
    for (std::uint32_t row = 0; row < kPoints; ++row) {
      (void)workbook.set_cell_input({0, row, col}, std::to_string((row * 7 + col) % 1000) + ".5");
    }
  }
  if (!with_drawing) return workbook;
  norva::model::SheetModel& sheet = **workbook.sheet_model_mut(0);
  for (std::uint32_t chart = 0; chart < kCharts; ++chart) {
    norva::model::ChartObject object;
    object.id = chart + 1;
    object.anchor = norva::model::TwoCellAnchor{{chart % 10 * 8, 0, 300 + chart / 10 * 20, 0},
                                                {chart % 10 * 8 + 7, 0, 318 + chart / 10 * 20, 0}};
    object.chart.kind = norva::coremodel::LineChart{};
    object.chart.legend = norva::coremodel::Legend{};
    for (std::uint32_t series = 0; series < kSeries; ++series) {
      norva::coremodel::Series entry;
      entry.values = norva::coremodel::RefData{column_range(chart * kSeries + series), std::nullopt};
      object.chart.series.push_back(std::move(entry));
    }
    sheet.charts.push_back(std::move(object));
  }
  for (std::uint32_t picture = 0; picture < kPictures; ++picture) {
    norva::model::Picture entry;
    entry.id = picture + 1;
    entry.anchor = norva::model::OneCellAnchor{{picture, 0, 520, 0}, 952500, 952500};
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
const std::int64_t kThreads =
    static_cast<std::int64_t>(norva::platform::WorkerPool::default_thread_count());
BENCHMARK(BM_SaveCellsAndDrawing)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCellsOnly)->ArgName("threads")->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond);

}  // namespace
