/*
 * Checks how one row or column edit moves whatever records a place on the sheet, from single cells
 * and spans to tables and frozen panes. Indexes are zero-based with both ends included; the last
 * row is 1,048,575 and the last column 16,383. The kinds of record differ mainly at the edges:
 * some vanish when deleted or pushed off the grid, while others are clamped or fall back to the
 * edit's own line. A closing randomized check compares span shifting with a line-by-line
 * calculation.
 */
#include "norva/model_sheet/shift.hpp"

#include <gtest/gtest.h>

#include <random>

#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/view.hpp"

namespace norva::model {
namespace {

// An insertion puts `count` new lines at `at`, so the line that was there moves to `at + count`; a
// deletion removes `at` to `at + count - 1`.
constexpr LineEdit ins_rows(std::uint32_t at, std::uint32_t count) {
  return {EditKind::InsertRows, at, count};
}
constexpr LineEdit del_rows(std::uint32_t at, std::uint32_t count) {
  return {EditKind::DeleteRows, at, count};
}
constexpr LineEdit ins_cols(std::uint32_t at, std::uint32_t count) {
  return {EditKind::InsertCols, at, count};
}
constexpr LineEdit del_cols(std::uint32_t at, std::uint32_t count) {
  return {EditKind::DeleteCols, at, count};
}

TEST(ShiftSpan, BeforeAndAfterPerEditKind) {
  struct Case {
    LineEdit edit;
    Span before;
    std::optional<Span> after;
  };
  // An insertion strictly inside a span stretches it (8-12 becomes 8-17); one at or before its
  // first line moves it. A span whose first line would leave the grid vanishes, but one that
  // overflows at its end alone is clamped to the last line. With 5-9 deleted, span 3-12 keeps 3,
  // 4, 10, 11 and 12, which close up to 3-7. A count of zero changes nothing.
  const Case cases[] = {
      {ins_rows(10, 5), {10, 12}, Span{15, 17}},
      {ins_rows(10, 5), {8, 12}, Span{8, 17}},
      {ins_rows(10, 5), {2, 9}, Span{2, 9}},
      {ins_rows(1'048'560, 10), {1'048'570, 1'048'575}, std::nullopt},
      {ins_rows(1'048'565, 10), {1'048'560, 1'048'575}, Span{1'048'560, 1'048'575}},
      {del_rows(5, 5), {5, 9}, std::nullopt},
      {del_rows(5, 5), {3, 7}, Span{3, 4}},
      {del_rows(5, 5), {7, 12}, Span{5, 7}},
      {del_rows(5, 5), {3, 12}, Span{3, 7}},
      {del_rows(5, 5), {10, 12}, Span{5, 7}},
      {ins_cols(16'380, 10), {16'000, 16'383}, Span{16'000, 16'383}},
      {del_cols(0, 0), {3, 4}, Span{3, 4}},
      {ins_rows(0, 0), {3, 4}, Span{3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shift_span(c.edit, c.before), c.after)
        << static_cast<int>(c.edit.kind) << " at " << c.edit.at << " count " << c.edit.count
        << " span " << c.before.first << "-" << c.before.last;
  }
}

TEST(ShiftIndex, CellsArePushedOffNotClamped) {
  // Row 1,048,570 would land on 1,048,580, and a cell has no other end that could stay on the
  // grid.
  EXPECT_EQ(shift_cell(ins_rows(1'048'560, 10), {1'048'570, 3}), std::nullopt);
  EXPECT_EQ(shift_cell(ins_rows(3, 2), {5, 9}), (Position{7, 9}));
  EXPECT_EQ(shift_cell(del_cols(2, 2), {5, 3}), std::nullopt);
  EXPECT_EQ(shift_cell(del_cols(2, 2), {5, 9}), (Position{5, 7}));
  EXPECT_EQ(shift_cell(del_cols(2, 2), {5, 1}), (Position{5, 1}));
}

TEST(ShiftViewIndex, PositionsStayOnTheGrid) {
  EXPECT_EQ(shift_view_index(ins_rows(10, 3), 12), 15u);
  EXPECT_EQ(shift_view_index(ins_rows(10, 3), 9), 9u);
  // Row 1,048,570 would be pushed off the grid, so the insertion point, 5, is used instead.
  EXPECT_EQ(shift_view_index(ins_rows(5, 10), 1'048'570), 5u);
  EXPECT_EQ(shift_view_index(del_rows(10, 3), 20), 17u);
  EXPECT_EQ(shift_view_index(del_rows(10, 3), 11), 10u);
}

TEST(BandedEdits, RangesOutsideTheBandStay) {
  // The band limits this row edit to columns 4-8; its two ends may be given in either order.
  BandedEdit down = band_edit(ins_rows(5, 2), 8, 4);
  EXPECT_EQ(down.band, (Band{4, 8}));
  // Sticks out of the band: cut, and left where it is by the range rule.
  EXPECT_TRUE(edit_cuts_range(down, {10, 2, 11, 5}));
  EXPECT_EQ(shift_range(down, {10, 2, 11, 5}), (CellRect{10, 2, 11, 5}));
  EXPECT_FALSE(edit_cuts_range(down, {10, 4, 11, 5}));
  EXPECT_EQ(shift_range(down, {10, 4, 11, 5}), (CellRect{12, 4, 13, 5}));
  // Wider than the band, yet not cut: rows 2-3 end above the insertion at row 5, so no part of the
  // range moves.
  EXPECT_FALSE(edit_cuts_range(down, {2, 2, 3, 9}));
  // The insertion point strictly inside a merge cuts it; at its first row it moves it whole.
  EXPECT_TRUE(edit_cuts_range(down, {4, 4, 6, 5}));
  EXPECT_FALSE(edit_cuts_range(down, {5, 4, 6, 5}));
  EXPECT_EQ(shift_position_for_cells(down, {6, 3}), (Position{6, 3}));
  EXPECT_EQ(shift_position_for_cells(down, {6, 4}), (Position{8, 4}));

  // Rows 5-7 go within columns 0-3. A range is cut when some of its rows go and others survive.
  BandedEdit up = band_edit(del_rows(5, 3), 0, 3);
  EXPECT_FALSE(edit_cuts_range(up, {5, 0, 7, 1}));  // wholly deleted
  EXPECT_TRUE(edit_cuts_range(up, {6, 0, 9, 1}));   // partly deleted
  EXPECT_FALSE(edit_cuts_range(up, {8, 0, 9, 1}));  // moves
}

// A null band makes the edit cover whole columns. Rectangles list first row, first column, last
// row, last column, so `{1, 1, 2, 2}` is B2:C3.
TEST(ShiftMerges, DropsVanishedAndSingleCellMerges) {
  // B2:C3 after deleting column B becomes B2:B3; after B and C it is gone.
  EXPECT_EQ(shift_merges({std::nullopt, EditKind::DeleteCols, 1, 1}, {{1, 1, 2, 2}}),
            (std::vector<CellRect>{{1, 1, 2, 1}}));
  EXPECT_TRUE(shift_merges({std::nullopt, EditKind::DeleteCols, 1, 2}, {{1, 1, 2, 2}}).empty());
  // B2:C2 after deleting column C is a single cell.
  EXPECT_TRUE(shift_merges({std::nullopt, EditKind::DeleteCols, 2, 1}, {{1, 1, 1, 2}}).empty());
}

TEST(ShiftBreaks, MovedDroppedAndMerged) {
  EXPECT_EQ(shift_breaks(ins_rows(10, 3), {11}), (std::vector<std::uint32_t>{14}));
  EXPECT_EQ(shift_breaks(del_rows(10, 3), {11, 20}), (std::vector<std::uint32_t>{17}));
  // Break 1 would become break 0, at the top edge of the sheet, and is dropped.
  EXPECT_TRUE(shift_breaks(del_rows(0, 1), {1}).empty());
  EXPECT_EQ(shift_breaks(del_rows(5, 5), {4, 10}), (std::vector<std::uint32_t>{4, 5}));
}

TEST(ShiftRecords, FilterAndSortColumns) {
  AutoFilter filter{0, 0, 10, 3, {{1, {}}, {2, {}}}};
  // Filter columns hold sheet column numbers: column 1 goes with its criterion, and column 2 takes
  // its number.
  auto moved = shift_auto_filter(del_cols(1, 1), filter);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->c1, 2u);
  EXPECT_EQ(moved->columns, (std::vector<FilterColumn>{{1, {}}}));
  // An auto filter left without filter columns stays.
  AutoFilter single{0, 0, 10, 3, {{1, {}}}};
  ASSERT_TRUE(shift_auto_filter(del_cols(1, 1), single));
  EXPECT_FALSE(shift_auto_filter(del_rows(0, 11), single));

  SortState sort{0, 0, 10, 3, {{1, true, {}, {}, {}}}, false, false};
  // Unlike the filter, a sort state that loses its last condition goes too.
  EXPECT_FALSE(shift_sort_state(del_cols(1, 1), sort));
  auto rows = shift_sort_state(ins_rows(0, 2), sort);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->r0, 2u);
  EXPECT_EQ(rows->r1, 12u);
}

TEST(ShiftRecords, FilterColumnsThroughColumnEdits) {
  const auto cols = [](std::vector<std::uint32_t> at) {
    std::vector<FilterColumn> out;
    for (std::uint32_t col : at)
      out.push_back({col, {}});
    return out;
  };
  // Inserting two columns sends 16,382 to 16,384, past the grid, and 16,381 to 16,383, so one
  // entry is left. Deleting 4-6 drops 5 and brings 8 down to 5.
  const struct {
    LineEdit edit;
    std::vector<std::uint32_t> before, after;
  } cases[] = {
      {ins_cols(4, 2), {3, 5}, {3, 7}},
      {del_cols(4, 3), {3, 5, 8}, {3, 5}},
      {ins_cols(0, 2), {16382, 16381}, {16383}},  // pushed past the last column
      {del_cols(0, 1), {0}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shift_filter_columns(cols(c.before), c.edit), cols(c.after)) << c.edit.at;
}

// The header is row 2, the data rows 3-5 and the totals row 6, over columns 1-3. The filter stops
// at row 5, short of the totals, and its one criterion sits on sheet column 2.
Table sample_table() {
  Table t;
  t.id = 1;
  t.name = "Sales";
  t.r0 = 2;
  t.c0 = 1;
  t.r1 = 6;
  t.c1 = 3;
  t.header_row = true;
  t.totals_row = true;
  for (std::uint32_t id = 1; id <= 3; ++id)
    t.columns.push_back({id, "Column" + std::to_string(id), {}});
  t.auto_filter = AutoFilter{2, 1, 5, 3, {{2, {}}}};
  return t;
}

TEST(ShiftTable, RowsHeaderAndTotals) {
  std::vector<TableHeaderText> headers;
  // The first data row moves up into row 2, so the table keeps its first row and just loses the
  // header flag.
  auto no_header = shift_table_for_edit(del_rows(2, 1), sample_table(), headers);
  ASSERT_TRUE(no_header);
  EXPECT_FALSE(no_header->header_row);
  EXPECT_TRUE(no_header->totals_row);
  EXPECT_EQ(no_header->r0, 2u);
  EXPECT_EQ(no_header->r1, 5u);
  EXPECT_EQ(no_header->auto_filter->r1, 4u);  // the totals row stays out of the filter

  // The filter then reaches the table's new last row.
  auto no_totals = shift_table_for_edit(del_rows(6, 1), sample_table(), headers);
  ASSERT_TRUE(no_totals);
  EXPECT_FALSE(no_totals->totals_row);
  EXPECT_EQ(no_totals->r1, 5u);
  EXPECT_EQ(no_totals->auto_filter->r1, 5u);

  // The header and totals rows would survive, but a table left without data rows is dropped.
  EXPECT_FALSE(shift_table_for_edit(del_rows(3, 3), sample_table(), headers));  // all data rows
  EXPECT_TRUE(headers.empty());
}

TEST(ShiftTable, ColumnsInsertedAndDeleted) {
  std::vector<TableHeaderText> headers;
  // The insertion falls between Column1 and Column2, so the new entries take list places 1 and 2,
  // with ids that follow the highest one in use, 3.
  auto wider = shift_table_for_edit(ins_cols(2, 2), sample_table(), headers);
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->c1, 5u);
  ASSERT_EQ(wider->columns.size(), 5u);
  EXPECT_EQ(wider->columns[1].id, 4u);
  EXPECT_EQ(wider->columns[1].name, "Column4");
  EXPECT_EQ(wider->columns[2].name, "Column5");
  EXPECT_EQ(headers, (std::vector<TableHeaderText>{{2, 2, "Column4"}, {2, 3, "Column5"}}));
  EXPECT_EQ(wider->auto_filter->columns, (std::vector<FilterColumn>{{4, {}}}));

  headers.clear();
  auto narrower = shift_table_for_edit(del_cols(2, 1), sample_table(), headers);
  ASSERT_TRUE(narrower);
  EXPECT_EQ(narrower->c1, 2u);
  ASSERT_EQ(narrower->columns.size(), 2u);
  EXPECT_EQ(narrower->columns[1].name, "Column3");
  EXPECT_TRUE(narrower->auto_filter->columns.empty());  // the filtered column went
  EXPECT_FALSE(shift_table_for_edit(del_cols(1, 3), sample_table(), headers));
}

TEST(ShiftTable, InsertionsThatWouldPushATableOffTheGridAreFlagged) {
  Table t = sample_table();
  t.c0 = 16'380;
  t.c1 = 16'382;
  // One free column is left to the right of the table. Two new columns before or inside it would
  // push its last column to 16,384; a single one just fits, and one at 16,383 lies beyond the
  // table.
  EXPECT_TRUE(table_blocks_column_insert(ins_cols(0, 2), t));
  EXPECT_TRUE(table_blocks_column_insert(ins_cols(16'381, 2), t));
  EXPECT_FALSE(table_blocks_column_insert(ins_cols(0, 1), t));
  EXPECT_FALSE(table_blocks_column_insert(ins_cols(16'383, 1), t));
}

TEST(FrozenPanes, FollowRowEdits) {
  SheetView view;
  view.frozen_rows = 2;
  view.pane_row = 2;
  // Rows inserted above the frozen block's end join it, so it grows from 2 to 5 and the pane line
  // moves with it.
  SheetView inserted = shift_frozen_view(ins_rows(0, 3), view);
  EXPECT_EQ(inserted.frozen_rows, 5u);
  EXPECT_EQ(inserted.pane_row, 5u);
  SheetView deleted = shift_frozen_view(del_rows(1, 1), view);
  EXPECT_EQ(deleted.frozen_rows, 1u);
  EXPECT_EQ(deleted.pane_row, 1u);
  SheetView gone = shift_frozen_view(del_rows(0, 5), view);
  EXPECT_EQ(gone.frozen_rows, 0u);
  EXPECT_EQ(gone.top_row, 0u);
  EXPECT_EQ(gone.pane_row, 0u);
  // A pane line below the frozen block moves as a single line.
  view.pane_row = 10;
  EXPECT_EQ(shift_frozen_view(ins_rows(5, 3), view).pane_row, 13u);
  // Columns are untouched by row edits.
  SheetView cols;
  cols.frozen_cols = 1;
  cols.pane_col = 1;
  EXPECT_EQ(shift_frozen_view(ins_rows(0, 3), cols), cols);
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

// A deletion keeps exactly the lines outside the deleted block: a span becomes the hull of its
// surviving lines at their new places, or vanishes with them.
TEST(ShiftSpan, DeletionIsTheHullOfTheSurvivors) {
  // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> line(0, 40);
  for (int i = 0; i < 5000; ++i) {
    std::uint32_t a = line(random), b = line(random);
    Span span{std::min(a, b), std::max(a, b)};
    // `% 12` allows counts from 0 to 11, so empty deletions are possible too. Braced
    // initialization evaluates left to right, which keeps the order of the draws fixed.
    LineEdit edit{EditKind::DeleteRows, line(random), line(random) % 12};
    // Built one line at a time with `shift_index`, and left empty when no line survives, which is
    // when `shift_span` must return null.
    std::optional<Span> hull;
    for (std::uint32_t l = span.first; l <= span.last; ++l) {
      auto moved = shift_index(edit, l);
      if (!moved) continue;
      if (!hull) hull = Span{*moved, *moved};
      hull->first = std::min(hull->first, *moved);
      hull->last = std::max(hull->last, *moved);
    }
    EXPECT_EQ(shift_span(edit, span), hull) << "span " << span.first << "-" << span.last << " at "
                                            << edit.at << " count " << edit.count;
  }
}

}  // namespace
}  // namespace norva::model
