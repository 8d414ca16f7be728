/*
 * Runs row and column inserts and deletes over sheet models and checks where styles, sizes,
 * merges, notes, pictures and anchors end up. A line edit moves whole rows or columns through
 * shift_sheet_lines, while a banded edit moves only the cells of some crossing lines through
 * shift_sheet_cells. The check functions return an error or nothing, so a true result there means
 * the edit is refused. The larger style tests work out each cell's expected style separately, then
 * compare it along with the per-column counts that the model keeps beside its styles.
 */
#include "norva/model_sheet/sheet_edits.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::model {
namespace {

TEST(SheetLines, InsertRowsMovesStylesHeightsAndBreaks) {
  SheetModel model;
  model.set_style_id(12, 0, 3);
  model.put_row_info(11, RowInfo{.height = 30.0});
  model.row_breaks = {11};
  model.merges = {{10, 0, 12, 1}};
  // An edit is kind, first line, count: rows from 10 on move down by 3, so 11 becomes 14, and the
  // merge over 10 to 12 becomes 13 to 15.
  auto headers = shift_sheet_lines(model, {EditKind::InsertRows, 10, 3});
  EXPECT_TRUE(headers.empty());
  EXPECT_EQ(model.cell_style_id_in(15, 0), 3u);
  EXPECT_EQ(model.cell_style_id_in(12, 0), 0u);
  EXPECT_EQ(model.style_extent(), (std::pair<std::uint32_t, std::uint32_t>{15, 0}));
  EXPECT_EQ(model.row_info(14).height, 30.0);
  EXPECT_FALSE(model.row_info(10).height);
  EXPECT_EQ(model.row_breaks, (std::vector<std::uint32_t>{14}));
  EXPECT_EQ(model.merges, (std::vector<MergeRect>{{13, 0, 15, 1}}));
}

TEST(SheetLines, DeleteRowsDropsWhatWasDeleted) {
  SheetModel model;
  model.set_style_id(11, 4, 3);
  model.set_style_id(30, 4, 3);
  model.put_row_info(12, RowInfo{.height = 30.0});
  model.row_breaks = {11, 20};
  shift_sheet_lines(model, {EditKind::DeleteRows, 10, 3});
  EXPECT_EQ(model.cell_styles().size(), 1u);
  EXPECT_EQ(model.cell_style_id_in(27, 4), 3u);
  EXPECT_TRUE(model.rows().empty());
  EXPECT_EQ(model.row_breaks, (std::vector<std::uint32_t>{17}));
}

// A column where every cell has its own style, as a date column of a text file has: each style
// lands where its cell goes, whatever the number of styles moved or dropped, and the counts by
// line follow them.
TEST(SheetLines, EveryOwnStyleOfAStyledColumnMovesWithItsCell) {
  using Pos = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  using Source = Pos (*)(std::uint32_t, std::uint32_t);
  // Each source is the edit run backwards and written out by hand, so the expected cells do not
  // lean on the shifting code under test. An empty result marks an inserted cell, which must have
  // no style.
  const struct {
    const char* name;
    BandedEdit edit;
    Source source;  // where the cell now at (row, col) was before the edit
  } cases[] = {
      {"rows inserted inside the run",
       {std::nullopt, EditKind::InsertRows, 40, 3},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (row >= 40 && row < 43) return std::nullopt;
         return std::pair{row < 40 ? row : row - 3, col};
       }},
      {"rows deleted across the run's end",
       {std::nullopt, EditKind::DeleteRows, 90, 20},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         // Rows 90 to 109 are deleted, past the run's last row 99, so what follows the run in
         // column 4 moves up from row 110.
         return std::pair{row < 90 ? row : row + 20, col};
       }},
      {"rows deleted leaving fewer styles than are fetched ahead",
       {std::nullopt, EditKind::DeleteRows, 3, 95},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         return std::pair{row < 3 ? row : row + 95, col};
       }},
      {"the column before the run deleted",
       {std::nullopt, EditKind::DeleteCols, 1, 1},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         return std::pair{row, col < 1 ? col : col + 1};
       }},
      {"the run's column deleted",
       {std::nullopt, EditKind::DeleteCols, 2, 1},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         return std::pair{row, col < 2 ? col : col + 1};
       }},
      {"cells of a band of columns shifted down",
       {Band{2, 2}, EditKind::InsertRows, 10, 5},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (col != 2 || row < 10) return std::pair{row, col};
         if (row < 15) return std::nullopt;
         return std::pair{row - 5, col};
       }},
      {"cells of a band of columns shifted up",
       {Band{1, 4}, EditKind::DeleteRows, 30, 10},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (col < 1 || col > 4 || row < 30) return std::pair{row, col};
         return std::pair{row + 10, col};
       }},
      {"cells of a band of rows shifted right",
       {Band{20, 50}, EditKind::InsertCols, 1, 1},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (row < 20 || row > 50 || col < 1) return std::pair{row, col};
         if (col == 1) return std::nullopt;
         return std::pair{row, col - 1};
       }},
      {"cells of a band of rows shifted left over the run",
       {Band{95, 120}, EditKind::DeleteCols, 2, 1},
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         // The band reaches below the run: rows 95 to 99 lose their cell in column 2, and column 4
         // moves to column 3 in rows 95 to 120.
         if (row < 95 || row > 120 || col < 2) return std::pair{row, col};
         return std::pair{row, col + 1};
       }},
  };
  // The area checked leaves room for the moves: the last style of column 4, at row 126, lands on
  // row 129 after three inserted rows, and the column insert takes styles of column 4 to column 5.
  constexpr std::uint32_t kRows = 100, kEnd = kRows + 30, kCols = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SheetModel model;
    // Column 2 has ids 1 to 100, each used once, and column 4 has one cell in seven with ids from
    // 500 on, so a style landing on the wrong cell cannot match by chance.
    const auto style_before = [](std::uint32_t row, std::uint32_t col) -> StyleId {
      if (col == 2 && row < kRows) return row + 1;
      return col == 4 && row < kEnd && row % 7 == 0 ? 500 + row : 0;
    };
    for (std::uint32_t row = 0; row < kEnd; ++row) {
      for (std::uint32_t col = 0; col < kCols; ++col) {
        if (StyleId id = style_before(row, col)) model.set_style_id(row, col, id);
      }
    }
    if (c.edit.band) {
      shift_sheet_cells(model, c.edit);
    } else {
      shift_sheet_lines(model, LineEdit{c.edit.kind, c.edit.at, c.edit.count});
    }
    // Counts and extent are gathered from the expected styles rather than read from the model, so
    // stale bookkeeping shows even when each style is right.
    LineCounts cols;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> extent;
    for (std::uint32_t row = 0; row < kEnd; ++row) {
      for (std::uint32_t col = 0; col < kCols; ++col) {
        const auto from = c.source(row, col);
        const StyleId want = from ? style_before(from->first, from->second) : 0;
        ASSERT_EQ(model.cell_style_id_in(row, col), want) << row << "," << col;
        if (want == 0) continue;
        cols.add(col, 1);
        extent = std::pair{std::max(row, extent ? extent->first : 0u),
                           std::max(col, extent ? extent->second : 0u)};
      }
    }
    EXPECT_EQ(model.style_extent(), extent);
    EXPECT_EQ(model.styled_cols(), cols);
  }
}

