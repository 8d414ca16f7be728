#pragma once
// Base64 with the standard alphabet and padding (RFC 4648 section 4). Decoding is strict: only
// the canonical encoding of some byte string is accepted, so decode and encode round-trip exactly.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "norva/platform/bytes.hpp"

namespace norva::platform {

class WorkerPool;

enum class Base64Fault {
  character,  // a character outside the alphabet and "=" (white space included)
  length,     // the length is not a multiple of 4
  padding,    // "=" outside the end of the last group, or set bits that the padding drops
};

struct Base64Error {
  Base64Fault fault;
  // The offending character for `character` and `padding`; the text's length for `length`.
  std::size_t offset;

  // "invalid base64 character at offset N", "invalid base64 length" or "invalid base64 padding".
  std::string message() const;
  friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

// With a pool, a large text is encoded or decoded on it in slices; the text, the bytes and the
// error are the same.
std::string base64_encode(ByteView bytes, WorkerPool* pool = nullptr);
// The length of the text of that many bytes, and the text written at `out`, which has room for
// it: a reply takes a file's text into its own room, the pages touched by the pool's threads.
constexpr std::size_t base64_encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
void base64_encode_to(ByteView bytes, char* out, WorkerPool* pool = nullptr);
std::expected<Bytes, Base64Error> base64_decode(std::string_view text, WorkerPool* pool = nullptr);

}  // namespace norva::platform
