#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <string>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/fill.hpp"
#include "norva/core/find.hpp"
#include "norva/core/paste.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "read_command.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using formula::Value;

std::string text_of(const std::optional<Value>& value) {
  if (!value) return "copy";
  if (value->is_number()) return formula::number_to_text(value->number());
  return value->as_text();
}

FillSeed num(double value, bool date = false) {
  return NumberSeed{value, date};
}
FillSeed txt(std::string text) {
  return TextSeed{std::move(text)};
}

// Each row: seeds, mode, then what offsets 2, 3, 4 (or −1, −2, −3 for `up`) continue with.
struct SeriesCase {
  std::vector<FillSeed> seeds;
  FillMode mode;
  bool up;
  std::vector<std::string> expected;
};

TEST(FillSeries, SeedsContinueByModeKindAndCase) {
  const FillMode a = FillMode::automatic;
  const SeriesCase cases[] = {
      {{num(5)}, a, false, {"copy", "copy", "copy"}},
      {{num(5)}, FillMode::series, false, {"7", "8", "9"}},
      {{num(5)}, FillMode::alternate, false, {"7", "8", "9"}},
      {{num(45000, true)}, a, false, {"45002", "45003", "45004"}},
      {{num(45000, true)}, FillMode::alternate, false, {"copy", "copy", "copy"}},
      {{num(1), num(3)}, a, false, {"5", "7", "9"}},
      {{num(1), num(3)}, a, true, {"-1", "-3", "-5"}},
      {{num(1), num(3)}, FillMode::copy, false, {"copy", "copy", "copy"}},
      {{num(1), num(2), num(4)}, a, false, {"3.83333333333333", "5.33333333333333",
                                            "6.83333333333333"}},
      {{num(0.1), num(0.2)}, a, false, {"0.3", "0.4", "0.5"}},
      // Fifteen significant digits keep small series apart instead of collapsing them to 0.
      {{num(1e-15), num(2e-15)}, a, false, {"3E-15", "4E-15", "5E-15"}},
      {{num(1.2345e-12), num(2.469e-12)}, a, false, {"3.7035E-12", "4.938E-12", "6.1725E-12"}},
      {{txt("Mon")}, a, false, {"Wed", "Thu", "Fri"}},
      {{txt("Sat"), txt("Mon")}, a, false, {"Wed", "Fri", "Sun"}},
      {{txt("MON")}, a, false, {"WED", "THU", "FRI"}},
      {{txt("monday")}, a, false, {"wednesday", "thursday", "friday"}},
      {{txt("mONDAY")}, a, false, {"Wednesday", "Thursday", "Friday"}},
      {{txt("May")}, a, false, {"Jul", "Aug", "Sep"}},
      {{txt("Dec")}, a, true, {"Nov", "Oct", "Sep"}},
      {{txt("Mon"), txt("Mon")}, a, false, {"copy", "copy", "copy"}},
      {{txt("Mon"), txt("Wed"), txt("Tue")}, a, false, {"copy", "copy", "copy"}},
      {{txt("Item1"), txt("Item3")}, a, false, {"Item5", "Item7", "Item9"}},
      {{txt("Item01")}, a, false, {"Item03", "Item04", "Item05"}},
      {{txt("Item9")}, a, false, {"Item11", "Item12", "Item13"}},
      {{txt("Q4")}, a, true, {"Q3", "Q2", "Q1"}},
      {{txt("Q1")}, a, true, {"Q0", "Q1", "Q2"}},
      {{txt("Item1"), txt("Item2"), txt("Item4")}, a, false, {"copy", "copy", "copy"}},
      {{txt("Item1"), txt("item2")}, a, false, {"copy", "copy", "copy"}},
      {{txt("Item1")}, FillMode::alternate, false, {"copy", "copy", "copy"}},
      {{txt("x1234567890123456")}, a, false, {"copy", "copy", "copy"}},
      {{num(1), txt("a")}, a, false, {"copy", "copy", "copy"}},
      {{num(1), OtherSeed{}}, a, false, {"copy", "copy", "copy"}},
  };
  for (const SeriesCase& c : cases) {
    const FillSeries series = fill_series(c.seeds, c.mode);
    std::vector<std::string> got;
    for (std::int64_t step = 0; step < 3; ++step) {
      const std::int64_t k = c.up ? -1 - step : std::int64_t{2} + step;
      got.push_back(text_of(series_value_at(series, k)));
    }
    EXPECT_EQ(got, c.expected) << c.expected.front() << " mode " << static_cast<int>(c.mode);
  }
}

TEST(FillSeries, TrailingNumbersSplitOnlyAsciiDigitRuns) {
  struct Split {
    std::string text;
    std::optional<std::tuple<std::string, std::uint64_t, unsigned>> expected;
  };
  const Split cases[] = {
      {"Item7", {{"Item", 7, 1}}},
      {"Box007", {{"Box", 7, 3}}},
      {"Box000", {{"Box", 0, 3}}},
      {"1A2", {{"1A", 2, 1}}},
      {"x-5", {{"x-", 5, 1}}},
      {"-5", {{"-", 5, 1}}},
      {"+12", {{"+", 12, 2}}},
      {"Größe12", {{"Größe", 12, 2}}},
      {"a999999999999999", {{"a", 999999999999999, 15}}},
      {"a9999999999999999", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"abc ", std::nullopt},
      {"abc\xEF\xBC\x91", std::nullopt},  // a full-width one
      {"123", std::nullopt},
  };
  for (const Split& c : cases) {
    const auto split = split_trailing_number(c.text);
    ASSERT_EQ(split.has_value(), c.expected.has_value()) << c.text;
    if (!split) continue;
    EXPECT_EQ(std::tuple(std::string(split->prefix), split->value, split->digits), *c.expected)
        << c.text;
  }
}

TEST(FillSeries, SeedReadersStopAtTheFirstMisfit) {
  const std::string_view monday[] = {"MONDAY", "monday"};
  EXPECT_EQ(seed_list_positions(monday, fill_name_list(1)), (std::vector<std::size_t>{1, 1}));
  const std::string_view dotted[] = {"mon."};
  for (std::size_t list = 0; list < kFillNameListCount; ++list)
    EXPECT_FALSE(seed_list_positions(dotted, fill_name_list(list)));
  const FillSeed mixed[] = {num(1), txt("a")};
  EXPECT_FALSE(seed_numbers(mixed));
  const FillSeed dates[] = {num(1, true), num(2, false)};
  const auto numbers = seed_numbers(dates);
  ASSERT_TRUE(numbers);
  EXPECT_TRUE((*numbers)[0].is_date);
  EXPECT_FALSE((*numbers)[1].is_date);
  EXPECT_EQ(seed_texts(std::span<const FillSeed>{})->size(), 0u);
}

TEST(MovedFormulas, InputsFollowTheirCopy) {
  struct Move {
    std::string input;
    std::int64_t rows, cols;
    std::string expected;
  };
  const Move moves[] = {
      {"=A1+$B$1", 2, 1, "=B3+$B$1"},
      {"= A1 +  1", 0, 0, "= A1 +  1"},
      {"=A1", -1, 0, "=#REF!"},
      {"=SUM(A1", 1, 0, "=SUM(A1"},
      {"text", 1, 1, "text"},
      {"'=A1", 1, 1, "'=A1"},
  };
  for (const Move& m : moves)
    EXPECT_EQ(parse_cell_input(m.input, m.rows, m.cols), m.expected) << m.input;

  struct Turn {
    std::string input;
    std::uint32_t src_row, src_col, dst_row, dst_col;
    std::string expected;
  };
  const Turn turns[] = {
      {"=B2", 0, 0, 10, 5, "=G12"},
      {"=$B2", 0, 0, 10, 5, "=$B12"},
      {"=B$2", 0, 0, 10, 5, "=G$2"},
      {"=$B$2", 0, 0, 10, 5, "=$B$2"},
      {"=SUM(A1:C1)", 0, 0, 0, 10, "=SUM(K1:K3)"},
      {"=B1+A3", 2, 0, 0, 0, "=#REF!+A1"},
      // Relative whole rows become whole columns and back; absolute ones stay.
      {"=SUM(2:3)", 0, 0, 0, 5, "=SUM(G:H)"},
      {"=SUM(B:C)", 0, 0, 10, 0, "=SUM(12:13)"},
      {"=SUM($2:$3)", 0, 0, 0, 5, "=SUM($2:$3)"},
      {"=SUM(B:C)", 0, 5, 0, 0, "=SUM(#REF!)"},
  };
  for (const Turn& t : turns) {
    EXPECT_EQ(transpose_formula_input(t.input, t.src_row, t.src_col, t.dst_row, t.dst_col),
              t.expected)
        << t.input;
  }

  const formula::MoveRecord move{"Sheet1", "Sheet1", "Sheet1", 0, 0, 1, 0, 0, 2, false};
  EXPECT_EQ(rewrite_formula_input_if_changed("=A1+D9", move), "=C1+D9");
  EXPECT_FALSE(rewrite_formula_input_if_changed("= D9 +1", move));
}

