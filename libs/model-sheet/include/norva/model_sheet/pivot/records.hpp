#pragma once
// The in-memory pivot records: caches with their fields, items, groups and calculated items,
// and pivot tables with their axis, data and page fields, filters and options. Every pivot
// module, the snapshot forms and the commands build on these definitions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/error.hpp"

namespace norva::model {

// An item index that names no item.
inline constexpr std::uint32_t kNoItem = 0xFFFF'FFFF;

// One value of a pivot cache. An error keeps the text it was read with, which need not be an
// error literal. The kind's order is its stored ordinal.
struct PivotItem {
  enum class Kind : std::uint8_t { blank, number, text, logical, error };
  Kind kind = Kind::blank;
  double number = 0;
  std::string text{};  // text, and an error's text
  bool logical = false;

  static PivotItem blank() { return {}; }
  static PivotItem of_number(double value) { return {Kind::number, value, {}, false}; }
  static PivotItem of_text(std::string value) { return {Kind::text, 0, std::move(value), false}; }
  static PivotItem of_logical(bool value) { return {Kind::logical, 0, {}, value}; }
  static PivotItem of_error(std::string literal) {
    return {Kind::error, 0, std::move(literal), false};
  }
  friend bool operator==(const PivotItem&, const PivotItem&) = default;
};

enum class CacheFieldKind : std::uint8_t { number, text, date, mixed };

enum class DateGroupBy : std::uint8_t { seconds, minutes, hours, days, months, quarters, years };

struct NumberGroup {
  double start = 0;
  double end = 0;
  double interval = 1;
  bool auto_start = false;
  bool auto_end = false;
  friend bool operator==(const NumberGroup&, const NumberGroup&) = default;
};

struct DateRangeGroup {
  DateGroupBy by = DateGroupBy::months;
  double start = 0;
  double end = 0;
  std::uint32_t interval = 1;  // days per item, for `days` only
  bool auto_start = false;
  bool auto_end = false;
  friend bool operator==(const DateRangeGroup&, const DateRangeGroup&) = default;
};

// For each item of the base field, the index of its group item in the grouped field.
struct ItemsGroup {
  std::vector<std::uint32_t> map{};
  friend bool operator==(const ItemsGroup&, const ItemsGroup&) = default;
};

using GroupKind = std::variant<NumberGroup, DateRangeGroup, ItemsGroup>;

struct FieldGroup {
  std::uint32_t base = 0;  // the field whose values are grouped
  GroupKind kind{};
  friend bool operator==(const FieldGroup&, const FieldGroup&) = default;
};

// A column of a pivot cache; an item index is a position in `shared_items`.
struct CacheField {
  std::string name{};
  std::vector<PivotItem> shared_items{};
  CacheFieldKind kind = CacheFieldKind::text;
  bool contains_blank = false;
  std::optional<std::string> number_format{};
  std::optional<FieldGroup> group{};
  std::optional<std::string> formula{};  // a calculated field's, without "="
  friend bool operator==(const CacheField&, const CacheField&) = default;
};

struct CalculatedItem {
  std::uint32_t field = 0;
  std::uint32_t item = 0;
  std::string formula{};  // without "="
  friend bool operator==(const CalculatedItem&, const CalculatedItem&) = default;
};

// A pivot part kept as read from a file because the model does not support its form; a cache
// or table carrying one is read-only.
struct RawPivotXml {
  std::string reason{};
  std::string xml{};
  std::optional<std::string> records{};
  friend bool operator==(const RawPivotXml&, const RawPivotXml&) = default;
};

// Where a cache reads its records: a rectangle on a named sheet, a table or a defined name.
struct PivotSource {
  enum class Kind : std::uint8_t { range, table, name };
  Kind kind = Kind::range;
  std::string sheet{};  // range
  CellRect rect{};      // range
  std::string name{};   // table and name
  bool deleted = false;  // range: a row or column edit took the whole rectangle away
  friend bool operator==(const PivotSource&, const PivotSource&) = default;
};

// What a user asks for when grouping a field.
struct DateGroupSpec {
  std::vector<DateGroupBy> by{};
  std::optional<double> start{};
  std::optional<double> end{};
  std::optional<std::uint32_t> days{};
  friend bool operator==(const DateGroupSpec&, const DateGroupSpec&) = default;
};
struct NumberGroupSpec {
  std::optional<double> start{};
  std::optional<double> end{};
  double interval = 0;
  friend bool operator==(const NumberGroupSpec&, const NumberGroupSpec&) = default;
};
struct ItemsGroupSpec {
  std::vector<std::uint32_t> items{};
  friend bool operator==(const ItemsGroupSpec&, const ItemsGroupSpec&) = default;
};
using GroupSpec = std::variant<DateGroupSpec, NumberGroupSpec, ItemsGroupSpec>;

// The records of a cache, held by column: numbers and logicals inline, texts and errors as
// positions in a per-column table of distinct spellings. A million records of five fields take
// about 80 MB instead of the quarter gigabyte of a list of item lists. A record read from
// elsewhere may be shorter than the field list: its missing entries hold no value at all.
class CacheRecords {
 public:
  CacheRecords() = default;
  CacheRecords(std::initializer_list<std::vector<PivotItem>> records);
  explicit CacheRecords(const std::vector<std::vector<PivotItem>>& records);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The number of columns: the length of the longest record.
  std::size_t width() const { return columns_.size(); }
  bool has_entry(std::size_t record, std::size_t field) const;
  // The item at (record, field); blank for a missing entry.
  PivotItem item(std::size_t record, std::size_t field) const;
  PivotItem::Kind kind(std::size_t record, std::size_t field) const;
  // The number of an entry of kind number, else 0.
  double number(std::size_t record, std::size_t field) const;
  std::vector<PivotItem> record(std::size_t record) const;
  std::vector<std::vector<PivotItem>> rows() const;

