#pragma once
// SHA-2 digests (FIPS 180-4) and random bytes, over OpenSSL's libcrypto.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "norva/platform/bytes.hpp"

namespace norva::platform {

enum class HashAlgorithm { sha256, sha384, sha512 };

inline constexpr std::size_t kMaxDigestSize = 64;

// A digest held by value, so that iterated hashing needs no heap buffer of its own.
struct Digest {
  std::array<std::uint8_t, kMaxDigestSize> bytes{};
  std::size_t size = 0;

  ByteView view() const { return {bytes.data(), size}; }
  friend bool operator==(const Digest& a, const Digest& b) {
    return a.size == b.size &&
           std::equal(a.bytes.begin(), a.bytes.begin() + a.size, b.bytes.begin());
  }
};

// 32, 48 or 64.
std::size_t digest_size(HashAlgorithm algorithm);

// One-shot digest. It reuses a per-thread context and a method fetched once, so a short input
// costs little more than the hashing itself.
Digest hash(HashAlgorithm algorithm, ByteView data);

// Incremental digest of data given in pieces; equals `hash` of the pieces joined.
class Hasher {
 public:
  explicit Hasher(HashAlgorithm algorithm);
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  ~Hasher();

  Hasher& update(ByteView data);
  // The digest of everything given since construction or the previous finish; the hasher then
  // starts over.
  Digest finish();

 private:
  struct Context;
  HashAlgorithm algorithm_;
  std::unique_ptr<Context> context_;
};

// Random bytes from the operating system's generator, for salts and identifiers.
inline constexpr std::size_t kMaxRandomBytes = std::size_t{1} << 20;

enum class RandomError {
  too_many,     // more than kMaxRandomBytes asked for
  unavailable,  // the generator could not deliver
};
std::string_view message(RandomError error);

std::expected<Bytes, RandomError> random_bytes(std::size_t count);

}  // namespace norva::platform
