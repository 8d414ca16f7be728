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

// Flags the bytes of an eight-byte word, read in memory order, that end a plain run of string
// bytes: a quotation mark, a backslash, a control character or a byte of a multi-byte sequence.
// Only the first flagged byte is exact, which is the one callers take.
inline std::uint64_t run_ending_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto zero_bytes = [](std::uint64_t bytes) { return (bytes - kOnes) & ~bytes & kHighs; };
  return (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
         zero_bytes(word ^ ('"' * kOnes)) | zero_bytes(word ^ ('\\' * kOnes));
}

// How many bytes of the word come before its first flagged one; `hits` is not zero.
inline std::size_t bytes_before_hit(std::uint64_t hits) {
  const int bit =
      std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
  return static_cast<std::size_t>(bit / 8);
}

inline std::uint64_t word_at(const char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

inline bool ends_plain_run(unsigned char byte) {
  return byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\';
}

// The first byte from `at` on that ends a plain run of string bytes; `size` when there is none.
inline std::size_t plain_run_end(const char* text, std::size_t at, std::size_t size) {
  for (; at + 8 <= size; at += 8) {
    const std::uint64_t hits = run_ending_bytes(word_at(text + at));
    if (hits != 0) return at + bytes_before_hit(hits);
  }
  while (at < size && !ends_plain_run(static_cast<unsigned char>(text[at])))
    ++at;
  return at;
}

// `parse_value` through Boost.JSON's tokenizer alone: the run that describes a fault the one-pass
// scan met. With `mute_sinks` the streamed lists' sinks are given nothing.
std::expected<Document, Error> parse_value_tokenized(std::string_view text,
                                                     const ParseOptions& options,
                                                     bool mute_sinks = false);

}  // namespace norva::platform::json::detail
