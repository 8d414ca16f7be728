// Commands that run out of memory part way: the k-th allocation from the request on fails, for
// many k, and each time the request answers "internal" (the process lives on), history and saved
// state are as before and the next command works. The test program's allocation functions fail
// on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "failing_allocation.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/request.hpp"
#include "norva/core/xlsx_open.hpp"
#include "norva/core/xlsx_save.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "workbook_image.hpp"

namespace norva::core {
namespace {

bool answered_ok(std::string_view reply) { return reply.starts_with(R"({"ok")"); }

std::string apply_line(std::string_view command) {
  return fmt::format(R"({{"type":"apply","command":{}}})", command);
}

constexpr std::uint32_t kRows = 40;

// Subtotalled: the plain rows with subtotals of their regions, for the command that takes them out.
// Spilled: beside the plain rows, dynamic arrays the line edits move, cut and unblock.
// Styled: the plain rows with own styles, for the commands that restyle them.
enum class Fixture { Plain, WithTable, Subtotalled, Spilled, Styled };

// Beside the rows, a table Table1 at G1:J21 (Region, Qty, Price, a calculated Total) with a
// totals row, and formulas that name its columns in L1:L3; the report reads one too.
void fill_table(model::Workbook& wb) {
  const char* header[] = {"Region", "Qty", "Price", "Total"};
  for (std::uint32_t col = 0; col < 4; ++col)
    ASSERT_TRUE(wb.set_cell_input({0, 0, 6 + col}, header[col]));
  for (std::uint32_t row = 1; row < 20; ++row) {
    ASSERT_TRUE(wb.set_cell_input({0, row, 6}, row % 2 ? "North" : "South"));
    ASSERT_TRUE(wb.set_cell_input({0, row, 7}, std::to_string(row * 3)));
    ASSERT_TRUE(wb.set_cell_input({0, row, 8}, std::to_string(100 - row)));
    ASSERT_TRUE(wb.set_cell_input({0, row, 9}, "=Table1[@Qty]*Table1[@Price]"));
  }
  model::Table table = model::new_table(1, "Table1", 0, 6, 20, 9, {"Region", "Qty", "Price", "Total"});
  table.totals_row = true;
  table.columns[3].calculated_formula = "Table1[@Qty]*Table1[@Price]";
  ASSERT_TRUE(model::set_sheet_tables(wb, 0, {std::move(table)}));
  ASSERT_TRUE(wb.set_cell_input({0, 20, 9}, "=SUBTOTAL(109,Table1[Total])"));
  ASSERT_TRUE(wb.set_cell_input({0, 0, 11}, "=SUM(Table1[Price])"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 11}, "=SUM(Table1[[Qty]:[Price]])"));
  ASSERT_TRUE(wb.set_cell_input({0, 2, 11}, "=ROWS(Table1)"));
}

// Spills beside the rows: above the edited lines, below them, across them, one whose anchor a
// deletion takes, a row-wise one the column edits move or cut, and one blocked by a cell that a
// deletion takes away; formulas read them whole and piece by piece, on both sheets.
void fill_spills(model::Workbook& wb) {
  const std::pair<model::CellRef, const char*> cells[] = {
      {{0, 0, 5}, "=SEQUENCE(3)"},     {{0, 11, 5}, "=SEQUENCE(5)"},   {{0, 3, 6}, "=SEQUENCE(4)"},
      {{0, 19, 4}, "=SEQUENCE(1,4)"},  {{0, 44, 0}, "=SEQUENCE(2,3)"}, {{0, 1, 10}, "=SEQUENCE(4)"},
      {{0, 3, 10}, "in the way"},      {{0, 0, 7}, "=SUM(F12#)"},      {{0, 0, 8}, "=G5+F2"},
      {{0, 30, 11}, "=SUM(A45#)+H20"},
  };
  for (const auto& [cell, input] : cells)
    ASSERT_TRUE(wb.set_cell_input(cell, input)) << input;
}

// Own styles over part of the rows: bold region texts, a number format, a bordered block.
const std::string kFixtureStyles[] = {
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":9,"c1":0,"patch":{"font":{"bold":true}}})",
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":1,"r1":39,"c1":1,"patch":{"numberFormat":"0.0"}})",
    R"({"type":"setBorders","sheet":0,"r0":4,"c0":2,"r1":7,"c1":3,"edits":)"
    R"({"bottom":{"kind":"line","side":{"style":"thin","color":{"kind":"auto"}}}}})",
};

// Rows of a region, a number, a formula and a "key,count" text, and a pivot table over the first
// two on a second sheet. The state is saved and holds a step to redo, which a failed command
// must leave in place.
void fill_fixture(Document& doc, Fixture fixture = Fixture::Plain) {
  model::Workbook& wb = doc.workbook();
  const char* regions[] = {"North", "South", "East"};
  for (std::uint32_t row = 0; row < kRows; ++row) {
    ASSERT_TRUE(wb.set_cell_input({0, row, 0}, regions[row % 3]));
    ASSERT_TRUE(wb.set_cell_input({0, row, 1}, std::to_string((row * 7919) % 1000)));
    ASSERT_TRUE(wb.set_cell_input({0, row, 2}, fmt::format("=B{}*2", row + 1)));
    ASSERT_TRUE(wb.set_cell_input({0, row, 3}, fmt::format("k{},{}", row % 4, row)));
  }
  if (fixture == Fixture::WithTable) fill_table(wb);
  if (fixture == Fixture::Spilled) fill_spills(wb);
  std::vector<std::string> lines = {
      apply_line(R"({"type":"addSheet","name":"Report"})"),
      apply_line(
          R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1},)"
          R"("target":{"kind":"cell","sheet":1,"row":0,"col":0},)"
          R"("fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})"),
      // The pivot table is left stale, so that a refresh has something to write.
      apply_line(R"({"type":"setInput","sheet":0,"row":4,"col":1,"input":"5000"})")};
  if (fixture == Fixture::WithTable) {
    lines.push_back(apply_line(
        R"j({"type":"setInput","sheet":1,"row":20,"col":0,"input":"=AVERAGE(Table1[Price])"})j"));
  }
  if (fixture == Fixture::Spilled) {
    lines.push_back(apply_line(
        R"j({"type":"setInput","sheet":1,"row":40,"col":0,"input":"=SUM(Sheet1!E20#)+Sheet1!G6"})j"));
  }
  if (fixture == Fixture::Styled) {
    for (const std::string& styling : kFixtureStyles)
      lines.push_back(apply_line(styling));
  }
  lines.push_back(R"({"type":"markSaved"})");
  lines.push_back(
      apply_line(R"({"type":"setInput","sheet":1,"row":30,"col":5,"input":"redo me"})"));
  lines.push_back(R"({"type":"undo"})");
  if (fixture == Fixture::Subtotalled) {
    lines.push_back(apply_line(
        R"({"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"groupBy":0,)"
        R"("function":"sum","columns":[1],"replace":false,"summaryBelow":true})"));
  }
  for (const std::string& line : lines)
    ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
}

struct Outcome {
  std::string reply;
  long allocations = 0;  // what the request took when it did not fail
};

Outcome run_failing_at(Document& doc, const std::string& line, long at) {
  failing_allocation::fail_after(at);
  std::string reply = write_reply_json(doc, line);
  const long left = failing_allocation::disarm();
  return {std::move(reply), left >= 0 ? at - left : 0};
}

// The bulk paths: fills, a paste, line edits, subtotals and pivot edits over the fixture, each
// request failing at a spread of its allocations. The sorts, fills and pastes are held to more
// below.
TEST(AllocationFailure, ACommandThatRunsOutOfMemoryLeavesHistoryAndTheNextCommandWorking) {
  const std::string commands[] = {
      R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":1,"r1":1,"c1":1},"dst":{"r0":2,"c0":1,"r1":39,"c1":1},"mode":"series"})",
      R"({"type":"pasteRange","sheet":0,"r0":10,"c0":4,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[{"dr":0,"dc":0,"input":"x"},{"dr":1,"dc":1,"input":"=A2"}],"mode":"all","cut":false,"repeatRows":20,"repeatCols":1})",
      R"({"type":"insertRows","sheet":0,"at":5,"count":3})",
      R"({"type":"deleteRows","sheet":0,"at":2,"count":3})",
      R"({"type":"insertCols","sheet":0,"at":1,"count":2})",
      R"({"type":"deleteCols","sheet":0,"at":0,"count":1})",
      R"({"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"groupBy":0,"function":"sum","columns":[1],"replace":false,"summaryBelow":true})",
      R"({"type":"refreshPivot","id":1})",
      R"({"type":"updatePivot","id":1,"patch":{"rows":[{"field":1}]}})",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string line = apply_line(command);
    Document measured;
    fill_fixture(measured);
    const long total = run_failing_at(measured, line, std::numeric_limits<long>::max() / 2).allocations;
    ASSERT_GT(total, 0);
    // Every early allocation, then a spread over the rest.
    std::vector<long> points;
    for (long at = 0; at < std::min<long>(total, 12); ++at)
      points.push_back(at);
    for (long step = 1; step <= 12; ++step)
      points.push_back(total * step / 13);
    for (long at : points) {
      Document doc;
      fill_fixture(doc);
      const std::size_t depth = doc.undo_depth();
      const bool dirty = doc.dirty();
      const Outcome failed = run_failing_at(doc, line, at);
      if (answered_ok(failed.reply)) continue;
      ASSERT_TRUE(failed.reply.starts_with(R"({"err":{"code":"internal")")) << at << ": " << failed.reply;
      EXPECT_EQ(doc.undo_depth(), depth);
      EXPECT_EQ(doc.dirty(), dirty);
      ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << "after failing at " << at;
      ASSERT_TRUE(answered_ok(write_reply_json(doc, R"({"type":"undo"})")));
    }
  }
}

