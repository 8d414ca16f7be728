#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "norva/bench/memory.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"

namespace norva::model {
namespace {

// A header row and 799,999 records: exactly the 4,000,000 cells a source may hold.
constexpr std::uint32_t kRecords = 799'999;

// Column c of record r: texts with 1,000, 10,000 and 20 distinct values, then two numbers.
formula::Value source_value(std::uint32_t r, std::uint32_t c) {
  switch (c) {
    case 0:
      return formula::Value::text("Customer " + std::to_string(r * 7919u % 1000u));
    case 1:
      return formula::Value::text("Product " + std::to_string(r * 104729u % 10000u));
    case 2:
      return formula::Value::text("Region " + std::to_string(r % 20u));
    case 3:
      return formula::Value(static_cast<double>(r % 977u));
    default:
      return formula::Value(static_cast<double>(r) * 0.25);
  }
}

std::unique_ptr<Workbook> source_workbook() {
  auto wb = std::make_unique<Workbook>();
  (void)wb->engine.reserve_cells(0, std::size_t{kRecords + 1} * 5, 0);
  wb->engine.open_change_log();
  const char* headers[] = {"Customer", "Product", "Region", "Qty", "Amount"};
  for (std::uint32_t c = 0; c < 5; ++c)
    (void)wb->engine.set_cell({0, 0, c}, formula::CellContent::literal(formula::Value(headers[c])));
  for (std::uint32_t r = 0; r < kRecords; ++r) {
    for (std::uint32_t c = 0; c < 5; ++c)
      (void)wb->engine.set_cell({0, r + 1, c}, formula::CellContent::literal(source_value(r, c)));
  }
  (void)wb->engine.flush_changes_recalculating_all();
  return wb;
}

const PivotSource kSource{PivotSource::Kind::range, "Sheet1", {0, 0, kRecords, 4}, {}};

PivotCache build_cache(const Workbook& wb) {
  auto data = pivot_cache_from_source(wb, kSource);
  if (!data) std::abort();
  PivotCache cache;
  cache.id = 1;
  set_pivot_cache_source(cache, kSource);
  cache.fields = std::move(data->fields);
  cache.records = std::move(data->records);
  infer_field_kinds(cache);
  return cache;
}

// A cache read from a range of 4,000,000 cells and completed: fields, kinds, shared items.
void BM_PivotCacheFromRange_800kx5(benchmark::State& state) {
  const auto wb = source_workbook();
  std::size_t records = 0, items = 0;
  for (auto _ : state) {
    PivotCache cache = build_cache(*wb);
    records = cache.records.size();
    items = 0;
    for (const CacheField& field : cache.fields)
      items += field.shared_items.size();
    benchmark::DoNotOptimize(cache);
  }
  state.counters["cells"] = 5.0 * (kRecords + 1);
  state.counters["records"] = static_cast<double>(records);
  state.counters["shared_items"] = static_cast<double>(items);
}
BENCHMARK(BM_PivotCacheFromRange_800kx5)->Unit(benchmark::kMillisecond)->Iterations(3);

// The read alone (cells to fields and records), the first part of the two above.
void BM_PivotSourceRead_800kx5(benchmark::State& state) {
  const auto wb = source_workbook();
  for (auto _ : state) {
    auto data = pivot_cache_from_source(*wb, kSource);
    benchmark::DoNotOptimize(data);
  }
  state.counters["cells"] = 5.0 * (kRecords + 1);
}
BENCHMARK(BM_PivotSourceRead_800kx5)->Unit(benchmark::kMillisecond)->Iterations(3);

// Refreshing that cache: the source read again and merged, with its field and item maps.
void BM_PivotCacheRefresh_800kx5(benchmark::State& state) {
  const auto wb = source_workbook();
  const PivotCache old = build_cache(*wb);
  std::size_t mapped = 0;
  for (auto _ : state) {
    auto data = pivot_cache_from_source(*wb, kSource);
    if (!data) {
      state.SkipWithError(data.error().message().c_str());
      break;
    }
    MergedCache merged = merge_refreshed_cache(old, old.id, kSource, std::move(data->fields),
                                               std::move(data->records));
    mapped = merged.item_maps.size();
    benchmark::DoNotOptimize(merged);
  }
  state.counters["cells"] = 5.0 * (kRecords + 1);
  state.counters["item_maps"] = static_cast<double>(mapped);
}
BENCHMARK(BM_PivotCacheRefresh_800kx5)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr std::uint32_t kMillion = 1'000'000;

CacheRecords million_records() {
  CacheRecords records;
  records.reserve(kMillion);
  std::vector<PivotItem> record(5);
  for (std::uint32_t r = 0; r < kMillion; ++r) {
    for (std::uint32_t c = 0; c < 5; ++c)
      record[c] = value_to_cache_item(source_value(r, c));
    records.push_back(record);
  }
  return records;
}

std::vector<CacheField> five_fields() {
  return {new_cache_field("Customer"), new_cache_field("Product"), new_cache_field("Region"),
          new_cache_field("Qty"), new_cache_field("Amount")};
}

// Kinds and shared items of 1,000,000 records by 5 fields, from scratch.
void BM_InferFieldKinds_1Mx5(benchmark::State& state) {
  PivotCache cache;
  cache.records = million_records();
  for (auto _ : state) {
    state.PauseTiming();
    cache.fields = five_fields();
    state.ResumeTiming();
    infer_field_kinds(cache);
    benchmark::DoNotOptimize(cache.fields);
  }
  state.counters["records"] = kMillion;
}
BENCHMARK(BM_InferFieldKinds_1Mx5)->Unit(benchmark::kMillisecond)->Iterations(3);

// The resident size of a completed 1,000,000 x 5 cache.
void BM_PivotCacheResident_1Mx5(benchmark::State& state) {
  double resident = 0;
  for (auto _ : state) {
    const double before = bench::resident_mib();
    auto cache = std::make_unique<PivotCache>();
    cache->fields = five_fields();
    cache->records = million_records();
    infer_field_kinds(*cache);
    resident = bench::resident_mib() - before;
    benchmark::DoNotOptimize(cache);
  }
  state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_PivotCacheResident_1Mx5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The render benchmark's cache, as loaded from a file: Region (1,000 items), Product (10 under
// every Region), Month (20), Amount and Qty; five records per (Region, Product, Month).
PivotCache render_cache() {
  PivotCache cache;
  cache.id = 1;
  cache.fields = {new_cache_field("Region"), new_cache_field("Product"), new_cache_field("Month"),
                  new_cache_field("Amount"), new_cache_field("Qty")};
  cache.records.reserve(kMillion);
  std::vector<PivotItem> record(5);
  for (std::uint32_t r = 0; r < kMillion; ++r) {
    record[0] = PivotItem::of_text("Region " + std::to_string(r % 1000u));
    record[1] = PivotItem::of_text("Product " + std::to_string(r / 1000u % 10u));
    record[2] = PivotItem::of_text("Month " + std::to_string(r / 10'000u % 20u));
    record[3] = PivotItem::of_number(static_cast<double>(r * 7919u % 10'007u) / 4);
    record[4] = PivotItem::of_number(static_cast<double>(1 + r % 13u));
    cache.records.push_back(record);
  }
  infer_field_kinds(cache);
  return cache;
}

enum class Variant { plain, show_as, calculated };

PivotTable render_table(PivotCache& cache, Variant variant) {
  PivotTable table = new_pivot_table(1, "PivotTable1", cache.id, 0, 0);
  AxisField region, product, month;
  region.field = 0;
  product.field = 1;
  month.field = 2;
  table.rows = {region, product};
  table.cols = {month};
  DataField sum_amount, average_amount, sum_qty;
  sum_amount.field = 3;
  average_amount.field = 3;
  average_amount.func = AggFunc::average;
  sum_qty.field = 4;
  if (variant == Variant::show_as) {
    sum_amount.show_as = {ShowAsMode::rank, 1, {}};
    sum_qty.show_as = {ShowAsMode::running_total, 0, {}};
  }
  table.values = {sum_amount, average_amount, sum_qty};
  if (variant == Variant::calculated) {
    if (cache.fields.size() == 5) {
      CacheField ratio = new_cache_field("Ratio");
      ratio.formula = "Amount/Qty";
      cache.fields.push_back(std::move(ratio));
      infer_field_kinds(cache);
    }
    DataField ratio;
    ratio.field = 5;
    table.values.push_back(ratio);
  }
  return table;
}

void render_benchmark(benchmark::State& state, Variant variant) {
  PivotCache cache = render_cache();
  const PivotTable table = render_table(cache, variant);
  std::size_t cells = 0;
  double extra = 0;
  for (auto _ : state) {
    const double before = bench::resident_mib();
    auto output = render_pivot(table, cache);
    if (!output) {
      state.SkipWithError(output.error().message().c_str());
      break;
    }
    extra = std::max(extra, bench::resident_mib() - before);
    cells = output->cells.size();
    benchmark::DoNotOptimize(output);
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["records"] = kMillion;
  state.counters["extra_resident_MiB"] = extra;
}

// 1,000,000 records into about 11,000 x 63 body cells: compact, subtotals and grand totals.
void BM_RenderPivot_1M(benchmark::State& state) {
  render_benchmark(state, Variant::plain);
}
BENCHMARK(BM_RenderPivot_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with Amount ranked within Product and Qty as a running total over Region.
void BM_RenderPivotRankRunning_1M(benchmark::State& state) {
  render_benchmark(state, Variant::show_as);
}
BENCHMARK(BM_RenderPivotRankRunning_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with a calculated field Amount/Qty as a fourth data field.
void BM_RenderPivotCalculated_1M(benchmark::State& state) {
  render_benchmark(state, Variant::calculated);
}
BENCHMARK(BM_RenderPivotCalculated_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<Workbook> render_workbook() {
  auto wb = std::make_unique<Workbook>();
  PivotCache cache = render_cache();
  PivotTable table = render_table(cache, Variant::plain);
  table.location = {0, 0, 0, 0};
  wb->pivot_caches.push_back(std::move(cache));
  (*wb->sheet_model_mut(0))->pivots.push_back(std::move(table));
  return wb;
}

// Render, write about 700,000 cells with their styles, hand over the areas and recalculate;
// every round after the first rewrites the table over its own previous output.
void BM_RebuildPivotCache_1M(benchmark::State& state) {
  auto wb = render_workbook();
  std::size_t cells = 0;
  for (auto _ : state) {
    auto outcome = rebuild_pivot_cache(*wb, {{0, 1}});
    if (!outcome) {
      state.SkipWithError(outcome.error().message().c_str());
      break;
    }
    cells = wb->sheet_model(0).pivot_outputs.at(1).cells.size();
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_RebuildPivotCache_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 GETPIVOTDATA formulas over the written table, recalculated.
void BM_GetPivotDataRecalc_10k(benchmark::State& state) {
  auto wb = render_workbook();
  if (!rebuild_pivot_cache(*wb, {{0, 1}})) std::abort();
  const SheetId sheet = *wb->add_sheet("Lookups");
  // Entered under one change log: the formulas are volatile, so each entry alone would
  // recalculate all the earlier ones.
  wb->engine.open_change_log();
  for (std::uint32_t k = 0; k < 10'000; ++k) {
    const std::string formula = "=GETPIVOTDATA(\"Sum of Amount\",Sheet1!$A$1,\"Region\",\"Region " +
                                std::to_string(k % 1000) + "\",\"Product\",\"Product " +
                                std::to_string(k / 1000 % 10) + "\")";
    if (!wb->engine.set_cell_from_text({sheet, k, 0}, formula)) std::abort();
  }
  (void)wb->engine.flush_changes();
  for (auto _ : state) {
    auto outcome = wb->recalculate_all();
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["formulas"] = 10'000;
}
BENCHMARK(BM_GetPivotDataRecalc_10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::model
