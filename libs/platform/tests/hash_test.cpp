/*
 * Checks the SHA-2 hashes against known digests, the incremental hasher against the one-shot
 * function, and the limits of the random byte source. One table of vectors serves both hash tests,
 * so a new row is checked whole and in pieces. Digests are compared as hexadecimal text, which
 * makes a mismatch readable.
 */
#include "norva/platform/hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norva::platform {
namespace {

// Writes the high half of each byte first and in lower case, as the table's digests are written:
// E3 becomes "e3".
std::string hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

// These 56 bytes, the one padding byte and the eight-byte length come to 65, one more than a
// 64-byte block, so the padding spills into a second block.
constexpr std::string_view kTwoBlock256 =
    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for blocks of 128 bytes: 112 bytes, one of padding and a sixteen-byte length make
// 129.
constexpr std::string_view kTwoBlock512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopq"
    "rsmnopqrstnopqrstu";

struct Vector {
  HashAlgorithm algorithm;
  std::string_view input;
  std::string_view digest;
};

// FIPS 180-4 example messages (NIST CSRC examples) and the empty message.
const Vector kVectors[] = {
    {HashAlgorithm::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HashAlgorithm::sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {HashAlgorithm::sha256, kTwoBlock256,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {HashAlgorithm::sha384, "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da"
     "274edebfe76f65fbd51ad2f14898b95b"},
    {HashAlgorithm::sha384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7"},
    {HashAlgorithm::sha384, kTwoBlock512,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
     "fcc7c71a557e2db966c3e9fa91746039"},
    {HashAlgorithm::sha512, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {HashAlgorithm::sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {HashAlgorithm::sha512, kTwoBlock512,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
};

TEST(Hash, FipsVectors) {
  for (const auto& v : kVectors) {
    const Digest digest = hash(v.algorithm, as_bytes(v.input));
    EXPECT_EQ(digest.size, digest_size(v.algorithm));
    EXPECT_EQ(hex(digest.view()), v.digest) << v.input;
  }
}

TEST(Hash, IncrementalEqualsOneShot) {
  for (const auto& v : kVectors) {
    // The hasher is made once for each vector and used again after finish(), so state left from
    // the first message would spoil the digest of "abc".
    Hasher hasher(v.algorithm);
    // Uneven pieces, an empty one included, so block boundaries fall inside pieces.
    std::size_t offset = 0;
    // Pieces grow by three from zero and the last is cut to what is left: 56 bytes go in as 0, 3,
    // 6, 9, 12, 15 and 11. An empty message skips the loop, so finish() is also tried with no
    // update at all.
    for (std::size_t piece = 0; offset < v.input.size(); ++piece) {
      const std::size_t length = std::min(piece * 3, v.input.size() - offset);
      hasher.update(as_bytes(v.input.substr(offset, length)));
      offset += length;
    }
    EXPECT_EQ(hasher.finish(), hash(v.algorithm, as_bytes(v.input))) << v.input;
    // A finished hasher starts over.
    EXPECT_EQ(hex(hasher.update(as_bytes("abc")).finish().view()),
              hex(hash(v.algorithm, as_bytes("abc")).view()));
  }
}

TEST(Random, BytesAreFreshAndBounded) {
  const auto first = random_bytes(32);
  const auto second = random_bytes(32);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->size(), 32u);
  // Two equal draws of 32 bytes would be a chance of 1 in 2^256, so equality here means repeated
  // output.
  EXPECT_NE(*first, *second);
  // Asking for nothing succeeds with an empty result and is not an error.
  EXPECT_EQ(random_bytes(0), Bytes{});
  EXPECT_EQ(random_bytes(kMaxRandomBytes)->size(), kMaxRandomBytes);
  // The limit is inclusive, and one byte more is refused outright, not answered with a shorter
  // result.
  const auto refused = random_bytes(kMaxRandomBytes + 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), RandomError::too_many);
  EXPECT_EQ(message(refused.error()), "too many random bytes requested");
}

}  // namespace
}  // namespace norva::platform
