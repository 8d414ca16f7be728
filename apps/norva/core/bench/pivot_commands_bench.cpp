/*
 * Times creating, undoing, refreshing, updating and grouping pivot tables, typing beside them,
 * reading their source and recommending them, on generated sheets of three to four million cells.
 * Each benchmark builds its own document before its timed loop: source_document fills sheet 0 with
 * the records and adds a second sheet, index 1, where the pivots go. An undo or edit that only
 * prepares a measurement runs with the timer paused. The refresh, update and group commands
 * address the pivot as id 1, so the create command has to run first on the same document.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/core/pivots.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::core {
namespace {

using namespace commands;

// A header row and 799,999 records by 5 columns: the 4,000,000 cells a source may hold. Region
// has 1,000 values, Product 10 under every Region, Month 20; then Amount and Qty.
constexpr std::uint32_t kRecords = 799'999;

// The values follow from the record number alone, so every run measures the same data. Record
// 12,345 gives Region 345, Product 2, Month 1, Amount 418 and Qty 9. The 1,000 x 10 x 20
// combinations of the three text fields come round once in 200,000 records.
formula::Value source_value(std::uint32_t r, std::uint32_t c) {
  switch (c) {
    case 0:
      return formula::Value::text("Region " + std::to_string(r % 1000u));
    case 1:
      return formula::Value::text("Product " + std::to_string(r / 1000u % 10u));
    case 2:
      return formula::Value::text("Month " + std::to_string(r / 10'000u % 20u));
    // From r = 542,363 on the product wraps past 32 bits, which is well defined for unsigned
    // numbers; the remainder still keeps amounts between 0 and 2501.5 in steps of 0.25.
    case 3:
      return formula::Value(static_cast<double>(r * 7919u % 10'007u) / 4);
    default:
      return formula::Value(static_cast<double>(1 + r % 13u));
  }
}

// The source's columns are these of the five above, in order.
std::unique_ptr<Document> source_document(std::uint32_t records = kRecords,
                                          std::vector<std::uint32_t> columns = {0, 1, 2, 3, 4}) {
  auto doc = std::make_unique<Document>();
  model::Workbook& wb = doc->workbook();
  (void)wb.add_sheet("Report");
  (void)wb.engine.reserve_cells(0, std::size_t{records + 1} * columns.size(), 0);
  // The cells are written straight to the engine between this call and the flush below, not
  // through commands, with one recalculation after the last of them.
  wb.engine.open_change_log();
  const char* headers[] = {"Region", "Product", "Month", "Amount", "Qty"};
  // Entries of `columns` must be 0 to 4, as they index `headers`. The position in `columns`
  // becomes the sheet column, so {0, 2, 3} puts Month in column 1.
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    (void)wb.engine.set_cell({0, 0, c},
                             formula::CellContent::literal(formula::Value(headers[columns[c]])));
  }
  for (std::uint32_t r = 0; r < records; ++r) {
    for (std::uint32_t c = 0; c < columns.size(); ++c) {
      (void)wb.engine.set_cell({0, r + 1, c},
                               formula::CellContent::literal(source_value(r, columns[c])));
    }
  }
  (void)wb.engine.flush_changes_recalculating_all();
  return doc;
}

model::AxisField axis(std::uint32_t field) {
  model::AxisField out;
  out.field = field;
  return out;
}

// Region and Product on the rows, Month on the columns, the sum of Amount, at (row, col).
NorvaCommand create_at(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
  CreatePivot create;
  create.source.sheet = 0;
  // The rectangle's ends are inclusive: rows 0 to 799,999 are the header and the records, 800,000
  // rows by 5 columns.
  create.source.rect = {0, 0, kRecords, 4};
  create.target = {model::PivotTarget::Kind::cell, sheet, row, col};
  model::DataField amount;
  amount.field = 3;
  // Field numbers count columns within the source rectangle, not the pivot's own fields.
  create.fields = {{axis(0), axis(1)}, {axis(2)}, {amount}, {}};
  return NorvaCommand{std::move(create)};
}

// SkipWithError marks the run as failed but does not leave the caller, so the rest of the
// iteration still runs after a failure.
void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

void BM_CreatePivot_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  for (auto _ : state) {
    must(doc->apply(create_at(1, 0, 0)).has_value(), state, "createPivot failed");
    // Without the undo the next iteration would create its pivot on top of this one.
    state.PauseTiming();
    (void)doc->undo();
    state.ResumeTiming();
  }
  state.counters["cells"] = 5.0 * (kRecords + 1);
}
BENCHMARK(BM_CreatePivot_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UndoCreatePivot_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  for (auto _ : state) {
    state.PauseTiming();
    (void)doc->apply(create_at(1, 0, 0));
    state.ResumeTiming();
    must(doc->undo().has_value(), state, "undo failed");
  }
}
BENCHMARK(BM_UndoCreatePivot_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RefreshPivotAfterOneEdit_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  (void)doc->apply(create_at(1, 0, 0));
  // The counter makes each edit a new value, so the source differs from the last refresh every
  // time.
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)doc->apply(NorvaCommand{SetInput{0, 5, 3, std::to_string(++n)}});
    state.ResumeTiming();
    must(doc->apply(NorvaCommand{RefreshPivot{1}}).has_value(), state, "refresh failed");
  }
}
BENCHMARK(BM_RefreshPivotAfterOneEdit_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UpdatePivotMovingAField_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  (void)doc->apply(create_at(1, 0, 0));
  bool swapped = false;
  for (auto _ : state) {
    UpdatePivot update;
    update.id = 1;
    // The order flips on each pass, Product first and then Region first, so every update is a real
    // change and no undo is needed between them.
    swapped = !swapped;
    update.patch.rows = swapped ? std::vector{axis(1), axis(0)} : std::vector{axis(0), axis(1)};
    must(doc->apply(NorvaCommand{std::move(update)}).has_value(), state, "update failed");
  }
}
BENCHMARK(BM_UpdatePivotMovingAField_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GroupAmountInto100Ranges_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  (void)doc->apply(create_at(1, 0, 0));
  for (auto _ : state) {
    GroupPivotField group;
    group.id = 1;
    group.field = 3;
    // 0 to 2500 in steps of 25 makes the 100 ranges; the few amounts above 2500, up to 2501.5, lie
    // past the end.
    group.group = model::NumberGroupSpec{0.0, 2500.0, 25.0};
    must(doc->apply(NorvaCommand{std::move(group)}).has_value(), state, "group failed");
    state.PauseTiming();
    (void)doc->undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GroupAmountInto100Ranges_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

// Five tables of the source on Report; one typed value outside them all, or inside the source.
void BM_SetInputBesideFivePivots(benchmark::State& state) {
  auto doc = source_document();
  // The tables start at columns 0, 30, 60, 90 and 120, a step that leaves room for the 20 months.
  // The cell typed outside them is at column 200.
  for (std::uint32_t t = 0; t < 5; ++t)
    (void)doc->apply(create_at(1, 0, t * 30));
  const bool in_source = state.range(0) != 0;
  std::uint32_t n = 0;
  for (auto _ : state) {
    // Row 7, column 3 of sheet 0 is the Amount of record 6, since the header takes row 0.
    SetInput input = in_source ? SetInput{0, 7, 3, std::to_string(++n)}
                               : SetInput{1, 0, 200, std::to_string(++n)};
    must(doc->apply(NorvaCommand{std::move(input)}).has_value(), state, "setInput failed");
  }
}
BENCHMARK(BM_SetInputBesideFivePivots)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

// 1,000,000 records of Region, Month and Amount: Region on the rows, Month on the columns, the
// sum of Amount; 21,000 cells of output.
constexpr std::uint32_t kMillion = 1'000'000;

// Here the fields are renumbered: 0 is Region, 1 is Month and 2 is Amount, which the create and
// edit commands over this document rely on.
std::unique_ptr<Document> million_document() { return source_document(kMillion, {0, 2, 3}); }

NorvaCommand create_over_million() {
  CreatePivot create;
  create.source.sheet = 0;
  create.source.rect = {0, 0, kMillion, 2};
  create.target = {model::PivotTarget::Kind::cell, 1, 0, 0};
  model::DataField amount;
  amount.field = 2;
  create.fields = {{axis(0)}, {axis(1)}, {amount}, {}};
  return NorvaCommand{std::move(create)};
}

void BM_CreatePivot_1Mrows_3Mcells(benchmark::State& state) {
  auto doc = million_document();
  for (auto _ : state) {
    must(doc->apply(create_over_million()).has_value(), state, "createPivot failed");
    state.PauseTiming();
    (void)doc->undo();
    state.ResumeTiming();
  }
  state.counters["records"] = kMillion;
}
BENCHMARK(BM_CreatePivot_1Mrows_3Mcells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of a create or refresh that reads the source: its split against the whole.
void BM_ReadPivotSource_1Mrows_3Mcells(benchmark::State& state) {
  auto doc = million_document();
  // The source is found by sheet name here, so this relies on a new document's first sheet being
  // called Sheet1.
  const model::PivotSource source =
      model::make_pivot_source_range("Sheet1", 0, 0, kMillion, 2);
  for (auto _ : state) {
    auto data = model::pivot_cache_from_source(doc->workbook(), source);
    // The header row is no record, so the 1,000,001 source rows must give exactly 1,000,000. The
    // test of `data` comes first because a failed read has no records to count.
    must(data && data->records.size() == kMillion, state, "reading the source failed");
    benchmark::DoNotOptimize(data);
  }
  state.counters["records"] = kMillion;
}
BENCHMARK(BM_ReadPivotSource_1Mrows_3Mcells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshPivotAfterOneEdit_1Mrows_3Mcells(benchmark::State& state) {
  auto doc = million_document();
  (void)doc->apply(create_over_million());
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)doc->apply(NorvaCommand{SetInput{0, 5, 2, std::to_string(++n)}});
    state.ResumeTiming();
    must(doc->apply(NorvaCommand{RefreshPivot{1}}).has_value(), state, "refresh failed");
  }
  state.counters["records"] = kMillion;
}
BENCHMARK(BM_RefreshPivotAfterOneEdit_1Mrows_3Mcells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecommendPivots_4Mcells(benchmark::State& state) {
  auto doc = source_document();
  model::PivotSourceSpec source;
  source.rect = {0, 0, kRecords, 4};
  std::size_t proposals = 0;
  for (auto _ : state) {
    auto found = query_recommend_pivots(doc->workbook(), source);
    must(found.has_value(), state, "recommendPivots failed");
    // The check is still needed after `must`, which does not stop the iteration when the query
    // fails.
    if (found) proposals = found->size();
  }
  state.counters["proposals"] = static_cast<double>(proposals);
}
BENCHMARK(BM_RecommendPivots_4Mcells)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace norva::core
