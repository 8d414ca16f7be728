/*
 * Narrows the records of a pivot computation to those that pass the filter of one row or column
 * field. apply_axis_filter is the entry: label and date filters are judged once per shared item,
 * while value and top filters first group the surviving records, aggregate the groups and judge
 * the results. Both ways fill one flag per cache record and hand the flags to retain_records,
 * which shrinks context.surviving in place. Because the work starts from the records still
 * surviving, a filter applied earlier changes the groups and aggregates that a later one sees.
 */
#include "norva/model_sheet/pivot/filter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// Decodes UTF-8 into code points so that "?" in wildcard_match takes one code point and not one
// byte: "€" is three bytes in the text but a single element here.
std::u32string scalars(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Step step = platform::next_scalar(text, at);
    out.push_back(step.scalar);
    at += step.length;
  }
  return out;
}

// "*" any run, "?" one character, over the whole label; iterative with one backtrack point.
bool wildcard_match(std::u32string_view label, std::u32string_view pattern) {
  std::size_t l = 0, p = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == label[l])) {
      ++l;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = l;
    } else if (star != std::u32string_view::npos) {
      // A mismatch after a star lets the star take one more character and retries the rest of the
      // pattern. With label "abcbd" and pattern "a*bd", "b" matches, "c" fails against "d", the
      // star's run grows to "b" and then "bc", and "bd" matches the end.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*')
    ++p;
  return p == pattern.size();
}

