/*
 * Checks the JSON forms of charts, pictures and sparklines. A table of inputs is read both from a
 * parsed document and straight from the text, written again, and compared with the expected form
 * or refusal. The helper behind the table also reads its own output back on both roads, so an
 * accepted case proves a full round trip. The snapshot tests then send the same records through a
 * whole workbook, where some rules are applied only when the workbook is built and not while the
 * JSON is read.
 */
#include "norva/model_sheet/drawing_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sparkline_json.hpp"

namespace norva::model {
namespace {

// The two ways into a reader: buffered parses the whole document first, while text reads values as
// they come from the source text. They agree except on a few forms of enum values.
enum class Road { buffered, text };

// One reader serves both roads and learns from the ReadPath which of them it is on.
template <class T>
using Reader = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

// Runs a reader on the chosen road. On the buffered road a syntax error comes from json::parse
// before the reader starts, and on the text road both kinds of error come from the one call.
template <class T>
json::Result<T> read_on(Road road, std::string_view text, Reader<T> read) {
  if (road == Road::text) return json::read_text_path(text, read);
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  return read(document->root(), json::ReadPath::buffered());
}

// Gives the exact text a writer produces, which the cases compare character by character.
template <class T>
std::string written(const T& record, void (*write)(json::Writer&, const T&)) {
  std::string out;
  json::Writer writer(out);
  write(writer, record);
  return out;
}

// Reads on one road and gives the written form, having checked that it reads back equal on both.
using Rewrite = std::function<json::Result<std::string>(Road, std::string_view)>;

// Hides the record's type behind a function from text to text, so that cases for different records
// fit in one table. The function pointers are captured by value and stay valid after this call
// returns.
template <class T>
Rewrite rewrite(Reader<T> read, void (*write)(json::Writer&, const T&)) {
  return [read, write](Road road, std::string_view text) -> json::Result<std::string> {
    auto record = read_on(road, text, read);
    if (!record) return std::unexpected(record.error());
    std::string out = written(*record, write);
    // Both roads are tried whichever one the input came from, since written output has to be
    // readable on either.
    for (Road again : {Road::buffered, Road::text}) {
      auto back = read_on(again, out, read);
      if (!back || !(*back == *record)) {
        // A failed round trip is returned as an ordinary error, so the case that expected a
        // written form fails and shows the text.
        return std::unexpected(json::Error{"written form does not read back: " + out});
      }
    }
    return out;
  };
}

// Rows and columns are unsigned, but offsets may be negative. [1,2,-3] fills the fields in order,
// and the missing rowOffset becomes 0.
const Rewrite offset = rewrite(&read_cell_offset, &write_cell_offset_json);
// The type decides which other fields are needed, yet it may come after them. A number in place of
// its name is accepted on the buffered road only, where 1 means oneCell and 3 is out of range.
const Rewrite anchor = rewrite(&read_chart_anchor, &write_chart_anchor_json);
// An empty name is not written. A pivot of null is dropped, but 0 is a real value and must be
// kept.
const Rewrite chart = rewrite(&read_chart_object, &write_chart_object_json);
// Missing sides are 0. The sides are signed 32-bit numbers, so 2147483648 is one too large.
const Rewrite crop = rewrite(&read_crop, &write_crop_json);
// Unlike the sides of a crop, the width has no default and must be given.
const Rewrite line = rewrite(&read_picture_line, &write_picture_line_json);
// A crop of four zeros is the same as none and is not written. A null line means no line, while
// null is refused for crop and editAs, which have to be left out instead.
const Rewrite picture = rewrite(&read_picture, &write_picture_json);
// As an array it needs its three elements, because none of them has a default.
const Rewrite sparkline = rewrite(&read_sparkline, &write_sparkline_json);
// There is no partial set: if one colour is given, the others must be too.
const Rewrite colors = rewrite(&read_sparkline_colors, &write_sparkline_colors_json);
// Only the custom type has a value. It is required there and ignored for group, and a whole number
// is written with a decimal point, so -1 becomes -1.0.
const Rewrite axis = rewrite(&read_sparkline_axis, &write_sparkline_axis_json);
// Only the list of sparklines is required. Settings equal to their default are not written, such
// as a lineWeight of 0.75, an individual axis or the empty cell mode gap. A weight of 1 differs
// from the default and appears as 1.0.
const Rewrite group = rewrite(&read_sparkline_group, &write_sparkline_group_json);

// Says on which roads a case holds, for the inputs that the two treat differently.
enum class Roads { both, buffered, text };

// The record is held by reference, so the Rewrite it names must outlive the case. The views are
// safe to keep because they point to string literals.
struct Case {
  const Rewrite& record;
  std::string_view input;
  // The written form, or "!" and a part of the refusal's message.
  std::string_view outcome;
  Roads roads = Roads::both;
};

// The macros expand to string literals, which the compiler joins with the pieces beside them. This
// one is a bare member without braces, so it can stand in different anchors.
#define FROM R"("from":{"col":1,"row":2,"colOffset":3,"rowOffset":4})"
// Its fields are in the order the writer uses, so the same text serves as input and as expected
// output.
#define TWO R"({"type":"twoCell",)" FROM R"(,"to":{"col":5,"row":6,"colOffset":0,"rowOffset":0}})"
#define PNG R"({"contentType":"image/png","data":"iVBORw=="})"
// The tint is passed as a string and pasted in unchanged. It has to be spelled as the writer
// prints it, "0.0" and not "0".
#define THEME(slot, tint) R"({"kind":"theme","value":{"slot":")" slot R"(","tint":)" tint "}}"
// The colours a group receives when its input has none. They are written out in full, so even the
// shortest group carries them in its output.
#define STYLE1                                                                                   \
  R"({"series":)" THEME("accent1", "-0.5") R"(,"negative":)" THEME("accent2", "0.0")                \
  R"(,"axis":{"kind":"rgb","value":"000000"},"markers":)" THEME("accent1", "-0.5")                 \
  R"(,"first":)" THEME("accent1", "0.4") R"(,"last":)" THEME("accent1", "0.4")                    \
  R"(,"high":)" THEME("accent1", "0.0") R"(,"low":)" THEME("accent1", "0.0") "}"
// A full set of eight colours that differs from the default one, which shows that given colours
// are kept.
#define AUTO8                                                                                    \
  R"({"series":{"kind":"auto"},"negative":{"kind":"auto"},"axis":{"kind":"auto"},)"              \
  R"("markers":{"kind":"auto"},"first":{"kind":"auto"},"last":{"kind":"auto"},)"                 \
  R"("high":{"kind":"auto"},"low":{"kind":"auto"}})"
// Rows and columns count from 0, so row 1 and column 1 are the cell B2.
#define B2 R"({"row":1,"col":1,"data":"Sheet1!A1:E1"})"
// A chart already in written form, so it passes through a read and a write without change.
#define PIE R"({"kind":{"type":"pie"},"series":[],"axes":{"cat":{},"val":{"majorGridlines":true}}})"

// Records are read as objects with fields in any order or as arrays in field order. Unknown fields
// are skipped, while a repeated field is refused. Integers must be whole and in range: 1.0 is
// refused, and so is 4294967296, one above the largest unsigned 32-bit value. Enum names are
// matched by case and may also come as an object with one key, so {"winLoss":null} is written back
// as "winLoss". The table comes after the Rewrite constants it refers to, so they are initialised
// first.
const Case kCases[] = {
    // Cell points
    {offset, R"({"col":1,"row":2})", R"({"col":1,"row":2,"colOffset":0,"rowOffset":0})"},
    {offset, R"([1,2,-3])", R"({"col":1,"row":2,"colOffset":-3,"rowOffset":0})"},
    {offset, R"([1])", "!invalid length 1"},
    {offset, R"({"col":1,"row":2,"col":3})", "!duplicate field `col`"},
    {offset, R"({"col":4294967296,"row":0})", "!expected u32"},
    {offset, R"({"col":1.0,"row":0})", "!expected u32"},
    // Anchors
    {anchor, TWO, TWO},
    {anchor, R"({)" FROM R"(,"to":{"col":5,"row":6},"type":"twoCell"})", TWO},
    {anchor, R"({"type":"twoCell",)" FROM "}", "!missing field `to`"},
    {anchor, R"({"type":"oneCell",)" FROM R"(,"width":10,"height":20,"to":{}})",
     R"({"type":"oneCell",)" FROM R"(,"width":10,"height":20})"},
    {anchor, R"({"type":"absolute","x":-5,"y":-6,"width":-1,"height":2})",
     R"({"type":"absolute","x":-5,"y":-6,"width":-1,"height":2})"},
    {anchor, R"(["absolute",1,2,3,4])", R"({"type":"absolute","x":1,"y":2,"width":3,"height":4})"},
    {anchor, R"({"type":"TwoCell"})", "!unknown variant `TwoCell`, expected one of `twoCell`, `oneCell`, `absolute`"},
    {anchor, R"({"type":1,)" FROM R"(,"width":10,"height":20})",
     R"({"type":"oneCell",)" FROM R"(,"width":10,"height":20})", Roads::buffered},
    {anchor, R"({"type":1,)" FROM R"(,"width":10,"height":20})", "!expected variant identifier",
     Roads::text},
    {anchor, R"({"type":3})", "!expected variant index", Roads::buffered},
    {anchor, R"({"from":{"col":1,"row":2}})", "!missing field `type`"},
    // Chart objects
    {chart, R"({"id":4294967295,"anchor":)" TWO R"(,"chart":)" PIE R"(,"pivot":null,"kind":1})",
     R"({"id":4294967295,"anchor":)" TWO R"(,"chart":)" PIE "}"},
    {chart, R"({"id":1,"name":"Sales","anchor":)" TWO R"(,"chart":)" PIE R"(,"pivot":0})",
     R"({"id":1,"name":"Sales","anchor":)" TWO R"(,"chart":)" PIE R"(,"pivot":0})"},
    {chart, R"({"id":1,"name":null,"anchor":)" TWO R"(,"chart":)" PIE "}", "!expected a string"},
    {chart, R"({"id":-1,"anchor":)" TWO R"(,"chart":)" PIE "}", "!expected u32"},
    {chart, R"({"id":1,"anchor":)" TWO "}", "!missing field `chart`"},
    {chart, R"([1,"",)" TWO "," PIE "]", R"({"id":1,"anchor":)" TWO R"(,"chart":)" PIE "}"},
    {chart, R"([1,"",)" TWO "]", "!invalid length 3"},
    // Crops and outlines
    {crop, R"({"top":5000})", R"({"left":0,"top":5000,"right":0,"bottom":0})"},
    {crop, R"([1,2])", R"({"left":1,"top":2,"right":0,"bottom":0})"},
    {crop, R"({"left":2147483648})", "!expected i32"},
    {line, R"({"color":{"kind":"auto"},"width":9525})", R"({"color":{"kind":"auto"},"width":9525})"},
    {line, R"({"color":{"kind":"auto"}})", "!missing field `width`"},
    // Pictures
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"line":null,"extra":[1]})",
     R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG "}"},
    {picture,
     R"({"id":3,"name":"Logo","descr":"alt","anchor":)" TWO R"(,"media":)" PNG
     R"(,"editAs":{"fixed":null},"crop":{"left":100},"line":{"color":{"kind":"auto"},"width":1},"transparency":255})",
     R"({"id":3,"name":"Logo","descr":"alt","anchor":)" TWO R"(,"media":)" PNG
     R"(,"editAs":"fixed","crop":{"left":100,"top":0,"right":0,"bottom":0},"line":{"color":{"kind":"auto"},"width":1},"transparency":255})"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"crop":{"left":0,"top":0,"right":0,"bottom":0}})",
     R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG "}"},
    {picture, R"({"id":3,"anchor":)" TWO "}", "!missing field `media`"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"editAs":"Move"})",
     "!unknown variant `Move`, expected one of `moveAndSize`, `move`, `fixed`"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"editAs":null})", "!expected"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"crop":null})", "!expected struct Crop"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":)" PNG R"(,"transparency":256})", "!expected u8"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":{"contentType":"image/png","data":"QU J"}})",
     "!invalid base64 character at offset 2"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":["image/svg+xml","PHN2Zy8+"]})",
     R"({"id":3,"anchor":)" TWO R"(,"media":{"contentType":"image/svg+xml","data":"PHN2Zy8+"}})"},
    {picture, R"({"id":3,"anchor":)" TWO R"(,"media":["image/png"]})", "!invalid length 1"},
    // Sparklines, their colours and axes
    {sparkline, R"({"data":"A1:A3","col":2,"row":0,"x":{}})", R"({"row":0,"col":2,"data":"A1:A3"})"},
    {sparkline, R"([4,5,"B1:B2"])", R"({"row":4,"col":5,"data":"B1:B2"})"},
    {sparkline, R"([4,5])", "!invalid length 2, expected struct Sparkline with 3 elements"},
    {sparkline, R"({"row":-1,"col":0,"data":"A1"})", "!expected u32"},
    {sparkline, R"({"row":1.5,"col":0,"data":"A1"})", "!expected u32"},
    {sparkline, R"({"row":1,"col":0})", "!missing field `data`"},
    {colors, AUTO8, AUTO8},
    {colors, R"({"series":{"kind":"auto"}})", "!missing field `negative`"},
    {axis, R"({"type":"group","value":3})", R"({"type":"group"})"},
    {axis, R"({"value":2.5,"type":"custom"})", R"({"type":"custom","value":2.5})"},
    {axis, R"(["custom",-1])", R"({"type":"custom","value":-1.0})"},
    {axis, R"({"type":"custom"})", "!missing field `value`"},
    {axis, R"({"type":"Custom","value":1})", "!unknown variant `Custom`"},
    {axis, R"({"type":2,"value":1})", R"({"type":"custom","value":1.0})", Roads::buffered},
    {axis, R"({"type":2,"value":1})", "!expected variant identifier", Roads::text},
    {axis, R"({"type":3})", "!expected variant index", Roads::buffered},
    {axis, "null", "!expected"},
    {group, R"({"sparklines":[]})", R"({"kind":"line","sparklines":[],"colors":)" STYLE1 "}"},
    {group, R"({"sparklines":[)" B2 R"(],"lineWeight":1,"minAxis":{"type":"individual"},"dateRange":null})",
     R"({"kind":"line","sparklines":[)" B2 R"(],"colors":)" STYLE1 R"(,"lineWeight":1.0})"},
    {group,
     R"({"kind":{"winLoss":null},"sparklines":[)" B2 R"(],"colors":)" AUTO8
     R"(,"high":true,"low":true,"first":true,"last":true,"negative":true,"markers":true,"showAxis":true,)"
     R"("rightToLeft":true,"minAxis":{"type":"group"},"maxAxis":{"type":"custom","value":10},)"
     R"("dateRange":"Sheet1!A9:E9","lineWeight":0.75,"emptyCells":"span","displayHidden":true,"other":1})",
     R"({"kind":"winLoss","sparklines":[)" B2 R"(],"colors":)" AUTO8
     R"(,"high":true,"low":true,"first":true,"last":true,"negative":true,"markers":true,"showAxis":true,)"
     R"("rightToLeft":true,"minAxis":{"type":"group"},"maxAxis":{"type":"custom","value":10.0},)"
     R"("dateRange":"Sheet1!A9:E9","emptyCells":"span","displayHidden":true})"},
    {group, R"({"sparklines":[],"emptyCells":"gap","lineWeight":0.5})",
     R"({"kind":"line","sparklines":[],"colors":)" STYLE1 R"(,"lineWeight":0.5})"},
    {group, R"({"sparklines":[],"emptyCells":{"zero":{}}})",
     R"({"kind":"line","sparklines":[],"colors":)" STYLE1 R"(,"emptyCells":"zero"})", Roads::buffered},
    {group, R"(["column",[]])", R"({"kind":"column","sparklines":[],"colors":)" STYLE1 "}"},
    {group, R"(["column"])", "!invalid length 1, expected struct SparklineGroup with 17 elements"},
    {group, R"({"kind":"line"})", "!missing field `sparklines`"},
    {group, R"({"sparklines":[],"sparklines":[]})", "!duplicate field `sparklines`"},
    {group, R"({"sparklines":[],"emptyCells":"Gap"})",
     "!unknown variant `Gap`, expected one of `gap`, `zero`, `span`"},
    {group, R"({"sparklines":[],"kind":"stacked"})",
     "!unknown variant `stacked`, expected one of `line`, `column`, `winLoss`"},
    {group, R"({"sparklines":[],"high":1})", "!expected a boolean"},
    {group, R"({"sparklines":[],"high":null})", "!expected a boolean"},
    {group, R"({"sparklines":[],"lineWeight":"1"})", "!expected f64"},
    {group, R"({"sparklines":[],"dateRange":5})", "!expected a string"},
    {group, R"({"sparklines":[],"colors":{"series":{"kind":"auto"}}})", "!missing field `negative`"},
    {group, R"({"sparklines":[],"minAxis":null})", "!expected"},
};

