// Random edit sequences on a sheet model and its conditional-format rules: every invariant must
// hold after each step (sorted disjoint merges, style counts equal to a rebuild, no default line
// records, rule ranges ordered and on the grid).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "norva/model_sheet/merges.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sheet_edits.hpp"

namespace {

using namespace norva::model;

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  // Takes up to three bytes, high byte first, so the value stays below 2^24 and cannot overflow.
  // Bytes 1, 2, 3 give 66051, and with bound 7 the result is 6. Short input uses whatever bytes
  // are left; empty input gives 0.
  std::uint32_t next(std::uint32_t bound) {
    std::uint32_t v = 0;
    for (int i = 0; i < 3 && size > 0; ++i, ++data, --size)
      v = v * 256 + *data;
    return bound == 0 ? 0 : v % bound;
  }
};

// Small coordinates near the grid's edges as well as its start.
std::uint32_t line(Reader& in, std::uint32_t last) {
  // Yields 0 to 63, or the same distance back from `last`. The min keeps the subtraction from
  // wrapping when `last` is below 63: with 50 and a draw of 60 the result is 0.
  std::uint32_t v = in.next(64);
  return in.next(2) ? last - std::min(v, last) : v;
}

void check(const SheetModel& model) {
  for (const CfRule& rule : model.cf_rules) {
    if (rule.ranges.empty()) std::abort();
    for (const CellRect& r : rule.ranges) {
      if (r.r0 > r.r1 || r.c0 > r.c1 || r.r1 > kLastRow || r.c1 > kLastCol) std::abort();
    }
  }
  // Restyling an empty model from the cell styles alone derives the extent and column data afresh,
  // so a mismatch means the edits let the running values drift.
  SheetModel rebuilt;
  rebuilt.replace_cell_styles(model.cell_styles());
  if (rebuilt.style_extent() != model.style_extent() ||
      rebuilt.styled_cols() != model.styled_cols()) {
    std::abort();
  }
  if (!checked_merges(model.merges) || *checked_merges(model.merges) != model.merges) std::abort();
  // Runs are keyed by their first row, and `last` is inclusive.
  for (const auto& [row, run] : model.rows().runs()) {
    if (run.value.is_default() || run.last < row || run.last > kLastRow) std::abort();
  }
  for (std::size_t i = 1; i < model.row_breaks.size(); ++i) {
    if (model.row_breaks[i - 1] >= model.row_breaks[i] || model.row_breaks[i - 1] == 0)
      std::abort();
  }
}

void shift_rules(SheetModel& model, const BandedEdit& edit) {
  if (edit.count == 0) return;
  // The predicate also does the shifting, on the rule's ranges and formulas in place; a false
  // result drops the rule. erase_if calls it once per rule, so none is shifted twice.
  std::erase_if(model.cf_rules, [&](CfRule& rule) {
    return !shift_rule_for_edit(rule.ranges, rule.formula_refs(), edit, "Sheet1", "Sheet1");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  SheetModel model;
  while (in.size > 0) {
    // The loop condition guarantees at least one byte here, so every step consumes input and the
    // loop ends.
    switch (in.next(7)) {
      case 0:
        model.set_style_id(line(in, kLastRow), line(in, kLastCol), in.next(4));
        break;
      case 1: {
        RowInfo info;
        info.height = in.next(40);
        model.put_row_info(line(in, kLastRow), info);
        break;
      }
      case 2: {
        std::uint32_t r = line(in, kLastRow), c = line(in, kLastCol);
        MergeRect merge{r, c, std::min(r + in.next(4), kLastRow),
                        std::min(c + in.next(4), kLastCol)};
        bool overlaps = false;
        for (const MergeRect& m : model.merges)
          overlaps = overlaps || rects_overlap(m, merge);
        if (is_valid_merge(merge) && !overlaps) insert_merge_sorted(model.merges, merge);
        break;
      }
      case 3: {
        auto kind = static_cast<EditKind>(in.next(4));
        LineEdit edit{kind, line(in, edit_limit(kind)), in.next(8)};
        // A truthy result is a refusal, and the edit is then skipped for sheet and rules alike,
        // keeping the two in step.
        if (!check_line_edit(model, edit)) {
          shift_sheet_lines(model, edit);
          shift_rules(model, BandedEdit{std::nullopt, edit.kind, edit.at, edit.count});
        }
        break;
      }
      case 4: {
        auto kind = static_cast<EditKind>(in.next(4));
        BandedEdit edit =
            band_edit({kind, line(in, edit_limit(kind)), in.next(8)}, line(in, 50), line(in, 50));
        if (!check_cell_shift(model, edit)) {
          shift_sheet_cells(model, edit);
          shift_rules(model, edit);
        }
        break;
      }
      case 5: {
        std::uint32_t r = line(in, kLastRow), c = line(in, kLastCol);
        CfRule rule;
        rule.ranges = {
            {r, c, std::min(r + in.next(40), kLastRow), std::min(c + in.next(40), kLastCol)}};
        rule.kind = cf::CellIs{CfOperator::Between, {"A1>B$2", "SUM($A:A)"}};
        model.cf_rules.push_back(std::move(rule));
        break;
      }
      default: {
        // Gives 1 to kLastRow, never 0, which `check` rejects.
        std::uint32_t at = 1 + line(in, kLastRow - 1);
        auto& breaks = model.row_breaks;
        auto it = std::lower_bound(breaks.begin(), breaks.end(), at);
        // Inserting at the lower bound and skipping a value already there keeps the breaks
        // strictly ascending.
        if (it == breaks.end() || *it != at) breaks.insert(it, at);
        break;
      }
    }
    check(model);
  }
  return 0;
}
