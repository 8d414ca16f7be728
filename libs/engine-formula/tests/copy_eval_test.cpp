// Copies of a formula down a column are computed by a program made once per column; every copy
// must hold exactly what the general evaluator gives for its own tree, whatever its operands
// hold (numbers, empties, logicals, texts, errors, spilled pieces) and wherever they sit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/parser.hpp"

namespace norva::formula {
namespace {

using testing::Book;
using testing::same_value;
using testing::shown;

// The cell's value against its own formula evaluated afresh by the general evaluator.
::testing::AssertionResult as_evaluated(const Engine& engine, const CellRef& cell) {
  const std::optional<std::string> text = engine.find_cell(cell);
  if (!text) return ::testing::AssertionFailure() << "no formula";
  const auto tree = parse_formula(*text);
  if (!tree) return ::testing::AssertionFailure() << "unreadable " << *text;
  const Value wanted = evaluate_cell_formula(*tree, engine.context_for(cell));
  const Value held = engine.value_at(cell);
  if (same_value(held, wanted)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << *text << " holds " << shown(held) << ", evaluated "
                                       << shown(wanted);
}

std::string with_row(std::string pattern, std::uint32_t row) {
  for (std::size_t at; (at = pattern.find("{r}")) != std::string::npos;)
    pattern.replace(at, 3, std::to_string(row));
  for (std::size_t at; (at = pattern.find("{r-1}")) != std::string::npos;)
    pattern.replace(at, 5, std::to_string(row - 1));
  return pattern;
}

TEST(EngineCopies, HoldWhatTheGeneralEvaluatorGives) {
  // A and B of each data row; "" leaves the cell empty. The list repeats down past several
  // blocks of a column, with rows left out for gaps.
  const std::vector<std::pair<std::string, std::string>> operands = {
      {"2", "3"},      {"-3", "0.5"},  {"0", "0"},       {"0", "-1"},    {"-8", "0.5"},
      {"10", "400"},   {"0.1", "0.2"}, {"1e308", "10"},  {"TRUE", "2"},  {"FALSE", "TRUE"},
      {"", "4"},       {"5", ""},      {"", ""},         {"text", "1"},  {"'3", "2"},
      {"#N/A", "1"},   {"=1/3", "3"},  {"=2>1", "1"},    {"-0", "1"},    {"=SEQUENCE(2)", "7"},
      {"", "8"},       {"=A1&\"\"", "1"}, {"#DIV/0!", "#N/A"}, {"1", "#REF!"}, {"#NUM!", "TRUE"},
      {"", "#VALUE!"}, {"=1/0", "2"},  {"-1e308", "1e-308"}, {"#NULL!", ""}, {"text", "#N/A"}};
  const std::vector<std::string> formulas = {
      "=A{r}*B{r}",      "=A{r}+B{r}",        "=A{r}-B{r}",          "=A{r}/B{r}",
      "=A{r}^B{r}",      "=-A{r}",            "=A{r}%",              "=+A{r}",
      "=A{r}",           "=A{r}>B{r}",        "=A{r}=B{r}",          "=A{r}<>B{r}",
      "=A{r}<=B{r}",     "=A{r}+B{r}=0.3",    "=(A{r}>B{r})*2-B{r}", "=A{r}*$B$1+1",
      "=-A{r}%*B{r}^2/4", "=A{r}&B{r}",       "=SUM(A{r},B{r})",     "=A{r}+Sheet1!B{r}",
      "=D{r}*2+A{r}",    "=D{r}>D{r-1}",
      // Errors made inside the program, and error literals on either side.
      "=A{r}/0+B{r}",    "=(A{r}-B{r})/(B{r}-B{r})", "=-(A{r}/B{r})%",   "=A{r}*B{r}*1e300",
      "=A{r}+#REF!",     "=#NULL!*A{r}",      "=A{r}^B{r}>1",        "=(1/A{r})<=B{r}",
      "=+(B{r}/A{r})",   "=-A{r}*1e308%",     "=D{r}/A{r}"};
  constexpr std::uint32_t kLast = 1300;  // 1-based, past two blocks of a column
  for (const std::string& formula : formulas) {
    SCOPED_TRACE(formula);
    Book book;
    book.set("B1", "2");
    book.set("D1", "1");
    std::vector<std::uint32_t> rows;
    for (std::uint32_t row = 2; row <= kLast; ++row) {
      if (row % 97 == 5) continue;
      const auto& [a, b] = operands[row % operands.size()];
      const std::string r = std::to_string(row);
      if (!a.empty()) book.set("A" + r, a);
      if (!b.empty()) book.set("B" + r, b);
      // A running total in D of numbers in E, read by some of the copies in C: met row by row,
      // each copy must see the total of its row already computed.
      book.set("E" + r, std::to_string(row % 7) + ".5");
      book.set("D" + r, with_row("=D{r-1}+E{r}", row));
      book.set("C" + r, with_row(formula, row));
      rows.push_back(row);
    }
    auto check_all = [&] {
      for (std::uint32_t row : rows) {
        for (const char* col : {"C", "D"})
          ASSERT_TRUE(as_evaluated(book.engine, book.at(col + std::to_string(row))))
              << col << row;
      }
    };
    check_all();
    (void)book.engine.recalculate_all();
    check_all();
    // One change reaching every copy, and one reaching the totals and what reads them.
    book.set("B1", "-0.25");
    book.set("D1", "1000");
    check_all();
    // The totals' head turning to an error carries it down the whole chain, and back.
    for (const char* head : {"#DIV/0!", "=1/0", "#N/A", "7"}) {
      SCOPED_TRACE(head);
      book.set("D1", head);
      check_all();
    }
  }
}

// A running total whose head reads the row above: deleting that row turns the head to #REF!,
// which every copy down the chain carries, until the head reads a number again.
TEST(EngineCopies, CarryAnErrorDownARunningTotal) {
  Book book;
  constexpr std::uint32_t kLast = 1300;  // 1-based, past two blocks of a column
  for (std::uint32_t row = 2; row <= kLast; ++row) {
    const std::string r = std::to_string(row);
    book.set("B" + r, std::to_string(row % 9));
    book.set("C" + r, "0.5");
    book.set("E" + r, with_row("=B{r}*C{r}", row));
    book.set("F" + r, row == 2 ? "=E1" : with_row("=F{r-1}+E{r}", row));
  }
  auto check_chain = [&](const std::string& head_shown) {
    for (std::uint32_t row = 1; row < kLast; ++row) {
      const CellRef cell = book.at("F" + std::to_string(row));
      ASSERT_TRUE(as_evaluated(book.engine, cell)) << "F" << row;
      if (!head_shown.empty()) {
        ASSERT_EQ(shown(book.engine.value_at(cell)), head_shown) << row;
      }
    }
  };
  ASSERT_TRUE(book.engine.delete_rows(0, 0, 1));
  check_chain("#REF!");
  book.set("F1", "=E1");
  check_chain("");
  EXPECT_EQ(book.get("F3"), "4.5");  // 1 + 1.5 + 2
  book.set("E1", "=1/0");
  check_chain("#DIV/0!");
}

// A copy whose relative reference would leave the grid holds the error its own tree gives.
TEST(EngineCopies, ReferencesLeavingTheGridAreErrors) {
  Engine engine;
  CellBlock block;
  block.area = SheetRect{0, 0, 0, 3, 2};
  block.formulas.push_back(
      {pack_position(2, 2), std::make_shared<const Expr>(*parse_formula("=A1+1")), nullptr});
  for (std::uint32_t col : {0u, 2u}) {
    BlockColumn column{col, {}};
    for (std::uint32_t row = 0; row <= 3; ++row)
      column.cells.push_back(BlockCell{row, 0, Value(), nullptr});
    block.columns.push_back(std::move(column));
  }
  ASSERT_TRUE(engine.write_block(block));
  ASSERT_TRUE(engine.set_cell_from_text(CellRef{0, 0, 0}, "5"));
  for (const auto& [row, col, shown_value] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
           {0, 2, "#REF!"}, {1, 2, "#REF!"}, {2, 2, "6"}, {3, 2, "#REF!"}, {2, 0, "#REF!"}}) {
    const CellRef cell{0, row, col};
    EXPECT_EQ(shown(engine.value_at(cell)), shown_value) << row << "," << col;
    EXPECT_TRUE(as_evaluated(engine, cell)) << row << "," << col;
  }
}

}  // namespace
}  // namespace norva::formula
