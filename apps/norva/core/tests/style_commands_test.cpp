/*
 * Checks the commands that set cell styles, borders and table styles, from their JSON form to
 * their effect and undo. The first tests read payloads through a small tagged reader built here
 * and compare commands or complete error texts. The next group calls the style functions on a bare
 * workbook; each returns the command that undoes it, and running that one returns the redo. The
 * last group sends table style changes through a document, where renames must reach the tables and
 * the patch must carry what changed.
 */
#include "norva/core/style_commands.hpp"

#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/table_list.hpp"

#include <functional>
#include <string>
#include <variant>

namespace norva::core {
namespace {

using model::BorderSide;
using model::BorderStyle;
using model::CellStyle;
using model::Rgb;
using model::SheetModel;
using model::Workbook;

using StyleCommand = std::variant<ApplyStyle, SetBorders, RestoreStyles, SetTableStyles>;
// The order matters: the reader below switches on a tag's index in this list, so a new tag needs a
// matching case there.
constexpr std::string_view kTags[] = {"applyStyle", "setBorders", "restoreStyles",
                                      "setTableStyles"};
constexpr json::TagSet kCommandTag{"type", kTags, "internally tagged enum NorvaCommand"};

// The command read as the request protocol reads it: the tag first, then the payload.
json::Result<StyleCommand> read_command(const json::Value& value) {
  auto tagged = json::read_tagged(value, kCommandTag);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // The four content readers return different types. This wraps each success in the common variant
  // and passes an error on unchanged.
  auto as_command = [](auto read) -> json::Result<StyleCommand> {
    if (!read) return std::unexpected(std::move(read.error()));
    return StyleCommand(std::move(*read));
  };
  switch (tagged->index) {
    case 0:
      return as_command(read_apply_style_command_content(tagged->payload));
    case 1:
      return as_command(read_set_borders_command_content(tagged->payload));
    case 2:
      return as_command(read_restore_styles_command_content(tagged->payload));
    // The list has four tags, so the default branch is index 3, setTableStyles.
    default:
      return as_command(read_set_table_styles_command_content(tagged->payload));
  }
}

// With this positions setting the refusals tested below come out as bare messages without a place
// in the text, so they can be compared in full.
json::Result<StyleCommand> read(std::string_view text) {
  return json::read_text(text, read_command, {.positions = json::Positions::syntax});
}

// Folds success and failure into one string, so a table of cases needs a single comparison per
// text.
std::string outcome(std::string_view text) {
  auto command = read(text);
  return command ? "read" : command.error().text();
}

// A fragment without braces, to be put between the tag and the remaining fields: sheet 0, rows 1
// to 3, columns 2 to 4.
constexpr std::string_view kRect = R"("sheet":0,"r0":1,"c0":2,"r1":3,"c1":4)";

std::string command(std::string_view type, std::string_view rest) {
  return "{\"type\":\"" + std::string(type) + "\"," + std::string(kRect) + "," + std::string(rest) +
         "}";
}

// Field order is free, even with the tag last, and unknown fields such as "Patch" or "x" are
// skipped whatever they hold. In the array form the values follow the tag as sheet, r0, c0, r1,
// c1, patch.
TEST(StyleCommandPayloads, OrdersSpellingsAndFormsThatReadAlike) {
  auto plain = read(command("applyStyle", R"("patch":{"font":{"bold":true}})"));
  ASSERT_TRUE(plain);
  for (
      std::string_view same : {
          R"({"patch":{"font":{"bold":true}},"c1":4,"r1":3,"c0":2,"r0":1,"sheet":0,"type":"applyStyle"})",
          R"({"type":"applyStyle","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4,"patch":{"font":{"bold":true}},"Patch":5,"x":[{}]})",
          R"(["applyStyle",0,1,2,3,4,{"font":{"bold":true}}])",
      }) {
    auto other = read(same);
    ASSERT_TRUE(other) << same << ": " << other.error().text();
    EXPECT_EQ(*other, *plain) << same;
  }