struct StepOutcome {
  std::optional<CoreError> error;  // none when the step went through
  long allocations = 0;            // what the step took when it did not fail
};

// Runs a step of the document (an apply, an undo). The step is run on the document itself, not
// through a request: the reply text is written after the step and is not what this test is
// about. A fault that leaves the step is what the request boundary answers as "internal".
template <class Step>
StepOutcome run_step(const Step& step) {
  StepOutcome outcome;
  try {
    if (auto done = step(); !done) outcome.error = std::move(done.error());
  } catch (const std::exception& fault) {
    outcome.error = CoreError(CoreError::Internal{fault.what()});
  }
  return outcome;
}

// The step with its k-th allocation failing.
template <class Step>
StepOutcome step_failing_at(long at, const Step& step,
                            failing_allocation::Threads threads = failing_allocation::Threads::any) {
  failing_allocation::fail_after(at, threads);
  StepOutcome outcome = run_step(step);
  const long left = failing_allocation::disarm();
  outcome.allocations = left >= 0 ? at - left : 0;
  return outcome;
}

NorvaCommand command_of(const std::string& text) {
  auto request = request_from_json(apply_line(text));
  EXPECT_TRUE(request) << text;
  return std::get<requests::Apply>(std::move(*request)).command;
}

StepOutcome apply_failing_at(Document& doc, const NorvaCommand& command, long at,
                             failing_allocation::Threads threads = failing_allocation::Threads::any) {
  NorvaCommand copy = command;
  return step_failing_at(at, [&] { return doc.apply(std::move(copy)); }, threads);
}

StepOutcome undo_failing_at(Document& doc, long at,
                            failing_allocation::Threads threads = failing_allocation::Threads::any) {
  return step_failing_at(at, [&] { return doc.undo(); }, threads);
}

constexpr long kUnarmed = std::numeric_limits<long>::max() / 2;

bool is_internal(const StepOutcome& outcome) {
  return outcome.error && core_error_code(*outcome.error) == model::ErrorCode::internal;
}

// Every allocation point up to a few thousand, then a spread over the rest.
std::vector<long> failure_points(long total) {
  constexpr long kEvery = 3000;
  std::vector<long> points;
  for (long at = 0; at < std::min(total, kEvery); ++at)
    points.push_back(at);
  for (long step = 1; total > kEvery && step <= 200; ++step)
    points.push_back(kEvery + (total - kEvery) * step / 201);
  return points;
}

// Whether the workbook is the image, else where it first differs: a sheet's cells by position.
// Styles a command added to the style table stay there, as they do after an undo; no cell of the
// image names them.
testing::AssertionResult image_holds(const Document& doc, const WorkbookImage& expected) {
  WorkbookImage actual = workbook_image(doc.workbook());
  std::vector<model::CellStyle>& styles = actual.snapshot.styles;
  if (styles.size() > expected.snapshot.styles.size() &&
      std::equal(expected.snapshot.styles.begin(), expected.snapshot.styles.end(), styles.begin()))
    styles.resize(expected.snapshot.styles.size());
  if (actual == expected) return testing::AssertionSuccess();
  const auto& have = actual.snapshot.sheets;
  const auto& want = expected.snapshot.sheets;
  if (have.size() != want.size())
    return testing::AssertionFailure() << have.size() << " sheets instead of " << want.size();
  for (std::size_t sheet = 0; sheet < std::min(have.size(), want.size()); ++sheet) {
    const auto& cells = have[sheet].cells;
    const auto& wanted = want[sheet].cells;
    for (std::size_t i = 0; i < std::max(cells.size(), wanted.size()); ++i) {
      if (i < cells.size() && i < wanted.size() && cells[i] == wanted[i]) continue;
      const auto text = [](const auto& list, std::size_t at) {
        return at < list.size() ? fmt::format("({},{}) {} style {}", list[at].row, list[at].col,
                                              list[at].input, list[at].style)
                                : std::string("none");
      };
      return testing::AssertionFailure() << "sheet " << sheet << " cell " << i << ": "
                                         << text(cells, i) << " instead of " << text(wanted, i);
    }
    if (!(have[sheet] == want[sheet])) return testing::AssertionFailure() << "sheet " << sheet;
  }
  const auto& got = actual.snapshot;
  const auto& wanted = expected.snapshot;
  if (got.styles != wanted.styles) return testing::AssertionFailure() << "the style table";
  if (got.names != wanted.names) return testing::AssertionFailure() << "the names";
  if (got.pivot_caches != wanted.pivot_caches || got.slicer_caches != wanted.slicer_caches)
    return testing::AssertionFailure() << "the pivot or slicer caches";
  if (got == wanted) {
    for (std::size_t sheet = 0; sheet < actual.sheets.size(); ++sheet) {
      if (sheet < expected.sheets.size() && !(actual.sheets[sheet] == expected.sheets[sheet]))
        return testing::AssertionFailure() << "the model of sheet " << sheet;
    }
    return testing::AssertionFailure() << "the pivot caches or protection";
  }
  return testing::AssertionFailure() << "the workbook's records";
}

