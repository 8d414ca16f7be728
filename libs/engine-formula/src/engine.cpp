/*
 * Holds the workbook's cells, sheets and spill index and keeps them in step with the dependency
 * graph. An edit is checked, normalised and put into its sheet's slot, and gathers a list of
 * changed cells on the way; that list is recalculated at once or, with the change log open, left
 * there for later. Formulas copied along a row or column share one tree with the origin it was
 * written for, and are moved to their own cell when compared, printed or viewed. Reads go from a
 * cell's slot to the spill index, as spilled pieces have no slot.
 */
#include "norva/engine_formula/engine.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "copy_eval.hpp"
#include "engine_state.hpp"
#include "key_sort.hpp"
#include "white_space.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/entry.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

using platform::eq_ignore_case;

// Uses just the fields that belong to the kind, so an error need not fill in the others. A kind
// the switch does not list gives an empty text.
std::string EngineError::message() const {
  switch (kind) {
    case Kind::InvalidFormula:
      return fmt::format("invalid formula: {} at position {}", parse_message, parse_position);
    case Kind::SheetNameExists:
      return fmt::format("a sheet named `{}` already exists", name);
    case Kind::UnknownSheet:
      return fmt::format("unknown sheet SheetId({})", sheet);
    case Kind::CellOutOfRange:
      return "cell coordinate out of range";
    case Kind::LastSheet:
      return "a workbook needs at least one sheet";
    case Kind::SheetPositionOutOfRange:
      return fmt::format("sheet position {} out of range", position);
    case Kind::InvalidName:
      return fmt::format("`{}` is not a valid name", name);
    case Kind::NameExists:
      return fmt::format("a name `{}` already exists in this scope", name);
    case Kind::UnknownName:
      return fmt::format("unknown name `{}`", name);
    case Kind::EmptySheetName:
      return "a sheet name cannot be empty";
  }
  return {};
}

namespace {

// A formula some rewrite could print past the printed-form limit would not read back. An input
// byte prints to at most 1,020 (a one-letter name renamed to 255 characters), so texts up to this
// length skip the count.
constexpr std::size_t kAlwaysPrintableLength = 512;

EngineError error_of(EngineError::Kind kind) {
  return EngineError{.kind = kind};
}
EngineError unknown_sheet(SheetId sheet) {
  return EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet};
}
EngineError named_error(EngineError::Kind kind, std::string_view name) {
  return EngineError{.kind = kind, .name = std::string(name)};
}

}  // namespace

// Works in place by the cheapest way that fits: nothing for a list in order, merges for up to
// eight ascending runs, a sort of packed keys beyond that, and a plain comparison sort when a
// coordinate does not fit a packed key.
void sort_unique(std::vector<CellRef>& cells) {
  // A recalculation down a column lists its changed cells ascending already, a spill its pieces
  // in row order with its anchor after them, and a block write its cells column by column: a
  // few ascending runs are merged, not sorted. The comparison is spelled out: the defaulted
  // three-way one is not inlined here, and this scan runs over every cell a recalculation changed.
  const auto out_of_order = [](const CellRef& a, const CellRef& b) {
    if (a.sheet != b.sheet) return a.sheet > b.sheet;
    // Equal neighbours count as out of order, so a repeated cell ends its run. A single run is
    // therefore strictly ascending and holds no repeats, which is what lets the early return below
    // skip the duplicate pass.
    return a.row != b.row ? a.row > b.row : a.col >= b.col;
  };
  constexpr std::size_t kMergedRuns = 8;
  // Holds the run boundaries: runs[0] is 0 and runs[i] is the end of run i. Columns 1, 3, 5, 2, 4
  // of one row give 0, 3, 5 with a run count of 2.
  std::array<std::size_t, kMergedRuns + 1> runs{0};
  std::size_t run_count = 0;
  for (auto at = cells.begin(); at != cells.end() && run_count < kMergedRuns;) {
    at = std::adjacent_find(at, cells.end(), out_of_order);
    if (at != cells.end()) ++at;
    runs[++run_count] = static_cast<std::size_t>(at - cells.begin());
    if (at == cells.end()) break;
  }
  // An empty list leaves the loop with no runs at all, and runs[1] would then say nothing about
  // it, so emptiness is asked for separately.
  if (run_count <= 1 && (cells.empty() || runs[1] == cells.size())) return;
  // Fails when eight runs were found and cells remain after them; the list is then too mixed for
  // merging and goes on to the key sort.
  if (runs[run_count] == cells.size()) {
    // Merges neighbouring runs in rounds of doubling width. With five runs, width 1 joins 0 with 1
    // and 2 with 3, width 2 joins those pairs, and width 4 adds the fifth; the min keeps the right
    // end at the last boundary.
    for (std::size_t width = 1; width < run_count; width *= 2) {
      for (std::size_t left = 0; left + width < run_count; left += 2 * width) {
        const auto begin = cells.begin();
        std::inplace_merge(begin + static_cast<std::ptrdiff_t>(runs[left]),
                           begin + static_cast<std::ptrdiff_t>(runs[left + width]),
                           begin + static_cast<std::ptrdiff_t>(runs[std::min(left + 2 * width, run_count)]));
      }
    }
    // Repeats from different runs stand side by side only after the last merge, so they are
    // dropped here and not earlier.
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return;
  }
  // Packed keys order as cells do while every coordinate lies on the grid.
  const bool on_grid = std::ranges::all_of(cells, [](const CellRef& cell) {
    return cell.row <= kLastRow && cell.col <= kLastCol && cell.sheet < (SheetId{1} << 30);
  });
  // Past these limits a packed key might not keep the cell's order or its coordinates, so such
  // cells are compared as they are.
  if (!on_grid) {
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return;
  }
  std::vector<std::uint64_t> keys;
  keys.reserve(cells.size());
  for (const CellRef& cell : cells)
    keys.push_back(pack_cell(cell));
  // This path makes no duplicate pass of its own: it relies on the key sort to leave each key
  // once. The resize after it then cuts the list to the keys that remain.
  sort_unique_keys(keys);
  cells.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    cells[i] = unpack_cell(keys[i]);
}

// Both lists must be sorted and free of repeats already, as the union walks them side by side; a
// cell in both is then kept once. The result is built apart, so running out of memory leaves the
// outcome as it was.
void merge_changed(RecalcOutcome& outcome, const std::vector<CellRef>& cells) {
  std::vector<CellRef> merged;
  merged.reserve(outcome.changed.size() + cells.size());
  std::ranges::set_union(outcome.changed, cells, std::back_inserter(merged));
  outcome.changed = std::move(merged);
}

// The keys are sorted while packed, as plain integers, and unpacked afterwards, which gives the
// cells by sheet, row and column.
std::vector<CellRef> sorted_cells(const FlatSet& keys) {
  std::vector<std::uint64_t> packed = keys.keys();
  sort_keys(packed);
  std::vector<CellRef> out;
  out.reserve(packed.size());
  for (std::uint64_t key : packed)
    out.push_back(unpack_cell(key));
  return out;
}

// Gives the slot at the position, made when there is none. A new slot is counted once in its row
// and once in its column, and erase_slot takes back exactly these two counts, so a slot must not
// be taken out of the columns by any other way that forgets them.
CellSlot& EngineSheet::slot_at(std::uint64_t position) {
  auto [slot, inserted] = cells.try_emplace(position);
  if (inserted) {
    // A count that cannot be made takes the new slot out again: a slot left uncounted would be
    // uncounted once more when it is erased.
    const std::uint32_t row = position_row(position);
    try {
      rows.add(row);
      // A fault in the column count gives back the row count here and then reaches the outer
      // handler, which removes the slot. A fault in the row count itself goes straight to the
      // outer one, with no count to give back.
      try {
        cols.add(position_col(position));
      } catch (...) {
        rows.remove(row);
        throw;
      }
    } catch (...) {
      cells.erase(position);
      throw;
    }
  }
  return *slot;
}

namespace {

// Spill areas are filed by tiles of this many rows and columns.
constexpr std::uint32_t kSpillTileShift = 4;

// Puts the tile's row in the upper 32 bits and its column in the lower. A tile is 16 cells each
// way, so row 35 and column 20 fall in tile row 2, tile column 1.
std::uint64_t spill_tile(std::uint32_t row, std::uint32_t col) {
  return (std::uint64_t{row >> kSpillTileShift} << 32) | (col >> kSpillTileShift);
}

bool area_holds(std::uint64_t anchor, const SpillEntry& entry, std::uint32_t row,
                std::uint32_t col) {
  const std::uint32_t r0 = position_row(anchor), c0 = position_col(anchor);
  // The lower bound is tested before the subtraction, which would wrap for a row or column ahead
  // of the anchor. Comparing the distance with the size also avoids adding them up.
  return row >= r0 && row - r0 < entry.rows && col >= c0 && col - c0 < entry.cols;
}

// A blocked spill's wanted area may reach past the grid.
bool area_meets(std::uint64_t anchor, const SpillEntry& entry, const SheetRect& rect) {
  // Widened to 64 bits so that the anchor plus a wanted size cannot wrap round to a small number.
  const std::uint64_t r0 = position_row(anchor), c0 = position_col(anchor);
  return rect.r1 >= r0 && rect.r0 < r0 + entry.rows && rect.c1 >= c0 && rect.c0 < c0 + entry.cols;
}

}  // namespace

// Gives the parts of an old spill area that a new size no longer covers, as at most two rectangles
// that do not overlap. Shrinking 4 by 3 to 2 by 2 leaves rows 2 to 3 of columns 0 to 1, and column
// 2 over all four rows, counted from the anchor. The new size must have at least one column, since
// the lower part ends at the smaller width less one.
std::vector<SheetRect> left_parts(const CellRef& anchor, const SpillEntry& old, std::uint32_t rows,
                                  std::uint32_t cols) {
  std::vector<SheetRect> parts;
  const std::uint32_t r1 = anchor.row + old.rows - 1, c1 = anchor.col + old.cols - 1;
  if (old.rows > rows) {
    parts.push_back(SheetRect{anchor.sheet, anchor.row + rows, anchor.col, r1,
                              anchor.col + std::min(cols, old.cols) - 1});
  }
  if (old.cols > cols) parts.push_back(SheetRect{anchor.sheet, anchor.row, anchor.col + cols, r1, c1});
  return parts;
}