  void reserve(std::size_t records);
  void push_back(std::span<const PivotItem> record);
  void push_back(const std::vector<PivotItem>& record) { push_back(std::span(record)); }
  // Gives every record exactly `fields` entries: missing ones become blank, extra ones go.
  void set_width(std::size_t fields);
  // Takes one field's entries out of every record; later fields move down by one.
  void erase_field(std::size_t field);
  void clear();

  // Walks one column without building items: `visit(record, kind, number, text)`, where
  // `text` is the position of a text or error in the column's spellings.
  struct Column;
  const Column* column(std::size_t field) const {
    return field < columns_.size() ? &columns_[field] : nullptr;
  }

  friend bool operator==(const CacheRecords& a, const CacheRecords& b);

  struct Entry {
    double number = 0;
    std::uint32_t text = 0;  // position in the column's spellings
    PivotItem::Kind kind = PivotItem::Kind::blank;
    bool present = false;
  };
  struct Column {
    // Looks texts up without making a string of each, for texts read in place.
    struct TextHash {
      using is_transparent = void;
      std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
      }
    };
    std::vector<Entry> entries;
    std::vector<std::string> spellings;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> spelling_index;
    std::uint32_t intern(std::string_view text);
    // The present entry that holds the item, its text interned.
    Entry entry_of(const PivotItem& item);
    PivotItem item(const Entry& entry) const;
  };
  // Records read column by column: each column holds `size` entries.
  static CacheRecords from_columns(std::vector<Column> columns, std::size_t size);

 private:
  Column& column_for(std::size_t field);
  std::vector<Column> columns_{};
  std::size_t size_ = 0;
  std::size_t reserved_ = 0;
};

struct PivotCache {
  std::uint32_t id = 0;
  // A range source's sheet name and rectangle; see `source_kind` for the other sources.
  std::string source_sheet{};
  CellRect source{};
  bool source_deleted = false;  // a range source whose rectangle was deleted whole
  bool stale = false;
  std::vector<CacheField> fields{};
  // One item per field in field order; a record read from elsewhere may be shorter.
  CacheRecords records{};
  // A table or name source names its table or defined name in `source_name`.
  PivotSource::Kind source_kind = PivotSource::Kind::range;
  std::string source_name{};
  bool refresh_on_load = false;
  std::optional<RawPivotXml> raw{};
  std::vector<CalculatedItem> calculated_items{};
  friend bool operator==(const PivotCache&, const PivotCache&) = default;
};

PivotSource pivot_cache_source(const PivotCache& cache);
void set_pivot_cache_source(PivotCache& cache, PivotSource source);

// Aggregation functions, in their stored order.
enum class AggFunc : std::uint8_t {
  sum,
  count,
  average,
  max,
  min,
  product,
  count_nums,
  std_dev,
  std_dev_p,
  var,
  var_p,
  distinct_count
};

struct BaseItem {
  enum class Kind : std::uint8_t { item, previous, next };
  Kind kind = Kind::previous;
  std::uint32_t item = 0;  // for `item`
  friend bool operator==(const BaseItem&, const BaseItem&) = default;
};