  // Names are case-sensitive, so "Top" is an unknown field and the edits stay empty.
  auto capital = read(command("setBorders", R"("edits":{"Top":{"kind":"none"}})"));
  ASSERT_TRUE(capital);
  EXPECT_EQ(std::get<SetBorders>(*capital).edits, BorderEdits{});

  // The array form starts with the top edge, and edges past its end stay unset.
  auto array_edits = read(command("setBorders", R"("edits":[{"kind":"none"}])"));
  ASSERT_TRUE(array_edits);
  BorderEdits top_none;
  top_none.top = EdgeNone{};
  EXPECT_EQ(std::get<SetBorders>(*array_edits).edits, top_none);

  // Several forms in one payload: kind 1 is the index of "line", null leaves the top edge
  // unedited, "none" ignores the side sent with it, and the diagonal is given in arrays
  // throughout.
  auto by_index = read(command(
      "setBorders",
      R"("edits":{"left":{"kind":1,"side":{"style":"thick","color":{"kind":"auto"}}},"top":null,"right":{"kind":"none","side":5},"diagonalUp":["line",["hair",["rgb","00ff00"]]]})"));
  ASSERT_TRUE(by_index) << by_index.error().text();
  const BorderEdits& edits = std::get<SetBorders>(*by_index).edits;
  EXPECT_EQ(edits.left, EdgeEdit(EdgeLine{BorderSide{BorderStyle::Thick, model::AutoColor{}}}));
  // An unset edge and EdgeNone differ: the first leaves a side as it is, the second removes it.
  EXPECT_EQ(edits.top, std::nullopt);
  EXPECT_EQ(edits.right, EdgeEdit(EdgeNone{}));
  EXPECT_EQ(edits.diagonal_up, EdgeEdit(EdgeLine{BorderSide{BorderStyle::Hair, Rgb{0, 255, 0}}}));

  // Each cell is a triple of row, column and style id. The largest u32 passes as a row here, since
  // the sheet's bounds are checked when the command runs.
  auto restore = read(R"({"type":"restoreStyles","sheet":2,"cells":[[0,1,2],[4294967295,0,0]]})");
  ASSERT_TRUE(restore);
  EXPECT_EQ(std::get<RestoreStyles>(*restore).cells,
            (std::vector<StyleCell>{{0, 1, 2}, {4294967295u, 0, 0}}));
  EXPECT_EQ(outcome(R"({"type":"restoreStyles","sheet":0,"cells":[]})"), "read");

  auto table_styles = read(R"({"type":"setTableStyles","styles":{"custom":[{"name":"Mine"}]}})");
  ASSERT_TRUE(table_styles);
  // The rename list may be left out and is then empty, while the table below shows that null in
  // its place is refused.
  EXPECT_TRUE(std::get<SetTableStyles>(*table_styles).renamed.empty());
  EXPECT_EQ(std::get<SetTableStyles>(*table_styles).styles.custom.at(0).name, "Mine");
  // Names are matched to fields in an object, so "to" may come first; in an array the old name
  // precedes the new one.
  auto renamed = read(R"(["setTableStyles",{},[{"to":"B","from":"A"},["C","D"]]])");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(std::get<SetTableStyles>(*renamed).renamed,
            (std::vector<StyleRename>{{"A", "B"}, {"C", "D"}}));
  // A rectangle whose first row lies after its last is still read. Running such a command refuses
  // it as invalid_range.
  EXPECT_EQ(
      outcome(R"({"type":"applyStyle","sheet":0,"r0":4294967295,"c0":2,"r1":3,"c1":4,"patch":{}})"),
      "read");
}

