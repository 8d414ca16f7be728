/*
 * Runs the automatic outline over small workbooks and checks which rows and columns end up
 * grouped, then checks how the outline settings are read from and written to JSON. The outline
 * tests type formulas into cells, call compute_auto_outline on a rectangle and flatten the
 * returned list of changes into a string of level digits, so a whole expected outline fits in one
 * literal. Rows and columns are counted from 0, while the formulas use A1 references counted from
 * 1.
 */
#include "norva/model_sheet/outline.hpp"

#include <gtest/gtest.h>

#include "norva/platform/json_read.hpp"

namespace norva::model {
namespace {

namespace json = platform::json;

// Zero-based position, so {4, 1} is cell B5 and a formula there naming B2:B4 covers rows 1 to 3.
struct Cell {
  std::uint32_t row;
  std::uint32_t col;
  std::string input;
};

// Levels of lines 0..n-1 as digits, "h" after a hidden line.
std::string levels(const std::vector<OutlineChange>& changes, std::uint32_t n) {
  std::string text(n, '0');
  for (const OutlineChange& change : changes) {
    for (std::uint32_t line = change.first; line <= change.last && line < n; ++line)
      text[line] = static_cast<char>('0' + change.state.level);
  }
  return text;
}

struct AutoCase {
  std::string name;
  std::vector<Cell> cells;
  bool summary_below = true;
  std::string rows;  // levels of rows 0..9
};

TEST(AutoOutline, GroupsRowsUnderSummaryFormulas) {
  // The grand total in row 8 puts rows 0 to 7 on level 1, and the two subtotals add one more level
  // to rows 0 to 2 and 4 to 6. The subtotal rows 3 and 7 therefore stay at 1, giving "2221222100".
  std::vector<Cell> nested = {{3, 1, "=SUM(B1:B3)"}, {7, 1, "=SUM(B5:B7)"}, {8, 1, "=B4+B8"}};
  std::vector<Cell> deep;
  // Nine nested totals, each one row below the last: the innermost rows stay at level 7.
  deep.push_back({1, 1, "=SUM(B1:B1)"});
  // The one-based last row of the sum equals the zero-based row just above the total. Row 0 lies
  // under nine totals and is capped at 7, row 3 lies under six, and row 9 under none.
  for (std::uint32_t row = 2; row < 10; ++row)
    deep.push_back({row, 1, "=SUM(B1:B" + std::to_string(row) + ")"});
  // A group needs a single-column range in the formula's own column and sheet that touches the
  // formula's row. "gap above" fails because row 3 lies between the range and its total.
  const AutoCase cases[] = {
      {"plain", {{4, 1, "=SUM(B2:B4)"}}, true, "0111000000"},
      {"nested", nested, true, "2221222100"},
      {"above", {{0, 1, "=SUM(B2:B4)"}}, false, "0111000000"},
      {"above formula below", {{4, 1, "=SUM(B2:B4)"}}, false, "0000000000"},
      {"other column", {{4, 2, "=SUM(B2:B4)"}}, true, "0000000000"},
      {"two columns", {{4, 1, "=SUM(B2:C4)"}}, true, "0000000000"},
      {"gap above", {{4, 1, "=SUM(B2:B3)"}}, true, "0000000000"},
      {"other sheet", {{4, 1, "=SUM(Other!B2:B4)"}}, true, "0000000000"},
      {"own sheet named", {{4, 1, "=SUM(s!B2:B4)"}}, true, "0111000000"},
      {"capped", deep, true, "7776543210"},
  };
  for (const AutoCase& test : cases) {
    Workbook workbook;
    const SheetId sheet = workbook.sheet_ids_in_order().front().first;
    // The sheet is named "S" so that the lower-case "s!" in one case shows that sheet names match
    // without regard to case.
    ASSERT_TRUE(workbook.rename_sheet(sheet, "S"));
    ASSERT_TRUE(workbook.add_sheet("Other"));
    ASSERT_TRUE(workbook.set_outline_props(sheet, test.summary_below, true));
    for (const Cell& cell : test.cells)
      ASSERT_TRUE(workbook.set_cell_input({sheet, cell.row, cell.col}, cell.input)) << cell.input;
    const AutoOutline outline = compute_auto_outline(workbook, {sheet, 0, 0, 100, 10});
    EXPECT_EQ(levels(outline.rows, 10), test.rows) << test.name;
  }
}

TEST(AutoOutline, ColumnsAndTheOldOutline) {
  Workbook workbook;
  const SheetId sheet = workbook.sheet_ids_in_order().front().first;
  // E5 sums columns 1 to 3 of its own row, so this gives column groups and no row group.
  ASSERT_TRUE(workbook.set_cell_input({sheet, 4, 4}, "=SUM(B5:D5)"));
  SheetModel& model = **workbook.sheet_model_mut(sheet);
  // Row 7 hidden by hand, rows 8 and 9 hidden under an old collapsed group summarised by row 10.
  auto row = [](bool hidden, std::uint8_t level, bool collapsed) {
    RowInfo info;
    info.hidden = hidden;
    info.outline_level = level;
    info.collapsed = collapsed;
    return info;
  };
  model.put_row_info(7, row(true, 0, false));
  model.put_row_info(8, row(true, 1, false));
  model.put_row_info(9, row(true, 1, false));
  model.put_row_info(10, row(false, 0, true));
  const AutoOutline outline = compute_auto_outline(workbook, {sheet, 0, 0, 20, 10});
  EXPECT_EQ(levels(outline.cols, 6), "011100");
  // Rows 8 and 9 lose their level and become visible, and row 10 loses its collapsed mark. All
  // three end in the same state, so they come back as one change.
  const std::vector<OutlineChange> rows = {{8, 10, {false, false, 0}}};
  EXPECT_EQ(outline.rows, rows);  // row 7 stays hidden and is not listed
  // Outside the rectangle nothing is touched.
  EXPECT_TRUE(compute_auto_outline(workbook, {sheet, 0, 0, 5, 10}).rows.empty());
  // No sheet has this id, and the answer is an empty outline instead of an error.
  EXPECT_TRUE(compute_auto_outline(workbook, {sheet + 9, 0, 0, 5, 10}).cols.empty());
}

TEST(OutlinePropsJson, ReadsBothFormsAndWritesBothKeys) {
  struct Case {
    std::string_view text;
    std::optional<OutlineProps> props;  // none: the read fails
  };
  // A missing key or array element means true, and an unknown key is skipped. A null is not the
  // same as a missing key: it fails like a number does, and so do a repeated key and a third array
  // element.
  const Case cases[] = {
      {R"({})", OutlineProps{true, true}},
      {R"([])", OutlineProps{true, true}},
      {R"({"summaryBelow":false})", OutlineProps{false, true}},
      {R"([false])", OutlineProps{false, true}},
      {R"([true,false])", OutlineProps{true, false}},
      {R"({"summaryBelow":false,"other":3})", OutlineProps{false, true}},
      {R"({"summaryBelow":null})", std::nullopt},
      {R"({"summaryBelow":1})", std::nullopt},
      {R"({"summaryBelow":true,"summaryBelow":true})", std::nullopt},
      {R"([true,true,true])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& test : cases) {
    auto read = json::read_text(test.text, [](const json::Value& value) {
      return json::Read<OutlineProps>::read(value);
    });
    EXPECT_EQ(read.has_value(), test.props.has_value()) << test.text;
    if (read && test.props) {
      EXPECT_EQ(*read, *test.props) << test.text;
    }
  }
  // Both keys are written even when one holds its default value.
  std::string text;
  json::Writer out(text);
  out.value(OutlineProps{true, false});
  EXPECT_EQ(text, R"({"summaryBelow":true,"summaryRight":false})");
}

}  // namespace
}  // namespace norva::model
