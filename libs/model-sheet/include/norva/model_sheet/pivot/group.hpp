#pragma once
// Number and date groups of a cache field: their buckets, generated items and labels, the bucket
// of a base value, the calendar split of a date serial, and the regrouping of a cache whose
// records changed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/model_sheet/error.hpp"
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

std::vector<std::string> day_labels(std::uint32_t month, std::uint32_t first, std::uint32_t last);
std::vector<std::string> hour_labels(std::uint32_t first, std::uint32_t end);
std::vector<std::string> year_labels(std::int64_t first, std::uint32_t count);

}  // namespace norva::model
