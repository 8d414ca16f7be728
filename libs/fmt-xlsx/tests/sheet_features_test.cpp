// Conditional formats, data bars, validations, hyperlinks, notes, threaded comments and persons:
// written and read back record for record, read from hand-made parts case by case, read from the
// Excel-made files without loss, and hostile parts refused or set aside as they should be.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel_files.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/xlsx/comments.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "workbook_fixture.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using testing::snapshot_text;
using testing::part_text;

using model::CfValue;
using testing::WorkbookFixture;

// Priority, dxf and stop_if_true keep their defaults here; feature_workbook sets them afterwards
// through rules.back() or by index.
model::CfRule rule(model::CfKind kind, std::vector<model::CellRect> ranges) {
  model::CfRule out;
  out.kind = std::move(kind);
  out.ranges = std::move(ranges);
  return out;
}

// A workbook holding every kind of rule, validation and annotation record.
std::unique_ptr<model::Workbook> feature_workbook() {
  auto workbook = std::make_unique<model::Workbook>();
  model::Workbook& book = *workbook;
  // A new workbook already has sheet 0, so this is the second one. The cross-sheet list source and
  // the location link below both point at it by the name Data.
  const formula::SheetId second = *book.add_sheet("Data");
  model::DxfStyle red;
  red.font_color = model::Rgb{0xC0, 0, 0};
  red.bold = true;
  model::DxfStyle fill;
  fill.fill = model::ThemeColor{model::ThemeSlot::Accent2, 0.4};
  using namespace model::cf;
  std::vector<model::CfRule> rules;
  // Ranges are first row, first column, last row, last column, counted from 0: {0, 0, 9, 0} is
  // A1:A10. Between takes two formulas, and the second is a real expression so that more than a
  // constant has to survive.
  rules.push_back(rule(CellIs{model::CfOperator::Between, {"1", "$B$1*2"}}, {{0, 0, 9, 0}}));
  rules.back().dxf = red;
  // Two separate ranges in one rule, {4, 1, 5, 1} and {9, 0, 9, 0}, which
  // PartsCarryTheFixedSpellings expects as the single sqref "B5:B6 A10" with priority 2 and dxfId
  // 1.
  rules.push_back(rule(Expression{"MOD(ROW(),2)=0"}, {{4, 1, 5, 1}, {9, 0, 9, 0}}));
  rules.back().dxf = fill;
  rules.back().stop_if_true = true;
  // The quotes have to be doubled inside the formula the file carries. It is written for C1, the
  // top left cell of the range: SEARCH("say ""hi""",C1).
  rules.push_back(rule(ContainsText{"say \"hi\""}, {{0, 2, 3, 2}}));
  rules.push_back(rule(NotContainsText{""}, {{0, 2, 3, 2}}));
  rules.push_back(rule(BeginsWith{"a"}, {{0, 3, 0, 3}}));
  rules.push_back(rule(EndsWith{"z"}, {{0, 3, 0, 3}}));
  rules.push_back(rule(ContainsBlanks{}, {{0, 4, 0, 4}}));
  rules.push_back(rule(NotContainsErrors{}, {{0, 4, 0, 4}}));
  rules.push_back(rule(Top10{5, true, true}, {{0, 5, 20, 5}}));
  rules.push_back(rule(AboveAverage{false, true, 2}, {{0, 5, 20, 5}}));
  rules.push_back(rule(TimePeriodTest{model::TimePeriod::LastMonth}, {{0, 6, 0, 6}}));
  rules.push_back(rule(DuplicateValues{}, {{0, 7, 9, 7}}));
  DataBar bar;
  bar.color = model::Rgb{0x63, 0x8E, 0xC6};
  // AutoMin exists in the x14 form of a bar alone. The plain cfvo is expected to say "min" while
  // the x14 one says "autoMin", so a read has to take the bound from the x14 entry to get this
  // record back.
  bar.min = {CfValue::Type::AutoMin, {}};
  bar.max = {CfValue::Type::Percentile, "90"};
  bar.gradient = false;
  bar.border = model::Rgb{0, 0, 0xFF};
  // The same colour as the bar itself, which the file states as
  // negativeBarColorSameAsPositive="1". The negative border below differs from the border and so
  // gives the matching border attribute the value 0. Making the two pairs differ in kind covers
  // both spellings.
  bar.negative_color = bar.color;
  bar.negative_border = model::Rgb{0x11, 0x22, 0x33};
  bar.axis = model::DataBarAxis::Midpoint;
  bar.direction = model::DataBarDirection::RightToLeft;
  bar.min_length = 5;
  bar.max_length = 100;
  rules.push_back(rule(bar, {{0, 8, 20, 8}}));
  // A bar with nothing set. The red negative fill and black axis that PartsCarryTheFixedSpellings
  // looks for come from this one, since the bar above has its own colour as negative fill.
  rules.push_back(rule(DataBar{}, {{0, 9, 20, 9}}));
  rules.push_back(rule(ColorScale{{{{CfValue::Type::Min, {}}, model::Rgb{0xFF, 0, 0}},
                                   {{CfValue::Type::Percent, "50"}, model::Rgb{0xFF, 0xFF, 0}},
                                   {{CfValue::Type::Max, {}}, model::ThemeColor{model::ThemeSlot::Accent1, 0}}}},
                       {{0, 10, 20, 10}}));
  // Four arrows go with four thresholds and four greater flags, matched by position. A true flag
  // means strictly greater and is written as gte="0", as on the second threshold here; a false one
  // leaves the attribute out.
  IconSet icons;
  icons.set = model::IconSetName::Arrows4;
  icons.thresholds = {{CfValue::Type::Percent, "0"}, {CfValue::Type::Num, "10"},
                      {CfValue::Type::Formula, "$A$1"}, {CfValue::Type::Percentile, "80"}};
  icons.greater = {false, true, false, false};
  icons.reverse = true;
  icons.show_value = false;
  rules.push_back(rule(icons, {{0, 11, 20, 11}}));
  // Appended in priority order, so that the ids a read gives them are the ids they have.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Priorities start at 1, so the full data bar, thirteenth in the list, gets 13. Its x14 id is
    // expected to end in 0D, which is 13 in hexadecimal.
    rules[i].priority = static_cast<std::uint32_t>(i + 1);
    EXPECT_TRUE(model::add_cf_rule(book, 0, std::move(rules[i])));
  }
  EXPECT_TRUE(model::add_cf_rule(book, second, rule(DataBar{}, {{0, 0, 4, 0}})));

  model::DataValidation list;
  list.ranges = {{0, 0, 4, 0}};
  // The values are chosen for their edges: a leading space, a quote and an empty last item. The
  // file holds them as one quoted text, "a, b,c""d,", where the quote is doubled and the trailing
  // comma stands for the empty item.
  list.kind = model::ListValidation{model::LiteralListSource{{"a", " b", "c\"d", ""}}};
  list.input_title = "Pick";
  list.input_message = "one of them";
  list.show_input = true;
  list.show_dropdown = true;
  EXPECT_TRUE(model::insert_validation(book, 0, list));
  model::DataValidation whole;
  whole.ranges = {{5, 1, 6, 2}};
  // NotBetween needs both formulas; a rule or validation of this kind with one formula is dropped
  // on reading, as RulesAndValidationsReadFromParts shows.
  whole.kind = model::ComparisonValidation{model::ComparisonValidation::Type::Whole,
                                           model::CfOperator::NotBetween, "1", "10"};
  whole.error_style = model::ErrorStyle::Warning;
  whole.error_title = "No";
  whole.error_message = "out of range";
  whole.show_error = true;
  whole.allow_blank = true;
  EXPECT_TRUE(model::insert_validation(book, 0, whole));
  model::DataValidation custom;
  custom.ranges = {{20, 3, 20, 3}};
  custom.kind = model::CustomValidation{"LEN(D21)<5"};
  EXPECT_TRUE(model::insert_validation(book, 0, custom));

  // Written in the x14 form, after the others.
  model::DataValidation cross;
  // Rows 10 to 12 of the first column are A11:A13. The record is inserted last, so its place in
  // the model agrees with its place in the file and the two snapshots list the validations in the
  // same order.
  cross.ranges = {{10, 0, 12, 0}};
  cross.kind = model::ListValidation{model::FormulaListSource{"Data!$A$1:$A$3"}};
  cross.show_dropdown = true;
  EXPECT_TRUE(model::insert_validation(book, 0, cross));
  // The URL holds its fragment in one string, while a file can keep the fragment apart as the
  // location attribute. The snapshot comparison needs the two joined again.
  EXPECT_TRUE(model::set_hyperlink(book, 0, {1, 1, 2, 2, model::UrlTarget{"https://example.com/a#part"}, "site", "tip"}));
  EXPECT_TRUE(model::set_hyperlink(book, 0, {4, 4, 4, 4, model::LocationTarget{"Data!A1"}, std::nullopt, std::nullopt}));
  // The display text is an empty string here and absent on the link before, and the subject has a
  // space that a mailto address must encode.
  EXPECT_TRUE(model::set_hyperlink(
      book, 0, {6, 4, 6, 4, model::EmailTarget{"ann@example.com", "Hello there"}, "", std::nullopt}));

  model::RunProperties bold;
  bold.bold = true;
  // Sizes are in hundredths of a point: 1050 is written as sz val="10.5".
  bold.size = 1050;
  bold.font = model::NamedFont{"Tahoma"};
  bold.color = model::Rgb{0x12, 0x34, 0x56};
  model::RunProperties fancy;
  // Set to false, not left unset. The two are different states of the run, as
  // NotesReadWithTheirShapes also checks for bold.
  fancy.italic = false;
  fancy.underline = model::UnderlineStyle::Double;
  fancy.vertical_align = model::VerticalRun::Superscript;
  fancy.strike = true;
  // Without bounds the note takes the default box beside its cell B2. The second run starts with a
  // line break and ends with a space, which are lost if the text is written without keeping its
  // white space.
  EXPECT_TRUE(model::set_note(book, 0, {1, 1, "Ann", {{"Ann:", bold}, {"\n a note ", fancy}}, true, std::nullopt}));
  // The box is x, y, width and height in points. Anchors in the file count whole pixels of 0.75
  // pt, and these four numbers are 40, 20, 200 and 100 pixels, so they come back without rounding.
  EXPECT_TRUE(model::set_note(book, 0, {3, 0, "", {{"moved box", {}}}, false, model::NoteBounds{30, 15, 150, 75}}));
  // Column C and row 6 get sizes of their own because the note boxes lie across them. The box of
  // A4 starts 15 pt below the top of row 4 and is 75 pt high, so it covers row 6. Anchors worked
  // out from default sizes would give other bounds after a read.
  EXPECT_TRUE(book.set_col_info(0, 2, {24.5, false, std::nullopt, 0, false}));
  EXPECT_TRUE(book.set_row_info(0, 5, model::RowInfo{30.0, false, std::nullopt, false, 0, false}));

  model::Person ann{"{11111111-2222-4333-8444-555555555555}", "Ann", "", "ann@example.com", "AD"};
  // Bob has no user id and no provider. The file gets userId="Bob" providerId="None" in their
  // place, and a read has to turn these back into empty strings for the snapshots to agree.
  model::Person bob{"{99999999-2222-4333-8444-555555555555}", "Bob", "", "", ""};
  book.persons = {ann, bob};
  model::Thread thread;
  thread.id = "{00000000-0000-4000-8000-000000000001}";
  thread.row = 7;
  thread.col = 2;
  thread.author = ann;
  thread.date = "2026-12-01T10:00:00.00";
  thread.text = "@Bob look";
  // Start 0 and length 4 cover "@Bob" in the thread's text.
  thread.mentions = {{bob.id, "{00000000-0000-4000-8000-0000000000AA}", 0, 4}};
  thread.resolved = true;
  thread.replies.push_back({"{00000000-0000-4000-8000-000000000002}", bob, "", "done", {}});
  EXPECT_TRUE(model::set_thread(book, 0, thread));
  // This thread sits on B2, which already has a note. A cell has one legacy comment, so the note
  // keeps it and the thread is written without a mirror; both must still come back.
  model::Thread under_note;
  under_note.id = "{00000000-0000-4000-8000-000000000003}";
  under_note.row = 1;
  under_note.col = 1;
  under_note.author = bob;
  under_note.text = "beside a note";
  EXPECT_TRUE(model::set_thread(book, 0, under_note));
  return workbook;
}

