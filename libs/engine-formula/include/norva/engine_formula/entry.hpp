#pragma once
// Typed cell input: numbers, money, percentages, fractions, dates, times and date-times as people
// write them, read into a number with the number-format code that the written form implies.

#include <cstdint>
#include <optional>
#include <string_view>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

struct TypedInput {
  double value;
  // A constant format code, or none: the cell keeps its format (normally General).
  std::optional<std::string_view> format;

  bool operator==(const TypedInput&) const = default;
};

// Reads the process-wide clock once for the current year of dates typed without one.
std::optional<TypedInput> parse_typed_input(std::string_view text);
// The same with the current year given (1900..9999), for callers that pin the clock.
std::optional<TypedInput> parse_typed_input(std::string_view text, std::int32_t current_year);

// A typed text that is not a formula as the literal `parse_cell_content` reads, with the number
// format its written form implies when `with_format` is set (that of `parse_typed_input`). Dates
// typed without a year take `current_year`, or the clock's when none is given.
struct TypedLiteral {
  Value value;
  std::optional<std::string_view> format;
};
TypedLiteral read_typed_literal(std::string_view text, bool with_format,
                                std::optional<std::int32_t> current_year = std::nullopt);

// A quick test to run before the full readings: false only when neither `parse_typed_input` nor
// `text_to_number` reads the text. Every reading needs an ASCII digit, and a text that starts with
// a letter reads only as a date led by a month name.
bool may_read_as_number(std::string_view text);

// The calendar year of a clock serial; 1900 for serials outside the calendar and for serial 60.
std::int32_t current_year_of(double clock_serial);

std::optional<TypedInput> parse_number_input(std::string_view text);
std::optional<TypedInput> parse_date_input(std::string_view text, std::int32_t current_year);
// The value is a fraction of a day, 1 or more for 24 hours and beyond.
std::optional<TypedInput> parse_time_input(std::string_view text);

// English month names and abbreviations (and "sept"), ASCII case-insensitive.
std::optional<std::int32_t> month_from_name(std::string_view text);

// The serial of a valid date (29 February 1900 included); none for an invalid date or a serial
// outside the calendar.
std::optional<std::int64_t> date_serial(std::int32_t year, std::int32_t month, std::int32_t day);

}  // namespace norva::formula
