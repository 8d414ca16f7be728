// A style over whole columns or rows goes to the line records, with own styles only where a cell
// needs one; every cell shows what it would had each cell taken the overlay, through undo, redo,
// a saved file and a snapshot.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/base64.hpp"

namespace norva::core {
namespace {

using model::CellStyle;
using model::kLastCol;
using model::kLastRow;

constexpr std::uint32_t kProbeRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 1000, kLastRow};
constexpr std::uint32_t kProbeCols[] = {0, 1, 2, 3, 4, 7, kLastCol};

// What a file keeps of a look, as text: the fields the cases set.
std::string look_of(const CellStyle& style) {
  std::string out;
  if (style.font.bold.value_or(false)) out += "b";
  if (style.font.italic.value_or(false)) out += "i";
  if (const auto* solid = style.fill ? std::get_if<model::SolidFill>(&*style.fill) : nullptr) {
    if (const auto* rgb = std::get_if<model::Rgb>(&solid->color)) out += "f" + std::to_string(rgb->red);
  }
  if (style.number_format && *style.number_format != "General") out += "n" + *style.number_format;
  const model::Borders& sides = style.borders;
  for (const auto& [side, letter] : {std::pair{&sides.top, 'T'}, std::pair{&sides.bottom, 'B'},
                                     std::pair{&sides.left, 'L'}, std::pair{&sides.right, 'R'}}) {
    if (*side) out += letter;
  }
  return out.empty() ? "-" : out;
}

std::vector<std::string> looks(const model::Workbook& workbook) {
  std::vector<std::string> out;
  for (std::uint32_t row : kProbeRows) {
    for (std::uint32_t col : kProbeCols)
      out.push_back(look_of(workbook.styles.style_by_id(workbook.cell_style_id({0, row, col}))));
  }
  return out;
}

CellStyle filled(std::uint8_t red) {
  CellStyle style;
  style.fill = model::SolidFill{model::Rgb{red, 0, 0}};
  return style;
}

// Own styles on B2, on D4 (in a styled row and a styled column) and a box on A5, row 4 and rows 6-8 filled,
// column D italic; values in A1, B2, C4, D1, D6 and far down column C.
void mixed_sheet(model::Workbook& workbook) {
  for (const auto& [row, col, text] : std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
           {0, 0, "1"}, {1, 1, "x"}, {3, 2, "3"}, {0, 3, "4"}, {5, 3, "5"}, {1000, 2, "6"}}) {
    ASSERT_TRUE(workbook.set_cell_input({0, row, col}, text));
  }
  CellStyle italic;
  italic.font.italic = true;
  model::ColInfo col;
  col.style = workbook.styles.intern_style(italic);
  ASSERT_TRUE(workbook.set_col_info(0, 3, col));
  model::RowInfo row;
  row.style = workbook.styles.intern_style(filled(20));
  ASSERT_TRUE(workbook.set_row_info(0, 3, row));
  row.style = workbook.styles.intern_style(filled(40));
  ASSERT_TRUE(workbook.set_row_runs(0, std::vector<model::RowRun>{{5, 7, row}}));
  CellStyle percent;
  percent.number_format = "0%";
  ASSERT_TRUE(workbook.set_cell_style_id({0, 1, 1}, workbook.styles.intern_style(percent)));
  ASSERT_TRUE(workbook.set_cell_style_id({0, 3, 3}, workbook.styles.intern_style(filled(60))));
  CellStyle boxed;
  for (auto* side : {&boxed.borders.top, &boxed.borders.bottom, &boxed.borders.left, &boxed.borders.right})
    *side = model::BorderSide{};
  ASSERT_TRUE(workbook.set_cell_style_id({0, 4, 0}, workbook.styles.intern_style(boxed)));
  workbook.take_changed_cells();
}

std::string open_saved_request(const std::string& saved_reply) {
  const std::string key = R"("bytesBase64":")";
  const std::size_t from = saved_reply.find(key) + key.size();
  return R"({"type":"openXlsx","name":"lines.xlsx","bytesBase64":")" +
         saved_reply.substr(from, saved_reply.find('"', from) - from) + R"("})";
}

std::size_t saved_bytes(const std::string& saved_reply) {
  const std::string key = R"("bytesBase64":")";
  const std::size_t from = saved_reply.find(key) + key.size();
  auto bytes = platform::base64_decode(
      std::string_view(saved_reply).substr(from, saved_reply.find('"', from) - from));
  return bytes ? bytes->size() : 0;
}

std::string snapshot_json(const model::Workbook& workbook) {
  return model::workbook_snapshot_to_json(model::workbook_to_snapshot(workbook));
}

