#include "norva/model_sheet/sheet_model.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>

#include "norva/engine_formula/graph.hpp"

namespace norva::model {

// The workbook keeps its sheets in a vector: growing it must move them, not copy every cell.
static_assert(std::is_nothrow_move_constructible_v<SheetModel>);

using formula::pack_position;
using formula::position_col;
using formula::position_row;

bool sheet_view_is_default(const SheetView& view) {
  return view == SheetView{};
}

double column_px_for_width(double width) {
  return width <= 0 ? 0.0 : std::round(width * 7 + 5);
}
double row_px_for_height(double height) {
  return std::round(height * 4 / 3);
}

LineGeometry::LineGeometry(std::vector<Span> spans, double default_px)
    : spans_(std::move(spans)), default_px_(default_px) {
  deltas_before_.reserve(spans_.size() + 1);
  double sum = 0;
  for (const Span& span : spans_) {
    deltas_before_.push_back(sum);
    sum += (span.px - default_px) * static_cast<double>(span.last - span.first + 1);
  }
  deltas_before_.push_back(sum);
}

double LineGeometry::edge_px(std::uint32_t index) const {
  // The spans that end before the line count whole, the one holding it up to the line.
  const auto reaching = std::ranges::lower_bound(spans_, index, {}, &Span::last);
  const auto before = reaching - spans_.begin();
  double delta = deltas_before_[static_cast<std::size_t>(before)];
  if (reaching != spans_.end() && reaching->first < index)
    delta += (reaching->px - default_px_) * (index - reaching->first);
  return default_px_ * index + delta;
}

double LineGeometry::size_px(std::uint32_t index) const {
  const auto it = std::ranges::lower_bound(spans_, index, {}, &Span::last);
  if (it == spans_.end() || it->first > index) return default_px_;
  return it->px;
}

namespace {

double col_px(const ColInfo& info, double default_width) {
  if (info.hidden) return 0;
  return column_px_for_width(info.width.value_or(default_width));
}

double row_px(const RowInfo& info, double default_height) {
  if (info.hidden) return 0;
  return row_px_for_height(info.height.value_or(default_height));
}

}  // namespace

void LineCounts::add(std::uint32_t line, std::uint32_t count) {
  if (count == 0) return;
  if (line >= counts_.size()) counts_.resize(std::size_t{line} + 1, 0);
  counts_[line] += count;
}

void LineCounts::remove(std::uint32_t line, std::uint32_t count) {
  counts_.at(line) -= count;
  if (counts_[line] != 0 || line + 1 != counts_.size()) return;
  while (!counts_.empty() && counts_.back() == 0)
    counts_.pop_back();
}

void LineCounts::assign(std::vector<std::uint32_t> counts) {
  while (!counts.empty() && counts.back() == 0)
    counts.pop_back();
  counts_ = std::move(counts);
}

StyleId SheetModel::cell_style_id_in(std::uint32_t row, std::uint32_t col) const {
  return cell_styles_.at(row, col);
}

StyleId SheetModel::cell_style_id(std::uint32_t row, std::uint32_t col) const {
  if (const StyleId own = cell_styles_.at(row, col)) return own;
  if (const auto& style = rows_.at(row).style) return *style;
  if (auto it = cols_.find(col); it != cols_.end() && it->second.style) return *it->second.style;
  return 0;
}

void SheetModel::set_style_id(std::uint32_t row, std::uint32_t col, StyleId style) {
  // A new own style is counted first, a lost one after: taking one away allocates nothing, so
  // a failed allocation changes nothing.
  const bool gains = style != 0 && cell_styles_.at(row, col) == 0;
  if (gains) styled_cols_.add(col, 1);
  int change = 0;
  try {
    change = cell_styles_.set(row, col, style);
  } catch (...) {
    if (gains) styled_cols_.remove(col, 1);
    throw;
  }
  if (change < 0) styled_cols_.remove(col, 1);
}

void SheetModel::set_style_run(std::uint32_t col, std::uint32_t first, std::uint32_t last,
                               StyleId style) {
  // The column's count changes by the rows that gain or lose an own style. Gains are counted
  // first and taken back should the runs fail to change (which leaves the runs as they were);
  // losses after, as taking them away allocates nothing.
  std::uint32_t changed = 0;
  cell_styles_.column(col).for_each_stretch(
      first, last, [&](std::uint32_t from, std::uint32_t to, StyleId old) {
        if ((old == 0) != (style == 0)) changed += to - from + 1;
      });
  if (style != 0) styled_cols_.add(col, changed);
  try {
    cell_styles_.assign(col, first, last, style);
  } catch (...) {
    if (style != 0 && changed != 0) styled_cols_.remove(col, changed);
    throw;
  }
  if (style == 0 && changed != 0) styled_cols_.remove(col, changed);
}

void SheetModel::replace_cell_styles(CellStyleMap styles) {
  std::vector<std::uint32_t> cols(styles.col_end());
  styles.for_each_run([&](std::uint32_t col, std::uint32_t first, std::uint32_t last, StyleId) {
    cols[col] += last - first + 1;
  });
  cell_styles_ = std::move(styles);
  styled_cols_.assign(std::move(cols));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SheetModel::style_extent() const {
  if (styled_cols_.empty()) return std::nullopt;
  // Each column's last run ends where its styled rows do.
  std::uint32_t last_row = 0;
  for (std::uint32_t col = 0; col <= styled_cols_.last(); ++col) {
    const auto& runs = cell_styles_.column(col).runs();
    if (!runs.empty()) last_row = std::max(last_row, std::prev(runs.end())->second.last);
  }
  return std::pair{last_row, styled_cols_.last()};
}

void SheetModel::put_col_info(std::uint32_t col, const ColInfo& info) {
  put_col_run(col, col, info);
}

void SheetModel::put_row_info(std::uint32_t row, const RowInfo& info) {
  put_row_run(row, row, info);
}

void SheetModel::replace_rows(RowRuns rows) {
  row_geometry_.value.reset();
  rows_ = std::move(rows);
}

void SheetModel::put_row_run(std::uint32_t first, std::uint32_t last, const RowInfo& info) {
  row_geometry_.value.reset();
  rows_.assign(first, last, info);
}

void SheetModel::put_row_runs(std::span<const RowRuns::Stretch> runs) {
  row_geometry_.value.reset();
  rows_.assign_all(runs);
}

void SheetModel::put_col_run(std::uint32_t first, std::uint32_t last, const ColInfo& info) {
  col_geometry_.value.reset();
  auto at = cols_.erase(cols_.lower_bound(first), cols_.upper_bound(last));
  if (info.is_default()) return;
  for (std::uint64_t col = first; col <= last; ++col)
    at = std::next(cols_.emplace_hint(at, static_cast<std::uint32_t>(col), info));
}

void SheetModel::replace_cols(std::map<std::uint32_t, ColInfo> cols) {
  col_geometry_.value.reset();
  cols_ = std::move(cols);
  std::erase_if(cols_, [](const auto& entry) { return entry.second.is_default(); });
}

ColInfo SheetModel::col_info(std::uint32_t col) const {
  auto it = cols_.find(col);
  return it == cols_.end() ? ColInfo{} : it->second;
}

RowInfo SheetModel::row_info(std::uint32_t row) const {
  return rows_.at(row);
}

double SheetModel::default_col_width_px() const {
  return std::round(format.default_col_width * 7 + 5);
}

double SheetModel::default_row_height_px() const {
  return std::round(format.default_row_height * 4 / 3);
}

namespace {

// `spans` gives the spans of the lines when the cache must be built.
template <typename Spans>
const LineGeometry& cached_geometry(std::optional<LineGeometry>& cache, double default_px,
                                    Spans&& spans) {
  if (!cache || cache->default_px() != default_px) cache.emplace(spans(), default_px);
  return *cache;
}

}  // namespace

const LineGeometry& SheetModel::col_geometry() const {
  return cached_geometry(col_geometry_.value, default_col_width_px(), [&] {
    std::vector<LineGeometry::Span> spans;
    spans.reserve(cols_.size());
    for (const auto& [col, info] : cols_)
      spans.push_back({col, col, col_px(info, format.default_col_width)});
    return spans;
  });
}

const LineGeometry& SheetModel::row_geometry() const {
  return cached_geometry(row_geometry_.value, default_row_height_px(), [&] {
    std::vector<LineGeometry::Span> spans;
    spans.reserve(rows_.runs().size());
    for (const auto& [first, run] : rows_.runs())
      spans.push_back({first, run.last, row_px(run.value, format.default_row_height)});
    return spans;
  });
}

double SheetModel::column_width_px(std::uint32_t col) const {
  auto it = cols_.find(col);
  if (it == cols_.end()) return column_px_for_width(format.default_col_width);
  return col_px(it->second, format.default_col_width);
}

double SheetModel::row_height_px(std::uint32_t row) const {
  return row_px(rows_.at(row), format.default_row_height);
}

double SheetModel::column_left_px(std::uint32_t col) const {
  if (cols_.empty()) return default_col_width_px() * col;
  return col_geometry().edge_px(col);
}

double SheetModel::row_top_px(std::uint32_t row) const {
  if (rows_.empty()) return default_row_height_px() * row;
  return row_geometry().edge_px(row);
}

namespace {

auto stored_fields(const SheetModel& m) {
  return std::tie(m.styled_cols(), m.cols(), m.rows(), m.merges, m.auto_filter, m.sort_state,
                  m.cf_rules, m.validations, m.charts, m.sparkline_groups, m.notes, m.threads,
                  m.hyperlinks, m.pivots, m.pivot_outputs, m.tables, m.slicers, m.row_breaks,
                  m.col_breaks, m.pictures, m.protection, m.tab_color, m.format, m.view, m.outline,
                  m.page_setup, m.hidden, m.very_hidden, m.chart_sheet);
}

}  // namespace

bool operator==(const SheetModel& a, const SheetModel& b) {
  return stored_fields(a) == stored_fields(b) &&
         a.cell_styles() == b.cell_styles();
}

std::vector<RowInfo> row_infos_for(const SheetModel& model, std::span<const std::uint32_t> rows) {
  RowRuns::Cursor cursor(model.rows());
  std::vector<RowInfo> out;
  out.reserve(rows.size());
  for (const std::uint32_t row : rows)
    out.push_back(cursor.at(row));
  return out;
}

const SheetModel& default_sheet_model() {
  static const SheetModel model;
  return model;
}

}  // namespace norva::model

namespace norva::model {

std::vector<formula::CellRef> overlay_style_on_range(SheetModel& model, StyleTable& styles,
                                                     formula::SheetId sheet, const CellRect& rect,
                                                     const CellStyle& patch) {
  std::vector<formula::CellRef> changed;
  const RowRuns& rows = model.rows();
  // The result depends only on the effective style, so each distinct one is resolved once.
  formula::FlatMap<StyleId> resolved;
  StyleId last_base = 0, last_next = 0;
  bool have_last = false;
  auto resolve = [&](StyleId base) {
    // Neighbouring cells mostly share their base style.
    if (have_last && base == last_base) return last_next;
    have_last = true;
    last_base = base;
    if (const StyleId* known = resolved.find(base)) return last_next = *known;
    // A patch that changes nothing keeps the id, also the own default that is no answer of
    // `intern_style`.
    const CellStyle& current = styles.style_by_id(base);
    CellStyle next = overlay_style(current, patch);
    StyleId id = style_key_equal(next, current) ? base : styles.intern_style(next);
    resolved.insert(base, id);
    return last_next = id;
  };
  std::vector<StyleId> col_styles;
  if (!model.cols().empty()) {
    col_styles.reserve(std::size_t{rect.c1} - rect.c0 + 1);
    for (std::uint32_t c = rect.c0; c <= rect.c1; ++c) {
      auto info = model.cols().find(c);
      col_styles.push_back(info != model.cols().end() && info->second.style ? *info->second.style
                                                                            : 0);
    }
  }
  // The writes into rows without own styles are known before any cell is visited: they depend
  // only on the row's or the columns' styles. The list of changed cells grows once for them
  // instead of doubling its way up.
  auto col_base = [&](std::uint32_t c) { return col_styles.empty() ? 0 : col_styles[c - rect.c0]; };
  // The rows of the range where one of its cells has an own style, from the runs of its columns.
  CellStyleMap& own_styles = model.cell_styles_;
  std::vector<bool> row_has_own(std::size_t{rect.r1} - rect.r0 + 1, false);
  for (std::uint32_t c = rect.c0; c <= rect.c1 && c < own_styles.col_end(); ++c) {
    own_styles.column(c).for_each_stretch(
        rect.r0, rect.r1, [&](std::uint32_t from, std::uint32_t to, StyleId style) {
          if (style == 0) return;
          std::fill(row_has_own.begin() + (from - rect.r0),
                    row_has_own.begin() + (to - rect.r0) + 1, true);
        });
  }
  std::optional<std::uint64_t> column_writes;
  std::uint64_t writes = 0;
  const std::uint64_t width = std::uint64_t{rect.c1} - rect.c0 + 1;
  for (std::uint32_t r = rect.r0; r <= rect.r1; ++r) {
    if (row_has_own[r - rect.r0]) continue;
    if (const auto& style = rows.at(r).style) {
      if (resolve(*style) != *style) writes += width;
      continue;
    }
    if (!column_writes) {
      column_writes = 0;
      for (std::uint32_t c = rect.c0; c <= rect.c1; ++c) {
        if (resolve(col_base(c)) != col_base(c)) ++*column_writes;
      }
    }
    writes += *column_writes;
  }
  changed.reserve(writes);

  // New own styles are counted per column once, not per cell.
  std::vector<std::uint32_t> added_in_col(std::size_t{rect.c1} - rect.c0 + 1, 0);
  for (std::uint32_t r = rect.r0; r <= rect.r1; ++r) {
    const std::optional<StyleId> row_style = rows.at(r).style;
    // A row without own styles needs no probe of the style map before the write.
    const bool probe = row_has_own[r - rect.r0];
    for (std::uint32_t c = rect.c0; c <= rect.c1; ++c) {
      const StyleId own = probe ? own_styles.at(r, c) : 0;
      StyleId base = own != 0 ? own : row_style ? *row_style : col_base(c);
      StyleId next = resolve(base);
      if (next == base) continue;
      changed.push_back(formula::CellRef{sheet, r, c});
      const int change = own_styles.set(r, c, next);
      if (change < 0) model.styled_cols_.remove(c, 1);
      if (change > 0) ++added_in_col[c - rect.c0];
    }
  }
  for (std::uint32_t c = rect.c0; c <= rect.c1; ++c) {
    model.styled_cols_.add(c, added_in_col[c - rect.c0]);
  }
  return changed;
}

KeptElement usual_page_margins() {
  return {{{"left", "0.7"}, {"right", "0.7"}, {"top", "0.75"}, {"bottom", "0.75"}, {"header", "0.3"},
           {"footer", "0.3"}},
          {}};
}

}  // namespace norva::model
