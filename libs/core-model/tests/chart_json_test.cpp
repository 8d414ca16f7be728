/*
 * Checks how chart records are read from JSON and written back, mainly through a table of inputs
 * with expected outcomes. Each row goes through a Rewrite, which reads the input, writes the
 * record and reads that text again before handing it back for comparison. Input can take two
 * roads, a parsed document or the text directly, and the table records where they differ. Separate
 * tests cover a fully set chart, fault positions, numbers that are not finite, kept source XML,
 * chart data replies and base64 media.
 */
#include "norva/core_model/chart_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

namespace norva::coremodel {
namespace {

// The way JSON reaches a reader: buffered parses the whole text into a document first, while text
// goes through read_text_path. They do not accept quite the same input. A chart kind given as the
// number 5 reads as scatter when buffered and is refused on the text road.
enum class Road { buffered, text };

// Runs one reader on the chosen road, so that a test can loop over both with the same reader and
// input. On the buffered road a syntax error ends the read before the record's reader is called,
// and comes back in the same result type as a refusal by the reader.
template <class T>
json::Result<T> read_on(Road road, std::string_view text, JsonRead<T> read) {
  if (road == Road::text) return json::read_text_path(text, read);
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  return read(document->root(), json::ReadPath::buffered());
}

// Gives the record's JSON without added spaces, which is why the expected strings in the table are
// compact.
template <class T>
std::string written(const T& record) {
  std::string out;
  json::Writer writer(out);
  writer.value(record);
  return out;
}

// What a record reads back as after writing: itself, but for a chart's data labels that show
// nothing, which are left out.
template <class T>
T written_back(T record) {
  // The record is taken by value, so the caller's copy keeps its labels. Take a pie chart whose
  // labels hold only a position: it writes as the plain pie and reads back with empty labels, so
  // comparing it with the original would fail without this reset. Labels inside the chart's series
  // are left as they are.
  if constexpr (std::is_same_v<T, Chart>) {
    if (!record.data_labels.shows_something()) record.data_labels = {};
  }
  return record;
}

// Reads a record on one road and gives its written form, having checked that the written form
// reads back as expected on both roads.
using Rewrite = std::function<json::Result<std::string>(Road, std::string_view)>;

// Wraps a typed reader in a Rewrite, which hides the record type so that one table can hold rows
// for many records. The type is deduced from the reader, so a new record needs only one more line
// below, given that it can be written and compared.
template <class T>
Rewrite rewrite(JsonRead<T> read) {
  return [read](Road road, std::string_view text) -> json::Result<std::string> {
    auto record = read_on(road, text, read);
    // The reader's own error passes through unchanged, since rows that expect a refusal look for
    // words in its message.
    if (!record) return std::unexpected(record.error());
    std::string out = written(*record);
    // The written form is read on both roads, whichever road the input took. A row limited to the
    // buffered road, such as one with a numeric type, therefore still has to write a form that the
    // text road accepts.
    for (Road again : {Road::buffered, Road::text}) {
      auto back = read_on(again, out, read);
      // The failed read is tested first, so the record is dereferenced only when there is one.
      if (!back || !(*back == written_back(*record))) {
        // A broken round trip is reported as an error, so a row that expects success fails and
        // shows the written text.
        return std::unexpected(json::Error{"written form does not read back: " + out});
      }
    }
    return out;
  };
}

// These wrappers live at namespace scope because the table's rows hold references to them.
// Functions further down that declare a local named chart, axis or marker hide the wrapper of that
// name.
const Rewrite chart = rewrite(&read_chart);
// The type tag may stand anywhere in the object, but is written first. Keys that do not belong to
// the chosen kind are ignored: a pie with a direction writes as a plain pie.
const Rewrite kind = rewrite(&read_chart_kind);
// Unknown keys are skipped even when repeated, as with two color entries, while a repeated known
// key such as smooth is refused. The primary axis is the default and is left out, but a smooth of
// false is kept, since it differs from no value.
const Rewrite series = rewrite(&read_series);
// Values may mix numbers, strings and nulls, and a string "3" stays a string. An empty cache is
// written as [], whereas a null cache counts as absent and is dropped.
const Rewrite data_ref = rewrite(&read_data_ref);
// The variant order here is the reverse of data_ref's: index 1 means ref for a text source but
// literal for a data reference. The buffered rows with a numeric type pin both orders, so
// reordering either set of alternatives breaks them.
const Rewrite text_source = rewrite(&read_text_source);
// Once an axes object is given, both cat and val must be in it; only the second value axis may be
// missing or null.
const Rewrite axes = rewrite(&read_axes);
// Every field is optional, so [] and {} both read as a default axis. Limits are not compared with
// each other: a min of 5 with a max of 1 is kept as given.
const Rewrite axis = rewrite(&read_axis);
// The position is required, and a missing overlay means false. A unit variant may also be spelled
// as an object: {"left":null} works on both roads, but {"left":{}} only on the buffered one.
const Rewrite legend = rewrite(&read_legend);
// All parts are optional, yet text must be a tagged text source, so a bare string is refused.
const Rewrite title = rewrite(&read_chart_title);
// Only x and y are required. The numbers are not limited to 0 to 1: a height of -0.5 and a width
// of 2 are kept. Whole numbers come back with a decimal part, so 0 is written as 0.0.
const Rewrite layout = rewrite(&read_manual_layout);
// Width is a signed 64-bit integer. 9223372036854775807 is accepted and one more is refused, as
// are 12700.0 and 1e4, because a number with a fraction or exponent does not count as an integer
// even when its value is whole.
const Rewrite line = rewrite(&read_line_format);
// A marker needs its symbol, and the size has to fit in a u8: 255 passes and 7.5 does not.
const Rewrite marker = rewrite(&read_marker);
// The index is required and is a u32, so 4294967295 is the largest accepted value. A nested marker
// is still checked in full and needs its own symbol.
const Rewrite point = rewrite(&read_data_point);
// Knows none and solid only, so gradient is an unknown variant here.
const Rewrite fill = rewrite(&read_fill);
// Accepts gradient and picture as well. A gradient's angle is written even when the input lacks
// it, as 0.0, while radial appears only when true. Stops keep their input order, so positions 1
// and 0 are not sorted.
const Rewrite area_fill = rewrite(&read_area_fill);
// A shadow of false equals the default and is left out; null is not a substitute for it and is
// refused.
const Rewrite shape = rewrite(&read_shape_format);
// An explicit false or 0 is information here: bold false and rotation 0 are written back, while a
// null size is dropped. Rotation must be an integer that fits in an i32, but size takes any number
// form, so 1.2e1 becomes 12.0.
const Rewrite text_format = rewrite(&read_text_format);
// Point labels form a list and not a map, so two entries with index 2 both survive in order. An
// empty number format is kept, unlike a null one.
const Rewrite labels = rewrite(&read_data_labels);
// The bar type is written even when the input leaves it out, as both, whereas the default
// direction y is omitted. Only the amount is required.
const Rewrite error_bars = rewrite(&read_error_bars);
// Each fit takes its own parameter: a polynomial has an order that fits in a u8, a moving average
// has a period that fits in a u32. A parameter of another fit is ignored.
const Rewrite trendline = rewrite(&read_trendline);
// The defaults differ by field: horizontal, vertical and outline start as true and keys as false.
// A table with just those values writes as {}, and only departures from them appear.
const Rewrite data_table = rewrite(&read_data_table);
// A gap width of 0 is written and null is dropped. Empty up and down formats are kept as {},
// because their presence is itself part of the record.
const Rewrite up_down = rewrite(&read_up_down_bars);

// Says where a row applies. A row is limited to one road when the roads disagree, often with a
// second row that states the other road's outcome for the same input.
enum class Roads { both, buffered, text };

// One row of the table. It keeps a reference to its wrapper and views of its texts, so all of them
// must outlive the table; the wrappers above and string literals do.
struct Case {
  const Rewrite& record;
  std::string_view input;
  // The written form of what was read, or "!" and a part of the refusal's message.
  std::string_view outcome;
  // Rows that leave this out run on both roads, so a new row checks both unless it says otherwise.
  Roads roads = Roads::both;
};

// The written form of a chart that gives only its kind. Series and axes appear even at their
// defaults, and the default value axis has major gridlines. An axes object in the input replaces
// that default as a whole, so {"cat":{},"val":{}} has none. Many rows build on this text, so a
// change in the written defaults shows up in all of them.
constexpr std::string_view kPie = R"({"kind":{"type":"pie"},"series":[],"axes":{"cat":{},"val":{"majorGridlines":true}}})";

// An array with 26 entries for a record of 25. The first 25 are valid for their positions, so the
// refusal can only come from the extra null at the end. Its message differs by road, which is why
// this input has two rows.
constexpr std::string_view kChart26 = R"([null,{"type":"pie"},[],null,{"cat":{},"val":{}},null,2,
    false,true,"gap",{},null,null,null,null,null,null,null,null,null,null,false,null,null,null,
    null])";
