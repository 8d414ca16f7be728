#pragma once
// Number and date groups of a cache field: their buckets, generated items and labels, the bucket
// of a base value, the calendar split of a date serial, and the regrouping of a cache whose
// records changed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/records.hpp"

namespace norva::model {

// Bounds on a generated item list, whatever the data and the interval.
inline constexpr std::uint32_t kMaxGroupBuckets = 100'000;
inline constexpr std::uint32_t kMaxGroupYears = 10'000;

struct SerialDateTime {
  std::int64_t year = 1900;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  friend bool operator==(const SerialDateTime&, const SerialDateTime&) = default;
};

// The 1900 date system, 29 February 1900 included.
SerialDateTime serial_date_time(double serial);

// The number of buckets between the lower and upper items; 0 for an items group.
std::uint32_t group_item_count(const FieldGroup& group);
// The lower item, one per bucket, the upper item, and a blank item when some record has no
// value for the base field.
std::vector<PivotItem> date_group_items(const FieldGroup& group, const PivotCache& cache,
                                        std::uint32_t base);
// The index in `items` of the bucket a base value falls into, or none.
std::optional<std::uint32_t> group_item_index(const FieldGroup& group, const PivotItem& value,
                                              const std::vector<PivotItem>& items);
// The smallest and largest number of the field over all records.
std::expected<std::pair<double, double>, ModelError> field_number_range(const PivotCache& cache,
                                                                        std::uint32_t field);
// Brings every number and date group up to date with the records: bounds taken from the data
// follow it, and the items are made afresh.
void regroup_fields(PivotCache& cache);

class Workbook;

// Each index below `to`, from `from` on, mapped to itself.
FieldMap identity_field_map(std::uint32_t from, std::uint32_t to);
// Takes a field out of the fields, the records and the calculated items; answers the field map.
FieldMap remove_cache_field(PivotCache& cache, std::uint32_t field);
// Removes a field's group (a whole date grouping with its level fields, or an items group
// field); answers the field map and the base field's new index.
std::expected<std::pair<FieldMap, std::uint32_t>, ModelError> ungroup_field(PivotCache& cache,
                                                                            std::uint32_t field);
// The name, or it with 2, 3, ... appended, that no field has (A-Z folded).
std::string unique_field_name(const PivotCache& cache, std::string_view name);

std::expected<formula::RecalcOutcome, ModelError> group_pivot_field(Workbook& workbook, std::uint32_t pivot,
                                                           std::uint32_t field,
                                                           const GroupSpec& wanted);
// Without items, or for a number or date group, removes the field's group; with items of an
// items group, dissolves those named groups only.
std::expected<formula::RecalcOutcome, ModelError> ungroup_pivot_field(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field,
    const std::optional<std::vector<std::uint32_t>>& items);

// Calculated fields and items added (a formula without index), changed (both) or removed (an
// index without formula).
std::expected<formula::RecalcOutcome, ModelError> set_calculated_field(
    Workbook& workbook, std::uint32_t pivot, std::optional<std::uint32_t> field,
    std::string_view name, const std::optional<std::string>& formula);
std::expected<formula::RecalcOutcome, ModelError> set_calculated_item(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field, std::optional<std::uint32_t> item,
    std::string_view name, const std::optional<std::string>& formula);

std::vector<std::string> day_labels(std::uint32_t month, std::uint32_t first, std::uint32_t last);
std::vector<std::string> hour_labels(std::uint32_t first, std::uint32_t end);
std::vector<std::string> year_labels(std::int64_t first, std::uint32_t count);

}  // namespace norva::model
