/*
 * Round-trips the pivot records of the workbook model through JSON and checks the exact text that
 * comes back, or the exact message of a refusal. A table of cases names a record type, a lookup
 * turns that name into a function that reads and rewrites it, and one test runs the cases over two
 * ways of reading: from a buffered value and straight from the text. The later tests check where a
 * pivot table may be placed, then take a full snapshot through reading, writing and loading into a
 * workbook. The last one damages single spots of that same snapshot and expects the whole read or
 * load to fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::model {
namespace {

using json::ReadPath;
using json::Value;

// The ways of reading on which a case holds. The two mostly agree, but a variant tag given as a
// number can tell them apart: the Item `[1,1.5]` becomes a number when buffered, while on the text
// road it is refused because a variant identifier is expected there. Such an input needs one case
// per road, each with its own expected result.
enum class Road { both, buffered, text };

// Gives the JSON text of one record. Both kinds of round trip end here, so the expected strings in
// the cases depend on this writer's member order, spacing and number format.
template <class T>
std::string written(const T& record) {
  std::string out;
  // The writer puts its text into `out`, so `out` has to be declared first and outlive it.
  json::Writer writer(out);
  writer.value(record);
  // `out` is returned while `writer` is still in scope, so the text must be complete once `value`
  // returns and must not wait for the writer's destructor.
  return out;
}

// Reads `text` on one road and writes the record back; a fault comes out as "! " and its message.
using RoundTrip = std::function<std::string(std::string_view, bool text_road)>;

// Builds a round trip for a reader that takes a value and a ReadPath, and so can run on either
// road. T has to be named by the caller because it can't be deduced from Read, which may be a
// function pointer or a lambda. The result hides T, which lets readers of different records share
// one map.
template <class T, class Read>
RoundTrip on_path(Read read) {
  // The reader is captured by copy because the closure is stored in the map and runs long after
  // the parameter `read` has gone. The two views it is called with are needed only during the
  // call, since the result is a new string.
  return [read](std::string_view text, bool text_road) -> std::string {
    // On the text road the reader itself is handed over and gets its path from read_text_path. On
    // the buffered road read_text passes a plain value, so a small lambda adds the path. Both arms
    // must give the same Result<T>, so that the handling below serves both. With the FieldGroup
    // tag `"kind":2`, the first arm ends in an invalid type message and the second reads an items
    // group.
    json::Result<T> record = text_road ? json::read_text_path(text, read)
                                       : json::read_text(text, [&](const Value& value) {
                                           // The path tells the reader which road it is on. Nested
                                           // readers take their rules from it too: the sort tag 2
                                           // inside an AxisField is read as manual here but
                                           // refused on the text road. Passing another kind of
                                           // path would make the buffered cases test the wrong
                                           // rules.
                                           return read(value, ReadPath::buffered());
                                         });
    // A fault becomes ordinary text, so success and failure can be compared with one string check.
    // The mark can't be confused with a result, because the written records start with a brace.
    // Only the message is kept, so other details of the error are not tested by the cases.
    if (!record) return "! " + record.error().message;
    // Reached only when a record is present, so the dereference is valid.
    return written(*record);
  };
}

// Builds a round trip for a reader that takes a value and no path. T is deduced from the return
// type of the function pointer, which is why the callers don't name it.
template <class T>
RoundTrip buffered_only(json::Result<T> (*read)(const Value&)) {
  // The road flag is accepted to fit RoundTrip but is ignored. A case for such a record that is
  // left at Road::both therefore does the same buffered read twice, and numeric tags are accepted
  // both times: PivotTarget `{"kind":1}` gives newSheet in either pass.
  return [read](std::string_view text, bool) -> std::string {
    auto record = json::read_text(text, read);
    if (!record) return "! " + record.error().message;
    return written(*record);
  };
}

// Maps the record names used in the cases to their round trips. A new record type needs an entry
// here before a case can name it, and the choice between on_path and buffered_only decides whether
// its text road is really exercised.
const std::map<std::string_view, RoundTrip>& records() {
  // Built on the first call and then shared, so it doesn't depend on the initialisation order of
  // other globals. The keys are views of string literals, which last for the whole program; a key
  // made from a temporary string would dangle.
  static const std::map<std::string_view, RoundTrip> all = {
      {"Item", on_path<PivotItem>(&read_pivot_item)},
      {"CacheField", on_path<CacheField>(&read_cache_field)},
      {"FieldGroup", on_path<FieldGroup>(&read_field_group)},
      {"PivotSource", on_path<PivotSource>(&read_pivot_source)},
      {"RawPivotXml", on_path<RawPivotXml>(&read_raw_pivot_xml)},
      {"CalculatedItem", on_path<CalculatedItem>(&read_calculated_item)},
      {"PivotCache", on_path<PivotCache>([](const Value& value, const ReadPath& path) {
         // The lambda pins the call to exactly a value and a path, the form on_path needs, where
         // the neighbouring entries pass the reader's address. The return type must still convert
         // to the Result of PivotCache that on_path names.
         return read_pivot_cache(value, path);
       })},
      {"PivotFilter", on_path<PivotFilter>(&read_pivot_filter)},
      {"AxisField", on_path<AxisField>(&read_axis_field)},
      {"DataField", on_path<DataField>(&read_data_field)},
      {"PageField", on_path<PageField>(&read_page_field)},
      {"PivotOptions", on_path<PivotOptions>(&read_pivot_options)},
      {"PivotTable", on_path<PivotTable>(&read_pivot_table)},
      {"PivotFields", buffered_only(&read_pivot_fields)},
      {"PivotPatch", buffered_only(&read_pivot_patch)},
      {"PivotSourceSpec", buffered_only(&read_pivot_source_spec)},
      {"PivotTarget", buffered_only(&read_pivot_target)},
      {"GroupSpec", buffered_only(&read_group_spec)},
  };
  return all;
}

// One input with its outcome. The cases pin rules that are easy to break by accident: unknown
// members are skipped, a repeated known member is refused even if the values are equal, and
// numbers for an f64 are written with a decimal part (5 becomes 5.0), while a u32 refuses 1.0.
// Sets are sorted and freed of duplicates, so hiddenItems `[5,1,5]` becomes `[1,5]`, but a manual
// sort order `[2,0,2]` is kept as it stands.
struct Case {
  // Must equal a key of records() exactly; a name without an entry stops the test at that row.
  std::string_view record;
  // When `expected` is empty this is also the expected output, so it must then already be in
  // written form: members in the writer's order, defaults left out, no extra spaces.
  // `{"t":"bool","v":true}` qualifies, while `{"t":"number","v":5}` does not, because it comes
  // back with 5.0.
  std::string_view input;
  // Written forms show which defaults are dropped and which stay. An AxisField of just
  // `{"field":2}` gains its sort, subtotals and layout but not its false flags, whereas a top
  // filter does write `"bottom":false`. A fault has to match in full, including the quotes around
  // names and the list of permitted variants.
  std::string_view expected;  // the written form, "" for the input itself, or "! " and the fault
  // The default lets most rows leave the member out. Name a road only where the outcomes differ,
  // as otherwise one of the two goes unchecked.
  Road road = Road::both;
};

// Each record: what it writes back, what it leaves out, and what it refuses, with the message.
const Case kCases[] = {
    // Items: adjacently tagged by "t", the content under "v" in either order.
    {"Item", R"({"t":"blank"})", ""},
    {"Item", R"({"t":"blank","v":null})", R"({"t":"blank"})"},
    {"Item", R"({"t":"blank","v":0})", "! invalid type: integer `0`, expected unit variant"},
    {"Item", R"({"v":"x","other":[1],"t":"text"})", R"({"t":"text","v":"x"})"},
    {"Item", R"({"t":"number"})", "! missing field `v`"},
    {"Item", R"({"t":"number","v":"5"})", "! invalid type: string \"5\", expected f64"},
    {"Item", R"({"t":"number","v":5})", R"({"t":"number","v":5.0})"},
    {"Item", R"({"t":"bool","v":true})", ""},
    {"Item", R"({"t":"Text","v":"x"})",
     "! unknown variant `Text`, expected one of `blank`, `number`, `text`, `bool`, `error`"},
    {"Item", R"({"t":"date","v":1})",
     "! unknown variant `date`, expected one of `blank`, `number`, `text`, `bool`, `error`"},
    {"Item", R"({"t":"error","v":"#N/A"})", ""},
    {"Item", R"({"t":"error","v":"#NOPE"})", ""},
    {"Item", R"({"t":"text","v":""})", ""},
    {"Item", R"({"t":"text","v":"a","t":"text"})", "! duplicate field `t`"},
    {"Item", R"(["number",1.5])", R"({"t":"number","v":1.5})"},
    {"Item", R"([1,1.5])", R"({"t":"number","v":1.5})", Road::buffered},
    {"Item", R"([1,1.5])", "! invalid type: integer `1`, expected variant identifier", Road::text},

    // Cache fields.
    {"CacheField", R"({"name":"A"})", R"({"name":"A","sharedItems":[],"kind":"text"})"},
    {"CacheField", R"({"name":"A","numberFormat":null,"group":null,"formula":null})",
     R"({"name":"A","sharedItems":[],"kind":"text"})"},
    {"CacheField",
     R"({"name":"D","sharedItems":[{"t":"number","v":45292.5},{"t":"blank"}],"kind":"date",)"
     R"("containsBlank":true,"numberFormat":"d/m","group":{"base":0,"kind":"date","by":"months",)"
     R"("start":45292.0,"end":45657.0,"interval":1,"autoStart":true,"autoEnd":true},"formula":"A*2"})",
     ""},
    {"CacheField", R"({"name":"A","kind":"Date"})",
     "! unknown variant `Date`, expected one of `number`, `text`, `date`, `mixed`"},
    {"CacheField", R"({"kind":"text"})", "! missing field `name`"},
    {"CacheField", R"({"name":"A","containsBlank":false,"containsBlank":false})",
     "! duplicate field `containsBlank`"},

    // Field groups: "base" and the group kind's tag anywhere.
    {"FieldGroup", R"({"kind":"items","map":[],"base":3})", R"({"base":3,"kind":"items","map":[]})"},
    {"FieldGroup", R"({"base":1,"kind":"items","map":[0,0,1,2,1]})", ""},
    {"FieldGroup", R"({"base":0,"kind":"number","start":1,"end":10,"interval":2})",
     R"({"base":0,"kind":"number","start":1.0,"end":10.0,"interval":2.0})"},
    {"FieldGroup",
     R"({"base":2,"kind":"number","start":0,"end":100,"interval":7.5,"autoEnd":true,"by":"x"})",
     R"({"base":2,"kind":"number","start":0.0,"end":100.0,"interval":7.5,"autoEnd":true})"},
    {"FieldGroup", R"({"base":0,"kind":"date","by":"days","start":45292,"end":45657})",
     R"({"base":0,"kind":"date","by":"days","start":45292.0,"end":45657.0,"interval":1})"},
    {"FieldGroup", R"({"base":0,"kind":"date","by":"days","start":0,"end":1,"interval":7.0})",
     "! invalid type: floating point `7.0`, expected u32"},
    {"FieldGroup",
     R"({"base":0,"kind":"number","start":0,"end":1,"interval":1,"autoStart":null})",
     "! invalid type: null, expected a boolean"},
    {"FieldGroup", R"({"kind":"number","start":0,"end":1,"interval":1})", "! missing field `base`"},
    {"FieldGroup", R"({"base":0,"start":0,"end":1,"interval":1})", "! missing field `kind`"},
    {"FieldGroup", R"({"base":0,"kind":"number","end":1})", "! missing field `start`"},
    {"FieldGroup", R"({"base":0,"kind":"date","by":"Months","start":0,"end":1})",
     "! unknown variant `Months`, expected one of `seconds`, `minutes`, `hours`, `days`, "
     "`months`, `quarters`, `years`"},
    {"FieldGroup", R"({"base":-1,"kind":"items","map":[]})",
     "! invalid value: integer `-1`, expected u32"},
    {"FieldGroup", R"({"base":1.0,"kind":"items","map":[]})",
     "! invalid type: floating point `1.0`, expected u32"},
    {"FieldGroup", R"([2,"number",0,100,10])",
     R"({"base":2,"kind":"number","start":0.0,"end":100.0,"interval":10.0})"},
    {"FieldGroup", R"({"base":0,"kind":2,"map":[]})", R"({"base":0,"kind":"items","map":[]})",
     Road::buffered},
    {"FieldGroup", R"({"base":0,"kind":2,"map":[]})",
     "! invalid type: integer `2`, expected variant identifier", Road::text},

    // Sources.
    {"PivotSource", R"({"sheet":"S","r0":0,"c0":0,"r1":9,"c1":2,"kind":"range"})",
     R"({"kind":"range","sheet":"S","r0":0,"c0":0,"r1":9,"c1":2})"},
    {"PivotSource", R"({"kind":"table","name":"T1","sheet":"S"})",
     R"({"kind":"table","name":"T1"})"},
    {"PivotSource", R"({"kind":"name","name":"Region"})", ""},
    {"PivotSource", R"({"kind":"range","sheet":"S","r0":0,"c0":0,"r1":9})",
     "! missing field `c1`"},
    {"PivotSource", R"({"kind":"range","r0":0,"c0":0,"r1":9})", "! missing field `sheet`"},
    {"PivotSource", R"({"kind":"range","sheet":"S","r0":1.0,"c0":0,"r1":9,"c1":2})",
     "! invalid type: floating point `1.0`, expected u32"},
    {"PivotSource", R"({"kind":"range","sheet":"S","r0":4294967296,"c0":0,"r1":9,"c1":2})",
     "! invalid value: integer `4294967296`, expected u32"},
    {"PivotSource", R"({"kind":"range","sheet":"S","r0":4294967295,"c0":0,"r1":2,"c1":0})", ""},
    {"PivotSource", R"({"kind":"Range","name":"x"})",
     "! unknown variant `Range`, expected one of `range`, `table`, `name`"},
    {"PivotSource", R"({"name":"x"})", "! missing field `kind`"},

    // Raw parts and calculated items.
    {"RawPivotXml", R"({"reason":"r","xml":"<a b=\"1\">\\\n\u00e9</a>","records":null,"x":{}})",
     R"({"reason":"r","xml":"<a b=\"1\">\\\né</a>"})"},
    {"RawPivotXml", R"({"reason":"no worksheet source","xml":"<x/>","records":"<r/>"})", ""},
    {"RawPivotXml", R"({"xml":"<x/>"})", "! missing field `reason`"},
    {"CalculatedItem", R"({"field":9,"item":40,"formula":"A+B"})", ""},
    {"CalculatedItem", R"({"field":0})", "! missing field `item`"},
    {"CalculatedItem", R"({"field":-1,"item":0,"formula":""})",
     "! invalid value: integer `-1`, expected u32"},

    // Caches.
    {"PivotCache", R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[]})",
     R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[],"records":[]})"},
    {"PivotCache",
     R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[],"raw":null,"calculatedItems":[],)"
     R"("stale":false,"refreshOnLoad":false,"more":{"a":[1,{"b":null}]}})",
     R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[],"records":[]})"},
    {"PivotCache",
     R"({"id":2,"source":{"kind":"range","sheet":"Data","r0":0,"c0":0,"r1":2,"c1":1},)"
     R"("fields":[{"name":"A","sharedItems":[],"kind":"mixed"},{"name":"B","sharedItems":[],"kind":"number"}],)"
     R"("records":[[{"t":"text","v":"x"},{"t":"number","v":2.0}],[{"t":"bool","v":false}],[]],)"
     R"("refreshOnLoad":true,"stale":true,"raw":{"reason":"r","xml":"<c/>"},)"
     R"("calculatedItems":[{"field":0,"item":1,"formula":"x*2"}]})",
     ""},
    {"PivotCache", R"({"source":{"kind":"name","name":"N"}})", "! missing field `id`"},
    {"PivotCache", R"({"id":1,"fields":[]})", "! missing field `source`"},
    {"PivotCache", R"({"id":1.5,"source":{"kind":"name","name":"N"},"fields":[]})",
     "! invalid type: floating point `1.5`, expected u32"},
    {"PivotCache",
     R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[],"stale":true,"stale":true})",
     "! duplicate field `stale`"},
    {"PivotCache", R"({"id":1,"source":{"kind":"name","name":"N"},"fields":[],"records":[[1]]})",
     "! invalid type: integer `1`, expected adjacently tagged enum Item"},

    // Filters.
    {"PivotFilter", R"({"kind":"label","op":"beginsWith","value":"a","value2":""})",
     R"({"kind":"label","op":"beginsWith","value":"a"})"},
    {"PivotFilter", R"({"op":"between","value":"a","value2":"c","kind":"label","data":3})",
     R"({"kind":"label","op":"between","value":"a","value2":"c"})"},
    {"PivotFilter", R"({"kind":"top","data":0,"count":2})",
     R"({"kind":"top","data":0,"bottom":false,"count":2.0,"by":"items"})"},
    {"PivotFilter", R"({"kind":"date","op":"after","value":45292})",
     R"({"kind":"date","op":"after","value":45292.0,"value2":0.0})"},
    {"PivotFilter", R"({"kind":"value","op":"notBetween","data":1,"value":500,"value2":100})",
     R"({"kind":"value","op":"notBetween","data":1,"value":500.0,"value2":100.0})"},
    {"PivotFilter", R"({"kind":"value","op":"before","data":0,"value":1})",
     "! unknown variant `before`, expected one of `equal`, `notEqual`, `greater`, "
     "`greaterOrEqual`, `less`, `lessOrEqual`, `between`, `notBetween`"},
    {"PivotFilter", R"({"kind":"top","data":-1,"count":1})",
     "! invalid value: integer `-1`, expected u32"},
    {"PivotFilter", R"({"kind":"top","data":0,"count":"5"})",
     "! invalid type: string \"5\", expected f64"},
    {"PivotFilter", R"({"kind":"Label","op":"equal","value":""})",
     "! unknown variant `Label`, expected one of `label`, `date`, `value`, `top`"},
    {"PivotFilter", R"({"kind":"top","kind":"top","data":0,"count":1})",
     "! duplicate field `kind`"},

    // Axis fields, their sort orders and subtotals.
    {"AxisField", R"({"field":2})",
     R"({"field":2,"sort":{"kind":"ascending"},"subtotals":{"kind":"automatic"},"layout":"compact"})"},
    {"AxisField", R"({})", "! missing field `field`"},
    {"AxisField", R"([])", "! invalid length 0, expected struct AxisField with 10 elements"},
    {"AxisField",
     R"({"field":0,"hiddenItems":[5,1,5],"collapsedItems":[],"showAllItems":false,)"
     R"("subtotalBottom":false,"insertBlankRow":false,"filter":null})",
     R"({"field":0,"sort":{"kind":"ascending"},"subtotals":{"kind":"automatic"},"hiddenItems":[1,5],"layout":"compact"})"},
    {"AxisField",
     R"({"field":1,"sort":{"kind":"manual","order":[2,0,2]},"subtotals":{"kind":"custom",)"
     R"("functions":["max","distinctCount"]},"showAllItems":true,"collapsedItems":[3],)"
     R"("hiddenItems":[0],"layout":"tabular","subtotalBottom":true,)"
     R"("filter":{"kind":"label","op":"contains","value":"x"},"insertBlankRow":true})",
     ""},
    {"AxisField", R"({"field":0,"sort":null})",
     "! invalid type: null, expected internally tagged enum SortOrder"},
    {"AxisField", R"({"field":0,"layout":"Compact"})",
     "! unknown variant `Compact`, expected one of `compact`, `outline`, `tabular`"},
    {"AxisField", R"({"field":0,"filter":null,"filter":null})", "! duplicate field `filter`"},
    {"AxisField", R"({"field":0,"sort":{"kind":"byValue","data":0}})",
     R"({"field":0,"sort":{"kind":"byValue","data":0,"descending":false},"subtotals":{"kind":"automatic"},"layout":"compact"})"},
    {"AxisField", R"({"field":0,"sort":{"kind":"byValue","data":0,"descending":null}})",
     "! invalid type: null, expected a boolean"},
    {"AxisField", R"({"field":0,"sort":{"kind":"manual"}})", "! missing field `order`"},
    {"AxisField", R"({"field":0,"sort":{"order":[1],"kind":"ascending"}})",
     R"({"field":0,"sort":{"kind":"ascending"},"subtotals":{"kind":"automatic"},"layout":"compact"})"},
    {"AxisField", R"({"field":0,"sort":{"kind":2,"order":[]}})",
     R"({"field":0,"sort":{"kind":"manual","order":[]},"subtotals":{"kind":"automatic"},"layout":"compact"})",
     Road::buffered},
    {"AxisField", R"({"field":0,"sort":{"kind":2,"order":[]}})",
     "! invalid type: integer `2`, expected variant identifier", Road::text},
    {"AxisField", R"({"field":0,"sort":{"kind":4}})",
     "! invalid value: integer `4`, expected variant index 0 <= i < 4", Road::buffered},
    {"AxisField", R"([0,["byValue",3,true]])",
     R"({"field":0,"sort":{"kind":"byValue","data":3,"descending":true},"subtotals":{"kind":"automatic"},"layout":"compact"})"},
    {"AxisField", R"([0,["manual"]])",
     "! invalid length 0, expected struct variant SortOrder::Manual with 1 element"},
    {"AxisField", R"({"field":0,"subtotals":{"kind":"custom","functions":[]}})",
     R"({"field":0,"sort":{"kind":"ascending"},"subtotals":{"kind":"custom","functions":[]},"layout":"compact"})"},

    // Data fields and show-as modes.
    {"DataField", R"({"field":2})", R"({"field":2,"func":"sum","showAs":{"kind":"normal"}})"},
    {"DataField", R"({"name":"x"})", "! missing field `field`"},
    {"DataField", R"({"field":0,"numberFormat":null})",
     R"({"field":0,"func":"sum","showAs":{"kind":"normal"}})"},
    {"DataField", R"({"field":0,"numberFormat":""})",
     R"({"field":0,"func":"sum","showAs":{"kind":"normal"},"numberFormat":""})"},
    {"DataField", R"({"field":0,"name":null})", "! invalid type: null, expected a string"},
    {"DataField", R"({"field":0,"func":"Sum"})",
     "! unknown variant `Sum`, expected one of `sum`, `count`, `average`, `max`, `min`, "
     "`product`, `countNums`, `stdDev`, `stdDevP`, `var`, `varP`, `distinctCount`"},
    {"DataField", R"({"field":0,"func":{"distinctCount":null}})",
     R"({"field":0,"func":"distinctCount","showAs":{"kind":"normal"}})"},
    {"DataField", R"([3,"Total","max"])",
     R"({"field":3,"name":"Total","func":"max","showAs":{"kind":"normal"}})"},
    {"DataField", R"({"field":0,"showAs":{"kind":"rank"}})", "! missing field `baseField`"},
    {"DataField", R"({"field":0,"showAs":{"kind":"rank","baseField":1,"extra":true}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"rank","baseField":1}})"},
    {"DataField",
     R"({"field":0,"showAs":{"kind":"differenceFrom","baseField":0,"baseItem":{"kind":"previous"}}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"differenceFrom","baseField":0,"baseItem":{"kind":"previous"}}})"},
    {"DataField", R"({"field":0,"showAs":{"kind":"differenceFrom","baseField":0}})",
     "! missing field `baseItem`"},
    {"DataField", R"({"field":0,"showAs":{"kind":"normal","baseField":4}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"normal"}})"},
    {"DataField",
     R"({"field":0,"showAs":{"kind":"percentOf","baseField":1,"baseItem":{"kind":"item"}}})",
     "! missing field `item`"},
    // The base item's tag may be a number on both roads; the mode's only when buffered.
    {"DataField",
     R"({"field":0,"showAs":{"kind":"percentOf","baseField":1,"baseItem":{"kind":0,"item":7}}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"percentOf","baseField":1,"baseItem":{"kind":"item","item":7}}})"},
    {"DataField", R"({"field":0,"showAs":[7,1]})",
     R"({"field":0,"func":"sum","showAs":{"kind":"rank","baseField":1}})", Road::buffered},
    {"DataField", R"({"field":0,"showAs":[7,1]})",
     "! invalid type: integer `7`, expected variant identifier", Road::text},

    // Page fields and their selections.
    {"PageField", R"({"field":2})", R"({"field":2,"selected":{"kind":"all"}})"},
    {"PageField", R"({"field":2,"selected":null})",
     "! invalid type: null, expected internally tagged enum PageSelection"},
    {"PageField", R"({"selected":{"kind":"all"}})", "! missing field `field`"},
    {"PageField", R"({"selected":{"items":[5,3,5],"kind":"items"},"field":0})",
     R"({"field":0,"selected":{"kind":"items","items":[3,5]}})"},
    {"PageField", R"({"field":0,"selected":{"kind":"items","items":[]}})", ""},
    {"PageField", R"({"field":0,"selected":{"kind":"items"}})", "! missing field `items`"},
    {"PageField", R"({"field":0,"selected":{"kind":"items","items":[1.0]}})",
     "! invalid type: floating point `1.0`, expected u32"},
    {"PageField", R"({"field":0,"selected":{"kind":"all","items":[1]}})",
     R"({"field":0,"selected":{"kind":"all"}})"},
    {"PageField", R"({"field":0,"selected":{"kind":"none"}})",
     "! unknown variant `none`, expected `all` or `items`"},
    {"PageField", R"({"field":0,"selected":{"kind":1,"items":[0]}})",
     R"({"field":0,"selected":{"kind":"items","items":[0]}})", Road::buffered},
    {"PageField", R"([4,["items",[2,0]]])",
     R"({"field":4,"selected":{"kind":"items","items":[0,2]}})"},
    {"PageField", R"([4,["all",1]])", "! invalid length 2, expected fewer elements in array"},
    {"PageField", R"({"field":1,"field":1})", "! duplicate field `field`"},

    // Options.
    {"PivotOptions", R"({})",
     R"({"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1})"},
    {"PivotOptions",
     R"({"grandTotalRows":true,"banded":false,"emptyAs":"","errorAs":null,"valuesPosition":null})",
     R"({"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1})"},
    {"PivotOptions",
     R"({"grandTotalRows":false,"grandTotalCols":false,"rowHeadersBold":false,"colHeadersBold":false,)"
     R"("banded":true,"bandedCols":true,"style":"anything","valuesIn":"rows","valuesPosition":0,)"
     R"("emptyAs":"-","errorAs":"","repeatLabels":true,"showFieldHeaders":false,"compactRowsIndent":255})",
     ""},
    {"PivotOptions", R"({"compactRowsIndent":256})", "! invalid value: integer `256`, expected u8"},
    {"PivotOptions", R"({"valuesPosition":-1})", "! invalid value: integer `-1`, expected u32"},
    {"PivotOptions", R"({"valuesIn":"Rows"})",
     "! unknown variant `Rows`, expected `rows` or `columns`"},
    {"PivotOptions", R"({"style":5})", "! invalid type: integer `5`, expected a string"},
    {"PivotOptions", R"([false])",
     R"({"grandTotalRows":false,"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1})"},
    // The imported captions are read by their keys alone: the array form has fourteen positions.
    {"PivotOptions", R"({"dataCaption":"Values","compactRowsIndent":2,"rowHeaderCaption":"Rows"})",
     R"({"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":2,)"
     R"("rowHeaderCaption":"Rows","dataCaption":"Values"})"},
    {"PivotOptions", R"({"dataCaption":"A","dataCaption":"A"})", "! duplicate field `dataCaption`"},
    {"PivotOptions", R"({"rowHeaderCaption":null})", "! invalid type: null, expected a string"},
    {"PivotOptions",
     R"([true,true,true,true,false,false,"S","rows",null,"","",false,true,1,"Rows"])",
     "! invalid length 15, expected fewer elements in array", Road::buffered},
    {"PivotOptions",
     R"([true,true,true,true,false,false,"S","rows",null,"","",false,true,1,"Rows"])",
     "! trailing characters", Road::text},

    // Tables.
    {"PivotTable", R"({"id":1,"name":"P","cacheId":2,"location":[2,0,9,3]})",
     R"({"id":1,"name":"P","cacheId":2,"location":{"r0":2,"c0":0,"r1":9,"c1":3},"rows":[],"cols":[],)"
     R"("filters":[],"values":[],"options":{"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1}})"},
    {"PivotTable", R"({"name":"P","location":{"r0":0,"c0":0,"r1":0,"c1":0}})",
     "! missing field `id`"},
    {"PivotTable", R"({"id":1,"name":"P","cacheId":2,"location":{"r0":0,"c0":0,"r1":0}})",
     "! missing field `c1`"},
    {"PivotTable", R"({"id":1,"name":"P","cacheId":2,"location":[0,0,0,0],"raw":null,"rows":null})",
     "! invalid type: null, expected a sequence"},
    {"DataField", R"({"field":0,"func":{"max":{}}})",
     R"({"field":0,"func":"max","showAs":{"kind":"normal"}})", Road::buffered},
    {"DataField", R"({"field":0,"func":{"max":{}}})", "! invalid type: map, expected unit variant",
     Road::text},
    {"AxisField", R"({"field":0,"layout":{"outline":null}})",
     R"({"field":0,"sort":{"kind":"ascending"},"subtotals":{"kind":"automatic"},"layout":"outline"})"},
    {"DataField", R"({"field":0,"showAs":{"kind":14}})",
     "! invalid type: integer `14`, expected variant identifier", Road::text},
    {"DataField", R"({"field":0,"showAs":{"kind":14}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"index"}})", Road::buffered},
    {"DataField", R"({"field":0,"showAs":{"kind":15}})",
     "! invalid value: integer `15`, expected variant index 0 <= i < 15", Road::buffered},
    // A base item's tag may be its number on both roads.
    {"DataField",
     R"({"field":0,"showAs":{"kind":"percentOf","baseField":1,"baseItem":{"kind":0,"item":7}}})",
     R"({"field":0,"func":"sum","showAs":{"kind":"percentOf","baseField":1,)"
     R"("baseItem":{"kind":"item","item":7}}})"},
    {"PivotTable", R"({"id":1,"cacheId":2})", "! missing field `name`"},
    {"PivotTable",
     R"({"id":4294967295,"name":"P","cacheId":0,"location":[0,0,0,0],"fieldFilters":[],)"
     R"("extra":{"deep":[null]},"raw":null})",
     R"({"id":4294967295,"name":"P","cacheId":0,"location":{"r0":0,"c0":0,"r1":0,"c1":0},)"
     R"("rows":[],"cols":[],"filters":[],"values":[],)"
     R"("options":{"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1}})"},
    {"PivotTable", R"({"id":4294967296,"name":"P","cacheId":0,"location":[0,0,0,0]})",
     "! invalid value: integer `4294967296`, expected u32"},
    {"PivotTable", R"({"id":1.0,"name":"P","cacheId":0,"location":[0,0,0,0]})",
     "! invalid type: floating point `1.0`, expected u32"},
    {"PivotTable", R"({"id":1,"name":"P","cacheId":0,"location":[0,0,0,0],"options":null})",
     "! invalid type: null, expected struct PivotOptions"},
    {"PivotTable", R"({"id":1,"name":"P","cacheId":0,"location":[0,0,0,0],"rows":[],"rows":[]})",
     "! duplicate field `rows`"},
    {"PivotTable", R"([1,"P",0])", "! invalid length 3, expected struct PivotTable with 11 elements"},

    // Command records, read from buffered payloads only.
    {"PivotFields", R"({})", R"({"rows":[],"cols":[],"values":[],"filters":[]})"},
    {"PivotFields", R"([])", R"({"rows":[],"cols":[],"values":[],"filters":[]})"},
    {"PivotFields", R"([[],[],[{"field":2}]])",
     R"({"rows":[],"cols":[],"values":[{"field":2,"func":"sum","showAs":{"kind":"normal"}}],"filters":[]})"},
    {"PivotFields", R"([[],[],[],[],[]])", "! invalid length 5, expected fewer elements in array"},
    {"PivotFields", R"(null)", "! invalid type: null, expected struct PivotFields"},
    {"PivotPatch", R"({"name":null,"rows":null})", R"({})"},
    {"PivotPatch", R"({"rows":[],"layout":"outline","options":{}})",
     R"({"rows":[],"options":{"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1},"layout":"outline"})"},
    {"PivotPatch", R"({"name":"A","name":"B"})", "! duplicate field `name`"},
    {"PivotPatch", R"({"Name":"A"})", R"({})"},
    {"PivotPatch", R"({"name":5})", "! invalid type: integer `5`, expected a string"},
    {"PivotPatch", R"([null,null,null,null,null,null,"compact"])", R"({"layout":"compact"})"},
    {"PivotPatch", R"([null,null,null,null,null,null,null,null])",
     "! invalid length 8, expected fewer elements in array"},
    {"PivotSourceSpec", R"({"c1":3,"kind":"range","sheet":0,"r0":0,"c0":0,"r1":9,"label":"x"})",
     R"({"kind":"range","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3})"},
    {"PivotSourceSpec", R"({"kind":"range","sheet":0,"r0":0,"c0":0,"r1":9})",
     "! missing field `c1`"},
    {"PivotSourceSpec", R"({"kind":"range","sheet":0,"r0":"0","c0":0,"r1":9,"c1":1})",
     "! invalid type: string \"0\", expected u32"},
    {"PivotSourceSpec", R"({"kind":"table","name":"T"})",
     "! unknown variant `table`, expected `range` or `name`"},
    {"PivotSourceSpec", R"({"kind":"name"})", "! missing field `name`"},
    {"PivotSourceSpec", R"({"kind":"name","name":""})", ""},
    {"PivotSourceSpec", R"({"kind":"name","kind":"name","name":""})", "! duplicate field `kind`"},
    {"PivotTarget", R"({"kind":"cell","sheet":2,"row":0,"col":0})", ""},
    {"PivotTarget", R"({"kind":"newSheet","sheet":5})", R"({"kind":"newSheet"})"},
    {"PivotTarget", R"("newSheet")",
     "! invalid type: string \"newSheet\", expected internally tagged enum PivotTarget"},
    {"PivotTarget", R"({"kind":"NewSheet"})",
     "! unknown variant `NewSheet`, expected `cell` or `newSheet`"},
    {"PivotTarget", R"({"kind":"cell","sheet":0,"row":3})", "! missing field `col`"},
    {"PivotTarget", R"({"kind":"cell","row":3})", "! missing field `sheet`"},
    {"PivotTarget", R"({"kind":"cell","sheet":0,"row":3,"row":3,"col":1})",
     "! duplicate field `row`"},
    {"PivotTarget", R"({"kind":1})", R"({"kind":"newSheet"})"},
    {"PivotTarget", R"({"kind":2})",
     "! invalid value: integer `2`, expected variant index 0 <= i < 2"},
    {"PivotTarget", R"(["cell",0,4,1])", R"({"kind":"cell","sheet":0,"row":4,"col":1})"},
    {"PivotTarget", R"(["cell",0,4])",
     "! invalid length 2, expected struct variant PivotTarget::Cell with 3 elements"},
    {"PivotTarget", R"(["newSheet",0])", "! invalid length 2, expected fewer elements in array"},
    {"GroupSpec", R"({"kind":"date","by":[]})", R"({"kind":"date","by":[]})"},
    {"GroupSpec", R"({"kind":"date","by":["days"],"start":45292,"days":7})",
     R"({"kind":"date","by":["days"],"start":45292.0,"days":7})"},
    {"GroupSpec", R"({"kind":"number","start":null,"end":null,"interval":5})",
     R"({"kind":"number","interval":5.0})"},
    {"GroupSpec", R"({"kind":"number","start":0,"end":100})", "! missing field `interval`"},
    {"GroupSpec", R"({"kind":"number","start":0,"start":null,"interval":1})",
     "! duplicate field `start`"},
    {"GroupSpec", R"({"kind":"items","items":[1.0]})",
     "! invalid type: floating point `1.0`, expected u32"},
    {"GroupSpec", R"({"kind":"date","by":["Months"]})",
     "! unknown variant `Months`, expected one of `seconds`, `minutes`, `hours`, `days`, "
     "`months`, `quarters`, `years`"},
    {"GroupSpec", R"({"items":[0,3,4],"kind":"items"})", R"({"kind":"items","items":[0,3,4]})"},
};

// Walks the table and runs each row on the roads it allows. Comparison failures are recorded
// without stopping, so one run reports the mismatches of many rows; only an unknown record name
// ends the test early.
TEST(PivotJson, RecordsWriteBackAndRefuseWithTheReadersMessages) {
  for (const Case& c : kCases) {
    // Adds the record and its input to failures reported inside this iteration, since the line
    // number alone would be the same for every row. The views are turned into strings first so
    // that they can be joined with `+`.
    SCOPED_TRACE(std::string(c.record) + " " + std::string(c.input));
    const auto found = records().find(c.record);
    // Has to stop the test, not just record a failure, because `found->second` is used below and
    // would dereference the end iterator.
    ASSERT_NE(found, records().end());
    // The empty string is the shorthand for an input that comes back unchanged. It can't be
    // mistaken for a real result, as no record is written as empty text.
    const std::string expected =
        c.expected.empty() ? std::string(c.input) : std::string(c.expected);
    for (bool text_road : {false, true}) {
      // Drops the one pass that a single-road row excludes. A row marked text is skipped while
      // text_road is false, a row marked buffered is skipped while it is true, and a row marked
      // both matches neither half and runs twice.
      if ((c.road == Road::text && !text_road) || (c.road == Road::buffered && text_road)) {
        continue;
      }
      // Compares whole strings, so a change in member order, a newly written default or a reworded
      // message fails here even if the record's meaning is the same.
      EXPECT_EQ(found->second(c.input, text_road), expected)
          << (text_road ? "on the text road" : "buffered");
      // What was written reads back as itself.
      if (!expected.starts_with("!")) {
        // Uses the written form as input on the same road, which proves that it is stable: a
        // second pass must change nothing. For the buffered row `[1,1.5]`, the first pass gives
        // `{"t":"number","v":1.5}` and this one must give the same text again. Faults are left out
        // because their expected string is a message, not JSON. For a row with an empty
        // `expected`, this repeats the check above.
        EXPECT_EQ(found->second(expected, text_road), expected);
      }
    }
  }
}

// Makes a table with just enough filled in for a location check. The id goes into the name, and
// the other members keep their defaults. The cache id refers to no cache here, which doesn't
// matter because check_pivot_location is given the table alone.
PivotTable sample_table(std::uint32_t id, CellRect location) {
  PivotTable table;
  table.id = id;
  table.name = "PivotTable" + std::to_string(id);
  table.cache_id = 1;
  // Stored as given, without any check, so that a test can pass in a rectangle that is inverted or
  // off the grid.
  table.location = location;
  return table;
}

TEST(PivotJson, ALocationOffTheGridOrInvertedIsRefused) {
  // The corners are zero-based and inclusive, so this is the largest range the sheet allows:
  // 1048576 rows by 16384 columns. It guards the upper limit from being set one too low.
  EXPECT_TRUE(check_pivot_location(sample_table(1, {0, 0, 1048575, 16383})));
  // Each rectangle, given as r0, c0, r1, c1, breaks one rule: the last row 1 lies before the first
  // row 5, the last column 2 lies before the first column 3, row 1048576 is one past the end, and
  // column 16384 is one past the end. With a single fault apiece, a check that is dropped can't
  // hide behind another.
  const CellRect refused[] = {{5, 0, 1, 0}, {0, 3, 0, 2}, {0, 0, 1048576, 0}, {0, 0, 0, 16384}};
  for (const CellRect& location : refused) {
    auto checked = check_pivot_location(sample_table(1, location));
    // Stops the test if the location is accepted, because a result without an error has none to
    // read on the next line.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), ModelErrorKind::InvalidPivot);
  }
  // The message counts rows and columns from one, so the zero-based row 4294967295 is shown as
  // 4294967296. That number doesn't fit in 32 bits; adding one in a 32-bit type would wrap and
  // print R0, so this case holds the message to wider arithmetic.
  EXPECT_EQ(check_pivot_location(sample_table(1, {0, 0, 4294967295u, 0})).error().message(),
            "invalid pivot table: the location R1C1:R4294967296C1 is not a range of the sheet");
}

// Two caches and three tables (one raw, one with groups and calculated items) on two sheets.
constexpr std::string_view kPivotSnapshot =
    R"({"sheets":[{"name":"Data","cells":[{"row":0,"col":0,"input":"Region"}],"cols":[],"rows":[],)"
    R"("format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},"pivots":[)"
    R"({"id":1,"name":"PivotTable1","cacheId":1,"location":{"r0":2,"c0":4,"r1":6,"c1":5},)"
    R"("rows":[{"field":0,"sort":{"kind":"manual","order":[1,0]},"subtotals":{"kind":"automatic"},)"
    R"("hiddenItems":[1],"layout":"outline","filter":{"kind":"top","data":0,"bottom":true,"count":3.0,"by":"percent"}}],)"
    R"("cols":[{"field":2,"sort":{"kind":"ascending"},"subtotals":{"kind":"none"},"layout":"compact"}],)"
    R"("filters":[{"field":1,"selected":{"kind":"items","items":[0]}}],)"
    R"("values":[{"field":1,"name":"Total","func":"average","showAs":{"kind":"percentOf","baseField":0,)"
    R"("baseItem":{"kind":"next"}},"numberFormat":"0.0%"}],"fieldFilters":[{"field":3,"selected":{"kind":"all"}}],)"
    R"("options":{"banded":true,"style":"PivotStyleMedium2","valuesIn":"rows","compactRowsIndent":2}}]},)"
    R"({"name":"Report","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},)"
    R"("pivots":[{"id":2,"name":"PivotTable2","cacheId":1,"location":{"r0":0,"c0":0,"r1":0,"c1":0},)"
    R"("rows":[],"cols":[],"filters":[],"values":[],"options":{"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1}},)"
    R"({"id":3,"name":"Imported","cacheId":2,"location":{"r0":10,"c0":0,"r1":12,"c1":1},)"
    R"("rows":[],"cols":[],"filters":[],"values":[],"options":{"style":"PivotStyleLight16","valuesIn":"columns","compactRowsIndent":1},)"
    R"("raw":{"reason":"no worksheet source","xml":"<pivotTableDefinition name=\"Imported\"/>"}}]}],)"
    R"("styles":[{}],"pivotCaches":[)"
    R"({"id":1,"source":{"kind":"range","sheet":"Data","r0":0,"c0":0,"r1":3,"c1":2},)"
    R"("fields":[{"name":"Region","sharedItems":[{"t":"text","v":"North"},{"t":"text","v":"South"}],"kind":"text"},)"
    R"({"name":"Date","sharedItems":[{"t":"number","v":45292.0}],"kind":"date","numberFormat":"d/m/yyyy"},)"
    R"({"name":"Month","sharedItems":[{"t":"text","v":"Jan"}],"kind":"text",)"
    R"("group":{"base":1,"kind":"date","by":"months","start":45292.0,"end":45657.0,"interval":1,"autoStart":true}},)"
    R"({"name":"Twice","sharedItems":[],"kind":"number","formula":"Date*2"}],)"
    R"("records":[[{"t":"text","v":"North"},{"t":"number","v":45292.0}],[{"t":"text","v":"South"},{"t":"blank"}],)"
    R"([{"t":"error","v":"#N/A"},{"t":"bool","v":true}]],)"
    R"("calculatedItems":[{"field":0,"item":1,"formula":"North*2"}]},)"
    R"({"id":2,"source":{"kind":"table","name":"Sales"},"fields":[],"records":[],"refreshOnLoad":true,)"
    R"("raw":{"reason":"no worksheet source","xml":"<pivotCacheDefinition/>","records":"<pivotCacheRecords/>"}}]})";

// Takes the sample snapshot through three journeys: text to records and back, the buffered road,
// and a workbook and back. `first` is the reference for all of them and is not changed along the
// way.
TEST(PivotJson, ASnapshotWithCachesAndTablesSurvivesWriteAndReadByteForByte) {
  auto first = workbook_snapshot_from_json(kPivotSnapshot);
  ASSERT_TRUE(first) << first.error().message();
  // The counts show that the pivot parts were really read. Without them, a reader that dropped the
  // caches or tables would still pass the comparisons below, since both sides would lack the same
  // things.
  ASSERT_EQ(first->pivot_caches.size(), 2u);
  ASSERT_EQ(first->sheets[1].pivots.size(), 2u);
  EXPECT_EQ(first->pivot_caches[0].records.size(), 3u);
  // The byte comparison is between this text and a second writing, not with kPivotSnapshot. The
  // sample may therefore be laid out differently from what the writer produces.
  const std::string text = workbook_snapshot_to_json(*first);
  auto again = workbook_snapshot_from_json(text);
  ASSERT_TRUE(again) << again.error().message();
  // Equal records catch a member that is read but not written. Equal text on the next line adds
  // what record equality can't show, such as an unstable order of members.
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(workbook_snapshot_to_json(*again), text);
  // The buffered road reads the same snapshot into the same records.
  auto buffered = json::read_text(kPivotSnapshot, [](const Value& value) {
    // The path is given once at the top and has to reach the nested pivot readers. The sample uses
    // names for its tags, so both roads must agree on it.
    return read_workbook_snapshot(value, ReadPath::buffered());
  });
  ASSERT_TRUE(buffered) << buffered.error().text();
  EXPECT_EQ(*buffered, *first);

  // Loaded into a workbook and taken back, the caches and tables are kept.
  auto loaded = workbook_from_snapshot(std::move(*again));
  // `again` was moved from to build this workbook, so the comparisons from here on use `first`.
  ASSERT_TRUE(loaded) << loaded.error().message();
  // Taken from the workbook after loading, so it shows what the model holds and not merely what
  // was parsed.
  const WorkbookSnapshot back = workbook_to_snapshot(*loaded->workbook);
  EXPECT_EQ(back.pivot_caches, first->pivot_caches);
  // A loaded table is laid out again: its location becomes the area its output covers.
  for (std::size_t sheet = 0; sheet < 2; ++sheet) {
    // The position of a sheet in the snapshot is used as its SheetId, so this relies on the load
    // numbering the two sheets 0 and 1 in order.
    const SheetModel& model = loaded->workbook->sheet_model(static_cast<SheetId>(sheet));
    // A copy, because the locations are adjusted below and `first` must stay as it was read.
    std::vector<PivotTable> expected = first->sheets[sheet].pivots;
    for (PivotTable& table : expected) {
      // Only the location is replaced, so a change to any other compared member still fails the
      // test. A table with no entry in pivot_outputs is expected to keep the location from the
      // snapshot.
      if (auto output = model.pivot_outputs.find(table.id); output != model.pivot_outputs.end())
        table.location = output->second.area;
    }
    EXPECT_EQ(back.sheets[sheet].pivots, expected) << sheet;
  }
}

// Separates two stages of refusal. Malformed JSON records fail while reading, with
// InvalidSnapshot; well-formed tables in impossible places are read without complaint and fail on
// loading, with InvalidPivot.
TEST(PivotJson, ASnapshotWithABadPivotFailsWhole) {
  const std::string good(kPivotSnapshot);
  // Returns a copy of the good snapshot with one fragment swapped. Only the first occurrence is
  // replaced, so `from` should be long enough to name one place. If it is not found, `replace`
  // gets npos as its position and throws std::out_of_range, so a fragment that no longer matches
  // the sample fails the test instead of leaving the text undamaged.
  auto with = [&](std::string_view from, std::string_view to) {
    // A fresh copy on each call keeps the faults apart; `good` itself is never edited.
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Owns its strings, since `with` returns a temporary that a view would outlive. The message is
  // the part expected inside the error, not the whole of it.
  struct Fault {
    std::string text;
    std::string message;
  };
  // The faults lie at different depths: a value in a cache record, the tag of a filter on an axis
  // field, and a member of a table. The numeric filter tag also shows that snapshots are read by
  // the text road's rules, because its message is the one that road gives for a number in place of
  // a variant name.
  const Fault faults[] = {
      {with(R"("t":"bool","v":true)", R"("t":"bool","v":1)"),
       "invalid type: integer `1`, expected a boolean"},
      {with(R"("kind":"top","data":0)", R"("kind":3,"data":0)"),
       "invalid type: integer `3`, expected variant identifier"},
      {with(R"("cacheId":2,)", ""), "missing field `cacheId`"},
  };
  for (const Fault& fault : faults) {
    auto read = workbook_snapshot_from_json(fault.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), ModelErrorKind::InvalidSnapshot);
    // Looks for the fragment within the message, as the snapshot error may put other words around
    // the reader's own. The kind is checked separately above.
    EXPECT_NE(read.error().message().find(fault.message), std::string::npos)
        << read.error().message();
  }
  // Read well, placed badly: a location off the grid and an id used twice are refused on load.
  const std::string placed[] = {with(R"("location":{"r0":0,"c0":0,"r1":0,"c1":0})",
                                     R"("location":{"r0":0,"c0":0,"r1":0,"c1":16384})"),
                                with(R"("id":3,"name":"Imported")", R"("id":1,"name":"Imported")")};
  // The first text moves a corner to column 16384, one past the last column 16383. The second
  // gives a table on the Report sheet the id 1, already used by a table on the Data sheet, so ids
  // must be unique across the workbook and not just within a sheet.
  for (const std::string& text : placed) {
    auto read = workbook_snapshot_from_json(text);
    // The read must succeed, or the test would not show that the refusal comes from the load. It
    // also has to stop here on failure, because the snapshot is moved out on the next line.
    ASSERT_TRUE(read);
    auto loaded = workbook_from_snapshot(std::move(*read));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ModelErrorKind::InvalidPivot);
  }
}

}  // namespace
}  // namespace norva::model
