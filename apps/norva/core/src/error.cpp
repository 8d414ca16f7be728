/*
 * Turns model errors into a code and a message and writes them as a JSON object, alone or under an
 * `err` key, with a separate path that builds the wrapped form for internal failures and lets no
 * exception out.
 */
#include "norva/core/error.hpp"

namespace norva::core {

ErrorReply model_error_reply(const model::ModelError& error) {
  return {error.error_code(), error.message()};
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
    // The retry leaves the description out and sends an empty message; if even that throws, the
    // caller gets an empty string.
    try {
      return std::string(kHead).append(R"("")").append(kTail);
    } catch (...) {
      return {};
    }
  }
}

}  // namespace norva::core
