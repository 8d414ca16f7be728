// Pivot caches and tables through the .xlsx writer and reader: tables built by the pivot
// commands come back with equal caches, records, definitions and rendered output; kept parts go
// back as read, with the records id spliced through the XML layer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/group.hpp"
#include "norva/xlsx/pivot.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::input;
using testing::part_text;
using testing::relationships_of;
using testing::saved;

// Region, product, a date, an amount and a units column over eight rows, and a table on it.
std::unique_ptr<model::Workbook> sales_workbook(model::PivotFields fields) {
  // Columns A to E hold the source and the table starts at H1, so its output does not run over the
  // cells it reads. The eighth record has an empty region, which gives the Region field a blank
  // item that many expected texts below count on.
  auto workbook = std::make_unique<model::Workbook>();
  const char* rows[][5] = {{"Region", "Product", "Day", "Amount", "Units"},
                           {"East", "Pens", "2024-01-15", "10", "1"},
                           {"West", "Pens", "2024-02-20", "20", "2"},
                           {"East", "Ink", "2024-03-05", "30.5", "3"},
                           {"North", "Ink", "2024-03-06", "40", "4"},
                           {"West", "Paper", "2024-04-01", "50", "5"},
                           {"East", "Paper", "2024-05-12", "60", "6"},
                           {"", "Pens", "2024-05-13", "70", "7"},
                           {"West", "Ink", "2025-01-02", "0", "8"}};
  for (std::uint32_t r = 0; r < std::size(rows); ++r)
    for (std::uint32_t c = 0; c < 5; ++c) input(*workbook, r, c, rows[r][c]);
  // Source and target positions are zero-based: rows 0 to 8 and columns 0 to 4 are A1:E9, and row
  // 0, column 7 is H1. The error text is read only on failure, because the result holds no error
  // when it succeeded. The check is not fatal, so the workbook is returned either way.
  auto created = model::create_pivot(*workbook, model::make_pivot_source_range("Sheet1", 0, 0, 8, 4), 0, 0,
                                     7, std::move(fields));
  EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message());
  return workbook;
}

// The number is the column's index in the source range, from 0 for Region to 4 for Units. Grouping
// and calculated fields add further indexes after these.
model::AxisField axis(std::uint32_t field) { return model::AxisField{.field = field}; }
model::DataField sum_of(std::uint32_t field) { return model::DataField{.field = field}; }

// The four lists are row fields, column fields, values and report filters, in that order; here
// Region goes down, Product goes across and Amount is summed.
model::PivotFields region_by_product() {
  return {{axis(0)}, {axis(1)}, {sum_of(3)}, {}};
}

// Writes the workbook to bytes and reads those bytes, so nothing but the file form carries over. A
// failure on either side is recorded and gives null, which callers must check before use. Warning
// codes, not texts, are appended to the list when one is given.
std::unique_ptr<model::Workbook> reopened(const model::Workbook& workbook,
                                          std::vector<std::string>* warnings = nullptr) {
  auto bytes = write_workbook(workbook, nullptr);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return nullptr;
  auto read = read_workbook(*bytes);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
  if (!read) return nullptr;
  if (warnings)
    for (const auto& warning : read->warnings) warnings->push_back(warning.code);
  return std::move(read->workbook);
}

// Works on a copy of table 1 and hands it to the update command, rather than changing the stored
// table in place, so the command can refuse an invalid edit. The fatal check leaves only this
// helper: the calling test goes on after a failed update.
void edit_table(model::Workbook& workbook, const std::function<void(model::PivotTable&)>& edit) {
  model::PivotTable table = *model::find_pivot(workbook, 1)->second;
  edit(table);
  auto updated = model::update_pivot(workbook, 1, std::move(table));
  ASSERT_TRUE(updated.has_value()) << updated.error().message();
}

// A field as a readable line, for failures.
std::string describe(const model::CacheField& field) {
  // Optional parts print as "-" and enumerations as their numbers, so two lines can be compared by
  // eye. Shared items are listed in stored order, each as its kind, a colon, then text and number,
  // because records refer to items by position.
  std::string out = field.name + " kind " + std::to_string(static_cast<int>(field.kind)) + " blank " +
                    std::to_string(field.contains_blank) + " format " + field.number_format.value_or("-") +
                    " formula " + field.formula.value_or("-") + " group " +
                    (field.group ? std::to_string(field.group->base) + "/" + std::to_string(field.group->kind.index())
                                 : std::string("-")) +
                    " items";
  for (const model::PivotItem& item : field.shared_items)
    out += " " + std::to_string(static_cast<int>(item.kind)) + ":" + item.text + std::to_string(item.number);
  return out;
}

// The change runs on the finished workbook, after the table is created; an empty one means the
// fields alone make the case.
struct RoundTripCase {
  const char* name;
  model::PivotFields fields;
  std::function<void(model::Workbook&)> change;
};

