#include "norva/core/dispatch.hpp"

#include <exception>

#include "norva/core_model/chart_json.hpp"
#include "norva/platform/base64.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using json::required;
using json::Struct;
using json::Writer;
using namespace responses;

// Room for a short reply before the buffer grows.
constexpr std::size_t kReplyBufferStart = 128;

void write_members(Writer& writer, const PatchReply& reply) {
  writer.member("envelope", reply.envelope);
}

void write_members(Writer& writer, const SnapshotReply& reply) {
  writer.member("snapshot", reply.snapshot);
}

void write_members(Writer& writer, const InfoReply& reply) {
  writer.member("info", reply.info);
  if (!reply.warnings.empty()) writer.member("warnings", reply.warnings);
}

void write_members(Writer& writer, const SnapshotJsonReply& reply) {
  writer.member("json", reply.json);
}

void write_members(Writer& writer, const OpenedReply& reply) {
  writer.member("info", reply.info);
  writer.member("warnings", reply.warnings);
  writer.member("envelope", reply.envelope);
}

void write_members(Writer& writer, const SavedReply& reply) {
  writer.member("bytesBase64", reply.bytes_base64);
  writer.member("suggestedName", reply.suggested_name);
}

void write_members(Writer& writer, const RecoverySnapshotReply& reply) {
  writer.member("json", reply.json);
  writer.member("revision", reply.revision);
  writer.member("dirty", reply.dirty);
  writer.member("name", reply.name);
}

void write_members(Writer& writer, const DocumentStateReply& reply) {
  writer.member("dirty", reply.dirty);
  writer.member("revision", reply.revision);
  writer.member("name", reply.name);
}

void write_members(Writer& writer, const FoundReply& reply) {
  writer.member("cells", reply.cells);
}

void write_members(Writer& writer, const FormattedReply& reply) {
  writer.member("text", reply.text);
  if (reply.color) writer.member("color", color_text(*reply.color));
}

void write_members(Writer& writer, const AreasReply& reply) {
  writer.member("areas", reply.areas);
}

void write_members(Writer& writer, const FillPreviewReply& reply) {
  writer.member("text", reply.text);
}

void write_members(Writer& writer, const NamesReply& reply) {
  writer.member("names", reply.names);
}

void write_members(Writer& writer, const NameAtReply& reply) {
  writer.member("name", reply.name);
}

void write_members(Writer& writer, const ErrorChecksReply& reply) {
  writer.member("issues", reply.issues);
}

void write_members(Writer& writer, const EvaluationReply& reply) {
  writer.member("evaluation", reply.evaluation);
}

void write_members(Writer& writer, const WatchReply& reply) {
  writer.member("items", reply.items);
}

void write_members(Writer& writer, const TraceReply& reply) {
  writer.member("refs", reply.refs);
}

void write_members(Writer& writer, const UsedRangeReply& reply) {
  writer.member("last", reply.last);
}

void write_members(Writer& writer, const FilterValuesReply& reply) {
  writer.member("values", reply.values);
}

void write_members(Writer& writer, const ValidationReply& reply) {
  writer.member("result", reply.result);
}

void write_members(Writer& writer, const ListValuesReply& reply) {
  writer.member("values", reply.values);
}

void write_members(Writer& writer, const InvalidCellsReply& reply) {
  writer.member("cells", reply.cells);
}

void write_members(Writer& writer, const LineColorsReply& reply) {
  writer.member("colors", reply.colors);
}

void write_members(Writer& writer, const ChartsReply& reply) {
  writer.member("charts", reply.charts);
}

void write_members(Writer& writer, const SparklinesReply& reply) {
  writer.member("groups", reply.groups);
}

constexpr Struct kChartDataReply{"struct ChartDataReply", required("data", &ChartDataReply::data),
                                 required("extras", &ChartDataReply::extras).unless_empty()};

void write_members(Writer& writer, const ChartDataReply& reply) {
  kChartDataReply.write_fields(writer, reply);
}

void write_members(Writer& writer, const RecommendedChartReply& reply) {
  writer.member("chart", reply.chart);
}

