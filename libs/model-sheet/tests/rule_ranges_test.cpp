/*
 * Checks how the ranges and formulas of conditional formats and data validations follow edits:
 * merging, subtracting, moving, pasting, renumbering and sorting. The first tests call the
 * functions on plain lists; the BlockRules tests go through a workbook with two sheets, where
 * blocks of cells are pasted, moved or sorted. A rule's formula is written for the top left cell
 * of its ranges, so when that cell changes the relative references have to shift with it. Rows and
 * columns count from 0, and both corners of a rectangle belong to it.
 */
#include "norva/model_sheet/rule_ranges.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "norva/model_sheet/validation.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

CellRect rect(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return {r0, c0, r1, c1};
}

CfRule expression_rule(std::vector<CellRect> ranges, std::string formula, std::uint32_t id = 0) {
  CfRule rule;
  rule.id = id;
  rule.ranges = std::move(ranges);
  rule.kind = cf::Expression{std::move(formula)};
  return rule;
}

// The rule must hold an Expression, as std::get throws for another kind.
const std::string& formula_of(const CfRule& rule) {
  return std::get<cf::Expression>(rule.kind).formula;
}

// The set drops cells listed twice, so two lists compare equal when they cover the same cells,
// however they are cut into rectangles.
std::set<std::pair<std::uint32_t, std::uint32_t>> cells_of(const std::vector<CellRect>& list) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> cells;
  for (const CellRect& r : list) {
    for (std::uint32_t row = r.r0; row <= r.r1; ++row) {
      for (std::uint32_t col = r.c0; col <= r.c1; ++col)
        cells.insert({row, col});
    }
  }
  return cells;
}

// Tells whether a can take in b and still be one rectangle: same rows with b starting at most one
// column past a, b inside a, or same columns with touching rows. Rows 0 to 4 and 5 to 9 of one
// column pass, since 5 <= 4 + 1. The test is one-sided, as a has to start first, so callers try
// both orders.
bool mergeable(const CellRect& a, const CellRect& b) {
  return (a.r0 == b.r0 && a.r1 == b.r1 && a.c0 <= b.c0 && b.c0 <= a.c1 + 1) ||
         (a.r0 <= b.r0 && b.r1 <= a.r1 && a.c0 <= b.c0 && b.c1 <= a.c1) ||
         (a.c0 == b.c0 && a.c1 == b.c1 && a.r0 <= b.r0 && b.r0 <= a.r1 + 1);
}

// The pair scan restarted after every merge, kept as the reference for the sweep.
std::vector<CellRect> literal_normalize(std::vector<CellRect> list) {
  // Each merge removes one rectangle, so the loop ends. The scan starts over after a merge because
  // the grown rectangle may now fit one it was tried with before, and because erase shifts the
  // indexes.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < list.size() && !merged; ++i) {
      for (std::size_t k = 0; k < list.size() && !merged; ++k) {
        if (k == i || !mergeable(list[i], list[k])) continue;
        list[i] = {std::min(list[i].r0, list[k].r0), std::min(list[i].c0, list[k].c0),
                   std::max(list[i].r1, list[k].r1), std::max(list[i].c1, list[k].c1)};
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
        merged = true;
      }
    }
  }
  std::ranges::stable_sort(list, {}, [](const CellRect& r) { return std::pair{r.c0, r.r0}; });
  return list;
}

TEST(RuleRanges, NormalizeCases) {
  const struct {
    std::vector<CellRect> in, out;
  } cases[] = {
      {{rect(0, 0, 4, 0), rect(5, 0, 9, 0)}, {rect(0, 0, 9, 0)}},
      {{rect(0, 0, 1, 1), rect(0, 2, 1, 3)}, {rect(0, 0, 1, 3)}},
      {{rect(2, 2, 3, 3), rect(0, 0, 1, 1)}, {rect(0, 0, 1, 1), rect(2, 2, 3, 3)}},
      {{rect(1, 1, 2, 2), rect(1, 1, 1, 1)}, {rect(1, 1, 2, 2)}},
      {{rect(2, 0, 2, 1), rect(0, 0, 1, 1)}, {rect(0, 0, 2, 1)}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // The reference is held to the same hand-written answers before the random test leans on it.
    // Rectangles that touch at a corner alone, as in the third case, are sorted but not merged.
    EXPECT_EQ(normalize_rule_ranges(c.in), c.out);
    EXPECT_EQ(literal_normalize(c.in), c.out);
  }
}

TEST(RuleRanges, NormalizeMatchesTheLiteralScanOnRandomLists) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<CellRect> list;
    const int n = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < n; ++i) {
      // Starts from 0 to 5 and sizes of one to three keep the rectangles crowded, so overlaps and
      // shared edges come up often.
      const std::uint32_t r0 = random() % 6, c0 = random() % 6;
      list.push_back(rect(r0, c0, r0 + random() % 3, c0 + random() % 3));
    }
    const std::vector<CellRect> swept = normalize_rule_ranges(list);
    // Cells are compared, not rectangles, because one area can be cut up in several ways,
    // depending on which pair merges first. The loops below check that no pair could still merge
    // and that the order is by column, then row.
    EXPECT_EQ(cells_of(swept), cells_of(literal_normalize(list)));
    for (std::size_t i = 0; i < swept.size(); ++i) {
      for (std::size_t k = 0; k < swept.size(); ++k) {
        EXPECT_FALSE(k != i && mergeable(swept[i], swept[k]));
      }
      if (i > 0) {
        EXPECT_LE(std::pair(swept[i - 1].c0, swept[i - 1].r0), std::pair(swept[i].c0, swept[i].r0));
      }
    }
  }
}

