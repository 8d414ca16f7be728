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

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/color.hpp"

namespace norva::model {

// How a values key treats numbers and texts that read as numbers.
enum class SortDataKind : std::uint8_t { Auto, Numbers, Text };

struct SortOnValues {
  friend bool operator==(const SortOnValues&, const SortOnValues&) = default;
};
// No colour: the cells without a fill (or font) colour match.
struct SortOnCellColor {
  std::optional<Color> color;
  friend bool operator==(const SortOnCellColor&, const SortOnCellColor&) = default;
};
struct SortOnFontColor {
  std::optional<Color> color;
  friend bool operator==(const SortOnFontColor&, const SortOnFontColor&) = default;
};
// `set` numbers the icon sets as conditional formats do.
struct SortOnIcon {
  std::uint8_t set = 0;
  std::uint8_t icon = 0;
  friend bool operator==(const SortOnIcon&, const SortOnIcon&) = default;
};
using SortOn = std::variant<SortOnValues, SortOnCellColor, SortOnFontColor, SortOnIcon>;

// `col` is a sheet column (a sheet row in a column sort), not relative to the range.
struct SortKey {
  std::uint32_t col = 0;
  bool ascending = true;
  SortDataKind kind = SortDataKind::Auto;
  SortOn sort_on;
  std::optional<std::vector<std::string>> custom_list;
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

// The filters of one column. Value lists have no wildcards; criteria texts of contains,
// beginsWith and endsWith are literal.
struct ValuesFilter {
  std::vector<std::string> values;
  friend bool operator==(const ValuesFilter&, const ValuesFilter&) = default;
};
enum class FilterOperator : std::uint8_t {
  Eq,
  Ne,
  Gt,
  Ge,
  Lt,
  Le,
  Contains,
  NotContains,
  BeginsWith,
  EndsWith,
};
struct Criterion {
  FilterOperator op = FilterOperator::Eq;
  std::string value;
  friend bool operator==(const Criterion&, const Criterion&) = default;
};
struct CustomFilter {
  std::vector<Criterion> criteria;
  bool all = false;  // the criteria are joined by "and"
  friend bool operator==(const CustomFilter&, const CustomFilter&) = default;
};
struct Top10Filter {
  bool top = true;
  bool percent = false;
  double value = 10.0;
  friend bool operator==(const Top10Filter&, const Top10Filter&) = default;
};
enum class DynamicFilter : std::uint8_t { AboveAverage, BelowAverage, Today, Yesterday, Tomorrow };
struct DynamicValueFilter {
  DynamicFilter filter = DynamicFilter::AboveAverage;
  friend bool operator==(const DynamicValueFilter&, const DynamicValueFilter&) = default;
};
// A year, a month of a year, or a day of a month; a year outside the date range matches nothing.
struct DateGroup {
  std::int32_t year = 0;
  std::optional<std::uint32_t> month;
  std::optional<std::uint32_t> day;
  friend bool operator==(const DateGroup&, const DateGroup&) = default;
};
// Cells without a date are judged by `values` as a values filter.
struct DateGroupsFilter {
  std::vector<std::string> values;
  std::vector<DateGroup> groups;
  friend bool operator==(const DateGroupsFilter&, const DateGroupsFilter&) = default;
};
// No colour is the automatic colour.
struct ColorFilter {
  std::optional<Color> color;
  bool font = false;
  friend bool operator==(const ColorFilter&, const ColorFilter&) = default;
};
struct IconFilter {
  std::uint8_t set = 0;
  std::uint8_t icon = 0;
  friend bool operator==(const IconFilter&, const IconFilter&) = default;
};
using Filter = std::variant<ValuesFilter, CustomFilter, Top10Filter, DynamicValueFilter,
                            DateGroupsFilter, ColorFilter, IconFilter>;

// `col` is a sheet column, not relative to the filter's range.
struct FilterColumn {
  std::uint32_t col = 0;
  Filter filter;
  friend bool operator==(const FilterColumn&, const FilterColumn&) = default;
};

// Row `r0` is the header row. Kept by `set_filter_state`: columns ascending by `col`, one per
// column, all within `c0`..`c1`.
struct AutoFilter {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<FilterColumn> columns;
  friend bool operator==(const AutoFilter&, const AutoFilter&) = default;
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

// Each character lower-cased on its own (no context-dependent mappings).
std::string lower_each_char(std::string_view text);

// Texts lower-cased character by character and compared as UTF-8 bytes, no locale collation;
// when they are equal and `case_sensitive`, the first place where one character is lower case
// and the other upper case puts the lower-case one first.
std::weak_ordering compare_text_for_sort(std::string_view a, std::string_view b,
                                         bool case_sensitive);
// Blanks last in both directions; otherwise by kind rank, then within the kind (numbers without
// rounding, false before true), reversed when descending.
std::weak_ordering compare_sort_values(const SortKeyValue& a, const SortKeyValue& b, bool ascending,
                                       bool case_sensitive);
// Rows of precomputed keys, one per sort key: the first key that differs decides.
std::weak_ordering compare_sort_rows(std::span<const SortKeyValue> a,
                                     std::span<const SortKeyValue> b,
                                     std::span<const SortKey> keys, bool case_sensitive);
// `rows` holds keys.size() keys per line, line after line. Entry i of the result is the line
// that goes to position i; a stable sort, so equal lines keep their order.
std::vector<std::uint32_t> sort_permutation(std::span<const SortKeyValue> rows,
                                            std::span<const SortKey> keys, bool case_sensitive);

// The keys of many lines held by kind, one column per sort key: a kind rank and a 64-bit payload
// per line (numbers as ordered bits, texts as their rank among the key's distinct texts, folded
// and cased once per distinct text), so that ordering the lines compares no text and moves no
// string. The order is the one `compare_sort_rows` gives. Lines never set hold blank keys.
class SortKeyColumns {
 public:
  SortKeyColumns(std::size_t lines, std::span<const SortKey> keys, bool case_sensitive);
  void set(std::size_t line, std::size_t key, const SortKeyValue& value);
  void set_text(std::size_t line, std::size_t key, std::string_view text);
  std::size_t lines() const { return lines_; }
  // Entry i is the line that goes to position i; equal lines keep their order.
  std::vector<std::uint32_t> permutation() &&;

 private:
  struct Column {
    std::vector<std::uint8_t> kinds;      // the variant index of each line's key
    std::vector<std::uint64_t> payloads;  // texts: an index into `texts` until ranked
    std::vector<std::string> texts;       // distinct, by id
    std::vector<std::uint32_t> text_ids;  // open addressing: an id plus one, 0 where free
  };
  static std::uint32_t text_id(Column& column, std::string_view text);
  void rank_texts(Column& column) const;

  std::size_t lines_;
  std::vector<bool> ascending_;
  bool case_sensitive_;
  std::vector<Column> columns_;
};

// A value as sort value without custom list: the top-left element of an array, blanks, numbers
// (as General text for `text`), texts (as numbers for `numbers` when they read as one).
SortKeyValue to_sort_value(const formula::Value& value, SortDataKind kind);
// The key of a computed cell value for a key sorting on values: a custom-list position when
// the value's text equals an entry without regard to case, else `to_sort_value`.
SortKeyValue sort_key_of_value(const SortKey& key, const formula::Value& value);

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
