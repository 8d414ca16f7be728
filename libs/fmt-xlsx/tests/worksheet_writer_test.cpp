/*
 * Builds small workbooks in memory, runs one sheet through write_worksheet and compares the XML
 * text that comes back. `written` drives the writer and joins its pieces; `element` cuts out one
 * element where a test wants an exact match, while the other XML checks look for a substring. Cell
 * positions are zero-based {sheet, row, column} in the model and A1 style in the XML, so {0, 9, 2}
 * is expected as C10. The collect_sheet_cells test stops before any XML and compares the list of
 * cells itself.
 */
#include "norva/xlsx/worksheet_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "norva/engine_formula/parser.hpp"
#include "norva/xlsx/sheet_writer.hpp"

namespace norva::xlsx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds what a test looks at after a write. The string table is passed to the writer and lives
// here, so every result starts with an empty one and the first text of a sheet gets index 0.
struct Written {
  std::string part;
  SharedStringTable strings;
  bool metadata = false;
};

// The sheet is written with an empty dxf list and no relationship ids, so the output depends on
// the workbook and `selected` alone.
Written written(const model::Workbook& workbook, formula::SheetId sheet = 0, bool selected = false) {
  Written out;
  const DxfList dxfs;
  const SheetRelIds rel_ids;
  const WorksheetPart part =
      write_worksheet({workbook, sheet, selected, out.strings, dxfs, rel_ids, platform::shared_worker_pool()});
  // The part comes back in pieces that must be joined in index order. Searching them one by one
  // could miss an expected text that runs across the end of a piece.
  for (std::size_t index = 0; index < part.piece_count(); ++index) out.part.append(part.piece(index));
  out.metadata = part.metadata();
  return out;
}

// The first element of that name, from its start tag to its end tag (not nested in itself).
std::string element(const std::string& part, std::string_view name) {
  const std::string open = "<" + std::string(name);
  std::size_t start = part.find(open);
  // A longer name with the same beginning is skipped: a search for "sheetView" finds
  // "<sheetViews>" first, sees an "s" where a space, "/" or ">" has to follow, and goes on from
  // the next character.
  while (start != std::string::npos && std::string_view(" />").find(part[start + open.size()]) ==
                                           std::string_view::npos) {
    start = part.find(open, start + 1);
  }
  // An absent element gives an empty string, so a comparison with the expected XML fails with a
  // readable difference.
  if (start == std::string::npos) return "";
  const std::size_t tag_end = part.find('>', start);
  // A self-closing element such as <sheetData/> has no end tag to look for and ends at its own
  // ">".
  if (part[tag_end - 1] == '/') return part.substr(start, tag_end + 1 - start);
  const std::string close = "</" + std::string(name) + ">";
  return part.substr(start, part.find(close, start) + close.size() - start);
}

// One input typed into A1 of an empty workbook. The expected text runs from <c to </c>, so a
// substring match still pins the attributes, the formula and the value.
struct CellCase {
  std::string input;
  std::string expected;  // the `c` element of A1
};

