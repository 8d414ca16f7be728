// Any bytes read as a chart part either fail with an error or give a chart whose written part
// reads back as a chart part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "norva/fmt_ooxml/chart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva;
  ooxml::ChartCacheBudget budget;
  auto read = ooxml::read_chart_part(std::string(reinterpret_cast<const char*>(data), size), "chart", &budget);
  if (!read) return 0;
  const std::string part = ooxml::write_chart_part(read->chart, {}, {}, read->picture_fills);
  if (!ooxml::read_chart_part(part, "written")) std::abort();
  return 0;
}
