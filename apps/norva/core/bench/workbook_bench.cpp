// Request round trips on a priced list of 100,000 rows: id, quantity, price, name, the line
// amount =B*C and a running total down column F. Editing B2 changes 100,000 cells, all in its
// reply; inserting a row changes no value, so its reply lists no cells.
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include <string>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kRows = 100'000;

std::unique_ptr<DocumentWorkbook> priced_list() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    const std::uint32_t line = row + 1;
    (void)wb.set_cell_input({0, row, 0}, std::to_string(line));
    (void)wb.set_cell_input({0, row, 1}, std::to_string(line % 97 + 1));
    (void)wb.set_cell_input({0, row, 2}, fmt::format("{}.{:02}", line % 500 + 1, line % 100));
    (void)wb.set_cell_input({0, row, 3}, fmt::format("item {}", line));
    (void)wb.set_cell_input({0, row, 4}, fmt::format("=B{0}*C{0}", line));
    (void)wb.set_cell_input({0, row, 5}, row == 0 ? std::string("=E1")
                                                  : fmt::format("=F{}+E{}", line - 1, line));
  }
  wb.take_changed_cells();
  return doc;
}

std::string apply(std::string_view command) {
  return fmt::format(R"({{"type":"apply","command":{}}})", command);
}

const std::string kUndo = R"({"type":"undo"})";

void check_reply(benchmark::State& state, const std::string& reply) {
  if (!reply.starts_with(R"({"ok")")) state.SkipWithError(reply.substr(0, 200).c_str());
}

void BM_PricedList_EditB2_100k_Changed(benchmark::State& state) {
  Document doc(priced_list());
  const std::string edits[] = {apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"})"),
                               apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"8"})")};
  std::size_t turn = 0, bytes = 0;
  for (auto _ : state) {
    const std::string reply = write_reply_json(doc, edits[turn++ & 1]);
    bytes = reply.size();
    check_reply(state, reply);
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PricedList_EditB2_100k_Changed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PricedList_UndoEditB2_100k_Changed(benchmark::State& state) {
  Document doc(priced_list());
  const std::string edit = apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"})");
  for (auto _ : state) {
    state.PauseTiming();
    check_reply(state, write_reply_json(doc, edit));
    state.ResumeTiming();
    check_reply(state, write_reply_json(doc, kUndo));
  }
}
BENCHMARK(BM_PricedList_UndoEditB2_100k_Changed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PricedList_InsertRowAt2(benchmark::State& state) {
  Document doc(priced_list());
  const std::string insert = apply(R"({"type":"insertRows","sheet":0,"at":1,"count":1})");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string reply = write_reply_json(doc, insert);
    bytes = reply.size();
    check_reply(state, reply);
    state.PauseTiming();
    check_reply(state, write_reply_json(doc, kUndo));
    state.ResumeTiming();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PricedList_InsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_UndoInsertRowAt2(benchmark::State& state) {
  Document doc(priced_list());
  const std::string insert = apply(R"({"type":"insertRows","sheet":0,"at":1,"count":1})");
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    check_reply(state, write_reply_json(doc, insert));
    state.ResumeTiming();
    const std::string reply = write_reply_json(doc, kUndo);
    bytes = reply.size();
    check_reply(state, reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PricedList_UndoInsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::core