// Covers the split between plain and array formulas: one that spills, or that needs array
// evaluation, is expected with cm="1", t="array" and a ref. =SEQUENCE(3) fills A1:A3, while
// =SUM(B1:C1*B2:C2) yields one value and keeps ref="A1". The cells referred to are blank, which is
// why most sums come out as 0.
TEST(SheetDataWriter, CellsByContent) {
  const std::vector<CellCase> cases = {
      {"5", R"(<c r="A1"><v>5</v></c>)"},
      {"-2.5", R"(<c r="A1"><v>-2.5</v></c>)"},
      {"TRUE", R"(<c r="A1" t="b"><v>1</v></c>)"},
      {"#N/A", R"(<c r="A1" t="e"><v>#N/A</v></c>)"},
      {"hello", R"(<c r="A1" t="s"><v>0</v></c>)"},
      {"=1/0", R"(<c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"},
      {"=SUM(B1:B3)", R"(<c r="A1"><f>SUM(B1:B3)</f><v>0</v></c>)"},
      {"=\"a\"&\"<b>\"", R"(<c r="A1" t="str"><f>"a"&amp;"&lt;b&gt;"</f><v>a&lt;b&gt;</v></c>)"},
      // A control character of a literal, and a text that reads as an escape, travel escaped.
      {"=\"a\x01_x0041_\"", R"(<c r="A1" t="str"><f>"a_x0001__x005F_x0041_"</f><v>a_x0001__x005F_x0041_</v></c>)"},
      {"=XLOOKUP(1,B1:B3,C1:C3,0)", R"(<c r="A1"><f>_xlfn.XLOOKUP(1,B1:B3,C1:C3,0)</f><v>0</v></c>)"},
      {"=SEQUENCE(3)", R"(<c r="A1" cm="1"><f t="array" ref="A1:A3">_xlfn.SEQUENCE(3)</f><v>1</v></c>)"},
      {"=B1:B2", R"(<c r="A1" cm="1"><f t="array" ref="A1:A2">B1:B2</f><v>0</v></c>)"},
      // An "@" where legacy evaluation intersects anyway is left to the reader; one elsewhere
      // has no legacy spelling.
      {"=@B1:B2", R"(<c r="A1"><f>B1:B2</f><v>0</v></c>)"},
      {"=C1+@B1:B3*2", R"(<c r="A1"><f>C1+B1:B3*2</f><v>0</v></c>)"},
      {"=SUM(@B1:B3)", R"(<c r="A1"><f>SUM(_xlfn.SINGLE(B1:B3))</f><v>0</v></c>)"},
      // Operations on ranges inside a range argument, which a legacy reader evaluates in an
      // array formula only.
      {"=SUM(B1:C1*B2:C2)", R"(<c r="A1" cm="1"><f t="array" ref="A1">SUM(B1:C1*B2:C2)</f><v>0</v></c>)"},
      {"=SUM(IF(B1:B3>1,1))", R"(<c r="A1" cm="1"><f t="array" ref="A1">SUM(IF(B1:B3&gt;1,1))</f><v>0</v></c>)"},
      {"=SUM(B1:B3,C1)", R"(<c r="A1"><f>SUM(B1:B3,C1)</f><v>0</v></c>)"},
      {"=RANK(C1,(B1,B2),1)", R"(<c r="A1" t="e"><f>RANK(C1,(B1,B2),1)</f><v>#N/A</v></c>)"},
      {"=LET(x,2,x*3)", R"(<c r="A1"><f>_xlfn.LET(_xlpm.x,2,_xlpm.x*3)</f><v>6</v></c>)"},
      // Bindings made inside a call's arguments, with a callee bound outside them or none.
      {"=LAMBDA(a,b,a+b)(1,2)", R"(<c r="A1"><f>_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b)(1,2)</f><v>3</v></c>)"},
      {"=LET(f,LAMBDA(v,v*2),f(LET(y,1,y)))",
       R"(<c r="A1"><f>_xlfn.LET(_xlpm.f,_xlfn.LAMBDA(_xlpm.v,_xlpm.v*2),_xlpm.f(_xlfn.LET(_xlpm.y,1,_xlpm.y)))</f><v>2</v></c>)"},
  };
  for (const CellCase& test : cases) {
    // A new workbook per case keeps an earlier input from filling or blocking cells that a later
    // formula spills into.
    model::Workbook workbook;
    ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, test.input).has_value()) << test.input;
    const Written out = written(workbook);
    EXPECT_THAT(out.part, HasSubstr(test.expected)) << test.input;
    // The metadata flag has to agree with the cell: it is expected exactly when the case contains
    // cm="1", as that attribute points to a record outside the worksheet part.
    EXPECT_EQ(out.metadata, test.expected.find("cm=\"1\"") != std::string::npos) << test.input;
  }
}

