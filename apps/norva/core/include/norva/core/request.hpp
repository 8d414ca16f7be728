#pragma once
// Request: one exchange of the page with the document core, told apart by its "type" tag. The tag
// is matched the moment the reader meets it; the other members are buffered and read by the
// kind's fields afterwards.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/schema_records.hpp"
#include "norva/core/positions.hpp"
#include "norva/core_model/chart.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

enum class RequestKind : std::uint8_t {
  apply,
  undo,
  redo,
  snapshot,
  info,
  newDocument,
  loadSnapshotJson,
  saveSnapshotJson,
  openXlsx,
  saveXlsx,
  markSaved,
  recoverySnapshot,
  restoreRecovery,
  documentState,
  findCells,
  formatPreview,
  usedRange,
  filterValues,
  validateInput,
  listValues,
  invalidCells,
  lineColors,
  sheetRules,
  sheetCharts,
  sheetSparklines,
  chartData,
  previewChartData,
  recommendedChart,
  names,
  nameAt,
  precedents,
  dependents,
  errorChecks,
  evaluateFormula,
  watchCells,
  cellAnnotations,
  allComments,
  pivotInfo,
  pivotAt,
  pivotItems,
  recommendPivots,
  tableFilterValues,
  goalSeek,
  decodeText,
  splitPreview,
  openText,
  saveCsv,
  sheetPictures,
  goToSpecial,
  fillPreview,
  pivotTables,
  currentRegion,
  rangeChecks,
  runEnd,
  cellText,
  readRange,
  rangeText,
  mergeLoss,
  lineRecords,
  formatValues
};
inline constexpr std::size_t kRequestKindCount = 60;

std::string_view request_tag(RequestKind kind);

enum class ErrorRule : std::uint8_t {
  errorValue,
  inconsistentFormula,
  numberAsText,
  emptyCellRefs,
  unlockedFormula
};
std::string_view error_rule_name(ErrorRule rule);

enum class GoToSpecialKind : std::uint8_t {
  notes,
  constants,
  formulas,
  blanks,
  currentRegion,
  lastCell,
  visibleCellsOnly,
  rowDifferences,
  columnDifferences,
  precedents,
  dependents,
  conditionalFormats,
  dataValidation
};

// Which value types the constants and formulas selections of Go To Special admit.
struct GoToTypes {
  bool numbers = false;
  bool text = false;
  bool logicals = false;
  bool errors = false;
  friend bool operator==(const GoToTypes&, const GoToTypes&) = default;
};

struct WatchCell {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const WatchCell&, const WatchCell&) = default;
};

namespace requests {

// Kinds that share a set of keys are one template per set, told apart by their kind.
template <RequestKind K>
struct Unit {
  static constexpr RequestKind kKind = K;
  friend bool operator==(const Unit&, const Unit&) = default;
};
template <RequestKind K>
struct OnSheet {
  static constexpr RequestKind kKind = K;
  SheetId sheet = 0;
  friend bool operator==(const OnSheet&, const OnSheet&) = default;
};
template <RequestKind K>
struct AtCell {
  static constexpr RequestKind kKind = K;
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const AtCell&, const AtCell&) = default;
};
// The rectangle's keys stand beside "sheet", not nested.
template <RequestKind K>
struct OverRect {
  static constexpr RequestKind kKind = K;
  SheetId sheet = 0;
  CellRect rect;
  friend bool operator==(const OverRect&, const OverRect&) = default;
};

