#include "norva/core/paste.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include "keyed_fields.hpp"
#include "families.hpp"
#include "norva/core/cell_input.hpp"
#include "norva/core/fill.hpp"
#include "norva/core/find.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/engine_formula/entry.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/region_walk.hpp"
#include "norva/model_sheet/rule_ranges.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

namespace {

using commands::PasteRange;

std::uint32_t saturating_product(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t product = std::uint64_t{a} * b;
  return product > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(product);
}

std::uint32_t clamped_end(std::uint32_t start, std::uint32_t length, std::uint32_t last) {
  const std::uint64_t end = std::uint64_t{start} + length - (length > 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, last));
}

bool inside(const SheetRect& rect, SheetId sheet, std::uint32_t row, std::uint32_t col) {
  return formula::area_contains(rect, sheet, row, col);
}

CoreError model_fault(model::ModelError error) {
  return CoreError(std::move(error));
}

// The source block: a live sheet, an ordered rectangle on the grid, at most the range limit.
CoreResult<void> check_block(const model::Workbook& workbook, const SheetRect& src) {
  if (auto ok = require_sheet(workbook, src.sheet); !ok) return ok;
  if (auto ok = check_sheet_range(workbook, src.sheet, {src.r0, src.c0, src.r1, src.c1}); !ok) {
    return std::unexpected(model_fault(std::move(ok.error())));
  }
  return {};
}

// The destination of h × w blocks repeated, on the grid and within the range limit.
CoreResult<SheetRect> destination_of(std::uint32_t h, std::uint32_t w, const formula::CellRef& at,
                                     std::uint32_t repeat_rows, std::uint32_t repeat_cols) {
  const auto [sheet, r0, c0] = at;
  if (repeat_rows == 0 || repeat_cols == 0) return std::unexpected(model::ModelError::invalid_range());
  const std::uint64_t height = std::uint64_t{h} * repeat_rows;
  const std::uint64_t width = std::uint64_t{w} * repeat_cols;
  if (r0 + height - 1 > model::kLastRow || c0 + width - 1 > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  if (height * width > model::max_range_cells) return std::unexpected(model::ModelError::range_too_large());
  return SheetRect{sheet, r0, c0, static_cast<std::uint32_t>(r0 + height - 1),
                   static_cast<std::uint32_t>(c0 + width - 1)};
}

CoreResult<void> check_clip_cells(const model::Workbook& workbook,
                                  std::span<const ClipCell> cells, std::uint32_t h,
                                  std::uint32_t w) {
  for (const ClipCell& cell : cells) {
    if (cell.dr >= h || cell.dc >= w) return std::unexpected(model::ModelError::invalid_range());
  }
  for (const ClipCell& cell : cells) {
    if (cell.style && *cell.style >= workbook.styles.size()) {
      return std::unexpected(model_fault(model::ModelError::unknown_style(*cell.style)));
    }
  }
  return {};
}

// The current value of a source cell as a literal: an array gives its top-left element.
formula::Value source_value(const model::Workbook& workbook, const SheetRect& src,
                            const ClipCell& cell) {
  return formula::top_left_value(
      workbook.cell_value_at({src.sheet, src.r0 + cell.dr, src.c0 + cell.dc}));
}

std::string sheet_name(const model::Workbook& workbook, SheetId sheet) {
  return workbook.engine.sheet_name(sheet).value_or("");
}

// The move of a cut block as a formula standing on `formula_sheet` sees it.
formula::MoveRecord block_move(const model::Workbook& workbook, const SheetRect& src,
                               SheetId dest_sheet, std::uint32_t r0, std::uint32_t c0,
                               std::string formula_sheet, bool on_destination) {
  return formula::MoveRecord{std::move(formula_sheet),
                             sheet_name(workbook, src.sheet),
                             sheet_name(workbook, dest_sheet),
                             src.r0,
                             src.c0,
                             src.r1,
                             src.c1,
                             std::int64_t{r0} - src.r0,
                             std::int64_t{c0} - src.c0,
                             on_destination};
}

// The formulas elsewhere in the workbook that read into a cut block, redirected to where it went.
// The engine's reverse index names the candidates, so the rest of the workbook is not reparsed.
std::vector<CellWrite> redirected_formulas(const model::Workbook& workbook, const SheetRect& src,
                                           const SheetRect& dst) {
  std::vector<CellWrite> out;
  std::unordered_map<SheetId, std::string> names;
  for (const CellRef& cell : workbook.engine.graph().readers_of_area(src)) {
    if (inside(src, cell.sheet, cell.row, cell.col) || inside(dst, cell.sheet, cell.row, cell.col)) {
      continue;
    }
    auto [name, fresh] = names.try_emplace(cell.sheet);
    if (fresh) name->second = sheet_name(workbook, cell.sheet);
    const formula::MoveRecord move =
        block_move(workbook, src, dst.sheet, dst.r0, dst.c0, name->second, false);
    if (auto text = rewrite_formula_input_if_changed(workbook.cell_input_text(cell), move)) {
      out.push_back({std::move(*text), std::nullopt, cell.sheet, cell.row, cell.col});
    }
  }
  return out;
}

bool writes_content(PasteParts parts) {
  return parts != PasteParts::formats && parts != PasteParts::comments &&
         parts != PasteParts::validation && parts != PasteParts::column_widths;
}
bool formula_part(PasteParts parts) {
  return parts == PasteParts::all || parts == PasteParts::formulas ||
         parts == PasteParts::all_except_borders ||
         parts == PasteParts::formulas_and_number_formats ||
         parts == PasteParts::all_and_column_widths;
}
bool pastes_formats(PasteParts parts) {
  return parts == PasteParts::all || parts == PasteParts::formats ||
         parts == PasteParts::all_except_borders || parts == PasteParts::all_and_column_widths;
}
bool pastes_validations(PasteParts parts) {
  return parts == PasteParts::all || parts == PasteParts::validation ||
         parts == PasteParts::all_except_borders || parts == PasteParts::all_and_column_widths;
}
bool pastes_widths(PasteParts parts) {
  return parts == PasteParts::column_widths || parts == PasteParts::all_and_column_widths;
}

char operator_char(PasteOperation operation) {
  switch (operation) {
    case PasteOperation::add:
      return '+';
    case PasteOperation::subtract:
      return '-';
    case PasteOperation::multiply:
      return '*';
    default:
      return '/';
  }
}

// The destination's content combined with the operand; none keeps the destination as it is.
std::optional<std::variant<CellWrite::Keep, std::string, formula::Value>> operated(
    const model::Workbook& workbook, const CellRef& target, double x, PasteOperation operation) {
  const formula::CellView view = workbook.engine.cell_entry(target);
  const auto combine = [&](double n) -> formula::Value {
    switch (operation) {
      case PasteOperation::add:
        return n + x;
      case PasteOperation::subtract:
        return n - x;
      case PasteOperation::multiply:
        return n * x;
      default:
        if (x == 0) return formula::ErrorKind::Div0;
        return n / x;
    }
  };
  if (view.kind == formula::CellView::Kind::Empty) return combine(0);
  if (view.kind == formula::CellView::Kind::Literal && view.literal.is_number()) {
    return combine(view.literal.number());
  }
  if (view.kind == formula::CellView::Kind::Formula) {
    std::string_view text = *view.text;
    while (text.starts_with('=')) text.remove_prefix(1);
    std::string input = "=(";
    input.append(text).append(")");
    input += operator_char(operation);
    input += formula::number_to_text(x);
    return input;
  }
  return std::nullopt;
}

// The operand of a paste-special operation: the value of a formula's cell, else the clip input
// as a literal; none when it is neither a number nor empty.
std::optional<double> operand_of(const model::Workbook& workbook, const SheetRect& src,
                                 const ClipCell* clip) {
  if (!clip || clip->input.empty()) return 0.0;
  formula::Value x;
  if (clip->input.starts_with('=')) {
    x = source_value(workbook, src, *clip);
  } else if (auto content = formula::parse_cell_content(clip->input);
             content && content->as_literal()) {
    x = content->as_literal()->value;
  }
  if (x.is_empty()) return 0.0;
  if (x.is_number()) return x.number();
  return std::nullopt;
}

// A paste of several steps: the block's inverse, then the later steps', wait in the journal from
// `mark` until the paste's outcome is made, so that a fault (out of memory) on the way leaves
// them for the rollback. The outcome's inverse undoes the later steps first, then the block's
// parts; making it moves them out of the journal, which nothing can fail once room is made.
CommandOutcome journaled_outcome(ExecContext& ctx, std::size_t mark, Patch patch) {
  std::vector<NorvaCommand>& journal = ctx.journal;
  const auto block_parts = [&](std::size_t at) {
    return at == mark ? std::get_if<commands::Compound>(&journal[at].payload) : nullptr;
  };
  std::size_t parts = 0;
  for (std::size_t at = mark; at < journal.size(); ++at) {
    const commands::Compound* block = block_parts(at);
    parts += block ? block->commands.size() : 1;
  }
  commands::Compound inverse;
  inverse.commands.reserve(parts);
  for (std::size_t at = journal.size(); at-- > mark;) {
    if (commands::Compound* block = block_parts(at)) {
      for (NorvaCommand& part : block->commands)
        inverse.commands.push_back(std::move(part));
    } else {
      inverse.commands.push_back(std::move(journal[at]));
    }
  }
  journal.resize(mark);
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch)};
}