// The same check for an axis, with 16 entries where the record has 15. When a field is added to
// the record, the extra entry becomes valid by position and the text needs one more.
constexpr std::string_view kAxis16 = R"([null,null,null,null,null,null,null,false,
    {"type":"autoZero"},false,false,"nextTo",false,null,null,null])";

// The edge cases of the chart records, read on both roads unless a row names one.
const Case kCases[] = {
    // Chart record
    {chart, R"({"kind":{"type":"pie"}})", kPie},
    {chart, "{}", "!missing field `kind`"},
    {chart, R"([null,{"type":"pie"}])", kPie},
    // Every position of the array form in the record's order.
    {chart,
     R"([{"text":{"type":"literal","text":"T"}},{"type":"pie"},[],{"type":"literal","values":[]},)"
     R"({"cat":{},"val":{}},["right"],5,true,false,"zero",{"showValue":true},1,-2,3,4,)"
     R"({"shadow":true},{"fill":{"type":"none"}},[0.1,0.2],{"bold":true},{"italic":true},)"
     R"([0.3,0.4],true,{},{"gapWidth":7},{"none":true}])",
     R"({"title":{"text":{"type":"literal","text":"T"}},"kind":{"type":"pie"},"series":[],)"
     R"("categories":{"type":"literal","values":[]},"axes":{"cat":{},"val":{}},)"
     R"("legend":{"position":"right"},"style":5,"varyColors":true,"plotVisibleOnly":false,)"
     R"("displayBlanksAs":"zero","dataLabels":{"showValue":true},"gapWidth":1,"overlap":-2,)"
     R"("holeSize":3,"firstSliceAngle":4,"chartArea":{"shadow":true},)"
     R"("plotArea":{"fill":{"type":"none"}},"plotLayout":{"x":0.1,"y":0.2},)"
     R"("textFormat":{"bold":true},"legendTextFormat":{"italic":true},)"
     R"("legendLayout":{"x":0.3,"y":0.4},"roundedCorners":true,"dataTable":{},)"
     R"("upDownBars":{"gapWidth":7},"highLowLines":{"none":true}})"},
    {chart, "[]", "!expected struct Chart with 25 elements"},
    {chart, "[null]", "!invalid length 1, expected struct Chart with 25 elements"},
    {chart, kChart26, "!fewer elements in array", Roads::buffered},
    {chart, kChart26, "!trailing characters", Roads::text},
    {chart, R"("pie")", "!expected struct Chart"},
    {chart, R"({"kind":{"type":"pie"},"style":0})", R"(,"style":0})"},
    {chart, R"({"kind":{"type":"pie"},"style":255,"style":255})", "!duplicate field `style`"},
    {chart, R"({"kind":{"type":"pie"},"style":256})", "!expected u8"},
    {chart, R"({"kind":{"type":"pie"},"style":-1})", "!expected u8"},
    {chart, R"({"kind":{"type":"pie"},"style":2.0})", "!expected u8"},
    {chart, R"({"kind":{"type":"pie"},"style":null})", "!expected u8"},
    {chart, R"({"kind":{"type":"pie"},"overlap":-128,"holeSize":255,"gapWidth":0})",
     R"(,"gapWidth":0,"overlap":-128,"holeSize":255})"},
    {chart, R"({"kind":{"type":"pie"},"overlap":128})", "!expected i8"},
    {chart, R"({"kind":{"type":"pie"},"gapWidth":65536})", "!expected u16"},
    {chart, R"({"kind":{"type":"pie"},"gapWidth":150.5})", "!expected u16"},
    {chart, R"({"kind":{"type":"pie"},"gapWidth":null,"legend":null,"title":null})", kPie},
    {chart, R"({"kind":{"type":"pie"},"series":null})", "!expected a sequence"},
    {chart, R"({"kind":{"type":"pie"},"axes":null})", "!expected struct Axes"},
    {chart, R"({"kind":{"type":"pie"},"axes":{}})", "!missing field `cat`"},
    {chart, R"({"kind":{"type":"pie"},"axes":{"cat":{},"val":{}}})",
     R"({"kind":{"type":"pie"},"series":[],"axes":{"cat":{},"val":{}}})"},
    {chart, R"({"kind":{"type":"pie"},"dataLabels":{}})", kPie},
    {chart, R"({"kind":{"type":"pie"},"dataLabels":null})", "!expected struct DataLabels"},
    {chart, R"({"kind":{"type":"pie"},"dataLabels":{"position":"center"}})", kPie},
    {chart, R"({"kind":{"type":"pie"},"dataLabels":{"showValue":true,"position":"center"}})",
     R"(,"dataLabels":{"showValue":true,"position":"center"}})"},
    {chart, R"({"kind":{"type":"pie"},"plotVisibleOnly":true,"varyColors":false})", kPie},
    {chart, R"({"kind":{"type":"pie"},"plotVisibleOnly":false,"roundedCorners":true})",
     R"(,"plotVisibleOnly":false,"roundedCorners":true})"},
    {chart, R"({"kind":{"type":"pie"},"roundedCorners":null})", "!expected a boolean"},
    {chart, R"({"kind":{"type":"pie"},"varyColors":1})", "!expected a boolean"},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":"gap"})", kPie},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":"span"})", R"(,"displayBlanksAs":"span"})"},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":"Gap"})", "!unknown variant `Gap`"},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":{"zero":null}})",
     R"(,"displayBlanksAs":"zero"})"},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":{"zero":{}}})",
     R"(,"displayBlanksAs":"zero"})", Roads::buffered},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":{"zero":{}}})", "!unit variant",
     Roads::text},
    {chart, R"({"kind":{"type":"pie"},"displayBlanksAs":1})", "!", Roads::both},
    {chart, R"({"kind":{"type":"pie"},"kind":{"type":"pie"}})", "!duplicate field `kind`"},
    {chart, R"({"kind":{"type":"pie"},"legend":null,"legend":null})", "!duplicate field `legend`"},
    {chart, R"({"Kind":{"type":"pie"}})", "!missing field `kind`"},
    // Chart kinds
    {kind, R"({"grouping":"clustered","direction":"bar","type":"bar"})",
     R"({"type":"bar","direction":"bar","grouping":"clustered"})"},
    {kind, R"({"type":"bar","direction":"column"})", "!missing field `grouping`"},
    {kind, R"({"type":"line","grouping":"standard"})", "!missing field `markers`"},
    {kind, R"({"type":"line","grouping":"standard","markers":null})", "!expected a boolean"},
    {kind, R"({"type":"pie","direction":"bar"})", R"({"type":"pie"})"},
    {kind, R"(["doughnut"])", R"({"type":"doughnut"})"},
    {kind, R"(["doughnut",1])", "!"},
    {kind, R"(["line","standard",true])", R"({"type":"line","grouping":"standard","markers":true})"},
    {kind, R"({"type":"scatter","style":"dot"})", "!unknown variant `dot`"},
    {kind, R"({"type":"area","grouping":"clustered"})", R"({"type":"area","grouping":"clustered"})"},
    {kind, R"({"type":"Bar"})", "!unknown variant `Bar`"},
    {kind, R"({"type":"radar"})", "!unknown variant `radar`"},
    {kind, "{}", "!missing field `type`"},
    {kind, R"("bar")", "!expected internally tagged enum ChartKind"},
    {kind, R"({"type":"unsupported","kind":"radar"})", "!missing field `xml`"},
    {kind, R"({"type":"unsupported","kind":"radar","xml":"<c:chartSpace/>"})",
     R"({"type":"unsupported","kind":"radar","xml":"<c:chartSpace/>"})"},
    {kind, R"({"type":5,"style":"smooth"})", R"({"type":"scatter","style":"smooth"})",
     Roads::buffered},
    {kind, R"({"type":5,"style":"smooth"})", "!expected variant identifier", Roads::text},
    {kind, R"({"type":8})", "!variant index 0 <= i < 8", Roads::buffered},
    // Series and data references
    {series, R"({"values":{"type":"literal","values":[]}})",
     R"({"values":{"type":"literal","values":[]}})"},
    {series, R"({"name":{"type":"literal","text":"a"}})", "!missing field `values`"},
    {series, R"({"values":null})", "!expected internally tagged enum DataRef"},
    {series, R"({"values":{"type":"literal","values":[]},"categories":null,"axis":"primary"})",
     R"({"values":{"type":"literal","values":[]}})"},
    {series, R"({"values":{"type":"literal","values":[]},"axis":null})", "!"},
    {series, R"({"values":{"type":"literal","values":[]},"axis":"Secondary"})",
     "!unknown variant `Secondary`"},
    {series, R"({"values":{"type":"literal","values":[]},"smooth":false,"dataPoints":[]})",
     R"({"values":{"type":"literal","values":[]},"smooth":false})"},
    {series, R"({"values":{"type":"literal","values":[]},"dataPoints":null})",
     "!expected a sequence"},
    {series, R"({"values":{"type":"literal","values":[]},"color":1,"color":2})",
     R"({"values":{"type":"literal","values":[]}})"},
    {series, R"({"values":{"type":"literal","values":[]},"smooth":true,"smooth":true})",
     "!duplicate field `smooth`"},
    {series, R"([null,{"type":"literal","values":[1,2]}])",
     R"({"values":{"type":"literal","values":[1.0,2.0]}})"},
    {series, R"([null])", "!expected struct Series with 13 elements"},
    {series,
     R"([{"type":"literal","text":"S"},{"type":"literal","values":[1]},)"
     R"({"type":"literal","values":["a"]},{"type":"pie"},"secondary",{"type":"none"},)"
     R"({"none":true},{"symbol":"circle"},[{"idx":0}],{"showValue":true},)"
     R"({"kind":{"type":"linear"}},false,[{"amount":{"type":"stdErr"}}]])",
     R"({"name":{"type":"literal","text":"S"},"values":{"type":"literal","values":[1.0]},)"
     R"("categories":{"type":"literal","values":["a"]},"kind":{"type":"pie"},"axis":"secondary",)"
     R"("fill":{"type":"none"},"line":{"none":true},"marker":{"symbol":"circle"},)"
     R"("dataPoints":[{"idx":0}],"dataLabels":{"showValue":true},)"
     R"("trendline":{"kind":{"type":"linear"}},"smooth":false,)"
     R"("errorBars":[{"barType":"both","amount":{"type":"stdErr"}}]})"},
    {series, R"([null,{"type":"literal","values":[]},null,null,"primary",null,null,null,[],null,
               null,null,[],null])",
     "!trailing characters", Roads::text},
    {data_ref, R"({"formula":"A1:A3","type":"ref"})", R"({"type":"ref","formula":"A1:A3"})"},
    {data_ref, R"({"type":"ref","formula":"A1","cache":[]})",
     R"({"type":"ref","formula":"A1","cache":[]})"},
    {data_ref, R"({"type":"ref","formula":"A1","cache":null})", R"({"type":"ref","formula":"A1"})"},
    {data_ref, R"({"type":"literal"})", "!missing field `values`"},
    {data_ref, R"({"type":"ref"})", "!missing field `formula`"},
    {data_ref, R"({"formula":"A1"})", "!missing field `type`"},
    {data_ref, R"({"type":"range"})", "!unknown variant `range`, expected `ref` or `literal`"},
    {data_ref, R"({"type":"literal","values":[1,2.5,"x",null,"3"]})",
     R"({"type":"literal","values":[1.0,2.5,"x",null,"3"]})"},
    {data_ref, R"({"type":"literal","values":[true]})",
     "!data did not match any variant of untagged enum ChartValue"},
    {data_ref, R"(["ref","A1",[1]])", R"({"type":"ref","formula":"A1","cache":[1.0]})"},
    {data_ref, R"(["literal"])", "!struct variant DataRef::Literal with 1 element"},
    {data_ref, R"({"type":1,"values":[]})", R"({"type":"literal","values":[]})", Roads::buffered},
    {data_ref, R"({"type":"ref","formula":1})", "!expected a string"},
    {text_source, R"({"formula":"B1","type":"ref","cache":"x"})",
     R"({"type":"ref","formula":"B1","cache":"x"})"},
    {text_source, R"({"type":"literal"})", "!missing field `text`"},
    {text_source, R"({"type":"Literal","text":"a"})",
     "!unknown variant `Literal`, expected `literal` or `ref`"},
    {text_source, R"(["literal"])", "!struct variant TextSource::Literal with 1 element"},
    {text_source, R"(["ref"])", "!struct variant TextSource::Ref with 2 elements"},
    {text_source, R"(["ref","B1","x"])", R"({"type":"ref","formula":"B1","cache":"x"})"},
    {text_source, R"({"type":1,"formula":"B1"})", R"({"type":"ref","formula":"B1"})",
     Roads::buffered},
    {text_source, R"({"type":1,"formula":"B1"})", "!expected variant identifier", Roads::text},
    {text_source, R"("plain")", "!expected internally tagged enum TextSource"},
    // Axes, legend, titles and layouts
    {axes, R"({"cat":{},"val":{},"secondVal":null})", R"({"cat":{},"val":{}})"},
    {axes, R"({"cat":{}})", "!missing field `val`"},
    {axes, R"({"cat":null,"val":{}})", "!expected struct Axis"},
    {axes, "[{},{}]", R"({"cat":{},"val":{}})"},
    {axes, "[{}]", "!expected struct Axes with 3 elements"},
    {axes, "[{},{},{},{}]", "!"},
    {axis, "[]", "{}"},
    {axis, R"([null,1,null,null,null,null,null,true])", R"({"min":1.0,"reverse":true})"},
    {axis,
     R"([{},1,2,3,4,"0",10,true,{"type":"max"},true,true,"high",true,{"bold":true},)"
     R"({"none":true}])",
     R"({"title":{},"min":1.0,"max":2.0,"majorUnit":3.0,"minorUnit":4.0,"numberFormat":"0",)"
     R"("logBase":10.0,"reverse":true,"crosses":{"type":"max"},"majorGridlines":true,)"
     R"("minorGridlines":true,"tickLabels":"high","delete":true,"textFormat":{"bold":true},)"
     R"("line":{"none":true}})"},
    {axis, R"({"min":null,"logBase":null,"crosses":{"type":"autoZero"},"tickLabels":"nextTo"})",
     "{}"},
    {axis, R"({"crosses":{"type":"at","value":0},"tickLabels":"none","min":5,"max":1})",
     R"({"min":5.0,"max":1.0,"crosses":{"type":"at","value":0.0},"tickLabels":"none"})"},
    {axis, R"({"crosses":{"type":"at"}})", "!missing field `value`"},
    {axis, R"({"crosses":{"type":"at","value":true}})", "!expected f64"},
    {axis, R"({"crosses":{"type":"min","value":3}})", R"({"crosses":{"type":"min"}})"},
    {axis, R"({"crosses":"min"})", "!expected internally tagged enum Crosses"},
    {axis, R"({"crosses":null})", "!expected internally tagged enum Crosses"},
    {axis, R"({"crosses":["at",7]})", R"({"crosses":{"type":"at","value":7.0}})"},
    {axis, R"({"crosses":["min",1]})", "!"},
    {axis, R"({"crosses":[]})", "!missing field `type`"},
    {axis, R"({"crosses":{"type":3,"value":2}})", R"({"crosses":{"type":"at","value":2.0}})",
     Roads::buffered},
    {axis, R"({"crosses":{"type":4}})", "!variant index", Roads::buffered},
    {axis, R"({"crosses":{"type":3,"value":2}})", "!expected variant identifier", Roads::text},
    {axis, R"({"tickLabels":"High"})", "!unknown variant `High`"},
    {axis, R"({"reverse":null})", "!expected a boolean"},
    {axis, R"({"min":"1"})", "!expected f64"},
    {axis, R"({"min":1,"min":2})", "!duplicate field `min`"},
    {axis, kAxis16, "!fewer elements in array", Roads::buffered},
    {axis, kAxis16, "!trailing characters", Roads::text},
    {legend, R"({"position":"right"})", R"({"position":"right"})"},
    {legend, R"({"overlay":true})", "!missing field `position`"},
    {legend, R"({"position":"topright"})", "!unknown variant `topright`"},
    {legend, R"({"position":{"left":null},"layout":1})", R"({"position":"left"})"},
    {legend, R"({"position":{"left":{}}})", R"({"position":"left"})", Roads::buffered},
    {legend, R"({"position":{"left":{}}})", "!unit variant", Roads::text},
    {legend, R"({"position":"top","overlay":null})", "!expected a boolean"},
    {legend, R"({"position":null})", "!"},
    {legend, R"(["bottom",true])", R"({"position":"bottom","overlay":true})"},
    {legend, "[]", "!expected struct Legend with 2 elements"},
    {legend, R"(["bottom",true,1])", "!"},
    {title, "[]", "{}"},
    {title, R"({"overlay":false})", "{}"},
    {title, "[null,true]", R"({"overlay":true})"},
    {title, R"({"overlay":1})", "!expected a boolean"},
    {title, R"({"text":"plain"})", "!expected internally tagged enum TextSource"},
    {title, R"({"text":null,"text":null})", "!duplicate field `text`"},
    {title, "[null,false,null,null,null]", "!"},
    {layout, R"({"x":0.1,"y":0.2,"w":null})", R"({"x":0.1,"y":0.2})"},
    {layout, R"({"x":0,"y":1,"h":-0.5,"w":2})", R"({"x":0.0,"y":1.0,"w":2.0,"h":-0.5})"},
    {layout, R"({"y":0.2})", "!missing field `x`"},
    {layout, "{}", "!missing field `x`"},
    {layout, R"({"x":0.1})", "!missing field `y`"},
    {layout, R"({"X":0.1,"y":0.2})", "!missing field `x`"},
    {layout, "[0.5]", "!expected struct ManualLayout with 4 elements"},
    {layout, "[0.5,0.5,0.5]", R"({"x":0.5,"y":0.5,"w":0.5})"},
    {layout, "[0.5,0.5,0.5,0.5,0.5]", "!"},
    {layout, R"({"x":"0","y":0})", "!expected f64"},
    // Line formats
    {line, R"({"none":false,"color":null,"width":null,"dash":null})", "{}"},
    {line, R"({"transparency":50,"width":9525})", R"({"width":9525})"},
    {line, R"({"dash":"sysDot","width":-1,"color":{"kind":"auto"},"none":true})",
     R"({"none":true,"color":{"kind":"auto"},"width":-1,"dash":"sysDot"})"},
    {line, R"({"width":9223372036854775807})", R"({"width":9223372036854775807})"},
    {line, R"({"width":9223372036854775808})", "!expected i64"},
    {line, R"({"width":12700.0})", "!expected i64"},
    {line, R"({"width":1e4})", "!expected i64"},
    {line, R"({"width":"12700"})", "!expected i64"},
    {line, R"({"dash":"LgDashDotDot"})", "!unknown variant `LgDashDotDot`"},
    {line, R"({"dash":"mediumDashDotDot"})", "!unknown variant"},
    {line, R"({"dash":""})", "!unknown variant"},
    {line, R"({"none":null})", "!expected a boolean"},
    {line, R"({"none":true,"none":true})", "!duplicate field `none`"},
    // Markers and data points
    {marker, R"({"symbol":"circle","size":null,"fill":null,"line":null})", R"({"symbol":"circle"})"},
    {marker, R"({"size":5})", "!missing field `symbol`"},
    {marker, R"({"symbol":null})", "!"},
    {marker, R"({"symbol":"Circle"})", "!unknown variant `Circle`"},
    {marker, R"({"symbol":"picture"})", "!unknown variant `picture`"},
    {marker, R"({"symbol":"x","size":255})", R"({"symbol":"x","size":255})"},
    {marker, R"({"symbol":"x","size":7.5})", "!expected u8"},
    {marker, R"({"symbol":"auto","size":5,"size":5})", "!duplicate field `size`"},
    {point, R"({"idx":1,"shadow":true})", R"({"idx":1})"},
    {point, R"({"fill":{"type":"none"}})", "!missing field `idx`"},
    {point, R"({"idx":4294967296})", "!expected u32"},
    {point, R"({"idx":4294967295})", R"({"idx":4294967295})"},
    {point, R"({"idx":3,"marker":{}})", "!missing field `symbol`"},
    {point, R"({"marker":{"symbol":"diamond"},"line":{},"fill":{"type":"none"},"idx":0})",
     R"({"idx":0,"fill":{"type":"none"},"line":{},"marker":{"symbol":"diamond"}})"},
    // Fills and shape formats
    {fill, R"({"type":"none","color":{"kind":"auto"}})", R"({"type":"none"})"},
    {fill, R"({"type":"solid"})", "!missing field `color`"},
    {fill, R"(["solid"])", "!struct variant Fill::Solid with 1 element"},
    {fill, R"({"color":{"kind":"auto"}})", "!missing field `type`"},
    {fill, R"({"type":"Solid","color":{"kind":"auto"}})", "!unknown variant `Solid`"},
    {fill, R"({"type":"gradient"})", "!unknown variant `gradient`"},
    {fill, R"({"type":1,"color":{"kind":"rgb","value":"FF0000"}})",
     R"({"type":"solid","color":{"kind":"rgb","value":"FF0000"}})", Roads::buffered},
    {area_fill, R"({"type":"gradient"})", "!missing field `stops`"},
    {area_fill, R"({"type":"gradient","stops":[],"angle":45,"radial":false})",
     R"({"type":"gradient","stops":[],"angle":45.0})"},
    {area_fill, R"({"type":"gradient","stops":[],"radial":true})",
     R"({"type":"gradient","stops":[],"angle":0.0,"radial":true})"},
    {area_fill, R"({"type":"gradient","stops":null})", "!expected a sequence"},
    {area_fill, R"({"type":"gradient","stops":[{"pos":0.5}]})", "!missing field `color`"},
    {area_fill, R"({"type":"gradient","stops":[],"angle":null})", "!expected f64"},
    {area_fill,
     R"({"type":"gradient","stops":[{"pos":1,"color":{"kind":"auto"}},{"pos":0,"color":{"kind":"auto"}}]})",
     R"({"type":"gradient","stops":[{"pos":1.0,"color":{"kind":"auto"}},{"pos":0.0,"color":{"kind":"auto"}}],"angle":0.0})"},
    {area_fill, R"({"type":"picture","media":{"contentType":"image/png","data":"AAEC"}})",
     R"({"type":"picture","media":{"contentType":"image/png","data":"AAEC"}})"},
    {area_fill, R"({"type":"picture","tile":true})", "!missing field `media`"},
    {area_fill, R"({"type":"picture","media":{"contentType":"image/png","data":"AAE"}})",
     "!base64 length 3 is not a multiple of 4"},
    {shape, R"({"shadow":false,"fill":null,"line":null})", "{}"},
    {shape, R"({"shadow":null})", "!expected a boolean"},
    {shape, R"({"fill":{"type":"none"}})", R"({"fill":{"type":"none"}})"},
    {shape, R"({"fill":{"type":"none"},"fill":{"type":"none"}})", "!duplicate field `fill`"},
    // Text formats
    {text_format, R"({"bold":false,"rotation":0})", R"({"bold":false,"rotation":0})"},
    {text_format, R"({"size":null,"color":null,"underline":true,"Bold":true})", "{}"},
    {text_format, R"({"size":1.2e1})", R"({"size":12.0})"},
    {text_format, R"({"rotation":45.0})", "!expected i32"},
    {text_format, R"({"rotation":2147483648})", "!expected i32"},
    {text_format, R"({"bold":"true"})", "!expected a boolean"},
    {text_format, R"({"font":null,"font":null})", "!duplicate field `font`"},
    // Data labels
    {labels, R"({"showValue":false,"separator":", "})", "{}"},
    {labels, R"({"points":[{"idx":0},{"showValue":true}]})", "!missing field `idx`"},
    {labels, R"({"position":"Left"})", "!unknown variant `Left`"},
    {labels, R"({"position":3})", "!"},
    {labels, R"({"showValue":null})", "!expected a boolean"},
    {labels, R"({"points":null})", "!expected a sequence"},
    {labels, R"({"range":null,"textFormat":null,"numberFormat":null,"position":null})", "{}"},
    {labels, R"({"numberFormat":"","leaderLines":true})", R"({"numberFormat":"","leaderLines":true})"},
    {labels, R"({"points":[{"idx":2,"delete":true},{"idx":2,"layout":{"x":1,"y":1}}]})",
     R"({"points":[{"idx":2,"delete":true},{"idx":2,"layout":{"x":1.0,"y":1.0}}]})"},
    {labels, R"({"showValue":true,"showValue":true})", "!duplicate field `showValue`"},
    // Error bars
    {error_bars, R"({"amount":{"type":"stdErr","value":3}})",
     R"({"barType":"both","amount":{"type":"stdErr"}})"},
    {error_bars, R"({"direction":"y","barType":"minus","amount":{"type":"percentage","value":10}})",
     R"({"barType":"minus","amount":{"type":"percentage","value":10.0}})"},
    {error_bars, R"({"noEndCap":true,"amount":{"value":1,"type":"stdDev"},"direction":"x"})",
     R"({"direction":"x","barType":"both","amount":{"type":"stdDev","value":1.0},"noEndCap":true})"},
    {error_bars, R"({"direction":"x"})", "!missing field `amount`"},
    {error_bars, R"({"amount":"stdErr"})", "!expected internally tagged enum ErrorAmount"},
    {error_bars, R"({"amount":{"type":"fixed"}})", "!missing field `value`"},
    {error_bars, R"({"amount":{"type":"fixed","value":"2"}})", "!expected f64"},
    {error_bars, R"({"amount":{"type":"stdev","value":1}})", "!unknown variant `stdev`"},
    {error_bars, R"({"barType":"Both","amount":{"type":"stdErr"}})", "!unknown variant `Both`"},
    {error_bars, R"({"amount":{"type":"custom","plus":null}})",
     R"({"barType":"both","amount":{"type":"custom"}})"},
    {error_bars, R"({"amount":{"type":"stdErr"},"noEndCap":null})", "!expected a boolean"},
    {error_bars, R"({"amount":{"type":0,"value":2}})",
     R"({"barType":"both","amount":{"type":"fixed","value":2.0}})", Roads::buffered},
    // Trendlines
    {trendline, R"({"kind":{"type":"power"},"name":null,"displayEquation":false,"color":"red"})",
     R"({"kind":{"type":"power"}})"},
    {trendline, "{}", "!missing field `kind`"},
    {trendline, R"({"kind":"linear"})", "!expected internally tagged enum TrendlineKind"},
    {trendline, R"({"kind":{"type":"polynomial"}})", "!missing field `order`"},
    {trendline, R"({"kind":{"type":"polynomial","order":256}})", "!expected u8"},
    {trendline, R"({"kind":{"type":"polynomial","order":3,"period":7},"name":""})",
     R"({"kind":{"type":"polynomial","order":3},"name":""})"},
    {trendline, R"({"kind":{"type":"movingAverage","period":4294967296}})", "!expected u32"},
    {trendline, R"({"kind":{"type":"Linear"}})", "!unknown variant `Linear`"},
    {trendline, R"({"kind":{"type":"linear"},"displayRSquared":true,"displayEquation":true})",
     R"({"kind":{"type":"linear"},"displayEquation":true,"displayRSquared":true})"},
    // Data tables and up/down bars
    {data_table, R"({"horizontal":true,"vertical":true,"outline":true,"keys":false})", "{}"},
    {data_table, R"({"vertical":false,"keys":true,"showKeys":true})",
     R"({"vertical":false,"keys":true})"},
    {data_table, R"({"outline":null})", "!expected a boolean"},
    {up_down, R"({"gapWidth":null})", "{}"},
    {up_down, R"({"gapWidth":0,"up":{},"down":{"shadow":true}})",
     R"({"gapWidth":0,"up":{},"down":{"shadow":true}})"},
    {up_down, R"({"gapWidth":65536})", "!expected u16"},
    {up_down, R"({"gapWidth":100,"gapWidth":100})", "!duplicate field `gapWidth`"},
};

