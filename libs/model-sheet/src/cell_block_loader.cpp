/*
 * Gathers cells into a column-wise block that the engine takes in one write, and lets formulas
 * that are copies of each other share one tree. The add functions end in put, which appends the
 * cell and remembers it as the neighbour above and to the left for the next one. take_block hands
 * out the block and starts a new round. The per-column records in columns_ outlive the round, and
 * a round number on them and on each shared formula tells whether its slot or index belongs to the
 * current block.
 */
#include "norva/model_sheet/cell_block_loader.hpp"

#include <algorithm>
#include <utility>

#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

// Shifts the shared tree from its origin to the given cell. The subtraction is signed and 64 bits
// wide, so an origin at row 5 moved to row 3 gives -2 and does not wrap.
formula::Expr CellBlockLoader::moved(const Shared& shared, std::uint32_t row, std::uint32_t col) {
  return formula::offset_formula(*shared.tree,
                                 std::int64_t{row} - formula::position_row(shared.origin),
                                 std::int64_t{col} - formula::position_col(shared.origin));
}

// Grows the list on demand. A reference from here may be invalidated by a call for a higher
// column, so hold it only while working on the same column.
CellBlockLoader::Column& CellBlockLoader::column(std::uint32_t col) {
  if (col >= columns_.size()) columns_.resize(std::size_t{col} + 1);
  return columns_[col];
}

// Lists the formula in the block the first time a round meets it and returns the same index
// afterwards. An index from an earlier round points into a block already handed out, hence the
// check of the round.
std::uint32_t CellBlockLoader::formula_index(const std::shared_ptr<Shared>& shared) {
  if (shared->round != round_) {
    shared->round = round_;
    shared->index = static_cast<std::uint32_t>(block_.formulas.size());
    block_.formulas.push_back({shared->origin, shared->tree, shared->typed});
  }
  return shared->index;
}

void CellBlockLoader::put(std::uint32_t row, std::uint32_t col, formula::BlockCell entry,
                          std::shared_ptr<Shared> formula) {
  Column& at = column(col);
  at.row = row;
  at.last = std::move(formula);
  // A literal arrives with a null formula, which clears both neighbours, so a formula after it is
  // not taken for a copy of something further away.
  left_ = at.last;
  left_row_ = row;
  left_col_ = col;
  // The column's first cell in this round opens its slot. The reservation uses the number of cells
  // the column had in the last block it was part of.
  if (at.round != round_) {
    at.round = round_;
    at.slot = static_cast<std::uint32_t>(block_.columns.size());
    block_.columns.push_back({col, {}});
    block_.columns.back().cells.reserve(at.listed);
    ascending_.push_back(true);
  }
  std::vector<formula::BlockCell>& cells = block_.columns[at.slot].cells;
  // An equal row counts as out of order too, so that take_block also removes duplicates.
  if (!cells.empty() && cells.back().row >= row) ascending_[at.slot] = false;
  cells.push_back(std::move(entry));
  ++added_;
}

void CellBlockLoader::add_literal(std::uint32_t row, std::uint32_t col, formula::Value value) {
  put(row, col, formula::BlockCell{row, formula::BlockCell::kLiteral, std::move(value)}, nullptr);
}

void CellBlockLoader::add_text(std::uint32_t row, std::uint32_t col,
                               const formula::SharedText& text) {
  // The entry keeps the address of the caller's text, so that text must outlive the block.
  put(row, col, formula::BlockCell{row, formula::BlockCell::kLiteral, {}, &text}, nullptr);
}

void CellBlockLoader::add_fill_copy(std::uint32_t row, std::uint32_t col) {
  // The column must already have a head from an earlier add_formula. The pointer is copied first
  // because put receives it by move.
  std::shared_ptr<Shared> head = column(col).head;
  const std::uint32_t index = formula_index(head);
  put(row, col, formula::BlockCell{row, index, {}}, std::move(head));
}