std::unique_ptr<model::Workbook> from_snapshot(const std::string& json) {
  auto snapshot = model::workbook_snapshot_from_json(json);
  if (!snapshot) return nullptr;
  auto loaded = model::workbook_from_snapshot(std::move(*snapshot));
  return loaded ? std::move(loaded->workbook) : nullptr;
}

// Every cell the patch lists shows, in its last record, the style the cell shows now: the page
// keeps the records it is sent.
void expect_patch_shows_the_sheet(const ApplyReply& reply, const model::Workbook& workbook) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, model::StyleId> last;
  for (const PatchSheetCells& entry : reply.patch.cells) {
    for (const CellDisplay& cell : entry.cells)
      last[{cell.row, cell.col}] = cell.style;
  }
  for (const auto& [at, style] : last)
    EXPECT_EQ(style, workbook.cell_style_id({0, at.first, at.second})) << at.first << "," << at.second;
}

CellStyle bold(std::optional<bool> on = true) {
  CellStyle style;
  style.font.bold = on;
  return style;
}

TEST(LineStyles, EveryCellShowsTheOverlayThroughUndoRedoFileAndSnapshot) {
  CellStyle no_italic;
  no_italic.font.italic = false;
  CellStyle percent;
  percent.number_format = "0.0%";
  const EdgeEdit line = EdgeLine{model::BorderSide{}};
  BorderEdits ruled;
  ruled.top = ruled.bottom = ruled.left = ruled.right = ruled.inside_horizontal = line;
  ruled.inside_vertical = EdgeNone{};
  BorderEdits no_left;
  no_left.left = EdgeNone{};
  const struct {
    const char* name;
    model::CellRect rect;
    CellStyle patch;
    std::optional<BorderEdits> edits = std::nullopt;  // borders instead of the patch
  } cases[] = {
      {"column C bold", {0, 2, kLastRow, 2}, bold()},
      {"columns B:E a number format", {0, 1, kLastRow, 4}, percent},
      {"column D loses its italic", {0, 3, kLastRow, 3}, no_italic},
      {"row 2 bold", {1, 0, 1, kLastCol}, bold()},
      {"rows 4:7 filled, a styled row and a run cut", {3, 0, 6, kLastCol}, filled(80)},
      {"rows 1:8 lose italic over the italic column", {0, 0, 7, kLastCol}, no_italic},
      {"the whole sheet bold", {0, 0, kLastRow, kLastCol}, bold()},
      {"the whole sheet filled", {0, 0, kLastRow, kLastCol}, filled(90)},
      {"columns B:C boxed and ruled", {0, 1, kLastRow, 2}, {}, ruled},
      {"rows 3:4 boxed and ruled", {2, 0, 3, kLastCol}, {}, ruled},
      {"the whole sheet boxed and ruled", {0, 0, kLastRow, kLastCol}, {}, ruled},
      {"column A loses its left sides", {0, 0, kLastRow, 0}, {}, no_left},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    mixed_sheet(doc.workbook());
    const model::SheetModel before = doc.workbook().sheet_model(0);
    const std::vector<std::string> shown_before = looks(doc.workbook());
    // Each probe cell inside takes the change of what it showed.
    std::vector<std::string> expected;
    for (std::uint32_t row : kProbeRows) {
      for (std::uint32_t col : kProbeCols) {
        const CellStyle style =
            doc.workbook().styles.style_by_id(doc.workbook().cell_style_id({0, row, col}));
        const model::CellRect& r = c.rect;
        const bool rows_in = r.r0 <= row && row <= r.r1, cols_in = r.c0 <= col && col <= r.c1;
        CellStyle shown = style;
        if (!c.edits && rows_in && cols_in) shown = model::overlay_style(style, c.patch);
        if (c.edits && rows_in && cols_in)
          shown.borders = apply_border_edits_to_cell(*c.edits, style.borders, row, col, r);
        // An outer edge edit clears the facing side of the cells just outside.
        if (c.edits && rows_in && c.edits->left && r.c0 > 0 && col == r.c0 - 1) shown.borders.right.reset();
        if (c.edits && rows_in && c.edits->right && r.c1 < kLastCol && col == r.c1 + 1) shown.borders.left.reset();
        if (c.edits && cols_in && c.edits->top && r.r0 > 0 && row == r.r0 - 1) shown.borders.bottom.reset();
        if (c.edits && cols_in && c.edits->bottom && r.r1 < kLastRow && row == r.r1 + 1) shown.borders.top.reset();
        expected.push_back(look_of(shown));
      }
    }
    auto applied = doc.apply(c.edits ? NorvaCommand{SetBorders{0, c.rect, *c.edits}}
                                     : NorvaCommand{ApplyStyle{0, c.rect, c.patch}});
    ASSERT_TRUE(applied);
    expect_patch_shows_the_sheet(*applied, doc.workbook());
    EXPECT_EQ(looks(doc.workbook()), expected);
    // Own styles only where a cell had one or sits where a line crosses the other way.
    EXPECT_LE(doc.workbook().sheet_model(0).cell_styles().size(), 2 + 4 * std::size_t{16'384});
    const model::SheetModel after = doc.workbook().sheet_model(0);

    const std::string saved = write_reply_json(doc, R"({"type":"saveXlsx"})");
    Document reopened;
    ASSERT_EQ(write_reply_json(reopened, open_saved_request(saved)).rfind(R"({"ok":{"type":"opened")", 0), 0u);
    EXPECT_EQ(looks(reopened.workbook()), expected);
    auto restored = from_snapshot(snapshot_json(doc.workbook()));
    ASSERT_TRUE(restored);
    EXPECT_EQ(looks(*restored), expected);

    auto undone = doc.undo();
    ASSERT_TRUE(undone && *undone);
    expect_patch_shows_the_sheet(**undone, doc.workbook());
    EXPECT_TRUE(doc.workbook().sheet_model(0) == before);
    EXPECT_EQ(looks(doc.workbook()), shown_before);
    auto redone = doc.redo();
    ASSERT_TRUE(redone && *redone);
    expect_patch_shows_the_sheet(**redone, doc.workbook());
    EXPECT_TRUE(doc.workbook().sheet_model(0) == after);
  }
}

// The page repaints the cells that show a line's style from the patch, and again on undo.
TEST(LineStyles, PatchesRedrawTheCellsShowingTheLinesStyle) {
  Document doc;
  mixed_sheet(doc.workbook());
  const auto listed = [](const ApplyReply& reply, std::uint32_t row, std::uint32_t col) {
    for (const PatchSheetCells& entry : reply.patch.cells) {
      for (const CellDisplay& cell : entry.cells) {
        if (cell.row == row && cell.col == col) return true;
      }
    }
    return false;
  };
  auto applied = doc.apply(NorvaCommand{ApplyStyle{0, {0, 2, kLastRow, 2}, bold()}});
  ASSERT_TRUE(applied);
  EXPECT_TRUE(listed(*applied, 1000, 2));  // a value without an own style
  EXPECT_TRUE(listed(*applied, 3, 2));     // in the filled row: it takes an own style
  ASSERT_EQ(applied->patch.cols.size(), 1u);
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_TRUE(listed(**undone, 1000, 2));
  auto rows = doc.apply(NorvaCommand{ApplyStyle{0, {0, 0, 0, kLastCol}, bold()}});
  ASSERT_TRUE(rows);
  EXPECT_TRUE(listed(*rows, 0, 0));
  EXPECT_TRUE(listed(*rows, 0, 3));  // in the italic column: it takes an own style
}

// Where the cell now at (row, col) came from, or none where the edit made it anew.
using Source = std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::uint32_t,
                                                                                    std::uint32_t)>;

constexpr std::uint32_t kNear = 12;  // rows and columns of the checked corner

// Each cell's own style, and what it shows, in the sheet's corner.
struct Corner {
  std::vector<std::vector<model::StyleId>> own;
  std::vector<std::vector<std::string>> look;
};
Corner corner_of(const model::Workbook& workbook) {
  Corner out{std::vector(kNear, std::vector<model::StyleId>(kNear)),
             std::vector(kNear, std::vector<std::string>(kNear))};
  for (std::uint32_t row = 0; row < kNear; ++row) {
    for (std::uint32_t col = 0; col < kNear; ++col) {
      out.own[row][col] = workbook.cell_style_id_in({0, row, col});
      out.look[row][col] =
          look_of(workbook.styles.style_by_id(workbook.cell_style_id({0, row, col})));
    }
  }
  return out;
}

// Sorts move own styles with their cells and leave the line records where they are; line edits
// move all three; a pasted block brings its cells' looks. Undo gives back the sheet as it was,
// redo as it became.
TEST(LineStyles, OwnRowAndColumnStylesMoveWithTheirCells) {
  using namespace commands;
  using Pos = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // Column A of rows 1-8 holds 8 3 5 1 7 2 6 4: ascending, row r takes the row holding r + 1.
  const std::uint32_t sorted_from[] = {3, 5, 1, 7, 2, 6, 4, 0};
  const struct {
    const char* name;
    NorvaCommand command;
    bool looks_move;  // else own styles move and the lines keep their records
    Source source;
  } cases[] = {
      {"a sort of rows 1-8 by column A",
       NorvaCommand{SortRange{0, {0, 0, 7, 4}, {model::SortKey{}}, false, false, false}}, false,
       [&](std::uint32_t row, std::uint32_t col) -> Pos {
         if (row < 8 && col <= 4) return std::pair{sorted_from[row], col};
         return std::pair{row, col};
       }},
      {"rows inserted above the styled row", NorvaCommand{InsertRows{0, 2, 2}}, true,
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (row == 2 || row == 3) return std::nullopt;
         return std::pair{row < 2 ? row : row - 2, col};
       }},
      {"rows deleted through the run", NorvaCommand{DeleteRows{0, 4, 2}}, true,
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         return std::pair{row < 4 ? row : row + 2, col};
       }},
      {"columns inserted before the styled column", NorvaCommand{InsertCols{0, 1, 2}}, true,
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         if (col == 1 || col == 2) return std::nullopt;
         return std::pair{row, col < 1 ? col : col - 2};
       }},
      {"a column deleted before the styled column", NorvaCommand{DeleteCols{0, 1, 1}}, true,
       [](std::uint32_t row, std::uint32_t col) -> Pos {
         return std::pair{row, col < 1 ? col : col + 1};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    mixed_sheet(doc.workbook());
    const std::string keys[] = {"8", "3", "5", "1", "7", "2", "6", "4"};
    for (std::uint32_t row = 0; row < 8; ++row)
      ASSERT_TRUE(doc.workbook().set_cell_input({0, row, 0}, keys[row]));
    // An own style on a cell without content moves too.
    ASSERT_TRUE(doc.workbook().set_cell_style_id({0, 6, 2}, doc.workbook().styles.intern_style(bold())));
    doc.workbook().take_changed_cells();
    const model::SheetModel before = doc.workbook().sheet_model(0);
    const Corner was = corner_of(doc.workbook());
    ASSERT_TRUE(doc.apply(c.command));
    const Corner now = corner_of(doc.workbook());
    for (std::uint32_t row = 0; row < kNear; ++row) {
      for (std::uint32_t col = 0; col < kNear; ++col) {
        const Pos from = c.source(row, col);
        if (!from || from->first >= kNear || from->second >= kNear) continue;
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        if (c.looks_move) {
          EXPECT_EQ(now.look[row][col], was.look[from->first][from->second]);
        } else {
          EXPECT_EQ(now.own[row][col], was.own[from->first][from->second]);
        }
      }
    }
    const model::SheetModel after = doc.workbook().sheet_model(0);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.workbook().sheet_model(0) == before);
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(doc.workbook().sheet_model(0) == after);
  }
}

