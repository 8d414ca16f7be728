// A block write leaves the engine as writing its cells one at a time does, and writing back the
// image taken before it gives the engine as it stood: random blocks of literals and copies of
// formulas with relative and absolute references, over formulas and their dependents.
// NORVA_RANDOM_SEEDS sets the number of seeds (default 40). A sort's row permutation is held to
// the same: what writing each moved cell gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include "engine_test_support.hpp"
#include "failing_allocation.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {
namespace {

using testing::shown;

constexpr std::uint32_t kRows = 10;
constexpr std::uint32_t kCols = 6;

struct Generator {
  std::mt19937 rng;
  explicit Generator(unsigned seed) : rng(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
  std::string cell() {
    return std::string(below(3) == 0 ? "$" : "") + column_letters(below(kCols + 2)) +
           (below(3) == 0 ? "$" : "") + std::to_string(below(kRows + 2) + 1);
  }
  std::string formula() {
    switch (below(7)) {
      case 0:
        return "=" + cell() + "+" + cell();
      case 1:
        return "=SUM(" + cell() + ":" + cell() + ")";
      case 2:
        return "=" + cell() + "*2";
      case 3:
        return "=IF(" + cell() + ">3," + cell() + ",7)";
      case 4:
        return "=COUNT(" + column_letters(below(kCols)) + ":" + column_letters(below(kCols)) + ")";
      case 5:
        return "=ROW()+COLUMN(" + cell() + ")";
      default:
        return "=" + cell();
    }
  }
  std::string input() {
    switch (below(5)) {
      case 0:
        return std::to_string(below(9));
      case 1:
        return "t" + std::to_string(below(3));
      case 2:
        return "";
      default:
        return formula();
    }
  }
};

struct State {
  std::map<std::uint64_t, std::string> cells;
  friend bool operator==(const State&, const State&) = default;
};

// Every stored cell's input and every value, by position. A view made in a scratch (what a save
// reads) shows each formula as the view that keeps its text and tree does; one that carries the
// shared tree gives the own tree moved and the text printed from it, or the typed text.
State state_of(const Engine& engine) {
  State out;
  CellViewScratch scratch;
  CellViewScratch shared_only;
  shared_only.formulas = CellViewScratch::Formulas::Shared;
  std::optional<Extent> extent = engine.extent(0);
  for (std::uint32_t row = 0; extent && row <= extent->last_row; ++row) {
    for (std::uint32_t col = 0; col <= extent->last_col; ++col) {
      const CellRef at{0, row, col};
      const CellView passing = engine.cell_entry(at, scratch);
      const CellView shared = engine.cell_entry(at, shared_only);
      const CellView view = engine.cell_entry(at);
      EXPECT_EQ(passing.kind, view.kind);
      EXPECT_EQ(shared.kind, view.kind);
      if (view.kind == CellView::Kind::Formula) {
        EXPECT_EQ(*passing.text, *view.text);
        EXPECT_TRUE(*passing.expr == *view.expr) << *view.text;
        EXPECT_EQ(shared.expr, nullptr);
        const Expr own = shared.row_offset == 0 && shared.col_offset == 0
                             ? *shared.shared
                             : offset_formula(*shared.shared, shared.row_offset, shared.col_offset);
        EXPECT_TRUE(own == *view.expr) << *view.text;
        EXPECT_EQ(shared.text ? *shared.text : "=" + formula_to_text(own), *view.text);
      }
      std::string entry;
      if (view.kind == CellView::Kind::Literal) entry = "literal " + shown(view.literal);
      if (view.kind == CellView::Kind::Formula) entry = *view.text;
      if (view.kind == CellView::Kind::Spilled) entry = "piece";
      const Value value = engine.value_at(at);
      if (entry.empty() && value.is_empty()) continue;
      out.cells[pack_position(row, col)] = entry + " -> " + shown(value);
    }
  }
  return out;
}

std::string lowered(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A random block inside the busy corner: some positions listed, a typed formula at its own
// origin, the other formulas copies of trees written for origins anywhere near. Or one of
// literals below it, past every cell of its columns, where whole-column formulas read it.
CellBlock random_block(Generator& gen) {
  CellBlock block;
  const bool below = gen.below(3) == 0;
  const std::uint32_t r0 = below ? kRows + 2 + gen.below(3) : gen.below(kRows), c0 = gen.below(kCols);
  block.area = {0, r0, c0, r0 + gen.below(kRows), c0 + gen.below(kCols - c0)};
  if (!below) block.area.r1 = r0 + gen.below(kRows - r0);
  block.clears_rest = gen.below(2) == 0;
  for (int i = 0; i < 3; ++i) {
    const std::string text = gen.formula();
    block.formulas.push_back({pack_position(gen.below(kRows + 4), gen.below(kCols + 4)),
                              std::make_shared<const Expr>(*parse_formula(text)), nullptr});
  }
  for (std::uint32_t col = block.area.c0; col <= block.area.c1; ++col) {
    BlockColumn column{col, {}};
    for (std::uint32_t row = block.area.r0; row <= block.area.r1; ++row) {
      if (gen.below(5) < 2) continue;
      BlockCell cell{row, BlockCell::kLiteral, {}};
      if (below) {
        // Mostly numbers and texts; an empty one makes its column go cell by cell.
        const std::uint32_t pick = gen.below(10);
        if (pick < 5) cell.value = Value(static_cast<double>(gen.below(9)));
        if (pick >= 5 && pick < 9) cell.value = Value("b" + std::to_string(gen.below(3)));
        column.cells.push_back(std::move(cell));
        continue;
      }
      switch (gen.below(6)) {
        case 0:
          cell.value = Value(static_cast<double>(gen.below(9)));
          break;
        case 1:
          cell.value = Value("b" + std::to_string(gen.below(3)));
          break;
        case 2:
          break;
        case 3: {
          const std::string text = gen.formula();
          cell.formula = static_cast<std::uint32_t>(block.formulas.size());
          block.formulas.push_back({pack_position(row, col),
                                    std::make_shared<const Expr>(*parse_formula(text)),
                                    std::make_shared<const std::string>(lowered(text))});
          break;
        }
        default:
          cell.formula = gen.below(3);
      }
      column.cells.push_back(std::move(cell));
    }
    if (!column.cells.empty()) block.columns.push_back(std::move(column));
  }
  return block;
}

// The block's cells written one by one, each formula as the text its cell would be typed with.
void write_one_by_one(Engine& engine, const CellBlock& block) {
  std::map<std::uint64_t, const BlockCell*> listed;
  for (const BlockColumn& column : block.columns) {
    for (const BlockCell& cell : column.cells)
      listed[pack_position(cell.row, column.col)] = &cell;
  }
  for (std::uint32_t row = block.area.r0; row <= block.area.r1; ++row) {
    for (std::uint32_t col = block.area.c0; col <= block.area.c1; ++col) {
      const CellRef at{0, row, col};
      const auto found = listed.find(pack_position(row, col));
      if (found == listed.end()) {
        if (block.clears_rest) {
          ASSERT_TRUE(engine.clear_cell(at));
        }
        continue;
      }
      const BlockCell& cell = *found->second;
      if (cell.formula == BlockCell::kLiteral) {
        ASSERT_TRUE(engine.set_cell(at, CellContent::literal(cell.value)));
        continue;
      }
      const BlockFormula& formula = block.formulas[cell.formula];
      const std::string text =
          formula.typed ? *formula.typed
                        : "=" + formula_to_text(offset_formula(
                                    *formula.tree, std::int64_t{row} - position_row(formula.origin),
                                    std::int64_t{col} - position_col(formula.origin)));
      ASSERT_TRUE(engine.set_cell_from_text(at, text, CellTextSource::Printed)) << text;
    }
  }
}

void fill_base(Engine& engine, unsigned seed) {
  Generator gen(seed);
  for (std::uint32_t row = 0; row < kRows + 2; ++row) {
    for (std::uint32_t col = 0; col < kCols + 2; ++col) {
      const std::string input = gen.input();
      if (!input.empty()) {
        ASSERT_TRUE(engine.set_cell_from_text({0, row, col}, input)) << input;
      }
    }
  }
}

TEST(BlockWrite, EqualsCellByCellWritesAndItsImageUndoesIt) {
  const char* seeds_env = std::getenv("NORVA_RANDOM_SEEDS");
  const unsigned seeds = seeds_env ? static_cast<unsigned>(std::atoi(seeds_env)) : 40;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    Engine blocked;
    Engine single;
    fill_base(blocked, seed);
    fill_base(single, seed);
    Generator gen(seed * 7919);
    for (int step = 0; step < 4; ++step) {
      const State before = state_of(blocked);
      ASSERT_EQ(before, state_of(single));
      const CellBlock block = random_block(gen);
      const CellBlock image = blocked.block_image(block.area);
      ASSERT_TRUE(blocked.write_block(block));
      write_one_by_one(single, block);
      const State after = state_of(single);
      ASSERT_EQ(state_of(blocked), after) << "step " << step;
      // Undo and redo as the command history does: the image, then the block again.
      const CellBlock redo = blocked.block_image(block.area);
      ASSERT_TRUE(blocked.write_block(image));
      ASSERT_EQ(state_of(blocked), before) << "undo of step " << step;
      ASSERT_TRUE(blocked.write_block(redo));
      ASSERT_EQ(state_of(blocked), after) << "redo of step " << step;
    }
  }
}

TEST(BlockWrite, ImageHoldsOnlyStoredCellsAndCopiesShareOneFormula) {
  Engine engine;
  ASSERT_TRUE(engine.set_cell_from_text({0, 0, 0}, "1"));
  CellBlock block{{0, 0, 1, 999, 1}, false, {{1, {}}}, {}};
  block.formulas.push_back({pack_position(0, 1), std::make_shared<const Expr>(*parse_formula("=A1+$A$1")), nullptr});
  for (std::uint32_t row = 0; row < 1000; ++row)
    block.columns[0].cells.push_back({row, 0, {}});
  ASSERT_TRUE(engine.write_block(block));
  EXPECT_EQ(*engine.cell_entry({0, 999, 1}).text, "=A1000+$A$1");
  EXPECT_EQ(shown(engine.value_at({0, 1, 1})), "1");  // A2 is empty

  const CellBlock image = engine.block_image({0, 0, 0, 1999, 1});
  ASSERT_EQ(image.columns.size(), 2u);
  EXPECT_EQ(image.columns[0].cells.size(), 1u);
  EXPECT_EQ(image.columns[1].cells.size(), 1000u);
  EXPECT_EQ(image.formulas.size(), 1u);
  EXPECT_TRUE(engine.block_image({0, 5, 5, 999, 9}).columns.empty());
}

// A block of thousands of copies and a chain, read from outside, emptied by writing back its
// image (a paste's undo) leaves no link behind: the readers see empty cells, the emptied cells
// read nothing, and writing the block again gives its values back.
TEST(BlockWrite, ManyCopiesEmptiedTogetherLeaveNoLinkBehind) {
  constexpr std::uint32_t kBlockRows = 3000;
  Engine engine;
  ASSERT_TRUE(engine.set_cell_from_text({0, 0, 4}, "=SUM(B:B)"));
  ASSERT_TRUE(engine.set_cell_from_text({0, 1, 4}, "=C3000"));
  ASSERT_TRUE(engine.set_cell_from_text({0, 2, 4}, "=B10*2"));
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  // A holds the row's number, B = A + 1, C the running total of B.
  CellBlock block{{0, 0, 0, kBlockRows - 1, 2}, true, {{0, {}}, {1, {}}, {2, {}}}, {}};
  block.formulas = {{pack_position(0, 1), tree("=A1+1"), nullptr},
                    {pack_position(0, 2), tree("=B1"), nullptr},
                    {pack_position(1, 2), tree("=C1+B2"), nullptr}};
  for (std::uint32_t row = 0; row < kBlockRows; ++row) {
    BlockCell number{row, BlockCell::kLiteral, {}};
    number.value = Value(static_cast<double>(row));
    block.columns[0].cells.push_back(std::move(number));
    block.columns[1].cells.push_back({row, 0, {}});
    block.columns[2].cells.push_back({row, row == 0 ? 1u : 2u, {}});
  }
  const CellBlock image = engine.block_image(block.area);
  const auto readers = [&] {
    return shown(engine.value_at({0, 0, 4})) + " " + shown(engine.value_at({0, 1, 4})) + " " +
           shown(engine.value_at({0, 2, 4}));
  };
  ASSERT_TRUE(engine.write_block(block));
  EXPECT_EQ(readers(), "4501500 4501500 20");
  EXPECT_EQ(engine.dependents_of({0, 9, 0}), (std::vector<CellRef>{{0, 9, 1}}));

  ASSERT_TRUE(engine.write_block(image));
  EXPECT_EQ(readers(), "0 0 0");
  for (const std::uint32_t row : {0u, 9u, 1500u, kBlockRows - 1}) {
    for (std::uint32_t col = 0; col < 3; ++col) {
      EXPECT_TRUE(engine.precedents_of({0, row, col}).empty()) << row << "," << col;
      const std::vector<CellRef> readers_left = engine.dependents_of({0, row, col});
      // Every B cell is read by the sum, B10 also doubled, the chain's last cell read alone.
      const std::size_t outside = col == 1 ? 1 + (row == 9) : col == 2 && row == kBlockRows - 1;
      EXPECT_EQ(readers_left.size(), outside) << row << "," << col;
    }
  }
  ASSERT_TRUE(engine.set_cell_from_text({0, 9, 1}, "4"));
  EXPECT_EQ(readers(), "4 0 8");
  ASSERT_TRUE(engine.write_block(block));
  EXPECT_EQ(readers(), "4501500 4501500 20");
}

// A column of `count` literals down from row 0, long enough to be judged in several pieces.
BlockColumn long_column(std::uint32_t col, std::uint32_t count) {
  BlockColumn column{col, {}};
  for (std::uint32_t row = 0; row < count; ++row) {
    BlockCell number{row, BlockCell::kLiteral, {}};
    number.value = Value(static_cast<double>(row));
    column.cells.push_back(std::move(number));
  }
  return column;
}

TEST(BlockWrite, RefusesBlocksOutsideTheirAreaOrSheet) {
  Engine engine;
  ASSERT_TRUE(engine.set_cell_from_text({0, 2, 2}, "5"));
  const auto tree = std::make_shared<const Expr>(*parse_formula("=1"));
  struct Case {
    const char* what;
    CellBlock block;
    EngineError::Kind error;
  };
  // Faults far down long columns, where the pieces a big block is judged in meet and at the end.
  constexpr std::uint32_t kLong = 70'000;
  CellBlock repeated_row{{0, 0, 0, kLong, 3}, true, {long_column(0, kLong), long_column(1, kLong)}, {}};
  repeated_row.columns[1].cells[1 << 16].row = repeated_row.columns[1].cells[(1 << 16) - 1].row;
  CellBlock missing_formula{{0, 0, 0, kLong, 3}, true, {long_column(0, kLong), long_column(1, kLong)}, {}};
  missing_formula.columns[1].cells.back().formula = 0;
  CellBlock row_past_area{{0, 0, 0, kLong - 2, 3}, true, {long_column(0, kLong - 1), long_column(1, kLong)}, {}};
  const Case cases[] = {
      {"row outside", {{0, 0, 0, 3, 3}, true, {{0, {{4, BlockCell::kLiteral, Value(1)}}}}, {}},
       EngineError::Kind::CellOutOfRange},
      {"column outside", {{0, 0, 0, 3, 3}, true, {{4, {{0, BlockCell::kLiteral, Value(1)}}}}, {}},
       EngineError::Kind::CellOutOfRange},
      {"rows not ascending",
       {{0, 0, 0, 3, 3}, true, {{0, {{1, BlockCell::kLiteral, {}}, {1, BlockCell::kLiteral, {}}}}}, {}},
       EngineError::Kind::CellOutOfRange},
      {"no such formula", {{0, 0, 0, 3, 3}, true, {{0, {{0, 0, {}}}}}, {}},
       EngineError::Kind::CellOutOfRange},
      {"origin off the grid",
       {{0, 0, 0, 3, 3}, true, {{0, {{0, 0, {}}}}}, {{pack_position(kMaxRows, 0), tree, nullptr}}},
       EngineError::Kind::CellOutOfRange},
      {"area off the grid", {{0, 0, 0, kMaxRows, 3}, true, {}, {}}, EngineError::Kind::CellOutOfRange},
      {"unknown sheet", {{3, 0, 0, 3, 3}, true, {}, {}}, EngineError::Kind::UnknownSheet},
      {"rows repeated where a long column's pieces meet", repeated_row, EngineError::Kind::CellOutOfRange},
      {"no such formula at the end of a long column", missing_formula, EngineError::Kind::CellOutOfRange},
      {"the last row of a long column outside", row_past_area, EngineError::Kind::CellOutOfRange},
  };
  for (const Case& c : cases) {
    auto written = engine.write_block(c.block);
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error().kind, c.error) << c.what;
    EXPECT_EQ(shown(engine.value_at({0, 2, 2})), "5") << c.what;
  }
}

// Whether a block's literals are stored as they stand: an array keeps its first value and a
// number that is not finite becomes #NUM!, wherever in a block, small or big, they stand.
TEST(BlockWrite, LiteralsAsStoredFindsEveryReducedLiteral) {
  // Two columns of `rows` literals, the last cell holding `last`.
  const auto ending_in = [](std::uint32_t rows, Value last) {
    CellBlock block{{0, 0, 0, kLastRow, 3}, true, {long_column(0, rows), long_column(2, rows)}, {}};
    block.columns[1].cells.back().value = std::move(last);
    return block;
  };
  const auto small = [&](Value last) { return ending_in(3, std::move(last)); };
  const auto big = [&](Value last) { return ending_in(70'000, std::move(last)); };
  const Value array = Value(Array{1, 2, {Value(1), Value(2)}});
  struct Case {
    const char* what;
    CellBlock block;
    bool as_stored;
  };
  const Case cases[] = {
      {"texts, numbers and empties", small(Value(std::string("x"))), true},
      {"an array", small(array), false},
      {"an infinity", small(Value(INFINITY)), false},
      {"a big block of numbers", big(Value(3)), true},
      {"an array last in a big block", big(array), false},
      {"not a number last in a big block", big(Value(NAN)), false},
      {"no cells", CellBlock{{0, 0, 0, 3, 3}, true, {}, {}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(literals_as_stored(c.block), c.as_stored) << c.what;
}

// A block is calculated in the order it is written, column by column, only where that cannot
// change a value; otherwise as one cell at a time is. Each case writes its formulas as a block
// over a sheet holding `base`, and compares with the same formulas written one at a time.
TEST(BlockWrite, CalculationOrderGivesTheValuesOfCellByCellWrites) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> base;  // cell, input
    std::vector<std::pair<const char*, const char*>> block;
  };
  const Case cases[] = {
      {"independent copies",
       {{"A1", "1"}, {"A2", "2"}, {"C1", "5"}},
       {{"B1", "=A1+1"}, {"B2", "=A2+1"}, {"D1", "=C1*2"}, {"D2", "=C2-A2"}}},
      {"formulas reading one another across columns",
       {{"A1", "1"}, {"A2", "2"}},
       {{"B1", "=C2+1"}, {"B2", "=A2+1"}, {"C1", "=B2*2"}, {"C2", "=A1"}}},
      // Row order lets B1 spill down first and blocks A2; column order would do the opposite.
      {"spills meeting in a cell", {}, {{"A2", "=SEQUENCE(1,3)"}, {"B1", "=SEQUENCE(3)"}}},
      {"a reader outside the block",
       {{"A1", "1"}, {"F1", "=B1*10"}},
       {{"B1", "=A1+1"}, {"C1", "=A1+2"}}},
      {"a volatile formula reading the block",
       {{"A1", "1"}, {"F1", "=INDIRECT(\"B1\")*10"}},
       {{"B1", "=A1+1"}, {"C1", "=A1+2"}}},
  };
  const auto at_name = [](const char* name) {
    const CellAddress address = *parse_cell_address(name);
    return CellRef{0, address.row, address.col};
  };
  for (const Case& c : cases) {
    Engine blocked;
    Engine single;
    for (Engine* engine : {&blocked, &single}) {
      for (const auto& [at, input] : c.base)
        ASSERT_TRUE(engine->set_cell_from_text(at_name(at), input)) << c.what;
    }
    CellBlock block{{0, 0, 0, 3, 4}, false, {}, {}};
    std::map<std::uint64_t, std::uint32_t> listed;  // column-major position -> formula
    for (const auto& [at, input] : c.block) {
      const CellRef cell = at_name(at);
      listed[std::uint64_t{cell.col} << 20 | cell.row] =
          static_cast<std::uint32_t>(block.formulas.size());
      block.formulas.push_back({pack_position(cell.row, cell.col),
                                std::make_shared<const Expr>(*parse_formula(input)), nullptr});
      ASSERT_TRUE(single.set_cell_from_text(cell, input)) << c.what;
    }
    for (const auto& [key, formula] : listed) {
      const auto col = static_cast<std::uint32_t>(key >> 20),
                 row = static_cast<std::uint32_t>(key & 0xFFFFF);
      if (block.columns.empty() || block.columns.back().col != col)
        block.columns.push_back({col, {}});
      block.columns.back().cells.push_back({row, formula, {}});
    }
    ASSERT_TRUE(blocked.write_block(block)) << c.what;
    EXPECT_EQ(state_of(blocked), state_of(single)) << c.what;
  }
}

// Literals laid past every cell of their columns are changed as runs of rows: their readers by
// cell, by a range inside a run, across a gap between runs and from another sheet take the new
// values, whether calculated at once, through the change log or by a later manual calculation.
TEST(BlockWrite, LiteralsPastTheirColumnsReachEveryReader) {
  enum class Mode { AtOnce, Logged, Manual };
  for (const Mode mode : {Mode::AtOnce, Mode::Logged, Mode::Manual}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Engine engine;
    ASSERT_TRUE(engine.set_cell_from_text({0, 0, 0}, "1"));
    ASSERT_TRUE(engine.set_cell_from_text({0, 1, 0}, "2"));
    const std::pair<const char*, const char*> readers[] = {
        {"=A5*2", "10"}, {"=SUM(A3:A4)", "7"}, {"=SUM(A2:A9)", "22"}, {"=A6", "0"},
        {"=COUNTA(B:B)", "2"}};
    for (std::uint32_t at = 0; at < std::size(readers); ++at)
      ASSERT_TRUE(engine.set_cell_from_text({0, at, 2}, readers[at].first));
    const SheetId other = *engine.add_sheet("Other");
    ASSERT_TRUE(engine.set_cell_from_text({other, 0, 0}, "=" + *engine.sheet_name(0) + "!A8+1"));
    if (mode == Mode::Manual) (void)engine.set_manual_calc(true);
    if (mode == Mode::Logged) engine.open_change_log();
    CellBlock block{{0, 2, 0, 8, 1}, false, {}, {}};
    block.columns.push_back({0, {{2, BlockCell::kLiteral, Value(3.0)},
                                 {3, BlockCell::kLiteral, Value(4.0)},
                                 {4, BlockCell::kLiteral, Value(5.0)},
                                 {7, BlockCell::kLiteral, Value(8.0)}}});
    block.columns.push_back(
        {1, {{2, BlockCell::kLiteral, Value("x")}, {3, BlockCell::kLiteral, Value("y")}}});
    const EngineResult<RecalcOutcome> written = engine.write_block(block);
    ASSERT_TRUE(written);
    RecalcOutcome outcome = *written;
    if (mode == Mode::Logged) outcome = engine.flush_changes();
    if (mode == Mode::Manual) {
      EXPECT_EQ(shown(engine.value_at({0, 0, 2})), "0");
      outcome = engine.calculate_pending();
    }
    for (std::uint32_t at = 0; at < std::size(readers); ++at)
      EXPECT_EQ(shown(engine.value_at({0, at, 2})), readers[at].second) << readers[at].first;
    EXPECT_EQ(shown(engine.value_at({other, 0, 0})), "9");
    const std::vector<CellRef> changed{{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 4, 2}, {other, 0, 0}};
    for (const CellRef& cell : changed)
      EXPECT_TRUE(std::ranges::binary_search(outcome.changed, cell)) << cell.row << "," << cell.col;
  }
}

// Columns of formula copies and literals landing past every cell of their columns go in whole,
// and the cells a write empties go a run at a time: each block gives what its cells written one
// by one give, readers across the sheet and of the same rows included, and its image undoes it.
// The blocks run in sequence over one sheet: several blocks of the store per column, a gap and
// a listed cell breaking the runs, a volatile formula and an own text among the copies.
TEST(BlockWrite, ColumnsPastTheEndAndEmptiedRunsEqualCellByCellWrites) {
  Engine blocked;
  Engine single;
  for (Engine* engine : {&blocked, &single}) {
    for (std::uint32_t row = 0; row < 3; ++row)
      ASSERT_TRUE(engine->set_cell_from_text({0, row, 0}, std::to_string(row + 1)));
    ASSERT_TRUE(engine->set_cell_from_text({0, 0, 4}, "=SUM(B:B)+COUNT(C:C)"));
    ASSERT_TRUE(engine->set_cell_from_text({0, 1, 4}, "=B1500+C1502"));
  }
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  // Rows [r0, r1] of columns A to C: A numbers, B copies of one tree (every `gap`-th row left
  // out), C a copy and a literal in turn with an own text and a volatile copy among them.
  const auto band = [&](std::uint32_t r0, std::uint32_t r1, std::uint32_t gap, bool clears) {
    CellBlock block{{0, r0, 0, r1, 2}, clears, {{0, {}}, {1, {}}, {2, {}}}, {}};
    block.formulas.push_back({pack_position(r0, 1), tree("=A1*2+$A$2"), nullptr});
    block.formulas.push_back({pack_position(0, 2), tree("=B1-A1"), nullptr});
    block.formulas.push_back({pack_position(r0 + 3, 2), tree("=B1-A1"), std::make_shared<const std::string>("=b1-a1")});
    block.formulas.push_back({pack_position(r0, 2), tree("=RAND()*0+ROW()"), nullptr});
    for (std::uint32_t row = r0; row <= r1; ++row) {
      block.columns[0].cells.push_back({row, BlockCell::kLiteral, {}});
      block.columns[0].cells.back().value = Value(double(row));
      if (gap == 0 || (row - r0) % gap != 0) block.columns[1].cells.push_back({row, 0, {}});
      const std::uint32_t pick = (row - r0) % 4;
      if (pick == 1) {
        block.columns[2].cells.push_back({row, BlockCell::kLiteral, {}});
        block.columns[2].cells.back().value = Value("t");
      } else {
        block.columns[2].cells.push_back({row, row == r0 + 3 ? 2u : pick == 2 ? 3u : 1u, {}});
      }
    }
    return block;
  };
  // The image of a band over every cell, but with one listed cell kept in each column.
  const auto emptying = [](std::uint32_t r0, std::uint32_t r1, std::uint32_t kept) {
    CellBlock block{{0, r0, 0, r1, 2}, true, {}, {}};
    for (std::uint32_t col = 0; col < 3; ++col) {
      block.columns.push_back({col, {{kept, BlockCell::kLiteral, {}}}});
      block.columns.back().cells.back().value = Value(double(col));
    }
    return block;
  };
  const CellBlock steps[] = {
      band(600, 1800, 0, false),  // past every column's end, over several blocks of the store
      band(1801, 1850, 5, true),  // right below the last, with gaps
      band(1000, 1060, 0, true),  // over what the first wrote: cell by cell
      emptying(500, 1900, 1200),  // runs broken by the cells it lists
      emptying(0, 2000, 2000),    // the rest, past a column's end too
  };
  for (std::size_t step = 0; step < std::size(steps); ++step) {
    SCOPED_TRACE(step);
    const CellBlock& block = steps[step];
    const State before = state_of(blocked);
    ASSERT_EQ(before, state_of(single));
    const CellBlock image = blocked.block_image(block.area);
    ASSERT_TRUE(blocked.write_block(block));
    write_one_by_one(single, block);
    const State after = state_of(single);
    ASSERT_EQ(state_of(blocked), after);
    // The line counts the extent is read from follow the cells.
    ASSERT_EQ(blocked.extent(0), single.extent(0));
    const CellBlock redo = blocked.block_image(block.area);
    ASSERT_TRUE(blocked.write_block(image));
    ASSERT_EQ(state_of(blocked), before) << "undone";
    ASSERT_TRUE(blocked.write_block(redo));
    ASSERT_EQ(state_of(blocked), after) << "redone";
    ASSERT_EQ(blocked.extent(0), single.extent(0)) << "redone";
  }
  // What is left is the last image's cells: 1 in B, 2 in C.
  EXPECT_EQ(shown(blocked.value_at({0, 0, 4})), "2");
}

// A block of many thousand cells past its columns' ends has them typed on the worker pool, a
// column to a task or, a long column, in bands: each block gives what its cells written one by one
// give, readers of a cell and of a range in it (across bands too) included, and its image undoes
// it.
TEST(BlockWrite, ABigBlockPastTheEndEqualsCellByCellWrites) {
  Engine blocked;
  Engine single;
  for (Engine* engine : {&blocked, &single}) {
    ASSERT_TRUE(engine->set_cell_from_text({0, 0, 0}, "5"));
    ASSERT_TRUE(engine->set_cell_from_text({0, 0, 4}, "=B3000+C2999"));
    ASSERT_TRUE(engine->set_cell_from_text({0, 1, 4}, "=SUM(A2500:A2600)"));
    ASSERT_TRUE(engine->set_cell_from_text({0, 2, 4}, "=SUM(D65530:D65540)+D140000"));
  }
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  // A numbers, B copies with gaps, C texts and copies in turn.
  CellBlock block{{0, 2000, 0, 3999, 2}, false, {{0, {}}, {1, {}}, {2, {}}}, {}};
  block.formulas.push_back({pack_position(2000, 1), tree("=A2001*2+$A$1"), nullptr});
  block.formulas.push_back({pack_position(2000, 2), tree("=B2001-1"), nullptr});
  for (std::uint32_t row = 2000; row < 4000; ++row) {
    block.columns[0].cells.push_back({row, BlockCell::kLiteral, {}});
    block.columns[0].cells.back().value = Value(double(row));
    if (row % 7 != 0) block.columns[1].cells.push_back({row, 0, {}});
    block.columns[2].cells.push_back({row, row % 2 == 0 ? BlockCell::kLiteral : 1u, {}});
    if (row % 2 == 0) block.columns[2].cells.back().value = Value("t");
  }
  // One long column D of numbers, every seventh row a copy reading A.
  CellBlock column{{0, 0, 3, 139999, 3}, false, {{3, {}}}, {}};
  column.formulas.push_back({pack_position(0, 3), tree("=A1+1"), nullptr});
  for (std::uint32_t row = 0; row < 140000; ++row) {
    column.columns[0].cells.push_back({row, row % 7 == 3 ? 0u : BlockCell::kLiteral, {}});
    if (row % 7 != 3) column.columns[0].cells.back().value = Value(double(row % 1000));
  }
  for (const CellBlock* step : {&block, &column}) {
    const State before = state_of(blocked);
    ASSERT_EQ(before, state_of(single));
    const CellBlock image = blocked.block_image(step->area);
    ASSERT_TRUE(blocked.write_block(*step));
    write_one_by_one(single, *step);
    ASSERT_EQ(state_of(blocked), state_of(single));
    EXPECT_EQ(blocked.extent(0), single.extent(0));
    const CellBlock redo = blocked.block_image(step->area);
    ASSERT_TRUE(blocked.write_block(image));
    EXPECT_EQ(state_of(blocked), before) << "undone";
    ASSERT_TRUE(blocked.write_block(redo));
  }
}

// A block of numbers and copies reading them, big enough to be linked in one pass, reaches the
// formulas from before that read its numbers: as single cells (on its sheet or another, moved
// there by a row insert, or left reading a cell whose formula was cleared) or as a range, beside
// its own copies. Each case gives what writing the cells one by one gives, and reports the reader.
TEST(BlockWrite, ABlockReachesReadersOfItsLiteralsFromBefore) {
  struct Step {
    const char* sheet;  // "" for the block's sheet
    const char* at;
    const char* input;  // "" clears the cell
  };
  struct Case {
    const char* what;
    std::vector<Step> base;
    std::uint32_t inserted_rows;  // at the top of the block's sheet, after the base
    std::vector<std::pair<const char*, const char*>> readers;  // sheet!cell or cell, value
  };
  const Case cases[] = {
      {"a cell reader", {{"", "E1", "=A2500*2"}}, 0, {{"E1", "4998"}}},
      {"a reader on another sheet",
       {{"Other", "A1", "=Sheet1!A2600+1"}},
       0,
       {{"Other!A1", "2600"}}},
      {"a reader moved down by a row insert", {{"", "E1", "=A10*3"}}, 2000, {{"E2001", "6027"}}},
      {"a reader of a cleared formula's cell",
       {{"", "A2700", "=1"}, {"", "E1", "=A2700+5"}, {"", "A2700", ""}},
       0,
       {{"E1", "2704"}}},
      {"a range reader beside a cell reader elsewhere",
       {{"", "A1", "4"}, {"", "E1", "=A1+1"}, {"", "E2", "=SUM(A2001:A2003)"}},
       0,
       {{"E2", "6003"}}},
  };
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  // A: the row's number, B: a copy reading A of its row.
  CellBlock block{{0, 2000, 0, 3999, 1}, false, {{0, {}}, {1, {}}}, {}};
  block.formulas.push_back({pack_position(2000, 1), tree("=A2001*2"), nullptr});
  for (std::uint32_t row = 2000; row < 4000; ++row) {
    block.columns[0].cells.push_back({row, BlockCell::kLiteral, {}});
    block.columns[0].cells.back().value = Value(double(row));
    block.columns[1].cells.push_back({row, 0, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine blocked;
    Engine single;
    const auto cell_at = [&](const Engine& engine, std::string_view sheet, std::string_view name) {
      const CellAddress address = *parse_cell_address(name);
      const SheetId id = sheet.empty() ? SheetId{0} : *engine.find_sheet(sheet);
      return CellRef{id, address.row, address.col};
    };
    for (Engine* engine : {&blocked, &single}) {
      ASSERT_TRUE(engine->add_sheet("Other"));
      for (const Step& step : c.base) {
        const CellRef at = cell_at(*engine, step.sheet, step.at);
        if (*step.input) {
          ASSERT_TRUE(engine->set_cell_from_text(at, step.input));
        } else {
          ASSERT_TRUE(engine->clear_cell(at));
        }
      }
      if (c.inserted_rows) {
        ASSERT_TRUE(engine->insert_rows(0, 0, c.inserted_rows));
      }
    }
    const EngineResult<RecalcOutcome> written = blocked.write_block(block);
    ASSERT_TRUE(written);
    write_one_by_one(single, block);
    EXPECT_EQ(state_of(blocked), state_of(single));
    for (const auto& [name, value] : c.readers) {
      const std::string_view text = name;
      const std::size_t bang = text.find('!');
      const CellRef at = bang == std::string_view::npos
                             ? cell_at(blocked, "", text)
                             : cell_at(blocked, text.substr(0, bang), text.substr(bang + 1));
      EXPECT_EQ(shown(blocked.value_at(at)), value) << name;
      EXPECT_EQ(shown(single.value_at(at)), value) << name;
      EXPECT_TRUE(std::ranges::binary_search(written->changed, at)) << name;
    }
    EXPECT_EQ(shown(blocked.value_at({0, 3999, 1})), "7998");
  }
}

// Columns of copies linked together, thousands at a time, around a column written cell by cell:
// A numbers, B copies reading A, C copies reading B with emptied cells among them, D copies
// reading C and B, E copies summing A and B, F copies reading D. Formulas from before read the
// block's formulas and numbers.
constexpr std::uint32_t kLinkedRows = 6000;

void link_base(Engine& engine, std::uint32_t rows) {
  ASSERT_TRUE(engine.set_cell_from_text({0, 0, 7}, "=SUM(B1:B20)"));
  ASSERT_TRUE(engine.set_cell_from_text({0, 1, 7}, "=D5+F" + std::to_string(rows)));
  ASSERT_TRUE(engine.set_cell_from_text({0, 2, 7}, "=A7*2"));
}

CellBlock linked_block(std::uint32_t rows) {
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  CellBlock block{{0, 0, 0, rows - 1, 5}, false, {}, {}};
  for (const char* text : {"=A1+1", "=B1*2", "=C1+B1", "=SUM(A1:B1)", "=D1"}) {
    const auto col = static_cast<std::uint32_t>(block.formulas.size() + 1);
    block.formulas.push_back({pack_position(0, col), tree(text), nullptr});
  }
  for (std::uint32_t col = 0; col < 6; ++col) {
    BlockColumn column{col, {}};
    for (std::uint32_t row = 0; row < rows; ++row) {
      BlockCell cell{row, col == 0 || (col == 2 && row % 3 == 0) ? BlockCell::kLiteral : col - 1, {}};
      if (col == 0) cell.value = Value(double(row % 100));
      column.cells.push_back(std::move(cell));
    }
    block.columns.push_back(std::move(column));
  }
  return block;
}

// Linked together on one thread or several, the columns give what their cells written one by
// one give, and a number they read changes them alike.
TEST(BlockWrite, ColumnsLinkedTogetherEqualCellByCellWritesOnAnyPool) {
  const CellBlock block = linked_block(kLinkedRows);
  Engine single;
  link_base(single, kLinkedRows);
  write_one_by_one(single, block);
  ASSERT_TRUE(single.set_cell({0, 4, 0}, CellContent::literal(Value(1000.0))));
  const State expected = state_of(single);
  for (std::size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    platform::WorkerPool pool(threads);
    Engine blocked;
    blocked.set_worker_pool(pool);
    link_base(blocked, kLinkedRows);
    ASSERT_TRUE(blocked.write_block(block));
    ASSERT_TRUE(blocked.set_cell({0, 4, 0}, CellContent::literal(Value(1000.0))));
    EXPECT_EQ(state_of(blocked), expected);
  }
}

// The formula cells the graph holds are those the sheet holds.
void expect_graph_holds_the_formulas(const Engine& engine, std::uint32_t rows, long k) {
  std::size_t formulas = 0;
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t col = 0; col < 8; ++col) {
      const CellRef at{0, row, col};
      const bool stored = engine.cell_entry(at).kind == CellView::Kind::Formula;
      formulas += stored;
      ASSERT_EQ(engine.graph().is_formula(at), stored)
          << "allocation " << k << " row " << row << " col " << col;
    }
  }
  ASSERT_EQ(engine.graph().formula_count(), formulas) << "allocation " << k;
}

// Where memory runs out part way through the write, its formulas are linked all or none: the
// graph holds the formulas the sheet holds, the block written again then gives what it gives at
// once, and a number they read changes them as there. A short block fails at every allocation,
// a long one (laid in bands, its copies taken, precedents found and values computed in parts) at
// a spread of them, on one thread and on the workers of a pool alone, which run those parts.
TEST(BlockWrite, ABlockThatRunsOutOfMemoryLeavesNoFormulaHalfLinked) {
  using failing_allocation::Threads;
  struct Case {
    std::uint32_t rows;
    long every_to;  // each allocation up to this one fails in turn, then a spread
    std::size_t threads;
    Threads counted;
  };
  platform::WorkerPool single(1);
  Engine once;
  once.set_worker_pool(single);
  link_base(once, kLinkedRows);
  ASSERT_TRUE(once.write_block(linked_block(kLinkedRows)));
  ASSERT_TRUE(once.set_cell({0, 4, 0}, CellContent::literal(Value(1000.0))));
  const State long_expected = state_of(once);
  for (const Case c : {Case{40, 1'000'000, 1, Threads::any}, Case{kLinkedRows, 64, 1, Threads::any},
                       Case{kLinkedRows, 64, 4, Threads::others}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.threads) + " threads");
    const CellBlock block = linked_block(c.rows);
    platform::WorkerPool pool(c.threads);
    State expected = long_expected;
    if (c.rows != kLinkedRows) {
      Engine short_once;
      short_once.set_worker_pool(pool);
      link_base(short_once, c.rows);
      ASSERT_TRUE(short_once.write_block(block));
      ASSERT_TRUE(short_once.set_cell({0, 4, 0}, CellContent::literal(Value(1000.0))));
      expected = state_of(short_once);
    }
    bool done = false;
    long failed = 0;
    for (long k = 0; !done; k = k < c.every_to ? k + 1 : k * 3 / 2) {
      Engine engine;
      engine.set_worker_pool(pool);
      link_base(engine, c.rows);
      failing_allocation::fail_after(k, c.counted);
      try {
        done = static_cast<bool>(engine.write_block(block));
      } catch (const std::bad_alloc&) {
      }
      (void)failing_allocation::disarm();
      if (done) break;
      ++failed;
      expect_graph_holds_the_formulas(engine, c.rows, k);
      ASSERT_TRUE(engine.write_block(block)) << "allocation " << k;
      ASSERT_TRUE(engine.set_cell({0, 4, 0}, CellContent::literal(Value(1000.0))));
      ASSERT_EQ(state_of(engine), expected) << "allocation " << k;
    }
    EXPECT_GT(failed, 0) << "no allocation of these threads failed";
  }
}

}  // namespace
}  // namespace norva::formula

namespace norva::formula {
namespace {

// The cells a permutation changes: those of a line that takes another line's cells, or is left
// empty, where either line holds a cell; in (row, column) order.
std::vector<CellRef> permutation_changes(const Engine& engine, std::uint32_t c0, std::uint32_t c1,
                                         std::span<const std::uint32_t> lines,
                                         std::span<const std::uint32_t> order, std::size_t kept) {
  const auto holds = [&](std::uint32_t row, std::uint32_t col) {
    return engine.cell_entry({0, row, col}).kind != CellView::Kind::Empty;
  };
  std::vector<CellRef> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (order[i] == i && i < kept) continue;
    for (std::uint32_t col = c0; col <= c1; ++col) {
      if ((i < kept && holds(lines[order[i]], col)) || holds(lines[i], col))
        out.push_back({0, lines[i], col});
    }
  }
  return out;
}

// The cells of the areas in (row, column) order, a cell of two areas twice.
std::vector<CellRef> cells_of(std::span<const SheetRect> areas) {
  std::vector<CellRef> out;
  for (const SheetRect& area : areas) {
    for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
      for (std::uint32_t col = area.c0; col <= area.c1; ++col)
        out.push_back({area.sheet, row, col});
    }
  }
  std::ranges::sort(out);
  return out;
}

// A block of literals as text, its area's rows and every cell.
std::string listing(const CellBlock& block) {
  std::string text = std::to_string(block.area.r0) + ":" + std::to_string(block.area.r1) +
                     (block.clears_rest ? " clears" : "");
  for (const BlockColumn& column : block.columns) {
    for (const BlockCell& cell : column.cells)
      text += " " + std::to_string(column.col) + "/" + std::to_string(cell.row) + "=" + shown(cell.value);
  }
  return text;
}

// A sort's permutation applied in one pass gives what writing each moved cell does, formulas
// outside the band reading the moved cells included; a band holding a formula is left to the
// cell-by-cell writes.
TEST(RowPermutation, EqualsCellByCellWritesAndRefusesFormulas) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    Generator gen(seed);
    Engine permuted;
    Engine single;
    for (Engine* engine : {&permuted, &single}) {
      Generator same(seed);
      for (std::uint32_t row = 0; row < kRows + 2; ++row) {
        for (std::uint32_t col = 0; col < kCols + 2; ++col) {
          // Literals (and gaps) inside the first columns, anything after them.
          std::string input = same.input();
          if (col < kCols && input.starts_with('=')) input = same.below(2) ? "" : "x";
          if (!input.empty()) {
            ASSERT_TRUE(engine->set_cell_from_text({0, row, col}, input));
          }
        }
      }
    }
    // Some of the rows, as a sort of the visible rows lists them, in a random order.
    std::vector<std::uint32_t> lines;
    for (std::uint32_t row = 0; row < kRows + 2; ++row) {
      if (gen.below(4) != 0) lines.push_back(row);
    }
    if (lines.empty()) lines.push_back(0);
    std::vector<std::uint32_t> order(lines.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), gen.rng);
    const std::uint32_t c0 = gen.below(kCols), c1 = c0 + gen.below(kCols - c0);

    const std::vector<CellRef> changes =
        permutation_changes(single, c0, c1, lines, order, lines.size());
    std::vector<SheetRect> areas;
    ASSERT_TRUE(permuted.permute_literal_rows(0, c0, c1, lines, order, areas));
    // The areas hold exactly the changed cells, each once.
    const std::vector<CellRef> written = cells_of(areas);
    EXPECT_EQ(written, changes);
    std::vector<std::pair<CellRef, CellContent>> writes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::uint32_t col = c0; col <= c1; ++col) {
        const CellView source = single.cell_entry({0, lines[order[i]], col});
        writes.emplace_back(CellRef{0, lines[i], col}, source.kind == CellView::Kind::Literal
                                                           ? CellContent::literal(source.literal)
                                                           : CellContent::empty());
      }
    }
    const State before = state_of(single);
    for (auto& [cell, content] : writes)
      ASSERT_TRUE(single.set_cell(cell, std::move(content)));
    const State after = state_of(single);
    ASSERT_EQ(state_of(permuted), after);
    EXPECT_EQ(permuted.extent(0), single.extent(0));
    for (const auto& [position, entry] : after.cells) {
      const auto was = before.cells.find(position);
      const CellRef cell{0, position_row(position), position_col(position)};
      if (cell.col < c0 || cell.col > c1 || (was != before.cells.end() && was->second == entry))
        continue;
      EXPECT_TRUE(std::ranges::binary_search(written, cell)) << cell.row << "," << cell.col;
    }

    // A formula in the band: nothing moves.
    ASSERT_TRUE(permuted.set_cell_from_text({0, lines.back(), c1}, "=1+1"));
    const State with_formula = state_of(permuted);
    std::vector<SheetRect> none;
    EXPECT_FALSE(permuted.permute_literal_rows(0, c0, c1, lines, order, none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(state_of(permuted), with_formula);
  }
}

