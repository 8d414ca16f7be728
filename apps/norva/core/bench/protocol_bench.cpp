// The request round trip of an edit: reading the apply request of one typed input, writing the
// reply envelope of an edit that changed N cells, and the whole text-to-text trip through the
// document's dispatcher for a typed input and for the snapshot of one page block.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/core/dispatch.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/platform/json.hpp"

namespace {

using namespace norva::core;

void BM_ReadSetInputRequest(benchmark::State& state) {
  const std::string text =
      R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":12,"col":3,"input":"=SUM(A1:A12)*2"}})";
  for (auto _ : state) {
    auto request = request_from_json(text);
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSetInputRequest);

// The apply request of a 1,000 x 100 paste: a 3.6 MB text of 100,000 clip cells, half formulas.
const std::string& paste_request() {
  static const std::string text = [] {
    std::string out =
        R"({"type":"apply","command":{"type":"pasteRange","sheet":0,"r0":1000,"c0":0,)"
        R"("src":{"sheet":0,"r0":0,"c0":0,"r1":999,"c1":99},"cells":[)";
    for (std::uint32_t row = 0; row < 1000; ++row) {
      for (std::uint32_t col = 0; col < 100; ++col) {
        if (row != 0 || col != 0) out += ',';
        const std::string input =
            col % 2 == 0 ? std::to_string(row * 100 + col) : "=A" + std::to_string(row + 1) + "+1";
        out += R"({"dr":)" + std::to_string(row) + R"(,"dc":)" + std::to_string(col) +
               R"(,"input":")" + input + "\"}";
      }
    }
    out += R"(],"mode":"all","cut":false,"repeatRows":10,"repeatCols":1}})";
    return out;
  }();
  return text;
}

// The paste request's text to its tree alone, then on to the request: the split of its read.
void BM_ParsePasteRequestText(benchmark::State& state) {
  const std::string& text = paste_request();
  for (auto _ : state) {
    auto document = norva::platform::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePasteRequestText)->Unit(benchmark::kMillisecond);

void BM_ReadPasteRequest(benchmark::State& state) {
  const std::string& text = paste_request();
  for (auto _ : state) {
    auto request = request_from_json(text);
    if (!request) state.SkipWithError(request.error().message.c_str());
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPasteRequest)->Unit(benchmark::kMillisecond);

void BM_WritePatchReply(benchmark::State& state) {
  const auto cells = static_cast<std::uint32_t>(state.range(0));
  PatchSheetCells part{0, {}};
  for (std::uint32_t row = 0; row < cells; ++row) {
    CellDisplay cell;
    cell.row = row;
    cell.col = 1;
    cell.input = "=A" + std::to_string(row + 1) + "*2";
    cell.display = std::to_string(row * 2);
    cell.kind = CellValueKind::number;
    part.cells.push_back(std::move(cell));
  }
  ApplyReply envelope;
  envelope.revision = 7;
  envelope.patch.cells.push_back(std::move(part));
  const Outcome outcome = responses::PatchReply{std::move(envelope)};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_outcome_json(outcome);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["cells"] = cells;
}
BENCHMARK(BM_WritePatchReply)->Arg(1)->Arg(1000)->Arg(100000);

std::string set_input_request(std::uint32_t row, std::uint32_t col, std::string_view input) {
  return R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":)" + std::to_string(row) +
         R"(,"col":)" + std::to_string(col) + R"(,"input":")" + std::string(input) + R"("}})";
}

// A small sheet: a column of 20 numbers and a total that depends on them, retyped in turn.
void BM_SetInputRoundTrip(benchmark::State& state) {
  Document doc;
  for (std::uint32_t row = 0; row < 20; ++row)
    (void)write_reply_json(doc, set_input_request(row, 0, std::to_string(row)));
  (void)write_reply_json(doc, set_input_request(20, 0, "=SUM(A1:A20)"));
  const std::string requests[] = {set_input_request(4, 0, "7"), set_input_request(4, 0, "8")};
  std::size_t turn = 0;
  for (auto _ : state) {
    std::string reply = write_reply_json(doc, requests[turn++ & 1]);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SetInputRoundTrip);

// A spill of rows x 4 values typed into an empty sheet, request text to reply text: the engine,
// the patch of every piece with its display text, and the reply.
void BM_SpillSequenceRoundTrip_4_columns(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string request = set_input_request(0, 0, "=SEQUENCE(" + std::to_string(rows) + ",4)");
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    norva::bench::reset_peak_resident();
    auto doc = std::make_unique<Document>();
    state.ResumeTiming();
    std::string reply = write_reply_json(*doc, request);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["values"] = rows * 4.0;
  state.counters["peak_MB"] = norva::bench::peak_resident_mib();
  state.counters["reply_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_SpillSequenceRoundTrip_4_columns)
    ->Arg(262'144)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

const std::string kFirstBlockRequest =
    R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":63,"c1":31})";

// Times the reply to the snapshot of the page's first block; answers the reply's size.
std::size_t time_first_block_reply(benchmark::State& state, Document& doc) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = write_reply_json(doc, kFirstBlockRequest);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply);
  }
  return bytes;
}

// The page's block of 64 rows by 32 columns, every cell holding a value under a style of its
// own row band.
void BM_SnapshotReplyOfADenseStyledBlock(benchmark::State& state) {
  Document doc;
  for (std::uint32_t row = 0; row < 64; ++row) {
    for (std::uint32_t col = 0; col < 32; ++col) {
      const std::string input =
          col % 4 == 0 ? "label " + std::to_string(row) : std::to_string(row * 32 + col) + ".25";
      (void)write_reply_json(doc, set_input_request(row, col, input));
    }
  }
  for (std::uint32_t band = 0; band < 64; band += 8) {
    (void)write_reply_json(
        doc, R"({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":)" +
                 std::to_string(band) + R"(,"c0":0,"r1":)" + std::to_string(band + 3) +
                 R"(,"c1":31,"patch":{"bold":true,"numberFormat":"#,##0.00"}}})");
  }
  if (!write_reply_json(doc, kFirstBlockRequest).starts_with(R"({"ok")")) {
    state.SkipWithError("the snapshot request failed");
    return;
  }
  const std::size_t bytes = time_first_block_reply(state, doc);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SnapshotReplyOfADenseStyledBlock);

// The page's first block reply of `doc`: its time, size and the memory it takes at its peak.
void measure_block_reply(benchmark::State& state, Document& doc, std::size_t text_bytes) {
  const double peak_mib = norva::bench::peak_growth_mib(
      [&] { return write_reply_json(doc, kFirstBlockRequest).starts_with(R"({"ok")"); });
  if (peak_mib < 0) {
    state.SkipWithError("the snapshot request failed");
    return;
  }
  const std::size_t bytes = time_first_block_reply(state, doc);
  state.counters["cells"] = 64 * 32;
  state.counters["text_bytes"] = static_cast<double>(text_bytes);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["peak_growth_mib"] = peak_mib;
}

// The page's block of 64 x 32 cells that all show one 1 MiB text, as a file's shared string
// leaves it: the reply carries the text once, so its size and peak stay near one copy.
void BM_SnapshotReplyOfABlockSharingOneLongText(benchmark::State& state) {
  Document doc;
  const norva::formula::SharedText text(std::string(std::size_t{1} << 20, 'x'));
  for (std::uint32_t row = 0; row < 64; ++row) {
    for (std::uint32_t col = 0; col < 32; ++col) {
      if (!doc.workbook().set_cell_text({0, row, col}, text)) {
        state.SkipWithError("the text could not be stored");
        return;
      }
    }
  }
  measure_block_reply(state, doc, text.view().size());
}
BENCHMARK(BM_SnapshotReplyOfABlockSharingOneLongText)->Unit(benchmark::kMillisecond);

// The page's block of 64 x 32 cells that each hold another text of `range(0)` bytes: the reply
// carries what a cell shows of each, so its size and time stay the same however long the texts.
void BM_SnapshotReplyOfABlockOfDifferentLongTexts(benchmark::State& state) {
  Document doc;
  const auto length = static_cast<std::size_t>(state.range(0));
  for (std::uint32_t row = 0; row < 64; ++row) {
    for (std::uint32_t col = 0; col < 32; ++col) {
      // Texts that begin with digits are also read as typed numbers, whole.
      std::string text = "text " + std::to_string(row * 32 + col) + ' ';
      text.resize(length, 'x');
      if (!doc.workbook().set_cell_text({0, row, col}, norva::formula::SharedText(text))) {
        state.SkipWithError("the text could not be stored");
        return;
      }
    }
  }
  measure_block_reply(state, doc, length);
}
BENCHMARK(BM_SnapshotReplyOfABlockOfDifferentLongTexts)
    ->Arg(16 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