// Copies of one tree written for another cell are written as their own moved trees would be:
// references moved, prefixes kept, an area whose anchors differ growing into an array formula,
// an intersection of moved and fixed areas emptied, a reference moved off the grid an error.
TEST(SheetDataWriter, CopiesOfASharedTreeAreWrittenAsTheirOwnTrees) {
  // The tree belongs to C2, row index 1, so its relative references move down by row - 1. With row
  // 4 the shift is 3 and A2*B2 becomes A5*B5, in cell C5.
  struct CopyCase {
    std::string tree;        // written for C2
    std::uint32_t row = 0;   // of the copy, in column C
    std::string expected;    // in the copy's `c` element
  };
  // Two cases change their nature by moving. =A$2:A2 is one cell at C2, but at C4 it reads A$2:A4
  // and spills over C4:C6. $A$2:$B$3 A2:B3 overlaps fully at C2, but two rows down the second area
  // is A4:B5, nothing is shared and the value is #NULL!. In the kLastRow case A3 lies one row
  // below the formula, hence off the grid; its expected text leaves out the start tag.
  const std::vector<CopyCase> cases = {
      {"=A2*B2", 4, R"(<c r="C5"><f>A5*B5</f><v>0</v></c>)"},
      {"=$A$1+A2+A$2+$A2", 9, R"(<c r="C10"><f>$A$1+A10+A$2+$A10</f><v>0</v></c>)"},
      {"=SUM($A$1:A2)", 4, R"(<c r="C5"><f>SUM($A$1:A5)</f><v>0</v></c>)"},
      {"=XLOOKUP(A2,B2:B4,A2:A4,0)", 4, R"(<c r="C5"><f>_xlfn.XLOOKUP(A5,B5:B7,A5:A7,0)</f><v>0</v></c>)"},
      {"=A$2:A2", 3, R"(<c r="C4" cm="1"><f t="array" ref="C4:C6">A$2:A4</f><v>0</v></c>)"},
      {"=SUM(A$2:A2*B$2:B2)", 3, R"(<c r="C4" cm="1"><f t="array" ref="C4">SUM(A$2:A4*B$2:B4)</f><v>0</v></c>)"},
      {"=$A$2:$B$3 A2:B3", 3, R"(<c r="C4" t="e"><f>$A$2:$B$3 A4:B5</f><v>#NULL!</v></c>)"},
      {"=B2:B3", 6, R"(<c r="C7" cm="1"><f t="array" ref="C7:C8">B7:B8</f><v>0</v></c>)"},
      {"=A3+1", formula::kLastRow, R"(<f>#REF!+1</f><v>#REF!</v></c>)"},
      {"=1+2", 7, R"(<c r="C8"><f>1+2</f><v>3</v></c>)"},
  };
  for (const CopyCase& test : cases) {
    model::Workbook workbook;
    // The block covers a single cell: sheet 0, row test.row, column index 2, with one column entry
    // to match.
    formula::CellBlock block{{0, test.row, 2, test.row, 2}, false, {{2, {}}}, {}};
    // pack_position(1, 2) names C2 as the cell the tree was parsed for, while the cell added below
    // sits at test.row. That difference is what the writer has to apply to the references.
    block.formulas = {{formula::pack_position(1, 2),
                       std::make_shared<const formula::Expr>(*formula::parse_formula(test.tree)),
                       nullptr}};
    block.columns[0].cells.push_back({test.row, 0, {}});
    // The block goes straight to the engine because set_cell_input takes formula text for the cell
    // itself and offers no way to give a tree another origin.
    ASSERT_TRUE(workbook.engine.write_block(block)) << test.tree;
    EXPECT_THAT(written(workbook).part, HasSubstr(test.expected)) << test.tree;
  }
}

TEST(SheetDataWriter, SpilledPiecesCarryValuesOnlyAndBlockedSpillsTheirOwnCell) {
  model::Workbook workbook;
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, "=SEQUENCE(3)"));
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 2}, "=SEQUENCE(2)"));
  // This fills C2, the second cell of the SEQUENCE(2) in C1, after the formula was entered, so the
  // formula has to end up as an error with its ref reduced to C1.
  ASSERT_TRUE(workbook.set_cell_input({0, 1, 2}, "block"));
  const std::string part = written(workbook).part;
  EXPECT_THAT(part, HasSubstr(R"(<c r="A2"><v>2</v></c>)"));
  EXPECT_THAT(part, HasSubstr(R"(<c r="A3"><v>3</v></c>)"));
  EXPECT_THAT(part, HasSubstr(R"(<c r="C1" t="e" cm="1"><f t="array" ref="C1">)"));
}