// Compares the JSON snapshots of the workbook before and after a save, so a field the snapshot
// carries is checked without being named here. A new record kind is covered once feature_workbook
// holds one.
TEST(SheetFeatures, EveryRecordKindSurvivesASaveAndTheBytesRepeat) {
  const auto workbook = feature_workbook();
  // The counts make sure that the fixture really holds its records: a rule that was refused on
  // adding would otherwise be missing from both snapshots and go unnoticed.
  ASSERT_EQ(model::sheet_cf_rules(*workbook, 0).size(), 16u);
  ASSERT_EQ(model::sheet_validations(*workbook, 0).size(), 4u);
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto again = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(again);
  // Writing the same workbook twice has to give equal bytes, so nothing such as a time or a random
  // id may enter the output.
  EXPECT_EQ(*bytes, *again);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  for (const std::string& text : read->texts) ADD_FAILURE() << "warning: " << text;
  const std::string before = snapshot_text(*workbook);
  const std::string after = snapshot_text(*read->workbook);
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  // The snapshots are long, so the message shows a window of 160 characters that starts 60 before
  // the first difference: a difference at 200 shows characters 140 to 299. The index never passes
  // the end of either text, which keeps both substr calls in range.
  EXPECT_EQ(before, after) << "first difference: …" << before.substr(at > 60 ? at - 60 : 0, 160) << "\n vs …"
                           << after.substr(at > 60 ? at - 60 : 0, 160);
}

