#pragma once
// What the workbook model itself does with pivot records: items with their keys, order and
// labels; cache fields kept consistent with their records; the items of a field per record and in
// display order; a new table's defaults and the checks of a table against its cache; carrying a
// table over to changed cache fields; and the lists built from caches, fields and charts.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::model {

// The form under which two items count as the same item: all blanks are one, numbers by the
// bits of x + 0 (so -0 is 0), texts by their full lower-case mapping, errors by their exact text.
struct ItemKey {
  PivotItem::Kind kind = PivotItem::Kind::blank;
  std::uint64_t bits = 0;  // a number's bits, a logical's value
  std::string text;        // a text lower-cased, an error as stored
  friend bool operator==(const ItemKey&, const ItemKey&) = default;
};
struct ItemKeyHash {
  std::size_t operator()(const ItemKey& key) const;
};
using ItemKeySet = std::unordered_set<ItemKey, ItemKeyHash>;

ItemKey item_key(const PivotItem& item);
// Names inside a cache compare with only the letters A-Z folded to a-z.
bool ascii_case_equal(std::string_view a, std::string_view b);
bool same_item(const PivotItem& a, const PivotItem& b);

// One field's entries for every record: an item index, or kNoItem.
using RecordItems = std::vector<std::uint32_t>;
// For each old item index its new index, or kNoItem.
using ItemMap = std::vector<std::uint32_t>;
// For each old field index its new index, or none.
using FieldMap = std::vector<std::optional<std::uint32_t>>;

// Items from cell values: empty and "" are blank, an error its canonical text, an array its
// top-left element (#VALUE! when it has none).
PivotItem value_to_cache_item(const formula::Value& value);
// Blank is the empty value; an error is the one its text names, #N/A for a text that names none.
formula::Value cache_item_value(const PivotItem& item);
// Ascending order: numbers (by total order), texts (lower-cased, then as written), logicals,
// errors, blanks.
std::weak_ordering compare_item_values(const PivotItem& a, const PivotItem& b);
// "(blank)", the text itself, or the value formatted as a cell (General without a format).
std::string pivot_item_label(const PivotItem& item, std::optional<std::string_view> number_format);
// The label of the field's shared item at `index`; the empty text past the last item.
std::string field_item_label(const CacheField& field, std::uint32_t index);
std::vector<std::string> field_item_labels(const CacheField& field);
std::vector<std::string> cache_field_names(const std::vector<CacheField>& fields);

// The lower-cased labels of the items, for naming new groups.
std::unordered_set<std::string> item_label_set(const std::vector<PivotItem>& items,
                                               std::optional<std::string_view> number_format);
ItemKeySet distinct_item_keys(const std::vector<PivotItem>& items);
// Key to position (offset by `first`); of equal keys the last item's position is kept.
std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> item_position_index(
    const std::vector<PivotItem>& items, std::uint32_t first = 0);
// For each old item the first new item with the same key.
ItemMap item_positions_by_key(const std::vector<PivotItem>& old_items,
                              const std::vector<PivotItem>& new_items);
// For each field of `old_fields` (from `first` on) its map into the matching field of
// `new_fields`; a field without a match maps no item.
std::vector<ItemMap> remap_items_to_cache(const std::vector<CacheField>& old_fields,
                                          std::size_t first, const FieldMap& matches,
                                          const std::vector<CacheField>& new_fields);
// The item maps after `removed` was taken out of field `changed` (already removed there).
std::vector<ItemMap> remap_after_item_removal(const std::vector<CacheField>& fields,
                                              std::size_t first, std::size_t changed,
                                              std::uint32_t removed);
// Identity maps for the fields that keep their items; none for the rest (a field without a new
// index, or one of `changed` whose items were made afresh).
std::vector<ItemMap> identity_item_maps(const FieldMap& field_map,
                                        const std::vector<std::uint32_t>& changed,
                                        const PivotCache& old_cache, std::size_t first,
                                        std::size_t end);
std::vector<std::uint32_t> items_not_in(const std::vector<std::uint32_t>& items,
                                        const std::vector<std::uint32_t>& excluded);
// The values of the record at the given columns; empty past its end.
std::vector<formula::Value> record_values_at(const CacheRecords& records, std::size_t record,
                                             const std::vector<std::uint32_t>& columns);
std::vector<std::uint32_t> record_axis_path(const std::vector<RecordItems>& items,
                                            std::size_t record,
                                            const std::vector<std::uint32_t>& axis_fields);

