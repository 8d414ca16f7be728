/*
 * Converts text bytes in UTF-8, either byte order of UTF-16 or Windows-1252 to UTF-8, and encodes
 * the other way for UTF-16 and, scalar by scalar, Windows-1252. decode_text takes the caller's
 * encoding or detects one, drops a matching byte order mark and hands the rest to that encoding's
 * decoder. Detection, validation and UTF-8 decoding all rest on valid_utf8_end, so they agree on
 * what is well formed. The functions share only constant tables, one of them built on first use.
 */
#include "norva/platform/codec.hpp"

#include <array>
#include <cstring>

#include "norva/platform/unicode.hpp"

namespace norva::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 80 to 9F; every other byte is the code point of the same number.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<std::uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 2> kUtf16LeMark = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kUtf16BeMark = {0xFE, 0xFF};

// The view borrows the bytes, so it must not outlive them.
std::string_view as_text(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <std::size_t N>
bool starts_with(ByteView bytes, const std::array<std::uint8_t, N>& mark) {
  // The size test comes first so that input shorter than the mark is never read past its end.
  return bytes.size() >= N && std::memcmp(bytes.data(), mark.data(), N) == 0;
}

// The end of the well-formed UTF-8 that starts at `offset`.
std::size_t valid_utf8_end(std::string_view text, std::size_t offset) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (offset < text.size()) {
    // ASCII runs, the bulk of most files, are skipped eight bytes at a time.
    std::uint64_t word;
    if (offset + sizeof word <= text.size()) {
      // Copied rather than read through a cast pointer, since the offset need not be aligned for a
      // 64-bit load.
      std::memcpy(&word, text.data() + offset, sizeof word);
      if ((word & kHighBits) == 0) {
        offset += sizeof word;
        continue;
      }
    }
    const Utf8Step step = next_scalar(text, offset);
    // U+FFFD also comes back for malformed input; only its own three bytes are genuine.
    if (step.scalar == kReplacement && text.compare(offset, 3, "\xEF\xBF\xBD") != 0) break;
    offset += step.length;
  }
  // Either the text's size or the start of the first malformed sequence, never the middle of a
  // scalar, provided the walk began on a boundary.
  return offset;
}

std::u16string read_units(ByteView bytes, std::endian order) {
  std::u16string units(bytes.size() / 2, u'\0');
  // Place of the low byte within each pair: U+0041 is 41 00 in little endian (first = 0) and 00 41
  // in big endian (first = 1).
  const std::size_t first = order == std::endian::little ? 0 : 1;
  for (std::size_t idx = 0; idx < units.size(); ++idx) {
    units[idx] = static_cast<char16_t>(bytes[2 * idx + first] | bytes[2 * idx + 1 - first] << 8);
  }
  return units;
}

TextEncoding detect_encoding(ByteView bytes) {
  // Marks go before the validity test: FF and FE never occur in UTF-8, so marked UTF-16 would
  // otherwise be taken for Windows-1252. Empty input is valid and counts as UTF-8.
  if (starts_with(bytes, kUtf8Mark)) return TextEncoding::utf8;
  if (starts_with(bytes, kUtf16LeMark)) return TextEncoding::utf16_le;
  if (starts_with(bytes, kUtf16BeMark)) return TextEncoding::utf16_be;
  return is_valid_utf8(bytes) ? TextEncoding::utf8 : TextEncoding::windows_1252;
}

template <std::size_t N>
ByteView without_mark(ByteView bytes, const std::array<std::uint8_t, N>& mark) {
  return starts_with(bytes, mark) ? bytes.subspan(N) : bytes;
}

}  // namespace

std::string_view text_encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8:
      return "utf8";
    case TextEncoding::windows_1252:
      return "windows1252";
    case TextEncoding::utf16_le:
      return "utf16Le";
    case TextEncoding::utf16_be:
      return "utf16Be";
  }
  return "utf8";
}

std::optional<TextEncoding> parse_text_encoding(std::string_view name) {
  for (TextEncoding encoding : {TextEncoding::utf8, TextEncoding::windows_1252,
                                TextEncoding::utf16_le, TextEncoding::utf16_be}) {
    // Compares with the names written out above, case included, so both directions stay in step; a
    // new encoding must also join this list to be parsed.
    if (text_encoding_name(encoding) == name) return encoding;
  }
  return std::nullopt;
}

bool is_valid_utf8(ByteView bytes) {
  return valid_utf8_end(as_text(bytes), 0) == bytes.size();
}

