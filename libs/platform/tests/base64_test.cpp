/*
 * Checks base64 encoding and decoding against fixed texts, by round trips, and by the exact fault
 * reported for bad input, both in one pass and on a pool. The call without a pool is held to known
 * values or the original bytes, and the pooled call must then give the same outcome. Faults are
 * compared as a kind plus an offset, so a decoder that merely refuses bad text does not pass. Each
 * test builds its own data, so none relies on another having run.
 */
#include "norva/platform/base64.hpp"
#include "norva/platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace norva::platform {
namespace {

// The iterator pair sets the length, so zero bytes survive the copy and do not end the string.
std::string text_of(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string plain, encoded;
  };
  // The last case passes its length, since a literal that begins with a zero byte would otherwise
  // become an empty string. Its bytes 00 FF FE split into the six-bit values 0, 15, 63 and 62,
  // written AP/+; the lone 3F gives 15 and 48, written Pw, and two padding symbols.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\xFE\x3F", 4), "AP/+Pw=="},  // both symbols past Z, and zeros
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(as_bytes(c.plain)), c.encoded) << c.plain;
    const auto decoded = base64_decode(c.encoded);
    // Stops the test before the dereference below; the message, which calls error(), is built only
    // when the check fails.
    ASSERT_TRUE(decoded.has_value()) << c.encoded << ": " << decoded.error().message();
    EXPECT_EQ(text_of(*decoded), c.plain);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  Bytes all;
  // The counter is an int because a std::uint8_t would wrap to 0 after 255 and never end the loop.
  for (int value = 0; value < 256; ++value)
    all.push_back(static_cast<std::uint8_t>(value));
  // Each length modulo 3 gives a different tail.
  for (std::size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
    // Lengths 256, 255 and 254 leave 1, 0 and 2 bytes over, so the encoded text ends in two, no
    // and one padding symbols.
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string encoded = base64_encode(part);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(base64_decode(encoded), part);
  }
}

// Lengths around the edges of the slices a pool encodes apart, each tail among them.
TEST(Base64, APoolEncodesTheSameText) {
  WorkerPool pool(4);
  // A multiple of three, so 786,432 bytes become exactly 1,048,576 symbols with no padding. Only
  // the end of the whole text can then need a tail.
  constexpr std::size_t kSlice = 3 * 256 * 1024;
  for (const std::size_t length : {kSlice - 1, kSlice, kSlice + 1, 2 * kSlice + 2, 5 * kSlice + 4}) {
    Bytes bytes(length);
    for (std::size_t idx = 0; idx < length; ++idx) bytes[idx] = static_cast<std::uint8_t>(idx * 7919 >> 3);
    // The text made without a pool is the reference, and decoding it back to the input below keeps
    // an error shared by both encoders from passing.
    const std::string serial = base64_encode(bytes);
    EXPECT_EQ(base64_encode(bytes, &pool), serial) << length;
    EXPECT_EQ(base64_decode(serial), bytes) << length;
    EXPECT_EQ(base64_decode(serial, &pool), bytes) << length;
  }
}