// Print settings are not the model's to read, but a save keeps them as the file gave them: a
// user's page setup survives opening and saving, and a printer settings part it named, which is
// not kept, is not named either.
TEST(SheetFeatures, PageSetupSurvivesOpeningAndSaving) {
  const std::string fit = R"(<pageSetUpPr fitToPage="1"/>)";
  const std::string print = R"(<printOptions horizontalCentered="1" gridLines="1"/>)";
  const std::string margins = R"(<pageMargins left="0.25" right="0.25" top="1" bottom="1" header="0.5" footer="0.5"/>)";
  // The expected form of the element. The one in the body below also has r:id="rId9", which must
  // be gone after the save, since a relationship id without its relationship would leave the sheet
  // pointing at nothing.
  const std::string setup = R"(<pageSetup paperSize="9" orientation="landscape" fitToWidth="1" fitToHeight="0"/>)";
  // Header codes begin with an ampersand, so the text is full of references, and "Sales &amp;
  // costs" adds one more. The search below compares the escaped form, so escaping twice or not at
  // all fails the test.
  const std::string header_footer =
      R"(<headerFooter differentFirst="1"><oddHeader>&amp;L&amp;"Arial,Bold"Sales &amp; costs&amp;RPage &amp;P of &amp;N</oddHeader>)"
      R"(<oddFooter>&amp;C&amp;D</oddFooter><firstHeader>&amp;CFirst</firstHeader></headerFooter>)";
  const std::string body = "<sheetPr>" + fit + "</sheetPr><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>" +
                           print + margins +
                           R"(<pageSetup paperSize="9" orientation="landscape" fitToWidth="1" fitToHeight="0" r:id="rId9"/>)" +
                           header_footer;
  auto read = read_workbook(WorkbookFixture().sheet("Print", body).bytes());
  ASSERT_TRUE(read) << read.error().message();
  auto bytes = write_workbook(*read->workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::string part = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  // Whole elements are looked for as text, so the order of attributes and the spelling of numbers
  // such as 0.25 have to be kept too, not just their values.
  for (const std::string& element : {fit, print, margins, setup, header_footer}) {
    EXPECT_NE(part.find(element), std::string::npos) << element << "\n in " << part;
  }
  // In the order of the sheet's elements, once each.
  EXPECT_LT(part.find("<sheetPr>"), part.find(fit));
  EXPECT_LT(part.find("</sheetData>"), part.find(print));
  EXPECT_LT(part.find(print), part.find(margins));
  EXPECT_LT(part.find(margins), part.find(setup));
  EXPECT_LT(part.find(setup), part.find(header_footer));
  // The search starts one character after the margins already found, so it can only meet a second
  // element. The default margins must not be written beside those from the file.
  EXPECT_EQ(part.find("<pageMargins", part.find(margins) + 1), std::string::npos);
  auto again = read_workbook(*bytes);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->workbook->sheet_model(0).page_setup, read->workbook->sheet_model(0).page_setup);
  // The snapshot carries them too, so that a recovery copy saves what the file had.
  auto snapshot = model::workbook_snapshot_from_json(
      model::workbook_snapshot_to_json(model::workbook_to_snapshot(*read->workbook)));
  ASSERT_TRUE(snapshot);
  auto restored = model::workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->workbook->sheet_model(0).page_setup, read->workbook->sheet_model(0).page_setup);
  auto restored_bytes = write_workbook(*restored->workbook, nullptr);
  ASSERT_TRUE(restored_bytes);
  // Equal text of the whole part shows more than equal page_setup values: the sheet saved from the
  // restored snapshot does not differ from the direct save in anything.
  EXPECT_EQ(part_text(*restored_bytes, "/xl/worksheets/sheet1.xml"), part);

  // A sheet that gave none writes the usual margins alone.
  auto plain = read_workbook(WorkbookFixture().sheet("Plain", "<sheetData/>").bytes());
  ASSERT_TRUE(plain);
  auto plain_bytes = write_workbook(*plain->workbook, nullptr);
  ASSERT_TRUE(plain_bytes);
  const std::string plain_part = part_text(*plain_bytes, "/xl/worksheets/sheet1.xml");
  EXPECT_NE(plain_part.find(R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"),
            std::string::npos);
  // The names are left without a closing bracket so that they match an element with attributes and
  // an empty one alike.
  for (const std::string_view absent : {"<printOptions", "<pageSetup", "<headerFooter", "<sheetPr"}) {
    EXPECT_EQ(plain_part.find(absent), std::string::npos) << absent;
  }
}

