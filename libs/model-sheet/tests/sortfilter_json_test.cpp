/*
 * Drives the sort and filter JSON readers with literal texts and compares what the matching
 * writers give back. Each table row goes through read_on twice, once straight from the text and
 * once through a buffered value, and a successful read is then written out again. Comparing text
 * rather than records checks reader and writer together, including which fields the writer leaves
 * out. The last test looks at the wording of read errors instead.
 */
#include "norva/model_sheet/sortfilter_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norva::model {
namespace {

// Shape shared by the readers under test. Being a plain function pointer, it lets T be deduced
// from the reader's own signature.
template <class T>
using PathReader = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

// Runs one reader on one of the two roads: buffered false is the snapshot road, true the payload
// road. The same reader serves both, so a differing result comes from the road and not from
// another parser.
template <class T>
json::Result<T> read_on(PathReader<T> reader, std::string_view text, bool buffered) {
  if (!buffered) return json::read_text_path(text, reader);
  const json::ParseOptions options{.positions = json::Positions::syntax};
  // The callback receives only the value, so the lambda supplies the buffered path as the reader's
  // second argument.
  return json::read_text(
      text, [&](const json::Value& v) { return reader(v, json::ReadPath::buffered()); }, options);
}

template <class T, class Write>
std::string written(const T& record, Write write) {
  // Declared before the writer that refers to it, so the string outlives the writer.
  std::string out;
  json::Writer writer(out);
  write(writer, record);
  return out;
}

// Each input read on both roads, then written: the text it gives back ("" when it fails).
struct RoundTrip {
  std::string_view input;
  std::string_view snapshot_road;  // "" when reading fails there
  std::string_view payload_road;   // "=" for the same as the snapshot road
};

// Runs each row on both roads and compares the text. T is named by the callers, while Write is
// deduced from the function passed in.
template <class T, class Write>
void expect_round_trips(PathReader<T> reader, Write write, std::span<const RoundTrip> cases) {
  for (const RoundTrip& c : cases) {
    for (bool buffered : {false, true}) {
      // The payload column counts only on the buffered pass and only when it isn't "=". A
      // payload_road of "" is therefore a real expectation: the read must fail there.
      const std::string_view expected =
          buffered && c.payload_road != "=" ? c.payload_road : c.snapshot_road;
      const auto read = read_on(reader, c.input, buffered);
      // A failed read becomes "", which can't be mistaken for a success because the records
      // expected here are written with at least their braces.
      const std::string got = read ? written(*read, write) : std::string();
      // EXPECT rather than ASSERT keeps the loop going, so one run reports all failing rows. The
      // error is touched only when the read failed.
      EXPECT_EQ(got, expected) << c.input << (buffered ? " (payload)" : " (snapshot)")
                               << (read ? "" : " " + read.error().text());
    }
  }
}

TEST(SortStateJson, KeysReadAndWrittenBack) {
  // Defaults vanish on writing: kind "auto" and sortOn "values" are dropped, the latter even with
  // a color inside. A null customList equals an absent one, but [] is kept. The bounds are tested
  // from both sides: col 4294967295 passes and 4294967296 fails, and icon 256 is refused. Only the
  // payload road takes a variant by number, so type 2 gives "fontColor" there and fails on the
  // snapshot road; {"text":{}} splits the same way, while {"text":null} passes on both.
  const RoundTrip keys[] = {
      {R"({"col":0,"ascending":true})", R"({"col":0,"ascending":true})", "="},
      {R"({"col":2})", "", "="},
      {R"({"ascending":true})", "", "="},
      {R"({"col":1,"ascending":false,"kind":"auto","sortOn":{"type":"values"}})",
       R"({"col":1,"ascending":false})", "="},
      {R"({"col":1,"ascending":true,"kind":"numbers"})",
       R"({"col":1,"ascending":true,"kind":"numbers"})", "="},
      {R"({"col":1,"ascending":true,"customList":null})", R"({"col":1,"ascending":true})", "="},
      {R"({"col":1,"ascending":true,"customList":[]})",
       R"({"col":1,"ascending":true,"customList":[]})", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"type":"cellColor"}})",
       R"({"col":0,"ascending":true,"sortOn":{"type":"cellColor"}})", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"set":"5Rating","icon":4,"type":"icon"}})",
       R"({"col":0,"ascending":true,"sortOn":{"type":"icon","set":"5Rating","icon":4}})", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"type":"icon","set":"3Arrows"}})", "", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"type":"icon","set":"3Arrows","icon":256}})", "",
       "="},
      {R"({"col":4294967295,"ascending":true})", R"({"col":4294967295,"ascending":true})", "="},
      {R"({"col":4294967296,"ascending":true})", "", "="},
      {R"({"col":-1,"ascending":true})", "", "="},
      {R"({"col":1.0,"ascending":true})", "", "="},
      {R"({"col":"1","ascending":true})", "", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"type":"values","color":{"kind":"auto"}}})",
       R"({"col":0,"ascending":true})", "="},
      {R"({"col":0,"ascending":true,"sortOn":{"type":"fontColor","color":{"kind":"auto"}}})",
       R"({"col":0,"ascending":true,"sortOn":{"type":"fontColor","color":{"kind":"auto"}}})", "="},
      {R"({"col":0,"ascending":true,"kind":"Text"})", "", "="},
      {R"({"col":0,"ascending":true,"kind":{"text":null}})",
       R"({"col":0,"ascending":true,"kind":"text"})", "="},
      {R"({"col":0,"ascending":true,"kind":{"text":{}}})", "",
       R"({"col":0,"ascending":true,"kind":"text"})"},
      {R"({"col":0,"ascending":true,"sortOn":{"type":2}})", "",
       R"({"col":0,"ascending":true,"sortOn":{"type":"fontColor"}})"},
      {R"({"col":0,"ascending":true,"sortOn":null})", "", "="},
      {R"({"col":0,"ascending":true,"sortOn":["values",1]})", "", "="},
      {R"([3,true])", R"({"col":3,"ascending":true})", "="},
  };
  expect_round_trips<SortKey>(read_sort_key, write_sort_key_json, keys);
  // A state may also come as an array in field order: [0,0,9,2,[]] fills r0, c0, r1, c1 and keys.
  // Leaving keys out fails, and so does an array of eight elements. False flags are not written
  // back.
  const RoundTrip states[] = {
      {R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":[{"col":1,"ascending":false},{"col":0,"ascending":true,"sortOn":{"type":"fontColor","color":{"kind":"auto"}}}]})",
       R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":[{"col":1,"ascending":false},{"col":0,"ascending":true,"sortOn":{"type":"fontColor","color":{"kind":"auto"}}}]})",
       "="},
      {R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":[],"caseSensitive":false,"columnSort":false})",
       R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":[]})", "="},
      {R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":null})", "", "="},
      {R"([0,0,9,2,[]])", R"({"r0":0,"c0":0,"r1":9,"c1":2,"keys":[]})", "="},
      {R"([0,0,9,2])", "", "="},
      {R"([0,0,9,2,[],true,true,false])", "", "="},
  };
  expect_round_trips<SortState>(read_sort_state, write_sort_state_json, states);
}