// The workbook, with what its snapshot does not carry: notes, threads and hyperlinks, rules. The
// style table only grows, so it is left out.
struct Image {
  model::WorkbookSnapshot snapshot;
  std::vector<model::SheetModel> sheets;
  friend bool operator==(const Image&, const Image&) = default;
};
Image image_of(const model::Workbook& wb) {
  Image image{model::workbook_to_snapshot(wb), {}};
  image.snapshot.styles.clear();
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    image.sheets.push_back(wb.sheet_model(id));
  return image;
}

struct PasteFillTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(wb().add_sheet("My Data"));
    bold = wb().intern_style(model::CellStyle{.font = {.bold = true}});
  }
  model::Workbook& wb() { return doc.workbook(); }
  void put(std::uint32_t row, std::uint32_t col, const std::string& input, SheetId sheet = 0) {
    ASSERT_TRUE(wb().set_cell_input({sheet, row, col}, input)) << input;
  }
  std::string at(std::uint32_t row, std::uint32_t col, SheetId sheet = 0) {
    return wb().cell_input_text({sheet, row, col});
  }
  StyleId style_at(std::uint32_t row, std::uint32_t col, SheetId sheet = 0) {
    return wb().cell_style_id_in({sheet, row, col});
  }
  // Applies a command text as a request would, and checks that undo gives the workbook back.
  void apply_and_undo(const std::string& text) {
    auto command = read_command(text);
    ASSERT_TRUE(command) << command.error().text();
    const Image before = image_of(wb());
    auto done = doc.apply(std::move(*command));
    ASSERT_TRUE(done) << core_error_message(done.error());
    applied = done->patch;
    after = image_of(wb());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb()), before) << text;
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(image_of(wb()), after) << text;
  }
  std::string refused(const std::string& text) {
    auto command = read_command(text);
    if (!command) return command.error().text();
    const Image before = image_of(wb());
    auto done = doc.apply(std::move(*command));
    EXPECT_EQ(image_of(wb()), before) << text;
    return done ? "applied" : core_error_message(done.error());
  }
  // The input and shown text the applied command's patch gave a cell, or "unlisted".
  std::string patched(std::uint32_t row, std::uint32_t col, SheetId sheet = 0) const {
    for (const PatchSheetCells& record : applied.cells) {
      if (record.sheet != sheet) continue;
      for (const CellDisplay& cell : record.cells) {
        if (cell.row == row && cell.col == col) return cell.input + " | " + cell.display;
      }
    }
    return "unlisted";
  }
  Document doc;
  StyleId bold = 0;
  Image after;
  Patch applied;
};

std::string paste(const std::string& fields) {
  return R"({"type":"pasteRange",)" + fields + "}";
}

TEST_F(PasteFillTest, PlainPasteRepeatsShiftsAndClears) {
  put(0, 0, "=A1");  // a formula that refers to the cell above it, once pasted
  put(5, 1, "old");
  ASSERT_TRUE(wb().set_cell_style_id({0, 6, 2}, bold));
  apply_and_undo(paste(
      R"("sheet":0,"r0":5,"c0":1,"src":{"sheet":0,"r0":1,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"=A1","style":1}],"mode":"all","cut":false,)"
      R"("repeatRows":3,"repeatCols":2)"));
  EXPECT_EQ(at(5, 1), "=B5");
  EXPECT_EQ(at(7, 2), "=C7");
  EXPECT_EQ(style_at(6, 2), bold);
  // Blank block positions clear what the destination held: content and own style in mode all.
  ASSERT_TRUE(wb().set_cell_style_id({0, 9, 0}, bold));
  put(9, 1, "old");
  apply_and_undo(paste(
      R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":1},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(9, 1), "");
  EXPECT_EQ(style_at(9, 0), 0u);
  ASSERT_TRUE(wb().set_cell_style_id({0, 9, 0}, bold));
  put(9, 1, "old");
  apply_and_undo(paste(
      R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":1},)"
      R"("cells":[],"mode":"valuesOnly","cut":false,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(9, 1), "");
  EXPECT_EQ(style_at(9, 0), bold);
  // A block two columns wide repeated across: each repeat's columns land after the last's.
  apply_and_undo(paste(
      R"("sheet":0,"r0":20,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},)"
      R"("cells":[{"dr":0,"dc":0,"input":"1"},{"dr":0,"dc":1,"input":"=A1*10"},)"
      R"({"dr":1,"dc":0,"input":"two"},{"dr":1,"dc":1,"input":"x"}],"mode":"all","cut":false,)"
      R"("repeatRows":2,"repeatCols":2)"));
  EXPECT_EQ(at(20, 4), "=D21*10");
  EXPECT_EQ(at(22, 6), "=F23*10");
  EXPECT_EQ(at(23, 5), "two");
  EXPECT_EQ(at(23, 6), "x");
}

// A clip column whose formulas are partly copies of the one above: every pasted cell reads as
// its own clip cell moved, whether it shares the tree above or not, and a text typed otherwise
// than printed stays only on the cell it was typed in.
TEST_F(PasteFillTest, PastedColumnsOfCopiesReadAsTheirOwnCells) {
  const std::string cells =
      R"("cells":[{"dr":0,"dc":0,"input":"=B1+1"},{"dr":1,"dc":0,"input":"=B2+1"},)"
      R"({"dr":2,"dc":0,"input":"=B1+1"},{"dr":3,"dc":0,"input":"=b4 + 1"},)"
      R"({"dr":4,"dc":0,"input":"=b5 +1"},{"dr":6,"dc":0,"input":"=B6+1"}],)";
  put(10, 4, "5");
  apply_and_undo(paste(R"("sheet":0,"r0":10,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":6,"c1":0},)" +
                       cells + R"("mode":"all","cut":false,"repeatRows":2,"repeatCols":1)"));
  const std::vector<std::pair<std::uint32_t, std::string>> landed = {
      {10, "=E11+1"}, {11, "=E12+1"}, {12, "=E11+1"}, {13, "=E14+1"}, {14, "=E15+1"},
      {15, ""},       {16, "=E16+1"}, {17, "=E18+1"}, {18, "=E19+1"}, {19, "=E18+1"},
      {20, "=E21+1"}, {21, "=E22+1"}, {22, ""},       {23, "=E23+1"}};
  for (const auto& [row, text] : landed)
    EXPECT_EQ(at(row, 3), text) << "row " << row + 1;
  EXPECT_EQ(wb().engine.value_at({0, 12, 3}).number(), 6.0);

  apply_and_undo(paste(R"("sheet":0,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":6,"c1":0},)" +
                       cells + R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(2, 0), "=B1+1");
  EXPECT_EQ(at(3, 0), "=b4 + 1");
  EXPECT_EQ(at(4, 0), "=b5 +1");
  EXPECT_EQ(at(6, 0), "=B6+1");
}

// A clip column far longer than the run of cells one task reads, its texts runs of formulas
// (each but the first a copy of the one above) between single numbers, so that runs cross
// every place where a task would start: each cell lands as its own text reads, and a formula
// that does not read refuses the paste whole, by the first such cell sent.
TEST_F(PasteFillTest, LongClipColumnsReadAsOnePassDownThem) {
  constexpr std::uint32_t kRows = 60'000;
  const auto text = [](std::uint32_t r) {
    return r % 1000 == 999 ? std::to_string(r) : "=B" + std::to_string(r + 1) + "*2";
  };
  std::string cells;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    cells += (r ? ",[" : "[") + std::to_string(r) + ",0,\"" + text(r) + "\"]";
    cells += ",[" + std::to_string(r) + ",1,\"" + std::to_string(r) + "\"]";
  }
  const std::string head =
      R"("sheet":0,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":59999,"c1":1},"cells":[)";
  const std::string tail = R"(],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)";
  apply_and_undo(paste(head + cells + tail));
  for (std::uint32_t r : {0u, 999u, 1000u, 16383u, 16384u, 16385u, 32768u, 32769u, 59999u}) {
    EXPECT_EQ(at(r, 0), text(r)) << "row " << r + 1;
    EXPECT_EQ(wb().engine.value_at({0, r, 0}).number(), r % 1000 == 999 ? r : 2.0 * r) << r + 1;
  }
  std::string bad = cells;
  for (const char* row : {"[40000,0,\"=B40001*2\"]", "[20000,0,\"=B20001*2\"]"}) {
    const std::string broken = std::string(row).replace(std::string(row).find('*'), 1, "*(");
    bad.replace(bad.find(row), std::string(row).size(), broken);
  }
  EXPECT_EQ(refused(paste(head + bad + tail)), refused(paste(
      R"("sheet":0,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
      R"("cells":[[0,0,"=B20001*(2"]],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)")));
  EXPECT_EQ(at(20000, 0), text(20000));
}

