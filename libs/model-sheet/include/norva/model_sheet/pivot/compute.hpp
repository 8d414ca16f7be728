#pragma once
// The pivot computation: which records take part and how they aggregate, the plan and lines of
// both axes, the body values under the show-as modes, and `render_pivot`, which turns a table and
// its cache into a `PivotOutput`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/calc.hpp"

namespace norva::model {

// A rendered table of more cells than this is refused.
inline constexpr std::uint64_t kMaxPivotOutputCells = 2'000'000;
// Axis trees are walked recursively, one level per slot; more slots than this are refused.
inline constexpr std::size_t kMaxAxisSlots = 256;
// The subtotal function of a line that uses the data field's own.
inline constexpr std::uint8_t kOwnFunction = 255;

// A field's items in display order, and each item's position in it (kNoItem: not listed).
struct OrderMap {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> position;
};

// The surviving records of each item of one field, ascending inside each item.
struct ItemPostings {
  std::vector<std::uint32_t> offsets;  // per item, then the end
  std::vector<std::uint32_t> records;
};

struct PathKey {
  std::vector<std::uint32_t> words;
  friend bool operator==(const PathKey&, const PathKey&) = default;
};
struct PathKeyHash {
  std::size_t operator()(const PathKey& key) const;
};
// The memo key of a cell: its path sorted by field and item, the data field, function and depth.
PathKey cell_path_key(const ItemPath& path, std::uint32_t data, AggFunc func, std::uint32_t depth);

// Everything one rendering asks of the records. Built once by `aggregate_pivot`; the memo and
// the postings grow while values are asked for.
struct AggregationContext {
  const PivotTable* table = nullptr;
  const PivotCache* cache = nullptr;
  // Per cache field, the item of every record; empty for the fields the table does not place.
  std::vector<RecordItems> record_items;
  std::vector<std::uint32_t> surviving;
  std::unordered_map<std::uint32_t, OrderMap> order_maps;
  CompiledCalcFields calc_fields;
  CompiledCalcItems calc_items;
  std::unordered_map<PathKey, formula::Value, PathKeyHash> memo;
  std::unordered_map<std::uint32_t, ItemPostings> postings;
};

AggregationContext aggregate_pivot(const PivotTable& table, const PivotCache& cache);

// Combines one data field's values over records, one record at a time in ascending order; the
// result equals `aggregate_values` over the same records.
class ValueAccumulator {
 public:
  ValueAccumulator(const AggregationContext& context, std::uint32_t field, AggFunc func);
  void add(std::uint32_t record);
  formula::Value result(std::uint32_t depth) const;
  void reset();

 private:
  const AggregationContext* context_;
  const CacheRecords::Column* column_;
  std::uint32_t field_;
  AggFunc func_;
  const std::optional<CompiledPivotFormula>* calculated_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t numbers_ = 0;
  double sum_ = 0;
  double product_ = 1;
  double max_ = 0;
  double min_ = 0;
  std::optional<std::uint32_t> first_error_;  // the record of the first error
  std::vector<double> values_;                // the variance family only
  std::vector<std::uint32_t> records_;        // calculated fields only
  std::unique_ptr<ItemKeySet> distinct_;
};

formula::Value aggregate_values(const AggregationContext& context,
                                std::span<const std::uint32_t> records, std::uint32_t field,
                                AggFunc func, std::uint32_t depth);
// (Σ (x − mean)², mean) in two passes.
std::pair<double, double> sum_of_squared_deviations(std::span<const double> numbers);
std::vector<std::uint32_t> records_matching_path(AggregationContext& context,
                                                 const ItemPath& path);
formula::Value pivot_cell_value(AggregationContext& context, const ItemPath& path,
                                std::uint32_t data, AggFunc func, std::uint32_t depth);
std::vector<std::uint32_t> present_items_in_order(const AggregationContext& context,
                                                  std::uint32_t field);
// The surviving records of a table, or none when its fields do not check.
std::vector<std::uint32_t> surviving_records(const PivotTable& table, const PivotCache& cache);

struct AxisSlot {
  bool values = false;
  std::uint32_t field = 0;  // a field slot's position in the axis's field list
  friend bool operator==(const AxisSlot&, const AxisSlot&) = default;
};

struct AxisPlan {
  std::vector<AxisSlot> slots;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint8_t> indents;
  std::vector<PivotLayout> layouts;
  std::vector<bool> field_follows;
  std::vector<bool> values_follows;
  const std::vector<AxisField>* fields = nullptr;
  bool rows = true;
};

// Per slot: whether a later slot is a field slot, and whether the Values slot comes later.
std::vector<bool> field_entry_follows(const std::vector<AxisSlot>& slots);
std::vector<bool> values_entry_follows(const std::vector<AxisSlot>& slots);
AxisPlan layout_axis(const PivotTable& table, bool rows, bool has_column_fields);

enum class LineKind : std::uint8_t { item, header_with_totals, header, subtotal, grand_total, blank };

struct LabelCell {
  std::optional<std::string> number_format;
  formula::Value value;
  std::optional<std::uint32_t> field;
  std::optional<std::uint32_t> item;
  std::uint32_t offset = 0;
  std::optional<bool> collapsed;
  PivotCellRole role = PivotCellRole::row_label;
  std::uint8_t level = 0;
  std::uint8_t indent = 0;
};

struct AxisLine {
  ItemPath path;
  std::vector<std::uint32_t> records;
  std::vector<LabelCell> labels;
  std::vector<std::uint32_t> key_path;
  std::optional<std::uint32_t> data_field;
  LineKind kind = LineKind::item;
  std::uint8_t subtotal_function = kOwnFunction;
  std::uint8_t function_code = 12;
};

std::vector<AxisLine> build_axis_lines(AggregationContext& context, const AxisPlan& plan,
                                       bool grand_totals);

std::expected<PivotOutput, ModelError> render_pivot(const PivotTable& table,
                                                    const PivotCache& cache);
const OutputCell* output_cell_at(const PivotOutput& output, std::uint32_t row, std::uint32_t col);
bool rect_contains(const CellRect& rect, std::uint32_t row, std::uint32_t col);

}  // namespace norva::model
