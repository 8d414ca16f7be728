#include <benchmark/benchmark.h>

#include <string>

#include "window_sheet.hpp"

namespace norva::core {
namespace {

void line_edit_round_trip(benchmark::State& state, const std::string& csv, const char* command) {
  for (auto _ : state)
    bench::report_round_trip(state, bench::command_round_trip(csv, command));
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
