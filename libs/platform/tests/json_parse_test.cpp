#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "norva/platform/json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/worker_pool.hpp"
#include "../src/json_text.hpp"

namespace norva::platform::json {
namespace {

std::string fault_text(std::string_view text, const ParseOptions& options = {}) {
  auto document = parse(text, options);
  if (document) return "read";
  return document.error().text();
}

struct FaultCase {
  const char* text;
  const char* fault;
};

TEST(JsonParse, SyntaxFaultsNameTheFaultAndItsPosition) {
  const FaultCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[}", "expected value at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(fault_text(c.text), c.fault) << c.text;
  }
}

// Every cut of a valid text fails at its end, the place where more was expected.
TEST(JsonParse, EveryTruncatedPrefixFailsAtItsEnd) {
  const std::string text =
      "{\"a\": [1, -2.5e-3, true, false, null, \"s\\u00e9\\n\"],\n \"b\": {\"c\": {}}, \"d\": []}";
  ASSERT_TRUE(parse(text));
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    std::string_view prefix(text.data(), cut);
    auto document = parse(prefix);
    ASSERT_FALSE(document) << prefix;
    Error located{"", 0, 0, static_cast<std::uint32_t>(cut)};
    locate(prefix, located);
    EXPECT_EQ(document.error().line, located.line) << prefix;
    EXPECT_EQ(document.error().column, located.column) << prefix << ": " << document.error().text();
  }
}

