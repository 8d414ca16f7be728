#include "norva/engine_formula/functions/lookup.hpp"

#include <algorithm>

namespace norva::formula {

namespace {

bool has_wildcard(const Value& value) {
  return value.is_text() && value.as_text().find_first_of("*?~") != std::string::npos;
}

}  // namespace

// Numbers far apart are ordered without rounding them.
std::weak_ordering class_order(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.number(), y = b.number();
    // 15-digit rounding moves a number by far less than this, so such numbers stay apart.
    // The same test runs inline in LookupKey::matches.
    if (std::fabs(x - y) > 1e-13 * std::max(std::fabs(x), std::fabs(y))) {
      return x < y ? std::weak_ordering::less : std::weak_ordering::greater;
    }
  }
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

LookupKey::LookupKey(const Value& value, Wildcards wildcards)
    : value_(value.is_empty() ? Value(0.0) : value), class_(formula::lookup_class(value_)) {
  if (wildcards == Wildcards::Always ? value_.is_text()
                                     : has_wildcard(value_) && wildcards == Wildcards::WhenPresent)
    pattern_ = compile_wildcard_pattern(value_.as_text());
  plain_ascii_ = !pattern_ && value_.is_text() && is_ascii_text(value_.as_text());
  if (value_.is_number()) number_ = value_.number();
}

std::weak_ordering LookupKey::element_order(const Value& element) const {
  return class_order(element, value_);
}

bool LookupKey::matches_otherwise(const Value& element) const {
  if (!same_class(element)) return false;
  if (pattern_) return wildcard_matches(*pattern_, element.as_text());
  return element_order(element) == 0;
}

}  // namespace norva::formula