TEST(AutoFilterJson, RecordsReadAndWrittenBack) {
  // An absent columns is accepted and stays absent, yet null is refused. A column may be a pair
  // such as [3,{...}], which is written back as an object; [3] alone lacks its filter and fails.
  const RoundTrip filters[] = {
      {R"({"r0":0,"c0":0,"r1":20,"c1":3,"columns":[{"col":1,"filter":{"kind":"values","values":["east","west"]}}]})",
       R"({"r0":0,"c0":0,"r1":20,"c1":3,"columns":[{"col":1,"filter":{"kind":"values","values":["east","west"]}}]})",
       "="},
      {R"({"r0":0,"c0":0,"r1":2,"c1":3})", R"({"r0":0,"c0":0,"r1":2,"c1":3})", "="},
      {R"({"r0":0,"c0":0,"r1":2,"c1":3,"columns":null})", "", "="},
      {R"({"r0":0,"c0":0,"r1":2,"c1":3,"columns":[[3,{"kind":"values","values":["a"]}]]})",
       R"({"r0":0,"c0":0,"r1":2,"c1":3,"columns":[{"col":3,"filter":{"kind":"values","values":["a"]}}]})",
       "="},
      {R"({"r0":0,"c0":0,"r1":2,"c1":3,"columns":[[3]]})", "", "="},
  };
  expect_round_trips<AutoFilter>(read_auto_filter, write_auto_filter_json, filters);
  // The kind may stand after other fields, and a field belonging to another kind is skipped
  // unread: "criteria":7 does no harm to a values filter. A repeated kind fails. Some defaults are
  // still written, as "and":false shows, and the whole number 10 comes back as 10.0. Kind 2 means
  // "top10" on the payload road, counting from zero in the order values, custom, top10.
  const RoundTrip kinds[] = {
      {R"({"kind":"custom","criteria":[]})", R"({"kind":"custom","criteria":[],"and":false})", "="},
      {R"({"kind":"custom","criteria":[{"op":{"eq":null},"value":"5"}],"and":true})",
       R"({"kind":"custom","criteria":[{"op":"eq","value":"5"}],"and":true})", "="},
      {R"({"kind":"custom","criteria":[{"op":{"eq":1},"value":"5"}]})", "", "="},
      {R"({"kind":"custom","criteria":[{"op":"eq","value":5}]})", "", "="},
      {R"({"kind":"color"})", R"({"kind":"color"})", "="},
      {R"({"kind":"color","font":false,"color":null})", R"({"kind":"color"})", "="},
      {R"({"kind":"dateGroups","groups":[{"year":2024,"month":null}],"values":[]})",
       R"({"kind":"dateGroups","groups":[{"year":2024}]})", "="},
      {R"({"kind":"dateGroups","groups":[{"year":-3,"month":2,"day":29}],"values":["x"]})",
       R"({"kind":"dateGroups","groups":[{"year":-3,"month":2,"day":29}],"values":["x"]})", "="},
      {R"({"kind":"dateGroups","groups":[{"year":2147483648}]})", "", "="},
      {R"({"values":["a"],"kind":"values","criteria":7})", R"({"kind":"values","values":["a"]})",
       "="},
      {R"({"kind":"top10","top":true,"percent":false,"value":10})",
       R"({"kind":"top10","top":true,"percent":false,"value":10.0})", "="},
      {R"({"kind":"top10","top":1,"percent":false,"value":10})", "", "="},
      {R"({"kind":"dynamic","filter":"today"})", R"({"kind":"dynamic","filter":"today"})", "="},
      {R"({"kind":"Values","values":[]})", "", "="},
      {R"({"kind":2,"top":false,"percent":true,"value":5.5})", "",
       R"({"kind":"top10","top":false,"percent":true,"value":5.5})"},
      {R"({"kind":"icon","set":"3Flags","icon":255})",
       R"({"kind":"icon","set":"3Flags","icon":255})", "="},
      {R"({"kind":"icon","set":"3Flags","icon":-1})", "", "="},
      {R"({"kind":"icon","set":"9Flags","icon":1})", "", "="},
      {R"(["values",["a"]])", R"({"kind":"values","values":["a"]})", "="},
      {R"({"values":["a"]})", "", "="},
      {R"({"kind":"values","kind":"values","values":[]})", "", "="},
  };
  expect_round_trips<Filter>(read_filter, write_filter_json, kinds);
}

TEST(SortFilterJson, FaultTexts) {
  // Takes the reader as auto so that read_on can deduce the record type from the pointer, letting
  // one lambda serve both sort keys and filters.
  const auto fault = [](auto reader, std::string_view text) {
    const auto read = read_on(reader, text, true);
    // An unexpected success yields "read", which matches none of the expectations below and so
    // fails the test instead of passing quietly.
    return read ? std::string("read") : read.error().text();
  };
  EXPECT_EQ(fault(&read_sort_key, R"({"ascending":true})"), "missing field `col`");
  EXPECT_EQ(fault(&read_filter, R"({"values":[]})"), "missing field `kind`");
  // Checks just the start of the list of accepted names, so the rest of the message can change
  // without breaking this. The capital in "Top10" is enough to make the name unknown.
  EXPECT_NE(fault(&read_filter, R"({"kind":"Top10"})").find("`values`, `custom`, `top10`"),
            std::string::npos);
}

}  // namespace
}  // namespace norva::model