TEST(JsonParse, WhitespaceAroundTheValueIsRead) {
  auto document = parse(" \t\r\n{\"a\": [1, 2]} \n");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->root().find("a")->items().size(), 2u);
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonParse, NestingOf127LevelsReadsAnd128Fails) {
  EXPECT_TRUE(parse(nested(kNestingLimit - 1)));
  EXPECT_EQ(fault_text(nested(kNestingLimit)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (std::size_t level = 0; level < kNestingLimit; ++level)
    objects += "{\"a\":";
  EXPECT_EQ(fault_text(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(JsonParse, NumbersKeepTheFormTheyWereWrittenIn) {
  auto document = parse(
      "[0, 5, -7, 1.0, 1e3, -0, 18446744073709551615, 18446744073709551616, "
      "-9223372036854775808, -9223372036854775809, 0.1]");
  ASSERT_TRUE(document);
  auto items = document->root().items();
  EXPECT_EQ(items[0].kind(), Kind::unsigned_integer);
  EXPECT_EQ(items[1].as_unsigned(), 5u);
  EXPECT_EQ(items[2].kind(), Kind::negative_integer);
  EXPECT_EQ(items[2].as_negative(), -7);
  EXPECT_EQ(items[3].kind(), Kind::floating);
  EXPECT_EQ(items[4].kind(), Kind::floating);
  EXPECT_EQ(items[4].as_double(), 1000.0);
  EXPECT_EQ(items[5].kind(), Kind::floating);
  EXPECT_TRUE(std::signbit(items[5].as_double()));
  EXPECT_EQ(items[6].as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(items[7].kind(), Kind::floating);
  EXPECT_EQ(items[8].as_negative(), INT64_MIN);
  EXPECT_EQ(items[9].kind(), Kind::floating);
  EXPECT_EQ(items[10].as_double(), 0.1);
}

TEST(JsonParse, MembersKeepOrderAndRepeatedKeys) {
  auto document = parse(R"({"b":1,"a":"x\n\u00e9","b":[true,null]})");
  ASSERT_TRUE(document);
  auto members = document->root().members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[1].value.as_string(), "x\n\xc3\xa9");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.items()[0].as_bool(), true);
  EXPECT_TRUE(members[2].value.items()[1].is_null());
  EXPECT_EQ(document->root().find("b")->as_unsigned(), 1u);
}

TEST(JsonParse, ValuesKnowWhereTheyEnd) {
  std::string_view text = R"({"k" : "a\"b" , "n":[1, 22]})";
  auto document = parse(text);
  ASSERT_TRUE(document);
  const auto& members = document->root().members();
  EXPECT_EQ(text.substr(0, members[0].key_end), R"({"k")");
  EXPECT_EQ(text.substr(0, members[0].value.end()), R"({"k" : "a\"b")");
  EXPECT_EQ(text.substr(0, members[1].value.items()[1].end()), R"({"k" : "a\"b" , "n":[1, 22)");
  EXPECT_EQ(document->root().end(), text.size());
}

constexpr std::string_view kKinds[] = {"usedRange", "undo", "findCells"};
constexpr TagSet kRequestKind{"type", kKinds, "internally tagged enum Request"};

TEST(JsonParse, EarlyTagIsMatchedAsSoonAsItIsRead) {
  const ParseOptions options{.early_tag = &kRequestKind};
  const FaultCase cases[] = {
      {R"({"type": "nope", "sheet": })",
       "unknown variant `nope`, expected one of `usedRange`, `undo`, `findCells` at line 1 "
       "column 15"},
      {R"({"sheet": , "type": "usedRange"})", "expected value at line 1 column 11"},
      {R"({"type":"Undo"})",
       "unknown variant `Undo`, expected one of `usedRange`, `undo`, `findCells` at line 1 "
       "column 14"},
      {"{}", "missing field `type` at line 1 column 2"},
      {R"({"type":"undo","type":"undo"})", "duplicate field `type` at line 1 column 21"},
      {R"({"type":3})",
       "invalid type: integer `3`, expected variant identifier at line 1 column 9"},
      {R"("undo")",
       "invalid type: string \"undo\", expected internally tagged enum Request at line 1 column 6"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"(["nope", ])",
       "unknown variant `nope`, expected one of `usedRange`, `undo`, `findCells` "
       "at line 1 column 7"},
      {R"({"a":{"type":"nope"}, "type":"undo"})", "read"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(fault_text(c.text, options), c.fault) << c.text;
  }
}

// Records what a streamed list gave: each element as the text it ends at, then the list's end.
struct RecordingSink final : ElementSink {
  std::vector<std::string> seen;
  void element(const Value& value) override {
    std::string described = describe(value);
    if (value.kind() == Kind::object) described += " " + std::string(value.members()[0].key);
    seen.push_back(described + "@" + std::to_string(value.end()));
  }
  void list_end(std::uint32_t end) override { seen.push_back("end@" + std::to_string(end)); }
};

TEST(JsonParse, StreamedListsGoToTheSinkAndStayEmpty) {
  static constexpr std::string_view keys[] = {"a", "b"};
  const std::string_view text =
      R"({"b":[1],"a":[{"b":[{"k":[2]},"s"]},{"c":{"b":[3]}},{"b":{"x":1}}],"z":{"a":[{"b":[4]}]}})";
  RecordingSink sink;
  const StreamedLists lists[] = {{keys, &sink}};
  auto document = parse(text, {.streamed = lists});
  ASSERT_TRUE(document);
  const std::vector<std::string> expected = {"map k@29", "string \"s\"@33", "end@34"};
  EXPECT_EQ(sink.seen, expected);
  const Value& first = document->root().find("a")->items()[0];
  EXPECT_TRUE(first.find("b")->items().empty());
  EXPECT_EQ(first.find("b")->end(), 34u);
  EXPECT_EQ(document->root().find("b")->items().size(), 1u);  // not under the streamed keys
  // A syntax fault after streamed elements still fails the whole text.
  RecordingSink again;
  const StreamedLists again_lists[] = {{keys, &again}};
  EXPECT_FALSE(parse(R"({"a":[{"b":[1,2]},])", {.streamed = again_lists}));
}

// As RecordingSink, but takes each element written as the number 7 straight from the text.
struct SevensSink final : ElementSink {
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  std::vector<std::string> seen;
  void element(const Value& value) override {
    seen.push_back(describe(value) + "@" + std::to_string(value.end()));
  }
  void list_end(std::uint32_t end) override { seen.push_back("end@" + std::to_string(end)); }
  std::uint32_t element_in_text(std::string_view text, std::uint32_t start) override {
    if (text[start] != '7' || (start + 1 < text.size() && is_digit(text[start + 1]))) {
      return kNoOffset;
    }
    seen.push_back("taken@" + std::to_string(start + 1));
    return start + 1;
  }
};

// Each text's fault with a sink of the kind that takes elements from the text is that of a sink
// that takes nothing.
template <class TakingSink>
void expect_faults_of_a_plain_sink(std::span<const std::string_view> keys,
                                   std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    TakingSink taking;
    RecordingSink plain;
    const StreamedLists taking_lists[] = {{keys, &taking}};
    const StreamedLists plain_lists[] = {{keys, &plain}};
    EXPECT_EQ(fault_text(text, {.streamed = taking_lists}),
              fault_text(text, {.streamed = plain_lists}))
        << text;
  }
}

TEST(JsonParse, ASinkMayTakeElementsStraightFromTheText) {
  static constexpr std::string_view keys[] = {"a", "b"};
  SevensSink sink;
  const StreamedLists lists[] = {{keys, &sink}};
  auto document = parse(R"({"a":[{"b":[7, 1,7,[7] ,70]}],"z":7})", {.streamed = lists});
  ASSERT_TRUE(document);
  // Only the list's own elements are offered; a taken element ends where the sink says, and
  // the parser goes on from there.
  const std::vector<std::string> expected = {"taken@13",    "integer `1`@16",  "taken@18",
                                             "sequence@22", "integer `70`@26", "end@27"};
  EXPECT_EQ(sink.seen, expected);
  EXPECT_EQ(document->root().find("z")->as_unsigned(), 7u);
  // What follows a taken element is read as strictly as after any other: the faults are those
  // of a sink that takes nothing.
  expect_faults_of_a_plain_sink<SevensSink>(
      keys, {R"({"a":[{"b":[7 7]}]})", R"({"a":[{"b":[7,]}]})", R"({"a":[{"b":[7]]}]})",
             R"({"a":[{"b":[7)", R"({"a":[{"b":[7,7]}]} 7)"});
}

// As RecordingSink, but takes each run of sevens, "7,7,7", in one offer.
struct SevenRunsSink final : ElementSink {
  std::vector<std::string> seen;
  void element(const Value& value) override {
    seen.push_back(describe(value) + "@" + std::to_string(value.end()));
  }
  void list_end(std::uint32_t end) override { seen.push_back("end@" + std::to_string(end)); }
  std::uint32_t element_in_text(std::string_view text, std::uint32_t start) override {
    const auto seven = [&](std::size_t at) {
      return at < text.size() && text[at] == '7' &&
             (at + 1 == text.size() ||
              (!SevensSink::is_digit(text[at + 1]) && text[at + 1] != '.' && text[at + 1] != 'e'));
    };
    if (!seven(start)) return kNoOffset;
    std::uint32_t end = start + 1;
    while (end + 1 < text.size() && text[end] == ',' && seven(end + 1))
      end += 2;
    seen.push_back("taken@" + std::to_string(start) + "-" + std::to_string(end));
    return end;
  }
};

TEST(JsonParse, ASinkMayTakeARunOfElementsInOneOffer) {
  static constexpr std::string_view keys[] = {"a", "b"};
  SevenRunsSink sink;
  const StreamedLists lists[] = {{keys, &sink}};
  auto document = parse(R"({"a":[{"b":[7,7,7, 7,1,7,7,70]}]})", {.streamed = lists});
  ASSERT_TRUE(document);
  const std::vector<std::string> expected = {"taken@12-17", "taken@19-20",     "integer `1`@22",
                                             "taken@23-26", "integer `70`@29", "end@30"};
  EXPECT_EQ(sink.seen, expected);
  expect_faults_of_a_plain_sink<SevenRunsSink>(
      keys, {R"({"a":[{"b":[7,7 7]}]})", R"({"a":[{"b":[7,7,]}]})", R"({"a":[{"b":[7,7]]}]})",
             R"({"a":[{"b":[7,7)", R"({"a":[{"b":[7,7,7.5]}]} 7)", R"({"a":[{"b":[7,7,x]}]})"});
}

TEST(JsonParse, EachStreamedListGoesToItsOwnSink) {
  static constexpr std::string_view cells[] = {"sheets", "cells"};
  static constexpr std::string_view records[] = {"caches", "records"};
  RecordingSink cell_sink;
  RecordingSink record_sink;
  const StreamedLists lists[] = {{cells, &cell_sink}, {records, &record_sink}};
  auto document =
      parse(R"({"caches":[{"records":[[1],[2]]}],"sheets":[{"cells":[3],"records":[4]}]})",
            {.streamed = lists});
  ASSERT_TRUE(document);
  EXPECT_EQ(record_sink.seen, (std::vector<std::string>{"sequence@26", "sequence@30", "end@31"}));
  EXPECT_EQ(cell_sink.seen, (std::vector<std::string>{"integer `3`@55", "end@56"}));
  // A list under the other path's last key is not streamed.
  EXPECT_EQ(document->root().find("sheets")->items()[0].find("records")->items().size(), 1u);
}

// What a read gave: the tree as text with every value's end, and the rest offset; or the fault.
std::string outcome_text(const std::expected<Document, Error>& document) {
  if (!document) return "fault: " + document.error().text();
  std::string ends;
  std::vector<const Value*> pending{&document->root()};
  while (!pending.empty()) {
    const Value* value = pending.back();
    pending.pop_back();
    ends += std::to_string(value->end()) + ",";
    if (value->kind() == Kind::array) {
      for (const Value& item : value->items())
        pending.push_back(&item);
    } else if (value->kind() == Kind::object) {
      for (const Member& member : value->members()) {
        ends += std::to_string(member.key_end) + ",";
        pending.push_back(&member.value);
      }
    }
  }
  return to_text(document->root()) + " ends " + ends + " rest " + std::to_string(document->rest());
}

// Gives `check` the text cut at every length and with each of its bytes replaced by each breaker.
template <class Check>
void for_each_variant(std::string_view text, std::span<const char> breakers, const Check& check) {
  for (std::size_t cut = 0; cut <= text.size(); ++cut)
    check(text.substr(0, cut));
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (char breaker : breakers) {
      std::string broken(text);
      broken[at] = breaker;
      check(broken);
    }
  }
}

// The one-pass scan reads every text as the tokenizer does: the same tree, ends and kinds, or
// the same fault. Each text is tried whole, cut at every length, and with each of its bytes
// replaced by one that breaks strings or structure.
TEST(JsonParse, TheScanReadsEveryTextAsTheTokenizerDoes) {
  const std::string texts[] = {
      R"({"a":[1,-2.5e-3,true,false,null,"s\u00e9\n"],"b":{"c":{}},"d":[]})",
      " \t[ 0 , -0 , -0.0 , 1E+2 , 1e-2 , 12.50 ]\r\n",
      "[9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616]",
      "[-9223372036854775808,-9223372036854775809,123456789012345678901234567890]",
      "[1e-400,4.9e-324,1.7976931348623157e308,0.1,5e-324]",
      R"(["\"\\\/\b\f\n\r\t","\u0000\u001f\u007F","\u00e9\u20AC\uFFFF"])",
      R"(["\ud83d\ude00","\uD834\uDD1E x","\ud800","\udc00","\ud800\u0041","\ud800\n"])",
      "[\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"\xF0\x9F\x98\x80\",\"\xF4\x8F\xBF\xBF\"]",
      "[\"\xC0\x80\",\"\xED\xA0\x80\",\"\xF4\x90\x80\x80\",\"\xE2\x82\",\"\xFF\",\"\xEF\xBF\xBD\"]",
      "[\"tab\there\",\"a\x7f\",\"long plain text past eight bytes \\\" then more\"]",
      // Escapes among runs longer than a word, at word ends and at the end of the text.
      "\"a run of plain bytes\\\" then \\\\ more plain text \\u00e9 caf\xC3\xA9 12345678\\n\"",
      "[\"\\\"\\\"\\\"\\\"12345678\\t1234567\\\\\\ud83d\\ude00 \xE2\x82\xAC\\/\",\"\\\\\"]",
      R"({"k\"ey":1,"":{"":[]},"a":{"b":[{"c":[[[]]]}]}})",
      "[tru,nul,fals,true1,nullx]",
      "01",
      "\"x\" y",
      "{\"a\":1}}",
      "[1,2]x",
  };
  const char breakers[] = {'"', '\\', '\x01', '\xff', ',', ']', '}', ':', '0', ' '};
  auto check = [](std::string_view text) {
    EXPECT_EQ(outcome_text(detail::parse_value(text, {})),
              outcome_text(detail::parse_value_tokenized(text, {})))
        << text;
  };
  for (const std::string& text : texts)
    for_each_variant(text, breakers, check);
}

