// Any text either fails to parse or parses to a tree whose printed text reads back as the same
// tree; printing in R1C1 form must not fail either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva::formula;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_formula(text);
  if (!parsed) {
    if (parsed.error().position > text.size()) std::abort();
    return 0;
  }
  const auto printed = formula_to_text(*parsed);
  const auto again = parse_formula(printed);
  if (!again || !(*again == *parsed)) std::abort();
  formula_to_r1c1_text(*parsed, 5, 5);
  return 0;
}
