#include "norva/model_sheet/sortfilter.hpp"

#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// Lower-cased one character at a time, so no mapping depends on the characters around it.
std::string lower_each(std::string_view text) {
  std::string out;
  std::string one;
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Step step = platform::next_scalar(text, at);
    one.clear();
    platform::append_utf8(one, step.scalar);
    out += platform::to_lower(one);
    at += step.length;
  }
  return out;
}

int case_of(char32_t scalar) {
  const std::string_view category = platform::general_category(scalar);
  return category == "Ll" ? -1 : category == "Lu" ? 1 : 0;
}

}  // namespace

std::weak_ordering compare_text_for_sort(std::string_view a, std::string_view b,
                                         bool case_sensitive) {
  const std::string la = lower_each(a), lb = lower_each(b);
  if (const auto order = la <=> lb; order != 0) return order;
  if (!case_sensitive || a.empty()) return std::weak_ordering::equivalent;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const platform::Utf8Step x = platform::next_scalar(a, i), y = platform::next_scalar(b, j);
    const int cx = case_of(x.scalar), cy = case_of(y.scalar);
    if (cx == -1 && cy == 1) return std::weak_ordering::less;
    if (cx == 1 && cy == -1) return std::weak_ordering::greater;
    i += x.length;
    j += y.length;
  }
  return std::weak_ordering::equivalent;
}

std::weak_ordering compare_sort_values(const SortKeyValue& a, const SortKeyValue& b, bool ascending,
                                       bool case_sensitive) {
  const bool a_blank = std::holds_alternative<BlankKey>(a);
  const bool b_blank = std::holds_alternative<BlankKey>(b);
  if (a_blank || b_blank) {
    if (a_blank && b_blank) return std::weak_ordering::equivalent;
    return a_blank ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  std::weak_ordering order = std::weak_ordering::equivalent;
  if (a.index() != b.index()) {
    order = a.index() <=> b.index();
  } else if (const auto* x = std::get_if<ListPosition>(&a)) {
    order = x->index <=> std::get<ListPosition>(b).index;
  } else if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    order = *x < y   ? std::weak_ordering::less
            : y < *x ? std::weak_ordering::greater
                     : std::weak_ordering::equivalent;
  } else if (const auto* x = std::get_if<std::string>(&a)) {
    order = compare_text_for_sort(*x, std::get<std::string>(b), case_sensitive);
  } else if (const auto* x = std::get_if<bool>(&a)) {
    order = *x <=> std::get<bool>(b);
  }
  if (ascending) return order;
  return order < 0   ? std::weak_ordering::greater
         : order > 0 ? std::weak_ordering::less
                     : std::weak_ordering::equivalent;
}

bool sort_row_less(std::span<const SortKeyValue> a, std::span<const SortKeyValue> b,
                   std::span<const SortKey> keys, bool case_sensitive) {
  const std::size_t n = std::min({a.size(), b.size(), keys.size()});
  for (std::size_t k = 0; k < n; ++k) {
    const std::weak_ordering order =
        compare_sort_values(a[k], b[k], keys[k].ascending, case_sensitive);
    if (order != 0) return order < 0;
  }
  return false;
}

}  // namespace norva::model
