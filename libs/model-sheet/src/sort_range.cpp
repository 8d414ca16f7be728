// The range sort and the current region: the two sort and filter services that move along the
// stored cells of a sheet.

#include <algorithm>
#include <iterator>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/rule_ranges.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/memory_reserve.hpp"

namespace norva::model {

using formula::CellContent;
using formula::CellView;
using formula::Value;

bool line_is_visible(const Workbook& workbook, SheetId sheet, std::uint32_t line,
                     bool column_sort) {
  const SheetModel& model = workbook.sheet_model(sheet);
  if (column_sort) {
    const auto found = model.cols().find(line);
    return found == model.cols().end() || !found->second.hidden;
  }
  return !model.rows().at(line).hidden;
}

std::vector<std::uint32_t> visible_lines(const Workbook& workbook, SheetId sheet,
                                         std::uint32_t first, std::uint32_t last,
                                         bool column_sort) {
  std::vector<std::uint32_t> lines;
  if (first > last) return lines;
  lines.reserve(last - first + 1);
  for (std::uint64_t line = first; line <= last; ++line) {
    const auto at = static_cast<std::uint32_t>(line);
    if (line_is_visible(workbook, sheet, at, column_sort)) lines.push_back(at);
  }
  return lines;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> moved_line_pairs(
    std::span<const std::uint32_t> lines, std::span<const std::uint32_t> permutation) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::size_t i = 0; i < permutation.size(); ++i) {
    if (permutation[i] != i) pairs.emplace_back(lines[permutation[i]], lines[i]);
  }
  return pairs;
}

void visit_line_values(const Workbook& workbook, SheetId sheet, std::span<const std::uint32_t> lines,
                       std::span<const std::uint32_t> cols, bool by_columns,
                       const std::function<void(std::size_t, std::size_t, const Value&)>& visit) {
  if (lines.empty() || cols.empty()) return;
  const formula::Engine& engine = workbook.engine;
  // Spill pieces hold no stored cell: the walk would not meet them.
  const bool walk = engine.sheet_spills(sheet).empty() &&
                    lines.size() * cols.size() > engine.sheet_cell_count(sheet) / 4;
  if (!walk) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t k = 0; k < cols.size(); ++k) {
        const CellRef cell = by_columns ? CellRef{sheet, cols[k], lines[i]} : CellRef{sheet, lines[i], cols[k]};
        const Value value = workbook.cell_value_at(cell);
        if (!value.is_empty()) visit(i, k, value);
      }
    }
    return;
  }
  constexpr std::uint32_t kNotListed = ~std::uint32_t{0};
  const std::uint32_t first = lines.front();
  std::vector<std::uint32_t> index_of(std::size_t{lines.back()} - first + 1, kNotListed);
  for (std::size_t i = 0; i < lines.size(); ++i)
    index_of[lines[i] - first] = static_cast<std::uint32_t>(i);
  const auto [col_first, col_last] = std::ranges::minmax(cols);
  const SheetRect rect = by_columns ? SheetRect{sheet, col_first, first, col_last, lines.back()}
                                    : SheetRect{sheet, first, col_first, lines.back(), col_last};
  engine.visit_stored_values(rect, [&](std::uint32_t row, std::uint32_t col, const Value& value) {
    const std::uint32_t index = index_of[(by_columns ? col : row) - first];
    if (index == kNotListed || value.is_empty()) return;
    const std::uint32_t across = by_columns ? row : col;
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (cols[k] == across) visit(index, k, value);
    }
  });
}

bool auto_filter_contains_col(const AutoFilter& filter, std::uint32_t col) {
  return filter.c0 <= col && col <= filter.c1;
}