TEST(PivotRoundTrip, TablesComeBackWithEqualCachesDefinitionsAndOutput) {
  using model::AggFunc;
  using model::ShowAsMode;
  // Builds a sum with a show-as mode. Modes that compare with nothing, such as percent_of_total,
  // leave the base field and base item at their defaults.
  auto show = [](std::uint32_t field, ShowAsMode mode, std::uint32_t base = 0,
                 model::BaseItem item = {}) {
    model::DataField data = sum_of(field);
    data.show_as = {mode, base, item};
    return data;
  };
  // Cases are grouped by what has to survive the file: field placement, value functions, show-as
  // settings, then per-field and table options, and last the fields that grouping and formulas add
  // to the cache. Items are given as indexes into a field's shared items, so {0, 2} on Units means
  // its first and third distinct values.
  const std::vector<RoundTripCase> cases = {
      {"rows, columns and a sum", region_by_product(), {}},
      {"report filter on one item and on two",
       {{axis(1)}, {}, {sum_of(3)}, {{0, std::set<std::uint32_t>{1}}, {4, std::set<std::uint32_t>{0, 2}}}},
       {}},
      {"every aggregation and a distinct count",
       {{axis(0)},
        {},
        {model::DataField{3, "", AggFunc::count}, model::DataField{3, "Mean", AggFunc::average},
         model::DataField{3, "", AggFunc::max}, model::DataField{3, "", AggFunc::std_dev_p},
         model::DataField{3, "", AggFunc::var_p}, model::DataField{3, "", AggFunc::count_nums},
         model::DataField{1, "", AggFunc::distinct_count}, model::DataField{3, "", AggFunc::product}},
        {}},
       {}},
      {"show-as modes with base fields and items",
       {{axis(0), axis(1)},
        {},
        {show(3, ShowAsMode::percent_of_total), show(3, ShowAsMode::percent_of_parent),
         show(3, ShowAsMode::difference_from, 0, {model::BaseItem::Kind::next, 0}),
         show(3, ShowAsMode::percent_of, 0, {model::BaseItem::Kind::item, 1}),
         show(3, ShowAsMode::rank, 1), show(3, ShowAsMode::rank_ascending, 0),
         show(3, ShowAsMode::percent_running_total, 0), show(3, ShowAsMode::percent_of_parent_total, 0),
         show(3, ShowAsMode::index), show(3, ShowAsMode::running_total, 1),
         show(3, ShowAsMode::percent_of_parent_column), show(3, ShowAsMode::percent_difference_from, 0,
                                                              {model::BaseItem::Kind::previous, 0})},
        {}},
       {}},
      {"sorts, subtotals, layouts, hidden and collapsed items",
       region_by_product(),
       [](model::Workbook& workbook) {
         // The added Units field becomes rows[1], so the settings below touch Region, Units and,
         // through cols[0], Product. The manual order {2, 0, 1} names all three Product items by
         // index: Paper, Pens, Ink. Collapsed item 1 of Region is West.
         edit_table(workbook, [](model::PivotTable& table) {
           table.rows.push_back(axis(4));
           // The sort refers to the first value field by position and runs downwards; the flag is
           // written to the file as a descending sort.
           table.rows[0].sort = model::SortByValue{0, true};
           table.rows[0].subtotals = model::SubtotalsCustom{{AggFunc::sum, AggFunc::count_nums}};
           table.rows[0].layout = model::PivotLayout::tabular;
           table.rows[0].collapsed_items = {1};
           table.rows[0].insert_blank_row = true;
           table.rows[0].subtotal_bottom = true;
           table.rows[1].sort = model::SortDescending{};
           table.rows[1].subtotals = model::SubtotalsNone{};
           table.rows[1].hidden_items = {2};
           table.cols[0].sort = model::SortManual{{2, 0, 1}};
           table.cols[0].show_all_items = true;
         });
       }},
      {"label, value, date and top filters",
       {{axis(0), axis(2)}, {axis(1)}, {sum_of(3)}, {}},
       [](model::Workbook& workbook) {
         // Three filter types on three fields: labels on Region, dates on Day and a ranking on
         // Product. The date is a day serial, 45306 being 2024-01-15, and the true flag of the top
         // filter picks the lowest two instead of the highest.
         edit_table(workbook, [](model::PivotTable& table) {
           table.rows[0].filter = model::LabelFilter{model::PivotLabelOp::between, "a", "m"};
           table.rows[1].filter = model::DateFilter{model::PivotDateOp::after, 45306, 0};
           table.cols[0].filter = model::TopFilter{0, true, 2, model::PivotTopBy::items};
         });
       }},
      {"value filter and field filter of a field on no axis",
       {{axis(0)}, {}, {sum_of(3)}, {}},
       [](model::Workbook& workbook) {
         edit_table(workbook, [](model::PivotTable& table) {
           // 1.5 and 1e20 must come back exactly, which covers both a fraction and a number
           // written with an exponent.
           table.rows[0].filter = model::ValueFilter{model::PivotValueOp::not_between, 0, 1.5, 1e20};
           // Product is on no axis here, so its selection has no row, column or report filter to
           // hang on and is kept in a list of its own. It keeps items 0 and 2, Pens and Paper.
           table.field_filters.push_back({1, std::set<std::uint32_t>{0, 2}});
         });
       }},
      {"options",
       {{axis(0)}, {axis(1)}, {sum_of(3), sum_of(4)}, {}},
       [](model::Workbook& workbook) {
         // Two value fields are needed for values_in and values_position to mean anything: with
         // both set, the values are stacked as the outermost row level, before Region. The rest
         // flips options away from what a new table has, so that a value lost in the file shows up
         // as a difference.
         edit_table(workbook, [](model::PivotTable& table) {
           model::PivotOptions& o = table.options;
           o.grand_total_rows = false;
           o.grand_total_cols = false;
           o.row_headers_bold = false;
           o.banded = o.banded_cols = true;
           o.style = "PivotStyleMedium9";
           o.values_in = model::ValuesIn::rows;
           o.values_position = 0;
           o.empty_as = "-";
           o.error_as = "";
           o.repeat_labels = true;
           o.show_field_headers = false;
           o.compact_rows_indent = 0;
           table.rows[0].layout = model::PivotLayout::outline;
         });
       }},
      {"number and date groups",
       {{axis(3)}, {axis(2)}, {sum_of(4)}, {}},
       [](model::Workbook& workbook) {
         // Amount sits on the rows and Day on the columns, and each gets a group of its own kind.
         // A fatal check inside this lambda ends only the lambda; the round trip below still runs
         // on whatever was grouped so far.
         ASSERT_TRUE(model::group_pivot_field(workbook, 1, 3, model::NumberGroupSpec{0, 80, 20}).has_value());
         ASSERT_TRUE(model::group_pivot_field(workbook, 1, 2,
                                              model::DateGroupSpec{{model::DateGroupBy::months,
                                                                    model::DateGroupBy::quarters,
                                                                    model::DateGroupBy::years}})
                         .has_value());
       }},
      {"items group, calculated field and calculated item",
       {{axis(0)}, {}, {sum_of(3)}, {}},
       [](model::Workbook& workbook) {
         // Groups items 0 and 2 of Region, East and North, then adds a field computed from Amount
         // and an item of Product computed from two others. The calculated item belongs to field
         // 1, which is on no axis, so it is checked through the cache rather than through labels
         // in the output.
         ASSERT_TRUE(model::group_pivot_field(workbook, 1, 0, model::ItemsGroupSpec{{0, 2}}).has_value());
         ASSERT_TRUE(model::set_calculated_field(workbook, 1, std::nullopt, "Double", "Amount*2").has_value());
         ASSERT_TRUE(model::set_calculated_item(workbook, 1, 1, std::nullopt, "Both", "Pens+Ink").has_value());
       }},
  };
  // Each case starts from a new workbook, so edits do not leak from one to the next. Fatal checks
  // here stop the whole test, and the trace names the case that was running.
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto workbook = sales_workbook(c.fields);
    if (c.change) c.change(*workbook);
    std::vector<std::string> warnings;
    auto back = reopened(*workbook, &warnings);
    ASSERT_NE(back, nullptr);
    // Equal results are not enough: a reader that kept or dropped part of a table would say so in
    // a warning whose code names pivots.
    EXPECT_THAT(warnings, Not(::testing::Contains(HasSubstr("pivot"))));
    // The counts are compared fatally before the loops index both sides with the same number.
    ASSERT_EQ(back->pivot_caches.size(), workbook->pivot_caches.size());
    for (std::size_t k = 0; k < workbook->pivot_caches.size(); ++k) {
      const model::PivotCache& before = workbook->pivot_caches[k];
      const model::PivotCache& after = back->pivot_caches[k];
      ASSERT_EQ(after.fields.size(), before.fields.size());
      for (std::size_t f = 0; f < before.fields.size(); ++f) {
        // The file form has no kind: a date field without a format reads with "m/d/yyyy", a
        // calculated field as a number field.
        model::CacheField expected = before.fields[f];
        if (expected.kind == model::CacheFieldKind::date && !expected.number_format) expected.number_format = "m/d/yyyy";
        if (expected.formula) expected.kind = model::CacheFieldKind::number;
        // The readable lines are compared first so that a failure shows which property differs;
        // the full comparison after it also covers what the line leaves out.
        EXPECT_EQ(describe(after.fields[f]), describe(expected));
        EXPECT_EQ(after.fields[f], expected);
      }
      // Records hold the values or item indexes of the source rows, so they are equal only if the
      // order of the shared items was kept as well.
      EXPECT_EQ(after.records, before.records);
      EXPECT_EQ(after.calculated_items, before.calculated_items);
      EXPECT_EQ(model::pivot_cache_source(after), model::pivot_cache_source(before));
    }
    const auto& tables = workbook->sheet_model(0).pivots;
    const auto& read = back->sheet_model(0).pivots;
    ASSERT_EQ(read.size(), tables.size());
    for (std::size_t k = 0; k < tables.size(); ++k) {
      EXPECT_EQ(read[k], tables[k]);
      // Outputs are looked up by table id rather than by position. Comparing the cells shows that
      // the definition and cache read back are enough to give the same rendered table.
      EXPECT_EQ(back->sheet_model(0).pivot_outputs.at(read[k].id).cells,
                workbook->sheet_model(0).pivot_outputs.at(tables[k].id).cells);
    }
  }
}

