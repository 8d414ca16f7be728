// Any text as the page might send it: the request reader reads it or fails with a described fault,
// the same text reads the same way twice, and the failure reply made of a fault is one valid JSON
// object holding exactly "code" and "message".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/core/error.hpp"
#include "norva/core/request.hpp"
#include "norva/platform/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = norva::platform::json;
  using namespace norva::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = request_from_json(text);
  if (request != request_from_json(text)) std::abort();
  if (request) return 0;
  if (request.error().message.empty()) std::abort();
  const std::string reply = error_reply_text({ErrorCode::bad_request, request.error().text()});
  auto parsed = json::parse(reply);
  if (!parsed) std::abort();
  const json::Value* err = parsed->root().find("err");
  if (err == nullptr || err->members().size() != 2 || err->members()[0].key != "code" ||
      err->members()[1].key != "message") {
    std::abort();
  }
  return 0;
}