namespace {

bool overlaps(const CellRect& a, const CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

// The keys of the lines into the columns; keys on colours need the cells' shown formats, line
// by line.
void fill_sort_keys(const Workbook& workbook, SheetId sheet, std::span<const std::uint32_t> lines,
                    std::span<const SortKey> keys, bool by_columns, const CfShownByCell* cf,
                    SortKeyColumns& columns) {
  if (cf) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<SortKeyValue> line = line_sort_keys(workbook, sheet, lines[i], keys, by_columns, cf);
      for (std::size_t k = 0; k < keys.size(); ++k)
        columns.set(i, k, line[k]);
    }
    return;
  }
  // An empty cell's key is blank unless a custom list names "".
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const SortKeyValue empty = sort_key_of_value(keys[k], Value());
    if (std::holds_alternative<BlankKey>(empty)) continue;
    for (std::size_t i = 0; i < lines.size(); ++i)
      columns.set(i, k, empty);
  }
  if (lines.empty()) return;
  if (!by_columns) {
    // Rows sorted: each key's column is walked as it is stored, its texts read in place.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const SortKey& key = keys[k];
      const bool plain = !key.custom_list;
      std::size_t line = 0;
      workbook.engine.visit_column(
          sheet, key.col, lines.front(), lines.back(),
          [&](std::uint32_t row, const formula::ColumnCell& cell) {
            while (lines[line] < row) ++line;
            if (lines[line] != row || cell.kind == formula::ValueKind::Empty) return;
            if (plain && cell.kind == formula::ValueKind::Text && key.kind != SortDataKind::Numbers) {
              columns.set_text(line, k, cell.text);
            } else if (plain && cell.kind == formula::ValueKind::Number &&
                       key.kind != SortDataKind::Text) {
              columns.set(line, k, cell.number);
            } else {
              columns.set(line, k, sort_key_of_value(key, cell.value()));
            }
          });
    }
    return;
  }
  std::vector<std::uint32_t> cols;
  for (const SortKey& key : keys)
    cols.push_back(key.col);
  visit_line_values(workbook, sheet, lines, cols, by_columns,
                    [&](std::size_t line, std::size_t key, const Value& value) {
                      // A text read as it is keeps its bytes where they are.
                      if (value.is_text() && keys[key].kind != SortDataKind::Numbers &&
                          !keys[key].custom_list) {
                        columns.set_text(line, key, value.as_text());
                      } else {
                        columns.set(line, key, sort_key_of_value(keys[key], value));
                      }
                    });
}

}  // namespace

LinePermutation inverse_permutation(const LinePermutation& moved) {
  LinePermutation back = moved;
  for (std::size_t i = 0; i < moved.order.size(); ++i)
    back.order[moved.order[i]] = static_cast<std::uint32_t>(i);
  return back;
}

