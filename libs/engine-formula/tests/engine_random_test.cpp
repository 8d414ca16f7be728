// Random workbooks and random edits recalculated incrementally must hold exactly the values the
// same workbook gets when it is built afresh and recalculated from scratch.
// NORVA_RANDOM_ITERATIONS sets the number of edits per seed (default 100), NORVA_RANDOM_SEEDS
// the number of seeds (default 4), NORVA_RANDOM_SEED one seed alone, to follow a failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "engine_test_support.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/transform.hpp"

namespace norva::formula {
namespace {

using testing::shown;

constexpr std::uint32_t kRows = 8;
constexpr std::uint32_t kCols = 5;

struct Generator {
  std::mt19937 rng;
  explicit Generator(unsigned seed) : rng(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
  std::string cell() { return column_letters(below(kCols)) + std::to_string(below(kRows) + 1); }
  std::string area() {
    std::uint32_t c0 = below(kCols), r0 = below(kRows);
    return column_letters(c0) + std::to_string(r0 + 1) + ":" +
           column_letters(c0 + below(kCols - c0)) + std::to_string(r0 + 1 + below(kRows - r0));
  }
  std::string sheet(const Engine& engine) {
    std::vector<SheetId> order = engine.sheet_order();
    std::string name = *engine.sheet_name(order[below(static_cast<std::uint32_t>(order.size()))]);
    return "'" + name + "'";
  }
  std::string input(const Engine& engine) {
    switch (below(22)) {
      case 0:
        return std::to_string(below(20));
      case 1:
        return "text";
      case 2:
        return "=" + cell() + "+" + cell();
      case 3:
        return "=SUM(" + area() + ")";
      case 4:
        return "=" + sheet(engine) + "!" + cell() + "*2";
      case 5:
        return "=IF(" + cell() + ">5," + cell() + "," + cell() + ")";
      case 6:
        return "=LET(x," + cell() + ",x*x+1)";
      case 7:
        return "=Twice+" + cell();
      case 8:
        return "=SUM(" + column_letters(below(kCols)) + ":" + column_letters(below(kCols)) + ")";
      case 9: {
        std::vector<SheetId> order = engine.sheet_order();
        std::string first = *engine.sheet_name(order.front());
        std::string last = *engine.sheet_name(order.back());
        return "=SUM('" + first + ":" + last + "'!" + cell() + ")";
      }
      case 10:
        return "=Near*3";
      case 11:
        return "=" + cell();
      case 12:
        return "=LAMBDA(v,v+" + cell() + ")(" + cell() + ")";
      // Values that follow positions, shapes and order, which moving cells may change.
      case 13:
        return "=ROW(" + cell() + ")+COLUMN()";
      case 14:
        return "=MATCH(1," + column_letters(below(kCols)) + ":" + column_letters(below(kCols)) +
               ",0)";
      case 15:
        return "=COUNTBLANK(" + area() + ")+ROWS(" + area() + ")";
      case 16:
        return "=SUM(" + cell() + ":" + cell() + ")";
      // Intersections, which a deletion turns into #REF! on one side.
      case 17:
        return "=SUM(" + area() + " " + area() + ")";
      // Unions, which a deletion turns into #REF! in one place.
      case 18:
        return "=SUM((" + area() + "," + area() + "))";
      // A function the engine does not know reads as #NAME? wherever its cell moves.
      case 19:
        return "=FORMULATEXT(" + cell() + ")";
      // Spills, which compete for cells and may cover what they read.
      case 20:
        return "=" + area();
      default:
        return "";
    }
  }
};

struct Snapshot {
  std::map<std::string, std::map<std::uint64_t, std::string>> values;  // sheet name -> cells
};

Snapshot snapshot(const Engine& engine) {
  Snapshot out;
  for (SheetId id : engine.sheet_order()) {
    auto& cells = out.values[*engine.sheet_name(id)];
    std::optional<Extent> extent = engine.extent(id);
    if (!extent) continue;
    for (std::uint32_t row = 0; row <= extent->last_row; ++row) {
      for (std::uint32_t col = 0; col <= extent->last_col; ++col) {
        Value value = engine.value_at(CellRef{id, row, col});
        if (!value.is_empty()) cells[pack_position(row, col)] = shown(value);
      }
    }
  }
  return out;
}

// The cells' inputs, sheet by sheet, to reproduce a failure by hand.
std::string inputs(const Engine& engine) {
  std::string out;
  for (SheetId id : engine.sheet_order()) {
    out += *engine.sheet_name(id) + ":";
    std::optional<Extent> extent = engine.extent(id);
    for (std::uint32_t row = 0; extent && row <= extent->last_row; ++row) {
      for (std::uint32_t col = 0; col <= extent->last_col; ++col) {
        CellView view = engine.cell_entry(CellRef{id, row, col});
        std::string at = " " + column_letters(col) + std::to_string(row + 1) + " ";
        if (view.kind == CellView::Kind::Literal) out += at + shown(view.literal);
        if (view.kind == CellView::Kind::Formula) out += at + *view.text;
      }
    }
    out += "\n";
  }
  return out;
}

// The same contents in a fresh engine, loaded through the change log and recalculated whole.
std::unique_ptr<Engine> rebuild(const Engine& engine) {
  auto fresh = std::make_unique<Engine>();
  std::vector<SheetId> order = engine.sheet_order();
  std::map<SheetId, SheetId> ids;
  (void)fresh->rename_sheet(0, "scratch-placeholder");
  for (SheetId id : order)
    ids[id] = *fresh->add_sheet(*engine.sheet_name(id));
  (void)fresh->delete_sheet(0);
  std::vector<NameDefinition> names;
  for (const NameEntry& entry : engine.defined_names()) {
    std::optional<SheetId> scope;
    if (entry.scope) scope = ids.at(*entry.scope);
    names.push_back(NameDefinition{entry.name, scope, entry.text});
  }
  EXPECT_TRUE(fresh->set_defined_names(names));
  fresh->open_change_log();
  for (SheetId id : order) {
    std::optional<Extent> extent = engine.extent(id);
    if (!extent) continue;
    for (std::uint32_t row = 0; row <= extent->last_row; ++row) {
      for (std::uint32_t col = 0; col <= extent->last_col; ++col) {
        CellView view = engine.cell_entry(CellRef{id, row, col});
        CellRef target{ids.at(id), row, col};
        if (view.kind == CellView::Kind::Literal) {
          EXPECT_TRUE(fresh->set_cell(target, CellContent::literal(view.literal)));
        } else if (view.kind == CellView::Kind::Formula) {
          EXPECT_TRUE(fresh->set_cell_from_text(target, *view.text)) << *view.text;
        }
      }
    }
  }
  fresh->flush_changes();
  fresh->recalculate_all();
  return fresh;
}

// The formula of the cell above or to the left as a fill writes it into the cell, if any.
std::optional<std::string> filled_copy(const Engine& engine, const CellRef& cell, bool from_left) {
  if (from_left ? cell.col == 0 : cell.row == 0) return std::nullopt;
  CellRef source = cell;
  (from_left ? source.col : source.row) -= 1;
  CellView view = engine.cell_entry(source);
  if (view.kind != CellView::Kind::Formula) return std::nullopt;
  Expr moved = offset_formula(*view.expr, from_left ? 0 : 1, from_left ? 1 : 0);
  return "=" + formula_to_text(moved);
}

// Every edit goes to both engines; the second takes each formula typed with a trailing space,
// so it keeps the typed text and no two of its cells share a tree.
struct Twins {
  Engine engine;
  Engine apart;
  template <typename Edit>
  bool both(Edit&& apply) {
    const bool first = apply(engine, false);
    const bool second = apply(apart, true);
    return first && second;
  }
};

// Answers false, with a failure added, when the engine refuses an edit it should take.
bool edit(Twins& twins, Generator& gen, std::string& log) {
  Engine& engine = twins.engine;
  auto taken = [&](bool ok) {
    if (!ok) ADD_FAILURE() << log;
    return ok;
  };
  std::vector<SheetId> order = engine.sheet_order();
  SheetId sheet = order[gen.below(static_cast<std::uint32_t>(order.size()))];
  std::uint32_t choice = gen.below(40);
  if (choice < 28) {
    CellRef cell{sheet, gen.below(kRows), gen.below(kCols)};
    // A quarter of the entries copy a neighbour's formula, so that copies share trees.
    std::optional<std::string> copy;
    if (gen.below(4) == 0) copy = filled_copy(engine, cell, gen.below(2) == 0);
    std::string input = copy ? *copy : gen.input(engine);
    log += "set " + std::to_string(cell.sheet) + ":" + std::to_string(cell.row) + "," +
           std::to_string(cell.col) + " " + input + "\n";
    return taken(twins.both([&](Engine& e, bool apart) {
      const bool formula = input.starts_with("=");
      return e.set_cell_from_text(cell, apart && formula ? input + " " : input).has_value();
    }));
  } else if (choice < 32) {
    auto kind = static_cast<EditKind>(gen.below(4));
    std::uint32_t at = gen.below(kRows), count = 1 + gen.below(2);
    log += "edit " + std::to_string(static_cast<int>(kind)) + " at " + std::to_string(at) + "\n";
    return taken(twins.both([&](Engine& e, bool) {
      return e.structural_edit(sheet, StructuralEdit{0, 0, 0, kind, at, count}).has_value();
    }));
  } else if (choice < 34) {
    auto kind = static_cast<EditKind>(gen.below(4));
    std::uint32_t band = gen.below(kCols);
    std::uint32_t at = gen.below(kRows), last = band + gen.below(2);
    log += "band edit\n";
    return taken(twins.both([&](Engine& e, bool) {
      return e.shift_cells(sheet, kind, at, 1, band, last).has_value();
    }));
  } else if (choice < 36) {
    log += "add sheet\n";
    std::string name = "Sheet" + std::to_string(gen.below(6) + 1);
    twins.both([&](Engine& e, bool) { return e.add_sheet(name).has_value(); });
  } else if (choice < 37 && order.size() > 1) {
    log += "delete sheet " + std::to_string(sheet) + "\n";
    return taken(twins.both([&](Engine& e, bool) { return e.delete_sheet(sheet).has_value(); }));
  } else if (choice < 38) {
    log += "rename sheet\n";
    std::string name = "Sheet" + std::to_string(gen.below(6) + 1);
    twins.both([&](Engine& e, bool) { return e.rename_sheet(sheet, name).has_value(); });
  } else if (choice < 39) {
    log += "move sheet\n";
    std::uint32_t to = gen.below(static_cast<std::uint32_t>(order.size()));
    twins.both([&](Engine& e, bool) { return e.move_sheet(sheet, to).has_value(); });
  } else {
    log += "name\n";
    std::string definition = "=Sheet1!$A$" + std::to_string(gen.below(kRows) + 1) + "*2";
    twins.both([&](Engine& e, bool) {
      return e.update_defined_name("Twice", std::nullopt, "Twice", std::nullopt, definition)
          .has_value();
    });
  }
  return true;
}

// The formula texts of every sheet, a typed trailing space dropped.
std::map<std::string, std::string> formula_texts(const Engine& engine) {
  std::map<std::string, std::string> out;
  for (SheetId id : engine.sheet_order()) {
    std::optional<Extent> extent = engine.extent(id);
    for (std::uint32_t row = 0; extent && row <= extent->last_row; ++row) {
      for (std::uint32_t col = 0; col <= extent->last_col; ++col) {
        CellView view = engine.cell_entry(CellRef{id, row, col});
        if (view.kind != CellView::Kind::Formula) continue;
        std::string text = *view.text;
        if (text.ends_with(" ")) text.pop_back();
        out[*engine.sheet_name(id) + "!" + column_letters(col) + std::to_string(row + 1)] = text;
      }
    }
  }
  return out;
}

// Spills that compete for cells or close cycles among each other end the same whichever is
// entered first, and as a fresh build of the same cells has them.
TEST(EngineSpills, EntryOrderDoesNotDecide) {
  using Inputs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Inputs inputs;  // entered in this order and reversed
    Inputs later;   // then these, in order
    Inputs expected;
  };
  const Case cases[] = {
      {"the earlier anchor in row order takes the cells both want",
       {{"D8", "=C2:E4"}, {"E7", "=E3:E6"}},
       {},
       {{"E7", "0"}, {"E10", "0"}, {"D8", "#SPILL!"}, {"D9", ""}}},
      {"rows come before columns",
       {{"B2", "=A5:B6"}, {"C1", "=A7:A9"}},
       {},
       {{"C1", "0"}, {"C3", "0"}, {"B2", "#SPILL!"}, {"B3", ""}}},
      {"the later anchor spills when the earlier one goes",
       {{"D9", "=C2:E3"}, {"E7", "=E3:E6"}},
       {{"E7", ""}},
       {{"D9", "0"}, {"F10", "0"}, {"E8", ""}}},
      {"and when it shrinks",
       {{"D9", "=C2:E3"}, {"E7", "=E3:E6"}},
       {{"E7", "=E3:E4"}},
       {{"D9", "0"}, {"E10", "0"}, {"E8", "0"}}},
      {"two spills reading each other's cells",
       {{"E5", "=E1:E2"}, {"E2", "=E6:E7"}},
       {},
       {{"E2", "0"}, {"E5", "0"}}},
      {"a cycle closed through a spill by the former anchor of another spill",
       {{"A4", "=D8:E8"}, {"E8", "=E3:E6"}},
       {{"E8", "=LET(x,B4,x*x+1)"}},
       {{"A4", "0"}, {"B4", ""}, {"E8", "1"}}},
      {"a spill reading the anchor of one that reads its own cells",
       {{"D5", "=A3:C5"}, {"B4", "=E7:E8"}},
       {},
       {{"B4", "0"}, {"D5", "0"}}},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      Inputs inputs = c.inputs;
      if (reversed) std::reverse(inputs.begin(), inputs.end());
      inputs.insert(inputs.end(), c.later.begin(), c.later.end());
      testing::Book book;
      for (const auto& [cell, input] : inputs)
        book.set(cell, input);
      const std::string what = std::string(c.what) + (reversed ? ", reversed" : "");
      for (const auto& [cell, value] : c.expected)
        EXPECT_EQ(book.get(cell), value) << what << " at " << cell;
      EXPECT_EQ(snapshot(book.engine).values, snapshot(*rebuild(book.engine)).values) << what;
    }
  }
}

// One seed's run; a failure ends this seed only, so that every failing seed is listed.
void run_seed(unsigned seed, int iterations) {
  Generator gen(seed);
  Twins twins;
  Engine& engine = twins.engine;
  for (Engine* e : {&twins.engine, &twins.apart}) {
    (void)e->add_sheet("Sheet2");
    ASSERT_TRUE(e->add_defined_name(0, "Twice", std::nullopt, "=Sheet1!$A$1*2"));
    ASSERT_TRUE(e->add_defined_name(1, "Near", std::nullopt, "=B1"));
  }
  std::string log;
  for (int step = 0; step < iterations; ++step) {
    if (!edit(twins, gen, log)) return;
    std::unique_ptr<Engine> fresh = rebuild(engine);
    Snapshot incremental = snapshot(engine);
    Snapshot scratch = snapshot(*fresh);
    ASSERT_EQ(incremental.values, scratch.values) << "seed " << seed << "\n"
                                                  << log << inputs(engine);
    // Copies sharing a tree read and print as each cell's own formula would.
    ASSERT_EQ(formula_texts(engine), formula_texts(twins.apart)) << "seed " << seed << "\n" << log;
    ASSERT_EQ(incremental.values, snapshot(twins.apart).values) << "seed " << seed << "\n" << log;
  }
}

TEST(EngineRandom, IncrementalEqualsFromScratch) {
  int iterations = 100;
  unsigned seeds = 4;
  if (const char* env = std::getenv("NORVA_RANDOM_ITERATIONS")) iterations = std::atoi(env);
  if (const char* env = std::getenv("NORVA_RANDOM_SEEDS")) seeds = std::atoi(env);
  unsigned first = 1;
  if (const char* env = std::getenv("NORVA_RANDOM_SEED")) first = seeds = std::atoi(env);
  for (unsigned seed = first; seed <= seeds; ++seed)
    run_seed(seed, iterations);
}

}  // namespace
}  // namespace norva::formula