// Runs every row on the roads it names. An outcome that starts with an exclamation mark expects a
// refusal; anything else expects success and an exact written form.
TEST(ChartJson, EdgeCasesOnBothRoads) {
  for (const Case& c : kCases) {
    for (Road road : {Road::buffered, Road::text}) {
      // Skips a road the row does not cover, so a row without a limit runs twice.
      if ((c.roads == Roads::buffered && road != Road::buffered) ||
          (c.roads == Roads::text && road != Road::text)) {
        continue;
      }
      // Goes into the failure messages, since the same input may pass on one road and fail on the
      // other.
      const char* road_name = road == Road::text ? "text" : "buffered";
      auto outcome = c.record(road, c.input);
      if (c.outcome.starts_with('!')) {
        // The assertion guards the use of error() below. It also ends the whole test, so rows
        // after an unexpected acceptance do not run.
        ASSERT_FALSE(outcome) << road_name << ": " << c.input << " gave " << *outcome;
        // Looks for the text after the mark anywhere in the message. A lone mark leaves an empty
        // text, which is found in any message, so such a row checks only that the input is
        // refused.
        EXPECT_NE(outcome.error().message.find(c.outcome.substr(1)), std::string::npos)
            << road_name << ": " << c.input << " gave " << outcome.error().text();
      } else {
        // The written form may be dereferenced only after success; on failure the error text tells
        // why the input was refused or did not read back.
        ASSERT_TRUE(outcome) << road_name << ": " << c.input << ": " << outcome.error().text();
        // A chart case gives only the keys after the pie's axes where it differs from the pie.
        std::string expected(c.outcome);
        // A leading comma marks a shortened outcome. The pie text loses its final brace and the
        // outcome follows, bringing its own: ,"style":0} gives the pie's keys, then style, then
        // the closing brace.
        if (expected.starts_with(',')) {
          std::string pie(kPie);
          expected = pie.substr(0, pie.size() - 1) + expected;
        }
        // Compares whole strings, so key order, omitted defaults and number form all count. An
        // input of 1 for an axis minimum must come out as 1.0.
        EXPECT_EQ(*outcome, expected) << road_name << ": " << c.input;
      }
    }
  }
}

