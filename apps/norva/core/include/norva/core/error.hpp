#pragma once
// The failure reply: a fixed code and an English message. Model and engine errors keep their
// own messages and are looked up level by level, so the innermost error decides the code.

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/model_sheet/error.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

enum class ErrorCode : std::uint8_t {
  unknown_sheet,
  invalid_range,
  range_too_large,
  invalid_file,
  internal,
  no_names,
  goal_seek,
  unknown_style,
  invalid_dimension,
  last_visible_sheet,
  invalid_merge,
  merge_overlap,
  invalid_view,
  invalid_snapshot,
  cannot_sort_merged,
  no_auto_filter,
  invalid_rule,
  unknown_rule,
  invalid_chart,
  unknown_chart,
  invalid_annotation,
  pivot_cell,
  unknown_pivot,
  invalid_pivot,
  pivot_overlap,
  invalid_table,
  unknown_table,
  invalid_slicer,
  shift_merged,
  shift_table,
  sheet_protected,
  workbook_protected,
  wrong_password,
  spill_part,
  invalid_formula,
  duplicate_sheet,
  invalid_coord,
  last_sheet,
  invalid_sheet_index,
  invalid_name,
  duplicate_name,
  unknown_name,
  bad_request,
};
inline constexpr std::size_t kErrorCodeCount = 43;

// The code as the reply writes it ("unknown_sheet", ...).
std::string_view error_code_name(ErrorCode code);

struct ErrorReply {
  ErrorCode code = ErrorCode::internal;
  std::string message;
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

// Level three: the engine's error under its own code and message.
ErrorCode engine_error_code(const formula::EngineError& error);
// Level two: a model error, deferring to level three for a wrapped engine error.
ErrorCode model_error_code(const model::ModelError& error);
ErrorReply model_error_reply(const model::ModelError& error);

// {"code":…,"message":…}, code first.
void serialize_error_reply(const ErrorReply& reply, platform::json::Writer& writer);

// The whole failure text {"err":{"code":…,"message":…}}.
std::string error_reply_text(const ErrorReply& reply);

// The reply that stands in when a reply cannot be written: put together from a fixed template,
// not by the writer, so it cannot fail itself.
std::string internal_error_text(std::string_view description) noexcept;

}  // namespace norva::core
