// Request round trips on a priced list of 100,000 rows: id, quantity, price, name, the line
// amount =B*C and a running total down column F. Editing B2 changes 100,000 cells, all in its
// reply (1,000,000 at 1,000,000 rows), editing the last row three; inserting a row changes no
// value, so its reply lists no cells, also at 1,000,000 rows. Loading and saving the snapshot text
// are measured whole and in their steps, at 100,000 and 1,000,000 rows.
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include <map>
#include <string>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/request.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {
namespace {

// The size used by the benchmarks that neither take an argument nor name 1M.
constexpr std::uint32_t kRows = 100'000;

std::unique_ptr<DocumentWorkbook> priced_list(std::uint32_t rows = kRows) {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  for (std::uint32_t row = 0; row < rows; ++row) {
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

// Wraps a command in an apply request. The command must already be JSON text, as it is put in
// without escaping; doubled braces in the format string stand for single ones.
std::string apply(std::string_view command) {
  return fmt::format(R"({{"type":"apply","command":{}}})", command);
}

const std::string kUndo = R"({"type":"undo"})";

// Marks the run as failed, with the head of the reply as the message, unless the reply begins with
// "ok". It does not leave the caller's loop.
void check_reply(benchmark::State& state, const std::string& reply) {
  if (!reply.starts_with(R"({"ok")")) state.SkipWithError(reply.substr(0, 200).c_str());
}

void edit_b2(benchmark::State& state, std::uint32_t rows) {
  Document doc(priced_list(rows));
  const std::string edits[] = {apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"})"),
                               apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"8"})")};
  std::size_t turn = 0, bytes = 0;
  for (auto _ : state) {
    // Takes 7 and 8 in turn, both different from the 3 the list starts with. Sending the same
    // input twice would leave the second edit with nothing to change.
    const std::string reply = write_reply_json(doc, edits[turn++ & 1]);
    bytes = reply.size();
    check_reply(state, reply);
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_PricedList_EditB2_100k_Changed(benchmark::State& state) { edit_b2(state, kRows); }
BENCHMARK(BM_PricedList_EditB2_100k_Changed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PricedList_1M_EditB2(benchmark::State& state) { edit_b2(state, 1'000'000); }
BENCHMARK(BM_PricedList_1M_EditB2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last row's quantity: its amount and running total change, nothing else.
void BM_PricedList_EditLastRow(benchmark::State& state) {
  Document doc(priced_list());
  const std::string edits[] = {
      apply(fmt::format(R"({{"type":"setInput","sheet":0,"row":{},"col":1,"input":"7"}})",
                        kRows - 1)),
      apply(fmt::format(R"({{"type":"setInput","sheet":0,"row":{},"col":1,"input":"8"}})",
                        kRows - 1))};
  std::size_t turn = 0;
  for (auto _ : state)
    check_reply(state, write_reply_json(doc, edits[turn++ & 1]));
}
// The number of passes is left to the library here, as no work is done off the clock.
BENCHMARK(BM_PricedList_EditLastRow)->Unit(benchmark::kMicrosecond);

void BM_PricedList_UndoEditB2_100k_Changed(benchmark::State& state) {
  Document doc(priced_list());
  const std::string edit = apply(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"})");
  for (auto _ : state) {
    // The edit is made off the clock and only its undo is timed. Each undo brings back the 3 in
    // B2, so the same input changes the cell again on every pass.
    state.PauseTiming();
    check_reply(state, write_reply_json(doc, edit));
    state.ResumeTiming();
    check_reply(state, write_reply_json(doc, kUndo));
  }
}
BENCHMARK(BM_PricedList_UndoEditB2_100k_Changed)->Unit(benchmark::kMillisecond)->Iterations(5);

void insert_row_at_2(benchmark::State& state, std::uint32_t rows) {
  Document doc(priced_list(rows));
  const std::string insert = apply(R"({"type":"insertRows","sheet":0,"at":1,"count":1})");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string reply = write_reply_json(doc, insert);
    bytes = reply.size();
    check_reply(state, reply);
    // Taken out again off the clock, so that the list does not grow from pass to pass.
    state.PauseTiming();
    check_reply(state, write_reply_json(doc, kUndo));
    state.ResumeTiming();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The counterpart of insert_row_at_2: the insertion is paused and the undo timed, with the size of
// the undo's reply as the counter.
void undo_insert_row_at_2(benchmark::State& state, std::uint32_t rows) {
  Document doc(priced_list(rows));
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

void BM_PricedList_InsertRowAt2(benchmark::State& state) {
  insert_row_at_2(state, kRows);
}
BENCHMARK(BM_PricedList_InsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_UndoInsertRowAt2(benchmark::State& state) {
  undo_insert_row_at_2(state, kRows);
}
BENCHMARK(BM_PricedList_UndoInsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_1M_InsertRowAt2(benchmark::State& state) {
  insert_row_at_2(state, 1'000'000);
}
BENCHMARK(BM_PricedList_1M_InsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PricedList_1M_UndoInsertRowAt2(benchmark::State& state) {
  undo_insert_row_at_2(state, 1'000'000);
}
BENCHMARK(BM_PricedList_1M_UndoInsertRowAt2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The snapshot text of a priced list of state.range(0) rows, made once per size.
const std::string& priced_snapshot_text(std::int64_t rows) {
  // Benchmarks hold on to references into this map. That works because std::map does not move its
  // elements when another size is added.
  static std::map<std::int64_t, std::string> texts;
  // The entry is added empty and filled only when it is new, so the costly building of a list
  // happens once for each size.
  auto [at, fresh] = texts.try_emplace(rows);
  if (fresh) {
    at->second = model::workbook_snapshot_to_json(
        model::workbook_to_snapshot(priced_list(static_cast<std::uint32_t>(rows))->workbook));
  }
  return at->second;
}

// Puts the snapshot into a load request as a JSON string. No quotes are written here:
// append_string adds them along with the escapes.
std::string load_request(std::int64_t rows) {
  std::string request = R"({"type":"loadSnapshotJson","json":)";
  platform::json::append_string(request, priced_snapshot_text(rows));
  request.push_back('}');
  return request;
}

void BM_PricedList_LoadSnapshotJson(benchmark::State& state) {
  const std::string request = load_request(state.range(0));
  for (auto _ : state) {
    // A new document on each pass, so that a load never replaces an earlier one. Its destruction
    // at the end of the pass is part of the time.
    Document doc;
    check_reply(state, write_reply_json(doc, request));
  }
  state.counters["request_MB"] = static_cast<double>(request.size()) / 1e6;
}
// Each Arg registers a run of its own, which reads its number of rows from state.range(0).
BENCHMARK(BM_PricedList_LoadSnapshotJson)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The steps of a load: the request line, the snapshot text inside it, the workbook built from it.
void BM_PricedList_Load_ReadRequest(benchmark::State& state) {
  // The same request as the whole load uses, built before the loop. Only reading it is timed,
  // without a document to carry it out.
  const std::string request = load_request(state.range(0));
  for (auto _ : state) {
    auto read = request_from_json(request);
    if (!read) state.SkipWithError("the request was refused");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_PricedList_Load_ReadRequest)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_Load_ReadSnapshotText(benchmark::State& state) {
  // The plain snapshot text, without the escaping it has inside a request.
  const std::string& text = priced_snapshot_text(state.range(0));
  for (auto _ : state) {
    auto read = model::read_workbook_snapshot_text(text);
    if (!read) state.SkipWithError("the snapshot was refused");
    benchmark::DoNotOptimize(read);
  }
  state.counters["snapshot_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PricedList_Load_ReadSnapshotText)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_Load_BuildWorkbook(benchmark::State& state) {
  const std::string& text = priced_snapshot_text(state.range(0));
  for (auto _ : state) {
    // Building the workbook consumes the records, which are moved in, so each pass has to read the
    // text again; the pause keeps that reading out of the time.
    state.PauseTiming();
    auto read = model::read_workbook_snapshot_text(text);
    state.ResumeTiming();
    auto built = model::workbook_from_snapshot(std::move(*read));
    if (!built) state.SkipWithError("the workbook was refused");
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_PricedList_Load_BuildWorkbook)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times a save from request to reply, the whole of the three steps measured one by one below. One
// document serves all passes.
void BM_PricedList_SaveSnapshotJson(benchmark::State& state) {
  Document doc(priced_list(static_cast<std::uint32_t>(state.range(0))));
  const std::string save = R"({"type":"saveSnapshotJson"})";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string reply = write_reply_json(doc, save);
    bytes = reply.size();
    check_reply(state, reply);
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PricedList_SaveSnapshotJson)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The steps of a save: the snapshot records, then their text.
void BM_PricedList_Save_ToSnapshot(benchmark::State& state) {
  // Built before the loop, so that filling the list is not measured. Each pass makes a new set of
  // records and drops it again, both within the time.
  auto doc = priced_list(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(model::workbook_to_snapshot(doc->workbook));
}
BENCHMARK(BM_PricedList_Save_ToSnapshot)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PricedList_Save_SnapshotText(benchmark::State& state) {
  // The workbook is a temporary that is gone after this statement, so the snapshot has to own all
  // it holds.
  const model::WorkbookSnapshot snapshot =
      model::workbook_to_snapshot(priced_list(static_cast<std::uint32_t>(state.range(0)))->workbook);
  for (auto _ : state)
    benchmark::DoNotOptimize(model::workbook_snapshot_to_json(snapshot));
}
BENCHMARK(BM_PricedList_Save_SnapshotText)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last step: the snapshot text escaped into the reply.
void BM_PricedList_Save_EscapeIntoReply(benchmark::State& state) {
  const std::string& text = priced_snapshot_text(state.range(0));
  for (auto _ : state) {
    // Each pass starts from a short string, so growing it to the full size is part of the time.
    // The closing braces are left off, as the text is only measured and not read back.
    std::string reply = R"({"ok":{"type":"snapshotJson","json":)";
    platform::json::append_string(reply, text);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["snapshot_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PricedList_Save_EscapeIntoReply)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace norva::core