CacheField new_cache_field(std::string name);
// No calculated field, and either ungrouped or grouped in place.
bool cache_field_is_plain(const CacheField& field, std::uint32_t index);
const CalculatedItem* find_pivot_item_entry(const PivotCache& cache, std::uint32_t field,
                                            std::uint32_t item);

// Collects the distinct values of each source field into its shared items (first spelling
// wins), sets its kind and blank flag from the records (both kept when there are none), gives
// every record one item per field, and extends the map of every items group by the items its
// base field gained.
void infer_field_kinds(PivotCache& cache);
std::vector<PivotCache> infer_all_cache_field_kinds(std::vector<PivotCache> caches);

// The item index of every record for one field; kNoItem where a record has none.
RecordItems cache_field_items(const PivotCache& cache, std::uint32_t field);
// The field's item indices in display order under the table's sort for it.
std::vector<std::uint32_t> field_items(const PivotTable& table,
                                       const std::vector<CacheField>& fields, std::uint32_t field);

PivotOptions default_pivot_options();
PivotTable new_pivot_table(std::uint32_t id, std::string name, std::uint32_t cache_id,
                           std::uint32_t row, std::uint32_t col);
// Replaces rows, cols, values and filters; name, options, field filters and location stay.
void set_pivot_fields(PivotTable& table, PivotFields fields);
std::expected<void, ModelError> check_pivot_fields(const PivotTable& table,
                                                   const PivotCache& cache);
const AxisField* find_axis_field(const PivotTable& table, std::uint32_t field);
std::string_view agg_func_caption(AggFunc func);
enum class PivotCaption : std::uint8_t { row_header, col_header, grand_total, data };
// The table's own caption, else "Row Labels", "Column Labels", "Grand Total" or "Values".
std::string_view pivot_caption(const PivotOptions& options, PivotCaption caption);
// The data field's own name, else "Sum of Sales" and the like.
std::string pivot_field_display_name(const DataField& data, const std::vector<CacheField>& fields);
PivotSource make_pivot_source_range(std::string sheet, std::uint32_t r0, std::uint32_t c0,
                                    std::uint32_t r1, std::uint32_t c1);
std::optional<AggFunc> agg_func_from_xlsx_name(std::string_view name);
bool record_hidden_by_axis_fields(const PivotTable& table, const std::vector<RecordItems>& items,
                                  std::size_t record);
bool record_excluded_by_filters(const PivotTable& table, const std::vector<RecordItems>& items,
                                std::size_t record);

// Carrying a table's field lists over to changed cache fields: entries whose field is gone are
// dropped, item references go through the field's item map, and data-field references through
// the data map that `carry_data_fields` yields.
using DataMap = std::vector<std::optional<std::uint32_t>>;
std::vector<DataField> carry_data_fields(std::vector<DataField> values, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps, DataMap& data_map);
std::vector<AxisField> carry_axis_fields(std::vector<AxisField> fields, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps,
                                         const DataMap& data_map);
std::vector<PageField> carry_page_fields(std::vector<PageField> fields, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps);
void remap_pivot_table(PivotTable& table, const FieldMap& field_map,
                       const std::vector<ItemMap>& item_maps);
std::vector<CalculatedItem> remap_calculated_items(std::vector<CalculatedItem> items,
                                                   const FieldMap& field_map);
// The members below the map's length, mapped; members that map to none are dropped.
std::set<std::uint32_t> map_item_indices(const std::set<std::uint32_t>& items, const ItemMap& map);

// A report filter on exactly one item, as the engine's pivot area takes it: the field's name,
// the item's value and its label. None for any other selection.
std::optional<formula::PivotFieldItem> single_item_page_filter(
    const PageField& page, const std::vector<std::string>& field_names,
    const std::vector<CacheField>& fields);

// (position in the list, pivot table id) of every chart tied to a pivot table.
std::vector<std::pair<std::size_t, std::uint32_t>> pivot_chart_positions(
    const std::vector<ChartObject>& charts);

// One copy of the rectangle per band (first, last), its columns or its rows replaced by the band.
std::vector<CellRect> band_rectangles(
    const CellRect& rect, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bands,
    bool across_columns);

// A pivot range cut where a banded edit treats it differently (outside, inside, outside the
// band), each piece keeping the range's full extent along the edit; the range itself when the
// edit moves it whole or not at all.
std::vector<CellRect> split_range_at_band(const BandedEdit& edit, const CellRect& range);

}  // namespace norva::model
