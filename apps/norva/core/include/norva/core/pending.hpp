#pragma once
// Records that requests and replies carry but whose schema lives in a subsystem not built yet.
// Each is a stand-in: reading one fails with a clear fault naming the subsystem, and writing one
// is a programming fault that the reply frame turns into the internal-error reply. Wiring one in
// means replacing its alias below with the real record (and its json::Read or json::Write).

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sparkline_json.hpp"
#include "norva/model_sheet/textio_json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

template <const std::string_view& Record, const std::string_view& Subsystem>
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};

namespace pending {
inline constexpr std::string_view kRuleSchema = "rule and protection schema";
inline constexpr std::string_view kChartObjectSchema = "chart object, picture and sparkline schema";
inline constexpr std::string_view kIconSetName = "IconSetName";
}  // namespace pending

// The workbook snapshot schema's own records.
using ColView = model::ColView;
using RowView = model::RowView;
using SheetFormat = model::SheetFormat;
using SheetView = model::SheetView;
// The pivot schema's records.
using PivotSourceSpec = model::PivotSourceSpec;
using PivotTable = model::PivotTable;
using PivotFields = model::PivotFields;
using CacheFieldKind = model::CacheFieldKind;
using PivotSource = model::PivotSource;
using FieldGroup = model::FieldGroup;
using PivotItem = model::PivotItem;
using AutoFilter = model::AutoFilter;
using SortState = model::SortState;
// The chart object and picture schema's.
using ChartObject = model::ChartObject;
using Picture = model::Picture;
using SparklineGroupData = model::SparklineGroupData;
using OutlineProps = model::OutlineProps;
using TextImportOptions = model::TextImportOptions;
using CsvOptions = model::CsvOptions;

using IconSetName = Pending<pending::kIconSetName, pending::kRuleSchema>;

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