TEST(StyleCommandPayloads, RefusalsWithTheirMessages) {
  // Messages are compared whole. With two fields absent, the one earlier in the command is
  // reported: without sheet and patch, the message names sheet. Lengths do not count the tag, so
  // an array with four values after it has length 4. Nine border values are one too many for the
  // eight edges, and a repeated edge is refused even if the second value is null.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"type":"applyStyle","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4})", "missing field `patch`"},
      {R"({"type":"applyStyle","r0":1,"c0":2,"r1":3,"c1":4})", "missing field `sheet`"},
      {R"({"type":"applyStyle","sheet":0,"r0":1.0,"c0":2,"r1":3,"c1":4,"patch":{}})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"type":"applyStyle","sheet":0,"r0":-1,"c0":2,"r1":3,"c1":4,"patch":{}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"applyStyle","sheet":0,"r0":"1","c0":2,"r1":3,"c1":4,"patch":{}})",
       "invalid type: string \"1\", expected u32"},
      {R"({"type":"applyStyle","sheet":0,"r0":null,"c0":2,"r1":3,"c1":4,"patch":{}})",
       "invalid type: null, expected u32"},
      {R"({"type":"applyStyle","sheet":0,"r0":4294967296,"c0":2,"r1":3,"c1":4,"patch":{}})",
       "invalid value: integer `4294967296`, expected u32"},
      {command("applyStyle", R"("patch":{},"sheet":1)"), "duplicate field `sheet`"},
      {command("applyStyle", R"("patch":{"fill":{"kind":"solid"}})"), "missing field `color`"},
      {R"(["applyStyle",0,1,2,3])",
       "invalid length 4, expected struct variant NorvaCommand::ApplyStyle with 6 elements"},
      {R"(["applyStyle",0,1,2,3,4,{},5])", "invalid length 7, expected fewer elements in array"},
      {command("setBorders", R"("edits":{"top":{"kind":"line"}})"), "missing field `side`"},
      {command("setBorders", R"("edits":{"top":{"side":{}}})"), "missing field `kind`"},
      {command("setBorders", R"("edits":{"top":{"kind":"Line"}})"),
       "unknown variant `Line`, expected `none` or `line`"},
      {command("setBorders", R"("edits":{"top":{"kind":2}})"),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {command("setBorders", R"("edits":{"top":{"kind":true}})"),
       "invalid type: boolean `true`, expected variant identifier"},
      {command("setBorders", R"("edits":{"top":{"kind":"none"},"top":null})"),
       "duplicate field `top`"},
      {command("setBorders", R"("edits":[null,null,null,null,null,null,null,null,null])"),
       "invalid length 9, expected fewer elements in array"},
      {command("setBorders", R"("edits":{"left":{"kind":"line","side":{"style":"thin"}}})"),
       "missing field `color`"},
      {command("setBorders", R"("edits":null)"), "invalid type: null, expected struct BorderEdits"},
      {R"({"type":"restoreStyles","sheet":0,"cells":[[1,2]]})",
       "invalid length 2, expected a tuple of size 3"},
      {R"({"type":"restoreStyles","sheet":0,"cells":[[1,2,3,4]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"type":"restoreStyles","sheet":0,"cells":[[1,2,-3]]})",
       "invalid value: integer `-3`, expected u32"},
      {R"({"type":"restoreStyles","sheet":0,"cells":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"type":"restoreStyles","sheet":0})", "missing field `cells`"},
      {R"({"type":"setTableStyles","renamed":[]})", "missing field `styles`"},
      {R"({"type":"setTableStyles","styles":{},"renamed":null})",
       "invalid type: null, expected a sequence"},
      {R"({"type":"setTableStyles","styles":{},"renamed":[{"from":"A"}]})", "missing field `to`"},
      {R"({"type":"setTableStyles","styles":{"custom":[{"name":5}]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"type":"setTableStyles","styles":{"custom":[{"name":"A","elements":[{"type":{"wholeTable":1}}]}]}})",
       "invalid type: integer `1`, expected unit variant"},
  };
  for (const auto& [text, fault] : cases) {
    EXPECT_EQ(outcome(text), fault) << text;
  }
}

