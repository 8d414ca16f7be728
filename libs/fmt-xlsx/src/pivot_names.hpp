#pragma once
// The spellings of pivot functions, show-as modes and filter types in pivot table parts, one
// table per spelling, so that the writer and the reader cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "norva/model_sheet/pivot/records.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kFillDownExtUri = "{2946ED86-A175-432a-8AC1-64E0C546D7DE}";
inline constexpr std::string_view kDataFieldExtUri = "{E15A36E0-9728-4e99-A89B-3F7291B0FE68}";
inline constexpr std::uint32_t kBaseItemPrevious = 1048828;
inline constexpr std::uint32_t kBaseItemNext = 1048829;
// The reference field of a sort by a data field's values.
inline constexpr std::string_view kDataReferenceField = "4294967294";

// By `AggFunc`: the `t` of a subtotal item, the attribute of a custom subtotal, a data field's
// `subtotal`.
inline constexpr std::array<std::string_view, 12> kSubtotalItemNames = {
    "sum", "countA", "avg", "max", "min", "product", "count", "stdDev", "stdDevP", "var", "varP", "count"};
inline constexpr std::array<std::string_view, 12> kSubtotalAttrNames = {
    "sumSubtotal",  "countASubtotal", "avgSubtotal",     "maxSubtotal", "minSubtotal",  "productSubtotal",
    "countSubtotal", "stdDevSubtotal", "stdDevPSubtotal", "varSubtotal", "varPSubtotal", "countASubtotal"};
inline constexpr std::array<std::string_view, 12> kDataSubtotalNames = {
    "sum", "count", "average", "max", "min", "product", "countNums", "stdDev", "stdDevp", "var", "varp", "count"};

inline std::string_view subtotal_item_name(model::AggFunc func) {
  return kSubtotalItemNames[static_cast<std::size_t>(func)];
}
inline std::string_view subtotal_attr_name(model::AggFunc func) {
  return kSubtotalAttrNames[static_cast<std::size_t>(func)];
}
inline std::string_view data_subtotal_name(model::AggFunc func) {
  return kDataSubtotalNames[static_cast<std::size_t>(func)];
}
// The function a custom subtotal attribute names; distinct count has none of its own.
inline std::optional<model::AggFunc> subtotal_attr_func(std::string_view name) {
  for (std::size_t i = 0; i + 1 < kSubtotalAttrNames.size(); ++i)
    if (kSubtotalAttrNames[i] == name) return static_cast<model::AggFunc>(i);
  return std::nullopt;
}

// By `ShowAsMode`: its `showDataAs` value or its x14 `pivotShowAs` value (one is empty).
struct ShowAsSpelling {
  std::string_view show_data_as;
  std::string_view pivot_show_as;
};
inline constexpr std::array<ShowAsSpelling, 15> kShowAsSpellings = {{
    {"", ""},
    {"percentOfTotal", ""},
    {"percentOfRow", ""},
    {"percentOfCol", ""},
    {"", "percentOfParentRow"},
    {"difference", ""},
    {"runTotal", ""},
    {"", "rankDescending"},
    {"", "percentOfParentCol"},
    {"", "percentOfParent"},
    {"percent", ""},
    {"percentDiff", ""},
    {"", "percentOfRunningTotal"},
    {"", "rankAscending"},
    {"index", ""},
}};
inline ShowAsSpelling show_as_spelling(model::ShowAsMode mode) {
  return kShowAsSpellings[static_cast<std::size_t>(mode)];
}

// Filter types by operator, in operator order.
inline constexpr std::array<std::string_view, 14> kLabelFilterTypes = {
    "captionEqual",       "captionNotEqual",     "captionBeginsWith",         "captionNotBeginsWith",
    "captionEndsWith",    "captionNotEndsWith",  "captionContains",           "captionNotContains",
    "captionGreaterThan", "captionGreaterThanOrEqual", "captionLessThan",      "captionLessThanOrEqual",
    "captionBetween",     "captionNotBetween"};
inline constexpr std::array<std::string_view, 6> kDateFilterTypes = {
    "dateEqual", "dateNotEqual", "dateOlderThan", "dateNewerThan", "dateBetween", "dateNotBetween"};
inline constexpr std::array<std::string_view, 8> kValueFilterTypes = {
    "valueEqual",    "valueNotEqual",         "valueGreaterThan", "valueGreaterThanOrEqual",
    "valueLessThan", "valueLessThanOrEqual",  "valueBetween",     "valueNotBetween"};
inline constexpr std::array<std::string_view, 3> kTopFilterTypes = {"count", "percent", "sum"};

inline std::string_view filter_type_name(const model::PivotFilter& filter) {
  if (const auto* f = std::get_if<model::LabelFilter>(&filter)) return kLabelFilterTypes[static_cast<std::size_t>(f->op)];
  if (const auto* f = std::get_if<model::DateFilter>(&filter)) return kDateFilterTypes[static_cast<std::size_t>(f->op)];
  if (const auto* f = std::get_if<model::ValueFilter>(&filter)) return kValueFilterTypes[static_cast<std::size_t>(f->op)];
  return kTopFilterTypes[static_cast<std::size_t>(std::get<model::TopFilter>(filter).by)];
}

template <std::size_t N>
std::optional<std::size_t> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

}  // namespace norva::xlsx
