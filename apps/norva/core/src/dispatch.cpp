#include "norva/core/dispatch.hpp"

#include <exception>
#include <optional>

#include "norva/core/document_requests.hpp"
#include "norva/core/page_types.hpp"
#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using json::Writer;

// Room for a short reply before the buffer grows.
constexpr std::size_t kReplyBufferStart = 128;
// Room for one cell record of a snapshot text in a reply, escapes included: a little more than
// the record of a number or a short formula takes.
constexpr std::size_t kCellTextBytes = 64;

}  // namespace

namespace {

std::string written_outcome(const Outcome& outcome) {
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
}

// The answer to a made step whose own patch could not be written: its envelope with a patch
// that has the page fetch everything again. A fault here leaves the internal failure.
std::optional<std::string> refetch_answer(const Outcome& outcome) noexcept {
  const auto* made = outcome ? std::get_if<responses::PatchReply>(&*outcome) : nullptr;
  if (made == nullptr || made->workbook == nullptr) return std::nullopt;
  try {
    const ApplyReply& envelope = made->envelope;
    return written_outcome(Outcome(
        std::in_place, std::in_place_type<responses::PatchReply>,
        responses::PatchReply{ApplyReply{envelope.revision, refetch_patch(*made->workbook),
                                         envelope.can_undo, envelope.can_redo, envelope.dirty},
                              nullptr}));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string write_outcome_json(const Outcome& outcome) noexcept {
  try {
    return written_outcome(outcome);
  } catch (const std::exception& fault) {
    if (auto answer = refetch_answer(outcome)) return std::move(*answer);
    return internal_error_text(fault.what());
  } catch (...) {
    if (auto answer = refetch_answer(outcome)) return std::move(*answer);
    return internal_error_text("the reply could not be written");
  }
}

std::vector<KindShape> reply_shapes() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    std::vector<KindShape> shapes;
    shapes.reserve(sizeof...(I));
    (
        [&shapes] {
          using Reply = std::variant_alternative_t<I, Response>;
          KindShape& kind = shapes.emplace_back(KindShape{Reply::kType, {}});
          json::describe(ReplyFields<Reply>::value, json::Side::written, kind.shape);
        }(),
        ...);
    return shapes;
  }(std::make_index_sequence<std::variant_size_v<Response>>{});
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

void SnapshotTextWriter::operator()(Writer& writer, const model::Workbook* workbook) const {
  // A reply made without a document (value-initialised) carries the snapshot of nothing.
  if (workbook == nullptr) {
    writer.embedded([](Writer& inner) { inner.value(model::WorkbookSnapshot{}); });
    return;
  }
  // Room for the cell records up front, so that a large reply is not copied as it grows; what is
  // reserved and never written is never touched.
  std::size_t cells = 0;
  for (const auto& [sheet, name] : workbook->sheet_ids_in_order())
    cells += model::snapshot_cell_bound(*workbook, sheet);
  writer.reserve(cells * kCellTextBytes);
  writer.embedded([&](Writer& inner) {
    model::write_workbook_snapshot(inner, *workbook, platform::shared_worker_pool(),
                                   model::kSnapshotBlockRows, texts);
  });
}

void Base64TextWriter::operator()(Writer& writer, const platform::Bytes& bytes) const {
  writer.unescaped(platform::base64_encoded_size(bytes.size()), [&](char* out) {
    platform::base64_encode_to(bytes, out, &platform::shared_worker_pool());
  });
}

ErrorReply bad_request(const json::Error& fault) {
  return {ErrorCode::bad_request, fault.text()};
}

ErrorReply invalid_snapshot(const json::Error& fault) {
  return {ErrorCode::invalid_snapshot, fault.text()};
}

std::expected<platform::Bytes, ErrorReply> decode_base64_field(std::string_view text) {
  auto bytes = platform::base64_decode(text, &platform::shared_worker_pool());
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
        core::ReplyFields<std::decay_t<decltype(reply)>>::value.write_fields(writer, reply);
        writer.end_object();
      },
      response);
}

}  // namespace norva::platform::json
