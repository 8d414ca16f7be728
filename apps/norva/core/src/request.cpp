/*
 * Parses the JSON text of a request into the Request variant, and lists the shape of each kind of
 * request. request_from_json passes the parsed value to read_request, which finds the kind by its
 * "type" tag and calls the reader at the same index in kReaders. That reader checks the payload of
 * a kind without fields, or reads it through the kind's Fields table. kTags, kExpecting,
 * RequestKind and the alternatives of Request all share one order, so a new kind must take the
 * same position in each.
 */
#include "norva/core/request.hpp"

#include <array>
#include <utility>

#include "norva/core/dispatch.hpp"
#include "norva/core/page_types.hpp"
#include "norva/core_model/chart_json.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using namespace requests;
using json::defaulted;
using json::optional;
using json::required;

// The position of a tag is the number of its RequestKind and the index of its alternative in
// Request. "undo" at position 1, for example, is read by read_kind<1> into alternative 1.
constexpr std::string_view kTags[] = {
    "apply",
    "undo",
    "redo",
    "snapshot",
    "info",
    "newDocument",
    "loadSnapshotJson",
    "saveSnapshotJson",
    "openXlsx",
    "saveXlsx",
    "markSaved",
    "recoverySnapshot",
    "restoreRecovery",
    "documentState",
    "findCells",
    "formatPreview",
    "usedRange",
    "filterValues",
    "validateInput",
    "listValues",
    "invalidCells",
    "lineColors",
    "sheetRules",
    "sheetCharts",
    "sheetSparklines",
    "chartData",
    "previewChartData",
    "recommendedChart",
    "names",
    "nameAt",
    "precedents",
    "dependents",
    "errorChecks",
    "evaluateFormula",
    "watchCells",
    "cellAnnotations",
    "allComments",
    "pivotInfo",
    "pivotAt",
    "pivotItems",
    "recommendPivots",
    "tableFilterValues",
    "goalSeek",
    "decodeText",
    "splitPreview",
    "openText",
    "saveCsv",
    "sheetPictures",
    "goToSpecial",
    "fillPreview",
    "pivotTables",
    "currentRegion",
    "rangeChecks",
    "runEnd",
    "cellText",
    "readRange",
    "rangeText",
    "mergeLoss",
    "lineRecords",
    "formatValues",
};
// Compares the counts only, so a missing tag stops the build, while the order has to be kept by
// hand.
static_assert(std::size(kTags) == kRequestKindCount);

// What a reader says it expected, by the same positions as kTags. Two entries in the wrong order
// would still compile but put another kind's name into the descriptions.
constexpr std::string_view kExpecting[] = {
    "struct variant Request::Apply",
    "struct variant Request::Undo",
    "struct variant Request::Redo",
    "struct variant Request::Snapshot",
    "struct variant Request::Info",
    "struct variant Request::NewDocument",
    "struct variant Request::LoadSnapshotJson",
    "struct variant Request::SaveSnapshotJson",
    "struct variant Request::OpenXlsx",
    "struct variant Request::SaveXlsx",
    "struct variant Request::MarkSaved",
    "struct variant Request::RecoverySnapshot",
    "struct variant Request::RestoreRecovery",
    "struct variant Request::DocumentState",
    "struct variant Request::FindCells",
    "struct variant Request::FormatPreview",
    "struct variant Request::UsedRange",
    "struct variant Request::FilterValues",
    "struct variant Request::ValidateInput",
    "struct variant Request::ListValues",
    "struct variant Request::InvalidCells",
    "struct variant Request::LineColors",
    "struct variant Request::SheetRules",
    "struct variant Request::SheetCharts",
    "struct variant Request::SheetSparklines",
    "struct variant Request::ChartData",
    "struct variant Request::PreviewChartData",
    "struct variant Request::RecommendedChart",
    "struct variant Request::Names",
    "struct variant Request::NameAt",
    "struct variant Request::Precedents",
    "struct variant Request::Dependents",
    "struct variant Request::ErrorChecks",
    "struct variant Request::EvaluateFormula",
    "struct variant Request::WatchCells",
    "struct variant Request::CellAnnotations",
    "struct variant Request::AllComments",
    "struct variant Request::PivotInfo",
    "struct variant Request::PivotAt",
    "struct variant Request::PivotItems",
    "struct variant Request::RecommendPivots",
    "struct variant Request::TableFilterValues",
    "struct variant Request::GoalSeek",
    "struct variant Request::DecodeText",
    "struct variant Request::SplitPreview",
    "struct variant Request::OpenText",
    "struct variant Request::SaveCsv",
    "struct variant Request::SheetPictures",
    "struct variant Request::GoToSpecial",
    "struct variant Request::FillPreview",
    "struct variant Request::PivotTables",
    "struct variant Request::CurrentRegion",
    "struct variant Request::RangeChecks",
    "struct variant Request::RunEnd",
    "struct variant Request::CellText",
    "struct variant Request::ReadRange",
    "struct variant Request::RangeText",
    "struct variant Request::MergeLoss",
    "struct variant Request::LineRecords",
    "struct variant Request::FormatValues",
};