TEST(SheetDataWriter, RowsStylesAndEmptySheets) {
  model::Workbook workbook;
  // A sheet without content still carries the sheetData element, in its empty form.
  EXPECT_EQ(element(written(workbook).part, "sheetData"), "<sheetData/>");

  model::CellStyle bold;
  bold.font.bold = true;
  const model::StyleId style = workbook.intern_style(bold);
  // B2 gets a style and no content, and must still be written, as a `c` element without a value.
  ASSERT_TRUE(workbook.set_cell_style_id({0, 1, 1}, style));
  model::RowInfo tall;
  tall.height = 30;
  ASSERT_TRUE(workbook.set_row_info(0, 4, tall));
  model::RowInfo styled;
  styled.style = style;
  styled.hidden = true;
  styled.outline_level = 2;
  ASSERT_TRUE(workbook.set_row_info(0, 6, styled));
  // A7 is typed after its row was styled and sets no style itself, yet s="1" is expected on the
  // cell as well as on the row.
  ASSERT_TRUE(workbook.set_cell_input({0, 6, 0}, "7"));
  const std::string data = element(written(workbook).part, "sheetData");
  // The whole element is compared, which also proves that rows 1, 3, 4 and 6, having nothing to
  // store, are left out.
  EXPECT_EQ(data, "<sheetData>"
                  "<row r=\"2\"><c r=\"B2\" s=\"1\"/></row>"
                  "<row r=\"5\" ht=\"30\" customHeight=\"1\"/>"
                  "<row r=\"7\" s=\"1\" customFormat=\"1\" hidden=\"1\" outlineLevel=\"2\">"
                  "<c r=\"A7\" s=\"1\"><v>7</v></c></row>"
                  "</sheetData>");
}

// The cells a save writes are those holding content or an own style inside the rectangle, each
// once and in (row, column) order, whatever order the columns' style runs come in.
TEST(SheetDataWriter, CellsOfContentAndStylesInRowOrder) {
  model::Workbook workbook;
  model::CellStyle bold;
  bold.font.bold = true;
  const model::StyleId style = workbook.intern_style(bold);
  // The set supplies both properties under test: it sorts by CellRef order and drops a cell added
  // twice, such as (9, 3), which has content and a style.
  std::set<formula::CellRef> expected;
  // Repeats the rectangle's inclusive bounds, rows 1 to 40 and columns 1 to 5. These must change
  // together with the SheetRect passed to collect_sheet_cells.
  const auto keep = [&](std::uint32_t row, std::uint32_t col) {
    if (row >= 1 && row <= 40 && col >= 1 && col <= 5) expected.insert({0, row, col});
  };
  // The first three positions lie inside the rectangle; the others miss it by one row above, one
  // row below and one column to the right.
  for (const auto& [row, col] : {std::pair{2u, 1u}, {9u, 3u}, {9u, 5u}, {0u, 2u}, {41u, 1u}, {30u, 6u}}) {
    ASSERT_TRUE(workbook.set_cell_input({0, row, col}, "7"));
    keep(row, col);
  }
  // Runs down columns 5, 3 and 1, some over the content, some past the rectangle's edges.
  for (const auto& [col, first, last] : {std::tuple{5u, 0u, 12u}, {3u, 8u, 9u}, {1u, 35u, 45u}, {7u, 1u, 3u}}) {
    // Column 5 starts at row 0 and column 1 ends at row 45, so both runs get clipped, and column 7
    // drops out entirely. Together with the content, 21 cells remain.
    for (std::uint32_t row = first; row <= last; ++row) {
      ASSERT_TRUE(workbook.set_cell_style_id({0, row, col}, style));
      keep(row, col);
    }
  }
  const std::vector<formula::CellRef> cells = collect_sheet_cells(workbook, model::SheetRect{0, 1, 1, 40, 5});
  EXPECT_EQ(cells, std::vector<formula::CellRef>(expected.begin(), expected.end()));
}