// With calculation manual, the moved cells wait whole: the formulas reading them, through a
// range or a cell, take the new values when the calculation comes, and the log's areas are
// recalculated as the cells they stand for. Two full columns with the rows that stay between
// the moved ones make two rectangles across both.
TEST(RowPermutation, MovedCellsWaitForAManualCalculation) {
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "through the change log" : "recalculated at once");
    Engine engine;
    for (std::uint32_t row = 0; row < 4; ++row) {
      ASSERT_TRUE(engine.set_cell_from_text({0, row, 0}, std::to_string(row + 1)));
      ASSERT_TRUE(engine.set_cell_from_text({0, row, 1}, "t" + std::to_string(row + 1)));
    }
    ASSERT_TRUE(engine.set_cell_from_text({0, 0, 2}, "=SUM(A1:A2)"));
    ASSERT_TRUE(engine.set_cell_from_text({0, 1, 2}, "=A4*10"));
    (void)engine.set_manual_calc(true);
    const std::vector<std::uint32_t> lines{0, 1, 2, 3}, order{3, 1, 2, 0};
    std::vector<SheetRect> areas;
    if (logged) engine.open_change_log();
    ASSERT_TRUE(engine.permute_literal_rows(0, 0, 1, lines, order, areas));
    if (logged) (void)engine.flush_changes();
    EXPECT_EQ(areas, (std::vector<SheetRect>{{0, 0, 0, 0, 1}, {0, 3, 0, 3, 1}}));
    EXPECT_EQ(shown(engine.value_at({0, 0, 2})), "3");
    (void)engine.calculate_pending();
    EXPECT_EQ(shown(engine.value_at({0, 0, 2})), "6");
    EXPECT_EQ(shown(engine.value_at({0, 1, 2})), "10");
    EXPECT_EQ(shown(engine.value_at({0, 3, 1})), "t1");
  }
}