// What the cells show beside what they hold: each live sheet's spills and stored values, pieces
// of spills among them, the sheets by their place in the tabs (a sheet added again after a
// failed try has a new id). A spill released and not spilled again shows only here.
struct Shown {
  // Anchor row and column, rows, columns, blocked.
  std::vector<
      std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, bool>>>
      spills;
  std::vector<std::tuple<std::size_t, std::uint32_t, std::uint32_t, formula::Value>> values;
  std::uint32_t last_row = 0;  // of the rows read
};

Shown shown_of(const model::Workbook& wb, std::uint32_t last_row = 199) {
  Shown shown;
  shown.last_row = last_row;
  const auto sheets = wb.sheet_ids_in_order();
  for (std::size_t place = 0; place < sheets.size(); ++place) {
    const SheetId id = sheets[place].first;
    auto& spills = shown.spills.emplace_back();
    for (const formula::SpillRecord& spill : wb.engine.sheet_spills(id))
      spills.emplace_back(spill.anchor.row, spill.anchor.col, spill.rows, spill.cols,
                          spill.blocked);
    wb.engine.visit_stored_values({id, 0, 0, last_row, 63}, [&](std::uint32_t row, std::uint32_t col,
                                                           const formula::Value& value) {
      shown.values.emplace_back(place, row, col, value);
    });
  }
  return shown;
}

// The workbook as a step leaves it: its image and what it shows.
struct Held {
  WorkbookImage image;
  Shown shown;
};

Held held_of(const Document& doc, std::uint32_t last_row = 199) {
  return {workbook_image(doc.workbook()), shown_of(doc.workbook(), last_row)};
}

testing::AssertionResult holds(const Document& doc, const Held& expected) {
  if (testing::AssertionResult image = image_holds(doc, expected.image); !image) return image;
  const Shown shown = shown_of(doc.workbook(), expected.shown.last_row);
  if (shown.spills != expected.shown.spills) return testing::AssertionFailure() << "the spills";
  const auto& have = shown.values;
  const auto& want = expected.shown.values;
  for (std::size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
    if (i < have.size() && i < want.size() && std::get<0>(have[i]) == std::get<0>(want[i]) &&
        std::get<1>(have[i]) == std::get<1>(want[i]) &&
        std::get<2>(have[i]) == std::get<2>(want[i]) &&
        formula::values_equal(std::get<3>(have[i]), std::get<3>(want[i])))
      continue;
    const auto place = [](const auto& list, std::size_t at) {
      return at < list.size() ? fmt::format("sheet {} ({},{})", std::get<0>(list[at]),
                                            std::get<1>(list[at]), std::get<2>(list[at]))
                              : std::string("none");
    };
    return testing::AssertionFailure()
           << "the value at " << place(have, i) << " instead of " << place(want, i);
  }
  return testing::AssertionSuccess();
}

struct History {
  std::size_t undo_depth;
  bool can_redo;
  bool dirty;
  friend bool operator==(const History&, const History&) = default;
};
History history_of(const Document& doc) { return {doc.undo_depth(), doc.can_redo(), doc.dirty()}; }

// The commands that rewrite many cells at once, each changing the fixture.
const char* const kBulkCommands[] = {
    // Sorts: rows by a key, and the block around a cell by one of its columns.
    R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"keys":[{"col":1,"ascending":true}],"hasHeader":false,"caseSensitive":false,"columns":false})",
    R"({"type":"sortSheetByColumn","sheet":0,"row":3,"col":2,"ascending":false})",
    // Literals alone, which formulas read: moved in one pass of the cell store.
    R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1,"keys":[{"col":0,"ascending":false},{"col":1,"ascending":true}],"hasHeader":false,"caseSensitive":false,"columns":false})",
    // Fills: a number series, a copied block over what stood there, formulas moved across.
    R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":1,"r1":1,"c1":1},"dst":{"r0":2,"c0":1,"r1":39,"c1":1},"mode":"series"})",
    R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":0,"r1":1,"c1":1},"dst":{"r0":2,"c0":0,"r1":39,"c1":1},"mode":"copy"})",
    R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":2,"r1":39,"c1":2},"dst":{"r0":0,"c0":3,"r1":39,"c1":5},"mode":"auto"})",
    // Pastes: a block repeated down, a cut that moves cells others read, values added onto numbers.
    R"({"type":"pasteRange","sheet":0,"r0":10,"c0":4,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[{"dr":0,"dc":0,"input":"x"},{"dr":1,"dc":1,"input":"=A2"}],"mode":"all","cut":false,"repeatRows":20,"repeatCols":1})",
    R"({"type":"pasteRange","sheet":0,"r0":20,"c0":5,"src":{"sheet":0,"r0":0,"c0":1,"r1":2,"c1":1},"cells":[{"dr":0,"dc":0,"input":"0"},{"dr":1,"dc":0,"input":"919"},{"dr":2,"dc":0,"input":"838"}],"mode":"all","cut":true,"repeatRows":1,"repeatCols":1})",
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":1,"src":{"sheet":0,"r0":0,"c0":1,"r1":0,"c1":1},"cells":[{"dr":0,"dc":0,"input":"5"}],"mode":"all","cut":false,"repeatRows":40,"repeatCols":1,"special":{"parts":"values","operation":"add"}})",
    // Pivot edits: output written, rewritten, moved and cleared, and output on a new sheet.
    R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1},"target":{"kind":"cell","sheet":1,"row":0,"col":4},"fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})",
    R"({"type":"refreshPivot","id":1})",
    R"({"type":"updatePivot","id":1,"patch":{"rows":[{"field":1}]}})",
    R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":1,"row":12,"col":3}})",
    R"({"type":"deletePivot","id":1})",
    R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1},"target":{"kind":"newSheet"},"fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})",
    R"({"type":"movePivot","id":1,"target":{"kind":"newSheet"}})",
    // Line edits: the formulas of both sheets rewritten, the pivot's source and output moved,
    // and subtotals put in and taken out again.
    R"({"type":"insertRows","sheet":0,"at":5,"count":3})",
    R"({"type":"deleteRows","sheet":0,"at":2,"count":3})",
    R"({"type":"insertCols","sheet":0,"at":1,"count":2})",
    R"({"type":"deleteCols","sheet":0,"at":0,"count":1})",
    R"({"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"groupBy":0,"function":"sum","columns":[1],"replace":false,"summaryBelow":true})",
    // Band edits: cells shifted down and right inside the rows, and up and left across the
    // numbers the formulas beside them read.
    R"({"type":"insertCells","sheet":0,"r0":4,"c0":1,"r1":6,"c1":2,"shift":"down"})",
    R"({"type":"deleteCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"up"})",
    R"({"type":"insertCells","sheet":0,"r0":10,"c0":0,"r1":12,"c1":1,"shift":"right"})",
    R"({"type":"deleteCells","sheet":0,"r0":20,"c0":1,"r1":21,"c1":2,"shift":"left"})",
    // A deletion of the numbers the formulas beside them read, which turns those to #REF!, and
    // a merge over filled cells, which clears all but the first.
    R"({"type":"deleteCols","sheet":0,"at":1,"count":1})",
    R"({"type":"mergeCells","sheet":0,"r0":2,"c0":0,"r1":6,"c1":2})",
    // Data tools that write blocks: duplicates of the regions taken out, and the "key,count"
    // texts split over the numbers and the formulas that read them.
    R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"columns":[0],"hasHeader":false})",
    R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":39,"c1":1,"columns":[0],"hasHeader":false})",
    R"({"type":"textToColumns","sheet":0,"r0":0,"c0":3,"r1":39,"options":{"split":{"kind":"delimited","comma":true}},"dest":[0,1]})",
};

