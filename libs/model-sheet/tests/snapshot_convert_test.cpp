#include "norva/model_sheet/snapshot_convert.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <random>
#include <span>

#include "norva/model_sheet/cell_block_loader.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::model {
namespace {

using formula::CellRef;

std::unique_ptr<Workbook> load(std::string_view text) {
  auto snapshot = workbook_snapshot_from_json(text);
  EXPECT_TRUE(snapshot) << text;
  if (!snapshot) return nullptr;
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  EXPECT_TRUE(loaded) << text << ": " << (loaded ? "" : loaded.error().message());
  return loaded ? std::move(loaded->workbook) : nullptr;
}

std::string load_error(std::string_view text) {
  auto snapshot = workbook_snapshot_from_json(text);
  EXPECT_TRUE(snapshot) << text;
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  EXPECT_FALSE(loaded) << text;
  return loaded ? "" : loaded.error().message();
}

std::string text_of(const Workbook& workbook) {
  return workbook_snapshot_to_json(workbook_to_snapshot(workbook));
}

TEST(SnapshotConvert, WorkbookRoundTrip) {
  Workbook workbook;
  ASSERT_TRUE(workbook.rename_sheet(0, "Data"));
  const SheetId second = *workbook.add_sheet("Other sheet");
  const SheetId third = *workbook.add_sheet("Third");
  ASSERT_TRUE(workbook.move_sheet(third, 0));
  CellStyle bold;
  bold.font.bold = true;
  const StyleId bold_id = workbook.intern_style(bold);
  CellStyle percent;
  percent.number_format = "0%";
  const StyleId percent_id = workbook.intern_style(percent);
  for (const auto& [row, col, input] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string_view>>{
           {0, 0, "1.5"},
           {0, 1, "'00123"},
           {0, 2, "''"},
           {1, 0, "=A1*2"},
           {2, 3, "hello"},
           {5, 1, "TRUE"},
           {7, 0, "=Third!A1+1"}}) {
    ASSERT_TRUE(workbook.set_cell_input({0, row, col}, input)) << input;
  }
  ASSERT_TRUE(workbook.set_cell_input({second, 0, 0}, "=SUM(Data!A1:A2)"));
  ASSERT_TRUE(workbook.set_cell_input({third, 0, 0}, "4"));
  ASSERT_TRUE(workbook.set_cell_style_id({0, 9, 9}, bold_id));
  ASSERT_TRUE(workbook.set_cell_style_id({0, 0, 0}, percent_id));
  ColInfo col;
  col.width = 20;
  col.style = bold_id;
  ASSERT_TRUE(workbook.set_col_info(0, 2, col));
  RowInfo row;
  row.height = 30;
  row.hidden = true;
  row.outline_level = 1;
  ASSERT_TRUE(workbook.set_row_info(0, 4, row));
  SheetView view;
  view.zoom = 150;
  ASSERT_TRUE(workbook.set_sheet_view(0, view));
  ASSERT_TRUE(workbook.add_merge(0, MergeRect{10, 0, 11, 1}));
  ASSERT_TRUE(workbook.set_sheet_hidden(second, true, false));
  ASSERT_TRUE(workbook.define_name({"Rate", second, "Data!$A$1", "the rate", true, std::nullopt}));
  ASSERT_TRUE(workbook.define_name(
      {"Total", std::nullopt, "Data!$A$1:$A$2", std::nullopt, false, std::nullopt}));
  workbook.set_calc_settings({CalcMode::Manual, false, false});
  workbook.table_styles.default_style = "TableStyleMedium9";

  const WorkbookSnapshot snapshot = workbook_to_snapshot(workbook);
  ASSERT_EQ(snapshot.sheets.size(), 3u);
  EXPECT_EQ(snapshot.sheets[0].name, "Third");
  EXPECT_EQ(snapshot.names[0].local_sheet, 2u);  // the tab position, not the sheet id
  const auto& cells = snapshot.sheets[1].cells;
  EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return std::pair{a.row, a.col} < std::pair{b.row, b.col};
  }));
  EXPECT_EQ(cells.front(), (CellSnapshot{0, 0, "1.5", percent_id}));
  EXPECT_EQ(cells.back(), (CellSnapshot{9, 9, "", bold_id}));
  EXPECT_EQ(cells[1].input, "'00123");
  EXPECT_EQ(cells[2].input, "''");

  const std::string text = workbook_snapshot_to_json(snapshot);
  auto loaded = load(text);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(text_of(*loaded), text);
  EXPECT_EQ(loaded->cell_value_at({1, 1, 0}).number(), 3.0);  // Data!A2, computed on load
  EXPECT_TRUE(loaded->engine.manual_calc());
  EXPECT_EQ(loaded->styles.size(), workbook.styles.size());
}

TEST(SnapshotConvert, GeneratedWorkbooksRoundTrip) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    Workbook workbook;
    std::vector<StyleId> ids{0};
    for (int n = 0; n < 3; ++n) {
      CellStyle style;
      style.font.size = 100 * (1 + random() % 20);
      ids.push_back(workbook.intern_style(style));
    }
    const std::size_t sheets = 1 + random() % 3;
    for (std::size_t s = 1; s < sheets; ++s)
      ASSERT_TRUE(workbook.add_sheet("S" + std::to_string(s)));
    const std::string_view inputs[] = {"1",           "-2.25", "x",    "'7",   "=A1+1",
                                       "=SUM(A1:B3)", "FALSE", "#N/A", "1e300"};
    for (int n = 0; n < 30; ++n) {
      const CellRef cell{static_cast<SheetId>(random() % sheets),
                         static_cast<std::uint32_t>(random() % 20),
                         static_cast<std::uint32_t>(random() % 8)};
      if (random() % 4 == 0) {
        ASSERT_TRUE(workbook.set_cell_style_id(cell, ids[random() % ids.size()]));
      } else {
        ASSERT_TRUE(workbook.set_cell_input(cell, inputs[random() % std::size(inputs)]));
      }
    }
    const std::string text = text_of(workbook);
    auto loaded = load(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(text_of(*loaded), text);
  }
}

