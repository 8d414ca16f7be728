/*
 * Checks the conditional formatting rules of a sheet, from the test of a single rule to changes of
 * the whole list. Input rules are built by a small helper, passed to the model's functions, and
 * read back as ids, priorities, ranges and formulas. Position in the list is the order of
 * priority, and after a change the priorities run from 1 without gaps. Where a test makes several
 * changes to one book, each starts from the list the last one left, so their order matters.
 */
#include "norva/model_sheet/condfmt.hpp"

#include <gtest/gtest.h>

#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

// Builds a rule from the parts a test cares about. The defaults carry meaning: id 0 asks the list
// for a fresh id, and priority 0 puts an added rule first or leaves an updated one where it
// stands.
CfRule rule_on(std::vector<CellRect> ranges, CfKind kind = cf::ContainsBlanks{},
               std::uint32_t id = 0, std::uint32_t priority = 0) {
  CfRule rule;
  rule.id = id;
  rule.priority = priority;
  rule.ranges = std::move(ranges);
  rule.kind = std::move(kind);
  return rule;
}

// Gives the ids in list order, so one comparison checks both which rules are there and how they
// are ranked.
std::vector<std::uint32_t> ids(const Workbook& book, SheetId sheet = 0) {
  std::vector<std::uint32_t> out;
  for (const CfRule& rule : sheet_cf_rules(book, sheet))
    out.push_back(rule.id);
  return out;
}

// Compares each stored priority on sheet 0 with its position plus one, so a gap, a repeat or a
// wrong order fails. An empty list passes, which is why the callers compare the ids as well.
void expect_numbered(const Workbook& book) {
  const auto& rules = sheet_cf_rules(book, 0);
  for (std::size_t i = 0; i < rules.size(); ++i)
    EXPECT_EQ(rules[i].priority, i + 1);
}

// Takes the rule by value because check_cf_rule rewrites what it is given. An empty text means the
// rule was accepted.
std::string check_message(CfRule rule) {
  auto checked = check_cf_rule(rule);
  return checked ? "" : checked.error().message();
}

TEST(CfRuleCheck, RefusalsWithTheirMessages) {
  const CellRect a1{0, 0, 0, 0};
  cf::IconSet rating;
  rating.set = IconSetName::Rating4;
  // Rating4 has four icons, so three thresholds are one too few.
  rating.thresholds.assign(3, CfValue{});
  cf::IconSet rating_greater = rating;
  rating_greater.thresholds.assign(4, CfValue{});
  // Four thresholds are right here, but two flags do not match them, and the refusal has the same
  // message as a wrong threshold count. With the flags cleared the same set is accepted, so the
  // list of flags may be empty.
  rating_greater.greater = {true, false};
  cf::IconSet rating_ok = rating_greater;
  rating_ok.greater.clear();
  cf::DataBar bar;
  // The minimum length may not exceed the maximum: 50 against 40 is refused.
  bar.min_length = 50;
  bar.max_length = 40;
  cf::DataBar too_long;
  too_long.max_length = 101;
  cf::DataBar full;
  // 0 and 100 are the ends of the permitted range and are both accepted, while a maximum of 101 is
  // not.
  full.min_length = 0;
  full.max_length = 100;
  // An empty message marks a rule that must be accepted. Rows count from 0, so row 1'048'576 is
  // one past the last. Between needs two formulas and Equal one. A rank of 150 is refused with the
  // first flag set and accepted without it, and rank 0 is refused. The formula "=1+" appears in
  // its message as "1+", because the equals sign is dropped before the parser sees it.
  const struct {
    CfRule rule;
    std::string message;
  } cases[] = {
      {rule_on({}), "invalid rule: a rule needs at least one range"},
      {rule_on({{0, 0, 1'048'576, 0}}), "invalid range"},
      {rule_on({a1}, cf::CellIs{CfOperator::Between, {"1"}}),
       "invalid rule: wrong number of formulas"},
      {rule_on({a1}, cf::CellIs{CfOperator::Equal, {"1", "2"}}),
       "invalid rule: wrong number of formulas"},
      {rule_on({a1}, cf::Expression{"=1+"}),
       "invalid rule: formula 1+: "},  // the parser's own message follows
      {rule_on({a1}, cf::Top10{0, false, false}), "invalid rule: invalid rank"},
      {rule_on({a1}, cf::Top10{150, true, false}), "invalid rule: invalid rank"},
      {rule_on({a1}, cf::Top10{150, false, false}), ""},
      {rule_on({a1}, cf::AboveAverage{true, false, 4}), "invalid rule: 1 to 3 standard deviations"},
      {rule_on({a1}, bar), "invalid rule: data bar lengths"},
      {rule_on({a1}, too_long), "invalid rule: data bar lengths"},
      {rule_on({a1}, full), ""},
      {rule_on({a1}, cf::ColorScale{{ColorPoint{}}}),
       "invalid rule: a colour scale has 2 or 3 points"},
      {rule_on({a1}, rating), "invalid rule: one threshold per icon"},
      {rule_on({a1}, rating_greater), "invalid rule: one threshold per icon"},
      {rule_on({a1}, rating_ok), ""},
  };
  for (const auto& c : cases) {
    const std::string message = check_message(c.rule);
    // An expected message that ends in a colon and a blank is only a prefix, so the test does not
    // depend on the parser's wording.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(message.starts_with(c.message)) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

// The check also tidies the rule in place, so the caller's rule has changed once it succeeds. The
// corners {5, 3, 1, 0} are put in order as {1, 0, 5, 3}, and formulas lose outer blanks and the
// leading equals sign.
TEST(CfRuleCheck, NormalisesRangesAndFormulas) {
  cf::DataBar bar;
  // Threshold texts are trimmed as well, so " 50" becomes "50".
  bar.min = {CfValue::Type::Num, " 50"};
  CfRule rule = rule_on({{5, 3, 1, 0}}, cf::Expression{" =A1>5 "});
  ASSERT_TRUE(check_cf_rule(rule));
  EXPECT_EQ(rule.ranges, (std::vector<CellRect>{{1, 0, 5, 3}}));
  EXPECT_EQ(std::get<cf::Expression>(rule.kind).formula, "A1>5");
  CfRule bar_rule = rule_on({{0, 0, 0, 0}}, bar);
  ASSERT_TRUE(check_cf_rule(bar_rule));
  EXPECT_EQ(std::get<cf::DataBar>(bar_rule.kind).min.value, "50");
}

TEST(CfRuleList, AddPlacesByPriorityAndNumbers) {
  Workbook book;
  for (std::uint32_t id : {3u, 9u})
    ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, id, 99)));
  // The fresh id is one above the highest in use, 9, and not the lowest free one, which would be
  // 1.
  EXPECT_EQ(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}})), 10u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{10, 3, 9}));  // priority 0 puts it first
  // Priority 7 lies beyond the end of a list of three, so the rule goes last and is numbered 4.
  EXPECT_EQ(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 0, 7)), 11u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{10, 3, 9, 11}));
  expect_numbered(book);
  auto duplicate = add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 3));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "invalid rule: duplicate rule id 3");
  // A new workbook has no sheet 1, and this is reported by its kind and not as an invalid rule.
  EXPECT_EQ(add_cf_rule(book, 1, rule_on({{0, 0, 0, 0}})).error().kind(),
            ModelErrorKind::UnknownSheet);
  Workbook empty;
  EXPECT_EQ(add_cf_rule(empty, 0, rule_on({{0, 0, 0, 0}})), 1u);
}

