#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/platform/process_memory.hpp"
#include "window_sheet.hpp"

namespace norva::core {
namespace {

// A line edit of the window's sheet of 1,000,000 rows by 10 columns, request text to reply text
// with the page holding the first block, and its undo, each followed by the block the page loads
// again; each is reported apart, with the reply's size. The allocator is set as the program sets
// it: what a request leaves free is given back before its reply, at a cost that grows with the
// free blocks the request left.
void line_edit_round_trip(benchmark::State& state, const std::string& csv, const char* command) {
  using Millis = std::chrono::duration<double, std::milli>;
  platform::keep_freed_memory();
  Document doc;
  {
    // Opened as the window opens it, by the request, which leaves the heap as the program has it.
    std::string open = R"({"type":"openText","name":"big.csv",)"
                       R"("options":{"split":{"kind":"delimited","comma":true}},"text":")";
    for (char c : csv) {
      if (c == '\n') open += "\\n";
      else open += c;
    }
    open += "\"}";
    if (!write_reply_json(doc, open).starts_with(R"({"ok")")) {
      state.SkipWithError("openText failed");
      return;
    }
  }
  const std::string block = R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":63,"c1":31})";
  if (!write_reply_json(doc, block).starts_with(R"({"ok")")) {
    state.SkipWithError("the snapshot request failed");
    return;
  }
  const std::string apply = std::string(R"({"type":"apply","command":)") + command + "}";
  const auto timed = [&](const std::string& request, const char* ms, const char* kb) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = write_reply_json(doc, request);
    state.counters[ms] = Millis(std::chrono::steady_clock::now() - start).count();
    state.counters[kb] = static_cast<double>(reply.size()) / 1024;
    if (!reply.starts_with(R"({"ok")")) state.SkipWithError(reply.substr(0, 200).c_str());
  };
  for (auto _ : state) {
    timed(apply, "apply_ms", "apply_reply_KB");
    timed(block, "block_after_apply_ms", "block_KB");
    timed(R"({"type":"undo"})", "undo_ms", "undo_reply_KB");
    timed(block, "block_after_undo_ms", "block_KB");
  }
  state.counters["cells"] = 1e7;
}

void styled_line_edit(benchmark::State& state, const char* command) {
  line_edit_round_trip(state, bench::window_sheet_csv(), command);
}

void plain_line_edit(benchmark::State& state, const char* command) {
  line_edit_round_trip(state, bench::plain_window_sheet_csv(), command);
}

// Each line edit of the window's 1,000,000 × 10 sheet with its undo, and the sorts that move its
// rows, on the sheet whose dates, prices and percentages carry their own styles and on its plain
// twin.
#define NORVA_LINE_EDIT(name, command)                                                  \
  BENCHMARK_CAPTURE(styled_line_edit, name, command)                                  \
      ->Unit(benchmark::kMillisecond)->Iterations(1);                                 \
  BENCHMARK_CAPTURE(plain_line_edit, name, command)                                   \
      ->Unit(benchmark::kMillisecond)->Iterations(1)
NORVA_LINE_EDIT(DeleteCol_Undo_1000000x10, R"({"type":"deleteCols","sheet":0,"at":1,"count":1})");
NORVA_LINE_EDIT(InsertCol_Undo_1000000x10, R"({"type":"insertCols","sheet":0,"at":1,"count":1})");
NORVA_LINE_EDIT(DeleteRow_Top_Undo_1000000x10, R"({"type":"deleteRows","sheet":0,"at":1,"count":1})");
NORVA_LINE_EDIT(InsertRow_Top_Undo_1000000x10, R"({"type":"insertRows","sheet":0,"at":1,"count":1})");
// The rows' order changes under their own styles: a sort by the prices, and by the dates.
NORVA_LINE_EDIT(SortByPrice_Undo_1000000x10,
                R"({"type":"sortSheetByColumn","sheet":0,"row":1,"col":4,"ascending":true})");
NORVA_LINE_EDIT(SortByDateDown_Undo_1000000x10,
                R"({"type":"sortSheetByColumn","sheet":0,"row":1,"col":5,"ascending":false})");
#undef NORVA_LINE_EDIT

}  // namespace
}  // namespace norva::core
