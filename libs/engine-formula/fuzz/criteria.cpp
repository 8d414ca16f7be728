// Any text parses as a criterion and is tested against the values a cell can hold; a text with
// every character escaped by "~" matches itself as a wildcard pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "norva/engine_formula/functions/criteria.hpp"

using namespace norva::formula;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto criterion = parse_criterion(Value(std::string(text)));
  if (!criterion) std::abort();
  for (const Value& cell : {Value(), Value(std::string(text)), Value(3.5), Value::boolean(true),
                            Value(ErrorKind::NA), Value(std::string())}) {
    (void)criterion->matches(cell);
  }
  std::string escaped;
  for (char c : text) {
    escaped.push_back('~');
    escaped.push_back(c);
  }
  // Escaping splits a multi-byte character, so only ASCII text is expected to match itself.
  bool ascii = true;
  for (char c : text)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && !text_matches_wildcard(escaped, text)) std::abort();
  const std::size_t split = text.find('\n');
  if (split != std::string_view::npos)
    (void)text_matches_wildcard(text.substr(0, split), text.substr(split + 1));
  return 0;
}
