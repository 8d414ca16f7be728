// Strict decoding accepts only canonical text, so whatever decodes must encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/platform/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = norva::platform::base64_decode(text);
  if (decoded && norva::platform::base64_encode(*decoded) != text) std::abort();
  if (!decoded && decoded.error().message().empty()) std::abort();
  return 0;
}
