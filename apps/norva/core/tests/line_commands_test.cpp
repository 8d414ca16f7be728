/*
 * Exercises the commands that change the width, height, hidden state or whole record of rows and
 * columns. Most tests send a command through Document::apply, then look at the sheet's line
 * records and at the patch, which lists the cells to redraw and the lines as they now are. A
 * restore names its lines either one by one or as runs of equal records, and the undo entry it
 * leaves is again a restore made of runs. A refused command must leave the records as they were.
 * The last test covers reading these commands from JSON.
 */
#include <gtest/gtest.h>

#include "norva/core/doc.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

// Keeps the patch's order but drops the sheet, so it only suits documents where a single sheet
// changes.
std::vector<std::pair<std::uint32_t, std::uint32_t>> cells_of(const Patch& patch) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  for (const PatchSheetCells& sheet : patch.cells)
    for (const CellDisplay& cell : sheet.cells)
      cells.emplace_back(cell.row, cell.col);
  return cells;
}

TEST(LineCommands, WidthChangesRedrawNumbersOnly) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 3, 1}, "123456"));
  ASSERT_TRUE(wb.set_cell_input({0, 4, 1}, "text"));
  // What a number shows depends on the width of its column, so B4 is listed and the text in B5 is
  // not.
  auto widened = doc.apply({SetColWidth{0, 1, 4.0}});
  ASSERT_TRUE(widened);
  EXPECT_EQ(cells_of(widened->patch),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 1}}));
  EXPECT_EQ(wb.sheet_model(0).col_info(1).width, 4.0);
  // Hiding leaves the stored width alone, so no number needs drawing again.
  auto hidden = doc.apply({SetColHidden{0, 1, true}});
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(cells_of(hidden->patch).empty());
  // An empty width means the default. Both the width and the hidden flag must be back before the
  // record can go.
  ASSERT_TRUE(doc.apply({SetColWidth{0, 1, std::nullopt}}));
  ASSERT_TRUE(doc.apply({SetColHidden{0, 1, false}}));
  // Back at the default the column keeps no record at all.
  EXPECT_EQ(wb.sheet_model(0).cols().count(1), 0u);
}

TEST(LineCommands, HiddenRowsRecalculateSubtotals) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "1"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "2"));
  // Function 109 sums without hidden rows, so hiding row 2 takes the result from 3 to 1 though no
  // input changed.
  ASSERT_TRUE(wb.set_cell_input({0, 2, 0}, "=SUBTOTAL(109,A1:A2)"));
  auto hidden = doc.apply({SetRowHidden{0, 1, true}});
  ASSERT_TRUE(hidden);
  EXPECT_EQ(wb.cell_value_at({0, 2, 0}).number(), 1);
  const auto cells = cells_of(hidden->patch);
  EXPECT_NE(std::find(cells.begin(), cells.end(), std::pair<std::uint32_t, std::uint32_t>{2, 0}),
            cells.end());
}

