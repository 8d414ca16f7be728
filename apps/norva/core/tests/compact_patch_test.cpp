// A change of many cells answers with its ranges and the cells of the blocks the page holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "norva/core/cell_commands.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/find.hpp"
#include "norva/core/patch.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/sparkline.hpp"

namespace norva::core {
namespace {

using Rects = std::vector<CellRect>;

std::uint64_t cells_of(std::span<const CellRect> rects) {
  std::uint64_t count = 0;
  for (const CellRect& rect : rects)
    count += std::uint64_t{rect.r1 - rect.r0 + 1} * (rect.c1 - rect.c0 + 1);
  return count;
}

TEST(CoveringRanges, CoverExactlyRowByRowOrTheBoundingRectangle) {
  Rects many;  // every other cell of one row: more runs than ranges allowed
  for (std::uint32_t col = 0; col < 2 * (kMaxChangedRanges + 1); col += 2)
    many.push_back({7, col, 7, col});
  many.push_back({9, 3, 9, 3});
  const struct {
    std::string_view label;
    Rects areas;  // single cells, or areas changed in every cell
    Rects ranges;
  } cases[] = {
      {"one cell", {{4, 2, 4, 2}}, {{4, 2, 4, 2}}},
      {"a block of cells",
       {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 2}, {3, 1, 3, 1}, {3, 2, 3, 2}},
       {{1, 1, 3, 2}}},
      {"two columns with a hole between",
       {{0, 0, 0, 0}, {0, 2, 0, 2}, {1, 0, 1, 0}, {1, 2, 1, 2}},
       {{0, 0, 1, 0}, {0, 2, 1, 2}}},
      {"a row gap ends the rectangle", {{0, 0, 0, 0}, {2, 0, 2, 0}}, {{0, 0, 0, 0}, {2, 0, 2, 0}}},
      {"a row of other runs starts another",
       {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {2, 0, 2, 0}},
       {{0, 0, 0, 1}, {1, 0, 2, 0}}},
      {"too many rectangles", many, {{7, 0, 9, 2 * kMaxChangedRanges}}},
      {"an area", {{0, 0, 999'999, 2}}, {{0, 0, 999'999, 2}}},
      {"stacked areas of one column join", {{5, 0, 9, 0}, {0, 0, 4, 0}}, {{0, 0, 9, 0}}},
      {"side by side areas join", {{0, 3, 9, 4}, {0, 0, 9, 2}}, {{0, 0, 9, 4}}},
      {"overlapping areas count their cells once",
       {{0, 0, 3, 1}, {2, 1, 5, 2}},
       {{0, 0, 1, 1}, {2, 0, 3, 2}, {4, 1, 5, 2}}},
      {"an area and cells beside it",
       {{0, 0, 9, 1}, {3, 2, 3, 2}, {4, 2, 4, 2}},
       {{0, 0, 2, 1}, {3, 0, 4, 2}, {5, 0, 9, 1}}},
      {"an area and a cell far off", {{0, 0, 9, 1}, {20, 5, 20, 5}}, {{0, 0, 9, 1}, {20, 5, 20, 5}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(covering_ranges(c.areas), c.ranges) << c.label;
}

// Column A counts down from `rows`, column B holds the number twice as text beside it.
void fill_countdown(Document& doc, std::uint32_t rows) {
  for (std::uint32_t row = 0; row < rows; ++row) {
    (void)doc.workbook().set_cell_input({0, row, 0}, std::to_string(rows - row));
    (void)doc.workbook().set_cell_input({0, row, 1}, "t" + std::to_string(2 * (rows - row)));
  }
  doc.workbook().take_changed_cells();
}

std::string snapshot_request(std::uint32_t r0, std::uint32_t r1) {
  return R"({"type":"snapshot","sheet":0,"r0":)" + std::to_string(r0) + R"(,"c0":0,"r1":)" +
         std::to_string(r1) + R"(,"c1":31})";
}

NorvaCommand sort_by_a(std::uint32_t rows, bool ascending) {
  return NorvaCommand{commands::SortRange{
      0, {0, 0, rows - 1, 1}, {{0, ascending, {}, {}, {}}}, false, false, false}};
}

// Every listed record is the cell as it now stands, and they are exactly the changed cells
// inside the shown rectangles.
void expect_shown_cells_listed(const Document& doc, const Patch& patch,
                               const std::vector<CellRect>& shown, std::size_t count) {
  ASSERT_EQ(patch.changed_ranges.size(), 1u);
  const PatchSheetRanges& changed = patch.changed_ranges.front();
  EXPECT_EQ(changed.sheet, 0u);
  EXPECT_EQ(changed.shown, shown);
  ASSERT_EQ(patch.cells.size(), 1u);
  EXPECT_EQ(patch.cells.front().cells.size(), count);
  for (const CellDisplay& cell : patch.cells.front().cells) {
    EXPECT_TRUE(std::ranges::any_of(shown, [&](const CellRect& rect) {
      return rect.r0 <= cell.row && cell.row <= rect.r1 && rect.c0 <= cell.col &&
             cell.col <= rect.c1;
    }));
    EXPECT_EQ(cell, cell_display(doc.workbook(), {0, cell.row, cell.col}));
  }
}

TEST(CompactPatch, ASortOfManyRowsListsTheCellsOfTheBlocksThePageAskedFor) {
  constexpr std::uint32_t kRows = 10'000;
  Document doc;
  fill_countdown(doc, kRows);
  ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));
  ASSERT_TRUE(write_reply_json(doc, snapshot_request(9'984, 10'047)).starts_with(R"({"ok")"));
  // A block of rows the change does not reach is not a shown rectangle of its patch.
  ASSERT_TRUE(write_reply_json(doc, snapshot_request(20'000, 20'063)).starts_with(R"({"ok")"));
  const std::vector<CellRect> shown{{0, 0, 63, 31}, {9'984, 0, 10'047, 31}};

  auto sorted = doc.apply(sort_by_a(kRows, true));
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->patch.changed_ranges.front().ranges, (std::vector<CellRect>{{0, 0, 9'999, 1}}));
  expect_shown_cells_listed(doc, sorted->patch, shown, 2 * (64 + 16));
  EXPECT_EQ(sorted->patch.cells.front().cells.front().display, "1");
  EXPECT_EQ(cells_of(sorted->patch.changed_ranges.front().touched), 2 * kRows);

  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  expect_shown_cells_listed(doc, (*undone)->patch, shown, 2 * (64 + 16));
  EXPECT_EQ((*undone)->patch.cells.front().cells.front().display, "10000");

  // The reply text carries the ranges beside the listed cells, and is small.
  const std::string reply = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"sortSheetByColumn","sheet":0,"row":5,"col":0,"ascending":true}})");
  EXPECT_NE(reply.find(R"("changedRanges":[{"sheet":0,"ranges":[{"r0":0,"c0":0,"r1":9999,"c1":1}],)"
                       R"("shown":[{"r0":0,"c0":0,"r1":63,"c1":31},{"r0":9984,"c0":0,"r1":10047,"c1":31}]}])"),
            std::string::npos);
  EXPECT_LT(reply.size(), 20'000u);
}

// An edit read by copies down two columns recalculates them as runs, which the patch takes whole:
// one range, the page's block listed with the new values; and the same by cell for a client that
// asked for no block. Its undo answers the same way.
TEST(CompactPatch, ARecalculationByRunsAnswersWithItsColumns) {
  constexpr std::uint32_t kRows = 10'000;
  for (const bool page_asked : {true, false}) {
    SCOPED_TRACE(page_asked);
    Document doc;
    (void)doc.workbook().set_cell_input({0, 0, 3}, "2");
    for (std::uint32_t row = 0; row < kRows; ++row) {
      const std::string r = std::to_string(row + 1);
      (void)doc.workbook().set_cell_input({0, row, 1}, "=$D$1+" + r);
      (void)doc.workbook().set_cell_input({0, row, 2}, "=B" + r + "*2");
    }
    doc.workbook().take_changed_cells();
    if (page_asked) {
      ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));
    }
    for (const char* input : {"5", "-1"}) {
      auto edited = doc.apply(NorvaCommand{commands::SetInput{0, 0, 3, input}});
      ASSERT_TRUE(edited);
      const Patch& patch = edited->patch;
      if (page_asked) {
        expect_shown_cells_listed(doc, patch, {{0, 0, 63, 31}}, 2 * 64 + 1);
        EXPECT_EQ(cells_of(patch.changed_ranges.front().touched), 2 * kRows + 1);
        EXPECT_EQ(patch.changed_ranges.front().ranges,
                  (Rects{{0, 1, 0, 3}, {1, 1, kRows - 1, 2}}));
      } else {
        EXPECT_TRUE(patch.changed_ranges.empty());
        ASSERT_EQ(patch.cells.size(), 1u);
        EXPECT_EQ(patch.cells.front().cells.size(), 2 * kRows + 1);
      }
    }
    EXPECT_EQ(cell_display(doc.workbook(), {0, kRows - 1, 2}).display,
              std::to_string(2 * (kRows - 1)));
    auto undone = doc.undo();
    ASSERT_TRUE(undone && *undone);
    if (page_asked) {
      expect_shown_cells_listed(doc, (*undone)->patch, {{0, 0, 63, 31}}, 2 * 64 + 1);
    } else {
      EXPECT_EQ((*undone)->patch.cells.front().cells.size(), 2 * kRows + 1);
    }
    EXPECT_EQ(cell_display(doc.workbook(), {0, kRows - 1, 2}).display,
              std::to_string(2 * (kRows + 5)));
  }
}

// The moved cells and the formulas beside them that read them join in one range, and the page's
// block lists both.
TEST(CompactPatch, MovedCellsAndTheFormulasReadingThemMakeOneRange) {
  constexpr std::uint32_t kRows = 10'000;
  Document doc;
  fill_countdown(doc, kRows);
  for (std::uint32_t row = 0; row < kRows; ++row)
    (void)doc.workbook().set_cell_input({0, row, 2}, "=A" + std::to_string(row + 1) + "*2");
  doc.workbook().take_changed_cells();
  ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));
  auto sorted = doc.apply(sort_by_a(kRows, true));
  ASSERT_TRUE(sorted);
  ASSERT_EQ(sorted->patch.changed_ranges.size(), 1u);
  EXPECT_EQ(sorted->patch.changed_ranges.front().ranges, (std::vector<CellRect>{{0, 0, kRows - 1, 2}}));
  expect_shown_cells_listed(doc, sorted->patch, {{0, 0, 63, 31}}, 3 * 64);
  EXPECT_EQ(sorted->patch.cells.front().cells[2].display, "2");
  EXPECT_EQ(cells_of(sorted->patch.changed_ranges.front().touched), 3 * kRows);
}

