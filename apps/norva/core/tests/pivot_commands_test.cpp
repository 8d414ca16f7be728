/*
 * The tests drive a Document with JSON requests for pivot commands and queries, then compare the
 * replies and the workbook they leave. PivotDocTest seeds one workbook for each of its tests;
 * image_of copies the state a pivot command may touch, and image_difference names the first part
 * in which two such copies differ. The usual path is image, apply, compare, undo, compare, which
 * shows both that a command worked and that it can be taken back whole. Loops over several
 * commands share one document, so a case has to put the seeded state back before the next one
 * starts. A few tests go below the JSON layer and call the stale marking or the sheet naming
 * directly.
 */
#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <string_view>

#include "norva/core/command.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/images.hpp"
#include "norva/core/pivots.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;

// Text form of a command. It serves the round trip check, and it also lets a test search captured
// pivot state for a JSON fragment.
std::string written(const NorvaCommand& command) {
  std::string out;
  json::Writer writer(out);
  write_norva_command(writer, command);
  return out;
}

// A cache on Sheet1 with two records and a table on each of two sheets.
void add_pivots(model::Workbook& wb) {
  // A fatal assertion in a helper leaves only the helper, not the test that called it. Here a
  // failure would show up again as a wrong sheet count in the caller.
  ASSERT_TRUE(wb.add_sheet("Report"));
  model::PivotCache cache;
  // The same 4 goes into new_pivot_table below, so both tables refer to this cache.
  cache.id = 4;
  // Rows 0 to 2 and columns 0 to 1: a header row over two records, and two columns for the two
  // fields.
  model::set_pivot_cache_source(cache, model::make_pivot_source_range("Sheet1", 0, 0, 2, 1));
  cache.fields = {model::new_cache_field("Region"), model::new_cache_field("Sales")};
  cache.fields[0].shared_items = {model::PivotItem::of_text("North"),
                                  model::PivotItem::of_text("South")};
  // The blank Sales value in the second record makes the round trip cover an item that holds
  // neither text nor number.
  cache.records = {{model::PivotItem::of_text("North"), model::PivotItem::of_number(3)},
                   {model::PivotItem::of_text("South"), model::PivotItem::blank()}};
  cache.calculated_items = {{0, 1, "North*2"}};
  wb.pivot_caches.push_back(cache);
  model::PivotTable table = model::new_pivot_table(1, "PivotTable1", 4, 0, 3);
  model::AxisField row;
  // Settings away from their defaults (a hidden item, an average, a page selection) make a member
  // that the writer or reader drops show up as an inequality.
  row.hidden_items = {1};
  table.rows = {row};
  model::DataField value;
  value.field = 1;
  value.func = model::AggFunc::average;
  table.values = {value};
  wb.sheet_model_mut(0).value()->pivots.push_back(table);
  // The variable is reused after its first copy went to sheet 0, so the second table keeps the
  // rows, values and cache of the first and differs in id, name and the added filter.
  table.id = 2;
  table.name = "PivotTable2";
  model::PageField page;
  page.selected = std::set<std::uint32_t>{0};
  table.filters = {page};
  wb.sheet_model_mut(1).value()->pivots.push_back(table);
}

TEST(PivotCommands, ARestoreMadeFromABeforeImageReadsBackEqual) {
  Document doc;
  add_pivots(doc.workbook());
  const commands::RestorePivots image = capture_pivots(doc.workbook());
  ASSERT_EQ(image.sheets.size(), 2u);
  const std::string text = written(NorvaCommand{image});
  auto read = json::read_text(text, read_norva_command_tagged);
  ASSERT_TRUE(read) << read.error().text();
  // Equal values catch a field lost on the way through JSON. The second write then catches a
  // member that the reader fills differently but that the comparison of values would not look at.
  EXPECT_EQ(*read, NorvaCommand{image}) << text;
  EXPECT_EQ(written(*read), text);
}

// Everything a pivot command may change: cells, styles, sheets, names, caches, tables and
// outputs. Stale marks are compared apart.
struct Image {
  // Its style table is emptied by image_of, so cells are compared by style id and not through the
  // list of styles.
  model::WorkbookSnapshot snapshot;
  // One model for each sheet, in tab order, so an index here is a tab position and not a sheet id.
  std::vector<model::SheetModel> sheets;
  std::vector<model::PivotCache> caches;
  friend bool operator==(const Image&, const Image&) = default;
};

// Takes copies, so an image stays as it was while later commands change the workbook.
Image image_of(const model::Workbook& wb) {
  Image image{model::workbook_to_snapshot(wb), {}, wb.pivot_caches};
  // The style table only grows: an undone style stays listed, and every id keeps its style.
  image.snapshot.styles.clear();
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    image.sheets.push_back(wb.sheet_model(id));
  return image;
}

// Which part differs, for the failure message.
std::string image_difference(const Image& a, const Image& b) {
  // The checks go from named parts to whole comparisons and the first difference is reported. An
  // empty result means that the images are equal, which is what callers test for.
  if (a.caches != b.caches) return "caches";
  // This has to come before the loop, which indexes both lists with the same i.
  if (a.sheets.size() != b.sheets.size()) return "sheet count";
  for (std::size_t i = 0; i < a.sheets.size(); ++i) {
    const model::SheetModel& x = a.sheets[i];
    const model::SheetModel& y = b.sheets[i];
    if (x.pivots != y.pivots) return "pivots of sheet " + std::to_string(i);
    if (x.pivot_outputs != y.pivot_outputs) return "outputs of sheet " + std::to_string(i);
    if (x.charts != y.charts) return "charts of sheet " + std::to_string(i);
    // Comes after pivots, outputs and charts so that those get a message of their own; any other
    // difference in the sheet's model ends here.
    if (!(x == y)) return "model of sheet " + std::to_string(i);
  }
  // The snapshots' sheet counts have not been compared yet, so the loop stops at the shorter list.
  // A difference in count falls through to the whole comparison at the end.
  for (std::size_t i = 0; i < a.snapshot.sheets.size() && i < b.snapshot.sheets.size(); ++i) {
    const auto& x = a.snapshot.sheets[i].cells;
    const auto& y = b.snapshot.sheets[i].cells;
    // Equal counts keep y[k] in range below.
    if (x.size() != y.size()) return "cell count of sheet " + std::to_string(i);
    // Cells are paired by position in the list, and the message takes its coordinates from the
    // first image. An input of 15 against 20 at row 2, column 1 reads as "cell 2,1 of sheet 1: 15
    // 0 / 20 0" when both have style 0.
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (!(x[k] == y[k]))
        return "cell " + std::to_string(x[k].row) + "," + std::to_string(x[k].col) + " of sheet " +
               std::to_string(i) + ": " + x[k].input + " " + std::to_string(x[k].style) + " / " +
               y[k].input + " " + std::to_string(y[k].style);
    }
  }
  // Catches what the loops do not look at, such as a different number of sheets.
  if (!(a.snapshot == b.snapshot)) return "snapshot";
  return "";
}

// Wraps a command in an apply request. The command is pasted in as it stands, without escaping, so
// it has to be a complete JSON object.
std::string apply_text(std::string_view command) {
  return std::string(R"({"type":"apply","command":)") + std::string(command) + "}";
}

// Tests the prefix only: a refusal starts with "err" instead. It relies on the reply having no
// space before its first key.
bool ok(const std::string& reply) { return reply.starts_with(R"({"ok")"); }