namespace {

bool valid_permutation(const Workbook& workbook, const LinePermutation& moved) {
  const std::uint32_t last_line = moved.by_columns ? kLastCol : kLastRow;
  const std::uint32_t last_band = moved.by_columns ? kLastRow : kLastCol;
  // A band past the sheet's extent (band_first > band_last) holds no cell to move.
  if (moved.order.size() != moved.lines.size() || moved.band_last > last_band || !std::ranges::is_sorted(moved.lines, std::less_equal{}) ||
      (!moved.lines.empty() && moved.lines.back() > last_line)) {
    return false;
  }
  std::vector<bool> seen(moved.order.size(), false);
  for (std::uint32_t source : moved.order) {
    if (source >= seen.size() || seen[source]) return false;
    seen[source] = true;
  }
  return workbook.is_live(moved.sheet);
}

// The own styles after the rows of the permutation moved, column by column over the runs: each
// style of a moved row's band goes where its row goes, the others stay. A column of one style
// over the permuted rows keeps it, whatever the order, and costs one look. None when no style
// changes. `moved_area` receives the rows and columns whose own styles changed.
std::optional<CellStyleMap> permuted_row_styles(const CellStyleMap& styles,
                                                const LinePermutation& moved,
                                                std::optional<SheetRect>& moved_area) {
  if (moved.lines.empty() || styles.empty() || moved.band_first >= styles.col_end())
    return std::nullopt;
  const std::uint32_t first = moved.lines.front(), last = moved.lines.back();
  const std::uint32_t band_last = std::min(moved.band_last, styles.col_end() - 1);
  std::optional<CellStyleMap> out;
  std::vector<StyleId> before, after;
  for (std::uint32_t col = moved.band_first; col <= band_last; ++col) {
    const CellStyleMap::Column& column = styles.column(col);
    std::optional<StyleId> only;
    bool uniform = true;
    column.for_each_stretch(first, last, [&](std::uint32_t, std::uint32_t, StyleId style) {
      if (!only) only = style;
      uniform = uniform && style == *only;
    });
    if (uniform) continue;
    before.assign(std::size_t{last} - first + 1, 0);
    column.for_each_line([&](std::uint32_t row, StyleId style) { before[row - first] = style; },
                         first, last);
    after = before;
    for (std::size_t i = 0; i < moved.order.size(); ++i)
      after[moved.lines[i] - first] = before[moved.lines[moved.order[i]] - first];
    if (!out) out = styles;
    // Each stretch of one style is written at once; stretches where nothing changed stay.
    for (std::size_t from = 0; from < after.size();) {
      std::size_t to = from;
      bool changed = false;
      while (to < after.size() && after[to] == after[from]) {
        changed = changed || after[to] != before[to];
        ++to;
      }
      if (changed) {
        const auto r0 = static_cast<std::uint32_t>(first + from);
        const auto r1 = static_cast<std::uint32_t>(first + to - 1);
        out->assign(col, r0, r1, after[from]);
        SheetRect& area = moved_area ? *moved_area
                                     : moved_area.emplace(SheetRect{moved.sheet, r0, col, r1, col});
        area.r0 = std::min(area.r0, r0);
        area.r1 = std::max(area.r1, r1);
        area.c0 = std::min(area.c0, col);
        area.c1 = std::max(area.c1, col);
      }
      from = to;
    }
  }
  if (!moved_area) return std::nullopt;
  return out;
}

// The content a cell gets when the content of `view` moves by the distance.
CellContent moved_content(const CellView& view, std::int64_t rows, std::int64_t cols) {
  switch (view.kind) {
    case CellView::Kind::Literal:
      return CellContent::literal(view.literal);
    case CellView::Kind::Formula: {
      auto moved = std::make_shared<const formula::Expr>(formula::offset_formula(*view.expr, rows, cols));
      std::string text = "=" + formula::formula_to_text(*moved);
      return CellContent::formula(std::move(text), std::move(moved));
    }
    // A spilled piece belongs to its anchor, which moves with its own line.
    case CellView::Kind::Spilled:
    case CellView::Kind::Empty:
      break;
  }
  return CellContent::empty();
}

struct SortedCellWrite {
  CellRef target;
  CellContent content;
  StyleId style = 0;
};

// A permutation's writes, each target once, ascending by (line, band) as they are made.
class PermutationWrites {
 public:
  PermutationWrites(const LinePermutation& moved, std::vector<SortedCellWrite> writes)
      : moved_(moved), writes_(std::move(writes)), destination_(moved.order.size()) {
    for (std::size_t i = 0; i < moved.order.size(); ++i)
      destination_[moved.order[i]] = static_cast<std::uint32_t>(i);
  }

  // Writes the cells; on a refusal or a fault part way the cells written so far are put back,
  // in room held back for it: a write that ran out of memory has used up what there was.
  std::expected<RecalcOutcome, ModelError> apply(Workbook& workbook,
                                                 std::span<const MovedFormula> formulas) {
    constexpr std::size_t kPerWrite = 96;
    platform::MemoryReserve room(writes_.size() * kPerWrite);
    std::size_t at = 0;
    try {
      workbook.begin_change_tracking();
      for (; at < writes_.size(); ++at) {
        SortedCellWrite& write = writes_[at];
        // The cell gets a copy: until it holds the content, the write keeps it for putting back
        // the cell it came from.
        if (auto set = workbook.set_cell_content(write.target, write.content); !set) {
          room.release();
          put_back(workbook, at + 1, at, formulas);
          return std::unexpected(std::move(set.error()));
        }
        if (auto styled = workbook.set_cell_style_id(write.target, write.style); !styled) {
          room.release();
          put_back(workbook, at + 1, at, formulas);
          return std::unexpected(std::move(styled.error()));
        }
        write.content = CellContent::empty();
      }
      return workbook.take_changed_cells();
    } catch (...) {
      room.release();
      // A fault in a write leaves its cell to put back too; one in the recalculation, every cell.
      put_back(workbook, std::min(at + 1, writes_.size()), at, formulas);
      throw;
    }
  }

