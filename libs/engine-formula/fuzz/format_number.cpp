// Arbitrary code text and a number taken from the input bytes must never crash or hang the
// compiler or the renderers, nor the typed-input reader given the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "norva/engine_formula/entry.hpp"
#include "norva/engine_formula/numfmt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double x = 0;
  if (size >= sizeof x) {
    std::memcpy(&x, data, sizeof x);
    data += sizeof x;
    size -= sizeof x;
  }
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  using namespace norva::formula;
  (void)format_number(x, code);
  (void)format_number(static_cast<double>(static_cast<std::int32_t>(size)) / 7, code);
  (void)format_text("text", code);
  (void)is_date_format(code);
  (void)GeneralNumber(x).fit(size % 12);
  (void)parse_typed_input(code, 2024);
  return 0;
}