// Looks up the spill whose area covers the position, through the list of anchors filed under the
// position's tile. The anchor is written only when one is found. Blocked spills are not filed, so
// they own no pieces. The anchor's own cell lies in the area too, which is why callers ask only
// for cells without a slot.
const SheetSpill* EngineSheet::piece_spill(std::uint64_t position, std::uint64_t& anchor) const {
  if (spill_tiles.empty()) return nullptr;
  const std::uint32_t row = position_row(position), col = position_col(position);
  const std::vector<std::uint64_t>* anchors = spill_tiles.find(spill_tile(row, col));
  if (!anchors) return nullptr;
  for (std::uint64_t candidate : *anchors) {
    const SheetSpill* spill = spills.find(candidate);
    // Sharing a tile is not enough: one tile can list several spills, and a spill may cover just a
    // corner of it, so the area itself decides.
    if (spill && area_holds(candidate, spill->entry, row, col)) {
      anchor = candidate;
      return spill;
    }
  }
  return nullptr;
}

// Files a spill under each tile its area touches, or takes it out again, and keeps the piece total
// and the far-edge counts in step. Rows 14 to 18 touch tile rows 0 and 1. Taking out needs the
// same size that was put in, or tiles and counts would stay behind. A blocked spill fills no
// cells, so it is left out both ways.
void EngineSheet::index_spill(std::uint64_t anchor, const SpillEntry& entry, bool add) {
  if (entry.blocked) return;
  const std::uint32_t r0 = position_row(anchor), c0 = position_col(anchor);
  const std::uint32_t r1 = r0 + entry.rows - 1, c1 = c0 + entry.cols - 1;
  const auto for_each_tile = [&](const auto& visit) {
    for (std::uint32_t tile_row = r0 >> kSpillTileShift; tile_row <= r1 >> kSpillTileShift;
         ++tile_row) {
      for (std::uint32_t tile_col = c0 >> kSpillTileShift; tile_col <= c1 >> kSpillTileShift;
           ++tile_col)
        visit((std::uint64_t{tile_row} << 32) | tile_col);
    }
  };
  // Taking out allocates nothing; so putting in takes out what it put when it runs out of
  // memory part way, and leaves the index as it was.
  const auto take_out = [&](std::uint64_t tile) {
    std::vector<std::uint64_t>* anchors = spill_tiles.find(tile);
    if (!anchors) return;
    std::erase(*anchors, anchor);
    // An emptied list is dropped with its tile. This also clears a list that was made for the tile
    // but whose first anchor could not be added for want of memory.
    if (anchors->empty()) spill_tiles.erase(tile);
  };
  // The anchor has a slot of its own and is not a piece, hence the one taken off: a 3 by 2 spill
  // has five pieces.
  const std::size_t pieces = std::size_t{entry.rows} * entry.cols - 1;
  if (!add) {
    for_each_tile(take_out);
    spill_pieces -= pieces;
    // Just the last row and column are counted, as they are the furthest that the pieces reach;
    // the anchor's own row and column are already counted through its slot.
    spill_rows.remove(r1);
    spill_cols.remove(c1);
    return;
  }
  bool row_counted = false;
  try {
    for_each_tile([&](std::uint64_t tile) { spill_tiles[tile].push_back(anchor); });
    spill_rows.add(r1);
    row_counted = true;
    spill_cols.add(c1);
  } catch (...) {
    for_each_tile(take_out);
    // The flag tells the two counts apart: when the row count itself failed there is nothing to
    // remove, and when the column count failed the row has to be given back.
    if (row_counted) spill_rows.remove(r1);
    throw;
  }
  spill_pieces += pieces;
}

