#include "norva/model_sheet/line_styles.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>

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

// Calls `visit(from, to)` for the pieces of first..last cut at the rectangle's edges `lo` and
// `hi`, so that every line of a piece has one place in the rectangle.
template <class Visit>
void for_each_piece(std::uint32_t first, std::uint32_t last, std::uint32_t lo, std::uint32_t hi,
                    Visit&& visit) {
  std::uint64_t from = first;
  for (const std::uint64_t cut : {std::uint64_t{lo}, std::uint64_t{lo} + 1, std::uint64_t{hi},
                                  std::uint64_t{hi} + 1}) {
    if (cut <= from || cut > last) continue;
    visit(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(cut - 1));
    from = cut;
  }
  if (from <= last) visit(static_cast<std::uint32_t>(from), last);
}

}  // namespace

std::expected<LineStylePlan, ModelError> plan_line_style(const SheetModel& model,
                                                         StyleTable& styles, const CellRect& rect,
                                                         const LineStyleChange& change) {
  const bool whole_cols = rect.r0 == 0 && rect.r1 == kLastRow;
  const bool whole_rows = rect.c0 == 0 && rect.c1 == kLastCol;
  // A row and a column inside the rectangle on none of its edges: whole lines always hold one.
  const std::uint32_t inner_row = whole_cols ? 1 : rect.r0;
  const std::uint32_t inner_col = whole_rows ? 1 : rect.c0;
  formula::FlatMap<StyleId> resolved;
  const auto next = [&](StyleId base, std::uint32_t row, std::uint32_t col) {
    const std::uint64_t place = std::uint64_t{row == rect.r0} | std::uint64_t{row == rect.r1} << 1 |
                                std::uint64_t{col == rect.c0} << 2 | std::uint64_t{col == rect.c1} << 3;
    const std::uint64_t key = std::uint64_t{base} << 4 | place;
    if (const StyleId* known = resolved.find(key)) return *known;
    const StyleId id = styles.intern_style(change(styles.style_by_id(base), row, col));
    resolved.insert(key, id);
    return id;
  };
  // The own style that makes a cell show `target` where its lines would show `shown`: a default
  // look over a styled line needs the id that shows the default as the cell's own.
  const auto own_for = [&](StyleId target, StyleId shown) {
    return target != 0 || shown == 0 ? target : styles.own_default_style();
  };

  LineStylePlan plan;
  // The records take the look of the lines' cells away from the rectangle's edges across them.
  const auto change_records = [&]<class Info>(std::vector<RecordRun<Info>>& out,
                                               std::uint32_t first, std::uint32_t last,
                                               std::uint32_t lo, std::uint32_t hi,
                                               bool styled_only) {
    for_each_piece(first, last, lo, hi, [&](std::uint32_t a, std::uint32_t b) {
      model.for_each_stretch<Info>(a, b, [&](std::uint32_t from, std::uint32_t to, const Info& info) {
        if (styled_only && !info.style) return;
        const StyleId base = id_of(info.style);
        const StyleId after = std::is_same_v<Info, ColInfo> ? next(base, inner_row, from)
                                                            : next(base, from, inner_col);
        if (after == base) return;
        Info changed = info;
        changed.style = after == 0 ? std::nullopt : std::optional<StyleId>(after);
        append_record_run(out, from, to, changed);
      });
    });
  };
  if (whole_cols) change_records(plan.cols, rect.c0, rect.c1, rect.c0, rect.c1, false);
  // Over the whole sheet a row without a style keeps none: its cells show their columns'.
  if (whole_rows) change_records(plan.rows, rect.r0, rect.r1, rect.r0, rect.r1, whole_cols);
  const auto col_after = [&](std::uint32_t col) {
    return style_after(plan.cols, col, model.col_info(col));
  };
  const auto row_after = [&](std::uint32_t row) {
    return style_after(plan.rows, row, model.row_info(row));
  };

  // The cells without an own style whose lines' records do not give them their new look: each
  // piece of rows of one record and one place meets each column alike.
  const CellStyleMap& own = model.cell_styles();
  std::uint64_t written = 0;
  bool too_many = false;
  const auto cover = [&](std::uint32_t from, std::uint32_t to, std::uint32_t col, StyleId base) {
    if (too_many) return;
    const StyleId target = next(base, from, col);
    StyleId shown = row_after(from);
    if (shown == 0) shown = col_after(col);
    if (target == shown) return;
    written += std::uint64_t{to} - from + 1;
    if (written > max_range_cells) {
      too_many = true;
      return;
    }
    for (std::uint64_t r = from; r <= to; ++r) {
      const auto row = static_cast<std::uint32_t>(r);
      if (!own.find(formula::pack_position(row, col)))
        plan.cells.push_back({row, col, own_for(target, shown)});
    }
  };
  // Each column of `cols` for the rows first..last, cut into pieces of one record and place.
  const auto cover_rows = [&](std::uint32_t first, std::uint32_t last, auto&& cols) {
    for_each_piece(first, last, rect.r0, rect.r1, [&](std::uint32_t a, std::uint32_t b) {
      model.for_each_stretch<RowInfo>(a, b, [&](std::uint32_t from, std::uint32_t to,
                                                const RowInfo& info) {
        cols([&](std::uint32_t col) {
          cover(from, to, col, info.style ? *info.style : id_of(model.col_info(col).style));
        });
      });
    });
  };
  const auto each_col = [&](std::uint32_t first, std::uint32_t last) {
    return [=](auto&& visit) {
      for (std::uint64_t col = first; col <= last; ++col)
        visit(static_cast<std::uint32_t>(col));
    };
  };
  const auto edge_cols = [&](auto&& visit) {
    visit(rect.c0);
    if (rect.c1 != rect.c0) visit(rect.c1);
  };
  if (whole_cols && !whole_rows) {
    // Styled rows keep their records; the edge rows may look other than the rows between.
    model.for_each_stretch<RowInfo>(0, kLastRow, [&](std::uint32_t from, std::uint32_t to,
                                                     const RowInfo& info) {
      if (info.style) cover_rows(from, to, each_col(rect.c0, rect.c1));
    });
    for (const std::uint32_t edge : {rect.r0, rect.r1})
      cover_rows(edge, edge, each_col(rect.c0, rect.c1));
  } else if (whole_rows && !whole_cols) {
    // Styled columns keep their records; the edge columns may look other than those between.
    std::vector<std::uint32_t> styled_cols;
    for (const auto& [col, info] : model.cols()) {
      if (info.style && col != rect.c0 && col != rect.c1) styled_cols.push_back(col);
    }
    cover_rows(rect.r0, rect.r1, [&](auto&& visit) {
      for (const std::uint32_t col : styled_cols)
        visit(col);
      edge_cols(visit);
    });
  } else if (whole_cols) {
    // The whole sheet: its edge rows across every column, and its edge columns down every row.
    for (const std::uint32_t edge : {rect.r0, rect.r1})
      cover_rows(edge, edge, each_col(rect.c0, rect.c1));
    cover_rows(rect.r0 + 1, rect.r1 - 1, edge_cols);
  }
  if (too_many) return std::unexpected(ModelError::range_too_large());

  own.for_each([&](std::uint64_t key, StyleId style) {
    const std::uint32_t row = formula::position_row(key), col = formula::position_col(key);
    if (row < rect.r0 || row > rect.r1 || col < rect.c0 || col > rect.c1) return;
    StyleId shown = row_after(row);
    if (shown == 0) shown = col_after(col);
    const StyleId stored = own_for(next(style, row, col), shown);
    if (stored != style) plan.cells.push_back({row, col, stored});
  });
  // A cell both on an edge and in a covered piece is listed twice with one style.
  return plan;
}

}  // namespace norva::model