struct Apply {
  NorvaCommand command;
  friend bool operator==(const Apply&, const Apply&) = default;
};
using Undo = Unit<RequestKind::undo>;
using Redo = Unit<RequestKind::redo>;
using Snapshot = OverRect<RequestKind::snapshot>;
using Info = Unit<RequestKind::info>;
using NewDocument = Unit<RequestKind::newDocument>;
struct LoadSnapshotJson {
  std::string json;  // a snapshot written out as text, carried as a string
  friend bool operator==(const LoadSnapshotJson&, const LoadSnapshotJson&) = default;
};
using SaveSnapshotJson = Unit<RequestKind::saveSnapshotJson>;
struct OpenXlsx {
  std::string bytes_base64;  // decoded by the dispatcher, not the reader
  std::string name;
  friend bool operator==(const OpenXlsx&, const OpenXlsx&) = default;
};
struct SaveXlsx {
  std::optional<SheetId> active_sheet;
  std::optional<SheetScroll> scroll;
  friend bool operator==(const SaveXlsx&, const SaveXlsx&) = default;
};
struct MarkSaved {
  std::optional<std::string> name;
  friend bool operator==(const MarkSaved&, const MarkSaved&) = default;
};
using RecoverySnapshot = Unit<RequestKind::recoverySnapshot>;
struct RestoreRecovery {
  std::string json;
  std::optional<std::string> name;
  friend bool operator==(const RestoreRecovery&, const RestoreRecovery&) = default;
};
using DocumentState = Unit<RequestKind::documentState>;
struct FindCells {
  std::optional<SheetId> sheet;  // none: every sheet
  std::string query;
  bool match_case = false;
  bool whole_cell = false;
  friend bool operator==(const FindCells&, const FindCells&) = default;
};
struct FormatPreview {
  double value = 0;
  std::string code;
  friend bool operator==(const FormatPreview&, const FormatPreview&) = default;
};
using UsedRange = OnSheet<RequestKind::usedRange>;
struct FilterValues {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  friend bool operator==(const FilterValues&, const FilterValues&) = default;
};
struct ValidateInput {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  friend bool operator==(const ValidateInput&, const ValidateInput&) = default;
};
using ListValues = AtCell<RequestKind::listValues>;
using InvalidCells = OnSheet<RequestKind::invalidCells>;
struct LineColors {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  std::uint32_t line = 0;
  bool columns = false;  // false: "line" is a column; absent reads false, null is refused
  friend bool operator==(const LineColors&, const LineColors&) = default;
};
using SheetRules = OnSheet<RequestKind::sheetRules>;
using SheetCharts = OnSheet<RequestKind::sheetCharts>;
using SheetSparklines = OnSheet<RequestKind::sheetSparklines>;
struct ChartData {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  friend bool operator==(const ChartData&, const ChartData&) = default;
};
struct PreviewChartData {
  SheetId sheet = 0;
  coremodel::Chart chart;
  friend bool operator==(const PreviewChartData&, const PreviewChartData&) = default;
};
using RecommendedChart = OverRect<RequestKind::recommendedChart>;
using Names = OnSheet<RequestKind::names>;
struct NameAt {
  SheetId sheet = 0;
  CellRect rect;
  friend bool operator==(const NameAt&, const NameAt&) = default;
};
using Precedents = AtCell<RequestKind::precedents>;
using Dependents = AtCell<RequestKind::dependents>;
struct ErrorChecks {
  SheetId sheet = 0;
  std::optional<std::vector<ErrorRule>> rules;  // none: the dispatcher's default rules
  friend bool operator==(const ErrorChecks&, const ErrorChecks&) = default;
};
using EvaluateFormula = AtCell<RequestKind::evaluateFormula>;
struct WatchCells {
  std::vector<WatchCell> cells;
  friend bool operator==(const WatchCells&, const WatchCells&) = default;
};
using CellAnnotations = OverRect<RequestKind::cellAnnotations>;
struct AllComments {
  std::optional<SheetId> sheet;  // none: every sheet in tab order
  friend bool operator==(const AllComments&, const AllComments&) = default;
};
struct PivotInfo {
  std::uint32_t id = 0;
  friend bool operator==(const PivotInfo&, const PivotInfo&) = default;
};
using PivotAt = AtCell<RequestKind::pivotAt>;
struct PivotItems {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  friend bool operator==(const PivotItems&, const PivotItems&) = default;
};
struct RecommendPivots {
  PivotSourceSpec source;
  friend bool operator==(const RecommendPivots&, const RecommendPivots&) = default;
};
using PivotTables = Unit<RequestKind::pivotTables>;
struct TableFilterValues {
  std::uint32_t id = 0;
  std::uint32_t col = 0;  // a sheet column, not counted from the table's first column
  friend bool operator==(const TableFilterValues&, const TableFilterValues&) = default;
};
struct GoalSeek {
  SheetId sheet = 0;
  std::uint32_t set_row = 0;
  std::uint32_t set_col = 0;
  double to_value = 0;
  std::uint32_t changing_row = 0;
  std::uint32_t changing_col = 0;
  friend bool operator==(const GoalSeek&, const GoalSeek&) = default;
};
struct DecodeText {
  std::string bytes_base64;
  std::optional<TextEncoding> encoding;
  friend bool operator==(const DecodeText&, const DecodeText&) = default;
};
struct SplitPreview {
  std::string text;
  TextImportOptions options;
  std::uint32_t max = 0;
  friend bool operator==(const SplitPreview&, const SplitPreview&) = default;
};
struct OpenText {
  std::string text;
  std::string name;
  TextImportOptions options;
  // The text is instead the whole file the shell handed to the page for opening, decoded in
  // `encoding` (none: detected); the page then read only its first lines.
  bool opened_file = false;
  std::optional<TextEncoding> encoding;
  friend bool operator==(const OpenText&, const OpenText&) = default;
};
struct SaveCsv {
  SheetId sheet = 0;
  CsvOptions options;
  friend bool operator==(const SaveCsv&, const SaveCsv&) = default;
};
using SheetPictures = OnSheet<RequestKind::sheetPictures>;
struct GoToSpecial {
  SheetId sheet = 0;
  CellRect range;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  GoToSpecialKind kind = GoToSpecialKind::notes;
  std::optional<GoToTypes> types;  // none: all four types
  std::optional<bool> all_levels;  // none: false
  friend bool operator==(const GoToSpecial&, const GoToSpecial&) = default;
};
struct FillPreview {
  SheetId sheet = 0;
  CellRect src;
  CellRect dst;
  FillMode mode = FillMode::automatic;
  friend bool operator==(const FillPreview&, const FillPreview&) = default;
};
using CurrentRegion = AtCell<RequestKind::currentRegion>;
using RangeChecks = OverRect<RequestKind::rangeChecks>;
using RunEnd = AtCell<RequestKind::runEnd>;
using CellText = AtCell<RequestKind::cellText>;
// A range's cells for one pass over them (flash fill over a big region): answered as a snapshot,
// but not taken as a range the page holds, so later patches leave it out.
using ReadRange = OverRect<RequestKind::readRange>;
using RangeText = OverRect<RequestKind::rangeText>;
using MergeLoss = OverRect<RequestKind::mergeLoss>;
// The row and column records of a rectangle's lines, never its cells: print pagination sizes a
// sheet of any length from them. The rectangle has no cell limit; the answer is bounded by the
// records stored.
using LineRecords = OverRect<RequestKind::lineRecords>;
// Values shown with one number-format code, at most kMaxFormatValues of them: flash fill formats a
// chunk of a column in one request.
inline constexpr std::size_t kMaxFormatValues = 65'536;
struct FormatValues {
  std::vector<double> values;
  std::string code;
  friend bool operator==(const FormatValues&, const FormatValues&) = default;
};

}  // namespace requests