// Lists the anchors of the unblocked spills that touch the rectangle, ascending and without
// repeats. It looks in whichever is fewer, the rectangle's tiles or the sheet's spills.
std::vector<std::uint64_t> EngineSheet::spills_meeting(std::uint32_t r0, std::uint32_t c0,
                                                       std::uint32_t r1, std::uint32_t c1) const {
  std::vector<std::uint64_t> out;
  if (spill_tiles.empty()) return out;
  auto meets = [&](std::uint64_t anchor, const SpillEntry& entry) {
    const std::uint32_t row = position_row(anchor), col = position_col(anchor);
    return !entry.blocked && row <= r1 && row + entry.rows - 1 >= r0 && col <= c1 &&
           col + entry.cols - 1 >= c0;
  };
  // Rows 0 to 99 by columns 0 to 9 make 7 by 1 tiles. With five spills on the sheet the spills are
  // walked, with fifty the seven tiles are. The product is made in 64 bits so that a rectangle as
  // large as the sheet does not overflow it.
  const std::uint64_t tiles = std::uint64_t{(r1 >> kSpillTileShift) - (r0 >> kSpillTileShift) + 1} *
                              ((c1 >> kSpillTileShift) - (c0 >> kSpillTileShift) + 1);
  if (tiles > spills.size()) {
    spills.for_each([&](std::uint64_t anchor, const SheetSpill& spill) {
      if (meets(anchor, spill.entry)) out.push_back(anchor);
    });
  } else {
    for (std::uint32_t tile_row = r0 >> kSpillTileShift; tile_row <= r1 >> kSpillTileShift;
         ++tile_row) {
      for (std::uint32_t tile_col = c0 >> kSpillTileShift; tile_col <= c1 >> kSpillTileShift;
           ++tile_col) {
        const std::vector<std::uint64_t>* anchors =
            spill_tiles.find((std::uint64_t{tile_row} << 32) | tile_col);
        if (!anchors) continue;
        for (std::uint64_t anchor : *anchors) {
          // The entry is used without a test for null: an anchor filed under a tile must have its
          // spill in the table, so the two have to be changed together.
          if (meets(anchor, spills.find(anchor)->entry)) out.push_back(anchor);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  // A spill that spans several tiles is found once in each of them.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Takes out a slot together with its formula record and its row and column counts; a position
// without a slot is left alone. Freeing the formula may run out of memory, so it comes before the
// slot and its counts go.
void EngineSheet::erase_slot(std::uint64_t position) {
  CellSlot* slot = cells.find(position);
  if (!slot) return;
  cells.ready_to_erase(position_col(position), position_row(position), position_row(position));
  if (slot->kind == CellKind::Formula) free_formula(slot->formula);
  cells.erase(position);
  rows.remove(position_row(position));
  cols.remove(position_col(position));
}

// Hands out the record freed last, or adds one at the end. Slots refer to formulas by index, so
// they stay right when the vector grows, but a reference to a record held across this call may
// not.
std::uint32_t EngineSheet::new_formula(std::uint64_t position) {
  std::uint32_t index;
  if (!free_formulas.empty()) {
    index = free_formulas.back();
    free_formulas.pop_back();
  } else {
    index = static_cast<std::uint32_t>(formulas.size());
    formulas.emplace_back();
  }
  // A reused record must not carry anything over from its former formula. Just the position is set
  // here; the tree, origin and text come from assign or take_copy.
  formulas[index] = FormulaCell{};
  formulas[index].position = position;
  return index;
}

void EngineSheet::free_formula(std::uint32_t index) {
  // First the step that may run out of memory, so that a fault leaves the formula whole.
  free_formulas.push_back(index);
  // Extents are filed under the formula's index. Left behind, this one would be taken for the
  // extent of the next formula given the same index.
  if (!array_extents.empty()) array_extents.erase(index);
  formulas[index] = FormulaCell{};
}

// Lets a formula share the tree of the cell above or, failing that, of the cell to the left, when
// that tree moved here is equal to its own. With =A1 in B1 and =A2 in B2, B1's tree moved down a
// row equals B2's, so B2 takes B1's tree and origin. Formulas filled down or across thus come to
// hold one tree.
void EngineSheet::join_copy(FormulaCell& formula, MovedTrees& moved_trees) const {
  const std::uint32_t row = position_row(formula.position);
  const std::uint32_t col = position_col(formula.position);
  // The set's empty key stands for a neighbour beyond the first row or column, where the
  // subtraction would wrap.
  const std::uint64_t neighbours[] = {row > 0 ? pack_position(row - 1, col) : FlatSet::kEmptyKey,
                                      col > 0 ? pack_position(row, col - 1) : FlatSet::kEmptyKey};
  for (std::uint64_t neighbour : neighbours) {
    if (neighbour == FlatSet::kEmptyKey) continue;
    const FormulaCell* copy = formula_at(neighbour);
    // A neighbour already sharing this very tree offers nothing to gain, so the move and the
    // comparison are spared.
    if (!copy || copy->expr == formula.expr) continue;
    if (moved_trees.moved(copy->expr, copy->origin, formula.position) == *formula.expr) {
      formula.share(*copy);
      return;
    }
  }
}

namespace {

// The stored tree is the cell's own at its origin, and at any cell when it holds no reference:
// only references move with a copy.
bool reads_as_stored(const FormulaCell& formula) {
  return formula.shares_origin() || !any_node(*formula.expr, [](const Expr& node) {
           return node.kind() == ExprKind::Reference;
         });
}

}  // namespace

// Gives the formula as it reads in its own cell. The reference points either at the stored tree or
// into the scratch, so it stands only as long as both are left unchanged.
const Expr& FormulaCell::tree(std::optional<Expr>& scratch) const {
  if (reads_as_stored(*this)) return *expr;
  // The difference is taken in signed 64 bits, since a copy may stand above or left of its origin
  // and then has a negative offset.
  scratch = offset_formula(*expr, std::int64_t{position_row(position)} - position_row(origin),
                           std::int64_t{position_col(position)} - position_col(origin));
  return *scratch;
}

std::shared_ptr<const Expr> FormulaCell::own_tree() const {
  if (reads_as_stored(*this)) return expr;
  std::optional<Expr> scratch;
  // The test above has ruled out the stored tree, so this call fills the scratch and its result
  // need not be looked at.
  tree(scratch);
  return std::make_shared<const Expr>(std::move(*scratch));
}

std::string FormulaCell::text() const {
  std::string out;
  append_text(out);
  return out;
}

// A kept text is given as it was typed. Otherwise the formula is printed from the stored tree with
// its references moved on the way, without building a moved tree for it.
void FormulaCell::append_text(std::string& out) const {
  if (const std::string* kept = kept_text()) {
    out += *kept;
    return;
  }
  out += '=';
  if (shares_origin()) {
    append_formula_text(out, *expr);
    return;
  }
  const std::int64_t rows = std::int64_t{position_row(position)} - position_row(origin);
  const std::int64_t cols = std::int64_t{position_col(position)} - position_col(origin);
  // Marks the place just after the equals sign, so that a failed print can be cut back without
  // losing it or what the caller had in the string before.
  const std::size_t start = out.size();
  if (append_moved_formula_text(out, *expr, rows, cols)) return;
  // A reference moved off the grid is an error node in the moved tree, which the operators
  // around it parenthesise otherwise: that rare copy prints from its own moved tree.
  out.resize(start);
  append_formula_text(out, offset_formula(*expr, rows, cols));
}

// For a caller that already holds the cell's own tree. It must be the tree that tree() gives for
// this cell, not the shared one, as it is printed without any offset.
void FormulaCell::append_text(std::string& out, const Expr& own) const {
  if (const std::string* kept = kept_text()) {
    out += *kept;
    return;
  }
  out += '=';
  append_formula_text(out, own);
}

// The record is made when something first has to be kept, so cells that print from their tree and
// are not viewed carry none. It is filled in under const and without a lock, so one cell must not
// be viewed by two threads at once.
FormulaCell::Kept& FormulaCell::kept() const {
  if (!kept_) kept_ = std::make_unique<Kept>();
  return *kept_;
}

// Prints at the first view and then answers from the record, so the reference outlives the call. A
// record that already has a text gives that one back.
const std::string& FormulaCell::viewed_text(const Expr& own) const {
  Kept& kept_view = kept();
  if (!kept_view.text) kept_view.text = "=" + formula_to_text(own);
  return *kept_view.text;
}

// Keeps the moved tree so that views can point at it after the call. It depends on the tree, the
// origin and the position, so whatever changes one of these has to drop it, as share and move_to
// do.
const Expr& FormulaCell::viewed_tree() const {
  if (reads_as_stored(*this)) return *expr;
  Kept& kept_view = kept();
  if (!kept_view.viewed) kept_view.viewed = own_tree();
  return *kept_view.viewed;
}

// The text is printed and the kept text made before anything changes: running out of memory on
// the way leaves the cell as it was, never a formula without a text.
void FormulaCell::assign(std::string input, std::shared_ptr<const Expr> tree) {
  // A text equal to what the tree prints is not kept, as it can be printed again at need; one that
  // differs even by a single space is kept as typed. The size is tested first because the next two
  // tests read from positions 0 and 1.
  const bool printed = input.size() > 1 && input[0] == '=' &&
                       input.compare(1, std::string::npos, formula_to_text(*tree)) == 0;
  std::unique_ptr<Kept> text = printed ? nullptr : std::make_unique<Kept>(Kept{std::move(input), {}});
  // The tree was read for this very cell, so the cell becomes its own origin. From here on there
  // are just moves and plain assignments, none of which allocate.
  origin = position;
  expr = std::move(tree);
  printed_text = printed;
  kept_ = std::move(text);
}

// Takes over another cell's tree and origin while the position and the text stay. The caller must
// have made sure that the shared tree moved to this cell reads the same as the old one, as
// join_copy does. The viewed tree was made for the old pair and goes.
void FormulaCell::share(const FormulaCell& copy) {
  expr = copy.expr;
  origin = copy.origin;
  forget_viewed_tree();
}

// Captures what is needed to put the formula back later. The tree is shared, not copied. A formula
// that does not print from its tree must have a kept text, which is read here without a test for
// null.
FormerFormula FormulaCell::former(const CellRef& cell) const {
  return FormerFormula{cell, origin, expr,
                       printed_text ? nullptr : std::make_shared<const std::string>(*kept_text())};
}

void FormulaCell::take_former(const FormerFormula& former) {
  take_copy(BlockFormula{former.origin, former.tree, former.typed});
}

// Takes the tree along with the origin it was written for, and leaves the position alone, so the
// references follow from the distance between the two. No typed text means that the cell prints
// from its tree. The text is copied first, as that may run out of memory.
void FormulaCell::take_copy(const BlockFormula& copy) {
  std::unique_ptr<Kept> text = copy.typed ? std::make_unique<Kept>(Kept{*copy.typed, {}}) : nullptr;
  origin = copy.origin;
  expr = copy.tree;
  printed_text = !copy.typed;
  kept_ = std::move(text);
}

// Moves the cell without changing what it reads: =A1 moved from B2 to C5 is still =A1. A copy that
// shares another cell's origin must take its own tree before the position changes, because that
// tree is worked out from the old position.
void FormulaCell::move_to(std::uint64_t target) {
  if (!shares_origin()) expr = own_tree();
  position = target;
  origin = target;
  forget_viewed_tree();
}

namespace {

// A single-cell reference of a copy moved, in place, to where the offset puts the source's; false
// when it leaves the grid.
bool move_cell(const CellAddress& from, CellAddress& target, std::int64_t rows, std::int64_t cols) {
  // Starts from the source's place each time and not from where the copy was last put, so that
  // moves do not add up.
  target = from;
  return offset_cell(target, rows, cols);
}

// Visits the references of a copy of the source (the copy's node, the source's reference) in
// tree order while the visitor answers true; array elements are constants.
template <typename Visit>
bool visit_references(Expr& copy, const Expr& source, const Visit& visit) {
  // Both trees must have the same shape, as the source's node kind picks the part read from the
  // copy. A reference is the one exception: in the copy it may have become an error node, so
  // visitors have to look before they take it.
  switch (source.kind()) {
    case ExprKind::Reference:
      return visit(copy, std::get<RangeRef>(source.node));
    case ExprKind::Call: {
      std::vector<Expr>& args = std::get<Expr::Call>(copy.node).args;
      const std::vector<Expr>& from = std::get<Expr::Call>(source.node).args;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (!visit_references(args[i], from[i], visit)) return false;
      }
      return true;
    }
    case ExprKind::Unary:
      return visit_references(*std::get<Expr::Unary>(copy.node).operand,
                              *std::get<Expr::Unary>(source.node).operand, visit);
    case ExprKind::Binary: {
      Expr::Binary& binary = std::get<Expr::Binary>(copy.node);
      const Expr::Binary& from = std::get<Expr::Binary>(source.node);
      return visit_references(*binary.left, *from.left, visit) &&
             visit_references(*binary.right, *from.right, visit);
    }
    default:
      return true;
  }
}

// Moves the references of a copy of the source to where an offset puts the source's; false when
// one leaves the grid, which would change the copy's shape.
bool retarget(Expr& copy, const Expr& source, std::int64_t rows, std::int64_t cols) {
  return visit_references(copy, source, [&](Expr& node, const RangeRef& source_ref) {
    RangeRef* moved = std::get_if<RangeRef>(&node.node);
    // A single cell, by far the most common reference, moves in place.
    const auto* cell = std::get_if<CellAddress>(&source_ref.range);
    CellAddress* target = moved ? std::get_if<CellAddress>(&moved->range) : nullptr;
    if (cell && target) return move_cell(*cell, *target, rows, cols);
    auto range = offset_range(source_ref.range, rows, cols);
    // A reference that was off the grid when the copy was made is an error node there, with
    // nothing to move. Returning false, here or for a range leaving the grid, makes the caller
    // build the copy anew.
    if (!moved || !range) return false;
    moved->range = *range;
    return true;
  });
}

using CellPairs = std::vector<std::pair<const CellAddress*, CellAddress*>>;

// The single-cell references of the copy with the source's, in tree order; false when the tree
// holds another kind of reference.
bool collect_cells(Expr& copy, const Expr& source, CellPairs& cells) {
  // The pairs point into both trees, so they hold only while neither is replaced. On false the
  // list is cut short and must not be used.
  return visit_references(copy, source, [&](Expr& node, const RangeRef& source_ref) {
    RangeRef* moved = std::get_if<RangeRef>(&node.node);
    const auto* cell = std::get_if<CellAddress>(&source_ref.range);
    CellAddress* target = moved ? std::get_if<CellAddress>(&moved->range) : nullptr;
    if (!cell || !target) return false;
    cells.emplace_back(cell, target);
    return true;
  });
}

bool move_cells(const CellPairs& cells, std::int64_t rows, std::int64_t cols) {
  for (const auto& [from, target] : cells) {
    // Stops part way at a reference that leaves the grid, with the earlier ones already moved; the
    // copy is then of no use until it is rebuilt.
    if (!move_cell(*from, *target, rows, cols)) return false;
  }
  return true;
}

}  // namespace

// Gives a shared tree as it reads at another position, from a small cache of moved copies that are
// shifted in place from one call to the next. The reference stands only until the next call, which
// may shift the same copy or put another tree in its entry.
const Expr& MovedTrees::moved(const std::shared_ptr<const Expr>& tree, std::uint64_t origin,
                              std::uint64_t position) {
  if (origin == position) return *tree;
  const std::int64_t rows = std::int64_t{position_row(position)} - position_row(origin);
  const std::int64_t cols = std::int64_t{position_col(position)} - position_col(origin);
  if (!sets_) sets_ = std::make_unique<std::array<Set, std::size_t{1} << kSetBits>>();
  const auto address = reinterpret_cast<std::uintptr_t>(tree.get());
  // Multiplying spreads the address over the whole word, and its top kSetBits bits choose the set.
  Set& set = (*sets_)[(address * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits)];
  Entry* entry = nullptr;
  for (Entry& candidate : set.entries) {
    // The entry holds a share in its source, so a tree cannot be freed and its address given to
    // another one while the entry still stands for it.
    if (candidate.source == tree) entry = &candidate;
  }
  // A copy with single-cell references alone is moved through its list of pairs without walking
  // the tree. When either way fails the copy may be half moved, and the code below replaces it
  // whole.
  if (entry && (entry->cells_only ? move_cells(entry->cells, rows, cols)
                                  : retarget(*entry->moved, *tree, rows, cols))) {
    return *entry->moved;
  }
  if (!entry) {
    // Entries of a set are given up in turn, the one filled longest ago first.
    entry = &set.entries[set.next];
    set.next = (set.next + 1) % set.entries.size();
    entry->source = tree;
  }
  try {
    entry->moved = offset_formula(*tree, rows, cols);
    entry->cells.clear();
    // With =A1 in B2 moved to B1, the reference leaves the grid and becomes an error node, so no
    // complete list can be made. A later move to B3 then goes through retarget, which fails on
    // that node, and the copy is built again.
    entry->cells_only = collect_cells(*entry->moved, *tree, entry->cells);
  } catch (...) {
    // Half made, the entry would be taken for the tree the next time: it is let go instead.
    entry->source.reset();
    entry->moved.reset();
    entry->cells.clear();
    entry->cells_only = false;
    throw;
  }
  return *entry->moved;
}


// Names are filed in lower case, so the lookup does not mind the case of the letters.
std::optional<SheetId> Engine::State::find_sheet(std::string_view name) const {
  auto found = sheet_by_lower_name.find(platform::to_lower(name));
  if (found == sheet_by_lower_name.end()) return std::nullopt;
  return found->second;
}

// Files the name before the sheet takes it, so that a failed insertion leaves the sheet's name
// unchanged. An entry under an earlier name is not removed here; forget_sheet_name does that and
// has to run while the sheet still bears that name.
void Engine::State::name_sheet(SheetId sheet, std::string name) {
  sheet_by_lower_name.insert_or_assign(platform::to_lower(name), sheet);
  sheets[sheet].name = std::move(name);
}

// The entry goes only while it still leads to this sheet, since another sheet may have taken the
// name in the meantime.
void Engine::State::forget_sheet_name(SheetId sheet) {
  auto found = sheet_by_lower_name.find(platform::to_lower(sheets[sheet].name));
  if (found != sheet_by_lower_name.end() && found->second == sheet) sheet_by_lower_name.erase(found);
}

// Starts with one sheet. A sheet's id is its index in the sheets and stays fixed, while the order
// lists the ids as the tabs show them.
Engine::Engine() : state_(std::make_unique<State>()) {
  state_->clock = &now_serial;
  state_->sheets.emplace_back();
  state_->name_sheet(0, "Sheet1");
  state_->order = {0};
}

Engine::~Engine() = default;

const FunctionRegistry& Engine::functions() const {
  return state_->functions;
}
const DependencyGraph& Engine::graph() const {
  return state_->graph;
}

EvalContext Engine::context_for(const CellRef& cell) const {
  return EvalContext{this, &state_->functions, state_->clock, cell.sheet, cell.row, cell.col};
}

// ---------------------------------------------------------------------------------------------
// Cells

namespace {

// The content as the store keeps it: arrays reduced, non-finite numbers as #NUM!.
CellContent normalise(CellContent content) {
  if (CellContent::Literal* literal = std::get_if<CellContent::Literal>(&content.data)) {
    normalise_literal(literal->value);
    // A literal that holds nothing is turned into empty content, so that storing it clears the
    // cell and leaves no slot with an empty value.
    if (literal->value.is_empty()) return CellContent::empty();
    return content;
  }
  // A spilled piece belongs to its anchor and is not content to store. Written back onto a piece,
  // it reaches put_cell as an empty input and changes nothing.
  if (content.as_spilled()) return CellContent::empty();
  return content;
}

EngineResult<void> check_cell(const Engine::State& state, const CellRef& cell) {
  // A deleted sheet keeps its place among the sheets, so that the other ids stay right, and an id
  // in range may still stand for no sheet.
  if (cell.sheet >= state.sheets.size() || state.sheets[cell.sheet].deleted) {
    return std::unexpected(unknown_sheet(cell.sheet));
  }
  if (cell.row >= kMaxRows || cell.col >= kMaxCols) {
    return std::unexpected(error_of(EngineError::Kind::CellOutOfRange));
  }
  return {};
}

}  // namespace

void normalise_literal(Value& value) {
  if (value.is_array()) {
    // Taken out before the assignment, which ends the array that the value is read from.
    Value top = top_left_value(value);
    value = std::move(top);
  } else if (value.is_number() && !std::isfinite(value.number())) {
    value = Value(ErrorKind::Num);
  }
}

// Lists the cells of the parts that have no slot, those being the ones that can have held spilled
// pieces. The walk goes row by row across the parts, so parts lying side by side, given from left
// to right, still yield ascending cells. All parts must lie on the given sheet.
void append_pieces(const EngineSheet& sheet, std::span<const SheetRect> parts,
                   std::vector<CellRef>& out) {
  if (parts.empty()) return;
  std::uint32_t first = parts.front().r0, last = parts.front().r1;
  for (const SheetRect& part : parts) {
    first = std::min(first, part.r0);
    last = std::max(last, part.r1);
  }
  for (std::uint32_t row = first; row <= last; ++row) {
    for (const SheetRect& part : parts) {
      if (row < part.r0 || row > part.r1) continue;
      for (std::uint32_t col = part.c0; col <= part.c1; ++col) {
        const std::uint64_t position = pack_position(row, col);
        if (!sheet.cells.contains(position)) out.push_back(cell_at(part.sheet, position));
      }
    }
  }
}

// Finds the spills that were blocked and whose wanted area meets one of the parts, as they may
// have room now. Blocked spills are not in the tile index, so the whole table is walked, and the
// anchors are sorted because the table promises no order.
void append_blocked_anchors_meeting(const EngineSheet& sheet, std::span<const SheetRect> parts,
                                    std::vector<CellRef>& out) {
  if (sheet.spills.empty() || parts.empty()) return;
  std::vector<std::uint64_t> anchors;
  sheet.spills.for_each([&](std::uint64_t anchor, const SheetSpill& spill) {
    if (!spill.entry.blocked) return;
    if (std::ranges::any_of(parts, [&](const SheetRect& part) {
          return area_meets(anchor, spill.entry, part);
        })) {
      anchors.push_back(anchor);
    }
  });
  std::sort(anchors.begin(), anchors.end());
  for (std::uint64_t anchor : anchors)
    out.push_back(cell_at(parts.front().sheet, anchor));
}

// The same question for single changed cells: an anchor is listed when its wanted area holds one
// of them, so that it gets another try at spilling. Cells on other sheets are passed over.
void append_blocked_anchors(const EngineSheet& sheet, SheetId id, std::span<const CellRef> cells,
                            std::vector<CellRef>& out) {
  if (sheet.spills.empty()) return;
  std::vector<std::uint64_t> anchors;
  sheet.spills.for_each([&](std::uint64_t anchor, const SheetSpill& spill) {
    if (!spill.entry.blocked) return;
    for (const CellRef& cell : cells) {
      if (cell.sheet == id && area_holds(anchor, spill.entry, cell.row, cell.col)) {
        anchors.push_back(anchor);
        // Leaves the visit of this one spill at its first match, so an anchor is listed once
        // however many cells lie in its area.
        return;
      }
    }
  });
  std::sort(anchors.begin(), anchors.end());
  for (std::uint64_t anchor : anchors)
    out.push_back(cell_at(id, anchor));
}

// Puts one input into its slot and adds to the changes the cells that a recalculation has to look
// at; it recalculates nothing itself. The cell must be on a live sheet and within the grid, and a
// literal must be normalised. False means that nothing changed and nothing was listed.
bool put_cell(Engine::State& state, const Engine& engine, const CellRef& cell,
              const CellInput& input, std::vector<CellRef>& changes) {
  EngineSheet& sheet = state.sheets[cell.sheet];
  const std::uint64_t position = position_of(cell);
  CellSlot* existing = sheet.cells.find(position);
  std::uint64_t piece_anchor = 0;
  const bool piece = !existing && sheet.piece_spill(position, piece_anchor);
  // Clearing a spilled piece does nothing, since its value comes from the anchor's formula and
  // would only be spilled again.
  if (piece && input.empty()) return false;

  changes.push_back(cell);
  // Content written into a spill's area stands in its way, so the anchor has to be evaluated again
  // as well.
  if (piece) changes.push_back(cell_at(cell.sheet, piece_anchor));
  const bool formula = input.own || input.copy;
  const bool was_formula = existing && existing->kind == CellKind::Formula;
  // Only a formula spills, has precedents or is volatile.
  if (!formula && was_formula) {
    // Runs while the slot is still a formula. The pieces it clears lose their values, so they
    // count as changes too. A formula replaced by another formula does not come here.
    std::vector<CellRef> cleared = release_spill(state, cell);
    changes.insert(changes.end(), cleared.begin(), cleared.end());
    if (!input.unlinked) state.graph.unlink_precedents(cell);
    state.volatile_cells.erase(pack_cell(cell));
  }

  if (input.empty()) {
    sheet.erase_slot(position);
  } else if (input.literal) {
    // The value is made before the slot changes: running out of memory leaves the cell whole.
    StoredValue value;
    if (input.shared)
      value.assign(*input.shared);
    else
      value.assign(*input.literal);
    CellSlot& slot = sheet.slot_at(position);
    // Freeing may fail, but then before it changes anything, and the slot still says Formula. The
    // slot's kind changes only after this, so it does not point at a record that was half given
    // up.
    if (was_formula) sheet.free_formula(slot.formula);
    slot.kind = CellKind::Literal;
    slot.value = std::move(value);
  } else {
    // Nothing was erased on this path, so the slot found above still stands.
    CellSlot& slot = existing ? *existing : sheet.slot_at(position);
    // Shared by a formula put over another and one put into a new record. The record is looked up
    // by index in here, after new_formula has run, because growing the vector may have moved it.
    const auto enter = [&] {
      FormulaCell& stored = sheet.formulas[slot.formula];
      if (input.own) {
        // The text and tree are moved out of the caller's content, so an own formula can be
        // entered only once; a copy just shares its tree.
        stored.assign(std::move(input.own->text), std::move(input.own->expr));
        if (stored.printed_text) sheet.join_copy(stored, state.moved_trees);
      } else {
        stored.take_copy(*input.copy);
      }
      register_formula(state, engine, cell, stored);
    };
    if (was_formula) {
      // New content in an array's first cell ends the array.
      if (!sheet.array_extents.empty()) sheet.array_extents.erase(slot.formula);
      enter();
    } else {
      // The new formula starts without a computed value; the slot keeps no value for it. Should
      // the formula not be made (out of memory), the cell is given back what it held.
      const bool was_literal = slot.kind == CellKind::Literal;
      // Set aside so that the handler can put the literal back by a move, which needs no memory.
      StoredValue literal = std::move(slot.value);
      slot.value = StoredValue();
      try {
        slot.formula = sheet.new_formula(position);
        slot.kind = CellKind::Formula;
        enter();
      } catch (...) {
        // The kind turns to Formula only after a record was given out. Seeing it here means that
        // the index is valid and the record, with any links made for it, has to be taken back.
        if (slot.kind == CellKind::Formula) {
          state.graph.unlink_precedents(cell);
          state.volatile_cells.erase(pack_cell(cell));
          sheet.free_formula(slot.formula);
        }
        // The kind is set back before erase_slot runs, which would otherwise free the same formula
        // record a second time.
        slot.kind = was_literal ? CellKind::Literal : CellKind::Empty;
        slot.value = std::move(literal);
        if (!was_literal) sheet.erase_slot(position);
        throw;
      }
    }
  }
  return true;
}

EngineResult<RecalcOutcome> Engine::set_cell(const CellRef& cell, CellContent content) {
  return store_cell(cell, std::move(content), nullptr);
}

// Stores a text that is already shared without copying it: put_cell assigns the shared text in
// place of the literal passed here, which just marks the content as a literal.
EngineResult<RecalcOutcome> Engine::set_cell_text(const CellRef& cell, const SharedText& text) {
  return store_cell(cell, CellContent::literal(Value(std::string())), &text);
}

// The one way in for single cell edits: check, normalise, put, then add the blocked spills that
// may have room now. With the change log open it stops there and gives an empty outcome; the
// changed cells wait in the log.
EngineResult<RecalcOutcome> Engine::store_cell(const CellRef& cell, CellContent content,
                                               const SharedText* shared) {
  State& state = *state_;
  if (auto checked = check_cell(state, cell); !checked) return std::unexpected(checked.error());
  content = normalise(std::move(content));
  CellInput input;
  if (const CellContent::Literal* literal = content.as_literal()) {
    // Points into the content held by this call, which therefore has to outlive put_cell.
    input.literal = &literal->value;
    input.shared = shared;
  }
  input.own = std::get_if<CellContent::Formula>(&content.data);

  // With the log open the changes go straight into it: a bulk load allocates nothing per cell.
  std::vector<CellRef> own_changes;
  std::vector<CellRef>& changes = state.change_log ? *state.change_log : own_changes;
  // An open log may already hold changes of earlier edits; only those added from here on are
  // searched for blocked spills.
  const std::size_t first_change = changes.size();
  if (!put_cell(state, *this, cell, input, changes)) return RecalcOutcome{};
  // Gathered apart because the search reads the changes through a span, and adding to that same
  // vector might move it while it is read.
  std::vector<CellRef> unblocked;
  append_blocked_anchors(state.sheets[cell.sheet], cell.sheet,
                         std::span(changes).subspan(first_change), unblocked);
  changes.insert(changes.end(), unblocked.begin(), unblocked.end());
  if (state.change_log) return RecalcOutcome{};
  return recalculate_changed(*this, state, std::move(own_changes));
}

// Tells whether a text is exactly what the tree prints. A text over the length limit gives false
// without being printed, so false does not prove that the two differ. The scratch is the caller's,
// so that its room is used again from one text to the next.
bool prints_as_formula(std::string_view text, const Expr& tree, std::string& scratch) {
  if (text.size() > kAlwaysPrintableLength) return false;
  scratch.assign(1, '=');
  append_formula_text(scratch, tree);
  return scratch == text;
}

bool prints_as_moved_formula(std::string_view text, const Expr& tree, std::int64_t row_offset,
                             std::int64_t col_offset, std::string& scratch) {
  if (text.size() > kAlwaysPrintableLength) return false;
  scratch.assign(1, '=');
  if (append_moved_formula_text(scratch, tree, row_offset, col_offset)) return scratch == text;
  // The quick print gives up when a reference leaves the grid; the moved tree is then built in
  // full and printed.
  return prints_as_formula(text, offset_formula(tree, row_offset, col_offset), scratch);
}

// Makes room ahead of a bulk load for the formula records, the graph and the change log. The cell
// count matters for the log alone; the cell columns themselves get no room here.
EngineResult<void> Engine::reserve_cells(SheetId sheet, std::size_t cells, std::size_t formulas) {
  State& state = *state_;
  EngineSheet* target = state.live_sheet(sheet);
  if (!target) return std::unexpected(unknown_sheet(sheet));
  reserve_more(target->formulas, formulas);
  state.graph.reserve(sheet, formulas);
  if (state.change_log && !state.load_log) reserve_more(*state.change_log, cells);
  return {};
}

EngineResult<RecalcOutcome> Engine::clear_cell(const CellRef& cell) {
  return set_cell(cell, CellContent::empty());
}

// Marks a formula as the first cell of an array area. The formula must be in place before, and
// later content for the cell drops the extent again.
EngineResult<RecalcOutcome> Engine::set_array_extent(const CellRef& cell, ArrayExtent extent) {
  State& state = *state_;
  if (auto checked = check_cell(state, cell); !checked) return std::unexpected(checked.error());
  EngineSheet& sheet = state.sheets[cell.sheet];
  const CellSlot* slot = sheet.cells.find(position_of(cell));
  if (!slot || slot->kind != CellKind::Formula)
    return std::unexpected(error_of(EngineError::Kind::InvalidFormula));
  // Sums and the product are made in 64 bits, so a huge extent is refused and does not wrap. The
  // end may equal the limit: one row standing in row kMaxRows - 1 still fits.
  if (extent.rows == 0 || extent.cols == 0 || std::uint64_t{cell.row} + extent.rows > kMaxRows ||
      std::uint64_t{cell.col} + extent.cols > kMaxCols ||
      std::uint64_t{extent.rows} * extent.cols > kMaxArrayElements) {
    return std::unexpected(error_of(EngineError::Kind::CellOutOfRange));
  }
  sheet.array_extents.insert(slot->formula, extent);
  if (state.change_log) {
    state.change_log->push_back(cell);
    return RecalcOutcome{};
  }
  return recalculate_changed(*this, state, {cell});
}

std::optional<ArrayExtent> Engine::array_extent_at(const CellRef& cell) const {
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet || sheet->array_extents.empty()) return std::nullopt;
  const CellSlot* slot = sheet->cells.find(position_of(cell));
  if (!slot || slot->kind != CellKind::Formula) return std::nullopt;
  const ArrayExtent* extent = sheet->array_extents.find(slot->formula);
  return extent ? std::optional<ArrayExtent>(*extent) : std::nullopt;
}

EngineResult<RecalcOutcome> Engine::set_cell_from_text(const CellRef& cell, std::string_view text,
                                                       CellTextSource source) {
  // Checked before the text is read, so a cell out of range is reported as such even when the
  // formula is wrong too.
  if (auto checked = check_cell(*state_, cell); !checked) return std::unexpected(checked.error());
  auto content = parse_cell_content(text, source);
  if (!content) return std::unexpected(content.error());
  return set_cell(cell, std::move(*content));
}

// The value a read of the cell sees, where the engine keeps it; null for none.
const StoredValue* Engine::stored_value_at(const CellRef& cell) const {
  // Looks first among the formulas in read_formulas, then at the cell's slot, then for a spilled
  // piece. A formula without a computed value gives null just as an empty cell does. The pointer
  // leads into the engine's own storage and stands only until that changes.
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet) return nullptr;
  const std::uint64_t key = pack_cell(cell);
  for (const State::ReadFormula& read : state_->read_formulas) {
    if (read.key == key) return read.formula->has_value ? &read.formula->value : nullptr;
  }
  const std::uint64_t position = position_of(cell);
  const CellSlot* slot = sheet->cells.find(position);
  if (!slot) {
    std::uint64_t anchor = 0;
    const SheetSpill* spill = sheet->piece_spill(position, anchor);
    if (!spill) return nullptr;
    const std::size_t row = cell.row - position_row(anchor);
    const std::size_t col = cell.col - position_col(anchor);
    // Values lie row by row from the anchor: in a spill three columns wide, the piece one row down
    // and two to the right is at 1 * 3 + 2 = 5.
    return &spill->values[row * spill->entry.cols + col];
  }
  if (slot->kind == CellKind::Literal) return &slot->value;
  if (slot->kind == CellKind::Formula) {
    const FormulaCell& formula = sheet->formulas[slot->formula];
    if (formula.has_value) return &formula.value;
  }
  return nullptr;
}

Value Engine::engine_value_at(const CellRef& cell) const {
  const StoredValue* value = stored_value_at(cell);
  return value ? value->get() : Value();
}

std::optional<StoredText> Engine::stored_text_at(const CellRef& cell) const {
  const StoredValue* value = stored_value_at(cell);
  if (!value || value->kind() != ValueKind::Text) return std::nullopt;
  const EngineSheet* sheet = state_->slot(cell.sheet);
  const CellSlot* slot = sheet->cells.find(position_of(cell));
  // The flag is true only for a text entered in the cell itself. A spilled piece has no slot and a
  // formula's slot is no literal, so both give false.
  return StoredText{value->shared_text(), slot && slot->kind == CellKind::Literal};
}

// Goes through the stored cells first and the spilled pieces after them, so the calls do not come
// in row order. Cells without a value, formulas not yet computed among them, are left out.
void Engine::visit_stored_values(
    const SheetRect& rect,
    const std::function<void(std::uint32_t row, std::uint32_t col, const Value&)>& visit) const {
  const EngineSheet* sheet = state_->slot(rect.sheet);
  if (!sheet) return;
  sheet->cells.for_each_in(rect.c0, rect.c1, rect.r0, rect.r1,
                           [&](std::uint64_t position, const CellSlot& slot) {
    const StoredValue* value = &slot.value;
    if (slot.kind == CellKind::Formula) {
      const FormulaCell& formula = sheet->formulas[slot.formula];
      if (!formula.has_value) return;
      value = &formula.value;
    } else if (slot.kind != CellKind::Literal) {
      return;
    }
    visit(position_row(position), position_col(position), value->get());
  });
  for (std::uint64_t anchor : sheet->spills_meeting(rect.r0, rect.c0, rect.r1, rect.c1)) {
    sheet->for_each_piece_in(anchor, *sheet->spills.find(anchor), rect.r0, rect.c0, rect.r1,
                             rect.c1, [&](std::uint64_t position, const StoredValue& value) {
                               visit(position_row(position), position_col(position), value.get());
                             });
  }
}

Value Engine::value_at(const CellRef& cell) const {
  return engine_value_at(cell);
}

namespace {

// A column is worth keeping whole only for a walk that covers a fair part of it.
constexpr std::uint32_t kColumnCacheMinRows = 64;
// A walk has to cover at least an eighth of the used rows: of 10,000 rows, 1,250 are enough, as
// 1,250 * 8 is not less than 10,000.
constexpr std::uint32_t kColumnCacheCoverage = 8;

}  // namespace

// Gives a column's values from the cache, filling it when the walk is long enough to pay for it.
// Null means that the caller reads the cells itself. A column already kept is given to any walk,
// however short.
const SharedColumn* Engine::shared_column(SheetId sheet, std::uint32_t col, std::uint32_t r0,
                                          std::uint32_t r1) const {
  State& state = *state_;
  if (!state.column_cache_on || r0 > r1) return nullptr;
  auto found = state.column_cache.find(column_key(sheet, col));
  if (found == state.column_cache.end()) {
    const std::optional<Extent> extent = sheet_extent(sheet);
    if (!extent) return nullptr;
    // Both ends are held to the last used row, so a whole-column range over 100 used rows counts
    // as 100. A range that starts below the last row shrinks to one row and is refused.
    const std::uint32_t wanted = std::min(r1, extent->last_row) - std::min(r0, extent->last_row);
    if (wanted + 1 < kColumnCacheMinRows ||
        std::uint64_t{wanted + 1} * kColumnCacheCoverage < std::uint64_t{extent->last_row} + 1) {
      return nullptr;
    }
    std::vector<Value> values;
    // A column beyond the used ones is kept with no values at all, so that later walks over it are
    // answered at once.
    if (col <= extent->last_col) {
      values.resize(std::size_t{extent->last_row} + 1);
      state.sheets[sheet].for_each_column_value(
          col, 0, extent->last_row,
          [&](std::uint32_t row, const StoredValue& value) { values[row] = value.get(); });
    }
    found =
        state.column_cache.emplace(column_key(sheet, col), SharedColumn(std::move(values))).first;
  }
  return &found->second;
}

CellView Engine::cell_entry(const CellRef& cell) const {
  return cell_view(cell, nullptr);
}

CellView Engine::cell_entry(const CellRef& cell, CellViewScratch& scratch) const {
  return cell_view(cell, &scratch);
}

// Without a scratch a formula copy keeps what its view points at, for the views that follow.
CellView Engine::cell_view(const CellRef& cell, CellViewScratch* scratch) const {
  CellView view;
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet) return view;
  std::uint64_t position = position_of(cell);
  const CellSlot* slot = sheet->cells.find(position);
  if (!slot) {
    std::uint64_t anchor = 0;
    if (sheet->piece_spill(position, anchor)) {
      view.kind = CellView::Kind::Spilled;
      view.anchor = cell_at(cell.sheet, anchor);
    }
    return view;
  }
  switch (slot->kind) {
    case CellKind::Empty:
      break;
    case CellKind::Literal:
      view.kind = CellView::Kind::Literal;
      view.literal = slot->value.get();
      break;
    case CellKind::Formula:
    {
      view.kind = CellView::Kind::Formula;
      const FormulaCell& formula = sheet->formulas[slot->formula];
      view.shared = formula.expr.get();
      // How far the cell stands from the shared tree's origin, negative when above or left of it.
      // With these a caller can read the shared tree without having it moved.
      view.row_offset = std::int64_t{cell.row} - position_row(formula.origin);
      view.col_offset = std::int64_t{cell.col} - position_col(formula.origin);
      // Without a scratch the tree and text are kept by the cell, so the view's pointers outlast
      // the call. With one they lie in the scratch for Own, and stand until it is used again; for
      // Shared no tree is moved and nothing is printed.
      if (!scratch) {
        view.expr = &formula.viewed_tree();
        view.text = &formula.viewed_text(*view.expr);
      } else if (scratch->formulas == CellViewScratch::Formulas::Own) {
        view.expr = &formula.tree(scratch->tree);
        scratch->text.clear();
        formula.append_text(scratch->text, *view.expr);
        view.text = &scratch->text;
      } else if (scratch->formulas == CellViewScratch::Formulas::Shared) {
        view.text = formula.typed_text();
      }
      break;
    }
  }
  return view;
}

// Answers for formulas alone. It asks for a view without a scratch, so the cell keeps its printed
// text from then on.
std::optional<std::string> Engine::find_cell(const CellRef& cell) const {
  CellView view = cell_entry(cell);
  if (view.kind != CellView::Kind::Formula) return std::nullopt;
  return *view.text;
}

std::optional<Extent> Engine::extent(SheetId sheet) const {
  return sheet_extent(sheet);
}

std::vector<CellRef> Engine::stored_cells(SheetId sheet) const {
  std::vector<CellRef> out;
  const EngineSheet* slot = state_->slot(sheet);
  if (!slot) return out;
  // The cells are cut into parts, one a thread: each part counts its cells per band of rows,
  // then files them at its own offsets inside each band; the bands, sorted apart, follow one
  // another in (row, column) order. A save or a walk over a million cells waits for no one
  // thread's pass and sort.
  constexpr std::uint32_t kBandRows = 4096;
  constexpr std::size_t kCellsPerPart = 1 << 16;
  platform::WorkerPool& pool = worker_pool();
  const CellColumns& cells = slot->cells;
  const std::size_t bands = cells.empty() || slot->rows.empty() ? 0 : slot->rows.last() / kBandRows + 1;
  std::vector<std::vector<std::uint64_t>> banded(bands);
  if (bands != 0) {
    // One part for every 65,536 cells, but at least one and no more than the pool has threads:
    // 300,000 cells make four parts where there are as many threads.
    const std::size_t parts =
        std::clamp<std::size_t>(cells.size() / kCellsPerPart, 1, pool.thread_count());
    const auto for_each_stored = [&](std::size_t part, auto&& visit) {
      cells.for_each_in_part(part, parts, [&](std::uint64_t position, const CellSlot& cell) {
        if (cell.kind != CellKind::Empty) visit(position);
      });
    };
    std::vector<std::size_t> offsets(parts * bands);  // [part * bands + band]
    pool.run(parts, [&](std::size_t part) {
      // A part counts only into its own row of the table, so the threads need no lock.
      std::size_t* counts = &offsets[part * bands];
      for_each_stored(part, [&](std::uint64_t position) { ++counts[position_row(position) / kBandRows]; });
    });
    std::vector<std::size_t> sizes(bands);
    for (std::size_t band = 0; band < bands; ++band) {
      // Turns the counts into starting places, and adds them up to the band's size. Counts of 3, 5
      // and 2 for a band become 0, 3 and 8, with a size of 10.
      for (std::size_t part = 0; part < parts; ++part)
        sizes[band] += std::exchange(offsets[part * bands + band], sizes[band]);
    }
    // The bands get their full size before any part writes, so that no thread moves a band while
    // another fills it.
    pool.run(bands, [&](std::size_t band) { banded[band].resize(sizes[band]); });
    pool.run(parts, [&](std::size_t part) {
      std::size_t* next = &offsets[part * bands];
      // Must meet the same cells as the counting walk did, since the places were laid out from its
      // counts; the sheet may not change in between.
      for_each_stored(part, [&](std::uint64_t position) {
        const std::size_t band = position_row(position) / kBandRows;
        banded[band][next[band]++] = position;
      });
    });
    // Packed positions order by row, then column.
    pool.run(bands, [&](std::size_t band) { sort_keys(banded[band]); });
  }
  std::vector<std::uint64_t> pieces;
  pieces.reserve(slot->spill_pieces);
  slot->spills.for_each([&](std::uint64_t anchor, const SheetSpill& spill) {
    // A blocked spill shows no pieces, so it adds no cells.
    if (spill.entry.blocked) return;
    slot->for_each_piece(anchor, spill, [&](std::uint64_t position, const StoredValue&) {
      pieces.push_back(position);
    });
  });
  sort_keys(pieces);
  std::vector<std::size_t> starts(bands + 1, 0);  // of each band in `out`, without spilled pieces
  for (std::size_t band = 0; band < bands; ++band) starts[band + 1] = starts[band] + banded[band].size();
  out.resize(starts[bands] + pieces.size());
  const auto cell_of = [&](std::uint64_t position) { return CellRef{sheet, position_row(position), position_col(position)}; };
  // With nothing to merge in, a band's place in the result is known beforehand and the bands are
  // written side by side.
  if (pieces.empty()) {
    pool.run(bands, [&](std::size_t band) {
      std::ranges::transform(banded[band], out.begin() + static_cast<std::ptrdiff_t>(starts[band]), cell_of);
    });
    return out;
  }
  // Spilled pieces lie in the gaps between stored cells: merged in, they keep the order.
  auto put = out.begin();
  auto piece = pieces.begin();
  for (const std::vector<std::uint64_t>& band : banded) {
    for (const std::uint64_t position : band) {
      for (; piece != pieces.end() && *piece < position; ++piece) *put++ = cell_of(*piece);
      *put++ = cell_of(position);
    }
  }
  // What is left lies after the last stored cell.
  for (; piece != pieces.end(); ++piece) *put++ = cell_of(*piece);
  return out;
}

// Lists literals and formulas in blocks of block_rows rows, for several threads to visit. Row
// 2,500 with blocks of 1,000 is in block 2; a block without inputs stays in place, empty.
// block_rows must not be zero. The entries point at the sheet's own slots, so the blocks must not
// be used once the sheet has changed.
StoredInputBlocks Engine::stored_input_blocks(SheetId sheet_id, std::uint32_t block_rows,
                                              platform::WorkerPool& pool) const {
  using Entry = StoredInputBlocks::Entry;
  StoredInputBlocks out;
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet || sheet->rows.empty()) return out;
  out.sheet_ = sheet;
  const std::size_t blocks = sheet->rows.last() / block_rows + 1;
  // The cells are cut into parts, one a thread: each part counts its inputs per block, then files
  // them at its own offsets inside each block, so that no two parts write the same entry.
  constexpr std::size_t kCellsPerPart = 1 << 16;
  const CellColumns& cells = sheet->cells;
  const std::size_t parts =
      std::clamp<std::size_t>(cells.size() / kCellsPerPart, 1, pool.thread_count());
  const auto for_each_input = [&](std::size_t part, auto&& visit) {
    cells.for_each_in_part(part, parts, [&](std::uint64_t position, const CellSlot& slot) {
      if (slot.kind == CellKind::Literal || slot.kind == CellKind::Formula) visit(position, slot);
    });
  };
  std::vector<std::size_t> offsets(parts * blocks);  // [part * blocks + block]
  pool.run(parts, [&](std::size_t part) {
    std::size_t* counts = &offsets[part * blocks];
    for_each_input(part, [&](std::uint64_t position, const CellSlot&) {
      ++counts[position_row(position) / block_rows];
    });
  });
  std::vector<std::size_t> sizes(blocks);
  for (std::size_t block = 0; block < blocks; ++block) {
    // The counts become starting places here by the same exchange as in stored_cells.
    for (std::size_t part = 0; part < parts; ++part)
      sizes[block] += std::exchange(offsets[part * blocks + block], sizes[block]);
  }
  out.blocks_.resize(blocks);
  pool.run(blocks, [&](std::size_t block) { out.blocks_[block].resize(sizes[block]); });
  pool.run(parts, [&](std::size_t part) {
    std::size_t* next = &offsets[part * blocks];
    for_each_input(part, [&](std::uint64_t position, const CellSlot& slot) {
      const std::size_t block = position_row(position) / block_rows;
      out.blocks_[block][next[block]++] = Entry{position, &slot};
    });
  });
  // Packed positions order by row, then column.
  pool.run(blocks, [&](std::size_t block) {
    sort_by_key(out.blocks_[block], [](const Entry& entry) { return entry.position; });
  });
  return out;
}