// Clip cells sent in any order land by their positions, a position sent twice taking the last,
// and the formulas of a column sent out of order read as their own cells.
TEST_F(PasteFillTest, ClipCellsInAnyOrderLandByPosition) {
  apply_and_undo(paste(
      R"("sheet":0,"r0":40,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":2,"c1":1},)"
      R"("cells":[{"dr":2,"dc":1,"input":"=A3*2"},{"dr":0,"dc":1,"input":"first"},)"
      R"({"dr":2,"dc":0,"input":"3"},{"dr":1,"dc":1,"input":"=A2*2"},{"dr":0,"dc":0,"input":"1"},)"
      R"({"dr":0,"dc":1,"input":"=A1*2"},{"dr":1,"dc":0,"input":"2"}],)"
      R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1)"));
  const std::pair<std::uint32_t, std::string> landed[] = {
      {0, "1"}, {1, "2"}, {2, "3"}, {3, "=A41*2"}, {4, "=A42*2"}, {5, "=A43*2"}};
  for (const auto& [index, text] : landed)
    EXPECT_EQ(at(40 + index % 3, index / 3), text) << index;
  EXPECT_EQ(wb().engine.value_at({0, 42, 1}).number(), 6.0);
}

// Over own styles, a clip cell without a style keeps the destination's, one with the plain style
// takes it there, and one with a style sets it; in mode all and formats only alike.
TEST_F(PasteFillTest, ClipStylesOverOwnStyles) {
  for (const char* mode : {"all", "formatsOnly"}) {
    SCOPED_TRACE(mode);
    for (std::uint32_t row = 30; row < 34; ++row)
      ASSERT_TRUE(wb().set_cell_style_id({0, row, 0}, bold));
    apply_and_undo(paste(
        R"("sheet":0,"r0":30,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":3,"c1":0},)"
        R"("cells":[{"dr":0,"dc":0,"input":"5"},{"dr":1,"dc":0,"input":"6","style":0},)"
        R"({"dr":2,"dc":0,"input":"=A1","style":1}],"mode":")" +
        std::string(mode) + R"(","cut":false,"repeatRows":1,"repeatCols":1)"));
    EXPECT_EQ(style_at(30, 0), bold);
    EXPECT_EQ(style_at(31, 0), 0u);
    EXPECT_EQ(style_at(32, 0), bold);
    EXPECT_EQ(style_at(33, 0), 0u);  // no clip cell: the block clears it
  }
}

// Texts pasted from another program, sent without a style, read as typed: a cell of General
// format takes the format its text is typed in, over the style it shows, for a plain paste and
// the parts of paste special that write values; a cell with a format of its own keeps it, as do
// formulas, values only and a paste from the sheet (whose cells carry their style).
TEST_F(PasteFillTest, TextsFromElsewhereReadAsTyped) {
  const StyleId fixed = wb().intern_style({.number_format = "0.00"});
  const StyleId text_format = wb().intern_style({.number_format = "@"});
  const StyleId general = wb().intern_style({.font = {.bold = true}, .number_format = "General"});
  struct Case {
    std::string text;
    StyleId before;       // the destination's own style
    std::string sent;     // more fields of the clip cell
    std::string how;      // mode and special
    std::string shown;
    std::optional<std::string> format;  // the cell's number format after
    bool bold;
  };
  const std::string all = R"("mode":"all")";
  const Case cases[] = {
      {"2024-03-15", 0, "", all, "3/15/2024", "m/d/yyyy", false},
      {"$1,234.56", 0, "", all, "$1,234.56 ", R"("$"#,##0.00_);\("$"#,##0.00\))", false},
      {"7%", 0, "", all, "7%", "0%", false},
      {"3/15/2024", 0, "", all, "3/15/2024", "m/d/yyyy", false},
      {"12:30", 0, "", all, "12:30", "h:mm", false},
      {"1234", 0, "", all, "1234", std::nullopt, false},
      {"plain", 0, "", all, "plain", std::nullopt, false},
      {"=1+1", 0, "", all, "2", std::nullopt, false},
      {"$1,234.56", fixed, "", all, "1234.56", "0.00", false},
      {"12:30", text_format, "", all, "0.520833333", "@", false},
      {"2024-03-15", bold, "", all, "3/15/2024", "m/d/yyyy", true},
      {"7%", general, "", all, "7%", "0%", true},
      {"2024-03-15", 0, R"(,"style":0)", all, "45366", std::nullopt, false},
      {"2024-03-15", 0, "", R"("mode":"valuesOnly")", "45366", std::nullopt, false},
      {"2024-03-15", bold, "", R"("mode":"formatsOnly")", "old", std::nullopt, true},
      {"7%", bold, "", R"("mode":"all","special":{"parts":"values"})", "7%", "0%", true},
      {"7%", fixed, "", R"("mode":"all","special":{"parts":"values"})", "0.07", "0.00", false},
      {"7%", bold, "", R"("mode":"all","special":{"parts":"all"})", "7%", "0%", false},
      {"7%", fixed, "", R"("mode":"all","special":{"parts":"valuesAndNumberFormats"})", "7%",
       "0%", false},
      {"7%", bold, "", R"("mode":"all","special":{"parts":"formats"})", "old", std::nullopt,
       false},
  };
  std::uint32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.how + c.sent);
    ++row;
    put(row, 0, "old");
    ASSERT_TRUE(wb().set_cell_style_id({0, row, 0}, c.before));
    apply_and_undo(paste(fmt::format(
        R"("sheet":0,"r0":{},"c0":0,"src":{{"sheet":0,"r0":0,"c0":5,"r1":0,"c1":5}},)"
        R"("cells":[{{"dr":0,"dc":0,"input":"{}"{}}}],{},"cut":false,"repeatRows":1,)"
        R"("repeatCols":1)",
        row, c.text, c.sent, c.how)));
    EXPECT_TRUE(patched(row, 0).ends_with(" | " + c.shown)) << patched(row, 0);
    EXPECT_EQ(cell_display(wb(), {0, row, 0}).display_text(), c.shown);
    const model::CellStyle& style = wb().cell_style_ref({0, row, 0});
    EXPECT_EQ(style.number_format.value_or("General") == "General" ? std::nullopt
                                                                    : style.number_format,
              c.format);
    EXPECT_EQ(style.font.bold.value_or(false), c.bold);
  }
  // One style is made for each style shown with each format, however many cells take it.
  const std::size_t styles = wb().styles.size();
  apply_and_undo(paste(
      R"("sheet":0,"r0":100,"c0":0,"src":{"sheet":0,"r0":0,"c0":5,"r1":1,"c1":5},)"
      R"("cells":[[0,0,"7%"],[1,0,"2024-03-15"]],"mode":"all","cut":false,"repeatRows":50,)"
      R"("repeatCols":3)"));
  EXPECT_EQ(wb().styles.size(), styles);
  EXPECT_EQ(wb().cell_style_ref({0, 199, 2}).number_format, "m/d/yyyy");
}

