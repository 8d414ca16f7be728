/*
 * Checks the helpers that turn notes, threads and hyperlinks into marked cells, and those that
 * pick live sheets from patch entries and lower-case names. Results are compared as whole vectors,
 * so the order of gathering and repeated entries count as much as the contents.
 */
#include "norva/core/collectors.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "norva/core/reply.hpp"

namespace norva::core {
namespace {

// Both corners are inclusive, so (0, 0, 1, 1) covers four cells.
model::Hyperlink link_over(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return {r0, c0, r1, c1, model::UrlTarget{"https://example.com"}, {}, {}};
}

TEST(Collectors, AnnotationMarksInGatheringOrder) {
  const model::Note notes[] = {{2, 2, "a", {{"n", {}}}, false, {}}};
  model::Thread open_thread;
  open_thread.row = 2;
  open_thread.col = 2;
  model::Thread resolved = open_thread;
  resolved.row = 0;
  resolved.resolved = true;
  const model::Thread threads[] = {open_thread, resolved};
  const model::Hyperlink links[] = {link_over(0, 0, 1, 1)};
  std::vector<AnnotationMark> marks = annotation_marks(notes, threads, links);
  EXPECT_EQ(marks, (std::vector<AnnotationMark>{{2, 2, MarkKind::note},
                                                {2, 2, MarkKind::open_thread},
                                                {0, 2, MarkKind::resolved_thread},
                                                {0, 0, MarkKind::hyperlink},
                                                {0, 1, MarkKind::hyperlink},
                                                {1, 0, MarkKind::hyperlink},
                                                {1, 1, MarkKind::hyperlink}}));
  // Sorting goes by row, then column, then kind. Five marks lie in rows 0 and 1, so the two at (2,
  // 2) land at 5 and 6, note first.
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks[5], (AnnotationMark{2, 2, MarkKind::note}));
  EXPECT_EQ(marks[6], (AnnotationMark{2, 2, MarkKind::open_thread}));
}

TEST(Collectors, LargeAndReversedHyperlinksMarkNothing) {
  // 64 by 64 cells still give one mark each, 4096 in all, while the column of 1048576 cells below
  // gives none.
  const model::Hyperlink square[] = {link_over(0, 0, 63, 63)};
  EXPECT_EQ(annotation_marks({}, {}, square).size(), 4096u);
  const model::Hyperlink column[] = {link_over(0, 0, 1048575, 0)};
  EXPECT_TRUE(annotation_marks({}, {}, column).empty());
  // Both spans reversed: unsigned counts would wrap round to a small product.
  const model::Hyperlink reversed[] = {link_over(1, 1, 0, 0)};
  EXPECT_TRUE(annotation_marks({}, {}, reversed).empty());
}

TEST(Collectors, AnnotatedCellsOfABlock) {
  const model::Note notes[] = {{0, 0, "", {{"", {}}}, false, {}}, {5, 5, "", {{"", {}}}, false, {}}};
  model::Thread thread;
  thread.row = 3;
  thread.col = 1;
  const model::Thread threads[] = {thread};
  // The block's last row is included, so the thread at row 3 counts; the note at (5, 5) lies
  // outside.
  EXPECT_EQ(annotated_cells_in(notes, threads, CellRect{0, 0, 3, 3}),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {3, 1}}));
}

TEST(Collectors, LiveSheetsAndLowerCaseNames) {
  model::Workbook workbook;
  ASSERT_TRUE(workbook.add_sheet("Second"));
  const PatchSheetCells cells[] = {{1, {}}, {9, {}}, {0, {}}};
  const PatchSheetMerges merges[] = {{1, {}}};
  // Ids 0 and 1 exist here, so 9 is dropped. Cells come before merges, and the repeated 1 stays.
  EXPECT_EQ(existing_sheet_ids(workbook, std::span<const PatchSheetCells>(cells),
                               std::span<const PatchSheetMerges>(merges)),
            (std::vector<SheetId>{1, 0, 1}));
  const std::string names[] = {"Total", "TOTAL", "Straße"};
  // Equal names are not folded into one, and ß is kept as it is.
  EXPECT_EQ(lowercase_name_set(names), (std::vector<std::string>{"total", "total", "straße"}));
}

}  // namespace
}  // namespace norva::core