void StoredInputBlocks::visit(std::size_t block,
                              const std::function<void(const StoredInput&)>& visit) const {
  // This visit's own text room: blocks are visited on several threads at once.
  std::string text;
  // The entries are in position order, their slots scattered over the cell table: each slot is
  // fetched well ahead, and a formula's record once its slot is in.
  constexpr std::size_t kSlotsAhead = 16;
  constexpr std::size_t kFormulasAhead = 8;
  const std::vector<Entry>& entries = blocks_[block];
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (index + kSlotsAhead < entries.size()) __builtin_prefetch(entries[index + kSlotsAhead].slot);
    if (index + kFormulasAhead < entries.size()) {
      // This slot was asked for eight entries ago, so reading it now to find its formula should
      // not wait on memory.
      const CellSlot& ahead = *entries[index + kFormulasAhead].slot;
      if (ahead.kind == CellKind::Formula) __builtin_prefetch(&sheet_->formulas[ahead.formula]);
    }
    const Entry& entry = entries[index];
    const std::uint32_t row = position_row(entry.position);
    const std::uint32_t col = position_col(entry.position);
    if (entry.slot->kind == CellKind::Formula) {
      // Printed without keeping it, so a save leaves unviewed copies without a text.
      text.clear();
      sheet_->formulas[entry.slot->formula].append_text(text);
      // The text's room is used again for the next formula, so a visitor that wants to keep the
      // text has to copy it.
      visit({row, col, nullptr, text, {}});
    } else if (entry.slot->value.kind() == ValueKind::Text) {
      visit({row, col, nullptr, {}, entry.slot->value.text()});
    } else {
      const Value literal = entry.slot->value.get();
      visit({row, col, &literal, {}, {}});
    }
  }
}

