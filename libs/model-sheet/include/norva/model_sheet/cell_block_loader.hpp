#pragma once
// The cells a load enters, gathered into block writes a round at a time: each round goes in as
// one block, and a formula that is the fill of its neighbour above or on the left shares that
// neighbour's tree, as the copies of a fill do.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/engine.hpp"
#include "norva/model_sheet/error.hpp"

namespace norva::model {

class CellBlockLoader {
 public:
  // The cells a round holds before its loader writes it: the block stays a few hundred KB.
  static constexpr std::size_t kRoundCells = 8192;

  explicit CellBlockLoader(formula::SheetId sheet) : sheet_(sheet) {}

  // Cells on the grid, in any order; a position added twice in one round keeps its last
  // content, as entering the cells one by one would.
  void add_literal(std::uint32_t row, std::uint32_t col, formula::Value value);
  // A workbook's shared text, kept once however many cells show it. The text outlives the round.
  void add_text(std::uint32_t row, std::uint32_t col, const formula::SharedText& text);
  // A formula read from its text. With `try_above`, a text that prints as the formula right
  // above moved down a row shares that formula's tree; a printed formula that is the cell on
  // its left moved right shares that one's, and one that prints as a formula of the round with
  // the same text moved here (no relative references) shares that one's.
  void add_formula(std::uint32_t row, std::uint32_t col, formula::CellContent::Formula formula,
                   bool try_above);
  // A formula its reader found to be the fill of the column's last formula read, entered unread.
  void add_fill_copy(std::uint32_t row, std::uint32_t col);
  // Makes the formula just added at the cell a legacy array over the extent. An extent past the
  // grid or the array bound is left out: the formula stays a dynamic one.
  void set_array_extent(std::uint32_t row, std::uint32_t col, formula::ArrayExtent extent);

  // The cells added since the last write.
  std::size_t size() const { return added_; }
  // The cells added since the last write as one block in the engine's order, and starts the next
  // round: a loader can fill the next block on one thread while another writes this one.
  formula::CellBlock take_block();
  // Writes a taken block (logged or recalculated as the engine's block write does).
  static std::expected<void, ModelError> write_block(formula::Engine& engine,
                                                     const formula::CellBlock& block);
  std::expected<void, ModelError> write(formula::Engine& engine) {
    return write_block(engine, take_block());
  }
  // Writes the round so far, then columns of literals typed on any thread, which count as the
  // cells added last: a formula below one of them is no fill of one above it.
  std::expected<void, ModelError> write_literal_runs(formula::Engine& engine,
                                                     std::span<formula::LiteralColumn> columns);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // A formula's tree as its copies share it, and where the current round lists it.
  struct Shared {
    std::uint64_t origin;
    std::shared_ptr<const formula::Expr> tree;
    std::shared_ptr<const std::string> typed;
    std::uint32_t round;
    std::uint32_t index;
  };
  struct Column {
    std::uint32_t row = kNone;     // the last cell added
    std::shared_ptr<Shared> last;  // its formula as copies share it, none for a literal
    std::shared_ptr<Shared> head;  // the last formula whose text was read, as copies share it
    std::uint32_t round = kNone;   // the round whose block lists the column, at `slot`
    std::uint32_t slot = 0;
    // The cells the column listed in the last round taken, which the next one starts room for:
    // a load's rounds mostly list as many.
    std::uint32_t listed = 0;
  };

  // The shared tree as the cell's own formula would read.
  static formula::Expr moved(const Shared& shared, std::uint32_t row, std::uint32_t col);
  Column& column(std::uint32_t col);
  std::uint32_t formula_index(const std::shared_ptr<Shared>& shared);
  // Lists the cell in the round's block, the column's and the row's last formula kept as `formula`.
  void put(std::uint32_t row, std::uint32_t col, formula::BlockCell entry,
           std::shared_ptr<Shared> formula);

  formula::SheetId sheet_;
  std::uint32_t round_ = 0;
  std::size_t added_ = 0;
  std::vector<Column> columns_;   // by column, up to the last one met
  std::shared_ptr<Shared> left_;  // the formula of the cell added last, as copies share it
  std::uint32_t left_row_ = 0;
  std::uint32_t left_col_ = 0;
  formula::CellBlock block_;
  std::vector<bool> ascending_;  // per column of the block: its rows came in ascending order
  // The round's last formula read with a printed text, by the text's hash.
  std::unordered_map<std::size_t, std::shared_ptr<Shared>> same_text_;
  std::string printed_;
};

}  // namespace norva::model