// A long text decoded in slices on a pool fails with the fault one pass names first, wherever
// the faults fall among the slices.
TEST(Base64, APoolNamesTheFirstFaultOfALongText) {
  WorkerPool pool(4);
  // A multiple of four, so offsets that are multiples of it fall on the first symbol of a group.
  constexpr std::size_t kSymbolsPerSlice = 4 * 64 * 1024;
  std::string good(5 * kSymbolsPerSlice + 8, 'A');
  // Thirteen symbols share no factor with the group size of four, so each one turns up at every
  // position within a group.
  for (std::size_t idx = 0; idx < good.size(); ++idx) good[idx] = "QUJD+/xyz0129"[idx % 13];
  // With one padding symbol, the symbol before it carries two bits that are dropped. A stands for
  // 0, so those bits are clear; putting B, which is 1, in its place sets one and makes the padding
  // case below.
  good.replace(good.size() - 2, 2, "A=");
  // Proves the unchanged text valid, so that each failure below comes from the case's own changes.
  ASSERT_TRUE(base64_decode(good).has_value());
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, char>> changes;
    Base64Error error;
  };
  using F = Base64Fault;
  const std::size_t end = good.size();
  const std::size_t middle = 3 * kSymbolsPerSlice;
  // In the case with two changes the padding lies at the lower offset, yet the character fault is
  // expected: a bad character anywhere outranks padding, so a slice cannot settle the result by
  // itself.
  const Case cases[] = {
      {"at the start", {{0, '\n'}}, {F::character, 0}},
      {"at a slice's first symbol", {{middle, '-'}}, {F::character, middle}},
      {"at a slice's last symbol", {{middle - 1, ' '}}, {F::character, middle - 1}},
      {"in the last group", {{end - 3, '*'}}, {F::character, end - 3}},
      {"a later slice's character before an earlier slice's padding",
       {{kSymbolsPerSlice + 6, '='}, {middle + 5, '.'}},
       {F::character, middle + 5}},
      {"padding in the middle", {{middle + 2, '='}}, {F::padding, middle + 2}},
      {"padding with dropped bits set", {{end - 2, 'B'}}, {F::padding, end - 2}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the changes from piling up.
    std::string text = good;
    for (const auto& [offset, symbol] : c.changes) text[offset] = symbol;
    const auto serial = base64_decode(text);
    const auto pooled = base64_decode(text, &pool);
    ASSERT_FALSE(serial.has_value()) << c.what;
    ASSERT_FALSE(pooled.has_value()) << c.what;
    EXPECT_EQ(serial.error(), c.error) << c.what;
    EXPECT_EQ(pooled.error(), c.error) << c.what;
  }
}

TEST(Base64, RejectsNonCanonicalInput) {
  struct Case {
    std::string text;
    Base64Error error;
    std::string message;
  };
  using F = Base64Fault;
  // The cases fix an order of checks: characters first, then length, then padding. So "Zm$" is a
  // character fault although it has three symbols, and "Zg=" is a length fault and not a padding
  // one. A length fault carries the text's size as its offset, which its message leaves out. In
  // "Zh==" the h is 33, binary 100001, whose low four bits should be zero, so the fault points at
  // the h and not at the padding.
  const Case cases[] = {
      {"Zm9v YmFy", {F::character, 4}, "invalid base64 character at offset 4"},
      {"Zm9vYmFy\n", {F::character, 8}, "invalid base64 character at offset 8"},
      {" Zm8=", {F::character, 0}, "invalid base64 character at offset 0"},
      {"Zm-v", {F::character, 2}, "invalid base64 character at offset 2"},  // URL alphabet
      {"Zm_v", {F::character, 2}, "invalid base64 character at offset 2"},
      {std::string("Zm\0v", 4), {F::character, 2}, "invalid base64 character at offset 2"},
      {"Zm9\xC3\xA9", {F::character, 3}, "invalid base64 character at offset 3"},
      {"Zm$", {F::character, 2}, "invalid base64 character at offset 2"},  // before length
      {"Zg", {F::length, 2}, "invalid base64 length"},                     // padding left out
      {"Zm9vY", {F::length, 5}, "invalid base64 length"},
      {"Zg=", {F::length, 3}, "invalid base64 length"},
      {"=", {F::length, 1}, "invalid base64 length"},
      {"Zh==", {F::padding, 1}, "invalid base64 padding"},  // dropped bits set
      {"Zm9=", {F::padding, 2}, "invalid base64 padding"},
      {"Zg==Zg==", {F::padding, 2}, "invalid base64 padding"},  // padding mid-text
      {"Zm=v", {F::padding, 2}, "invalid base64 padding"},
      {"Z===", {F::padding, 1}, "invalid base64 padding"},
      {"====", {F::padding, 0}, "invalid base64 padding"},
      {"Zm9vYmFy====", {F::padding, 8}, "invalid base64 padding"},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace norva::platform
