/*
 * Runs merge, unmerge and restore commands through Document::apply, checking the cells, the merge
 * list, the stored undo command and the error codes, then reads the same commands from tagged
 * JSON. Tests on the fixture each get a new document holding two inputs and one merge. A refused
 * command is expected to leave that merge in place.
 */
#include "norva/core/merge_commands.hpp"

#include <gtest/gtest.h>

#include "norva/core/doc.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

// Rows and columns count from zero: the inputs sit in A1 and B2, and the existing merge covers
// B6:C7, clear of both.
struct MergeFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(wb().set_cell_input({0, 0, 0}, "1"));
    ASSERT_TRUE(wb().set_cell_input({0, 1, 1}, "2"));
    ASSERT_TRUE(wb().add_merge(0, {5, 1, 6, 2}));
  }
  model::Workbook& wb() { return doc.workbook(); }
  CoreResult<ApplyReply> apply(NorvaCommand command) { return doc.apply(std::move(command)); }
  Document doc;
};

TEST_F(MergeFixture, MergeClearsAllButTheTopLeftAndUndoBringsThemBack) {
  auto merged = apply({MergeCells{0, 0, 0, 1, 1}});
  ASSERT_TRUE(merged);
  EXPECT_EQ(wb().cell_input_text({0, 1, 1}), "");
  EXPECT_EQ(wb().cell_input_text({0, 0, 0}), "1");
  ASSERT_EQ(merged->patch.merges.size(), 1u);
  // The patch carries the sheet's whole merge list, not just the addition. The new rectangle comes
  // first although it was added last, and the comparison depends on that order.
  EXPECT_EQ(merged->patch.merges[0].merges, (std::vector<CellRect>{{0, 0, 1, 1}, {5, 1, 6, 2}}));
  // The inverse puts back the old merge list, then the cleared input. A1 kept its "1", so it has
  // no record here.
  const NorvaCommand expected{Compound{{NorvaCommand{RestoreMerges{0, {{5, 1, 6, 2}}}},
                                        NorvaCommand{RestoreCells{0, {{1, 1, "2", 0}}}}}}};
  EXPECT_EQ(doc.undo_stack().back(), expected);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb().cell_input_text({0, 1, 1}), "2");
  EXPECT_EQ(copy_sheet_merges(wb(), 0), (std::vector<CellRect>{{5, 1, 6, 2}}));
}

TEST_F(MergeFixture, Refusals) {
  // Two limits are crossed narrowly: column 16,384 is one past the last, and 4,097 by 1,025 makes
  // 4,199,425 cells against 4,194,304. The overlaps share one cell each: (6,2) with the fixture's
  // merge, and (1,1) between the two restored rectangles. A single cell is no merge, even in a
  // restore.
  const struct {
    NorvaCommand command;
    std::string code;
  } cases[] = {
      {{MergeCells{0, 2, 2, 2, 2}}, "invalid_merge"},
      {{MergeCells{0, 6, 2, 7, 3}}, "merge_overlap"},
      {{MergeCells{0, 0, 0, 0, 16'384}}, "invalid_range"},
      {{MergeCells{0, 0, 0, 4096, 1024}}, "range_too_large"},
      {{MergeCells{3, 0, 0, 1, 1}}, "unknown_sheet"},
      {{UnmergeCells{0, 1, 0, 0, 0}}, "invalid_range"},
      {{RestoreMerges{0, {{0, 0, 1, 1}, {1, 1, 2, 2}}}}, "merge_overlap"},
      {{RestoreMerges{0, {{0, 0, 0, 0}}}}, "invalid_merge"},
  };
  for (const auto& c : cases) {
    auto done = apply(c.command);
    ASSERT_FALSE(done) << c.code;
    const CoreError& error = done.error();
    const std::string code(error_code_name(core_error_code(error)));
    EXPECT_EQ(code, c.code);
    // All cases share one document, so a refusal that altered the list would also spoil the cases
    // after it.
    EXPECT_EQ(copy_sheet_merges(wb(), 0), (std::vector<CellRect>{{5, 1, 6, 2}}));
  }
}

TEST_F(MergeFixture, ProtectedSheetRefusesMergesWhateverTheCells) {
  ASSERT_TRUE(wb().set_sheet_protection(0, model::SheetProtection{}));
  for (NorvaCommand command :
       {NorvaCommand{MergeCells{0, 8, 8, 9, 9}}, NorvaCommand{UnmergeCells{0, 5, 1, 5, 1}},
        NorvaCommand{RestoreMerges{0, {}}}}) {
    auto done = apply(command);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().model_error()->code(), "sheet_protected");
  }
}

TEST(MergePayloads, ReadAndRefuse) {
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  EXPECT_EQ(*read(R"({"type":"mergeCells","sheet":1,"r0":0,"c0":1,"r1":2,"c1":3,"x":0})"),
            (NorvaCommand{MergeCells{1, 0, 1, 2, 3}}));
  // The array form gives the type first and then the fields by position.
  EXPECT_EQ(*read(R"(["unmergeCells",1,0,0,0,0])"), (NorvaCommand{UnmergeCells{1, 0, 0, 0, 0}}));
  EXPECT_EQ(*read(R"({"type":"restoreMerges","sheet":0,"merges":[{"r0":0,"c0":0,"r1":1,"c1":1}]})"),
            (NorvaCommand{RestoreMerges{0, {{0, 0, 1, 1}}}}));
  // An empty list is a valid restore that removes all merges, whereas null is refused below.
  EXPECT_EQ(*read(R"({"type":"restoreMerges","sheet":0,"merges":[]})"),
            (NorvaCommand{RestoreMerges{0, {}}}));
  // In turn: a missing c1, a repeated key, a negative row, a rectangle short of a field, and null
  // for the list.
  for (std::string_view text : {
           R"({"type":"mergeCells","sheet":0,"r0":0,"c0":0,"r1":1})",
           R"({"type":"mergeCells","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,"c1":2})",
           R"({"type":"mergeCells","sheet":0,"r0":-1,"c0":0,"r1":1,"c1":1})",
           R"({"type":"restoreMerges","sheet":0,"merges":[{"r0":0,"c0":0,"r1":1}]})",
           R"({"type":"restoreMerges","sheet":0,"merges":null})",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

}  // namespace
}  // namespace norva::core