// Used twice: request_from_json gives it to the parser as the early tag, and read_request uses it
// to pick the kind. Sharing one table keeps the two in agreement on the key and its values.
constexpr json::TagSet kRequestTags{"type", kTags, "internally tagged enum Request"};

// Serves both directions: error_rule_name looks a name up by the rule's number, and
// Read<core::ErrorRule> reads the rule from its name. The order must follow ErrorRule.
constexpr std::string_view kErrorRules[] = {"errorValue", "inconsistentFormula", "numberAsText",
                                            "emptyCellRefs", "unlockedFormula"};
// Names for reading GoToSpecialKind, in the order of its enumerators.
constexpr std::string_view kGoToSpecialKinds[] = {"notes",
                                                  "constants",
                                                  "formulas",
                                                  "blanks",
                                                  "currentRegion",
                                                  "lastCell",
                                                  "visibleCellsOnly",
                                                  "rowDifferences",
                                                  "columnDifferences",
                                                  "precedents",
                                                  "dependents",
                                                  "conditionalFormats",
                                                  "dataValidation"};

constexpr json::Struct kGoToTypes{"struct GoToTypes", required("numbers", &GoToTypes::numbers),
                                  required("text", &GoToTypes::text),
                                  required("logicals", &GoToTypes::logicals),
                                  required("errors", &GoToTypes::errors)};
constexpr json::Struct kWatchCell{"struct WatchCell", required("sheet", &WatchCell::sheet),
                                  required("row", &WatchCell::row),
                                  required("col", &WatchCell::col)};

// Has to be constexpr, as the Fields tables below are built at compile time. A kind past the end
// of kExpecting would therefore fail to compile there.
constexpr std::string_view expecting(RequestKind kind) {
  return kExpecting[static_cast<std::size_t>(kind)];
}

// The field description of each kind with keys.
template <class T>
struct Fields;

// The primary template has no definition, so a kind that has keys but no Fields stops the build in
// read_kind. This specialization covers each kind made from OnSheet, and only the expected text
// differs among them.
template <RequestKind K>
struct Fields<OnSheet<K>> {
  static constexpr json::Struct value{expecting(K), required("sheet", &OnSheet<K>::sheet)};
};
// The cell's position stands directly in the request, as "row" and "col" beside "sheet".
template <RequestKind K>
struct Fields<AtCell<K>> {
  static constexpr json::Struct value{expecting(K), required("sheet", &AtCell<K>::sheet),
                                      required("row", &AtCell<K>::row),
                                      required("col", &AtCell<K>::col)};
};
// The four corners are read from the request's own object into rect, the same flat form in which
// kRangeSnapshot writes them.
template <RequestKind K>
struct Fields<OverRect<K>> {
  static constexpr json::Struct value{expecting(K),
                                      required("sheet", &OverRect<K>::sheet),
                                      json::within(&OverRect<K>::rect, kRectR0),
                                      json::within(&OverRect<K>::rect, kRectC0),
                                      json::within(&OverRect<K>::rect, kRectR1),
                                      json::within(&OverRect<K>::rect, kRectC1)};
};