TEST(RuleRanges, Subtract) {
  // The pieces are the full-width rows above and below, then what is left and right of the hole. A
  // hole that misses the rectangle gives it back whole, and one that covers it leaves nothing.
  EXPECT_EQ(subtract_rect(rect(0, 0, 2, 2), rect(1, 1, 1, 1)),
            (std::vector<CellRect>{rect(0, 0, 0, 2), rect(2, 0, 2, 2), rect(1, 0, 1, 0),
                                   rect(1, 2, 1, 2)}));
  EXPECT_EQ(subtract_rect(rect(0, 0, 2, 2), rect(4, 4, 4, 4)),
            (std::vector<CellRect>{rect(0, 0, 2, 2)}));
  EXPECT_TRUE(subtract_rect(rect(0, 0, 2, 2), rect(0, 0, 2, 2)).empty());
}

TEST(RuleRanges, MovedCopiesAndCutsReanchor) {
  DataValidation rule;
  rule.ranges = {rect(0, 0, 9, 0)};
  rule.kind = CustomValidation{"A1>0"};
  // From A1 to C5 is four rows down and two columns right, so A1 turns into C5, while the absolute
  // $A$1 stays. Without target ranges there is no copy.
  auto moved = moved_validation_copy(rule, {rect(4, 2, 13, 2)});
  ASSERT_TRUE(moved);
  EXPECT_EQ(std::get<CustomValidation>(moved->kind).formula, "C5>0");
  rule.kind = CustomValidation{"$A$1>0"};
  EXPECT_EQ(
      std::get<CustomValidation>(moved_validation_copy(rule, {rect(4, 2, 13, 2)})->kind).formula,
      "$A$1>0");
  EXPECT_FALSE(moved_validation_copy(rule, {}));

  std::vector<DataValidation> list{rule};
  std::get<CustomValidation>(list[0].kind).formula = "A1>0";
  bool changed = false;
  // Cutting A1:A2 leaves A3:A10, whose top left cell is A3, so the formula becomes A3>0 and each
  // cell is still tested by its own value. A rule with no cells left is taken off the list.
  cut_validation_ranges(list, {rect(0, 0, 1, 0)}, changed);
  EXPECT_TRUE(changed);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ranges, (std::vector<CellRect>{rect(2, 0, 9, 0)}));
  EXPECT_EQ(std::get<CustomValidation>(list[0].kind).formula, "A3>0");
  cut_validation_ranges(list, {rect(0, 0, 9, 0)}, changed);
  EXPECT_TRUE(list.empty());
}