// Checks the position attached to a fault as well as its wording, which the table leaves aside by
// looking at the message alone.
TEST(ChartJson, SnapshotRoadFaultsCarryTheirPlace) {
  auto read = read_chart_json("{\"kind\":\n{\"type\":\"pie\"},\"style\":300}");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "invalid value: integer `300`, expected u8 at line 2 column 26");
}

// Takes only the red channel, so that the records below get colors that differ from each other. If
// a reader mixed up two of them, the comparison would show it.
Color rgb(std::uint8_t red) { return Rgb{red, 0x20, 0x30}; }

// These helpers fill their records by position, so the values must follow the order of the
// members. A new member placed in the middle shifts the values after it.
LineFormat full_line() { return {false, rgb(1), 12700, DashStyle::LgDashDot}; }
TextFormat full_text() { return {"Calibri", 10.5, true, false, rgb(2), -45}; }
// Leaves the last value empty, so the layout also covers an optional that must stay absent.
ManualLayout full_layout() { return {0.1, 0.2, 0.5, std::nullopt}; }

// Every record with every field set away from its default.
Chart fully_formatted_chart() {
  Chart chart;
  chart.title = ChartTitle{RefText{"Sheet1!$A$1", "Sales"}, true, full_text(), full_layout()};
  chart.kind = ComboChart{};
  // Mixes a string, a number and an empty value in one cache, so that the kind of each entry has
  // to survive the trip.
  chart.categories = RefData{"Sheet1!$A$2:$A$4", std::vector<ChartValue>{"a", 2.0, {}}};
  Axis axis{ChartTitle{LiteralText{"x"}, false, std::nullopt, std::nullopt}, -1.0, 10.0, 2.0,
            0.5, "0.0", 10.0, true,
            CrossesAt{1.5}, true, true, TickLabels::Low, true, full_text(), full_line()};
  // The same axis serves in all three places, including the optional second value axis.
  chart.axes = {axis, axis, axis};
  chart.legend = Legend{LegendPosition::TopRight, true};
  // Zero is a set value here and not an absent one. A writer that tested the number and not its
  // presence would drop it, and the chart would no longer compare equal; the gap width of 0 below
  // does the same job.
  chart.style = 0;
  chart.vary_colors = true;
  chart.plot_visible_only = false;
  chart.display_blanks_as = DisplayBlanksAs::Span;
  PointLabel label{3, true, true, true, true, true, true, LabelPosition::OutsideEnd, "0%",
                   full_text(), full_layout()};
  // The labels must show something. If they did not, the writer would leave them out, and the test
  // that compares this chart directly would fail.
  chart.data_labels = DataLabels{true,  true,        true,      true, true, LabelPosition::Top,
                                 "0.0", LiteralData{{1.0}}, true, true, full_text(), {label}};
  chart.gap_width = 0;
  chart.overlap = -100;
  chart.hole_size = 50;
  // Does not fit in a u8 and goes past a full turn, so equality after reading also shows that the
  // angle is neither narrowed nor reduced.
  chart.first_slice_angle = 400;
  GradientFill gradient{{{0.0, rgb(3)}, {1.0, AutoColor{}}}, 90.0, true};
  chart.chart_area = ShapeFormat{gradient, full_line(), true};
  // The three bytes travel as base64 text, AQID, and have to come back as the same bytes.
  chart.plot_area = ShapeFormat{PictureFill{{"image/png", {1, 2, 3}}, true}, std::nullopt, false};
  chart.plot_layout = full_layout();
  chart.text_format = full_text();
  // An empty format that is present differs from no format. It has to be written as {} so that it
  // reads back as present.
  chart.legend_text_format = TextFormat{};
  // The reader refuses a layout without x and y, so both must be written even when they hold their
  // defaults.
  chart.legend_layout = ManualLayout{};
  chart.rounded_corners = true;
  // Turns each of the four switches away from its default, so that all of them appear in the text.
  chart.data_table = DataTable{false, false, false, true, full_text()};
  chart.up_down_bars = UpDownBars{150, ShapeFormat{SolidFill{rgb(4)}, std::nullopt, false},
                                  ShapeFormat{NoFill{}, std::nullopt, true}};
  chart.high_low_lines = LineFormat{true, std::nullopt, std::nullopt, std::nullopt};
  // Used for the series and for one of its points; the size of 0 again separates a set value from
  // a missing one.
  Marker marker{MarkerSymbol::Diamond, 0, SolidFill{rgb(5)}, full_line()};
  // Fills every member of a series by position. Its two data points share index 7 on purpose or
  // not, both must come back, in order. The second has only its index, while the first holds an
  // empty line format that must stay present.
  Series one{LiteralText{"one"},
             RefData{"Sheet1!$B$2:$B$4", std::nullopt},
             LiteralData{{}},
             LineChart{Grouping::PercentStacked, true},
             AxisGroup::Secondary,
             NoFill{},
             full_line(),
             marker,
             {DataPoint{7, SolidFill{rgb(6)}, LineFormat{}, marker},
              DataPoint{7, std::nullopt, std::nullopt, std::nullopt}},
             chart.data_labels,
             Trendline{MovingAverageFit{5}, "avg", true, true, full_line()},
             false,
             {ErrorBars{ErrorBarDirection::X, ErrorBarType::Minus,
                        CustomAmount{RefData{"Sheet1!$C$2:$C$4", std::nullopt}, std::nullopt},
                        true, full_line()},
              ErrorBars{ErrorBarDirection::Y, ErrorBarType::Both, StdErrAmount{}, false,
                        std::nullopt}}};
  // Covers what the first series does not: most members at their defaults, a literal list with the
  // string "2" and an empty value, and an unsupported kind that carries its own XML.
  Series two;
  two.values = LiteralData{{1.0, std::string("2"), std::monostate{}}};
  two.kind = UnsupportedChart{"radar", "<c:radarChart/>"};
  chart.series = {one, two};
  return chart;
}