// The table edits over the table fixture: its rows, columns and totals row, its range, its names.
const char* const kTableCommands[] = {
    R"({"type":"insertTableRows","id":1,"at":3,"count":2})",
    R"({"type":"deleteTableRows","id":1,"at":2,"count":3})",
    R"({"type":"insertTableCols","id":1,"at":8,"count":1})",
    // The columns named by formulas go: those formulas are rewritten with the edit.
    R"({"type":"deleteTableCols","id":1,"at":8,"count":1})",
    R"({"type":"deleteTableCols","id":1,"at":7,"count":2})",
    R"({"type":"setTableOptions","id":1,"totalsRow":false})",
    R"({"type":"resizeTable","id":1,"r0":0,"c0":6,"r1":24,"c1":10})",
    R"({"type":"resizeTable","id":1,"r0":0,"c0":6,"r1":12,"c1":8})",
    // Renames that rewrite the formulas naming the table or its column, a totals cell written,
    // the table turned back into a range, and a table made over the plain rows.
    R"({"type":"renameTable","id":1,"name":"Sales"})",
    R"({"type":"renameTableColumn","id":1,"index":2,"name":"Cost"})",
    R"({"type":"setTotalsFunction","id":1,"col":7,"totals":{"kind":"function","function":"sum"}})",
    R"({"type":"convertToRange","id":1,"formats":[]})",
    R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"hasHeaders":true})",
    // The table's look kept as own styles of its former cells, and the table styles replaced
    // with the table's own renamed.
    R"({"type":"convertToRange","id":1,"formats":[{"r0":0,"c0":6,"r1":0,"c1":9,"patch":{"font":{"bold":true}}},{"r0":1,"c0":6,"r1":20,"c1":9,"patch":{"font":{"italic":true},"numberFormat":"0.0"}}]})",
    R"({"type":"setTableStyles","styles":{"custom":[{"name":"Mine"}]},"renamed":[{"from":"TableStyleMedium2","to":"Mine"}]})",
};

// The edits that move, cut and unblock the spills of the spill fixture: every spill is released
// and spilled again from its anchor's new place.
const char* const kSpillCommands[] = {
    R"({"type":"insertRows","sheet":0,"at":5,"count":3})",
    R"({"type":"deleteRows","sheet":0,"at":2,"count":3})",
    R"({"type":"insertCols","sheet":0,"at":1,"count":2})",
    R"({"type":"deleteCols","sheet":0,"at":0,"count":1})",
    R"({"type":"insertCells","sheet":0,"r0":1,"c0":5,"r1":2,"c1":6,"shift":"down"})",
    R"({"type":"deleteCells","sheet":0,"r0":19,"c0":4,"r1":19,"c1":5,"shift":"left"})",
    // Two runs of rows deleted in one pass, from the last up.
    R"({"type":"compound","commands":[{"type":"deleteRows","sheet":0,"at":12,"count":2},{"type":"deleteRows","sheet":0,"at":2,"count":3}]})",
};

// Each command is checked to its first fault, and the next one still runs.
void check_failing_anywhere(const char* text, Fixture fixture = Fixture::Plain) {
  const NorvaCommand command = command_of(text);
  Document measured;
  fill_fixture(measured, fixture);
  const History history = history_of(measured);
  const Held before = held_of(measured);
  const long total = apply_failing_at(measured, command, kUnarmed).allocations;
  ASSERT_GT(total, 0);
  const Held after = held_of(measured);
  ASSERT_FALSE(after.image == before.image) << "the command changes nothing";
  const History history_after = history_of(measured);

  for (long at : failure_points(total)) {
    SCOPED_TRACE(fmt::format("failing allocation {} of {}", at, total));
    Document doc;
    fill_fixture(doc, fixture);
    const std::vector<model::CellStyle> styles = doc.workbook().styles.styles();
    const StepOutcome failed = apply_failing_at(doc, command, at);
    if (failed.error) {
      ASSERT_TRUE(is_internal(failed));
      ASSERT_TRUE(holds(doc, before));
      ASSERT_TRUE(doc.workbook().styles.styles() == styles) << "the style table grew";
      ASSERT_EQ(history_of(doc), history);
      ASSERT_FALSE(apply_failing_at(doc, command, kUnarmed).error);
    }
    ASSERT_TRUE(holds(doc, after));
    ASSERT_EQ(history_of(doc), history_after);
    ASSERT_FALSE(undo_failing_at(doc, kUnarmed).error);
    ASSERT_TRUE(holds(doc, before));
    ASSERT_EQ(history_of(doc), (History{history.undo_depth, true, history.dirty}));
    ASSERT_TRUE(doc.redo());
    ASSERT_TRUE(holds(doc, after));
  }
}

// A bulk command that fails at the k-th allocation, for every k of its run, fails as "internal"
// and leaves the workbook, its history and its saved state exactly as before; run again it gives
// what an unfailed run gives, and its undo and redo give the workbook back and forth.
TEST(AllocationFailure, ABulkCommandThatRunsOutOfMemoryAnywhereChangesNothing) {
  for (const char* text : kBulkCommands) {
    SCOPED_TRACE(text);
    check_failing_anywhere(text);
  }
}

// A sort holds the room its undo takes beyond what the sort took: with the k-th hold of address
// space refused, for every k the sort takes, it is refused with nothing changed, or applied and
// undone; refusing its last hold, the undo's room, refuses the sort.
TEST(AllocationFailure, ASortWhoseUndoFindsNoRoomIsRefusedAndAnAppliedOneIsUndone) {
  for (const char* text : {kBulkCommands[0], kBulkCommands[1], kBulkCommands[2]}) {
    SCOPED_TRACE(text);
    const NorvaCommand command = command_of(text);
    Document measured;
    fill_fixture(measured);
    failing_allocation::refuse_room_after(kUnarmed);
    ASSERT_TRUE(measured.apply(command));
    const long count = kUnarmed - failing_allocation::hold_room_again();
    ASSERT_GT(count, 0);
    for (long at = 0; at < count; ++at) {
      SCOPED_TRACE(fmt::format("refusing hold {} of {}", at, count));
      Document doc;
      fill_fixture(doc);
      const Held before = held_of(doc);
      const History history = history_of(doc);
      failing_allocation::refuse_room_after(at);
      const StepOutcome sorted = step_failing_at(kUnarmed, [&] { return doc.apply(command); });
      failing_allocation::hold_room_again();
      if (at == count - 1) {
        EXPECT_TRUE(sorted.error) << "the sort holds no room for its undo";
      }
      if (sorted.error) {
        ASSERT_TRUE(is_internal(sorted));
        ASSERT_TRUE(holds(doc, before));
        ASSERT_EQ(history_of(doc), history);
        continue;
      }
      ASSERT_FALSE(undo_failing_at(doc, kUnarmed).error);
      ASSERT_TRUE(holds(doc, before));
    }
  }
}

TEST(AllocationFailure, TakingSubtotalsOutThatRunsOutOfMemoryAnywhereChangesNothing) {
  check_failing_anywhere(R"({"type":"removeSubtotals","sheet":0,"r0":0,"c0":0,"r1":99,"c1":3})",
                         Fixture::Subtotalled);
}

