#include "norva/model_sheet/drawing_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::model {
namespace {

enum class Road { buffered, text };

template <class T>
using Reader = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

template <class T>
json::Result<T> read_on(Road road, std::string_view text, Reader<T> read) {
  if (road == Road::text) return json::read_text_path(text, read);
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  return read(document->root(), json::ReadPath::buffered());
}

template <class T>
std::string written(const T& record, void (*write)(json::Writer&, const T&)) {
  std::string out;
  json::Writer writer(out);
  write(writer, record);
  return out;
}

// Reads on one road and gives the written form, having checked that it reads back equal on both.
using Rewrite = std::function<json::Result<std::string>(Road, std::string_view)>;

template <class T>
Rewrite rewrite(Reader<T> read, void (*write)(json::Writer&, const T&)) {
  return [read, write](Road road, std::string_view text) -> json::Result<std::string> {
    auto record = read_on(road, text, read);
    if (!record) return std::unexpected(record.error());
    std::string out = written(*record, write);
    for (Road again : {Road::buffered, Road::text}) {
      auto back = read_on(again, out, read);
      if (!back || !(*back == *record)) {
        return std::unexpected(json::Error{"written form does not read back: " + out});
      }
    }
    return out;
  };
}

const Rewrite offset = rewrite(&read_cell_offset, &write_cell_offset_json);
const Rewrite anchor = rewrite(&read_chart_anchor, &write_chart_anchor_json);
const Rewrite chart = rewrite(&read_chart_object, &write_chart_object_json);
const Rewrite crop = rewrite(&read_crop, &write_crop_json);
const Rewrite line = rewrite(&read_picture_line, &write_picture_line_json);
const Rewrite picture = rewrite(&read_picture, &write_picture_json);

enum class Roads { both, buffered, text };

struct Case {
  const Rewrite& record;
  std::string_view input;
  // The written form, or "!" and a part of the refusal's message.
  std::string_view outcome;
  Roads roads = Roads::both;
};

#define FROM R"("from":{"col":1,"row":2,"colOffset":3,"rowOffset":4})"
#define TWO R"({"type":"twoCell",)" FROM R"(,"to":{"col":5,"row":6,"colOffset":0,"rowOffset":0}})"
#define PNG R"({"contentType":"image/png","data":"iVBORw=="})"
#define PIE R"({"kind":{"type":"pie"},"series":[],"axes":{"cat":{},"val":{"majorGridlines":true}}})"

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
};

TEST(DrawingJson, FormsReadOnBothRoadsAndWriteBack) {
  for (const Case& c : kCases) {
    for (Road road : {Road::buffered, Road::text}) {
      if ((c.roads == Roads::buffered && road != Road::buffered) ||
          (c.roads == Roads::text && road != Road::text)) {
        continue;
      }
      const std::string where =
          std::string(c.input) + (road == Road::text ? " (text)" : " (buffered)");
      auto out = c.record(road, c.input);
      if (c.outcome.starts_with('!')) {
        ASSERT_FALSE(out) << where << " wrote " << *out;
        EXPECT_NE(out.error().message.find(c.outcome.substr(1)), std::string::npos)
            << where << ": " << out.error().message;
      } else {
        ASSERT_TRUE(out) << where << ": " << out.error().message;
        EXPECT_EQ(*out, c.outcome) << where;
      }
    }
  }
}

TEST(DrawingSnapshot, ChartsAndPicturesSurviveWriteReadWrite) {
  const std::string text =
      R"({"sheets":[{"name":"Sheet1","charts":[)"
      R"({"id":1,"name":"Chart 1","anchor":)" TWO R"(,"chart":)" PIE R"(},)"
      R"({"id":2,"name":"Pivot","anchor":{"type":"absolute","x":-1,"y":0,"width":5,"height":5},"chart":)" PIE R"(,"pivot":0}],)"
      R"("pictures":[{"id":1,"name":"Picture 1","anchor":)" TWO R"(,"media":)" PNG R"(},)"
      R"({"id":9,"name":"Vector","anchor":)" TWO R"(,"media":{"contentType":"image/svg+xml","data":"PHN2Zy8+"},"editAs":"move"}]}],)"
      R"("styles":[{}]})";
  auto snapshot = workbook_snapshot_from_json(text);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(loaded) << loaded.error().message();
  const std::string once = workbook_snapshot_to_json(workbook_to_snapshot(*loaded->workbook));
  EXPECT_NE(once.find(R"("pivot":0)"), std::string::npos) << once;
  EXPECT_NE(once.find("image/svg+xml"), std::string::npos) << once;
  auto again = workbook_snapshot_from_json(once);
  ASSERT_TRUE(again);
  auto reloaded = workbook_from_snapshot(std::move(*again));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(workbook_snapshot_to_json(workbook_to_snapshot(*reloaded->workbook)), once);
}

TEST(DrawingSnapshot, BadRecordsRefuseTheSnapshot) {
  const std::string_view texts[] = {
      R"({"sheets":[{"name":"S","charts":[{"id":1,"anchor":{"type":0},"chart":{}}]}],"styles":[{}]})",
      R"({"sheets":[{"name":"S","pictures":[{"id":1}]}],"styles":[{}]})",
  };
  for (std::string_view text : texts)
    EXPECT_FALSE(workbook_snapshot_from_json(text)) << text;
}

}  // namespace
}  // namespace norva::model