// For "A" followed by a lone C3 the result is 1, so cutting there leaves whole scalars.
std::size_t valid_utf8_prefix(std::string_view text) { return valid_utf8_end(text, 0); }

std::string decode_utf8(ByteView bytes) {
  const std::string_view text = as_text(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t end = valid_utf8_end(text, offset);
    out.append(text, offset, end - offset);
    // Nothing malformed is left; going on would append a stray U+FFFD at the end of the text.
    if (end == text.size()) break;
    append_utf8(out, kReplacement);
    // Skips the whole malformed sequence, at least one byte, so the loop always advances: 41 FF 42
    // becomes "A", U+FFFD, "B".
    offset = end + next_scalar(text, end).length;
  }
  return out;
}

std::string decode_utf16(ByteView bytes, std::endian order) {
  // An odd last byte is no code unit: it is left out, as text-import readers expect.
  return utf16_to_utf8(read_units(bytes, order));
}

std::string decode_windows_1252(ByteView bytes) {
  // The UTF-8 form of every byte, made once, so decoding is one table copy per byte.
  struct Encoded {
    // Three bytes are enough because every scalar in the table lies below U+10000.
    char units[3];
    std::uint8_t length;
  };
  static const std::array<Encoded, 256> table = [] {
    std::array<Encoded, 256> encoded{};
    for (std::size_t byte = 0; byte < encoded.size(); ++byte) {
      std::string utf8;
      append_utf8(utf8, windows_1252_scalar(static_cast<std::uint8_t>(byte)));
      std::memcpy(encoded[byte].units, utf8.data(), utf8.size());
      encoded[byte].length = static_cast<std::uint8_t>(utf8.size());
    }
    return encoded;
  }();
  // A first pass sums the exact output size, so the second writes without bounds checks or
  // regrowth: bytes 80 41 need 3 + 1 = 4.
  std::size_t size = 0;
  for (std::uint8_t byte : bytes)
    size += table[byte].length;
  std::string out(size, '\0');
  char* dst = out.data();
  for (std::uint8_t byte : bytes) {
    const Encoded& encoded = table[byte];
    dst[0] = encoded.units[0];
    if (encoded.length > 1) std::memcpy(dst + 1, encoded.units + 1, encoded.length - 1);
    dst += encoded.length;
  }
  return out;
}

char32_t windows_1252_scalar(std::uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char32_t{byte};
}

std::optional<std::uint8_t> windows_1252_byte(char32_t scalar) {
  // Scalars 80 to 9F must go through the table: U+0081 is found there and gives byte 81, but
  // U+0080 has no byte, as 80 stands for U+20AC.
  if (scalar < 0x80 || (scalar >= 0xA0 && scalar <= 0xFF)) return static_cast<std::uint8_t>(scalar);
  for (std::size_t idx = 0; idx < kWindows1252High.size(); ++idx) {
    if (kWindows1252High[idx] == scalar) return static_cast<std::uint8_t>(0x80 + idx);
  }
  return std::nullopt;
}

Bytes encode_utf16(std::string_view utf8, std::endian order) {
  const std::u16string units = utf8_to_utf16(utf8);
  // Two bytes per code unit, so a scalar past U+FFFF takes four; no byte order mark is written.
  Bytes bytes(units.size() * 2);
  const std::size_t first = order == std::endian::little ? 0 : 1;
  for (std::size_t idx = 0; idx < units.size(); ++idx) {
    bytes[2 * idx + first] = static_cast<std::uint8_t>(units[idx] & 0xFF);
    bytes[2 * idx + 1 - first] = static_cast<std::uint8_t>(units[idx] >> 8);
  }
  return bytes;
}

DecodedBytes decode_text(ByteView bytes, std::optional<TextEncoding> encoding) {
  // A given encoding is used without checking the bytes against it; the result reports the one
  // used, so a caller can learn what was detected.
  const TextEncoding used = encoding ? *encoding : detect_encoding(bytes);
  switch (used) {
    case TextEncoding::utf8:
      return {decode_utf8(without_mark(bytes, kUtf8Mark)), used};
    case TextEncoding::windows_1252:
      return {decode_windows_1252(bytes), used};
    case TextEncoding::utf16_le:
      return {decode_utf16(without_mark(bytes, kUtf16LeMark), std::endian::little), used};
    case TextEncoding::utf16_be:
      return {decode_utf16(without_mark(bytes, kUtf16BeMark), std::endian::big), used};
  }
  return {decode_utf8(bytes), TextEncoding::utf8};
}

}  // namespace norva::platform
