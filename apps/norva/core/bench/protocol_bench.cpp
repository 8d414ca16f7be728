// The request round trip of an edit: reading the apply request of one typed input, and writing
// the reply envelope of an edit that changed N cells.
#include <benchmark/benchmark.h>

#include <string>

#include "norva/core/dispatch.hpp"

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

}  // namespace
