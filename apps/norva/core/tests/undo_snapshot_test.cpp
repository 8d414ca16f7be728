#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

// The snapshot of the workbook, and what it does not carry yet: the sheet models with their
// pictures, protection and outline settings, and the workbook's protection.
struct Image {
  model::WorkbookSnapshot snapshot;
  std::vector<model::SheetModel> sheets;
  std::optional<model::WorkbookProtection> protection;
  friend bool operator==(const Image&, const Image&) = default;
};

Image image_of(const model::Workbook& wb) {
  return {model::workbook_to_snapshot(wb), wb.sheets, wb.protection};
}

// Formulas across two sheets, names the edits rewrite, merges, page breaks, a picture, outline
// settings, sized and hidden lines, and a protected second sheet.
struct UndoSnapshotTest : ::testing::Test {
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Costs"));
    for (const auto& [row, col, input] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{{0, 0, "Region"},
                                                                            {0, 1, "Q1"},
                                                                            {0, 2, "Q2"},
                                                                            {1, 0, "North"},
                                                                            {1, 1, "10"},
                                                                            {1, 2, "'20"},
                                                                            {2, 0, "South"},
                                                                            {2, 1, "=B2*2"},
                                                                            {2, 2, "=$B$2+C2"},
                                                                            {3, 1, "=SUM(B2:B3)"},
                                                                            {4, 4, "' 7 "}}) {
      ASSERT_TRUE(wb.set_cell_input({0, row, col}, input)) << input;
    }
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!B2+Total"));
    ASSERT_TRUE(wb.define_name({"Total", std::nullopt, "Sheet1!$B$2", "first", false, {}}));
    ASSERT_TRUE(wb.define_name({"Local", 1, "Sheet1!$B$2:$B$3", {}, true, {}}));
    ASSERT_TRUE(wb.add_merge(0, {6, 0, 7, 1}));
    ASSERT_TRUE(wb.set_page_breaks(0, false, {5, 9}));
    ASSERT_TRUE(wb.set_page_breaks(0, true, {3}));
    ASSERT_TRUE(wb.set_outline_props(0, false, true));
    model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
    sheet.pictures.push_back({7, {}, {}});
    sheet.put_col_info(3, {12.0, false, std::nullopt, 1, false});
    sheet.put_row_info(8, {std::nullopt, true, std::nullopt, false, 1, true});
    ASSERT_TRUE(wb.set_sheet_protection(1, model::SheetProtection{}));
  }
  Document doc;
};

TEST_F(UndoSnapshotTest, ApplyThenUndoGivesTheOriginalBack) {
  model::SheetProtection loose;
  loose.format_columns = false;
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"define", {DefineName{{"Rate", std::nullopt, "=Costs!$A$1", {}, false, {}}}}},
      {"update", {UpdateName{"total", std::nullopt, {"Grand", 0, "Sheet1!$B$4", {}, false, {}}}}},
      {"delete", {DeleteName{"Total", std::nullopt}}},
      {"delete local", {DeleteName{"Local", 1}}},
      {"restore none", {RestoreNames{}}},
      {"labels", {CreateNamesFromSelection{0, 0, 0, 3, 2, {true, true, false, false}}}},
      {"apply names", {ApplyNames{0, 0, 0, 0, 0, {"Total"}, true}}},
      {"paste list", {PasteNameList{0, 10, 0}}},
      {"convert", {ConvertToNumber{0, {{0, 0, 5, 5}}}}},
      {"merge", {MergeCells{0, 1, 0, 2, 2}}},
      {"unmerge", {UnmergeCells{0, 7, 1, 7, 1}}},
      {"restore merges", {RestoreMerges{0, {}}}},
      {"width", {SetColWidth{0, 3, std::nullopt}}},
      {"hide column", {SetColHidden{0, 1, true}}},
      {"height", {SetRowHeight{0, 2, 40.0}}},
      {"show row", {SetRowHidden{0, 8, false}}},
      {"protect", {ProtectSheet{0, loose, "pw", {}, {}}}},
      {"unprotect", {UnprotectSheet{1, std::nullopt}}},
      {"protect workbook", {ProtectWorkbook{true, true, "", {}, {}}}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = image_of(doc.workbook());
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    EXPECT_NE(image_of(doc.workbook()), original);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(doc.workbook()), original);
  }
}

}  // namespace
}  // namespace norva::core