TEST(RuleRanges, Renumbering) {
  std::vector<CfRule> rules;
  // The first 5 and the 2 stay. The 0 and the second 5 get the numbers after the highest id, 6 and
  // 7, and priorities follow the list order from 1.
  for (std::uint32_t id : {5u, 0u, 5u, 2u})
    rules.push_back(expression_rule({rect(0, 0, 0, 0)}, "TRUE", id));
  renumber_cf_rules(rules);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  for (const CfRule& rule : rules)
    got.push_back({rule.id, rule.priority});
  EXPECT_EQ(got,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 1}, {6, 2}, {7, 3}, {2, 4}}));

  // Past the top of the id range the smallest free ids are taken, never 0.
  std::vector<CfRule> high;
  for (std::uint32_t id : {4'294'967'295u, 0u, 1u, 0u})
    high.push_back(expression_rule({rect(0, 0, 0, 0)}, "TRUE", id));
  renumber_cf_rules(high);
  // Another rule holds 1, so 2 is the first free id and 3 the next.
  EXPECT_EQ(high[1].id, 2u);
  EXPECT_EQ(high[3].id, 3u);
}

TEST(RuleRanges, PastingMergesEqualRulesAtACommonAnchor) {
  std::vector<CfRule> list{expression_rule({rect(0, 0, 4, 0)}, "A1>0", 3)};
  // The same rule one column over, its formula written for its own anchor.
  EXPECT_EQ(
      paste_cf_rules(list, expression_rule({rect(0, 1, 4, 1)}, "B1>0"), std::nullopt, true, 0), 0u);
  ASSERT_EQ(list.size(), 1u);
  // The rule already on the list survives, with its id and its anchor.
  EXPECT_EQ(list[0].id, 3u);
  EXPECT_EQ(list[0].ranges, (std::vector<CellRect>{rect(0, 0, 4, 1)}));
  EXPECT_EQ(formula_of(list[0]), "A1>0");
  // An absolute reference makes them different rules.
  EXPECT_EQ(
      paste_cf_rules(list, expression_rule({rect(0, 3, 4, 3)}, "$A$1>0"), std::nullopt, true, 0),
      0u);
  EXPECT_EQ(list.size(), 2u);
}

TEST(RuleRanges, SortPermutation) {
  std::vector<CfRule> rules{expression_rule({rect(2, 1, 2, 1)}, "B3>0", 1),
                            expression_rule({rect(1, 0, 3, 2)}, "A2>0", 2)};
  // Rows 1 and 2 trade places within columns 0 to 2. B3 goes to B2 with its formula, while A2:C4
  // holds both rows and so covers the same cells as before.
  const std::vector<LineMove> swap{{1, 2}, {2, 1}};
  permute_cf_ranges(rules, false, 0, 2, swap);
  EXPECT_EQ(rules[0].ranges, (std::vector<CellRect>{rect(1, 1, 1, 1)}));
  EXPECT_EQ(formula_of(rules[0]), "B2>0");
  EXPECT_EQ(rules[1].ranges, (std::vector<CellRect>{rect(1, 0, 3, 2)}));
  EXPECT_EQ(formula_of(rules[1]), "A2>0");

  // A column sort is the same, transposed; cells outside the block stay.
  EXPECT_EQ(permuted_rule_ranges({rect(0, 0, 0, 3)}, true, 0, 0, {{0, 3}, {3, 0}}),
            (std::vector<CellRect>{rect(0, 0, 0, 3)}));
  EXPECT_EQ(permuted_rule_ranges({rect(0, 0, 1, 0)}, true, 0, 0, {{0, 2}, {2, 0}}),
            (std::vector<CellRect>{rect(0, 2, 0, 2), rect(1, 0, 1, 0)}));
  std::vector<CfRule> untouched = rules;
  permute_cf_ranges(untouched, false, 0, 2, {});
  EXPECT_EQ(untouched, rules);
}

// Gives each test a fresh workbook with sheets 0 and 1. The list from rules() is the sheet's own,
// so tests set it up and read the result through the same call.
class BlockRules : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(book.add_sheet("Other")); }
  std::vector<CfRule>& rules(SheetId sheet = 0) { return (*book.sheet_model_mut(sheet))->cf_rules; }
  Workbook book;
};

TEST_F(BlockRules, PasteTilesJoinTheirCopies) {
  rules() = {expression_rule({rect(0, 0, 2, 2)}, "A1>0", 1)};
  // Two tiles of A1:B2, one under the other, fill rows 9 to 12 of columns 4 and 5. The rule's
  // third row and column are outside the source block and are not copied.
  ASSERT_TRUE(paste_block_rules(book, {0, 0, 0, 1, 1}, 1, 9, 4, 2, 1, true, false));
  ASSERT_EQ(rules(1).size(), 1u);
  EXPECT_EQ(rules(1)[0].ranges, (std::vector<CellRect>{rect(9, 4, 12, 5)}));
  EXPECT_EQ(formula_of(rules(1)[0]), "E10>0");
  EXPECT_EQ(rules(1)[0].priority, 1u);
  // On its own sheet the copy is the same rule as its source, which takes it in.
  ASSERT_TRUE(paste_block_rules(book, {0, 0, 0, 1, 1}, 0, 9, 4, 2, 1, true, false));
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0].ranges, (std::vector<CellRect>{rect(0, 0, 2, 2), rect(9, 4, 12, 5)}));
  EXPECT_EQ(rules()[0].id, 1u);
}

