#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/engine_formula/lexer.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

// "=SUM(SUM(t,t,…),SUM(t,…),…)" as long as fits in `length`: many references without the nesting
// a chain of operators would need.
std::string nested_sum(std::string_view term, std::size_t length) {
  constexpr std::size_t kArgs = 255;
  const auto size_of = [&](std::size_t terms) {
    const std::size_t groups = (terms + kArgs - 1) / kArgs;
    return std::string_view("=SUM()").size() + groups * std::string_view("SUM()").size() +
           (groups - 1) + terms * term.size() + (terms - groups);
  };
  std::size_t terms = 1;
  while (terms < kArgs * kArgs && size_of(terms + 1) <= length)
    ++terms;
  std::string text = "=SUM(";
  for (std::size_t i = 0; i < terms; ++i) {
    if (i % kArgs == 0) text += i == 0 ? "SUM(" : "),SUM(";
    else text += ',';
    text += term;
  }
  return text + "))";
}

// Near the typed limit, a rewrite lengthens every reference past it; the grown text must still
// come back as the same formula from a snapshot and through undo and redo.
TEST(FormulaGrowth, GrownFormulasReadBack) {
  struct Case {
    std::string name;
    std::string formula;
    NorvaCommand rewrite;
  };
  const std::vector<Case> cases = {
      {"insertRows", nested_sum("A9", 64'805), {InsertRows{0, 0, 1}}},
      {"renameSheet", nested_sum("S!A1", 30'000), {RenameSheet{1, "It''s a rather long name 1234"}}},
      {"insertCols", nested_sum("Z1:Z2", 65'000), {InsertCols{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("S"));
    ASSERT_TRUE(doc.apply({SetInput{0, 20, 20, c.formula}}));
    ASSERT_TRUE(doc.apply(c.rewrite));
    const formula::CellRef cell{0, 20u + (c.name == "insertRows"), 20u + (c.name == "insertCols")};
    const std::string grown = wb.cell_input_text(cell);
    ASSERT_GT(grown.size(), formula::kMaxFormulaLength);

    auto loaded = model::workbook_from_snapshot(model::workbook_to_snapshot(wb));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->repairs.empty());
    EXPECT_EQ(loaded->workbook->cell_input_text(cell), grown);
    EXPECT_TRUE(loaded->workbook->engine.cell_entry(cell).expr);

    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(wb.cell_input_text({0, 20, 20}), c.formula);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(wb.cell_input_text(cell), grown);
    EXPECT_TRUE(wb.engine.cell_entry(cell).expr);
  }
}

// What some rewrite could print past even the printed-form limit is refused when typed, and
// typed texts keep the typed limit.
TEST(FormulaGrowth, UnprintableFormulasAreRefusedAtEntry) {
  const std::vector<std::string> refused = {
      nested_sum("x", 4'000),  // each one-letter name may be renamed to 255 characters
      nested_sum("A1", formula::kMaxFormulaLength + 10),
  };
  for (const std::string& formula : refused) {
    Document doc;
    auto reply = doc.apply({SetInput{0, 0, 0, formula}});
    ASSERT_FALSE(reply) << formula.size();
    const ErrorReply error = error_code_text(std::move(reply.error()));
    EXPECT_NE(error.message.find("formula is too long"), std::string::npos) << error.message;
    EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "");
  }
}

}  // namespace
}  // namespace norva::core