// A long column of texts from elsewhere, read in bands that meet their formats in other orders,
// over own styles and a row style: each cell takes its own text's format over the style it
// shows.
TEST_F(PasteFillTest, LongColumnsOfTypedTextsTakeTheirFormats) {
  constexpr std::uint32_t kRows = 50'000;
  const auto text = [](std::uint32_t r) {
    const bool first = (r / 16384 + r) % 2 == 0;
    return r % 7 == 3 ? std::string("note") : first ? std::string("7%") : std::string("3/15/2024");
  };
  std::string cells;
  for (std::uint32_t r = 0; r < kRows; ++r)
    cells += fmt::format(R"({}[{},0,"{}"])", r ? "," : "", r, text(r));
  model::SheetModel& sheet = *wb().sheet_model_mut(0).value();
  sheet.set_style_run(1, 20'000, 20'100, bold);
  const StyleId italic = wb().intern_style({.font = {.italic = true}});
  sheet.put_row_info(30'000, {.style = italic});
  apply_and_undo(paste(
      R"("sheet":0,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":49999,"c1":0},"cells":[)" +
      cells + R"(],"mode":"all","cut":false,"repeatRows":1,"repeatCols":2)"));
  for (std::uint32_t r : {0u, 1u, 3u, 16383u, 16384u, 16385u, 20'050u, 30'000u, 49'999u}) {
    for (std::uint32_t col : {0u, 1u}) {
      const model::CellStyle& style = wb().cell_style_ref({0, r, col});
      const std::string format = text(r) == "note" ? "" : text(r) == "7%" ? "0%" : "m/d/yyyy";
      EXPECT_EQ(style.number_format.value_or(""), format) << r << "," << col;
      EXPECT_EQ(style.font.bold.value_or(false), col == 1 && r == 20'050u) << r << "," << col;
      EXPECT_EQ(style.font.italic.value_or(false), r == 30'000u && !format.empty())
          << r << "," << col;
    }
  }
}

TEST_F(PasteFillTest, ValuesAndFormatsOnly) {
  put(0, 0, "4");
  put(1, 0, "=A1*2");
  put(3, 3, "keep");
  apply_and_undo(paste(
      R"("sheet":0,"r0":3,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"4"},{"dr":1,"dc":0,"input":"=A1*2","style":1}],)"
      R"("mode":"valuesOnly","cut":false,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(4, 3), "8");
  EXPECT_EQ(style_at(4, 3), 0u);
  apply_and_undo(paste(
      R"("sheet":0,"r0":3,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":1,"dc":0,"input":"=A1*2","style":1}],)"
      R"("mode":"formatsOnly","cut":false,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(3, 3), "4");
  EXPECT_EQ(at(4, 3), "8");
  EXPECT_EQ(style_at(4, 3), bold);
  EXPECT_EQ(style_at(3, 3), 0u);
}

TEST_F(PasteFillTest, CutMovesTheBlockAndRedirectsOutsideFormulas) {
  put(0, 0, "1");
  put(1, 0, "=A1+5");
  put(0, 4, "=A1+A2");
  put(0, 0, "=Sheet1!A1*2", 1);  // on the other sheet, at a source coordinate
  apply_and_undo(paste(
      R"("sheet":0,"r0":0,"c0":2,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"1"},{"dr":1,"dc":0,"input":"=A1+5"}],)"
      R"("mode":"all","cut":true,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(0, 0), "");
  EXPECT_EQ(at(1, 0), "");
  EXPECT_EQ(at(1, 2), "=C1+5");
  EXPECT_EQ(at(0, 4), "=C1+C2");
  EXPECT_EQ(at(0, 0, 1), "=Sheet1!C1*2");
  // The patch shows the formulas as they end, not as the emptied source left them on the way.
  EXPECT_EQ(patched(0, 4), "=C1+C2 | 7");
  EXPECT_EQ(patched(0, 0, 1), "=Sheet1!C1*2 | 2");
  EXPECT_EQ(patched(0, 0), " | ");
}

// Across sheets the source is emptied even where the destination's coordinates cover it, and
// formulas on every sheet follow the block.
TEST_F(PasteFillTest, CutAcrossSheetsEmptiesTheSourceAndRedirectsEverySheet) {
  put(0, 0, "1");
  put(0, 1, "=A1+B2");
  put(1, 1, "7");
  put(5, 0, "=A1+B1");
  put(0, 0, "=Sheet1!B2", 1);  // inside the destination: overwritten
  put(3, 3, "=Sheet1!B2", 1);
  apply_and_undo(paste(
      R"("sheet":1,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},)"
      R"("cells":[{"dr":0,"dc":0,"input":"1"},{"dr":0,"dc":1,"input":"=A1+B2"},)"
      R"({"dr":1,"dc":1,"input":"7"}],"mode":"all","cut":true,"repeatRows":1,"repeatCols":1)"));
  for (std::uint32_t row = 0; row < 2; ++row) {
    for (std::uint32_t col = 0; col < 2; ++col)
      EXPECT_EQ(at(row, col), "") << row << col;
  }
  EXPECT_EQ(at(0, 1, 1), "=A1+B2");
  EXPECT_EQ(at(1, 1, 1), "7");
  EXPECT_EQ(at(5, 0), "='My Data'!A1+'My Data'!B1");
  EXPECT_EQ(at(3, 3, 1), "=B2");
}

TEST_F(PasteFillTest, CutOntoAnOverlappingDestination) {
  put(0, 0, "a");
  put(1, 0, "b");
  apply_and_undo(paste(
      R"("sheet":0,"r0":1,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"a"},{"dr":1,"dc":0,"input":"b"}],)"
      R"("mode":"all","cut":true,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(at(0, 0), "");
  EXPECT_EQ(at(1, 0), "a");
  EXPECT_EQ(at(2, 0), "b");
}

TEST_F(PasteFillTest, PasteSpecialPartsAndOperations) {
  put(0, 0, "3");
  put(0, 1, "=A1");
  put(5, 0, "5");
  put(5, 1, "=B9");
  put(5, 2, "text");
  const std::string block =
      R"("src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":3},"cells":[{"dr":0,"dc":0,"input":"3"},)"
      R"({"dr":0,"dc":1,"input":"=A1"},{"dr":0,"dc":2,"input":"3"},{"dr":0,"dc":3,"input":"3"}],)"
      R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)";
  apply_and_undo(paste(R"("sheet":0,"r0":5,"c0":0,)" + block +
                       R"("special":{"parts":"values","operation":"add"})"));
  EXPECT_EQ(at(5, 0), "8");
  EXPECT_EQ(at(5, 1), "=(B9)+3");
  EXPECT_EQ(at(5, 2), "text");
  EXPECT_EQ(at(5, 3), "3");
  apply_and_undo(paste(R"("sheet":0,"r0":5,"c0":0,)" + block +
                       R"("special":{"parts":"all","operation":"divide"})"));
  EXPECT_EQ(style_at(5, 0), 0u);
  EXPECT_EQ(at(5, 0), "2.6666666666666665");
  EXPECT_EQ(at(5, 1), "=((B9)+3)/3");
  // A text source changes nothing; an empty source divides by zero.
  put(0, 0, "x");
  apply_and_undo(paste(
      R"("sheet":0,"r0":5,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":1},)"
      R"("cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"all","cut":false,"repeatRows":1,)"
      R"("repeatCols":1,"special":{"parts":"values","operation":"divide"})"));
  EXPECT_EQ(at(5, 0), "2.6666666666666665");
  EXPECT_EQ(at(5, 1), "=(((B9)+3)/3)/0");
  apply_and_undo(paste(
      R"("sheet":0,"r0":6,"c0":0,"src":{"sheet":0,"r0":3,"c0":0,"r1":3,"c1":0},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,)"
      R"("repeatCols":1,"special":{"parts":"values","operation":"divide"})"));
  EXPECT_EQ(at(6, 0), "#DIV/0!");
  // With an operation, formats write nothing at all.
  const auto refusal = refused(paste(
      R"("sheet":0,"r0":5,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"3","style":1}],"mode":"all","cut":false,)"
      R"("repeatRows":1,"repeatCols":1,"special":{"parts":"formats","operation":"add"})"));
  EXPECT_EQ(refusal, "applied");
}

TEST_F(PasteFillTest, PasteSpecialSkipsBlanksTransposesAndLinks) {
  put(7, 0, "under blank");
  apply_and_undo(paste(
      R"("sheet":0,"r0":7,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":1},)"
      R"("cells":[{"dr":0,"dc":0,"input":"","style":1},{"dr":0,"dc":1,"input":"b"}],)"
      R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)"
      R"("special":{"skipBlanks":true})"));
  EXPECT_EQ(at(7, 0), "under blank");
  EXPECT_EQ(style_at(7, 0), 0u);
  EXPECT_EQ(at(7, 1), "b");
  // A 2 × 3 block lays down as 3 × 2.
  apply_and_undo(paste(
      R"("sheet":0,"r0":10,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":2},)"
      R"("cells":[{"dr":0,"dc":2,"input":"c"},{"dr":1,"dc":0,"input":"=B1"}],)"
      R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)"
      R"("special":{"transpose":true})"));
  EXPECT_EQ(at(12, 0), "c");
  EXPECT_EQ(at(10, 1), "=A12");
  apply_and_undo(paste(
      R"("sheet":1,"r0":0,"c0":0,"src":{"sheet":0,"r0":2,"c0":1,"r1":2,"c1":1},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)"
      R"("special":{"link":true})"));
  EXPECT_EQ(at(0, 0, 1), "=Sheet1!B3");
  ASSERT_TRUE(doc.apply(*read_command(R"({"type":"renameSheet","sheet":0,"name":"Bob's"})")));
  apply_and_undo(paste(
      R"("sheet":1,"r0":0,"c0":0,"src":{"sheet":0,"r0":2,"c0":1,"r1":2,"c1":1},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)"
      R"("special":{"link":true})"));
  EXPECT_EQ(at(0, 0, 1), "='Bob''s'!B3");
  apply_and_undo(paste(
      R"("sheet":0,"r0":0,"c0":5,"src":{"sheet":0,"r0":2,"c0":1,"r1":2,"c1":1},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1,)"
      R"("special":{"link":true})"));
  EXPECT_EQ(at(0, 5), "=B3");
}

TEST_F(PasteFillTest, PasteSpecialNumberFormatsBordersAndWidths) {
  const StyleId money = wb().intern_style(model::CellStyle{.number_format = "0.00"});
  model::CellStyle framed;
  framed.borders.top = model::BorderSide{};
  const StyleId boxed = wb().intern_style(framed);
  ASSERT_TRUE(wb().set_cell_style_id({0, 4, 0}, boxed));
  model::SheetModel& sheet = *wb().sheet_model_mut(0).value();
  sheet.put_col_info(0, {20.0, false, std::nullopt, 0, false});
  sheet.put_col_info(3, {std::nullopt, true, std::nullopt, 0, false});
  const std::string cells = fmt::format(
      R"("cells":[{{"dr":0,"dc":0,"input":"1.5","style":{}}}],"mode":"all","cut":false,)", money);
  apply_and_undo(paste(R"("sheet":0,"r0":4,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)" +
                       cells +
                       R"("repeatRows":1,"repeatCols":1,"special":{"parts":"valuesAndNumberFormats"})"));
  const model::CellStyle& got = wb().styles.style_by_id(style_at(4, 0));
  EXPECT_EQ(got.number_format, "0.00");
  EXPECT_TRUE(got.borders.top);
  apply_and_undo(paste(R"("sheet":0,"r0":4,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)" +
                       cells +
                       R"("repeatRows":1,"repeatCols":1,"special":{"parts":"allExceptBorders"})"));
  EXPECT_TRUE(wb().styles.style_by_id(style_at(4, 0)).borders.top);
  EXPECT_EQ(wb().styles.style_by_id(style_at(4, 0)).number_format, "0.00");
  apply_and_undo(paste(R"("sheet":0,"r0":4,"c0":2,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)" +
                       cells +
                       R"("repeatRows":1,"repeatCols":2,"special":{"parts":"columnWidths"})"));
  EXPECT_EQ(wb().sheet_model(0).col_info(2).width, 20.0);
  EXPECT_EQ(wb().sheet_model(0).col_info(3).width, 20.0);
  EXPECT_TRUE(wb().sheet_model(0).col_info(3).hidden);
  EXPECT_EQ(at(4, 2), "");
}

TEST_F(PasteFillTest, RulesAndAnnotationsFollowThePaste) {
  model::CfRule rule;
  rule.ranges = {{0, 0, 1, 0}};
  rule.kind = model::cf::Expression{"A1>0"};
  ASSERT_TRUE(doc.apply(NorvaCommand{commands::AddCfRule{0, rule}}));
  model::Note note;
  note.row = 0;
  note.col = 0;
  note.text = {{"hello", {}}};
  ASSERT_TRUE(model::set_note(wb(), 0, note));
  put(0, 0, "1");
  const std::vector<model::CfRule> rules_before = wb().sheet_model(0).cf_rules;
  apply_and_undo(paste(
      R"("sheet":0,"r0":0,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"1"}],"mode":"all","cut":false,"repeatRows":2,)"
      R"("repeatCols":1,"annotations":true)"));
  ASSERT_NE(model::note_at(wb(), {0, 0, 3}), nullptr);
  ASSERT_NE(model::note_at(wb(), {0, 2, 3}), nullptr);
  EXPECT_NE(model::note_at(wb(), {0, 0, 0}), nullptr);
  EXPECT_NE(wb().sheet_model(0).cf_rules, rules_before);
  apply_and_undo(paste(
      R"("sheet":1,"r0":0,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[{"dr":0,"dc":0,"input":"1"}],"mode":"all","cut":true,"repeatRows":1,)"
      R"("repeatCols":1,"annotations":true)"));
  EXPECT_EQ(model::note_at(wb(), {0, 0, 0}), nullptr);
  EXPECT_NE(model::note_at(wb(), {1, 0, 0}), nullptr);
  EXPECT_EQ(wb().sheet_model(1).cf_rules.size(), 1u);
  ASSERT_TRUE(doc.undo());
  apply_and_undo(paste(
      R"("sheet":0,"r0":5,"c0":5,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":0},)"
      R"("cells":[],"mode":"all","cut":false,"repeatRows":1,)"
      R"("repeatCols":1,"special":{"parts":"comments"})"));
  EXPECT_NE(model::note_at(wb(), {0, 5, 5}), nullptr);
}