TEST(LineCommands, FailedRecordPutsEarlierOnesBack) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  // Row 1 is valid and comes first, so it may already be written when the height -1.0 of row 2 is
  // refused; it must be back at the default afterwards.
  auto refused = doc.apply({RestoreRows{0, {{1, 20.0}, {2, -1.0}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "invalid_dimension");
  EXPECT_EQ(wb.sheet_model(0).rows().at(1), model::RowInfo{});
  // The same for columns: 16,384 is one past the last index.
  auto cols = doc.apply({RestoreCols{0, {{1, 5.0}, {16'384, 5.0}}}});
  ASSERT_FALSE(cols);
  EXPECT_EQ(wb.sheet_model(0).cols().count(1), 0u);
}

// A restore given as runs writes each run once, and its way back holds the records the rows had,
// as runs too: the stretches of one record between and around the rows that had their own.
TEST(LineCommands, RowRunsWriteAndGiveTheEarlierRecordsBackAsRuns) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  const model::RowInfo tall{20.0};
  const model::RowInfo hidden{std::nullopt, true};
  for (std::uint32_t row = 3; row <= 5; ++row)
    ASSERT_TRUE(wb.set_row_info(0, row, tall));
  ASSERT_TRUE(wb.set_row_info(0, 9, hidden));
  const model::RowRuns before = wb.sheet_model(0).rows();
  const model::RowInfo taller{30.0};
  auto restored = doc.apply({RestoreRows{0, {}, {{2, 6, taller}, {8, 10, hidden}}}});
  ASSERT_TRUE(restored) << core_error_message(restored.error());
  // Rows 0 to 11 include the untouched neighbours 1, 7 and 11, which would show a run written one
  // row too far.
  for (std::uint32_t row = 0; row <= 11; ++row) {
    const model::RowInfo want = row >= 2 && row <= 6   ? taller
                                : row >= 8 && row <= 10 ? hidden
                                                        : model::RowInfo{};
    EXPECT_EQ(wb.sheet_model(0).rows().at(row), want) << row;
  }
  // The engine has its own view of hidden rows, and it must follow both the runs and their undo.
  EXPECT_EQ(wb.engine.row_visibility(0, 10), 1);
  ASSERT_EQ(doc.undo_stack().size(), 1u);
  // Row 9 gets a record even though the command left it as it was. Rows 6 and 8 both go back to
  // the default but stay separate runs, because row 7 between them was not part of the command.
  EXPECT_EQ(doc.undo_stack().back(),
            (NorvaCommand{RestoreRows{0,
                                      {},
                                      {{2, 2, {}},
                                       {3, 5, tall},
                                       {6, 6, {}},
                                       {8, 8, {}},
                                       {9, 9, hidden},
                                       {10, 10, {}}}}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.sheet_model(0).rows(), before);
  EXPECT_EQ(wb.engine.row_visibility(0, 10), 0);
}

// Columns take runs the same way: one write per run, the earlier records back as runs, and the
// numbers of the columns whose width the runs change, only those, drawn again.
TEST(LineCommands, ColRunsWriteRedrawAndGiveTheEarlierRecordsBackAsRuns) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  const model::ColInfo wide{20.0};
  // Same width as wide, differing only in the hidden flag, so columns 3 and 4 change their record
  // without changing their width.
  const model::ColInfo hidden{20.0, true};
  ASSERT_TRUE(wb.set_col_info(0, 3, wide));
  ASSERT_TRUE(wb.set_col_info(0, 4, wide));
  for (std::uint32_t col = 1; col <= 6; ++col)
    ASSERT_TRUE(wb.set_cell_input({0, 2, col}, std::to_string(col)));
  const auto before = wb.sheet_model(0).cols();
  // Columns 3 and 4 keep their width; 2, 5 and 6 change theirs.
  auto restored = doc.apply({RestoreCols{0, {}, {{2, 5, hidden}, {6, model::kLastCol, wide}}}});
  ASSERT_TRUE(restored) << core_error_message(restored.error());
  EXPECT_EQ(cells_of(restored->patch),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}, {2, 5}, {2, 6}}));
  EXPECT_EQ(wb.sheet_model(0).col_info(1), model::ColInfo{});
  EXPECT_EQ(wb.sheet_model(0).col_info(4), hidden);
  EXPECT_EQ(wb.sheet_model(0).col_info(model::kLastCol), wide);
  // The two runs given meet between columns 5 and 6, and both sides had the default there, so the
  // way back joins them into one run from 5 to the last column.
  EXPECT_EQ(
      doc.undo_stack().back(),
      (NorvaCommand{RestoreCols{0, {}, {{2, 2, {}}, {3, 4, wide}, {5, model::kLastCol, {}}}}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.sheet_model(0).cols(), before);
  // Refused whole: past the last column, or runs that overlap.
  for (const RestoreCols& refused :
       {RestoreCols{0, {}, {{1, 1, wide}, {2, model::kLastCol + 1, wide}}},
        RestoreCols{0, {}, {{1, 5, wide}, {5, 8, wide}}},
        RestoreCols{0, {{1, 3.0}}, {{3, 3, wide}}}}) {
    // The third command is refused for giving a list and runs together, even though columns 1 and
    // 3 do not clash. In the first one, the valid run on column 1 must not stay written.
    EXPECT_FALSE(doc.apply({refused}));
    EXPECT_EQ(wb.sheet_model(0).cols(), before);
  }
}

// Runs out of order, overlapping or empty, or given beside a row list, are refused whole.
TEST(LineCommands, MalformedRowRunsChangeNothing) {
  const model::RowInfo tall{30.0};
  const struct {
    std::string_view label;
    RestoreRows command;
    std::string_view code;
  } cases[] = {
      {"first after last", {0, {}, {{5, 4, tall}}}, "invalid_range"},
      {"overlapping", {0, {}, {{1, 5, tall}, {5, 8, tall}}}, "invalid_range"},
      {"descending", {0, {}, {{6, 8, tall}, {1, 2, tall}}}, "invalid_range"},
      {"rows and runs together", {0, {{1, 30.0}}, {{3, 3, tall}}}, "invalid_range"},
      {"a bad height in a later run", {0, {}, {{1, 2, tall}, {4, 4, {-1.0}}}}, "invalid_dimension"},
  };
  for (const auto& c : cases) {
    Document doc;
    // Row 1 starts with a record of its own, and all the commands but the first name it, so a
    // half-done write would show. It is set on the workbook directly, which keeps the undo history
    // empty for the can_undo check below.
    ASSERT_TRUE(doc.workbook().set_row_info(0, 1, model::RowInfo{20.0}));
    const model::RowRuns before = doc.workbook().sheet_model(0).rows();
    auto refused = doc.apply({c.command});
    ASSERT_FALSE(refused) << c.label;
    ASSERT_TRUE(refused.error().model_error()) << c.label;
    EXPECT_EQ(refused.error().model_error()->code(), c.code) << c.label;
    EXPECT_EQ(doc.workbook().sheet_model(0).rows(), before) << c.label;
    EXPECT_FALSE(doc.can_undo()) << c.label;
  }
}

// The page redraws the named lines from the records the patch carries, in the command's order.
TEST(LineCommands, PatchCarriesTheLinesAsTheyAreNow) {
  Document doc;
  // Column 4 is named before column 1 on purpose: the patch must keep that order and not sort by
  // index.
  auto widened = doc.apply({RestoreCols{0, {{4, 12.0, true}, {1, 3.0}}}});
  ASSERT_TRUE(widened);
  ASSERT_EQ(widened->patch.cols.size(), 1u);
  EXPECT_EQ(widened->patch.cols[0].sheet, 0u);
  EXPECT_EQ(widened->patch.cols[0].cols, (std::vector<model::ColView>{{4, 12.0, true}, {1, 3.0}}));
  EXPECT_TRUE(widened->patch.rows.empty());
  // Back at the default record, the entry shows the default.
  auto cleared = doc.apply({SetColWidth{0, 1, std::nullopt}});
  ASSERT_TRUE(cleared);
  ASSERT_EQ(cleared->patch.cols.size(), 1u);
  // The sheet no longer holds a record for column 1, but the patch must still name it, or the page
  // would keep drawing the old width of 3.0.
  EXPECT_EQ(cleared->patch.cols[0].cols, (std::vector<model::ColView>{{1}}));

  auto hidden = doc.apply({SetRowHidden{0, 7, true}});
  ASSERT_TRUE(hidden);
  ASSERT_EQ(hidden->patch.rows.size(), 1u);
  EXPECT_EQ(hidden->patch.rows[0].rows, (std::vector<model::RowView>{{7, std::nullopt, true}}));
  EXPECT_TRUE(hidden->patch.cols.empty());
  auto height = doc.apply({SetRowHeight{0, 2, 30.0}});
  ASSERT_TRUE(height);
  EXPECT_EQ(height->patch.rows[0].rows, (std::vector<model::RowView>{{2, 30.0}}));
}

TEST(LineCommands, FormatLocksRefuseOnlyTheirOwnLines) {
  Document doc;
  model::SheetProtection protection;
  // The flag states what is locked, not what is allowed: false frees column formatting, while rows
  // keep their default and stay refused.
  protection.format_columns = false;
  ASSERT_TRUE(doc.workbook().set_sheet_protection(0, protection));
  EXPECT_TRUE(doc.apply({SetColWidth{0, 0, 3.0}}));
  auto rows = doc.apply({SetRowHeight{0, 0, 3.0}});
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().model_error()->code(), "sheet_protected");
}

TEST(LinePayloads, ReadAndRefuse) {
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  // A null width is a value of its own, meaning back to the default.
  EXPECT_EQ(*read(R"({"type":"setColWidth","sheet":0,"col":3,"width":null})"),
            (NorvaCommand{SetColWidth{0, 3, std::nullopt}}));
  EXPECT_EQ(*read(R"({"type":"setRowHeight","sheet":0,"row":3,"height":12.5})"),
            (NorvaCommand{SetRowHeight{0, 3, 12.5}}));
  // The array form gives the type first and then the fields by position: sheet, row, hidden.
  EXPECT_EQ(*read(R"(["setRowHidden",1,2,true])"), (NorvaCommand{SetRowHidden{1, 2, true}}));
  auto restored = read(R"({"type":"restoreCols","sheet":0,"cols":[{"col":2,"width":8,"hidden":true,
                            "style":null,"outlineLevel":1,"collapsed":false}]})");
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(std::get<RestoreCols>(restored->payload).cols,
            (std::vector<model::ColView>{{2, 8.0, true, std::nullopt, 1, false}}));
  // Runs are the core's own form of a restore: a request's "runs" is an unknown key, whatever
  // it holds, and never hides lines beyond the command's list.
  const std::pair<std::string_view, NorvaCommand> ignored[] = {
      {R"({"type":"restoreCols","sheet":0,"cols":[],"runs":5})", {RestoreCols{0, {}}}},
      {R"({"type":"restoreCols","sheet":0,"cols":[],"runs":[{"first":1,"last":9,"hidden":true}]})",
       {RestoreCols{0, {}}}},
      {R"({"runs":null,"type":"restoreCols","sheet":0,"cols":[]})", {RestoreCols{0, {}}}},
      {R"({"type":"restoreRows","sheet":0,"rows":[],"runs":[{"first":1}]})", {RestoreRows{0, {}}}},
  };
  // The values 5 and null are not lists of runs, so the reader must skip the key without reading
  // what it holds, wherever it stands in the object.
  for (const auto& [text, command] : ignored) {
    auto got = read(text);
    ASSERT_TRUE(got) << text << ": " << got.error().text();
    EXPECT_EQ(*got, command) << text;
  }
  // Unlike width, hidden must be present and not null. A restore needs its own list: null does not
  // stand for an empty one, and runs do not replace it. A record must also spell out its fields,
  // so a row number alone is refused.
  for (std::string_view text : {
           R"({"type":"setColHidden","sheet":0,"col":3})",
           R"({"type":"setColHidden","sheet":0,"col":3,"hidden":null})",
           R"({"type":"setColWidth","sheet":0,"col":-1})",
           R"({"type":"restoreRows","sheet":0,"rows":null})",
           R"({"type":"restoreRows","sheet":0})",
           R"({"type":"restoreCols","sheet":0})",
           R"({"type":"restoreCols","sheet":0,"cols":null})",
           R"({"type":"restoreCols","sheet":0,"runs":[{"first":1,"last":2,"hidden":true}]})",
           R"({"type":"restoreRows","sheet":0,"rows":[{"row":1}]})",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

}  // namespace
}  // namespace norva::core
