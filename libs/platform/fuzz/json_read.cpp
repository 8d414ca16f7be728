// Any text: reading never fails badly, a read value writes back to a text that reads again the
// same, and a sample of tagged records reads or fails with a described fault.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <version>

#include "norva/platform/json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace {

namespace json = norva::platform::json;

struct Range {
  std::uint32_t sheet = 0;
  std::optional<std::string> name;
  std::vector<double> values;
  bool hidden = false;
};
constexpr json::Struct kRange{
    "struct variant Sample::Range", json::required("sheet", &Range::sheet),
    json::optional("name", &Range::name), json::required("values", &Range::values),
    json::defaulted("hidden", &Range::hidden)};
// The order matters: read_sample compares the tag's index with positions in this list, 0 for
// "range" and 2 for "mode".
constexpr std::string_view kKinds[] = {"range", "undo", "mode"};
constexpr json::TagSet kSampleKind{"type", kKinds, "internally tagged enum Sample", true};
constexpr std::string_view kModes[] = {"copy", "series"};

json::Result<int> read_sample(const json::Value& value) {
  auto tagged = json::read_tagged(value, kSampleKind);
  if (!tagged) return std::unexpected(tagged.error());
  if (tagged->index == 0) {
    auto range = kRange.read(tagged->payload);
    if (!range) return std::unexpected(range.error());
    return 0;
  }
  // An "undo" record, index 1, skips this block and succeeds with its payload unread. So does a
  // "mode" record whose payload is an array or has no "mode" member.
  if (tagged->index == 2 && !tagged->payload.is_array) {
    for (const json::Member& member : tagged->payload.members) {
      if (member.key != "mode") continue;
      auto mode = json::read_unit_variant(member.value, kModes);
      if (!mode) return std::unexpected(mode.error());
    }
  }
  return 1;
}

void check_error(const json::Error& error) {
  // The bound on the column catches an unsigned count that wrapped: 0 - 1 in 32 bits is
  // 4294967295, far above 0x7fffffff.
  if (error.message.empty() || (error.has_position() && error.column > 0x7fffffffu)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(size == 0 ? "" : reinterpret_cast<const char*>(data), size);
  auto document = json::parse(text);
  if (document) {
    std::string written = json::to_text(document->root());
    auto again = json::parse(written);
    if (!again) std::abort();
    // With a correctly rounded float reader the round trip is exact.
    if (!(again->root() == document->root()) || json::to_text(again->root()) != written) {
      std::abort();
    }
  } else {
    check_error(document.error());
  }
  // Runs even when the parse above failed, so malformed text also goes through the tagged path. A
  // successful result is ignored: only the errors are checked.
  auto sample = json::read_text(text, read_sample, {.early_tag = &kSampleKind});
  if (!sample) check_error(sample.error());
  return 0;
}