TEST(StyleCommandPayloads, RangeFormatLists) {
  // The list form used for several formats at once: each entry is a rectangle with its patch, as
  // an object or as an array in the order r0, c0, r1, c1, patch.
  auto formats = json::read_text(R"([{"r0":0,"c0":0,"r1":1,"c1":1,"patch":{"numberFormat":"0%"}},
                                     [2,2,3,3,{}]])",
                                 read_range_format_list_content);
  ASSERT_TRUE(formats);
  ASSERT_EQ(formats->size(), 2u);
  EXPECT_EQ((*formats)[0].patch.number_format, "0%");
  EXPECT_EQ((*formats)[1].rect.r1, 3u);
  auto missing =
      json::read_text(R"([{"r0":0,"c0":0,"r1":1,"c1":1}])", read_range_format_list_content);
  ASSERT_FALSE(missing);
  // This reads with the default positions setting, so the bare message is compared and not the
  // full text.
  EXPECT_EQ(missing.error().message, "missing field `patch`");
}

CellStyle bold() {
  CellStyle style;
  style.font.bold = true;
  return style;
}

// The red value is what tells one fill from another, so a test can make a new, distinct style by
// picking an unused number.
CellStyle filled(std::uint8_t red) {
  CellStyle style;
  style.fill = model::SolidFill{Rgb{red, 0, 0}};
  return style;
}

// A workbook whose first sheet has own styles, a row style and a column style, some with
// borders.
struct Fixture {
  Workbook book;
  // Both references point into this object's own book, which must be declared before them. A
  // copied fixture would keep referring to the first one's book, so tests build a fresh one and
  // pass it by reference.
  model::StyleTable& styles = book.styles;
  SheetModel& sheet = **book.sheet_model_mut(0);

  Fixture() {
    CellStyle framed = bold();
    framed.borders.bottom = BorderSide{BorderStyle::Thin, model::AutoColor{}};
    framed.borders.right = BorderSide{BorderStyle::Double, Rgb{1, 2, 3}};
    // These two styles must be in the table before the commands run: the restoreStyles case names
    // the ids 1 and 2 directly.
    const model::StyleId framed_id = styles.intern_style(framed);
    const model::StyleId red = styles.intern_style(filled(200));
    for (std::uint32_t row = 0; row < 12; ++row) {
      // Styles go to columns 0, 3, 6 and 9. An even sum of row and column gives the framed style,
      // an odd one the red: (0, 0) is framed, (0, 3) red. The cells between have no style of their
      // own.
      for (std::uint32_t col = 0; col < 12; col += 3)
        sheet.set_style_id(row, col, (row + col) % 2 == 0 ? framed_id : red);
    }
    model::RowInfo row_info;
    row_info.style = red;
    // Row 5 and column 7 carry line styles and cross the rectangles used below, so the commands
    // also meet cells whose style comes from their line and must be given back that way.
    sheet.put_row_info(5, row_info);
    model::ColInfo col_info;
    col_info.style = framed_id;
    sheet.put_col_info(7, col_info);
  }
};

BorderSide line(BorderStyle style) {
  return BorderSide{style, Rgb{9, 9, 9}};
}

