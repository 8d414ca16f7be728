// A pivot cache of 1,000,000 records by 6 fields (texts of 1,000, 10 and 20 distinct items, three
// numbers kept inline) under one table of 2 row fields, 1 column field and 3 data fields: saving,
// opening (reading and rendering) and the open's peak memory against the inflated records part,
// with the splits of the two roads.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/xlsx/pivot.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"

namespace norva::xlsx {
namespace {

constexpr std::uint32_t kRecords = 1'000'000;

// Fills the cache directly instead of refreshing it from cells: no source cell is ever written to
// the sheet, so what gets saved and opened is almost wholly pivot data.
std::unique_ptr<model::Workbook> pivot_workbook() {
  auto workbook = std::make_unique<model::Workbook>();
  model::PivotCache cache;
  cache.id = 1;
  // Row 0 of the range is the header, so the last row index is kRecords, not kRecords - 1.
  model::set_pivot_cache_source(cache, model::make_pivot_source_range("Sheet1", 0, 0, kRecords, 5));
  const char* names[] = {"Customer", "Region", "Product", "Amount", "Units", "Cost"};
  const std::uint32_t distinct[] = {1000, 10, 20};
  for (std::uint32_t f = 0; f < 6; ++f) {
    model::CacheField field = model::new_cache_field(names[f]);
    // The first three fields list their distinct texts as shared items; the number fields leave
    // that list empty and their values stand in the records. distinct has three entries, so it may
    // be indexed for f < 3 alone.
    if (f < 3) {
      for (std::uint32_t i = 0; i < distinct[f]; ++i)
        field.shared_items.push_back(model::PivotItem::of_text(std::string(names[f]) + " " + std::to_string(i)));
    } else {
      field.kind = model::CacheFieldKind::number;
    }
    cache.fields.push_back(std::move(field));
  }
  cache.records.reserve(kRecords);
  std::vector<model::PivotItem> record(6);
  for (std::uint32_t r = 0; r < kRecords; ++r) {
    // Steps through the items in a scattered but repeatable order. Record 1 takes 7919 % 1000 =
    // 919, 7950 % 10 = 0 and 7981 % 20 = 1: "Customer 919", "Region 0", "Product 1". From r =
    // 542,363 the product passes 32 bits and wraps, which unsigned arithmetic allows, and the
    // remainder still keeps the index in range.
    for (std::uint32_t f = 0; f < 3; ++f) record[f] = cache.fields[f].shared_items[(r * 7919u + f * 31u) % distinct[f]];
    // The numbers are multiples of a quarter, which a double holds exactly: amounts from 0 to
    // 1248.75, units from 0 to 16, costs from 0.25 to 166.25.
    record[3] = model::PivotItem::of_number((r % 1000) * 1.25);
    record[4] = model::PivotItem::of_number(r % 17);
    record[5] = model::PivotItem::of_number((r % 333) * 0.5 + 0.25);
    cache.records.push_back(record);
  }
  model::PivotTable table = model::new_pivot_table(1, "PivotTable1", 1, 0, 8);
  // Field numbers are positions in cache.fields: customers, then regions within them, down the
  // rows, products across.
  table.rows = {model::AxisField{.field = 0}, model::AxisField{.field = 1}};
  table.cols = {model::AxisField{.field = 2}};
  table.values = {model::DataField{.field = 3}, model::DataField{.field = 4, .func = model::AggFunc::average},
                  model::DataField{.field = 5, .func = model::AggFunc::max}};
  // Moved in with push_back because a braced list would copy the cache and its million records.
  std::vector<model::PivotCache> caches;
  caches.push_back(std::move(cache));
  auto restored = model::restore_pivot_state(*workbook, std::move(caches), {{0, {table}}});
  if (!restored) std::fprintf(stderr, "%s\n", restored.error().message().c_str());
  return workbook;
}

struct Fixture {
  std::unique_ptr<model::Workbook> workbook;
  platform::Bytes file;
  // Inflated size of the records part, the yardstick for the peak memory counters.
  std::size_t records_bytes = 0;
};

// Built on the first call and shared by the benchmarks below, which all reach it before they
// measure memory, so the building is not counted as their growth.
const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    f.workbook = pivot_workbook();
    f.file = *write_workbook(*f.workbook, nullptr);
    // Opened just to measure the records part; the package is freed when the lambda returns.
    auto package = ooxml::open_package(f.file);
    f.records_bytes = ooxml::find_part(*package, "/xl/pivotCache/pivotCacheRecords1.xml")->data.size();
    return f;
  }();
  return made;
}

void counters(benchmark::State& state) {
  state.counters["records"] = kRecords;
  state.counters["records_mib"] = static_cast<double>(fixture().records_bytes) / (1024.0 * 1024.0);
  state.counters["zip_mib"] = static_cast<double>(fixture().file.size()) / (1024.0 * 1024.0);
}

void BM_Pivot_Save(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(write_workbook(*f.workbook, nullptr));
  counters(state);
}

void BM_Pivot_Save_Records(benchmark::State& state) {
  const model::Workbook& workbook = *fixture().workbook;
  // The 1 is the cache id given in pivot_workbook(), while pivot_caches[0] is a position.
  const auto tables = tables_on_cache(workbook, 1);
  for (auto _ : state) benchmark::DoNotOptimize(write_pivot_cache_records(workbook.pivot_caches[0], tables, {}));
  counters(state);
}

// Runs the work once more after the timed loop, so measuring memory adds nothing to the times. A
// growth of 300 MiB over a records part of 100 MiB gives peak_over_records = 3.
void peak_counters(benchmark::State& state, const std::function<bool()>& work) {
  const double growth = bench::peak_growth_mib(work);
  state.counters["peak_growth_mib"] = growth;
  state.counters["peak_over_records"] =
      growth / (static_cast<double>(fixture().records_bytes) / (1024.0 * 1024.0));
}

void BM_Pivot_Open(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto read = read_workbook(f.file);
    // An open that yields no rendered pivot is reported as an error, since its time would leave
    // out the rendering.
    if (!read || read->workbook->sheet_model(0).pivot_outputs.empty()) state.SkipWithError("no pivot read");
    benchmark::DoNotOptimize(read);
    state.PauseTiming();
    // Assigning an error frees the workbook while the clock is stopped.
    read = std::unexpected(ooxml::ReadError::io(""));
    state.ResumeTiming();
  }
  counters(state);
  peak_counters(state, [&] { return read_workbook(f.file).has_value(); });
}

void BM_Pivot_Open_Inflate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ooxml::open_package(fixture().file));
  counters(state);
  peak_counters(state, [] { return ooxml::open_package(fixture().file).has_value(); });
}

void BM_Pivot_Open_Render(benchmark::State& state) {
  const model::Workbook& workbook = *fixture().workbook;
  // Renders from the workbook in memory, so neither unzipping nor XML reading is in this share.
  auto render = [&] { return model::render_pivot(workbook.sheet_model(0).pivots[0], workbook.pivot_caches[0]); };
  for (auto _ : state) benchmark::DoNotOptimize(render());
  counters(state);
  peak_counters(state, [&] {
    const auto output = render();
    return output && !output->cells.empty();
  });
}

BENCHMARK(BM_Pivot_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pivot_Save_Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pivot_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pivot_Open_Inflate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pivot_Open_Render)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::xlsx
