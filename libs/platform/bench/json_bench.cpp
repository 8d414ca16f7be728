// JSON read and write throughput on a generated 50 MB document of cell-like records, next to
// Boost.JSON's own parse and serialize of the same text.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "norva/platform/json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace {

namespace json = norva::platform::json;

constexpr std::size_t kDocumentBytes = 50 * 1000 * 1000;

// Built on the first call and then shared by the benchmarks, so they all work on the same text.
// Callers that need it outside the timed loop must fetch it before the loop starts, or the first
// one would also time the generation.
const std::string& document_text() {
  static const std::string text = [] {
    std::string out;
    // The loop below stops only once the size has passed the limit, so the last record and the
    // closing bracket land beyond it. The extra room keeps them from forcing a reallocation of 50
    // MB.
    out.reserve(kDocumentBytes + 4096);
    json::Writer writer(out);
    // The seed is fixed, so the draws repeat from run to run. Adding, removing or reordering a
    // draw below changes all the records after it.
    std::mt19937_64 rng(7);
    static constexpr std::string_view kInputs[] = {
        "=SUM(A1:B7)", "Quarterly total", "caf\xc3\xa9 \"quoted\"", "line\nbreak", "12.5%", ""};
    writer.begin_array();
    for (std::uint32_t row = 0; out.size() < kDocumentBytes; ++row) {
      writer.begin_object();
      writer.member("row", row);
      writer.member("col", static_cast<std::uint32_t>(rng() % 16384));
      writer.member("input", kInputs[rng() % std::size(kInputs)]);
      writer.member("value", std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
      writer.member("style", static_cast<std::uint32_t>(rng() % 40));
      // True for about one record in eight, when the three lowest bits are all zero.
      writer.member("spilled", (rng() & 7) == 0);
      writer.key("spill");
      writer.begin_array();
      writer.value(row);
      writer.value(static_cast<std::uint32_t>(rng() % 100));
      writer.end_array();
      writer.member("note", std::optional<std::string_view>{});
      writer.end_object();
    }
    writer.end_array();
    return out;
  }();
  return text;
}

void BM_JsonRead(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // The document is destroyed at the end of each pass, so the time covers releasing it as well
    // as parsing. The Boost.JSON loop is laid out alike to keep the two comparable.
    auto document = json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_BoostJsonParse(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto value = boost::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);

struct Cell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  double value = 0;
  std::uint32_t style = 0;
  bool spilled = false;
  std::pair<std::uint32_t, std::uint32_t> spill;
  std::optional<std::string> note;
};
// Binds the member names that document_text writes to the fields of Cell. A name changed on one
// side only would make a required member go missing, and the benchmark would then time a failed
// read.
constexpr json::Struct kCell{"struct Cell",
                             json::required("row", &Cell::row),
                             json::required("col", &Cell::col),
                             json::required("input", &Cell::input),
                             json::required("value", &Cell::value),
                             json::defaulted("style", &Cell::style),
                             json::defaulted("spilled", &Cell::spilled),
                             json::required("spill", &Cell::spill),
                             json::optional("note", &Cell::note)};

// Text to typed records: the parse and the field readers together.
void BM_JsonReadRecords(benchmark::State& state) {
  const std::string& text = document_text();
  auto read_cells = [](const json::Value& root) -> json::Result<std::vector<Cell>> {
    std::vector<Cell> cells;
    // One slot per record up front, so the time holds no regrowth of the vector.
    cells.reserve(root.items().size());
    for (const json::Value& item : root.items()) {
      auto cell = kCell.read(item);
      // The first record that fails ends the read, and the cells gathered so far are dropped.
      if (!cell) return std::unexpected(std::move(cell.error()));
      cells.push_back(std::move(*cell));
    }
    return cells;
  };
  for (auto _ : state) {
    auto cells = json::read_text(text, read_cells);
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadRecords)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
  auto document = json::parse(document_text());
  std::string out;
  for (auto _ : state) {
    // Clearing between passes keeps the text to one document, and in practice keeps the capacity,
    // so passes after the first write into memory already allocated. The size read after the loop
    // is therefore that of a single pass.
    out.clear();
    json::Writer writer(out);
    writer.value_tree(document->root());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_BoostJsonSerialize(benchmark::State& state) {
  auto value = boost::json::parse(document_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new string is made on each pass, so its allocation is part of the time, unlike in
    // BM_JsonWrite, which reuses one buffer. The size is copied out because the string ends with
    // the pass.
    std::string out = boost::json::serialize(value);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BoostJsonSerialize)->Unit(benchmark::kMillisecond);

}  // namespace
