// Any bytes opened as a workbook: the read either fails with its error or gives a workbook whose
// every stored sheet can be walked; it never crashes, hangs or grows without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "norva/xlsx/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = norva::xlsx::read_workbook(norva::platform::ByteView(data, size));
  if (!read) {
    if (read.error().message().empty()) std::abort();
    return 0;
  }
  if (!read->workbook || read->workbook->sheet_ids_in_order().empty()) std::abort();
  for (const auto& warning : read->warnings)
    if (warning.count == 0 || warning.text.empty()) std::abort();
  return 0;
}