TEST(SheetFeatures, AuthorsOutsideThePersonListJoinIt) {
  model::Workbook workbook;
  model::Thread thread;
  thread.id = "{00000000-0000-4000-8000-000000000009}";
  // The author has a name but no id and is not in workbook.persons. Writing has to add a person to
  // the list, or the thread would refer to someone the file does not know.
  thread.author = {"", "Cy", "", "", ""};
  thread.text = "hello";
  ASSERT_TRUE(model::set_thread(workbook, 0, thread));
  auto bytes = write_workbook(workbook, nullptr);
  ASSERT_TRUE(bytes);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->workbook->persons.size(), 1u);
  const model::Person& cy = read->workbook->persons[0];
  EXPECT_EQ(cy.name, "Cy");
  // The id is worked out from the person by person_id_text, so the test can compute the same one
  // instead of reading it from the file.
  EXPECT_EQ(cy.id, model::person_id_text(thread.author));
  EXPECT_EQ(model::sheet_threads(*read->workbook, 0)[0].author, cy);
  // The thread's cell has no note of its own, so the save adds a mirror note for programs that
  // know no threads. If a read took it for a real note, it would appear as an extra record after
  // one round trip.
  EXPECT_TRUE(model::sheet_notes(*read->workbook, 0).empty()) << "the mirror note is not read back";
}