// A formula read from the text sent for its own cell, the text kept where it is not the
// printed tree.
formula::BlockFormula own_formula(std::uint64_t position, std::shared_ptr<const formula::Expr> tree,
                                  std::string text) {
  const bool printed =
      text.size() > 1 && text.compare(1, std::string::npos, formula::formula_to_text(*tree)) == 0;
  return {position, std::move(tree),
          printed ? nullptr : std::make_shared<const std::string>(std::move(text))};
}

CoreError engine_fault(formula::EngineError error) {
  return CoreError(model::ModelError::from_engine(std::move(error)));
}

std::uint64_t column_major(std::uint32_t row, std::uint32_t col) {
  return std::uint64_t{col} << 20 | row;
}

// Paste special's writes, each of its own cell of the destination, as one block: texts read as
// typed, a formula its own cell's; a write without a style leaves the cell's own.
CoreResult<CellsBlock> block_of_writes(const SheetRect& dst, std::span<const CellWrite> writes) {
  struct Entry {
    std::uint64_t key;
    formula::BlockCell cell;
    std::optional<StyleId> style;
    bool content;
  };
  CellsBlock block;
  block.cells.area = dst;
  std::vector<Entry> entries;
  entries.reserve(writes.size());
  for (const CellWrite& write : writes) {
    Entry& entry = entries.emplace_back(Entry{column_major(write.row, write.col),
                                              {write.row, formula::BlockCell::kLiteral, {}},
                                              write.style,
                                              !std::holds_alternative<CellWrite::Keep>(write.content)});
    if (const auto* value = std::get_if<formula::Value>(&write.content)) {
      entry.cell.value = *value;
      continue;
    }
    const auto* text = std::get_if<std::string>(&write.content);
    if (!text || text->empty()) continue;
    auto content = formula::parse_cell_content(*text);
    if (!content) return std::unexpected(engine_fault(std::move(content.error())));
    if (const auto* literal = content->as_literal()) {
      entry.cell.value = literal->value;
      continue;
    }
    entry.cell.formula = static_cast<std::uint32_t>(block.cells.formulas.size());
    block.cells.formulas.push_back(
        own_formula(formula::pack_position(write.row, write.col),
                    std::move(std::get<formula::CellContent::Formula>(content->data).expr), *text));
  }
  std::ranges::sort(entries, {}, &Entry::key);
  for (Entry& entry : entries) {
    const auto col = static_cast<std::uint32_t>(entry.key >> 20);
    if (entry.style) block.styles.add(entry.cell.row, col, *entry.style);
    if (!entry.content) continue;
    if (block.cells.columns.empty() || block.cells.columns.back().col != col)
      block.cells.columns.push_back({col, {}});
    block.cells.columns.back().cells.push_back(std::move(entry.cell));
  }
  return block;
}

// A style with the number format a pasted text was typed in, interned once for each style and
// format a paste meets.
class TypedStyles {
 public:
  explicit TypedStyles(model::Workbook& workbook) : workbook_(workbook) {}
  StyleId operator()(StyleId base, std::string_view format) {
    auto [style, fresh] = made_.try_emplace({base, format});
    if (fresh) {
      model::CellStyle typed = workbook_.styles.style_by_id(base);
      typed.number_format = std::string(format);
      style->second = workbook_.intern_style(typed);
    }
    return style->second;
  }

 private:
  model::Workbook& workbook_;
  std::map<std::pair<StyleId, std::string_view>, StyleId> made_;
};

