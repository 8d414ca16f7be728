// Slicer caches and slicers through the .xlsx writer and reader: table-source and pivot-source
// slicers come back equal, the written parts keep their fixed form, and damaged or refused parts
// drop what they must with a warning while the rest of the file opens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/slicers.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::input;
using testing::part_text;
using testing::relationships_of;
using testing::saved;

// The anchor spans three columns and eight rows, so at(5, 1) runs from column 5, row 1 to column
// 8, row 9. Each corner has one zero and one non-zero offset, placed differently, so a column
// offset swapped with a row offset would show when the states are compared.
model::TwoCellAnchor at(std::uint32_t col, std::uint32_t row) {
  return model::TwoCellAnchor{{col, 12700, row, 0}, {col + 3, 0, row + 8, 25400}};
}

// Sales rows on the first sheet under a table, a pivot table over them on "Report", a
// descending table-source cache, a pivot-source cache with its second item unselected and one
// over the numeric amounts that no slicer shows yet, and three slicers on the two sheets.
std::unique_ptr<model::Workbook> slicer_workbook() {
  auto workbook = std::make_unique<model::Workbook>();
  // The order of first appearance matters to the expected XML: East, West and North become shared
  // items 0, 1 and 2 of Region, while the four amounts are all distinct. East stands twice, so
  // Region has three items, not four.
  const char* rows[][3] = {{"Region", "Product", "Amount"}, {"East", "Pens", "10"}, {"West", "Ink", "20"},
                           {"North", "Pens", "30"},         {"East", "Paper", "40"}};
  // The cells fill rows 0 to 4 and columns 0 to 2, the same rectangle that the table and the pivot
  // source range name below.
  for (std::uint32_t r = 0; r < std::size(rows); ++r)
    for (std::uint32_t c = 0; c < 3; ++c) input(*workbook, r, c, rows[r][c]);
  // The table's id is 4, which TableSlicerSource{4, 2} below must repeat. The column there counts
  // from 1 (Product is 2), whereas pivot fields count from 0 (Region is 0, Amount is 2).
  EXPECT_TRUE(model::set_sheet_tables(*workbook, 0, {model::new_table(4, "Sales", 0, 0, 4, 2, {"Region", "Product", "Amount"})}));
  const formula::SheetId report = *workbook->add_sheet("Report");
  auto created = model::create_pivot(*workbook, model::make_pivot_source_range("Sheet1", 0, 0, 4, 2), report, 0, 0,
                                     {{model::AxisField{.field = 0}}, {}, {model::DataField{.field = 2}}, {}});
  // ASSERT macros need a function returning void, so the failure is recorded with EXPECT and the
  // function returns early. The caller then gets a workbook without pivot table or slicers.
  EXPECT_TRUE(created) << (created ? "" : created.error().message());
  if (!created) return workbook;
  const std::uint32_t pivot = created->first;
  const std::uint32_t cache = model::find_pivot(*workbook, pivot)->second->cache_id;

  // Caption, column count, row height and style are all set on this slicer, so that its expected
  // XML shows every one of these attributes.
  model::Slicer product{"Product", "Slicer_Product", at(5, 1)};
  product.id = 1;
  product.caption = "Product";
  product.show_caption = false;
  product.columns = 2;
  product.row_height = 300000;
  product.style = "SlicerStyleDark2";
  // The cache name is deliberately in another case than "Slicer_Region" below. The model has to
  // accept the match, and the writer has to keep this spelling in the slicer's cache attribute.
  model::Slicer region{"Region", "slicer_region", at(4, 0)};
  region.id = 2;
  region.caption = "Where";
  // A slicer with this style is written without a style attribute, and the reader has to put the
  // same style back for the round trip to compare equal.
  region.style = std::string(model::kNewSlicerStyle);
  // This one starts at row 12, below the first, which ends at row 8. The ids 1, 2, 3 run in sheet
  // order and then down the sheet, the order in which the reader gives them back.
  model::Slicer again{"Region 1", "Slicer_Region", at(4, 12)};
  again.id = 3;
  again.caption = "Again";
  again.style = "SlicerStyleOther1";
  // The order of the caches decides their part numbers: Product is slicerCache1, Region
  // slicerCache2 and Amount slicerCache3. The {1} in the Region cache is the shared item index of
  // West, the unselected one. Amount lists no pivot table and no slicer names it.
  model::SlicerState state{
      {{"Slicer_Product", "Product", model::TableSlicerSource{4, 2}, {}, model::SlicerSort::Descending},
       {"Slicer_Region", "Region", model::PivotSlicerSource{cache, 0, {pivot}}, {1}, model::SlicerSort::Ascending},
       {"Slicer_Amount", "Amount", model::PivotSlicerSource{cache, 2, {}}, {}, model::SlicerSort::Descending}},
      {{0, {product}}, {report, {region, again}}}};
  auto set = model::set_slicers(*workbook, std::move(state));
  EXPECT_TRUE(set) << (set ? "" : set.error().message());
  return workbook;
}