// Every command, undone by its inverse, leaves the sheet as it was; the inverse of the inverse
// does the command again.
TEST(StyleCommands, ApplyUndoRedoGiveBackEachState) {
  // Lines and removals alternate over all eight edges, so one command both adds and clears sides,
  // inside and on the rim.
  BorderEdits all;
  all.top = EdgeLine{line(BorderStyle::Thick)};
  all.bottom = EdgeNone{};
  all.left = EdgeLine{line(BorderStyle::Dashed)};
  all.right = EdgeNone{};
  all.inside_horizontal = EdgeLine{line(BorderStyle::Hair)};
  all.inside_vertical = EdgeNone{};
  all.diagonal_up = EdgeLine{line(BorderStyle::Dotted)};
  all.diagonal_down = EdgeNone{};
  CellStyle patch = filled(7);
  // An explicit false, unlike a font field that is left alone.
  patch.font.italic = false;
  patch.borders.left = line(BorderStyle::Medium);

  using Run = std::function<std::expected<RestoreStyles, model::ModelError>(Fixture&)>;
  // Each run returns the command that undoes it, or an error. That shared type lets one loop check
  // all the functions.
  const std::pair<std::string_view, Run> commands[] = {
      {"applyStyle",
       [&](Fixture& f) {
         // The rectangle covers styled and unstyled cells and crosses both the styled row 5 and
         // the styled column 7.
         return apply_style(f.book, ApplyStyle{0, {2, 1, 8, 9}, patch});
       }},
      {"applyStyle, nothing set",
       [&](Fixture& f) {
         return apply_style(f.book, ApplyStyle{0, {0, 0, 20, 20}, {}});
       }},
      {"setBorders",
       [&](Fixture& f) {
         // Several rows and columns, so the inside edges apply as well as the outer ones.
         return set_borders(f.book, SetBorders{0, {3, 3, 6, 7}, all});
       }},
      {"setBorders, one row",
       [&](Fixture& f) {
         // A single row has no inside horizontal edge. It also starts in column 0, so there is no
         // neighbour on its left.
         return set_borders(f.book, SetBorders{0, {4, 0, 4, 11}, all});
       }},
      {"restoreStyles",
       [&](Fixture& f) {
         // Cell (0, 0) is listed twice, with style 2 and then 0. Undo has to return the style it
         // had before the first entry, not the one between them. Cell (30, 30) lies outside the
         // area the fixture styles.
         return restore_styles(f.book,
                               RestoreStyles{0, {{0, 0, 2}, {1, 1, 1}, {0, 0, 0}, {30, 30, 2}}});
       }},
  };
  for (const auto& [name, run] : commands) {
    Fixture fixture;
    // The fixture's sheet is a reference, but this makes a full copy, which later changes do not
    // reach.
    const SheetModel before = fixture.sheet;
    auto inverse = run(fixture);
    ASSERT_TRUE(inverse) << name;
    const SheetModel after = fixture.sheet;
    // Restoring returns an inverse as well, so the undo yields the redo. The sheets are compared
    // as a whole; the style table is not part of the comparison.
    auto redo = restore_styles(fixture.book, *inverse);
    ASSERT_TRUE(redo) << name;
    EXPECT_TRUE(fixture.sheet == before) << name;
    ASSERT_TRUE(restore_styles(fixture.book, *redo)) << name;
    EXPECT_TRUE(fixture.sheet == after) << name;
  }
}

TEST(StyleCommands, BordersEditTheSidesTheirPlaceSelects) {
  Fixture fixture;
  BorderEdits edits;
  edits.top = EdgeLine{line(BorderStyle::Thick)};
  edits.inside_horizontal = EdgeLine{line(BorderStyle::Hair)};
  edits.left = EdgeNone{};
  // One row, so "insideHorizontal" edits nothing; the row above loses its bottom sides and the
  // column left of the rectangle its right sides.
  ASSERT_TRUE(set_borders(fixture.book, SetBorders{0, {1, 1, 1, 3}, edits}));
  // Reads a cell's borders through its style id, since the sheet stores ids and the style table
  // holds the styles.
  auto borders = [&](std::uint32_t row, std::uint32_t col) {
    return fixture.styles.style_by_id(fixture.sheet.cell_style_id(row, col)).borders;
  };
  EXPECT_EQ(borders(1, 2).top, line(BorderStyle::Thick));
  EXPECT_EQ(borders(1, 2).bottom, std::nullopt);
  // Cell (0, 0) is framed and lies above the rectangle's row but left of its columns 1 to 3, so
  // its bottom side stays.
  EXPECT_EQ(borders(0, 0).bottom, BorderSide(BorderStyle::Thin, model::AutoColor{}));
  EXPECT_EQ(borders(0, 3).bottom, std::nullopt);  // above the rectangle
  EXPECT_EQ(borders(1, 0).right, std::nullopt);   // left of it
  EXPECT_EQ(borders(1, 3).left, std::nullopt);
  // Row 2 is below the edited row 1, so the framed cell in column 0 keeps its right side.
  EXPECT_EQ(borders(2, 0).right, BorderSide(BorderStyle::Double, Rgb{1, 2, 3}));

  // With no edge set there is nothing to change, and the inverse holds no cells even for a large
  // rectangle.
  BorderEdits nothing;
  auto untouched = set_borders(fixture.book, SetBorders{0, {0, 0, 10, 10}, nothing});
  ASSERT_TRUE(untouched);
  EXPECT_TRUE(untouched->cells.empty());
}