// The destination of a plain paste or a cut as one block. Each clip cell is read once and
// repeated: a formula's copies share the tree written for its source cell (a cut's, moved with
// the block, for its own), which keeps its text as sent only where it lands on that cell. A
// cell sent without an input takes its literal from `literals`, where the block was read at its
// source. The destination's other cells are emptied as the mode asks. A text sent without a
// style, pasted whole, gives a cell of General format the number format typing it would: the
// cell's style with that format, interned once for each such style.
CoreResult<CellsBlock> pasted_block(model::Workbook& workbook, const SheetRect& src,
                                    const SheetRect& dst, std::span<const ClipCell> cells,
                                    std::span<formula::Value> literals, PasteMode mode, bool cut,
                                    std::uint32_t h, std::uint32_t w) {
  CellsBlock block;
  block.cells.area = dst;
  block.cells.clears_rest = mode != PasteMode::formats_only;
  block.styles.clears_rest = mode != PasteMode::values_only;
  // The clip cells by column and row, the last of a position repeated winning: counted into
  // their columns in the order sent, each column then put in row order where it is not already.
  std::vector<std::size_t> order(cells.size());
  {
    std::vector<std::size_t> next(std::size_t{w} + 1, 0);
    for (const ClipCell& cell : cells)
      ++next[cell.dc + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    const std::vector<std::size_t> starts = next;
    for (std::size_t idx = 0; idx < cells.size(); ++idx)
      order[next[cells[idx].dc]++] = idx;
    const auto by_row = [&](std::size_t a, std::size_t b) { return cells[a].dr < cells[b].dr; };
    for (std::uint32_t v = 0; v < w; ++v) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(starts[v]);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(starts[v + 1]);
      if (!std::is_sorted(first, last, by_row)) std::stable_sort(first, last, by_row);
    }
  }
  std::vector<std::size_t> kept;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const ClipCell& cell = cells[order[at]];
    if (at + 1 < order.size() && cells[order[at + 1]].dc == cell.dc && cells[order[at + 1]].dr == cell.dr)
      continue;
    kept.push_back(order[at]);
  }
  // Each kept clip cell, a clip column to a list: its row and style, and its content: a literal,
  // or a formula: a copy of the formula heading its run of the column, or the head of one, and
  // its cell as sent. The lists are made and filled on the pool, so that their pages are first
  // touched on many threads, and the later steps walk them in order.
  constexpr std::size_t kNoHead = std::numeric_limits<std::size_t>::max();
  struct Clip {
    std::uint32_t dr = 0;
    std::optional<StyleId> style;
    std::uint16_t format = 0;  // the typed format's place in `typed_formats` + 1; 0 for none
    formula::Value value;
    std::shared_ptr<const formula::Expr> tree;  // written for the origin; none for a printed copy
    std::shared_ptr<const std::string> typed;   // the text as sent, where it is not the print
    std::uint32_t copy = formula::BlockCell::kLiteral;
    std::uint32_t own = formula::BlockCell::kLiteral;
    std::uint64_t origin = 0;
    std::size_t head = kNoHead;  // a formula's: the place in its list of the head it copies
  };
  std::vector<std::vector<Clip>> clips(w);
  std::optional<formula::MoveRecord> move;
  if (cut) move = block_move(workbook, src, dst.sheet, dst.r0, dst.c0, sheet_name(workbook, src.sheet), true);
  // The kept clip cells of clip column v are kept[clip_columns[v]] to kept[clip_columns[v + 1]].
  std::vector<std::size_t> clip_columns(std::size_t{w} + 1, 0);
  for (std::uint32_t v = 0, at = 0; v < w; ++v) {
    while (at < kept.size() && cells[kept[at]].dc == v)
      ++at;
    clip_columns[v + 1] = at;
  }
  // A value read from the sheet, by kept place: before the texts are read apart, which only
  // read the texts.
  std::vector<formula::Value> sheet_values;
  if (mode == PasteMode::values_only) {
    sheet_values.resize(kept.size());
    for (std::size_t at = 0; at < kept.size(); ++at) {
      if (cells[kept[at]].input.starts_with('='))
        sheet_values[at] = source_value(workbook, src, cells[kept[at]]);
    }
  }
  const auto reads_text = [&](const ClipCell& cell) {
    return mode != PasteMode::formats_only &&
           !(mode == PasteMode::values_only && cell.input.starts_with('='));
  };
  // The distinct typed formats a task has met; a clip cell names its own by place.
  using Formats = std::vector<std::string_view>;
  // The cells a later one supersedes are read only for the refusal they may give. A formula in
  // the rows right below a formula is first tried as that head's tree moved down to it, by the
  // copy test a load uses, and only read when it differs; a copy read either way shares the
  // head's tree, as it does in the sheet, so that its copies are linked and calculated by moving
  // that tree rather than each copying its own. The moved tree is dropped as soon as it is
  // judged: a filled column of the clip keeps one tree and leaves nothing to free. A refusal
  // names the first cell in the order sent, the cell a cell-by-cell write would stop at.
  std::vector<std::size_t> superseded;
  for (std::size_t at = 0, k = 0; at < order.size(); ++at) {
    if (k < kept.size() && kept[k] == order[at]) {
      ++k;
    } else if (reads_text(cells[order[at]])) {
      superseded.push_back(order[at]);
    }
  }
  struct Refusal {
    std::size_t idx = std::numeric_limits<std::size_t>::max();
    std::optional<formula::EngineError> error;
  };
  enum class Content : std::uint8_t { literal, copy, head };
  // Reads the text of cells[idx] into `clip`, trying it as a copy of `head` first; with
  // `formats`, a text sent without a style keeps the format it is typed in.
  const auto read_text = [&](std::size_t idx, Clip& clip, const Clip* head, std::string& printed,
                             Refusal& refusal, Formats* formats) {
    const ClipCell& cell = cells[idx];
    if (cell.input.empty()) {
      if (!literals.empty()) clip.value = std::move(literals[idx]);
      return Content::literal;
    }
    if (!cell.input.starts_with('=')) {
      const bool typed = formats && mode == PasteMode::all && !cell.style;
      formula::TypedLiteral literal = formula::read_typed_literal(cell.input, typed);
      clip.value = std::move(literal.value);
      if (literal.format) {
        auto known = std::ranges::find(*formats, *literal.format);
        if (known == formats->end()) known = formats->insert(known, *literal.format);
        clip.format = static_cast<std::uint16_t>(known - formats->begin() + 1);
      }
      return Content::literal;
    }
    std::optional<std::string> rewritten;
    if (move) rewritten = rewrite_formula_input_if_changed(cell.input, *move);
    const std::string_view input = rewritten ? std::string_view(*rewritten) : cell.input;
    const std::uint64_t origin = cut ? formula::pack_position(dst.r0 + cell.dr, dst.c0 + cell.dc)
                                     : formula::pack_position(src.r0 + cell.dr, src.c0 + cell.dc);
    std::optional<formula::Expr> moved;
    if (head) {
      moved = formula::offset_formula(*head->tree, std::int64_t{cell.dr} - head->dr, 0);
      if (formula::prints_as_formula(input, *moved, printed)) {
        clip.origin = origin;
        return Content::copy;
      }
    }
    auto content = formula::parse_cell_content(input);
    if (!content) {
      if (idx < refusal.idx) refusal = {idx, std::move(content.error())};
      return Content::literal;
    }
    auto& parsed = std::get<formula::CellContent::Formula>(content->data);
    clip.origin = origin;
    formula::BlockFormula own = own_formula(clip.origin, std::move(parsed.expr),
                                            rewritten ? std::move(*rewritten) : std::string(input));
    clip.tree = std::move(own.tree);
    clip.typed = std::move(own.typed);
    return moved && *moved == *clip.tree ? Content::copy : Content::head;
  };
  // The kept cells are read a band of a clip column's rows to a task, and the cells a later one
  // supersedes in a task of their own. A band starts only at a cell that is no formula: such a
  // cell leaves no head for the cell below it, so the bands read each column as one pass down it
  // reads it. The columns' lists are made first, a column to a task.
  constexpr std::size_t kBandCells = 16384;
  struct Band {
    std::uint32_t v = 0;
    std::size_t first = 0;  // places in the column's list
    std::size_t last = 0;
  };
  const auto starts_band = [&](std::size_t at) {
    const ClipCell& cell = cells[kept[at]];
    return !reads_text(cell) || !cell.input.starts_with('=');
  };
  std::vector<Band> bands;
  for (std::uint32_t v = 0; v < w; ++v) {
    const std::size_t start = clip_columns[v];
    const std::size_t end = clip_columns[v + 1];
    for (std::size_t first = start; first < end;) {
      std::size_t last = std::min(end, first + kBandCells);
      while (last < end && !starts_band(last))
        ++last;
      bands.push_back({v, first - start, last - start});
      first = last;
    }
  }
  platform::shared_worker_pool().run(w, [&](std::size_t v) {
    clips[v].resize(clip_columns[v + 1] - clip_columns[v]);
  });
  std::vector<Refusal> refusals(bands.size() + 1);
  std::vector<Formats> band_formats(bands.size());
  platform::shared_worker_pool().run(bands.size() + 1, [&](std::size_t task) {
    std::string printed;
    Refusal& refusal = refusals[task];
    if (task == bands.size()) {
      Clip scratch;
      for (std::size_t idx : superseded)
        read_text(idx, scratch, nullptr, printed, refusal, nullptr);
      return;
    }
    const Band& band = bands[task];
    const std::size_t first = clip_columns[band.v];
    std::vector<Clip>& column = clips[band.v];
    std::size_t head = kNoHead;
    for (std::size_t place = band.first; place < band.last; ++place) {
      const ClipCell& cell = cells[kept[first + place]];
      Clip& clip = column[place];
      clip.dr = cell.dr;
      clip.style = cell.style;
      if (!sheet_values.empty()) clip.value = std::move(sheet_values[first + place]);
      const bool below = place > band.first && column[place - 1].dr + 1 == cell.dr;
      if (!reads_text(cell)) {
        head = kNoHead;
        continue;
      }
      const Clip* above = below && head != kNoHead ? &column[head] : nullptr;
      switch (read_text(kept[first + place], clip, above, printed, refusal, &band_formats[task])) {
        case Content::literal:
          head = kNoHead;
          break;
        case Content::copy:
          clip.head = head;
          break;
        case Content::head:
          clip.head = head = place;
          break;
      }
    }
  });
  if (auto first = std::ranges::min_element(refusals, {}, &Refusal::idx); first->error)
    return std::unexpected(engine_fault(std::move(*first->error)));
  // The bands' typed formats in one table, each band's cells renamed into it where its own
  // table lists them otherwise.
  Formats typed_formats;
  std::vector<std::vector<std::uint16_t>> renames(bands.size());
  for (std::size_t task = 0; task < bands.size(); ++task) {
    bool same = true;
    for (std::size_t at = 0; at < band_formats[task].size(); ++at) {
      const std::string_view format = band_formats[task][at];
      auto known = std::ranges::find(typed_formats, format);
      if (known == typed_formats.end()) known = typed_formats.insert(known, format);
      const auto place = static_cast<std::uint16_t>(known - typed_formats.begin() + 1);
      renames[task].push_back(place);
      same = same && place == at + 1;
    }
    if (same) renames[task].clear();
  }
  platform::shared_worker_pool().run(bands.size(), [&](std::size_t task) {
    if (renames[task].empty()) return;
    const Band& band = bands[task];
    for (std::size_t place = band.first; place < band.last; ++place) {
      Clip& clip = clips[band.v][place];
      if (clip.format != 0) clip.format = renames[task][clip.format - 1];
    }
  });
  // The block's formulas: one a run's head, its copies sharing it, and one for each text sent
  // that is not its print, in the order of the cells.
  for (std::vector<Clip>& column : clips) {
    for (std::size_t place = 0; place < column.size(); ++place) {
      Clip& clip = column[place];
      if (clip.head == kNoHead) continue;
      if (clip.head == place) {
        clip.copy = static_cast<std::uint32_t>(block.cells.formulas.size());
        block.cells.formulas.push_back({clip.origin, clip.tree, nullptr});
      } else {
        clip.copy = column[clip.head].copy;
      }
      clip.own = clip.copy;
      if (clip.typed) {
        clip.own = static_cast<std::uint32_t>(block.cells.formulas.size());
        block.cells.formulas.push_back({clip.origin, clip.tree, clip.typed});
      }
    }
  }
  const model::SheetModel& own_styles = workbook.sheet_model(dst.sheet);
  const bool any_own = !own_styles.cell_styles().empty();
  const std::uint32_t repeat_rows = (dst.r1 - dst.r0 + 1) / h;
  const std::uint32_t repeat_cols = (dst.c1 - dst.c0 + 1) / w;
  // Repeats across outside the clip's columns, so that the block's columns ascend. The columns
  // are laid out on the pool, a column to a task, each task making its column's room itself: the
  // pages of a big block are then first touched by many threads at once rather than by this one
  // as it hands out the room. Each task writes only its own column and its styles, so the block
  // is the same for any number of threads.
  const std::size_t column_count = std::size_t{repeat_cols} * w;
  std::vector<formula::BlockColumn> columns(column_count);
  std::vector<StyleBlock> column_styles(column_count);
  // A cell that takes a typed format is listed with a stand-in style, kPending + the place in its
  // task's list of the style it stands on and the format; the styles are made once the tasks
  // are done, and each stand-in is then replaced.
  constexpr StyleId kPending = StyleId{1} << 31;
  struct Pending {
    StyleId base = 0;
    std::uint16_t format = 0;
    bool operator==(const Pending&) const = default;
  };
  std::vector<std::vector<Pending>> pending(column_count);
  const auto typed_style = [&](std::vector<Pending>& list, std::uint32_t row, std::uint32_t col,
                               StyleId own, std::uint16_t format) {
    const StyleId base = own != 0 ? own : own_styles.cell_style_id(row, col);
    if (!is_general_format(workbook.styles.style_by_id(base).number_format)) return own;
    const Pending wanted{base, format};
    auto known = std::ranges::find(list, wanted);
    if (known == list.end()) known = list.insert(known, wanted);
    return kPending + static_cast<StyleId>(known - list.begin());
  };
  platform::shared_worker_pool().run(column_count, [&](std::size_t task) {
    const std::uint32_t v = static_cast<std::uint32_t>(task % w);
    const std::vector<Clip>& clip_column = clips[v];
    formula::BlockColumn& column = columns[task];
    column.col = dst.c0 + static_cast<std::uint32_t>(task / w) * w + v;
    if (mode != PasteMode::formats_only) column.cells.reserve(clip_column.size() * repeat_rows);
    const std::uint32_t col = column.col;
    // The destination's own styles, read down the column as the rows ascend.
    model::CellStyleMap::Column::Cursor own(own_styles.cell_styles().column(col));
    for (std::uint32_t i = 0; i < repeat_rows; ++i) {
      for (const Clip& clip : clip_column) {
        const std::uint32_t row = dst.r0 + i * h + clip.dr;
        if (mode != PasteMode::values_only) {
          // A clip cell without a style keeps the destination's own. Where the content is
          // listed too, the plain style goes unlisted: the block takes the area's other own
          // styles back to it, and the cell is named by its content.
          StyleId style = clip.style ? *clip.style : any_own ? own.at(row) : StyleId{0};
          if (clip.format != 0) style = typed_style(pending[task], row, col, style, clip.format);
          if (style != 0 || mode == PasteMode::formats_only)
            column_styles[task].add(row, col, style);
        }
        if (mode == PasteMode::formats_only) continue;
        if (clip.copy == formula::BlockCell::kLiteral) {
          column.cells.emplace_back(row, clip.copy, clip.value);
        } else {
          const bool own = clip.origin == formula::pack_position(row, col);
          column.cells.emplace_back(row, own ? clip.own : clip.copy);
        }
      }
    }
  });
  TypedStyles typed_styles(workbook);
  std::vector<std::vector<StyleId>> typed_ids(column_count);
  for (std::size_t task = 0; task < column_count; ++task) {
    for (const Pending& wanted : pending[task])
      typed_ids[task].push_back(typed_styles(wanted.base, typed_formats[wanted.format - 1]));
  }
  std::size_t styled = 0, filled = 0;
  for (std::size_t task = 0; task < column_count; ++task) {
    styled += column_styles[task].runs.size();
    filled += !columns[task].cells.empty();
  }
  block.styles.runs.reserve(styled);
  block.cells.columns.reserve(filled);
  for (std::size_t task = 0; task < column_count; ++task) {
    for (StyleBlock::Run run : column_styles[task].runs) {
      if (run.style >= kPending) run.style = typed_ids[task][run.style - kPending];
      block.styles.runs.push_back(run);
    }
    if (!columns[task].cells.empty()) block.cells.columns.push_back(std::move(columns[task]));
  }
  return block;
}

