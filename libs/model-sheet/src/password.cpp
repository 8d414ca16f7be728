/*
 * Makes and checks the hashes of protection passwords. New ones are salted, iterated SHA-512, kept
 * with their algorithm name, salt and round count; stored ones may use another known algorithm or
 * a 16-bit legacy form. Making and checking share iterated_hash, so a change to its byte layout
 * would stop existing hashes from matching. Hash and salt are held as base64 text and decoded
 * before use.
 */
#include "norva/model_sheet/password.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <optional>

#include "norva/platform/base64.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/hash.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using platform::ByteView;
using platform::Digest;

// SHA-1 and MD5 only verify protections that other programs wrote; nothing is hashed with them.
Digest legacy_digest(const EVP_MD* method, ByteView data) {
  Digest digest;
  unsigned int size = 0;
  // EVP_Digest reports through `size` how many bytes it wrote, and iterated_hash needs that size
  // to place its round counter.
  EVP_Digest(data.data(), data.size(), digest.bytes.data(), &size, method, nullptr);
  digest.size = size;
  return digest;
}

enum class Algorithm : std::uint8_t { sha512, sha384, sha256, sha1, md5 };

Digest digest_of(Algorithm algorithm, ByteView data) {
  switch (algorithm) {
    case Algorithm::sha512:
      return platform::hash(platform::HashAlgorithm::sha512, data);
    case Algorithm::sha384:
      return platform::hash(platform::HashAlgorithm::sha384, data);
    case Algorithm::sha256:
      return platform::hash(platform::HashAlgorithm::sha256, data);
    case Algorithm::sha1:
      return legacy_digest(EVP_sha1(), data);
    case Algorithm::md5:
      return legacy_digest(EVP_md5(), data);
  }
  return {};
}

std::optional<Algorithm> parse_algorithm(std::string_view name) {
  std::string upper(name);
  // Folds ASCII letters only, so the result does not depend on the locale: `sha-512` and `Sha512`
  // both find SHA-512.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  struct Entry {
    std::string_view hyphenated;
    std::string_view plain;
    Algorithm algorithm;
  };
  static constexpr std::array<Entry, 5> entries{{
      {"SHA-512", "SHA512", Algorithm::sha512},
      {"SHA-384", "SHA384", Algorithm::sha384},
      {"SHA-256", "SHA256", Algorithm::sha256},
      {"SHA-1", "SHA1", Algorithm::sha1},
      {"MD5", "MD-5", Algorithm::md5},
  }};
  for (const Entry& entry : entries) {
    if (upper == entry.hyphenated || upper == entry.plain) return entry.algorithm;
  }
  return std::nullopt;
}

Digest iterated_hash(Algorithm algorithm, std::string_view password, ByteView salt,
                     std::uint32_t spin_count) {
  // The first hash covers the salt and then the password as little-endian UTF-16. A spin count of
  // 0 returns that hash as it is.
  platform::Bytes first(salt.begin(), salt.end());
  platform::Bytes encoded = platform::encode_utf16(password, std::endian::little);
  first.insert(first.end(), encoded.begin(), encoded.end());
  Digest digest = digest_of(algorithm, first);
  std::array<std::uint8_t, platform::kMaxDigestSize + 4> round{};
  for (std::uint32_t i = 0; i < spin_count; ++i) {
    std::copy_n(digest.bytes.begin(), digest.size, round.begin());
    // The round number follows the previous digest as four bytes, lowest first: round 258 appends
    // 2, 1, 0, 0. The buffer fits the longest digest, so the view hashed next is cut to the size
    // in use.
    for (std::size_t b = 0; b < 4; ++b)
      round[digest.size + b] = static_cast<std::uint8_t>(i >> (8 * b));
    digest = digest_of(algorithm, ByteView(round.data(), digest.size + 4));
  }
  return digest;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  // Text of white space alone ends here, so the search from the end below is sure to find a
  // character.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::string_view message(PasswordError error) {
  switch (error) {
    case PasswordError::spin_count_too_large:
      return "the password hash asks for too many rounds";
  }
  return {};
}

Password hash_protection_password(std::string_view password, ByteView salt) {
  // An empty password stores neither form, and verify_protection_password then accepts whatever is
  // typed.
  if (password.empty()) return {};
  return {.legacy = std::nullopt,
          .hashed = make_hashed_password(password, salt, protection_spin_count)};
}

HashedPassword make_hashed_password(std::string_view password, ByteView salt,
                                    std::uint32_t spin_count) {
  const Digest digest = iterated_hash(Algorithm::sha512, password, salt, spin_count);
  return {.algorithm_name = "SHA-512",
          .hash_value = platform::base64_encode(digest.view()),
          .salt_value = platform::base64_encode(salt),
          .spin_count = spin_count};
}

// Shifts each character left by its position, counted from 1, folds the bits from 15 up back onto
// the low ones and combines the results with XOR. For "a", 0x61 becomes 0xC2, and 0xC2 ^ 1 ^
// 0xCE4B gives 0xCE88.
std::uint16_t legacy_password_hash(std::string_view password) {
  std::uint32_t acc = 0;
  std::uint32_t count = 0;
  for (std::size_t offset = 0; offset < password.size();) {
    const auto step = platform::next_scalar(password, offset);
    offset += step.length;
    ++count;
    // A character beyond 16 bits keeps its low 16, so U+1F600 counts as 0xF600 and as one
    // position.
    const std::uint32_t code = static_cast<std::uint32_t>(step.scalar) % 65536;
    // The cap keeps the shift below the 32-bit width, beyond which it is undefined.
    const std::uint32_t v = code << std::min<std::uint32_t>(count, 31);
    acc ^= (v >> 15) | (v & 0x7FFF);
  }
  acc ^= count ^ 0xCE4B;
  return static_cast<std::uint16_t>(acc);
}

std::expected<bool, PasswordError> verify_protection_password(const Password& stored,
                                                              std::string_view typed) {
  // The salted form wins when both are stored. An unreadable hash, salt or algorithm name answers
  // false, like a wrong password.
  if (stored.hashed) {
    const HashedPassword& hashed = *stored.hashed;
    auto expected = platform::base64_decode(trim_ascii(hashed.hash_value));
    auto salt = platform::base64_decode(trim_ascii(hashed.salt_value));
    const auto algorithm = parse_algorithm(hashed.algorithm_name);
    if (!expected || !salt || !algorithm) return false;
    // The stored count sets the length of the hashing loop, so it is checked before any hashing
    // starts.
    if (hashed.spin_count > max_verify_spin_count) {
      return std::unexpected(PasswordError::spin_count_too_large);
    }
    const Digest digest = iterated_hash(*algorithm, typed, *salt, hashed.spin_count);
    // The lengths are compared too, so a stored value cut short does not match.
    return std::ranges::equal(digest.view(), *expected);
  }
  if (stored.legacy) return legacy_password_hash(typed) == *stored.legacy;
  return true;
}

}  // namespace norva::model