// Three tables use two source ranges: A1:E9, A1:B9 and A1:E9 again. The third shares the first
// one's cache, so there are three table parts but only two caches. Table numbers run on across
// sheets, and caches are numbered in the order in which tables first need them.
TEST(PivotExport, NumbersTablesAcrossSheetsAndCachesByFirstUse) {
  auto workbook = sales_workbook(region_by_product());
  const formula::SheetId second = *workbook->add_sheet("Two");
  // This source ends at column B, so it cannot share the cache of the first table. The table has a
  // row field and no values at all.
  ASSERT_TRUE(model::create_pivot(*workbook, model::make_pivot_source_range("Sheet1", 0, 0, 8, 1), second, 0, 0,
                                  {{axis(1)}, {}, {}, {}})
                  .has_value());
  // The same range as the table on the first sheet, hence cache 1 again. It starts five columns to
  // the right of the other table on this sheet, so the two do not overlap.
  ASSERT_TRUE(model::create_pivot(*workbook, model::make_pivot_source_range("Sheet1", 0, 0, 8, 4), second, 0, 5,
                                  {{axis(0)}, {}, {sum_of(4)}, {}})
                  .has_value());
  const ooxml::Package package = saved(*workbook);
  // Table 2 points to cache 2 and table 3 back to cache 1. Relationship ids start again at rId1 in
  // every part, so only the target tells the caches apart.
  EXPECT_THAT(relationships_of(package, "/xl/pivotTables/pivotTable2.xml"),
              ::testing::ElementsAre("rId1 pivotCacheDefinition ../pivotCache/pivotCacheDefinition2.xml"));
  EXPECT_THAT(relationships_of(package, "/xl/pivotTables/pivotTable3.xml"),
              ::testing::ElementsAre("rId1 pivotCacheDefinition ../pivotCache/pivotCacheDefinition1.xml"));
  EXPECT_THAT(relationships_of(package, "/xl/pivotCache/pivotCacheDefinition2.xml"),
              ::testing::ElementsAre("rId1 pivotCacheRecords pivotCacheRecords2.xml"));
  const std::string book = part_text(package, "/xl/workbook.xml");
  // Both positions are checked before they are compared, since a search that finds nothing returns
  // the largest possible number and could make the order look right.
  const std::size_t first = book.find("<pivotCache cacheId=\"1\"");
  const std::size_t next = book.find("<pivotCache cacheId=\"2\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(first, next);
  // Text fields on an axis carry shared items; a number field only feeding data stays inline.
  const std::string definition = part_text(package, "/xl/pivotCache/pivotCacheDefinition1.xml");
  // Items are listed in order of first appearance, with the blank written as an empty "m" element.
  // It comes last because only the seventh data row has no region. The count of four includes it.
  EXPECT_THAT(definition, HasSubstr("<cacheField name=\"Region\" numFmtId=\"0\"><sharedItems containsBlank=\"1\" count=\"4\">"
                                    "<s v=\"East\"/><s v=\"West\"/><s v=\"North\"/><m/></sharedItems></cacheField>"));
  EXPECT_THAT(definition, HasSubstr("<cacheField name=\"Units\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
                                    "containsString=\"0\" containsNumber=\"1\" containsInteger=\"1\" minValue=\"1\" "
                                    "maxValue=\"8\"/></cacheField>"));
  const std::string records = part_text(package, "/xl/pivotCache/pivotCacheRecords1.xml");
  // An "x" element is an index into the shared items, and index 0 is left out as the default: the
  // first record is East and Pens, the second starts with index 1, West. Day, Amount and Units are
  // inline numbers, the day as its serial.
  EXPECT_THAT(records, HasSubstr("<r><x/><x/><n v=\"45306\"/><n v=\"10\"/><n v=\"1\"/></r>"
                                 "<r><x v=\"1\"/><x/>"));
}

TEST(PivotExport, DatesAndItemSpellings) {
  // Serial 60 is the 29 February 1900 of the 1900 date system, a day that never existed, so it is
  // written as 1 March and shares its text with 61. The fraction is the time of day: 0.5446759259
  // of 86400 seconds is 47060 seconds, or 13:04:20.
  const std::vector<std::pair<double, std::string>> dates = {
      {1, "1900-01-01T00:00:00"},       {59, "1900-02-28T00:00:00"},    {60, "1900-03-01T00:00:00"},
      {61, "1900-03-01T00:00:00"},      {0.5, "1899-12-31T12:00:00"},  {2958465, "9999-12-31T00:00:00"},
      {45306.5446759259, "2024-01-15T13:04:20"}};
  for (const auto& [serial, text] : dates) EXPECT_EQ(format_xml_date(serial), text) << serial;
  // Reading 1 March 1900 gives 61, so serial 60 does not survive a round trip. Month 13 of 2024
  // runs over into January 2025, which is 45658. A trailing "Z" does not shift the time, while a
  // negative year, an absent day or letters in a number give no value.
  const std::vector<std::pair<std::string, std::optional<double>>> parsed = {
      {"1900-03-01T00:00:00", 61}, {"2024-01-15T12:00:00Z", 45306.5}, {"2024-13-01", 45658},
      {"1900-01-01", 1},           {"-2024-01-01", std::nullopt},     {"2024-01", std::nullopt},
      {"2024-x1-01", std::nullopt}};
  for (const auto& [text, serial] : parsed) EXPECT_EQ(parse_xml_date(text), serial) << text;
}

// A package holding a kept cache definition and its records, with a table on it.
std::string kept_definition(std::string_view root_attrs) {
  // An external source is something the model does not read, so a definition like this one is kept
  // as text. The caller supplies the root attributes because the spelling of the namespace prefix
  // and the records id is what the tests vary.
  return std::string("<?xml version=\"1.0\"?>\n<pivotCacheDefinition xmlns=\"") +
         "http://schemas.openxmlformats.org/spreadsheetml/2006/main\" " + std::string(root_attrs) +
         " recordCount=\"1\"><cacheSource type=\"external\" connectionId=\"1\"/>"
         "<cacheFields count=\"1\"><cacheField name=\"A\" numFmtId=\"0\"><sharedItems/></cacheField>"
         "</cacheFields></pivotCacheDefinition>";
}

// Kept definitions go out as they came, except that the records id must match the relationship the
// writer creates, which is rId1. Only the characters of that id may change: quotes, spaces,
// prefixes and other attributes stay as they were.
TEST(PivotExport, SplicesTheRecordsIdOfAKeptDefinitionThroughTheXmlLayer) {
  constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rel(kRel);
  struct Case {
    const char* name;
    std::string attrs;
    std::string spliced;  // empty: unchanged
  };
  // The attribute is recognised by the namespace its prefix is bound to, not by the letter "r":
  // "rel:id" and "q:id" are replaced, while an "r:id" bound to "urn:other" is not. In the last
  // case the text "r:id=" inside another attribute's value must not be taken for the attribute
  // itself.
  const std::vector<Case> cases = {
      {"r prefix", "xmlns:r=\"" + rel + "\" r:id=\"rId3\"", "xmlns:r=\"" + rel + "\" r:id=\"rId1\""},
      {"other prefix, single quotes", "xmlns:rel='" + rel + "' rel:id='rId7'",
       "xmlns:rel='" + rel + "' rel:id='rId1'"},
      {"spaces round the equals sign", "xmlns:q=\"" + rel + "\" q:id = \"rId9\"",
       "xmlns:q=\"" + rel + "\" q:id = \"rId1\""},
      {"an r:id of another namespace", "xmlns:r=\"urn:other\" r:id=\"rId3\"", ""},
      {"no id", "xmlns:r=\"" + rel + "\"", ""},
      {"a look-alike in another attribute first", "a=\"r:id=&quot;x\" xmlns:r=\"" + rel + "\" r:id=\"rId2\"",
       "a=\"r:id=&quot;x\" xmlns:r=\"" + rel + "\" r:id=\"rId1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = kept_definition(c.attrs);
    // The expected text is built by the same helper from the changed attributes, so the comparison
    // covers the whole document and would show any change outside the id.
    EXPECT_EQ(splice_records_id(kept), c.spliced.empty() ? kept : kept_definition(c.spliced));
  }
  // A start tag that never ends gives nothing to work on, so the text comes back as it was instead
  // of being cut or failing.
  EXPECT_EQ(splice_records_id("<pivotCacheDefinition r:id=\"rId3\""), "<pivotCacheDefinition r:id=\"rId3\"");
}

// A package of one sheet whose pivot parts are given as text.
platform::Bytes pivot_package(std::string definition, std::optional<std::string> records, std::string table) {
  // Starts from a properly saved workbook and swaps in the given texts, so content types, sheet
  // and workbook links are already in place. The results are dereferenced without checks, so the
  // texts may be odd but the package itself has to be writable.
  auto workbook = sales_workbook(region_by_product());
  auto bytes = write_workbook(*workbook, nullptr);
  auto package = ooxml::open_package(*bytes);
  auto put = [&](std::string_view name, std::string_view type, std::string data) {
    ooxml::put_part(*package, *ooxml::parse_part_name(std::string(name)), type, std::move(data));
  };
  put("/xl/pivotCache/pivotCacheDefinition1.xml", kPivotCacheDefinitionType, std::move(definition));
  if (records) {
    put("/xl/pivotCache/pivotCacheRecords1.xml", kPivotCacheRecordsType, std::move(*records));
  } else {
    // Without given records the definition loses its relationships, so it no longer leads to the
    // records part that the first save made. That part itself stays in the package.
    ooxml::put_part_relationships(*package, *ooxml::parse_part_name("/xl/pivotCache/pivotCacheDefinition1.xml"), {});
  }
  put("/xl/pivotTables/pivotTable1.xml", kPivotTableType, std::move(table));
  return *ooxml::write_package(*package);
}

// Follows one external cache through a read, a save and a second read. The cache cannot be
// modelled, so it and the table on it are both kept as text, and the second read has to find what
// the first one found.
TEST(PivotImport, KeepsAnExternalCacheAndItsTableReadOnlyAndWritesThemBack) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The id is rId5 in single quotes under the prefix "x", while the saved package numbers the
  // records link rId1. The records are still found on reading, and on writing the id has to be
  // brought in line.
  const std::string definition = kept_definition("xmlns:x=\"" + rel + "\" x:id='rId5'");
  const std::string records = "<pivotCacheRecords xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\"><r><s v=\"kept\"/></r></pivotCacheRecords>";
  const std::string table = "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"Ext\" cacheId=\"1\"><location ref=\"H1:I3\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/></pivotTableDefinition>";
  auto read = read_workbook(pivot_package(definition, records, table));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  std::vector<std::string> texts;
  for (const auto& warning : read->warnings) texts.push_back(warning.text);
  // There are two warnings because the table is held back by its cache: its own definition is not
  // what is at fault, and its message says so.
  EXPECT_THAT(texts, ::testing::IsSupersetOf({"pivot cache 1: external source not supported; kept read-only",
                                              "sheet \"Sheet1\": pivot table \"Ext\": its cache not supported; "
                                              "kept read-only"}));
  const model::Workbook& workbook = *read->workbook;
  ASSERT_EQ(workbook.pivot_caches.size(), 1u);
  // The kept text is optional, so its presence is asserted before it is read.
  ASSERT_TRUE(workbook.pivot_caches[0].raw.has_value());
  EXPECT_EQ(workbook.pivot_caches[0].raw->records, records);
  ASSERT_EQ(workbook.sheet_model(0).pivots.size(), 1u);
  // Even a kept table has its place read: H1:I3 becomes rows 0 to 2 and columns 7 to 8, with the
  // first row and column given before the last ones.
  EXPECT_EQ(workbook.sheet_model(0).pivots[0].location, (model::CellRect{0, 7, 2, 8}));

  const ooxml::Package package = saved(workbook);
  // The id is the one difference from the text that was read; its prefix and single quotes are
  // unchanged. Records and table come back character for character.
  EXPECT_EQ(part_text(package, "/xl/pivotCache/pivotCacheDefinition1.xml"),
            kept_definition("xmlns:x=\"" + rel + "\" x:id='rId1'"));
  EXPECT_EQ(part_text(package, "/xl/pivotCache/pivotCacheRecords1.xml"), records);
  EXPECT_EQ(part_text(package, "/xl/pivotTables/pivotTable1.xml"), table);
  auto again = reopened(workbook);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->pivot_caches.size(), 1u);
  ASSERT_TRUE(again->pivot_caches[0].raw.has_value());
  // The id already fits this time, so another round trip changes nothing more.
  EXPECT_EQ(again->pivot_caches[0].raw->xml, kept_definition("xmlns:x=\"" + rel + "\" x:id='rId1'"));
  EXPECT_EQ(again->pivot_caches[0].raw->records, records);
}

