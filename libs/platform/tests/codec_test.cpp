/*
 * Checks the conversions between raw bytes and UTF-8 text for Windows-1252, UTF-8 and UTF-16, then
 * the detection that chooses among them. The single decoders come first, with the replacement
 * character U+FFFD standing for what UTF-8 and UTF-16 input gets wrong. Decoding with detection is
 * tested on top of them, including how byte order marks are dropped and which encoding is
 * reported. Most tests are tables of input and expected text, so a new edge case is usually one
 * more row.
 */
#include "norva/platform/codec.hpp"

#include <gtest/gtest.h>

#include <string>

#include "norva/platform/unicode.hpp"

namespace norva::platform {
namespace {

using std::endian;
using namespace std::string_literals;

// Starts from an empty string because append_utf8 adds to what is there; the result is the
// expected side of the one-byte decodes below.
std::string utf8_of(char32_t scalar) {
  std::string out;
  append_utf8(out, scalar);
  return out;
}

TEST(Codec, Windows1252HighHalf) {
  // The code page's bytes 80 to 9F; the five unassigned ones are the C1 controls of their number.
  const char32_t expected[32] = {
      U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
      U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
      U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
      U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178',
  };
  for (int idx = 0; idx < 32; ++idx) {
    // Index 0 is byte 80 and index 31 is byte 9F.
    const auto byte = static_cast<std::uint8_t>(0x80 + idx);
    EXPECT_EQ(std::uint32_t{windows_1252_scalar(byte)}, std::uint32_t{expected[idx]}) << idx;
    EXPECT_EQ(decode_windows_1252(ByteView(&byte, 1)), utf8_of(expected[idx])) << idx;
    // Comparing an optional with a plain value also fails when it is empty, so this asks both that
    // a byte exists and that it is the right one.
    EXPECT_EQ(windows_1252_byte(expected[idx]), byte) << idx;
  }
  // States the unassigned bytes apart from the table, so a slip in the table cannot hide a change
  // to them.
  for (char32_t control : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(windows_1252_byte(control), control);
  }
}

TEST(Codec, Windows1252OtherBytesAreTheirOwnCodePoint) {
  Bytes all;
  for (int value = 0; value < 256; ++value)
    all.push_back(static_cast<std::uint8_t>(value));
  const std::string text = decode_windows_1252(all);
  // One scalar for each byte, although the text is longer than 256 bytes: bytes from 80 up take
  // two or three bytes in UTF-8. That is why the loop below moves on by each step's length and not
  // by one.
  EXPECT_EQ(scalar_count(text), 256u);
  std::size_t offset = 0;
  for (int value = 0; value < 256; ++value) {
    const Utf8Step step = next_scalar(text, offset);
    offset += step.length;
    // Bytes 80 to 9F are left to the table test above, since most of them decode to some other
    // code point.
    if (value < 0x80 || value >= 0xA0) {
      EXPECT_EQ(std::uint32_t{step.scalar}, std::uint32_t(value)) << value;
    }
    EXPECT_EQ(windows_1252_byte(step.scalar), value) << value;  // every byte round-trips
  }
}

TEST(Codec, Windows1252CannotWriteEveryScalar) {
  // C1 controls whose bytes carry printable characters, and anything past the code page.
  for (char32_t scalar : {0x80, 0x82, 0x9F, 0x100, 0x2015, 0xFFFD, 0x1F600}) {
    // A scalar without a byte gives an empty result and no substitute. U+0080 is refused because
    // byte 80 means U+20AC, U+0100 would become 0 if merely cut to a byte, and U+2015 is next to
    // U+2014, which does have byte 97.
    EXPECT_EQ(windows_1252_byte(scalar), std::nullopt) << std::uint32_t{scalar};
  }
}

TEST(Codec, Utf8FaultsBecomeReplacement) {
  struct Case {
    std::string bytes, text;
  };
  // A sequence that starts well and breaks off gives one replacement for all its bytes, as E2 82
  // does. Where the second byte can never follow the first, as in ED A0 80, each byte is replaced
  // separately. The b of the first case is written \x62 because a plain b would be read as another
  // digit of \x80.
  const Case cases[] = {
      {"a\x80\x62", "a\uFFFDb"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xE2\x82", "\uFFFD"},                            // truncated at the end
      {"\xE2\x82z", "\uFFFDz"},                          // truncated before ASCII
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF\xFE", "\uFFFD\uFFFD"},
      {"0123456789abcdef\xC3", "0123456789abcdef\uFFFD"},  // after a long ASCII run
      {"12345678\xC3\xA9\x80", "12345678\u00E9\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(as_bytes(c.bytes))) << c.bytes;
    EXPECT_EQ(decode_utf8(as_bytes(c.bytes)), c.text) << c.bytes;
  }
  // U+FFFD is itself valid input, so finding it in decoded text does not prove that the bytes were
  // faulty.
  for (std::string valid : {"", "plain ASCII text longer than a word", "\uFFFD stays",
                            "x\u00E9\u4E2D\U0001F600\U0010FFFF"}) {
    EXPECT_TRUE(is_valid_utf8(as_bytes(valid))) << valid;
    EXPECT_EQ(decode_utf8(as_bytes(valid)), valid);
  }
}

TEST(Codec, Utf16PairsAndFaults) {
  struct Case {
    std::string bytes;
    endian order;
    std::string text;
  };
  // The s suffix keeps zero bytes, at which a plain literal would end. The pair D83D DE00 gives
  // 10000 + 3D * 400 + 200 = 1F600 in hexadecimal. A high surrogate with no low one after it costs
  // one replacement, and the next unit is then read on its own, so an A or a full pair there
  // survives.
  const Case cases[] = {
      {"\x3D\xD8\x00\xDE"s, endian::little, "\U0001F600"},
      {"\xD8\x3D\xDE\x00"s, endian::big, "\U0001F600"},
      {"\xD8\x3D\xD8\x3D"s, endian::big, "\uFFFD\uFFFD"},  // two high surrogates
      {"\x3D\xD8\x41\x00"s, endian::little, "\uFFFDA"},    // unit after it read afresh
      {"\x3D\xD8\x3D\xD8\x00\xDE"s, endian::little, "\uFFFD\U0001F600"},
      {"\x00\xDE\x41\x00"s, endian::little, "\uFFFDA"},  // lone low surrogate
      {"\x41\x00\x3D\xD8"s, endian::little, "A\uFFFD"},  // high surrogate at the end
      {"\x41\x00\x42"s, endian::little, "A"},  // odd last byte left out
      {"\x41"s, endian::big, ""},
      {"\xFE\xFF\x00\x41"s, endian::big, "\uFEFFA"},  // the primitive keeps a mark
      {""s, endian::little, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf16(as_bytes(c.bytes), c.order), c.text) << c.text;
  }
}

TEST(Codec, Utf16EncodingRoundTrips) {
  const std::string text = "A\u00E9\u4E2D\U0001F600\U0010FFFF";
  for (endian order : {endian::little, endian::big}) {
    EXPECT_EQ(decode_utf16(encode_utf16(text, order), order), text);
  }
  // A round trip would still pass if both directions swapped the byte order, so these two checks
  // fix the actual bytes. The second also shows that a byte invalid in UTF-8 is encoded as U+FFFD.
  EXPECT_EQ(encode_utf16("A\U0001F600", endian::little),
            (Bytes{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(encode_utf16("A\xFF", endian::big), (Bytes{0x00, 0x41, 0xFF, 0xFD}));
}

TEST(Codec, DecodeTextDetectsAndDropsMarks) {
  using E = TextEncoding;
  struct Case {
    std::string bytes;
    // Empty asks for detection; a value fixes the encoding whatever the bytes look like.
    std::optional<TextEncoding> given;
    std::string text;
    TextEncoding used;
  };
  // Detection goes by a mark first, then takes UTF-8 if the bytes are valid, and otherwise
  // Windows-1252. So EF BB, which is neither a whole mark nor valid UTF-8, reads as two
  // Windows-1252 letters. A foreign mark under a given encoding is ordinary data: FE FF read as
  // little-endian UTF-16 is U+FFFE.
  const Case cases[] = {
      {""s, std::nullopt, "", E::utf8},
      {"\xEF\xBB\xBF\x61\x80"s, std::nullopt, "a\uFFFD", E::utf8},  // the mark decides
      {"\xEF\xBB\xBF"s, std::nullopt, "", E::utf8},
      {"\xEF\xBB"s, std::nullopt, "\u00EF\u00BB", E::windows_1252},  // a mark cut short
      {"\xFF\xFE\x41\x00\x42\x00"s, std::nullopt, "AB", E::utf16_le},
      {"\xFE\xFF"s, std::nullopt, "", E::utf16_be},
      {"\xFE\xFF\x00\x41"s, std::nullopt, "A", E::utf16_be},
      {"caf\xC3\xA9"s, std::nullopt, "caf\u00E9", E::utf8},
      {"\x80"s, std::nullopt, "\u20AC", E::windows_1252},
      {"caf\xE9"s, std::nullopt, "caf\u00E9", E::windows_1252},
      // A given encoding drops only its own mark, once.
      {"\xFF\xFE\x41\x00\x42\x00"s, E::utf8, "\uFFFD\uFFFDA\0B\0"s, E::utf8},
      {"\xEF\xBB\xBF\xEF\xBB\xBF\x61"s, E::utf8, "\uFEFFa", E::utf8},
      {"\xEF\xBB\xBF\x61"s, E::windows_1252, "\u00EF\u00BB\u00BFa", E::windows_1252},
      {"\xFE\xFF\x41\x00"s, E::utf16_le, "\uFFFEA", E::utf16_le},
      {"\xFF\xFE\x41\x00"s, E::utf16_le, "A", E::utf16_le},
      {"caf\xC3\xA9"s, E::windows_1252, "caf\u00C3\u00A9", E::windows_1252},
  };
  for (const auto& c : cases) {
    const DecodedBytes decoded = decode_text(as_bytes(c.bytes), c.given);
    EXPECT_EQ(decoded.text, c.text) << c.text;
    EXPECT_EQ(decoded.encoding, c.used) << c.text;
  }
}

TEST(Codec, EncodingNames) {
  for (TextEncoding encoding : {TextEncoding::utf8, TextEncoding::windows_1252,
                                TextEncoding::utf16_le, TextEncoding::utf16_be}) {
    EXPECT_EQ(parse_text_encoding(text_encoding_name(encoding)), encoding);
  }
  // The round trip above would accept any distinct names, so the exact spelling is fixed here.
  // Parsing accepts no other case and no hyphen.
  EXPECT_EQ(text_encoding_name(TextEncoding::utf16_le), "utf16Le");
  EXPECT_EQ(text_encoding_name(TextEncoding::windows_1252), "windows1252");
  EXPECT_EQ(parse_text_encoding("UTF8"), std::nullopt);
  EXPECT_EQ(parse_text_encoding("utf-8"), std::nullopt);
}

}  // namespace
}  // namespace norva::platform
