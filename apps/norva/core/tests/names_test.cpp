/*
 * Tests the functions behind defined names: normalizing definitions, making names from labels,
 * printing values, looking names up by rectangle, and listing or creating them. The commands that
 * change names hand back the list as it was before, which restore_names takes to reverse them. The
 * last part sends JSON requests to a document and compares the replies.
 */
#include "norva/core/names.hpp"

#include <gtest/gtest.h>

#include "norva/core/calc_tools.hpp"
#include "norva/core/document_dispatch.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using formula::Value;
using model::CellRect;

// A failed ASSERT returns from this helper only; the calling test records the failure and goes on.
void put(model::Workbook& wb, formula::CellRef cell, std::string_view input) {
  ASSERT_TRUE(wb.set_cell_input(cell, input)) << input;
}

void define(model::Workbook& wb, NameDef def) {
  ASSERT_TRUE(wb.define_name(def)) << def.name;
}

TEST(NameDefinition, TrimmedWithoutLeadingEqualsAndEmptyComment) {
  // Spaces stand before the equals sign, so trimming has to come first for the sign to be found at
  // the start.
  const NameDef stored = normalize_name_definition(
      {" Sales ", std::nullopt, "  =Sheet1!A1 ", std::string(), false, std::nullopt});
  EXPECT_EQ(stored.name, "Sales");
  EXPECT_EQ(stored.refers_to, "Sheet1!A1");
  EXPECT_FALSE(stored.comment);
}