// Pieces are added to the slots because they have none of their own. A spill's anchor is counted
// once, through its slot.
std::size_t Engine::sheet_cell_count(SheetId sheet) const {
  const EngineSheet* slot = state_->slot(sheet);
  return slot ? slot->cells.size() + slot->spill_pieces : 0;
}

std::optional<Extent> Engine::sheet_extent(SheetId sheet) const {
  const EngineSheet* slot = state_->slot(sheet);
  return slot ? slot->extent() : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Sheets

std::optional<std::string> Engine::sheet_name(SheetId sheet) const {
  if (sheet >= state_->sheets.size() || state_->sheets[sheet].deleted) return std::nullopt;
  return state_->sheets[sheet].name;
}

std::vector<SheetId> Engine::sheet_order() const {
  return state_->order;
}
// Deleted sheets are counted too, so all ids ever given out lie below this number.
std::size_t Engine::sheet_slot_count() const {
  return state_->sheets.size();
}

std::optional<SheetId> Engine::find_sheet(std::string_view name) const {
  return state_->find_sheet(name);
}

EngineResult<SheetId> Engine::add_sheet(std::string_view name) {
  State& state = *state_;
  if (name.empty()) return std::unexpected(error_of(EngineError::Kind::EmptySheetName));
  if (state.find_sheet(name)) {
    return std::unexpected(named_error(EngineError::Kind::SheetNameExists, name));
  }
  // What can run out of memory comes before the name is taken: a failed add leaves no sheet
  // holding the name outside the tab order.
  state.order.reserve(state.order.size() + 1);
  // The next index in the sheets; the id of a deleted sheet is not given to a new one.
  SheetId id = static_cast<SheetId>(state.sheets.size());
  state.sheets.emplace_back();
  try {
    state.name_sheet(id, std::string(name));
  } catch (...) {
    state.sheets.pop_back();
    throw;
  }
  // Cannot fail, as the room was made above, so a named sheet is sure to get its tab.
  state.order.push_back(id);
  // Formulas may have named the sheet before it existed and have to be linked to it now.
  // References across a span of tabs are linked anew as well, as the new tab changes the order
  // they are read from.
  relink_sheet_name_references(*this, state, name);
  relink_3d_references(*this, state);
  return id;
}

EngineResult<void> Engine::restore_sheet(SheetId sheet, std::string_view name,
                                         std::uint32_t position) {
  State& state = *state_;
  if (sheet >= state.sheets.size() || !state.sheets[sheet].deleted) {
    return std::unexpected(unknown_sheet(sheet));
  }
  // A position equal to the number of tabs is allowed and puts the sheet last, because the sheet
  // is not among them yet.
  if (position > state.order.size()) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::SheetPositionOutOfRange, .position = position});
  }
  if (name.empty()) return std::unexpected(error_of(EngineError::Kind::EmptySheetName));
  if (state.find_sheet(name)) {
    return std::unexpected(named_error(EngineError::Kind::SheetNameExists, name));
  }
  // The id comes back with an empty sheet; the cells it had before are not restored here.
  state.sheets[sheet] = EngineSheet{};
  state.name_sheet(sheet, std::string(name));
  state.order.insert(state.order.begin() + position, sheet);
  relink_sheet_name_references(*this, state, name);
  relink_3d_references(*this, state);
  return {};
}