// What a request's fields are read with: the document of the request text.
struct RequestText {
  // Not owned. It points at the document given to read_request and is used only during that call.
  json::Document* document;
};

// A snapshot text, a file's base64 or its text carried as a string: the chars the reader kept
// whole are taken over rather than copied.
struct TakenText {
  static constexpr std::string_view kTypeText = "string";
  static constexpr std::string_view kKind = "string";
  json::Result<std::string> operator()(const json::Value& value, const RequestText& text) const {
    // If the document has no whole string to hand over, the ordinary read below decides the
    // result, including the error for a value of the wrong type. The outcome is the same either
    // way; only the copy is spared.
    if (auto taken = text.document->take_string(value)) return std::move(*taken);
    return json::Read<std::string>::read(value);
  }
};

// Defines Fields for one request type, with its fields as the variable arguments. The macro puts
// requests:: before the type itself but not inside the arguments, so a field whose type name also
// exists in core must be written with requests:: by the caller.
#define NORVA_FIELDS(Type, Kind, ...)                                               \
  template <>                                                                       \
  struct Fields<requests::Type> {                                                   \
    static constexpr json::Struct value{expecting(RequestKind::Kind), __VA_ARGS__}; \
  }

NORVA_FIELDS(Apply, apply, required("command", &Apply::command));
// The snapshot text can make up almost the whole request, so it is read with TakenText to avoid
// holding it twice.
NORVA_FIELDS(LoadSnapshotJson, loadSnapshotJson,
             required("json", &LoadSnapshotJson::json, TakenText{}));
// Only the large field needs TakenText; "name" is read in the ordinary way.
NORVA_FIELDS(OpenXlsx, openXlsx, required("bytesBase64", &OpenXlsx::bytes_base64, TakenText{}),
             required("name", &OpenXlsx::name));
NORVA_FIELDS(SaveXlsx, saveXlsx, optional("activeSheet", &SaveXlsx::active_sheet),
             optional("scroll", &SaveXlsx::scroll));
NORVA_FIELDS(MarkSaved, markSaved, optional("name", &MarkSaved::name));
NORVA_FIELDS(RestoreRecovery, restoreRecovery,
             required("json", &RestoreRecovery::json, TakenText{}),
             optional("name", &RestoreRecovery::name));
NORVA_FIELDS(FindCells, findCells, optional("sheet", &FindCells::sheet),
             required("query", &FindCells::query), required("matchCase", &FindCells::match_case),
             required("wholeCell", &FindCells::whole_cell));
NORVA_FIELDS(FormatPreview, formatPreview, required("value", &FormatPreview::value),
             required("code", &FormatPreview::code));
NORVA_FIELDS(FormatValues, formatValues, required("values", &FormatValues::values),
             required("code", &FormatValues::code));
NORVA_FIELDS(FilterValues, filterValues, required("sheet", &FilterValues::sheet),
             required("col", &FilterValues::col));
NORVA_FIELDS(ValidateInput, validateInput, required("sheet", &ValidateInput::sheet),
             required("row", &ValidateInput::row), required("col", &ValidateInput::col),
             required("input", &ValidateInput::input));
// The corners lie flat in the request, as in OverRect, but this kind has two more fields and so
// needs a table of its own. "columns" may be left out and then takes its default.
NORVA_FIELDS(LineColors, lineColors, required("sheet", &requests::LineColors::sheet),
             json::within(&requests::LineColors::rect, kRectR0),
             json::within(&requests::LineColors::rect, kRectC0),
             json::within(&requests::LineColors::rect, kRectR1),
             json::within(&requests::LineColors::rect, kRectC1),
             required("line", &requests::LineColors::line),
             defaulted("columns", &requests::LineColors::columns));
NORVA_FIELDS(ChartData, chartData, required("sheet", &ChartData::sheet),
             required("id", &ChartData::id));
// Fixes the second argument of read_chart, so that the function can serve as a field's reader. It
// takes the value alone, whereas TakenText also needs the request text.
json::Result<coremodel::Chart> read_payload_chart(const json::Value& value) {
  return coremodel::read_chart(value, json::ReadPath::buffered());
}
NORVA_FIELDS(PreviewChartData, previewChartData, required("sheet", &PreviewChartData::sheet),
             required("chart", &PreviewChartData::chart, read_payload_chart));
