/*
 * Checks the JSON writer against exact expected texts and by reading its output back with parse.
 * Several tests build one text by two routes, embedded or alone, in parts or by one writer, and
 * compare the results. In the last test, generate drives a Writer with random values; the text is
 * parsed, written again with to_text and must come out byte for byte the same. A Writer appends to
 * a string that the test owns, so texts to be compared get their own strings.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "norva/platform/json.hpp"
#include "norva/platform/json_write.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::platform::json {
namespace {

std::string number_text(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

// Numbers are laid out in plain positional form for magnitudes from 1e-5 to just below 1e16 and
// with an exponent outside that range: 9.99e-6 keeps its exponent while 1e-5 becomes 0.00001.
// Positional whole numbers carry .0, so 5.0 does not turn into the integer 5. Infinities and NaN
// have no JSON form and become null.
TEST(JsonWrite, NumberLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5.0, "5.0"},
      {-1.0, "-1.0"},
      {0.5, "0.5"},
      {1e6, "1000000.0"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {9.99e-6, "9.99e-6"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e300"},
      {-2.5e-300, "-2.5e-300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.text;
  }
}

TEST(JsonWrite, StringEscapes) {
  std::string out;
  // The explicit length of 18 keeps the zero byte and the z after it; a plain C string would end
  // at the zero byte.
  append_string(out, std::string("a\"b\\c\b\t\n\f\r\x01\x1f\x7f/\xc3\xa9\0z", 18));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xc3\xa9\\u0000z\"");
  out.clear();
  // 0xff cannot start a sequence and 0xc3 lacks its second byte, so each becomes U+FFFD. The
  // parenthesis is kept as a character of its own, and the U+FFFD already present stays.
  append_string(out, "ok\xff\xc3(\xef\xbf\xbd");
  EXPECT_EQ(out, "\"ok\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\"");
}

// Each awkward piece at every offset of a plain run, so that it falls at each place of the
// eight-byte steps: the string reads back as written, a malformed sequence as U+FFFD.
TEST(JsonWrite, EscapesHoldAtEveryOffset) {
  struct Piece {
    std::string text;
    std::string read_back;
  };
  std::vector<Piece> pieces;
  for (int byte = 0; byte < 0x20; ++byte)
    pieces.push_back({std::string(1, static_cast<char>(byte)), std::string(1, static_cast<char>(byte))});
  for (const char* same : {"\"", "\\", "/", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                           "\xef\xbf\xbd", "\\\"\\\\"}) {
    pieces.push_back({same, same});
  }
  pieces.push_back({"\xff", "\xef\xbf\xbd"});
  pieces.push_back({"\xc3(", "\xef\xbf\xbd("});
  // Three bytes of a four-byte sequence give one U+FFFD, not three. The offsets stay inside the
  // fillers, so a plain letter follows and shows where the broken sequence ends.
  pieces.push_back({"\xf0\x9f\x98", "\xef\xbf\xbd"});
  // Short texts, and long ones that the writer takes in blocks of 16 KiB, with the piece
  // astride a block's end.
  const std::string short_filler = "abcdefghijklmnopqrstu";
  const std::string long_filler(40'000, 'x');
  std::vector<std::pair<const std::string*, std::size_t>> places;
  for (std::size_t offset = 0; offset <= 17; ++offset)
    places.emplace_back(&short_filler, offset);
  // At offset 16383 the two bytes of \xc3\xa9 land on 16383 and 16384, one on either side of the
  // 16 KiB mark.
  for (std::size_t offset = 16'380; offset <= 16'385; ++offset)
    places.emplace_back(&long_filler, offset);
  for (const Piece& piece : pieces) {
    for (auto [filler_text, offset] : places) {
      const std::string& filler = *filler_text;
      const std::string text = filler.substr(0, offset) + piece.text + filler.substr(offset);
      std::string written;
      append_string(written, text);
      auto read = parse(written);
      ASSERT_TRUE(read) << written;
      EXPECT_EQ(read->root().as_string(),
                filler.substr(0, offset) + piece.read_back + filler.substr(offset));
      // Inside another string: what escaping the written string would give.
      std::string twice;
      // written already has its quotes, so they are escaped too: for the text ab, twice is
      // "\"ab\"".
      append_string(twice, written);
      std::string embedded = "\"";
      // Adds the inner quotes in escaped form, \"ab\" for ab, but not the outer ones, which the
      // test puts around it.
      append_embedded_string(embedded, text);
      embedded.push_back('"');
      EXPECT_EQ(embedded, twice);
    }
  }
}

// A text written into a string as it is made reads as the same text written on its own and then
// written as a string, whatever it holds and wherever the string stands.
TEST(JsonWrite, EmbeddedTextIsTheTextAsAString) {
  // Runs once on a writer of its own and twice inside another text, so it has to write one
  // complete value and use nothing but the writer it is given.
  auto inner = [](Writer& writer) {
    writer.begin_object();
    writer.member("name", "say \"hi\" \\ \n\x01 \xc3\xa9 \xff");
    writer.member(std::string("key \"quoted\""), std::vector<int>{1, -2});
    writer.key("list");
    writer.begin_array();
    writer.begin_object();
    writer.end_object();
    writer.value(0.5);
    writer.null();
    writer.boolean(true);
    writer.value(std::optional<std::string>("\t"));
    // Written in place, as a string whose characters need no escape.
    writer.unescaped(4, [](char* at) { std::memcpy(at, "QQ==", 4); });
    writer.end_array();
    auto tree = parse(R"({"a\"b":["\\",{"":1e300}],"c":-7})");
    ASSERT_TRUE(tree);
    writer.key("tree");
    writer.value_tree(tree->root());
    writer.end_object();
  };
  std::string alone;
  Writer alone_writer(alone);
  inner(alone_writer);
  // Looks at the text itself, since the comparison further down would also hold if both routes
  // made the same mistake.
  EXPECT_NE(alone.find(R"(true,"\t","QQ=="])"), std::string::npos) << alone;

  std::string out;
  Writer writer(out);
  writer.begin_object();
  writer.member("before", 1);
  writer.key("json");
  writer.embedded(inner);
  writer.key("list");
  writer.begin_array();
  writer.embedded([](Writer& empty) { empty.string(""); });
  writer.embedded(inner);
  writer.end_array();
  writer.member("after", "x");
  writer.end_object();

  std::string text;
  append_string(text, alone);
  EXPECT_EQ(out, R"({"before":1,"json":)" + text + R"(,"list":["\"\"",)" + text +
                     R"(],"after":"x"})");
  auto read = parse(out);
  ASSERT_TRUE(read) << out;
  // Parsing takes off one layer of escapes, so the member is a string holding the inner JSON text,
  // not a tree.
  EXPECT_EQ(read->root().find("json")->as_string(), alone);

  std::string nested;
  Writer nesting(nested);
  // Embedding goes one level deep: an embedded writer that is asked to embed again throws.
  EXPECT_THROW(nesting.embedded([](Writer& embedded) { embedded.embedded([](Writer&) {}); }),
               std::logic_error);
}

// Elements written apart by part writers and placed in order read as if one writer wrote them,
// wherever the parts are cut (empty parts included), inside an embedded text too, on any thread
// count.
TEST(JsonWrite, ElementsWrittenApartReadAsOneWriterWroteThem) {
  const auto element = [](Writer& writer, int index) {
    switch (index % 4) {
      case 0:
        writer.value(index);
        break;
      case 1:
        writer.string("say \"hi\"");
        break;
      case 2:
        writer.begin_object();
        writer.member("k", index);
        writer.end_object();
        break;
      default:
        writer.null();
    }
  };
  // Each list: how many elements each part holds, then an element written directly or not.
  struct Case {
    std::vector<int> part_sizes;
    bool before, after;
  };
  // In {0, 2, 0, 1} with an element after, part 1 holds indexes 0 and 1, part 3 holds index 2, and
  // index 3 is written directly: [0,"say \"hi\"",{"k":2},null]. The empty parts must add no comma.
  const Case cases[] = {
      {{3}, false, false},       {{0, 2, 0, 1}, false, true}, {{1, 1, 1, 1}, true, false},
      {{0, 0}, true, true},      {{0}, false, false},         {{5, 0, 3}, true, true},
  };
  WorkerPool one(1);
  WorkerPool many(4);
  for (const bool embedded : {false, true}) {
    for (const Case& test : cases) {
      for (WorkerPool* pool : {&one, &many}) {
        // With apart false the same loops send each element to the main writer, which gives the
        // reference text for the same cuts.
        const auto write = [&](Writer& writer, bool apart) {
          writer.begin_array();
          int index = 0;
          if (test.before) element(writer, index++);
          std::vector<std::string> parts(test.part_sizes.size());
          for (std::size_t part = 0; part < parts.size(); ++part) {
            Writer part_writer = writer.part(parts[part]);
            for (int n = 0; n < test.part_sizes[part]; ++n)
              element(apart ? part_writer : writer, index++);
          }
          if (apart) writer.elements(parts, *pool);
          if (test.after) element(writer, index++);
          writer.end_array();
        };
        const auto text = [&](bool apart) {
          std::string out;
          Writer writer(out);
          if (embedded) {
            writer.embedded([&](Writer& inner) { write(inner, apart); });
          } else {
            write(writer, apart);
          }
          return out;
        };
        EXPECT_EQ(text(true), text(false)) << embedded << " " << test.part_sizes.size();
      }
    }
  }
}

// An empty optional is written as null, not left out, and an empty container counts as an element,
// so a comma follows it. The double 2.0 keeps its .0 beside the integer -3.
TEST(JsonWrite, WriterPlacesCommasAndKeepsKeyOrder) {
  std::string out;
  Writer writer(out);
  writer.begin_object();
  writer.member("type", "documentState");
  writer.member("dirty", false);
  writer.member("revision", std::uint64_t{0});
  writer.member("name", std::optional<std::string>{});
  writer.key("cells");
  writer.begin_array();
  writer.begin_array();
  writer.end_array();
  writer.value(-3);
  writer.value(2.0);
  writer.begin_object();
  writer.end_object();
  writer.end_array();
  writer.member("z", std::optional<double>(0.25));
  writer.end_object();
  EXPECT_EQ(out, R"({"type":"documentState","dirty":false,"revision":0,"name":null,)"
                 R"("cells":[[],-3,2.0,{}],"z":0.25})");
}

// Literal keys skip the escape scan; a key text built at run time is escaped as any string.
TEST(JsonWrite, LiteralAndRunTimeKeysGiveTheSameText) {
  std::string literal;
  Writer by_literal(literal);
  by_literal.begin_object();
  by_literal.member("fillAt", 3);
  by_literal.key("list");
  by_literal.begin_array();
  by_literal.end_array();
  by_literal.end_object();
  std::string run_time;
  Writer by_text(run_time);
  by_text.begin_object();
  by_text.member(std::string("fillAt"), 3);
  by_text.key(std::string_view("list"));
  by_text.begin_array();
  by_text.end_array();
  // Only this route has a key that needs an escape, so each text is compared with its own
  // expectation, not with the other.
  by_text.member(std::string("a\"b"), true);
  by_text.end_object();
  EXPECT_EQ(literal, R"({"fillAt":3,"list":[]})");
  EXPECT_EQ(run_time, R"({"fillAt":3,"list":[],"a\"b":true})");
}

struct Rect {
  std::uint32_t r0, c0, r1, c1;
};

}  // namespace

// A specialization has to stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and opened again after. It must also come before the test below,
// which first uses it.
template <>
struct Write<Rect> {
  static void write(Writer& writer, const Rect& rect) {
    writer.begin_object();
    writer.member("r0", rect.r0);
    writer.member("c0", rect.c0);
    writer.member("r1", rect.r1);
    writer.member("c1", rect.c1);
    writer.end_object();
  }
};

namespace {

TEST(JsonWrite, RecordsListsAndPairsThroughValue) {
  std::string out;
  Writer writer(out);
  writer.begin_object();
  writer.member("areas", std::vector<Rect>{{0, 1, 2, 3}, {4, 5, 6, 7}});
  writer.member("clip", std::optional<Rect>{});
  writer.member("last", std::pair<std::uint32_t, std::uint32_t>{9, 2});
  writer.member("sheets", std::vector<std::uint32_t>{});
  writer.end_object();
  EXPECT_EQ(out, R"({"areas":[{"r0":0,"c0":1,"r1":2,"c1":3},{"r0":4,"c0":5,"r1":6,"c1":7}],)"
                 R"("clip":null,"last":[9,2],"sheets":[]})");
}

// Random values written by the writer: deep and wide containers, repeated keys, every scalar kind.
void generate(std::mt19937_64& rng, Writer& writer, int depth) {
  // Choices 8 and 9 are the containers. They drop out from depth 7 on, so values there are scalars
  // and the recursion ends.
  std::uniform_int_distribution<int> pick(0, depth > 6 ? 7 : 9);
  switch (pick(rng)) {
    case 0:
      writer.null();
      return;
    case 1:
      writer.boolean(rng() & 1);
      return;
    case 2:
      // The random shift of 0 to 63 spreads the values over all bit lengths; plain rng() would
      // nearly always give 19 or 20 digits.
      writer.unsigned_integer(rng() >> (rng() % 64));
      return;
    case 3:
      // A shift of at least 1 leaves at most 2^63 - 1, which fits std::int64_t. Negating and then
      // subtracting 1 covers -1 down to -2^63 without overflow.
      writer.signed_integer(-static_cast<std::int64_t>(rng() >> (1 + rng() % 63)) - 1);
      return;
    case 4: {
      // Random bits bring up tiny, huge and subnormal numbers. The patterns for infinity and NaN
      // are replaced by 1.5, as JSON has no number for them.
      double value = std::bit_cast<double>(rng());
      writer.number(std::isfinite(value) ? value : 1.5);
      return;
    }
    case 5:
      writer.number(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
      return;
    case 6:
    case 7: {
      std::string text;
      std::size_t length = rng() % 12;
      for (std::size_t char_idx = 0; char_idx < length; ++char_idx) {
        static constexpr std::string_view kPieces[] = {
            "a", "\"", "\\", "\n", "\x01", "\xc3\xa9", "\xf0\x9f\x98\x80", "/", " ", "\x7f"};
        text += kPieces[rng() % std::size(kPieces)];
      }
      writer.string(text);
      return;
    }
    case 8: {
      writer.begin_array();
      std::size_t count = rng() % 5;
      for (std::size_t item_idx = 0; item_idx < count; ++item_idx)
        generate(rng, writer, depth + 1);
      writer.end_array();
      return;
    }
    default: {
      writer.begin_object();
      std::size_t count = rng() % 5;
      for (std::size_t member_idx = 0; member_idx < count; ++member_idx) {
        // Few keys for up to 4 members, so that repeats within an object turn up, with an empty
        // key and one that needs an escape among them.
        static constexpr std::string_view kKeys[] = {"a", "b", "", "type", "k\"ey"};
        writer.key(kKeys[rng() % std::size(kKeys)]);
        generate(rng, writer, depth + 1);
      }
      writer.end_object();
    }
  }
}

TEST(JsonWrite, ParseOfWriteGivesTheSameValue) {
  std::mt19937_64 rng(20261218);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    Writer writer(text);
    generate(rng, writer, 0);
    auto value = parse(text);
    ASSERT_TRUE(value) << text << ": " << value.error().text();
    // For the texts to match, the parsed tree has to keep member order, repeated keys and the
    // difference between an integer 2 and a double 2.0.
    std::string again = to_text(value->root());
    EXPECT_EQ(again, text);
    auto reread = parse(again);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->root(), value->root()) << text;
  }
}

}  // namespace
}  // namespace norva::platform::json