enum class ShowAsMode : std::uint8_t {
  normal,
  percent_of_total,
  percent_of_row,
  percent_of_column,
  percent_of_parent,
  difference_from,
  running_total,
  rank,
  percent_of_parent_column,
  percent_of_parent_total,
  percent_of,
  percent_difference_from,
  percent_running_total,
  rank_ascending,
  index
};

bool show_as_has_base_field(ShowAsMode mode);
bool show_as_has_base_item(ShowAsMode mode);

// A show-as mode; `base_field` and `base_item` count only for the modes that carry them.
struct ShowAs {
  ShowAsMode mode = ShowAsMode::normal;
  std::uint32_t base_field = 0;
  BaseItem base_item{};
  friend bool operator==(const ShowAs& a, const ShowAs& b) {
    return a.mode == b.mode && (!show_as_has_base_field(a.mode) || a.base_field == b.base_field) &&
           (!show_as_has_base_item(a.mode) || a.base_item == b.base_item);
  }
};

struct DataField {
  std::uint32_t field = 0;
  std::string name{};  // empty: the caption is derived
  AggFunc func = AggFunc::sum;
  ShowAs show_as{};
  std::optional<std::string> number_format{};
  friend bool operator==(const DataField&, const DataField&) = default;
};

struct SortAscending {
  friend bool operator==(const SortAscending&, const SortAscending&) = default;
};
struct SortDescending {
  friend bool operator==(const SortDescending&, const SortDescending&) = default;
};
struct SortManual {
  std::vector<std::uint32_t> order{};  // item indices, kept as given
  friend bool operator==(const SortManual&, const SortManual&) = default;
};
struct SortByValue {
  std::uint32_t data = 0;  // a data field's position in `values`
  bool descending = false;
  friend bool operator==(const SortByValue&, const SortByValue&) = default;
};
using SortOrder = std::variant<SortAscending, SortDescending, SortManual, SortByValue>;

struct SubtotalsAutomatic {
  friend bool operator==(const SubtotalsAutomatic&, const SubtotalsAutomatic&) = default;
};
struct SubtotalsNone {
  friend bool operator==(const SubtotalsNone&, const SubtotalsNone&) = default;
};
struct SubtotalsCustom {
  std::vector<AggFunc> functions{};
  friend bool operator==(const SubtotalsCustom&, const SubtotalsCustom&) = default;
};
using Subtotals = std::variant<SubtotalsAutomatic, SubtotalsNone, SubtotalsCustom>;

enum class PivotLayout : std::uint8_t { compact, outline, tabular };

enum class PivotLabelOp : std::uint8_t {
  equal,
  not_equal,
  begins_with,
  not_begins_with,
  ends_with,
  not_ends_with,
  contains,
  not_contains,
  greater,
  greater_or_equal,
  less,
  less_or_equal,
  between,
  not_between
};
enum class PivotValueOp : std::uint8_t {
  equal,
  not_equal,
  greater,
  greater_or_equal,
  less,
  less_or_equal,
  between,
  not_between
};
enum class PivotDateOp : std::uint8_t { equal, not_equal, before, after, between, not_between };
enum class PivotTopBy : std::uint8_t { items, percent, sum };

struct LabelFilter {
  PivotLabelOp op = PivotLabelOp::equal;
  std::string value{};
  std::string value2{};
  friend bool operator==(const LabelFilter&, const LabelFilter&) = default;
};
struct DateFilter {
  PivotDateOp op = PivotDateOp::equal;
  double value = 0;
  double value2 = 0;
  friend bool operator==(const DateFilter&, const DateFilter&) = default;
};
struct ValueFilter {
  PivotValueOp op = PivotValueOp::equal;
  std::uint32_t data = 0;
  double value = 0;
  double value2 = 0;
  friend bool operator==(const ValueFilter&, const ValueFilter&) = default;
};
struct TopFilter {
  std::uint32_t data = 0;
  bool bottom = false;
  double count = 10;
  PivotTopBy by = PivotTopBy::items;
  friend bool operator==(const TopFilter&, const TopFilter&) = default;
};
using PivotFilter = std::variant<LabelFilter, DateFilter, ValueFilter, TopFilter>;

// A field on the row or column axis.
struct AxisField {
  std::uint32_t field = 0;  // cache field index
  SortOrder sort{};
  Subtotals subtotals{};
  bool show_all_items = false;
  std::set<std::uint32_t> collapsed_items{};
  std::set<std::uint32_t> hidden_items{};
  PivotLayout layout = PivotLayout::compact;
  bool subtotal_bottom = false;
  std::optional<PivotFilter> filter{};
  bool insert_blank_row = false;
  friend bool operator==(const AxisField&, const AxisField&) = default;
};

