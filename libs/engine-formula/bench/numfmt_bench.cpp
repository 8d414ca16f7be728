// format_number over 1,000,000 values cycling through 20 common codes, once compiling each code
// afresh on every call (as the cell display and TEXT do) and once with the codes compiled ahead.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include "norva/engine_formula/numfmt.hpp"

namespace {

using namespace norva::formula;

constexpr std::size_t kValueCount = 1'000'000;

constexpr std::array<std::string_view, 20> kCodes = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "0%",
    "0.00%",
    "0.00E+00",
    "# ?/?",
    "# ?\?/?\?",
    "m/d/yyyy",
    "d-mmm-yy",
    "mmm-yy",
    "h:mm",
    "h:mm:ss",
    "h:mm AM/PM",
    "m/d/yyyy h:mm",
    "[h]:mm:ss",
    "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "#,##0 ;[Red](#,##0)",
};

// Dates and times get serials from 1990 to 2040; other codes a spread of signed magnitudes.
const std::vector<double>& values() {
  static const std::vector<double> cached = [] {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> serials(32874, 51135);
    std::uniform_real_distribution<double> exponents(-3, 7);
    std::vector<double> out(kValueCount);
    for (std::size_t i = 0; i < kValueCount; ++i) {
      const std::size_t code = i % kCodes.size();
      const bool dated = code >= 10 && code <= 17;
      out[i] = dated ? serials(random)
                     : std::pow(10.0, exponents(random)) * (random() % 4 == 0 ? -1 : 1);
    }
    return out;
  }();
  return cached;
}

// Formats every value with the code of its position and counts the characters produced.
template <typename Format>
void format_all(benchmark::State& state, Format format) {
  const auto& xs = values();
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const auto result = format(xs[i], i % kCodes.size());
      total += result ? result->text.size() : 0;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * xs.size()));
}

void BM_FormatNumberCompiledAfresh(benchmark::State& state) {
  format_all(state, [](double x, std::size_t code) { return format_number(x, kCodes[code]); });
}
BENCHMARK(BM_FormatNumberCompiledAfresh)->Unit(benchmark::kMillisecond);

void BM_FormatNumberCompiledReused(benchmark::State& state) {
  std::vector<CompiledCode> compiled;
  for (std::string_view code : kCodes)
    compiled.push_back(compile_code(code));
  format_all(state, [&](double x, std::size_t code) { return format_number(x, compiled[code]); });
}
BENCHMARK(BM_FormatNumberCompiledReused)->Unit(benchmark::kMillisecond);

}  // namespace