 private:
  std::uint32_t line_of(const CellRef& cell) const { return moved_.by_columns ? cell.col : cell.row; }
  std::uint32_t band_of(const CellRef& cell) const { return moved_.by_columns ? cell.row : cell.col; }
  CellRef cell_at(std::uint32_t line, std::uint32_t band) const {
    return moved_.by_columns ? CellRef{moved_.sheet, band, line} : CellRef{moved_.sheet, line, band};
  }
  // The index of the write whose target is the cell, or none.
  std::optional<std::size_t> write_to(const CellRef& cell) const {
    const auto key = [&](const CellRef& at) { return std::pair{line_of(at), band_of(at)}; };
    const auto found = std::ranges::lower_bound(writes_, key(cell), {},
                                                [&](const SortedCellWrite& w) { return key(w.target); });
    if (found == writes_.end() || key(found->target) != key(cell)) return std::nullopt;
    return static_cast<std::size_t>(found - writes_.begin());
  }

  // Puts back the targets of the first `touched` writes, of which the first `done` completed and
  // handed their content to the cell. A target's content went to the target of its own line's
  // write, which holds it once done and carries it until then; a formula takes back its text as
  // it stood. A target with no write of its own was an empty cell over an empty one of the same
  // style, which no write touched. Every content is read before any cell is put back, as putting
  // one back overwrites what another's came to.
  void put_back(Workbook& workbook, std::size_t touched, std::size_t done,
                std::span<const MovedFormula> formulas) {
    try {
      struct Back {
        std::optional<CellContent> content;  // none for a formula, whose text follows
        StyleId style = 0;
      };
      std::vector<Back> backs;
      backs.reserve(touched);
      for (std::size_t i = 0; i < touched; ++i) {
        const CellRef target = writes_[i].target;
        const auto line = std::ranges::lower_bound(moved_.lines, line_of(target));
        const CellRef destination = cell_at(
            moved_.lines[destination_[static_cast<std::size_t>(line - moved_.lines.begin())]],
            band_of(target));
        const std::optional<std::size_t> own = write_to(destination);
        Back& back = backs.emplace_back(
            Back{CellContent::empty(),
                 own ? writes_[*own].style : workbook.cell_style_id_in(destination)});
        if (own && *own < done) {
          const CellView view = workbook.engine.cell_entry(destination);
          if (view.kind == CellView::Kind::Formula) back.content.reset();
          if (view.kind == CellView::Kind::Literal) back.content = CellContent::literal(view.literal);
        } else if (own) {
          if (writes_[*own].content.as_formula()) back.content.reset();
          else back.content = writes_[*own].content;
        }
      }
      workbook.begin_change_tracking();
      for (std::size_t i = 0; i < touched; ++i) {
        if (!backs[i].content) continue;
        (void)workbook.set_cell_content(writes_[i].target, std::move(*backs[i].content));
        (void)workbook.set_cell_style_id(writes_[i].target, backs[i].style);
      }
      for (const MovedFormula& formula : formulas) {
        const std::optional<std::size_t> own = write_to(formula.cell);
        if (!own || *own >= touched) continue;
        (void)workbook.set_cell_input(formula.cell, formula.text, formula::CellTextSource::Printed);
        (void)workbook.set_cell_style_id(formula.cell, formula.style);
      }
      (void)workbook.take_changed_cells();
    } catch (...) {
      // Running out of memory again leaves what was put back; the caller fails either way.
    }
  }