// The charts and sparklines reading a big change's cells are told of it though the patch lists
// none of those cells; those reading cells beside it are not. Removing the repeats of a long
// list leaves many rows empty at once.
TEST(CompactPatch, ABigChangeReachesTheChartsAndSparklinesThatReadItsCells) {
  constexpr std::uint32_t kRows = 10'000;
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.add_sheet("Data"));
  // The second half of the rows repeats the first: removing the repeats empties rows 5001 on.
  for (std::uint32_t row = 0; row < kRows; ++row) {
    (void)wb.set_cell_input({0, row, 0}, std::to_string(row % (kRows / 2)));
    (void)wb.set_cell_input({0, row, 1}, "t" + std::to_string(row % (kRows / 2)));
  }
  wb.take_changed_cells();
  ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));
  const auto chart_reading = [](std::string ref) {
    model::Chart chart;
    chart.series.emplace_back().values = model::RefData{std::move(ref), std::nullopt};
    return chart;
  };
  (**wb.sheet_model_mut(1)).charts.push_back({1, "Chart 1", {}, std::nullopt, chart_reading("Sheet1!B5000:B5010")});
  (**wb.sheet_model_mut(0)).charts.push_back({2, "Chart 2", {}, std::nullopt, chart_reading("Sheet1!C1:C10")});
  (**wb.sheet_model_mut(1)).sparkline_groups.push_back(
      model::new_sparkline_group(model::SparklineKind::Line, {{0, 0, "Sheet1!A9000:A9005"}}));
  (**wb.sheet_model_mut(0)).sparkline_groups.push_back(
      model::new_sparkline_group(model::SparklineKind::Line, {{0, 5, "Sheet1!C9000:C9005"}}));

  auto removed = doc.apply(
      NorvaCommand{commands::RemoveDuplicates{0, {0, 0, kRows - 1, 1}, {}, false}});
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->patch.changed_ranges.size(), 1u);
  EXPECT_EQ(removed->patch.changed_ranges.front().ranges,
            (std::vector<CellRect>{{kRows / 2, 0, kRows - 1, 1}}));
  EXPECT_EQ(removed->patch.chart_sheets, std::vector<SheetId>{1});
  EXPECT_EQ(removed->patch.sparkline_sheets, std::vector<SheetId>{1});
}

