#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "command_sequence.hpp"
#include "norva/core/dispatch.hpp"
#include "norva/core/error_checks.hpp"
#include "norva/platform/worker_pool.hpp"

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

// A block for moving lines: numbers, texts that read as numbers (some with spaces around them),
// a column of formulas that follow one pattern with one that breaks it, errors, and formulas
// just outside the block's edges (below it, right of it) that their neighbours' pattern flags
// until a move brings other neighbours; a cell far down, so that a walk of the sheet is cut into
// bands of rows.
std::vector<std::string> moving_fixture() {
  std::vector<std::string> lines;
  const auto input = [&](std::uint32_t row, std::uint32_t col, std::string_view text) {
    lines.push_back(apply_line(fmt::format(
        R"({{"type":"setInput","sheet":0,"row":{},"col":{},"input":"{}"}})", row, col, text)));
  };
  static const std::string_view kTexts[] = {"North", "'12", " 7 ", "East", "'-3.5", "x"};
  for (std::uint32_t row = 0; row < 12; ++row) {
    input(row, 0, kTexts[row % 6]);
    input(row, 1, std::to_string(row * 7 % 10));
    input(row, 2, row == 5 ? fmt::format("=B{}*3", row + 1) : fmt::format("=B{}*2", row + 1));
    input(row, 3, row % 4 == 1 ? "=1/0" : fmt::format("=A{}&\\\"!\\\"", row + 1));
    if (row % 2 == 0) input(row, 4, fmt::format("=B{}*2", row + 1));
    input(row, 5, fmt::format("=D{}", row + 1));
    input(row, 6, fmt::format("=D{}*2", row + 1));
  }
  input(12, 0, "'44");
  input(12, 2, "=B13*2");
  input(12, 3, "=1/0");
  input(13, 2, "=B14*5");
  input(14, 2, "=B15*2");
  input(40'000, 1, "'5");
  input(70'000, 1, "=B40001");
  return lines;
}

// Lines of one sheet moved in a random order: the way back of a sort, which no request names.
commands::PermuteLines random_permutation(Chooser& choose) {
  commands::PermuteLines moved;
  moved.columns = choose.percent(40);
  moved.band_first = choose.below(moved.columns ? 13 : 6);
  moved.band_last = moved.band_first + choose.below(4);
  const std::uint32_t first = choose.below(moved.columns ? 6 : 13);
  const std::uint32_t last = first + 1 + choose.below(6);
  for (std::uint32_t line = first; line <= last; ++line) {
    if (moved.lines.empty() || choose.percent(80)) moved.lines.push_back(line);
  }
  for (std::uint32_t i = 0; i < moved.lines.size(); ++i)
    moved.order.push_back(i);
  for (std::size_t i = moved.order.size(); i > 1; --i)
    std::swap(moved.order[i - 1], moved.order[choose.below(static_cast<std::uint32_t>(i))]);
  return moved;
}

// One step of the moving sequences: sorts of rows and of columns, edits inside and around the
// block, filters that hide lines from a sort, and compounds that edit before or after they sort.
std::string moving_command(Chooser& choose, std::size_t depth = 0) {
  const auto span = [&](std::uint32_t most) {
    const std::uint32_t first = choose.below(most);
    return std::pair{first, first + choose.below(most - first + 2)};
  };
  switch (choose.below(depth == 0 ? 9 : 8)) {
    case 0:
    case 1:
    case 4: {
      const auto [r0, r1] = span(13);
      const auto [c0, c1] = span(6);
      return fmt::format(
          R"({{"type":"sortRange","sheet":0,"r0":{},"c0":{},"r1":{},"c1":{},"keys":[{{"col":{},"ascending":{}}}],"hasHeader":{},"caseSensitive":false}})",
          r0, c0, r1, c1, c0 + choose.below(c1 - c0 + 1), choose.percent(50), choose.percent(30));
    }
    case 2: {
      const auto [r0, r1] = span(13);
      const auto [c0, c1] = span(6);
      return fmt::format(
          R"({{"type":"sortRange","sheet":0,"r0":{},"c0":{},"r1":{},"c1":{},"keys":[{{"col":{},"ascending":{}}}],"hasHeader":false,"caseSensitive":false,"columns":true}})",
          r0, c0, r1, c1, r0 + choose.below(r1 - r0 + 1), choose.percent(50));
    }
    case 3:
      return fmt::format(R"({{"type":"sortSheetByColumn","sheet":0,"row":{},"col":{},"ascending":{}}})",
                         choose.below(13), choose.below(6), choose.percent(50));
    case 5:
    case 6: {
      static const std::string_view kInputs[] = {"'9", " 3 ", "word", "4", "=B2*2", "=1/0",
                                                 "=A1&\\\"!\\\"", "", "=Z99", "'1e3"};
      return fmt::format(R"({{"type":"setInput","sheet":0,"row":{},"col":{},"input":"{}"}})",
                         choose.below(14), choose.below(7),
                         kInputs[choose.below(std::size(kInputs))]);
    }
    case 7:
      if (choose.percent(50))
        return R"({"type":"setAutoFilter","sheet":0,"range":{"r0":0,"c0":0,"r1":12,"c1":5}})";
      return fmt::format(
          R"({{"type":"setFilterColumn","sheet":0,"col":{},"filter":{{"kind":"custom","criteria":[{{"op":"gt","value":"{}"}}],"and":true}}}})",
          choose.below(2), choose.below(8));
    default:
      return fmt::format(R"({{"type":"compound","commands":[{},{}]}})",
                         moving_command(choose, depth + 1), moving_command(choose, depth + 1));
  }
}

// Lines moved by sorts and permutations take their literals' issues along, and only the formulas
// in and around them are judged again: after every step the kept answer equals a fresh check,
// and the fresh check is the same whatever the pool's thread count.
TEST(KeptErrorChecks, AfterMovingLinesTheKeptAnswerEqualsAFreshCheck) {
  const std::vector<ErrorRule> all = {ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                      ErrorRule::numberAsText, ErrorRule::emptyCellRefs,
                                      ErrorRule::unlockedFormula};
  const std::vector<ErrorRule> page_rules = effective_error_rules(std::nullopt);
  platform::WorkerPool one(1), four(4);
  for (platform::WorkerPool* pool : {&one, &four}) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      Chooser choose(seed);
      Document doc;
      doc.workbook().engine.set_worker_pool(*pool);
      std::vector<std::string> lines = moving_fixture();
      for (const std::string& line : lines)
        ASSERT_TRUE(answered_ok(write_reply_json(doc, line))) << line;
      const std::vector<ErrorRule>& rules = seed % 3 == 0 ? all : page_rules;
      for (std::size_t step = 0; step < 50; ++step) {
        const std::uint32_t draw = choose.below(9);
        if (draw == 0) {
          lines.push_back(R"({"type":"undo"})");
        } else if (draw == 1) {
          lines.push_back(R"({"type":"redo"})");
        } else if (draw == 2) {
          // A permutation alone, or in one step with an edit before or after it.
          commands::PermuteLines moved = random_permutation(choose);
          std::string told = fmt::format("permute {} {}..{} lines {} order {}", moved.columns ? "columns" : "rows",
                                         moved.band_first, moved.band_last, fmt::join(moved.lines, ","),
                                         fmt::join(moved.order, ","));
          NorvaCommand command{std::move(moved)};
          const std::uint32_t with = choose.below(3);
          if (with != 0) {
            commands::SetInput edit{0, choose.below(14), choose.below(7), choose.percent(50) ? "'8" : "=B3*2"};
            told += fmt::format(" with {} at {}:{} {}", edit.input, edit.row, edit.col, with == 1 ? "before" : "after");
            std::vector<NorvaCommand> parts;
            parts.push_back(NorvaCommand{std::move(edit)});
            parts.insert(with == 1 ? parts.end() : parts.begin(), std::move(command));
            command = NorvaCommand{commands::Compound{std::move(parts)}};
          }
          lines.push_back(told);
          (void)doc.apply(std::move(command));
        } else {
          lines.push_back(apply_line(moving_command(choose)));
        }
        if (draw != 2) (void)write_reply_json(doc, lines.back());
        if (!choose.percent(60)) continue;
        auto kept = doc.error_checks(0, rules);
        auto fresh = error_checks(doc.workbook(), 0, rules);
        doc.workbook().engine.set_worker_pool(one);
        auto alone = error_checks(doc.workbook(), 0, rules);
        doc.workbook().engine.set_worker_pool(*pool);
        ASSERT_TRUE(kept && fresh && alone);
        ASSERT_EQ(issue_texts(*fresh), issue_texts(*alone)) << "seed " << seed;
        ASSERT_EQ(issue_texts(*kept), issue_texts(*fresh))
            << pool->thread_count() << " threads, seed " << seed << ", after:\n"
            << fmt::format("{}", fmt::join(lines, "\n"));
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