// The same for the edits of a table that formulas name, where the formulas are rewritten with
// the edit and the table's own cells and totals move with it.
TEST(AllocationFailure, ATableEditThatRunsOutOfMemoryAnywhereChangesNothing) {
  for (const char* text : kTableCommands) {
    SCOPED_TRACE(text);
    check_failing_anywhere(text, Fixture::WithTable);
  }
}

TEST(AllocationFailure, AnEditOverSpillsThatRunsOutOfMemoryAnywhereChangesNothing) {
  for (const char* text : kSpillCommands) {
    SCOPED_TRACE(text);
    check_failing_anywhere(text, Fixture::Spilled);
  }
}

// The commands that write own styles over the styled fixture: styles laid over cells with and
// without own styles, borders that clear the facing sides outside, an undo's list of styles,
// the format painter's paste of formats and a paste of formats alone, and a fill and a move that
// carry runs of own styles with their cells.
const char* const kStyleCommands[] = {
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"patch":{"font":{"bold":true}}})",
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":39,"c1":3,"patch":{"numberFormat":"0.00"}})",
    R"({"type":"setBorders","sheet":0,"r0":8,"c0":1,"r1":30,"c1":3,"edits":)"
    R"({"top":{"kind":"line","side":{"style":"thin","color":{"kind":"auto"}}},)"
    R"("insideHorizontal":{"kind":"line","side":{"style":"thick","color":{"kind":"auto"}}},)"
    R"("left":{"kind":"none"}}})",
    R"({"type":"restoreStyles","sheet":0,"cells":[[0,0,0],[5,1,0],[7,2,0],[12,3,1],[12,3,2]]})",
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":2,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[],"fromSource":true,"mode":"formatsOnly","cut":false,"repeatRows":20,"repeatCols":1,"annotations":true})",
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":4,"src":{"sheet":0,"r0":4,"c0":0,"r1":7,"c1":3},"cells":[],"fromSource":true,"mode":"all","cut":false,"repeatRows":10,"repeatCols":1,"special":{"parts":"formats"}})",
    R"({"type":"fillRange","sheet":0,"src":{"r0":8,"c0":0,"r1":11,"c1":1},"dst":{"r0":12,"c0":0,"r1":39,"c1":1},"mode":"copy"})",
    R"({"type":"pasteRange","sheet":0,"r0":3,"c0":1,"src":{"sheet":0,"r0":0,"c0":0,"r1":11,"c1":2},"cells":[],"fromSource":true,"mode":"all","cut":true,"repeatRows":1,"repeatCols":1})",
};

// The same for every command that writes own styles, the style table included: a failed
// command leaves none of the styles it added.
TEST(AllocationFailure, AStyleCommandThatRunsOutOfMemoryAnywhereChangesNothing) {
  for (const char* text : kStyleCommands) {
    SCOPED_TRACE(text);
    check_failing_anywhere(text, Fixture::Styled);
  }
}

// A request whose step is made answers it as made, whatever runs out of memory after: the
// answer's envelope tells the page of the step, with a patch that has it fetch everything again
// where the step's own patch could not be written. A request that fails changed nothing.
void check_answered_as_made(const char* text, Fixture fixture) {
  const std::string line = apply_line(text);
  Document applied;
  fill_fixture(applied, fixture);
  const History history = history_of(applied);
  const Held before = held_of(applied);
  const long step = apply_failing_at(applied, command_of(text), kUnarmed).allocations;
  Document requested;
  fill_fixture(requested, fixture);
  const Outcome plain = run_failing_at(requested, line, kUnarmed);
  ASSERT_TRUE(answered_ok(plain.reply)) << plain.reply;
  const long total = plain.allocations;
  const Held after = held_of(requested);
  const History history_after = history_of(requested);
  // From the last of the step's own allocations to the end of the reply.
  for (long at = std::max<long>(0, step - 1); at < total; ++at) {
    SCOPED_TRACE(fmt::format("failing allocation {} of {}", at, total));
    Document doc;
    fill_fixture(doc, fixture);
    const Outcome answered = run_failing_at(doc, line, at);
    if (!answered_ok(answered.reply)) {
      ASSERT_TRUE(answered.reply.starts_with(R"({"err":{"code":"internal")")) << answered.reply;
      ASSERT_TRUE(holds(doc, before));
      ASSERT_EQ(history_of(doc), history);
      continue;
    }
    ASSERT_TRUE(holds(doc, after));
    ASSERT_EQ(history_of(doc), history_after);
    if (answered.reply != plain.reply) {
      ASSERT_TRUE(answered.reply.contains(R"("kind":"shiftCells","at":0,"count":0)"))
          << answered.reply;
    }
  }
}

TEST(AllocationFailure, AStepThatWasMadeIsAnsweredAsMade) {
  for (const char* text : kBulkCommands) {
    SCOPED_TRACE(text);
    check_answered_as_made(text, Fixture::Plain);
  }
  for (const char* text : kTableCommands) {
    SCOPED_TRACE(text);
    check_answered_as_made(text, Fixture::WithTable);
  }
  for (const char* text : kSpillCommands) {
    SCOPED_TRACE(text);
    check_answered_as_made(text, Fixture::Spilled);
  }
  for (const char* text : kStyleCommands) {
    SCOPED_TRACE(text);
    check_answered_as_made(text, Fixture::Styled);
  }
}

// The records of the model a line edit moves beside the cells: a wide column, a tall row, a
// merge, a rule, a style, breaks and frozen panes on the edited sheet.
void fill_line_records(Document& doc) {
  for (const char* command : {
           R"({"type":"setColWidth","sheet":0,"col":3,"width":12.5})",
           R"({"type":"setRowHeight","sheet":0,"row":12,"height":30})",
           R"({"type":"mergeCells","sheet":0,"r0":20,"c0":4,"r1":21,"c1":5})",
           R"({"type":"addCfRule","sheet":0,"rule":{"id":3,"ranges":[{"r0":0,"c0":1,"r1":39,"c1":1}],)"
           R"("priority":1,"stopIfTrue":true,"kind":{"type":"cellIs","op":"between","formulas":["1","B1"]},)"
           R"("dxf":{"bold":true}}})",
           R"({"type":"applyStyle","sheet":0,"r0":6,"c0":0,"r1":8,"c1":2,"patch":{"font":{"bold":true}}})",
           R"({"type":"setPageBreaks","sheet":0,"axis":"rows","breaks":[9,30]})",
           R"({"type":"setFreeze","sheet":0,"rows":1,"cols":2,"topRow":10,"leftCol":4})",
       }) {
    ASSERT_TRUE(answered_ok(write_reply_json(doc, apply_line(command)))) << command;
  }
}

// What of the model a line edit moves: the sheet models and the pivot caches' sources.
struct ModelRecords {
  std::vector<model::SheetModel> sheets;
  std::vector<model::PivotCache> caches;
  friend bool operator==(const ModelRecords&, const ModelRecords&) = default;
};
ModelRecords model_records(const model::Workbook& workbook) {
  const WorkbookImage image = workbook_image(workbook);
  return {image.sheets, image.pivot_caches};
}

