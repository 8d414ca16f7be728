/*
 * Checks the sheet model and what is worked out from it: own cell styles and their counts, pixel
 * positions, merges, views, outline groups, locked cells and style overlays. Styles come in
 * layers, where a cell's own style wins over its row's and the row's over its column's. The model
 * keeps its per-column counts and its extent up to date as styles are written, so some tests
 * compare them with a fresh rebuild. The run-based style map is likewise compared with a plain map
 * holding one entry per cell.
 */
#include "norva/model_sheet/sheet_model.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/geometry.hpp"
#include "norva/model_sheet/merges.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/protection.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/view.hpp"

// Line records are written with designated initializers; the fields left out keep defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::model {
namespace {

TEST(SheetModel, StyleCountsFollowOwnStyles) {
  SheetModel model;
  model.set_style_id(3, 4, 0);
  EXPECT_FALSE(model.style_extent());
  model.set_style_id(3, 4, 5);
  model.set_style_id(3, 4, 5);
  model.set_style_id(3, 9, 2);
  EXPECT_EQ(model.styled_cols().at(4), 1u);
  EXPECT_EQ(model.style_extent(), (std::pair<std::uint32_t, std::uint32_t>{3, 9}));
  // Clearing the cell has to pull the extent back from column 9 to 4, so a greatest column that
  // only grows would fail.
  model.set_style_id(3, 9, 0);
  EXPECT_EQ(model.styled_cols().at(9), 0u);
  EXPECT_EQ(model.style_extent(), (std::pair<std::uint32_t, std::uint32_t>{3, 4}));

  CellStyleMap map;
  map.set(7, 1, 4);
  map.set(7, 2, 4);
  model.replace_cell_styles(map);
  EXPECT_EQ(model.styled_cols().at(2), 1u);
  EXPECT_EQ(model.styled_cols().at(4), 0u);
  EXPECT_EQ(model.style_extent(), (std::pair<std::uint32_t, std::uint32_t>{7, 2}));

  // A map replacing another keeps the counts that stay, changes, drops and adds the others:
  // the same counts as writing each style into an empty model.
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    CellStyleMap next;
    SheetModel counted;
    for (int cell = 0; cell < 60; ++cell) {
      // About a third of the rows fall in the last four and a fifth of the columns on the last
      // one, so counts are tested at the grid's far edge.
      const std::uint32_t row = random() % 3 == 0 ? kLastRow - random() % 4 : random() % 40;
      const std::uint32_t col = random() % 5 == 0 ? kLastCol : random() % 9;
      next.set(row, col, 1 + random() % 3);
      counted.set_style_id(row, col, 1);
    }
    model.replace_cell_styles(next);
    EXPECT_EQ(model.style_extent(), counted.style_extent()) << round;
    EXPECT_EQ(model.styled_cols(), counted.styled_cols()) << round;
  }
  model.replace_cell_styles({});
  EXPECT_FALSE(model.style_extent());
  EXPECT_TRUE(model.styled_cols().empty());
}

TEST(SheetModel, EffectiveStyleFallsBackToRowThenColumn) {
  SheetModel model;
  model.put_col_info(2, ColInfo{.style = 7});
  EXPECT_EQ(model.cell_style_id(0, 2), 7u);
  model.put_row_info(0, RowInfo{.height = 30.0});
  EXPECT_EQ(model.cell_style_id(0, 2), 7u);  // a row without a style does not stop the search
  model.put_row_info(0, RowInfo{.style = 3});
  EXPECT_EQ(model.cell_style_id(0, 2), 3u);
  model.set_style_id(0, 2, 2);
  EXPECT_EQ(model.cell_style_id(0, 2), 2u);
  // cell_style_id_in reads the own style alone: row 0 has style 3, yet the plain cell gives 0.
  EXPECT_EQ(model.cell_style_id_in(0, 3), 0u);
  EXPECT_EQ(model.cell_style_id_in(0, 2), 2u);
}

