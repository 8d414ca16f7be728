/*
 * Pins the exact fault texts and positions of the JSON readers, and the text the struct writer
 * gives. Most tests send a string through outcome, which parses it, calls a reader and turns the
 * result into one string, so tables of text and fault can cover many inputs. Constant Struct
 * descriptions tie keys to members and drive both reading and writing, while tag sets and name
 * lists turn a string into an index. Later tests reuse earlier descriptions, so changing a field's
 * order, name or kind there alters faults expected further down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norva/platform/json_read.hpp"

namespace norva::platform::json {
namespace {

// Reads `text` with `reader` and answers the fault text, or "read".
template <class Reader>
std::string outcome(std::string_view text, const Reader& reader, const ParseOptions& options = {}) {
  // The reader is a callable that takes a Value and gives a Result. With default options a
  // reader's fault text ends in a position; with Positions::syntax it does not.
  auto record = read_text(text, reader, options);
  return record ? "read" : record.error().text();
}

// One table row: the JSON to read and the whole fault text expected, or "read" for success.
// outcome gives a std::string, so rows compare by content, not by pointer.
struct FaultCase {
  const char* text;
  const char* fault;
};

template <class T>
Result<T> scalar(const Value& value) {
  return Read<T>::read(value);
}

TEST(JsonRead, ScalarConversionsRefuseOtherForms) {
  auto u32 = [](const Value& v) { return scalar<std::uint32_t>(v); };
  auto u8 = [](const Value& v) { return scalar<std::uint8_t>(v); };
  auto i64 = [](const Value& v) { return scalar<std::int64_t>(v); };
  auto f64 = [](const Value& v) { return scalar<double>(v); };
  auto flag = [](const Value& v) { return scalar<bool>(v); };
  auto text = [](const Value& v) { return scalar<std::string>(v); };
  auto character = [](const Value& v) { return scalar<char32_t>(v); };
  // 4294967295 is the largest u32. One more is still an integer to the parser, so it is an invalid
  // value and not an invalid type. The column is that of the value's last character: ten digits,
  // column 10.
  EXPECT_EQ(outcome("4294967295", u32), "read");
  EXPECT_EQ(outcome("4294967296", u32),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(outcome("-1", u32), "invalid value: integer `-1`, expected u32 at line 1 column 2");
  // The written form decides, not the amount: 1.0 and 1e3 are floating point although both are
  // whole. The fault prints the parsed number, so 1e3 shows as 1000.0.
  EXPECT_EQ(outcome("1.0", u32),
            "invalid type: floating point `1.0`, expected u32 at line 1 column 3");
  EXPECT_EQ(outcome("1e3", u32),
            "invalid type: floating point `1000.0`, expected u32 at line 1 column 3");
  EXPECT_EQ(outcome("-0", u32),
            "invalid type: floating point `-0.0`, expected u32 at line 1 column 2");
  // 2^64 is one past the largest unsigned 64-bit integer, so it arrives as a double and fails by
  // type. 2^63, used with i64 below, still fits unsigned 64 bits, stays an integer and fails by
  // range.
  EXPECT_EQ(
      outcome("18446744073709551616", u32),
      "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 20");
  EXPECT_EQ(outcome("\"x\"", u32), "invalid type: string \"x\", expected u32 at line 1 column 3");
  EXPECT_EQ(outcome("null", u32), "invalid type: null, expected u32 at line 1 column 4");
  EXPECT_EQ(outcome("256", u8), "invalid value: integer `256`, expected u8 at line 1 column 3");
  EXPECT_EQ(outcome("-9223372036854775808", i64), "read");
  EXPECT_EQ(outcome("9223372036854775808", i64),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(outcome("20", f64), "read");
  EXPECT_EQ(outcome("true", f64), "invalid type: boolean `true`, expected f64 at line 1 column 4");
  EXPECT_EQ(outcome("0", flag), "invalid type: integer `0`, expected a boolean at line 1 column 1");
  EXPECT_EQ(outcome("\"true\"", flag),
            "invalid type: string \"true\", expected a boolean at line 1 column 6");
  EXPECT_EQ(outcome("5", text), "invalid type: integer `5`, expected a string at line 1 column 1");
  EXPECT_EQ(outcome("[1]", text), "invalid type: sequence, expected a string at line 1 column 3");
  EXPECT_EQ(outcome("{}", text), "invalid type: map, expected a string at line 1 column 2");
  // The source is eight characters long, hence column 8. The decoded string holds a real quote and
  // newline, which the fault escapes again.
  EXPECT_EQ(outcome(R"("a\"b\n")", u32),
            "invalid type: string \"a\\\"b\\n\", expected u32 at line 1 column 8");
  // These two bytes are one UTF-8 code point, so the length is counted in characters and not in
  // bytes.
  EXPECT_EQ(outcome("\"\xc3\xa9\"", character), "read");
  EXPECT_EQ(outcome("\"ab\"", character),
            "invalid value: string \"ab\", expected a character at line 1 column 4");
  EXPECT_EQ(scalar<double>(parse("3")->root()).value(), 3.0);
}

struct Paper {
  double width_mm = 0;
  double height_mm = 0;
  bool landscape = false;
};
// The order here is also that of the array form: `[210, 297]` fills width_mm, then height_mm. The
// defaulted field stands last, so an array may stop before it.
constexpr Struct kPaper{"struct Paper", required("widthMm", &Paper::width_mm),
                        required("heightMm", &Paper::height_mm),
                        defaulted("landscape", &Paper::landscape)};

struct Entry {
  std::string id;
  std::optional<std::string> name;
  double saved_at = 0;
  std::uint64_t revision = 0;
  std::string json;
};
// Faults quote this first string, which need not match the C++ type name. An optional field may be
// left out of an object but keeps its slot in an array, where null must fill it.
constexpr Struct kEntry{"struct RecoveryEntry",
                        required("id", &Entry::id),
                        optional("name", &Entry::name),
                        required("savedAt", &Entry::saved_at),
                        required("revision", &Entry::revision),
                        required("json", &Entry::json)};

Result<Entry> read_entry(const Value& value) {
  return kEntry.read(value);
}

TEST(JsonRead, StructFaultsInTheirOrder) {
  // Members are read in text order and the first fault ends the read. `{"id":null,"id":"b"}`
  // therefore fails on the null at column 10, while `{"id":"a","id":"b"}` fails at column 14, the
  // closing quote of the repeated key. A missing field is known only at the closing brace and is
  // placed there. Unknown keys are skipped, even when repeated.
  const FaultCase cases[] = {
      {R"({"id":"a","savedAt":1,"revision":2,"json":"{}"})", "read"},
      {R"({"id":"a","name":null,"savedAt":1,"revision":2,"json":"{}","x":[1,{}],"x":2})", "read"},
      {R"({"id":"a","savedAt":1,"revision":-1,"json":"{}"})",
       "invalid value: integer `-1`, expected u64 at line 1 column 35"},
      {R"({"id":"a","savedAt":1,"revision":2.5,"json":"{}"})",
       "invalid type: floating point `2.5`, expected u64 at line 1 column 36"},
      {R"({"id":"a","revision":2})", "missing field `savedAt` at line 1 column 23"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":null,"id":"b"})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":null,"name":null})", "duplicate field `name` at line 1 column 19"},
      {R"("a")", "invalid type: string \"a\", expected struct RecoveryEntry at line 1 column 3"},
      {R"(["a", null, 1, 2, "{}"])", "read"},
      {R"(["a", null, 1, 2])",
       "invalid length 4, expected struct RecoveryEntry with 5 elements at line 1 column 17"},
      {R"(["a", 1, 2, "{}"])", "invalid type: integer `1`, expected a string at line 1 column 7"},
      {R"(["a", null, 1, 2, "{}", 6])",
       "invalid length 6, expected fewer elements in array at line 1 column 26"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(outcome(c.text, read_entry), c.fault) << c.text;
  }
  // outcome tells only that a record was read, so this second read looks at what was stored.
  auto entry = read_text(R"({"id":"a","savedAt":1,"revision":2,"json":"{}"})", read_entry);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, std::nullopt);
  EXPECT_EQ(entry->revision, 2u);
}

TEST(JsonRead, DefaultedFieldsMayBeLeftOffButRefuseNull) {
  auto paper = [](const Value& v) { return kPaper.read(v); };
  EXPECT_EQ(outcome("[210, 297]", paper), "read");
  EXPECT_EQ(outcome("[210]", paper),
            "invalid length 1, expected struct Paper with 3 elements at line 1 column 5");
  EXPECT_EQ(outcome(R"({"widthMm":1,"heightMm":2,"landscape":null})", paper),
            "invalid type: null, expected a boolean at line 1 column 42");
  auto landscape = read_text(R"([1, 2, true])", paper);
  ASSERT_TRUE(landscape);
  EXPECT_TRUE(landscape->landscape);
  EXPECT_EQ(read_text(R"({"heightMm":2,"widthMm":1})", paper)->landscape, false);
}

TEST(JsonRead, FaultsOfBufferedRecordsCarryNoPosition) {
  // Here only syntax faults keep a position. The cases also fix which fault wins: broken syntax
  // within the value first, then the reader's fault, and trailing text only once the record has
  // read. In the third case the record is 47 characters and a space follows, so `x` is column 49.
  const ParseOptions buffered{.positions = Positions::syntax};
  EXPECT_EQ(outcome(R"({"id":"a"})", read_entry, buffered), "missing field `savedAt`");
  EXPECT_EQ(outcome(R"({"id":"a"} x)", read_entry, buffered), "missing field `savedAt`");
  EXPECT_EQ(outcome(R"({"id":"a","savedAt":1,"revision":2,"json":"{}"} x)", read_entry, buffered),
            "trailing characters at line 1 column 49");
  EXPECT_EQ(outcome(R"({"id":)", read_entry, buffered),
            "EOF while parsing a value at line 1 column 6");
}

// A sample of the request form: tagged by "type", kinds with keys and kinds without.
struct UsedRange {
  std::uint32_t sheet = 0;
};
struct FindCells {
  std::optional<std::uint32_t> sheet;
  std::string query;
  bool match_case = false;
  bool whole_cell = false;
};
// An empty type gives the kind without keys its own alternative in the variant.
struct Undo {};
using Request = std::variant<UsedRange, Undo, FindCells>;

// read_tagged gives the position in this list and read_request switches on it: 0 usedRange, 1
// undo, 2 findCells. Moving or adding a name means changing the switch too.
constexpr std::string_view kKinds[] = {"usedRange", "undo", "findCells"};
constexpr TagSet kRequestKind{"type", kKinds, "internally tagged enum Request"};
constexpr Struct kUsedRange{"struct variant Request::UsedRange",
                            required("sheet", &UsedRange::sheet)};
constexpr Struct kFindCells{
    "struct variant Request::FindCells", optional("sheet", &FindCells::sheet),
    required("query", &FindCells::query), required("matchCase", &FindCells::match_case),
    required("wholeCell", &FindCells::whole_cell)};

Result<Request> read_request(const Value& value) {
  // The tag is taken off before the payload is read, so it does not count towards the payload's
  // length: `["usedRange"]` fails with length 0, not 1.
  auto tagged = read_tagged(value, kRequestKind);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return kUsedRange.read(tagged->payload);
    case 1:
      // The payload is not looked at, so extra keys such as `revision` beside `undo` are accepted.
      return Undo{};
    default:
      return kFindCells.read(tagged->payload);
  }
}

TEST(JsonRead, TaggedRequestsReadAsTheProtocolDoes) {
  // With early_tag set, a repeated `type` is reported with a position, the closing quote of the
  // second key at column 28, although the readers' own faults carry none. A repeated `sheet` is
  // the reader's finding and has no position. Of the two texts with a stray `{`, `usedRange` fails
  // on its missing `sheet` first; `undo` has nothing to miss, so the stray brace at column 18 is
  // what gets reported.
  const ParseOptions options{.early_tag = &kRequestKind, .positions = Positions::syntax};
  const FaultCase cases[] = {
      {R"({"sheet": 0, "type": "usedRange"})", "read"},
      {R"({"type": "undo", "revision": 3})", "read"},
      {R"({"type": "usedRange", "sheet": 0, "sheet": 1})", "duplicate field `sheet`"},
      {R"({"type": "usedRange", "sheet": 0, "x": 1, "x": 2})", "read"},
      {R"({"type": "usedRange", "sheet": 1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"type": "usedRange", "sheet": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type": "usedRange", "sheet": 4294967295})", "read"},
      {R"({"type": "findCells", "query": "x", "matchCase": true, "wholeCell": false})", "read"},
      {R"({"type": "findCells", "sheet": null, "query": "x", "matchCase": true, "wholeCell": false})",
       "read"},
      {R"({"type": "findCells", "wholeCell": false})", "missing field `query`"},
      {R"({"type": "findCells", "query": "x", "matchCase": 1, "wholeCell": false})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type": "usedRange"} {)", "missing field `sheet`"},
      {R"({"type": "undo"} {)", "trailing characters at line 1 column 18"},
      {R"(["findCells", 2, "q", false, true])", "read"},
      {R"(["usedRange"])",
       "invalid length 0, expected struct variant Request::UsedRange with 1 element"},
      {R"({"type": "usedRange", "type": 0, "sheet": 0})",
       "duplicate field `type` at line 1 column 28"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(outcome(c.text, read_request, options), c.fault) << c.text;
  }
  // The tag stands between payload keys here, so keys on both sides of it must reach the payload.
  auto find = read_text(R"({"query":"x","matchCase":true,"type":"findCells","wholeCell":false})",
                        read_request, options);
  ASSERT_TRUE(find);
  EXPECT_EQ(std::get<FindCells>(*find).query, "x");
  EXPECT_EQ(std::get<FindCells>(*find).sheet, std::nullopt);
}

TEST(JsonRead, TagsByIndexOnlyWhereAllowed) {
  // The last argument allows a tag to be given by index. With three kinds, 3 is out of range and
  // an invalid value, whereas -1 is refused by type, as no identifier at all.
  constexpr TagSet by_index{"type", kKinds, "internally tagged enum Request", true};
  auto read = [&](const Value& v) { return read_tagged(v, by_index); };
  EXPECT_EQ(outcome(R"({"type": 2})", read), "read");
  EXPECT_EQ(read_text(R"({"type": 2})", read)->index, 2u);
  EXPECT_EQ(outcome(R"({"type": 3})", read),
            "invalid value: integer `3`, expected variant index 0 <= i < 3 at line 1 column 10");
  EXPECT_EQ(outcome(R"({"type": -1})", read),
            "invalid type: integer `-1`, expected variant identifier at line 1 column 11");
  // kRequestKind does not set that flag, so even an index within range is refused.
  EXPECT_EQ(outcome(R"({"type": 1})", read_request),
            "invalid type: integer `1`, expected variant identifier at line 1 column 10");
}

// A colour: adjacently tagged in the sample, {kind, value}, with one variant without data.
struct Color {
  std::size_t kind = 0;
  std::string rgb;
};
// read_color tests for index 0 and stores 1 by hand, so `auto` must stay first and `rgb` second.
constexpr std::string_view kColorKinds[] = {"auto", "rgb"};
constexpr TagSet kColorKind{"kind", kColorKinds, "adjacently tagged enum Color"};

Result<Color> read_color(const Value& value) {
  // The tag and its content may come in either order, or as the first and second elements of an
  // array. The content is left unread here because what it should be depends on the tag.
  auto tagged = read_adjacent(value, kColorKind, "value");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) {
    // This gives a fault when there is one, not a value: it is empty if `value` is absent or null,
    // and set for `"value":1`.
    if (auto fault = tagged->unit_content()) return std::unexpected(std::move(*fault));
    return Color{};
  }
  auto content = tagged->required_content();
  if (!content) return std::unexpected(std::move(content.error()));
  // The first star takes the content out of the Result, the second follows it to the Value, so the
  // check above has to come first.
  auto rgb = Read<std::string>::read(**content);
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  return Color{1, *rgb};
}

TEST(JsonRead, AdjacentlyTaggedRecords) {
  const FaultCase cases[] = {
      {R"({"kind":"rgb","value":"FF0000"})", "read"},
      {R"({"value":"FF0000","kind":"rgb"})", "read"},
      {R"({"kind":"auto"})", "read"},
      {R"({"kind":"auto","value":null,"other":1})", "read"},
      {R"(["rgb","00FF00"])", "read"},
      {R"({"kind":"rgb"})", "missing field `value` at line 1 column 14"},
      {R"({"value":"FF0000"})", "missing field `kind` at line 1 column 18"},
      {R"({"kind":"hsl","value":1})",
       "unknown variant `hsl`, expected `auto` or `rgb` at line 1 column 13"},
      {R"({"kind":"rgb","value":1})",
       "invalid type: integer `1`, expected a string at line 1 column 23"},
      {R"({"kind":"auto","value":1})",
       "invalid type: integer `1`, expected unit variant at line 1 column 24"},
      {R"({"kind":"rgb","kind":"rgb","value":"x"})", "duplicate field `kind` at line 1 column 20"},
      {R"(5)",
       "invalid type: integer `5`, expected adjacently tagged enum Color at line 1 column 1"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(outcome(c.text, read_color), c.fault) << c.text;
  }
  EXPECT_EQ(read_text(R"({"value":"ABCDEF","kind":"rgb"})", read_color)->rgb, "ABCDEF");
}

constexpr std::string_view kFillModes[] = {"copy", "series", "formats"};

TEST(JsonRead, UnitVariantsArePlainStrings) {
  auto mode = [](const Value& v) { return read_unit_variant(v, kFillModes); };
  // A unit variant is a bare string, or a map with exactly one key whose value is null or `{}`.
  // Names are case-sensitive. An unknown key is placed at its closing quote (`{"fill":null}`,
  // column 7), a second key at the map's closing brace (column 27).
  const FaultCase cases[] = {
      {R"("series")", "read"},
      {R"({"series":null})", "read"},
      {R"({"series":{}})", "read"},
      {R"("Series")",
       "unknown variant `Series`, expected one of `copy`, `series`, `formats` at line 1 column 8"},
      {"1", "invalid type: integer `1`, expected string or map at line 1 column 1"},
      {R"({"series":1})", "invalid type: integer `1`, expected unit variant at line 1 column 11"},
      {R"({"series":null,"copy":null})",
       "invalid value: map, expected map with a single key at line 1 column 27"},
      {R"({"fill":null})",
       "unknown variant `fill`, expected one of `copy`, `series`, `formats` at line 1 column 7"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(outcome(c.text, mode), c.fault) << c.text;
  }
  EXPECT_EQ(read_text(R"({"formats":null})", mode).value(), 2u);
}

struct Rect {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
};
// In array form the values follow this order, so `[0,0,2,3]` sets r1 to 2 and c1 to 3. Nothing
// here is defaulted, so an array of three is refused.
constexpr Struct kRect{"struct Rect", required("r0", &Rect::r0), required("c0", &Rect::c0),
                       required("r1", &Rect::r1), required("c1", &Rect::c1)};

}  // namespace

// A specialisation has to be declared in a namespace that encloses the primary template, so the
// unnamed namespace is closed around it. It must also come before kFill, which has a vector and an
// optional of Rect to read.
template <>
struct Read<Rect> {
  static Result<Rect> read(const Value& value) { return kRect.read(value); }
};

namespace {

struct Fill {
  std::uint32_t sheet = 0;
  Rect src;
  std::vector<Rect> areas;
  std::optional<Rect> clip;
  std::size_t mode = 0;
};
// `src` is given kRect as its reader; `areas` and `clip` name none and depend on Read<Rect>.
// `mode` needs the lambda because its member is a plain std::size_t, while the JSON holds a name
// to be turned into an index.
constexpr Struct kFill{
    "struct Fill",
    required("sheet", &Fill::sheet),
    required("src", &Fill::src, kRect),
    defaulted("areas", &Fill::areas),
    optional("clip", &Fill::clip),
    required("mode", &Fill::mode, [](const Value& v) { return read_unit_variant(v, kFillModes); })};

TEST(JsonRead, NestedRecordsListsAndCustomReaders) {
  auto fill = [](const Value& v) { return kFill.read(v); };
  auto read = read_text(
      R"({"sheet":1,"src":[0,0,2,3],"areas":[{"r0":1,"c0":1,"r1":1,"c1":1}],"mode":"formats"})",
      fill);
  ASSERT_TRUE(read);
  // The array and object forms may be mixed in one document: `src` is an array here and the item
  // of `areas` an object.
  EXPECT_EQ(read->src.c1, 3u);
  EXPECT_EQ(read->areas.at(0).r1, 1u);
  EXPECT_FALSE(read->clip.has_value());
  EXPECT_EQ(read->mode, 2u);
  // Faults in nested records keep positions counted over the whole text but point at the inner
  // value. The missing `c0` is placed at the closing brace of `src`, column 25, and the short
  // array at its own bracket, column 43. `areas` may be absent, but null is not a list.
  const FaultCase cases[] = {
      {R"({"sheet":0,"src":{"r0":1},"mode":"copy"})", "missing field `c0` at line 1 column 25"},
      {R"({"sheet":0,"src":[0,0,0,0],"areas":[[0,0,0]],"mode":"copy"})",
       "invalid length 3, expected struct Rect with 4 elements at line 1 column 43"},
      {R"({"sheet":0,"src":[0,0,0,0],"clip":{"r0":0,"c0":0,"r1":0,"c1":1.5},"mode":"copy"})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 64"},
      {R"({"sheet":0,"src":[0,0,0,0],"mode":"fill"})",
       "unknown variant `fill`, expected one of `copy`, `series`, `formats` at line 1 column 40"},
      {R"({"sheet":0,"src":[0,0,0,0],"areas":null,"mode":"copy"})",
       "invalid type: null, expected a sequence at line 1 column 39"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(outcome(c.text, fill), c.fault) << c.text;
  }
}

TEST(JsonRead, FlattenedRecordsHaveNoArrayForm) {
  // kRect.read takes both forms, as `src` shows above; read_object takes a map only, so the same
  // four numbers are refused by type at the closing bracket.
  auto object_only = [](const Value& v) { return kRect.read_object(v); };
  EXPECT_EQ(outcome(R"({"r0":0,"c0":0,"r1":0,"c1":0})", object_only), "read");
  EXPECT_EQ(outcome("[0,0,0,0]", object_only),
            "invalid type: sequence, expected struct Rect at line 1 column 9");
}

using Number = std::variant<double, std::string>;

TEST(JsonRead, UntaggedRecordsTakeTheFirstAlternativeThatReads) {
  // The readers are tried in the order passed, which decides the result wherever two could accept
  // the same value. When none does, their own faults give way to one general fault.
  auto read = [](const Value& v) {
    return read_untagged<Number>(v, "Number", Read<double>::read, Read<std::string>::read);
  };
  EXPECT_EQ(std::get<double>(*read_text("1.5", read)), 1.5);
  EXPECT_EQ(std::get<std::string>(*read_text(R"("x")", read)), "x");
  EXPECT_EQ(outcome("[1]", read),
            "data did not match any variant of untagged enum Number at line 1 column 3");
}

TEST(JsonRead, ListsAndPairs) {
  auto cells = [](const Value& v) {
    return Read<std::vector<std::pair<std::uint32_t, std::uint32_t>>>::read(v);
  };
  auto read = read_text("[[1,2],[3,4]]", cells);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[1].second, 4u);
  // Too few elements is worded as a wrong tuple size, too many as surplus elements. Both are
  // placed at the inner closing bracket, columns 4 and 8.
  EXPECT_EQ(outcome("[[1]]", cells),
            "invalid length 1, expected a tuple of size 2 at line 1 column 4");
  EXPECT_EQ(outcome("[[1,2,3]]", cells),
            "invalid length 3, expected fewer elements in array at line 1 column 8");
  EXPECT_EQ(outcome("{}", cells), "invalid type: map, expected a sequence at line 1 column 2");
  EXPECT_EQ(outcome("[[1,-2]]", cells),
            "invalid value: integer `-2`, expected u32 at line 1 column 6");
}

// A long list is read in parts on the pool: it reads as read from the front, the fault the one of
// its first faulty item wherever the others stand.
TEST(JsonRead, LongListsReadAsFromTheFront) {
  constexpr std::size_t kItems = 30'000;
  // The list 0, 1, ... with `-1` at the faulty places, and the column a fault of the first names
  // (the one just past it).
  const auto list = [&](std::initializer_list<std::size_t> faulty, std::size_t& first_column) {
    std::string text = "[";
    // Zero means no fault found yet; it cannot be mistaken for a real column, as the smallest is
    // 3.
    first_column = 0;
    for (std::size_t at = 0; at < kItems; ++at) {
      if (at > 0) text += ',';
      // The places may be listed in any order. The walk goes up by index, so {9'000, 5'000,
      // 20'000} records the column of item 5,000.
      const bool fault = std::find(faulty.begin(), faulty.end(), at) != faulty.end();
      // text ends just before this item, so `-` lands at size + 1 and `1` at size + 2. If item 0
      // is faulty, text is `[` and the column is 3.
      if (fault && first_column == 0) first_column = text.size() + 2;
      text += fault ? "-1" : std::to_string(at);
    }
    return text + "]";
  };
  const auto numbers = [](const Value& v) { return Read<std::vector<std::uint32_t>>::read(v); };
  std::size_t column = 0;
  auto read = read_text(list({}, column), numbers);
  ASSERT_TRUE(read);
  // The size is asserted before the loop, because the indexing below does not check bounds.
  ASSERT_EQ(read->size(), kItems);
  for (std::size_t at = 0; at < kItems; ++at)
    ASSERT_EQ((*read)[at], at);
  // The faults stand at the last item, at both ends, out of order, on two neighbours, and alone.
  // With both ends faulty, item 0 must win even if a part further back finishes sooner.
  const std::initializer_list<std::size_t> faults[] = {
      {kItems - 1}, {0, kItems - 1}, {9'000, 5'000, 20'000}, {4'095, 4'096}, {12'288}};
  for (const auto& faulty : faults) {
    // list also sets column, so it must run before the expected text is built.
    const std::string text = list(faulty, column);
    EXPECT_EQ(outcome(text, numbers), "invalid value: integer `-1`, expected u32 at line 1 column " +
                                          std::to_string(column))
        << *faulty.begin();
  }
}

}  // namespace
}  // namespace norva::platform::json

namespace norva::platform::json {
namespace {

TEST(JsonRead, DebugQuotingKeepsTextOnOneLine) {
  // The expected sides are raw literals, so their backslashes are characters of the output. The
  // zero byte is passed with its length, since a view made from the plain literal would stop at it
  // and be empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {"a\\b\n\x01", R"("a\\b\n\u{1}")"},
      {"say \"hi\"\t", R"("say \"hi\"\t")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\xC2\x85"
       "ä",
       R"("\u{85}ä")"},  // C1 control escaped, letters kept
  };
  for (const auto& [text, quoted] : cases)
    EXPECT_EQ(debug_quoted(text), quoted);
}

}  // namespace
}  // namespace norva::platform::json

namespace norva::platform::json {
namespace {

struct Line {
  std::uint32_t index = 0;
  std::optional<double> width;
  std::optional<std::uint32_t> style;
  bool hidden = false;
  std::uint8_t level = 0;
  std::string note;
  std::vector<std::uint32_t> breaks;
  friend bool operator==(const Line&, const Line&) = default;
};
// `index` has no rule, so 0 is still written. Each form that is left out equals the member's
// initial value, which is what lets a record survive being written and read back.
constexpr Struct kLine{"struct Line",
                       required("index", &Line::index),
                       optional("width", &Line::width),
                       optional("style", &Line::style).unless_none(),
                       defaulted("hidden", &Line::hidden).unless_false(),
                       defaulted("level", &Line::level).unless_zero(),
                       defaulted("note", &Line::note).unless_empty(),
                       defaulted("breaks", &Line::breaks).unless_empty()};

std::string written(const Line& line) {
  std::string text;
  Writer writer(text);
  kLine.write(writer, line);
  return text;
}

// Each rule leaves out exactly its own empty form, a never-omitted optional is written as null,
// and what is written reads back as the same record.
TEST(JsonStruct, WritesEveryFieldUnderItsRuleAndReadsItBack) {
  struct Case {
    Line line;
    const char* text;
  };
  // The second case has `style` 0: an optional that holds zero is not none, so it is written. In
  // the third, `level` 0 is left out by its own rule while `width` appears as null.
  const Case kCases[] = {
      {{}, R"({"index":0,"width":null})"},
      {{7, 1.5, 0, true, 2, "x", {3, 9}},
       R"({"index":7,"width":1.5,"style":0,"hidden":true,"level":2,"note":"x","breaks":[3,9]})"},
      {{1, std::nullopt, 4, false, 0, "", {}}, R"({"index":1,"width":null,"style":4})"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(written(c.line), c.text);
    // Reading starts from the expected text and not from the fresh output, so a writing failure
    // does not blur the reading check.
    auto back = read_text(c.text, kLine);
    ASSERT_TRUE(back) << c.text << ": " << back.error().text();
    EXPECT_EQ(*back, c.line) << c.text;
  }
}

TEST(JsonStruct, FlattenedFieldsAndOwnWriters) {
  constexpr Struct upper{
      "struct Line",
      required("note", &Line::note).written_by([](Writer& writer, const std::string& s) {
        std::string out(s);
        for (char& ch : out)
          ch = static_cast<char>(ch - ('a' <= ch && ch <= 'z' ? 32 : 0));
        writer.string(out);
      })};
  Line noted;
  noted.note = "ab";
  Line indexed;
  indexed.index = 5;
  std::string text;
  Writer writer(text);
  // write_fields adds no braces, so the caller opens and closes the object and can join several
  // records in it. Both descriptions know `note`, but it is empty in indexed and unless_empty
  // drops it, so the key appears once.
  writer.begin_object();
  writer.member("sheet", 2);
  upper.write_fields(writer, noted);
  kLine.write_fields(writer, indexed);
  writer.end_object();
  EXPECT_EQ(text, R"({"sheet":2,"note":"AB","index":5,"width":null})");
}

struct Span {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const Span&, const Span&) = default;
};
struct Marked {
  std::string name;
  Span span;
  friend bool operator==(const Marked&, const Marked&) = default;
};

// A member record's keys read and written among the outer record's, in both forms.
TEST(JsonStruct, FieldsWithinAMemberStandFlattened) {
  // Each nested key has its own entry, and the array form follows the list straight across the
  // nesting: name, first, last. `["a",2,5]` therefore gives the span {2, 5}.
  static constexpr Struct kMarked{"struct Marked", required("name", &Marked::name),
                                  within(&Marked::span, required("first", &Span::first)),
                                  within(&Marked::span, defaulted("last", &Span::last))};
  const Marked expected{"a", {2, 5}};
  for (std::string_view text : {R"({"last":5,"name":"a","first":2})", R"(["a",2,5])"}) {
    auto read = read_text(text, kMarked);
    ASSERT_TRUE(read) << text << ": " << read.error().text();
    EXPECT_EQ(*read, expected) << text;
  }
  // Only `last` is left off; it is defaulted and at the end, so the span becomes {2, 0}.
  auto short_form = read_text(R"(["a",2])", kMarked);
  ASSERT_TRUE(short_form) << short_form.error().text();
  EXPECT_EQ(short_form->span, (Span{2, 0}));
  // There is no inner object to point at, so the missing nested key is placed at the outer closing
  // brace, column 21.
  auto missing = read_text(R"({"name":"a","last":1})", kMarked);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "missing field `first` at line 1 column 21");
  std::string text;
  Writer writer(text);
  kMarked.write(writer, expected);
  EXPECT_EQ(text, R"({"name":"a","first":2,"last":5})");
}

}  // namespace
}  // namespace norva::platform::json