// A long string is unescaped in pieces on the pool: for any thread count and piece size the
// outcome is the tokenizer's, faults included, among them faults right where a piece may start
// and texts that go on after the string.
TEST(JsonParse, LongStringsReadInPiecesAsInOne) {
  const std::string unit =
      "plain \\\"key\\\":\\\\\\\\\\\"\\\\\\\\\\\\\\\\x\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC"
      "\\ud83d\\ude00\\uD834\\uDD1E caf\xC3\xA9 \xF0\x9F\x98\x80\\\\u0041 a run past words";
  std::string escapes = "\"";
  for (int repeat = 0; repeat < 12; ++repeat)
    escapes += unit;
  const std::string texts[] = {
      escapes + "\"",
      "[" + escapes + "\",\"after \\\" it\",1]",
      escapes + "\\ud800\\n\"",           // a lone surrogate before an escape
      escapes + "\\\\\\ud800\"",          // one after an even run of backslashes
      escapes + "\\x more \\\" text\"",   // an unknown escape
      escapes + "\x01 more \\\" text\"",  // a raw control byte
      escapes + "\xFF more \\\" text\"",  // a byte of no UTF-8 sequence
      escapes + " no closing quote \\\"",
      "{\"a\":\"x\\\"y\",\"b\":" + escapes + "\"}",
  };
  const std::size_t pieces[] = {1, 2, 3, 7, 16, 100, std::size_t{1} << 20};
  WorkerPool one(1);
  WorkerPool four(4);
  for (const std::string& text : texts) {
    const std::string expected = outcome_text(detail::parse_value_tokenized(text, {}));
    for (WorkerPool* pool : {&one, &four}) {
      for (std::size_t piece : pieces) {
        EXPECT_EQ(
            outcome_text(detail::parse_value(text, {.pool = pool, .unescape_piece_bytes = piece})),
            expected)
            << text << " threads " << pool->thread_count() << " pieces " << piece;
      }
    }
  }
  // Every cut and every broken byte of a shorter text, in tiny pieces on four threads.
  const std::string text = "[\"" + unit + unit + "\",1]";
  const char breakers[] = {'"', '\\', 'u', '\x01', '\xff', 'd', ' '};
  auto check = [&](std::string_view variant) {
    EXPECT_EQ(
        outcome_text(detail::parse_value(variant, {.pool = &four, .unescape_piece_bytes = 3})),
        outcome_text(detail::parse_value_tokenized(variant, {})))
        << variant;
  };
  for_each_variant(text, breakers, check);
}

