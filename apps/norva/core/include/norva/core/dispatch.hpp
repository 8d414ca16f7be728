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
#include "norva/core/schema_records.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/core/request.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/platform/json.hpp"

namespace norva::core {

namespace responses {

struct PatchReply {
  static constexpr std::string_view kType = "patch";
  ApplyReply envelope;
  // The workbook the step changed, not written: a patch that cannot be written (out of memory)
  // is answered with one that has the page fetch everything again, for the step was made.
  const model::Workbook* workbook = nullptr;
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
// The workbook goes out as its snapshot text in the "json" string, written from the document's
// workbook as the reply is written and escaped on the way, so that neither the snapshot records
// nor the text are held on their own. The reply is written before the document changes.
struct SnapshotJsonReply {
  static constexpr std::string_view kType = "snapshotJson";
  const model::Workbook* workbook = nullptr;
};
struct OpenedReply {
  static constexpr std::string_view kType = "opened";
  DocumentInfo info;
  std::vector<ImportWarning> warnings;
  ApplyReply envelope;
};
struct SavedReply {
  static constexpr std::string_view kType = "saved";
  platform::Bytes bytes;  // the file, sent as its base64 text
  std::string suggested_name;
};
struct RecoverySnapshotReply {
  static constexpr std::string_view kType = "recoverySnapshot";
  const model::Workbook* workbook = nullptr;  // as in SnapshotJsonReply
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
// Media of every supported type, "image/svg+xml" included, goes out as data: the page shows a
// picture only through an <img> with a data URL, never inline.
struct PicturesReply {
  static constexpr std::string_view kType = "pictures";
  std::vector<Picture> pictures;
};
struct RegionReply {
  static constexpr std::string_view kType = "region";
  CellRect region;
};
struct RangeChecksReply {
  static constexpr std::string_view kType = "rangeChecks";
  bool spilled = false;     // a cell of the range is part of a spilled array
  bool array_part = false;  // ... of one whose anchor lies outside the range
  bool merged = false;      // a merged area meets the range
  bool merge_split = false;  // the range cuts a merged area
};
struct RunEndReply {
  static constexpr std::string_view kType = "runEnd";
  std::optional<std::uint32_t> row;  // none: the cell is empty
};
// A cell's whole input and display, which block and patch replies may carry cut.
struct CellTextReply {
  static constexpr std::string_view kType = "cellText";
  std::string input;
  std::string display;
};
// A range's shown texts as the clipboard carries them: tab-separated fields, a line a row.
struct RangeTextReply {
  static constexpr std::string_view kType = "rangeText";
  std::string text;
};
// Whether a merge of the range would discard values: more than one cell with input in the
// whole range, and in some one row of it (a merge across merges row by row).
struct MergeLossReply {
  static constexpr std::string_view kType = "mergeLoss";
  bool whole = false;
  bool row = false;
};
// The records of a rectangle's lines: its columns', its rows' as runs of rows sharing a record
// (one span each), the sheet's default sizes and its last filled cell.
struct LineRecordsReply {
  static constexpr std::string_view kType = "lineRecords";
  std::vector<ColView> cols;
  std::vector<RowRuns> rows;
  SheetFormat format;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> filled;
};
// The texts of values shown with one code, in the request's order.
struct FormattedValuesReply {
  static constexpr std::string_view kType = "formattedValues";
  std::vector<std::string> texts;
};
struct SheetRulesReply {
  static constexpr std::string_view kType = "sheetRules";
  std::vector<model::CfRule> rules;
  std::vector<model::DataValidation> validations;
};

}  // namespace responses

// "#RRGGBB" in place of the number, for the page.
struct ColorTextWriter {
  static constexpr std::string_view kTypeText = "string";
  void operator()(platform::json::Writer& writer, std::uint32_t rgb) const {
    writer.string(color_text(rgb));
  }
};

// A file's bytes as their base64 text, encoded on the pool straight into the reply.
struct Base64TextWriter {
  static constexpr std::string_view kTypeText = "string";
  static constexpr std::string_view kKind = "string";
  void operator()(platform::json::Writer& writer, const platform::Bytes& bytes) const;
};

// A workbook's snapshot as its JSON text inside a string. A recovery copy lists each long text
// many cells show once (model::SnapshotTexts): it must be takeable whatever the cells show.
struct SnapshotTextWriter {
  static constexpr std::string_view kTypeText = "string";
  static constexpr std::string_view kKind = "string";
  model::SnapshotTexts texts = model::SnapshotTexts::spelled;
  void operator()(platform::json::Writer& writer, const model::Workbook* workbook) const;
};
inline constexpr SnapshotTextWriter kRecoveryTextWriter{model::SnapshotTexts::long_texts_listed};

// Each reply record's keys after its "type", in order, with the rule that leaves each out.
template <class Reply>
struct ReplyFields;
#define NORVA_REPLY_FIELDS(Reply, ...)                                                   \
  template <>                                                                            \
  struct ReplyFields<responses::Reply> {                                                 \
    using R = responses::Reply;                                                          \
    static constexpr platform::json::Struct value{"struct " #Reply, __VA_ARGS__}; \
  }
NORVA_REPLY_FIELDS(PatchReply, platform::json::required("envelope", &R::envelope));
NORVA_REPLY_FIELDS(SnapshotReply, platform::json::required("snapshot", &R::snapshot));
NORVA_REPLY_FIELDS(InfoReply, platform::json::required("info", &R::info), platform::json::required("warnings", &R::warnings).unless_empty());
NORVA_REPLY_FIELDS(SnapshotJsonReply, platform::json::required("json", &R::workbook).written_by(SnapshotTextWriter{}));
NORVA_REPLY_FIELDS(OpenedReply, platform::json::required("info", &R::info), platform::json::required("warnings", &R::warnings), platform::json::required("envelope", &R::envelope));
NORVA_REPLY_FIELDS(SavedReply, platform::json::required("bytesBase64", &R::bytes).written_by(Base64TextWriter{}), platform::json::required("suggestedName", &R::suggested_name));
NORVA_REPLY_FIELDS(RecoverySnapshotReply, platform::json::required("json", &R::workbook).written_by(kRecoveryTextWriter), platform::json::required("revision", &R::revision), platform::json::required("dirty", &R::dirty), platform::json::required("name", &R::name));
NORVA_REPLY_FIELDS(DocumentStateReply, platform::json::required("dirty", &R::dirty), platform::json::required("revision", &R::revision), platform::json::required("name", &R::name));
NORVA_REPLY_FIELDS(FoundReply, platform::json::required("cells", &R::cells));
NORVA_REPLY_FIELDS(FormattedReply, platform::json::required("text", &R::text), platform::json::required("color", &R::color).written_by(ColorTextWriter{}).unless_none());
NORVA_REPLY_FIELDS(AreasReply, platform::json::required("areas", &R::areas));
NORVA_REPLY_FIELDS(FillPreviewReply, platform::json::required("text", &R::text));
NORVA_REPLY_FIELDS(NamesReply, platform::json::required("names", &R::names));
NORVA_REPLY_FIELDS(NameAtReply, platform::json::required("name", &R::name));
NORVA_REPLY_FIELDS(ErrorChecksReply, platform::json::required("issues", &R::issues));
NORVA_REPLY_FIELDS(EvaluationReply, platform::json::required("evaluation", &R::evaluation));
NORVA_REPLY_FIELDS(WatchReply, platform::json::required("items", &R::items));
NORVA_REPLY_FIELDS(TraceReply, platform::json::required("refs", &R::refs));
NORVA_REPLY_FIELDS(UsedRangeReply, platform::json::required("last", &R::last));
NORVA_REPLY_FIELDS(FilterValuesReply, platform::json::required("values", &R::values));
NORVA_REPLY_FIELDS(ValidationReply, platform::json::required("result", &R::result));
NORVA_REPLY_FIELDS(ListValuesReply, platform::json::required("values", &R::values));
NORVA_REPLY_FIELDS(InvalidCellsReply, platform::json::required("cells", &R::cells));
NORVA_REPLY_FIELDS(LineColorsReply, platform::json::required("colors", &R::colors));
NORVA_REPLY_FIELDS(ChartsReply, platform::json::required("charts", &R::charts));
NORVA_REPLY_FIELDS(SparklinesReply, platform::json::required("groups", &R::groups));
NORVA_REPLY_FIELDS(ChartDataReply, platform::json::required("data", &R::data), platform::json::required("extras", &R::extras).unless_empty());
NORVA_REPLY_FIELDS(RecommendedChartReply, platform::json::required("chart", &R::chart));
NORVA_REPLY_FIELDS(AnnotationsReply, platform::json::required("annotations", &R::annotations));
NORVA_REPLY_FIELDS(CommentsReply, platform::json::required("sheets", &R::sheets));
NORVA_REPLY_FIELDS(PivotInfoReply, platform::json::required("info", &R::info));
NORVA_REPLY_FIELDS(PivotAtQueryReply, platform::json::required("pivot", &R::pivot));
NORVA_REPLY_FIELDS(PivotItemsReply, platform::json::required("items", &R::items));
NORVA_REPLY_FIELDS(PivotTablesReply, platform::json::required("tables", &R::tables));
NORVA_REPLY_FIELDS(PivotRecommendationsReply, platform::json::required("items", &R::items));
NORVA_REPLY_FIELDS(GoalSeekQueryReply, platform::json::required("result", &R::result));
NORVA_REPLY_FIELDS(DecodedReply, platform::json::required("decoded", &R::decoded));
NORVA_REPLY_FIELDS(PreviewReply, platform::json::required("rows", &R::rows));
NORVA_REPLY_FIELDS(PicturesReply, platform::json::required("pictures", &R::pictures));
NORVA_REPLY_FIELDS(RegionReply, platform::json::required("region", &R::region));
NORVA_REPLY_FIELDS(RangeChecksReply, platform::json::required("spilled", &R::spilled), platform::json::required("arrayPart", &R::array_part), platform::json::required("merged", &R::merged), platform::json::required("mergeSplit", &R::merge_split));
NORVA_REPLY_FIELDS(RunEndReply, platform::json::required("row", &R::row));
NORVA_REPLY_FIELDS(CellTextReply, platform::json::required("input", &R::input), platform::json::required("display", &R::display));
NORVA_REPLY_FIELDS(RangeTextReply, platform::json::required("text", &R::text));
NORVA_REPLY_FIELDS(MergeLossReply, platform::json::required("whole", &R::whole), platform::json::required("row", &R::row));
NORVA_REPLY_FIELDS(LineRecordsReply, platform::json::required("cols", &R::cols), platform::json::required("rows", &R::rows), platform::json::required("format", &R::format), platform::json::required("filled", &R::filled));
NORVA_REPLY_FIELDS(FormattedValuesReply, platform::json::required("texts", &R::texts));
NORVA_REPLY_FIELDS(SheetRulesReply, platform::json::required("rules", &R::rules), platform::json::required("validations", &R::validations));
#undef NORVA_REPLY_FIELDS

// The 48 reply kinds, each written as {"type": kType, then its `kReplyFields` in order}.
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
    responses::PivotRecommendationsReply, responses::GoalSeekQueryReply, responses::DecodedReply,
    responses::PreviewReply, responses::PicturesReply, responses::SheetRulesReply,
    responses::PivotTablesReply, responses::RegionReply, responses::RangeChecksReply, responses::RunEndReply,
    responses::CellTextReply, responses::RangeTextReply, responses::MergeLossReply,
    responses::LineRecordsReply, responses::FormattedValuesReply>;

// The reply record each request kind answers with; a handler that answers another does not
// compile.
template <RequestKind K>
struct ReplyTo;
#define NORVA_REPLY(Kind, Reply)          \
  template <>                             \
  struct ReplyTo<RequestKind::Kind> {     \
    using type = responses::Reply;        \
  }
NORVA_REPLY(apply, PatchReply);
NORVA_REPLY(undo, PatchReply);
NORVA_REPLY(redo, PatchReply);
NORVA_REPLY(snapshot, SnapshotReply);
NORVA_REPLY(info, InfoReply);
NORVA_REPLY(newDocument, InfoReply);
NORVA_REPLY(loadSnapshotJson, InfoReply);
NORVA_REPLY(saveSnapshotJson, SnapshotJsonReply);
NORVA_REPLY(openXlsx, OpenedReply);
NORVA_REPLY(saveXlsx, SavedReply);
NORVA_REPLY(markSaved, DocumentStateReply);
NORVA_REPLY(recoverySnapshot, RecoverySnapshotReply);
NORVA_REPLY(restoreRecovery, InfoReply);
NORVA_REPLY(documentState, DocumentStateReply);
NORVA_REPLY(findCells, FoundReply);
NORVA_REPLY(formatPreview, FormattedReply);
NORVA_REPLY(usedRange, UsedRangeReply);
NORVA_REPLY(filterValues, FilterValuesReply);
NORVA_REPLY(validateInput, ValidationReply);
NORVA_REPLY(listValues, ListValuesReply);
NORVA_REPLY(invalidCells, InvalidCellsReply);
NORVA_REPLY(lineColors, LineColorsReply);
NORVA_REPLY(sheetRules, SheetRulesReply);
NORVA_REPLY(sheetCharts, ChartsReply);
NORVA_REPLY(sheetSparklines, SparklinesReply);
NORVA_REPLY(chartData, ChartDataReply);
NORVA_REPLY(previewChartData, ChartDataReply);
NORVA_REPLY(recommendedChart, RecommendedChartReply);
NORVA_REPLY(names, NamesReply);
NORVA_REPLY(nameAt, NameAtReply);
NORVA_REPLY(precedents, TraceReply);
NORVA_REPLY(dependents, TraceReply);
NORVA_REPLY(errorChecks, ErrorChecksReply);
NORVA_REPLY(evaluateFormula, EvaluationReply);
NORVA_REPLY(watchCells, WatchReply);
NORVA_REPLY(cellAnnotations, AnnotationsReply);
NORVA_REPLY(allComments, CommentsReply);
NORVA_REPLY(pivotInfo, PivotInfoReply);
NORVA_REPLY(pivotAt, PivotAtQueryReply);
NORVA_REPLY(pivotItems, PivotItemsReply);
NORVA_REPLY(pivotTables, PivotTablesReply);
NORVA_REPLY(recommendPivots, PivotRecommendationsReply);
NORVA_REPLY(tableFilterValues, FilterValuesReply);
NORVA_REPLY(goalSeek, GoalSeekQueryReply);
NORVA_REPLY(decodeText, DecodedReply);
NORVA_REPLY(splitPreview, PreviewReply);
NORVA_REPLY(openText, OpenedReply);
NORVA_REPLY(saveCsv, SavedReply);
NORVA_REPLY(sheetPictures, PicturesReply);
NORVA_REPLY(goToSpecial, AreasReply);
NORVA_REPLY(fillPreview, FillPreviewReply);
NORVA_REPLY(currentRegion, RegionReply);
NORVA_REPLY(rangeChecks, RangeChecksReply);
NORVA_REPLY(runEnd, RunEndReply);
NORVA_REPLY(cellText, CellTextReply);
NORVA_REPLY(readRange, SnapshotReply);
NORVA_REPLY(rangeText, RangeTextReply);
NORVA_REPLY(mergeLoss, MergeLossReply);
NORVA_REPLY(lineRecords, LineRecordsReply);
NORVA_REPLY(formatValues, FormattedValuesReply);
#undef NORVA_REPLY

template <RequestKind K>
using ReplyOf = typename ReplyTo<K>::type;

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
