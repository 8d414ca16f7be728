#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "command_sequence.hpp"
#include "norva/core/dispatch.hpp"
#include "norva/core/error_checks.hpp"

namespace norva::core::sequence {
namespace {

std::string issue_text(const ErrorCheckIssue& issue) {
  return fmt::format("{}:{} rule {} {}", issue.row, issue.col, static_cast<int>(issue.rule),
                     issue.suggestion.value_or("-"));
}

std::vector<std::string> issue_texts(const std::vector<ErrorCheckIssue>& issues) {
  std::vector<std::string> out;
  for (const ErrorCheckIssue& issue : issues)
    out.push_back(issue_text(issue));
  return out;
}

// Random commands of every family (line edits, sorts, pastes, sheets, names, styles, compounds)
// with undos and redos between them, on the sequence fixture: whenever a sheet is checked, the
// answer kept and brought up to date equals a check of the whole sheet made afresh. Some steps
// pass unchecked so that changes pile up between two checks. Odd seeds check all five rules
// (emptyCellRefs reads cells on other sheets), even ones the page's default four.
TEST(KeptErrorChecks, AfterRandomStepsTheKeptAnswerEqualsAFreshCheck) {
  const std::vector<ErrorRule> all = {ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                      ErrorRule::numberAsText, ErrorRule::emptyCellRefs,
                                      ErrorRule::unlockedFormula};
  const std::vector<ErrorRule> page_rules = effective_error_rules(std::nullopt);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Chooser choose(seed);
    Document doc;
    std::vector<std::string> lines = fixture_lines();
    for (const std::string& line : lines)
      ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
    const std::vector<ErrorRule>& rules = seed % 2 ? all : page_rules;
    for (std::size_t step = 0; step < 60; ++step) {
      const std::uint32_t draw = choose.below(10);
      if (draw == 0) {
        lines.push_back(R"({"type":"undo"})");
      } else if (draw == 1) {
        lines.push_back(R"({"type":"redo"})");
      } else {
        lines.push_back(apply_line(Generator(choose, doc.workbook()).command()));
      }
      (void)write_reply_json(doc, lines.back());
      if (!choose.percent(70)) continue;
      for (const SheetId sheet : doc.workbook().engine.sheet_order()) {
        auto kept = doc.error_checks(sheet, rules);
        auto fresh = error_checks(doc.workbook(), sheet, rules);
        ASSERT_TRUE(kept && fresh);
        ASSERT_EQ(issue_texts(*kept), issue_texts(*fresh))
            << "seed " << seed << ", sheet " << sheet << ", after:\n" << fmt::format("{}", fmt::join(lines, "\n"));
      }
    }
  }
}

// A check of a sheet that does not exist fails as the full check does, and keeps nothing.
TEST(KeptErrorChecks, AnUnknownSheetFails) {
  Document doc;
  const std::vector<ErrorRule> rules = effective_error_rules(std::nullopt);
  auto kept = doc.error_checks(7, rules);
  ASSERT_FALSE(kept);
  EXPECT_EQ(core_error_code(kept.error()),
            core_error_code(error_checks(doc.workbook(), 7, rules).error()));
}

}  // namespace
}  // namespace norva::core::sequence
