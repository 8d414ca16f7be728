#pragma once
// Decoding the bytes of imported text files into UTF-8 text, and the Windows-1252 code page of
// CHAR and CODE. No decoder fails: whatever cannot be read becomes U+FFFD.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/platform/bytes.hpp"

namespace norva::platform {

enum class TextEncoding { utf8, windows_1252, utf16_le, utf16_be };

// The names the request protocol uses: "utf8", "windows1252", "utf16Le", "utf16Be".
std::string_view text_encoding_name(TextEncoding encoding);
std::optional<TextEncoding> parse_text_encoding(std::string_view name);

// True when the bytes are well-formed UTF-8 (RFC 3629: no overlongs, surrogates or values past
// U+10FFFF). The empty buffer is.
bool is_valid_utf8(ByteView bytes);
// The length of the well-formed UTF-8 the text starts with (its size when all of it is).
std::size_t valid_utf8_prefix(std::string_view text);

// The primitive decoders take the bytes as they are: none of them drops a byte-order mark.
// Each maximal invalid UTF-8 sequence becomes one U+FFFD.
std::string decode_utf8(ByteView bytes);
// Units in the given byte order; an unpaired surrogate becomes U+FFFD (the unit after an
// unpaired high surrogate is read afresh); an odd last byte is left out.
std::string decode_utf16(ByteView bytes, std::endian order);
// One character per byte; the five bytes the code page leaves unassigned (81, 8D, 8F, 90, 9D)
// give the C1 controls of the same number.
std::string decode_windows_1252(ByteView bytes);

// The character of one Windows-1252 byte, as decode_windows_1252 reads it.
char32_t windows_1252_scalar(std::uint8_t byte);
// The Windows-1252 byte of a scalar: its inverse; none for a scalar the code page cannot write
// (U+0080 and the other C1 controls whose bytes carry printable characters included).
std::optional<std::uint8_t> windows_1252_byte(char32_t scalar);

// UTF-16 code units of a UTF-8 text in the given byte order, without a byte-order mark
// (invalid UTF-8 is encoded as U+FFFD).
Bytes encode_utf16(std::string_view utf8, std::endian order);

struct DecodedBytes {
  std::string text;
  TextEncoding encoding;  // the one used, given or detected
};

// Decodes a text file's bytes. With an encoding, its own byte-order mark (EF BB BF, FF FE or
// FE FF) is dropped when present. Without one, the first rule that applies picks it: the UTF-8
// mark, the UTF-16 LE mark, the UTF-16 BE mark, valid UTF-8 (the empty file included), else
// Windows-1252.
DecodedBytes decode_text(ByteView bytes, std::optional<TextEncoding> encoding);

}  // namespace norva::platform
