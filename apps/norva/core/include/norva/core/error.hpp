#pragma once
// The failure reply: a fixed code and an English message. Model and engine errors keep their
// own messages and are looked up level by level, so the innermost error decides the code.

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/model_sheet/error.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

// The reply codes are the error catalogue's.
using model::engine_error_code;
using model::error_code_name;
using model::ErrorCode;

struct ErrorReply {
  ErrorCode code = ErrorCode::internal;
  std::string message;
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

// A model error under its code and message (a wrapped engine error under the engine's).
ErrorReply model_error_reply(const model::ModelError& error);

// {"code":…,"message":…}, code first.
void serialize_error_reply(const ErrorReply& reply, platform::json::Writer& writer);

// The whole failure text {"err":{"code":…,"message":…}}.
std::string error_reply_text(const ErrorReply& reply);

// The reply that stands in when a reply cannot be written: put together from a fixed template,
// not by the writer, so it cannot fail itself.
std::string internal_error_text(std::string_view description) noexcept;

}  // namespace norva::core