TEST(SnapshotConvert, LoadRefusals) {
  EXPECT_EQ(load_error(R"({"sheets":[],"styles":[]})"),
            "invalid snapshot: a workbook needs at least one sheet");
  EXPECT_EQ(load_error(
                R"({"sheets":[{"name":"A","cells":[{"row":0,"col":0,"input":"1"}]}],"styles":[]})"),
            ModelError::unknown_style(0).message());
  EXPECT_EQ(
      load_error(
          R"({"sheets":[{"name":"A"},{"name":"B"}],"styles":[{}],"names":[{"name":"n","refersTo":"1","localSheet":3}]})"),
      "invalid snapshot: name n: no sheet 3");
  EXPECT_NE(
      load_error(R"({"sheets":[{"name":"A"},{"name":"a"}],"styles":[{}]})").find("already exists"),
      std::string::npos);
  EXPECT_EQ(
      load_error(R"({"sheets":[{"name":"A","cells":[{"row":2000000,"col":0}]}],"styles":[{}]})"),
      ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}).message());
  EXPECT_EQ(
      load_error(R"({"sheets":[{"name":"A","cols":[{"col":16384}]}],"styles":[{}]})"),
      ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}).message());
  EXPECT_EQ(load_error(R"({"sheets":[{"name":"A","cols":[{"col":1,"width":-1}]}],"styles":[{}]})"),
            ModelError::invalid_dimension(-1).message());
  EXPECT_EQ(
      load_error(
          R"({"sheets":[{"name":"A"}],"styles":[],"tableStyles":{"defaultStyle":"PivotStyleDark28"}})"),
      "invalid table: unknown default table style PivotStyleDark28");
  EXPECT_EQ(load_error(R"({"sheets":[{"name":"A","format":[-1,15]}],"styles":[{}]})"),
            ModelError::invalid_dimension(-1).message());
  EXPECT_EQ(load_error(R"({"sheets":[{"name":"A","cells":[{"row":0,"col":1,"text":1}]}],"styles":[{}],"longTexts":["x"]})"),
            "invalid snapshot: cell 0,1: no long text 1");
  EXPECT_EQ(load_error(R"({"sheets":[{"name":"A","cells":[{"row":0,"col":1,"input":"y","text":0}]}],"styles":[{}],"longTexts":["x"]})"),
            "invalid snapshot: cell 0,1: both an input and a long text");
}

std::string written(const Workbook& workbook, SnapshotTexts form) {
  std::string text;
  json::Writer out(text);
  write_workbook_snapshot(out, workbook, platform::shared_worker_pool(), kSnapshotBlockRows, form);
  return text;
}

// A long text many cells show is written once with its texts listed, and loads back to the
// same workbook, each cell sharing the one text; short texts, texts one cell shows, texts that
// look like numbers or formulas and every other input keep their inputs.
TEST(SnapshotConvert, ListedLongTextsAreWrittenOnceAndLoadAsTheyStood) {
  Workbook workbook;
  const std::string long_text(3 * ListedTexts::kListedTextBytes, 'x');
  const std::string numeric(ListedTexts::kListedTextBytes, '7');
  const std::string formula_like = "=" + long_text;
  const formula::SharedText shared(long_text), shared_numeric(numeric), shared_formula(formula_like);
  const SheetId second = *workbook.add_sheet("Second");
  ASSERT_TRUE(workbook.set_cell_input({0, 9, 0}, "'" + long_text));  // the same bytes, stored apart
  ASSERT_TRUE(workbook.set_cell_input({0, 9, 1}, "short"));
  ASSERT_TRUE(workbook.set_cell_input({0, 9, 2}, "=A1&\"!\""));
  workbook.begin_change_tracking();
  CellBlockLoader loader(0);
  for (std::uint32_t row = 0; row < 5; ++row) {
    loader.add_text(row, 0, shared);
    loader.add_text(row, 1, shared_numeric);
    loader.add_text(row, 2, shared_formula);
  }
  ASSERT_TRUE(loader.write(workbook.engine));
  CellBlockLoader other(second);
  other.add_text(3, 3, shared);
  ASSERT_TRUE(other.write(workbook.engine));
  workbook.engine.flush_changes_recalculating_all();

  const std::string listed = written(workbook, SnapshotTexts::long_texts_listed);
  std::size_t copies = 0;
  for (std::size_t at = listed.find(long_text); at != std::string::npos; at = listed.find(long_text, at + 1))
    ++copies;
  // Once listed, once typed apart, and within the formula-like text once.
  EXPECT_EQ(copies, 3u) << listed.substr(0, 400);
  EXPECT_NE(listed.find(R"({"row":0,"col":0,"text":0})"), std::string::npos);
  auto loaded = load(listed);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(text_of(*loaded), text_of(workbook));
  EXPECT_EQ(written(*loaded, SnapshotTexts::spelled), written(workbook, SnapshotTexts::spelled));
  const auto first = loaded->engine.stored_text_at({0, 0, 0});
  const auto last = loaded->engine.stored_text_at({second, 3, 3});
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->text.view().data(), last->text.view().data());
  // Without a list nothing changes: the snapshot form spells every input.
  EXPECT_EQ(written(workbook, SnapshotTexts::spelled), text_of(workbook));
}

// Slicers need their caches: without any, a snapshot loads without its slicers rather than
// failing (a recovery copy must still open); with caches, a slicer naming none refuses it.
TEST(SnapshotConvert, SlicersWithoutCachesAreLeftOut) {
#define SLICER_SHEET                                                                           \
  R"({"sheets":[{"name":"A","cells":[{"row":0,"col":0,"input":"Name"}],"slicers":[{"id":1,)" \
  R"("name":"Name","cache":"Slicer_Name","caption":"Name","style":"SlicerStyleLight1",)"       \
  R"("anchor":{"type":"absolute","x":0,"y":0,"width":5,"height":5}}]}],"styles":[{}])"
  auto workbook = load(SLICER_SHEET "}");
  ASSERT_TRUE(workbook);
  EXPECT_TRUE(workbook->sheet_model(0).slicers.empty());
  EXPECT_TRUE(workbook->slicer_caches.empty());
  EXPECT_EQ(workbook->cell_input_text({0, 0, 0}), "Name");
  EXPECT_NE(load_error(SLICER_SHEET R"(,"slicerCaches":[{"name":"Slicer_Other","sourceName":"Name",)"
                                    R"("source":{"kind":"table","table":1,"column":0}}]})"),
            "");
#undef SLICER_SHEET
}