CoreResult<void> copy_comments(model::Workbook& workbook, const SheetRect& src, SheetId sheet,
                               std::uint32_t r0, std::uint32_t c0, std::uint32_t h2,
                               std::uint32_t w2, std::uint32_t repeat_rows,
                               std::uint32_t repeat_cols, bool transpose) {
  const CellRect block{src.r0, src.c0, src.r1, src.c1};
  const std::vector<model::Note> notes = model::notes_in(model::sheet_notes(workbook, src.sheet), block);
  const std::vector<model::Thread> threads =
      model::threads_in(model::sheet_threads(workbook, src.sheet), block);
  for (std::uint32_t i = 0; i < repeat_rows; ++i) {
    for (std::uint32_t j = 0; j < repeat_cols; ++j) {
      const auto place = [&](std::uint32_t row, std::uint32_t col) {
        const std::uint32_t u = row - src.r0;
        const std::uint32_t v = col - src.c0;
        return std::pair{r0 + i * h2 + (transpose ? v : u), c0 + j * w2 + (transpose ? u : v)};
      };
      for (model::Note note : notes) {
        std::tie(note.row, note.col) = place(note.row, note.col);
        if (auto ok = model::set_note(workbook, sheet, std::move(note)); !ok) {
          return std::unexpected(model_fault(std::move(ok.error())));
        }
      }
      for (model::Thread thread : threads) {
        std::tie(thread.row, thread.col) = place(thread.row, thread.col);
        const std::string seed = fmt::format("{}:{}:{}", sheet, thread.row, thread.col);
        thread.id = model::unique_comment_id(workbook, seed);
        for (std::size_t reply = 0; reply < thread.replies.size(); ++reply) {
          thread.replies[reply].id = model::unique_comment_id(workbook, fmt::format("{}:{}", seed, reply));
        }
        if (auto ok = model::set_thread(workbook, sheet, std::move(thread)); !ok) {
          return std::unexpected(model_fault(std::move(ok.error())));
        }
      }
    }
  }
  return {};
}

}  // namespace