// The position counts in the order as it will be after the move: with tabs A, B, C, moving A to 1
// gives B, A, C. The number of tabs itself is thus out of range. Names stay the same, so only
// references across tabs are linked again.
EngineResult<void> Engine::move_sheet(SheetId sheet, std::uint32_t position) {
  State& state = *state_;
  if (!state.live_sheet(sheet)) return std::unexpected(unknown_sheet(sheet));
  if (position >= state.order.size()) {
    return std::unexpected(
        EngineError{.kind = EngineError::Kind::SheetPositionOutOfRange, .position = position});
  }
  state.order.erase(std::find(state.order.begin(), state.order.end(), sheet));
  state.order.insert(state.order.begin() + position, sheet);
  relink_3d_references(*this, state);
  return {};
}

// Looks through all the sheets and not just the one whose rows changed, since a subtotal may read
// rows of another sheet.
std::vector<CellRef> subtotal_formula_cells(const Engine::State& state) {
  std::vector<CellRef> out;
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    state.sheets[id].for_each_formula([&](const FormulaCell& formula) {
      if (formula.subtotal) out.push_back(cell_at(id, formula.position));
    });
  }
  return out;
}

EngineResult<RecalcOutcome> Engine::set_row_visibility(SheetId sheet, std::uint32_t row,
                                                       std::uint8_t state_byte) {
  const RowStates one{row, row, state_byte};
  return set_rows_visibility(sheet, {&one, 1});
}

