#pragma once
// The sort and filter records a sheet holds. The model moves their rectangles and columns with
// structural edits; the filter criteria themselves belong to the sort and filter subsystem.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norva::model {

// `col` is a sheet column, not relative to the filter's range.
struct FilterColumn {
  std::uint32_t col = 0;
  friend bool operator==(const FilterColumn&, const FilterColumn&) = default;
};

struct AutoFilter {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<FilterColumn> columns;
  friend bool operator==(const AutoFilter&, const AutoFilter&) = default;
};

struct SortKey {
  std::uint32_t col = 0;
  bool ascending = true;
  std::optional<std::string> custom_list;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

struct SortState {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<SortKey> keys;
  bool case_sensitive = false;
  bool column_sort = false;
  friend bool operator==(const SortState&, const SortState&) = default;
};

// The key of one cell for one sort key. The variant order is the rank between kinds: custom-list
// positions, numbers, texts, logicals, errors (all equal), blanks.
struct ListPosition {
  std::size_t index = 0;
  friend bool operator==(const ListPosition&, const ListPosition&) = default;
};
struct ErrorKey {
  friend bool operator==(const ErrorKey&, const ErrorKey&) = default;
};
struct BlankKey {
  friend bool operator==(const BlankKey&, const BlankKey&) = default;
};
using SortKeyValue = std::variant<ListPosition, double, std::string, bool, ErrorKey, BlankKey>;

// Texts lower-cased character by character and compared as UTF-8 bytes, no locale collation;
// when they are equal and `case_sensitive`, the first place where one character is lower case
// and the other upper case puts the lower-case one first.
std::weak_ordering compare_text_for_sort(std::string_view a, std::string_view b,
                                         bool case_sensitive);
// Blanks last in both directions; otherwise by kind rank, then within the kind (numbers without
// rounding, false before true), reversed when descending.
std::weak_ordering compare_sort_values(const SortKeyValue& a, const SortKeyValue& b, bool ascending,
                                       bool case_sensitive);
// Rows of precomputed keys, one per sort key: the first key that differs decides; rows equal on
// every key are not ordered, so a stable sort keeps them in place.
bool sort_row_less(std::span<const SortKeyValue> a, std::span<const SortKeyValue> b,
                   std::span<const SortKey> keys, bool case_sensitive);

// The ids of records (their first field, taken by `id_of`), ascending without repeats.
template <typename Record, typename IdOf>
std::vector<std::uint32_t> sorted_unique_ids(std::span<const Record> records, IdOf id_of) {
  std::vector<std::uint32_t> ids;
  ids.reserve(records.size());
  for (const Record& record : records)
    ids.push_back(id_of(record));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace norva::model