TEST_F(PasteFillTest, RefusalsChangeNothing) {
  put(0, 0, "=SEQUENCE(3)");
  struct Refusal {
    std::string fields;
    std::string message;
  };
  const std::string one = R"("src":{"sheet":0,"r0":5,"c0":0,"r1":5,"c1":0},"cells":[],)";
  const Refusal cases[] = {
      {R"("sheet":0,"r0":1,"c0":0,)" + one + R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "You can't change part of an array."},
      {R"("sheet":9,"r0":1,"c0":0,)" + one + R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "unknown sheet 9"},
      {R"("sheet":0,"r0":9,"c0":0,)" + one + R"("mode":"all","cut":true,"repeatRows":2,"repeatCols":1)",
       "invalid range"},
      {R"("sheet":0,"r0":9,"c0":0,)" + one +
           R"("mode":"all","cut":true,"repeatRows":1,"repeatCols":1,"special":{})",
       "invalid range"},
      {R"("sheet":0,"r0":9,"c0":0,)" + one + R"("mode":"all","cut":false,"repeatRows":0,"repeatCols":1)",
       "invalid range"},
      {R"("sheet":0,"r0":9,"c0":0,)" + one +
           R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":0,"special":{})",
       "invalid range"},
      {R"("sheet":0,"r0":1048575,"c0":0,"src":{"sheet":0,"r0":5,"c0":0,"r1":6,"c1":0},)"
       R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "invalid range"},
      {R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":2047,"c1":2048},)"
       R"("cells":[],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "range has more than 4194304 cells"},
      {R"("sheet":0,"r0":9,"c0":0,)"
       R"("src":{"sheet":0,"r0":5,"c0":0,"r1":5,"c1":0},"cells":[{"dr":0,"dc":0,"input":"a"},)"
       R"({"dr":0,"dc":0,"input":"b","style":99}],"mode":"all","cut":false,"repeatRows":1,)"
       R"("repeatCols":1)",
       "unknown style StyleId(99)"},
      {R"("sheet":0,"r0":9,"c0":0,)"
       R"("src":{"sheet":0,"r0":5,"c0":0,"r1":5,"c1":0},"cells":[{"dr":1,"dc":0,"input":"a"}],)"
       R"("mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "invalid range"},
      // A formula that cannot be read refuses the paste with the first such cell in the order
      // sent, whatever column it lies in, and also where a later cell takes its place.
      {R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":5,"c0":0,"r1":6,"c1":1},)"
       R"("cells":[{"dr":1,"dc":1,"input":"=1+"},{"dr":0,"dc":0,"input":"=SUM("},)"
       R"({"dr":1,"dc":0,"input":"=A1"}],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1)",
       "invalid formula: unexpected end of formula at position 3"},
      {R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":5,"c0":0,"r1":6,"c1":0},)"
       R"("cells":[{"dr":0,"dc":0,"input":"=A1"},{"dr":1,"dc":0,"input":"=(("},)"
       R"({"dr":1,"dc":0,"input":"=A2"},{"dr":0,"dc":0,"input":"=1+2+"}],"mode":"all","cut":false,)"
       R"("repeatRows":1,"repeatCols":1)",
       "invalid formula: unexpected end of formula at position 3"},
  };
  for (const Refusal& c : cases)
    EXPECT_EQ(refused(paste(c.fields)), c.message) << c.fields;
}

// A paste read from its source lands as the page's copy of the same block would: inputs and
// styles, a piece of an array copied without its anchor as its value, and for values only every
// cell shown as it is once the block holds a piece.
TEST_F(PasteFillTest, PasteFromSourceLandsAsTheCopiedCells) {
  put(0, 0, "=SEQUENCE(3)");
  put(0, 1, "x");
  put(1, 1, "=A2*2");
  ASSERT_TRUE(wb().set_cell_style_id({0, 0, 1}, bold));
  const std::string b = std::to_string(bold);
  struct Case {
    std::string src;
    std::string mode;
    std::string cells;  // what the page's copy of the source records
  };
  const Case cases[] = {
      {R"({"sheet":0,"r0":1,"c0":0,"r1":2,"c1":1})", "all",
       R"([{"dr":0,"dc":0,"input":"2","style":0},{"dr":0,"dc":1,"input":"=A2*2","style":0},)"
       R"({"dr":1,"dc":0,"input":"3","style":0}])"},
      {R"({"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1})", "all",
       R"j([{"dr":0,"dc":0,"input":"=SEQUENCE(3)","style":0},{"dr":0,"dc":1,"input":"x","style":)j" + b +
           R"(},{"dr":1,"dc":1,"input":"=A2*2","style":0}])"},
      {R"({"sheet":0,"r0":1,"c0":0,"r1":2,"c1":1})", "valuesOnly",
       R"([{"dr":0,"dc":0,"input":"2","style":0},{"dr":0,"dc":1,"input":"4","style":0},)"
       R"({"dr":1,"dc":0,"input":"3","style":0}])"},
      {R"({"sheet":0,"r0":0,"c0":1,"r1":1,"c1":1})", "valuesOnly",
       R"([{"dr":0,"dc":0,"input":"x","style":)" + b + R"(},{"dr":1,"dc":0,"input":"=A2*2","style":0}])"},
  };
  for (const Case& c : cases) {
    const std::string head = R"("sheet":0,"r0":10,"c0":3,"src":)" + c.src + ",";
    const std::string tail = R"("mode":")" + c.mode + R"(","cut":false,"repeatRows":2,"repeatCols":1)";
    // Each paste is taken back (apply_and_undo leaves it redone), so both start from the source.
    apply_and_undo(paste(head + R"("cells":)" + c.cells + "," + tail));
    const Image sent = after;
    ASSERT_TRUE(doc.undo());
    apply_and_undo(paste(head + R"("cells":[],"fromSource":true,)" + tail));
    EXPECT_EQ(after, sent) << c.src << " " << c.mode;
    ASSERT_TRUE(doc.undo());
  }
  // A cut read from its source moves the block as the page's cut does.
  const std::string cut = R"("sheet":0,"r0":20,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":2,"c1":1},)";
  apply_and_undo(paste(cut + R"("cells":[],"fromSource":true,"mode":"all","cut":true,"repeatRows":1,"repeatCols":1)"));
  const Image moved = after;
  ASSERT_TRUE(doc.undo());
  apply_and_undo(paste(cut + R"j("cells":[{"dr":0,"dc":0,"input":"=SEQUENCE(3)","style":0},)j"
                             R"({"dr":0,"dc":1,"input":"x","style":)" + b +
                       R"(},{"dr":1,"dc":1,"input":"=A2*2","style":0}],"mode":"all","cut":true,"repeatRows":1,"repeatCols":1)"));
  EXPECT_EQ(after, moved);
  EXPECT_EQ(refused(paste(R"("sheet":0,"r0":9,"c0":0,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},)"
                          R"("cells":[{"dr":0,"dc":0,"input":"a"}],"fromSource":true,"mode":"all",)"
                          R"("cut":false,"repeatRows":1,"repeatCols":1)")),
            "invalid range");
}