// What a test looks at after a read. The workbook is null when the read failed, so tests assert on
// it before they dereference it.
struct Read {
  std::unique_ptr<model::Workbook> workbook;
  std::vector<std::string> warnings;  // codes
  std::vector<std::string> texts;
};

// A failed read is recorded as a test failure and comes back as an empty Read, which the caller's
// own assertion then stops on.
Read read_bytes(const platform::Bytes& bytes) {
  auto read = read_workbook(bytes);
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  if (!read) return {};
  // Only the workbook and the texts are moved out of the result, so its warnings are still whole
  // for the loop that copies their codes.
  Read out{std::move(read->workbook), {}, std::move(read->texts)};
  for (const auto& warning : read->warnings) out.warnings.push_back(warning.code);
  return out;
}

TEST(SlicerRoundTrip, TableAndPivotSlicersComeBackEqual) {
  const auto workbook = slicer_workbook();
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes);
  const Read read = read_bytes(*bytes);
  ASSERT_TRUE(read.workbook);
  EXPECT_THAT(read.texts, ElementsAre());
  // The comparison takes in the pivot source's cache and pivot ids, so these too must come back
  // with the numbers they had before saving.
  EXPECT_EQ(model::collect_slicers(*read.workbook), model::collect_slicers(*workbook));
  // The caches' "#N/A" names stay in the file only.
  EXPECT_THAT(read.workbook->defined_names(), ElementsAre());
  // Saved again, the same bytes.
  auto again = write_workbook(*read.workbook, nullptr);
  ASSERT_TRUE(again);
  // The Region cache is the part compared, as it holds the pivot table reference, the item order
  // and the unselected item.
  EXPECT_EQ(testing::part_text(*again, "/xl/slicerCaches/slicerCache2.xml"),
            testing::part_text(*bytes, "/xl/slicerCaches/slicerCache2.xml"));
}