// With the largest 32-bit id taken, the highest id plus one would wrap to 0, the value that asks
// for a fresh id. The search then falls back to the lowest free id: 1 is taken, so 2 is given.
TEST(CfRuleList, FreshIdsNeverWrap) {
  Workbook book;
  ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 4'294'967'295u)));
  ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 1)));
  EXPECT_EQ(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}})), 2u);
  // This replaces the list, and the ids of the old rules no longer count: 1 is given out again
  // although the old list used it.
  ASSERT_TRUE(add_cf_rules(book, 0,
                           {rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 4'294'967'295u),
                            rule_on({{0, 0, 0, 0}}), rule_on({{0, 0, 0, 0}})}));
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{4'294'967'295u, 1, 2}));
}

TEST(CfRuleList, UpdateRemoveReorder) {
  Workbook book;
  for (std::uint32_t id = 1; id <= 4; ++id)
    ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, id, 99)));
  // The arguments are the rule's id and its new place, counted from 1, and the result is its old
  // place. Rule 3 moves from place 3 to place 1.
  EXPECT_EQ(reorder_cf_rule(book, 0, 3, 1), 3u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{3, 1, 2, 4}));
  // A place past the end, here 99 in a list of four, means the last place.
  EXPECT_EQ(reorder_cf_rule(book, 0, 3, 99), 1u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{1, 2, 4, 3}));

  CfRule changed = rule_on({{2, 2, 2, 2}}, cf::ContainsErrors{}, 2, 0);
  auto old = update_cf_rule(book, 0, changed);
  ASSERT_TRUE(old);
  // The result is the rule as it was before the update, with its old priority.
  EXPECT_EQ(old->priority, 2u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{1, 2, 4, 3}));  // priority 0 keeps its place
  // A priority other than 0 moves the rule: rule 2 goes from place 2 to place 4, and those between
  // move up.
  changed.priority = 4;
  ASSERT_TRUE(update_cf_rule(book, 0, changed));
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{1, 4, 3, 2}));

  auto removed = remove_cf_rule(book, 0, 4);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->priority, 2u);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{1, 3, 2}));
  expect_numbered(book);
  // An id that was just removed and a sheet that does not exist end in the same message.
  for (auto failure :
       {remove_cf_rule(book, 0, 4).error(),
        update_cf_rule(book, 0, rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 4)).error(),
        remove_cf_rule(book, 7, 4).error()}) {
    EXPECT_EQ(failure.message(), "unknown rule 4");
  }
}

