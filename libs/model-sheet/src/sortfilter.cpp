#include "norva/model_sheet/sortfilter.hpp"

#include "norva/platform/unicode.hpp"

namespace norva::model {

// Lower-cased one character at a time, so no mapping depends on the characters around it.
std::string lower_each_char(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string one;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : text[at]);
      ++at;
      continue;
    }
    const platform::Utf8Step step = platform::next_scalar(text, at);
    one.clear();
    platform::append_utf8(one, step.scalar);
    out += platform::to_lower(one);
    at += step.length;
  }
  return out;
}

namespace {

int case_of(char32_t scalar) {
  const std::string_view category = platform::general_category(scalar);
  return category == "Ll" ? -1 : category == "Lu" ? 1 : 0;
}

// The case walk of texts whose lower-cased forms are equal.
std::weak_ordering compare_case(std::string_view a, std::string_view b) {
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

std::weak_ordering reversed(std::weak_ordering order) {
  return order < 0   ? std::weak_ordering::greater
         : order > 0 ? std::weak_ordering::less
                     : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering compare_text_for_sort(std::string_view a, std::string_view b,
                                         bool case_sensitive) {
  const std::string la = lower_each_char(a), lb = lower_each_char(b);
  if (const auto order = la <=> lb; order != 0) return order;
  if (!case_sensitive || a.empty()) return std::weak_ordering::equivalent;
  return compare_case(a, b);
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
  return ascending ? order : reversed(order);
}

std::weak_ordering compare_sort_rows(std::span<const SortKeyValue> a,
                                     std::span<const SortKeyValue> b,
                                     std::span<const SortKey> keys, bool case_sensitive) {
  const std::size_t n = std::min({a.size(), b.size(), keys.size()});
  for (std::size_t k = 0; k < n; ++k) {
    const std::weak_ordering order =
        compare_sort_values(a[k], b[k], keys[k].ascending, case_sensitive);
    if (order != 0) return order;
  }
  return std::weak_ordering::equivalent;
}

std::vector<std::uint32_t> sort_permutation(std::span<const SortKeyValue> rows,
                                            std::span<const SortKey> keys, bool case_sensitive) {
  const std::size_t width = keys.size();
  const std::size_t count = width == 0 ? 0 : rows.size() / width;
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  if (width == 0) return order;
  // Texts are folded once per line, not once per comparison.
  std::vector<std::string> folded(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (const auto* text = std::get_if<std::string>(&rows[i])) folded[i] = lower_each_char(*text);
  const auto compare_at = [&](std::size_t x, std::size_t y, bool ascending) {
    const SortKeyValue& a = rows[x];
    const SortKeyValue& b = rows[y];
    if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b)) {
      std::weak_ordering order = folded[x] <=> folded[y];
      if (order == 0 && case_sensitive && !std::get<std::string>(a).empty())
        order = compare_case(std::get<std::string>(a), std::get<std::string>(b));
      return ascending ? order : reversed(order);
    }
    return compare_sort_values(a, b, ascending, case_sensitive);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < width; ++k) {
      const std::weak_ordering result = compare_at(a * width + k, b * width + k, keys[k].ascending);
      if (result != 0) return result < 0;
    }
    return false;
  });
  return order;
}

SortKeyValue to_sort_value(const formula::Value& value, SortDataKind kind) {
  if (value.is_array()) {
    const auto& data = value.array().data;
    if (data.empty() || data.front().is_array()) return ErrorKey{};
    return to_sort_value(data.front(), kind);
  }
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return BlankKey{};
    case formula::ValueKind::Number:
      if (kind == SortDataKind::Text) return formula::number_to_text(value.number());
      return value.number();
    case formula::ValueKind::Text:
      if (kind == SortDataKind::Numbers)
        if (auto number = formula::text_to_number(value.as_text())) return *number;
      return value.as_text();
    case formula::ValueKind::Bool:
      return value.as_bool();
    case formula::ValueKind::Error:
    case formula::ValueKind::Array:
      break;
  }
  return ErrorKey{};
}

SortKeyValue sort_key_of_value(const SortKey& key, const formula::Value& value) {
  if (!key.custom_list) return to_sort_value(value, key.kind);
  const formula::Value* scalar = &value;
  static const formula::Value empty_array_error(formula::ErrorKind::Value);
  if (value.is_array()) {
    const auto& data = value.array().data;
    scalar = data.empty() || data.front().is_array() ? &empty_array_error : &data.front();
  }
  std::optional<std::string> text;
  switch (scalar->kind()) {
    case formula::ValueKind::Empty:
      text.emplace();
      break;
    case formula::ValueKind::Number:
      text = formula::number_to_text(scalar->number());
      break;
    case formula::ValueKind::Text:
      text = scalar->as_text();
      break;
    case formula::ValueKind::Bool:
      text = scalar->as_bool() ? "TRUE" : "FALSE";
      break;
    default:
      break;
  }
  if (text) {
    const std::string folded = lower_each_char(*text);
    const auto& list = *key.custom_list;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (lower_each_char(list[i]) == folded) return ListPosition{i};
  }
  return to_sort_value(*scalar, key.kind);
}

}  // namespace norva::model
