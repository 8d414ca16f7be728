// The General display of 1,000,000 numbers as a patch shows them: the cell's text and whether
// it fits its column of the default width, narrowed when it does not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "norva/model_sheet/display.hpp"

namespace norva::model {
namespace {

constexpr std::size_t kValueCount = 1'000'000;
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kDefaultFontSize = 11.0;

// Half a spread of signed magnitudes, half the products and running totals of a priced list.
std::vector<double> display_values() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> exponents(-3, 9);
  std::vector<double> out;
  out.reserve(kValueCount);
  double total = 0;
  for (std::size_t i = 0; out.size() < kValueCount; ++i) {
    out.push_back(std::pow(10.0, exponents(random)) * (random() % 4 == 0 ? -1 : 1));
    const double product = static_cast<double>(i % 97 + 1) * (1.25 + static_cast<double>(i % 13) * 0.1);
    total += product;
    out.push_back(i % 2 ? product : total);
  }
  return out;
}

void BM_GeneralDisplay_1M_Numbers(benchmark::State& state) {
  const std::vector<double> values = display_values();
  std::size_t narrowed = 0;
  for (auto _ : state) {
    std::size_t characters = 0;
    narrowed = 0;
    for (const double x : values) {
      const FormattedValue formatted = format_cell_value(formula::Value(x), nullptr);
      const FittedText fitted =
          fit_display_text(formatted, x, kDefaultColumnWidth, kDefaultFontSize);
      characters += fitted.text().size();
      narrowed += fitted.narrowed;
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
  state.counters["numbers"] = static_cast<double>(values.size());
  state.counters["narrowed"] = static_cast<double>(narrowed);
}
BENCHMARK(BM_GeneralDisplay_1M_Numbers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::model