// Two sources on Sheet1, three tables on two sheets (two share a cache), a formula reading a
// table with GETPIVOTDATA and a chart bound to a table on a third sheet.
struct PivotDocTest : ::testing::Test {
  // A fatal failure here keeps the test body from running, so tests may take the seeded tables for
  // granted.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Report"));
    ASSERT_TRUE(wb.add_sheet("Charts"));
    // The first source is A1:C5 on Sheet1, the second E1:F3. Region's items are numbered as they
    // first appear, North 0, South 1, East 2, while the tables show them sorted as East, North,
    // South. Item numbers in the commands of these tests use the first order, row numbers of the
    // output the second.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> cells = {
        {0, 0, "Region"}, {0, 1, "Product"}, {0, 2, "Sales"},
        {1, 0, "North"},  {1, 1, "A"},       {1, 2, "10"},
        {2, 0, "South"},  {2, 1, "B"},       {2, 2, "20"},
        {3, 0, "North"},  {3, 1, "B"},       {3, 2, "5"},
        {4, 0, "East"},   {4, 1, "A"},       {4, 2, "7"},
        {0, 4, "Item"},   {0, 5, "Qty"},     {1, 4, "Pen"},
        {1, 5, "3"},      {2, 4, "Ink"},     {2, 5, "4"}};
    for (const auto& [row, col, input] : cells)
      ASSERT_TRUE(wb.set_cell_input({0, row, col}, input)) << input;
    // The tables get the ids 1, 2 and 3 in this order. The first two name the same source range
    // and so share a cache. Table 1 stands at A1 of Report, table 2 at F1 with Region as a page
    // filter, and table 3 below the data on Sheet1, with its top at row 10.
    for (std::string_view command : {
             R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":4,"c1":2},)"
             R"("target":{"kind":"cell","sheet":1,"row":0,"col":0},)"
             R"("fields":{"rows":[{"field":0}],"values":[{"field":2}]}})",
             R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":4,"c1":2},)"
             R"("target":{"kind":"cell","sheet":1,"row":0,"col":5},)"
             R"("fields":{"rows":[{"field":1}],"values":[{"field":2}],"filters":[{"field":0}]}})",
             R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":4,"r1":2,"c1":5},)"
             R"("target":{"kind":"cell","sheet":0,"row":10,"col":0},)"
             R"("fields":{"rows":[{"field":0}],"values":[{"field":1}]}})"}) {
      ASSERT_TRUE(ok(write_reply_json(doc, apply_text(command)))) << command;
    }
    // Entered once the tables exist, so that Report!A1 already belongs to one. It makes the third
    // sheet depend on table 1 by a formula as well as by the chart.
    ASSERT_TRUE(wb.set_cell_input({2, 0, 0}, R"(=GETPIVOTDATA("Sum of Sales",Report!A1,"Region","North"))"));
    model::ChartObject chart;
    chart.id = 1;
    // The id of the table the chart draws from, not a position in a list.
    chart.pivot = 1;
    wb.sheet_model_mut(2).value()->charts.push_back(chart);
    // The chart was put into the model by hand, so it is brought in step with its table here. An
    // image taken before the first command then already holds the refreshed chart.
    model::refresh_pivot_charts(wb);
  }
  Document doc;
};

TEST_F(PivotDocTest, TheSeededTablesRenderAndShareACache) {
  const model::Workbook& wb = doc.workbook();
  // Three tables but two caches, since tables 1 and 2 were made from the same range.
  ASSERT_EQ(wb.pivot_caches.size(), 2u);
  EXPECT_EQ(wb.sheet_model(1).pivots.size(), 2u);
  EXPECT_EQ(wb.sheet_model(1).pivots[1].cache_id, wb.sheet_model(1).pivots[0].cache_id);
  // Row label header, East, North, South, Grand Total.
  EXPECT_EQ(wb.cell_input_text({1, 2, 0}), "North");
  // North has two records, 10 + 5 = 15.
  EXPECT_EQ(wb.cell_input_text({1, 2, 1}), "15");
  // The grand total over the four records is 10 + 20 + 5 + 7 = 42.
  EXPECT_EQ(wb.cell_input_text({1, 4, 1}), "42");
  EXPECT_EQ(wb.cell_input_text({2, 0, 0}), R"(=GETPIVOTDATA("Sum of Sales",Report!A1,"Region","North"))");
}

// The sheet ids that a reply's records name and that the workbook no longer has.
std::string gone_sheets_named(const model::Workbook& wb, const std::string& reply) {
  // The opening quote is part of the pattern, so keys that merely end in the word, such as
  // "activateSheet", do not match. The expression is static so that it is compiled once.
  static const std::regex named(R"re("sheet":(\d+))re");
  std::string gone;
  for (std::sregex_iterator at(reply.begin(), reply.end(), named), end; at != end; ++at) {
    // Each match that is no longer live adds its id and a space, so a sheet named twice is listed
    // twice. An empty result means that the reply names live sheets only.
    if (!wb.is_live(static_cast<SheetId>(std::stoul((*at)[1])))) gone += (*at)[1].str() + " ";
  }
  return gone;
}

// Every pivot command, applied, undone and redone: undo gives the seeded workbook back and redo
// the applied one; each answers a patch that lists the chart's sheet, and an undo that removes
// the sheet the command added sends no records of it.
TEST_F(PivotDocTest, ApplyUndoRedoOfEveryCommand) {
  // The cases run one after another on the same document. Each ends with an undo, and the next
  // relies on that to find the seeded tables and ids.
  struct Case {
    std::string_view name;
    std::string_view command;
    bool changes = true;  // a refresh of fresh caches finds nothing to change
  };
  // The first case names just the cell A2 as its source and still uses fields 1 and 2, so a single
  // cell stands for the block of data around it. The refreshes change nothing but must still
  // answer a patch and take their place in the undo history. The restore with empty lists must
  // count as a change, not as a command with nothing to do.
  const Case cases[] = {
      {"create on a new sheet",
       R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":1,"c0":0,"r1":1,"c1":0},)"
       R"("target":{"kind":"newSheet"},"fields":{"cols":[{"field":1}],"values":[{"field":2,"func":"count"}]}})"},
      {"update", R"({"type":"updatePivot","id":1,"patch":{"name":"Sales","rows":[{"field":1}],"layout":"tabular"}})"},
      {"refresh one", R"({"type":"refreshPivot","id":3})", false},
      {"refresh all", R"({"type":"refreshPivot"})", false},
      {"delete", R"({"type":"deletePivot","id":2})"},
      {"move on the sheet", R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":1,"row":1,"col":0}})"},
      {"move to a new sheet", R"({"type":"movePivot","id":3,"target":{"kind":"newSheet"}})"},
      {"collapse", R"({"type":"expandCollapse","id":1,"field":0,"collapsed":true})"},
      {"page filter", R"({"type":"setPageFilter","id":2,"field":0,"selected":[1]})"},
      {"change source", R"({"type":"changePivotSource","id":3,"source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":2}})"},
      {"group by numbers", R"({"type":"groupPivotField","id":3,"field":1,"group":{"kind":"number","interval":2}})"},
      {"group items", R"({"type":"groupPivotField","id":1,"field":0,"group":{"kind":"items","items":[0,2]}})"},
      {"calculated field", R"({"type":"setCalculatedField","id":1,"name":"Double","formula":"=Sales*2"})"},
      {"calculated item", R"({"type":"setCalculatedItem","id":1,"field":0,"name":"Both","formula":"North+South"})"},
      {"details", R"({"type":"showPivotDetails","id":1,"row":2,"col":1})"},
      {"filter pages", R"({"type":"showReportFilterPages","id":2,"field":0})"},
      {"restore", R"({"type":"restorePivots","caches":[],"sheets":[]})"},
  };
  for (const auto& [name, command, changes] : cases) {
    const Image before = image_of(doc.workbook());
    const std::string reply = write_reply_json(doc, apply_text(command));
    ASSERT_TRUE(ok(reply)) << name << ": " << reply;
    // Sheet 2 holds the chart. It is expected for every case, including commands on table 3, to
    // which the chart is not bound, and refreshes that change nothing.
    EXPECT_NE(reply.find(R"("chartSheets":[2])"), std::string::npos) << name << ": " << reply;
    const Image applied = image_of(doc.workbook());
    if (changes) {
      // Without this check a command that did nothing would pass the undo comparison below.
      EXPECT_NE(image_difference(applied, before), "") << name;
    }
    const std::string undone = write_reply_json(doc, R"({"type":"undo"})");
    ASSERT_TRUE(ok(undone)) << name;
    // Undoing a command that added a sheet takes the sheet away, so a record for it would address
    // a sheet the receiver should have dropped.
    EXPECT_EQ(gone_sheets_named(doc.workbook(), undone), "") << name << ": " << undone;
    EXPECT_EQ(image_difference(image_of(doc.workbook()), before), "") << name;
    ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"redo"})"))) << name;
    EXPECT_EQ(image_difference(image_of(doc.workbook()), applied), "") << name;
    // The second undo shows that redo left a step that can be undone again, and it returns the
    // document to the seeded state for the next case.
    ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})"))) << name;
    EXPECT_EQ(image_difference(image_of(doc.workbook()), before), "") << name;
  }
}

