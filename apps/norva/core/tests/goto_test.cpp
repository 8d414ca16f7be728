/*
 * Checks go_to_special, which answers a kind of search with cell rectangles, and cells_to_rects,
 * which joins a list of cells into them. The tests fill a workbook through put, query it through
 * go and compare whole lists, so the order of the rectangles counts as well as the cells they
 * cover. Rectangles are zero-based and inclusive: first row, first column, last row, last column.
 * A search that finds nothing succeeds with an empty list, while a refusal carries a CoreError.
 */
#include "norva/core/goto.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using model::CellRect;
using Rects = std::vector<CellRect>;

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only put: the calling
// test is marked failed but runs on.
void put(model::Workbook& wb, std::uint32_t row, std::uint32_t col, std::string_view input) {
  ASSERT_TRUE(wb.set_cell_input({0, row, col}, input)) << input;
}

constexpr GoToTypes kAllTypes{true, true, true, true};

// Always asks about sheet 0. The default one-cell selection at A1 makes a search cover the used
// extent; row and col give the cell that the difference kinds compare against.
CoreResult<Rects> go(const model::Workbook& wb, GoToSpecialKind kind,
                     CellRect selection = {0, 0, 0, 0}, std::uint32_t row = 0,
                     std::uint32_t col = 0, std::optional<GoToTypes> types = std::nullopt,
                     bool all_levels = false) {
  return go_to_special(wb, {0, selection, row, col, kind, types, all_levels});
}

// A1 1, B1 "x", C1 TRUE, A2 =1/0, B2 ="", A3 =A1+1, C4 the text 12.
struct GoToFixture : ::testing::Test {
  void SetUp() override {
    put(wb, 0, 0, "1");
    put(wb, 0, 1, "x");
    put(wb, 0, 2, "TRUE");
    put(wb, 1, 0, "=1/0");
    put(wb, 1, 1, "=\"\"");
    put(wb, 2, 0, "=A1+1");
    put(wb, 3, 2, "'12");
  }
  model::Workbook wb;
};

TEST_F(GoToFixture, KindsOverTheUsedExtent) {
  const GoToTypes numbers_only{true, false, false, false};
  const GoToTypes errors_only{false, false, false, true};
  // The used extent is A1:C4. Its blanks are C2, then B3:C3, then A4:B4: three rectangles, since
  // no two neighbouring rows have the same blank columns. With numbers only, the constants shrink
  // to A1, as C1 is a logical and C4 is text despite its digits.
  const struct {
    GoToSpecialKind kind;
    std::optional<GoToTypes> types;
    Rects expected;
  } cases[] = {
      {GoToSpecialKind::constants, std::nullopt, {{0, 0, 0, 2}, {3, 2, 3, 2}}},
      {GoToSpecialKind::constants, kAllTypes, {{0, 0, 0, 2}, {3, 2, 3, 2}}},
      {GoToSpecialKind::constants, numbers_only, {{0, 0, 0, 0}}},
      // B2's empty text is no text.
      {GoToSpecialKind::formulas, {}, {{1, 0, 2, 0}}},
      {GoToSpecialKind::formulas, errors_only, {{1, 0, 1, 0}}},
      {GoToSpecialKind::formulas, numbers_only, {{2, 0, 2, 0}}},
      {GoToSpecialKind::blanks, {}, {{1, 2, 1, 2}, {2, 1, 2, 2}, {3, 0, 3, 1}}},
      {GoToSpecialKind::lastCell, {}, {{3, 2, 3, 2}}},
      {GoToSpecialKind::currentRegion, {}, {{0, 0, 3, 2}}},
  };
  for (const auto& c : cases) {
    auto found = go(wb, c.kind, {0, 0, 0, 0}, 0, 0, c.types);
    ASSERT_TRUE(found) << static_cast<int>(c.kind);
    EXPECT_EQ(*found, c.expected) << static_cast<int>(c.kind);
  }
  // A two-cell selection searches only those cells.
  EXPECT_EQ(*go(wb, GoToSpecialKind::constants, {0, 0, 0, 1}), (Rects{{0, 0, 0, 1}}));
}

