#pragma once
// The frame of the document protocol: a request text in, one reply text out, {"ok":{"type":…}}
// or {"err":{"code":…,"message":…}}. The document core plugs in as the `dispatch` that carries a
// read request out; everything around it (reading, the failure replies, writing, the fallback
// for a reply that cannot be written) is here.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/core/pending.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/core/request.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/platform/json.hpp"

namespace norva::core {

namespace responses {

struct PatchReply {
  static constexpr std::string_view kType = "patch";
  ApplyReply envelope;
};
struct SnapshotReply {
  static constexpr std::string_view kType = "snapshot";
  RangeSnapshot snapshot;
};
struct InfoReply {
  static constexpr std::string_view kType = "info";
  DocumentInfo info;
  // What a snapshot load kept in another form (a formula that did not parse, kept as text);
  // written only when there is something to tell.
  std::vector<ImportWarning> warnings;
};
struct SnapshotJsonReply {
  static constexpr std::string_view kType = "snapshotJson";
  std::string json;
};
struct OpenedReply {
  static constexpr std::string_view kType = "opened";
  DocumentInfo info;
  std::vector<ImportWarning> warnings;
  ApplyReply envelope;
};
struct SavedReply {
  static constexpr std::string_view kType = "saved";
  std::string bytes_base64;
  std::string suggested_name;
};
struct RecoverySnapshotReply {
  static constexpr std::string_view kType = "recoverySnapshot";
  std::string json;
  std::uint64_t revision = 0;
  bool dirty = false;
  std::optional<std::string> name;
};
struct DocumentStateReply {
  static constexpr std::string_view kType = "documentState";
  bool dirty = false;
  std::uint64_t revision = 0;
  std::optional<std::string> name;
};
struct FoundReply {
  static constexpr std::string_view kType = "found";
  std::vector<FoundCell> cells;
};
struct FormattedReply {
  static constexpr std::string_view kType = "formatted";
  std::string text;
  std::optional<std::uint32_t> color;
};
struct AreasReply {
  static constexpr std::string_view kType = "areas";
  std::vector<CellRect> areas;
};
struct FillPreviewReply {
  static constexpr std::string_view kType = "fillPreview";
  std::optional<std::string> text;
};
struct NamesReply {
  static constexpr std::string_view kType = "names";
  std::vector<NameEntry> names;
};
struct NameAtReply {
  static constexpr std::string_view kType = "nameAt";
  std::optional<std::string> name;
};
struct ErrorChecksReply {
  static constexpr std::string_view kType = "errorChecks";
  std::vector<ErrorCheckIssue> issues;
};
struct EvaluationReply {
  static constexpr std::string_view kType = "evaluation";
  Evaluation evaluation;
};
struct WatchReply {
  static constexpr std::string_view kType = "watch";
  std::vector<WatchItem> items;
};
struct TraceReply {
  static constexpr std::string_view kType = "trace";
  std::vector<SheetRect> refs;
};
struct UsedRangeReply {
  static constexpr std::string_view kType = "usedRange";
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last;
};
struct FilterValuesReply {
  static constexpr std::string_view kType = "filterValues";
  std::vector<FilterValueInfo> values;
};
struct ValidationReply {
  static constexpr std::string_view kType = "validation";
  ValidationResult result;
};
struct ListValuesReply {
  static constexpr std::string_view kType = "listValues";
  std::vector<std::string> values;
};
struct InvalidCellsReply {
  static constexpr std::string_view kType = "invalidCells";
  std::vector<CellRect> cells;
};
struct LineColorsReply {
  static constexpr std::string_view kType = "lineColors";
  LineColors colors;
};
struct ChartsReply {
  static constexpr std::string_view kType = "charts";
  std::vector<ChartObject> charts;
};
struct SparklinesReply {
  static constexpr std::string_view kType = "sparklines";
  std::vector<SparklineGroupData> groups;
};
struct ChartDataReply {
  static constexpr std::string_view kType = "chartData";
  coremodel::ChartSeriesData data;
  std::vector<coremodel::ChartDataExtras> extras;  // one per series, or none at all
};
struct RecommendedChartReply {
  static constexpr std::string_view kType = "recommendedChart";
  std::optional<coremodel::Chart> chart;  // written as null when none is proposed
};
struct AnnotationsReply {
  static constexpr std::string_view kType = "annotations";
  replies::SheetAnnotations annotations;
};
struct CommentsReply {
  static constexpr std::string_view kType = "comments";
  std::vector<replies::SheetThreads> sheets;
};
struct PivotInfoReply {
  static constexpr std::string_view kType = "pivotInfo";
  PivotSourceInfo info;
};
struct PivotAtQueryReply {
  static constexpr std::string_view kType = "pivotAt";
  std::optional<PivotAtReply> pivot;
};
struct PivotItemsReply {
  static constexpr std::string_view kType = "pivotItems";
  std::vector<PivotItemInfo> items;
};
struct PivotTablesReply {
  static constexpr std::string_view kType = "pivotTables";
  std::vector<PivotListing> tables;
};
struct PivotRecommendationsReply {
  static constexpr std::string_view kType = "pivotRecommendations";
  std::vector<PivotRecommendation> items;
};
struct GoalSeekQueryReply {
  static constexpr std::string_view kType = "goalSeek";
  GoalSeekReply result;
};
struct DecodedReply {
  static constexpr std::string_view kType = "decoded";
  DecodedText decoded;
};
struct PreviewReply {
  static constexpr std::string_view kType = "preview";
  std::vector<std::vector<std::string>> rows;
};
struct PicturesReply {
  static constexpr std::string_view kType = "pictures";
  std::vector<Picture> pictures;
};
struct SheetRulesReply {
  static constexpr std::string_view kType = "sheetRules";
  std::vector<model::CfRule> rules;
  std::vector<model::DataValidation> validations;
};

}  // namespace responses

// The 39 reply kinds, each written as {"type": kType, its keys in order}.
using Response = std::variant<
    responses::PatchReply, responses::SnapshotReply, responses::InfoReply,
    responses::SnapshotJsonReply, responses::OpenedReply, responses::SavedReply,
    responses::RecoverySnapshotReply, responses::DocumentStateReply, responses::FoundReply,
    responses::FormattedReply, responses::AreasReply, responses::FillPreviewReply,
    responses::NamesReply, responses::NameAtReply, responses::ErrorChecksReply,
    responses::EvaluationReply, responses::WatchReply, responses::TraceReply,
    responses::UsedRangeReply, responses::FilterValuesReply, responses::ValidationReply,
    responses::ListValuesReply, responses::InvalidCellsReply, responses::LineColorsReply,
    responses::ChartsReply, responses::SparklinesReply, responses::ChartDataReply,
    responses::RecommendedChartReply, responses::AnnotationsReply, responses::CommentsReply,
    responses::PivotInfoReply, responses::PivotAtQueryReply, responses::PivotItemsReply,
    responses::PivotRecommendationsReply, responses::PivotTablesReply,
    responses::GoalSeekQueryReply, responses::DecodedReply,
    responses::PreviewReply, responses::PicturesReply, responses::SheetRulesReply>;

using Outcome = std::expected<Response, ErrorReply>;

// Carries a read request out against the document; the document core supplies it.
using Dispatch = std::function<Outcome(Request&&)>;

// Reads the request, dispatches it and writes the reply. Never fails: an unreadable request is a
// "bad_request" reply, and a reply that cannot be written is the internal-error reply.
std::string write_reply_json(std::string_view request_text, const Dispatch& dispatch) noexcept;

// {"ok":…} or {"err":…}, with the internal-error reply in place of one that cannot be written.
std::string write_outcome_json(const Outcome& outcome) noexcept;

// The failure of a request text that does not read: the reader's text with its position.
ErrorReply bad_request(const platform::json::Error& fault);
// The failure of a snapshot text that does not read; unlike the model's error of the same code,
// without the "invalid snapshot: " prefix.
ErrorReply invalid_snapshot(const platform::json::Error& fault);

// The bytes of a "bytesBase64" field, or "bad_request" with "invalid base64: " and the fault.
std::expected<platform::Bytes, ErrorReply> decode_base64_field(std::string_view text);

// The part of a file name before its last "."; the whole name when it has none.
std::string_view file_stem(std::string_view name);
// The suggested name of a CSV export: the document's name cut at its last ".", or "Untitled".
std::string suggested_csv_name(const std::optional<std::string>& document_name);

// What an absent key of a query means: errorChecks checks these four rules, emptyCellRefs only
// when listed; goToSpecial admits all four value types.
std::vector<ErrorRule> effective_error_rules(const std::optional<std::vector<ErrorRule>>& rules);
GoToTypes effective_go_to_types(const std::optional<GoToTypes>& types);

}  // namespace norva::core

namespace norva::platform::json {

template <>
struct Write<core::Response> {
  static void write(Writer& writer, const core::Response& response);
};

}  // namespace norva::platform::json