// Own styles in runs of rows (a long one, one per row, single cells), row styles and column
// styles together: after each edit every cell shows the style of the cell it came from, the
// counts are what the styles give, and the reversed edit gives the sheet back exactly, with the
// lines a deletion took coming back empty.
TEST(SheetLines, OwnRowAndColumnStylesMoveAsRunsAndComeBack) {
  constexpr std::uint32_t kRows = 200, kCols = 6;
  // Column 1 is one run of 200 rows, column 2 changes style at each row as 10, 11, 12, and column
  // 3 has single cells at rows 7, 57, 107 and 157.
  const auto own_before = [](std::uint32_t row, std::uint32_t col) -> StyleId {
    if (row >= kRows) return 0;
    if (col == 1) return 1;
    if (col == 2) return 10 + row % 3;
    if (col == 3 && row % 50 == 7) return 20;
    return 0;
  };
  const auto row_style = [](std::uint32_t row) -> std::optional<StyleId> {
    if (row >= 5 && row <= 7) return 30;
    return std::nullopt;
  };
  // Column 2 also has own styles down to row 199, so its column style 42 shows only where a cell
  // has none, as in inserted rows.
  const auto col_style = [](std::uint32_t col) -> std::optional<StyleId> {
    if (col == 4 || col == 2) return 40 + col;
    return std::nullopt;
  };
  SheetModel before;
  before.put_row_run(5, 7, RowInfo{.height = 18.0, .style = 30});
  for (std::uint32_t col = 0; col < kCols; ++col) {
    if (auto style = col_style(col)) before.put_col_info(col, ColInfo{.style = style});
  }
  for (std::uint32_t row = 0; row < kRows; ++row) {
    for (std::uint32_t col = 0; col < kCols; ++col)
      before.set_style_id(row, col, own_before(row, col));
  }
  // Cell by cell writes of one style must have joined into a single run; without that the long-run
  // case would not be exercised.
  ASSERT_EQ(before.cell_styles().column(1).runs().size(), 1u);

  // The edits cut the styles at awkward places: inserting at row 6 splits the styled rows 5 to 7,
  // deleting from 190 runs past the last own style, and deleting columns 2 to 4 takes both column
  // styles.
  const LineEdit cases[] = {
      {EditKind::InsertRows, 0, 2},  {EditKind::DeleteRows, 0, 1},    {EditKind::InsertRows, 6, 3},
      {EditKind::DeleteRows, 6, 30}, {EditKind::DeleteRows, 190, 40}, {EditKind::InsertCols, 0, 2},
      {EditKind::InsertCols, 2, 1},  {EditKind::DeleteCols, 1, 1},    {EditKind::DeleteCols, 2, 3},
  };
  for (const LineEdit& edit : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(edit.kind)) + " at " + std::to_string(edit.at) +
                 " x" + std::to_string(edit.count));
    const bool rows = is_row_kind(edit.kind);
    // The reversed edit answers where a line was: after inserting 2 rows at 0, row 5 came from row
    // 3, and rows 0 and 1 came from nowhere.
    const LineRuns back = LineRuns(edit).reversed();
    SheetModel model = before;
    shift_sheet_lines(model, edit);

    LineCounts cols;
    for (std::uint32_t row = 0; row < kRows + 10; ++row) {
      for (std::uint32_t col = 0; col < kCols + 3; ++col) {
        // Where the cell was, or none for a cell of an inserted line.
        const std::optional<std::uint32_t> from_line = back.shift_index(rows ? row : col);
        const std::uint32_t from_row = rows ? from_line.value_or(0) : row;
        const std::uint32_t from_col = rows ? col : from_line.value_or(0);
        const StyleId own = from_line ? own_before(from_row, from_col) : 0;
        ASSERT_EQ(model.cell_style_id_in(row, col), own) << row << "," << col;
        if (own != 0) cols.add(col, 1);
        // A line style follows only edits along its own axis: an inserted column still crosses the
        // styled rows, while an inserted row has no row style.
        const std::optional<StyleId> line_row =
            rows ? (from_line ? row_style(from_row) : std::nullopt) : row_style(row);
        const std::optional<StyleId> line_col =
            rows ? col_style(col) : (from_line ? col_style(from_col) : std::nullopt);
        const StyleId shown = own != 0 ? own : line_row ? *line_row : line_col.value_or(0);
        ASSERT_EQ(model.cell_style_id(row, col), shown) << row << "," << col;
      }
    }
    EXPECT_EQ(model.styled_cols(), cols);

    // A deletion loses what it took, so the expected sheet has those lines emptied; an insertion
    // undone must match the start exactly.
    SheetModel expected = before;
    if (!is_insertion(edit.kind)) {
      for (std::uint32_t line = edit.at; line < edit.at + edit.count; ++line) {
        if (rows) {
          expected.put_row_info(line, RowInfo{});
          for (std::uint32_t col = 0; col < kCols; ++col)
            expected.set_style_id(line, col, 0);
        } else {
          expected.put_col_info(line, ColInfo{});
          for (std::uint32_t row = 0; row < kRows; ++row)
            expected.set_style_id(row, line, 0);
        }
      }
    }
    shift_sheet_lines(model, back);
    EXPECT_TRUE(model == expected);
    EXPECT_EQ(model.style_extent(), expected.style_extent());
  }
}