TEST(SlicerExport, WritesCachesSlicersListsAndFramesInTheirFixedForm) {
  const auto workbook = slicer_workbook();
  const ooxml::Package package = saved(*workbook);
  const std::string book = part_text(package, "/xl/workbook.xml");
  // The three names form one literal, so they must stand next to each other and in cache order,
  // not sorted by name.
  EXPECT_THAT(book, HasSubstr(R"(<definedName name="Slicer_Product">#N/A</definedName>)"
                              R"(<definedName name="Slicer_Region">#N/A</definedName>)"
                              R"(<definedName name="Slicer_Amount">#N/A</definedName>)"));
  EXPECT_THAT(book, HasSubstr(R"(<extLst><ext uri="{BBE1A952-AA13-448e-AADC-164F8A28A991}" )"
                              R"(xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
                              R"(<x14:slicerCaches><x14:slicerCache r:id="rId)"));
  EXPECT_THAT(book, HasSubstr(R"(<ext uri="{46BE6895-7355-4a93-B00E-2C351335B9C9}" )"
                              R"(xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
                              R"(<x15:slicerCaches xmlns:x14=)"));
  // find returns npos, the largest value, for a missing text, so this order check depends on the
  // two checks above having found both entries.
  EXPECT_LT(book.find("{BBE1A952"), book.find("{46BE6895"));
  EXPECT_THAT(part_text(package, "/xl/slicerCaches/slicerCache1.xml"),
              HasSubstr(R"(name="Slicer_Product" sourceName="Product"><extLst>)"
                        R"(<x:ext uri="{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}" )"
                        R"(xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
                        R"(<x15:tableSlicerCache tableId="4" column="2" sortOrder="descending"/></x:ext></extLst>)"));
  // Items in the row field's default order (East, North, West); the second shared item (West)
  // is the unselected one.
  EXPECT_THAT(part_text(package, "/xl/slicerCaches/slicerCache2.xml"),
              HasSubstr(R"(<pivotTables><pivotTable tabId="2" name="PivotTable1"/></pivotTables>)"
                        R"(<data><tabular pivotCacheId="1"><items count="3">)"
                        R"(<i x="0" s="1"/><i x="2" s="1"/><i x="1"/></items></tabular></data>)"));
  // Field 2 (numbers that feed only a data field) keeps shared items for its slicer cache, and
  // the definition repeats its cache id for the slicer caches.
  EXPECT_THAT(part_text(package, "/xl/pivotCache/pivotCacheDefinition1.xml"),
              HasSubstr(R"(<extLst><ext uri="{725AE2AE-9491-48be-B2B4-4EB974FC3084}" )"
                        R"(xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
                        R"(<x14:pivotCacheDefinition pivotCacheId="1"/></ext></extLst></pivotCacheDefinition>)"));
  // An <n> element would hold a number inline in a record. Since the amounts have shared items,
  // the records must refer to those by index instead.
  EXPECT_THAT(part_text(package, "/xl/pivotCache/pivotCacheRecords1.xml"), Not(HasSubstr("<n ")));
  // Four distinct amounts give four items. Descending is written out as sortOrder, while the
  // ascending Region cache above has no such attribute.
  EXPECT_THAT(part_text(package, "/xl/slicerCaches/slicerCache3.xml"),
              HasSubstr(R"(<data><tabular pivotCacheId="1" sortOrder="descending"><items count="4">)"));
  // One part per kind on each sheet, numbered across the sheets.
  EXPECT_THAT(part_text(package, "/xl/slicers/slicer1.xml"),
              HasSubstr(R"(<slicer name="Product" cache="Slicer_Product" caption="Product" columnCount="2" )"
                        R"(showCaption="0" style="SlicerStyleDark2" rowHeight="300000"/></slicers>)"));
  // Region has no style attribute because it uses kNewSlicerStyle, while "Region 1" names its own.
  // Neither set a row height in the fixture, so both show the model's default, 241300.
  EXPECT_THAT(part_text(package, "/xl/slicers/slicer2.xml"),
              HasSubstr(R"(<slicer name="Region" cache="slicer_region" caption="Where" rowHeight="241300"/>)"
                        R"(<slicer name="Region 1" cache="Slicer_Region" caption="Again" style="SlicerStyleOther1" )"
                        R"(rowHeight="241300"/>)"));
  // The sheet with the table slicer lists it in an x15 slicerList, and the sheet with the pivot
  // slicers uses an extension entry with another uri, checked next.
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet1.xml"),
              HasSubstr(R"(<ext uri="{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}" )"
                        R"(xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
                        R"(<x15:slicerList xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
                        R"(<x14:slicer r:id=)"));
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet2.xml"),
              HasSubstr(R"(<ext uri="{A8765BA9-456A-4dab-B4F3-ACF838C121DE}" )"));
  // The helper gives a relationship as its id, kind and target in one string, with the target
  // relative to the sheet's part.
  EXPECT_THAT(relationships_of(package, "/xl/worksheets/sheet2.xml"),
              ::testing::Contains("rId3 slicer ../slicers/slicer2.xml"));
  const std::string frames = part_text(package, "/xl/drawings/drawing1.xml");
  EXPECT_THAT(frames, HasSubstr(R"(<xdr:twoCellAnchor editAs="oneCell">)"));
  // The frame's name must equal the slicer's name, since the reader finds a slicer's position
  // through it. The id here is the drawing's own numbering: 2 for the slicer whose model id is 1.
  EXPECT_THAT(frames, HasSubstr(R"(<mc:Choice xmlns:sle15="http://schemas.microsoft.com/office/drawing/2012/slicer" )"
                                R"(Requires="sle15"><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr>)"
                                R"(<xdr:cNvPr id="2" name="Product"/>)"));
  EXPECT_THAT(frames, HasSubstr("This shape represents a table slicer."));
  // Frames of pivot slicers require a14, where the table slicer's frame above requires sle15.
  EXPECT_THAT(part_text(package, "/xl/drawings/drawing2.xml"), HasSubstr(R"(Requires="a14")"));
}