TEST(SheetModel, DefaultRecordsAreNotStored) {
  SheetModel model;
  model.put_col_info(1, ColInfo{.collapsed = true});
  EXPECT_EQ(model.cols().size(), 1u);
  // Putting a default record removes the stored one, so a sheet changed and changed back equals a
  // new one.
  model.put_col_info(1, ColInfo{});
  EXPECT_TRUE(model.cols().empty());
  EXPECT_EQ(model, default_sheet_model());
  EXPECT_EQ(default_sheet_model().view.zoom, 100);
  EXPECT_EQ(default_sheet_model().format.default_col_width, 8.43);
}

TEST(Geometry, EdgesAreSumsOfLineSizes) {
  SheetModel model;
  // By default a column is 64 px wide and a row 20 px high, so three columns give 192.
  EXPECT_EQ(model.column_left_px(3), 192);
  EXPECT_EQ(model.row_top_px(10), 200);
  model.put_col_info(1, ColInfo{.hidden = true});
  EXPECT_EQ(model.column_left_px(3), 128);
  model.put_col_info(0, ColInfo{.width = 20.0});  // 145 px
  EXPECT_EQ(model.column_left_px(3), 145 + 64);
  model.put_row_info(2, RowInfo{.height = 30.0});  // 40 px
  EXPECT_EQ(model.row_top_px(2), 40);
  EXPECT_EQ(model.row_top_px(3), 80);
  EXPECT_EQ(model.row_top_px(1'000), 20'020);
  // A change to the default sizes reaches the cached sums.
  model.format.default_row_height = 30.0;
  // Rows 0 and 1 now take the new default of 40 px and row 2 keeps its own 40, giving 120; sums
  // kept from the old default would give 80.
  EXPECT_EQ(model.row_top_px(3), 120);
  // Copies measure the same.
  SheetModel copy = model;
  EXPECT_EQ(copy.row_top_px(3), 120);
  EXPECT_EQ(copy, model);
}

TEST(Geometry, PixelToCellOffset) {
  SheetModel model;
  // 130 px is two columns of 64 and 2 px over; 45 px is two rows of 20 and 5 over. Offsets are in
  // EMU, 9,525 to a pixel.
  CellOffset at = pixel_to_cell_offset(model, 130, 45);
  EXPECT_EQ(at.col, 2u);
  EXPECT_EQ(at.col_offset, 2 * 9525);
  EXPECT_EQ(at.row, 2u);
  EXPECT_EQ(at.row_offset, 5 * 9525);
  at = pixel_to_cell_offset(model, -5, -5);
  EXPECT_EQ(at, (CellOffset{0, 0, 0, 0}));
  EXPECT_EQ(pixel_to_cell_offset(model, 1e12, 0).col, kLastCol);
  // Hidden columns have no width: a point lands in the next visible column.
  model.put_col_info(2, ColInfo{.hidden = true});
  // The hidden column 2 and the visible column 3 share the left edge 128, so a tie must go to the
  // later one.
  at = pixel_to_cell_offset(model, 128, 0);
  EXPECT_EQ(at.col, 3u);
  EXPECT_EQ(at.col_offset, 0);
}

TEST(Geometry, AnchorPositions) {
  SheetModel model;
  PixelRect two = anchor_position(model, TwoCellAnchor{{1, 9525, 1, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(two, (PixelRect{65, 20, 0, 0}));  // `to` before `from`: no negative size
  PixelRect one = anchor_position(model, OneCellAnchor{{2, 0, 3, 0}, 95250, 19050});
  EXPECT_EQ(one, (PixelRect{128, 60, 10, 2}));
  TwoCellAnchor back = absolute_to_two_cell_anchor(model, {70, 25, 64, 20});
  EXPECT_EQ(back.from, (CellOffset{1, 6 * 9525, 1, 5 * 9525}));
  EXPECT_EQ(back.to, (CellOffset{2, 6 * 9525, 2, 5 * 9525}));
}

TEST(Merges, CheckedListsAreSortedAndDisjoint) {
  auto sorted = checked_merges({{5, 0, 6, 1}, {0, 0, 1, 1}, {0, 3, 0, 4}});
  ASSERT_TRUE(sorted);
  EXPECT_EQ(*sorted, (std::vector<MergeRect>{{0, 0, 1, 1}, {0, 3, 0, 4}, {5, 0, 6, 1}}));
  EXPECT_EQ(checked_merges({{0, 0, 0, 0}}).error().kind(), ModelErrorKind::InvalidMerge);
  EXPECT_EQ(checked_merges({{0, 0, 1, 16'384}}).error().kind(), ModelErrorKind::InvalidMerge);
  // These two share only the cell (2, 2), as both corners are inclusive.
  EXPECT_EQ(checked_merges({{0, 0, 2, 2}, {2, 2, 3, 3}}).error().kind(),
            ModelErrorKind::MergeOverlap);
  // A tall merge still open when a later one starts below its top row.
  EXPECT_EQ(checked_merges({{0, 5, 100, 6}, {1, 0, 1, 1}, {50, 4, 51, 5}}).error().kind(),
            ModelErrorKind::MergeOverlap);
  EXPECT_TRUE(checked_merges({{0, 5, 100, 6}, {1, 0, 1, 1}, {101, 4, 102, 5}}));
  EXPECT_TRUE(checked_merges({}));
}

TEST(Merges, ManyDisjointMergesCheckQuickly) {
  std::vector<MergeRect> merges;
  // Comparing each pair of these would take about 20 billion steps; the size makes such a check
  // show up as a hang.
  for (std::uint32_t i = 0; i < 200'000; ++i)
    merges.push_back({i * 2, 0, i * 2 + 1, 1});
  EXPECT_TRUE(checked_merges(merges));
  // Row 399,990 is the top of an existing merge over columns 0 and 1, so the two share the cell in
  // column 1.
  merges.push_back({399'990, 1, 399'990, 3});
  EXPECT_EQ(checked_merges(merges).error().kind(), ModelErrorKind::MergeOverlap);
}

TEST(SheetViews, ChecksAndNormalisation) {
  SheetView view;
  view.zoom = 401;
  EXPECT_EQ(checked_sheet_view(view).error().message(), "invalid sheet view: zoom 401");
  view.zoom = 100;
  view.frozen_rows = 3;
  view.pane_row = 1;
  view.split_x = 50;
  // The scrolled part cannot start inside the 3 frozen rows, so pane_row rises from 1 to 3, and a
  // split position is cleared when rows are frozen.
  auto stored = checked_sheet_view(view);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pane_row, 3u);
  EXPECT_EQ(stored->split_x, 0u);
  // Freezing all 1,048,576 rows would leave none to scroll. text() leaves out the prefix that
  // message() adds.
  view.frozen_rows = 1'048'576;
  EXPECT_EQ(checked_sheet_view(view).error().text(), "frozen panes outside the sheet");
  SheetView unfrozen;
  unfrozen.pane_row = 4;
  unfrozen.split_y = 0;
  EXPECT_EQ(checked_sheet_view(unfrozen)->pane_row, 0u);

  SheetView current;
  current.zoom = 150;
  // The first scrolled row is the 4 passed in plus the 2 frozen rows, 6; the zoom carries over
  // from the current view.
  SheetView frozen = freeze_view(current, 2, 0, 4, 0);
  EXPECT_EQ(frozen.zoom, 150);
  EXPECT_EQ(frozen.pane_row, 6u);
  EXPECT_EQ(frozen.pane_col, 0u);
}

TEST(Outline, ReadsOfLineState) {
  SheetModel model;
  for (std::uint32_t r = 1; r <= 4; ++r)
    model.put_row_info(r, RowInfo{.outline_level = 1});
  EXPECT_EQ(group_detail_lines(model, false, 5), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  model.outline.summary_below = false;
  EXPECT_EQ(group_detail_lines(model, false, 0), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  model.put_row_info(8, RowInfo{.hidden = true, .collapsed = true});
  model.put_row_info(9, RowInfo{.hidden = true, .outline_level = 2});
  // Rows 1..4 as one run, then row 8 kept hidden outside every group, row 9 shown.
  EXPECT_EQ(clear_outline(model, false),
            (std::vector<OutlineChange>{
                {1, 4, {false, false, 0}}, {8, 8, {true, false, 0}}, {9, 9, {false, false, 0}}}));
  // Row 9 still has level 2 and is hidden, so clear_outline only returns the changes and leaves
  // the model alone. The packed form has the level from bit 16 up and hidden in bit 0: 2 * 65,536
  // + 1 is 0x20001.
  EXPECT_EQ(packed_outline_level(outline_level(model, false, 9)), 0x20001u);
  EXPECT_EQ(default_sheet_model().outline.summary_right, true);
}

TEST(LockedCells, SmallAndLayeredPaths) {
  StyleTable styles;
  CellStyle unlocked;
  unlocked.protection.locked = false;
  StyleId open = styles.intern_style(unlocked);
  SheetModel model;
  // A cell without any style counts as locked, so an empty sheet answers yes.
  EXPECT_TRUE(range_has_locked_cells(model, styles, {0, 0, 9, 9}));

  CellStyle locked_style;
  locked_style.protection.locked = true;
  StyleId shut = styles.intern_style(locked_style);
  model.put_col_info(0, ColInfo{.style = shut});
  model.set_style_id(0, 0, open);
  model.set_style_id(1, 0, open);
  // The corners come bottom first, and the own unlocked styles win over the locked column; row 2
  // has no own style and falls back to it.
  EXPECT_FALSE(range_has_locked_cells(model, styles, {1, 0, 0, 0}));
  EXPECT_TRUE(range_has_locked_cells(model, styles, {0, 0, 2, 0}));

  // 65,536 cells are scanned cell by cell; one more takes the layered path.
  SheetModel own;
  // These 256 by 257 cells are all unlocked, so the exact answer is no for both ranges below, and
  // the yes for the larger one comes from the layered path alone.
  for (std::uint32_t r = 0; r < 256; ++r) {
    for (std::uint32_t c = 0; c < 257; ++c)
      own.set_style_id(r, c, open);
  }
  EXPECT_FALSE(range_has_locked_cells(own, styles, {0, 0, 255, 255}));
  EXPECT_TRUE(range_has_locked_cells(own, styles, {0, 0, 255, 256}));  // conservative

  SheetModel columns;
  for (std::uint32_t c = 0; c < 4; ++c)
    columns.put_col_info(c, ColInfo{.style = open});
  EXPECT_FALSE(range_has_locked_cells(columns, styles, {0, 0, kLastRow, 3}));
  EXPECT_TRUE(range_has_locked_cells(columns, styles, {0, 0, kLastRow, 4}));
}

TEST(OverlayOnRange, InternsOncePerBaseStyle) {
  StyleTable styles;
  CellStyle italic;
  italic.font.italic = true;
  StyleId row_style = styles.intern_style(italic);
  SheetModel model;
  model.put_row_info(1, RowInfo{.style = row_style});
  CellStyle bold;
  bold.font.bold = true;

  auto changed = overlay_style_on_range(model, styles, 0, {0, 0, 2, 1}, bold);
  EXPECT_EQ(changed.size(), 6u);
  EXPECT_EQ(styles.size(), 4u);  // bold, and bold italic from the row
  const CellStyle& mixed = styles.style_by_id(model.cell_style_id_in(1, 0));
  EXPECT_EQ(mixed.font.bold, true);
  EXPECT_EQ(mixed.font.italic, true);
  EXPECT_EQ(model.cell_style_id_in(0, 0), model.cell_style_id_in(2, 1));
  // Applying the same overlay again changes no id, so nothing is reported; an overlay with no
  // field set does the same.
  EXPECT_TRUE(overlay_style_on_range(model, styles, 0, {0, 0, 2, 1}, bold).empty());
  EXPECT_TRUE(overlay_style_on_range(model, styles, 0, {0, 0, 2, 1}, CellStyle{}).empty());
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

// The per-column counts and the extent kept cell by cell equal those rebuilt from the map.
TEST(SheetModel, IncrementalStyleCountsMatchARebuild) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> coord(0, 30), style(0, 3);
  SheetModel model;
  for (int i = 0; i < 20'000; ++i)
    model.set_style_id(coord(random), coord(random), style(random));
  SheetModel rebuilt;
  rebuilt.replace_cell_styles(model.cell_styles());
  EXPECT_EQ(model.style_extent(), rebuilt.style_extent());
  EXPECT_EQ(model.styled_cols(), rebuilt.styled_cols());
  EXPECT_EQ(model, rebuilt);
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

using Reference = std::map<std::pair<std::uint32_t, std::uint32_t>, StyleId>;  // (col, row)

Reference cells_of(const CellStyleMap& styles) {
  Reference out;
  styles.for_each([&](std::uint64_t key, StyleId style) {
    out[{formula::position_col(key), formula::position_row(key)}] = style;
  });
  return out;
}

// The runs read, count and move as a style kept per cell would: under single writes and
// stretches written at once, then through row and column inserts and deletes (rows near the
// grid's end pushed off), with the two kept runs of one style apart from their neighbours.
TEST(CellStyleMap, RunsMatchAStyleKeptPerCellThroughWritesAndLineMoves) {
  std::mt19937 random(3);
  const auto row_of = [&] { return random() % 7 == 0 ? kLastRow - random() % 6 : random() % 60; };
  CellStyleMap styles;
  Reference cells;
  for (int i = 0; i < 3'000; ++i) {
    const auto col = static_cast<std::uint32_t>(random() % 6);
    const auto row = static_cast<std::uint32_t>(row_of());
    const auto style = static_cast<StyleId>(random() % 3);
    if (i % 10 == 0) {
      // The stretch is inclusive and held at kLastRow, since a row near the end plus up to 11
      // would pass it.
      const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(kLastRow, row + random() % 12));
      styles.assign(col, row, last, style);
      for (std::uint64_t r = row; r <= last; ++r) {
        if (style == 0) cells.erase({col, static_cast<std::uint32_t>(r)});
        else cells[{col, static_cast<std::uint32_t>(r)}] = style;
      }
    } else {
      const bool had = cells.contains({col, row});
      // set returns the change in the number of styled cells: 1 when a bare cell gets a style, -1
      // when a styled one is cleared, 0 otherwise. had is read before the reference map changes.
      const int change = styles.set(row, col, style);
      EXPECT_EQ(change, style == 0 ? -int{had} : int{!had}) << i;
      if (style == 0) cells.erase({col, row});
      else cells[{col, row}] = style;
    }
  }
  ASSERT_EQ(cells_of(styles), cells);
  EXPECT_EQ(styles.size(), cells.size());
  for (const auto& [at, style] : cells) EXPECT_EQ(styles.at(at.second, at.first), style);

  struct Move {
    const char* label;
    EditKind kind;
    std::uint32_t at, count;
  };
  for (const Move& move : {Move{"insert rows", EditKind::InsertRows, 5, 3},
                           Move{"delete rows", EditKind::DeleteRows, 10, 4},
                           Move{"insert columns", EditKind::InsertCols, 2, 2},
                           Move{"delete columns", EditKind::DeleteCols, 1, 2}}) {
    const LineRuns edit(LineEdit{move.kind, move.at, move.count});
    const bool rows = is_row_kind(move.kind);
    const auto shift = [&](std::uint32_t index) { return edit.shift_index(index); };
    // Cuts are the rows where a run must split: deleting 4 rows from 10 cuts at 10 and 14, so a
    // run over 8 to 20 moves as 8 to 9 and 14 to 20. Columns move whole and need none.
    std::vector<std::uint32_t> cuts{move.at};
    if (!is_insertion(move.kind)) cuts.push_back(move.at + move.count);
    const CellStyleMap moved = rows ? styles.with_rows_moved(cuts, shift) : styles.with_cols_moved(shift);
    Reference expected;
    // styles itself is left as it was, so each move starts from the same cells. Inserting 3 rows
    // pushes the last three of the grid off, and those cells must be gone.
    for (const auto& [at, style] : cells) {
      if (auto to = edit.shift_cell({at.second, at.first})) expected[{to->col, to->row}] = style;
    }
    EXPECT_EQ(cells_of(moved), expected) << move.label;
    EXPECT_EQ(moved.size(), expected.size()) << move.label;
  }
}

}  // namespace
}  // namespace norva::model
