// Any text as the page might send it, carried out against a document holding a few values, a
// formula and a styled cell: the dispatcher answers with one JSON object whose only key is "ok"
// or "err", and a failure carries exactly "code" and "message".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/json.hpp"

namespace {

constexpr std::string_view kSeed[] = {
    R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"21"}})",
    R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"x"}})",
    R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"=A1*2"}})",
    R"({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":2,"c0":0,"r1":3,"c1":1,"patch":{"bold":true}}})",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = norva::platform::json;
  using namespace norva::core;
  Document doc;
  for (std::string_view request : kSeed) {
    if (!write_reply_json(doc, request).starts_with(R"({"ok")")) std::abort();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string reply = write_reply_json(doc, text);
  auto parsed = json::parse(reply);
  if (!parsed) std::abort();
  const json::Value& root = parsed->root();
  if (root.kind() != json::Kind::object || root.members().size() != 1) std::abort();
  const std::string_view key = root.members()[0].key;
  if (key == "err") {
    const json::Value* err = root.find("err");
    if (err->members().size() != 2 || err->members()[0].key != "code" ||
        err->members()[1].key != "message") {
      std::abort();
    }
  } else if (key != "ok") {
    std::abort();
  }
  return 0;
}