// A rewrite of the output over cells that came to hold formulas (a file may bring them) is undone
// with each formula back as it was typed, its references read from its own cell.
TEST_F(PivotDocTest, UndoOfARewriteGivesFormulasInTheOutputBack) {
  model::Workbook& wb = doc.workbook();
  // Both cells lie in table 1's output, B3 and A4 on Report. The lower case name and the odd
  // spaces in the second formula show whether undo gives back the typed text or a reprinted form
  // of it.
  const std::pair<CellRef, std::string_view> formulas[] = {{{1, 2, 1}, "=B4*2"},
                                                           {{1, 3, 0}, "=sum( 1 , A9)"}};
  // Written straight to the workbook, because a setInput command over rendered pivot cells is
  // refused.
  for (const auto& [cell, text] : formulas)
    ASSERT_TRUE(wb.set_cell_input(cell, text));
  const Image before = image_of(wb);
  ASSERT_TRUE(ok(write_reply_json(
      doc, apply_text(R"({"type":"updatePivot","id":1,"patch":{"layout":"tabular","name":"Sales"}})"))));
  // First make sure that the rewrite really replaced the formulas; otherwise finding them after
  // the undo would prove nothing.
  for (const auto& [cell, text] : formulas)
    EXPECT_FALSE(wb.cell_input_text(cell).starts_with('=')) << text;
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  for (const auto& [cell, text] : formulas)
    EXPECT_EQ(wb.cell_input_text(cell), text);
  EXPECT_EQ(image_difference(image_of(wb), before), "");
  // New values in the cells the formulas refer to, B4 and A9. The restored formulas must follow
  // them: 20 * 2 = 40 and 1 + 5 = 6. Text alone could look right while the references were read
  // from the wrong cell.
  ASSERT_TRUE(wb.set_cell_input({1, 3, 1}, "20"));
  ASSERT_TRUE(wb.set_cell_input({1, 8, 0}, "5"));
  EXPECT_EQ(wb.cell_value_at({1, 2, 1}).number(), 40.0);
  EXPECT_EQ(wb.cell_value_at({1, 3, 0}).number(), 6.0);
}

// Grouping then ungrouping gives the cache fields and the table fields back.
TEST_F(PivotDocTest, GroupThenUngroupGivesTheFieldsBack) {
  model::Workbook& wb = doc.workbook();
  // A copy, as is the table below. A reference would change along with the workbook and make each
  // comparison true by itself.
  const std::vector<model::CacheField> fields = wb.pivot_caches[0].fields;
  const model::PivotTable table = wb.sheet_model(1).pivots[0];
  // The field in the second command is where the grouping ended up. Numbers are grouped in place
  // on field 2. Dates append fields 3 and 4 to the three cache fields, and ungrouping field 4 must
  // remove the whole set. Items get one new field, 3.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"groupPivotField","id":1,"field":2,"group":{"kind":"number","interval":10}})",
       R"({"type":"ungroupPivotField","id":1,"field":2})"},
      // Dates at several levels add Years and Quarters before the field on the rows.
      {R"({"type":"groupPivotField","id":1,"field":2,"group":{"kind":"date","by":["years","months","quarters"]}})",
       R"({"type":"ungroupPivotField","id":1,"field":4})"},
      // A named group of North and South on a field of its own, then dissolved and removed.
      {R"({"type":"groupPivotField","id":1,"field":0,"group":{"kind":"items","items":[1,2]}})",
       R"({"type":"ungroupPivotField","id":1,"field":3})"},
  };
  for (const auto& [group, ungroup] : cases) {
    ASSERT_TRUE(ok(write_reply_json(doc, apply_text(group)))) << group;
    // Shows that the grouping took hold, so that the equality after ungrouping means something.
    EXPECT_NE(wb.pivot_caches[0].fields, fields) << group;
    const std::string reply = write_reply_json(doc, apply_text(ungroup));
    ASSERT_TRUE(ok(reply)) << ungroup << ": " << reply;
    EXPECT_EQ(wb.pivot_caches[0].fields, fields) << ungroup;
    // The added group fields must leave the table's rows too, or the rows would point at cache
    // fields that are gone.
    EXPECT_EQ(wb.sheet_model(1).pivots[0].rows, table.rows) << ungroup;
  }
  ASSERT_TRUE(ok(write_reply_json(
      doc, apply_text(R"({"type":"groupPivotField","id":1,"field":2,"group":{"kind":"date","by":["years","months","quarters"]}})"))));
  // Bound after the command has run, so it refers to the regrouped field list.
  const auto& grouped = wb.pivot_caches[0].fields;
  // Three levels give two added fields, 3 + 2 = 5, because the months stay on field 2 itself.
  ASSERT_EQ(grouped.size(), 5u);
  EXPECT_EQ(grouped[3].name, "Years");
  EXPECT_EQ(grouped[4].name, "Quarters");
  // Field 2 is also the table's data field. Grouping it puts it on the rows without taking it off
  // the values.
  EXPECT_EQ(wb.sheet_model(1).pivots[0].values.size(), 1u);
}