TEST(SheetLines, InsertNearTheBottomDropsWhatWouldLeaveTheGrid) {
  SheetModel model;
  model.set_style_id(kLastRow - 1, 0, 3);
  model.put_row_info(kLastRow, RowInfo{.hidden = true});
  // The two rows would land one and two past kLastRow, so their style and record are dropped, and
  // the extent goes with them.
  shift_sheet_lines(model, {EditKind::InsertRows, 5, 2});
  EXPECT_EQ(model.cell_styles().size(), 0u);
  EXPECT_FALSE(model.style_extent());
  EXPECT_TRUE(model.rows().empty());
}

TEST(SheetLines, FiltersSortsAndNotesFollow) {
  SheetModel model;
  model.auto_filter = AutoFilter{0, 0, 20, 3, {{1, {}}, {2, {}}}};
  model.sort_state = SortState{0, 0, 20, 3, {{1, true, {}, {}, {}}}, false, false};
  model.notes = {{2, 3, "a", {}, false, {}}, {2, 1, "a", {}, false, {}}};
  // Deleting column 1 drops its filter entry and note and renumbers the later ones; the sort had
  // its only condition there, so the whole sort state goes.
  shift_sheet_lines(model, {EditKind::DeleteCols, 1, 1});
  EXPECT_EQ(model.auto_filter->columns, (std::vector<FilterColumn>{{1, {}}}));
  EXPECT_FALSE(model.sort_state);
  ASSERT_EQ(model.notes.size(), 1u);
  EXPECT_EQ(model.notes[0].col, 2u);
}

