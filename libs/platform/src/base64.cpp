#include "norva/platform/base64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "norva/platform/huge_pages.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::platform {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 64;       // table value of "="
constexpr std::uint8_t kInvalid = 128;  // table value of every other non-alphabet byte

constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t idx = 0; idx < kAlphabet.size(); ++idx) {
    table[static_cast<unsigned char>(kAlphabet[idx])] = static_cast<std::uint8_t>(idx);
  }
  table['='] = kPad;
  return table;
}();

std::uint32_t symbol(std::string_view text, std::size_t offset) {
  return kDecode[static_cast<unsigned char>(text[offset])];
}

// The slow path, taken only once decoding has failed: names the first fault in reading order.
Base64Error classify_fault(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    if (symbol(text, offset) == kInvalid) return {Base64Fault::character, offset};
  }
  if (text.size() % 4 != 0) return {Base64Fault::length, text.size()};
  return {Base64Fault::padding, text.find('=')};
}

}  // namespace

std::string Base64Error::message() const {
  switch (fault) {
    case Base64Fault::character:
      return fmt::format("invalid base64 character at offset {}", offset);
    case Base64Fault::length:
      return "invalid base64 length";
    case Base64Fault::padding:
      return "invalid base64 padding";
  }
  return "invalid base64";
}

namespace {

// The whole groups of three bytes in `bytes`, four symbols each, from `dst` on.
void encode_groups(ByteView bytes, char* dst) {
  for (std::size_t pos = 0; pos + 3 <= bytes.size(); pos += 3) {
    const std::uint32_t group = (bytes[pos] << 16) | (bytes[pos + 1] << 8) | bytes[pos + 2];
    dst[0] = kAlphabet[group >> 18];
    dst[1] = kAlphabet[(group >> 12) & 63];
    dst[2] = kAlphabet[(group >> 6) & 63];
    dst[3] = kAlphabet[group & 63];
    dst += 4;
  }
}

// Bytes a task encodes when the pool shares the work: whole groups, so slices join seamlessly.
constexpr std::size_t kBytesPerSlice = 3 * 256 * 1024;

}  // namespace

void base64_encode_to(ByteView bytes, char* out, WorkerPool* pool) {
  const std::size_t whole = bytes.size() / 3 * 3;
  const std::size_t slices = (whole + kBytesPerSlice - 1) / kBytesPerSlice;
  const auto encode_slice = [&](std::size_t slice) {
    const std::size_t first = slice * kBytesPerSlice;
    encode_groups(bytes.subspan(first, std::min(kBytesPerSlice, whole - first)), out + first / 3 * 4);
  };
  if (pool && slices > 1) {
    pool->run(slices, encode_slice);
  } else {
    for (std::size_t slice = 0; slice < slices; ++slice) encode_slice(slice);
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    char* dst = out + whole / 3 * 4;
    const std::size_t pos = whole;
    const std::uint32_t group = (bytes[pos] << 16) | (rest == 2 ? bytes[pos + 1] << 8 : 0);
    dst[0] = kAlphabet[group >> 18];
    dst[1] = kAlphabet[(group >> 12) & 63];
    dst[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    dst[3] = '=';
  }
}

std::string base64_encode(ByteView bytes, WorkerPool* pool) {
  std::string out;
  const std::size_t size = base64_encoded_size(bytes.size());
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    base64_encode_to(bytes, data, pool);
    return size;
  });
  return out;
}

namespace {

// Every group of `text` decoded to `dst`, four symbols each; false at the first group holding
// anything else. "=" has a table value above 63, so one test per group catches both stray
// padding and foreign characters.
bool decode_groups(std::string_view text, std::uint8_t* dst) {
  for (std::size_t pos = 0; pos < text.size(); pos += 4) {
    const std::uint32_t a = symbol(text, pos), b = symbol(text, pos + 1), c = symbol(text, pos + 2),
                        d = symbol(text, pos + 3);
    if ((a | b | c | d) > 63) return false;
    const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
    dst[0] = static_cast<std::uint8_t>(group >> 16);
    dst[1] = static_cast<std::uint8_t>(group >> 8);
    dst[2] = static_cast<std::uint8_t>(group);
    dst += 3;
  }
  return true;
}

// Symbols a task decodes when the pool shares the work: whole groups, a file of a few megabytes
// in a slice for each worker or more.
constexpr std::size_t kSymbolsPerSlice = 4 * 64 * 1024;

}  // namespace

std::expected<Bytes, Base64Error> base64_decode(std::string_view text, WorkerPool* pool) {
  const std::size_t size = text.size();
  if (size % 4 != 0) return std::unexpected(classify_fault(text));
  if (size == 0) return Bytes{};
  const std::size_t padding = text[size - 1] != '=' ? 0 : text[size - 2] != '=' ? 1 : 2;
  // Written on huge pages: a file of megabytes takes a few faults, not one per small page.
  Bytes out;
  out.reserve(size / 4 * 3 - padding);
  advise_huge_pages(out.data(), out.capacity());
  out.resize(size / 4 * 3 - padding);

  // Every group but the last holds four symbols. A fault anywhere is named by the slow path over
  // the whole text, so slices decoded apart fail as one pass fails.
  const std::size_t last = size - 4;
  const std::size_t slices = (last + kSymbolsPerSlice - 1) / kSymbolsPerSlice;
  std::atomic<bool> faulty = false;
  const auto decode_slice = [&](std::size_t slice) {
    const std::size_t first = slice * kSymbolsPerSlice;
    if (!decode_groups(text.substr(first, std::min(kSymbolsPerSlice, last - first)), out.data() + first / 4 * 3))
      faulty.store(true, std::memory_order_relaxed);
  };
  if (pool && slices > 1) {
    pool->run(slices, decode_slice);
  } else {
    for (std::size_t slice = 0; slice < slices && !faulty.load(std::memory_order_relaxed); ++slice)
      decode_slice(slice);
  }
  if (faulty.load()) return std::unexpected(classify_fault(text));

  std::uint8_t* dst = out.data() + last / 4 * 3;
  const std::uint32_t a = symbol(text, last), b = symbol(text, last + 1);
  const std::uint32_t c = padding == 2 ? 0 : symbol(text, last + 2);
  const std::uint32_t d = padding >= 1 ? 0 : symbol(text, last + 3);
  if ((a | b | c | d) > 63) return std::unexpected(classify_fault(text));
  const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
  // Canonical padding: the bits of the last symbol that no output byte takes must be zero.
  if (padding == 1 && (group & 0xFF) != 0) {
    return std::unexpected(Base64Error{Base64Fault::padding, last + 2});
  }
  if (padding == 2 && (group & 0xFFFF) != 0) {
    return std::unexpected(Base64Error{Base64Fault::padding, last + 1});
  }
  dst[0] = static_cast<std::uint8_t>(group >> 16);
  if (padding < 2) dst[1] = static_cast<std::uint8_t>(group >> 8);
  if (padding < 1) dst[2] = static_cast<std::uint8_t>(group);
  return out;
}

}  // namespace norva::platform