// Annotations and persons come back as written, dates byte for byte; a list the model refuses
// refuses the whole snapshot.
TEST(SnapshotConvert, AnnotationsAndPersonsRoundTrip) {
  const std::string text =
      R"({"sheets":[{"name":"A","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},)"
      R"("notes":[{"row":0,"col":1,"author":"Ann","text":[{"text":"x","font":{"bold":true}}],"visible":true,"bounds":{"x":1.5,"y":-2.0,"w":96.0,"h":55.5}},{"row":4,"col":0,"text":[]}],)"
      R"("threads":[{"id":"{T}","row":2,"col":2,"author":{"id":"p","name":"Bo"},"date":"2026-12-19T09:30:00.00","text":"@Bo hi","resolved":true,"replies":[{"id":"{R}","author":{"name":"Ann"},"date":"","text":"ok"}],"mentions":[{"personId":"p","id":"m","start":0,"length":3}]}],)"
      R"("hyperlinks":[{"r0":0,"c0":0,"r1":3,"c1":3,"target":{"kind":"email","address":"a@b.test","subject":""},"tooltip":"t"},{"r0":1,"c0":1,"r1":1,"c1":1,"target":{"kind":"location","location":"A!B2"}}]}],)"
      R"("styles":[{}],"persons":[{"id":"p","name":"Bo","initials":"B"},{"name":"Ann"}]})";
  auto workbook = load(text);
  ASSERT_TRUE(workbook);
  EXPECT_EQ(workbook->sheet_model(0).notes.size(), 2u);
  EXPECT_EQ(text_of(*workbook), text);
  EXPECT_EQ(
      load_error(
          R"({"sheets":[{"name":"A","threads":[{"id":"","row":0,"col":0,"author":{"name":""},"date":"","text":""}]}],"styles":[{}]})"),
      "invalid annotation: comment without id");
  EXPECT_EQ(
      load_error(
          R"({"sheets":[{"name":"A","notes":[{"row":1,"col":1,"text":[]},{"row":1,"col":1,"text":[]}]}],"styles":[{}]})"),
      "invalid annotation: two notes on one cell");
}

TEST(SnapshotConvert, StylesSharedHiddenSheetsAndBadFormulas) {
  auto workbook = load(
      R"({"sheets":[{"name":"A","hidden":true,"cells":[{"row":0,"col":0,"input":"1","style":1},{"row":0,"col":1,"style":2},{"row":0,"col":2,"style":3}]},)"
      R"({"name":"B","hidden":true,"veryHidden":true}],)"
      R"("styles":[{},{"numberFormat":"0%"},{"numberFormat":"0%"},{}]})");
  ASSERT_TRUE(workbook);
  EXPECT_EQ(workbook->cell_style_id_in({0, 0, 0}), 1u);
  EXPECT_EQ(workbook->cell_style_id_in({0, 0, 1}), 1u);
  EXPECT_EQ(workbook->cell_style_id_in({0, 0, 2}), 0u);
  EXPECT_EQ(workbook->styles.size(), 2u);
  // The last sheet cannot be hidden too, so it stays visible.
  EXPECT_TRUE(workbook->sheet_model(0).hidden);
  EXPECT_FALSE(workbook->sheet_model(1).hidden);

  // One cell with an unfinished formula costs that cell's formula, not the document.
  auto snapshot = workbook_snapshot_from_json(
      R"({"sheets":[{"name":"A","cells":[{"row":0,"col":0,"input":"2"},{"row":1,"col":0,"input":"=SUM("},{"row":2,"col":0,"input":"=A1*3"}]}],"styles":[{}]})");
  ASSERT_TRUE(snapshot);
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->repairs.size(), 1u);
  EXPECT_EQ(loaded->repairs[0].row, 1u);
  EXPECT_EQ(loaded->repairs[0].input, "=SUM(");
  EXPECT_EQ(loaded->repairs[0].message, "unexpected end of formula");
  EXPECT_EQ(loaded->workbook->cell_value_at({0, 1, 0}).as_text(), "=SUM(");
  EXPECT_EQ(loaded->workbook->cell_value_at({0, 2, 0}).number(), 6.0);
}

// A list of filled formulas, broken by texts that are not the fill: each cell keeps its text and
// computes as typed.
TEST(SnapshotConvert, FilledFormulaListsKeepTheirTexts) {
  const std::string text =
      R"({"sheets":[{"name":"A","cells":[)"
      R"({"row":0,"col":0,"input":"2"},{"row":0,"col":1,"input":"=A1*2"},{"row":0,"col":2,"input":"=B1"},)"
      R"({"row":1,"col":0,"input":"3"},{"row":1,"col":1,"input":"=A2*2"},{"row":1,"col":2,"input":"=C1+B2"},)"
      R"({"row":2,"col":0,"input":"4"},{"row":2,"col":1,"input":"=a3*2"},{"row":2,"col":2,"input":"=C2+B3"},)"
      R"({"row":3,"col":0,"input":"5"},{"row":3,"col":1,"input":"=A4*"},{"row":3,"col":2,"input":"=C3+B3"},)"
      R"({"row":4,"col":1,"input":"=A5*2"},{"row":4,"col":2,"input":"=C4-B4"}]}],"styles":[{}]})";
  auto snapshot = workbook_snapshot_from_json(text);
  ASSERT_TRUE(snapshot);
  std::vector<CellSnapshot> cells = snapshot->sheets[0].cells;
  cells[10].input = "'=A4*";  // the unread formula is kept as text
  auto loaded = workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->repairs.size(), 1u);
  EXPECT_EQ(loaded->repairs[0].input, "=A4*");
  EXPECT_EQ(workbook_to_snapshot(*loaded->workbook).sheets[0].cells, cells);
  const Workbook& workbook = *loaded->workbook;
  const double amounts[] = {4, 6, 8};
  const double totals[] = {4, 10, 18, 26};
  for (std::uint32_t row = 0; row < 3; ++row)
    EXPECT_EQ(workbook.cell_value_at({0, row, 1}).number(), amounts[row]) << row;
  for (std::uint32_t row = 0; row < 4; ++row)
    EXPECT_EQ(workbook.cell_value_at({0, row, 2}).number(), totals[row]) << row;
  EXPECT_EQ(workbook.cell_value_at({0, 3, 1}).as_text(), "=A4*");
  EXPECT_EQ(workbook.cell_value_at({0, 4, 1}).number(), 0.0);
  EXPECT_TRUE(workbook.cell_value_at({0, 4, 2}).is_error());
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