// A long string of a text may be moved out of its document, whether it was unescaped or read as
// it stands (a file's base64); no short string can be.
TEST(JsonParse, TheLongStringOfATextMayBeTakenOver) {
  const std::string long_chars[] = {"a \"quoted\" text " + std::string(200, 'x'),
                                    std::string(100'000, 'x')};
  for (const std::string& chars : long_chars) {
    std::string text = R"({"short":"a\"b","plain":"c","long":)";
    append_string(text, chars);
    text += "}";
    auto document = parse(text, {.unescape_piece_bytes = 16});
    ASSERT_TRUE(document);
    EXPECT_EQ(document->take_string(*document->root().find("short")), std::nullopt);
    EXPECT_EQ(document->take_string(*document->root().find("plain")), std::nullopt);
    EXPECT_EQ(document->take_string(document->root()), std::nullopt);
    EXPECT_EQ(document->take_string(*document->root().find("long")), chars);
    EXPECT_EQ(document->take_string(*document->root().find("long")), std::nullopt);
    EXPECT_EQ(document->root().find("short")->as_string(), "a\"b");
    EXPECT_EQ(document->root().find("plain")->as_string(), "c");
  }
}

TEST(JsonParse, OverlongTextIsRefusedBeforeReading) {
  std::string_view huge("[", kMaxTextBytes + 1);  // never read: the length alone refuses it
  auto document = parse(huge);
  ASSERT_FALSE(document);
  EXPECT_FALSE(document.error().has_position());
}

}  // namespace
}  // namespace norva::platform::json
