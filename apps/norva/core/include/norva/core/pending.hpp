#pragma once
// Records that requests and replies carry but whose schema lives in a subsystem not built yet.
// Each is a stand-in: reading one fails with a clear fault naming the subsystem, and writing one
// is a programming fault that the reply frame turns into the internal-error reply. Wiring one in
// means replacing its alias below with the real record (and its json::Read or json::Write).

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};

namespace pending {
inline constexpr std::string_view kPivotSourceSpec = "PivotSourceSpec";
inline constexpr std::string_view kPivotSchema = "pivot cache schema";
inline constexpr std::string_view kTextImportOptions = "TextImportOptions";
inline constexpr std::string_view kCsvOptions = "CsvOptions";
inline constexpr std::string_view kTextOptionsSchema = "text import and CSV options";
inline constexpr std::string_view kTableSchema = "table, slicer, outline and data-tool schema";
inline constexpr std::string_view kOutlineProps = "OutlineProps";
inline constexpr std::string_view kSlicerItems = "SlicerItems";
inline constexpr std::string_view kRuleSchema = "rule and protection schema";
inline constexpr std::string_view kChartObjectSchema = "chart object, picture and sparkline schema";
inline constexpr std::string_view kSparklineGroupData = "SparklineGroupData";
inline constexpr std::string_view kIconSetName = "IconSetName";
inline constexpr std::string_view kPivotTableSchema = "pivot table schema";
inline constexpr std::string_view kPivotTable = "PivotTable";
inline constexpr std::string_view kPivotFields = "PivotFields";
inline constexpr std::string_view kCacheFieldKind = "CacheFieldKind";
inline constexpr std::string_view kPivotSource = "PivotSource";
inline constexpr std::string_view kFieldGroup = "FieldGroup";
inline constexpr std::string_view kPivotItem = "Item";
}  // namespace pending

// The workbook snapshot schema's own records.
using ColView = model::ColView;
using RowView = model::RowView;
using SheetFormat = model::SheetFormat;
using SheetView = model::SheetView;
using AutoFilter = model::AutoFilter;
using SortState = model::SortState;
// The chart object and picture schema's.
using ChartObject = model::ChartObject;
using Picture = model::Picture;

using PivotSourceSpec = Pending<pending::kPivotSourceSpec, pending::kPivotSchema>;
using TextImportOptions = Pending<pending::kTextImportOptions, pending::kTextOptionsSchema>;
using CsvOptions = Pending<pending::kCsvOptions, pending::kTextOptionsSchema>;
using OutlineProps = Pending<pending::kOutlineProps, pending::kTableSchema>;
using SlicerItems = Pending<pending::kSlicerItems, pending::kTableSchema>;
using IconSetName = Pending<pending::kIconSetName, pending::kRuleSchema>;
using PivotTable = Pending<pending::kPivotTable, pending::kPivotTableSchema>;
using PivotFields = Pending<pending::kPivotFields, pending::kPivotTableSchema>;
using CacheFieldKind = Pending<pending::kCacheFieldKind, pending::kPivotTableSchema>;
using PivotSource = Pending<pending::kPivotSource, pending::kPivotSchema>;
using FieldGroup = Pending<pending::kFieldGroup, pending::kPivotSchema>;
using PivotItem = Pending<pending::kPivotItem, pending::kPivotSchema>;
using SparklineGroupData = Pending<pending::kSparklineGroupData, pending::kChartObjectSchema>;

// The failure of reading what a subsystem not built yet owns, such as
// "the record `<record>` cannot be read yet: the <subsystem> is not built".
platform::json::Error pending_fault(std::string_view what, std::string_view subsystem,
                                    std::uint32_t offset);

// Thrown by the writer of a stand-in: "writing `ColView` needs the workbook snapshot schema,
// which is not built".
[[noreturn]] void throw_pending_write(std::string_view record, std::string_view subsystem);

}  // namespace norva::core

namespace norva::platform::json {

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Read<core::Pending<Record, Subsystem>> {
  static Result<core::Pending<Record, Subsystem>> read(const Value& value) {
    return std::unexpected(core::pending_fault(
        std::string("the record `").append(Record).append("`"), Subsystem, value.end()));
  }
};

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Write<core::Pending<Record, Subsystem>> {
  static void write(Writer&, const core::Pending<Record, Subsystem>&) {
    core::throw_pending_write(Record, Subsystem);
  }
};

}  // namespace norva::platform::json
