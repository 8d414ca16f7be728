#include "norva/core/error.hpp"

#include <array>

namespace norva::core {

namespace {

constexpr std::array<std::string_view, kErrorCodeCount> kCodeNames{
    "unknown_sheet",      "invalid_range",      "range_too_large",     "invalid_file",
    "internal",           "no_names",           "goal_seek",           "unknown_style",
    "invalid_dimension",  "last_visible_sheet", "invalid_merge",       "merge_overlap",
    "invalid_view",       "invalid_snapshot",   "cannot_sort_merged",  "no_auto_filter",
    "invalid_rule",       "unknown_rule",       "invalid_chart",       "unknown_chart",
    "invalid_annotation", "pivot_cell",         "unknown_pivot",       "invalid_pivot",
    "pivot_overlap",      "invalid_table",      "unknown_table",       "invalid_slicer",
    "shift_merged",       "shift_table",        "sheet_protected",     "workbook_protected",
    "wrong_password",     "spill_part",         "invalid_formula",     "duplicate_sheet",
    "invalid_coord",      "last_sheet",         "invalid_sheet_index", "invalid_name",
    "duplicate_name",     "unknown_name",       "bad_request",
};

// By ModelErrorKind; the wrapped engine error (kind 0) is looked up one level down.
constexpr std::array<ErrorCode, model::model_error_kind_count> kModelCodes{
    ErrorCode::internal,           ErrorCode::unknown_sheet,      ErrorCode::invalid_range,
    ErrorCode::range_too_large,    ErrorCode::unknown_style,      ErrorCode::invalid_dimension,
    ErrorCode::last_visible_sheet, ErrorCode::invalid_merge,      ErrorCode::merge_overlap,
    ErrorCode::invalid_view,       ErrorCode::invalid_snapshot,   ErrorCode::cannot_sort_merged,
    ErrorCode::no_auto_filter,     ErrorCode::invalid_rule,       ErrorCode::unknown_rule,
    ErrorCode::invalid_chart,      ErrorCode::unknown_chart,      ErrorCode::invalid_annotation,
    ErrorCode::pivot_cell,         ErrorCode::unknown_pivot,      ErrorCode::invalid_pivot,
    ErrorCode::pivot_overlap,      ErrorCode::invalid_table,      ErrorCode::unknown_table,
    ErrorCode::invalid_slicer,     ErrorCode::shift_merged,       ErrorCode::shift_table,
    ErrorCode::sheet_protected,    ErrorCode::workbook_protected, ErrorCode::wrong_password,
    ErrorCode::spill_part,
};

}  // namespace

std::string_view error_code_name(ErrorCode code) {
  return kCodeNames[static_cast<std::size_t>(code)];
}

ErrorCode engine_error_code(const formula::EngineError& error) {
  using Kind = formula::EngineError::Kind;
  switch (error.kind) {
    case Kind::InvalidFormula:
      return ErrorCode::invalid_formula;
    case Kind::SheetNameExists:
      return ErrorCode::duplicate_sheet;
    case Kind::UnknownSheet:
      return ErrorCode::unknown_sheet;
    case Kind::CellOutOfRange:
      return ErrorCode::invalid_coord;
    case Kind::LastSheet:
      return ErrorCode::last_sheet;
    case Kind::SheetPositionOutOfRange:
      return ErrorCode::invalid_sheet_index;
    case Kind::InvalidName:
    case Kind::EmptySheetName:
      return ErrorCode::invalid_name;
    case Kind::NameExists:
      return ErrorCode::duplicate_name;
    case Kind::UnknownName:
      return ErrorCode::unknown_name;
  }
  return ErrorCode::internal;
}

ErrorCode model_error_code(const model::ModelError& error) {
  if (const formula::EngineError* engine = error.engine_error()) return engine_error_code(*engine);
  return kModelCodes[static_cast<std::size_t>(error.kind())];
}

ErrorReply model_error_reply(const model::ModelError& error) {
  return {model_error_code(error), error.message()};
}

void serialize_error_reply(const ErrorReply& reply, platform::json::Writer& writer) {
  writer.begin_object();
  writer.member("code", error_code_name(reply.code));
  writer.member("message", reply.message);
  writer.end_object();
}

std::string error_reply_text(const ErrorReply& reply) {
  std::string out;
  platform::json::Writer writer(out);
  writer.begin_object();
  writer.key("err");
  serialize_error_reply(reply, writer);
  writer.end_object();
  return out;
}

std::string internal_error_text(std::string_view description) noexcept {
  static constexpr std::string_view kHead = R"({"err":{"code":"internal","message":)";
  static constexpr std::string_view kTail = "}}";
  try {
    std::string out(kHead);
    platform::json::append_string(out, description);
    out.append(kTail);
    return out;
  } catch (...) {
    try {
      return std::string(kHead).append(R"("")").append(kTail);
    } catch (...) {
      return {};
    }
  }
}

}  // namespace norva::core
