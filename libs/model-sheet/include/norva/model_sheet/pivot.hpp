#pragma once
// What the workbook model itself does with pivot records: item values and labels, field kinds
// inferred from the cache records, the one-item report filters the engine's pivot areas carry
// for GETPIVOTDATA, and the lists built from caches, fields and charts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/objects.hpp"

namespace norva::model {

PivotOptions default_pivot_options();

// Blank is the empty value; an error is the one its text names, #N/A for a text that names none.
formula::Value pivot_item_value(const PivotItem& item);
// "(blank)", the text itself, or the value formatted as a cell (General without a format).
std::string pivot_item_label(const PivotItem& item, std::optional<std::string_view> number_format);
// The label of the field's shared item at `index`; the empty text past the last item.
std::string field_item_label(const CacheField& field, std::uint32_t index);
std::vector<std::string> field_item_labels(const CacheField& field);
std::vector<std::string> cache_field_names(const std::vector<CacheField>& fields);

// Collects the distinct values of each source field into its shared items (first spelling
// wins), sets its kind and blank flag from the records (both kept when there are none), and
// gives every record one item per field.
void infer_field_kinds(PivotCache& cache);
std::vector<PivotCache> infer_all_cache_field_kinds(std::vector<PivotCache> caches);

// A report filter on exactly one item, as the engine's pivot area takes it: the field's name,
// the item's value and its label. None for any other selection.
std::optional<formula::PivotFieldItem> single_item_page_filter(
    const PageField& page, const std::vector<std::string>& field_names,
    const std::vector<CacheField>& fields);

// (position in the list, pivot table id) of every chart tied to a pivot table.
std::vector<std::pair<std::size_t, std::uint32_t>> pivot_chart_positions(
    const std::vector<ChartObject>& charts);

// One copy of the rectangle per span (first, last), its columns or its rows replaced by the span.
std::vector<CellRect> bands_to_rects(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans, bool across_columns,
    const CellRect& rect);

}  // namespace norva::model
