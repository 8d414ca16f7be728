#pragma once
// A workbook turned into its snapshot and back. Writing reads the workbook only; loading builds
// a fresh workbook, recalculated once, or fails with the first error met and leaves nothing.

#include <cstdint>
#include <expected>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::model {

// Sheets in tab order, styles in id order (so style numbers equal style ids), names with their
// scope as a tab position.
WorkbookSnapshot workbook_to_snapshot(const Workbook& workbook);
// Cells with content or an own style, sorted by row, then column; a piece of a spilled array is
// written without input.
SheetSnapshot sheet_to_snapshot(const Workbook& workbook, SheetId sheet, std::string_view name);
// The snapshot without the sheets' cells, for a writer that takes them from
// `visit_snapshot_cells` as it writes.
WorkbookSnapshot workbook_records(const Workbook& workbook);
// Rows a block of a sheet's snapshot cells holds.
inline constexpr std::uint32_t kSnapshotBlockRows = 4096;

// A snapshot cell as a walk hands it over; its input is valid during the visit.
struct CellSnapshotView {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string_view input;
  StyleId style = 0;
  std::optional<std::uint32_t> text = std::nullopt;  // instead of the input: a place in the listed long texts
};

// The long texts a snapshot lists once for the cells to name: each stored literal text of
// kListedTextBytes or more that two or more cells show, as one text, however many cells show it.
// Known by the address of the stored bytes, so valid while the workbook does not change.
class ListedTexts {
 public:
  static constexpr std::size_t kListedTextBytes = 256;
  explicit ListedTexts(const Workbook& workbook);
  // The texts in the order they are numbered.
  const std::vector<std::string>& texts() const { return texts_; }
  std::optional<std::uint32_t> place_of(std::string_view stored) const;

 private:
  std::vector<std::string> texts_;
  std::unordered_map<const char*, std::uint32_t> places_;
};

// The cells the sheet's snapshot lists, in its order, from one walk over the sheet, cut into
// blocks of whole rows that may be visited on several threads at once while the workbook does
// not change.
class SnapshotCellBlocks {
 public:
  // With `listed`, a cell showing one of its texts names it instead of spelling its input.
  SnapshotCellBlocks(const Workbook& workbook, SheetId sheet, std::uint32_t block_rows,
                     platform::WorkerPool& pool, const ListedTexts* listed = nullptr);
  std::size_t count() const { return count_; }
  // visit(const CellSnapshotView&) for the cells of rows [block * block_rows,
  // (block + 1) * block_rows) in order.
  template <class Visit>
  void visit(std::size_t block, Visit&& visit) const;

 private:
  using Styled = std::pair<std::uint64_t, StyleId>;  // packed position, own style
  std::uint32_t block_rows_;
  const ListedTexts* listed_;
  formula::StoredInputBlocks inputs_;
  std::vector<Styled> styled_;  // ascending
  std::size_t count_;
};
// At least as many as the sheet's snapshot lists.
std::size_t snapshot_cell_bound(const Workbook& workbook, SheetId sheet);

// A cell input whose formula did not parse: loaded as text, so that one bad cell does not cost
// the document.
struct SnapshotRepair {
  std::uint32_t sheet_index = 0;  // position in the snapshot's sheet list
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  std::string message;  // the parser's
  friend bool operator==(const SnapshotRepair&, const SnapshotRepair&) = default;
};

struct LoadedWorkbook {
  std::unique_ptr<Workbook> workbook;
  std::vector<SnapshotRepair> repairs;
};

// The cells' texts are read on the pool; the result is the same for any thread count.
std::expected<LoadedWorkbook, ModelError> workbook_from_snapshot(
    WorkbookSnapshot snapshot, platform::WorkerPool& pool = platform::shared_worker_pool());

template <class Visit>
void SnapshotCellBlocks::visit(std::size_t block, Visit&& visit) const {
  // Own styles merged into the engine's walk; a cell with an own style and no content comes
  // from the style alone.
  const auto block_start = [&](std::size_t start) {
    return std::ranges::lower_bound(styled_, formula::pack_position(start * block_rows_, 0), {},
                                    &Styled::first);
  };
  auto next_styled = block_start(block);
  const auto styled_end = block_start(block + 1);
  const auto visit_styled_before = [&](std::uint64_t key) {
    for (; next_styled != styled_end && next_styled->first < key; ++next_styled) {
      visit(CellSnapshotView{formula::position_row(next_styled->first),
                             formula::position_col(next_styled->first), {}, next_styled->second});
    }
  };
  std::string literal;  // a literal's input text
  if (block < inputs_.count()) {
    inputs_.visit(block, [&](const formula::StoredInput& stored) {
      CellSnapshotView cell{stored.row, stored.col, stored.formula, 0, std::nullopt};
      if (stored.literal) {
        literal = value_to_input_text(*stored.literal);
        cell.input = literal;
      } else if (stored.formula.empty()) {
        cell.text = listed_ ? listed_->place_of(stored.text) : std::nullopt;
        if (!cell.text) {
          literal = quote_text_input(stored.text);
          cell.input = literal;
        }
      }
      if (cell.input.empty() && !cell.text) return;
      const std::uint64_t key = formula::pack_position(stored.row, stored.col);
      visit_styled_before(key);
      if (next_styled != styled_end && next_styled->first == key) cell.style = (next_styled++)->second;
      visit(std::as_const(cell));
    });
  }
  visit_styled_before(std::numeric_limits<std::uint64_t>::max());
}

}  // namespace norva::model