EngineResult<RecalcOutcome> Engine::set_rows_visibility(SheetId sheet,
                                                        std::span<const RowStates> runs) {
  State& state = *state_;
  EngineSheet* target = state.live_sheet(sheet);
  if (!target) return std::unexpected(unknown_sheet(sheet));
  // All runs are checked before one is applied, so a refused call leaves the rows as they were.
  for (const RowStates& run : runs) {
    if (run.first > run.last || run.last >= kMaxRows)
      return std::unexpected(error_of(EngineError::Kind::CellOutOfRange));
  }
  std::vector<platform::RunMap<std::uint8_t>::Stretch> stretches;
  stretches.reserve(runs.size());
  for (const RowStates& run : runs)
    stretches.push_back({run.first, run.last, run.state});
  // When no row's state changes there is nothing to recalculate.
  if (!target->row_index.assign_all(stretches)) return RecalcOutcome{};
  if (state.change_log) {
    // The cells are not listed in the log: the flag stands for all subtotals, however many calls
    // set it before the log is worked off.
    state.subtotal_recalc_pending = true;
    return RecalcOutcome{};
  }
  return recalculate_changed(*this, state, subtotal_formula_cells(state));
}

std::uint8_t Engine::row_visibility(SheetId sheet, std::uint32_t row) const {
  const EngineSheet* slot = state_->slot(sheet);
  if (!slot) return 0;
  return slot->row_index.at(row);
}