// Looks for a tree to share in a fixed order: the cell directly above, the cell directly to the
// left, then a formula with the same text. Failing these, the cell becomes a new head.
void CellBlockLoader::add_formula(std::uint32_t row, std::uint32_t col,
                                  formula::CellContent::Formula formula, bool try_above) {
  Column& at = column(col);
  if (try_above && at.last && at.row + 1 == row &&
      formula::prints_as_moved_formula(formula.text, *at.last->tree,
                                       std::int64_t{row} - formula::position_row(at.last->origin),
                                       std::int64_t{col} - formula::position_col(at.last->origin),
                                       printed_)) {
    at.head = at.last;
  } else {
    // Copies share the tree with their own printed texts, whatever this cell's text is.
    const bool printed = formula.text.size() > 1 &&
                         formula.text.compare(1, std::string::npos,
                                              formula::formula_to_text(*formula.expr)) == 0;
    // A printed formula filled right from the cell before it shares that cell's tree.
    const bool left_copy = printed && left_ && left_row_ == row && left_col_ + 1 == col &&
                           moved(*left_, row, col) == *formula.expr;
    // One the round met before with the same text shares that one's tree where it prints so
    // from here: a formula of no relative references (TRUE(), =$A$1) standing in many cells
    // apart is held once.
    std::shared_ptr<Shared>* same = nullptr;
    if (printed && !left_copy) {
      // The key is the hash of the text, so two texts may meet in one entry; the print test that
      // follows tells them apart. A new text leaves an empty entry here, which is filled once its
      // head exists.
      same = &same_text_[std::hash<std::string>{}(formula.text)];
      if (*same && !formula::prints_as_moved_formula(
                       formula.text, *(*same)->tree,
                       std::int64_t{row} - formula::position_row((*same)->origin),
                       std::int64_t{col} - formula::position_col((*same)->origin), printed_))
        same = nullptr;
    }
    if (left_copy) {
      at.head = left_;
    } else if (same && *same) {
      at.head = *same;
    } else {
      at.head = std::make_shared<Shared>(Shared{formula::pack_position(row, col), formula.expr, nullptr, kNone, 0});
      if (same) *same = at.head;
    }
    // A text that differs from the printed form of its tree, say by extra spaces, gets a formula
    // entry of its own with the typed text. The head stays without it, so copies below still print
    // normally.
    if (!printed) {
      const std::uint32_t index = formula_index(std::make_shared<Shared>(
          Shared{at.head->origin, formula.expr,
                 std::make_shared<const std::string>(std::move(formula.text)), kNone, 0}));
      put(row, col, formula::BlockCell{row, index, {}}, at.head);
      return;
    }
  }
  const std::uint32_t index = formula_index(at.head);
  put(row, col, formula::BlockCell{row, index, {}}, at.head);
}

void CellBlockLoader::set_array_extent(std::uint32_t row, std::uint32_t col,
                                       formula::ArrayExtent extent) {
  // An extent that is empty, runs over the sheet's edge or holds too many elements is dropped
  // silently. The sums and the product use 64 bits so that large values cannot wrap past the
  // limits.
  if (extent.rows == 0 || extent.cols == 0 || std::uint64_t{row} + extent.rows > kLastRow + 1 ||
      std::uint64_t{col} + extent.cols > kLastCol + 1 ||
      std::uint64_t{extent.rows} * extent.cols > formula::kMaxArrayElements) {
    return;
  }
  block_.arrays.emplace_back(formula::pack_position(row, col), extent);
}

formula::CellBlock CellBlockLoader::take_block() {
  formula::CellBlock block = std::exchange(block_, {});
  std::vector<bool> ascending = std::exchange(ascending_, {});
  same_text_.clear();
  added_ = 0;
  // Makes each slot and index of the old round stale at once, without visiting columns or
  // formulas.
  ++round_;
  if (block.columns.empty()) return block;
  // The area starts inside out, with the first row at the sheet's last and the last at 0, so that
  // the min and max below close it around the cells.
  block.area = {sheet_, kLastRow, kLastCol, 0, 0};
  for (std::size_t slot = 0; slot < block.columns.size(); ++slot) {
    std::vector<formula::BlockCell>& cells = block.columns[slot].cells;
    columns_[block.columns[slot].col].listed = static_cast<std::uint32_t>(cells.size());
    // Cells listed out of order are put in order; a position listed twice keeps its last
    // content, as entering the cells one by one would.
    if (!ascending[slot]) {
      // Stability keeps equal rows in the order they were added: rows 3, 1, 3 become 1, 3, 3, and
      // the loop keeps the later 3.
      std::ranges::stable_sort(cells, {}, &formula::BlockCell::row);
      std::vector<formula::BlockCell> kept;
      for (std::size_t at = 0; at < cells.size(); ++at) {
        if (at + 1 == cells.size() || cells[at + 1].row != cells[at].row)
          kept.push_back(std::move(cells[at]));
      }
      cells = std::move(kept);
    }
    block.area.r0 = std::min(block.area.r0, cells.front().row);
    block.area.r1 = std::max(block.area.r1, cells.back().row);
  }
  // Sorting has to wait until the loop is done, because ascending is indexed by the slots in their
  // original order.
  std::ranges::sort(block.columns, {}, &formula::BlockColumn::col);
  block.area.c0 = block.columns.front().col;
  block.area.c1 = block.columns.back().col;
  return block;
}

std::expected<void, ModelError> CellBlockLoader::write_block(formula::Engine& engine,
                                                             const formula::CellBlock& block) {
  if (block.columns.empty()) return {};
  if (auto written = engine.write_block(block); !written)
    return std::unexpected(ModelError::from_engine(std::move(written.error())));
  return {};
}

std::expected<void, ModelError> CellBlockLoader::write_literal_runs(
    formula::Engine& engine, std::span<formula::LiteralColumn> columns) {
  // The gathered cells go first; if that fails, no run is written.
  if (auto written = write(engine); !written) return written;
  if (auto written = engine.write_literal_runs(sheet_, 0, columns); !written)
    return std::unexpected(ModelError::from_engine(std::move(written.error())));
  // The runs bypass put, so the neighbour records are updated here. Otherwise a formula below a
  // run could be taken for a copy of one the run has replaced.
  for (const formula::LiteralColumn& literal : columns) {
    if (literal.run.size() == 0) continue;
    Column& at = column(literal.col);
    at.row = literal.run.rows().back();
    at.last = nullptr;
    left_ = nullptr;
  }
  return {};
}

}  // namespace norva::model
