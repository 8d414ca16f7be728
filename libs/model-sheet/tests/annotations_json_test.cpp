/*
 * Checks how annotation records are read from JSON and written back. Every record reader is run on
 * two paths, straight from the text and over an already parsed value, with read_on choosing
 * between them. Accepted input goes through round_trip, which wants equal records from both paths
 * and a stable written form. Refused input goes through expect_faults, where both paths must give
 * the same message, except that only the text path can add a line and column.
 */
#include <gtest/gtest.h>

#include <string>

#include "norva/model_sheet/annotations_json.hpp"

namespace norva::model {
namespace {

// T is deduced from the reader passed in, so the helpers below serve all record types without the
// caller naming one.
template <class T>
using PathReader = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

template <class T>
json::Result<T> read_on(PathReader<T> reader, std::string_view text, bool buffered) {
  if (!buffered) return json::read_text_path(text, reader);
  // The buffered path parses the whole document first and hands the reader a value. The reader's
  // own errors therefore carry no line or column here.
  const json::ParseOptions options{.positions = json::Positions::syntax};
  return json::read_text(
      text, [&](const json::Value& v) { return reader(v, json::ReadPath::buffered()); }, options);
}

// The writer appends to the string it is given, so the string has to outlive it.
template <class T>
std::string written(const T& record) {
  std::string out;
  json::Writer writer(out);
  writer.value(record);
  return out;
}

// Reads on both paths, expects one record, and gives its written form.
template <class T>
std::string round_trip(PathReader<T> reader, std::string_view text) {
  auto on_text = read_on(reader, text, false);
  auto buffered = read_on(reader, text, true);
  // A refusal is returned as text because ASSERT macros cannot be used in a function that returns
  // a value. The caller's comparison with the expected output then fails and shows the message.
  if (!on_text) return "text path: " + on_text.error().text();
  if (!buffered) return "buffered: " + buffered.error().text();
  EXPECT_EQ(*on_text, *buffered) << text;
  // Fields equal to their default are left out when written. Reading the result again proves that
  // each omitted field comes back with that same default.
  auto again = read_on(reader, written(*on_text), false);
  EXPECT_TRUE(again && *again == *on_text) << text;
  return written(*on_text);
}

struct Case {
  std::string_view input;
  std::string_view output;
};

TEST(AnnotationJson, RecordsReadAlikeOnBothPathsAndWriteWhatDiffersFromTheDefault) {
  // Keys may come in any order, unknown ones such as "color" are skipped, and null bounds count as
  // none. The array form goes by position (row, col, author, text, visible, bounds) and may end
  // after text, since the last two have defaults. Bounds are doubles, so 10 is written as 10.0.
  // 4294967295 is the largest row a u32 holds; the reader does not compare it with the size of a
  // sheet.
  const Case notes[] = {
      {R"({"row":3,"col":1,"text":[{"text":"Hi"}]})", R"({"row":3,"col":1,"text":[{"text":"Hi"}]})"},
      {R"({"text":[],"col":0,"row":0,"author":"","visible":false,"bounds":null,"color":[1,2]})",
       R"({"row":0,"col":0,"text":[]})"},
      {R"({"row":1,"col":2,"author":"Ann","text":[{"text":"a","font":{}},{"text":"b","font":{"bold":true}}],"visible":true,"bounds":{"x":10,"y":-2,"w":96,"h":55.5}})",
       R"({"row":1,"col":2,"author":"Ann","text":[{"text":"a"},{"text":"b","font":{"bold":true}}],"visible":true,"bounds":{"x":10.0,"y":-2.0,"w":96.0,"h":55.5}})"},
      {R"([4294967295,0,"",[]])", R"({"row":4294967295,"col":0,"text":[]})"},
      {R"([0,0,"",[],true,[1.5,-2,96,55.5]])",
       R"({"row":0,"col":0,"text":[],"visible":true,"bounds":{"x":1.5,"y":-2.0,"w":96.0,"h":55.5}})"},
  };
  for (const Case& c : notes) EXPECT_EQ(round_trip(&read_note, c.input), c.output) << c.input;

  // Empty optional fields disappear on writing, but the name is written even when empty because
  // the reader requires it.
  const Case persons[] = {
      {R"({"name":"Ann"})", R"({"name":"Ann"})"},
      {R"({"id":"","name":"Ann","initials":"AL","email":"x"})", R"({"name":"Ann","initials":"AL"})"},
      {R"({"name":""})", R"({"name":""})"},
      {R"(["p1","Ann"])", R"({"id":"p1","name":"Ann"})"},
      {R"(["p1","Ann","A","u","AD"])",
       R"({"id":"p1","name":"Ann","initials":"A","userId":"u","providerId":"AD"})"},
  };
  for (const Case& c : persons) EXPECT_EQ(round_trip(&read_person, c.input), c.output) << c.input;
  // A mention has no defaults to leave out: start and length are written even at 0.
  EXPECT_EQ(round_trip(&read_mention, R"(["p","m",0,0])"),
            R"({"personId":"p","id":"m","start":0,"length":0})");

  const Case threads[] = {
      {R"({"id":"t","row":1,"col":2,"author":{"name":"Ann"},"date":"","text":"x","resolved":false,"note":{}})",
       R"({"id":"t","row":1,"col":2,"author":{"name":"Ann"},"date":"","text":"x"})"},
      // Dates are kept byte for byte, whatever their form.
      {R"(["t",0,0,["","Ann"],"2026-12-19T09:30:00.00 \u00e9","x",true,[["r",{"name":"Bo"},"yesterday","y"]],[["p","m",0,4]]])",
       R"({"id":"t","row":0,"col":0,"author":{"name":"Ann"},"date":"2026-12-19T09:30:00.00 é","text":"x","resolved":true,"replies":[{"id":"r","author":{"name":"Bo"},"date":"yesterday","text":"y"}],"mentions":[{"personId":"p","id":"m","start":0,"length":4}]})"},
  };
  for (const Case& c : threads) EXPECT_EQ(round_trip(&read_thread, c.input), c.output) << c.input;

  // The target's "kind" may follow its payload when read but is written first. A null display is
  // dropped while an empty tooltip or subject is kept, so unset and empty stay distinct. The third
  // case has r0 above r1 and still reads: range order is checked when links are stored, not here.
  const Case links[] = {
      {R"({"r0":1,"c0":1,"r1":3,"c1":3,"target":{"url":"https://x.test","kind":"url"}})",
       R"({"r0":1,"c0":1,"r1":3,"c1":3,"target":{"kind":"url","url":"https://x.test"}})"},
      {R"({"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":"location","url":"u","location":"B2"},"display":null,"tooltip":""})",
       R"({"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":"location","location":"B2"},"tooltip":""})"},
      {R"([2,0,1,0,["email","a@b.test"],"mail"])",
       R"({"r0":2,"c0":0,"r1":1,"c1":0,"target":{"kind":"email","address":"a@b.test"},"display":"mail"})"},
      {R"([0,0,0,0,{"kind":"email","address":"a","subject":""}])",
       R"({"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":"email","address":"a","subject":""}})"},
  };
  for (const Case& c : links) EXPECT_EQ(round_trip(&read_hyperlink, c.input), c.output) << c.input;
}

struct Fault {
  std::string_view input;
  std::string_view text_path;       // with its place
  std::string_view buffered = {};   // empty: the text path's message without its place
};

template <class T>
void expect_faults(PathReader<T> reader, std::span<const Fault> faults) {
  for (const Fault& f : faults) {
    auto on_text = read_on(reader, f.input, false);
    auto buffered = read_on(reader, f.input, true);
    // Stops at the first input that is accepted, so error() below is reached only when both reads
    // were refused.
    ASSERT_FALSE(on_text) << f.input;
    ASSERT_FALSE(buffered) << f.input;
    EXPECT_EQ(on_text.error().text(), f.text_path) << f.input;
    std::string expected(f.buffered);
    if (expected.empty()) {
      std::string_view full = f.text_path;
      expected = std::string(full.substr(0, full.rfind(" at line ")));
    }
    EXPECT_EQ(buffered.error().text(), expected) << f.input;
  }
}

TEST(AnnotationJson, NoteRefusalsName) {
  // For a wrong type the column is that of the value's last character: {"row":1.0 ends at 10. For
  // a duplicate it is the end of the second key. When several fields are absent, the first in
  // record order is named. In the array form the "invalid length" is the index of the first
  // required element not found: author at index 2 has a default, so [0,0] and [0,0,"a"] both
  // report 3, the place of text. Null is refused for author and visible although both may be left
  // out.
  const Fault faults[] = {
      {"5", "invalid type: integer `5`, expected struct Note at line 1 column 1"},
      {"{}", "missing field `row` at line 1 column 2"},
      {R"({"row":0,"col":0,"author":"a"})", "missing field `text` at line 1 column 30"},
      {R"({"row":0,"row":1})", "duplicate field `row` at line 1 column 14"},
      {R"({"row":4294967296,"col":0,"text":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
      {R"({"row":-1,"col":0,"text":[]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {R"({"row":1.0,"col":0,"text":[]})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 10"},
      {R"({"row":"1","col":0,"text":[]})",
       "invalid type: string \"1\", expected u32 at line 1 column 10"},
      {R"({"row":0,"col":0,"text":"Hi"})",
       "invalid type: string \"Hi\", expected a sequence at line 1 column 28"},
      {R"({"row":0,"col":0,"text":[null]})",
       "invalid type: null, expected struct NoteRun at line 1 column 29"},
      {R"({"row":0,"col":0,"text":[],"author":null})",
       "invalid type: null, expected a string at line 1 column 40"},
      {R"({"row":0,"col":0,"text":[],"visible":null})",
       "invalid type: null, expected a boolean at line 1 column 41"},
      {R"({"row":0,"col":0,"text":[],"bounds":{"x":"10","y":0,"w":1,"h":1}})",
       "invalid type: string \"10\", expected f64 at line 1 column 45"},
      {"[0,0]", "invalid length 3, expected struct Note with 6 elements at line 1 column 5"},
      {"[0,0,\"a\"]", "invalid length 3, expected struct Note with 6 elements at line 1 column 9"},
  };
  expect_faults(&read_note, faults);
  // With one element too many the paths differ. The text path stops at the fifth value, column 17,
  // without knowing how many follow, while the buffered path can count all 5.
  const Fault boxes[] = {
      {"[1.5,-2,96]",
       "invalid length 3, expected struct NoteBounds with 4 elements at line 1 column 11"},
      {"[1.5,-2,96,55.5,0]", "trailing characters at line 1 column 17",
       "invalid length 5, expected 4 elements in sequence"},
  };
  expect_faults(&read_note_bounds, boxes);
}

TEST(AnnotationJson, PersonMentionThreadAndLinkRefusalsName) {
  // The id at index 0 has a default, so an empty array reports length 1, the place of the name.
  const Fault persons[] = {
      {R"({"initials":"A"})", "missing field `name` at line 1 column 16"},
      {R"({"name":"A","name":"B"})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"A","initials":null})",
       "invalid type: null, expected a string at line 1 column 27"},
      {R"(["p1"])", "invalid length 1, expected struct Person with 5 elements at line 1 column 6"},
      {"[]", "invalid length 1, expected struct Person with 5 elements at line 1 column 2"},
  };
  expect_faults(&read_person, persons);
  const Fault mentions[] = {
      {R"({"personId":"p","id":"m","start":0})", "missing field `length` at line 1 column 35"},
      {R"({"personId":"p","id":"m","start":2.0,"length":1})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 36"},
      {R"(["p","m",0])",
       "invalid length 3, expected struct Mention with 4 elements at line 1 column 11"},
  };
  expect_faults(&read_mention, mentions);
  const Fault threads[] = {
      {R"({"id":"t","col":0,"date":"","text":""})", "missing field `row` at line 1 column 38"},
      {R"({"id":"t","row":0,"col":0,"author":{"name":"a"},"date":"","text":"","resolved":null})",
       "invalid type: null, expected a boolean at line 1 column 83"},
      {R"({"replies":[],"replies":[]})", "duplicate field `replies` at line 1 column 23"},
      {R"(["t",0,0])", "invalid length 3, expected struct Thread with 9 elements at line 1 column 9"},
      {R"({"id":"t","row":0,"col":0,"author":{"name":"a"},"date":"","text":"","replies":[["r"]]})",
       "invalid length 1, expected struct Reply with 5 elements at line 1 column 84"},
  };
  expect_faults(&read_thread, threads);
  // In the array form the tag is not counted: ["location"] has length 0 and ["url","u","v"] has
  // length 2. Tags are case-sensitive, so "Url" is unknown.
  const Fault links[] = {
      {R"({"r0":0,"c0":0,"r1":0,"target":{"kind":"url","url":"u"}})",
       "missing field `c1` at line 1 column 56"},
      {R"({"r0":0,"c0":0,"r1":0,"c1":0})", "missing field `target` at line 1 column 29"},
      {R"([0,0,0,0,{"url":"u"}])", "missing field `kind` at line 1 column 20"},
      {R"([0,0,0,0,{"kind":"Url","url":"u"}])",
       "unknown variant `Url`, expected one of `url`, `location`, `email` at line 1 column 22"},
      {R"([0,0,0,0,{"kind":"url","kind":"url"}])", "duplicate field `kind` at line 1 column 29"},
      {R"([0,0,0,0,{"kind":"email"}])", "missing field `address` at line 1 column 25"},
      {R"([0,0,0,0,["location"]])",
       "invalid length 0, expected struct variant LinkTarget::Location with 1 element at line 1 "
       "column 21"},
      {R"([0,0,0,0,["url","u","v"]])", "trailing characters at line 1 column 21",
       "invalid length 2, expected 1 element in sequence"},
      // A variant's number stands for its tag only inside commands.
      {R"([0,0,0,0,{"kind":2,"address":"a"}])",
       "invalid type: integer `2`, expected variant identifier at line 1 column 18",
       "read"},
      {R"([0,0,0,0,{"kind":3,"address":"a"}])",
       "invalid type: integer `3`, expected variant identifier at line 1 column 18",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
  };
  // expect_faults cannot be used here, since it demands a refusal on both paths. Kind 2 is refused
  // in text but accepted when buffered, as the third of three variants counted from 0, so "read"
  // stands for success. Kind 3 is refused on both.
  for (const Fault& f : links) {
    auto on_text = read_on(&read_hyperlink, f.input, false);
    auto buffered = read_on(&read_hyperlink, f.input, true);
    EXPECT_EQ(on_text ? "read" : on_text.error().text(), f.text_path) << f.input;
    std::string expected(f.buffered);
    if (expected.empty()) expected = f.text_path.substr(0, f.text_path.rfind(" at line "));
    EXPECT_EQ(buffered ? "read" : buffered.error().text(), expected) << f.input;
  }
}

TEST(AnnotationJson, ThreadStateAndTargetsWriteTheirForms) {
  std::string out;
  json::Writer writer(out);
  write_thread_state_json(writer, true);
  write_thread_state_json(writer, false);
  write_link_target_json(writer, EmailTarget{"a@b.test", std::nullopt});
  // The writer puts the commas between consecutive values itself. An unset subject is left out
  // altogether, where an empty one would be written.
  EXPECT_EQ(out, R"("resolved","open",{"kind":"email","address":"a@b.test"})");
}

}  // namespace
}  // namespace norva::model
