#include "norva/model_sheet/line_styles.hpp"

#include <algorithm>
#include <optional>

#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::model {

bool spans_whole_lines(const CellRect& rect) {
  return (rect.r0 == 0 && rect.r1 == kLastRow) || (rect.c0 == 0 && rect.c1 == kLastCol);
}

namespace {

StyleId id_of(const std::optional<StyleId>& style) {
  return style.value_or(0);
}

// The style a line takes from the planned runs, or from its record when no run holds it.
template <class Info>
StyleId style_after(const std::vector<RecordRun<Info>>& runs, std::uint32_t line,
                    const Info& stored) {
  const auto run = std::ranges::lower_bound(runs, line, {}, &RecordRun<Info>::last);
  if (run != runs.end() && run->first <= line) return id_of(run->info.style);
  return id_of(stored.style);
}

}  // namespace

std::expected<LineStylePlan, ModelError> plan_line_style(const SheetModel& model,
                                                         StyleTable& styles, const CellRect& rect,
                                                         const CellStyle& patch) {
  const bool whole_cols = rect.r0 == 0 && rect.r1 == kLastRow;
  const bool whole_rows = rect.c0 == 0 && rect.c1 == kLastCol;
  formula::FlatMap<StyleId> resolved;
  const auto next = [&](StyleId base) {
    if (const StyleId* known = resolved.find(base)) return *known;
    const StyleId id = styles.intern_style(overlay_style(styles.style_by_id(base), patch));
    resolved.insert(base, id);
    return id;
  };
  // The own style that makes a cell show `target` where its lines would show `shown`: a default
  // look over a styled line needs the id that shows the default as the cell's own.
  const auto own_for = [&](StyleId target, StyleId shown) {
    return target != 0 || shown == 0 ? target : styles.own_default_style();
  };

  LineStylePlan plan;
  const auto overlay_records = [&]<class Info>(std::vector<RecordRun<Info>>& out,
                                                std::uint32_t first, std::uint32_t last,
                                                bool styled_only) {
    model.for_each_stretch<Info>(first, last,
                                 [&](std::uint32_t from, std::uint32_t to, const Info& info) {
                                   if (styled_only && !info.style) return;
                                   const StyleId base = id_of(info.style), after = next(base);
                                   if (after == base) return;
                                   Info changed = info;
                                   changed.style =
                                       after == 0 ? std::nullopt : std::optional<StyleId>(after);
                                   append_record_run(out, from, to, changed);
                                 });
  };
  if (whole_cols) overlay_records(plan.cols, rect.c0, rect.c1, false);
  // Over the whole sheet a row without a style keeps none: its cells show their columns'.
  if (whole_rows) overlay_records(plan.rows, rect.r0, rect.r1, whole_cols);

  const CellStyleMap& own = model.cell_styles();
  std::uint64_t crossings = 0;
  const auto add_crossings = [&](std::uint64_t lines, std::uint64_t across) {
    crossings += lines * across;
    return crossings <= max_range_cells;
  };
  bool too_many = false;
  if (whole_cols && !whole_rows) {
    // A styled row keeps its record, so its cells in the columns take the overlay as their own.
    model.for_each_stretch<RowInfo>(0, kLastRow, [&](std::uint32_t from, std::uint32_t to,
                                                     const RowInfo& info) {
      if (too_many || !info.style) return;
      const StyleId target = next(*info.style);
      if (target == *info.style) return;
      if (!add_crossings(std::uint64_t{to} - from + 1, std::uint64_t{rect.c1} - rect.c0 + 1)) {
        too_many = true;
        return;
      }
      for (std::uint64_t r = from; r <= to; ++r) {
        for (std::uint32_t c = rect.c0; c <= rect.c1; ++c) {
          const auto row = static_cast<std::uint32_t>(r);
          if (own.find(formula::pack_position(row, c))) continue;
          plan.cells.push_back({row, c, own_for(target, *info.style)});
        }
      }
    });
  } else if (whole_rows && !whole_cols) {
    // A row that had no style shows its new one over the styled columns, whose cells keep the
    // overlay of their column's style as their own.
    std::vector<std::pair<std::uint32_t, StyleId>> styled_cols;
    for (const auto& [col, info] : model.cols()) {
      if (info.style) styled_cols.emplace_back(col, *info.style);
    }
    const StyleId new_row = next(0);
    model.for_each_stretch<RowInfo>(rect.r0, rect.r1, [&](std::uint32_t from, std::uint32_t to,
                                                          const RowInfo& info) {
      if (too_many || info.style) return;
      for (const auto& [col, style] : styled_cols) {
        const StyleId target = next(style), shown = new_row != 0 ? new_row : style;
        if (target == shown) continue;
        if (!add_crossings(std::uint64_t{to} - from + 1, 1)) {
          too_many = true;
          return;
        }
        for (std::uint64_t r = from; r <= to; ++r) {
          const auto row = static_cast<std::uint32_t>(r);
          if (own.find(formula::pack_position(row, col))) continue;
          plan.cells.push_back({row, col, own_for(target, shown)});
        }
      }
    });
  }
  if (too_many) return std::unexpected(ModelError::range_too_large());

  own.for_each([&](std::uint64_t key, StyleId style) {
    const std::uint32_t row = formula::position_row(key), col = formula::position_col(key);
    if (row < rect.r0 || row > rect.r1 || col < rect.c0 || col > rect.c1) return;
    StyleId shown = style_after(plan.rows, row, model.row_info(row));
    if (shown == 0) shown = style_after(plan.cols, col, model.col_info(col));
    const StyleId stored = own_for(next(style), shown);
    if (stored != style) plan.cells.push_back({row, col, stored});
  });
  return plan;
}

}  // namespace norva::model
