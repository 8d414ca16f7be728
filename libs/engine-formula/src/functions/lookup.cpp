/*
 * Prepares lookup keys and answers exact searches from a column's index. A LookupKey settles once
 * how elements are compared with it: by class, by wildcard pattern or by order.
 * indexed_exact_search then finds the first or last matching row, combining the rows the index
 * knows with the rows it leaves undecided, which are tested against the key itself.
 */
#include "norva/engine_formula/functions/lookup.hpp"
#include "norva/platform/ascii.hpp"

#include <algorithm>
#include <cmath>

namespace norva::formula {

namespace {

bool has_wildcard(const Value& value) {
  return value.is_text() && value.as_text().find_first_of("*?~") != std::string::npos;
}

}  // namespace

// A pair that compare_values cannot order counts as equivalent here, so the error is not passed
// on.
std::weak_ordering rounded_order(const Value& a, const Value& b) {
  auto order = compare_values(a, b);
  return order ? *order : std::weak_ordering::equivalent;
}

LookupClass lookup_class(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Number:
      return LookupClass::Number;
    case ValueKind::Text:
      return LookupClass::Text;
    case ValueKind::Bool:
      return LookupClass::Logical;
    default:
      return LookupClass::None;
  }
}

// A blank key searches as the number 0. class_ is computed from value_, so value_ has to be
// declared before it. Wildcards::Always makes a pattern of any text, even one without special
// characters, while WhenPresent needs one of * ? ~ in it.
LookupKey::LookupKey(const Value& value, Wildcards wildcards)
    : value_(value.is_empty() ? Value(0.0) : value), class_(formula::lookup_class(value_)) {
  if (wildcards == Wildcards::Always ? value_.is_text()
                                     : has_wildcard(value_) && wildcards == Wildcards::WhenPresent)
    pattern_ = compile_wildcard_pattern(value_.as_text());
  plain_ascii_ = !pattern_ && value_.is_text() && platform::ascii::only_ascii(value_.as_text());
  if (value_.is_number()) number_ = value_.number();
}

bool LookupKey::matches_otherwise(const Value& element) const {
  // The class test comes first so that as_text below is asked just of text elements.
  if (!same_class(element)) return false;
  if (pattern_) return wildcard_matches(*pattern_, element.as_text());
  return element_order(element) == 0;
}

// The outer optional is empty when the index cannot serve this key and the caller must scan; the
// inner one is empty when the search was done and nothing matched. Positions count from first_row,
// and n must be at least 1.
std::optional<std::optional<std::size_t>> indexed_exact_search(const SharedColumn& column,
                                                               std::uint32_t first_row,
                                                               std::size_t n, const LookupKey& key,
                                                               bool backward) {
  std::span<const std::uint32_t> rows;
  switch (key.lookup_class()) {
    case LookupClass::Number:
      if (std::isnan(key.value().number())) return std::nullopt;
      rows = column.exact_index().number_rows(key.value().number());
      break;
    case LookupClass::Logical:
      rows = column.exact_index().logical_rows(key.value().as_bool());
      break;
    case LookupClass::Text:
      if (!key.plain_ascii()) return std::nullopt;
      if (const auto number = column.typed().text_number(key.value().as_text()))
        rows = column.exact_index().text_rows(*number);
      break;
    case LookupClass::None:
      return std::nullopt;
  }
  // With first_row 10 and n 5 the last row is 14, so indexed rows {3,12,14} narrow to {12,14}.
  // Forward search takes 12, and an undecided row 11 that matches replaces it, giving position 1.
  // The 64-bit sum cannot wrap near the top of the 32-bit range.
  const std::uint64_t last = std::uint64_t{first_row} + n - 1;
  const auto within = [&](std::span<const std::uint32_t> sorted) {
    const auto begin = std::lower_bound(sorted.begin(), sorted.end(), first_row);
    const auto end = std::upper_bound(begin, sorted.end(), last);
    return std::span<const std::uint32_t>(begin, end);
  };
  const std::span<const std::uint32_t> found = within(rows);
  std::optional<std::uint32_t> row;
  if (!found.empty()) row = backward ? found.back() : found.front();
  // Rows the index cannot decide are tested up to the indexed match.
  const std::span<const std::uint32_t> undecided = within(column.exact_index().undecided_rows());
  const std::span<const Value> values = column.values();
  if (!backward) {
    for (std::uint32_t at : undecided) {
      if (row && at > *row) break;
      if (key.matches(values[at])) {
        row = at;
        break;
      }
    }
  } else {
    for (auto at = undecided.rbegin(); at != undecided.rend(); ++at) {
      if (row && *at < *row) break;
      if (key.matches(values[*at])) {
        row = *at;
        break;
      }
    }
  }
  if (!row) return std::optional<std::size_t>();
  return std::optional<std::size_t>(*row - first_row);
}

}  // namespace norva::formula
