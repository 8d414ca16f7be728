#pragma once
// Byte scanning shared by the JSON reader and writer, and the reader's tokenizer run.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string_view>

#include "norva/platform/json.hpp"

namespace norva::platform::json::detail {

// The first byte from `at` on that ends a plain run of string bytes: a quotation mark, a
// backslash, a control character or a byte of a multi-byte sequence; `size` when there is none.
// Eight bytes are tested at a time.
inline std::size_t plain_run_end(const char* text, std::size_t at, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto zero_bytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + at, sizeof word);
    // Only the lowest flagged byte is exact, which is the one taken.
    const std::uint64_t hits = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
                               zero_bytes(word ^ ('"' * kOnes)) | zero_bytes(word ^ ('\\' * kOnes));
    if (hits != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits)
                                                                 : std::countl_zero(hits);
      return at + static_cast<std::size_t>(bit / 8);
    }
  }
  for (; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return at;
  }
  return size;
}

// `parse_value` through Boost.JSON's tokenizer alone: the run that describes a fault the one-pass
// scan met. With `mute_sinks` the streamed lists' sinks are given nothing.
std::expected<Document, Error> parse_value_tokenized(std::string_view text,
                                                     const ParseOptions& options,
                                                     bool mute_sinks = false);

}  // namespace norva::platform::json::detail