// A paste read from its source writes each literal as it stands, which must be what the page's
// copy of it, the cell's edit text, reads back as: the same values, shown texts, styles, patch
// and undo as the paste of those texts, for a plain paste, a cut within the sheet and to the
// other one, values only over text-formatted cells, and paste special, which reads the texts.
TEST_F(PasteFillTest, PasteFromSourceWritesLiteralsAsTheirTextsRead) {
  const std::string long_text = "=" + std::string(300, 'x');
  struct Source {
    std::string typed;
    std::string format;  // empty: none
    std::string input;   // the page's copy of the cell: its edit text
    std::string shown;
  };
  const Source sources[] = {
      {"45000", "yyyy-mm-dd", "3/15/2023", "2023-03-15"},
      // A time of day that the date's edit text cannot hold exactly goes as its number.
      {"45000.123456789", "yyyy-mm-dd", "45000.123456789", "2023-03-15"},
      {"1234.5", "$#,##0.00", "1234.5", "$1,234.50"},
      {"0.125", "0%", "12.5%", "13%"},
      {"'00123", "@", "'00123", "00123"},
      {"'" + long_text, "", "'" + long_text, long_text},
      {"TRUE", "", "TRUE", "TRUE"},
      {"#DIV/0!", "", "#DIV/0!", "#DIV/0!"},
      {"0.30000000000000004", "", "0.30000000000000004", "0.3"},
      {"=A1+B$1*2", "", "=A1+B$1*2", "45006"},
  };
  const auto n = static_cast<std::uint32_t>(std::size(sources));
  put(0, 1, "3");
  std::string page = "[";
  std::vector<StyleId> style_of;
  for (std::uint32_t row = 0; row < n; ++row) {
    const Source& source = sources[row];
    put(row, 0, source.typed);
    StyleId style = 0;
    if (!source.format.empty()) {
      style = wb().intern_style({.number_format = source.format});
      ASSERT_TRUE(wb().set_cell_style_id({0, row, 0}, style));
    }
    style_of.push_back(style);
    const CellDisplay shown = cell_display(wb(), {0, row, 0});
    ASSERT_EQ(shown.input_text(), source.input) << row;
    ASSERT_EQ(shown.display_text(), source.shown) << row;
    page += fmt::format(R"({}{{"dr":{},"dc":0,"input":"{}","style":{}}})", row ? "," : "", row,
                        source.input, style);
  }
  page += "]";
  std::vector<Value> values;
  for (std::uint32_t row = 0; row < n; ++row)
    values.push_back(wb().cell_value_at({0, row, 0}));
  const StyleId text_format = wb().intern_style({.number_format = "@"});
  for (std::uint32_t row = 0; row < 2 * n; ++row)
    ASSERT_TRUE(wb().set_cell_style_id({0, row, 4}, text_format));
  struct Case {
    std::string at;     // sheet, r0, c0
    std::string tail;   // mode, cut, repeats and special
    CellRef first;      // where the source's first cell lands
  };
  const std::string once = R"("repeatRows":1,"repeatCols":1)";
  const Case cases[] = {
      {R"("sheet":0,"r0":0,"c0":2,)", R"("mode":"all","cut":false,"repeatRows":2,"repeatCols":1)",
       {0, 0, 2}},
      {R"("sheet":0,"r0":3,"c0":3,)", R"("mode":"all","cut":true,)" + once, {0, 3, 3}},
      {R"("sheet":1,"r0":0,"c0":0,)", R"("mode":"all","cut":true,)" + once, {1, 0, 0}},
      {R"("sheet":0,"r0":0,"c0":4,)", R"("mode":"valuesOnly","cut":false,)" + once, {0, 0, 4}},
      {R"("sheet":0,"r0":0,"c0":5,)",
       R"("mode":"all","cut":false,)" + once + R"(,"special":{"parts":"values"})", {0, 0, 5}},
      {R"("sheet":0,"r0":0,"c0":5,)",
       R"("mode":"all","cut":false,)" + once + R"(,"special":{"parts":"all","skipBlanks":true})",
       {0, 0, 5}},
      {R"("sheet":0,"r0":0,"c0":5,)",
       R"("mode":"all","cut":false,)" + once + R"(,"special":{"parts":"all","transpose":true})",
       {0, 0, 5}},
  };
  const std::string src = fmt::format(R"("src":{{"sheet":0,"r0":0,"c0":0,"r1":{},"c1":0}},)", n - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string read_at_source = paste(c.at + src + R"("cells":[],"fromSource":true,)" + c.tail);
    const std::string sent = paste(c.at + src + R"("cells":)" + page + "," + c.tail);
    const Image before = image_of(wb());
    apply_and_undo(read_at_source);
    const Image pasted = after;
    const CellRef first = c.first;
    const bool keeps_styles = c.tail.find("values") != std::string::npos;
    const bool transposed = c.tail.find("transpose") != std::string::npos;
    for (std::uint32_t at = 0; at < n; ++at) {
      const CellRef to{first.sheet, first.row + (transposed ? 0 : at),
                       first.col + (transposed ? at : 0)};
      // The formula reads other cells where it lands; the texts pin it.
      if (sources[at].typed.starts_with('=')) continue;
      if (!keeps_styles) {
        EXPECT_EQ(cell_display(wb(), to).display_text(), sources[at].shown) << at;
        EXPECT_EQ(wb().cell_style_id(to), style_of[at]) << at;
      }
      const Value value = wb().cell_value_at(to);
      ASSERT_EQ(value.kind(), values[at].kind()) << at;
      if (value.is_number()) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value.number()),
                  std::bit_cast<std::uint64_t>(values[at].number()))
            << at;
      } else {
        EXPECT_EQ(model::value_to_input_text(value), model::value_to_input_text(values[at])) << at;
      }
    }
    ASSERT_TRUE(doc.undo());
    ASSERT_EQ(image_of(wb()), before);
    const std::string reply = write_reply_json(doc, read_at_source);
    ASSERT_TRUE(doc.undo());
    apply_and_undo(sent);
    EXPECT_EQ(after, pasted);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(write_reply_json(doc, sent), reply);
    ASSERT_TRUE(doc.undo());
  }
}