// An even count of rows counting down: every row moves.
TEST(CompactPatch, AChangeOfFewCellsOrForAClientThatAskedForNoBlockListsThemAll) {
  for (const std::uint32_t rows : {kCompactPatchCells / 2 - 2, kCompactPatchCells}) {
    Document doc;
    fill_countdown(doc, rows);
    if (rows < kCompactPatchCells) {
      ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));
    }
    auto sorted = doc.apply(sort_by_a(rows, true));
    ASSERT_TRUE(sorted);
    EXPECT_TRUE(sorted->patch.changed_ranges.empty());
    ASSERT_EQ(sorted->patch.cells.size(), 1u);
    EXPECT_EQ(sorted->patch.cells.front().cells.size(), 2 * rows);
  }
}

// The page keeps what it loaded; the latest rectangles it asked for stand for it, each once.
TEST(PageView, KeepsTheLatestRectanglesOfEachSheet) {
  PageView view;
  for (std::uint32_t block = 0; block <= PageView::kRectsPerSheet; ++block)
    view.note(0, {block * 64, 0, block * 64 + 63, 31});
  view.note(0, {64, 0, 127, 31});
  view.note(1, {0, 0, 63, 31});
  const std::span<const CellRect> shown = view.shown(0);
  ASSERT_EQ(shown.size(), PageView::kRectsPerSheet);
  EXPECT_EQ(shown.front(), (CellRect{128, 0, 191, 31}));
  EXPECT_EQ(shown.back(), (CellRect{64, 0, 127, 31}));
  EXPECT_EQ(view.shown(1).size(), 1u);
  EXPECT_TRUE(view.shown(2).empty());
}