void write_members(Writer& writer, const AnnotationsReply& reply) {
  writer.member("annotations", reply.annotations);
}

void write_members(Writer& writer, const CommentsReply& reply) {
  writer.member("sheets", reply.sheets);
}

void write_members(Writer& writer, const PivotInfoReply& reply) {
  writer.member("info", reply.info);
}

void write_members(Writer& writer, const PivotAtQueryReply& reply) {
  writer.member("pivot", reply.pivot);
}

void write_members(Writer& writer, const PivotItemsReply& reply) {
  writer.member("items", reply.items);
}

void write_members(Writer& writer, const PivotTablesReply& reply) {
  writer.member("tables", reply.tables);
}

void write_members(Writer& writer, const PivotRecommendationsReply& reply) {
  writer.member("items", reply.items);
}

void write_members(Writer& writer, const GoalSeekQueryReply& reply) {
  writer.member("result", reply.result);
}

void write_members(Writer& writer, const DecodedReply& reply) {
  writer.member("decoded", reply.decoded);
}

void write_members(Writer& writer, const PreviewReply& reply) {
  writer.member("rows", reply.rows);
}

// Media of every supported type, "image/svg+xml" included, goes out as data: the page shows a
// picture only through an <img> with a data URL, never inline.
void write_members(Writer& writer, const PicturesReply& reply) {
  writer.member("pictures", reply.pictures);
}

void write_members(Writer& writer, const SheetRulesReply& reply) {
  writer.member("rules", reply.rules);
  writer.member("validations", reply.validations);
}

}  // namespace

std::string write_outcome_json(const Outcome& outcome) noexcept {
  try {
    std::string out;
    out.reserve(kReplyBufferStart);
    Writer writer(out);
    writer.begin_object();
    if (outcome) {
      writer.member("ok", *outcome);
    } else {
      writer.key("err");
      serialize_error_reply(outcome.error(), writer);
    }
    writer.end_object();
    return out;
  } catch (const std::exception& fault) {
    return internal_error_text(fault.what());
  } catch (...) {
    return internal_error_text("the reply could not be written");
  }
}

std::string write_reply_json(std::string_view request_text, const Dispatch& dispatch) noexcept {
  try {
    auto request = request_from_json(request_text);
    if (!request) return write_outcome_json(std::unexpected(bad_request(request.error())));
    return write_outcome_json(dispatch(std::move(*request)));
  } catch (const std::exception& fault) {
    return internal_error_text(fault.what());
  } catch (...) {
    return internal_error_text("the request could not be carried out");
  }
}

ErrorReply bad_request(const json::Error& fault) {
  return {ErrorCode::bad_request, fault.text()};
}

ErrorReply invalid_snapshot(const json::Error& fault) {
  return {ErrorCode::invalid_snapshot, fault.text()};
}

std::expected<platform::Bytes, ErrorReply> decode_base64_field(std::string_view text) {
  auto bytes = platform::base64_decode(text);
  if (!bytes) {
    return std::unexpected(
        ErrorReply{ErrorCode::bad_request, "invalid base64: " + bytes.error().message()});
  }
  return std::move(*bytes);
}

std::string_view file_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string suggested_csv_name(const std::optional<std::string>& document_name) {
  return std::string(document_name ? file_stem(*document_name) : "Untitled") + ".csv";
}

std::vector<ErrorRule> effective_error_rules(const std::optional<std::vector<ErrorRule>>& rules) {
  if (rules) return *rules;
  return {ErrorRule::errorValue, ErrorRule::inconsistentFormula, ErrorRule::numberAsText,
          ErrorRule::unlockedFormula};
}

GoToTypes effective_go_to_types(const std::optional<GoToTypes>& types) {
  return types.value_or(GoToTypes{true, true, true, true});
}

}  // namespace norva::core

namespace norva::platform::json {

void Write<core::Response>::write(Writer& writer, const core::Response& response) {
  std::visit(
      [&writer](const auto& reply) {
        writer.begin_object();
        writer.member("type", reply.kType);
        core::write_members(writer, reply);
        writer.end_object();
      },
      response);
}

}  // namespace norva::platform::json