// The kinds in tag order: the variant index is the kind's index.
using Request = std::variant<
    requests::Apply, requests::Undo, requests::Redo, requests::Snapshot, requests::Info,
    requests::NewDocument, requests::LoadSnapshotJson, requests::SaveSnapshotJson,
    requests::OpenXlsx, requests::SaveXlsx, requests::MarkSaved, requests::RecoverySnapshot,
    requests::RestoreRecovery, requests::DocumentState, requests::FindCells,
    requests::FormatPreview, requests::UsedRange, requests::FilterValues, requests::ValidateInput,
    requests::ListValues, requests::InvalidCells, requests::LineColors, requests::SheetRules,
    requests::SheetCharts, requests::SheetSparklines, requests::ChartData,
    requests::PreviewChartData, requests::RecommendedChart, requests::Names, requests::NameAt,
    requests::Precedents, requests::Dependents, requests::ErrorChecks, requests::EvaluateFormula,
    requests::WatchCells, requests::CellAnnotations, requests::AllComments, requests::PivotInfo,
    requests::PivotAt, requests::PivotItems, requests::RecommendPivots, requests::TableFilterValues,
    requests::GoalSeek, requests::DecodeText, requests::SplitPreview, requests::OpenText,
    requests::SaveCsv, requests::SheetPictures, requests::GoToSpecial, requests::FillPreview,
    requests::PivotTables, requests::CurrentRegion, requests::RangeChecks, requests::RunEnd,
    requests::CellText, requests::ReadRange, requests::RangeText, requests::MergeLoss,
    requests::LineRecords, requests::FormatValues>;
static_assert(std::variant_size_v<Request> == kRequestKindCount);

inline RequestKind request_kind(const Request& request) {
  return static_cast<RequestKind>(request.index());
}

// Reads one request text: at most 127 nested levels, whitespace only after the value. Faults of
// the JSON syntax and of the tag carry " at line L column C"; faults of a kind's keys do not.
std::expected<Request, platform::json::Error> request_from_json(std::string_view text);

}  // namespace norva::core

namespace norva::platform::json {

template <>
struct Read<core::ErrorRule> {
  static Result<core::ErrorRule> read(const Value& value);
};
template <>
struct Read<core::GoToSpecialKind> {
  static Result<core::GoToSpecialKind> read(const Value& value);
};
template <>
struct Read<core::GoToTypes> {
  static Result<core::GoToTypes> read(const Value& value);
};
template <>
struct Read<core::WatchCell> {
  static Result<core::WatchCell> read(const Value& value);
};

}  // namespace norva::platform::json
