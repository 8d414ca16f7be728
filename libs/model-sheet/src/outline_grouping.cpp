/*
 * Works out how outline levels, hidden flags and collapsed flags of rows or columns change when
 * lines are grouped, ungrouped, collapsed, expanded or shown down to a level. The sheet is taken
 * as const and the result is a list of changes, so nothing is altered until a caller applies them.
 * A group has no record of its own: it is a run of lines at or above some level, and the line just
 * past one end of the run, picked by the sheet's summary setting, carries its collapsed flag. The
 * `columns` argument picks the axis throughout.
 */
#include "norva/model_sheet/outline_grouping.hpp"

#include <algorithm>
#include <optional>

namespace norva::model {

namespace {

bool summary_after(const SheetModel& model, bool columns) {
  return columns ? model.outline.summary_right : model.outline.summary_below;
}

std::uint32_t last_line(bool columns) {
  return columns ? kLastCol : kLastRow;
}

}  // namespace

std::expected<std::vector<OutlineChange>, ModelError> group_outline(
    const SheetModel& model, bool columns, std::uint32_t first, std::uint32_t last, bool ungroup) {
  if (last < first || last > last_line(columns)) {
    return std::unexpected(ModelError::invalid_range());
  }
  std::vector<OutlineChange> changes;
  for (OutlineChange stretch : outline_stretches(model, columns, first, last)) {
    // `stretch` is a copy, so the edits below go into the returned change and not into the model.
    // An error part way therefore leaves no half-grouped range.
    OutlineState& state = stretch.state;
    if (!ungroup) {
      if (state.level >= max_outline_level) {
        return std::unexpected(ModelError::invalid_range());
      }
      ++state.level;
      changes.push_back(stretch);
    } else if (state.level > 0) {
      --state.level;
      changes.push_back(stretch);
    }
  }
  // Only ungrouping goes on: it can leave a collapsed flag on a summary line that has no group
  // beside it any more.
  if (!ungroup) return changes;

  const bool after = summary_after(model, columns);
  // A range at the edge of the grid has no summary line on that side, and first - 1 would wrap
  // around at 0.
  if (!after && first == 0) return changes;
  if (after && last == last_line(columns)) return changes;
  const std::uint32_t summary = after ? last + 1 : first - 1;
  const std::uint32_t beside = after ? last : first;
  const OutlineState summary_state = outline_level(model, columns, summary);
  if (!summary_state.collapsed) return changes;
  const auto change = std::ranges::find_if(
      changes, [&](const OutlineChange& c) { return c.first <= beside && beside <= c.last; });
  // The flag goes once the line beside the summary is no deeper than the summary. With a level 0
  // summary, ungrouping level 1 lines leaves 0 beside it and clears the flag; ungrouping level 2
  // lines leaves 1 and keeps it.
  if (change == changes.end() || change->state.level <= summary_state.level) {
    OutlineState expanded = summary_state;
    expanded.collapsed = false;
    changes.push_back({summary, summary, expanded});
  }
  return changes;
}

namespace {

// The summary line of the group of `level` that holds `line`, if the line is in such a group and
// the group ends inside the grid.
std::optional<std::uint32_t> group_summary_line(const SheetModel& model, bool columns,
                                                std::uint32_t line, std::uint8_t level) {
  if (outline_level(model, columns, line).level < level) return std::nullopt;
  const bool after = summary_after(model, columns);
  const std::uint32_t last = last_line(columns);
  std::uint32_t at = line;
  while (true) {
    if (after ? at == last : at == 0) return std::nullopt;
    at = after ? at + 1 : at - 1;
    if (outline_level(model, columns, at).level < level) return at;
  }
}

}  // namespace

// A group that runs to the edge of the grid has no line to carry the flag and counts as open.
bool group_is_collapsed(const SheetModel& model, bool columns, std::uint32_t line,
                        std::uint8_t level) {
  const std::optional<std::uint32_t> summary = group_summary_line(model, columns, line, level);
  return summary && outline_level(model, columns, *summary).collapsed;
}

std::vector<OutlineChange> set_outline_collapsed(const SheetModel& model, bool columns,
                                                 std::uint32_t summary, bool collapsed) {
  const std::vector<std::uint32_t> details = group_detail_lines(model, columns, summary);
  std::vector<OutlineChange> changes;
  if (details.empty()) return changes;
  OutlineState head = outline_level(model, columns, summary);
  const std::uint8_t summary_level = head.level;
  head.collapsed = collapsed;
  // The summary's change is added even when its flag already has this value; details are added
  // only when their hidden flag differs.
  changes.push_back({summary, summary, head});
  for (std::uint32_t detail : details) {
    OutlineState state = outline_level(model, columns, detail);
    bool hidden = true;
    if (!collapsed) {
      // The search starts at summary_level + 2 because the group one level below the summary is
      // the one being opened. Under a level 0 summary, a level 3 detail is tested for levels 2 and
      // 3.
      hidden = false;
      // A deeper group keeps its lines shut when it is collapsed itself; one that ends on the
      // summary line being expanded (the same lines grouped twice) opens with it.
      for (int level = summary_level + 2; level <= state.level && !hidden; ++level) {
        const std::optional<std::uint32_t> inner =
            group_summary_line(model, columns, detail, static_cast<std::uint8_t>(level));
        hidden = inner && *inner != summary && outline_level(model, columns, *inner).collapsed;
      }
    }
    if (hidden != state.hidden) {
      state.hidden = hidden;
      append_outline_change(changes, detail, detail, state);
    }
  }
  return changes;
}

std::vector<OutlineChange> show_outline_level(const SheetModel& model, bool columns,
                                              std::uint8_t level) {
  const bool after = summary_after(model, columns);
  const std::uint32_t last = last_line(columns);
  std::vector<std::uint32_t> lines;
  // The collapsed flag can sit on a line outside the outline, so the neighbour on the summary side
  // is looked at too.
  for (std::uint32_t line : outlined_lines(model, columns)) {
    lines.push_back(line);
    if (after && line < last) lines.push_back(line + 1);
    if (!after && line > 0) lines.push_back(line - 1);
  }
  std::ranges::sort(lines);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::vector<OutlineChange> changes;
  for (std::uint32_t line : lines) {
    const OutlineState state = outline_level(model, columns, line);
    std::uint8_t neighbour = 0;
    if (after && line > 0) neighbour = outline_level(model, columns, line - 1).level;
    if (!after && line < last) neighbour = outline_level(model, columns, line + 1).level;
    OutlineState shown = state;
    // For level 2, lines at level 2 or deeper are hidden, and a level 1 line next to them on the
    // summary side is marked collapsed.
    shown.hidden = state.level >= level;
    shown.collapsed = neighbour >= level && state.level < neighbour;
    if (shown.hidden != state.hidden || shown.collapsed != state.collapsed)
      append_outline_change(changes, line, line, shown);
  }
  return changes;
}

}  // namespace norva::model