TEST_F(BlockRules, PasteClearsTheDestinationAndDropsRangesOffTheGrid) {
  rules(1) = {expression_rule({rect(0, 3, 99, 25)}, "$D$1>0", 4),
              expression_rule({rect(1, 4, 1, 4)}, "E2>0", 5)};
  rules() = {expression_rule({rect(0, 0, 4, 0)}, "A1>0", 1)};
  ASSERT_TRUE(paste_block_rules(book, {0, 0, 0, 4, 0}, 1, 0, 4, 1, 1, true, false));
  const auto& dest = rules(1);
  ASSERT_EQ(dest.size(), 2u);
  EXPECT_EQ(dest[0].ranges, (std::vector<CellRect>{rect(0, 4, 4, 4)}));
  EXPECT_EQ(formula_of(dest[0]), "E1>0");
  // D1:Z100 has 100 rows of 23 cells and loses the five pasted over. The rule on E2 lay wholly
  // under the paste and is gone.
  EXPECT_EQ(cells_of(dest[1].ranges).size(), 100u * 23 - 5);
  // Three tiles side by side start at the last column: the first fits, and the other two would be
  // off the grid and are dropped.
  ASSERT_TRUE(paste_block_rules(book, {0, 0, 0, 4, 0}, 1, 0, kLastCol, 1, 3, true, false));
  EXPECT_EQ(rules(1)[0].ranges,
            (std::vector<CellRect>{rect(0, 4, 4, 4), rect(0, kLastCol, 4, kLastCol)}));
  EXPECT_EQ(paste_block_rules(book, {0, 0, 0, 4, 0}, 7, 0, 0, 1, 1, true, false).error().kind(),
            ModelErrorKind::UnknownSheet);
}

TEST_F(BlockRules, MovesKeepPlacesOrComeFirst) {
  rules() = {expression_rule({rect(0, 0, 0, 0)}, "A1>0", 1),
             expression_rule({rect(1, 1, 2, 2)}, "B2>1", 2),
             expression_rule({rect(1, 0, 1, 0)}, "A2=1", 3)};
  // The move stays on one sheet, so the rule keeps its place between the other two.
  ASSERT_TRUE(move_block_rules(book, {0, 1, 1, 2, 2}, 0, 5, 5));
  ASSERT_EQ(rules().size(), 3u);
  EXPECT_EQ(rules()[1].id, 2u);
  EXPECT_EQ(rules()[1].ranges, (std::vector<CellRect>{rect(5, 5, 6, 6)}));
  EXPECT_EQ(formula_of(rules()[1]), "F6>1");

  ASSERT_TRUE(move_block_rules(book, {0, 0, 0, 9, 9}, 1, 0, 0));
  EXPECT_TRUE(rules().empty());
  std::vector<std::uint32_t> moved;
  for (const CfRule& rule : rules(1))
    moved.push_back(rule.id);
  // On the other sheet the moved rules end up in reverse order, with the last one first.
  EXPECT_EQ(moved, (std::vector<std::uint32_t>{3, 2, 1}));

  const auto before = rules(1);
  // Two rows starting at the last row would end off the grid. Neither failed move changes the
  // list.
  EXPECT_EQ(move_block_rules(book, {1, 1, 1, 2, 2}, 1, 1'048'575, 0).error().message(),
            "invalid range");
  EXPECT_EQ(move_block_rules(book, {1, 1, 1, 2, 2}, 9, 0, 0).error().kind(),
            ModelErrorKind::UnknownSheet);
  EXPECT_EQ(rules(1), before);
  ASSERT_TRUE(move_block_rules(book, {1, 1, 1, 2, 2}, 1, 0, 0));
}

TEST_F(BlockRules, PartOfARuleMovedWithinItsSheetJoinsTheRest) {
  rules() = {expression_rule({rect(0, 0, 9, 0)}, "A1>0", 1)};
  // A6:A10 lands on A11:A15. Taken back to A1 both parts have the same formula, so they are one
  // rule again, with two ranges because rows 5 to 9 lie between them.
  ASSERT_TRUE(move_block_rules(book, {0, 5, 0, 9, 0}, 0, 10, 0));
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0].ranges, (std::vector<CellRect>{rect(0, 0, 4, 0), rect(10, 0, 14, 0)}));
  EXPECT_EQ(formula_of(rules()[0]), "A1>0");
}

TEST_F(BlockRules, ValidationsFollowASort) {
  DataValidation rule;
  rule.ranges = {rect(2, 1, 2, 1)};
  rule.kind = CustomValidation{"B3>0"};
  (*book.sheet_model_mut(0))->validations = {rule};
  // Rows 1 and 2 swap, so the validation goes from B3 to B2 and its formula follows.
  permute_rules_after_sort(book, 0, false, 0, 2, {{2, 1}, {1, 2}});
  const auto& moved = sheet_validations(book, 0);
  EXPECT_EQ(moved[0].ranges, (std::vector<CellRect>{rect(1, 1, 1, 1)}));
  EXPECT_EQ(std::get<CustomValidation>(moved[0].kind).formula, "B2>0");
  permute_rules_after_sort(book, 9, false, 0, 2, {{2, 1}});  // no such sheet: nothing
}

}  // namespace
}  // namespace norva::model
