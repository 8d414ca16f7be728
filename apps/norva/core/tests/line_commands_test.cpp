#include <gtest/gtest.h>

#include "norva/core/doc.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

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
  auto widened = doc.apply({SetColWidth{0, 1, 4.0}});
  ASSERT_TRUE(widened);
  EXPECT_EQ(cells_of(widened->patch),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 1}}));
  EXPECT_EQ(wb.sheet_model(0).col_info(1).width, 4.0);
  auto hidden = doc.apply({SetColHidden{0, 1, true}});
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(cells_of(hidden->patch).empty());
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
  auto refused = doc.apply({RestoreRows{0, {{1, 20.0}, {2, -1.0}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "invalid_dimension");
  EXPECT_EQ(wb.sheet_model(0).rows().at(1), model::RowInfo{});
  auto cols = doc.apply({RestoreCols{0, {{1, 5.0}, {16'384, 5.0}}}});
  ASSERT_FALSE(cols);
  EXPECT_EQ(wb.sheet_model(0).cols().count(1), 0u);
}

// The page redraws the named lines from the records the patch carries, in the command's order.
TEST(LineCommands, PatchCarriesTheLinesAsTheyAreNow) {
  Document doc;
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
  EXPECT_EQ(*read(R"({"type":"setColWidth","sheet":0,"col":3,"width":null})"),
            (NorvaCommand{SetColWidth{0, 3, std::nullopt}}));
  EXPECT_EQ(*read(R"({"type":"setRowHeight","sheet":0,"row":3,"height":12.5})"),
            (NorvaCommand{SetRowHeight{0, 3, 12.5}}));
  EXPECT_EQ(*read(R"(["setRowHidden",1,2,true])"), (NorvaCommand{SetRowHidden{1, 2, true}}));
  auto restored = read(R"({"type":"restoreCols","sheet":0,"cols":[{"col":2,"width":8,"hidden":true,
                            "style":null,"outlineLevel":1,"collapsed":false}]})");
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(std::get<RestoreCols>(restored->payload).cols,
            (std::vector<model::ColView>{{2, 8.0, true, std::nullopt, 1, false}}));
  for (std::string_view text : {
           R"({"type":"setColHidden","sheet":0,"col":3})",
           R"({"type":"setColHidden","sheet":0,"col":3,"hidden":null})",
           R"({"type":"setColWidth","sheet":0,"col":-1})",
           R"({"type":"restoreRows","sheet":0,"rows":null})",
           R"({"type":"restoreRows","sheet":0,"rows":[{"row":1}]})",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

}  // namespace
}  // namespace norva::core