// Groups East and South under one name, then dissolves that group alone. The items must keep their
// link to the base field through the map at each step.
TEST_F(PivotDocTest, NamedItemGroups) {
  model::Workbook& wb = doc.workbook();
  // Region's items in display order: East, North, South (indices 2, 0, 1).
  ASSERT_TRUE(ok(write_reply_json(
      doc, apply_text(R"({"type":"groupPivotField","id":1,"field":0,"group":{"kind":"items","items":[2,1]}})"))));
  // Taken anew for each step: the ungroup command below may rebuild the field list, so this
  // reference is not used after it.
  const model::CacheField& g = wb.pivot_caches[0].fields[3];
  EXPECT_EQ(g.name, "Region2");
  // Two members fold into Group1 and North stays by itself, so three items become two.
  ASSERT_EQ(g.shared_items.size(), 2u);
  EXPECT_EQ(g.shared_items[0], model::PivotItem::of_text("Group1"));
  EXPECT_EQ(g.shared_items[1], model::PivotItem::of_text("North"));
  // Indexed by the item of Region, giving the item of the group field. North (0) maps to 1, South
  // (1) and East (2) both map to 0, which is Group1.
  EXPECT_EQ(std::get<model::ItemsGroup>(g.group->kind).map, (std::vector<std::uint32_t>{1, 0, 0}));
  ASSERT_EQ(wb.sheet_model(1).pivots[0].rows.size(), 2u);
  // The group field goes in front of Region, so the groups are the outer level on the rows.
  EXPECT_EQ(wb.sheet_model(1).pivots[0].rows[0].field, 3u);
  ASSERT_TRUE(ok(write_reply_json(
      doc, apply_text(R"({"type":"ungroupPivotField","id":1,"field":3,"items":[0]})"))));
  const model::CacheField& dissolved = wb.pivot_caches[0].fields[3];
  EXPECT_EQ(dissolved.shared_items.size(), 3u);
  // The group at index 0 is replaced by its members in Region's numbering: South takes 0 and East
  // 1, and North moves from 1 to 2. Read by Region's items North, South, East, that is 2, 0, 1.
  EXPECT_EQ(std::get<model::ItemsGroup>(dissolved.group->kind).map,
            (std::vector<std::uint32_t>{2, 0, 1}));
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"groupPivotField","id":1,"field":2,"group":{"kind":"items","items":[0]}})")),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: only items of a row or column field can be grouped"}})");
}

// One command each serves to add, change and remove a calculated field or item. A formula adds or
// changes, and a missing formula on an existing one removes it.
TEST_F(PivotDocTest, CalculatedFieldsAndItems) {
  model::Workbook& wb = doc.workbook();
  // Names are compared without regard to letter case, so "sales" clashes with Sales and "north"
  // with North, and the message repeats the name as typed. A name of spaces counts as no name.
  // With neither a field nor a formula there is nothing to add or remove.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"type":"setCalculatedField","id":1,"name":"sales","formula":"Sales*2"})",
       "invalid pivot table: the field name sales is taken"},
      {R"({"type":"setCalculatedField","id":1,"name":"   ","formula":"Sales*2"})",
       "invalid pivot table: the calculated field needs a name"},
      {R"({"type":"setCalculatedField","id":1,"name":"X"})", "invalid pivot table: nothing to do"},
      {R"({"type":"setCalculatedField","id":1,"field":0,"name":"X"})",
       "invalid pivot table: field 0 is not a calculated field"},
      {R"({"type":"setCalculatedItem","id":1,"field":0,"name":"north","formula":"South*2"})",
       "invalid pivot table: the item name north is taken"},
      {R"({"type":"setCalculatedItem","id":1,"field":0,"item":0,"name":"N"})",
       "invalid pivot table: not a calculated item"},
      {R"({"type":"setCalculatedItem","id":1,"field":7,"name":"N","formula":"1"})",
       "invalid pivot table: no field 7"},
  };
  for (const auto& [command, message] : refused) {
    const std::string reply = write_reply_json(doc, apply_text(command));
    // The closing quote is part of the searched text, so the message has to match to its end.
    EXPECT_NE(reply.find(std::string(R"("message":")") + std::string(message) + "\""), std::string::npos)
        << command << ": " << reply;
  }
  // The spaces around the name are trimmed and both leading equals signs are dropped, leaving
  // "Double" and "Sales*2".
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setCalculatedField","id":1,"name":" Double ","formula":"==Sales*2"})"))));
  const model::CacheField& added = wb.pivot_caches[0].fields[3];
  EXPECT_EQ(added.name, "Double");
  EXPECT_EQ(added.formula, "Sales*2");
  // The field lands in the cache that both tables share, but only the table named in the command
  // gets a new data field; table 2 keeps its one.
  EXPECT_EQ(wb.sheet_model(1).pivots[0].values.size(), 2u);
  EXPECT_EQ(wb.sheet_model(1).pivots[1].values.size(), 1u);
  // The new name differs from the present one in case alone. A field does not clash with itself,
  // so the change goes through.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setCalculatedField","id":1,"field":3,"name":"double","formula":"Sales*3"})"))));
  EXPECT_EQ(wb.pivot_caches[0].fields[3].formula, "Sales*3");
  // A field number without a formula removes the field, whatever the name. The data field that
  // showed it must leave the table as well.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setCalculatedField","id":1,"field":3,"name":"x"})"))));
  EXPECT_EQ(wb.pivot_caches[0].fields.size(), 3u);
  EXPECT_EQ(wb.sheet_model(1).pivots[0].values.size(), 1u);

  // Region has items 0 to 2, so Both becomes item 3 and Twice, added next, item 4.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setCalculatedItem","id":1,"field":0,"name":"Both","formula":"North+South"})"))));
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setCalculatedItem","id":1,"field":0,"name":"Twice","formula":"North*2"})"))));
  ASSERT_EQ(wb.pivot_caches[0].calculated_items.size(), 2u);
  const std::string removed =
      write_reply_json(doc, apply_text(R"({"type":"setCalculatedItem","id":1,"field":0,"item":3,"name":""})"));
  ASSERT_TRUE(ok(removed)) << removed;
  ASSERT_EQ(wb.pivot_caches[0].calculated_items.size(), 1u);
  // With item 3 removed, Twice moves from 4 down to 3. Its calculated item entry has to be
  // renumbered with it, or its formula would belong to an item that does not exist.
  EXPECT_EQ(wb.pivot_caches[0].calculated_items[0].item, 3u);
  EXPECT_EQ(model::field_item_label(wb.pivot_caches[0].fields[0], 3), "Twice");
}

// Both commands add sheets just before the sheet of their table. The second one runs with the
// details sheet still in place, which is why that sheet appears in the final tab order.
TEST_F(PivotDocTest, DetailsAndReportFilterPages) {
  model::Workbook& wb = doc.workbook();
  // North's value on Report: the two North records, on a new sheet with a table over them.
  const std::string reply =
      write_reply_json(doc, apply_text(R"({"type":"showPivotDetails","id":1,"row":2,"col":1})"));
  ASSERT_TRUE(ok(reply)) << reply;
  // The details sheet took Report's tab position, 1, and pushed Report one to the right. Its id is
  // read from there because the test does not know it in advance.
  const SheetId details = wb.engine.sheet_order()[1];
  EXPECT_EQ(wb.engine.sheet_name(details), "Sheet2");
  EXPECT_NE(reply.find(R"("activateSheet":)" + std::to_string(details)), std::string::npos);
  EXPECT_EQ(wb.cell_input_text({details, 0, 0}), "Region");
  // The sheet lists North's records in source order, 10 before 5, under a copy of the header.
  EXPECT_EQ(wb.cell_input_text({details, 1, 2}), "10");
  EXPECT_EQ(wb.cell_input_text({details, 2, 2}), "5");
  // Exactly two records: the row after them is empty.
  EXPECT_EQ(wb.cell_input_text({details, 3, 0}), "");
  ASSERT_EQ(wb.sheet_model(details).tables.size(), 1u);
  // The last row is inclusive: header in row 0, records in rows 1 and 2.
  EXPECT_EQ(wb.sheet_model(details).tables[0].r1, 2u);
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"showPivotDetails","id":1,"row":2,"col":0})")),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: not a value cell"}})");

  const std::string pages =
      write_reply_json(doc, apply_text(R"({"type":"showReportFilterPages","id":2,"field":0})"));
  ASSERT_TRUE(ok(pages)) << pages;
  // East, North and South, together and in page order just before Report.
  std::vector<std::string> names;
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2", "East", "North", "South",
                                             "Report", "Charts"}));
  // Product, field 1, is on the rows of table 2. Only a field in the filter area can be spread
  // over pages.
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"showReportFilterPages","id":2,"field":1})")),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the field is not a report filter"}})");
}