// Here the rectangle is a value under its own "rect" key and not four flat corners as in OverRect.
NORVA_FIELDS(NameAt, nameAt, required("sheet", &NameAt::sheet), required("rect", &NameAt::rect));
NORVA_FIELDS(ErrorChecks, errorChecks, required("sheet", &ErrorChecks::sheet),
             optional("rules", &ErrorChecks::rules));
NORVA_FIELDS(WatchCells, watchCells, required("cells", &WatchCells::cells));
NORVA_FIELDS(AllComments, allComments, optional("sheet", &AllComments::sheet));
// Written with requests:: because core has a PivotInfo of its own, the reply record, and the bare
// name would be ambiguous under the using directive above.
NORVA_FIELDS(PivotInfo, pivotInfo, required("id", &requests::PivotInfo::id));
NORVA_FIELDS(PivotItems, pivotItems, required("id", &PivotItems::id),
             required("field", &PivotItems::field));
NORVA_FIELDS(RecommendPivots, recommendPivots, required("source", &RecommendPivots::source));
NORVA_FIELDS(TableFilterValues, tableFilterValues, required("id", &TableFilterValues::id),
             required("col", &TableFilterValues::col));
NORVA_FIELDS(GoalSeek, goalSeek, required("sheet", &GoalSeek::sheet),
             required("setRow", &GoalSeek::set_row), required("setCol", &GoalSeek::set_col),
             required("toValue", &GoalSeek::to_value),
             required("changingRow", &GoalSeek::changing_row),
             required("changingCol", &GoalSeek::changing_col));
NORVA_FIELDS(DecodeText, decodeText,
             required("bytesBase64", &DecodeText::bytes_base64, TakenText{}),
             optional("encoding", &DecodeText::encoding));
NORVA_FIELDS(SplitPreview, splitPreview, required("text", &SplitPreview::text),
             required("options", &SplitPreview::options), required("max", &SplitPreview::max));
// "text" is taken over, as it holds a whole file, while splitPreview reads its "text" in the
// ordinary way. "openedFile" may be left out and then has its default value.
NORVA_FIELDS(OpenText, openText, required("text", &OpenText::text, TakenText{}),
             required("name", &OpenText::name), required("options", &OpenText::options),
             defaulted("openedFile", &OpenText::opened_file).unless_default(),
             optional("encoding", &OpenText::encoding));
NORVA_FIELDS(SaveCsv, saveCsv, required("sheet", &SaveCsv::sheet),
             required("options", &SaveCsv::options));
// "types" and "allLevels" may be missing whatever the "kind" is; this table does not tie them to
// particular kinds.
NORVA_FIELDS(GoToSpecial, goToSpecial, required("sheet", &GoToSpecial::sheet),
             required("range", &GoToSpecial::range), required("row", &GoToSpecial::row),
             required("col", &GoToSpecial::col), required("kind", &GoToSpecial::kind),
             optional("types", &GoToSpecial::types),
             optional("allLevels", &GoToSpecial::all_levels));
NORVA_FIELDS(FillPreview, fillPreview, required("sheet", &FillPreview::sheet),
             required("src", &FillPreview::src), required("dst", &FillPreview::dst),
             required("mode", &FillPreview::mode));

#undef NORVA_FIELDS

// Tells apart the kinds without fields, which are instances of Unit. They have no Fields, so
// read_kind and describe_kind must branch on this before naming one.
template <class T>
struct IsUnit : std::false_type {};
template <RequestKind K>
struct IsUnit<Unit<K>> : std::true_type {};