// The given priorities 2, 0, 2 only sort the rules, and the list is then numbered 1, 2, 3. Rule 5
// comes first with priority 0, and the two without an id get 6 and 7, above the highest id given.
TEST(CfRuleList, ReplacingTheListSortsAndNumbers) {
  Workbook book;
  ASSERT_TRUE(add_cf_rules(book, 0,
                           {rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 0, 2),
                            rule_on({{0, 0, 0, 0}}, cf::ContainsErrors{}, 5, 0),
                            rule_on({{0, 0, 0, 0}}, cf::UniqueValues{}, 0, 2)}));
  const auto& rules = sheet_cf_rules(book, 0);
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{5, 6, 7}));
  // The two tied rules differ only in kind, so the index of the kind shows which of them took the
  // second place.
  EXPECT_EQ(rules[1].kind.index(), 6u);
  expect_numbered(book);
  auto repeated = add_cf_rules(book, 0,
                               {rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 2),
                                rule_on({{0, 0, 0, 0}}, cf::ContainsBlanks{}, 2)});
  EXPECT_EQ(repeated.error().message(), "invalid rule: duplicate rule id 2");
  EXPECT_EQ(ids(book), (std::vector<std::uint32_t>{5, 6, 7}));  // unchanged on failure
}

// A rule's formula is written for the top left cell of its ranges. If a cut moves that cell, the
// formula must shift with it: cutting columns A and B leaves C1 as the first cell, so A1>0 becomes
// C1>0. A cut from the middle leaves four pieces, above, below, left and right, and A1 stays the
// first cell.
TEST(CfRuleList, ClearingKeepsEachCellsFormula) {
  const struct {
    CellRect cut;
    std::vector<CellRect> left;
    std::string formula;
  } cases[] = {
      {{1, 1, 2, 2}, {{0, 0, 0, 3}, {3, 0, 3, 3}, {1, 0, 2, 0}, {1, 3, 2, 3}}, "A1>0"},
      {{0, 0, 3, 1}, {{0, 2, 3, 3}}, "C1>0"},
      {{0, 0, 3, 3}, {}, ""},
  };
  for (const auto& c : cases) {
    Workbook book;
    ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 3, 3}}, cf::Expression{"A1>0"})));
    EXPECT_EQ(clear_cf_range(book, 0, c.cut), true);
    const auto& rules = sheet_cf_rules(book, 0);
    // A rule whose last range is cut away is removed from the list, so there is no formula left to
    // compare.
    if (c.left.empty()) {
      EXPECT_TRUE(rules.empty());
      continue;
    }
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].ranges, c.left);
    EXPECT_EQ(std::get<cf::Expression>(rules[0].kind).formula, c.formula);
  }
  Workbook book;
  // The result says whether a rule was changed, and a sheet without rules gives false.
  EXPECT_EQ(clear_cf_range(book, 0, {0, 0, 0, 0}), false);
}

TEST(CfRuleList, RulesFollowStructuralEdits) {
  Workbook book;
  ASSERT_TRUE(add_cf_rule(book, 0, rule_on({{0, 0, 9, 0}}, cf::Expression{"A1>5"})));
  // Deleting the first of ten rows shrinks the range to rows 0 to 8. The formula still reads A1>5,
  // as it belongs to the cell that is now first, and does not turn into a broken reference.
  ASSERT_TRUE(book.delete_rows(0, 0, 1));
  ASSERT_EQ(sheet_cf_rules(book, 0).size(), 1u);
  EXPECT_EQ(sheet_cf_rules(book, 0)[0].ranges, (std::vector<CellRect>{{0, 0, 8, 0}}));
  EXPECT_EQ(std::get<cf::Expression>(sheet_cf_rules(book, 0)[0].kind).formula, "A1>5");
  // The nine rows that remain are the whole range, so the rule goes with them.
  ASSERT_TRUE(book.delete_rows(0, 0, 9));
  EXPECT_TRUE(sheet_cf_rules(book, 0).empty());
}

TEST(CfRuleList, IconSetNames) {
  EXPECT_EQ(icon_set_from_name("5Quarters"), IconSetName::Quarters5);
  // Names are matched by case, and an unknown one gives no value instead of an error.
  EXPECT_EQ(icon_set_from_name("3arrows"), std::nullopt);
  // The written name can differ from the enumerator: the rimmed lights are the second set of
  // three.
  EXPECT_EQ(icon_set_name(IconSetName::TrafficLights3Rimmed), "3TrafficLights2");
  EXPECT_EQ(icon_count(IconSetName::Rating4), 4u);
  EXPECT_EQ(icon_count(IconSetName::Symbols3Plain), 3u);
}

}  // namespace
}  // namespace norva::model
