#pragma once
// Byte buffers as the platform services take and return them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace norva::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, for callers that hold binary content in a string.
inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace norva::platform