// Lines left empty by the one pass give what permuting and then clearing them as a block gives,
// over one block of a column and over several, and their image is that block's image: for any
// order, and for the close-up that keeps some lines in order, which moves cells inside their
// blocks. Lines that are not adjacent rows are refused.
TEST(RowPermutation, EmptiedLinesEqualPermutingThenClearingThem) {
  for (unsigned seed = 1; seed <= 36; ++seed) {
    SCOPED_TRACE(seed);
    Generator gen(seed);
    // Past one block of a column, and past three.
    const std::uint32_t rows = seed % 3 == 0 ? (seed % 4 == 0 ? 2000 : 1300) : kRows + 2;
    Engine emptied;
    Engine cleared;
    for (Engine* engine : {&emptied, &cleared}) {
      // Literals and gaps in the band, then formulas after it that read the band.
      Generator same(seed);
      for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t col = 0; col < kCols; ++col) {
          const std::uint32_t pick = same.below(4);
          if (pick == 0) continue;
          const std::string input =
              pick == 1 ? "t" + std::to_string(same.below(3)) : std::to_string(same.below(9));
          ASSERT_TRUE(engine->set_cell_from_text({0, row, col}, input));
        }
      }
      for (std::uint32_t row = 0; row < kRows; ++row) {
        for (std::uint32_t col = kCols; col < kCols + 2; ++col)
          ASSERT_TRUE(engine->set_cell_from_text({0, row, col}, same.formula()));
      }
    }
    const std::uint32_t first = gen.below(3), last = rows - 1 - gen.below(3);
    std::vector<std::uint32_t> lines;
    for (std::uint32_t row = first; row <= last; ++row)
      lines.push_back(row);
    std::vector<std::uint32_t> order(lines.size());
    std::size_t kept = 0;
    if (seed % 2 == 0) {
      // A close-up, as removing duplicates makes: the kept lines in their order, then the others
      // in theirs. Lines stay or leave one by one, or in runs past a block's length, so that
      // whole blocks move alike or go.
      std::vector<std::uint32_t> leaving;
      for (std::uint32_t i = 0; i < lines.size();) {
        const bool run = gen.below(30) == 0;
        const std::uint32_t length = run ? 1 + gen.below(700) : 1;
        // Some seeds keep a stretch holding a whole block after lines that leave.
        const bool steady = seed % 4 == 0 && i >= 300 && i < 1700;
        const bool leaves = !steady && gen.below(run ? 2 : 3) == 0;
        for (std::uint32_t k = 0; k < length && i < lines.size(); ++k, ++i) {
          if (leaves) {
            leaving.push_back(i);
          } else {
            order[kept++] = i;
          }
        }
      }
      std::copy(leaving.begin(), leaving.end(), order.begin() + static_cast<std::ptrdiff_t>(kept));
    } else {
      for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
      std::shuffle(order.begin(), order.end(), gen.rng);
      kept = gen.below(static_cast<std::uint32_t>(lines.size()) + 1);
    }
    const std::uint32_t c0 = gen.below(kCols), c1 = c0 + gen.below(kCols - c0);

    const State before = state_of(emptied);
    const std::vector<CellRef> changes = permutation_changes(emptied, c0, c1, lines, order, kept);
    std::vector<SheetRect> areas;
    CellBlock image;
    ASSERT_TRUE(emptied.permute_literal_rows(0, c0, c1, lines, order, areas, kept, &image));
    const std::vector<CellRef> written = cells_of(areas);
    EXPECT_EQ(written, changes);
    std::vector<SheetRect> moved;
    ASSERT_TRUE(cleared.permute_literal_rows(0, c0, c1, lines, order, moved));
    if (kept < lines.size()) {
      const SheetRect area{0, lines[kept], c0, last, c1};
      EXPECT_EQ(listing(image), listing(cleared.block_image(area)));
      ASSERT_TRUE(cleared.write_block(CellBlock{area, true, {}, {}}));
    }
    const State after = state_of(cleared);
    ASSERT_EQ(state_of(emptied), after);
    EXPECT_EQ(emptied.extent(0), cleared.extent(0));
    // Every cell of the band that changed is listed.
    for (const State* side : {&before, &after}) {
      for (const auto& [position, entry] : side->cells) {
        const CellRef cell{0, position_row(position), position_col(position)};
        const auto was = before.cells.find(position), is = after.cells.find(position);
        const bool same = was != before.cells.end() && is != after.cells.end() &&
                          was->second == is->second;
        if (cell.col >= c0 && cell.col <= c1 && !same) {
          EXPECT_TRUE(std::ranges::binary_search(written, cell)) << cell.row << "," << cell.col;
        }
      }
    }
    // A formula among the lines: nothing moves.
    if (seed % 2 == 0 && kept < lines.size()) {
      Engine with_formula;
      ASSERT_TRUE(with_formula.set_cell_from_text({0, lines.front(), c0}, "1"));
      ASSERT_TRUE(with_formula.set_cell_from_text({0, lines.back(), c1}, "=1+1"));
      const State held = state_of(with_formula);
      std::vector<SheetRect> none;
      CellBlock unused;
      EXPECT_FALSE(with_formula.permute_literal_rows(0, c0, c1, lines, order, none, kept, &unused));
      EXPECT_TRUE(none.empty());
      EXPECT_EQ(state_of(with_formula), held);
    }
    // Emptying lines that skip a row would image that row too: refused.
    if (lines.size() > 2) {
      lines.erase(lines.begin() + 1);
      order.assign(lines.size(), 0);
      for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
      std::vector<SheetRect> none;
      CellBlock unused;
      EXPECT_FALSE(emptied.permute_literal_rows(0, c0, c1, lines, order, none, 0, &unused));
      EXPECT_TRUE(none.empty());
      EXPECT_EQ(state_of(emptied), after);
    }
  }
}