// Queries go in without the apply wrapper and leave the workbook as it is.
TEST_F(PivotDocTest, Queries) {
  // A cell outside the tables is a successful answer with null, whereas an unknown field or table
  // is an error.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"pivotAt","sheet":1,"row":2,"col":1})",
       R"({"ok":{"type":"pivotAt","pivot":{"id":1,"name":"PivotTable1","cell":{"id":1,"kind":"value","level":0}}}})"},
      {R"({"type":"pivotAt","sheet":1,"row":9,"col":9})", R"({"ok":{"type":"pivotAt","pivot":null}})"},
      {R"({"type":"pivotItems","id":1,"field":9})",
       R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: no such field"}})"},
      {R"({"type":"pivotInfo","id":7})",
       R"({"err":{"code":"unknown_pivot","message":"unknown pivot table 7"}})"},
  };
  for (const auto& [request, reply] : cases)
    EXPECT_EQ(write_reply_json(doc, request), reply) << request;
  const std::string label = write_reply_json(doc, R"({"type":"pivotAt","sheet":1,"row":2,"col":0})");
  EXPECT_NE(label.find(R"("kind":"rowLabel")"), std::string::npos) << label;
  // Table 2 was placed at column 5 of row 0, so its page filter takes that row, with the choice in
  // column 6.
  const std::string page = write_reply_json(doc, R"({"type":"pivotAt","sheet":1,"row":0,"col":6})");
  EXPECT_NE(page.find(R"("kind":"page")"), std::string::npos) << page;

  // Cell blocks list the sheet's pivot tables and give each output cell its role.
  const std::string block = write_reply_json(doc, R"({"type":"snapshot","sheet":1,"r0":0,"c0":0,"r1":9,"c1":9})");
  EXPECT_NE(block.find(R"("pivots":[{"id":1,"name":"PivotTable1","location":)"), std::string::npos) << block;
  EXPECT_NE(block.find(R"("pivot":{"id":1,"kind":"value","level":0})"), std::string::npos) << block;
  // Rows 500 to 509 lie far below both tables. The block still lists the sheet's tables, but no
  // cell in it has a role.
  const std::string away = write_reply_json(doc, R"({"type":"snapshot","sheet":1,"r0":500,"c0":0,"r1":509,"c1":9})");
  EXPECT_NE(away.find(R"("pivots":[{"id":1,)"), std::string::npos) << away;
  // The closing quote keeps this search from matching the "pivots" list, which is expected to be
  // there.
  EXPECT_EQ(away.find(R"("pivot":)"), std::string::npos) << away;

  // Selects North (0) and South (1), which leaves East (2) unchecked. East still reports data,
  // since that flag does not depend on the filter's choice.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setPageFilter","id":2,"field":0,"selected":[0,1]})"))));
  const std::string items = write_reply_json(doc, R"({"type":"pivotItems","id":2,"field":0})");
  EXPECT_NE(items.find(R"("label":"East","value":{"t":"text","v":"East"},"checked":false,"hasData":true)"), std::string::npos) << items;
  EXPECT_NE(items.find(R"("label":"North","value":{"t":"text","v":"North"},"checked":true,"hasData":true)"), std::string::npos) << items;

  const std::string info = write_reply_json(doc, R"({"type":"pivotInfo","id":2})");
  EXPECT_NE(info.find(R"("captions":["Sum of Sales"])"), std::string::npos) << info;
  EXPECT_NE(info.find(R"("area":"filters")"), std::string::npos) << info;

  const std::string recommended =
      write_reply_json(doc, R"({"type":"recommendPivots","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0}})");
  EXPECT_NE(recommended.find(R"("title":"Sum of Sales by Region")"), std::string::npos) << recommended;
  // A recommendation is only a proposal and must not leave a cache behind.
  EXPECT_EQ(doc.workbook().pivot_caches.size(), 2u);
}

// The workbook's pivot tables are listed from every sheet, in tab order, with their caches:
// the page shows them for sheets it never loaded.
TEST_F(PivotDocTest, PivotTablesListsEveryTableInTabOrder) {
  // Table 3 comes first although it was made last, because Sheet1 is the first tab. Within a sheet
  // the tables keep their own order.
  const std::string all =
      R"({"ok":{"type":"pivotTables","tables":[{"id":3,"name":"PivotTable3","sheet":0,"cache":2},)"
      R"({"id":1,"name":"PivotTable1","sheet":1,"cache":1},{"id":2,"name":"PivotTable2","sheet":1,"cache":1}]}})";
  EXPECT_EQ(write_reply_json(doc, R"({"type":"pivotTables"})"), all);
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"movePivot","id":3,"target":{"kind":"cell","sheet":2,"row":4,"col":4}})"))));
  // Cache 1 must outlive table 1, since table 2 still uses it; the list below shows it.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"deletePivot","id":1})"))));
  EXPECT_EQ(write_reply_json(doc, R"({"type":"pivotTables"})"),
            R"({"ok":{"type":"pivotTables","tables":[{"id":2,"name":"PivotTable2","sheet":1,"cache":1},)"
            R"({"id":3,"name":"PivotTable3","sheet":2,"cache":2}]}})");
  // Two undo steps for the two commands, last one first: the deletion, then the move.
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  EXPECT_EQ(write_reply_json(doc, R"({"type":"pivotTables"})"), all);
}

