#include "norva/engine_formula/functions/lookup.hpp"

#include <algorithm>

namespace norva::formula {

namespace {

bool has_wildcard(const Value& value) {
  return value.is_text() && value.as_text().find_first_of("*?~") != std::string::npos;
}

}  // namespace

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

LookupKey::LookupKey(const Value& value, Wildcards wildcards)
    : value_(value.is_empty() ? Value(0.0) : value), class_(formula::lookup_class(value_)) {
  if (wildcards == Wildcards::Always ? value_.is_text()
                                     : has_wildcard(value_) && wildcards == Wildcards::WhenPresent)
    pattern_ = compile_wildcard_pattern(value_.as_text());
  plain_ascii_ = !pattern_ && value_.is_text() && is_ascii_text(value_.as_text());
  if (value_.is_number()) number_ = value_.number();
}

bool LookupKey::matches_otherwise(const Value& element) const {
  if (!same_class(element)) return false;
  if (pattern_) return wildcard_matches(*pattern_, element.as_text());
  return element_order(element) == 0;
}

}  // namespace norva::formula