// A close-up over more lines than one slice of the parallel walk: the store, the extent, the
// image and the listed cells are those of permuting and then clearing, whatever the slices.
TEST(RowPermutation, CloseUpOverManySlicesEqualsPermutingThenClearing) {
  constexpr std::uint32_t kLines = 140'000;
  Engine closed;
  Engine cleared;
  for (Engine* engine : {&closed, &cleared}) {
    for (std::uint32_t row = 0; row < kLines; ++row) {
      if (row % 7 != 0) {
        ASSERT_TRUE(engine->set_cell({0, row, 0}, CellContent::literal(Value(static_cast<double>(row % 1000)))));
      }
      ASSERT_TRUE(engine->set_cell({0, row, 1}, CellContent::literal(Value("t" + std::to_string(row % 13)))));
    }
  }
  std::vector<std::uint32_t> lines(kLines), order;
  std::vector<std::uint32_t> leaving;
  for (std::uint32_t row = 0; row < kLines; ++row) {
    lines[row] = row;
    // Runs that stay and runs that go, some crossing the slices' edges.
    ((row / 997) % 3 == 0 || row % 5 == 0 ? leaving : order).push_back(row);
  }
  const std::size_t kept = order.size();
  order.insert(order.end(), leaving.begin(), leaving.end());
  const SheetRect band{0, 0, 0, kLines - 1, 1}, emptied{0, static_cast<std::uint32_t>(kept), 0, kLines - 1, 1};

  std::vector<SheetRect> written;
  CellBlock image;
  ASSERT_TRUE(closed.permute_literal_rows(0, 0, 1, lines, order, written, kept, &image));
  std::vector<SheetRect> moved;
  ASSERT_TRUE(cleared.permute_literal_rows(0, 0, 1, lines, order, moved));
  EXPECT_EQ(listing(image), listing(cleared.block_image(emptied)));
  ASSERT_TRUE(cleared.write_block(CellBlock{emptied, true, {}, {}}));
  EXPECT_EQ(listing(closed.block_image(band)), listing(cleared.block_image(band)));
  EXPECT_EQ(closed.extent(0), cleared.extent(0));
  // Listed: a kept line's cell where another line's cells come to it, an emptied line's where it
  // held one; each once.
  const auto holds = [](std::uint32_t row, std::uint32_t col) { return col == 1 || row % 7 != 0; };
  std::vector<CellRef> expected;
  for (std::uint32_t i = 0; i < kLines; ++i) {
    for (std::uint32_t col = 0; col <= 1; ++col) {
      const bool changes = i < kept ? order[i] != i && (holds(i, col) || holds(order[i], col))
                                    : holds(i, col);
      if (changes) expected.push_back({0, i, col});
    }
  }
  EXPECT_EQ(cells_of(written), expected);
}

}  // namespace
}  // namespace norva::formula

