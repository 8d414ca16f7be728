#include "norva/engine_formula/functions/lookup.hpp"

#include <algorithm>

namespace norva::formula {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// The order of two values of one class: numbers far apart without rounding them.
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

bool has_wildcard(const Value& value) {
  return value.is_text() && value.as_text().find_first_of("*?~") != std::string::npos;
}

}  // namespace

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
  plain_ascii_ = !pattern_ && value_.is_text() && is_ascii(value_.as_text());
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

std::optional<std::size_t> xmatch_search(std::span<const Value> list, const Value& lookup,
                                         int match_mode, int search_mode) {
  LookupKey key(lookup, match_mode == 2 ? Wildcards::Always : Wildcards::None);
  bool backward = search_mode < 0;
  std::size_t n = list.size();
  auto position = [&](std::size_t step) { return backward ? n - 1 - step : step; };
  for (std::size_t step = 0; step < n; ++step) {
    if (key.matches(list[position(step)])) return position(step);
  }
  if (match_mode == 0 || match_mode == 2) return std::nullopt;
  std::optional<std::size_t> best;
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t at = position(step);
    const Value& element = list[at];
    if (!key.same_class(element)) continue;
    std::weak_ordering order = key.element_order(element);
    bool candidate = match_mode < 0 ? order < 0 : order > 0;
    if (!candidate) continue;
    if (!best) {
      best = at;
      continue;
    }
    std::weak_ordering closer = class_order(element, list[*best]);
    if (match_mode < 0 ? closer > 0 : closer < 0) best = at;
  }
  return best;
}

}  // namespace norva::formula