// A round trip alone cannot show that the file is spelled as other programs expect, since reader
// and writer could share a mistake. This test fixes the text of the parts themselves, using the
// same workbook.
TEST(SheetFeatures, PartsCarryTheFixedSpellings) {
  const auto workbook = feature_workbook();
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes);
  const std::string sheet = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  // The pieces are matched as exact text within the sheet part, without regard to where they
  // stand. Attribute order and escaping therefore count. A change in the writer that means the
  // same but is spelled differently fails here and should be a deliberate one.
  for (std::string_view piece : {
           R"(<formula>NOT(ISERROR(SEARCH("say ""hi""",C1)))</formula>)",
           R"(<formula>AND(MONTH(G1)=MONTH(EDATE(TODAY(),0-1)),YEAR(G1)=YEAR(EDATE(TODAY(),0-1)))</formula>)",
           R"(<conditionalFormatting sqref="B5:B6 A10"><cfRule type="expression" dxfId="1" priority="2" stopIfTrue="1"><formula>MOD(ROW(),2)=0</formula>)",
           R"(<cfvo type="min"/><cfvo type="percentile" val="90"/>)",
           R"(<x14:id>{00000001-0000-4000-8000-00000000000D}</x14:id>)",
           R"(<x14:dataBar minLength="5" maxLength="100" gradient="0" border="1" negativeBarColorSameAsPositive="1" negativeBarBorderColorSameAsPositive="0" axisPosition="middle" direction="rightToLeft"><x14:cfvo type="autoMin"/>)",
           R"(<x14:negativeFillColor rgb="FFFF0000"/><x14:axisColor rgb="FF000000"/>)",
           R"(<iconSet iconSet="4Arrows" reverse="1" showValue="0"><cfvo type="percent" val="0"/><cfvo type="num" val="10" gte="0"/>)",
           R"(<formula1>"a, b,c""d,"</formula1>)",
           R"(<x14:dataValidation type="list"><x14:formula1><xm:f>Data!$A$1:$A$3</xm:f></x14:formula1><xm:sqref>A11:A13</xm:sqref>)",
           R"(<hyperlink ref="E5" location="Data!A1"/>)",
           R"(<legacyDrawing r:id=)",
       })
    EXPECT_NE(sheet.find(piece), std::string::npos) << piece << "\n in " << sheet;
  const std::string comments = part_text(*bytes, "/xl/comments1.xml");
  // The mirror of a thread is marked by its author, "tc=" followed by the thread's id. That mark
  // is how a reader can tell it from a note a person wrote.
  EXPECT_NE(comments.find(R"(<author>tc={00000000-0000-4000-8000-000000000001}</author>)"), std::string::npos);
  EXPECT_NE(comments.find(R"(<r><rPr><b/><sz val="10.5"/><color rgb="FF123456"/><rFont val="Tahoma"/></rPr><t>Ann:</t></r>)"),
            std::string::npos)
      << comments;
  EXPECT_EQ(comments.find("beside a note"), std::string::npos) << "a thread under a note has no mirror";
  const std::string vml = part_text(*bytes, "/xl/drawings/vmlDrawing1.vml");
  EXPECT_TRUE(vml.starts_with("<xml xmlns:v="));
  EXPECT_NE(vml.find(R"(id="_x0000_s1025")"), std::string::npos);
  // The position follows from the default box of B2. Its left edge is two columns of 64 pixels
  // plus 15, which is 143 pixels or 107.25 pt; its top is 10 pixels, or 7.5 pt. Width and height
  // are 128 and 74 pixels.
  EXPECT_NE(vml.find("margin-left:107.25pt;margin-top:7.5pt;width:96pt;height:55.5pt;z-index:1;visibility:visible"),
            std::string::npos)
      << vml;
  const std::string threads = part_text(*bytes, "/xl/threadedComments/threadedComment1.xml");
  EXPECT_NE(threads.find(R"(parentId="{00000000-0000-4000-8000-000000000001}")"), std::string::npos);
  EXPECT_NE(threads.find(R"(done="1")"), std::string::npos);
  const std::string persons = part_text(*bytes, "/xl/persons/person.xml");
  EXPECT_NE(persons.find(R"(<person displayName="Bob" id=")"), std::string::npos) << persons;
  EXPECT_NE(persons.find(R"(userId="Bob" providerId="None"/>)"), std::string::npos);
  auto package = ooxml::open_package(*bytes);
  ASSERT_TRUE(package);
  const ooxml::Relationships* rels =
      ooxml::part_relationships(*package, *ooxml::part_name_from_str("/xl/worksheets/sheet1.xml"));
  ASSERT_NE(rels, nullptr);
  std::vector<std::string> targets;
  for (const ooxml::Relationship& rel : *rels) targets.push_back(rel.target);
  // Just the last three targets are compared, in order: drawing, comments, threaded comments.
  // Whatever comes before them, such as the targets of the hyperlinks, is left open.
  EXPECT_EQ(std::vector<std::string>(targets.end() - 3, targets.end()),
            (std::vector<std::string>{"../drawings/vmlDrawing1.vml", "../comments1.xml",
                                      "../threadedComments/threadedComment1.xml"}));
}

// One worksheet body with what must be left of it. The counts default to 0, so a case states them
// for what it keeps, and the warnings are compared as a whole list, so an extra one fails as well
// as a missing one.
struct ReadCase {
  std::string name;
  std::string body;       // inside <worksheet>
  std::size_t rules = 0;  // rules kept on the sheet
  std::size_t validations = 0;
  std::vector<std::string> texts;  // warnings, in order
};

// Two formats, so dxfId 0 and 1 exist and 2 is the first unknown one.
constexpr std::string_view kDxfs =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dxfs count="2"><dxf><font><b/></font></dxf><dxf><font><i/></font></dxf></dxfs></styleSheet>)";

// A bad entry costs itself and a warning, never the import. Under a bad sqref there is one warning
// per rule, so two rules give two; a rule of unknown type is reported for its type even when the
// sqref is missing too. Of the three dxfId values, 2 drops its rule, while "x" is no number and
// leaves the rule in place without a warning.
TEST(SheetFeatures, RulesAndValidationsReadFromParts) {
  // x14 entries are joined to their rule by id with letter case counted: {ab} does not meet {AB},
  // and the iconSet entry with the right id does not fit a data bar, so both are dropped and the
  // plain bar stays. Among the validations, the two that are kept are the one without a type and
  // the greaterThan one, whose second formula "x(" is not needed and does no harm.
  const std::vector<ReadCase> cases = {
      {"two ranges and a bad sqref",
       R"(<conditionalFormatting sqref="A1:B2  $D$4"><cfRule type="containsBlanks" priority="1"/></conditionalFormatting>)"
       R"(<conditionalFormatting sqref="A1 B2:"><cfRule type="containsBlanks"/><cfRule type="uniqueValues"/></conditionalFormatting>)"
       R"(<conditionalFormatting><cfRule type="nonsense"/></conditionalFormatting>)",
       1, 0,
       {R"(sheet "S": conditional formatting without a valid sqref dropped)",
        R"(sheet "S": conditional formatting without a valid sqref dropped)",
        R"(sheet "S": conditional formatting rule dropped (rule type nonsense))"}},
      {"operators and formula counts",
       R"(<conditionalFormatting sqref="A1"><cfRule type="cellIs"><formula>1</formula></cfRule>)"
       R"(<cfRule type="cellIs" operator="between"><formula>1</formula></cfRule></conditionalFormatting>)",
       0, 0,
       {R"(sheet "S": conditional formatting rule dropped (cellIs rule with an unknown operator))",
        R"(sheet "S": conditional formatting rule dropped (invalid rule: wrong number of formulas))"}},
      {"dxf ids",
       R"(<conditionalFormatting sqref="A1"><cfRule type="containsErrors" dxfId="2"/><cfRule type="containsErrors" dxfId="x"/>)"
       R"(<cfRule type="containsErrors" dxfId="1"/></conditionalFormatting>)",
       2, 0, {R"(sheet "S": conditional formatting rule dropped (unknown dxfId))"}},
      {"x14 entries join by exact id",
       R"(<conditionalFormatting sqref="A1:A9"><cfRule type="dataBar" priority="1"><dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar>)"
       R"(<extLst><ext uri="{B025F937-C7B1-47D3-B67F-A62EFF666E3E}"><x14:id>{AB}</x14:id></ext></extLst></cfRule></conditionalFormatting>)"
       R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings><x14:conditionalFormatting>)"
       R"(<x14:cfRule type="dataBar" id="{ab}"><x14:dataBar/></x14:cfRule><x14:cfRule type="iconSet" id="{AB}"/></x14:conditionalFormatting>)"
       R"(</x14:conditionalFormattings></ext></extLst>)",
       1, 0, {R"(sheet "S": 2 Excel 2010 conditional formatting extension(s) (x14) dropped)"}},
      {"validations",
       R"(<dataValidations><dataValidation type="decimal" operator="between" sqref="A1"><formula1>1</formula1></dataValidation>)"
       R"(<dataValidation type="whole" operator="like" sqref="A2"><formula1>1</formula1></dataValidation>)"
       R"(<dataValidation type="any" sqref="A3"/><dataValidation sqref="A4"/><dataValidation type="list"/>)"
       R"(<dataValidation type="whole" operator="greaterThan" sqref="A5"><formula1>1</formula1><formula2>x(</formula2></dataValidation></dataValidations>)",
       0, 2,
       {R"(sheet "S": data validation dropped (formula2 missing))", R"(sheet "S": data validation dropped (unknown operator))",
        R"(sheet "S": data validation dropped (type any))",
        R"(sheet "S": data validation dropped (data validation without a valid sqref))"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = WorkbookFixture().sheet("S", c.body).styles(std::string(kDxfs)).bytes();
    auto read = read_workbook(bytes);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(model::sheet_cf_rules(*read->workbook, 0).size(), c.rules);
    EXPECT_EQ(model::sheet_validations(*read->workbook, 0).size(), c.validations);
    EXPECT_EQ(read->texts, c.texts);
  }
}

// The rules stand in the file with priorities 3, 1, none and 1. They are read in the order icon
// set, average, top 10, data bar: equal priorities keep their file order and a missing one goes
// last. They are then numbered anew from 1 without gaps.
TEST(SheetFeatures, ReadingKeepsPriorityOrderAndTheDetailsOfEachKind) {
  const auto bytes = WorkbookFixture()
                         .sheet("S", R"(<conditionalFormatting sqref="A1"><cfRule type="top10" priority="3" rank="4"/>)"
                                     R"(<cfRule type="iconSet" priority="1"><iconSet><cfvo type="percent" val="0"/><cfvo type="percent" val="33" gte="1"/><cfvo type="num" val=" _xlfn.STDEV.S(B1:B9) " gte="0"/></iconSet></cfRule>)"
                                     R"(<cfRule type="dataBar"><dataBar minLength="120"><cfvo type="min"/><cfvo type="max"/><color theme="4" tint="0.5"/></dataBar></cfRule>)"
                                     R"(<cfRule type="aboveAverage" priority="1" stdDev="0"/></conditionalFormatting>)"
                                     R"(<dataValidations><dataValidation type="list" showDropDown="1" prompt="" sqref="B1"><formula1>"x,,y"</formula1></dataValidation></dataValidations>)")
                         .bytes();
  auto read = read_workbook(bytes);
  ASSERT_TRUE(read);
  const auto& rules = model::sheet_cf_rules(*read->workbook, 0);
  ASSERT_EQ(rules.size(), 4u);
  const auto* icons = std::get_if<model::cf::IconSet>(&rules[0].kind);
  ASSERT_NE(icons, nullptr);
  // The element names no set, and three traffic lights are the default.
  EXPECT_EQ(icons->set, model::IconSetName::TrafficLights3);
  // The flag is the reverse of gte: absent or "1" means greater or equal and gives false, "0"
  // gives true.
  EXPECT_EQ(icons->greater, (std::vector<bool>{false, false, true}));
  // The spaces around the formula and the _xlfn. prefix, which belongs to the file format, are
  // taken off; the model holds the plain function name.
  EXPECT_EQ(icons->thresholds[2].value, "STDEV.S(B1:B9)");
  // A stdDev of 0 asks for no deviation and is read as none.
  EXPECT_EQ(std::get<model::cf::AboveAverage>(rules[1].kind).std_dev, std::nullopt);
  EXPECT_EQ(std::get<model::cf::Top10>(rules[2].kind).rank, 4u);
  const auto& bar = std::get<model::cf::DataBar>(rules[3].kind);
  // The file says 120, which is cut to 100 percent. The maximum, which the file leaves out, must
  // not end up below it.
  EXPECT_EQ(bar.min_length, 100u);
  EXPECT_EQ(bar.max_length, 100u);
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].priority, i + 1);
  const auto& validation = model::sheet_validations(*read->workbook, 0).at(0);
  // The attribute means the opposite of its name: showDropDown="1" hides the arrow.
  EXPECT_FALSE(validation.show_dropdown);
  // An empty prompt counts as none, while the empty item between the two commas of the list below
  // is kept as a value.
  EXPECT_EQ(validation.input_message, std::nullopt);
  EXPECT_EQ(std::get<model::LiteralListSource>(std::get<model::ListValidation>(validation.kind).source).values,
            (std::vector<std::string>{"x", "", "y"}));
}

TEST(SheetFeatures, NoteBoxesGoThroughAnchorsAndBack) {
  model::Workbook workbook;
  const model::SheetModel& plain = workbook.sheet_model(0);
  // An anchor is column, pixels into it, row, pixels into it, for the top left corner and then the
  // bottom right one. With columns of 64 and rows of 20 pixels the box of B2 starts 15 pixels into
  // column 2 and 10 into row 0, and ends 128 pixels further right and 74 further down: column 4
  // plus 15, row 4 plus 4.
  EXPECT_EQ(note_anchor_from_box(plain, 1, 1, kDefaultNoteBox), (NoteAnchor{2, 15, 0, 10, 4, 15, 4, 4}));
  // The default box starts 10 pixels above its cell, which row 0 has no room for. The top is held
  // at 0 and the height stays 74 pixels, three rows and 14. Reading that anchor back gives a y of
  // 0 instead of -7.5, as the expectation two lines down shows.
  EXPECT_EQ(note_anchor_from_box(plain, 0, 0, kDefaultNoteBox), (NoteAnchor{1, 15, 0, 0, 3, 15, 3, 14}));
  EXPECT_EQ(note_box_from_anchor(plain, 1, 1, {2, 15, 0, 10, 4, 15, 4, 4}), kDefaultNoteBox);
  EXPECT_EQ(note_box_from_anchor(plain, 0, 0, {1, 15, 0, 0, 3, 15, 3, 14}), (model::NoteBounds{11.25, 0, 96, 55.5}));
  // The right edge lies left of the left one. The width does not go negative but comes out as 0.75
  // pt, one pixel.
  EXPECT_EQ(note_box_from_anchor(plain, 0, 0, {3, 0, 0, 0, 1, 0, 1, 0}).w, 0.75);
  // Beside the last column there is no room to the right, so the column of the far corner stops at
  // 16383, the highest index a sheet has.
  EXPECT_EQ(note_anchor_from_box(plain, 0, 16383, kDefaultNoteBox)[4], 16383u);
  // A hidden column inside the box counts nothing; a wide one moves the far corner.
  ASSERT_TRUE(workbook.set_col_info(0, 3, {std::nullopt, true, std::nullopt, 0, false}));
  ASSERT_TRUE(workbook.set_col_info(0, 2, {20.0, false, std::nullopt, 0, false}));
  const model::SheetModel& sized = workbook.sheet_model(0);
  const NoteAnchor anchor = note_anchor_from_box(sized, 1, 1, kDefaultNoteBox);
  // The widened column now holds the whole width: 15 plus 128 is 143 pixels, still inside column
  // 2, where the plain sheet ended in column 4. Reading with the same column sizes gives the
  // default box again.
  EXPECT_EQ(anchor, (NoteAnchor{2, 15, 0, 10, 2, 143, 4, 4}));
  EXPECT_EQ(note_box_from_anchor(sized, 1, 1, anchor), kDefaultNoteBox);
}

// Row, column and anchor go in as raw markup, so a caller can leave them out, misspell them or cut
// them short. The shape id is the same for each shape, which means that notes have to be matched
// by row and column.
std::string vml_shape(std::string_view row_col, std::string_view style, std::string_view anchor, bool visible) {
  return R"(<v:shape id="_x0000_s1025" type="#_x0000_t202" style=")" + std::string(style) +
         R"("><x:ClientData ObjectType="Note"><x:MoveWithCells/>)" + std::string(anchor) + std::string(row_col) +
         (visible ? "<x:Visible/>" : "") + "</x:ClientData></v:shape>";
}

// An empty vml or threads text leaves out both the part and its relationship, which is how a test
// gets a workbook without a drawing or without threads. The fixture is returned unfinished, so
// more parts can be added before bytes() is called.
WorkbookFixture comment_fixture(std::string comments, std::string vml, std::string threads = "") {
  WorkbookFixture fixture;
  fixture.sheet("S", "")
      .part("/xl/comments1.xml", "application/xml", std::move(comments))
      .sheet_rel(0, "c1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
                 "../comments1.xml");
  if (!vml.empty()) {
    fixture.part("/xl/drawings/vmlDrawing1.vml", "application/xml", std::move(vml))
        .sheet_rel(0, "v1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing",
                   "../drawings/vmlDrawing1.vml");
  }
  if (!threads.empty()) {
    // The part has another name than the one the writer gives it, so it can be found through its
    // relationship alone.
    fixture.part("/xl/threadedComments/t1.xml", "application/xml", std::move(threads))
        .sheet_rel(0, "t1", "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
                   "../threadedComments/t1.xml");
  }
  return fixture;
}

// Besides one plain note on B2 there is a second comment on the same cell, a mirror on C3 whose
// author names thread {T1}, a comment on D4 whose authorId 5 is past the two authors, and one with
// a ref that is no cell. Three are kept as notes when no threads part is present.
constexpr std::string_view kTwoComments =
    R"(<comments><authors><author>Ann</author><author>tc={T1}</author></authors><commentList>)"
    R"(<comment ref="B2" authorId="0"><text><r><rPr><b val="0"/><u val="wavy"/><sz val="10.555"/></rPr><t xml:space="preserve"> hi_x0001_</t></r></text></comment>)"
    R"(<comment ref="B2" authorId="0"><text><t>second on B2</t></text></comment>)"
    R"(<comment ref="C3" authorId="1"><text><t>[Threaded comment] mirror</t></text></comment>)"
    R"(<comment ref="D4" authorId="5"><text><t>nobody</t></text></comment><comment ref="x"/></commentList></comments>)";

TEST(SheetFeatures, NotesReadWithTheirShapes) {
  // The first shape has a style and no anchor, the second an anchor and no style. The third has no
  // prefix on its Row, no Column and no comment to belong to, and the last is a button that is
  // never closed. Neither of these two may disturb the notes or give a warning.
  const std::string vml = "<xml>" +
                          vml_shape("<x:Row>1</x:Row><x:Column>1</x:Column>", "width:144px;height:79px", "", true) +
                          vml_shape("<x:Row>3</x:Row><x:Column>3</x:Column>", "", "<x:Anchor>5, 0, 2, 10, 7, 0, 6, 4</x:Anchor>", false) +
                          vml_shape("<Row>9</Row>", "", "", true) + "<v:shape><x:ClientData ObjectType=\"Button\"/>";
  auto read = read_workbook(comment_fixture(std::string(kTwoComments), vml).bytes());
  ASSERT_TRUE(read) << read.error().message();
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(read->texts.empty()) << read->texts.front();
  const auto notes = model::sheet_notes(*read->workbook, 0);
  ASSERT_EQ(notes.size(), 3u) << "without a threaded-comments part the mirror stays a note";
  // The escape _x0001_ is decoded to the control character, and the leading space is kept.
  EXPECT_EQ(notes[0].text.at(0).text, " hi\x01");
  EXPECT_EQ(notes[0].text.at(0).font.bold, false);
  // The unknown underline "wavy" falls back to a single line instead of losing the underline.
  EXPECT_EQ(notes[0].text.at(0).font.underline, model::UnderlineStyle::Single);
  // 10.555 points are 1055.5 hundredths, rounded up to 1056.
  EXPECT_EQ(notes[0].text.at(0).font.size, 1056u);
  EXPECT_TRUE(notes[0].visible);
  // Without an anchor the size comes from the style, 144 by 79 pixels or 108 by 59.25 pt, and the
  // offset from the default box.
  EXPECT_EQ(notes[0].bounds, (model::NoteBounds{11.25, -7.5, 108, 59.25}));
  EXPECT_EQ(notes[1].author, "tc={T1}");
  // An authorId past the list gives an empty author, and the note is kept.
  EXPECT_EQ(notes[2].author, "");
  ASSERT_TRUE(notes[2].bounds);
  EXPECT_FALSE(notes[2].visible);
}

TEST(SheetFeatures, ThreadsReplaceTheirMirrorsAndRepairTheirIds) {
  // The order matters here. The reply {R0} comes before its comment {T1} and is dropped, {T2} is a
  // second thread on C3 and is dropped, and the last reply repeats the id of its own parent. The
  // entry on E5 has a prefix, no id and a person missing from the list. One of the two mentions
  // starts at -1 and is left out.
  const std::string threads =
      R"(<ThreadedComments><threadedComment ref="A1" id="{R0}" parentId="{T1}" personId="p"><text>early</text></threadedComment>)"
      R"(<threadedComment ref="C3" id="{T1}" personId="{P1}" dT="2026-01-01" done="on"><text>first</text>)"
      R"(<mentions><mention mentionpersonId="{P1}" mentionId="{M}" startIndex="0" length="3"/><mention mentionpersonId="{P1}" startIndex="-1" length="3"/></mentions></threadedComment>)"
      R"(<threadedComment ref="C3" id="{T2}" personId="{P1}"><text>second</text></threadedComment>)"
      R"(<threadedComment ref="C3" id="{T1}" parentId="{T1}" personId="{P1}"><text>reply</text></threadedComment>)"
      R"(<x:threadedComment ref="E5" personId="q"><text>no id</text></x:threadedComment></ThreadedComments>)";
  // The empty second argument means no drawing, which accounts for the warning about default
  // boxes.
  WorkbookFixture fixture = comment_fixture(std::string(kTwoComments), "", threads);
  fixture.part("/xl/persons/person.xml", "application/xml",
               R"(<personList><person displayName="Ann" id="{P1}" userId="Ann" providerId="None"/></personList>)")
      .workbook_rel("pp", "http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml");
  auto read = read_workbook(fixture.bytes());
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->texts, (std::vector<std::string>{R"(sheet "S": reply {R0} without its comment dropped)",
                                                   R"(sheet "S": second comment thread on C3 dropped)",
                                                   R"(sheet "S": notes without a VML drawing: default boxes)"}));
  // The unknown person "q" is not added to the list; the thread keeps the id as its author
  // instead.
  ASSERT_EQ(read->workbook->persons.size(), 1u);
  // A userId equal to the display name and the provider None are what is written for a person
  // without them, so both are read as empty.
  EXPECT_EQ(read->workbook->persons[0].user_id, "");
  EXPECT_EQ(read->workbook->persons[0].provider_id, "");
  EXPECT_EQ(model::sheet_notes(*read->workbook, 0).size(), 2u) << "the mirror note is left out";
  const auto threads_read = model::sheet_threads(*read->workbook, 0);
  ASSERT_EQ(threads_read.size(), 2u);
  EXPECT_EQ(threads_read[0].author.name, "Ann");
  EXPECT_TRUE(threads_read[0].resolved);
  EXPECT_EQ(threads_read[0].mentions.size(), 1u);
  ASSERT_EQ(threads_read[0].replies.size(), 1u);
  // Ids have to be unique for replies and mentions to refer to one comment, so the reply gets a
  // new one. The test does not fix its value, just that it differs.
  EXPECT_NE(threads_read[0].replies[0].id, "{T1}") << "a repeated id is replaced";
  EXPECT_FALSE(threads_read[1].id.empty());
  EXPECT_EQ(threads_read[1].author.id, "q");
}

TEST(SheetFeatures, HyperlinksReadFromTheirRelationships) {
  WorkbookFixture fixture;
  // The first ref has dollar signs and its corners reversed. "Name" is no range, and the link on
  // A2 has neither relationship nor location, so these two are dropped. A3 names a relationship
  // that does not exist but has a location, though an empty one, and that is enough to keep it.
  fixture
      .sheet("S", R"(<hyperlinks><hyperlink ref="$C$3:B2" r:id="h1" location="section1"/><hyperlink ref="Name"/>)"
                  R"(<hyperlink ref="A1" location="S!A1" display="go"/><hyperlink ref="A2"/><hyperlink ref="A3" r:id="none" location=""/>)"
                  R"(<hyperlink ref="A4" r:id="h2" tooltip="mail"/></hyperlinks>)")
      .sheet_rel(0, "h1", std::string(kHyperlinkRelType), "https://example.com/page", true)
      .sheet_rel(0, "h2", std::string(kHyperlinkRelType), "mailto:ann@example.com?Subject=Hi%20there+all", true);
  auto read = read_workbook(fixture.bytes());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->texts, (std::vector<std::string>{R"(sheet "S": hyperlink on "Name" dropped)",
                                                   R"(sheet "S": hyperlink on A2 without target dropped)"}));
  const auto links = model::sheet_hyperlinks(*read->workbook, 0);
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].rect(), (model::CellRect{1, 1, 2, 2}));
  // The relationship's target and the location attribute are joined with "#" into one URL.
  EXPECT_EQ(std::get<model::UrlTarget>(links[0].target).url, "https://example.com/page#section1");
  EXPECT_EQ(std::get<model::LocationTarget>(links[1].target).location, "S!A1");
  EXPECT_EQ(links[1].display, "go");
  EXPECT_EQ(std::get<model::LocationTarget>(links[2].target).location, "");
  // The field name is matched in spite of its capital S, and both %20 and "+" become spaces.
  EXPECT_EQ(std::get<model::EmailTarget>(links[3].target).subject, "Hi there all");
}

TEST(SheetFeatures, HostileCommentPartsAreRefusedOrSetAside) {
  // A comments part that is not XML fails the import and names the part.
  auto broken = read_workbook(comment_fixture("<comments><commentList>", "").bytes());
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("comments1.xml"), std::string::npos) << broken.error().message();
  // Broken VML is text, never parsed: every truncation reads without a failure.
  const std::string vml = "<xml>" + vml_shape("<x:Row>1</x:Row><x:Column>1</x:Column>", "width:1e999pt;height:x", "<x:Anchor>1,2", true);
  // The cuts advance by 7 characters, so they fall inside tags, attributes and numbers. A cut of 0
  // makes the text empty, and comment_fixture then adds no drawing. The longer ones hold a width
  // too large for a number, a height that is none and an anchor with two of its eight values.
  for (std::size_t cut = 0; cut <= vml.size(); cut += 7) {
    auto read = read_workbook(comment_fixture(std::string(kTwoComments), vml.substr(0, cut)).bytes());
    ASSERT_TRUE(read) << cut;
  }
  // A VML drawing without a comments part is dropped with its warning.
  WorkbookFixture orphan;
  orphan.sheet("S", "")
      .part("/xl/drawings/vmlDrawing1.vml", "application/xml", "<xml>")
      .sheet_rel(0, "v1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing",
                 "../drawings/vmlDrawing1.vml");
  auto read = read_workbook(orphan.bytes());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->texts, (std::vector<std::string>{R"(sheet "S": legacy drawing without notes dropped)"}));
}

TEST(SheetFeatures, ExcelMadeFilesGiveTheirFeaturesWithoutWarnings) {
  // A feature is paired with the start of the names of its files. The lambdas capture nothing, so
  // they convert to plain function pointers.
  struct Expect {
    std::string_view prefix;
    std::size_t (*count)(const model::Workbook&);
  };
  const std::vector<Expect> expects = {
      {"cond_format", [](const model::Workbook& w) { return model::sheet_cf_rules(w, 0).size(); }},
      {"data_validation", [](const model::Workbook& w) { return model::sheet_validations(w, 0).size(); }},
      {"comment", [](const model::Workbook& w) { return model::sheet_notes(w, 0).size(); }},
      {"hyperlink", [](const model::Workbook& w) { return model::sheet_hyperlinks(w, 0).size(); }},
  };
  std::size_t seen = 0;
  for (const auto& path : testing::excel_files()) {
    const std::string name = path.filename().string();
    for (const Expect& expect : expects) {
      if (!name.starts_with(expect.prefix)) continue;
      SCOPED_TRACE(name);
      // Counted before reading, so that a run in which no file name matched can be told from one
      // in which the files were read.
      ++seen;
      auto read = read_workbook(testing::file_bytes(path));
      ASSERT_TRUE(read) << read.error().message();
      // These three carry their links on pictures, which the drawing reader reads.
      const bool picture_links = name == "hyperlink38.xlsx" || name == "hyperlink44.xlsx" || name == "hyperlink50.xlsx";
      if (!picture_links) {
        EXPECT_GT(expect.count(*read->workbook), 0u);
      }
      for (const ooxml::ImportWarning& warning : read->warnings) {
        // The code is checked first because params.at throws when there is no "part" entry, and
        // other warnings may lack it. Dropped drawings, media and the calculation chain are let
        // through; a warning about anything else fails the test.
        const bool other_reader = warning.code == "xlsx.package.partDropped" &&
                                  (warning.params.at("part").starts_with("/xl/drawings/drawing") ||
                                   warning.params.at("part").starts_with("/xl/media/") ||
                                   warning.params.at("part") == "/xl/calcChain.xml");
        EXPECT_TRUE(other_reader) << warning.text;
      }
    }
  }
  // The files may be absent on a machine. The test is then reported as skipped, not as passed,
  // since nothing was checked.
  if (seen == 0) GTEST_SKIP() << "no Excel-made files at " << NORVA_EXCEL_FILES;
}

}  // namespace
}  // namespace norva::xlsx