std::vector<SheetRect> cut_source_outside(const SheetRect& source, const SheetRect& destination) {
  const std::uint32_t top = std::max(source.r0, destination.r0);
  const std::uint32_t bottom = std::min(source.r1, destination.r1);
  const std::uint32_t left = std::max(source.c0, destination.c0);
  const std::uint32_t right = std::min(source.c1, destination.c1);
  // The sheet counts too: a cut to another sheet empties every source cell.
  if (source.sheet != destination.sheet || top > bottom || left > right) return {source};
  std::vector<SheetRect> out;
  if (source.r0 < top) out.push_back({source.sheet, source.r0, source.c0, top - 1, source.c1});
  if (source.c0 < left) out.push_back({source.sheet, top, source.c0, bottom, left - 1});
  if (right < source.c1) out.push_back({source.sheet, top, right + 1, bottom, source.c1});
  if (bottom < source.r1)
    out.push_back({source.sheet, bottom + 1, source.c0, source.r1, source.c1});
  return out;
}

std::vector<model::ColView> pasted_col_views(const model::Workbook& workbook, SheetId source_sheet,
                                             std::uint32_t source_col, std::uint32_t width,
                                             SheetId dest_sheet, std::uint32_t dest_col,
                                             std::uint32_t repeats, bool transposed) {
  std::vector<model::ColView> out;
  if (transposed) return out;
  const model::SheetModel& source = workbook.sheet_model(source_sheet);
  const model::SheetModel& dest = workbook.sheet_model(dest_sheet);
  for (std::uint32_t a = 0; a < repeats; ++a) {
    for (std::uint32_t b = 0; b < width; ++b) {
      const std::uint32_t col = dest_col + b + a * width;
      model::ColInfo info = dest.col_info(col);
      info.width = source.col_info(source_col + b).width;
      out.push_back(col_view(col, info));
    }
  }
  return out;
}