TEST_F(GoToFixture, EmptySheetAndRefusedSelections) {
  model::Workbook empty;
  for (GoToSpecialKind kind :
       {GoToSpecialKind::constants, GoToSpecialKind::blanks, GoToSpecialKind::lastCell,
        GoToSpecialKind::notes, GoToSpecialKind::conditionalFormats}) {
    // Even lastCell gives no rectangle here; it does not fall back to A1.
    EXPECT_EQ(*go(empty, kind), Rects{});
  }
  // The first row, 2, lies after the last row, 1.
  EXPECT_EQ(go(wb, GoToSpecialKind::constants, {2, 0, 1, 0}).error(),
            CoreError(model::ModelError::invalid_range()));
  // Columns end at index 16,383, so 16,384 is one too far.
  EXPECT_EQ(go(wb, GoToSpecialKind::constants, {0, 0, 1, 16'384}).error(),
            CoreError(model::ModelError::invalid_range()));
  EXPECT_EQ(
      go_to_special(wb, {5, {0, 0, 0, 0}, 0, 0, GoToSpecialKind::notes, std::nullopt, std::nullopt})
          .error(),
      CoreError(CoreError::UnknownSheet{5}));
}

TEST(GoToSpecial, RowDifferencesLineUpRelativeReferences) {
  model::Workbook wb;
  put(wb, 0, 0, "=A2");
  put(wb, 0, 1, "=B2");
  put(wb, 0, 2, "=D2");
  // Formulas are compared by where they point from their own cell: A1 and B1 both point one row
  // down, C1 points one down and one right, so only C1 differs.
  EXPECT_EQ(*go(wb, GoToSpecialKind::rowDifferences, {0, 0, 0, 2}, 0, 0), (Rects{{0, 2, 0, 2}}));
  put(wb, 1, 0, "5");
  put(wb, 1, 1, "'5");
  // The number 5 and the text 5 differ, and so does the empty C2.
  EXPECT_EQ(*go(wb, GoToSpecialKind::rowDifferences, {1, 0, 1, 2}, 1, 0), (Rects{{1, 1, 1, 2}}));
  EXPECT_EQ(*go(wb, GoToSpecialKind::columnDifferences, {0, 0, 1, 0}, 0, 0), (Rects{{1, 0, 1, 0}}));
}

TEST(GoToSpecial, PrecedentsAndDependentsByLevel) {
  model::Workbook wb;
  put(wb, 0, 1, "1");
  put(wb, 0, 0, "1");
  put(wb, 1, 0, "=B1");
  put(wb, 2, 0, "3");
  put(wb, 4, 4, "=SUM(A1:A3)");
  // The first level is the range E5 names. With all levels, A2 adds B1, which widens the first row
  // to A1:B1 and leaves A2:A3 as a second rectangle.
  EXPECT_EQ(*go(wb, GoToSpecialKind::precedents, {4, 4, 4, 4}, 4, 4), (Rects{{0, 0, 2, 0}}));
  EXPECT_EQ(*go(wb, GoToSpecialKind::precedents, {4, 4, 4, 4}, 4, 4, std::nullopt, true),
            (Rects{{0, 0, 0, 1}, {1, 0, 2, 0}}));
  EXPECT_EQ(*go(wb, GoToSpecialKind::dependents, {0, 1, 0, 1}, 0, 1), (Rects{{1, 0, 1, 0}}));
  EXPECT_EQ(*go(wb, GoToSpecialKind::dependents, {0, 1, 0, 1}, 0, 1, std::nullopt, true),
            (Rects{{1, 0, 1, 0}, {4, 4, 4, 4}}));
}

TEST(GoToSpecial, PrecedentsClipTallRangesAndRefuseWhatTheyCannotList) {
  model::Workbook wb;
  put(wb, 60, 3, "1");
  // Column A is still empty: the row limit comes from D61, and empty cells are listed too.
  put(wb, 0, 5, "=SUM(A:A)");
  // A whole column on a sheet used down to row 60 gives its 61 cells.
  EXPECT_EQ(*go(wb, GoToSpecialKind::precedents, {0, 5, 0, 5}, 0, 5), (Rects{{0, 0, 60, 0}}));
  // Used further down, it gives its first 10,001 rows.
  put(wb, 20'000, 0, "1");
  EXPECT_EQ(*go(wb, GoToSpecialKind::precedents, {0, 5, 0, 5}, 0, 5), (Rects{{0, 0, 10'000, 0}}));
  // The row cap counts from the range's own start, so rows 15,000 to 20,001 all fit, being 5,002
  // cells.
  put(wb, 1, 5, "=SUM(A15000:A1048576)");
  EXPECT_EQ(*go(wb, GoToSpecialKind::precedents, {1, 5, 1, 5}, 1, 5),
            (Rects{{14'999, 0, 20'000, 0}}));
  // A value in AE1 takes the used extent past column Z, so clipping cannot narrow A1:Z10000. Its
  // 260,000 cells are refused, not listed in part.
  put(wb, 0, 30, "1");
  put(wb, 0, 5, "=SUM(A1:Z10000)");
  EXPECT_EQ(go(wb, GoToSpecialKind::precedents, {0, 5, 0, 5}, 0, 5).error(),
            CoreError(model::ModelError::invalid_range()));
}

TEST(GoToSpecial, VisibleCellsNotesAndRules) {
  model::Workbook wb;
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  sheet.put_row_info(2, {.hidden = true});
  EXPECT_EQ(*go(wb, GoToSpecialKind::visibleCellsOnly, {0, 0, 4, 2}),
            (Rects{{0, 0, 1, 2}, {3, 0, 4, 2}}));
  // A hidden column on top of the hidden row cuts the selection into four, listed left to right,
  // then down.
  sheet.put_col_info(1, {.hidden = true});
  EXPECT_EQ(*go(wb, GoToSpecialKind::visibleCellsOnly, {0, 0, 4, 2}),
            (Rects{{0, 0, 1, 0}, {0, 2, 1, 2}, {3, 0, 4, 0}, {3, 2, 4, 2}}));

  // Stretches the used extent to J10, which leaves the note at row 20 outside. The note on D4 and
  // the thread on E4 then join into one rectangle.
  put(wb, 9, 9, "x");
  sheet.notes.push_back({3, 3, "me", {{"a", {}}}, false, {}});
  sheet.notes.push_back({20, 20, "me", {{"beyond the used extent", {}}}, false, {}});
  sheet.threads.push_back({"t", 3, 4, {"", "me", "", "", ""}, "", "b", false, {}, {}});
  EXPECT_EQ(*go(wb, GoToSpecialKind::notes), (Rects{{3, 3, 3, 4}}));

  sheet.cf_rules.push_back({1, {{5, 0, 6, 1}}, 1});
  sheet.cf_rules.push_back({2, {{5, 0, 6, 1}, {0, 0, 0, 0}}, 2});
  // The area both rules share is listed once, and A1 comes first by position although its rule was
  // added last.
  EXPECT_EQ(*go(wb, GoToSpecialKind::conditionalFormats), (Rects{{0, 0, 0, 0}, {5, 0, 6, 1}}));
}

TEST(GoToSpecial, CellsToRectanglesJoinRunsOfEqualColumns) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cells = {
      {0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 3}, {2, 3}, {4, 3}};
  EXPECT_EQ(*cells_to_rects(cells),
            (std::vector<CellRect>{{0, 0, 1, 1}, {1, 3, 2, 3}, {4, 3, 4, 3}}));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scattered;
  // Alternating columns keep neighbouring rows from joining, and the inclusive bound makes
  // kGoToRects + 1 rectangles, one over the limit.
  for (std::uint32_t i = 0; i <= kGoToRects; ++i)
    scattered.emplace_back(i, i % 2);
  EXPECT_EQ(cells_to_rects(scattered).error(), CoreError(model::ModelError::invalid_range()));
}

}  // namespace
}  // namespace norva::core