TEST(SheetLines, PicturesKeepTheirSizeWhenTheyDoNotResize) {
  SheetModel model;
  Picture moving;
  moving.id = 1;
  moving.anchor = TwoCellAnchor{{1, 0, 2, 0}, {3, 0, 4, 0}};
  moving.edit_as = EditAs::Move;
  Picture sizing = moving;
  sizing.id = 2;
  sizing.edit_as = EditAs::MoveAndSize;
  model.pictures = {moving, sizing};
  // Two rows go in at row 3, inside pictures that span rows 2 to 4: the one that only moves keeps
  // its lower corner at 4, the one that sizes stretches to 6.
  shift_sheet_lines(model, {EditKind::InsertRows, 3, 2});
  EXPECT_EQ(std::get<TwoCellAnchor>(model.pictures[0].anchor).to.row, 4u);
  EXPECT_EQ(std::get<TwoCellAnchor>(model.pictures[1].anchor).to.row, 6u);
  shift_sheet_lines(model, {EditKind::InsertRows, 0, 1});
  EXPECT_EQ(std::get<TwoCellAnchor>(model.pictures[0].anchor).from.row, 3u);
  EXPECT_EQ(std::get<TwoCellAnchor>(model.pictures[0].anchor).to.row, 5u);
}

// A corner of a chart, picture or slicer follows the lines; one inside a deleted band goes to the
// band's start and loses its offset along that axis only.
TEST(AnchorShift, CornersFollowInsertsAndDeletedBands) {
  struct Case {
    LineEdit edit;
    CellOffset corner;
    CellOffset shifted;
  };
  // The row deletes at 9 take rows 9 to 13: row 14 lands on 9 too but keeps its offset of 1000, as
  // its own row survives. A corner pushed past the grid is held at kLastRow instead of being
  // dropped.
  const Case cases[] = {
      {{EditKind::DeleteRows, 9, 5}, {2, 700, 11, 1000}, {2, 700, 9, 0}},
      {{EditKind::DeleteRows, 9, 5}, {2, 700, 9, 1000}, {2, 700, 9, 0}},
      {{EditKind::DeleteRows, 9, 5}, {2, 700, 13, 1000}, {2, 700, 9, 0}},
      {{EditKind::DeleteRows, 9, 5}, {2, 700, 14, 1000}, {2, 700, 9, 1000}},
      {{EditKind::DeleteRows, 9, 5}, {2, 700, 8, 1000}, {2, 700, 8, 1000}},
      {{EditKind::DeleteCols, 1, 3}, {2, 700, 11, 1000}, {1, 0, 11, 1000}},
      {{EditKind::InsertRows, 9, 5}, {2, 700, 11, 1000}, {2, 700, 16, 1000}},
      {{EditKind::InsertRows, 9, 5}, {2, 700, kLastRow - 1, 1000}, {2, 700, kLastRow, 1000}},
      {{EditKind::DeleteRows, kLastRow, 3}, {2, 700, kLastRow, 1000}, {2, 700, kLastRow, 0}},
  };
  for (const Case& c : cases) {
    const ChartAnchor two = shift_anchor_position(TwoCellAnchor{c.corner, c.corner}, c.edit);
    EXPECT_EQ(std::get<TwoCellAnchor>(two).from, c.shifted) << c.corner.row << " " << c.corner.col;
    EXPECT_EQ(std::get<TwoCellAnchor>(two).to, c.shifted);
    const ChartAnchor one = shift_anchor_position(OneCellAnchor{c.corner, 5, 6}, c.edit);
    EXPECT_EQ(std::get<OneCellAnchor>(one).from, c.shifted);
  }
}