// Every command that changes cells is refused over rendered pivot cells, and changes nothing;
// beside the tables it goes ahead.
TEST_F(PivotDocTest, TheEditGuard) {
  // The flag says whether the command may pass. On Report, table 1 fills columns 0 and 1 and table
  // 2 columns 5 and 6, and both end above row 6. So column 2 and row 30 are free ground, and
  // several passing cases are refused ones moved there. The fill down column 1 runs into table 1
  // at rows 3 and 4, while the same fill in column 2 meets nothing.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"type":"setInput","sheet":1,"row":2,"col":1,"input":"9"})", false},
      {R"({"type":"clearRange","sheet":1,"r0":0,"c0":0,"r1":20,"c1":20})", false},
      // Cells shifted down through the first table, and left through the second one's page.
      {R"({"type":"insertCells","sheet":1,"r0":0,"c0":0,"r1":0,"c1":0,"shift":"down"})", false},
      {R"({"type":"deleteCells","sheet":1,"r0":0,"c0":2,"r1":0,"c1":2,"shift":"left"})", false},
      {R"({"type":"fillRange","sheet":1,"src":{"r0":20,"c0":1,"r1":20,"c1":1},)"
       R"("dst":{"r0":3,"c0":1,"r1":19,"c1":1},"mode":"copy"})",
       false},
      {R"({"type":"pasteRange","sheet":1,"r0":2,"c0":1,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
       R"("cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"valuesOnly","cut":false,"repeatRows":1,"repeatCols":1})",
       false},
      {R"({"type":"pasteRange","sheet":0,"r0":40,"c0":0,"src":{"sheet":1,"r0":2,"c0":0,"r1":2,"c1":1},)"
       R"("cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"all","cut":true,"repeatRows":1,"repeatCols":1})",
       false},
      // Every kind that writes cell content, also as the later part of a compound.
      {R"({"type":"mergeCells","sheet":1,"r0":1,"c0":0,"r1":2,"c1":0})", false},
      {R"({"type":"sortRange","sheet":1,"r0":1,"c0":0,"r1":2,"c1":1,"keys":[{"col":0,"ascending":false}],)"
       R"("hasHeader":false,"caseSensitive":false,"columns":false})",
       false},
      {R"({"type":"sortSheetByColumn","sheet":1,"row":2,"col":0,"ascending":false})", false},
      {R"({"type":"setHyperlink","sheet":1,"r0":2,"c0":0,"r1":2,"c1":0,)"
       R"("target":{"kind":"email","address":"a@b.test","subject":""},"text":"zz"})",
       false},
      {R"({"type":"compound","commands":[{"type":"setInput","sheet":0,"row":30,"col":0,"input":"kept"},)"
       R"({"type":"setInput","sheet":1,"row":2,"col":0,"input":"zz"}]})",
       false},
      {R"({"type":"compound","commands":[{"type":"clearRange","sheet":0,"r0":30,"c0":0,"r1":30,"c1":0},)"
       R"({"type":"compound","commands":[{"type":"mergeCells","sheet":1,"r0":1,"c0":0,"r1":2,"c1":0}]}]})",
       false},
      // A paste from the output that cuts it, even one of formats only.
      {R"({"type":"pasteRange","sheet":0,"r0":40,"c0":0,"src":{"sheet":1,"r0":2,"c0":0,"r1":2,"c1":1},)"
       R"("cells":[],"mode":"formatsOnly","cut":true,"repeatRows":1,"repeatCols":1})",
       false},
      // A paste whose repeat counts of 0 count as 1 still reaches the output.
      {R"({"type":"pasteRange","sheet":1,"r0":2,"c0":1,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
       R"("cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"all","cut":false,"repeatRows":0,"repeatCols":0})",
       false},
      {R"({"type":"setInput","sheet":1,"row":2,"col":2,"input":"9"})", true},
      {R"({"type":"deleteCells","sheet":1,"r0":30,"c0":0,"r1":30,"c1":0,"shift":"up"})", true},
      // Styles, formats and a link without a text may touch it.
      {R"({"type":"applyStyle","sheet":1,"r0":2,"c0":0,"r1":2,"c1":1,"patch":{"font":{"bold":true}}})", true},
      {R"({"type":"pasteRange","sheet":1,"r0":2,"c0":1,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
       R"("cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"formatsOnly","cut":false,"repeatRows":1,"repeatCols":1})",
       true},
      {R"({"type":"setHyperlink","sheet":1,"r0":2,"c0":0,"r1":2,"c1":0,)"
       R"("target":{"kind":"email","address":"a@b.test","subject":""}})",
       true},

      {R"({"type":"fillRange","sheet":1,"src":{"r0":20,"c0":2,"r1":20,"c1":2},)"
       R"("dst":{"r0":3,"c0":2,"r1":19,"c1":2},"mode":"copy"})",
       true},
  };
  for (const auto& [command, passes] : cases) {
    const Image before = image_of(doc.workbook());
    const std::string reply = write_reply_json(doc, apply_text(command));
    if (passes) {
      ASSERT_TRUE(ok(reply)) << command << " " << reply;
      // A command that passed is undone, so that both branches can be held against the same image
      // and the next case finds the seeded sheet.
      ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})"))) << command;
    } else {
      EXPECT_EQ(
          reply,
          R"({"err":{"code":"pivot_cell","message":"cannot change this part of a pivot table"}})")
          << command;
    }
    // For the compound cases this is the real test: their first part is allowed and must not
    // remain once a later part is refused.
    EXPECT_EQ(image_difference(image_of(doc.workbook()), before), "") << command;
  }
  // The guard names a sheet that does not exist before any handler runs.
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"mergeCells","sheet":9,"r0":0,"c0":0,"r1":1,"c1":0})")),
            R"({"err":{"code":"unknown_sheet","message":"unknown sheet 9"}})");
}

// Without a pivot cache nothing is guarded: a table known only by its location does not keep a
// typed value out.
TEST(PivotGuard, OnlyWhileTheWorkbookHoldsACache) {
  Document doc;
  model::PivotTable table = model::new_pivot_table(1, "PivotTable1", 4, 0, 0);
  // Covers A1:C3 by its location alone. Nothing has been rendered there, and the workbook has no
  // cache yet.
  table.location = {0, 0, 2, 2};
  doc.workbook().sheet_model_mut(0).value()->pivots.push_back(table);
  EXPECT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"x"})"))));
  // An empty cache, not set up for this table, is enough to turn the guard on; the same input that
  // passed above is now refused.
  doc.workbook().pivot_caches.push_back(model::PivotCache{});
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"y"})")),
            R"({"err":{"code":"pivot_cell","message":"cannot change this part of a pivot table"}})");
}

// A range snapshot lists the sheet's tables and gives every rendered cell its role.
TEST_F(PivotDocTest, RangeSnapshotsCarryTheTables) {
  const std::string reply =
      write_reply_json(doc, R"({"type":"snapshot","sheet":1,"r0":0,"c0":0,"r1":3,"c1":1})");
  EXPECT_NE(reply.find(R"("row":2,"col":1,)"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("pivot":{"id":1,"kind":"value","level":0})"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("pivots":[{"id":1,"name":"PivotTable1","location":)"), std::string::npos)
      << reply;
  // Table 2 starts at column 5, outside the requested A1:B4, and is listed all the same.
  EXPECT_NE(reply.find(R"({"id":2,"name":"PivotTable2",)"), std::string::npos) << reply;
}

// A refused command answers its exact error, changes nothing and leaves nothing to undo.
TEST_F(PivotDocTest, FailuresChangeNothing) {
  // A plain value at J10 of Report, row 9 and column 9 counted from zero. The overlap errors count
  // from one and call it R10C10.
  ASSERT_TRUE(doc.workbook().set_cell_input({1, 9, 9}, "blocker"));
  // Table 3 fills four rows by two columns, so at row 6, column 8 its last cell lands on J10. At
  // row 2, column 4 its second column meets table 2's rows 2 to 5, hence R3C6:R6C6. Row 1048576 is
  // one past the last row counted from zero. The last range is inside the grid but has 2049 * 2048
  // = 4196352 cells, above the limit of 4194304.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"deletePivot","id":9})",
       R"({"code":"unknown_pivot","message":"unknown pivot table 9"})"},
      {R"({"type":"updatePivot","id":1,"patch":{"name":"pivottable2"}})",
       R"({"code":"invalid_pivot","message":"invalid pivot table: the name pivottable2 is taken"})"},
      {R"({"type":"expandCollapse","id":1,"field":2,"collapsed":true})",
       R"({"code":"invalid_pivot","message":"invalid pivot table: the field is not on rows or columns"})"},
      {R"({"type":"expandCollapse","id":1,"field":0,"item":3,"collapsed":true})",
       R"({"code":"invalid_pivot","message":"invalid pivot table: no such item"})"},
      {R"({"type":"setPageFilter","id":1,"field":0})",
       R"({"code":"invalid_pivot","message":"invalid pivot table: the field is not a filter"})"},
      {R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":7,"row":0,"col":0}})",
       R"({"code":"unknown_sheet","message":"unknown sheet 7"})"},
          // The output would cover the value at J10, or the other table's location.
      {R"({"type":"movePivot","id":3,"target":{"kind":"cell","sheet":1,"row":6,"col":8}})",
       R"({"code":"pivot_overlap","message":"a pivot table cannot overwrite the cells R10C10:R10C10"})"},
      {R"({"type":"movePivot","id":3,"target":{"kind":"cell","sheet":1,"row":2,"col":4}})",
       R"({"code":"pivot_overlap","message":"a pivot table cannot overwrite the cells R3C6:R6C6"})"},
      // A new sheet is added for it first and removed again.
      {R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":5,"c0":0,"r1":6,"c1":1},)"
       R"("target":{"kind":"newSheet"},"fields":{}})",
       R"({"code":"invalid_pivot","message":"invalid pivot table: the source needs a name in every header cell"})"},
      {R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":4,"c1":2},)"
       R"("target":{"kind":"cell","sheet":1,"row":8,"col":8},"fields":{"rows":[{"field":0}],"values":[{"field":2}]}})",
       R"({"code":"pivot_overlap","message":"a pivot table cannot overwrite the cells R10C10:R10C10"})"},
      {R"({"type":"changePivotSource","id":1,"source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":1048576,"c1":0}})",
       R"({"code":"invalid_range","message":"invalid range"})"},
      {R"({"type":"changePivotSource","id":1,"source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2048,"c1":2047}})",
       R"({"code":"range_too_large","message":"range has more than 4194304 cells"})"},
  };
  for (const auto& [command, error] : cases) {
    const Image before = image_of(doc.workbook());
    // Compares the whole reply, so an extra or missing part fails as well as a wrong message.
    EXPECT_EQ(write_reply_json(doc, apply_text(command)),
              std::string(R"({"err":)") + std::string(error) + "}")
        << command;
    EXPECT_EQ(image_difference(image_of(doc.workbook()), before), "") << command;
    EXPECT_FALSE(doc.workbook().pivot_caches.empty());
  }
  // Only the seeding's blocker is there to undo, and the workbook has not gained a sheet.
  EXPECT_EQ(doc.workbook().engine.sheet_order().size(), 3u);
}