std::string fill_command(const std::string& src, const std::string& dst, const std::string& mode) {
  return R"({"type":"fillRange","sheet":0,"src":)" + src + R"(,"dst":)" + dst + R"(,"mode":")" +
         mode + R"("})";
}
std::string rect(int r0, int c0, int r1, int c1) {
  return fmt::format(R"({{"r0":{},"c0":{},"r1":{},"c1":{}}})", r0, c0, r1, c1);
}

TEST_F(PasteFillTest, FillExtendsSeriesAndCopiesFormulas) {
  put(0, 0, "1");
  put(1, 0, "3");
  apply_and_undo(fill_command(rect(0, 0, 1, 0), rect(2, 0, 4, 0), "auto"));
  EXPECT_EQ(at(4, 0), "9");
  apply_and_undo(fill_command(rect(0, 0, 1, 0), rect(2, 0, 4, 0), "copy"));
  EXPECT_EQ(at(2, 0), "1");
  EXPECT_EQ(at(4, 0), "1");
  // Up: the cell just above the source continues its last cell, formulas moved up.
  put(2, 2, "=C9");
  put(3, 2, "x");
  ASSERT_TRUE(wb().set_cell_style_id({0, 2, 2}, bold));
  apply_and_undo(fill_command(rect(2, 2, 3, 2), rect(0, 2, 1, 2), "copy"));
  EXPECT_EQ(at(1, 2), "x");
  EXPECT_EQ(at(0, 2), "=C7");
  EXPECT_EQ(style_at(0, 2), bold);
  // A style the source has only from its column reaches the destination as its own.
  const StyleId italic = wb().intern_style(model::CellStyle{.font = {.italic = true}});
  wb().sheet_model_mut(0).value()->put_col_info(6, {std::nullopt, false, italic, 0, false});
  put(0, 6, "Mon");
  apply_and_undo(fill_command(rect(0, 6, 0, 6), rect(1, 6, 2, 6), "auto"));
  EXPECT_EQ(at(2, 6), "Wed");
  EXPECT_EQ(style_at(2, 6), italic);
  // Right, with a date that counts days in auto and repeats in alternate.
  const StyleId date = wb().intern_style(model::CellStyle{.number_format = "yyyy-mm-dd"});
  put(8, 0, "45000");
  ASSERT_TRUE(wb().set_cell_style_id({0, 8, 0}, date));
  apply_and_undo(fill_command(rect(8, 0, 8, 0), rect(8, 1, 8, 2), "auto"));
  EXPECT_EQ(wb().cell_value_at({0, 8, 2}).number(), 45002);
  apply_and_undo(fill_command(rect(8, 0, 8, 0), rect(8, 1, 8, 2), "alternate"));
  EXPECT_EQ(wb().cell_value_at({0, 8, 2}).number(), 45000);
}

TEST_F(PasteFillTest, FillRefusesRangesThatDoNotContinueTheSource) {
  const std::pair<std::string, std::string> cases[] = {
      {rect(0, 0, 1, 0), rect(1, 0, 3, 0)},  // overlaps
      {rect(0, 0, 1, 0), rect(2, 1, 3, 1)},  // only a corner
      {rect(0, 0, 1, 0), rect(2, 0, 3, 1)},  // wider
      {rect(0, 0, 1, 0), rect(0, 0, 1, 0)},  // itself
      {rect(1, 0, 0, 0), rect(2, 0, 3, 0)},  // reversed
  };
  for (const auto& [src, dst] : cases) {
    EXPECT_EQ(refused(fill_command(src, dst, "auto")), "invalid range") << src << dst;
  }
  EXPECT_EQ(refused(fill_command(rect(0, 0, 0, 0), rect(1, 0, 1048575, 4), "auto")),
            "range has more than 4194304 cells");
}

