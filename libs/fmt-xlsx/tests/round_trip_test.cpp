// A workbook saved and opened again is the same workbook: its snapshot (cells, formulas, styles,
// lines, views, merges, names, calculation settings) survives the write road and the read road.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "excel_files.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using testing::snapshot_text;

// Where two snapshot texts first differ, with some context, for a readable failure.
std::string first_difference(const std::string& before, const std::string& after) {
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  // If one text is the start of the other, the loop ends at the shorter length, so `at` and `from`
  // never pass either end and substr cannot throw. A difference at 200 shows bytes 120 to 319 of
  // both texts.
  const std::size_t from = at > 80 ? at - 80 : 0;
  return "before: …" + before.substr(from, 200) + "\n after: …" + after.substr(from, 200);
}

// The snapshot text of the workbook after a save and an open, or the failure's text.
std::string saved_and_opened(const model::Workbook& workbook, const WorkbookSource* source) {
  auto bytes = write_workbook(workbook, source);
  // A failure comes back as text in place of the snapshot, so the caller's plain comparison fails
  // and its message shows the reason.
  if (!bytes) return "write failed: " + bytes.error().message();
  auto read = read_workbook(*bytes);
  if (!read) return "read failed: " + read.error().message();
  return snapshot_text(*read->workbook);
}

TEST(RoundTrip, ExcelMadeWorkbooksKeepTheirSnapshot) {
  const auto files = testing::excel_files();
  if (files.empty()) GTEST_SKIP() << "no Excel-made files at " << NORVA_EXCEL_FILES;
  // Changed files are gathered and reported after the loop with the non-fatal ADD_FAILURE, so one
  // run names every file that differs.
  std::vector<std::string> changed;
  for (const auto& path : files) {
    auto first = read_workbook(testing::file_bytes(path));
    if (!first) continue;  // the reader's own test lists the files it refuses
    const std::string before = snapshot_text(*first->workbook);
    // The source kept from the read goes to the writer here; the random workbooks below have none
    // and pass nullptr.
    const std::string after = saved_and_opened(*first->workbook, &first->source);
    if (before != after) {
      changed.push_back(path.filename().string() + "\n" + first_difference(before, after));
    }
  }
  for (const std::string& line : changed) ADD_FAILURE() << line;
}

// Workbooks of random content built through the model, as commands build them.
class RandomWorkbook {
 public:
  // All choices draw from this one seeded generator, so an added, removed or moved pick changes
  // the content that follows it for every seed.
  explicit RandomWorkbook(std::uint32_t seed) : random_(seed) {}

  void fill(model::Workbook& workbook) {
    const std::vector<std::string> names = {"Data", "Q1's figures", "Ünïcode", "Sheet 4"};
    // Gives 1 to 3 sheets; the count must not exceed the size of `names`.
    const std::size_t sheets = 1 + pick(3);
    // Sheet 0 is there from the start and is only renamed, so the loop adds from index 1. The
    // defined names below rely on "Data" being present whatever the count.
    ASSERT_TRUE(workbook.rename_sheet(0, names[0]));
    for (std::size_t index = 1; index < sheets; ++index) ASSERT_TRUE(workbook.add_sheet(names[index]));
    for (formula::SheetId sheet = 0; sheet < sheets; ++sheet) fill_sheet(workbook, sheet);
    ASSERT_TRUE(workbook.define_name(model::new_name_def("Total", std::nullopt, "SUM(Data!$A$1:$A$9)")));
    ASSERT_TRUE(workbook.define_name(model::new_name_def("Here", 0, "Data!$B$2")));
    // Sheet 0 is never hidden, because a workbook needs at least one visible sheet.
    if (sheets > 1 && pick(2) == 0) {
      ASSERT_TRUE(workbook.set_sheet_hidden(1, true, false));
    }
    workbook.set_calc_settings({pick(2) ? model::CalcMode::Manual : model::CalcMode::Automatic,
                                pick(2) == 0, pick(2) == 0});
  }

 private:
  // Both bounds are inclusive, so pick(3) gives 0, 1 or 2. `count` must be at least 1, as 0 - 1
  // would wrap to the largest size_t.
  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