// Formatting a header of a one-cell sheet costs the line's record, not a million cells.
TEST(LineStyles, AWholeLineOfAOneCellSheetStaysSmall) {
  const struct {
    const char* name;
    const char* rect;
  } cases[] = {
      {"column A", R"("r0":0,"c0":0,"r1":1048575,"c1":0)"},
      {"columns A:J", R"("r0":0,"c0":0,"r1":1048575,"c1":9)"},
      {"row 1", R"("r0":0,"c0":0,"r1":0,"c1":16383)"},
      {"rows 1:10", R"("r0":0,"c0":0,"r1":9,"c1":16383)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    ASSERT_TRUE(doc.workbook().set_cell_input({0, 0, 0}, "1"));
    doc.workbook().take_changed_cells();
    const std::string reply = write_reply_json(
        doc, std::string(R"({"type":"apply","command":{"type":"applyStyle","sheet":0,)") + c.rect +
                 R"(,"patch":{"font":{"bold":true}}}})");
    ASSERT_EQ(reply.rfind(R"({"ok")", 0), 0u) << reply.substr(0, 300);
    EXPECT_LT(reply.size(), 10'000u);
    EXPECT_LT(saved_bytes(write_reply_json(doc, R"({"type":"saveXlsx"})")), 10'000u);
    EXPECT_LT(snapshot_json(doc.workbook()).size(), 10'000u);
    EXPECT_LE(doc.workbook().sheet_model(0).cell_styles().size(), 1u);
  }
}

// Whole rows crossing styled columns cost an own style per crossing: past the range limit the
// command is refused and changes nothing.
TEST(LineStyles, TooManyCrossingsAreRefusedAndChangeNothing) {
  Document doc;
  model::ColInfo italic;
  CellStyle look;
  look.font.italic = true;
  italic.style = doc.workbook().styles.intern_style(look);
  ASSERT_TRUE(doc.workbook().set_col_runs(0, std::vector<model::ColRun>{{2, 6, italic}}));
  const model::SheetModel before = doc.workbook().sheet_model(0);
  const std::string reply = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":1048574,"c1":16383,"patch":{"font":{"bold":true}}}})");
  EXPECT_EQ(reply.rfind(R"({"err":{"code":"range_too_large")", 0), 0u) << reply.substr(0, 200);
  EXPECT_TRUE(doc.workbook().sheet_model(0) == before);
  EXPECT_FALSE(doc.can_undo());
}

}  // namespace
}  // namespace norva::core
