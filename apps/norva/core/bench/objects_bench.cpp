/*
 * Times what charts, sparklines and slicers cost on large sheets: reading their data, editing a
 * cell beside many of them, and selecting and listing slicer items. Builder functions make the
 * workbooks before the timed loops. The two slicer benchmarks share one workbook, so the one that
 * changes it has to put it back. Checks on the results mark a run as failed when a query or
 * command gives no answer or one of the wrong size, so an empty reply cannot pass for a fast one.
 */
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/charts.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kSeries = 10;
constexpr std::uint32_t kPoints = 100'000;
constexpr std::uint32_t kSparklines = 10'000;
constexpr std::uint32_t kSparklinePoints = 12;
constexpr std::uint32_t kObjects = 1'000;

// Makes a chart with one series per formula, in the given order. The list is taken by value
// because its strings are moved into the series; categories are left for the caller to set.
model::ChartObject chart_over(std::vector<std::string> values) {
  model::ChartObject object;
  object.anchor = model::AbsoluteAnchor{0, 0, 100, 100};
  for (std::string& formula : values) {
    model::Series series;
    series.values = model::RefData{std::move(formula), std::nullopt};
    object.chart.series.push_back(std::move(series));
  }
  return object;
}

// "Data" holds 10 columns of 100,000 numbers, each under a date format in its first row, and one
// chart with a series per column.
std::unique_ptr<DocumentWorkbook> chart_data_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.add_sheet("Data");
  std::vector<std::string> values;
  for (std::uint32_t col = 0; col < kSeries; ++col) {
    // The new sheet has index 1, after the first sheet that holds the chart. Values grow by
    // column: row 4 holds 4 in the first column and 12 in the third.
    for (std::uint32_t row = 0; row < kPoints; ++row)
      (void)wb.set_cell_input({1, row, col}, std::to_string(row * (col + 1)));
    // The first column gives "Data!$A$1:$A$100000". The end row needs no + 1, because rows in a
    // formula count from 1 and kPoints is already the last one.
    values.push_back(fmt::format("Data!${0}$1:${0}${1}", formula::column_letters(col), kPoints));
  }
  (void)model::add_chart(wb, 0, chart_over(std::move(values)));
  wb.take_changed_cells();
  return doc;
}

void BM_ChartData_10_Series_100k_Points(benchmark::State& state) {
  const auto doc = chart_data_workbook();
  for (auto _ : state) {
    auto data = query_chart_data(doc->workbook, 0, 1);
    if (!data || data->data.series.size() != kSeries) state.SkipWithError("chartData failed");
    benchmark::DoNotOptimize(data);
  }
  state.counters["points"] = kSeries * kPoints;
}
BENCHMARK(BM_ChartData_10_Series_100k_Points)->Unit(benchmark::kMillisecond)->Iterations(10);

