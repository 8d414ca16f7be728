// Any text read as a chart on both roads: reading never fails badly, and a chart that reads writes
// back to a text that reads back as the same chart (its data labels that show nothing aside).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "norva/core_model/chart_json.hpp"

namespace {

namespace coremodel = norva::coremodel;
namespace json = norva::platform::json;

void check_round_trip(coremodel::Chart chart) {
  if (!chart.data_labels.shows_something()) chart.data_labels = {};
  std::string text;
  json::Writer writer(text);
  writer.value(chart);
  auto back = coremodel::read_chart_json(text);
  if (!back || !(*back == chart)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(size == 0 ? "" : reinterpret_cast<const char*>(data), size);
  auto from_text = coremodel::read_chart_json(text);
  if (from_text) {
    check_round_trip(*from_text);
  } else if (from_text.error().message.empty()) {
    std::abort();
  }
  auto document = json::parse(text);
  if (!document) return 0;
  auto buffered = coremodel::read_chart(document->root(), json::ReadPath::buffered());
  if (buffered) {
    check_round_trip(*buffered);
  } else if (buffered.error().message.empty()) {
    std::abort();
  }
  // What the snapshot road takes, the payload road takes the same.
  if (from_text && (!buffered || !(*buffered == *from_text))) std::abort();
  return 0;
}