TEST_F(PasteFillTest, FillPreviewShowsTheFarthestPlannedCell) {
  put(0, 0, "1");
  put(1, 0, "3");
  ASSERT_TRUE(wb().set_cell_style_id({0, 1, 0}, wb().intern_style({.number_format = "0.0"})));
  put(0, 1, "=A1");
  put(0, 2, "Q2");
  const std::pair<std::string, std::string> exchanges[] = {
      {R"({"type":"fillPreview","sheet":0,"src":[0,0,1,0],"dst":[2,0,9,0],"mode":"auto"})",
       R"({"ok":{"type":"fillPreview","text":"19.0"}})"},
      {R"({"type":"fillPreview","sheet":0,"src":[0,1,0,1],"dst":[1,1,5,1],"mode":"auto"})",
       R"({"ok":{"type":"fillPreview","text":null}})"},
      {R"({"type":"fillPreview","sheet":0,"src":[0,0,0,2],"dst":[1,0,1,2],"mode":"auto"})",
       R"({"ok":{"type":"fillPreview","text":"Q3"}})"},
      {R"({"type":"fillPreview","sheet":0,"src":[5,2,5,2],"dst":[0,2,4,2],"mode":"copy"})",
       R"({"ok":{"type":"fillPreview","text":null}})"},
      {R"({"type":"fillPreview","sheet":0,"src":[0,0,0,0],"dst":[0,0,5,0],"mode":"copy"})",
       R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
      {R"({"type":"fillPreview","sheet":4,"src":[0,0,0,0],"dst":[1,0,5,0],"mode":"copy"})",
       R"({"err":{"code":"unknown_sheet","message":"unknown sheet 4"}})"},
  };
  for (const auto& [request, reply] : exchanges)
    EXPECT_EQ(write_reply_json(doc, request), reply) << request;
  // The preview is the value the fill then writes.
  ASSERT_TRUE(doc.apply(*read_command(fill_command(rect(0, 0, 1, 0), rect(2, 0, 9, 0), "auto"))));
  EXPECT_EQ(at(9, 0), "19");
}

// On a sheet mixing own styles in long runs and cell by cell with row and column styles, pasted,
// moved and filled cells take the style each source cell shows as their own, a cut's source
// outside its destination loses its own, and undo and redo give each snapshot back; the row and
// column counts of own styles stay those the styles make.
TEST_F(PasteFillTest, StylesTravelWithPastedMovedAndFilledCells) {
  const StyleId date = wb().intern_style({.number_format = "yyyy-mm-dd"});
  const StyleId money = wb().intern_style({.number_format = "$#,##0.00"});
  const StyleId percent = wb().intern_style({.number_format = "0%"});
  const StyleId italic = wb().intern_style({.font = {.italic = true}});
  const StyleId struck = wb().intern_style({.font = {.strike = true}});
  model::SheetModel& sheet = *wb().sheet_model_mut(0).value();
  for (std::uint32_t row = 0; row < 40; ++row) {
    put(row, 0, std::to_string(45000 + row));
    put(row, 1, std::to_string(row));
    put(row, 2, "t" + std::to_string(row));
  }
  sheet.set_style_run(0, 0, 39, date);  // one run down the column
  for (std::uint32_t row = 0; row < 40; ++row)
    sheet.set_style_id(row, 1, row % 2 == 0 ? money : percent);  // a run a cell
  sheet.set_style_run(2, 10, 14, bold);
  sheet.put_col_info(2, {.style = italic});
  sheet.put_row_info(5, {.style = struck});
  const auto sheet_paste = [](int sheet_to, int r0, int c0, const std::string& src,
                              const char* mode, bool cut, int repeat_rows) {
    return paste(fmt::format(R"("sheet":{},"r0":{},"c0":{},"src":{},"cells":[],"fromSource":true,)"
                             R"("mode":"{}","cut":{},"repeatRows":{},"repeatCols":1)",
                             sheet_to, r0, c0, src, mode, cut, repeat_rows));
  };
  const auto src = [](int r0, int c0, int r1, int c1) {
    return fmt::format(R"({{"sheet":0,"r0":{},"c0":{},"r1":{},"c1":{}}})", r0, c0, r1, c1);
  };
  struct Takes {
    CellRef to;
    CellRef from;  // whose shown style, before the command, the cell then has as its own
  };
  struct Case {
    std::string command;
    std::vector<Takes> takes;
    std::vector<CellRef> plain;  // cells left without an own style
  };
  const Case cases[] = {
      {sheet_paste(0, 2, 4, src(0, 0, 39, 2), "all", false, 2),
       {{{0, 2, 4}, {0, 0, 0}},
        {{0, 7, 4}, {0, 5, 0}},
        {{0, 44, 5}, {0, 2, 1}},
        {{0, 45, 5}, {0, 3, 1}},
        {{0, 2, 6}, {0, 0, 2}},
        {{0, 7, 6}, {0, 5, 2}},
        {{0, 14, 6}, {0, 12, 2}},
        {{0, 81, 6}, {0, 39, 2}}},
       {{0, 82, 4}, {0, 1, 4}}},
      // Over its own source, formats only.
      {sheet_paste(0, 20, 0, src(0, 0, 39, 2), "formatsOnly", false, 1),
       {{{0, 20, 0}, {0, 0, 0}},
        {{0, 25, 2}, {0, 5, 2}},
        {{0, 31, 1}, {0, 11, 1}},
        {{0, 59, 2}, {0, 39, 2}},
        {{0, 19, 1}, {0, 19, 1}}},
       {{0, 60, 0}}},
      // Values only: the destination keeps its own styles.
      {sheet_paste(0, 0, 0, src(0, 1, 39, 1), "valuesOnly", false, 1),
       {{{0, 0, 0}, {0, 0, 0}}, {{0, 39, 0}, {0, 39, 0}}},
       {}},
      // A whole column to an empty one.
      {sheet_paste(0, 0, 7, src(0, 1, 1048575, 1), "all", false, 1),
       {{{0, 0, 7}, {0, 0, 1}}, {{0, 39, 7}, {0, 39, 1}}},
       {{0, 40, 7}, {0, 1048575, 7}}},
      // A move over its own source, and one to the other sheet.
      {sheet_paste(0, 10, 1, src(0, 0, 39, 2), "all", true, 1),
       {{{0, 10, 1}, {0, 0, 0}},
        {{0, 15, 3}, {0, 5, 2}},
        {{0, 20, 2}, {0, 10, 1}},
        {{0, 21, 2}, {0, 11, 1}},
        {{0, 49, 3}, {0, 39, 2}}},
       {{0, 0, 0}, {0, 9, 1}, {0, 14, 0}, {0, 39, 0}}},
      {sheet_paste(1, 0, 0, src(0, 0, 39, 1), "all", true, 1),
       {{{1, 0, 0}, {0, 0, 0}}, {{1, 39, 1}, {0, 39, 1}}},
       {{0, 0, 0}, {0, 5, 1}, {0, 39, 1}}},
      // Fills: a date series down, a copy up from two cells, a copy right over the column style.
      {fill_command(rect(38, 0, 39, 0), rect(40, 0, 1000, 0), "auto"),
       {{{0, 40, 0}, {0, 38, 0}}, {{0, 1000, 0}, {0, 38, 0}}},
       {}},
      {fill_command(rect(10, 1, 11, 1), rect(0, 1, 9, 1), "copy"),
       {{{0, 0, 1}, {0, 10, 1}}, {{0, 1, 1}, {0, 11, 1}}, {{0, 9, 1}, {0, 11, 1}}},
       {}},
      {fill_command(rect(0, 0, 39, 0), rect(0, 1, 39, 3), "copy"),
       {{{0, 0, 2}, {0, 0, 0}}, {{0, 5, 3}, {0, 5, 0}}, {{0, 12, 2}, {0, 12, 0}}},
       {}},
  };
  const auto expect_counts_made_from_styles = [&] {
    for (const auto& [id, name] : wb().sheet_ids_in_order()) {
      model::SheetModel fresh;
      fresh.replace_cell_styles(wb().sheet_model(id).cell_styles());
      EXPECT_EQ(wb().sheet_model(id).styled_cols(), fresh.styled_cols()) << name;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<StyleId> shown;
    for (const Takes& takes : c.takes)
      shown.push_back(wb().cell_style_id(takes.from));
    apply_and_undo(c.command);
    expect_counts_made_from_styles();
    for (std::size_t at = 0; at < c.takes.size(); ++at) {
      const CellRef& to = c.takes[at].to;
      EXPECT_EQ(style_at(to.row, to.col, to.sheet), shown[at]) << to.row << "," << to.col;
    }
    for (const CellRef& cell : c.plain)
      EXPECT_EQ(style_at(cell.row, cell.col, cell.sheet), 0u) << cell.row << "," << cell.col;
    ASSERT_TRUE(doc.undo());
    expect_counts_made_from_styles();
  }
}

// The undo of a fill or a paste holds what the destination stored before, not a record per
// written cell; undo and redo then alternate through the two blocks as often as asked.
TEST_F(PasteFillTest, BlockUndoHoldsOnlyTheStoredCellsAndAlternates) {
  put(0, 0, "1");
  put(1, 0, "3");
  put(500, 3, "old");
  put(7, 1, "=A8*2");
  ASSERT_TRUE(wb().set_cell_style_id({0, 600, 3}, bold));
  const std::string commands[] = {
      fill_command(rect(0, 0, 1, 0), rect(2, 0, 999, 0), "auto"),
      paste(R"("sheet":0,"r0":400,"c0":3,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},)"
            R"("cells":[{"dr":0,"dc":0,"input":"=B1+1"},{"dr":1,"dc":1,"input":"7"}],)"
            R"("mode":"all","cut":false,"repeatRows":150,"repeatCols":1)"),
  };
  for (const std::string& text : commands) {
    SCOPED_TRACE(text);
    const Image before = image_of(wb());
    ASSERT_TRUE(doc.apply(*read_command(text)));
    const Image after = image_of(wb());
    const auto* restore = std::get_if<commands::RestoreCells>(&doc.undo_stack().back().payload);
    ASSERT_TRUE(restore && restore->block);
    EXPECT_TRUE(restore->cells.empty());
    std::size_t held = 0;
    for (const formula::BlockColumn& column : restore->block->cells.columns)
      held += column.cells.size();
    EXPECT_LE(held, 1u);  // "old"
    EXPECT_LE(restore->block->styles.runs.size(), 1u);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.undo());
      EXPECT_EQ(image_of(wb()), before) << round;
      ASSERT_TRUE(doc.redo());
      EXPECT_EQ(image_of(wb()), after) << round;
    }
  }
  EXPECT_EQ(at(999, 0), "1999");
  EXPECT_EQ(at(401, 4), "7");
  EXPECT_EQ(at(402, 3), "=E403+1");
  EXPECT_EQ(wb().cell_value_at({0, 7, 1}).number(), 30);
}

}  // namespace
}  // namespace norva::core
