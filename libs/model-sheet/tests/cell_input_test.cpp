/*
 * Checks that the input text written for a cell value reads back as the same value. A table pins
 * the exact text for chosen values, and a second test sends awkward texts, random doubles,
 * logicals and an error through value_to_input_text and then read_typed, the test's own model of
 * how typed input is read. same_content compares the two ends, so a value that comes back with
 * another kind or another number fails.
 */
#include "norva/model_sheet/cell_input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "norva/engine_formula/entry.hpp"

namespace norva::model {
namespace {

using formula::Value;

// Typed input read in the engine's order, for the read-back invariant.
Value read_typed(std::string_view text) {
  // Empty input is a blank cell, not empty text, which is why Value::text("") has to be written as
  // a lone apostrophe.
  if (text.empty()) return Value();
  // Only one apostrophe is taken off: "''x" reads back as the text 'x. Nothing after it is
  // interpreted, so this test must come before all the others.
  if (text.front() == '\'') return Value::text(text.substr(1));
  if (text == "TRUE" || text == "true" || text == "True") return Value::boolean(true);
  if (text == "FALSE" || text == "false" || text == "False") return Value::boolean(false);
  if (auto error = formula::parse_error_literal(text)) return Value(*error);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Outer white space settles the matter before any number is tried, so "12 " stays text and is
  // written without an apostrophe, while "12" needs one.
  if (is_space(text.front()) || is_space(text.back())) return Value::text(text);
  if (auto number = formula::text_to_number(text)) return Value(*number);
  if (auto typed = formula::parse_typed_input(text)) return Value(typed->value);
  return Value::text(text);
}

bool same_content(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_number()) {
    // Comparing the bits tells -0.0 from 0.0 and catches a change in the last digit, which a
    // comparison with a tolerance would let pass.
    return std::bit_cast<std::uint64_t>(a.number()) == std::bit_cast<std::uint64_t>(b.number());
  }
  return formula::values_equal(a, b);
}

TEST(ValueToInputText, Cases) {
  struct Case {
    Value value;
    const char* input;
  };
  const Case cases[] = {
      {Value::text("12"), "'12"},
      {Value::text("12%"), "'12%"},
      {Value::text("1/2"), "'1/2"},
      {Value::text("12 "), "12 "},
      {Value::text("TRUE"), "'TRUE"},
      {Value::text("True"), "'True"},
      {Value::text("#N/A"), "'#N/A"},
      {Value::text("=A1"), "'=A1"},
      {Value::text("'x"), "''x"},
      {Value::text(""), "'"},
      {Value::text("plain"), "plain"},
      {Value(0.1), "0.1"},
      {Value(100), "100"},
      {Value(-2.5), "-2.5"},
      {Value(1e-7), "0.0000001"},
      {Value(1e21), "1000000000000000000000"},
      {Value(1e23), "100000000000000000000000"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(-0.0), "-0"},
      {Value::boolean(true), "TRUE"},
      {Value(formula::ErrorKind::Div0), "#DIV/0!"},
      {Value(), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value_to_input_text(c.value), c.input) << c.input;
}

TEST(ValueToInputText, ReadsBackThroughTypedInput) {
  std::mt19937_64 random(20261218);
  std::vector<Value> values;
  const char* texts[] = {"12",    "12%",  "1/2",   "$5",    "1e5",     "Jan 1", "12:30",
                         "3 1/4", "TRUE", "false", "#REF!", "#n/a",    "=1+2",  "'",
                         "''",    " 7",   "7 ",    "abc",   "1,234",   "-",     "1-2-2024",
                         "(5)",   "5 %",  "x=1",   "€3",    "#SPILL!", "0x1F",  "1.5.6"};
  for (const char* t : texts)
    values.emplace_back(std::string(t));
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = random();
    double d = std::bit_cast<double>(bits);
    // Random bit patterns also form NaN and infinities, which are left out here; the finite ones
    // spread over the whole exponent range.
    if (std::isfinite(d)) values.emplace_back(d);
    std::uniform_real_distribution<double> unit(-1e6, 1e6);
    values.emplace_back(unit(random));
    // Powers of two from 2^-100 to 2^99.
    values.emplace_back(std::ldexp(1.0, static_cast<int>(random() % 200) - 100));
  }
  values.push_back(Value::boolean(false));
  values.emplace_back(formula::ErrorKind::Calc);
  for (const Value& value : values) {
    std::string input = value_to_input_text(value);
    EXPECT_TRUE(same_content(read_typed(input), value)) << input;
  }
}

}  // namespace
}  // namespace norva::model