// A refresh of every cache that fails on a later cache puts back the earlier ones too.
TEST_F(PivotDocTest, ARefreshOfEveryCacheFailingLateChangesNothing) {
  model::Workbook& wb = doc.workbook();
  // Makes the first cache's refresh a real change: undetected, it would leave North at 100 + 5 =
  // 105 after the failure.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":1,"col":2,"input":"100"})"))));
  // The second cache's source loses a header name, so its refresh fails after the first's.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":0,"col":4,"input":""})"))));
  // Stale tables are listed by table id in tab order, so table 3 on Sheet1 comes before 1 and 2 on
  // Report.
  EXPECT_EQ(model::stale_pivots(wb), std::vector<std::uint32_t>({3, 1, 2}));
  const Image before = image_of(wb);
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"refreshPivot"})")),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the source needs a name in every header cell"}})");
  EXPECT_EQ(image_difference(image_of(wb), before), "");
  // The restored cache must still count as stale, because its source holds the 100 that it has not
  // taken in.
  EXPECT_TRUE(wb.pivot_caches[0].stale);
}

// A loaded table whose filter names a data field it does not have is not drawn, and a refresh or
// a change of its source answers that fault rather than running into the table's own cells.
TEST_F(PivotDocTest, ARefreshOfATableFilteredPastItsDataFieldsNamesTheField) {
  // Table 1 has one data field, so 0 is the only valid index. The cases try one far past the end
  // and the first one past it.
  const std::pair<model::PivotFilter, std::string_view> cases[] = {
      {model::TopFilter{.data = 5}, "no data field 5"},
      {model::ValueFilter{.data = 1}, "no data field 1"},
  };
  for (const auto& [filter, message] : cases) {
    model::WorkbookSnapshot snapshot = model::workbook_to_snapshot(doc.workbook());
    // The filter is planted in a snapshot, which a second document then loads as it would a stored
    // workbook. Index 1 is Report by tab position, and its first table is table 1.
    snapshot.sheets[1].pivots[0].rows[0].filter = filter;
    Document loaded;
    ASSERT_TRUE(dispatch_request(loaded, requests::LoadSnapshotJson{
                                             model::workbook_snapshot_to_json(snapshot)}));
    const Image before = image_of(loaded.workbook());
    const std::string error = std::string(R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: )") +
                              std::string(message) + R"("}})";
    // Refreshing one table, refreshing all and changing the source must each reach the same check
    // and give the same answer.
    for (std::string_view command :
         {R"({"type":"refreshPivot","id":1})", R"({"type":"refreshPivot"})",
          R"({"type":"changePivotSource","id":1,"source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":2}})"})
      EXPECT_EQ(write_reply_json(loaded, apply_text(command)), error) << command;
    EXPECT_EQ(image_difference(image_of(loaded.workbook()), before), "") << message;
  }
}

// The marking function answers true only when it newly marks a cache, so areas that touch no
// source and caches that are already stale both give false.
TEST_F(PivotDocTest, EditsOfASourceMarkItsCacheStaleOnce) {
  model::Workbook& wb = doc.workbook();
  using Areas = std::vector<formula::SheetRect>;
  // Row 20 of column 0 lies outside both sources.
  EXPECT_FALSE(model::mark_stale_pivot_caches(wb, Areas{{0, 20, 0, 20, 0}}));
  const std::string reply = write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":2,"col":2,"input":"21"})"));
  // One edited cell makes both tables on the shared cache stale.
  EXPECT_NE(reply.find(R"("stalePivots":[1,2])"), std::string::npos) << reply;
  // The cell just edited again: the cache is stale already, so there is nothing new to mark.
  EXPECT_FALSE(model::mark_stale_pivot_caches(wb, Areas{{0, 2, 2, 2, 2}}));
  // A cache that carries raw XML is passed over: E2 lies inside its source, and still nothing is
  // marked.
  wb.pivot_caches[1].raw = model::RawPivotXml{"kept", "<x/>", std::nullopt};
  EXPECT_FALSE(model::mark_stale_pivot_caches(wb, Areas{{0, 1, 4, 1, 4}}));
  // The refresh takes the new value in and clears the mark.
  const std::string refreshed = write_reply_json(doc, apply_text(R"({"type":"refreshPivot","id":2})"));
  // The refresh was asked for table 2, yet table 1 is no longer stale either, because the mark
  // belongs to their common cache.
  EXPECT_NE(refreshed.find(R"("stalePivots":[])"), std::string::npos) << refreshed;
  // Table 1's grand total, 42 with 20 replaced by 21. Refreshing the shared cache redraws the
  // other table too.
  EXPECT_EQ(wb.cell_input_text({1, 4, 1}), "43");
}

// Region and Qty on Sheet1 over one record.
void seed_one_record(Document& doc) {
  // Goes through commands, unlike the fixture's cells, which are written straight to the workbook.
  // The data fills A1:B2.
  for (std::string_view command :
       {R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"Region"})",
        R"({"type":"setInput","sheet":0,"row":0,"col":1,"input":"Qty"})",
        R"({"type":"setInput","sheet":0,"row":1,"col":0,"input":"North"})",
        R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"5"})"}) {
    ASSERT_TRUE(ok(write_reply_json(doc, apply_text(command)))) << command;
  }
}