TEST(StyleCommands, RefusalsChangeNothing) {
  Fixture fixture;
  const SheetModel before = fixture.sheet;
  // A refusal must not leave a new style in the table either, so the size is compared at the end
  // along with the sheet.
  const std::size_t table = fixture.styles.size();
  auto code = [](const auto& result) {
    return result ? std::string("done") : std::string(result.error().code());
  };
  // The first row 3 comes after the last row 2. The next call ends one row past the last row
  // index, 1'048'575, and the border call has its columns reversed.
  EXPECT_EQ(code(apply_style(fixture.book, ApplyStyle{0, {3, 0, 2, 0}, bold()})), "invalid_range");
  EXPECT_EQ(code(apply_style(fixture.book, ApplyStyle{0, {0, 0, 1'048'576, 0}, bold()})),
            "invalid_range");
  EXPECT_EQ(code(set_borders(fixture.book, SetBorders{0, {0, 5, 0, 4}, {}})), "invalid_range");
  // These coordinates are valid, but the area is too big: 1'048'576 rows by 5 columns are
  // 5'242'880 cells.
  EXPECT_EQ(code(apply_style(fixture.book, ApplyStyle{0, {0, 0, 1'048'575, 4}, bold()})),
            "range_too_large");
  // 2048 by 2049 is 4'196'352 cells, one column more than the 2048 by 2048 that the next test
  // applies with success.
  EXPECT_EQ(code(apply_style(fixture.book, ApplyStyle{0, {0, 0, 2047, 2048}, bold()})),
            "range_too_large");
  EXPECT_EQ(code(apply_style(fixture.book, ApplyStyle{3, {0, 0, 0, 0}, bold()})), "unknown_sheet");
  EXPECT_EQ(code(set_borders(fixture.book, SetBorders{3, {0, 0, 0, 0}, {}})), "unknown_sheet");
  // The sheet is checked even if there are no cells to restore.
  EXPECT_EQ(code(restore_styles(fixture.book, RestoreStyles{3, {}})), "unknown_sheet");
  // A good entry followed by a bad one: the list is refused as a whole, so entries have to be
  // checked before the first is written. The same holds for the unknown style id below.
  auto bad_row = restore_styles(fixture.book, RestoreStyles{0, {{0, 0, 1}, {1'048'576, 0, 1}}});
  EXPECT_EQ(code(bad_row), "invalid_coord");
  EXPECT_EQ(bad_row.error().message(), "cell coordinate out of range");
  auto bad_id = restore_styles(fixture.book, RestoreStyles{0, {{0, 0, 1}, {0, 1, 99}}});
  EXPECT_EQ(code(bad_id), "unknown_style");
  EXPECT_TRUE(fixture.sheet == before);
  EXPECT_EQ(fixture.styles.size(), table);
}