TEST(SlicerExport, AWorkbookWithoutCachesWritesNoneOfTheirParts) {
  model::Workbook workbook;
  const ooxml::Package package = saved(workbook);
  const std::string book = part_text(package, "/xl/workbook.xml");
  EXPECT_THAT(book, Not(HasSubstr("extLst")));
  EXPECT_THAT(book, Not(HasSubstr("#N/A")));
  for (const std::string& name : testing::part_names(package)) EXPECT_THAT(name, Not(HasSubstr("slicer")));
}

// A text replaced at every place it stands in one part.
struct Edit {
  // The full part name with its leading slash, compared exactly. The two texts are views, so what
  // they point to must outlive the Edit; the tests pass string literals.
  const char* part;
  std::string_view from;
  std::string_view to;
};

// Opens the package, applies the edits in order and writes it again. Each edit sees the result of
// those before it, which the swap by a temporary name in a later test needs. The bytes passed in
// stay unchanged.
platform::Bytes edited(const platform::Bytes& bytes, const std::vector<Edit>& edits) {
  auto package = ooxml::open_package(bytes);
  EXPECT_TRUE(package);
  for (const Edit& edit : edits) {
    bool found = false;
    for (ooxml::Part& entry : package->parts) {
      if (entry.name.view() != edit.part) continue;
      // The search resumes behind the inserted text, so a replacement that contains the searched
      // text, such as the added rId99 entry, is not replaced again. The searched text must not be
      // empty, or the loop would find a match forever.
      for (std::size_t at = entry.data.find(edit.from); at != std::string::npos;
           at = entry.data.find(edit.from, at + edit.to.size())) {
        entry.data.replace(at, edit.from.size(), edit.to);
        found = true;
      }
    }
    // An edit that matches nothing fails the test. Otherwise a change in the writer's output would
    // leave a case running on an undamaged file.
    EXPECT_TRUE(found) << edit.part << ": " << edit.from;
  }
  return *ooxml::write_package(*package);
}

// One way to damage the saved fixture, with what the reader must report and what must remain.
struct DamageCase {
  const char* what;
  std::vector<Edit> edits;
  std::vector<std::string> warnings;  // codes, in order
  std::vector<std::string> slicers;   // the names left, sheets in tab order
};