// Reads the payload of the alternative at index I. if constexpr drops the branch not taken, so
// Fields<Kind> is never instantiated for a unit kind, where it would not compile.
template <std::size_t I>
json::Result<Request> read_kind(const json::Payload& payload,
                                [[maybe_unused]] const RequestText& text) {
  using Kind = std::variant_alternative_t<I, Request>;
  if constexpr (IsUnit<Kind>::value) {
    // There is nothing to read for such a kind, but the payload is still checked, and a fault
    // becomes the request's error.
    if (auto fault = unit_payload_fault(payload)) return std::unexpected(std::move(*fault));
    return Request(std::in_place_index<I>);
  } else {
    // An error in a field is moved out and returned unchanged, so no partly filled request reaches
    // the caller.
    auto read = Fields<Kind>::value.read(payload, text);
    if (!read) return std::unexpected(std::move(read.error()));
    // The alternative is chosen by index and not by type, which keeps it tied to the tag's
    // position.
    return Request(std::in_place_index<I>, std::move(*read));
  }
}

// Describes the reading side of the fields. For a unit kind the shape stays as it was passed in.
template <std::size_t I>
void describe_kind(json::Shape& shape) {
  using Kind = std::variant_alternative_t<I, Request>;
  if constexpr (!IsUnit<Kind>::value) json::describe(Fields<Kind>::value, json::Side::read, shape);
}

using KindReader = json::Result<Request> (*)(const json::Payload&, const RequestText&);

// One function pointer for each kind, built at compile time from the indexes 0 up to
// kRequestKindCount. This instantiates read_kind for all of them, so a kind that lacks its Fields
// is found by the build and not at run time.
constexpr auto kReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<KindReader, sizeof...(I)>{&read_kind<I>...};
}
(std::make_index_sequence<kRequestKindCount>{});

// A missing or unknown tag returns its error before any field is looked at. Otherwise the index is
// a position in kTags, and since kReaders has the same length, it is a valid one there too.
json::Result<Request> read_request(const json::Value& value, json::Document& document) {
  auto tagged = json::read_tagged(value, kRequestTags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  return kReaders[tagged->index](tagged->payload, RequestText{&document});
}

}  // namespace

// The inverse of the lookup in read_request: it gives the "type" text for a kind.
std::string_view request_tag(RequestKind kind) {
  return kTags[static_cast<std::size_t>(kind)];
}

// The fold over the comma operator runs left to right, so the shapes come out in the order of
// kTags. emplace_back returns the new element, and describe_kind fills its shape before the next
// one is added, so no reference outlives a growth of the vector.
std::vector<KindShape> request_shapes() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    std::vector<KindShape> shapes;
    shapes.reserve(kRequestKindCount);
    ((describe_kind<I>(
         shapes
             .emplace_back(KindShape{kTags[I], {}, ReplyOf<static_cast<RequestKind>(I)>::kType})
             .shape)),
     ...);
    return shapes;
  }(std::make_index_sequence<kRequestKindCount>{});
}

std::string_view error_rule_name(ErrorRule rule) {
  return kErrorRules[static_cast<std::size_t>(rule)];
}

// The options are static and point at kRequestTags, which has static storage too, so the pointer
// stays valid for every call. Errors from parsing, from the tag and from the fields all come back
// through the same expected result.
std::expected<Request, json::Error> request_from_json(std::string_view text) {
  static constexpr json::ParseOptions kOptions{.early_tag = &kRequestTags,
                                               .positions = json::Positions::syntax};
  return json::read_text(text, read_request, kOptions);
}

}  // namespace norva::core

namespace norva::platform::json {

// These Read specializations let the field tables above read nested values, such as the rules of
// errorChecks and the cells of watchCells. They are defined here because the names and tables they
// use are local to this source file.
Result<core::ErrorRule> Read<core::ErrorRule>::read(const Value& value) {
  return core::read_plain_enum<core::ErrorRule>(value, core::kErrorRules);
}
Result<core::GoToSpecialKind> Read<core::GoToSpecialKind>::read(const Value& value) {
  return core::read_plain_enum<core::GoToSpecialKind>(value, core::kGoToSpecialKinds);
}
Result<core::GoToTypes> Read<core::GoToTypes>::read(const Value& value) {
  return core::kGoToTypes.read(value);
}
Result<core::WatchCell> Read<core::WatchCell>::read(const Value& value) {
  return core::kWatchCell.read(value);
}

}  // namespace norva::platform::json