// The model's half of a line edit that runs out of memory: before the cells moved, every record
// of the model is as it was; once they have moved, every record has moved with them.
TEST(AllocationFailure, ALineEditMovesTheModelsRecordsWithItsCellsOrNotAtAll) {
  const model::LineEdit edits[] = {{model::EditKind::InsertRows, 5, 3},
                                   {model::EditKind::DeleteRows, 2, 3},
                                   {model::EditKind::InsertCols, 1, 2},
                                   {model::EditKind::DeleteCols, 0, 1}};
  for (const model::LineEdit& edit : edits) {
    SCOPED_TRACE(fmt::format("edit {} at {} of {}", static_cast<int>(edit.kind), edit.at,
                             edit.count));
    Document measured;
    fill_fixture(measured);
    fill_line_records(measured);
    const ModelRecords before = model_records(measured.workbook());
    const long total = step_failing_at(kUnarmed, [&] {
                         return measured.workbook().apply_line_edit(0, edit);
                       }).allocations;
    const ModelRecords after = model_records(measured.workbook());
    ASSERT_FALSE(after == before) << "the edit moves no record";
    for (long at = 0; at < total; ++at) {
      SCOPED_TRACE(fmt::format("failing allocation {} of {}", at, total));
      Document doc;
      fill_fixture(doc);
      fill_line_records(doc);
      bool made = false;
      const StepOutcome failed =
          step_failing_at(at, [&] { return doc.workbook().apply_line_edit(0, edit, &made); });
      if (!failed.error) continue;
      ASSERT_TRUE(model_records(doc.workbook()) == (made ? after : before));
    }
  }
}


// The request that fills a column of sheet 0 down to `last` from its first `rows` cells.
std::string fill_down_line(std::uint32_t col, std::uint32_t rows, std::uint32_t last,
                           const char* mode) {
  return apply_line(fmt::format(
      R"({{"type":"fillRange","sheet":0,"src":{{"r0":0,"c0":{0},"r1":{1},"c1":{0}}},)"
      R"("dst":{{"r0":{2},"c0":{0},"r1":{3},"c1":{0}}},"mode":"{4}"}})",
      col, rows - 1, rows, last, mode));
}

std::string set_input_line(std::uint32_t row, std::uint32_t col, std::string_view text) {
  return apply_line(fmt::format(
      R"({{"type":"setInput","sheet":0,"row":{},"col":{},"input":"{}"}})", row, col, text));
}

// Rows enough that sorts, fills, pastes, removals and their recalculation cut their work in
// parts for the worker pool: two bands of a column, two slices of lines, parts of formulas.
constexpr std::uint32_t kPooledRows = 66'000;

// A region text, a number, a formula reading it and an "item" text in each row, filled as a
// user fills them, then saved.
void fill_pooled_fixture(Document& doc) {
  const auto fill = [](std::uint32_t col, std::uint32_t rows, const char* mode) {
    return fill_down_line(col, rows, kPooledRows - 1, mode);
  };
  const auto input = set_input_line;
  const std::string lines[] = {
      input(0, 0, "North"), input(1, 0, "South"), input(2, 0, "East"), fill(0, 3, "copy"),
      input(0, 1, "1"),     fill(1, 1, "series"), input(0, 2, "=MOD(B1*7919,1000)"),
      fill(2, 1, "copy"),   input(0, 3, "item1"), fill(3, 1, "series"),
      R"({"type":"markSaved"})",
  };
  for (const std::string& line : lines)
    ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
}

// Failure points spread over a step's allocations, those of every thread and those of the
// pool's threads alone.
struct PooledPoint {
  long at;
  failing_allocation::Threads threads;
};
std::vector<PooledPoint> pooled_points(long total, long on_others) {
  constexpr long kSpread = 6;
  std::vector<PooledPoint> points;
  for (long step = 0; step < kSpread; ++step) {
    points.push_back({total * step / kSpread, failing_allocation::Threads::any});
    if (on_others > 0)
      points.push_back({on_others * step / kSpread, failing_allocation::Threads::others});
  }
  return points;
}

// How many allocations a step makes on every thread, and on the pool's threads.
template <class Step>
std::pair<long, long> allocations_of(const Step& step) {
  const long total = step(kUnarmed, failing_allocation::Threads::any).allocations;
  const long on_others = step(kUnarmed, failing_allocation::Threads::others).allocations;
  return {total, on_others};
}

// Whichever thread runs out of memory, the command failed leaves the cells, their values and
// the history as they were; its undo, failing the same ways, leaves the state it made and the
// step to undo; each works once memory does. The rows read for values end at `last_row`.
void check_failing_on_any_thread(Document& doc, const char* text, std::uint32_t last_row) {
  SCOPED_TRACE(text);
  const Held before = held_of(doc, last_row);
  const NorvaCommand command = command_of(text);
  const auto [total, on_others] = allocations_of([&](long at, failing_allocation::Threads threads) {
    StepOutcome made = apply_failing_at(doc, command, at, threads);
    EXPECT_FALSE(made.error);
    EXPECT_TRUE(doc.undo());
    return made;
  });
  ASSERT_GT(total, 0);
  ASSERT_TRUE(holds(doc, before));
  const History history = history_of(doc);
  ASSERT_FALSE(apply_failing_at(doc, command, kUnarmed).error);
  const Held after = held_of(doc, last_row);
  const History history_after = history_of(doc);
  const auto [undo_total, undo_on_others] =
      allocations_of([&](long at, failing_allocation::Threads threads) {
        StepOutcome undone = undo_failing_at(doc, at, threads);
        EXPECT_FALSE(undone.error);
        EXPECT_TRUE(doc.redo());
        return undone;
      });
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(holds(doc, before));

  // The step failing at each point; one that went through is taken back for the next.
  const auto fail_at = [&](const char* what, const std::vector<PooledPoint>& points,
                           const auto& step, const auto& take_back, const Held& unchanged,
                           const History& unchanged_history, const Held& made) {
    for (const PooledPoint& point : points) {
      SCOPED_TRACE(fmt::format("{} failing at allocation {} ({} thread)", what, point.at,
                               point.threads == failing_allocation::Threads::any ? "any" : "a pool"));
      const std::vector<model::CellStyle> styles = doc.workbook().styles.styles();
      const StepOutcome failed = step(point);
      if (failed.error) {
        ASSERT_TRUE(is_internal(failed));
        ASSERT_TRUE(holds(doc, unchanged));
        ASSERT_TRUE(doc.workbook().styles.styles() == styles) << "the style table grew";
        ASSERT_EQ(history_of(doc), unchanged_history);
        continue;
      }
      ASSERT_TRUE(holds(doc, made));
      ASSERT_TRUE(take_back());
    }
  };
  fail_at(
      "the command", pooled_points(total, on_others),
      [&](const PooledPoint& point) { return apply_failing_at(doc, command, point.at, point.threads); },
      [&] { return doc.undo().has_value(); }, before, history, after);
  ASSERT_FALSE(apply_failing_at(doc, command, kUnarmed).error);
  fail_at(
      "its undo", pooled_points(undo_total, undo_on_others),
      [&](const PooledPoint& point) { return undo_failing_at(doc, point.at, point.threads); },
      [&] { return doc.redo().has_value(); }, after, history_after, before);
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(holds(doc, before));
}

