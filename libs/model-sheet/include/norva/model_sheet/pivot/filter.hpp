#pragma once
// The filters of row and column fields: label and date filters decided per item, value and top
// filters per group of records over an aggregate, and the narrowing of the surviving records.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/pivot/records.hpp"

namespace norva::model {

struct AggregationContext;

// Label and date filters for one item and its label; value and top filters answer true.
bool pivot_filter_matches(const PivotFilter& filter, const PivotItem& item, std::string_view label);
// The items a top filter keeps of (item, aggregate) entries given in ascending item order.
std::vector<std::uint32_t> select_top_items(
    const std::vector<std::pair<std::uint32_t, formula::Value>>& entries, bool bottom,
    double count, PivotTopBy by);
// Narrows the context's surviving records by the filter of the axis field at `position` of the
// rows (or columns) list.
void apply_axis_filter(AggregationContext& context, bool rows, std::size_t position);

}  // namespace norva::model