TEST(NameFromLabel, Table) {
  // A space or an unsupported character becomes one underscore each, so "Prix €" ends in two
  // although the euro sign takes three bytes. A leading digit gets an underscore in front. Labels
  // that read as cell references, in A1 or R1C1 style, get one behind. A blank label gives no
  // name.
  const struct {
    std::string_view label;
    std::optional<std::string> name;
  } cases[] = {
      {"Unit Price", "Unit_Price"},
      {"2024 Total", "_2024_Total"},
      {"Q1", "Q1_"},
      {"A1", "A1_"},
      {"R2C3", "R2C3_"},
      {"   ", std::nullopt},
      {"Prix €", "Prix__"},
      {"Größe", "Größe"},
      {"a.b?c\\d", "a.b?c\\d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_from_label(c.label), c.name) << c.label;
  // A cut never splits a character: 200 two-byte letters give 127 of them.
  std::string long_label;
  for (int i = 0; i < 200; ++i)
    long_label += "é";
  const auto cut = name_from_label(long_label);
  ASSERT_TRUE(cut);
  // size() counts bytes: 127 letters of two bytes each.
  EXPECT_EQ(cut->size(), 254u);
}

TEST(NameValueText, ValuesAndLongArrays) {
  // Three rows of five, stored row by row. Commas part columns and semicolons part rows, and the
  // text breaks off after twelve of the fifteen elements.
  formula::Array array{3, 5, {}};
  for (int i = 1; i <= 15; ++i)
    array.data.emplace_back(i);
  EXPECT_EQ(name_value_text(Value(array)), "{1,2,3,4,5;6,7,8,9,10;11,12\u2026}");
  formula::Array small{1, 3, {Value(1), Value(), Value("x")}};
  EXPECT_EQ(name_value_text(Value(small)), "{1,,\"x\"}");
  // Quotes inside a text are not doubled, so this output is for display and would not read back as
  // a formula.
  EXPECT_EQ(name_value_text(Value("a\"b")), "\"a\"b\"");
  EXPECT_EQ(name_value_text(Value()), "");
  EXPECT_EQ(name_value_text(Value::boolean(true)), "TRUE");
  EXPECT_EQ(name_value_text(Value(formula::ErrorKind::Div0)), "#DIV/0!");
}

// Sheet 0 exists in a new workbook, and the id of the added one is kept from add_sheet instead of
// being assumed.
struct NamesFixture : ::testing::Test {
  void SetUp() override {
    second = *wb.add_sheet("Other");
    put(wb, {0, 0, 0}, "7");
  }
  model::Workbook wb;
  SheetId second = 0;
};

TEST_F(NamesFixture, NameAtPrefersLocalAndSkipsHiddenAndReversed) {
  define(wb, {"Global", std::nullopt, "Sheet1!$B$2:$C$3", {}, false, {}});
  define(wb, {"Local", 0, "Sheet1!$B$2:$C$3", {}, false, {}});
  define(wb, {"Secret", std::nullopt, "Sheet1!$D$4", {}, true, {}});
  define(wb, {"Elsewhere", second, "Sheet1!$E$5", {}, false, {}});
  define(wb, {"OnOther", std::nullopt, "Other!$B$2", {}, false, {}});
  // The result wraps an optional: the outer dereference takes the successful answer, and an empty
  // inner value means that no name matches. Both names cover B2:C3, and the sheet's own wins
  // although it was defined second.
  EXPECT_EQ(*query_name_at(wb, 0, {1, 1, 2, 2}), "Local");
  EXPECT_EQ(*query_name_at(wb, second, {1, 1, 1, 1}), "OnOther");
  // A name local to another sheet never matches, even over a rectangle of this one.
  EXPECT_EQ(*query_name_at(wb, 0, {4, 4, 4, 4}), std::nullopt);
  EXPECT_EQ(*query_name_at(wb, 0, {3, 3, 3, 3}), std::nullopt);
  EXPECT_EQ(*query_name_at(wb, 0, {4, 4, 4, 4}), std::nullopt);
  // A reversed rectangle is answered with no match, while an unknown sheet is an error.
  EXPECT_EQ(*query_name_at(wb, 0, {2, 2, 1, 1}), std::nullopt);
  EXPECT_EQ(query_name_at(wb, 9, {0, 0, 0, 0}).error(), CoreError(CoreError::UnknownSheet{9}));
}

TEST_F(NamesFixture, NamesListsEveryNameWithRangeAndValue) {
  define(wb, {"First", std::nullopt, "$A$1", {}, false, {}});
  define(wb, {"Hidden", second, "Other!$A$1:$A$2", "note", true, {}});
  define(wb, {"Sum", std::nullopt, "1+2", {}, false, {}});
  // The list includes hidden names and those local to other sheets, so all three appear when sheet
  // 0 is asked for. "$A$1" names no sheet and resolves to sheet 0.
  auto names = query_names(wb, 0);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 3u);
  const NameEntry& first = (*names)[0];
  EXPECT_EQ(first.name.range, (SheetRect{0, 0, 0, 0, 0}));
  EXPECT_EQ(first.value, "7");
  EXPECT_EQ((*names)[1].name.range, (SheetRect{second, 0, 0, 1, 0}));
  EXPECT_TRUE((*names)[1].name.hidden);
  EXPECT_EQ((*names)[1].name.comment, "note");
  // "1+2" is not a reference, so it has no range, but it is still evaluated.
  EXPECT_FALSE((*names)[2].name.range);
  EXPECT_EQ((*names)[2].value, "3");
}

TEST_F(NamesFixture, CommandsKeepTheListBeforeAndCheckScopes) {
  auto defined = define_name(wb, {" Rate ", std::nullopt, "=Sheet1!$A$1", "", false, {}});
  ASSERT_TRUE(defined);
  EXPECT_TRUE(defined->before.empty());
  const auto stored = wb.find_name_def("Rate", std::nullopt);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refers_to, "Sheet1!$A$1");
  EXPECT_EQ(define_name(wb, {"X", 7, "1", {}, false, {}}).error(),
            CoreError(CoreError::UnknownSheet{7}));
  const std::vector<NameDef> with_rate = wb.defined_names();
  // Names are found regardless of case: "rate" deletes "Rate".
  auto deleted = delete_name(wb, "rate", std::nullopt);
  ASSERT_TRUE(deleted);
  // The whole list is kept, not just the deleted entry, so restoring replaces the list in one
  // step.
  EXPECT_EQ(deleted->before, with_rate);
  ASSERT_TRUE(restore_names(wb, deleted->before));
  EXPECT_EQ(wb.defined_names(), with_rate);
}