TEST(WorksheetWriter, ViewsPanesAndDimension) {
  struct Case {
    model::SheetView view;
    std::string expected;
  };
  model::SheetView frozen;
  frozen.frozen_rows = 2;
  frozen.frozen_cols = 1;
  // Frozen rows push the lower pane down: top_row 10 gives A11 for the view, and three frozen rows
  // more give A14 for the pane.
  model::SheetView rows_only;
  rows_only.frozen_rows = 3;
  rows_only.top_row = 10;
  model::SheetView zoomed;
  zoomed.zoom = 85;
  zoomed.show_gridlines = false;
  zoomed.top_row = 4;
  zoomed.left_col = 2;
  const std::vector<Case> cases = {
      {model::SheetView{}, R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews>)"},
      {frozen, R"(<sheetViews><sheetView workbookViewId="0"><pane xSplit="1" ySplit="2" )"
               R"(topLeftCell="B3" activePane="bottomRight" state="frozen"/>)"
               R"(<selection pane="bottomRight"/></sheetView></sheetViews>)"},
      {rows_only, R"(<sheetViews><sheetView topLeftCell="A11" workbookViewId="0"><pane ySplit="3" )"
                  R"(topLeftCell="A14" activePane="bottomLeft" state="frozen"/>)"
                  R"(<selection pane="bottomLeft"/></sheetView></sheetViews>)"},
      {zoomed, R"(<sheetViews><sheetView showGridLines="0" topLeftCell="C5" zoomScale="85" )"
               R"(workbookViewId="0"/></sheetViews>)"},
  };
  for (const Case& test : cases) {
    model::Workbook workbook;
    ASSERT_TRUE(workbook.set_sheet_view(0, test.view));
    // An exact match also shows that defaults are omitted: a plain view has no zoomScale,
    // showGridLines or topLeftCell.
    EXPECT_EQ(element(written(workbook).part, "sheetViews"), test.expected);
  }

  model::Workbook workbook;
  EXPECT_THAT(written(workbook).part, HasSubstr(R"(<dimension ref="A1"/>)"));
  ASSERT_TRUE(workbook.set_cell_input({0, 9, 2}, "x"));
  // The dimension starts at A1 although C10 is the one filled cell. The expected text spans two
  // elements, so it fixes their order too.
  EXPECT_THAT(written(workbook, 0, true).part,
              HasSubstr(R"(<dimension ref="A1:C10"/><sheetViews><sheetView tabSelected="1" )"));
}

TEST(WorksheetWriter, ColumnRunsFormatMergesAndBreaks) {
  model::Workbook workbook;
  model::ColInfo wide;
  wide.width = 20;
  for (std::uint32_t col = 1; col <= 3; ++col) ASSERT_TRUE(workbook.set_col_info(0, col, wide));
  // Same width as the columns before it, but with style 0 set explicitly. That differs from no
  // style, so column 5 must not join the run 2 to 4.
  model::ColInfo styled = wide;
  styled.style = 0;
  ASSERT_TRUE(workbook.set_col_info(0, 4, styled));
  // Has no width of its own, so the expected width="10" is the sheet default set below, without
  // customWidth. Its outline level also shows up as outlineLevelCol in sheetFormatPr.
  model::ColInfo hidden;
  hidden.hidden = true;
  hidden.outline_level = 1;
  ASSERT_TRUE(workbook.set_col_info(0, 6, hidden));
  ASSERT_TRUE(workbook.set_sheet_format(0, 10, 18));
  ASSERT_TRUE(workbook.add_merge(0, model::MergeRect{0, 0, 1, 1}));
  // The `false` selects row breaks, as the checks for rowBreaks and against colBreaks show. The
  // expected max of 16383 is the last zero-based column of an xlsx sheet.
  ASSERT_TRUE(workbook.set_page_breaks(0, false, {3, 9, 20}));
  ASSERT_TRUE(workbook.set_outline_props(0, false, true));
  const std::string part = written(workbook).part;
  EXPECT_THAT(part, HasSubstr(R"(<sheetPr><outlinePr summaryBelow="0" summaryRight="1"/></sheetPr>)"));
  EXPECT_THAT(part, HasSubstr(R"(<sheetFormatPr defaultColWidth="10" defaultRowHeight="18" )"
                              R"(customHeight="1" outlineLevelCol="1"/>)"));
  EXPECT_THAT(part, HasSubstr(R"(<cols><col min="2" max="4" width="20" customWidth="1"/>)"
                              R"(<col min="5" max="5" width="20" style="0" customWidth="1"/>)"
                              R"(<col min="7" max="7" width="10" hidden="1" outlineLevel="1"/></cols>)"));
  EXPECT_THAT(part, HasSubstr(R"(<mergeCells count="1"><mergeCell ref="A1:B2"/></mergeCells>)"));
  EXPECT_THAT(part, HasSubstr(R"(<rowBreaks count="3" manualBreakCount="3"><brk id="3" max="16383" man="1"/>)"));
  EXPECT_THAT(part, Not(HasSubstr("colBreaks")));
}

}  // namespace
}  // namespace norva::xlsx
