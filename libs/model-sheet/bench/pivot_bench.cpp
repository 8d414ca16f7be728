#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::model {
namespace {

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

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
    const double before = resident_mib();
    auto cache = std::make_unique<PivotCache>();
    cache->fields = five_fields();
    cache->records = million_records();
    infer_field_kinds(*cache);
    resident = resident_mib() - before;
    benchmark::DoNotOptimize(cache);
  }
  state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_PivotCacheResident_1Mx5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace norva::model