// One series over the 1,000,000 numbers of column B, with column A as its categories, on a sheet
// of four such columns: what the chart reads is half of what the sheet stores.
void BM_ChartData_1_Series_1M_Points_4M_Cells(benchmark::State& state) {
  constexpr std::uint32_t kRows = 1'000'000;
  DocumentWorkbook doc;
  model::Workbook& wb = doc.workbook;
  (void)wb.add_sheet("Data");
  (void)wb.engine.reserve_cells(1, std::size_t{kRows} * 4, 0);
  // The cells go to the engine as numbers between opening the change log and one flush with a full
  // recalculation, so a fill of four million cells needs no text to be parsed for each.
  wb.engine.open_change_log();
  for (std::uint32_t row = 0; row < kRows; ++row) {
    for (std::uint32_t col = 0; col < 4; ++col)
      (void)wb.engine.set_cell({1, row, col}, formula::CellContent::literal(formula::Value(
                                                  static_cast<double>(row * (col + 1)))));
  }
  (void)wb.engine.flush_changes_recalculating_all();
  model::ChartObject object = chart_over({fmt::format("Data!$B$1:$B${}", kRows)});
  // chart_over sets only the values, so the categories are added before the object is moved into
  // the workbook.
  object.chart.categories = model::RefData{fmt::format("Data!$A$1:$A${}", kRows), std::nullopt};
  (void)model::add_chart(wb, 0, std::move(object));
  for (auto _ : state) {
    auto data = query_chart_data(wb, 0, 1);
    // The order of the tests matters: the first series may be read only once the result exists and
    // is known to hold one.
    if (!data || data->data.series.size() != 1 || data->data.series[0].values.size() != kRows)
      state.SkipWithError("chartData failed");
    benchmark::DoNotOptimize(data);
  }
  state.counters["points"] = kRows;
}
BENCHMARK(BM_ChartData_1_Series_1M_Points_4M_Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 sparklines in column A, each over twelve numbers of its row in B:M.
std::unique_ptr<DocumentWorkbook> sparkline_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  model::SparklineGroup group;
  for (std::uint32_t row = 0; row < kSparklines; ++row) {
    // Columns 1 to 12 are B to M, which leaves column A free for the sparklines. Row 5 holds 6 to
    // 17.
    for (std::uint32_t col = 1; col <= kSparklinePoints; ++col)
      (void)wb.set_cell_input({0, row, col}, std::to_string(row + col));
    // The sparkline's own position counts rows from 0 and its formula from 1, so the one at row 4
    // reads Sheet1!B5:M5. All of them join a single group, which is why the benchmark expects
    // exactly one group back.
    group.sparklines.push_back({row, 0, fmt::format("Sheet1!B{0}:M{0}", row + 1)});
  }
  (void)model::set_sparkline_groups(wb, 0, {std::move(group)});
  wb.take_changed_cells();
  return doc;
}

void BM_SheetSparklines_10k_Sparklines_12_Points(benchmark::State& state) {
  const auto doc = sparkline_workbook();
  for (auto _ : state) {
    auto groups = query_sheet_sparklines(doc->workbook, 0);
    if (!groups || groups->size() != 1) state.SkipWithError("sheetSparklines failed");
    benchmark::DoNotOptimize(groups);
  }
  state.counters["sparklines"] = kSparklines;
}
BENCHMARK(BM_SheetSparklines_10k_Sparklines_12_Points)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// 1,000 charts of three series and 1,000 sparkline groups on Sheet1 over "Data", none of which
// reads the cell that the edit changes.
std::unique_ptr<DocumentWorkbook> objects_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.add_sheet("Data");
  std::vector<model::ChartObject> charts;
  std::vector<model::SparklineGroup> groups;
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    std::vector<std::string> values;
    // Each chart takes three rows of its own: chart 0 reads rows 1 to 3 and chart 999 rows 2,998
    // to 3,000, in columns B to D.
    for (std::uint32_t s = 0; s < 3; ++s)
      values.push_back(fmt::format("Data!$B${0}:$D${0}", i * 3 + s + 1));
    charts.push_back(chart_over(std::move(values)));
    model::SparklineGroup group;
    // Group i has one sparkline, in column index 20, over B to M of row i + 1, so the groups read
    // no further than row 1,000.
    group.sparklines.push_back({i, 20, fmt::format("Data!B{0}:M{0}", i + 1)});
    groups.push_back(std::move(group));
  }
  (void)model::set_sheet_charts(wb, 0, std::move(charts));
  (void)model::set_sparkline_groups(wb, 0, std::move(groups));
  wb.take_changed_cells();
  return doc;
}

void BM_SetInput_1000_Charts_1000_Sparkline_Groups(benchmark::State& state) {
  Document doc(objects_workbook());
  std::uint32_t n = 0;
  for (auto _ : state) {
    // Row index 5000 in column A lies below every range that the charts and sparklines read, and
    // left of them too. The time therefore shows what their mere presence adds to an edit. The
    // rising n makes each edit a real change.
    auto applied = doc.apply(NorvaCommand{commands::SetInput{1, 5000, 0, std::to_string(++n)}});
    if (!applied) state.SkipWithError("setInput failed");
  }
  state.counters["charts"] = kObjects;
  state.counters["sparkline_groups"] = kObjects;
}
BENCHMARK(BM_SetInput_1000_Charts_1000_Sparkline_Groups)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);


