// Any kept text of an unsupported chart gives a chart part that parses with a chartSpace root:
// the text is kept only when it can stand as the part, else the chart is written anew.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "norva/fmt_ooxml/chart.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva;
  coremodel::Chart chart;
  chart.kind = coremodel::UnsupportedChart{"x", std::string(reinterpret_cast<const char*>(data), size)};
  const ooxml::PictureFillRef fills[] = {{false, "rId1"}};
  const std::string part = ooxml::write_chart_part(chart, {}, {}, fills);
  auto tree = ooxml::parse_xml_tree(part, "chart");
  if (!tree || tree->name != "chartSpace") std::abort();
  return 0;
}
