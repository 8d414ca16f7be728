#pragma once
// The JSON forms of the pivot records: caches with their sources, fields, items, groups, raw
// parts and calculated items; pivot tables with their fields, filters, show-as modes, options and
// page selections; and the records that only pivot commands carry (source specifications,
// targets, patches, group specifications). Readers take every form on both paths: the object
// form, the array of values in declared order, a tagged record's tag anywhere in its object, and
// (buffered only, but for a base item always) a tag given as its variant's number. Writers write
// the object form alone, compact, keys in declared order, leaving out what reads back the same.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

// Where the page asks for a pivot table's data: a rectangle of a sheet given by its id, or a
// table or defined name. Resolved into a `PivotSource` before the model sees it.
struct PivotSourceSpec {
  enum class Kind : std::uint8_t { range, name };
  Kind kind = Kind::range;
  std::uint32_t sheet = 0;  // range
  CellRect rect{};          // range
  std::string name{};       // name
  friend bool operator==(const PivotSourceSpec&, const PivotSourceSpec&) = default;
};

// Where a command places a pivot table: a cell of a sheet, or a sheet the command adds.
struct PivotTarget {
  enum class Kind : std::uint8_t { cell, new_sheet };
  Kind kind = Kind::cell;
  std::uint32_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const PivotTarget&, const PivotTarget&) = default;
};

// The parts of a pivot table that updatePivot replaces; none leaves a part as it is.
struct PivotPatch {
  std::optional<std::string> name{};
  std::optional<std::vector<AxisField>> rows{};
  std::optional<std::vector<AxisField>> cols{};
  std::optional<std::vector<DataField>> values{};
  std::optional<std::vector<PageField>> filters{};
  std::optional<PivotOptions> options{};
  std::optional<PivotLayout> layout{};  // given to every row field, after `rows`
  friend bool operator==(const PivotPatch&, const PivotPatch&) = default;
};

// Names in enumeration order; they match exactly, case included.
inline constexpr std::string_view pivot_item_kind_names[] = {"blank", "number", "text", "bool",
                                                             "error"};
inline constexpr std::string_view cache_field_kind_names[] = {"number", "text", "date", "mixed"};
inline constexpr std::string_view date_group_by_names[] = {
    "seconds", "minutes", "hours", "days", "months", "quarters", "years"};
inline constexpr std::string_view agg_func_names[] = {
    "sum", "count", "average", "max", "min", "product", "countNums", "stdDev", "stdDevP", "var",
    "varP", "distinctCount"};
inline constexpr std::string_view pivot_layout_names[] = {"compact", "outline", "tabular"};
inline constexpr std::string_view values_in_names[] = {"rows", "columns"};
inline constexpr std::string_view show_as_names[] = {"normal",
                                                     "percentOfTotal",
                                                     "percentOfRow",
                                                     "percentOfColumn",
                                                     "percentOfParent",
                                                     "differenceFrom",
                                                     "runningTotal",
                                                     "rank",
                                                     "percentOfParentColumn",
                                                     "percentOfParentTotal",
                                                     "percentOf",
                                                     "percentDifferenceFrom",
                                                     "percentRunningTotal",
                                                     "rankAscending",
                                                     "index"};
inline constexpr std::string_view pivot_cell_role_names[] = {
    "header", "rowLabel", "colLabel", "value", "subtotal", "grandTotal", "page", "blank"};

// A table's location has its corners in order and stays within the grid; a location read from a
// snapshot or a restore that does not is refused before it can claim cells, with
// "invalid pivot table: the location R1C1:R2C2 is not a range of the sheet" (1-based).
std::expected<void, ModelError> check_pivot_location(const PivotTable& table);

// Readers on either path. A cache's "records" on the text path may have been streamed: the
// snapshot reader hands its lists over through `StreamedRecords`.
class StreamedRecords;
json::Result<PivotItem> read_pivot_item(const json::Value& value, const json::ReadPath& path);
json::Result<CacheField> read_cache_field(const json::Value& value, const json::ReadPath& path);
json::Result<FieldGroup> read_field_group(const json::Value& value, const json::ReadPath& path);
json::Result<PivotSource> read_pivot_source(const json::Value& value, const json::ReadPath& path);
json::Result<RawPivotXml> read_raw_pivot_xml(const json::Value& value,
                                             const json::ReadPath& path);
json::Result<CalculatedItem> read_calculated_item(const json::Value& value,
                                                  const json::ReadPath& path);
json::Result<PivotCache> read_pivot_cache(const json::Value& value, const json::ReadPath& path,
                                          StreamedRecords* streamed = nullptr);