  const LinePermutation& moved_;
  std::vector<SortedCellWrite> writes_;
  std::vector<std::uint32_t> destination_;  // where each line's cells go, by position
};

}  // namespace

namespace {

// The engine's one pass over the permutation's literals, the lines from `kept` on left empty and
// imaged into `emptied`; none, with nothing changed, where the cells must move one by one. Only
// a failed recalculation can follow the move, and the cells are put back then.
std::optional<PermutedCells> permute_literal_lines(Workbook& workbook, LinePermutation& moved,
                                                   std::size_t kept, formula::CellBlock* emptied) {
  if (moved.by_columns) return std::nullopt;
  const SheetId sheet = moved.sheet;
  // Own styles move with their rows in one pass over the style map, beside the engine's pass
  // over the blocks; lines left empty keep the cell by cell way, which says what their styles do.
  std::optional<SheetRect> styled_area;
  std::optional<CellStyleMap> styles =
      permuted_row_styles(workbook.sheet_model(sheet).cell_styles(), moved, styled_area);
  if (styles && kept < moved.lines.size()) return std::nullopt;
  // Moving the cells back lays them again, as moving them did: room for it is held back.
  constexpr std::size_t kPerCell = 24, kPerLine = 24;
  platform::MemoryReserve room(workbook.engine.sheet_cell_count(sheet) * kPerCell +
                               moved.lines.size() * kPerLine);
  PermutedCells out;
  workbook.begin_change_tracking();
  std::optional<RecalcOutcome> logged;
  try {
    logged = workbook.engine.permute_literal_rows(sheet, moved.band_first, moved.band_last,
                                                  moved.lines, moved.order, out.written_areas, kept,
                                                  emptied);
  } catch (...) {
    try {
      (void)workbook.take_changed_cells();
    } catch (...) {
    }
    throw;
  }
  if (!logged) return std::nullopt;
  // The styles as they stood, put back with the cells if the change cannot be finished.
  std::optional<CellStyleMap> styles_before;
  try {
    if (styles) {
      SheetModel& model = **workbook.sheet_model_mut(sheet);
      styles_before = model.cell_styles();
      model.replace_cell_styles(std::move(*styles));
      out.written_areas.push_back(*styled_area);
    }
    out.recalc = workbook.take_changed_cells();
  } catch (...) {
    room.release();
    try {
      if (styles_before) (**workbook.sheet_model_mut(sheet)).replace_cell_styles(std::move(*styles_before));
      const LinePermutation back = inverse_permutation(moved);
      std::vector<formula::SheetRect> ignored;
      workbook.begin_change_tracking();
      if (emptied && kept < moved.lines.size()) (void)workbook.engine.write_block(*emptied);
      (void)workbook.engine.permute_literal_rows(sheet, back.band_first, back.band_last,
                                                 back.lines, back.order, ignored);
      (void)workbook.take_changed_cells();
    } catch (...) {
      // Running out of memory again leaves what was put back; the caller fails either way.
    }
    throw;
  }
  // The way back moves lines where some line moved; emptied lines come back from their image.
  bool reordered = false;
  for (std::size_t i = 0; i < moved.order.size() && !reordered; ++i)
    reordered = moved.order[i] != i;
  if (!out.written_areas.empty() && reordered) out.permutation = std::move(moved);
  return out;
}

}  // namespace

std::optional<PermutedCells> permute_lines_emptying(Workbook& workbook, LinePermutation moved,
                                                    std::size_t kept,
                                                    formula::CellBlock& emptied) {
  if (!valid_permutation(workbook, moved)) return std::nullopt;
  return permute_literal_lines(workbook, moved, kept, &emptied);
}