// The largest range takes one new style per distinct result, not one per cell.
TEST(StyleCommands, TheLargestRangeInternsOneStylePerDistinctResult) {
  Fixture fixture;
  const SheetModel before = fixture.sheet;
  const std::size_t table = fixture.styles.size();
  auto inverse = apply_style(fixture.book, ApplyStyle{0, {0, 0, 2047, 2047}, filled(1)});
  ASSERT_TRUE(inverse);
  // The inverse has an entry for each cell of the rectangle, about 4.2 million, including those
  // that had no style of their own.
  EXPECT_EQ(inverse->cells.size(), 2048u * 2048u);
  // Bases: the default, the framed and the red style; red becomes the plain patch result.
  EXPECT_EQ(fixture.styles.size(), table + 2);
  ASSERT_TRUE(restore_styles(fixture.book, *inverse));
  EXPECT_TRUE(fixture.sheet == before);
}

// A table one column wide over rows 0 to 3, so tables placed in different columns do not overlap
// while two in the same column do.
model::Table styled_table(std::uint32_t id, std::string name, std::uint32_t col,
                          std::string style) {
  model::Table table;
  table.id = id;
  table.name = std::move(name);
  table.r0 = 0;
  table.c0 = col;
  table.r1 = 3;
  table.c1 = col;
  table.columns = {{1, "Amount", std::nullopt}};
  table.style = std::move(style);
  return table;
}

// Custom styles Blue and Green; tables styled blue and TableStyleLight21 on the first sheet,
// Green and unstyled on the second, each over a header cell "Amount".
struct TableStylesFixture : ::testing::Test {
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Costs"));
    model::TableStyles styles;
    // Blue has one element and Green none. The default style names Green, so it must be in the
    // same list.
    styles.custom = {{"Blue", {{1, 1, {}}}}, {"Green", {}}};
    styles.default_style = "Green";
    ASSERT_TRUE(model::set_table_styles(wb, styles));
    // Header cells hold the column names, as in any stored table.
    for (SheetId sheet : {0u, 1u}) {
      for (std::uint32_t col : {0u, 2u}) ASSERT_TRUE(wb.set_cell_input({sheet, 0, col}, "Amount"));
    }
    // The table says "blue" while the style is called "Blue": style names match without regard to
    // case, which the rename test relies on.
    ASSERT_TRUE(model::set_sheet_tables(
        wb, 0,
        {styled_table(1, "Sales", 0, "blue"), styled_table(2, "Plan", 2, "TableStyleLight21")}));
    ASSERT_TRUE(model::set_sheet_tables(
        wb, 1, {styled_table(3, "Costs1", 0, "Green"), styled_table(4, "Costs2", 2, "")}));
  }
  // Whole sheet models and the table styles are kept beside the snapshot, and the defaulted
  // comparison needs all three to be equal.
  struct Image {
    model::WorkbookSnapshot snapshot;
    std::vector<model::SheetModel> sheets;
    model::TableStyles styles;
    friend bool operator==(const Image&, const Image&) = default;
  };
  Image image() {
    const model::Workbook& wb = doc.workbook();
    Image made{model::workbook_to_snapshot(wb), {}, wb.table_styles};
    for (const auto& [id, name] : wb.sheet_ids_in_order())
      made.sheets.push_back(wb.sheet_model(id));
    return made;
  }
  std::vector<std::string> styles_of(SheetId sheet) {
    std::vector<std::string> names;
    for (const model::Table& table : doc.workbook().sheet_model(sheet).tables)
      names.push_back(table.style);
    return names;
  }
  Document doc;
};