json::Result<PivotFilter> read_pivot_filter(const json::Value& value, const json::ReadPath& path);
json::Result<AxisField> read_axis_field(const json::Value& value, const json::ReadPath& path);
json::Result<DataField> read_data_field(const json::Value& value, const json::ReadPath& path);
json::Result<PageField> read_page_field(const json::Value& value, const json::ReadPath& path);
json::Result<PivotOptions> read_pivot_options(const json::Value& value,
                                              const json::ReadPath& path);
json::Result<PivotTable> read_pivot_table(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<PivotTable>> read_pivot_tables(const json::Value& value,
                                                        const json::ReadPath& path);

// Buffered only: the records that commands and requests carry.
json::Result<PivotFields> read_pivot_fields(const json::Value& value);
json::Result<PivotPatch> read_pivot_patch(const json::Value& value);
json::Result<PivotSourceSpec> read_pivot_source_spec(const json::Value& value);
json::Result<PivotTarget> read_pivot_target(const json::Value& value);
json::Result<GroupSpec> read_group_spec(const json::Value& value);
// A list of item indices held as a set: repeats count once.
json::Result<std::set<std::uint32_t>> read_item_set(const json::Value& value);

// The rows of the caches' "records" lists, taken while the snapshot text is parsed so that a
// large cache never stands as a value tree; filed by where each list ends.
class StreamedRecords final : public json::ElementSink {
 public:
  explicit StreamedRecords(const json::ReadPath& path) : path_(path) {}
  void element(const json::Value& value) override;
  void list_end(std::uint32_t end) override;
  // The records read from this list, or none when it was not streamed.
  std::optional<json::Result<CacheRecords>> take(const json::Value& list);

 private:
  using List = std::pair<std::uint32_t, json::Result<CacheRecords>>;
  const json::ReadPath& path_;
  json::Result<CacheRecords> current_;
  std::vector<PivotItem> row_;
  std::vector<List> lists_;
};

}  // namespace norva::model

namespace norva::platform::json {

#define NORVA_PIVOT_WRITE(T)                    \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_PIVOT_WRITE(model::PivotItem)
NORVA_PIVOT_WRITE(model::CacheFieldKind)
NORVA_PIVOT_WRITE(model::DateGroupBy)
NORVA_PIVOT_WRITE(model::FieldGroup)
NORVA_PIVOT_WRITE(model::CacheField)
NORVA_PIVOT_WRITE(model::RawPivotXml)
NORVA_PIVOT_WRITE(model::CalculatedItem)
NORVA_PIVOT_WRITE(model::PivotSource)
NORVA_PIVOT_WRITE(model::PivotCache)
NORVA_PIVOT_WRITE(model::PivotFilter)
NORVA_PIVOT_WRITE(model::AggFunc)
NORVA_PIVOT_WRITE(model::BaseItem)
NORVA_PIVOT_WRITE(model::ShowAs)
NORVA_PIVOT_WRITE(model::DataField)
NORVA_PIVOT_WRITE(model::SortOrder)
NORVA_PIVOT_WRITE(model::Subtotals)
NORVA_PIVOT_WRITE(model::PivotLayout)
NORVA_PIVOT_WRITE(model::AxisField)
NORVA_PIVOT_WRITE(model::PageField)
NORVA_PIVOT_WRITE(model::ValuesIn)
NORVA_PIVOT_WRITE(model::PivotOptions)
NORVA_PIVOT_WRITE(model::PivotFields)
NORVA_PIVOT_WRITE(model::PivotTable)
// Commands are written as they are read, for the undo stack and the command log.
NORVA_PIVOT_WRITE(model::PivotSourceSpec)
NORVA_PIVOT_WRITE(model::PivotTarget)
NORVA_PIVOT_WRITE(model::PivotPatch)
NORVA_PIVOT_WRITE(model::GroupSpec)

#undef NORVA_PIVOT_WRITE

// The records that command and request fields name by type, read on the buffered path.
#define NORVA_PIVOT_READ(T, reader)                                        \
  template <>                                                              \
  struct Read<T> {                                                         \
    static Result<T> read(const Value& value) { return model::reader; } \
  };

NORVA_PIVOT_READ(model::PivotSourceSpec, read_pivot_source_spec(value))
NORVA_PIVOT_READ(model::PivotTarget, read_pivot_target(value))
NORVA_PIVOT_READ(model::PivotFields, read_pivot_fields(value))
NORVA_PIVOT_READ(model::PivotPatch, read_pivot_patch(value))
NORVA_PIVOT_READ(model::GroupSpec, read_group_spec(value))

#undef NORVA_PIVOT_READ

}  // namespace norva::platform::json
