// A sort moves its lines as one permutation and is undone by the inverse one: the outcome equals
// writing every cell of the sorted block one by one, and undo and redo give back each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::core {
namespace {

using namespace commands;

struct Block {
  std::vector<std::optional<int>> keys;  // column A; none: blank
  std::vector<int> formula_kinds;        // column C
  std::vector<bool> bold;                // column B
};

// Column C's formula of a row: relative to its own row, absolute, or typed in lower case.
std::string formula_of(int kind, std::uint32_t row, bool printed) {
  const std::string own = std::to_string(row + 1);
  switch (kind) {
    case 0:
      return "=A" + own + "*2";
    case 1:
      return "=$A$1+B" + own;
    default:
      return printed ? "=SUM(A" + own + ":B" + own + ")" : "=sum(a" + own + ":b" + own + ")";
  }
}

// The inputs of row `row` holding what the block's line `line` held, as a fill would write it
// there; a line that stays keeps its typed text.
std::vector<SavedCell> row_inputs(const Block& block, std::uint32_t line, std::uint32_t row,
                                  StyleId bold_style) {
  std::vector<SavedCell> cells;
  if (block.keys[line]) cells.push_back({row, 0, std::to_string(*block.keys[line]), 0});
  cells.push_back({row, 1, "t" + std::to_string(line), block.bold[line] ? bold_style : 0});
  cells.push_back({row, 2, formula_of(block.formula_kinds[line], row, line != row), 0});
  return cells;
}

void build(Document& doc, const Block& block) {
  const auto rows = static_cast<std::uint32_t>(block.keys.size());
  std::vector<SavedCell> cells;
  for (std::uint32_t row = 0; row < rows; ++row)
    std::ranges::move(row_inputs(block, row, row, 0), std::back_inserter(cells));
  ASSERT_TRUE(doc.apply(NorvaCommand{RestoreCells{0, std::move(cells)}}));
  for (std::uint32_t row = 0; row < rows; ++row) {
    if (!block.bold[row]) continue;
    model::CellStyle bold;
    bold.font.bold = true;
    ASSERT_TRUE(doc.apply(NorvaCommand{ApplyStyle{0, {row, 1, row, 1}, bold}}));
  }
}

std::vector<model::CellSnapshot> cells_of(const Document& doc) {
  return model::workbook_to_snapshot(doc.workbook()).sheets.front().cells;
}

TEST(SortPermutation, RandomSortsEqualCellByCellWritesAndUndoRedoExactly) {
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::uint32_t rows = 5 + random() % 60;
    Block block;
    for (std::uint32_t row = 0; row < rows; ++row) {
      block.keys.push_back(random() % 5 == 0 ? std::nullopt
                                             : std::optional<int>(static_cast<int>(random() % 9)));
      block.formula_kinds.push_back(static_cast<int>(random() % 3));
      block.bold.push_back(random() % 4 == 0);
    }
    const bool ascending = random() % 2 == 0;
    const bool header = random() % 3 == 0;

    Document sorted;
    build(sorted, block);
    const model::WorkbookSnapshot before = model::workbook_to_snapshot(sorted.workbook());
    const auto first_bold = std::ranges::find(block.bold, true);
    const StyleId bold_style =
        first_bold == block.bold.end()
            ? 0
            : sorted.workbook().cell_style_id_in(
                  {0, static_cast<std::uint32_t>(first_bold - block.bold.begin()), 1});

    // Stable by key, blanks last in either direction.
    std::vector<std::uint32_t> order(rows - (header ? 1 : 0));
    std::iota(order.begin(), order.end(), header ? 1u : 0u);
    std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
      const auto &ka = block.keys[a], &kb = block.keys[b];
      if (!ka || !kb) return ka.has_value() && !kb.has_value();
      return ascending ? *ka < *kb : *ka > *kb;
    });
    std::vector<SavedCell> expected;
    for (std::uint32_t at = 0; at < order.size(); ++at) {
      const std::uint32_t row = at + (header ? 1 : 0);
      std::ranges::move(row_inputs(block, order[at], row, bold_style), std::back_inserter(expected));
      if (!block.keys[order[at]]) expected.push_back({row, 0, "", 0});
    }
    Document written;
    build(written, block);
    ASSERT_TRUE(written.apply(NorvaCommand{RestoreCells{0, std::move(expected)}}));

    ASSERT_TRUE(sorted.apply(NorvaCommand{SortRange{
        0, {0, 0, rows - 1, 2}, {{0, ascending, {}, {}, {}}}, header, false, false}}));
    const model::WorkbookSnapshot after = model::workbook_to_snapshot(sorted.workbook());
    EXPECT_EQ(cells_of(sorted), cells_of(written));

    ASSERT_TRUE(sorted.undo());
    EXPECT_EQ(model::workbook_to_snapshot(sorted.workbook()), before);
    ASSERT_TRUE(sorted.redo());
    EXPECT_EQ(model::workbook_to_snapshot(sorted.workbook()), after);
    ASSERT_TRUE(sorted.undo());
    EXPECT_EQ(model::workbook_to_snapshot(sorted.workbook()), before);
  }
}

// Moving a formula rebases it: one sorted up past the first row loses its reference, and one
// typed in lower case is printed anew. Undo gives back both texts; the undo keeps the order and
// the lines, not the cells.
TEST(SortPermutation, UndoGivesBackTextsMovingBackWouldLose) {
  Document doc;
  ASSERT_TRUE(doc.apply(NorvaCommand{RestoreCells{
      0, {{0, 0, "3", 0}, {1, 0, "2", 0}, {2, 0, "1", 0}, {2, 1, "=A1", 0}, {0, 1, "=a3*2", 0}}}}));
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  auto sorted = doc.apply(
      NorvaCommand{SortRange{0, {0, 0, 2, 1}, {{0, true, {}, {}, {}}}, false, false, false}});
  ASSERT_TRUE(sorted);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 1}), "=#REF!");
  EXPECT_EQ(doc.workbook().cell_input_text({0, 2, 1}), "=A5*2");

  const auto& inverse = std::get<Compound>(doc.undo_stack().back().payload).commands;
  ASSERT_GE(inverse.size(), 2u);
  const auto& permute = std::get<PermuteLines>(inverse[0].payload);
  EXPECT_EQ(permute.lines, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(permute.order, (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_EQ(std::get<RestoreCells>(inverse[1].payload).cells.size(), 2u);

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before);
}

TEST(SortPermutation, APermutationFromOutsideIsCheckedWhole) {
  Document doc;
  ASSERT_TRUE(doc.apply(NorvaCommand{RestoreCells{0, {{0, 0, "1", 0}, {1, 0, "2", 0}}}}));
  const PermuteLines cases[] = {
      {0, false, 0, 0, {0, 1}, {0, 0}},        // not a permutation
      {0, false, 0, 0, {0, 1}, {1, 2}},        // a source past the lines
      {0, false, 0, 0, {1, 0}, {1, 0}},        // lines not ascending
      {0, false, 0, 0, {0, 1, 2}, {1, 0}},     // lengths differ
      {0, false, 0, 16'384, {0, 1}, {1, 0}},   // a band past the last column
      {0, true, 0, 0, {0, 16'384}, {1, 0}},    // a column past the last
  };
  for (const PermuteLines& c : cases)
    EXPECT_FALSE(doc.apply(NorvaCommand{c}));
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "1");
  auto swapped = doc.apply(NorvaCommand{PermuteLines{0, false, 0, 0, {0, 1}, {1, 0}}});
  ASSERT_TRUE(swapped);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "2");
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "1");
}

}  // namespace
}  // namespace norva::core