// Compares the chart itself and not a version with labels reset, which works because the labels
// made above show something.
TEST(ChartJson, AFullyFormattedChartReadsBackEqualOnBothRoads) {
  const Chart chart = fully_formatted_chart();
  const std::string text = written(chart);
  for (Road road : {Road::buffered, Road::text}) {
    auto back = read_on(road, text, &read_chart);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, chart);
    // Writing the chart that was read must give the same text again. This would reveal a written
    // field that the equality comparison does not look at.
    EXPECT_EQ(written(*back), text);
  }
}

// Checks the smallest chart against the shared pie text, then the one case where reading back
// gives less than was written from.
TEST(ChartJson, WrittenChartsLeaveOutDefaultsAndNeverWriteNull) {
  Chart chart;
  chart.kind = PieChart{};
  EXPECT_EQ(written(chart), kPie);
  // The one expected difference: data labels that show nothing are left out and read back
  // empty, whatever else they hold.
  chart.data_labels.position = LabelPosition::Center;
  // A range alone does not make labels show anything, so it is lost together with the position.
  chart.data_labels.range = LiteralData{{std::string("x")}};
  auto back = read_chart_json(written(chart));
  ASSERT_TRUE(back);
  // Only the labels are compared, as they are the part that is expected to change; the result is
  // the default value and not an absent one.
  EXPECT_EQ(back->data_labels, DataLabels{});
}