TEST(SlicerImport, DropsWhatIsDamagedOrRefusedAndOpensTheRest) {
  const char* kProduct = "/xl/slicerCaches/slicerCache1.xml";
  const char* kRegion = "/xl/slicerCaches/slicerCache2.xml";
  const char* kRegionFrames = "/xl/drawings/drawing2.xml";
  // Losing a cache also loses its slicers: without the Region cache both "Region" and "Region 1"
  // go. A table id that is no number gives noTable, while 40 reads but matches no table and gives
  // dropped. Replacing "data>" changes the opening and closing tags alike, so that part stays
  // well-formed. The space in "<slicer " keeps the <slicers> root out of the edit. Bad item
  // indices cost no slicer and give no warning, and a name used twice in the workbook makes the
  // whole slicer state go.
  const std::vector<DamageCase> cases = {
      {"a listed cache without its relationship",
       {{"/xl/workbook.xml", "<x14:slicerCaches>", R"(<x14:slicerCaches><x14:slicerCache r:id="rId99"/>)"}},
       {"xlsx.slicerCache.relMissing"},
       {"Product", "Region", "Region 1"}},
      {"a cache part that is not XML",
       {{kProduct, "<extLst>", "<extLst"}},
       {"xlsx.slicerCache.unreadable", "xlsx.package.partDropped"},
       {"Region", "Region 1"}},
      {"a cache without its name", {{kRegion, R"(name="Slicer_Region")", ""}}, {"xlsx.slicerCache.noName"}, {"Product"}},
      {"a table cache whose table id does not read",
       {{kProduct, R"(tableId="4")", R"(tableId="four")"}},
       {"xlsx.slicerCache.noTable"},
       {"Region", "Region 1"}},
      {"a pivot cache without its pivot cache id",
       {{kRegion, R"(pivotCacheId="1")", R"(pivotCacheId="-1")"}},
       {"xlsx.slicerCache.noPivot"},
       {"Product"}},
      {"a pivot cache over a field the cache lacks",
       {{kRegion, R"(sourceName="Region")", R"(sourceName="Nowhere")"}},
       {"xlsx.slicerCache.fieldMissing"},
       {"Product"}},
      {"an OLAP cache", {{kRegion, "data>", "olap>"}}, {"xlsx.slicerCache.unsupported"}, {"Product"}},
      {"a table cache over a table that is not there",
       {{kProduct, R"(tableId="4")", R"(tableId="40")"}},
       {"xlsx.slicerCache.dropped"},
       {"Region", "Region 1"}},
      {"a slicer whose frame differs from its name in case",
       {{kRegionFrames, R"(name="Region"/>)", R"(name="region"/>)"}},
       {"xlsx.slicer.noPosition"},
       {"Product", "Region 1"}},
      {"a slicers part that is not XML",
       {{"/xl/slicers/slicer2.xml", "<slicer ", "<slicer"}},
       {"xlsx.slicer.partMissing", "xlsx.package.partDropped"},
       {"Product"}},
      {"a slicer without its cache attribute",
       {{"/xl/slicers/slicer1.xml", R"(cache="Slicer_Product")", ""}},
       {},
       {"Region", "Region 1"}},
      {"item indices that do not read",
       {{kRegion, R"(<i x="1"/>)", R"(<i x="1x"/><i x="99999999999"/>)"}},
       {},
       {"Product", "Region", "Region 1"}},
      {"two slicers of one name on two sheets",
       {{"/xl/slicers/slicer1.xml", R"(name="Product")", R"(name="Region")"},
        {"/xl/drawings/drawing1.xml", R"(name="Product")", R"(name="Region")"}},
       {"xlsx.slicerCache.dropped", "xlsx.slicer.dropped"},
       {}},
  };
  // The fixture is written once, and each case edits a fresh package opened from these bytes, so
  // damage does not add up between cases.
  auto bytes = write_workbook(*slicer_workbook(), nullptr);
  ASSERT_TRUE(bytes);
  for (const DamageCase& test : cases) {
    SCOPED_TRACE(test.what);
    const Read read = read_bytes(edited(*bytes, test.edits));
    ASSERT_TRUE(read.workbook);
    // Other warnings are ignored. The partDropped code has to be let through by name, as it does
    // not contain "slicer" but is part of what the unreadable cases expect.
    std::vector<std::string> slicer_warnings;
    for (const std::string& code : read.warnings)
      if (code.find("slicer") != std::string::npos || code == "xlsx.package.partDropped") slicer_warnings.push_back(code);
    EXPECT_EQ(slicer_warnings, test.warnings);
    std::vector<std::string> names;
    for (const auto& [sheet, slicer] : model::all_slicers_iter(*read.workbook)) names.push_back(slicer->name);
    EXPECT_EQ(names, test.slicers);
    // Whatever is left is a state the model accepts, and the cells are there.
    EXPECT_TRUE(model::set_slicers(*read.workbook, model::collect_slicers(*read.workbook)));
    EXPECT_EQ(read.workbook->engine.sheet_order().size(), 2u);
  }
}

TEST(SlicerImport, LeavesOutOnlyTheWorkbookNamesOfSlicerCaches) {
  auto bytes = write_workbook(*slicer_workbook(), nullptr);
  ASSERT_TRUE(bytes);
  // Three names are put before the written ones: one local to the first sheet, one for the
  // workbook that matches a cache when case is ignored, and one that matches no cache.
  const Read read = read_bytes(edited(
      *bytes, {{"/xl/workbook.xml", "<definedNames>",
                R"(<definedNames><definedName name="SLICER_REGION" localSheetId="0">1</definedName>)"
                R"(<definedName name="SLICER_PRODUCT">2</definedName><definedName name="Slicer_Other">3</definedName>)"}}));
  ASSERT_TRUE(read.workbook);
  std::vector<std::string> names;
  for (const model::NameDef& def : read.workbook->defined_names()) names.push_back(def.name);
  // SLICER_REGION stays because it belongs to a sheet, and Slicer_Other because no cache has that
  // name. SLICER_PRODUCT goes although its value is 2 and not "#N/A": scope and name decide, not
  // the content.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("SLICER_REGION", "Slicer_Other"));
}