// Undo gives the source back, and with it the cache's fresh mark; redo marks it again.
TEST(PivotStaleMarks, FollowUndoAndRedo) {
  Document doc;
  seed_one_record(doc);
  for (std::string_view command :
       {R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},)"
        R"("target":{"kind":"newSheet"},"fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"count"}]}})"}) {
    ASSERT_TRUE(ok(write_reply_json(doc, apply_text(command)))) << command;
  }
  // Neither edit alters the table's result: one only sets a font, and the other changes a number
  // that is merely counted. The mark follows any touch of the source, not a change in the outcome.
  for (const char* edit :
       {R"({"type":"applyStyle","sheet":0,"r0":1,"c0":0,"r1":1,"c1":0,"patch":{"font":{"bold":true}}})",
        R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"6"})"}) {
    const std::string applied = write_reply_json(doc, apply_text(edit));
    EXPECT_NE(applied.find(R"("stalePivots":[1])"), std::string::npos) << applied;
    EXPECT_TRUE(doc.workbook().pivot_caches.at(0).stale) << edit;
    const std::string undone = write_reply_json(doc, R"({"type":"undo"})");
    EXPECT_NE(undone.find(R"("stalePivots":[])"), std::string::npos) << undone;
    EXPECT_FALSE(doc.workbook().pivot_caches.at(0).stale) << edit;
    const std::string redone = write_reply_json(doc, R"({"type":"redo"})");
    EXPECT_NE(redone.find(R"("stalePivots":[1])"), std::string::npos) << redone;
    EXPECT_TRUE(doc.workbook().pivot_caches.at(0).stale) << edit;
    // Back to a fresh cache, or the next edit would start from a stale one and prove nothing.
    ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  }
  // A second edit of an already stale source leaves it stale when it alone is undone.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"6"})"))));
  // The cache still holds 5 while the source goes to 6 and then 7. After one undo the source is at
  // 6 and still differs, so each step has to bring back the mark it found, not simply clear it.
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"})"))));
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  EXPECT_TRUE(doc.workbook().pivot_caches.at(0).stale);
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  EXPECT_FALSE(doc.workbook().pivot_caches.at(0).stale);
}

// A name source records a table source only for the table's own spelling; another letter case
// stays a name source, which still reads that table (the letters A to Z fold).
TEST(PivotSources, ATableSourceTakesTheTablesOwnSpelling) {
  Document doc;
  seed_one_record(doc);
  ASSERT_TRUE(ok(write_reply_json(
      doc, apply_text(R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,"hasHeaders":true,"style":"TableStyleMedium2"})"))));
  // Builds a pivot over a named source in row 0 at the given column and returns the reply. The
  // name goes into the JSON unescaped. The columns used, 5, 9 and 13, leave room so that the
  // outputs do not meet.
  const auto create = [&](std::string_view name, std::uint32_t col) {
    return write_reply_json(
        doc, apply_text(std::string(R"({"type":"createPivot","source":{"kind":"name","name":")") +
                        std::string(name) + R"("},"target":{"kind":"cell","sheet":0,"row":0,"col":)" +
                        std::to_string(col) +
                        R"(},"fields":{"rows":[{"field":0}],"values":[{"field":1}]}})"));
  };
  const struct {
    std::string_view name;
    std::uint32_t col;
    std::string_view source;
  } cases[] = {
      {"Table1", 5, R"("source":{"kind":"table","name":"Table1"})"},
      {"table1", 9, R"("source":{"kind":"name","name":"table1"})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ok(create(c.name, c.col))) << c.name;
    // Looks at the recorded source through the JSON of a capture, where the kind of source is
    // spelled out.
    EXPECT_NE(written(NorvaCommand{capture_pivots(doc.workbook())}).find(c.source), std::string::npos)
        << c.name;
  }
  const auto& caches = doc.workbook().pivot_caches;
  // The two sources are recorded differently, so they do not share a cache; the equal records
  // below show that both read the same table.
  ASSERT_EQ(caches.size(), 2u);
  EXPECT_EQ(caches[1].records, caches[0].records);
  // An accented letter is no case variant of e, so the name matches no table and the source cannot
  // be resolved.
  EXPECT_EQ(create("Tablé1", 13),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the source range does not exist"}})");
}

// Row edits move range sources; one that deletes the whole rectangle leaves it marked deleted,
// and no refresh reads the cells that now stand there.
TEST_F(PivotDocTest, RowEditsMoveSourcesAndADeletedSourceRefusesRefresh) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"insertRows","sheet":0,"at":0,"count":1})"))));
  // The source began as rows 0 to 4. A row inserted above it shifts both ends by one and leaves
  // its contents alone, so the cache stays fresh.
  EXPECT_EQ(wb.pivot_caches[0].source, (CellRect{1, 0, 5, 2}));
  EXPECT_FALSE(wb.pivot_caches[0].stale);
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"insertRows","sheet":0,"at":3,"count":1})"))));
  // Row 3 is inside rows 1 to 5, so only the end moves. The blank row is now part of the source,
  // and the cache is stale.
  EXPECT_EQ(wb.pivot_caches[0].source, (CellRect{1, 0, 6, 2}));
  EXPECT_TRUE(wb.pivot_caches[0].stale);
  ASSERT_TRUE(ok(write_reply_json(doc, apply_text(R"({"type":"deleteRows","sheet":0,"at":0,"count":8})"))));
  // Rows 0 to 7 are deleted, which takes all of rows 1 to 6. The rectangle keeps its old numbers,
  // so the deleted flag, not the coordinates, says that the source is gone.
  EXPECT_EQ(wb.pivot_caches[0].source, (CellRect{1, 0, 6, 2}));
  EXPECT_TRUE(wb.pivot_caches[0].source_deleted);
  EXPECT_EQ(write_reply_json(doc, apply_text(R"({"type":"refreshPivot","id":1})")),
            R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the source range does not exist"}})");
  // The mark travels with the cache's JSON source.
  EXPECT_NE(written(NorvaCommand{capture_pivots(wb)}).find(R"("deleted":true)"), std::string::npos);
  ASSERT_TRUE(ok(write_reply_json(doc, R"({"type":"undo"})")));
  EXPECT_FALSE(wb.pivot_caches[0].source_deleted);
}

TEST(PivotSheets, NamesOfAddedSheets) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  // Takes the number 2 despite its lower case letter, because sheet names are compared without
  // regard to case; the next numbered sheet is therefore Sheet3.
  ASSERT_TRUE(wb.add_sheet("sheet2"));
  ASSERT_TRUE(wb.add_sheet("Total"));
  ASSERT_TRUE(wb.add_sheet("Total (2)"));
  // The naming helpers are called directly here, without a command around them.
  ExecContext ctx{doc.document_workbook(), {}, 0};
  auto numbered = add_numbered_sheet(ctx, SheetId{1});
  ASSERT_TRUE(numbered);
  EXPECT_EQ(wb.engine.sheet_name(numbered->sheet), "Sheet3");
  // The new sheet goes in front of sheet 1, at tab position 1 right after Sheet1.
  EXPECT_EQ(wb.engine.sheet_order()[1], numbered->sheet);
  // Characters a sheet name may not hold become underscores, quotes and spaces at the ends are
  // trimmed, and an empty rest becomes "(blank)". The order matters: the last proposal repeats the
  // one before. The first time, its 36 characters are cut to 31; the second time that name is
  // taken, so the base is cut to 27 to make room for the four characters of " (2)".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Q1/Q2: [plan]*", "Q1_Q2_ _plan__"},
      {"' North  '", "North"},
      {"''", "(blank)"},
      {"total", "total (3)"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0 (2)"},
  };
  for (const auto& [proposal, name] : cases) {
    // Added sheets stay for the following cases, which is how a later proposal can find its name
    // taken.
    auto added = add_unique_sheet(ctx, proposal, std::nullopt);
    ASSERT_TRUE(added) << proposal;
    EXPECT_EQ(wb.engine.sheet_name(added->sheet), name) << proposal;
  }
}

}  // namespace
}  // namespace norva::core
