// The chart JSON forms at the size of a heavy workbook: 200 charts of 20 fully formatted series,
// each with 100 cached points (400,000 values), written, read from snapshot text and read from a
// buffered payload.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "norva/core_model/chart_json.hpp"

namespace norva::coremodel {
namespace {

constexpr int kCharts = 200;
constexpr int kSeries = 20;
// Must agree with the range B2:B101 named in formatted_series, which spans 100 rows.
constexpr int kPoints = 100;

LineFormat line_of(std::uint8_t shade) {
  return {false, Rgb{shade, 0x40, 0x80}, 9525, DashStyle::Dash};
}

// Sets nearly every optional part of a series, so that writing and reading go through their
// branches and not only through the numbers.
Series formatted_series(int index) {
  // Gives the series different colours. The largest index, 19, makes 209, which still fits into a
  // byte; from index 24 on the value would wrap around.
  const auto shade = static_cast<std::uint8_t>(index * 11);
  std::vector<ChartValue> cache;
  for (int point = 0; point < kPoints; ++point)
    cache.emplace_back(point * 1.25 + index);
  Series series;
  series.name = RefText{"Data!$B$1", "Series " + std::to_string(index)};
  series.values = RefData{"Data!$B$2:$B$101", std::move(cache)};
  // The categories have a reference but no cached points, so the cached values are the only ones
  // that count towards the total.
  series.categories = RefData{"Data!$A$2:$A$101", std::nullopt};
  series.fill = SolidFill{ThemeColor{ThemeSlot::Accent1, -0.25}};
  series.line = line_of(shade);
  series.marker = Marker{MarkerSymbol::Circle, 7, SolidFill{Rgb{shade, 0, 0}}, line_of(shade)};
  series.data_points = {DataPoint{3, NoFill{}, std::nullopt, std::nullopt}};
  series.data_labels = DataLabels{};
  series.data_labels->show_value = true;
  series.data_labels->position = LabelPosition::OutsideEnd;
  series.data_labels->text_format = TextFormat{"Calibri", 9.0, true, std::nullopt, AutoColor{}, 0};
  series.trendline = Trendline{LinearFit{}, std::nullopt, true, false, line_of(shade)};
  series.smooth = false;
  series.error_bars = {ErrorBars{ErrorBarDirection::Y, ErrorBarType::Both, FixedAmount{1.5}, false,
                                 line_of(shade)}};
  return series;
}

Chart formatted_chart() {
  Chart chart;
  chart.title = ChartTitle{LiteralText{"Quarterly sales"}, false,
                           TextFormat{"Calibri", 14.0, true, std::nullopt, std::nullopt, 0},
                           std::nullopt};
  chart.kind = BarChart{BarDirection::Column, Grouping::Clustered};
  chart.axes.val.number_format = "#,##0";
  chart.axes.val.line = line_of(0);
  chart.legend = Legend{LegendPosition::Bottom, false};
  chart.gap_width = 150;
  chart.chart_area = ShapeFormat{SolidFill{Rgb{0xFF, 0xFF, 0xFF}}, line_of(0x80), false};
  chart.plot_layout = ManualLayout{0.05, 0.1, 0.9, 0.75};
  for (int index = 0; index < kSeries; ++index)
    chart.series.push_back(formatted_series(index));
  return chart;
}

// Gives the reading benchmarks their input. They call it before their timed loop, so writing is
// not part of their figures.
std::string written_charts() {
  const std::vector<Chart> charts(kCharts, formatted_chart());
  std::string out;
  json::Writer writer(out);
  writer.value(charts);
  return out;
}

// Has the signature that read_text_path calls, so the same reader serves both ways in; only the
// path handed through to read_chart differs.
json::Result<std::vector<Chart>> read_charts(const json::Value& value,
                                             const json::ReadPath& path) {
  return json::read_list<Chart>(value,
                                [&](const json::Value& item) { return read_chart(item, path); });
}

void BM_WriteCharts(benchmark::State& state) {
  // All charts are copies of one, built outside the timed loop.
  const std::vector<Chart> charts(kCharts, formatted_chart());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new string each round means that the time for growing the buffer is measured along with
    // the writing.
    std::string out;
    json::Writer writer(out);
    writer.value(charts);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // 200 * 20 * 100 = 400,000, the cached values written in one round.
  state.counters["values"] = kCharts * kSeries * kPoints;
}
BENCHMARK(BM_WriteCharts)->Unit(benchmark::kMillisecond);

void BM_ReadChartsFromSnapshotText(benchmark::State& state) {
  const std::string text = written_charts();
  for (auto _ : state) {
    // One call parses the text and reads the charts, so the time covers both.
    auto charts = json::read_text_path(text, read_charts);
    // A failed or short read marks the benchmark as failed, so that it cannot pass for a fast one.
    if (!charts || charts->size() != kCharts) state.SkipWithError("the charts did not read");
    benchmark::DoNotOptimize(charts);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadChartsFromSnapshotText)->Unit(benchmark::kMillisecond);

void BM_ReadChartsFromBufferedPayload(benchmark::State& state) {
  const std::string text = written_charts();
  for (auto _ : state) {
    // Parsing is inside the timed loop here too, which keeps the figure comparable with the one
    // for snapshot text.
    auto document = json::parse(text);
    if (!document) state.SkipWithError("the payload did not parse");
    auto charts = read_charts(document->root(), json::ReadPath::buffered());
    if (!charts || charts->size() != kCharts) state.SkipWithError("the charts did not read");
    benchmark::DoNotOptimize(charts);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadChartsFromBufferedPayload)->Unit(benchmark::kMillisecond);

// The part of either read that is the platform's parse into a tree, for the split of the figures.
void BM_ParseChartsText(benchmark::State& state) {
  const std::string text = written_charts();
  // Does the same parse as the buffered benchmark and stops there, so the difference between the
  // two times is roughly the cost of turning the tree into charts.
  for (auto _ : state) {
    auto document = json::parse(text);
    if (!document) state.SkipWithError("the payload did not parse");
    benchmark::DoNotOptimize(document);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseChartsText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::coremodel
