/*
 * Times base64, SHA-512 and text decoding on inputs generated in memory. The codec benchmarks
 * build their input before the timed loop and report throughput by the size of that input, while
 * the hash benchmark reports time alone. Results go through DoNotOptimize, so the compiler cannot
 * drop the calls being measured.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "norva/platform/base64.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/hash.hpp"

namespace norva::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

Bytes sample_bytes(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245 + 12345;
    // The top byte is kept because the low bits of a generator modulo 2^32 repeat quickly: here
    // the lowest bit just alternates.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Mostly ASCII with a two-byte character every 16 bytes, like a European CSV file.
Bytes sample_text(std::size_t size) {
  Bytes bytes;
  // Adds whole 16-byte lines only, so no character is cut: 1 MiB gives 65,536 lines, and a size of
  // 20 would give 16 bytes.
  while (bytes.size() + 16 <= size) {
    for (char ch : std::string_view("12,45;Zurich,\xC3\xA9\n"))
      bytes.push_back(static_cast<std::uint8_t>(ch));
  }
  return bytes;
}

void base64_encode_1mib(benchmark::State& state) {
  const Bytes bytes = sample_bytes(kMiB);
  for (auto _ : state)
    benchmark::DoNotOptimize(base64_encode(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(base64_encode_1mib);

void base64_decode_1mib(benchmark::State& state) {
  const std::string text = base64_encode(sample_bytes(kMiB));
  for (auto _ : state)
    benchmark::DoNotOptimize(base64_decode(text));
  // Counts the text read, not the bytes produced: 1,048,576 bytes encode to 1,398,104 characters.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(base64_decode_1mib);

// The protection password hash: 100,000 rounds of SHA-512 over the previous digest and a counter.
void sha512_spin_100000(benchmark::State& state) {
  for (auto _ : state) {
    Digest digest = hash(HashAlgorithm::sha512, as_bytes("salt and password"));
    std::uint8_t block[kMaxDigestSize + 4];
    for (std::uint32_t round = 0; round < 100000; ++round) {
      std::memcpy(block, digest.bytes.data(), digest.size);
      // Each round hashes 64 digest bytes and the 4-byte counter, so it must wait for the digest
      // before it.
      std::memcpy(block + digest.size, &round, 4);
      digest = hash(HashAlgorithm::sha512, ByteView(block, digest.size + 4));
    }
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(sha512_spin_100000)->Unit(benchmark::kMillisecond);

void decode_utf8_1mib(benchmark::State& state) {
  const Bytes bytes = sample_text(kMiB);
  for (auto _ : state)
    benchmark::DoNotOptimize(decode_text(bytes, std::nullopt));
  // With no encoding named, the time includes whatever decode_text does to settle on one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(decode_utf8_1mib);

void decode_windows_1252_1mib(benchmark::State& state) {
  Bytes bytes = sample_text(kMiB);
  std::erase(bytes, 0xC3);  // leaves each two-byte character as one Windows-1252 byte
  for (auto _ : state)
    benchmark::DoNotOptimize(decode_windows_1252(bytes));
  // Read after the erase, which leaves 15 bytes of each 16: 983,040 in all.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(decode_windows_1252_1mib);

void decode_utf16_1mib(benchmark::State& state) {
  const Bytes bytes = encode_utf16(decode_utf8(sample_text(kMiB / 2)), std::endian::little);
  for (auto _ : state)
    benchmark::DoNotOptimize(decode_utf16(bytes, std::endian::little));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(decode_utf16_1mib);

}  // namespace
}  // namespace norva::platform
