// The tables of (cells, formula, expected) cases of the built-in functions, one file per group of
// families in the format functions1.txt describes, evaluated through a whole engine of two sheets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {
namespace {

// Strips spaces only, so a tab stays part of the field. The result is a view into the caller's
// text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// N separators give N + 1 pieces, so "a,,b" splits into "a", "" and "b", and an empty text gives
// one empty piece. The pieces are views and must not outlive the text they were cut from.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + separator.size());
  }
}

// One expected scalar: a number (approximate after "~"), an error, a logical or a quoted text.
struct Expected {
  Value value;
  bool approximate = false;
};

// The "~" comes off first, so that the rest goes through the same cases as an exact value. A text
// starting with "#" must be an error literal the parser knows, since its result is dereferenced
// unchecked.
Expected parse_expected_scalar(std::string_view text) {
  Expected out;
  if (text.starts_with("~")) {
    out.approximate = true;
    text.remove_prefix(1);
  }
  if (text.starts_with("#")) {
    out.value = Value(*parse_error_literal(text));
  } else if (text == "TRUE" || text == "FALSE") {
    out.value = Value::boolean(text == "TRUE");
  } else if (text.starts_with("\"")) {
    out.value = Value(std::string(text.substr(1, text.size() - 2)));
  } else {
    double number = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must use up the whole text. Array elements are not trimmed and from_chars skips
    // no spaces, so the second element of "{1, 2}" is reported here.
    EXPECT_EQ(read.ptr, text.data() + text.size()) << "unreadable expected value " << text;
    out.value = Value(number);
  }
  return out;
}

std::string describe(const Value& value) {
  if (value.is_text()) return "\"" + value.as_text() + "\"";
  return testing::shown(value);
}

void expect_value(const Value& got, const Expected& want, const std::string& where) {
  if (want.approximate && want.value.is_number() && got.is_number()) {
    const double w = want.value.number();
    // The tolerance is relative above 1 and absolute below: 2000 may be off by 2e-6, 0.001 by
    // 1e-9.
    EXPECT_NEAR(got.number(), w, 1e-9 * std::max(1.0, std::fabs(w))) << where;
    return;
  }
  EXPECT_TRUE(values_equal(got, want.value))
      << where << ": got " << describe(got) << ", expected " << describe(want.value);
}

// Each case gets its own two-sheet book, so no cell or hidden row carries over to the next. A
// failed ASSERT leaves only this function, and the caller goes on with the next line.
void run_case(std::string_view line, const std::string& line_name) {
  const std::vector<std::string_view> fields = split(line, " | ");
  ASSERT_EQ(fields.size(), 3u) << line_name;
  testing::Book book(2);
  const std::string_view cells = trimmed(fields[0]);
  if (cells != "-") {
    for (std::string_view entry : split(cells, "; ")) {
      // These entries hold no "=", so they are taken out before the cell assignments. Rows are
      // written from 1 and passed from 0: "filter:3" drops seven characters, reads 3 and sets row
      // 2 to state 2.
      if (entry.starts_with("hide:") || entry.starts_with("filter:")) {
        const bool hide = entry.starts_with("hide:");
        std::uint32_t row = 0;
        const std::string_view number = entry.substr(hide ? 5 : 7);
        std::from_chars(number.data(), number.data() + number.size(), row);
        ASSERT_TRUE(book.engine.set_row_visibility(0, row - 1, hide ? 1 : 2).has_value());
        continue;
      }
      // Only the first "=" separates, so "A1==B1+1" enters the formula "=B1+1" in A1.
      const std::size_t equals = entry.find('=');
      book.set(entry.substr(0, equals), entry.substr(equals + 1));
    }
  }
  std::string_view formula = trimmed(fields[1]);
  std::string_view at = "Z1";
  // A formula goes into Z1 unless it names its own cell: "@B2 =ROW()" enters "=ROW()" in B2.
  if (formula.starts_with("@")) {
    const std::size_t space = formula.find(' ');
    at = formula.substr(1, space - 1);
    formula = formula.substr(space + 1);
  }
  book.set(at, formula);
  const std::string where = line_name + ": " + std::string(formula);
  const std::string_view expected = trimmed(fields[2]);
  const CellRef anchor = book.at(at);
  if (!expected.starts_with("{")) {
    expect_value(book.engine.value_at(anchor), parse_expected_scalar(expected), where);
    return;
  }
  const std::vector<std::string_view> rows = split(expected.substr(1, expected.size() - 2), ";");
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string_view> elements = split(rows[r], ",");
    for (std::uint32_t c = 0; c < elements.size(); ++c) {
      const CellRef cell{anchor.sheet, anchor.row + r, anchor.col + c};
      expect_value(book.engine.value_at(cell), parse_expected_scalar(elements[c]),
                   where + " at (" + std::to_string(r) + "," + std::to_string(c) + ")");
    }
  }
  // The loop above reads only the listed cells and would miss a result that spilled further, so
  // the size is compared too. The first row sets the expected width.
  const auto size = book.engine.spill_size(anchor);
  ASSERT_TRUE(size.has_value()) << where << ": no array spilled";
  EXPECT_EQ(size->first, rows.size()) << where;
  EXPECT_EQ(size->second, split(rows[0], ",").size()) << where;
}

TEST(FunctionTable, EveryCaseEvaluatesAsListed) {
  for (const char* name : {"functions1.txt", "functions2.txt"}) {
    std::ifstream file(std::string(NORVA_TEST_DATA) + "/" + name);
    ASSERT_TRUE(file.is_open()) << name;
    std::string line;
    int line_number = 0;
    while (std::getline(file, line)) {
      // Counted before blank and comment lines are skipped, so that a failure names the line as an
      // editor shows it.
      ++line_number;
      if (line.empty() || line.starts_with("#")) continue;
      run_case(line, std::string(name) + " line " + std::to_string(line_number));
    }
  }
}

TEST(FunctionTable, EveryBuiltInHasABody) {
  EXPECT_THAT(FunctionRegistry().names_without_body(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace norva::formula