// Kept text is checked before it goes into a package, because a damaged part could spoil the whole
// file. It must be a single well-formed element with the root name of its kind. Cache and table
// stand or fall together: a bad cache takes its table with it, and a cache whose only table is
// left out is not written.
TEST(PivotExport, LeavesOutKeptTextThatIsNotOneElementOfItsRoot) {
  struct Case {
    const char* name;
    std::string cache_xml;
    std::string table_xml;
  };
  const std::string good_cache = kept_definition("");
  const std::string good_table = "<pivotTableDefinition name=\"K\"/>";
  const std::vector<Case> cases = {
      {"cache not well-formed", "<pivotCacheDefinition><oops></pivotCacheDefinition>", good_table},
      {"cache of another root", "<worksheet/>", good_table},
      {"table not well-formed", good_cache, "<pivotTableDefinition"},
      {"table of another root", good_cache, "<pivotCacheDefinition/>"},
      {"table followed by a second element", good_cache, good_table + "<pivotTableDefinition/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto workbook = sales_workbook(region_by_product());
    // The kept text is set by hand on an ordinary table and its cache, as a reason, the XML and no
    // records. Once it is set, the writer uses it in place of the modelled definition.
    workbook->pivot_caches[0].raw = model::RawPivotXml{"x", c.cache_xml, std::nullopt};
    auto model = workbook->sheet_model_mut(0);
    (*model)->pivots[0].raw = model::RawPivotXml{"x", c.table_xml, std::nullopt};
    const ooxml::Package package = saved(*workbook);
    EXPECT_EQ(ooxml::find_part(package, "/xl/pivotTables/pivotTable1.xml"), nullptr);
    EXPECT_EQ(ooxml::find_part(package, "/xl/pivotCache/pivotCacheDefinition1.xml"), nullptr);
    // With no cache written, the workbook part must not list any either, or the list would point
    // to a part that is not there.
    EXPECT_THAT(part_text(package, "/xl/workbook.xml"), Not(HasSubstr("pivotCaches")));
  }
}

TEST(PivotImport, RefreshesOnLoadAndTellsWhatItDrops) {
  auto workbook = sales_workbook(region_by_product());
  // The flag has to be set before saving, since it is the saved cache definition that tells the
  // next reader to refresh.
  workbook->pivot_caches[0].refresh_on_load = true;
  auto bytes = write_workbook(*workbook, nullptr);
  auto package = ooxml::open_package(*bytes);
  // The source changes behind the saved cache; refresh on load reads the cells again.
  std::string& sheet = const_cast<std::string&>(ooxml::find_part(*package, "/xl/worksheets/sheet1.xml")->data);
  // The first Amount, 10, is looked for in the raw sheet text, and the position is asserted
  // because the replacement would otherwise start at an invalid place. The nine characters
  // replaced are the whole element, so the sheet stays well-formed.
  const std::size_t at = sheet.find("<v>10</v>");
  ASSERT_NE(at, std::string::npos);
  sheet.replace(at, 9, "<v>11</v>");
  auto read = read_workbook(*ooxml::write_package(*package));
  ASSERT_TRUE(read.has_value());
  const model::PivotCache& cache = read->workbook->pivot_caches[0];
  // Record 0, field 3 is the first Amount. The records part still says 10, so 11 can only have
  // come from the sheet.
  EXPECT_EQ(cache.records.item(0, 3), model::PivotItem::of_number(11));

  // Leaves the workbook only its sheet relationship, so the cache it lists leads nowhere. The
  // table part is still present and still names that cache.
  ooxml::put_part_relationships(*package, *ooxml::parse_part_name("/xl/workbook.xml"),
                                {{"rId1", std::string(kWorksheetRelType), "worksheets/sheet1.xml", false}});
  auto missing = read_workbook(*ooxml::write_package(*package));
  ASSERT_TRUE(missing.has_value());
  std::vector<std::string> codes;
  for (const auto& warning : missing->warnings) codes.push_back(warning.code);
  EXPECT_THAT(codes, ::testing::IsSupersetOf({"xlsx.pivotCache.missing", "xlsx.pivot.noCache"}));
  // A table whose cache cannot be found is dropped with a warning, unlike one whose cache is
  // merely unsupported, which is kept as text.
  EXPECT_TRUE(missing->workbook->sheet_model(0).pivots.empty());
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// The sales workbook saved, with its pivot table part replaced, and read again.
std::unique_ptr<model::Workbook> read_with_table(const std::string& table_xml, std::vector<std::string>* warnings) {
  // The sales cache stays as saved and only the table part is replaced, so the given XML has to
  // fit five fields and cache id 1. Warning texts are appended here, not codes, and the list is
  // required.
  auto workbook = sales_workbook(region_by_product());
  auto bytes = write_workbook(*workbook, nullptr);
  auto package = ooxml::open_package(*bytes);
  ooxml::put_part(*package, *ooxml::parse_part_name("/xl/pivotTables/pivotTable1.xml"), kPivotTableType, table_xml);
  auto read = read_workbook(*ooxml::write_package(*package));
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
  if (!read) return nullptr;
  for (const auto& warning : read->warnings) warnings->push_back(warning.text);
  return std::move(read->workbook);
}

// Region's items in the saved cache: East, West, North, blank; Product's: Pens, Ink, Paper.
std::string table_xml(std::string_view root_attrs, std::string_view body, std::string_view location = "") {
  // The location has a fixed place, H10:L20, so that results can be checked against known cells.
  // Extra location attributes are joined straight onto the reference and so must begin with a
  // space.
  return std::string("<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "name=\"T\" cacheId=\"1\" ") + std::string(root_attrs) + "><location ref=\"H10:L20\"" +
         std::string(location) + "/>" +
         std::string(body) + "</pivotTableDefinition>";
}

// One empty element for each of the five cache fields. None names an axis, so placement comes from
// the row, column and data field lists that a case adds.
constexpr std::string_view kFiveFields =
    "<pivotFields count=\"5\"><pivotField/><pivotField/><pivotField/><pivotField/><pivotField/></pivotFields>";

// With two values and no field across, a compact table heads its rows and values in one row;
// outline and tabular tables name the values field in a row above, which the location counts.
TEST(PivotExport, OutlineAndTabularTablesNameTheValuesFieldInARowOfItsOwn) {
  // Each layout is checked three ways: in the cells, in the location written to the file, and
  // after reading back.
  struct Case {
    model::PivotLayout layout;
    std::vector<std::string> top_rows;  // H1:J1 then H2:J2
    std::string_view location;
  };
  const Case cases[] = {
      {model::PivotLayout::compact, {"Row Labels", "Sum of Amount", "Sum of Units", "East", "", ""},
       R"(firstHeaderRow="0" firstDataRow="1" firstDataCol="1")"},
      {model::PivotLayout::outline, {"", "Values", "", "Region", "Sum of Amount", "Sum of Units"},
       R"(firstHeaderRow="1" firstDataRow="2" firstDataCol="1")"},
      {model::PivotLayout::tabular, {"", "Values", "", "Region", "Sum of Amount", "Sum of Units"},
       R"(firstHeaderRow="1" firstDataRow="2" firstDataCol="1")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    // The layout belongs to the row field, not to the table, so it is set before the fields are
    // handed over.
    model::AxisField region = axis(0);
    region.layout = c.layout;
    auto workbook = sales_workbook({{region}, {}, {sum_of(3), sum_of(4)}, {}});
    std::vector<std::string> top;
    // Reads H1:J2 row by row. Numbers are taken as empty text, which is why the compact case
    // expects "East" followed by two empty entries: its second row already holds sums.
    for (std::uint32_t row = 0; row < 2; ++row)
      for (std::uint32_t col = 7; col < 10; ++col) {
        const formula::Value value = workbook->cell_value_at({0, row, col});
        top.push_back(value.is_text() ? value.as_text() : std::string());
      }
    EXPECT_EQ(top, c.top_rows);
    const ooxml::Package package = saved(*workbook);
    EXPECT_THAT(part_text(package, "/xl/pivotTables/pivotTable1.xml"), HasSubstr(c.location));
    // Four regions (the blank one too) and the grand total below the header rows.
    const std::uint32_t last = c.layout == model::PivotLayout::compact ? 5 : 6;
    const formula::Value total = workbook->cell_value_at({0, last, 7});
    EXPECT_EQ(total.is_text() ? total.as_text() : "", "Grand Total");
    auto again = reopened(*workbook);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->sheet_model(0).pivots.at(0).location, workbook->sheet_model(0).pivots.at(0).location);
  }
}

// A table made in another language shows that language's header and total texts, and is saved
// with them.
TEST(PivotImport, RendersAndKeepsTheCaptionsOfTheDefinition) {
  // Field -2 stands for the values themselves. Listed after Product in the column fields, it puts
  // the two value labels under each product, which gives three header rows and six value columns
  // before the totals.
  const std::string xml = table_xml(
      "dataCaption=\"Werte\" grandTotalCaption=\"Gesamtergebnis\" rowHeaderCaption=\"Zeilenbeschriftungen\" "
      "colHeaderCaption=\"Spaltenbeschriftungen\"",
      std::string("<pivotFields count=\"5\"><pivotField axis=\"axisRow\"/><pivotField axis=\"axisCol\"/>"
                  "<pivotField/><pivotField dataField=\"1\"/><pivotField dataField=\"1\"/></pivotFields>"
                  "<rowFields count=\"1\"><field x=\"0\"/></rowFields><colFields count=\"2\"><field x=\"1\"/>"
                  "<field x=\"-2\"/></colFields><dataFields count=\"2\"><dataField fld=\"3\"/><dataField fld=\"4\"/>"
                  "</dataFields>"));
  std::vector<std::string> warnings;
  auto workbook = read_with_table(xml, &warnings);
  ASSERT_NE(workbook, nullptr);
  const model::PivotTable& table = workbook->sheet_model(0).pivots.at(0);
  EXPECT_EQ(table.options.data_caption, "Werte");
  // Takes zero-based positions, so (9, 8) is I10. A cell that holds no text gives an empty string,
  // and the comparison then fails with a readable message.
  auto text_at = [&](std::uint32_t row, std::uint32_t col) {
    const formula::Value value = workbook->cell_value_at({0, row, col});
    return value.is_text() ? value.as_text() : std::string();
  };
  // H10: the column header over the product and value labels; H12: the row header; the
  // grand total row below the four regions and the grand total columns right of the products.
  EXPECT_EQ(text_at(9, 8), "Spaltenbeschriftungen");
  EXPECT_EQ(text_at(11, 7), "Zeilenbeschriftungen");
  // Headers fill rows 9 to 11 and the four regions rows 12 to 15, so the total is in row 16.
  EXPECT_EQ(text_at(16, 7), "Gesamtergebnis");
  // Three products with two values each fill columns 8 to 13, and the totals start at 14. The
  // grand total caption does not replace the label here, since each value needs a total column of
  // its own name.
  EXPECT_EQ(text_at(10, 14), "Total Sum of Amount");
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes.has_value());
  // The captions are looked for in the written text as well, so a default put in their place on
  // saving would be noticed even if reading hid it.
  const std::string written = part_text(*bytes, "/xl/pivotTables/pivotTable1.xml");
  for (const char* attr : {"dataCaption=\"Werte\"", "grandTotalCaption=\"Gesamtergebnis\"",
                           "rowHeaderCaption=\"Zeilenbeschriftungen\"", "colHeaderCaption=\"Spaltenbeschriftungen\""})
    EXPECT_THAT(written, HasSubstr(attr));
  auto again = read_workbook(*bytes);
  ASSERT_TRUE(again.has_value());
  // Comparing all options also catches an option that the definition left out and that saving
  // turned into something else.
  EXPECT_EQ(again->workbook->sheet_model(0).pivots.at(0).options, table.options);
}

TEST(PivotImport, ReadsDefinitionsAsWrittenByOtherPrograms) {
  using model::AggFunc;
  struct Case {
    const char* name;
    std::string xml;
    std::function<void(const model::PivotTable&)> check;
  };
  // Count is the nearest function the standard attribute can name, so a distinct count is marked
  // in an extension under the program's own namespace. The prefix is declared on the inner element
  // here, while the writer declares it on the extension element; both have to be understood.
  const std::string own_ext = std::string("<extLst><ext uri=\"") + std::string(kOwnPivotExtUri) +
                              "\"><vl:dataField xmlns:vl=\"" + std::string(kOwnPivotNamespace) +
                              "\" distinctCount=\"1\"/></ext></extLst>";
  const std::vector<Case> cases = {
      {"values among the row fields, an unusable field skipped",
       table_xml("dataOnRows=\"1\"", std::string(kFiveFields) +
                                         "<rowFields count=\"4\"><field x=\"0\"/><field x=\"-2\"/><field x=\"7\"/>"
                                         "<field x=\"1\"/></rowFields><dataFields count=\"2\"><dataField fld=\"3\"/>"
                                         "<dataField fld=\"4\"/></dataFields>"),
       [](const model::PivotTable& t) {
         // The list is 0, -2, 7, 1. Index 7 is past the five fields and is skipped, leaving Region
         // and Product as rows. The values stood after one usable field, hence position 1.
         ASSERT_EQ(t.rows.size(), 2u);
         EXPECT_EQ(t.rows[1].field, 1u);
         EXPECT_EQ(t.options.values_position, 1u);
         EXPECT_EQ(t.options.values_in, model::ValuesIn::rows);
       }},
      {"value, top and unknown filters",
       table_xml("", std::string(kFiveFields) +
                         "<rowFields count=\"2\"><field x=\"0\"/><field x=\"1\"/></rowFields>"
                         "<dataFields count=\"2\"><dataField fld=\"3\"/><dataField fld=\"4\"/></dataFields><filters count=\"3\">"
                         "<filter fld=\"0\" type=\"valueGreaterThan\" iMeasureFld=\"1\"><autoFilter><filterColumn colId=\"0\">"
                         "<customFilters><customFilter operator=\"greaterThan\" val=\"100\"/></customFilters></filterColumn>"
                         "</autoFilter></filter><filter fld=\"1\" type=\"count\"><autoFilter><filterColumn colId=\"0\">"
                         "<top10 top=\"0\" percent=\"1\" val=\"5\"/></filterColumn></autoFilter></filter>"
                         "<filter fld=\"1\" type=\"thisMonth\"/></filters>"),
       [](const model::PivotTable& t) {
         // The first filter compares the second value field with 100, and the second operand it
         // has no use for stays 0. The second filter says "count" in its type but has percent set
         // in its top10 element, and the element decides. The "thisMonth" filter is left out and
         // Product keeps the one before it.
         ASSERT_EQ(t.rows.size(), 2u);
         EXPECT_EQ(t.rows[0].filter, (model::PivotFilter{model::ValueFilter{model::PivotValueOp::greater, 1, 100, 0}}));
         EXPECT_EQ(t.rows[1].filter, (model::PivotFilter{model::TopFilter{0, true, 5, model::PivotTopBy::percent}}));
       }},
      {"page fields and hidden items of a field on no axis",
       table_xml("", "<pivotFields count=\"5\"><pivotField axis=\"axisPage\"><items count=\"2\"><item h=\"1\" x=\"0\"/>"
                     "<item x=\"1\"/></items></pivotField><pivotField multipleItemSelectionAllowed=\"1\" axis=\"axisPage\">"
                     "<items count=\"3\"><item x=\"0\"/><item h=\"1\" x=\"1\"/><item x=\"2\"/></items></pivotField>"
                     "<pivotField/><pivotField/><pivotField><items count=\"2\"><item x=\"0\" h=\"1\"/><item x=\"1\"/></items>"
                     "</pivotField></pivotFields><pageFields count=\"2\"><pageField fld=\"0\"/><pageField fld=\"1\"/>"
                     "</pageFields>"),
       [](const model::PivotTable& t) {
         // Region hides an item but does not allow several to be selected, so its hidden flag is
         // not taken as a selection. Product allows it, and the items not hidden, 0 and 2, become
         // the selection. Units is on no axis, so its visible item 1 goes to the separate field
         // filters.
         ASSERT_EQ(t.filters.size(), 2u);
         EXPECT_EQ(t.filters[0].selected, std::nullopt);
         EXPECT_EQ(t.filters[1].selected, (std::set<std::uint32_t>{0, 2}));
         ASSERT_EQ(t.field_filters.size(), 1u);
         EXPECT_EQ(t.field_filters[0], (model::PageField{4, std::set<std::uint32_t>{1}}));
       }},
      {"data field functions, show-as modes and names",
       table_xml("", std::string(kFiveFields) +
                         "<rowFields count=\"1\"><field x=\"0\"/></rowFields><dataFields count=\"5\">"
                         "<dataField name=\"Sum of Amount\" fld=\"3\" baseField=\"0\" baseItem=\"0\"/>"
                         "<dataField name=\"Total\" fld=\"3\" subtotal=\"stdDevp\"/>"
                         "<dataField fld=\"1\" subtotal=\"count\">" + own_ext + "</dataField>"
                         "<dataField fld=\"3\" subtotal=\"median\" showDataAs=\"difference\" baseField=\"0\" baseItem=\"1048829\"/>"
                         "<dataField fld=\"3\" showDataAs=\"percent\" baseField=\"0\" baseItem=\"99\"/></dataFields>"),
       [](const model::PivotTable& t) {
         // A name equal to the automatic one is stored as empty, so that it can follow later
         // changes; "Total" is a name of its own. The unknown function "median" falls back to sum.
         // Base item 1048829 means the next item, and 99, past Region's four items, falls back to
         // the previous one.
         ASSERT_EQ(t.values.size(), 5u);
         EXPECT_EQ(t.values[0].name, "");
         EXPECT_EQ(t.values[1].name, "Total");
         EXPECT_EQ(t.values[1].func, AggFunc::std_dev_p);
         EXPECT_EQ(t.values[2].func, AggFunc::distinct_count);
         EXPECT_EQ(t.values[3].func, AggFunc::sum);
         EXPECT_EQ(t.values[3].show_as, (model::ShowAs{model::ShowAsMode::difference_from, 0, {model::BaseItem::Kind::next, 0}}));
         EXPECT_EQ(t.values[4].show_as, (model::ShowAs{model::ShowAsMode::percent_of, 0, {model::BaseItem::Kind::previous, 0}}));
       }},
      {"options and the page rows above the location",
       table_xml("indent=\"300\" showError=\"1\" rowGrandTotals=\"off\"",
                 std::string("<pivotFields count=\"5\"><pivotField axis=\"axisPage\"/><pivotField/><pivotField/>"
                             "<pivotField/><pivotField/></pivotFields><pageFields count=\"1\"><pageField fld=\"0\"/>"
                             "</pageFields>"),
                 " rowPageCount=\"1\""),
       [](const model::PivotTable& t) {
         // An indent of 300 is held to 127. Errors are switched on with no text given, which reads
         // as an empty text, and "off" counts as false.
         EXPECT_EQ(t.options.compact_rows_indent, 127);
         EXPECT_EQ(t.options.error_as, "");
         EXPECT_FALSE(t.options.grand_total_rows);
         EXPECT_EQ(t.location.r0, 7u);  // H10 less one page row and the gap
         EXPECT_EQ(t.location.c0, 7u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    auto workbook = read_with_table(c.xml, &warnings);
    ASSERT_NE(workbook, nullptr);
    // Skipped fields, functions and filters are tolerated quietly: none of the cases may raise a
    // warning that mentions a pivot.
    EXPECT_THAT(warnings, Not(::testing::Contains(HasSubstr("pivot"))));
    ASSERT_EQ(workbook->sheet_model(0).pivots.size(), 1u);
    const model::PivotTable& table = workbook->sheet_model(0).pivots[0];
    // A table kept as text could have the right place and name, so this shows that the definition
    // was really read into the model.
    EXPECT_FALSE(table.raw.has_value());
    c.check(table);
  }
}

// Two ways to end up read-only: a marker of a kind of table that is not supported, where even an
// empty hierarchy list counts, and a definition that reads well but breaks a rule of the model,
// such as one field used twice on the rows.
TEST(PivotImport, KeepsTablesItCannotReadReadOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {table_xml("", "<pivotHierarchies count=\"0\"/>"), "OLAP"},
      {table_xml("", std::string(kFiveFields) + "<rowFields count=\"2\"><field x=\"0\"/><field x=\"0\"/></rowFields>"),
       "unreadable definition (invalid pivot table: field 0 is used twice)"},
  };
  for (const auto& [xml, reason] : cases) {
    SCOPED_TRACE(reason);
    std::vector<std::string> warnings;
    auto workbook = read_with_table(xml, &warnings);
    ASSERT_NE(workbook, nullptr);
    ASSERT_EQ(workbook->sheet_model(0).pivots.size(), 1u);
    const model::PivotTable& table = workbook->sheet_model(0).pivots[0];
    ASSERT_TRUE(table.raw.has_value());
    EXPECT_EQ(table.raw->reason, reason);
    EXPECT_EQ(table.raw->xml, xml);
    // The warning is built from the same reason that is stored with the table, so a user sees why
    // it cannot be edited.
    EXPECT_THAT(warnings, ::testing::Contains("sheet \"Sheet1\": pivot table \"T\": " + reason +
                                              " not supported; kept read-only"));
    // The cache is an ordinary one here and is written from the model, while the table still goes
    // out with its exact text.
    EXPECT_EQ(part_text(saved(*workbook), "/xl/pivotTables/pivotTable1.xml"), xml);
  }
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// Fixes the text of the definitions, including the order of attributes, by looking for exact
// pieces. A harmless reordering in the writer therefore fails here too, and the pieces have to be
// changed along with it.
TEST(PivotExport, WritesDefinitionsInTheirFixedForm) {
  using model::AggFunc;
  struct Case {
    const char* name;
    model::PivotFields fields;
    std::function<void(model::PivotTable&)> edit;
    std::string part;
    std::vector<std::string> pieces;
  };
  const std::string table = "/xl/pivotTables/pivotTable1.xml";
  const std::string cache = "/xl/pivotCache/pivotCacheDefinition1.xml";
  // Two report filters push a table placed at H1 down to H4: two filter rows and one empty row
  // come first. A single selected item is named on the page field itself, as item 3 of Units. Two
  // items instead set the multiple selection flag and hide the others, so of Product only Ink,
  // index 1, is hidden.
  const std::vector<Case> cases = {
      {"default options, no column field",
       {{axis(0)}, {}, {sum_of(3)}, {}},
       {},
       table,
       {"dataCaption=\"Values\" updatedVersion=\"6\" minRefreshableVersion=\"3\" useAutoFormatting=\"1\" "
        "itemPrintTitles=\"1\" createdVersion=\"6\" outline=\"1\" outlineData=\"1\" multipleFieldFilters=\"0\">",
        "<colItems count=\"1\"><i/></colItems>",
        "<pivotField axis=\"axisRow\" showAll=\"0\" sortType=\"ascending\">",
        "<pivotField dataField=\"1\" showAll=\"0\"/>",
        "<dataField name=\"Sum of Amount\" fld=\"3\" baseField=\"0\" baseItem=\"0\"/>",
        "<pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" showColHeaders=\"1\" "
        "showRowStripes=\"0\" showColStripes=\"0\" showLastColumn=\"1\"/>"}},
      {"report filters of one and of two items",
       {{axis(0)}, {}, {sum_of(3)}, {{1, std::set<std::uint32_t>{0, 2}}, {4, std::set<std::uint32_t>{3}}}},
       {},
       table,
       {"<location ref=\"H4:I5\" firstHeaderRow=\"0\" firstDataRow=\"1\" firstDataCol=\"1\" rowPageCount=\"2\" colPageCount=\"1\"/>",
        "<pivotField axis=\"axisPage\" showAll=\"0\" multipleItemSelectionAllowed=\"1\"><items count=\"4\">"
        "<item h=\"1\" x=\"1\"/><item x=\"2\"/><item x=\"0\"/><item t=\"default\"/></items></pivotField>",
        "<pageFields count=\"2\"><pageField fld=\"1\" hier=\"-1\"/><pageField fld=\"4\" item=\"3\" hier=\"-1\"/></pageFields>"}},
      {"custom subtotals, tabular layout, a sort by value",
       {{axis(0)}, {}, {sum_of(3)}, {}},
       [](model::PivotTable& t) {
         // The numeric count is written as "countSubtotal", and each custom subtotal adds an item
         // of its own after the ordinary ones, with the default subtotal switched off.
         t.rows[0].subtotals = model::SubtotalsCustom{{AggFunc::sum, AggFunc::count_nums}};
         t.rows[0].layout = model::PivotLayout::tabular;
         // Sorting by value needs a scope that names the value. Field 4294967294 is -2 as an
         // unsigned 32-bit number, the values field, and "x" with 0 picks the first value.
         t.rows[0].sort = model::SortByValue{0, true};
       },
       table,
       {"compact=\"0\" compactData=\"0\" multipleFieldFilters=\"0\">",
        "<pivotField axis=\"axisRow\" showAll=\"0\" compact=\"0\" outline=\"0\" sortType=\"descending\" "
        "defaultSubtotal=\"0\" sumSubtotal=\"1\" countSubtotal=\"1\">",
        "<item t=\"sum\"/><item t=\"count\"/></items><autoSortScope><pivotArea dataOnly=\"0\" outline=\"0\" "
        "fieldPosition=\"0\"><references count=\"1\"><reference field=\"4294967294\" count=\"1\" selected=\"0\">"
        "<x v=\"0\"/></reference></references></pivotArea></autoSortScope></pivotField>"}},
      {"data field extensions and base items",
       {{axis(0)}, {}, {model::DataField{1, "", AggFunc::distinct_count, {model::ShowAsMode::rank, 0, {}}},
                        model::DataField{3, "", AggFunc::std_dev_p, {model::ShowAsMode::difference_from, 0, {}}}}, {}},
       {},
       table,
       {"<dataField name=\"Distinct Count of Product\" fld=\"1\" subtotal=\"count\" baseField=\"0\" baseItem=\"0\">"
        "<extLst><ext uri=\"{E15A36E0-9728-4e99-A89B-3F7291B0FE68}\" xmlns:x14=\"http://schemas.microsoft.com/office/"
        "spreadsheetml/2009/9/main\"><x14:dataField pivotShowAs=\"rankDescending\"/></ext><ext uri=\"" +
            std::string(kOwnPivotExtUri) + "\" xmlns:vl=\"" + std::string(kOwnPivotNamespace) +
            "\"><vl:dataField distinctCount=\"1\"/></ext></extLst></dataField>",
        "subtotal=\"stdDevp\" showDataAs=\"difference\" baseField=\"0\" baseItem=\"1048828\"/>"}},
      {"label, top and value filters numbered rows first",
       {{axis(0)}, {axis(1)}, {sum_of(3)}, {}},
       [](model::PivotTable& t) {
         // The column filter is set first on purpose: the numbers in the file follow rows, then
         // columns, so Region's filter still gets id 1. "Does not contain" has no operator of its
         // own and is written as not equal to the pattern *ab*.
         t.cols[0].filter = model::TopFilter{0, true, 10, model::PivotTopBy::percent};
         t.rows[0].filter = model::LabelFilter{model::PivotLabelOp::not_contains, "ab", ""};
       },
       table,
       {"<filters count=\"2\"><filter fld=\"0\" type=\"captionNotContains\" evalOrder=\"-1\" id=\"1\" stringValue1=\"ab\">"
        "<autoFilter ref=\"A1\"><filterColumn colId=\"0\"><customFilters><customFilter operator=\"notEqual\" "
        "val=\"*ab*\"/></customFilters></filterColumn></autoFilter></filter>",
        "<filter fld=\"1\" iMeasureFld=\"0\" type=\"percent\" evalOrder=\"-1\" id=\"2\"><autoFilter ref=\"A1\">"
        "<filterColumn colId=\"0\"><top10 top=\"0\" percent=\"1\" val=\"10\" filterVal=\"10\"/>"}},
      {"a between filter",
       {{axis(0)}, {}, {sum_of(3)}, {}},
       [](model::PivotTable& t) {
         // Between becomes two conditions joined by "and", both including their limits. The large
         // limit is written as 1e20, without a sign or a row of zeros.
         t.rows[0].filter = model::ValueFilter{model::PivotValueOp::between, 0, 1.5, 1e20};
       },
       table,
       {"<customFilters and=\"1\"><customFilter operator=\"greaterThanOrEqual\" val=\"1.5\"/>"
        "<customFilter operator=\"lessThanOrEqual\" val=\"1e20\"/></customFilters>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto workbook = sales_workbook(c.fields);
    if (c.edit) edit_table(*workbook, c.edit);
    // Edits are applied before saving, so the text reflects the updated table and not the one
    // first created.
    const std::string text = part_text(saved(*workbook), c.part);
    for (const std::string& piece : c.pieces) EXPECT_THAT(text, HasSubstr(piece));
  }
}

// Grouping Day by three units turns one field into three: Day itself holds the months, and Years
// and Quarters are added behind the source columns as fields 5 and 6. The calculated field comes
// after them.
TEST(PivotExport, WritesGroupsAndCalculatedFieldsInTheCacheDefinition) {
  auto workbook = sales_workbook({{axis(2)}, {}, {sum_of(3)}, {}});
  ASSERT_TRUE(model::group_pivot_field(*workbook, 1, 2,
                                       model::DateGroupSpec{{model::DateGroupBy::months, model::DateGroupBy::quarters,
                                                             model::DateGroupBy::years}})
                  .has_value());
  ASSERT_TRUE(model::set_calculated_field(*workbook, 1, std::nullopt, "Double", "Amount*2").has_value());
  const std::string text = part_text(saved(*workbook), "/xl/pivotCache/pivotCacheDefinition1.xml");
  const auto& fields = workbook->pivot_caches[0].fields;
  std::vector<std::string> pars;
  for (std::uint32_t f = 0; f < fields.size(); ++f) {
    if (!fields[f].group) continue;
    // The search for the group starts at the field's own element, so it finds that field's group
    // and not an earlier one. The piece taken ends just before the closing bracket of the start
    // tag, which is enough to show its parent and base.
    const auto at = text.find("<cacheField name=\"" + fields[f].name + "\"");
    const auto group = text.find("<fieldGroup", at);
    pars.push_back(fields[f].name + " " + text.substr(group, text.find('>', group) - group));
  }
  // Months point to quarters, quarters to years, years to nothing.
  EXPECT_THAT(pars, ::testing::ElementsAre("Day <fieldGroup par=\"6\" base=\"2\"", "Years <fieldGroup base=\"2\"",
                                           "Quarters <fieldGroup par=\"5\" base=\"2\""));
  // The range is taken from the data: the earliest and latest of the eight dates.
  EXPECT_THAT(text, HasSubstr("<rangePr groupBy=\"months\" startDate=\"2024-01-15T00:00:00\" "
                              "endDate=\"2025-01-02T00:00:00\"/>"));
  // A calculated field has no column in the source, so it is marked as not a database field and
  // carries its formula instead of shared items.
  EXPECT_THAT(text, HasSubstr("<cacheField name=\"Double\" numFmtId=\"0\" formula=\"Amount*2\" databaseField=\"0\"/>"));
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// Cache definitions a damaged or hostile file may hold: each opens, with whatever it keeps.
TEST(PivotImport, SurvivesDamagedCacheDefinitions) {
  auto workbook = sales_workbook(region_by_product());
  auto bytes = write_workbook(*workbook, nullptr);
  const std::string definition_name = "/xl/pivotCache/pivotCacheDefinition1.xml";
  const std::string records_name = "/xl/pivotCache/pivotCacheRecords1.xml";
  const std::string original = testing::part_text(*bytes, definition_name);
  // Each call edits a copy of the saved definition, so every case has just one kind of damage. A
  // search text that is not there is reported and the copy comes back unchanged; without that
  // check the case would pass while testing nothing.
  auto replace = [&](std::string from, std::string to) {
    std::string text = original;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The XML is well-formed in every case; it is the numbers that do not fit. Base 99 has no field,
  // index 7 has no group among the one listed, item 40 is past Region's four, and a sixth field
  // has no column in the five-column records.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a group over a field past the last",
       replace("<cacheField name=\"Units\" numFmtId=\"0\">",
               "<cacheField name=\"Units\" numFmtId=\"0\"><fieldGroup base=\"99\"><discretePr count=\"1\"><x v=\"5\"/>"
               "</discretePr><groupItems count=\"1\"><s v=\"g\"/></groupItems></fieldGroup>")},
      {"an items group with a short map and indexes past its items",
       replace("</cacheFields>",
               "<cacheField name=\"G\" numFmtId=\"0\" databaseField=\"0\"><fieldGroup base=\"0\"><discretePr count=\"1\">"
               "<x v=\"7\"/></discretePr><groupItems count=\"1\"><s v=\"g\"/></groupItems></fieldGroup></cacheField>"
               "</cacheFields>")},
      {"a calculated item past the items",
       replace("</cacheFields>",
               "</cacheFields><calculatedItems count=\"1\"><calculatedItem formula=\"=1\"><pivotArea><references>"
               "<reference field=\"0\"><x v=\"40\"/></reference></references></pivotArea></calculatedItem>"
               "</calculatedItems>")},
      {"more fields than the records hold", replace("<cacheFields count=\"5\">", "<cacheFields count=\"5\"><cacheField name=\"E\"/>")},
      {"no fields at all", replace("<cacheFields count=\"5\">", "<cacheFields count=\"5\"></cacheFields><elsewhere>")},
  };
  for (auto [name, definition] : cases) {
    SCOPED_TRACE(name);
    // The last case closes the field list at once and opens another element round the old fields.
    // The old closing tag, 14 characters long, then has to become that element's end, or the text
    // would be malformed and the case would test something else. The pair is taken by value so
    // that it can be edited.
    if (const std::size_t open = definition.find("<elsewhere>"); open != std::string::npos)
      definition.replace(definition.find("</cacheFields>", open), 14, "</elsewhere>");
    auto package = ooxml::open_package(*bytes);
    ooxml::put_part(*package, *ooxml::parse_part_name(definition_name), kPivotCacheDefinitionType, definition);
    auto read = read_workbook(*ooxml::write_package(*package));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_EQ(read->workbook->pivot_caches.size(), 1u);
    // The item with index 40 has nothing to refer to and is dropped, while its cache stays. In the
    // other cases there were none to begin with.
    EXPECT_TRUE(read->workbook->pivot_caches[0].calculated_items.empty());
  }
  auto package = ooxml::open_package(*bytes);
  // Broken XML is treated differently from odd numbers: an unclosed records part fails the whole
  // read, and the error has to name the part.
  ooxml::put_part(*package, *ooxml::parse_part_name(records_name), kPivotCacheRecordsType, "<pivotCacheRecords><r>");
  auto broken = read_workbook(*ooxml::write_package(*package));
  ASSERT_FALSE(broken.has_value());
  EXPECT_THAT(broken.error().message(), HasSubstr("pivotCacheRecords1.xml"));

  // Records read from the pivot table's own part: the read lets go of records parts, but not
  // of one the table still has to read.
  package = ooxml::open_package(*bytes);
  // All links of the definition are turned to the table part, so one part is asked for twice, in
  // two roles. It holds no records, yet the read has to succeed and the table still has to be
  // there.
  for (ooxml::Relationship& rel : package->part_relationships.at(*ooxml::parse_part_name(definition_name)))
    rel.target = "../pivotTables/pivotTable1.xml";
  auto shared = read_workbook(*ooxml::write_package(*package));
  ASSERT_TRUE(shared.has_value()) << shared.error().message();
  EXPECT_EQ(shared->workbook->sheet_model(0).pivots.size(), 1u);
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// The records part in spellings other writers use, read by the one-pass reader or, for the
// forms it leaves alone, by the event reader: the records come out the same either way.
TEST(PivotImport, ReadsRecordsInEverySpellingAlike) {
  // The sheet has eight rows but each records text has two, so a result of two shows that the
  // records come from the part and not from the cells.
  auto workbook = sales_workbook(region_by_product());
  auto bytes = write_workbook(*workbook, nullptr);
  const std::string name = "/xl/pivotCache/pivotCacheRecords1.xml";
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // Region shared (East, West, North, blank), Product shared (Pens, Ink, Paper), Day, Amount and
  // Units inline; two records only.
  const std::string first = "<x/><x/><n v=\"45306\"/><n v=\"10\"/><n v=\"1\"/>";
  // The second text writes the index 1 as a character reference and 20 as "2" followed by one, and
  // binds its prefix to an unrelated namespace, so elements are matched by local name. Its second
  // record has a sixth value, which is ignored because there are only five fields. Counts are left
  // out in the later cases and so cannot be relied on.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"as written", "<pivotCacheRecords " + ns + " count=\"2\"><r>" + first + "</r><r><x v=\"1\"/><x/><n v=\"45342\"/>"
                     "<n v=\"20\"/><n v=\"2\"/></r></pivotCacheRecords>"},
      {"prefixes, quotes, references, comments and spaces",
       "<?xml version='1.0'?>\n<!-- made elsewhere --><p:pivotCacheRecords xmlns:p=\"urn:x\" count = '2' >\n <p:r>" + first +
           "</p:r>\n<p:r><p:x v='&#x31;'/><p:x/><p:n v=\"45342\"></p:n><p:n v=\"2&#48;\"/><p:n v=\"2\"/><p:n v=\"9\"/>"
           "</p:r></p:pivotCacheRecords>"},
      {"text inside an item, read by the event reader",
       "<pivotCacheRecords " + ns + "><r>" + first + "</r><r><x v=\"1\">text</x><x/><n v=\"45342\"/><n v=\"20\"/>"
       "<n v=\"2\"/></r></pivotCacheRecords>"},
      {"a tab in a value, read by the event reader",
       "<pivotCacheRecords " + ns + "><r>" + first + "</r><r><x v=\"\t1\"/><x/><n v=\"45342\"/><n v=\"20\"/>"
       "<n v=\"2\"/></r><other/></pivotCacheRecords>"},
  };
  // Holds the records of the first case, the plain spelling, which every later case is compared
  // with. That case therefore has to stay first.
  std::optional<model::CacheRecords> expected;
  for (const auto& [label, records] : cases) {
    SCOPED_TRACE(label);
    auto package = ooxml::open_package(*bytes);
    ooxml::put_part(*package, *ooxml::parse_part_name(name), kPivotCacheRecordsType, records);
    auto read = read_workbook(*ooxml::write_package(*package));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const model::PivotCache& cache = read->workbook->pivot_caches[0];
    ASSERT_EQ(cache.records.size(), 2u);
    // Item (1, 0) was stored as index 1, and comparing it with "West" shows that the index is
    // resolved through the shared items. Both values are checked directly because equal records
    // alone could all be wrong in the same way.
    EXPECT_EQ(cache.records.item(1, 0), model::PivotItem::of_text("West"));
    EXPECT_EQ(cache.records.item(1, 3), model::PivotItem::of_number(20));
    if (!expected) expected = cache.records;
    EXPECT_EQ(cache.records, *expected);
  }
  // Tags that do not match, another root with an unclosed element, and a text cut off inside a
  // tag. Whichever reader meets them, the read has to fail with an error naming the part, rather
  // than return the records found so far.
  for (const std::string broken : {"<pivotCacheRecords><r></pivotCacheRecords>", "<r><x></r>", "<r"}) {
    SCOPED_TRACE(broken);
    auto package = ooxml::open_package(*bytes);
    ooxml::put_part(*package, *ooxml::parse_part_name(name), kPivotCacheRecordsType, broken);
    auto read = read_workbook(*ooxml::write_package(*package));
    ASSERT_FALSE(read.has_value());
    EXPECT_THAT(read.error().message(), HasSubstr("pivotCacheRecords1.xml"));
  }
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

TEST(PivotImport, BindsPivotChartsToTheTablesRead) {
  auto workbook = sales_workbook(region_by_product());
  // The chart is put together by hand and tied to the table by its id, 1. It needs at least one
  // series to be a chart worth writing, and its values point into the table's output, in column I.
  model::ChartObject chart;
  chart.id = 1;
  chart.anchor = model::OneCellAnchor{{0, 12, 0, 0}, 952500, 476250};
  coremodel::Series series;
  series.values = coremodel::RefData{"Sheet1!$I$3:$I$6", std::vector<coremodel::ChartValue>{1.0, 2.0}};
  chart.chart.series.push_back(std::move(series));
  // The binding is the table's id and not its position. It has to be set before the chart is moved
  // into the sheet, since the local object is not to be used afterwards.
  chart.pivot = 1;
  (*workbook->sheet_model_mut(0))->charts.push_back(std::move(chart));
  std::vector<std::string> warnings;
  auto back = reopened(*workbook, &warnings);
  ASSERT_NE(back, nullptr);
  // A chart whose table is not found on reading raises this warning, so its absence and the id
  // below together show that the link was found again through the file.
  EXPECT_THAT(warnings, Not(::testing::Contains("xlsx.pivotChart.unbound")));
  ASSERT_EQ(back->sheet_model(0).charts.size(), 1u);
  EXPECT_EQ(back->sheet_model(0).charts[0].pivot, 1u);
}

}  // namespace
}  // namespace norva::xlsx