// Merged patches join the ranges of a sheet; a later line edit of the sheet drops them, as the
// page then loads the whole sheet again.
TEST(CompactPatch, MergingJoinsRangesAndALineEditDropsThem) {
  Patch acc;
  acc.changed_ranges.push_back({0, {{0, 0, 9, 0}}, {{0, 0, 63, 31}}, {{0, 0, 9, 0}}});
  Patch incoming;
  incoming.changed_ranges.push_back(
      {0, {{20, 0, 29, 0}}, {{0, 0, 63, 31}, {64, 0, 127, 31}}, {{20, 0, 29, 0}}});
  incoming.changed_ranges.push_back({1, {{0, 0, 0, 0}}, {}, {{0, 0, 0, 0}}});
  merge_patch(acc, std::move(incoming));
  ASSERT_EQ(acc.changed_ranges.size(), 2u);
  EXPECT_EQ(acc.changed_ranges[0].ranges, (std::vector<CellRect>{{0, 0, 9, 0}, {20, 0, 29, 0}}));
  EXPECT_EQ(acc.changed_ranges[0].shown, (std::vector<CellRect>{{0, 0, 63, 31}, {64, 0, 127, 31}}));
  EXPECT_EQ(acc.changed_ranges[0].touched, (Rects{{0, 0, 9, 0}, {20, 0, 29, 0}}));
  Patch line_edit;
  line_edit.structural.push_back({1, StructuralKind::insertRows, 0, 1});
  merge_patch(acc, std::move(line_edit));
  ASSERT_EQ(acc.changed_ranges.size(), 1u);
  EXPECT_EQ(acc.changed_ranges[0].sheet, 0u);
}