namespace norva::formula {
namespace {

// A literal of a run: numbers, texts that repeat (so that runs share their bytes), truth values,
// errors, empties and numbers that are not finite.
Value random_literal(Generator& gen) {
  switch (gen.below(7)) {
    case 0:
    case 1:
      return Value(static_cast<double>(gen.below(9)) / 2);
    case 2:
    case 3:
      return Value("b" + std::to_string(gen.below(3)));
    case 4:
      return gen.below(2) ? Value::boolean(true) : Value(ErrorKind::NA);
    case 5:
      return Value();
    default:
      return Value(gen.below(2) ? HUGE_VAL : -HUGE_VAL);
  }
}

struct RandomRuns {
  std::uint32_t first_row = 0;
  std::vector<LiteralColumn> runs;
  CellBlock block;  // the same cells as a block write
};

// Runs over the busy corner, or long ones below it that start where a column's cells end or
// further down, so that they fill its last block and make blocks of their own.
RandomRuns random_runs(Generator& gen, std::uint32_t below_row) {
  RandomRuns out;
  const bool below = gen.below(2) == 0;
  out.first_row = below ? below_row + gen.below(3) : gen.below(kRows);
  const std::uint32_t span = below ? 300 + gen.below(700) : 1 + gen.below(kRows);
  out.block.area = {0, kLastRow, kLastCol, 0, 0};
  for (std::uint32_t col = 0; col < kCols + 2; ++col) {
    if (gen.below(3) == 0) continue;
    LiteralColumn column{col, {}};
    BlockColumn cells{col, {}};
    for (std::uint32_t row = 0; row < span; ++row) {
      if (gen.below(4) == 0) continue;
      const Value value = random_literal(gen);
      if (value.is_number() && gen.below(2))
        column.run.add_number(row, value.number());
      else if (value.is_text() && gen.below(2))
        column.run.add_text(row, value.as_text());
      else
        column.run.add_value(row, value);
      cells.cells.push_back({out.first_row + row, BlockCell::kLiteral, value});
    }
    if (cells.cells.empty()) continue;
    out.block.area.r0 = std::min(out.block.area.r0, cells.cells.front().row);
    out.block.area.r1 = std::max(out.block.area.r1, cells.cells.back().row);
    out.block.area.c0 = std::min(out.block.area.c0, col);
    out.block.area.c1 = std::max(out.block.area.c1, col);
    out.runs.push_back(std::move(column));
    out.block.columns.push_back(std::move(cells));
  }
  return out;
}

// Literal runs leave the engine as the block write of their cells does, whether a column takes
// them as they are (below its cells) or cell by cell (among its cells, or on a sheet with a
// spill), with the same changed cells answered or logged; line edits and single writes after them
// find every cell where it belongs.
TEST(LiteralRuns, EqualTheBlockWriteOfTheirCells) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Engine runs;
    Engine blocked;
    for (Engine* engine : {&runs, &blocked}) {
      fill_base(*engine, seed);
      if (seed % 3 == 0) {
        ASSERT_TRUE(engine->set_cell_from_text({0, kRows + 3, 1}, "=SEQUENCE(3,2)"));
      }
    }
    Generator gen(seed * 104729);
    std::uint32_t below_row = kRows + 8;
    for (int step = 0; step < 6; ++step) {
      SCOPED_TRACE(step);
      RandomRuns random = random_runs(gen, below_row);
      if (random.block.columns.empty()) continue;
      below_row = std::max(below_row, random.block.area.r1 + 1);
      const bool logged = gen.below(2) == 0;
      if (logged) {
        runs.open_change_log();
        blocked.open_change_log();
      }
      auto by_runs = runs.write_literal_runs(0, random.first_row, random.runs);
      auto by_block = blocked.write_block(random.block);
      ASSERT_TRUE(by_runs);
      ASSERT_TRUE(by_block);
      EXPECT_EQ(changed_cells(*by_runs), changed_cells(*by_block));
      if (logged) {
        EXPECT_EQ(changed_cells(runs.flush_changes()), changed_cells(blocked.flush_changes()));
      }
      ASSERT_EQ(state_of(runs), state_of(blocked));
      EXPECT_EQ(runs.extent(0), blocked.extent(0));

      // One cell of a shared text changed, one cleared, and a row put in above a run.
      const BlockColumn& column = random.block.columns[gen.below(static_cast<std::uint32_t>(random.block.columns.size()))];
      const std::uint32_t row = column.cells[gen.below(static_cast<std::uint32_t>(column.cells.size()))].row;
      const std::uint32_t at = random.block.area.r0 + gen.below(random.block.area.r1 - random.block.area.r0 + 1);
      const std::uint32_t inserted = 1 + gen.below(2);
      for (Engine* engine : {&runs, &blocked}) {
        ASSERT_TRUE(engine->set_cell({0, row, column.col}, CellContent::literal(Value("changed"))));
        ASSERT_TRUE(engine->clear_cell({0, column.cells.back().row, column.col}));
        ASSERT_TRUE(engine->insert_rows(0, at, inserted));
      }
      below_row += inserted;
      ASSERT_EQ(state_of(runs), state_of(blocked));
      below_row += 2;
    }
  }
}

