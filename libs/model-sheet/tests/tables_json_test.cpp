/*
 * Holds the JSON form of a table to one behavior over two routes, straight from text and from a
 * parsed value. Accepted forms must give equal records by both routes and one canonical text,
 * which must itself read back to the same record. Refusals are pinned by exact message on the
 * buffered route, while the text route merely has to refuse. Most inputs are assembled by one
 * helper around a fixed head, so a case spells out just the part it is about.
 */
#include "norva/model_sheet/tables_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norva::model {
namespace {

// Used for the canonical side of the comparison; the writer fills out by reference, so it is
// complete before the return.
std::string written(const Table& table) {
  std::string out;
  json::Writer writer(out);
  write_table_json(writer, table);
  return out;
}

json::Result<Table> on_text(std::string_view text) {
  return json::read_text_path(text, read_table);
}

// The lambda hands read_table the buffered path explicitly, which selects the rules that hold for
// parsed values, such as a tag given by its index.
json::Result<Table> buffered(std::string_view text) {
  return json::read_text(
      text, [](const json::Value& v) { return read_table(v, json::ReadPath::buffered()); },
      {.positions = json::Positions::syntax});
}

// A success of any kind becomes "read", so a case that should fail shows up as a plain string
// difference.
std::string outcome(const json::Result<Table>& read) {
  return read ? "read" : read.error().text();
}

// An object body without its braces, which lets the helper and some refusals go on from it with a
// comma.
constexpr std::string_view kHead = R"("id":4,"name":"Sales","r0":0,"c0":0,"r1":9,"c1":1,"headerRow":true)";

// Places middle before "style" and tail after it. Both must begin with their own comma or be
// empty, and middle has to bring "columns", which the head lacks.
std::string table_text(std::string_view middle, std::string_view tail = "") {
  return "{" + std::string(kHead) + std::string(middle) + R"(,"style":"TableStyleLight9")" +
         std::string(tail) + "}";
}

// Texts that read on both paths, with the text they are written back as.
TEST(TablesJson, FormsReadAlikeOnBothPathsAndWriteBackCanonically) {
  // The look as the writer spells it in full. A missing look and an empty one both come back as
  // this, so banded rows are on by default and the other three flags off.
  const std::string look = R"(,"look":{"firstColumn":false,"lastColumn":false,"bandedRows":true,"bandedColumns":false})";
  // The pairs also show what is dropped: a false totalsRow, a null calculatedFormula and a null
  // autoFilter disappear, but an empty calculatedFormula string stays. Columns and totals given as
  // arrays are written as objects, so ["label","Total"] becomes {"kind":"label","text":"Total"}.
  const std::pair<std::string, std::string> forms[] = {
      {table_text(R"(,"columns":[])"), table_text(R"(,"columns":[])", look)},
      {table_text(R"(,"totalsRow":true,"columns":[{"id":1,"name":"A","calculatedFormula":""}])",
                  R"(,"look":{},"autoFilter":null)"),
       table_text(R"(,"totalsRow":true,"columns":[{"id":1,"name":"A","calculatedFormula":""}])",
                  look)},
      {table_text(R"(,"totalsRow":false,"columns":[{"id":1,"name":"A","calculatedFormula":null,)"
                  R"("totals":{"function":"sum","kind":"function"}},)"
                  R"({"id":2,"name":"B","totals":["label","Total"]},[3,"C",null,)"
                  R"({"kind":"custom","formula":"2*[A]"}]])",
                  R"(,"look":{"bandedRows":false},"autoFilter":{"r0":0,"c0":0,"r1":9,"c1":1,)"
                  R"("columns":[{"filter":{"criteria":[{"op":"gt","value":"5"}],"kind":"custom"},)"
                  R"("col":1}]})"),
       table_text(R"(,"columns":[{"id":1,"name":"A","totals":{"kind":"function","function":"sum"}},)"
                  R"({"id":2,"name":"B","totals":{"kind":"label","text":"Total"}},)"
                  R"({"id":3,"name":"C","totals":{"kind":"custom","formula":"2*[A]"}}])",
                  R"(,"look":{"firstColumn":false,"lastColumn":false,"bandedRows":false,)"
                  R"("bandedColumns":false},"autoFilter":{"r0":0,"c0":0,"r1":9,"c1":1,)"
                  R"("columns":[{"col":1,"filter":{"kind":"custom","criteria":[{"op":"gt",)"
                  R"("value":"5"}],"and":false}}]})")},
      // A filter without criteria leaves out its empty column list.
      {table_text(R"(,"columns":[])", R"(,"autoFilter":{"r0":0,"c0":0,"r1":9,"c1":1,"columns":[]})"),
       table_text(R"(,"columns":[])", look + R"(,"autoFilter":{"r0":0,"c0":0,"r1":9,"c1":1})")},
      // Ten values, "id" through "style": the default look and no filter.
      {R"([4294967295,"T",0,0,1,0,false,true,[[1,"A"]],"S"])",
       R"({"id":4294967295,"name":"T","r0":0,"c0":0,"r1":1,"c1":0,"headerRow":false,)"
       R"("totalsRow":true,"columns":[{"id":1,"name":"A"}],"style":"S")" +
           look + "}"},
  };
  for (const auto& [input, canonical] : forms) {
    auto text_read = on_text(input);
    // A refused read has no table to write, so the test stops here instead of dereferencing it.
    ASSERT_TRUE(text_read) << input << ": " << text_read.error().text();
    EXPECT_EQ(written(*text_read), canonical) << input;
    auto buffered_read = buffered(input);
    ASSERT_TRUE(buffered_read) << input << ": " << buffered_read.error().text();
    // Compared as records, which also covers fields that the writer omits at their defaults.
    EXPECT_EQ(*buffered_read, *text_read) << input;
    auto again = on_text(canonical);
    ASSERT_TRUE(again) << canonical;
    // Reading the canonical text must lose nothing against the first input.
    EXPECT_EQ(*again, *text_read);
  }
}

TEST(TablesJson, RefusalsWithTheirMessages) {
  // Wraps one column, in whatever form, into an otherwise valid table, so that a refusal can come
  // from that column alone.
  const auto column = [](std::string_view c) { return table_text(",\"columns\":[" + std::string(c) + "]"); };
  // Carries one message, for the buffered route; input is an owned string because the helpers
  // build it.
  struct Fault {
    std::string input;
    std::string_view buffered;
  };
  // The array with nine values stops short of "style" and is refused, whereas the ten-value array
  // in the forms above is accepted. A look may be absent but not null. In the totals rows, "none"
  // is no name for a kind or for a function: a column without totals leaves the field out.
  const Fault faults[] = {
      {"{" + std::string(kHead) + R"(,"columns":[]})", "missing field `style`"},
      {"{" + std::string(kHead) + R"(,"style":"S"})", "missing field `columns`"},
      {table_text(R"(,"columns":[])", R"(,"look":null)"),
       "invalid type: null, expected struct TableLook"},
      {table_text(R"(,"columns":[],"id":4)"), "duplicate field `id`"},
      {table_text(R"(,"columns":[])", R"(,"autoFilter":{"r0":0,"c0":0,"r1":9,"c1":1,"columns":[{"col":1}]})"),
       "missing field `filter`"},
      {R"([4,"T",0,0,1,0,false,true,[]])",
       "invalid length 9, expected struct Table with 12 elements"},
      {column(R"([1])"), "invalid length 1, expected struct TableColumn with 4 elements"},
      {column(R"({"id":1.0,"name":"A"})"), "invalid type: floating point `1.0`, expected u32"},
      {column(R"({"id":-1,"name":"A"})"), "invalid value: integer `-1`, expected u32"},
      {column(R"({"id":4294967296,"name":"A"})"),
       "invalid value: integer `4294967296`, expected u32"},
      {column(R"({"id":1,"name":"A","totals":{"kind":"function"}})"), "missing field `function`"},
      {column(R"({"id":1,"name":"A","totals":{"kind":"none"}})"),
       "unknown variant `none`, expected one of `function`, `label`, `custom`"},
      {column(R"({"id":1,"name":"A","totals":{"kind":"function","function":"none"}})"),
       "unknown variant `none`, expected one of `average`, `count`, `countNums`, `max`, `min`, "
       "`stdDev`, `sum`, `var`"},
      {column(R"({"id":1,"name":"A","totals":["label"]})"),
       "invalid length 0, expected struct variant TotalsCell::Label with 1 element"},
  };
  for (const Fault& f : faults) {
    EXPECT_EQ(outcome(buffered(f.input)), f.buffered) << f.input;
    // Holds the refusal itself and leaves the wording open on this route.
    EXPECT_NE(outcome(on_text(f.input)), "read") << f.input;
  }
  // A totals tag given as its index reads only from buffered values.
  const std::string by_index = column(R"({"id":1,"name":"A","totals":{"kind":1,"text":"Total"}})");
  EXPECT_EQ(outcome(buffered(by_index)), "read");
  EXPECT_NE(outcome(on_text(by_index)), "read");
}

}  // namespace
}  // namespace norva::model