bool Engine::subtotal_cell_lookup(const CellRef& cell) const {
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet) return false;
  const FormulaCell* formula = sheet->formula_at(position_of(cell));
  return formula && formula->subtotal;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Engine::subtotal_cells_in(
    const SheetRect& area) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const EngineSheet* sheet = state_->slot(area.sheet);
  if (!sheet) return out;
  sheet->cells.for_each_in(
      area.c0, area.c1, area.r0, area.r1, [&](std::uint64_t position, const CellSlot& slot) {
        if (slot.kind == CellKind::Formula && sheet->formulas[slot.formula].subtotal)
          out.emplace_back(position_row(position), position_col(position));
      });
  // The walk goes column by column.
  std::ranges::sort(out);
  return out;
}

// A formula that does not spill has the size 1 by 1. None is given for a blocked spill, for a
// spilled piece and for a cell without a formula.
std::optional<std::pair<std::uint32_t, std::uint32_t>> Engine::spill_size(
    const CellRef& cell) const {
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet || !sheet->formula_at(position_of(cell))) return std::nullopt;
  const SheetSpill* spill = sheet->spills.find(position_of(cell));
  if (!spill) return std::make_pair(1u, 1u);
  if (spill->entry.blocked) return std::nullopt;
  return std::make_pair(spill->entry.rows, spill->entry.cols);
}

std::optional<std::vector<std::string>> Engine::sheets_between(std::string_view first,
                                                               std::string_view last) const {
  const State& state = *state_;
  auto tab_position = [&](std::string_view name) -> std::optional<std::size_t> {
    // A deleted or unknown name has no tab, and without both ends there is no span to list.
    std::optional<SheetId> id = state.find_sheet(name);
    if (!id) return std::nullopt;
    auto found = std::find(state.order.begin(), state.order.end(), *id);
    if (found == state.order.end()) return std::nullopt;
    return static_cast<std::size_t>(found - state.order.begin());
  };
  std::optional<std::size_t> p = tab_position(first), q = tab_position(last);
  if (!p || !q) return std::nullopt;
  std::vector<std::string> names;
  // The two names may come in either order and both ends belong to the span. From the third tab to
  // the first gives the first three, in tab order.
  for (std::size_t at = std::min(*p, *q); at <= std::max(*p, *q); ++at) {
    names.push_back(state.sheets[state.order[at]].name);
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Queries

std::optional<SpillEntry> Engine::spill_entry_at(const CellRef& cell) const {
  const EngineSheet* sheet = state_->slot(cell.sheet);
  if (!sheet) return std::nullopt;
  const SheetSpill* spill = sheet->spills.find(position_of(cell));
  return spill ? std::optional<SpillEntry>(spill->entry) : std::nullopt;
}

std::optional<SheetRect> Engine::spill_area_of(const CellRef& cell) const {
  std::optional<SpillEntry> entry = spill_entry_at(cell);
  if (!entry || entry->blocked) return std::nullopt;
  // The last row and column are part of the area: an anchor in row 4 with three rows ends at row
  // 6.
  return SheetRect{cell.sheet, cell.row, cell.col, cell.row + entry->rows - 1,
                   cell.col + entry->cols - 1};
}

// Answers for the pieces alone. The anchor has a slot of its own, so it is seen as a formula and
// gives none.
std::optional<CellRef> Engine::spill_anchor_of(const CellRef& cell) const {
  CellView view = cell_entry(cell);
  if (view.kind != CellView::Kind::Spilled) return std::nullopt;
  return view.anchor;
}

std::vector<SpillRecord> Engine::sheet_spills(SheetId sheet) const {
  std::vector<SpillRecord> out;
  const EngineSheet* slot = state_->slot(sheet);
  if (!slot) return out;
  // Blocked spills are listed too, marked as such and with the size they would need.
  slot->spills.for_each([&](std::uint64_t position, const SheetSpill& spill) {
    const SpillEntry& entry = spill.entry;
    out.push_back(SpillRecord{cell_at(sheet, position), entry.rows, entry.cols, entry.blocked});
  });
  std::sort(out.begin(), out.end(),
            [](const SpillRecord& a, const SpillRecord& b) { return a.anchor < b.anchor; });
  return out;
}

std::vector<CellRef> Engine::dependents_of(const CellRef& cell) const {
  return state_->graph.dependents(cell);
}

std::vector<SheetRect> Engine::precedents_of(const CellRef& cell) const {
  return state_->graph.precedent_areas(cell);
}

// Formula records are counted by capacity, so free ones and spare room are in the sum. The trees
// and kept texts that they point at are not added here.
std::size_t Engine::memory_bytes() const {
  std::size_t total = state_->graph.memory_bytes();
  for (const EngineSheet& sheet : state_->sheets) {
    total += sheet.cells.memory_bytes() + sheet.formulas.capacity() * sizeof(FormulaCell) +
             sheet.spills.memory_bytes() + sheet.spill_tiles.memory_bytes() +
             sheet.spill_pieces * sizeof(StoredValue) + sheet.rows.memory_bytes() +
             sheet.cols.memory_bytes();
  }
  return total;
}

}  // namespace norva::formula

namespace norva::formula {

std::expected<CellContent, EngineError> parse_cell_content(std::string_view text,
                                                           CellTextSource source) {
  if (text.empty()) return CellContent::empty();
  if (text.front() == '=') {
    auto parsed = parse_formula(text, source == CellTextSource::Typed ? kMaxFormulaLength
                                                                      : kMaxPrintedFormulaLength);
    // The 1 stands for the equals sign, which the bound leaves out. A formula that reads well can
    // still be refused here, for what it might print to later.
    if (parsed && text.size() > kAlwaysPrintableLength &&
        1 + printed_length_bound(*parsed) > kMaxPrintedFormulaLength) {
      parsed = std::unexpected(ParseError{.message = "formula is too long", .position = 0});
    }
    if (!parsed) {
      return std::unexpected(EngineError{.kind = EngineError::Kind::InvalidFormula,
                                         .parse_message = parsed.error().message,
                                         .parse_position = parsed.error().position});
    }
    // The text goes along with the tree, and the cell decides on entry whether it needs to be
    // kept.
    return CellContent::formula(std::string(text),
                                std::make_shared<const Expr>(std::move(*parsed)));
  }
  return CellContent::literal(read_typed_literal(text, false).value);
}

// Reads a typed text as a value by a row of tests whose order matters; the first that fits
// decides, and what fits none stays a text. The format is looked for only on request.
TypedLiteral read_typed_literal(std::string_view text, bool with_format,
                                std::optional<std::int32_t> current_year) {
  const auto as_text = [&] { return TypedLiteral{Value(std::string(text)), std::nullopt}; };
  if (text.empty()) return {};
  // Comes before the other tests so that an apostrophe can force a text: '12 becomes the text 12,
  // and 'TRUE a text and not a logical.
  if (text.front() == '\'') return {Value(std::string(text.substr(1))), std::nullopt};
  if (platform::ascii::iequals(text, "TRUE")) return {Value::boolean(true), std::nullopt};
  if (platform::ascii::iequals(text, "FALSE")) return {Value::boolean(false), std::nullopt};
  // Every error literal starts with "#"; other texts skip the lookup and its refusal text.
  if (text.front() == '#') {
    if (auto error = parse_error_literal(text)) return {Value(*error), std::nullopt};
  }
  // White space at an end keeps a text a text, so " 12" is not read as a number.
  if (text_detail::has_white_space_at_an_end(text)) return as_text();
  // Most texts fail the quick test and skip the number and date readings.
  if (!may_read_as_number(text)) return as_text();
  const std::optional<double> number = text_to_number(text);
  // Without a wish for the format the number is enough, and the costlier reading below is spared.
  if (number && !with_format) return {Value(*number), std::nullopt};
  const std::optional<TypedInput> typed =
      current_year ? parse_typed_input(text, *current_year) : parse_typed_input(text);
  const std::optional<std::string_view> format = typed && with_format ? typed->format : std::nullopt;
  // When both readings succeed, the value is that of the plain number and just the format comes
  // from the other.
  if (number) return {Value(*number), format};
  if (typed) return {Value(typed->value), format};
  return as_text();
}

}  // namespace norva::formula
