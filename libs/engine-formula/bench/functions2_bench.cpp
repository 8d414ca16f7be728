// Lookups, sorting, distinct rows and workday counts at the sizes users feel: 10,000 searches
// over 100,000 rows, SORT and UNIQUE over 1,000,000 rows, NETWORKDAYS over 30-year spans.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "norva/engine_formula/functions/array.hpp"
#include "norva/engine_formula/functions/datetime_functions.hpp"
#include "norva/engine_formula/functions/lookup.hpp"

namespace norva::formula {
namespace {

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kSearches = 10'000;

// Holds the even numbers 0, 2, 4 and so on, so an odd key always falls between two entries or past
// the last.
std::vector<Value> ascending_numbers(std::size_t n) {
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(static_cast<double>(i) * 2);
  return out;
}

// The texts are distinct but not in text order, as "key10" sorts before "key2", so they suit exact
// matching only.
std::vector<Value> texts(std::size_t n) {
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back("key" + std::to_string(i));
  return out;
}

// Returns kSearches positions whatever n is, possibly with repeats. n must not be zero, and the
// fixed seed gives the same positions each run.
std::vector<std::size_t> search_positions(std::size_t n) {
  std::mt19937 random(11);
  std::vector<std::size_t> out(kSearches);
  for (std::size_t& position : out)
    position = random() % n;
  return out;
}

// Each key is copied from the column itself, so a match exists and the result can be dereferenced.
// The columns passed in have no duplicates, and their texts contain no wildcard characters.
void exact_matches(benchmark::State& state, const std::vector<Value>& column) {
  std::vector<std::size_t> positions = search_positions(column.size());
  auto at = [&](std::size_t i) -> const Value& { return column[i]; };
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t position : positions) {
      LookupKey key(column[position], Wildcards::WhenPresent);
      total += *exact_scan(at, column.size(), key);
    }
    benchmark::DoNotOptimize(total);
  }
  // An item is one search, not one row scanned.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSearches));
}

void BM_ExactMatchNumbers(benchmark::State& state) {
  exact_matches(state, ascending_numbers(kRows));
}
BENCHMARK(BM_ExactMatchNumbers)->Unit(benchmark::kMillisecond);

void BM_ExactMatchTexts(benchmark::State& state) {
  exact_matches(state, texts(kRows));
}
BENCHMARK(BM_ExactMatchTexts)->Unit(benchmark::kMillisecond);

void BM_ApproximateMatch(benchmark::State& state) {
  std::vector<Value> column = ascending_numbers(kRows);
  std::vector<std::size_t> positions = search_positions(kRows);
  auto at = [&](std::size_t i) -> const Value& { return column[i]; };
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t position : positions) {
      // Position 10 gives the key 21, which lies between 20 and 22, so the entry not above it is
      // 20. Even the smallest key, 1, has 0 below it, so a result exists for every position.
      LookupKey key(Value(static_cast<double>(position) * 2 + 1));
      total += *bisect(at, column.size(), key, Bisection::NotAbove);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSearches));
}
BENCHMARK(BM_ApproximateMatch)->Unit(benchmark::kMillisecond);

void BM_XMatchNextLarger(benchmark::State& state) {
  std::vector<Value> column = ascending_numbers(kRows);
  std::vector<std::size_t> positions = search_positions(kRows);
  auto at = [&](std::size_t i) -> const Value& { return column[i]; };
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t position : positions) {
      Value key(static_cast<double>(position) * 2 + 1);
      // Position 10 gives the key 21, whose next larger entry is 22. The last position gives
      // 199,999, above the final entry 199,998, so there may be no match and value_or is needed.
      total += xmatch_search(at, column.size(), key, 1, 1).value_or(0);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSearches));
}
BENCHMARK(BM_XMatchNextLarger)->Unit(benchmark::kMillisecond);

// Lays the grid out row by row: row i has its key at values[2 * i] and its own number right after
// it. Keys are drawn from 0 to distinct - 1 and may repeat.
Grid random_rows(std::size_t rows, std::size_t distinct, bool text) {
  std::mt19937 random(5);
  Grid grid;
  grid.rows = rows;
  grid.cols = 2;
  grid.values.reserve(rows * 2);
  for (std::size_t i = 0; i < rows; ++i) {
    std::size_t key = random() % distinct;
    grid.values.push_back(text ? Value("Item " + std::to_string(key))
                               : Value(static_cast<double>(key)));
    grid.values.emplace_back(static_cast<double>(i));
  }
  return grid;
}

void sort_rows(benchmark::State& state, bool text) {
  Grid grid = random_rows(1'000'000, 1'000'000, text);
  for (auto _ : state) {
    // The key column starts at the first value, and the next row's key lies grid.cols values
    // further on.
    SortColumn key{grid.values.data(), grid.cols, false};
    std::vector<std::size_t> order = stable_line_order(grid.rows, {&key, 1});
    // Gathering the rows is timed along with the ordering, as is freeing both vectors at the end
    // of each pass.
    std::vector<Value> sorted = gather_rows(grid, order);
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid.rows));
}

void BM_SortMillionNumberRows(benchmark::State& state) {
  sort_rows(state, false);
}
BENCHMARK(BM_SortMillionNumberRows)->Unit(benchmark::kMillisecond);
void BM_SortMillionTextRows(benchmark::State& state) {
  sort_rows(state, true);
}
BENCHMARK(BM_SortMillionTextRows)->Unit(benchmark::kMillisecond);

void BM_UniqueMillionRows(benchmark::State& state) {
  Grid column = random_rows(1'000'000, 100'000, true);
  Grid keys{{}, column.rows, 1};
  // Only the key column is taken over, because the row numbers in the second column would make
  // every row distinct. With 100,000 possible keys, each occurs about ten times.
  for (std::size_t i = 0; i < column.rows; ++i)
    keys.values.push_back(column.values[i * 2]);
  for (auto _ : state) {
    std::vector<DistinctLine> lines = distinct_rows(keys);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.rows));
}
BENCHMARK(BM_UniqueMillionRows)->Unit(benchmark::kMillisecond);

void BM_NetworkdaysThirtyYears(benchmark::State& state) {
  // Thirty day numbers in ascending order, 365 apart, the first one equal to the first start day.
  std::vector<std::int64_t> holidays;
  for (std::int64_t year = 0; year < 30; ++year)
    holidays.push_back(32874 + year * 365);
  for (auto _ : state) {
    std::int64_t total = 0;
    // Each start day opens a span ending 10,950 days later. The first span covers all 30 holidays;
    // a start 1,000 days on has already passed three of them, so the holidays that count vary
    // between calls.
    for (std::int64_t start = 32874; start < 32874 + 10'000; ++start)
      total += count_workdays(start, start + 30 * 365, kDefaultWeekend, holidays);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10'000));
}
BENCHMARK(BM_NetworkdaysThirtyYears)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::formula