  std::string cell_input(std::uint32_t row, std::uint32_t col) {
    // Strings that XML or the format can alter: outer spaces, line breaks, markup characters, a
    // control character XML 1.0 forbids, and "_x0041_", which reads back as "A" unless its
    // underscore is escaped.
    static const std::vector<std::string> texts = {
        "plain", " leading space", "trailing space ", "two\nlines", "a<b & c>d", "_x0041_ look-alike",
        "control \x01 char", "Ω unicode ✓", "'quoted", "=\"text formula\"", "tab\there"};
    static const std::vector<std::string> formulas = {
        "=A1+1", "=SUM(A1:A20)", "=IF(A1>2,\"big\",\"small\")", "=XLOOKUP(3,A1:A9,A1:A9)",
        "=SEQUENCE(3)", "=LET(x,A1,x*2)", "=CONCAT(\"a\",\"b\")", "=1/0", "=TRUE", "=@A1:A3",
        "='Q1''s figures'!A1*2", "=ROUND(PI(),4)"};
    // Values 4 and 5 both reach the default, so about a third of the inputs are formulas.
    switch (pick(6)) {
      case 0: return std::to_string(static_cast<int>(pick(1000)) - 500);
      case 1: {
        const double values[] = {0.1, 1e-7, 1.5e20, -2.25, 123456.789, 1.0 / 3.0};
        char text[64];
        // Seventeen significant digits are enough to bring any double back exactly; fewer could
        // change 1.0 / 3.0 before the save is even tested.
        std::snprintf(text, sizeof text, "%.17g", values[pick(6)]);
        return text;
      }
      case 2: return texts[pick(texts.size())];
      case 3: return pick(2) ? "TRUE" : "#N/A";
      default: {
        std::string formula = formulas[pick(formulas.size())];
        // Many of the formulas read A1 and would refer to themselves there, so A1 gets a number
        // instead.
        if (row == 0 && col == 0) return "7";
        return formula;
      }
    }
  }

  void fill_sheet(model::Workbook& workbook, formula::SheetId sheet) {
    // 5 to 29 rows, written at twice their index, so inputs fall on even rows 0 to 56 with empty
    // rows between them.
    const std::uint32_t rows = 5 + static_cast<std::uint32_t>(pick(25));
    for (std::uint32_t row = 0; row < rows; ++row) {
      for (std::uint32_t col = 0; col < 6; ++col) {
        if (pick(4) == 0) continue;
        (void)workbook.set_cell_input({sheet, row * 2, col}, cell_input(row, col));
      }
    }
    model::CellStyle style;
    style.font.bold = true;
    style.font.color = model::ThemeColor{model::ThemeSlot::Accent2, -0.25};
    style.fill = model::SolidFill{model::Rgb{0xFF, 0xEE, 0x00}};
    style.number_format = pick(2) ? "0.000" : "#,##0.00";
    style.borders.bottom = model::BorderSide{model::BorderStyle::Double, model::AutoColor{}};
    style.alignment.horizontal = model::HorizontalAlignment::Center;
    style.alignment.wrap_text = true;
    style.protection.locked = false;
    const model::StyleId id = workbook.intern_style(style);
    model::CellStyle other;
    other.fill = model::PatternFill{model::FillPattern::LightGrid, model::Rgb{1, 2, 3}, std::nullopt};
    other.font.font = model::NamedFont{"Arial"};
    other.font.size = 1050;
    other.font.italic = true;
    other.font.underline = model::UnderlineStyle::Double;
    other.alignment.text_rotation = -45;
    const model::StyleId second = workbook.intern_style(other);
    // Row 1 is odd and column 7 lies beyond the six filled ones, so both styles sit on cells given
    // no input and must survive without it.
    ASSERT_TRUE(workbook.set_cell_style_id({sheet, 1, 1}, id));
    ASSERT_TRUE(workbook.set_cell_style_id({sheet, 40, 7}, second));
    model::ColInfo wide;
    wide.width = 17.5;
    // The format stores columns as ranges, so equal neighbours 2 and 3 may share one entry and
    // must still read back as both.
    ASSERT_TRUE(workbook.set_col_info(sheet, 2, wide));
    ASSERT_TRUE(workbook.set_col_info(sheet, 3, wide));
    model::ColInfo hidden;
    hidden.hidden = true;
    hidden.style = id;
    ASSERT_TRUE(workbook.set_col_info(sheet, 9, hidden));
    model::RowInfo tall;
    tall.height = 24.75;
    tall.outline_level = 1;
    ASSERT_TRUE(workbook.set_row_info(sheet, 3, tall));
    model::RowInfo styled;
    styled.style = second;
    ASSERT_TRUE(workbook.set_row_info(sheet, 60, styled));
    // Rows 70 and 71 lie below the last possible input row, 56, so the merge covers no entered
    // content.
    ASSERT_TRUE(workbook.add_merge(sheet, model::MergeRect{70, 0, 71, 3}));
    ASSERT_TRUE(workbook.set_page_breaks(sheet, false, {10, 20}));
    if (pick(2)) {
      ASSERT_TRUE(workbook.set_freeze(sheet, 1, static_cast<std::uint32_t>(pick(3)), 0, 0));
    }
    if (pick(2)) {
      ASSERT_TRUE(workbook.set_sheet_tab_color(sheet, model::Rgb{0x12, 0x34, 0x56}));
    }
    if (pick(2)) {
      ASSERT_TRUE(workbook.set_sheet_format(sheet, 11.25, 16.5));
    }
  }

  std::mt19937 random_;
};

TEST(RoundTrip, RandomWorkbooksKeepTheirSnapshot) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    model::Workbook workbook;
    RandomWorkbook(seed).fill(workbook);
    // Formula results must be up to date before the first snapshot is taken.
    workbook.recalculate_all();
    const std::string before = snapshot_text(workbook);
    const std::string after = saved_and_opened(workbook, nullptr);
    EXPECT_EQ(before, after) << "seed " << seed << "\n" << first_difference(before, after);
  }
}

}  // namespace
}  // namespace norva::xlsx
