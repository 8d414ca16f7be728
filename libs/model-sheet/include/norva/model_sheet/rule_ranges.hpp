#pragma once
// The range algebra shared by conditional formats and validations: re-anchoring formulas when a
// rule's ranges change, normalising a rectangle list, subtracting a rectangle, merging a pasted
// rule into an equal one, renumbering, and rule cells that follow pastes, moves and sorts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/rules.hpp"

namespace norva::model {

// A line a sort moved: rows for a row sort, columns for a column sort.
struct LineMove {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  friend bool operator==(const LineMove&, const LineMove&) = default;
};

// Mergeable rectangles joined until none of the three merge rules applies (same rows and
// touching or overlapping columns, one inside the other, same columns and touching or
// overlapping rows), sorted by (c0, r0). Near-linear: rectangles are swept by their keys
// instead of rescanning the list after each merge.
std::vector<CellRect> normalize_rule_ranges(std::vector<CellRect> ranges);
// Up to four rectangles: above, below, left, right of the overlap; `a` itself when they miss.
std::vector<CellRect> subtract_rect(const CellRect& a, const CellRect& cut);
std::vector<CellRect> subtract_rect_from_list(const std::vector<CellRect>& list,
                                              const CellRect& cut);
// Moves the formulas by the anchor's shift from `ranges` to `new_ranges`, then takes the new
// list as given; false, changing nothing, when either list is empty.
bool reanchor_rule(std::vector<CellRect>& ranges, const std::vector<std::string*>& formulas,
                   const std::vector<CellRect>& new_ranges);
std::optional<DataValidation> moved_validation_copy(const DataValidation& rule,
                                                    const std::vector<CellRect>& new_ranges);
std::optional<CfRule> moved_cf_rule_copy(const CfRule& rule,
                                         const std::vector<CellRect>& new_ranges);
// Merges `pasted` into an equal rule of the list (the preferred one first) or inserts it (at
// `position` when `insert` and it fits, else at the end); the index where it now is.
std::size_t paste_validations(std::vector<DataValidation>& list, DataValidation pasted,
                              std::optional<std::size_t> preferred, bool insert,
                              std::size_t position);
std::size_t paste_cf_rules(std::vector<CfRule>& list, CfRule pasted,
                           std::optional<std::size_t> preferred, bool insert, std::size_t position);
// Ids 0 and repeated ids become fresh ones; priorities become 1..n in list order.
void renumber_cf_rules(std::vector<CfRule>& rules);
// Takes the rectangles out of every rule, re-anchoring what is left; rules left without a range
// go. `changed` is set when a rule was touched.
void cut_validation_ranges(std::vector<DataValidation>& list, const std::vector<CellRect>& cut,
                           bool& changed);
// The rule cells on moved lines of the block [first, last] across the sort travel with them.
std::vector<CellRect> permuted_rule_ranges(const std::vector<CellRect>& ranges, bool columns,
                                           std::uint32_t first, std::uint32_t last,
                                           const std::vector<LineMove>& moves);
void permute_cf_ranges(std::vector<CfRule>& rules, bool columns, std::uint32_t first,
                       std::uint32_t last, const std::vector<LineMove>& moves);
void permute_validation_ranges(std::vector<DataValidation>& rules, bool columns,
                               std::uint32_t first, std::uint32_t last,
                               const std::vector<LineMove>& moves);

// The rules covering `source` laid over the destination, repeated down and across (0 counts as
// 1); the destination block's old rule cells go first.
std::expected<void, ModelError> paste_block_rules(Workbook& workbook, const SheetRect& source,
                                                  SheetId dest_sheet, std::uint32_t dest_row,
                                                  std::uint32_t dest_col, std::uint32_t repeat_down,
                                                  std::uint32_t repeat_across, bool formats,
                                                  bool validations);
// The rules of `source` leave it and arrive at the destination; "invalid range" when the moved
// block would leave the grid. Checked before anything changes.
std::expected<void, ModelError> move_block_rules(Workbook& workbook, const SheetRect& source,
                                                 SheetId dest_sheet, std::uint32_t dest_row,
                                                 std::uint32_t dest_col);
// After a sort moved lines of the block [first, last] across the sort direction.
void permute_rules_after_sort(Workbook& workbook, SheetId sheet, bool columns, std::uint32_t first,
                              std::uint32_t last, const std::vector<LineMove>& moves);

}  // namespace norva::model