std::expected<PermutedCells, ModelError> permute_lines(Workbook& workbook, LinePermutation moved) {
  if (!valid_permutation(workbook, moved)) return std::unexpected(ModelError::invalid_range());
  const SheetId sheet = moved.sheet;
  const bool by_columns = moved.by_columns;
  const auto cell_at = [&](std::uint32_t line, std::uint32_t band) {
    return by_columns ? CellRef{sheet, band, line} : CellRef{sheet, line, band};
  };
  if (auto literal = permute_literal_lines(workbook, moved, moved.lines.size(), nullptr))
    return std::move(*literal);
  PermutedCells out;
  std::vector<SortedCellWrite> writes;
  for (std::size_t i = 0; i < moved.lines.size(); ++i) {
    const std::uint32_t target = moved.lines[i], source = moved.lines[moved.order[i]];
    if (source == target) continue;
    const std::int64_t distance = static_cast<std::int64_t>(target) - source;
    for (std::uint64_t band = moved.band_first; band <= moved.band_last; ++band) {
      const auto at = static_cast<std::uint32_t>(band);
      const CellRef from = cell_at(source, at), to = cell_at(target, at);
      const CellView view = workbook.engine.cell_entry(from);
      const StyleId style = workbook.cell_style_id_in(from);
      // An empty cell landing on an empty cell of the same own style changes nothing.
      if ((view.kind == CellView::Kind::Empty || view.kind == CellView::Kind::Spilled) &&
          workbook.engine.cell_entry(to).kind == CellView::Kind::Empty &&
          workbook.cell_style_id_in(to) == style) {
        continue;
      }
      if (view.kind == CellView::Kind::Formula) {
        out.formulas.push_back(
            {from, view.text ? *view.text : "=" + formula::formula_to_text(*view.expr), style});
      }
      writes.push_back({to, by_columns ? moved_content(view, 0, distance)
                                       : moved_content(view, distance, 0),
                        style});
    }
  }
  out.written.reserve(writes.size());
  for (const SortedCellWrite& write : writes)
    out.written.push_back(write.target);
  PermutationWrites permuted(moved, std::move(writes));
  auto recalc = permuted.apply(workbook, out.formulas);
  if (!recalc) return std::unexpected(std::move(recalc.error()));
  out.recalc = std::move(*recalc);
  if (!out.written.empty()) out.permutation = std::move(moved);
  return out;
}

