// Any text read as a cell style list and as table styles: reading never fails badly, both paths
// agree, and whatever reads writes back to a text that reads as the same records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "norva/model_sheet/style_json.hpp"
#include "norva/model_sheet/table_styles_json.hpp"

namespace {

namespace json = norva::platform::json;
using namespace norva::model;

template <class T, class Write>
void check(std::string_view text,
           json::Result<T> (*read)(const json::Value&, const json::ReadPath&), Write write) {
  auto on_text = json::read_text_path(text, read);
  auto buffered = json::read_text(
      text, [&](const json::Value& v) { return read(v, json::ReadPath::buffered()); },
      {.positions = json::Positions::syntax});
  // The paths differ only in how they word a few faults and in what the buffered one also takes.
  if (on_text && (!buffered || !(*buffered == *on_text))) std::abort();
  if (!on_text) return;
  std::string out;
  json::Writer writer(out);
  write(writer, *on_text);
  auto again = json::read_text_path(out, read);
  if (!again || !(*again == *on_text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, read_cell_style_list, [](json::Writer& out, const std::vector<CellStyle>& styles) {
    out.begin_array();
    for (const CellStyle& style : styles)
      write_cell_style_json(out, style);
    out.end_array();
  });
  check(text, read_table_styles, write_table_styles_json);
  return 0;
}