// Gives a number only if the whole text, apart from outer white space and a leading plus, is one
// finite number; "12abc" gives none, and so do "inf" and "nan", which from_chars would read.
std::optional<double> read_number(std::string_view text) {
  text = platform::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // std::from_chars accepts a minus sign but not a plus.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Below zero when the item sorts before the bound, by number when both read as numbers.
int compare_to_bound(const PivotItem& item, const std::string& label, const std::string& bound) {
  // Number item 10 is above the bound "9", but a text item "10" goes on to the string comparison
  // and sorts before "9".
  if (item.kind == PivotItem::Kind::number) {
    if (auto number = read_number(bound)) {
      return item.number < *number ? -1 : (item.number > *number ? 1 : 0);
    }
  }
  const int order = label.compare(bound);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Ignores case by lowering both sides first. Wildcards work for equal and not_equal alone; the
// other text tests take "*" and "?" literally, and the ordering tests go through compare_to_bound.
bool label_matches(const LabelFilter& filter, const PivotItem& item, std::string_view label) {
  const std::string text = platform::to_lower(label);
  const std::string value = platform::to_lower(filter.value);
  switch (filter.op) {
    case PivotLabelOp::equal:
    case PivotLabelOp::not_equal:
      return wildcard_match(scalars(text), scalars(value)) == (filter.op == PivotLabelOp::equal);
    case PivotLabelOp::begins_with:
      return text.starts_with(value);
    case PivotLabelOp::not_begins_with:
      return !text.starts_with(value);
    case PivotLabelOp::ends_with:
      return text.ends_with(value);
    case PivotLabelOp::not_ends_with:
      return !text.ends_with(value);
    case PivotLabelOp::contains:
      return text.find(value) != std::string::npos;
    case PivotLabelOp::not_contains:
      return text.find(value) == std::string::npos;
    case PivotLabelOp::greater:
      return compare_to_bound(item, text, value) > 0;
    case PivotLabelOp::greater_or_equal:
      return compare_to_bound(item, text, value) >= 0;
    case PivotLabelOp::less:
      return compare_to_bound(item, text, value) < 0;
    case PivotLabelOp::less_or_equal:
      return compare_to_bound(item, text, value) <= 0;
    case PivotLabelOp::between:
    case PivotLabelOp::not_between: {
      const std::string value2 = platform::to_lower(filter.value2);
      // Both ends count as inside. The bounds are used in the order given: with 10 and 5 no number
      // item is inside.
      const bool inside =
          compare_to_bound(item, text, value) >= 0 && compare_to_bound(item, text, value2) <= 0;
      return inside == (filter.op == PivotLabelOp::between);
    }
  }
  return false;
}

// Compares whole days by flooring the item and both bounds, so 45000.75 equals a filter day of
// 45000. An item that is not a number fails under every operator, not_equal included.
bool date_matches(const DateFilter& filter, const PivotItem& item) {
  if (item.kind != PivotItem::Kind::number) return false;
  const double day = std::floor(item.number);
  const double first = std::floor(filter.value);
  const double second = std::floor(filter.value2);
  switch (filter.op) {
    case PivotDateOp::equal:
      return day == first;
    case PivotDateOp::not_equal:
      return day != first;
    case PivotDateOp::before:
      return day < first;
    case PivotDateOp::after:
      return day > first;
    case PivotDateOp::between:
      return first <= day && day <= second;
    case PivotDateOp::not_between:
      return day < first || day > second;
  }
  return false;
}

// An aggregate that is not a number fails under every operator, so even not_equal drops its group.
// Equality is exact on doubles: 0.1 + 0.2 does not equal 0.3.
bool value_passes(const ValueFilter& filter, const formula::Value& aggregate) {
  if (!aggregate.is_number()) return false;
  const double x = aggregate.number();
  const double v = filter.value, w = filter.value2;
  switch (filter.op) {
    case PivotValueOp::equal:
      return x == v;
    case PivotValueOp::not_equal:
      return x != v;
    case PivotValueOp::greater:
      return x > v;
    case PivotValueOp::greater_or_equal:
      return x >= v;
    case PivotValueOp::less:
      return x < v;
    case PivotValueOp::less_or_equal:
      return x <= v;
    case PivotValueOp::between:
      // The bounds may come in either order here: 10 and 5 mean 5 to 10, ends included.
      return std::min(v, w) <= x && x <= std::max(v, w);
    case PivotValueOp::not_between:
      return x < std::min(v, w) || x > std::max(v, w);
  }
  return false;
}

// The flags are indexed by record number, not by place in surviving, so the vector must span the
// cache's records. The records that stay keep their order.
void retain_records(AggregationContext& context, const std::vector<bool>& keep_record_flags) {
  std::erase_if(context.surviving,
                [&](std::uint32_t record) { return !keep_record_flags[record]; });
}

}  // namespace

// Judges a single item, which is enough for label and date filters. Value and top filters depend
// on aggregates, so they pass here and are settled in apply_axis_filter.
bool pivot_filter_matches(const PivotFilter& filter, const PivotItem& item,
                          std::string_view label) {
  if (const auto* by_label = std::get_if<LabelFilter>(&filter))
    return label_matches(*by_label, item, label);
  if (const auto* by_date = std::get_if<DateFilter>(&filter)) return date_matches(*by_date, item);
  return true;
}

// Ranks the entries that have numeric aggregates, then cuts the ranking by number of items or by a
// running total. The result is in rank order.
std::vector<std::uint32_t> select_top_items(
    const std::vector<std::pair<std::uint32_t, formula::Value>>& entries, bool bottom,
    double count, PivotTopBy by) {
  std::vector<std::pair<std::uint32_t, double>> numeric;
  for (const auto& [item, aggregate] : entries) {
    if (aggregate.is_number()) numeric.emplace_back(item, aggregate.number());
  }
  std::ranges::stable_sort(numeric, [&](const auto& a, const auto& b) {
    return bottom ? a.second < b.second : a.second > b.second;
  });
  std::vector<std::uint32_t> kept;
  if (by == PivotTopBy::items) {
    // A fractional count rounds up, 2.3 to 3. The negated test below also catches NaN, and leaving
    // early there makes kept.size() - 1 a valid index in the loop.
    const double wanted = std::ceil(count);
    if (!(wanted >= 1)) return kept;
    for (const auto& [item, aggregate] : numeric) {
      // Ties with the last kept entry stay in: count 2 over 9, 7, 7, 5 keeps three items and stops
      // at 5.
      if (static_cast<double>(kept.size()) >= wanted && aggregate != numeric[kept.size() - 1].second)
        break;
      kept.push_back(item);
    }
    return kept;
  }
  double threshold = count;
  if (by == PivotTopBy::percent) {
    double total = 0;
    for (const auto& entry : numeric)
      total += entry.second;
    threshold = count * total / 100;
  }
  double taken = 0;
  for (const auto& [item, aggregate] : numeric) {
    // The first entry is kept whatever the threshold. 50 percent of 40, 30, 20, 10 gives a
    // threshold of 50: 40 is still short, 30 brings the total to 70, and the loop stops with two
    // items.
    if (!kept.empty() && !(taken < threshold)) break;
    kept.push_back(item);
    taken += aggregate;
  }
  return kept;
}

void apply_axis_filter(AggregationContext& context, bool rows, std::size_t position) {
  const PivotTable& table = *context.table;
  const PivotCache& cache = *context.cache;
  const std::vector<AxisField>& axis = rows ? table.rows : table.cols;
  const AxisField& entry = axis[position];
  if (!entry.filter) return;
  const std::uint32_t field = entry.field;
  const RecordItems& items = context.record_items[field];
  std::vector<bool> keep(cache.records.size(), false);

  if (std::holds_alternative<LabelFilter>(*entry.filter) ||
      std::holds_alternative<DateFilter>(*entry.filter)) {
    const CacheField& cache_field = cache.fields[field];
    std::vector<bool> passes(cache_field.shared_items.size());
    for (std::size_t index = 0; index < passes.size(); ++index) {
      passes[index] = pivot_filter_matches(*entry.filter, cache_field.shared_items[index],
                                           field_item_label(cache_field, index));
    }
    for (std::uint32_t record : context.surviving) {
      const std::uint32_t item = items[record];
      keep[record] = item < passes.size() && passes[item];
    }
    retain_records(context, keep);
    return;
  }

  // Value and top filters: groups by the items of the fields before this one, then its own.
  std::uint32_t data = 0;
  if (const auto* by_value = std::get_if<ValueFilter>(&*entry.filter)) data = by_value->data;
  if (const auto* top = std::get_if<TopFilter>(&*entry.filter)) data = top->data;
  // A filter that names a data field the table does not have leaves the records as they are.
  if (data >= table.values.size()) return;
  const DataField& data_field = table.values[data];
  std::unordered_map<PathKey, std::uint32_t, PathKeyHash> group_index;
  std::vector<std::vector<std::uint32_t>> group_records;
  std::vector<PathKey> group_keys;
  for (std::uint32_t record : context.surviving) {
    PathKey key;
    for (std::size_t before = 0; before <= position; ++before)
      key.words.push_back(context.record_items[axis[before].field][record]);
    // The key is copied in, which leaves it whole for the move below. group_records and group_keys
    // grow together, so one group number addresses both.
    auto [found, added] =
        group_index.try_emplace(key, static_cast<std::uint32_t>(group_records.size()));
    if (added) {
      group_records.emplace_back();
      group_keys.push_back(std::move(key));
    }
    group_records[found->second].push_back(record);
  }
  std::vector<bool> passing(group_records.size(), false);
  std::vector<formula::Value> aggregates;
  aggregates.reserve(group_records.size());
  for (const auto& records : group_records) {
    aggregates.push_back(
        aggregate_values(context, records, data_field.field, data_field.func, 0));
  }
  if (const auto* by_value = std::get_if<ValueFilter>(&*entry.filter)) {
    for (std::size_t group = 0; group < aggregates.size(); ++group)
      passing[group] = value_passes(*by_value, aggregates[group]);
  } else {
    const auto& top = std::get<TopFilter>(*entry.filter);
    // Per parent combination, the (item, aggregate) pairs in ascending item order.
    std::unordered_map<PathKey, std::vector<std::uint32_t>, PathKeyHash> parents;
    for (std::uint32_t group = 0; group < group_keys.size(); ++group) {
      // Without its last word the key holds just the outer fields' items, so ranking runs apart
      // for each outer combination. At position 0 the parent is empty and the groups form one
      // ranking.
      PathKey parent{{group_keys[group].words.begin(), group_keys[group].words.end() - 1}};
      parents[std::move(parent)].push_back(group);
    }
    for (auto& [parent, groups] : parents) {
      // Groups were numbered as first seen in the records; sorting by item makes the stable sort
      // in select_top_items settle ties by item number.
      std::ranges::sort(groups, [&](std::uint32_t a, std::uint32_t b) {
        return group_keys[a].words.back() < group_keys[b].words.back();
      });
      std::vector<std::pair<std::uint32_t, formula::Value>> entries;
      for (std::uint32_t group : groups)
        entries.emplace_back(group_keys[group].words.back(), aggregates[group]);
      const std::vector<std::uint32_t> kept =
          select_top_items(entries, top.bottom, top.count, top.by);
      const std::unordered_set<std::uint32_t> kept_items(kept.begin(), kept.end());
      for (std::uint32_t group : groups)
        passing[group] = kept_items.contains(group_keys[group].words.back());
    }
  }
  for (std::size_t group = 0; group < group_records.size(); ++group) {
    if (!passing[group]) continue;
    for (std::uint32_t record : group_records[group])
      keep[record] = true;
  }
  retain_records(context, keep);
}

}  // namespace norva::model