// Opposite corners of the grid: the writer walks what is stored, in (row, column) order.
TEST(SnapshotConvert, CornerCellsWriteInOrderWithoutWalkingTheGrid) {
  Workbook workbook;
  ASSERT_TRUE(workbook.set_cell_input({0, 1'048'575, 16'383}, "=A1+1"));
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, "2"));
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 16'383}, "x"));
  const SheetSnapshot sheet = sheet_to_snapshot(workbook, 0, "Sheet1");
  ASSERT_EQ(sheet.cells.size(), 3u);
  EXPECT_EQ(std::make_pair(sheet.cells[0].row, sheet.cells[0].col), std::make_pair(0u, 0u));
  EXPECT_EQ(std::make_pair(sheet.cells[1].row, sheet.cells[1].col), std::make_pair(0u, 16'383u));
  EXPECT_EQ(std::make_pair(sheet.cells[2].row, sheet.cells[2].col),
            std::make_pair(1'048'575u, 16'383u));
  EXPECT_EQ(sheet.cells[2].input, "=A1+1");
}

// A load writes each column's cells as blocks; a row across every column puts one cell in each,
// which must cost about its cells, not a whole block's room per column.
TEST(SnapshotConvert, AFullWidthRowCostsItsCells) {
  const auto engine_bytes = [](bool wide) {
    WorkbookSnapshot snapshot;
    snapshot.styles.emplace_back();
    SheetSnapshot& sheet = snapshot.sheets.emplace_back();
    sheet.name = "Sheet1";
    for (std::uint32_t i = 0; i < 16'384; ++i) {
      sheet.cells.push_back({wide ? 0 : i, wide ? i : 0, std::to_string(i), 0});
    }
    sheet.cells.push_back({wide ? 1u : 0u, wide ? 0u : 1u, wide ? "=SUM(1:1)" : "=SUM(A:A)", 0});
    auto loaded = workbook_from_snapshot(std::move(snapshot));
    EXPECT_TRUE(loaded);
    return loaded ? loaded->workbook->engine.memory_bytes() : std::size_t{0};
  };
  const std::size_t row = engine_bytes(true);
  const std::size_t column = engine_bytes(false);
  ASSERT_GT(column, std::size_t{16'384} * 16);
  // 16 bytes a stored cell: ten times that covers each column's own records.
  EXPECT_LT(row, column + std::size_t{16'384} * 16 * 10);
}

// A fixture's cell: its input (empty for an own style alone) and own style (0 for none).
struct FixtureCell {
  SheetId sheet;
  std::uint32_t row, col;
  std::string input;
  StyleId style;
};

void enter_cells(Workbook& workbook, std::span<const FixtureCell> cells) {
  for (const FixtureCell& cell : cells) {
    const CellRef ref{cell.sheet, cell.row, cell.col};
    if (!cell.input.empty()) {
      EXPECT_TRUE(workbook.set_cell_input(ref, cell.input)) << cell.input;
    }
    if (cell.style != 0) {
      EXPECT_TRUE(workbook.set_cell_style_id(ref, cell.style));
    }
  }
}

// The save writer streams each sheet's cells from the walk; its text, plain or inside a JSON
// string, must be the one the snapshot records write: own styles without content before, between
// and after the contents, styled contents, spill pieces left out, texts kept by an apostrophe,
// texts with bytes to escape, typed formula texts, and the sheet records that follow the cells on
// every sheet.
TEST(SnapshotConvert, StreamedTextIsTheRecordsText) {
  Workbook workbook;
  CellStyle bold_style;
  bold_style.font.bold = true;
  CellStyle number_style;
  number_style.number_format = "0.00";
  const StyleId bold = workbook.intern_style(bold_style);
  const StyleId number = workbook.intern_style(number_style);
  ASSERT_TRUE(workbook.set_merges(0, {{4, 0, 4, 1}}));
  ASSERT_TRUE(workbook.set_col_info(0, 2, ColInfo{.width = 12.0, .hidden = false, .style = std::nullopt, .outline_level = 0, .collapsed = false}));
  auto second = workbook.add_sheet("Two words");
  ASSERT_TRUE(second);
  const FixtureCell cells[] = {
      {0, 0, 0, "", bold},             // style only, before every content
      {0, 0, 1, "21", 0},
      {0, 0, 3, "", number},           // style only, between contents of a row
      {0, 0, 5, "'123", 0},            // text that would read as a number
      {0, 1, 1, "=b1 * 2", number},    // typed otherwise than printed, styled
      {0, 2, 0, "=SEQUENCE(3)", 0},    // its pieces below are not listed
      {0, 3, 0, "", bold},             // style only, on a spill piece
      {0, 6, 0, "say \"hi\"\n", bold},
      {0, 6, 1, "C:\\tmp", 0},
      {0, 6, 3, "\u00fc\x7f", 0},
      {0, 6, 2, "=\"a\"\"b\"&A7", bold},
      {0, 9, 9, "", number},           // style only, after every content
      {*second, 0, 0, "=Sheet1!B1&\"x\"", 0},
      {*second, 1'048'575, 16'383, "TRUE", bold},
  };
  enter_cells(workbook, cells);
  // A sheet with no cells but an own style somewhere, moved first in the tabs.
  auto third = workbook.add_sheet("Styled");
  ASSERT_TRUE(third);
  ASSERT_TRUE(workbook.set_cell_style_id({*third, 7, 7}, bold));
  ASSERT_TRUE(workbook.move_sheet(*third, 0));

  const WorkbookSnapshot records = workbook_to_snapshot(workbook);
  ASSERT_EQ(records.sheets.size(), 3u);
  EXPECT_EQ(records.sheets[1].cells.size(), 12u);
  const std::string expected = workbook_snapshot_to_json(records);
  std::string streamed;
  json::Writer out(streamed);
  write_workbook_snapshot(out, workbook);
  EXPECT_EQ(streamed, expected);
  std::string embedded;
  json::Writer outer(embedded);
  outer.embedded([&](json::Writer& inner) { write_workbook_snapshot(inner, workbook); });
  std::string expected_embedded;
  json::append_string(expected_embedded, expected);
  EXPECT_EQ(embedded, expected_embedded);
}

std::string written(const Workbook& workbook, platform::WorkerPool& pool, std::uint32_t block_rows) {
  std::string text;
  json::Writer out(text);
  write_workbook_snapshot(out, workbook, pool, block_rows);
  return text;
}

// Cells are written in blocks of rows on several threads: the text must not depend on where the
// blocks end (inside a run of copied formulas, a spill, between an own style and its row's
// contents, on an empty row, past a sheet's last content) nor on the thread count.
TEST(SnapshotConvert, BlockWrittenTextIsTheSameForAnyBlockSizeAndThreadCount) {
  Workbook workbook;
  CellStyle bold_style;
  bold_style.font.bold = true;
  const StyleId bold = workbook.intern_style(bold_style);
  const SheetId empty = *workbook.add_sheet("Empty");
  const SheetId styles_only = *workbook.add_sheet("Styles only");
  const SheetId tail = *workbook.add_sheet("Tail");
  const FixtureCell cells[] = {
      {0, 0, 0, "1", 0},          {0, 0, 1, "=A1*2", bold},   {0, 1, 0, "2", 0},
      {0, 1, 1, "=A2*2", 0},      {0, 2, 1, "=A3*2", 0},      {0, 2, 2, "", bold},
      {0, 3, 0, "", bold},        {0, 3, 4, "'12", 0},        {0, 7, 0, "=SEQUENCE(3,2)", 0},
      {0, 8, 1, "", bold},        {0, 11, 3, "#N/A", bold},   {styles_only, 0, 5, "", bold},
      {styles_only, 9, 0, "", bold}, {tail, 10, 2, "=Sheet1!B1&\"x\"", 0},
      {tail, 13, 0, "", bold},
  };
  enter_cells(workbook, cells);
  ASSERT_TRUE(workbook.move_sheet(empty, 0));
  const std::string expected = text_of(workbook);
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (std::uint32_t block_rows : {1u, 2u, 3u, 5u, kSnapshotBlockRows}) {
    EXPECT_EQ(written(workbook, one, block_rows), expected) << block_rows;
    EXPECT_EQ(written(workbook, many, block_rows), expected) << block_rows;
  }
}

// A sheet large enough that the walk over its cell table is shared out to several threads, each
// filing its part's cells into every block: the cells still come out once each, in order.
TEST(SnapshotConvert, SharedOutWalkOfALargeSheetKeepsEveryCellInOrder) {
  constexpr std::uint32_t rows = 30'000;
  std::string text = R"({"sheets":[{"name":"Sheet1","cells":[)";
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::string line = std::to_string(row + 1);
    text += fmt::format(R"({}{{"row":{},"col":0,"input":"{}"}},)", row == 0 ? "" : ",", row, row);
    text += fmt::format(R"({{"row":{},"col":1,"input":"x{}"}},)", row, row);
    text += fmt::format(R"({{"row":{},"col":2,"input":"=A{}+B{}"}},)", row, line, line);
    text += fmt::format(R"({{"row":{},"col":9,"input":"=C{}*2"}})", row, line);
  }
  text += R"(]}],"styles":[{}]})";
  const auto workbook = load(text);
  ASSERT_TRUE(workbook);
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  const std::string alone = written(*workbook, one, kSnapshotBlockRows);
  EXPECT_EQ(written(*workbook, many, kSnapshotBlockRows), alone);
  EXPECT_EQ(written(*workbook, many, 7), alone);
  auto read = workbook_snapshot_from_json(alone);
  ASSERT_TRUE(read);
  const std::vector<CellSnapshot>& cells = read->sheets[0].cells;
  ASSERT_EQ(cells.size(), std::size_t{rows} * 4);
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const std::uint32_t row = static_cast<std::uint32_t>(n / 4);
    const std::uint32_t col = std::array{0u, 1u, 2u, 9u}[n % 4];
    ASSERT_EQ(std::make_pair(cells[n].row, cells[n].col), std::make_pair(row, col)) << n;
  }
  EXPECT_EQ(cells[4 * 123 + 3].input, "=C124*2");
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

// A sheet of fills broken by varied formulas, formulas that do not read, names and references
// to another sheet, over several blocks of cells read ahead on the pool.
WorkbookSnapshot varied_formulas_snapshot() {
  constexpr std::uint32_t rows = 1'200;
  WorkbookSnapshot snapshot;
  snapshot.styles.emplace_back();
  NameSnapshot& rate = snapshot.names.emplace_back();
  rate.name = "Rate";
  rate.refers_to = "Rates!$A$1";
  snapshot.sheets.resize(2);
  SheetSnapshot& list = snapshot.sheets[0];
  list.name = "List";
  SheetSnapshot& rates = snapshot.sheets[1];
  rates.name = "Rates";
  rates.cells.push_back({0, 0, "3"});
  const std::array<std::string_view, 6> literals = {"12",       " padded", "TRUE",
                                                    "1/2/2020", "#N/A",    "'=A1"};
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint32_t line = row + 1;
    auto add = [&](std::uint32_t col, std::string input) {
      list.cells.push_back({row, col, std::move(input)});
    };
    add(0, row % 7 == 3 ? std::string(literals[row % literals.size()]) : std::to_string(row));
    // A fill, broken now and then by another formula, which the next rows fill on from.
    add(1, row % 97 == 5 ? fmt::format("=A{}*3", line) : fmt::format("=A{}*2", line));
    // Every row differs from the fill of the row above.
    add(2, fmt::format("=B{}+{}", line, row % 5));
    add(3, fmt::format("=Rates!A1*B{}+Rate", line));
    // A formula that does not read, with a fill of the formula two rows up below it.
    add(4, row % 50 == 20 ? std::string("=SUM(") : fmt::format("=COUNT(A$1:A{})", line));
    if (row % 300 == 0) add(5, fmt::format("=Undefined+C{}", line));
  }
  return snapshot;
}

// The snapshot loaded with one thread and with four.
std::pair<std::expected<LoadedWorkbook, ModelError>, std::expected<LoadedWorkbook, ModelError>>
load_alone_and_shared(const WorkbookSnapshot& snapshot) {
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  return {workbook_from_snapshot(snapshot, one), workbook_from_snapshot(snapshot, many)};
}

// The same cells are read on one thread or on several: the workbook, its values and the repairs
// come out the same, and each cell keeps its text.
TEST(SnapshotConvert, CellsReadOnThePoolLoadAlikeForAnyThreadCount) {
  const WorkbookSnapshot snapshot = varied_formulas_snapshot();
  auto [alone, shared] = load_alone_and_shared(snapshot);
  ASSERT_TRUE(alone);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->repairs, alone->repairs);
  EXPECT_EQ(text_of(*shared->workbook), text_of(*alone->workbook));

  std::vector<std::uint32_t> repaired_rows;
  for (const SnapshotRepair& repair : alone->repairs) {
    EXPECT_EQ(repair.col, 4u);
    EXPECT_EQ(repair.input, "=SUM(");
    repaired_rows.push_back(repair.row);
  }
  const std::vector<std::uint32_t> expected_rows = {20, 70, 120};
  EXPECT_EQ(std::vector(repaired_rows.begin(), repaired_rows.begin() + 3), expected_rows);
  EXPECT_EQ(repaired_rows.size(), 24u);

  std::vector<CellSnapshot> cells = snapshot.sheets[0].cells;
  // A formula that did not read is kept as text; a date is kept as its day number.
  for (CellSnapshot& cell : cells) {
    if (cell.input == "=SUM(") cell.input = "'=SUM(";
    if (cell.input == "1/2/2020") cell.input = "43832";
  }
  EXPECT_EQ(workbook_to_snapshot(*alone->workbook).sheets[0].cells, cells);

  const Workbook& workbook = *alone->workbook;
  struct Expected {
    std::uint32_t row, col;
    double value;
  };
  const Expected values[] = {
      {0, 1, 0},       // =A1*2
      {5, 1, 15},      // =A6*3, the broken fill
      {6, 1, 12},      // =A7*2, the fill again
      {8, 2, 16 + 3},  // =B9+3
      {8, 3, 16 * 3 + 3},
      {21, 4, 20},    // the fill below a formula that did not read: all but "#N/A", "'=A1"
      {102, 1, 306},  // =A103*3
      {3, 0, 43832},  // 1/2/2020
  };
  for (const Expected& expected : values) {
    EXPECT_EQ(workbook.cell_value_at({0, expected.row, expected.col}).number(), expected.value)
        << expected.row << "," << expected.col;
  }
  EXPECT_EQ(workbook.cell_value_at({0, 31, 0}).as_text(), " padded");
  EXPECT_EQ(workbook.cell_value_at({0, 17, 0}).as_text(), "=A1");
  EXPECT_TRUE(workbook.cell_value_at({0, 10, 0}).is_error());
  EXPECT_TRUE(workbook.cell_value_at({0, 300, 5}).is_error());
}

// Formulas that read only cells before them are calculated in cell order at the end of a load;
// one reading a cell or area at or after itself, or a spill, must not be taken early. Every
// value must be the one that entering the cells one by one gives.
TEST(SnapshotConvert, LoadedValuesMatchCellByCellEntry) {
  struct Case {
    const char* what;
    std::vector<std::vector<CellSnapshot>> sheets;  // sheets "S1", "S2"
    CellRef probe;
    double value;
  };
  const std::vector<Case> cases = {
      {"chain down a column",
       {{{0, 0, "1"}, {1, 0, "=A1+1"}, {2, 0, "=A2+1"}, {3, 0, "=A3+1"}}},
       {0, 3, 0},
       4},
      {"chain listed bottom up",
       {{{3, 0, "=A3+1"}, {2, 0, "=A2+1"}, {1, 0, "=A1+1"}, {0, 0, "1"}}},
       {0, 3, 0},
       4},
      {"reading down a column",
       {{{0, 0, "=A2*2"}, {1, 0, "=A3+1"}, {2, 0, "=A4+1"}, {3, 0, "5"}}},
       {0, 0, 0},
       14},
      {"reading right along a row",
       {{{0, 0, "=B1*2"}, {0, 1, "=C1+1"}, {0, 2, "4"}}},
       {0, 0, 0},
       10},
      {"an area reaching past the formula",
       {{{0, 1, "=SUM(A1:A3)"}, {0, 0, "1"}, {1, 0, "2"}, {2, 0, "=A2*10"}}},
       {0, 0, 1},
       23},
      {"a whole column", {{{0, 0, "2"}, {1, 0, "=A1*3"}, {4, 1, "=SUM(A:A)"}}}, {0, 4, 1}, 8},
      {"an area before and beside the formula",
       {{{0, 0, "1"},
         {1, 0, "=A1+1"},
         {2, 0, "=A2+1"},
         {2, 1, "=SUM(A1:A3)"},
         {3, 2, "=SUM(A1:B3)+B3"}}},
       {0, 3, 2},
       18},
      {"an earlier sheet",
       {{{0, 0, "2"}, {0, 1, "=A1+1"}}, {{5, 3, "=S1!A1*S1!B1"}}},
       {1, 5, 3},
       6},
      {"a later sheet", {{{0, 0, "=S2!A1+1"}}, {{0, 0, "=B1*2"}, {0, 1, "7"}}}, {0, 0, 0}, 15},
      {"a spill read beside it",
       {{{0, 0, "=SEQUENCE(3)"}, {2, 1, "=A3*10"}, {3, 1, "=SUM(A1:A3)+B3"}}},
       {0, 3, 1},
       36},
      {"a fill whose move leaves the grid",
       {{{1048574, 0, "=A1048576+1"},
         {1048575, 0, "=#REF!+1"},
         {1048575, 1, "=A1048575"},
         {1048575, 2, "=ISERROR(B1048576)*1"}}},
       {0, 1048575, 2},
       1},
      {"a cycle", {{{0, 0, "5"}, {1, 0, "=A1+B2"}, {1, 1, "=A2"}, {2, 0, "=A2+1"}}}, {0, 0, 0}, 5},
      {"a fill below a formula typed otherwise than printed",
       {{{0, 0, "2"}, {0, 1, "=a1*2"}, {1, 1, "=A2*2"}, {2, 1, "=A3*2"}, {1, 0, "3"}}},
       {0, 1, 1},
       6},
      {"a fill along a row, then down",
       {{{0, 0, "1"}, {0, 1, "=A1+1"}, {0, 2, "=B1+1"}, {0, 3, "=C1+1"}, {1, 0, "=A1*2"},
         {1, 1, "=B1*2"}, {1, 2, "=c1*2"}, {1, 3, "=D1*2"}}},
       {0, 1, 3},
       8},
      {"cells listed twice keep their last content",
       {{{0, 0, "1"}, {1, 0, "=A1+1"}, {0, 0, "5"}, {1, 0, "=A1*3"}, {2, 0, "=A2+1"}}},
       {0, 2, 0},
       16},
  };
  for (const Case& c : cases) {
    WorkbookSnapshot snapshot;
    snapshot.styles.emplace_back();
    for (std::size_t sheet = 0; sheet < 2; ++sheet) {
      SheetSnapshot& added = snapshot.sheets.emplace_back();
      added.name = fmt::format("S{}", sheet + 1);
      if (sheet < c.sheets.size()) added.cells = c.sheets[sheet];
    }
    auto [alone, shared] = load_alone_and_shared(snapshot);
    ASSERT_TRUE(alone) << c.what;
    ASSERT_TRUE(shared) << c.what;
    Workbook by_hand;
    ASSERT_TRUE(by_hand.rename_sheet(0, "S1"));
    ASSERT_TRUE(by_hand.add_sheet("S2"));
    for (std::size_t sheet = 0; sheet < c.sheets.size(); ++sheet) {
      for (const CellSnapshot& cell : c.sheets[sheet]) {
        const CellRef ref{static_cast<formula::SheetId>(sheet), cell.row, cell.col};
        ASSERT_TRUE(by_hand.set_cell_input(ref, cell.input, formula::CellTextSource::Printed));
      }
    }
    EXPECT_EQ(text_of(*alone->workbook), text_of(by_hand)) << c.what;
    EXPECT_EQ(text_of(*shared->workbook), text_of(by_hand)) << c.what;
    const formula::Value probe = alone->workbook->cell_value_at(c.probe);
    EXPECT_TRUE(probe.is_number() && probe.number() == c.value) << c.what;
    // Every stored cell and the spilled ones around them.
    for (formula::SheetId sheet = 0; sheet < 2; ++sheet) {
      for (std::uint32_t row : {0u, 1u, 2u, 3u, 4u, 5u, 1048574u, 1048575u}) {
        for (std::uint32_t col = 0; col < 4; ++col) {
          const CellRef ref{sheet, row, col};
          EXPECT_TRUE(formula::values_equal(alone->workbook->cell_value_at(ref),
                                            by_hand.cell_value_at(ref)))
              << c.what << " " << sheet << "," << row << "," << col;
          EXPECT_TRUE(formula::values_equal(shared->workbook->cell_value_at(ref),
                                            by_hand.cell_value_at(ref)))
              << c.what << " " << sheet << "," << row << "," << col;
        }
      }
    }
  }
}

// Fills longer than a round of cells read ahead, their heads typed otherwise than printed now and
// then, and cells listed out of order or twice where a round ends: every cell keeps its text and
// computes as the cells entered one by one do.
TEST(SnapshotConvert, FillsAcrossReadRoundsLoadAsEnteredOneByOne) {
  constexpr std::uint32_t rows = 30'000;
  WorkbookSnapshot snapshot;
  snapshot.styles.emplace_back();
  SheetSnapshot& sheet = snapshot.sheets.emplace_back();
  sheet.name = "S1";
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint32_t line = row + 1;
    sheet.cells.push_back({row, 0, std::to_string(row % 10)});
    sheet.cells.push_back({row, 1, row % 3001 == 7 ? fmt::format("=a{}*2", line) : fmt::format("=A{}*2", line)});
    sheet.cells.push_back({row, 2, row == 0 ? std::string("=B1") : fmt::format("=C{}+B{}", row, line)});
    if (row == 21'845) {  // the cells around 65,536 listed again, out of order
      sheet.cells.push_back({row - 1, 1, fmt::format("=A{}*5", row)});
      sheet.cells.push_back({row - 2, 0, "7"});
    }
  }
  auto [alone, shared] = load_alone_and_shared(snapshot);
  ASSERT_TRUE(alone);
  ASSERT_TRUE(shared);
  Workbook by_hand;
  ASSERT_TRUE(by_hand.rename_sheet(0, "S1"));
  for (const CellSnapshot& cell : sheet.cells)
    ASSERT_TRUE(by_hand.set_cell_input({0, cell.row, cell.col}, cell.input, formula::CellTextSource::Printed));
  EXPECT_EQ(text_of(*alone->workbook), text_of(by_hand));
  EXPECT_EQ(text_of(*shared->workbook), text_of(by_hand));
  EXPECT_EQ(alone->workbook->cell_input_text({0, 3008, 1}), "=a3009*2");
  EXPECT_EQ(alone->workbook->cell_input_text({0, 3009, 1}), "=A3010*2");
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t col = 0; col < 3; ++col) {
      ASSERT_TRUE(formula::values_equal(alone->workbook->cell_value_at({0, row, col}),
                                        by_hand.cell_value_at({0, row, col})))
          << row << "," << col;
    }
  }
}

// A formula below a formula is loaded sharing its tree when its text is the fill of it; whether
// shared or read, each cell holds what entering its text would: the same text, value and
// precedents, also after the cells they read change.
TEST(SnapshotConvert, FormulasBelowFormulasLoadAsReadingThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"=A2*C2", "=A3*C3"},
      {"=$A$2+A2", "=$A$2+A3"},
      {"=SUM(A$1:A2)", "=SUM(A$1:A3)"},
      {"=S2!A2+1", "=S2!A3+1"},
      {"=\"x\"&A2", "=\"x\"&A3"},
      {"=RAND()*0+A2", "=RAND()*0+A3"},
      {"=A1048576+C2", "=#REF!+C3"},  // the fill runs off the grid
      {"=A2*C2", "=A3*C2"},           // not the fill
      {"=A2*C2", "=A2*C3"},
      {"=a2*c2", "=a3*c3"},  // not the printed form
      {"=A2*C2", "=(A3*C3)"},
      {"=A2*C2", "=A3*C3 "},
  };
  for (const auto& [above, below] : cases) {
    SCOPED_TRACE(std::string(above) + " / " + below);
    WorkbookSnapshot snapshot;
    snapshot.styles.emplace_back();
    snapshot.sheets.resize(2);
    snapshot.sheets[0].name = "S1";
    snapshot.sheets[1].name = "S2";
    snapshot.sheets[0].cells = {{1, 0, "2"},   {1, 1, above}, {1, 2, "20"},
                                {2, 0, "3"},   {2, 1, below}, {2, 2, "30"}};
    snapshot.sheets[1].cells = {{2, 0, "7"}};
    auto loaded = workbook_from_snapshot(snapshot);
    ASSERT_TRUE(loaded);
    Workbook& workbook = *loaded->workbook;
    Workbook by_hand;
    ASSERT_TRUE(by_hand.rename_sheet(0, "S1"));
    ASSERT_TRUE(by_hand.add_sheet("S2"));
    for (std::size_t sheet = 0; sheet < 2; ++sheet) {
      const SheetId id = by_hand.sheet_ids_in_order()[sheet].first;
      for (const CellSnapshot& cell : snapshot.sheets[sheet].cells)
        ASSERT_TRUE(by_hand.set_cell_input({id, cell.row, cell.col}, cell.input,
                                           formula::CellTextSource::Printed));
    }
    EXPECT_EQ(text_of(workbook), text_of(by_hand));
    for (Workbook* book : {&workbook, &by_hand}) {
      const auto ids = book->sheet_ids_in_order();
      ASSERT_TRUE(book->set_cell_input({ids[0].first, 2, 0}, "5"));
      ASSERT_TRUE(book->set_cell_input({ids[1].first, 2, 0}, "11"));
    }
    for (std::uint32_t row : {1u, 2u})
      EXPECT_TRUE(formula::values_equal(
          workbook.cell_value_at({workbook.sheet_ids_in_order()[0].first, row, 1}),
          by_hand.cell_value_at({by_hand.sheet_ids_in_order()[0].first, row, 1})))
          << row;
  }
}

// A fault stops the load at the same cell whichever thread read it, past formulas that did not
// read.
TEST(SnapshotConvert, LoadFaultIsTheSameForAnyThreadCount) {
  WorkbookSnapshot snapshot = varied_formulas_snapshot();
  snapshot.sheets[0].cells[5'000].row = kLastRow + 1;
  auto [alone, shared] = load_alone_and_shared(snapshot);
  ASSERT_FALSE(alone);
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().message(), alone.error().message());
  EXPECT_EQ(
      alone.error().message(),
      ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}).message());
}