TEST(LineEditChecks, PivotTablesAndTablesAtTheEdge) {
  SheetModel model;
  model.pivots = {{.id = 1, .name = "PivotTable1", .location = {5, 0, 10, 3}}};
  // The pivot table covers rows 5 to 10, so an insert at 6 would split it, while one at 5 pushes
  // it down whole and one at 11 is below it.
  EXPECT_EQ(check_line_edit(model, {EditKind::InsertRows, 6, 1})->message(),
            "cannot change this part of a pivot table");
  EXPECT_FALSE(check_line_edit(model, {EditKind::InsertRows, 5, 1}));
  EXPECT_FALSE(check_line_edit(model, {EditKind::InsertRows, 11, 1}));
  EXPECT_TRUE(check_line_edit(model, {EditKind::DeleteRows, 3, 3}));
  EXPECT_FALSE(check_line_edit(model, {EditKind::DeleteRows, 3, 2}));
  // An edit of no lines changes nothing and is allowed even inside the table.
  EXPECT_FALSE(check_line_edit(model, {EditKind::InsertRows, 6, 0}));

  SheetModel edge;
  Table table;
  table.r0 = 0;
  table.r1 = 5;
  table.c0 = 16'380;
  table.c1 = 16'383;
  table.columns.resize(4);
  edge.tables = {table};
  // The table ends at the last column, 16,383, and cannot give way; unlike a cell style, which is
  // dropped at the edge, it makes the edit refused.
  auto refused = check_line_edit(edge, {EditKind::InsertCols, 2, 1});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "invalid_coord");
  EXPECT_EQ(refused->message(), "cell coordinate out of range");
  EXPECT_FALSE(check_line_edit(edge, {EditKind::InsertRows, 2, 1}));
}