// JSON has no form for infinity or NaN, so such numbers are written as null. The change is
// one-way: what is read back is an empty value, not the original number.
TEST(ChartJson, NumbersThatAreNotFiniteWriteAsNull) {
  RefData data{"A1", std::vector<ChartValue>{std::numeric_limits<double>::infinity(),
                                             std::nan(""), 1.0}};
  // The reference is wrapped in DataRef so that the type tag is written; the reader needs it to
  // choose the alternative.
  const std::string text = written(DataRef{data});
  EXPECT_EQ(text, R"({"type":"ref","formula":"A1","cache":[null,null,1.0]})");
  auto back = read_on(Road::text, text, &read_data_ref);
  ASSERT_TRUE(back);
  // Infinity and NaN have both become monostate, which compares equal to itself. A NaN kept in the
  // list would make this comparison fail.
  EXPECT_EQ(std::get<RefData>(*back).cache,
            (std::vector<ChartValue>{std::monostate{}, std::monostate{}, 1.0}));
  TextFormat format;
  format.size = std::numeric_limits<double>::quiet_NaN();
  // The size is set, so its key is written although the number has no JSON form. When read, a null
  // size counts as absent.
  EXPECT_EQ(written(format), R"({"size":null})");
}

// The XML of a chart kind without its own record must survive character by character, on both
// roads.
TEST(ChartJson, UnsupportedChartsKeepTheirTextsExactly) {
  // Holds what a JSON string has to escape, a line break, quotes, a backslash-free entity and a
  // control character, next to a letter outside ASCII. An entity such as &quot; must pass through
  // undecoded.
  const std::string xml = "<c:chartSpace>\n  <c:bubbleChart a=\"&quot;\"/>\u00e9\u0001</c:chartSpace>";
  Chart chart;
  chart.kind = UnsupportedChart{"bubble", xml};
  for (Road road : {Road::buffered, Road::text}) {
    // The written text is a temporary that ends with this statement. The chart is used afterwards,
    // so it must own its strings and not point into the text.
    auto back = read_on(road, written(chart), &read_chart);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<UnsupportedChart>(back->kind).xml, xml);
  }
}

