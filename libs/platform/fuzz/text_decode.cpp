// Every decoder yields well-formed UTF-8 whatever the bytes, and that text survives a trip
// through UTF-16 unchanged.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "norva/platform/codec.hpp"

using norva::platform::TextEncoding;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const norva::platform::ByteView bytes(data, size);
  // The empty optional comes first and leaves the choice of encoding to decode_text, so the check
  // on the reported encoding applies only to the four named ones.
  for (std::optional<TextEncoding> encoding :
       {std::optional<TextEncoding>{}, std::optional{TextEncoding::utf8},
        std::optional{TextEncoding::windows_1252}, std::optional{TextEncoding::utf16_le},
        std::optional{TextEncoding::utf16_be}}) {
    const auto decoded = norva::platform::decode_text(bytes, encoding);
    if (encoding && decoded.encoding != *encoding) std::abort();
    if (!norva::platform::is_valid_utf8(norva::platform::as_bytes(decoded.text))) std::abort();
    // Follows the UTF-8 check because only well-formed text can make this trip exactly. A
    // character above U+FFFF travels as a surrogate pair: U+1F600 becomes D8 3D DE 00.
    const auto units = norva::platform::encode_utf16(decoded.text, std::endian::big);
    if (norva::platform::decode_utf16(units, std::endian::big) != decoded.text) std::abort();
  }
  return 0;
}
