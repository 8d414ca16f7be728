#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "norva/model_sheet/sheet_edits.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/workbook.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::model {
namespace {

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// applyStyle over 2,048 x 2,048 cells (4,194,304, the largest range edit) of a fresh sheet,
// half of whose columns carry a column style.
void BM_ApplyStyle_2048x2048(benchmark::State& state) {
  CellStyle bold;
  bold.font.bold = true;
  CellStyle fill;
  fill.fill = SolidFill{Rgb{200, 220, 240}};
  std::size_t changed = 0, map_bytes = 0, styles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SheetModel model;
    StyleTable table;
    StyleId column_style = table.intern_style(fill);
    for (std::uint32_t c = 0; c < 2048; c += 2)
      model.put_col_info(c, ColInfo{.style = column_style});
    state.ResumeTiming();
    changed = overlay_style_on_range(model, table, 0, {0, 0, 2047, 2047}, bold).size();
    map_bytes = model.cell_styles().memory_bytes();
    styles = table.size();
  }
  state.counters["cells"] = 2048.0 * 2048.0;
  state.counters["changed"] = static_cast<double>(changed);
  state.counters["styles"] = static_cast<double>(styles);
  state.counters["style_map_MiB"] = static_cast<double>(map_bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ApplyStyle_2048x2048)->Unit(benchmark::kMillisecond)->Iterations(3);

// One row inserted at the top of a sheet model holding 1,000,000 styled cells, 10,000 merges,
// 50,000 row heights and page breaks: the model's share of the edit.
void BM_InsertRowAtTop_1MCells(benchmark::State& state) {
  SheetModel base;
  for (std::uint32_t r = 0; r < 10'000; ++r) {
    for (std::uint32_t c = 0; c < 100; ++c)
      base.set_style_id(r, c, 1 + (r + c) % 7);
  }
  for (std::uint32_t i = 0; i < 10'000; ++i)
    base.merges.push_back({i * 3, 200, i * 3 + 1, 201});
  for (std::uint32_t r = 0; r < 100'000; r += 2)
    base.put_row_info(r, RowInfo{.height = 18.0});
  for (std::uint32_t r = 1; r < 10'000; r += 50)
    base.row_breaks.push_back(r);
  for (auto _ : state) {
    state.PauseTiming();
    SheetModel model = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(shift_sheet_lines(model, {EditKind::InsertRows, 0, 1}));
  }
  state.counters["cells"] = 1'000'000;
  state.counters["merges"] = 10'000;
}
BENCHMARK(BM_InsertRowAtTop_1MCells)->Unit(benchmark::kMillisecond)->Iterations(5);

// One row inserted at the top of a workbook sheet with 1,000,000 cells (numbers and formulas
// reading the row above), every cell styled, and 10,000 merges: engine and model together.
void BM_WorkbookInsertRowAtTop_1MCells(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workbook wb;
    CellStyle bold;
    bold.font.bold = true;
    wb.begin_change_tracking();
    for (std::uint32_t r = 0; r < 10'000; ++r) {
      for (std::uint32_t c = 0; c < 100; ++c) {
        (void)wb.set_cell_input({0, r, c}, c % 10 == 0 && r > 0 ? "=A1+1" : "1");
      }
    }
    (void)wb.take_changed_cells();
    (void)wb.apply_style_to_range(0, {0, 0, 9'999, 99}, bold);
    std::vector<MergeRect> merges;
    for (std::uint32_t i = 0; i < 10'000; ++i)
      merges.push_back({i * 3, 200, i * 3 + 1, 201});
    (void)wb.set_merges(0, merges);
    state.ResumeTiming();
    benchmark::DoNotOptimize(wb.insert_rows(0, 0, 1));
  }
  state.counters["cells"] = 1'000'000;
}
BENCHMARK(BM_WorkbookInsertRowAtTop_1MCells)->Unit(benchmark::kMillisecond)->Iterations(2);

// One row inserted at the top of a sheet holding 10,000 conditional-format rules with two
// formulas each and 1,000 charts of four series, with as many rules on a second sheet that name
// the first: every rule formula and chart reference follows the edit.
void BM_InsertRowAtTop_10kRulesAnd1kCharts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workbook wb;
    (void)wb.add_sheet("Other");
    for (SheetId sheet : {0u, 1u}) {
      SheetModel& model = **wb.sheet_model_mut(sheet);
      for (std::uint32_t i = 0; i < 10'000; ++i) {
        CfRule rule;
        rule.id = i + 1;
        rule.priority = i + 1;
        rule.ranges = {{i * 2, 0, i * 2 + 1, 3}};
        rule.formulas = {"Sheet1!A" + std::to_string(i * 2 + 1) + ">$B$1", "COUNTIF(A:A,A1)>1"};
        model.cf_rules.push_back(std::move(rule));
      }
    }
    SheetModel& first = **wb.sheet_model_mut(0);
    for (std::uint32_t i = 0; i < 1'000; ++i) {
      ChartObject chart;
      chart.id = i + 1;
      for (int s = 0; s < 4; ++s) {
        Series& series = chart.chart.series.emplace_back();
        series.values = RefData{"Sheet1!$B$2:$B$500", std::nullopt};
        series.categories = RefData{"Sheet1!$A$2:$A$500", std::nullopt};
      }
      first.charts.push_back(std::move(chart));
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(wb.insert_rows(0, 0, 1));
  }
  state.counters["rules"] = 20'000;
  state.counters["chart_refs"] = 8'000;
}
BENCHMARK(BM_InsertRowAtTop_10kRulesAnd1kCharts)->Unit(benchmark::kMillisecond)->Iterations(3);

// row_top_px over a sheet with N custom row heights; the cost per call grows with log N.
void BM_RowTopPx(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  SheetModel model;
  for (std::uint32_t i = 0; i < count; ++i) {
    model.put_row_info(i * 7, RowInfo{.height = 10.0 + i % 30});
  }
  model.row_top_px(0);  // the prefix sums are built once, on first use
  std::uint32_t row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.row_top_px(row));
    row = (row + 7'919) % kLastRow;
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RowTopPx)->RangeMultiplier(10)->Range(100, 100'000)->Complexity(benchmark::oLogN);

}  // namespace
}  // namespace norva::model