CoreResult<CommandOutcome> paste_cells(ExecContext& ctx, const formula::CellRef& at,
                                       const SheetRect& src, std::span<const ClipCell> cells,
                                       std::span<formula::Value> literals, PasteMode mode,
                                       bool cut, std::uint32_t repeat_rows,
                                       std::uint32_t repeat_cols) {
  const auto [sheet, r0, c0] = at;
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_block(workbook, src); !ok) return std::unexpected(ok.error());
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (cut && (repeat_rows != 1 || repeat_cols != 1)) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  const std::uint32_t h = src.r1 - src.r0 + 1;
  const std::uint32_t w = src.c1 - src.c0 + 1;
  auto dst = destination_of(h, w, at, repeat_rows, repeat_cols);
  if (!dst) return std::unexpected(dst.error());
  if (auto ok = check_clip_cells(workbook, cells, h, w); !ok) return std::unexpected(ok.error());

  const std::size_t styles_before = workbook.styles.size();
  auto block = pasted_block(workbook, src, *dst, cells, literals, mode, cut, h, w);
  if (!block) return std::unexpected(std::move(block.error()));
  // The cut's source outside the destination, emptied block by block, and the formulas
  // elsewhere that read it: apart from the block, planned before it is written and written
  // after it.
  std::vector<SheetRect> emptied;
  std::vector<CellWrite> writes;
  if (cut) {
    emptied = cut_source_outside(src, *dst);
    writes = redirected_formulas(workbook, src, *dst);
  }
  // Room for the inverses of the block and the rest, made before anything is written.
  const std::size_t mark = ctx.journal.size();
  room_for(ctx.journal, 2 + emptied.size());
  auto done = write_cell_block(ctx, std::make_shared<const CellsBlock>(std::move(*block)));
  if (done && workbook.styles.size() > styles_before) done->patch.styles = workbook.styles.styles();
  if (!done || (emptied.empty() && writes.empty()) || !done->inverse) return done;
  ctx.journal.push_back(std::move(*done->inverse));
  Patch patch = std::move(done->patch);
  const auto then = [&](CoreResult<CommandOutcome> step) -> CoreResult<void> {
    if (!step) return std::unexpected(std::move(step.error()));
    if (step->inverse) ctx.journal.push_back(std::move(*step->inverse));
    // A later step's record of a cell is the one that stands.
    merge_patch(patch, std::move(step->patch));
    return {};
  };
  for (const SheetRect& area : emptied) {
    auto empty = std::make_shared<const CellsBlock>(
        CellsBlock{formula::CellBlock{area, true, {}, {}}, StyleBlock{true, {}}});
    if (auto ok = then(write_cell_block(ctx, std::move(empty))); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  if (!writes.empty()) {
    if (auto ok = then(write_planned_cells(ctx, writes, formula::CellTextSource::Typed)); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  return journaled_outcome(ctx, mark, std::move(patch));
}

CoreResult<CommandOutcome> paste_special(ExecContext& ctx, const formula::CellRef& at,
                                         const SheetRect& src, std::span<const ClipCell> cells,
                                         const PasteSpecial& special, std::uint32_t repeat_rows,
                                         std::uint32_t repeat_cols) {
  const auto [sheet, r0, c0] = at;
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_block(workbook, src); !ok) return std::unexpected(ok.error());
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const std::uint32_t h = src.r1 - src.r0 + 1;
  const std::uint32_t w = src.c1 - src.c0 + 1;
  const std::uint32_t h2 = special.transpose ? w : h;
  const std::uint32_t w2 = special.transpose ? h : w;
  auto dst = destination_of(h2, w2, at, repeat_rows, repeat_cols);
  if (!dst) return std::unexpected(dst.error());
  if (auto ok = check_clip_cells(workbook, cells, h, w); !ok) return std::unexpected(ok.error());
  const std::size_t styles_before = workbook.styles.size();

  std::unordered_map<std::uint64_t, const ClipCell*> by_offset;
  by_offset.reserve(cells.size());
  for (const ClipCell& cell : cells)
    by_offset.emplace(formula::pack_position(cell.dr, cell.dc), &cell);
  const PasteParts parts = special.parts;
  // An operation writes no styles, whatever the part: only content it combined.
  const bool operating = special.operation != PasteOperation::none;
  const std::string source_prefix =
      src.sheet == sheet ? std::string() : model::quote_sheet_name(sheet_name(workbook, src.sheet));

  std::vector<CellWrite> writes;
  TypedStyles typed_styles(workbook);
  for (std::uint32_t i = 0; i < repeat_rows; ++i) {
    for (std::uint32_t j = 0; j < repeat_cols; ++j) {
      for (std::uint32_t u = 0; u < h; ++u) {
        for (std::uint32_t v = 0; v < w; ++v) {
          const std::uint32_t row = r0 + i * h2 + (special.transpose ? v : u);
          const std::uint32_t col = c0 + j * w2 + (special.transpose ? u : v);
          const std::uint32_t src_row = src.r0 + u;
          const std::uint32_t src_col = src.c0 + v;
          const auto found = by_offset.find(formula::pack_position(u, v));
          const ClipCell* clip = found == by_offset.end() ? nullptr : found->second;
          const bool blank = !clip || clip->input.empty();
          if (blank && special.skip_blanks && !special.link) continue;
          CellWrite write{CellWrite::Keep{}, std::nullopt, sheet, row, col};
          if (special.link) {
            write.content = "=" + source_prefix + formula::column_letters(src_col) +
                            std::to_string(src_row + 1);
            writes.push_back(std::move(write));
            continue;
          }
          const std::string input = clip ? clip->input : std::string();
          const StyleId clip_style = clip ? clip->style.value_or(0) : 0;
          if (formula_part(parts)) {
            write.content = special.transpose
                                ? transpose_formula_input(input, src_row, src_col, row, col)
                                : parse_cell_input(input, std::int64_t{row} - src_row,
                                                   std::int64_t{col} - src_col);
          } else if (writes_content(parts)) {
            if (input.starts_with('=')) {
              write.content = source_value(workbook, src, *clip);
            } else {
              write.content = input;
            }
          }
          if (operating) {
            if (!writes_content(parts)) continue;
            const std::optional<double> x = operand_of(workbook, src, clip);
            auto content = x ? operated(workbook, {sheet, row, col}, *x, special.operation)
                             : std::nullopt;
            if (!content) continue;
            write.content = std::move(*content);
            writes.push_back(std::move(write));
            continue;
          }
          const StyleId own = workbook.sheet_model(sheet).cell_style_id_in(row, col);
          switch (parts) {
            case PasteParts::all:
            case PasteParts::formats:
            case PasteParts::all_and_column_widths:
              write.style = clip_style;
              break;
            case PasteParts::formulas_and_number_formats:
            case PasteParts::values_and_number_formats: {
              model::CellStyle style = workbook.styles.style_by_id(own);
              style.number_format = workbook.styles.style_by_id(clip_style).number_format;
              write.style = workbook.intern_style(style);
              break;
            }
            case PasteParts::all_except_borders: {
              model::CellStyle style = workbook.styles.style_by_id(clip_style);
              style.borders = workbook.styles.style_by_id(own).borders;
              write.style = workbook.intern_style(style);
              break;
            }
            default:
              break;
          }
          // A text sent without a style reads as typed, into the style the paste leaves.
          if (clip && !clip->style && writes_content(parts) && !input.empty() &&
              !input.starts_with('=')) {
            formula::TypedLiteral literal = formula::read_typed_literal(input, true);
            if (literal.format) {
              const StyleId base = write.style ? *write.style : workbook.cell_style_id({sheet, row, col});
              if (is_general_format(workbook.styles.style_by_id(base).number_format))
                write.style = typed_styles(base, *literal.format);
            }
            write.content = std::move(literal.value);
          }
          if (std::holds_alternative<CellWrite::Keep>(write.content) && !write.style) continue;
          writes.push_back(std::move(write));
        }
      }
    }
  }
  if (parts == PasteParts::comments) {
    if (auto ok = copy_comments(workbook, src, sheet, r0, c0, h2, w2, repeat_rows, repeat_cols,
                                special.transpose);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  auto block = block_of_writes(*dst, writes);
  if (!block) return std::unexpected(std::move(block.error()));
  const std::size_t mark = ctx.journal.size();
  room_for(ctx.journal, 1);
  auto done = write_cell_block(ctx, std::make_shared<const CellsBlock>(std::move(*block)));
  if (!done || !done->inverse) return done;
  // The block is written: its way back waits in the journal until the paste's outcome is made.
  ctx.journal.push_back(std::move(*done->inverse));
  Patch patch = std::move(done->patch);
  if (pastes_widths(parts)) {
    std::vector<model::ColView> cols = pasted_col_views(workbook, src.sheet, src.c0, w, sheet, c0,
                                                        repeat_cols, special.transpose);
    if (!cols.empty()) {
      // Its inverse joins the journal.
      auto sub = execute_command(ctx, NorvaCommand{commands::RestoreCols{sheet, std::move(cols)}});
      if (!sub) return std::unexpected(std::move(sub.error()));
      merge_patch(sub->patch, std::move(patch));
      patch = std::move(sub->patch);
    }
  }
  if (workbook.styles.size() > styles_before) patch.styles = workbook.styles.styles();
  return journaled_outcome(ctx, mark, std::move(patch));
}

CoreResult<void> paste_follow_rules(model::Workbook& workbook, const SheetRect& src,
                                    const formula::CellRef& at, std::uint32_t repeat_rows,
                                    std::uint32_t repeat_cols, bool cut, bool formats,
                                    bool validations) {
  const auto [sheet, r0, c0] = at;
  if (cut) {
    if (auto ok = model::move_block_rules(workbook, src, sheet, r0, c0); !ok) {
      return std::unexpected(model_fault(std::move(ok.error())));
    }
    return {};
  }
  if (!formats && !validations) return {};
  if (auto ok = model::paste_block_rules(workbook, src, sheet, r0, c0, repeat_rows, repeat_cols,
                                         formats, validations);
      !ok) {
    return std::unexpected(model_fault(std::move(ok.error())));
  }
  return {};
}

namespace {

namespace json = platform::json;

constexpr json::Struct kPasteRange{
    "struct variant NorvaCommand::PasteRange",
    json::required("sheet", &PasteRange::sheet),
    json::required("r0", &PasteRange::r0),
    json::required("c0", &PasteRange::c0),
    json::required("src", &PasteRange::src),
    json::required("cells", &PasteRange::cells),
    json::required("mode", &PasteRange::mode),
    json::required("cut", &PasteRange::cut),
    json::required("repeatRows", &PasteRange::repeat_rows),
    json::required("repeatCols", &PasteRange::repeat_cols),
    json::defaulted("annotations", &PasteRange::annotations),
    json::defaulted("special", &PasteRange::special)};
// The page's ask to read the block at its source stands in the object form alone, beside the
// fields above, so the array form keeps its positions.
constexpr json::Struct kPasteFromSource{
    "struct variant NorvaCommand::PasteRange",
    json::defaulted("fromSource", &PasteRange::from_source).unless_false()};

struct Extent {
  std::uint32_t h = 0;
  std::uint32_t w = 0;
  SheetRect area;  // the destination clamped to the grid
};

Extent extent_of(const PasteRange& command) {
  std::uint32_t h = command.src.r1 >= command.src.r0 ? command.src.r1 - command.src.r0 + 1 : 0;
  std::uint32_t w = command.src.c1 >= command.src.c0 ? command.src.c1 - command.src.c0 + 1 : 0;
  if (command.special && command.special->transpose) std::swap(h, w);
  const std::uint32_t height = saturating_product(h, std::max(1u, command.repeat_rows));
  const std::uint32_t width = saturating_product(w, std::max(1u, command.repeat_cols));
  return {h, w,
          SheetRect{command.sheet, command.r0, command.c0,
                    clamped_end(command.r0, height, model::kLastRow),
                    clamped_end(command.c0, width, model::kLastCol)}};
}

CellRect rect_of(const SheetRect& rect) {
  return {rect.r0, rect.c0, rect.r1, rect.c1};
}

// Whether the destination's cell content changes at all.
bool writes_cell_content(const PasteRange& command) {
  if (command.special) return writes_content(command.special->parts);
  return command.mode != PasteMode::formats_only;
}

// The block a copy of `src` carries, read at its place: each cell's effective style and its
// content as the page records it from the cells it shows, but that a literal goes without its
// input and is kept beside it as the value that input reads back as. A spilled array's piece is
// its shown value when copied without its anchor, else only its style (the anchor's formula
// recreates it; a cut moves the array whole).
struct SourceBlock {
  std::vector<ClipCell> cells;
  std::vector<formula::Value> literals;  // by cell; empty but for a literal
  bool spilled = false;                  // the block holds a piece of a spilled array
};

// The cells are read a band of rows to a task and joined in row order.
SourceBlock read_source_block(const model::Workbook& workbook, const SheetRect& src, bool cut) {
  const std::vector<SheetRect> bands = model::region_walk_bands(workbook, src);
  std::vector<SourceBlock> read(bands.size());
  const model::SheetModel& model = workbook.sheet_model(src.sheet);
  platform::shared_worker_pool().run(bands.size(), [&](std::size_t band) {
    SourceBlock& block = read[band];
    model::CellFormatCache formats;
    model::walk_region_stored(workbook, bands[band], [&](const model::StoredCell& cell) {
      const auto [row, col] = std::pair{cell.row, cell.col};
      const StyleId style = cell.own_style != 0 ? cell.own_style : model.cell_style_id(row, col);
      const auto add = [&](std::string input, formula::Value literal) {
        block.cells.push_back({row - src.r0, col - src.c0, std::move(input), style});
        block.literals.push_back(std::move(literal));
      };
      const formula::CellView& content = cell.content;
      switch (content.kind) {
        case formula::CellView::Kind::Formula:
          add(*content.text, {});
          return true;
        case formula::CellView::Kind::Literal:
          // An array literal has no input: the cell goes as an empty one.
          if (!content.literal.is_empty() && !content.literal.is_array()) {
            add("", content.literal);
            return true;
          }
          break;
        case formula::CellView::Kind::Spilled:
          if (content.anchor.row != row || content.anchor.col != col) {
            block.spilled = true;
            const bool inside = content.anchor.row >= src.r0 && content.anchor.row <= src.r1 &&
                                content.anchor.col >= src.c0 && content.anchor.col <= src.c1;
            if (!inside && !cut) {
              add(std::string(cell_display(workbook, {src.sheet, row, col}, &formats).display_text()),
                  {});
            } else if (style != 0) {
              add("", {});
            }
            return true;
          }
          break;
        case formula::CellView::Kind::Empty:
          break;
      }
      if (style != 0) add("", {});
      return true;
    });
  });
  if (read.size() == 1) return std::move(read.front());
  SourceBlock block;
  std::size_t count = 0;
  for (const SourceBlock& band : read)
    count += band.cells.size();
  block.cells.reserve(count);
  block.literals.reserve(count);
  for (SourceBlock& band : read) {
    std::ranges::move(band.cells, std::back_inserter(block.cells));
    std::ranges::move(band.literals, std::back_inserter(block.literals));
    block.spilled = block.spilled || band.spilled;
  }
  return block;
}

// Gives each literal of the block its input, the cell editor's text, for the paste special
// that reads the block as texts.
void spell_literals(const model::Workbook& workbook, SourceBlock& block) {
  model::CellFormatCache formats;
  for (std::size_t at = 0; at < block.cells.size(); ++at) {
    const formula::Value& literal = block.literals[at];
    if (literal.is_empty()) continue;
    const StyleId id = *block.cells[at].style;
    const model::CellStyle& style =
        workbook.styles.style_by_id(id < workbook.styles.size() ? id : 0);
    block.cells[at].input = literal_input_text(
        literal, style.number_format ? &formats.get(*style.number_format) : nullptr);
  }
  block.literals.clear();
}

// For pasting values from a block that holds a piece of a spilled array: every cell as its
// shown value, which is what the page sends for such a block.
std::vector<ClipCell> shown_clip_cells(const model::Workbook& workbook, const SheetRect& src) {
  std::vector<ClipCell> shown;
  model::CellFormatCache formats;
  model::walk_region_positions(workbook, src, [&](std::uint32_t row, std::uint32_t col) {
    const CellDisplay cell = cell_display(workbook, {src.sheet, row, col}, &formats);
    const bool piece = cell.spilled && *cell.spilled != std::pair{row, col};
    if (piece || !cell.input_text().empty() || cell.style != 0) {
      const bool empty = cell.kind == CellValueKind::empty;
      shown.push_back({row - src.r0, col - src.c0,
                       empty ? "" : std::string(cell.display_text()), cell.style});
    }
    return true;
  });
  return shown;
}

}  // namespace

SheetRect paste_destination(const PasteRange& command) {
  return extent_of(command).area;
}

NORVA_COMMAND_FIELDS_KEYED(PasteRange, kPasteRange, kPasteFromSource, from_source)

CoreResult<CommandOutcome> Descriptor<PasteRange>::apply(ExecContext& ctx,
                                                         const PasteRange& command) {
  model::Workbook& workbook = ctx.workbook();
  // A repeat count of 0 lays down no copy: the paste refuses it, while the checks before it
  // take such a destination as one copy high or wide.
  const std::uint32_t repeat_rows = command.repeat_rows;
  const std::uint32_t repeat_cols = command.repeat_cols;
  const Extent extent = extent_of(command);
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  if (writes_cell_content(command)) {
    if (auto ok = workbook.check_array_parts(extent.area); !ok) {
      return std::unexpected(model_fault(std::move(ok.error())));
    }
  }
  if (command.cut) {
    if (auto ok = require_sheet(workbook, command.src.sheet); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = workbook.check_array_parts(command.src); !ok) {
      return std::unexpected(model_fault(std::move(ok.error())));
    }
    if (command.special) return std::unexpected(model::ModelError::invalid_range());
  }
  // The rule and annotation steps run on ranges already accepted; while they run the cells' way
  // back waits in the journal (its room taken before the cells are written), so that the cells go
  // back should a step be refused or run out of memory.
  room_for(ctx.journal, 1);
  const auto followed = [&](CoreResult<CommandOutcome> done,
                            const auto& step) -> CoreResult<CommandOutcome> {
    if (!done) return done;
    const bool waiting = done->inverse.has_value();
    if (waiting) ctx.journal.push_back(std::move(*done->inverse));
    if (auto ok = step(); !ok) return std::unexpected(std::move(ok.error()));
    if (waiting) {
      done->inverse = std::move(ctx.journal.back());
      ctx.journal.pop_back();
    }
    return done;
  };
  std::vector<ClipCell> read;
  std::vector<formula::Value> literals;
  if (command.from_source) {
    if (!command.cells.empty()) return std::unexpected(model::ModelError::invalid_range());
    if (auto ok = check_block(workbook, command.src); !ok) return std::unexpected(ok.error());
    SourceBlock block = read_source_block(workbook, command.src, command.cut);
    if (command.special) {
      spell_literals(workbook, block);
      read = std::move(block.cells);
    } else if (command.mode == PasteMode::values_only && block.spilled) {
      read = shown_clip_cells(workbook, command.src);
    } else {
      read = std::move(block.cells);
      literals = std::move(block.literals);
    }
  }
  const std::span<const ClipCell> cells = command.from_source ? read : command.cells;
  const formula::CellRef at{command.sheet, command.r0, command.c0};
  if (command.special) {
    const PasteSpecial& special = *command.special;
    auto done = paste_special(ctx, at, command.src, cells, special, repeat_rows, repeat_cols);
    if (special.transpose || special.link) return done;
    return followed(std::move(done), [&]() -> CoreResult<void> {
      if (auto ok = check_block(workbook, command.src); !ok) return ok;
      return paste_follow_rules(workbook, command.src, at, repeat_rows, repeat_cols, false,
                                pastes_formats(special.parts), pastes_validations(special.parts));
    });
  }
  auto done = paste_cells(ctx, at, command.src, cells, literals, command.mode, command.cut,
                          repeat_rows, repeat_cols);
  if (!command.cut && !command.annotations) return done;
  return followed(std::move(done), [&]() -> CoreResult<void> {
    if (auto ok = check_block(workbook, command.src); !ok) return ok;
    if (auto ok = paste_follow_rules(workbook, command.src, at, repeat_rows, repeat_cols,
                                     command.cut, command.mode != PasteMode::values_only,
                                     command.mode == PasteMode::all);
        !ok) {
      return ok;
    }
    if (command.mode != PasteMode::all || !command.annotations) return {};
    auto moved = command.cut ? model::move_annotations(workbook, command.src, command.sheet,
                                                       command.r0, command.c0)
                             : model::copy_annotations(workbook, command.src, command.sheet,
                                                       command.r0, command.c0, repeat_rows,
                                                       repeat_cols);
    if (!moved) return std::unexpected(model_fault(std::move(moved.error())));
    return {};
  });
}

// The rules are imaged when the paste moves or repeats them, the annotation lists of both
// sheets when the block carries its notes, threads or hyperlinks.
Reach Descriptor<PasteRange>::reach(const PasteRange& command, std::size_t) {
  Reach reach;
  const PasteSpecial* special = command.special ? &*command.special : nullptr;
  if (special) {
    reach.rules = !special->transpose && !special->link &&
                  (pastes_formats(special->parts) || pastes_validations(special->parts));
    if (special->parts == PasteParts::comments) {
      reach.annotations = AnnotationReach{command.sheet, true, true, false};
    }
    return reach;
  }
  reach.rules = command.cut || (command.annotations && command.mode != PasteMode::values_only);
  if (command.annotations && command.mode == PasteMode::all) {
    const std::optional<SheetId> sheet =
        command.src.sheet == command.sheet ? std::optional(command.sheet) : std::nullopt;
    reach.annotations = AnnotationReach{sheet, true, command.cut, true};
  }
  return reach;
}

CoreResult<void> Descriptor<PasteRange>::guard(const model::Workbook& workbook,
                                               const PasteRange& command, std::size_t) {
  // Pasting only formats restyles cells, which the format lock governs; locked cells may take it.
  auto destination = command.mode == PasteMode::formats_only
                         ? guards::format_cells(workbook, command.sheet)
                         : guards::range_unlocked(workbook, command.sheet,
                                                  rect_of(extent_of(command).area));
  if (!destination) return destination;
  if (command.cut) return guards::range_unlocked(workbook, command.src.sheet, rect_of(command.src));
  return {};
}

}  // namespace norva::core