// A report filter: the items it lets through, or all of them.
struct PageField {
  std::uint32_t field = 0;                            // cache field index
  std::optional<std::set<std::uint32_t>> selected{};  // none: all items
  friend bool operator==(const PageField&, const PageField&) = default;
};

enum class ValuesIn : std::uint8_t { rows, columns };

// The defaults are those of a new pivot table, and what a reader takes for absent keys.
struct PivotOptions {
  bool grand_total_rows = true;
  bool grand_total_cols = true;
  bool row_headers_bold = true;
  bool col_headers_bold = true;
  bool banded = false;
  bool banded_cols = false;
  std::string style = "PivotStyleLight16";
  ValuesIn values_in = ValuesIn::columns;
  std::optional<std::uint32_t> values_position{};
  std::string empty_as{};
  std::optional<std::string> error_as{};
  bool repeat_labels = false;
  bool show_field_headers = true;
  std::uint8_t compact_rows_indent = 1;
  // The header and total texts a file brought, in the language it was made in; empty: the
  // defaults of `pivot_caption`.
  std::string row_header_caption{};
  std::string col_header_caption{};
  std::string grand_total_caption{};
  std::string data_caption{};
  friend bool operator==(const PivotOptions&, const PivotOptions&) = default;
};

// The field part of a pivot table, as a new table is proposed or created.
struct PivotFields {
  std::vector<AxisField> rows{};
  std::vector<AxisField> cols{};
  std::vector<DataField> values{};
  std::vector<PageField> filters{};
  friend bool operator==(const PivotFields&, const PivotFields&) = default;
};

struct PivotTable {
  std::uint32_t id = 0;
  std::string name{};
  std::uint32_t cache_id = 0;  // the id of the pivot cache it reads
  CellRect location{};         // the area the table last occupied
  std::vector<AxisField> rows{};
  std::vector<AxisField> cols{};
  std::vector<PageField> filters{};  // report filters, in page order
  std::vector<DataField> values{};
  std::vector<PageField> field_filters{};  // item selections of fields not placed
  PivotOptions options{};
  std::optional<RawPivotXml> raw{};
  friend bool operator==(const PivotTable&, const PivotTable&) = default;
};

// What a rendered cell is, in its stored order.
enum class PivotCellRole : std::uint8_t {
  header,
  row_label,
  col_label,
  value,
  subtotal,
  grand_total,
  page,
  blank
};

// One cell of a rendered pivot table.
struct OutputCell {
  std::optional<std::string> number_format{};
  formula::Value value{};
  std::optional<std::uint32_t> field{};
  std::optional<std::uint32_t> item{};
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::optional<bool> collapsed{};
  PivotCellRole role = PivotCellRole::blank;
  std::uint8_t level = 0;
  std::uint8_t indent = 0;
  friend bool operator==(const OutputCell& a, const OutputCell& b) {
    return a.number_format == b.number_format && formula::values_equal(a.value, b.value) &&
           a.field == b.field && a.item == b.item && a.row == b.row && a.col == b.col &&
           a.collapsed == b.collapsed && a.role == b.role && a.level == b.level &&
           a.indent == b.indent;
  }
};

// A computed value cell, kept for lookups by item path: (cache field, item) pairs.
struct ValueCellRef {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> path{};
  std::uint32_t data_field = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const ValueCellRef&, const ValueCellRef&) = default;
};

// An axis line as the output keeps it.
struct LineRef {
  std::vector<std::uint32_t> key_path{};
  std::uint32_t data_field = 0;
  std::uint8_t function_code = 12;
  friend bool operator==(const LineRef&, const LineRef&) = default;
};

// The Values slot among an output's row or column fields.
inline constexpr std::int32_t kValuesSlotField = -2;

// A rendered pivot table; the cells are sorted by row, then column, at most one per position.
struct PivotOutput {
  CellRect area{};
  std::vector<OutputCell> cells{};
  std::vector<std::int32_t> row_fields{};
  std::vector<std::int32_t> col_fields{};
  std::vector<LineRef> row_lines{};
  std::vector<LineRef> col_lines{};
  std::vector<ValueCellRef> value_cells{};
  CellRect body{};
  std::uint32_t header_rows = 0;
  std::uint32_t row_header_cols = 0;
  bool col_labels_row = false;
  friend bool operator==(const PivotOutput&, const PivotOutput&) = default;
};

}  // namespace norva::model