TEST(DrawingJson, FormsReadOnBothRoadsAndWriteBack) {
  for (const Case& c : kCases) {
    for (Road road : {Road::buffered, Road::text}) {
      // A case bound to one road is skipped on the other, where its counterpart often expects a
      // refusal.
      if ((c.roads == Roads::buffered && road != Road::buffered) ||
          (c.roads == Roads::text && road != Road::text)) {
        continue;
      }
      // The same input runs twice, so a failure has to name the road as well.
      const std::string where =
          std::string(c.input) + (road == Road::text ? " (text)" : " (buffered)");
      auto out = c.record(road, c.input);
      if (c.outcome.starts_with('!')) {
        ASSERT_FALSE(out) << where << " wrote " << *out;
        // Only a part of the message has to match, so text before or after it, such as a list of
        // variants, does not matter.
        EXPECT_NE(out.error().message.find(c.outcome.substr(1)), std::string::npos)
            << where << ": " << out.error().message;
      } else {
        ASSERT_TRUE(out) << where << ": " << out.error().message;
        // Accepted input must match in full, including field order, omitted defaults and the form
        // of numbers.
        EXPECT_EQ(*out, c.outcome) << where;
      }
    }
  }
}

// Loads a workbook, writes it, and loads and writes it again. The first output differs from the
// input, because defaults are filled in, the axis array becomes an object and 2 becomes 2.0. The
// second output is therefore compared with the first and not with the input.
TEST(DrawingSnapshot, ChartsAndPicturesSurviveWriteReadWrite) {
  const std::string text =
      R"({"sheets":[{"name":"Sheet1","charts":[)"
      R"({"id":1,"name":"Chart 1","anchor":)" TWO R"(,"chart":)" PIE R"(},)"
      R"({"id":2,"name":"Pivot","anchor":{"type":"absolute","x":-1,"y":0,"width":5,"height":5},"chart":)" PIE R"(,"pivot":0}],)"
      R"("pictures":[{"id":1,"name":"Picture 1","anchor":)" TWO R"(,"media":)" PNG R"(},)"
      R"({"id":9,"name":"Vector","anchor":)" TWO R"(,"media":{"contentType":"image/svg+xml","data":"PHN2Zy8+"},"editAs":"move"}],)"
      R"("sparklines":[{"kind":"column","sparklines":[)" B2 R"(,{"row":2,"col":1,"data":"A3:E3"}],"colors":)" AUTO8
      R"(,"maxAxis":["custom",4],"lineWeight":2,"emptyCells":"zero"},{"sparklines":[{"row":9,"col":0,"data":"=A1"}],)"
      R"("dateRange":"Sheet1!A1:A9"}]}],)"
      R"("styles":[{}]})";
  auto snapshot = workbook_snapshot_from_json(text);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(loaded) << loaded.error().message();
  const std::string once = workbook_snapshot_to_json(workbook_to_snapshot(*loaded->workbook));
  // A pivot index of 0 is easily lost if zero is taken to mean absent.
  EXPECT_NE(once.find(R"("pivot":0)"), std::string::npos) << once;
  EXPECT_NE(once.find("image/svg+xml"), std::string::npos) << once;
  // One search covers the changed axis form, the decimal points and the order of the three fields.
  EXPECT_NE(once.find(R"("maxAxis":{"type":"custom","value":4.0},"lineWeight":2.0,"emptyCells":"zero")"),
            std::string::npos)
      << once;
  auto again = workbook_snapshot_from_json(once);
  ASSERT_TRUE(again);
  auto reloaded = workbook_from_snapshot(std::move(*again));
  ASSERT_TRUE(reloaded);
  // Equal texts show that nothing in the written form was lost or altered by loading it again.
  EXPECT_EQ(workbook_snapshot_to_json(workbook_to_snapshot(*reloaded->workbook)), once);
}

