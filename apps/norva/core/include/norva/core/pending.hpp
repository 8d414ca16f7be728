#pragma once
// Records that requests carry but whose schema lives in a subsystem not built yet. Each is a
// stand-in that reads as a clear failure naming the subsystem; wiring one in means replacing its
// alias below with the real record (and its json::Read), nothing else.

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/platform/json_read.hpp"

namespace norva::core {

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};

namespace pending {
inline constexpr std::string_view kChart = "Chart";
inline constexpr std::string_view kChartSchema = "chart schema";
inline constexpr std::string_view kPivotSourceSpec = "PivotSourceSpec";
inline constexpr std::string_view kPivotSchema = "pivot cache schema";
inline constexpr std::string_view kTextImportOptions = "TextImportOptions";
inline constexpr std::string_view kCsvOptions = "CsvOptions";
inline constexpr std::string_view kTextOptionsSchema = "text import and CSV options";
}  // namespace pending

using Chart = Pending<pending::kChart, pending::kChartSchema>;
using PivotSourceSpec = Pending<pending::kPivotSourceSpec, pending::kPivotSchema>;
using TextImportOptions = Pending<pending::kTextImportOptions, pending::kTextOptionsSchema>;
using CsvOptions = Pending<pending::kCsvOptions, pending::kTextOptionsSchema>;

// The failure of reading what a subsystem not built yet owns, such as
// "the record `Chart` cannot be read yet: the chart schema is not built".
platform::json::Error pending_fault(std::string_view what, std::string_view subsystem,
                                    std::uint32_t offset);

}  // namespace norva::core

namespace norva::platform::json {

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Read<core::Pending<Record, Subsystem>> {
  static Result<core::Pending<Record, Subsystem>> read(const Value& value) {
    return std::unexpected(core::pending_fault(
        std::string("the record `").append(Record).append("`"), Subsystem, value.end()));
  }
};

}  // namespace norva::platform::json