TEST(LiteralRuns, RefusedRunsChangeNothing) {
  struct Case {
    const char* what;
    SheetId sheet;
    std::uint32_t first_row;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> columns;
    EngineError::Kind error;
  };
  const Case cases[] = {
      {"columns not ascending", 0, 0, {{2, {0}}, {1, {0}}}, EngineError::Kind::CellOutOfRange},
      {"a column twice", 0, 0, {{1, {0}}, {1, {1}}}, EngineError::Kind::CellOutOfRange},
      {"rows not ascending", 0, 0, {{1, {3, 3}}}, EngineError::Kind::CellOutOfRange},
      {"a row past the grid", 0, kLastRow - 2, {{1, {0, 3}}}, EngineError::Kind::CellOutOfRange},
      {"a column past the grid", 0, 0, {{1, {0}}, {kLastCol + 1, {0}}}, EngineError::Kind::CellOutOfRange},
      {"unknown sheet", 4, 0, {{1, {0}}}, EngineError::Kind::UnknownSheet},
  };
  Engine engine;
  ASSERT_TRUE(engine.set_cell_from_text({0, 0, 0}, "=SUM(B:B)"));
  const State before = state_of(engine);
  for (const Case& c : cases) {
    std::vector<LiteralColumn> columns;
    for (const auto& [col, rows] : c.columns) {
      LiteralColumn column{col, {}};
      for (const std::uint32_t row : rows) column.run.add_number(row, 1);
      columns.push_back(std::move(column));
    }
    auto written = engine.write_literal_runs(c.sheet, c.first_row, columns);
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error().kind, c.error) << c.what;
    EXPECT_EQ(state_of(engine), before) << c.what;
  }
}

// A load log leaves the runs' cells out, and closing it recalculates every formula: those
// reading the loaded cells see them, whichever way the log is closed.
TEST(LiteralRuns, ALoadLogEndsInAFullRecalculation) {
  for (const bool all : {true, false}) {
    Engine engine;
    ASSERT_TRUE(engine.set_cell_from_text({0, 0, 0}, "=SUM(B:B)"));
    engine.open_load_log();
    std::vector<LiteralColumn> columns(1);
    columns[0].col = 1;
    for (std::uint32_t row = 0; row < 2000; ++row) columns[0].run.add_number(row, row);
    ASSERT_TRUE(engine.write_literal_runs(0, 0, columns));
    EXPECT_EQ(shown(engine.value_at({0, 0, 0})), "0");  // not recalculated yet
    const RecalcOutcome outcome = all ? engine.flush_changes_recalculating_all() : engine.flush_changes();
    EXPECT_EQ(outcome.changed, (std::vector<CellRef>{CellRef{0, 0, 0}}));
    EXPECT_EQ(shown(engine.value_at({0, 0, 0})), "1999000");
    EXPECT_FALSE(engine.change_log_open());
  }
}

}  // namespace
}  // namespace norva::formula