using namespace commands;

constexpr std::uint32_t kSlicerRows = 1'000'000;
constexpr std::uint32_t kSlicerItems = 1'000;

// Sheet1 holds a table of 1,000,000 rows whose first column cycles through 1,000 item texts,
// with a slicer on that column.
std::unique_ptr<DocumentWorkbook> slicer_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  (void)wb.set_cell_input({0, 0, 0}, "Item");
  (void)wb.set_cell_input({0, 0, 1}, "Qty");
  (void)wb.engine.reserve_cells(0, 2 * std::size_t{kSlicerRows}, 0);
  // Row 0 has the headings, so the data run from row 1 to row 1,000,000 inclusive. Row 1,000 wraps
  // round to "Item0", and each item text fills exactly 1,000 rows.
  for (std::uint32_t row = 1; row <= kSlicerRows; ++row) {
    (void)wb.set_cell_input({0, row, 0}, fmt::format("Item{}", row % kSlicerItems));
    (void)wb.set_cell_input({0, row, 1}, std::to_string(row % 97));
  }
  // The table is added after the cells, with its heading row included, and before the slicer,
  // whose source names table 1 and its column 1.
  wb.engine.flush_changes_recalculating_all();
  (void)model::set_sheet_tables(wb, 0,
                                {model::new_table(1, "Items", 0, 0, kSlicerRows, 1, {"Item", "Qty"})});
  (void)model::add_slicer(wb, 0, model::TableSlicerSource{1, 1}, model::AbsoluteAnchor{});
  return doc;
}

// Built on the first call and kept until the program ends, so a million rows are filled only once.
// A benchmark that changes it must undo the change, or the next one starts from a different state.
DocumentWorkbook& shared_slicer_workbook() {
  static std::unique_ptr<DocumentWorkbook> doc = slicer_workbook();
  return *doc;
}

void counters(benchmark::State& state) {
  state.counters["rows"] = kSlicerRows;
  state.counters["items"] = kSlicerItems;
}

// Half the items selected through the whole apply pipeline, undone outside the timing.
void BM_SetSlicerSelection_Table_1M_Rows_1000_Items(benchmark::State& state) {
  DocumentWorkbook& doc = shared_slicer_workbook();
  std::vector<std::string> half;
  // Takes Item0, Item2 and so on: 500 of the 1,000 items, and with them half of the table's rows.
  for (std::uint32_t item = 0; item < kSlicerItems; item += 2)
    half.push_back(fmt::format("Item{}", item));
  // The name is not given to add_slicer above, so this text and the one in the listing benchmark
  // depend on the name that add_slicer gives a slicer on the column "Item".
  const NorvaCommand select{SetSlicerSelection{"Slicer_Item", half}};
  for (auto _ : state) {
    auto done = apply_command(doc, select, CommandOrigin::Request);
    state.PauseTiming();
    // The inverse is needed to put the selection back, so a result without one ends the run too.
    // SkipWithError does not leave the loop by itself, hence the break ahead of the line that
    // reads the inverse.
    if (!done || !done->inverse) {
      state.SkipWithError("selection failed");
      break;
    }
    (void)apply_command(doc, *done->inverse, CommandOrigin::History);
    // By now the inverse has been applied, so every timed selection starts from the same state.
    state.ResumeTiming();
  }
  counters(state);
}
BENCHMARK(BM_SetSlicerSelection_Table_1M_Rows_1000_Items)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SlicerItems_Table_1M_Rows_1000_Items(benchmark::State& state) {
  const model::Workbook& wb = shared_slicer_workbook().workbook;
  for (auto _ : state) {
    auto items = model::slicer_items(wb, "Slicer_Item");
    // A million rows must come down to one entry per distinct text, so any other count than 1,000
    // means the listing is wrong.
    if (items.size() != kSlicerItems) state.SkipWithError("items missing");
    benchmark::DoNotOptimize(items);
  }
  counters(state);
}
BENCHMARK(BM_SlicerItems_Table_1M_Rows_1000_Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::core