TEST_F(TableStylesFixture, RenamesFollowAndUndoRedoGiveBackEachState) {
  const Image before = image();
  model::TableStyles styles;
  styles.custom = {{"Navy", {{1, 1, {}}}}};
  // The new list has neither Blue nor Green, and only Blue is given a successor. The rename finds
  // the table styled "blue" although it is written "BLUE" here.
  auto applied = doc.apply(NorvaCommand{SetTableStyles{styles, {{"BLUE", "Navy"}}}});
  ASSERT_TRUE(applied);
  EXPECT_EQ(doc.workbook().table_styles, styles);
  EXPECT_EQ(styles_of(0), (std::vector<std::string>{"Navy", "TableStyleLight21"}));
  // Green is gone without a rename, so its table falls back to TableStyleMedium2. The built-in
  // style on the first sheet and the empty style here are left alone.
  EXPECT_EQ(styles_of(1), (std::vector<std::string>{"TableStyleMedium2", ""}));
  EXPECT_EQ(applied->patch.table_styles, styles);
  ASSERT_TRUE(applied->patch.sheets);
  // Each sheet has a table whose style changed, so the patch lists both.
  EXPECT_EQ(applied->patch.sheets->size(), 2u);
  const Image after = image();

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image(), before);
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(image(), after);
  // Undoing once more after the redo checks the inverse that the redo produced, not the one from
  // the first run.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image(), before);
}

TEST_F(TableStylesFixture, StylesWithoutTableChangesLeaveTheSheetsOut) {
  model::TableStyles styles = doc.workbook().table_styles;
  // A style that no table uses is added, so no table changes and the patch carries the styles
  // without the sheets.
  styles.custom.push_back({"Extra", {}});
  auto applied = doc.apply(NorvaCommand{SetTableStyles{styles, {}}});
  ASSERT_TRUE(applied);
  EXPECT_FALSE(applied->patch.sheets);
  EXPECT_EQ(applied->patch.table_styles, styles);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().table_styles.custom.size(), 2u);
}

TEST_F(TableStylesFixture, RefusedStylesChangeNothing) {
  const Image before = image();
  // The cases cover names that differ in case alone, a custom style named like a built-in one, a
  // stripe size out of range and an unknown default. "Blue" exists in the workbook, but a default
  // has to be found in the list being set or among the built-in styles.
  const struct {
    std::vector<model::CustomTableStyle> custom;
    std::optional<std::string> default_style;
    std::string_view message;
  } cases[] = {
      {{{"Fancy", {}}, {"FANCY", {}}}, std::nullopt, "invalid table: duplicate table style FANCY"},
      {{{"TableStyleMedium9", {}}},
       std::nullopt,
       "invalid table: TableStyleMedium9 is a built-in style"},
      {{{"Mine", {{1, 2, {}}}}}, std::nullopt, "invalid table: Mine: invalid stripe size 2"},
      {{{"Mine", {}}}, "Blue", "invalid table: unknown default table style Blue"},
  };
  for (const auto& c : cases) {
    auto refused = doc.apply(NorvaCommand{SetTableStyles{{c.custom, c.default_style}, {}}});
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(core_error_message(refused.error()), c.message);
    EXPECT_EQ(image(), before) << c.message;
  }
  // The fixture writes to the workbook directly and each command above was refused, so nothing may
  // have reached the undo stack.
  EXPECT_FALSE(doc.can_undo());
}

TEST_F(TableStylesFixture, RestoringTablesOfAGoneSheet) {
  // An empty list for a sheet that does not exist is accepted, as there is nothing to put back; a
  // list with a table in it needs the sheet.
  auto nothing = doc.apply(NorvaCommand{commands::RestoreTables{9, {}}});
  ASSERT_TRUE(nothing);
  auto refused =
      doc.apply(NorvaCommand{commands::RestoreTables{9, {styled_table(5, "Late", 0, "")}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_message(refused.error()), "unknown sheet 9");
  // Both tables cover column 0, rows 0 to 3. Their ids and names differ, so the overlap is the
  // reason for the refusal, and the message names the second one.
  auto overlap = doc.apply(NorvaCommand{commands::RestoreTables{
      0, {styled_table(1, "Sales", 0, ""), styled_table(7, "Other", 0, "")}}});
  ASSERT_FALSE(overlap);
  EXPECT_EQ(core_error_message(overlap.error()), "invalid table: Other overlaps another table");
}

}  // namespace
}  // namespace norva::core