// The bulk commands over rows enough for the pool.
TEST(AllocationFailure, ABulkCommandOverManyRowsThatRunsOutOfMemoryOnAnyThreadChangesNothing) {
  const char* const commands[] = {
      // Rows by the formula column, moved cell by cell, the moved formulas linked and computed
      // in parts; the literals alone, in one pass, and the formulas reading them.
      R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":19999,"c1":3,"keys":[{"col":2,"ascending":false}],"hasHeader":false,"caseSensitive":false,"columns":false})",
      R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":65999,"c1":1,"keys":[{"col":1,"ascending":false}],"hasHeader":false,"caseSensitive":false,"columns":false})",
      // Blocks laid in bands on the pool: a column of numbers every formula reads, and texts
      // beside formulas repeated down.
      R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":1,"r1":0,"c1":1},"dst":{"r0":1,"c0":1,"r1":65999,"c1":1},"mode":"copy"})",
      R"({"type":"pasteRange","sheet":0,"r0":0,"c0":4,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[{"dr":0,"dc":0,"input":"x"},{"dr":1,"dc":1,"input":"=B2"}],"mode":"all","cut":false,"repeatRows":33000,"repeatCols":1})",
      // The repeated regions closed up, the rest of the rows emptied, read in slices.
      R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":65999,"c1":1,"columns":[0],"hasHeader":false})",
      // A column's texts read and split in slices of rows on the pool, written beside the data.
      R"({"type":"textToColumns","sheet":0,"r0":0,"c0":3,"r1":65999,"options":{"split":{"kind":"delimited","space":true}},"dest":[0,6]})",
      // The numbers every formula reads taken out whole, the formulas turned to #REF!, and put
      // back whole by the undo.
      R"({"type":"deleteCols","sheet":0,"at":1,"count":1})",
  };
  Document doc;
  fill_pooled_fixture(doc);
  for (const char* text : commands) {
    check_failing_on_any_thread(doc, text, kPooledRows);
    if (HasFatalFailure()) return;
  }
}

// The style commands over rows enough for the bulk writes of own styles and the pool: styles
// laid over a whole block, borders down two columns, the format painter's and a paste's formats
// repeated down, and styles laid over whole columns, each over some cells styled before.
const char* const kManyRowStyleCommands[] = {
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":65999,"c1":3,"patch":{"font":{"italic":true}}})",
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":65999,"c1":3,"patch":{"numberFormat":"0.00"}})",
    R"({"type":"setBorders","sheet":0,"r0":0,"c0":0,"r1":65999,"c1":1,"edits":)"
    R"({"top":{"kind":"line","side":{"style":"thin","color":{"kind":"auto"}}},)"
    R"("insideHorizontal":{"kind":"line","side":{"style":"thin","color":{"kind":"auto"}}}}})",
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":4,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[],"fromSource":true,"mode":"formatsOnly","cut":false,"repeatRows":33000,"repeatCols":1,"annotations":true})",
    R"({"type":"pasteRange","sheet":0,"r0":0,"c0":6,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"cells":[],"fromSource":true,"mode":"all","cut":false,"repeatRows":33000,"repeatCols":1,"special":{"parts":"formats"}})",
    R"({"type":"applyStyle","sheet":0,"r0":0,"c0":1,"r1":1048575,"c1":2,"patch":{"numberFormat":"0.000"}})",
};

// The pooled rows with some cells styled, saved.
void fill_styled_pooled_fixture(Document& doc) {
  fill_pooled_fixture(doc);
  const std::string styling[] = {
      apply_line(R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":1,"c1":0,"patch":{"font":{"bold":true}}})"),
      apply_line(R"({"type":"applyStyle","sheet":0,"r0":100,"c0":1,"r1":40000,"c1":1,"patch":{"numberFormat":"0.0"}})"),
      R"({"type":"markSaved"})",
  };
  for (const std::string& line : styling)
    ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
}

TEST(AllocationFailure, AStyleCommandOverManyRowsThatRunsOutOfMemoryOnAnyThreadChangesNothing) {
  Document doc;
  fill_styled_pooled_fixture(doc);
  for (const char* text : kManyRowStyleCommands) {
    check_failing_on_any_thread(doc, text, kPooledRows);
    if (HasFatalFailure()) return;
  }
}

struct RoomOutcome {
  StepOutcome outcome;
  long kept = 0;  // the bytes the step kept of the room
};

// Runs a step in an address space with `room` bytes left.
template <class Step>
RoomOutcome step_in_room(long room, const Step& step) {
  failing_allocation::limit_room(room);
  StepOutcome outcome = run_step(step);
  return {std::move(outcome), failing_allocation::unlimit_room().kept};
}

// Under an address-space limit: the command is refused with nothing changed, or it is applied,
// and its undo, then its redo, run in the room it left and give the workbook back and forth
// exactly. A command that can be applied can be undone. The rooms tried are a spread of parts of
// what the command takes at its height, and rooms closing in on the least it fits in, where its
// undo has the least room left.
void check_undone_in_room_left(Document& doc, const char* text, std::uint32_t last_row) {
  SCOPED_TRACE(text);
  const NorvaCommand command = command_of(text);
  const Held before = held_of(doc, last_row);
  ASSERT_TRUE(doc.apply(command));
  const Held after = held_of(doc, last_row);
  ASSERT_TRUE(doc.undo());
  // Each try starts from here: the styles the command adds interned, its redo held.
  const History history = history_of(doc);
  failing_allocation::limit_room(kUnarmed);
  const bool made = doc.apply(command).has_value();
  const long height = failing_allocation::unlimit_room().height;
  ASSERT_TRUE(made);
  ASSERT_TRUE(doc.undo());
  bool applied = false;
  const auto try_in = [&](long room) {
    SCOPED_TRACE(fmt::format("room for {} of {} bytes", room, height));
    const RoomOutcome made = step_in_room(room, [&] { return doc.apply(command); });
    applied = !made.outcome.error;
    if (!applied) {
      ASSERT_TRUE(is_internal(made.outcome));
      ASSERT_TRUE(holds(doc, before));
      ASSERT_EQ(history_of(doc), history);
      return;
    }
    ASSERT_TRUE(holds(doc, after));
    const RoomOutcome undone = step_in_room(room - made.kept, [&] { return doc.undo(); });
    ASSERT_FALSE(undone.outcome.error) << "the command was applied and its undo found no room";
    ASSERT_TRUE(holds(doc, before));
    const RoomOutcome redone =
        step_in_room(room - made.kept - undone.kept, [&] { return doc.redo(); });
    ASSERT_FALSE(redone.outcome.error) << "the undo was made and its redo found no room";
    ASSERT_TRUE(holds(doc, after));
    ASSERT_TRUE(doc.undo());
  };
  constexpr long kSpread = 8;
  for (long part = 0; part < kSpread; ++part) {
    try_in(height * part / kSpread);
    if (testing::Test::HasFatalFailure()) return;
  }
  // A try that ran out of room may leave less kept for the next, which then takes more: the
  // error checks an applied step's answer keeps up to date are dropped where the answer runs out,
  // and made again by the next. The room is doubled until the command fits.
  constexpr long kMostRoom = long{1} << 32;
  long refused = 0;
  long fits = height;
  for (try_in(fits); !applied && fits < kMostRoom; try_in(fits)) {
    if (testing::Test::HasFatalFailure()) return;
    refused = fits;
    fits *= 2;
  }
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(applied) << "the command takes more than " << kMostRoom << " bytes";
  while (fits - refused > height / 1024) {
    const long room = refused + (fits - refused) / 2;
    try_in(room);
    if (testing::Test::HasFatalFailure()) return;
    (applied ? fits : refused) = room;
  }
}

