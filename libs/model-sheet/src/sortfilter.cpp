#include "norva/model_sheet/sortfilter.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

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
  SortKeyColumns columns(count, keys, case_sensitive);
  for (std::size_t line = 0; line < count; ++line) {
    for (std::size_t k = 0; k < width; ++k)
      columns.set(line, k, rows[line * width + k]);
  }
  return std::move(columns).permutation();
}

namespace {

constexpr std::uint8_t kTextKind = 2;
constexpr std::uint8_t kBlankKind = 5;
static_assert(std::is_same_v<std::variant_alternative_t<kTextKind, SortKeyValue>, std::string> &&
              std::is_same_v<std::variant_alternative_t<kBlankKind, SortKeyValue>, BlankKey>);
constexpr std::uint8_t kLastRankedKind = 4;  // errors: blanks stay last either way

// A number's bits in an order that compares as the numbers do; -0 reads as 0.
std::uint64_t ordered_bits(double number) {
  if (number == 0) number = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Reorders the lines stably by their payloads: a radix pass per 11-bit digit, passing over
// the digits every payload shares.
void stable_by_payload(std::vector<std::uint32_t>& order, const std::vector<std::uint64_t>& payloads) {
  struct Entry {
    std::uint64_t key;
    std::uint32_t line;
  };
  std::uint64_t any = 0, all = ~std::uint64_t{0};
  for (std::uint32_t line : order) {
    any |= payloads[line];
    all &= payloads[line];
  }
  const std::uint64_t varying = any ^ all;
  if (varying == 0) return;
  std::vector<Entry> entries(order.size()), scratch(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    entries[i] = {payloads[order[i]], order[i]};
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::vector<std::size_t> counts(kBuckets);
  for (unsigned shift = 0; shift < 64; shift += kDigitBits) {
    if (((varying >> shift) & (kBuckets - 1)) == 0) continue;
    std::fill(counts.begin(), counts.end(), 0);
    for (const Entry& entry : entries)
      ++counts[(entry.key >> shift) & (kBuckets - 1)];
    std::size_t offset = 0;
    for (std::size_t& count : counts)
      offset += std::exchange(count, offset);
    for (const Entry& entry : entries)
      scratch[counts[(entry.key >> shift) & (kBuckets - 1)]++] = entry;
    entries.swap(scratch);
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = entries[i].line;
}

void stable_by_kind(std::vector<std::uint32_t>& order, const std::vector<std::uint8_t>& kinds) {
  std::array<std::size_t, kBlankKind + 1> counts{};
  for (std::uint32_t line : order)
    ++counts[kinds[line]];
  if (std::ranges::any_of(counts, [&](std::size_t count) { return count == order.size(); })) return;
  std::size_t offset = 0;
  for (std::size_t& count : counts)
    offset += std::exchange(count, offset);
  std::vector<std::uint32_t> sorted(order.size());
  for (std::uint32_t line : order)
    sorted[counts[kinds[line]]++] = line;
  order.swap(sorted);
}

}  // namespace

SortKeyColumns::SortKeyColumns(std::size_t lines, std::span<const SortKey> keys,
                               bool case_sensitive)
    : lines_(lines), case_sensitive_(case_sensitive), columns_(keys.size()) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    ascending_.push_back(keys[k].ascending);
    columns_[k].kinds.assign(lines, kBlankKind);
    columns_[k].payloads.assign(lines, 0);
  }
}

void SortKeyColumns::set(std::size_t line, std::size_t key, const SortKeyValue& value) {
  Column& column = columns_[key];
  column.kinds[line] = static_cast<std::uint8_t>(value.index());
  std::uint64_t& payload = column.payloads[line];
  if (const auto* position = std::get_if<ListPosition>(&value)) {
    payload = position->index;
  } else if (const auto* number = std::get_if<double>(&value)) {
    payload = ordered_bits(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    payload = text_id(column, *text);
  } else if (const auto* logical = std::get_if<bool>(&value)) {
    payload = *logical ? 1 : 0;
  } else {
    payload = 0;
  }
}

void SortKeyColumns::set_text(std::size_t line, std::size_t key, std::string_view text) {
  Column& column = columns_[key];
  column.kinds[line] = kTextKind;
  column.payloads[line] = text_id(column, text);
}

std::uint32_t SortKeyColumns::text_id(Column& column, std::string_view text) {
  if ((column.texts.size() + 1) * 2 > column.text_ids.size()) {
    std::vector<std::uint32_t> grown(std::max<std::size_t>(16, column.text_ids.size() * 2), 0);
    for (std::uint32_t id = 0; id < column.texts.size(); ++id) {
      std::size_t at = std::hash<std::string_view>{}(column.texts[id]) & (grown.size() - 1);
      while (grown[at] != 0)
        at = (at + 1) & (grown.size() - 1);
      grown[at] = id + 1;
    }
    column.text_ids = std::move(grown);
  }
  const std::size_t mask = column.text_ids.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = column.text_ids[at];
    if (held == 0) {
      column.texts.emplace_back(text);
      column.text_ids[at] = static_cast<std::uint32_t>(column.texts.size());
      return column.text_ids[at] - 1;
    }
    if (column.texts[held - 1] == text) return held - 1;
  }
}

// The texts' ids become their ranks: lower-cased text, then case; equal texts share a rank.
void SortKeyColumns::rank_texts(Column& column) const {
  const std::size_t count = column.texts.size();
  if (count == 0) return;
  std::vector<std::string> folded(count);
  for (std::size_t id = 0; id < count; ++id)
    folded[id] = lower_each_char(column.texts[id]);
  const auto compare = [&](std::uint32_t a, std::uint32_t b) -> std::weak_ordering {
    if (const auto order = folded[a] <=> folded[b]; order != 0) return order;
    if (!case_sensitive_ || column.texts[a].empty()) return std::weak_ordering::equivalent;
    return compare_case(column.texts[a], column.texts[b]);
  };
  std::vector<std::uint32_t> ids(count);
  for (std::uint32_t id = 0; id < count; ++id)
    ids[id] = id;
  std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
  std::vector<std::uint64_t> rank(count);
  for (std::size_t i = 1; i < count; ++i)
    rank[ids[i]] = rank[ids[i - 1]] + (compare(ids[i - 1], ids[i]) != 0 ? 1 : 0);
  for (std::size_t line = 0; line < lines_; ++line) {
    if (column.kinds[line] == kTextKind) column.payloads[line] = rank[column.payloads[line]];
  }
}

std::vector<std::uint32_t> SortKeyColumns::permutation() && {
  std::vector<std::uint32_t> order(lines_);
  for (std::size_t i = 0; i < lines_; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  // From the last key to the first, each pass stable: the first key decides, later ones break ties.
  for (std::size_t k = columns_.size(); k-- > 0;) {
    Column& column = columns_[k];
    rank_texts(column);
    if (!ascending_[k]) {
      for (std::size_t line = 0; line < lines_; ++line) {
        if (column.kinds[line] == kBlankKind) continue;
        column.kinds[line] = static_cast<std::uint8_t>(kLastRankedKind - column.kinds[line]);
        column.payloads[line] = ~column.payloads[line];
      }
    }
    stable_by_payload(order, column.payloads);
    stable_by_kind(order, column.kinds);
    column = Column{};
  }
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