std::expected<RecalcOutcome, ModelError> sort_range(Workbook& workbook, const SheetRect& range,
                                                    const SortRequest& request,
                                                    PermutedCells* moved) {
  const bool by_columns = request.column_sort;
  if (range.r0 > range.r1 || range.c1 > kLastCol || range.r1 > kLastRow || range.c0 > range.c1 ||
      request.keys.empty()) {
    return std::unexpected(ModelError::invalid_range());
  }
  for (const SortKey& key : request.keys) {
    const bool inside = by_columns ? range.r0 <= key.col && key.col <= range.r1
                                   : range.c0 <= key.col && key.col <= range.c1;
    if (!inside) return std::unexpected(ModelError::invalid_range());
  }
  const SheetId sheet = range.sheet;
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  for (const MergeRect& merge : workbook.sheet_model(sheet).merges) {
    if (overlaps(merge, range.rect())) {
      return std::unexpected(ModelError::plain(ModelErrorKind::CannotSortMerged));
    }
  }
  const std::uint32_t first_line = (by_columns ? range.c0 : range.r0) + (request.has_header ? 1 : 0);
  const std::uint32_t end_line = by_columns ? range.c1 : range.r1;
  SortState state{range.r0, range.c0, range.r1, range.c1, request.keys, request.case_sensitive,
                  by_columns};
  if (by_columns) {
    state.c0 = std::min(first_line, range.c1);
  } else {
    state.r0 = std::min(first_line, range.r1);
  }
  const auto store_state = [&]() -> std::expected<void, ModelError> {
    auto model = workbook.sheet_model_mut(sheet);
    if (!model) return std::unexpected(model.error());
    (*model)->sort_state = std::move(state);
    return {};
  };

  const auto extent = workbook.used_extent(sheet);
  if (!extent) {
    if (auto stored = store_state(); !stored) return std::unexpected(stored.error());
    return RecalcOutcome{};
  }
  const std::uint32_t last_line = std::min(end_line, by_columns ? extent->second : extent->first);
  const std::vector<std::uint32_t> lines =
      visible_lines(workbook, sheet, first_line, last_line, by_columns);

  const bool reads_colors = std::any_of(request.keys.begin(), request.keys.end(), [](const SortKey& k) {
    return !std::holds_alternative<SortOnValues>(k.sort_on);
  });
  const CfShownByCell cf = reads_colors ? cf_results_by_cell(workbook, range) : CfShownByCell{};

  SortKeyColumns columns(lines.size(), request.keys, request.case_sensitive);
  fill_sort_keys(workbook, sheet, lines, request.keys, by_columns, reads_colors ? &cf : nullptr,
                 columns);
  std::vector<std::uint32_t> order = std::move(columns).permutation();

  const std::uint32_t band_first = by_columns ? range.r0 : range.c0;
  const std::uint32_t band_last =
      by_columns ? std::min(range.r1, extent->first) : std::min(range.c1, extent->second);
  // Rule ranges on moved lines follow them, and so do notes, threads and one-cell links of a
  // sort by rows. They move first: nothing that can run out of memory follows the cells.
  {
    const auto pairs = moved_line_pairs(lines, order);
    std::vector<LineMove> moves;
    moves.reserve(pairs.size());
    for (const auto& [from, to] : pairs) moves.push_back({from, to});
    permute_rules_after_sort(workbook, sheet, by_columns, band_first, band_last, moves);
    if (!by_columns) remap_annotation_rows(workbook, sheet, band_first, band_last, pairs);
  }
  auto permuted =
      permute_lines(workbook, {sheet, by_columns, band_first, band_last, lines, std::move(order)});
  if (!permuted) return std::unexpected(permuted.error());
  RecalcOutcome outcome = std::move(permuted->recalc);
  if (auto stored = store_state(); !stored) return std::unexpected(stored.error());
  if (moved) *moved = std::move(*permuted);
  return outcome;
}

SheetRect current_region(const Workbook& workbook, SheetId sheet, std::uint32_t row,
                         std::uint32_t col) {
  SheetRect region{sheet, row, col, row, col};
  const auto extent = workbook.is_live(sheet) ? workbook.engine.extent(sheet) : std::nullopt;
  if (!extent) return region;
  const std::uint32_t last_row = extent->last_row, last_col = extent->last_col;
  const formula::Engine& engine = workbook.engine;
  const auto col_has = [&](std::uint32_t c, std::uint32_t from, std::uint32_t to) {
    return engine.column_has_content(sheet, c, from, to);
  };
  for (bool grew = true; grew;) {
    grew = false;
    const std::uint32_t left = region.c0 == 0 ? 0 : region.c0 - 1;
    const std::uint32_t right = std::min(region.c1 + 1, last_col);
    // Up and down in one run each: a block grows row after row while the next row holds content.
    if (region.r0 > 0 && left <= right) {
      if (const auto top = engine.content_run(sheet, left, right, region.r0 - 1, 0)) {
        region.r0 = *top;
        grew = true;
      }
    }
    if (region.r1 < last_row && left <= right) {
      if (const auto end = engine.content_run(sheet, left, right, region.r1 + 1, last_row)) {
        region.r1 = *end;
        grew = true;
      }
    }
    const std::uint32_t top = region.r0 == 0 ? 0 : region.r0 - 1;
    const std::uint32_t bottom = std::min(region.r1 + 1, last_row);
    if (region.c0 > 0 && top <= bottom && col_has(region.c0 - 1, top, bottom)) {
      --region.c0;
      grew = true;
    }
    if (region.c1 < last_col && top <= bottom && col_has(region.c1 + 1, top, bottom)) {
      ++region.c1;
      grew = true;
    }
  }
  return region;
}

}  // namespace norva::model