TEST_F(NamesFixture, CreateNamesFromTopAndLeftLabels) {
  put(wb, {0, 0, 1}, "Price");
  put(wb, {0, 0, 2}, "price");
  put(wb, {0, 1, 0}, "North");
  put(wb, {0, 2, 0}, "A1");
  put(wb, {0, 3, 0}, "  ");
  // The selection is A1:C4, with labels in its first row and first column. The names therefore
  // cover cells from B2 on. The 7 in corner A1 and the blank A4 add no name.
  auto made = create_names_from_selection(wb, 0, {0, 0, 3, 2}, {true, true, false, false});
  ASSERT_TRUE(made) << core_error_message(made.error());
  // A missing name gives "-", so the comparison fails with a readable value instead of
  // dereferencing an empty optional.
  auto refers = [&](std::string_view name) {
    auto def = wb.find_name_def(name, std::nullopt);
    return def ? def->refers_to : std::string("-");
  };
  // The two labels differing in case give one name, with the later block.
  EXPECT_EQ(refers("Price"), "Sheet1!$C$2:$C$4");
  EXPECT_EQ(refers("North"), "Sheet1!$B$2:$C$2");
  EXPECT_EQ(refers("A1_"), "Sheet1!$B$3:$C$3");
  EXPECT_EQ(wb.defined_names().size(), 3u);
  // A second run updates rather than failing on duplicates.
  EXPECT_TRUE(create_names_from_selection(wb, 0, {0, 0, 3, 2}, {true, true, false, false}));
  EXPECT_EQ(wb.defined_names().size(), 3u);

  // The first case has a label row with no cells below it, and the second selects empty cells.
  // Next come reversed rows, a column one past the last, 4,097 by 1,025 cells, and an unknown
  // sheet.
  const struct {
    SheetId sheet;
    CellRect rect;
    NameEdges edges;
    std::string_view message;
  } refusals[] = {
      {0, {0, 0, 0, 2}, {true, false, false, false}, "no names to create from the selection"},
      {0, {5, 5, 6, 6}, {true, false, false, false}, "no names to create from the selection"},
      {0, {2, 0, 1, 0}, {true, false, false, false}, "invalid range"},
      {0, {0, 0, 0, 16'384}, {true, false, false, false}, "invalid range"},
      {0, {0, 0, 4096, 1024}, {true, false, false, false}, "range has more than 4194304 cells"},
      {9, {0, 0, 3, 2}, {true, false, false, false}, "unknown sheet 9"},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(core_error_message(create_names_from_selection(wb, r.sheet, r.rect, r.edges).error()),
              r.message);
  }
}

TEST_F(NamesFixture, PasteListLeavesOutHiddenBuiltinAndOtherSheets) {
  define(wb, {"zeta", std::nullopt, "1", {}, false, {}});
  define(wb, {"Alpha", 0, "Sheet1!$A$1", {}, false, {}});
  define(wb, {"hidden", std::nullopt, "2", {}, true, {}});
  define(wb, {"Elsewhere", second, "3", {}, false, {}});
  ASSERT_TRUE(wb.set_sheet_builtin_name(0, model::BuiltinName::PrintArea, "Sheet1!$A$1:$B$2"));
  auto edits = paste_name_list_edits(wb, 0, 4, 1);
  ASSERT_TRUE(edits);
  // The apostrophe makes each input text, so "=Sheet1!$A$1" is shown and not calculated. Alpha
  // precedes zeta although it was defined later, and each name takes one row from row 4 on.
  const std::vector<CellEdit> expected = {
      {0, 4, 1, "'Alpha"}, {0, 4, 2, "'=Sheet1!$A$1"}, {0, 5, 1, "'zeta"}, {0, 5, 2, "'=1"}};
  EXPECT_EQ(*edits, expected);
  EXPECT_EQ(edits_block(*edits), (CellRect{4, 1, 5, 2}));
}

}  // namespace
}  // namespace norva::core

namespace norva::core {
namespace {

// Request text in, reply text out, as the page sees it.
std::string reply_text(Document& doc, std::string_view request) {
  return write_reply_json(doc, request);
}

TEST(NameQueries, RequestsAnsweredThroughTheProtocol) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "4"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "=A1*2"));
  ASSERT_TRUE(wb.define_name({"Base", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  // Replies are compared as exact text, so key order counts. The goToSpecial range is A1 alone,
  // yet the formula in A2 is found: a one-cell range does not limit the search.
  const struct {
    std::string_view request;
    std::string_view reply;
  } cases[] = {
      {R"({"type":"nameAt","sheet":0,"rect":{"r0":0,"c0":0,"r1":0,"c1":0}})",
       R"({"ok":{"type":"nameAt","name":"Base"}})"},
      {R"({"type":"precedents","sheet":0,"row":1,"col":0})",
       R"({"ok":{"type":"trace","refs":[{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0}]}})"},
      {R"({"type":"dependents","sheet":0,"row":0,"col":0})",
       R"({"ok":{"type":"trace","refs":[{"sheet":0,"r0":1,"c0":0,"r1":1,"c1":0}]}})"},
      {R"({"type":"goToSpecial","sheet":0,"range":{"r0":0,"c0":0,"r1":0,"c1":0},"row":0,"col":0,
           "kind":"formulas","types":null,"allLevels":null})",
       R"({"ok":{"type":"areas","areas":[{"r0":1,"c0":0,"r1":1,"c1":0}]}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reply_text(doc, c.request), c.reply) << c.request;
  const std::string names = reply_text(doc, R"({"type":"names","sheet":0})");
  // Base refers to A1, so its listed value is that cell's 4; just this fragment of the reply is
  // checked.
  EXPECT_NE(names.find(R"("value":"4")"), std::string::npos) << names;
}

}  // namespace
}  // namespace norva::core
