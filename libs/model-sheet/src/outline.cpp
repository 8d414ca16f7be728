/*
 * Reads the outline state of rows and columns and works out changes to it as runs of lines sharing
 * one new state; the model itself is not written. One flag picks the axis, and the outline
 * settings say whether a summary line comes after or before its details. The automatic outline
 * runs in steps for each axis: references in formulas give groups, groups are nested, a sweep over
 * their edges gives levels, and only lines whose state differs become changes. The JSON part at
 * the end reads and writes the settings.
 */
#include "norva/model_sheet/outline.hpp"

#include <algorithm>
#include <map>

#include "norva/platform/ascii.hpp"

namespace norva::model {

namespace {

template <typename Info>
OutlineState state_of(const Info& info) {
  return OutlineState{info.hidden, info.collapsed, info.outline_level};
}

template <class Info>
std::vector<OutlineChange> stretches_of(const SheetModel& model, std::uint32_t first,
                                        std::uint32_t last) {
  std::vector<OutlineChange> out;
  model.for_each_stretch<Info>(first, last,
                               [&](std::uint32_t from, std::uint32_t to, const Info& info) {
                                 append_outline_change(out, from, to, state_of(info));
                               });
  return out;
}

bool outlined(const OutlineState& state) {
  return state.level > 0 || state.collapsed;
}

}  // namespace

void append_outline_change(std::vector<OutlineChange>& changes, std::uint32_t first,
                           std::uint32_t last, const OutlineState& state) {
  // Runs must be added in ascending order to join: 3 to 5 and then 6 to 8 with one state become 3
  // to 8. The sum is 64-bit so that a run ending at the largest 32-bit number does not wrap to 0.
  if (!changes.empty() && std::uint64_t{changes.back().last} + 1 == first &&
      changes.back().state == state) {
    changes.back().last = last;
  } else {
    changes.push_back({first, last, state});
  }
}

std::vector<OutlineChange> outline_stretches(const SheetModel& model, bool columns,
                                             std::uint32_t first, std::uint32_t last) {
  return columns ? stretches_of<ColInfo>(model, first, last)
                 : stretches_of<RowInfo>(model, first, last);
}

OutlineState outline_level(const SheetModel& model, bool columns, std::uint32_t line) {
  return columns ? state_of(model.col_info(line)) : state_of(model.row_info(line));
}

std::uint32_t packed_outline_level(const OutlineState& state) {
  // Hidden is bit 0, collapsed is bit 8 and the level starts at bit 16: hidden at level 2 gives
  // 0x20001.
  return (state.hidden ? 1u : 0u) | (state.collapsed ? 1u << 8 : 0u) |
         (std::uint32_t{state.level} << 16);
}

std::vector<std::uint32_t> group_detail_lines(const SheetModel& model, bool columns,
                                              std::uint32_t summary) {
  const std::uint8_t level = outline_level(model, columns, summary).level;
  const bool before = columns ? model.outline.summary_right : model.outline.summary_below;
  const std::uint32_t last = columns ? kLastCol : kLastRow;
  std::vector<std::uint32_t> lines;
  if (before) {
    for (std::uint32_t line = summary;
         line > 0 && outline_level(model, columns, line - 1).level > level; --line) {
      lines.push_back(line - 1);
    }
    std::reverse(lines.begin(), lines.end());
  } else {
    for (std::uint32_t line = summary;
         line < last && outline_level(model, columns, line + 1).level > level; ++line) {
      lines.push_back(line + 1);
    }
  }
  return lines;
}

std::vector<std::uint32_t> outlined_lines(const SheetModel& model, bool columns) {
  std::vector<std::uint32_t> lines;
  for (const OutlineChange& stretch :
       outline_stretches(model, columns, 0, columns ? kLastCol : kLastRow)) {
    if (!outlined(stretch.state)) continue;
    for (std::uint64_t line = stretch.first; line <= stretch.last; ++line)
      lines.push_back(static_cast<std::uint32_t>(line));
  }
  return lines;
}

std::vector<OutlineChange> clear_outline(const SheetModel& model, bool columns) {
  std::vector<OutlineChange> changes;
  for (const OutlineChange& stretch :
       outline_stretches(model, columns, 0, columns ? kLastCol : kLastRow)) {
    // A line hidden within a group is shown again once its level is gone; one hidden at level 0
    // stays hidden.
    if (outlined(stretch.state))
      append_outline_change(changes, stretch.first, stretch.last,
                            {stretch.state.hidden && stretch.state.level == 0, false, 0});
  }
  return changes;
}

namespace {

using LineSpan = std::pair<std::uint32_t, std::uint32_t>;

// Summary line -> detail span of its group, for one axis.
std::map<std::uint32_t, LineSpan> find_groups(const Workbook& workbook, const SheetRect& rect,
                                          std::string_view sheet_name, bool columns, bool after) {
  const std::uint32_t lo = columns ? rect.c0 : rect.r0;
  const std::uint32_t hi = columns ? rect.c1 : rect.r1;
  std::map<std::uint32_t, LineSpan> groups;
  std::vector<LineSpan> spans;
  for (const CellRef& cell : workbook.engine.stored_cells(rect.sheet)) {
    if (cell.row < rect.r0 || cell.row > rect.r1 || cell.col < rect.c0 || cell.col > rect.c1)
      continue;
    const formula::CellView view = workbook.engine.cell_entry(cell);
    if (view.kind != formula::CellView::Kind::Formula || view.expr == nullptr) continue;
    spans.clear();
    collect_outline_refs(*view.expr, sheet_name, cell.row, cell.col, columns, spans);
    const std::uint32_t d = columns ? cell.col : cell.row;
    std::optional<LineSpan> kept;
    for (const LineSpan& span : spans) {
      if (after ? span.second >= d : span.first <= d) continue;
      kept = kept ? LineSpan{std::min(kept->first, span.first), std::max(kept->second, span.second)}
                  : span;
    }
    if (!kept) continue;
    const bool makes_group = after ? kept->second + 1 == d && kept->first >= lo
                                   : kept->first == d + 1 && kept->second <= hi;
    if (!makes_group) continue;
    auto [at, fresh] = groups.try_emplace(d, *kept);
    if (!fresh) {
      at->second = {std::min(at->second.first, kept->first),
                    std::max(at->second.second, kept->second)};
    }
  }
  return groups;
}

// An outer group takes in the inner groups its span touches, with what they took in already.
void nest_groups(std::map<std::uint32_t, LineSpan>& groups, bool after) {
  auto widen = [&](LineSpan& span) {
    for (;;) {
      const std::uint32_t edge = after ? span.first : span.second;
      const auto inner = groups.find(edge);
      if (inner == groups.end()) return;
      const LineSpan& other = inner->second;
      if (after && other.first < span.first) {
        span = {other.first, std::max(span.second, other.second)};
      } else if (!after && other.second > span.second) {
        span = {std::min(span.first, other.first), other.second};
      } else {
        return;
      }
    }
  };
  // Inner groups must be widened before the outer ones that read them, so the walk ascends when
  // summaries come after their details and descends when they come before.
  if (after) {
    for (auto& entry : groups)
      widen(entry.second);
  } else {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      widen(it->second);
  }
}

std::vector<OutlineChange> auto_outline_axis(const Workbook& workbook, const SheetModel& model,
                                             const SheetRect& rect, std::string_view sheet_name,
                                             bool columns) {
  const bool after = columns ? model.outline.summary_right : model.outline.summary_below;
  std::map<std::uint32_t, LineSpan> groups = find_groups(workbook, rect, sheet_name, columns, after);
  nest_groups(groups, after);
  const std::uint32_t lo = columns ? rect.c0 : rect.r0;
  const std::uint32_t hi = columns ? rect.c1 : rect.r1;
  // Level steps at span edges, swept once: no line is visited per group.
  std::map<std::uint32_t, int> steps;
  for (const auto& [summary, span] : groups) {
    ++steps[span.first];
    if (span.second < UINT32_MAX) --steps[span.second + 1];
  }
  std::map<std::uint32_t, std::uint8_t> levels;
  int depth = 0;
  for (auto it = steps.begin(); it != steps.end(); ++it) {
    depth += it->second;
    if (depth <= 0) continue;
    const auto next = std::next(it);
    const std::uint32_t end = next == steps.end() ? hi : next->first - 1;
    // Only the stored level is capped; depth keeps the true count, so later steps still subtract
    // correctly.
    const auto level = static_cast<std::uint8_t>(std::min<int>(depth, max_outline_level));
    for (std::uint32_t line = std::max(it->first, lo); line <= std::min(end, hi); ++line) {
      levels.emplace(line, level);
      if (line == UINT32_MAX) break;
    }
  }
  std::vector<std::uint32_t> lines;
  lines.reserve(levels.size());
  for (const auto& entry : levels)
    lines.push_back(entry.first);
  // Outlined lines outside the new groups go back to level 0.
  for (const OutlineChange& stretch : outline_stretches(model, columns, lo, hi)) {
    if (!outlined(stretch.state)) continue;
    for (std::uint64_t line = stretch.first; line <= stretch.last; ++line) {
      if (!levels.contains(static_cast<std::uint32_t>(line)))
        lines.push_back(static_cast<std::uint32_t>(line));
    }
  }
  // New and outdated lines were gathered apart, and the changes join into runs only when added in
  // ascending order.
  std::sort(lines.begin(), lines.end());
  std::vector<OutlineChange> changes;
  for (const std::uint32_t line : lines) {
    const OutlineState now = outline_level(model, columns, line);
    const auto found = levels.find(line);
    const std::uint8_t level = found == levels.end() ? 0 : found->second;
    // A line already at its level still changes if it was hidden within a group or collapsed: the
    // new outline starts fully expanded, and only a line hidden at level 0 stays hidden.
    if (now.level != level || (now.hidden && now.level > 0) || now.collapsed)
      append_outline_change(changes, line, line, {now.hidden && now.level == 0, false, level});
  }
  return changes;
}

}  // namespace

void collect_outline_refs(const formula::Expr& expr, std::string_view sheet_name, std::uint32_t row,
                          std::uint32_t col, bool columns, std::vector<LineSpan>& spans) {
  using formula::Expr;
  if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    for (const Expr& arg : call->args)
      collect_outline_refs(arg, sheet_name, row, col, columns, spans);
  } else if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    collect_outline_refs(*unary->operand, sheet_name, row, col, columns, spans);
  } else if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    collect_outline_refs(*binary->left, sheet_name, row, col, columns, spans);
    collect_outline_refs(*binary->right, sheet_name, row, col, columns, spans);
  } else if (const auto* ref = std::get_if<formula::RangeRef>(&expr.node)) {
    // A reference over several sheets, one to another sheet, or one to whole rows or columns adds
    // no span.
    if (ref->last_sheet) return;
    if (ref->sheet && !platform::ascii::iequals(*ref->sheet, sheet_name)) return;
    formula::CellAddress first, last;
    if (const auto* cell = std::get_if<formula::CellAddress>(&ref->range)) {
      first = last = *cell;
    } else if (const auto* area = std::get_if<formula::Area>(&ref->range)) {
      first = area->start;
      last = area->end;
    } else {
      return;
    }
    // Only references along the formula's own line count: for rows, B6 with SUM(B2:B5) adds 1 to
    // 4, while SUM(C2:C5) there adds nothing.
    if (columns && first.row == last.row && first.row == row) {
      spans.emplace_back(first.col, last.col);
    } else if (!columns && first.col == last.col && first.col == col) {
      spans.emplace_back(first.row, last.row);
    }
  }
}

AutoOutline compute_auto_outline(const Workbook& workbook, const SheetRect& rect) {
  const auto name = workbook.engine.sheet_name(rect.sheet);
  // A sheet the engine does not know gives two empty lists, and its model is not looked up.
  if (!name) return {};
  const SheetModel& model = workbook.sheet_model(rect.sheet);
  return {auto_outline_axis(workbook, model, rect, *name, false),
          auto_outline_axis(workbook, model, rect, *name, true)};
}

}  // namespace norva::model

namespace norva::platform::json {

namespace {
// One table drives both reading and writing, so the two keep the same keys.
constexpr Struct kOutlineProps{"struct OutlineProps",
                               defaulted("summaryBelow", &model::OutlineProps::summary_below),
                               defaulted("summaryRight", &model::OutlineProps::summary_right)};
}  // namespace

Result<model::OutlineProps> Read<model::OutlineProps>::read(const Value& value) {
  return kOutlineProps.read(value);
}

void Write<model::OutlineProps>::write(Writer& out, const model::OutlineProps& props) {
  kOutlineProps.write(out, props);
}

}  // namespace norva::platform::json