// Covers records that are only written here. Absent optionals leave out their key, but inside a
// value list a gap must stay, as null, so that later values keep their positions.
TEST(ChartDataJson, RepliesWriteOnlyWhatIsPresent) {
  ChartSeriesData data{{SeriesCache{"Series1", {"1", "2", "3"}, std::nullopt,
                                    {3.5, std::nullopt, std::numeric_limits<double>::infinity()},
                                    "0.0", std::nullopt}},
                       std::nullopt};
  // The missing second value and the infinite third one both become null, so a reader of the reply
  // cannot tell them apart.
  EXPECT_EQ(written(data),
            R"({"series":[{"name":"Series1","categories":["1","2","3"],"values":[3.5,null,null],"formatCode":"0.0"}]})");
  // An empty series list is still written, while the title appears only because it is set.
  EXPECT_EQ(written(ChartSeriesData{{}, "Sales"}), R"({"series":[],"title":"Sales"})");
  EXPECT_EQ(written(ChartDataExtras{}), "{}");
  ChartDataExtras extras{{ErrorBarValues{}, ErrorBarValues{{{1.0, std::nullopt}}, std::nullopt}},
                         std::vector<std::string>{"a", ""}};
  // The first error bar entry has no values but still takes its place as {}, which keeps the
  // second at index 1. The empty label text is likewise kept as an empty string.
  EXPECT_EQ(written(extras), R"({"errorBars":[{},{"plus":[1.0,null]}],"labelTexts":["a",""]})");
}