TEST(CellShiftChecks, MergesTablesAndFilters) {
  SheetModel model;
  model.merges = {{4, 2, 4, 4}};  // C5:E5
  // A band over columns 2 and 3 would shift part of the merge and tear it from column 4; a band to
  // column 4 takes it whole.
  EXPECT_EQ(check_cell_shift(model, band_edit({EditKind::InsertRows, 0, 1}, 2, 3))->kind(),
            ModelErrorKind::ShiftMerged);
  EXPECT_FALSE(check_cell_shift(model, band_edit({EditKind::InsertRows, 0, 1}, 2, 4)));

  SheetModel tabled;
  Table table;
  table.r0 = 1;
  table.r1 = 7;
  table.c0 = 4;
  table.c1 = 6;
  tabled.tables = {table};
  // Rows 0 to 2 hold only the table's first two rows, 1 and 2, which would slide away from rows 3
  // to 7.
  auto error = check_cell_shift(tabled, band_edit({EditKind::InsertCols, 2, 1}, 0, 2));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), "shift_table");
  EXPECT_FALSE(check_cell_shift(tabled, band_edit({EditKind::InsertCols, 2, 1}, 8, 9)));

  SheetModel filtered;
  filtered.auto_filter = AutoFilter{0, 0, 10, 2, {}};
  EXPECT_TRUE(check_cell_shift(filtered, band_edit({EditKind::DeleteRows, 3, 1}, 1, 1)));
  EXPECT_FALSE(check_cell_shift(filtered, band_edit({EditKind::DeleteRows, 11, 1}, 1, 1)));
}

// Runs of random lengths and styles, one in the grid's last column and one ending on its last
// row: a cell shift
// of any kind leaves each own style where the cell it belongs to goes.
TEST(SheetCells, StylesMoveAsTheirCellsDo) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> line(0, 40), length(0, 12), style(0, 3);
  const EditKind kinds[] = {EditKind::InsertRows, EditKind::DeleteRows, EditKind::InsertCols,
                            EditKind::DeleteCols};
  for (int round = 0; round < 200; ++round) {
    SheetModel model;
    CellStyleMap map;
    for (int k = 0; k < 30; ++k) {
      // Two runs are placed on purpose, in the last column and down to the last row, so that
      // inserts can push cells off the grid.
      const std::uint32_t col = k == 0 ? kLastCol : line(random);
      const std::uint32_t first = k == 1 ? kLastRow - length(random) : line(random);
      map.assign(col, first, k == 1 ? kLastRow : first + length(random), style(random));
    }
    model.replace_cell_styles(map);
    // The two lines come unordered, so band_edit also gets a first line greater than the last.
    const std::uint32_t a = line(random), b = line(random);
    const BandedEdit edit = band_edit({kinds[round % 4], line(random), length(random)}, a, b);
    SheetModel expected;
    // The expected sheet is built one cell at a time, and cells with no new position are left out.
    map.for_each([&](std::uint64_t key, StyleId id) {
      const Position cell{formula::position_row(key), formula::position_col(key)};
      if (auto to = shift_position_for_cells(edit, cell))
        expected.set_style_id(to->row, to->col, id);
    });
    shift_sheet_cells(model, edit);
    ASSERT_EQ(model.cell_styles(), expected.cell_styles()) << round;
    ASSERT_EQ(model.styled_cols(), expected.styled_cols()) << round;
  }
}

TEST(SheetCells, OnlyTheBandMoves) {
  SheetModel model;
  model.set_style_id(5, 1, 2);
  model.set_style_id(5, 4, 2);
  model.merges = {{6, 4, 7, 5}};
  model.put_row_info(5, RowInfo{.height = 20.0});
  // Only columns 4 to 8 shift, so the height of row 5 stays: a row's size belongs to the whole
  // row.
  shift_sheet_cells(model, band_edit({EditKind::InsertRows, 5, 2}, 4, 8));
  EXPECT_EQ(model.cell_style_id_in(5, 1), 2u);
  EXPECT_EQ(model.cell_style_id_in(7, 4), 2u);
  EXPECT_EQ(model.cell_style_id_in(5, 4), 0u);
  EXPECT_EQ(model.merges, (std::vector<MergeRect>{{8, 4, 9, 5}}));
  EXPECT_EQ(model.row_info(5).height, 20.0);
}

}  // namespace
}  // namespace norva::model