// Rounds of cells are read ahead while the rounds before them are written: a fault in a later
// round is the load's fault, the first one in list order, whichever round and thread met it.
TEST(SnapshotConvert, FaultInALaterRoundIsTheFirstInListOrder) {
  const std::string off_grid =
      ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}).message();
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint32_t>> styles;  // (cell, style index) set
    std::vector<std::size_t> off_grid;                          // cells moved below the grid
    std::string fault;
  };
  const std::string unknown_style = ModelError::unknown_style(5).message();
  const Case cases[] = {
      {"a row below the grid", {{10, 1}}, {150'000}, off_grid},
      {"an unknown style", {{10, 1}, {150'000, 5}}, {}, unknown_style},
      {"the style before the row", {{150'000, 5}}, {150'001}, unknown_style},
      {"the row before the style", {{150'001, 5}}, {150'000}, off_grid},
      {"a fault in the first round", {{150'001, 5}}, {3}, off_grid},
  };
  for (const Case& c : cases) {
    WorkbookSnapshot snapshot;
    snapshot.styles.resize(2);
    snapshot.styles[1].font.bold = true;
    SheetSnapshot& sheet = snapshot.sheets.emplace_back();
    sheet.name = "S";
    for (std::uint32_t row = 0; row < 80'000; ++row) {
      sheet.cells.push_back({row, 0, std::to_string(row)});
      sheet.cells.push_back({row, 1, fmt::format("=A{}*2", row + 1)});
    }
    for (const auto& [cell, style] : c.styles)
      sheet.cells[cell].style = style;
    for (std::size_t cell : c.off_grid)
      sheet.cells[cell].row = kLastRow + 1;
    auto [alone, shared] = load_alone_and_shared(snapshot);
    ASSERT_FALSE(alone) << c.what;
    ASSERT_FALSE(shared) << c.what;
    EXPECT_EQ(alone.error().message(), c.fault) << c.what;
    EXPECT_EQ(shared.error().message(), c.fault) << c.what;
  }
}

}  // namespace
}  // namespace norva::model