// A block write hands its patch the written cells as areas once they are many. Its reply is the
// one the same cells give listed one by one: the same ranges, shown rectangles and records, on
// the write and on its undo.
TEST(CompactPatch, ABlockWriteAnswersAsItsCellsListedOneByOne) {
  constexpr std::uint32_t kRows = 4'000;
  const SheetRect area{0, 0, 0, kRows - 1, 3};
  using Cells = std::vector<CellRef>;
  const struct {
    std::string_view label;
    Cells before;  // filled, and styled where the row is odd, before the write
    Cells contents;
    Cells styled;
    bool clears_rest;
  } cases[] = {
      {"every cell of the area", {}, [&] {
         Cells all;
         for (std::uint32_t col = 0; col <= 3; ++col)
           for (std::uint32_t row = 0; row < kRows; ++row)
             all.push_back({0, row, col});
         return all;
       }(), {}, false},
      {"columns with gaps and styles beside them", {}, [&] {
         Cells some;
         for (std::uint32_t row = 0; row < kRows; ++row)
           if ((row < 1'000 || row >= 1'010) && row != 3'000) some.push_back({0, row, 0});
         for (std::uint32_t row = 0; row < kRows; ++row)
           if (row < 500 || row >= 600) some.push_back({0, row, 2});
         return some;
       }(), [&] {
         Cells styled;
         for (std::uint32_t row = 100; row < 200; ++row)
           styled.push_back({0, row, 1});
         for (std::uint32_t row = 0; row < kRows; row += 5)
           styled.push_back({0, row, 2});
         return styled;
       }(), false},
      {"emptying the cells held before", [&] {
         Cells held;
         for (std::uint32_t row = 0; row < kRows; row += 3)
           held.push_back({0, row, 1});
         held.push_back({0, 10, 3});
         return held;
       }(), [&] {
         Cells one;
         for (std::uint32_t row = 0; row < kRows; ++row)
           one.push_back({0, row, 0});
         return one;
       }(), {}, true},
      {"few cells", {{0, 1, 1}}, {{0, 0, 0}, {0, 2, 0}, {0, 3, 0}, {0, 40, 3}}, {{0, 5, 2}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Document doc;
    model::CellStyle framed;
    framed.number_format = "0.00";
    const StyleId style = doc.workbook().intern_style(framed);
    for (const CellRef& cell : c.before) {
      ASSERT_TRUE(doc.workbook().set_cell_input(cell, "h" + std::to_string(cell.row)));
      if (cell.row % 2 == 1) {
        ASSERT_TRUE(doc.workbook().set_cell_style_id(cell, style));
      }
    }
    doc.workbook().take_changed_cells();
    ASSERT_TRUE(write_reply_json(doc, snapshot_request(0, 63)).starts_with(R"({"ok")"));

    auto block = std::make_shared<CellsBlock>();
    block->cells.area = area;
    block->cells.clears_rest = c.clears_rest;
    block->styles.clears_rest = c.clears_rest;
    for (const CellRef& cell : c.contents) {
      if (block->cells.columns.empty() || block->cells.columns.back().col != cell.col)
        block->cells.columns.push_back({cell.col, {}});
      formula::BlockCell literal{cell.row, formula::BlockCell::kLiteral, {}};
      literal.value = formula::Value(double(cell.row + cell.col));
      block->cells.columns.back().cells.push_back(std::move(literal));
    }
    for (const CellRef& cell : c.styled)
      block->styles.add(cell.row, cell.col, style);
    // Every cell the write sets or empties, each as a single cell.
    Cells edited = c.contents;
    edited.insert(edited.end(), c.styled.begin(), c.styled.end());
    if (c.clears_rest) edited.insert(edited.end(), c.before.begin(), c.before.end());
    formula::sort_unique(edited);

    const auto expect_as_listed = [&](const Patch& patch) {
      const Patch listed = changed_cells_patch(doc.document_workbook(), edited);
      ASSERT_EQ(patch.changed_ranges.size(), listed.changed_ranges.size());
      for (std::size_t i = 0; i < listed.changed_ranges.size(); ++i) {
        EXPECT_EQ(patch.changed_ranges[i].sheet, listed.changed_ranges[i].sheet);
        EXPECT_EQ(patch.changed_ranges[i].ranges, listed.changed_ranges[i].ranges);
        EXPECT_EQ(patch.changed_ranges[i].shown, listed.changed_ranges[i].shown);
      }
      ASSERT_EQ(patch.cells.size(), listed.cells.size());
      for (std::size_t i = 0; i < listed.cells.size(); ++i) {
        EXPECT_EQ(patch.cells[i].sheet, listed.cells[i].sheet);
        EXPECT_EQ(patch.cells[i].cells, listed.cells[i].cells);
      }
    };
    auto written = doc.apply(NorvaCommand{commands::RestoreCells{0, {}, {}, block}});
    ASSERT_TRUE(written);
    expect_as_listed(written->patch);
    EXPECT_EQ(written->patch.changed_ranges.empty(), edited.size() < kCompactPatchCells);
    auto undone = doc.undo();
    ASSERT_TRUE(undone && *undone);
    expect_as_listed((*undone)->patch);
  }
}

}  // namespace
}  // namespace norva::core