TEST(SlicerImport, OrdersSlicersByTheirFramesAndCachesByPartNumber) {
  auto bytes = write_workbook(*slicer_workbook(), nullptr);
  ASSERT_TRUE(bytes);
  // The frames of the second sheet swapped by name.
  const char* kFrames = "/xl/drawings/drawing2.xml";
  // The swap goes through a third name because edits run one after the other. Renaming Region
  // straight to "Region 1" would leave two equal names, and the next edit would turn both into
  // Region.
  const platform::Bytes swapped = edited(*bytes, {{kFrames, R"(name="Region"/>)", R"(name="Swap"/>)"},
                                                  {kFrames, R"(name="Region 1"/>)", R"(name="Region"/>)"},
                                                  {kFrames, R"(name="Swap"/>)", R"(name="Region 1"/>)"}});
  // The first cache's part renamed to number 10, so that the workbook part lists 10 then 2.
  auto package = ooxml::open_package(swapped);
  ASSERT_TRUE(package);
  for (ooxml::Part& part : package->parts)
    if (part.name.view() == "/xl/slicerCaches/slicerCache1.xml")
      part.name = *ooxml::part_name_from_str("/xl/slicerCaches/slicerCache10.xml");
  // The part and the workbook's relationship to it have to be renamed together, or the cache would
  // no longer be found. The target is relative to /xl/, hence no leading slash.
  for (ooxml::Relationship& rel : package->part_relationships.at(*ooxml::part_name_from_str("/xl/workbook.xml")))
    if (rel.target == "slicerCaches/slicerCache1.xml") rel.target = "slicerCaches/slicerCache10.xml";
  const Read read = read_bytes(*ooxml::write_package(*package));
  ASSERT_TRUE(read.workbook);
  std::vector<std::string> caches;
  for (const model::SlicerCache& cache : read.workbook->slicer_caches) caches.push_back(cache.name);
  // The numbers compare as 2, 3, 10. Sorted as text, slicerCache10 would come first and Product
  // would lead.
  EXPECT_THAT(caches, ElementsAre("Slicer_Region", "Slicer_Amount", "Slicer_Product"));
  std::vector<std::pair<std::uint32_t, std::string>> slicers;
  for (const auto& [sheet, slicer] : model::all_slicers_iter(*read.workbook)) slicers.emplace_back(slicer->id, slicer->name);
  // The ids go with the frames' places and not with the names: "Region 1" now has the upper frame
  // and so takes id 2.
  EXPECT_THAT(slicers, ElementsAre(std::pair{1u, std::string("Product")}, std::pair{2u, std::string("Region 1")},
                                   std::pair{3u, std::string("Region")}));
}

// The limit counts slicers over all sheets and belongs to the reader: the model and the writer
// take the larger state here.
TEST(SlicerImport, TakesSlicersUpToItsLimit) {
  auto workbook = slicer_workbook();
  model::SlicerState state = model::collect_slicers(*workbook);
  std::vector<model::Slicer>& many = state.sheets.front().slicers;
  // The first sheet starts with one slicer and grows to kMaxSlicers + 1, one too many for the
  // reader. Ids start at 4 because the fixture uses 1 to 3, and each id also gives a unique name
  // and a row of its own.
  for (std::uint32_t id = 4; many.size() <= kMaxSlicers; ++id) {
    model::Slicer slicer{"More " + std::to_string(id), "Slicer_Product", at(1, id)};
    slicer.id = id;
    slicer.caption = "More";
    slicer.style = std::string(model::kNewSlicerStyle);
    many.push_back(std::move(slicer));
  }
  ASSERT_TRUE(model::set_slicers(*workbook, std::move(state)));
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes);
  const Read read = read_bytes(*bytes);
  ASSERT_TRUE(read.workbook);
  // The second sheet's part is left unread and reported with the dropped parts.
  EXPECT_THAT(read.texts, ElementsAre("slicers beyond the first 4096 dropped",
                                      "part /xl/slicers/slicer2.xml (application/vnd.ms-excel.slicer+xml) dropped"));
  // The first sheet alone uses up the limit, so one of its own slicers and both on the second
  // sheet are missing.
  EXPECT_EQ(model::all_slicers_iter(*read.workbook).size(), kMaxSlicers);
}

}  // namespace
}  // namespace norva::xlsx
