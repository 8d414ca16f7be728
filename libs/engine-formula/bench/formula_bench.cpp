/*
 * Measures how fast formulas are parsed and printed over a corpus of one million generated texts.
 * The corpus is built once, on first use, and both benchmarks read it without changing it. The
 * parse benchmark times parse_formula on each text in turn. The print benchmark parses a batch
 * with the clock stopped, then times append_formula_text over the resulting trees. Both report
 * formulas per second over all iterations.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"

namespace norva::formula {
namespace {

constexpr std::size_t kFormulaCount = 1'000'000;

// Formulas of the shapes workbooks hold: arithmetic over cells, ranges in aggregates, nested
// conditionals and lookups, strings, sheet-qualified, 3-D and structured references.
class FormulaCorpus {
 public:
  FormulaCorpus() {
    // The fixed seed makes runs comparable, though the distributions may draw other numbers under
    // another standard library.
    std::mt19937 rng(42);
    text_.reserve(kFormulaCount * 48);
    for (std::size_t i = 0; i < kFormulaCount; ++i) {
      const std::size_t start = text_.size();
      // The shapes take turns, so formula 14 gets shape 2. As 1,000,000 leaves 4 when divided by
      // 12, shapes 0 to 3 occur once more than the others.
      write(rng, i % 12);
      spans_.emplace_back(start, text_.size() - start);
    }
  }

  // The view points into text_, so it lasts as long as the corpus; i must be below kFormulaCount.
  std::string_view formula(std::size_t i) const {
    return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
  }
  std::size_t bytes() const { return text_.size(); }

 private:
  void cell(std::mt19937& rng) {
    const int col = std::uniform_int_distribution<int>(0, 40)(rng);
    text_ += column_letters(static_cast<std::uint32_t>(col));
    text_ += std::to_string(std::uniform_int_distribution<int>(1, 5000)(rng));
  }
  // The corners are drawn independently, so the second may lie above or to the left of the first.
  void range(std::mt19937& rng) {
    cell(rng);
    text_ += ':';
    cell(rng);
  }
  // The comma operators run strictly left to right, which keeps both the appended text and the
  // random draws in order.
  void write(std::mt19937& rng, std::size_t shape) {
    text_ += '=';
    switch (shape) {
      case 0:
        cell(rng), text_ += '+', cell(rng), text_ += "*2";
        break;
      case 1:
        text_ += "SUM(", range(rng), text_ += ')';
        break;
      case 2:
        text_ += "IF(", cell(rng), text_ += ">0,", cell(rng), text_ += "/", cell(rng),
            text_ += ",\"n/a\")";
        break;
      case 3:
        text_ += "VLOOKUP(", cell(rng), text_ += ",'Price List'!$A$2:$D$500,3,FALSE)";
        break;
      case 4:
        text_ += "Sales[@Qty]*Sales[@[Unit Price]]";
        break;
      case 5:
        text_ += "SUM(Jan:Dec!", cell(rng), text_ += ")";
        break;
      case 6:
        text_ += "ROUND(AVERAGE(", range(rng), text_ += ")/COUNT(C:C),2)";
        break;
      case 7:
        text_ += "Sheet2!", cell(rng), text_ += "-Sheet2!", cell(rng);
        break;
      case 8:
        text_ += "IFERROR(INDEX(Data!$B:$B,MATCH(", cell(rng),
            text_ += ",Data!$A:$A,0)),\"\")&\" units\"";
        break;
      case 9:
        text_ += "SUMIFS(Sales[Amount],Sales[Region],", cell(rng), text_ += ",Sales[Year],2024)";
        break;
      case 10:
        text_ += "(", cell(rng), text_ += "+", cell(rng), text_ += ")*(1+$B$1)^-", cell(rng);
        break;
      default:
        text_ += "AND(", cell(rng), text_ += ">=DATE(2024,1,1),", cell(rng),
            text_ += "<>\"closed\",NOT(ISBLANK(", cell(rng), text_ += ")))";
        break;
    }
  }

  std::string text_;
  // Offset and length of each formula. These stay valid when text_ outgrows its reserve and moves,
  // as views taken while building would not.
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

const FormulaCorpus& corpus() {
  static const FormulaCorpus instance;
  return instance;
}

void BM_ParseFormulas(benchmark::State& state) {
  const FormulaCorpus& formulas = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFormulaCount; ++i) {
      auto parsed = parse_formula(formulas.formula(i));
      benchmark::DoNotOptimize(parsed);
    }
  }
  // kIsRate divides by the elapsed time of the whole run, so the count must cover all iterations.
  state.counters["formulas_per_second"] = benchmark::Counter(
      static_cast<double>(kFormulaCount * state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(formulas.bytes() * state.iterations()));
}
BENCHMARK(BM_ParseFormulas)->Unit(benchmark::kMillisecond);

// Trees are parsed in batches outside the timing, so that 1,000,000 trees need not be held.
void BM_PrintFormulas(benchmark::State& state) {
  const FormulaCorpus& formulas = corpus();
  // Must divide kFormulaCount evenly, here into 50 batches, because the inner loop always reads a
  // full batch.
  constexpr std::size_t kBatch = 20'000;
  std::vector<Expr> trees;
  trees.reserve(kBatch);
  std::string out;
  for (auto _ : state) {
    for (std::size_t first = 0; first < kFormulaCount; first += kBatch) {
      // Clearing the previous batch is kept out of the timing too, since it destroys 20,000 trees.
      state.PauseTiming();
      trees.clear();
      for (std::size_t i = first; i < first + kBatch; ++i) {
        // The dereference relies on every corpus shape being one the parser accepts.
        trees.push_back(*parse_formula(formulas.formula(i)));
      }
      state.ResumeTiming();
      for (const Expr& tree : trees) {
        out.clear();
        append_formula_text(out, tree);
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  state.counters["formulas_per_second"] = benchmark::Counter(
      static_cast<double>(kFormulaCount * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintFormulas)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::formula
