// Conditional formats and validations over large sheets: the blocks a page asks for one after
// another, rule ranges after a sort, and the search for invalid cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <random>
#include <string>

#include "norva/model_sheet/cf_eval.hpp"
#include "norva/model_sheet/rule_ranges.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

constexpr std::uint32_t kRows = 1'000'000;

// The range runs to the last row of the grid, past the rows that hold data, as a rule set on a
// whole column does.
CfRule on_column_a(CfKind kind) {
  CfRule rule;
  rule.ranges = {{0, 0, kLastRow, 0}};
  rule.kind = std::move(kind);
  DxfStyle bold;
  bold.bold = true;
  rule.dxf = bold;
  return rule;
}

// Column A holds 1,000,000 numbers under seven rules on A:A.
Workbook& rule_sheet() {
  // Built on first use and then shared by the three benchmarks that call it, so the fill stays out
  // of their timed loops. Edits made by one of them remain in the book for whichever runs next.
  static std::unique_ptr<Workbook> book = [] {
    auto wb = std::make_unique<Workbook>();
    wb->begin_change_tracking();
    // A fixed seed gives the same column in every run. A million draws from 100,000 values repeat
    // each about ten times, so the duplicate rule matches nearly everywhere.
    std::mt19937 random(5);
    for (std::uint32_t row = 0; row < kRows; ++row)
      (void)wb->set_cell_input({0, row, 0}, std::to_string(random() % 100'000));
    wb->take_changed_cells();
    cf::ColorScale scale{{{{CfValue::Type::Min, {}}, Rgb{255, 0, 0}},
                          {{CfValue::Type::Percentile, "50"}, Rgb{255, 255, 0}},
                          {{CfValue::Type::Max, {}}, Rgb{0, 255, 0}}}};
    cf::DataBar bar;
    bar.color = Rgb{0, 0, 255};
    cf::IconSet icons;
    icons.thresholds = {{CfValue::Type::Percent, "0"},
                        {CfValue::Type::Percent, "33"},
                        {CfValue::Type::Percent, "67"}};
    (void)add_cf_rules(
        *wb, 0,
        {on_column_a(cf::Top10{10, false, false}), on_column_a(cf::DuplicateValues{}),
         on_column_a(scale), on_column_a(bar), on_column_a(icons),
         on_column_a(cf::CellIs{CfOperator::GreaterThan, {"50000"}}),
         on_column_a(cf::Expression{"MOD(A1,7)=0"})});
    return wb;
  }();
  return *book;
}

// Both ends are inclusive, which makes a block of 64 rows by 32 columns.
constexpr CellRect block_at(std::uint32_t row) {
  return {row, 0, row + 63, 31};
}

void BM_CfFirstBlock_1MNumbers_7Rules(benchmark::State& state) {
  Workbook& book = rule_sheet();
  std::uint64_t revision = 0;
  for (auto _ : state) {
    // A new cache in every iteration keeps results of the previous one from being reused, so the
    // whole-column work is part of the time.
    CfStatsCache cache;
    cache.at_revision(++revision);
    benchmark::DoNotOptimize(evaluate_cf_rules(book, 0, block_at(0), &cache));
  }
}
BENCHMARK(BM_CfFirstBlock_1MNumbers_7Rules)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CfFurtherBlock_SameRevision(benchmark::State& state) {
  Workbook& book = rule_sheet();
  CfStatsCache cache;
  // The revision is set once and the cache filled by block 0 before timing starts, so the loop
  // measures blocks that find it already warm.
  cache.at_revision(1);
  (void)evaluate_cf_rules(book, 0, block_at(0), &cache);
  std::uint32_t row = 0;
  for (auto _ : state) {
    // Steps to the next block and wraps before the data ends. The modulus 999,936 is 64 times
    // 15,624, so the start returns to exactly 0 and the last block ends at row 999,935.
    row = (row + 64) % (kRows - 64);
    benchmark::DoNotOptimize(evaluate_cf_rules(book, 0, block_at(row), &cache));
  }
}
BENCHMARK(BM_CfFurtherBlock_SameRevision)->Unit(benchmark::kMicrosecond);

void BM_CfBlockAfterOneCellEdit(benchmark::State& state) {
  Workbook& book = rule_sheet();
  CfStatsCache cache;
  std::uint64_t revision = 100;
  cache.at_revision(revision);
  (void)evaluate_cf_rules(book, 0, block_at(0), &cache);
  std::uint32_t value = 0;
  for (auto _ : state) {
    // The edit itself is kept out of the time. It changes A11, which lies in the evaluated block,
    // and the growing value makes every edit a real change.
    state.PauseTiming();
    (void)book.set_cell_input({0, 10, 0}, std::to_string(++value));
    state.ResumeTiming();
    // The cache must hear of the new revision before the rules are evaluated, or it would still
    // stand at the state before the edit.
    cache.at_revision(++revision);
    benchmark::DoNotOptimize(evaluate_cf_rules(book, 0, block_at(0), &cache));
  }
}
BENCHMARK(BM_CfBlockAfterOneCellEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A rule on every second row of B over 100,000 rows, and a sort that moves every row.
void BM_PermuteCfRanges_100kRowsSorted(benchmark::State& state) {
  CfRule rule;
  for (std::uint32_t row = 0; row < 100'000; row += 2)
    rule.ranges.push_back({row, 1, row, 1});
  rule.kind = cf::Expression{"B1>0"};
  std::vector<std::uint32_t> order(100'000);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  std::vector<LineMove> moves;
  for (std::uint32_t row = 0; row < order.size(); ++row) {
    // Rows that the shuffle left in place get no move.
    if (order[row] != row) moves.push_back({row, order[row]});
  }
  for (auto _ : state) {
    state.PauseTiming();
    // permute_cf_ranges changes the rules in place, so each iteration needs a fresh copy;
    // otherwise it would sort ranges already moved. Copying 50,000 ranges happens while the timer
    // is paused.
    std::vector<CfRule> rules{rule};
    state.ResumeTiming();
    permute_cf_ranges(rules, false, 0, 3, moves);
    benchmark::DoNotOptimize(rules);
  }
  state.counters["ranges"] = static_cast<double>(rule.ranges.size());
}
BENCHMARK(BM_PermuteCfRanges_100kRowsSorted)->Unit(benchmark::kMillisecond);

void BM_NormalizeRuleRanges_100kCells(benchmark::State& state) {
  std::vector<CellRect> cells;
  std::mt19937 random(2);
  for (std::uint32_t i = 0; i < 100'000; ++i) {
    // 100,000 draws over 800,000 positions arrive unsorted and with some repeats, so the input has
    // both neighbours to join and duplicates to drop.
    const std::uint32_t row = random() % 200'000, col = random() % 4;
    cells.push_back({row, col, row, col});
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(normalize_rule_ranges(cells));
}
BENCHMARK(BM_NormalizeRuleRanges_100kCells)->Unit(benchmark::kMillisecond);

// Every thousandth row holds "other", which the list does not allow, so 1,000 of the million cells
// are invalid and they are spread evenly down the column.
void BM_InvalidCells_WholeColumnList_1MRows(benchmark::State& state) {
  Workbook book;
  book.begin_change_tracking();
  for (std::uint32_t row = 0; row < kRows; ++row)
    (void)book.set_cell_input({0, row, 0}, row % 1000 == 0 ? "other" : "yes");
  book.take_changed_cells();
  DataValidation rule;
  rule.ranges = {{0, 0, kLastRow, 0}};
  rule.kind = ListValidation{LiteralListSource{{"yes", "no", "maybe"}}};
  (void)insert_validation(book, 0, rule);
  for (auto _ : state)
    benchmark::DoNotOptimize(invalid_cells(book, 0, 255));
}
BENCHMARK(BM_InvalidCells_WholeColumnList_1MRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace norva::model