TEST(DrawingSnapshot, BadRecordsRefuseTheSnapshot) {
  // These fail while the JSON is read: a chart without the fields its anchor needs, a picture
  // without anchor and media, and an unknown sparkline kind. One bad record refuses the whole
  // snapshot.
  const std::string_view texts[] = {
      R"({"sheets":[{"name":"S","charts":[{"id":1,"anchor":{"type":0},"chart":{}}]}],"styles":[{}]})",
      R"({"sheets":[{"name":"S","pictures":[{"id":1}]}],"styles":[{}]})",
      R"({"sheets":[{"name":"S","sparklines":[{"kind":"bar","sparklines":[]}]}],"styles":[{}]})",
  };
  for (std::string_view text : texts)
    EXPECT_FALSE(workbook_snapshot_from_json(text)) << text;
  auto empty_group = workbook_snapshot_from_json(
      R"({"sheets":[{"name":"S","sparklines":[{"sparklines":[]}]}],"styles":[{}]})");
  // An empty group is valid JSON for its record, so reading succeeds. The refusal comes from
  // workbook_from_snapshot, which means a caller must check both steps.
  ASSERT_TRUE(empty_group);
  auto loaded = workbook_from_snapshot(std::move(*empty_group));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "invalid rule: sparkline: a group without sparklines");
}

}  // namespace
}  // namespace norva::model