// Pins both the decoded bytes and the exact fault messages, and with them the order of the checks.
// Length comes first, so a trailing line break is reported as length 5 and not as a bad character.
TEST(MediaBase64, DecodesStrictlyButDropsThePaddedBits) {
  struct Row {
    std::string_view text;
    std::vector<std::uint8_t> bytes;  // when decoding succeeds
    std::string_view fault;           // else its message
  };
  // QR== shows the dropped bits: Q is 16 and R is 17, together 010000 010001, so the first eight
  // bits give 0x41 and the last four, 0001, are ignored. An equals sign inside a group, as in
  // A=B=, counts as an invalid character at its offset, while a complete padded group followed by
  // more text is a padding fault. Offsets start at 0 and run over the whole text, so the dash in
  // QUJDQ-I= is at 5.
  const Row rows[] = {
      {"", {}, ""},
      {"QUJD", {0x41, 0x42, 0x43}, ""},
      {"QUI=", {0x41, 0x42}, ""},
      {"QQ==", {0x41}, ""},
      {"QR==", {0x41}, ""},
      {"QUJ", {}, "base64 length 3 is not a multiple of 4"},
      {"QUJD\n", {}, "base64 length 5 is not a multiple of 4"},
      {"QQ==QUJD", {}, "invalid base64 padding"},
      {"Q===", {}, "invalid base64 padding"},
      {"====", {}, "invalid base64 padding"},
      {"QU J", {}, "invalid base64 character at offset 2"},
      {"QUJDQ-I=", {}, "invalid base64 character at offset 5"},
      {"A=B=", {}, "invalid base64 character at offset 1"},
      {"QUJ\xc3", {}, "invalid base64 character at offset 3"},
  };
  for (const Row& row : rows) {
    auto bytes = read_media_base64(row.text);
    // An empty fault text marks a row that must decode; its bytes may be empty too, as for the
    // empty input.
    if (row.fault.empty()) {
      ASSERT_TRUE(bytes) << row.text;
      EXPECT_EQ(*bytes, row.bytes) << row.text;
    } else {
      ASSERT_FALSE(bytes) << row.text;
      EXPECT_EQ(bytes.error().message(), row.fault) << row.text;
    }
  }
}

// Goes through lengths 0 to 299, so each remainder after groups of three bytes occurs many times,
// along with the empty input.
TEST(MediaBase64, EncodesEveryTailAndReadsItBack) {
  std::vector<std::uint8_t> bytes;
  for (int length = 0; length < 300; ++length) {
    const std::string text = encode_media_base64(bytes);
    // Every started group of three bytes takes four characters: 0 bytes give 0, 1 to 3 give 4, and
    // 4 give 8.
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    auto back = read_media_base64(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes);
    // Grows the input after the checks, so the size equals length at the top of each round. The
    // bytes run 11, 48, 85 and so on, wrapping at 256; as 37 is odd, all 256 values occur before
    // the pattern repeats.
    bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
  }
  // Fixes the padding itself, since the loop would also pass if encoder and decoder shared a
  // different alphabet.
  EXPECT_EQ(encode_media_base64(std::vector<std::uint8_t>{0x41}), "QQ==");
}

}  // namespace
}  // namespace norva::coremodel