// The page shows the top of the sheet, so that a patch of many cells names their ranges and
// sends only the shown cells: the lists of cells a command and its undo make are what fills the
// room.
TEST(AllocationFailure, AStyleCommandOverManyRowsThatFitsUnderAnAddressSpaceLimitIsUndoneUnderIt) {
  Document doc;
  fill_styled_pooled_fixture(doc);
  ASSERT_TRUE(answered_ok(
      write_reply_json(doc, R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":39,"c1":9})")));
  for (const char* text : kManyRowStyleCommands) {
    check_undone_in_room_left(doc, text, kPooledRows);
    if (HasFatalFailure()) return;
  }
}

// The same for the table edits that write styles, the last two: the table's look kept as own
// styles of its former cells, and the table styles replaced.
TEST(AllocationFailure, ATableStyleCommandThatFitsUnderAnAddressSpaceLimitIsUndoneUnderIt) {
  for (const char* text : std::span(kTableCommands).last<2>()) {
    Document doc;
    fill_fixture(doc, Fixture::WithTable);
    check_undone_in_room_left(doc, text, 199);
    if (HasFatalFailure()) return;
  }
}

// A save of rows enough for the pool (the stored cells gathered in parts, the texts found in
// bands, the rows printed in pieces and deflated in chunks) that runs out of memory on any thread
// answers an error and leaves the document as it was: its cells, history and saved state. Once
// memory lasts it writes the bytes it wrote before.
TEST(AllocationFailure, ASaveThatRunsOutOfMemoryOnAnyThreadChangesNothing) {
  Document doc;
  fill_pooled_fixture(doc);
  const Held before = held_of(doc, kPooledRows);
  const History history = history_of(doc);
  const auto save_failing_at = [&](long at, failing_allocation::Threads threads) {
    std::optional<platform::Bytes> bytes;
    StepOutcome outcome = step_failing_at(
        at,
        [&] {
          auto saved = export_xlsx_document(doc.document_workbook());
          if (saved) bytes = std::move(*saved);
          return saved;
        },
        threads);
    return std::pair{std::move(outcome), std::move(bytes)};
  };
  const auto [unarmed, saved] = save_failing_at(kUnarmed, failing_allocation::Threads::any);
  ASSERT_FALSE(unarmed.error);
  ASSERT_TRUE(saved);
  const long on_others = save_failing_at(kUnarmed, failing_allocation::Threads::others).first.allocations;
  ASSERT_GT(on_others, 0) << "no part of the save ran on the pool";
  bool failed_once = false;
  for (const PooledPoint& point : pooled_points(unarmed.allocations, on_others)) {
    SCOPED_TRACE(fmt::format("failing at allocation {} ({} thread)", point.at,
                             point.threads == failing_allocation::Threads::any ? "any" : "a pool"));
    const auto [failed, bytes] = save_failing_at(point.at, point.threads);
    ASSERT_TRUE(holds(doc, before));
    ASSERT_EQ(history_of(doc), history);
    if (!failed.error) {
      EXPECT_EQ(bytes, saved);
    }
    failed_once = failed_once || failed.error.has_value();
  }
  EXPECT_TRUE(failed_once);
  const auto [again, bytes] = save_failing_at(kUnarmed, failing_allocation::Threads::any);
  ASSERT_FALSE(again.error);
  EXPECT_EQ(bytes, saved);
}

// An open of rows enough for the pool (the formulas put in order in parts, a column of copies
// computed in parts) that runs out of memory on any thread answers an error and leaves the
// document as it was; once memory lasts it opens the workbook it opened before.
TEST(AllocationFailure, AnOpenThatRunsOutOfMemoryOnAnyThreadChangesNothing) {
  Document source;
  fill_pooled_fixture(source);
  const auto saved = export_xlsx_document(source.document_workbook());
  ASSERT_TRUE(saved);
  const auto open_failing_at = [&](long at, failing_allocation::Threads threads) {
    auto doc = std::make_unique<Document>();
    EXPECT_TRUE(answered_ok(write_reply_json(*doc, set_input_line(0, 0, "kept"))));
    const Held before = held_of(*doc);
    const History history = history_of(*doc);
    platform::Bytes bytes = *saved;
    const StepOutcome outcome = step_failing_at(
        at,
        [&]() -> CoreResult<void> {
          auto opened = read_xlsx_document(std::move(bytes), "pooled.xlsx");
          if (!opened) return std::unexpected(std::move(opened.error()));
          doc->replace_workbook(std::move(opened->workbook));
          return {};
        },
        threads);
    if (outcome.error) {
      EXPECT_TRUE(holds(*doc, before));
      EXPECT_EQ(history_of(*doc), history);
    }
    return std::pair{outcome, std::move(doc)};
  };
  const auto [unarmed, opened] = open_failing_at(kUnarmed, failing_allocation::Threads::any);
  ASSERT_FALSE(unarmed.error);
  const WorkbookImage image = workbook_image(opened->workbook());
  // The copies were calculated by the open.
  EXPECT_EQ(opened->workbook().engine.value_at({0, kPooledRows - 1, 2}).number(),
            source.workbook().engine.value_at({0, kPooledRows - 1, 2}).number());
  const long on_others = open_failing_at(kUnarmed, failing_allocation::Threads::others).first.allocations;
  ASSERT_GT(on_others, 0) << "no part of the open ran on the pool";
  bool failed_once = false;
  for (const PooledPoint& point : pooled_points(unarmed.allocations, on_others)) {
    SCOPED_TRACE(fmt::format("failing at allocation {} ({} thread)", point.at,
                             point.threads == failing_allocation::Threads::any ? "any" : "a pool"));
    const auto [failed, doc] = open_failing_at(point.at, point.threads);
    if (HasFailure()) return;
    if (!failed.error) {
      EXPECT_EQ(workbook_image(doc->workbook()), image);
    }
    failed_once = failed_once || failed.error.has_value();
  }
  EXPECT_TRUE(failed_once);
}

// Formulas enough that a line edit plans their rewrites, moves them and shifts the graph's
// records in parts on the pool: two parts of 131,072.
constexpr std::uint32_t kPlannedRows = 140'000;

// Two formula columns, one reading its row and one the rows around it, beside a number column.
void fill_planned_fixture(Document& doc) {
  const auto fill = [](std::uint32_t col, std::uint32_t rows, const char* mode) {
    return fill_down_line(col, rows, kPlannedRows - 1, mode);
  };
  const auto input = set_input_line;
  const std::string lines[] = {
      input(0, 0, "1"),          fill(0, 1, "series"),      input(0, 1, "=A1*2"),
      fill(1, 1, "copy"),        input(0, 2, "=SUM(A1:A3)+B2"), fill(2, 1, "copy"),
      R"({"type":"markSaved"})",
  };
  for (const std::string& line : lines)
    ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
}

// Line edits over that many formulas: whole rows and columns inserted and deleted (a deletion
// turns references into #REF!), and cells shifted in a band of columns.
TEST(AllocationFailure, ALineEditOverManyFormulasThatRunsOutOfMemoryOnAnyThreadChangesNothing) {
  const char* const commands[] = {
      R"({"type":"insertRows","sheet":0,"at":5,"count":2})",
      R"({"type":"deleteRows","sheet":0,"at":70000,"count":3})",
      R"({"type":"deleteCols","sheet":0,"at":0,"count":1})",
      R"({"type":"insertCells","sheet":0,"r0":10,"c0":1,"r1":11,"c1":2,"shift":"down"})",
  };
  Document doc;
  fill_planned_fixture(doc);
  for (const char* text : commands) {
    check_failing_on_any_thread(doc, text, kPlannedRows + 2);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace norva::core
