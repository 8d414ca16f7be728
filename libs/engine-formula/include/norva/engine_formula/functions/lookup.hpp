#pragma once
// Search kernels of the lookup functions. A searched vector is read through an accessor
// `at(i)` giving the i-th value, so a range is searched cell by cell and never copied.

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/shared_column.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

// Numbers, texts and logicals each form a class; blanks, errors and arrays have none and are
// passed over by every search.
enum class LookupClass : std::uint8_t { None, Number, Text, Logical };
LookupClass lookup_class(const Value& value);

// Two numbers that 15-digit rounding cannot make equal: rounding moves a number by far less.
inline bool far_apart(double a, double b) {
  return std::fabs(a - b) > 1e-13 * std::max(std::fabs(a), std::fabs(b));
}

// The order of two values of one class, as the comparison operators order them; numbers far
// apart without rounding them.
std::weak_ordering rounded_order(const Value& a, const Value& b);
inline std::weak_ordering class_order(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number() && far_apart(a.number(), b.number()))
    return a.number() < b.number() ? std::weak_ordering::less : std::weak_ordering::greater;
  return rounded_order(a, b);
}

enum class Wildcards : std::uint8_t {
  None,
  WhenPresent,  // the exact scans: a text holding "*", "?" or "~" is a pattern
  Always,       // XMATCH's match mode 2
};

// A lookup value compared with elements of its class: the order of the comparison operators
// (numbers after 15-digit rounding, texts without regard to case), with a fast path for
// numbers far apart. A blank lookup value is searched as the number 0.
class LookupKey {
 public:
  explicit LookupKey(const Value& value, Wildcards wildcards = Wildcards::None);
  const Value& value() const { return value_; }
  LookupClass lookup_class() const { return class_; }
  // An ASCII text key without a pattern.
  bool plain_ascii() const { return plain_ascii_; }
  bool same_class(const Value& element) const { return formula::lookup_class(element) == class_; }
  // The element's order relative to the key; the element must be of the key's class.
  std::weak_ordering element_order(const Value& element) const {
    return class_order(element, value_);
  }
  // Exact scan test: class equal and, for a wildcard text key, a whole-text pattern match.
  // Numbers equal or far apart are decided here, in the scan loop itself.
  bool matches(const Value& element) const {
    if (class_ == LookupClass::Number && element.is_number()) {
      double a = element.number();
      if (a == number_) return true;
      if (far_apart(a, number_)) return false;
    }
    if (plain_ascii_ && element.is_text()) {
      const std::string& text = element.as_text();
      if (platform::ascii::only_ascii(text))
        return platform::ascii::iequals(text, value_.as_text());
    }
    return matches_otherwise(element);
  }

 private:
  bool matches_otherwise(const Value& element) const;

  double number_ = 0;

  Value value_;
  LookupClass class_;
  bool plain_ascii_ = false;  // an ASCII text key without a pattern
  std::optional<WildcardPattern> pattern_;
};

// The exact scan over rows first_row .. first_row + n - 1 of a shared column, answered by the
// column's index: the offset from first_row of the first match, or of the last one backward.
// None when the key is not looked up by value (a pattern, a text that is not ASCII, NaN): scan
// the rows then.
std::optional<std::optional<std::size_t>> indexed_exact_search(const SharedColumn& column,
                                                               std::uint32_t first_row,
                                                               std::size_t n, const LookupKey& key,
                                                               bool backward);

enum class Bisection : std::uint8_t {
  NotAbove,  // the largest value not above the key, on ascending data
  NotBelow,  // the smallest value not below the key, on descending data
};

// The first position whose element the key matches.
template <class At>
std::optional<std::size_t> exact_scan(At&& at, std::size_t n, const LookupKey& key) {
  for (std::size_t i = 0; i < n; ++i) {
    if (key.matches(at(i))) return i;
  }
  return std::nullopt;
}

// Bisection that skips elements of other classes; of equal keys the last one wins.
template <class At>
std::optional<std::size_t> bisect(At&& at, std::size_t n, const LookupKey& key,
                                  Bisection direction) {
  std::size_t low = 0, high = n;
  std::optional<std::size_t> found;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::optional<std::size_t> probe;
    std::weak_ordering order = std::weak_ordering::equivalent;
    for (std::size_t i = middle; i < high; ++i) {
      decltype(auto) element = at(i);
      if (!key.same_class(element)) continue;
      probe = i;
      order = key.element_order(element);
      break;
    }
    if (!probe) {
      high = middle;
      continue;
    }
    bool rejected = direction == Bisection::NotAbove ? order > 0 : order < 0;
    if (rejected) {
      high = middle;
    } else {
      found = probe;
      low = *probe + 1;
    }
  }
  return found;
}

// XMATCH's search: match mode -1, 0, 1 or 2, search mode -2, -1, 1 or 2 (2 and -2 scan like 1
// and -1; no order is assumed). The position counts from the first element whatever the
// direction; of equally close candidates the first visited wins.
template <class At>
std::optional<std::size_t> xmatch_search(At&& at, std::size_t n, const Value& lookup,
                                         int match_mode, int search_mode) {
  LookupKey key(lookup, match_mode == 2 ? Wildcards::Always : Wildcards::None);
  bool backward = search_mode < 0;
  auto position = [&](std::size_t step) { return backward ? n - 1 - step : step; };
  for (std::size_t step = 0; step < n; ++step) {
    if (key.matches(at(position(step)))) return position(step);
  }
  if (match_mode == 0 || match_mode == 2) return std::nullopt;
  std::optional<std::size_t> best;
  Value best_value;
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t index = position(step);
    decltype(auto) element = at(index);
    if (!key.same_class(element)) continue;
    std::weak_ordering order = key.element_order(element);
    if (match_mode < 0 ? order >= 0 : order <= 0) continue;
    if (best) {
      std::weak_ordering closer = class_order(element, best_value);
      if (match_mode < 0 ? closer <= 0 : closer >= 0) continue;
    }
    best = index;
    best_value = element;
  }
  return best;
}

}  // namespace norva::formula
