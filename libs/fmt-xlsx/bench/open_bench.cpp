// Opening a workbook of 100,000 rows by 6 columns, 200,000 of the cells formulas: the whole read
// and its split into inflating the package, inflating the sheet part in pieces, tokenizing it,
// parsing the formula texts, and recalculating; what the whole read takes beyond those is
// entering the cells and linking the dependency graph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/zip.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "large_sheet.hpp"

namespace norva::xlsx {
namespace {

using bench_data::fixture;
using bench_data::Fixture;
using bench_data::kRows;

void counters(benchmark::State& state) {
  state.counters["rows"] = kRows;
  state.counters["cells"] = kRows * 6.0;
  state.counters["formulas"] = kRows * 2.0;
  state.counters["xml_mib"] = static_cast<double>(fixture().sheet.size()) / (1024.0 * 1024.0);
}

// Peak growth is measured on the first read, before other reads have grown the heap; the workbook
// kept after it is what the model holds.
void BM_Open_Whole(benchmark::State& state) {
  const Fixture& f = fixture();
  const double before = bench::peak_resident_mib();
  const double resident = bench::resident_mib();
  double peak = 0, kept = 0;
  for (auto _ : state) {
    auto read = read_workbook(f.file);
    if (!read) state.SkipWithError(read.error().message().c_str());
    if (peak == 0) {
      peak = bench::peak_resident_mib() - before;
      kept = bench::resident_mib() - resident;
    }
    benchmark::DoNotOptimize(read);
    // Freeing the workbook is the next document's cost, not this open's.
    state.PauseTiming();
    read = std::unexpected(ooxml::ReadError::io(""));
    state.ResumeTiming();
  }
  counters(state);
  state.counters["peak_rss_growth_mib"] = peak;
  state.counters["workbook_mib"] = kept;
  state.counters["zip_mib"] = static_cast<double>(f.file.size()) / (1024.0 * 1024.0);
}

void BM_Open_Inflate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ooxml::open_package(fixture().file));
  counters(state);
}

// The sheet part alone inflated in pieces, as the sheet reader takes it.
void BM_Open_InflateSheet(benchmark::State& state) {
  auto entries = ooxml::read_zip_directory(fixture().file);
  const auto sheet = std::ranges::find(*entries, std::string("xl/worksheets/sheet1.xml"), &ooxml::ZipEntrySource::name);
  std::string piece(256 * 1024, '\0');
  for (auto _ : state) {
    ooxml::ZipEntryReader reader(*sheet);
    std::size_t total = 0;
    while (true) {
      auto got = reader.read(piece);
      if (!got || *got == 0) break;
      total += *got;
    }
    benchmark::DoNotOptimize(total);
  }
  counters(state);
}

// The sheet part's events as the sheet reader takes them, from bytes already inflated.
void BM_Open_Tokenize(benchmark::State& state) {
  const double before = bench::peak_resident_mib();
  for (auto _ : state) {
    std::string_view rest = fixture().sheet;
    ooxml::XmlStreamReader reader(
        [&rest](std::span<char> out) -> std::expected<std::size_t, ooxml::PackageError> {
          const std::size_t count = std::min(out.size(), rest.size());
          std::copy_n(rest.data(), count, out.data());
          rest.remove_prefix(count);
          return count;
        },
        "sheet1.xml");
    std::size_t events = 0;
    while (true) {
      auto event = reader.next();
      if (!event || event->kind == ooxml::XmlEventKind::Eof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  counters(state);
  state.counters["peak_rss_growth_mib"] = bench::peak_resident_mib() - before;
}

// The formula texts of the sheet part (its formulas need no unescaping), "=" put in front as the
// reader does.
const std::vector<std::string>& formula_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const std::string& xml = fixture().sheet;
    for (std::size_t at = xml.find("<f>"); at != std::string::npos; at = xml.find("<f>", at)) {
      at += 3;
      const std::size_t end = xml.find("</f>", at);
      out.push_back("=" + xml.substr(at, end - at));
    }
    return out;
  }();
  return texts;
}

void BM_Open_ParseFormulas(benchmark::State& state) {
  const std::vector<std::string>& texts = formula_texts();
  platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::optional<formula::Expr>> trees(texts.size());
    pool.run(texts.size(), [&](std::size_t index) {
      if (auto parsed = formula::parse_formula(texts[index])) trees[index] = std::move(*parsed);
    });
    benchmark::DoNotOptimize(trees);
    // Freeing the trees is timed apart: a load frees those of the copies it shares a tree for.
    state.PauseTiming();
    trees = {};
    state.ResumeTiming();
  }
  counters(state);
  state.counters["parsed"] = static_cast<double>(texts.size());
}

void BM_Open_Recalculate(benchmark::State& state) {
  auto read = read_workbook(fixture().file);
  for (auto _ : state) benchmark::DoNotOptimize(read->workbook->recalculate_all());
  counters(state);
}

BENCHMARK(BM_Open_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_InflateSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_ParseFormulas)->Arg(1)->ArgName("threads")->Arg(
    static_cast<std::int64_t>(platform::WorkerPool::default_thread_count()))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Whole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open_Recalculate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::xlsx
