// The data tools that write blocks of cells: remove duplicates, text to columns, consolidation
// and flash fill. Each builds its cell writes first and runs them as one restoreCells or one
// block write, so that a refused argument changes nothing and the inverse holds only what the
// written cells stored.
#include "data_tools.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "norva/core/cell_commands.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/names.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/consolidate.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/textio_json.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"
#include "families.hpp"
#include "table_steps.hpp"

namespace norva::core {

namespace json = platform::json;
using commands::SavedCell;

json::Result<model::AggFunc> read_summary_func(const json::Value& value) {
  auto index = json::read_unit_variant(value, kSummaryFuncs);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<model::AggFunc>(*index);
}

void write_summary_func(json::Writer& writer, model::AggFunc function) {
  writer.string(kSummaryFuncs[static_cast<std::size_t>(function)]);
}

CoreResult<void> check_tool_range(const model::Workbook& workbook, SheetId sheet,
                                  const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return ok;
  if (auto ok = check_sheet_range(workbook, sheet, rect); !ok)
    return std::unexpected(CoreError(std::move(ok.error())));
  return {};
}

namespace {

CommandOutcome empty_outcome() {
  return CommandOutcome{NorvaCommand{commands::Compound{}}, Patch{}};
}

// The input a cell's content gets at a row `rows` further down: formulas move their relative
// references with it, as a sorted row's do.
std::string moved_input(const model::Workbook& workbook, const CellRef& cell, std::int64_t rows) {
  const formula::CellView view = workbook.engine.cell_entry(cell);
  if (rows != 0 && view.kind == formula::CellView::Kind::Formula && view.expr != nullptr)
    return "=" + formula::formula_to_text(formula::offset_formula(*view.expr, rows, 0));
  return model::cell_view_input_text(view);
}

// The key cells of a block's rows as removeDuplicates compares them, row by row: kinds never
// match, texts without regard to case (as a dictionary id of the lower-cased text), numbers by
// their bits (their shortest digits name them alone), logicals and errors by kind. A slice of a
// column's rows is read apart from the others, its texts numbered in the order it meets them;
// joining the slices in row order then numbers every text as one walk would.
class DedupKeys {
 public:
  DedupKeys(std::size_t rows, std::size_t width)
      : width_(width),
        kinds_(new std::uint8_t[rows * width]),
        payloads_(new std::uint64_t[rows * width]) {}

  struct Slice {
    std::size_t begin = 0, end = 0;    // rows of the block
    std::vector<std::string> lowered;  // by the slice's own text ids
  };
  // Reads the key column `part` (the sheet's column `col`) over the slice's rows.
  void read(const model::Workbook& workbook, SheetId sheet, std::uint32_t first, std::size_t part,
            std::uint32_t col, Slice& slice) {
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> raw_ids;
    std::unordered_map<std::string, std::uint32_t> lowered_ids;
    const auto text_id = [&](std::string_view text) {
      auto raw = raw_ids.find(text);
      if (raw == raw_ids.end()) {
        std::string lower = platform::to_lower(text);
        const auto lowered =
            lowered_ids.try_emplace(lower, static_cast<std::uint32_t>(slice.lowered.size()));
        if (lowered.second) slice.lowered.push_back(std::move(lower));
        raw = raw_ids.emplace(std::string(text), lowered.first->second).first;
      }
      return raw->second;
    };
    std::size_t unset = slice.begin;  // the next row of the slice not yet set
    const auto set_empty_before = [&](std::size_t end) {
      for (; unset < end; ++unset)
        set(unset * width_ + part, formula::ValueKind::Empty, 0);
    };
    workbook.engine.visit_column(
        sheet, col, static_cast<std::uint32_t>(first + slice.begin),
        static_cast<std::uint32_t>(first + slice.end - 1),
        [&](std::uint32_t row, const formula::ColumnCell& cell) {
          set_empty_before(row - first);
          ++unset;
          const std::size_t at = (row - first) * width_ + part;
          if (cell.kind == formula::ValueKind::Text) {
            set(at, formula::ValueKind::Text, text_id(cell.text));
          } else if (cell.kind == formula::ValueKind::Number) {
            set_number(at, cell.number);
          } else {
            const formula::Value& value =
                cell.other.is_array() ? formula::top_left_value(cell.other) : cell.other;
            switch (value.kind()) {
              case formula::ValueKind::Number:
                set_number(at, value.number());
                break;
              case formula::ValueKind::Text:
                set(at, formula::ValueKind::Text, text_id(value.as_text()));
                break;
              case formula::ValueKind::Bool:
                set(at, value.kind(), value.as_bool() ? 1 : 0);
                break;
              case formula::ValueKind::Error:
                set(at, value.kind(), static_cast<std::uint64_t>(value.error()));
                break;
              default:
                set(at, value.kind(), 0);
                break;
            }
          }
        });
    set_empty_before(slice.end);
  }
  // Numbers the texts of the key column's slices in their order, one dictionary for the column.
  void join(std::size_t part, std::span<const Slice> slices) {
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::uint32_t> global;
    for (const Slice& slice : slices) {
      global.clear();
      for (const std::string& text : slice.lowered)
        global.push_back(ids.try_emplace(text, static_cast<std::uint32_t>(ids.size())).first->second);
      if (global.empty()) continue;
      for (std::size_t at = slice.begin * width_ + part; at < slice.end * width_; at += width_) {
        if (kinds_[at] == static_cast<std::uint8_t>(formula::ValueKind::Text))
          payloads_[at] = global[payloads_[at]];
      }
    }
  }
  bool equal(std::size_t a, std::size_t b) const {
    for (std::size_t k = 0; k < width_; ++k) {
      if (kinds_[a * width_ + k] != kinds_[b * width_ + k] ||
          payloads_[a * width_ + k] != payloads_[b * width_ + k]) {
        return false;
      }
    }
    return true;
  }
  std::uint64_t hash(std::size_t row) const {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (std::size_t at = row * width_; at < (row + 1) * width_; ++at) {
      hash = (hash ^ payloads_[at] ^ (std::uint64_t{kinds_[at]} << 56)) * 0xff51afd7ed558ccdULL;
      hash ^= hash >> 32;
    }
    return hash;
  }
  void prefetch(std::size_t row) const {
    __builtin_prefetch(&payloads_[row * width_]);
    __builtin_prefetch(&kinds_[row * width_]);
  }

 private:
  // Texts are looked up by view, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  void set(std::size_t at, formula::ValueKind kind, std::uint64_t payload) {
    kinds_[at] = static_cast<std::uint8_t>(kind);
    payloads_[at] = payload;
  }
  void set_number(std::size_t at, double number) {
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    set(at, formula::ValueKind::Number, bits);
  }
  std::size_t width_;
  // Left unset until read: each slice of a column sets its own entries, the empty ones too, so
  // the pages are first touched by the worker that fills them.
  std::unique_ptr<std::uint8_t[]> kinds_;
  std::unique_ptr<std::uint64_t[]> payloads_;
};

}  // namespace

std::vector<std::uint32_t> distinct_rows(const model::Workbook& workbook, SheetId sheet,
                                         std::uint32_t first, std::uint32_t last,
                                         std::span<const std::uint32_t> keys,
                                         platform::WorkerPool& pool) {
  std::vector<std::uint32_t> kept;
  if (first > last) return kept;
  const std::size_t count = std::size_t{last} - first + 1, width = keys.size();
  // Each key column is read in slices of rows apart.
  constexpr std::size_t kSliceRows = std::size_t{1} << 16;
  const std::size_t slices = std::min(pool.thread_count(), (count + kSliceRows - 1) / kSliceRows);
  DedupKeys parts(count, width);
  std::vector<std::vector<DedupKeys::Slice>> read(width, std::vector<DedupKeys::Slice>(slices));
  for (std::vector<DedupKeys::Slice>& column : read) {
    for (std::size_t s = 0; s < slices; ++s)
      column[s] = {count * s / slices, count * (s + 1) / slices, {}};
  }
  pool.run(width * slices, [&](std::size_t task) {
    const std::size_t k = task / slices;
    parts.read(workbook, sheet, first, k, keys[k], read[k][task % slices]);
  });
  pool.run(width, [&](std::size_t k) { parts.join(k, read[k]); });
  const std::unique_ptr<std::uint64_t[]> hashes(new std::uint64_t[count]);
  pool.run(slices, [&](std::size_t s) {
    for (std::size_t row = count * s / slices; row < count * (s + 1) / slices; ++row)
      hashes[row] = parts.hash(row);
  });

  // Rows whose hashes share their top bits meet only each other: each share of the rows is
  // probed apart, in row order, so the first of each set of equal rows is the one kept.
  unsigned share_bits = 0;
  while ((std::size_t{2} << share_bits) <= slices)
    ++share_bits;
  const std::size_t shares = std::size_t{1} << share_bits;
  std::vector<std::uint8_t> first_seen(count, 0);
  pool.run(shares, [&](std::size_t share) {
    std::vector<std::uint32_t> rows;
    rows.reserve(count / shares + count / shares / 8 + 16);
    for (std::size_t row = 0; row < count; ++row) {
      if ((share_bits ? hashes[row] >> (64 - share_bits) : 0) == share)
        rows.push_back(static_cast<std::uint32_t>(row));
    }
    // Open addressing over row indices, at most half full; each entry keeps the top of its
    // row's hash, so that a probe reads the row's keys only when that matches.
    struct Entry {
      std::uint32_t row;
      std::uint32_t tag;
    };
    std::size_t capacity = 16;
    while (capacity < rows.size() * 2)
      capacity *= 2;
    constexpr std::uint32_t kFree = ~std::uint32_t{0};
    std::vector<Entry> table(capacity, Entry{kFree, 0});
    // A row's slot is fetched some rows ahead, and the keys of the row that slot holds after it.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i + 2 * kAhead < rows.size())
        __builtin_prefetch(&table[hashes[rows[i + 2 * kAhead]] & (capacity - 1)]);
      if (i + kAhead < rows.size()) {
        const Entry& ahead = table[hashes[rows[i + kAhead]] & (capacity - 1)];
        if (ahead.row != kFree) parts.prefetch(ahead.row);
      }
      const std::uint32_t row = rows[i];
      const std::uint64_t hash = hashes[row];
      const auto tag = static_cast<std::uint32_t>(hash >> 32);
      for (std::size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
        if (table[at].row == kFree) {
          table[at] = {row, tag};
          first_seen[row] = 1;
          break;
        }
        if (table[at].tag == tag && parts.equal(table[at].row, row)) break;
      }
    }
  });
  for (std::size_t row = 0; row < count; ++row) {
    if (first_seen[row]) kept.push_back(static_cast<std::uint32_t>(first + row));
  }
  return kept;
}

namespace {

CoreResult<CommandOutcome> remove_duplicates(ExecContext& ctx,
                                             const commands::RemoveDuplicates& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_tool_range(workbook, c.sheet, c.rect); !ok)
    return std::unexpected(ok.error());
  CellRect rect = c.rect;
  bool has_header = c.has_header;
  std::optional<model::Table> table;
  if (rect.r0 == rect.r1 && rect.c0 == rect.c1) {
    if (const model::Table* found = model::table_at_cell(workbook, c.sheet, rect.r0, rect.c0)) {
      table = *found;
      rect = {found->r0, found->c0, found->last_data_row(), found->c1};
      has_header = found->header_row;
    } else {
      rect = table_steps::current_region(workbook, c.sheet, rect.r0, rect.c0);
    }
  }
  std::vector<std::uint32_t> keys;
  if (c.columns.empty()) {
    for (std::uint32_t col = rect.c0; col <= rect.c1; ++col)
      keys.push_back(col);
  } else {
    for (const std::uint32_t col : c.columns) {
      if (col >= rect.c0 && col <= rect.c1) keys.push_back(col);
    }
  }
  if (keys.empty()) return std::unexpected(model::ModelError::invalid_range());
  const std::uint32_t first = rect.r0 + (has_header ? 1 : 0);
  const auto extent = workbook.used_extent(c.sheet);
  const std::uint32_t last = std::min(rect.r1, extent ? extent->first : rect.r0);

  const std::vector<std::uint32_t> kept =
      distinct_rows(workbook, c.sheet, first, last, keys, platform::shared_worker_pool());
  const std::uint32_t examined = last >= first ? last - first + 1 : 0;
  const auto remaining = static_cast<std::uint32_t>(kept.size());
  const RemoveDuplicatesReply reply{examined - remaining, remaining};
  if (reply.removed == 0) {
    CommandOutcome outcome = empty_outcome();
    outcome.patch.duplicates = reply;
    return outcome;
  }

  // The kept rows close up in the block as one permutation of its rows, the removed ones going
  // below them in their order; then the rows left below the kept ones are emptied, contents and
  // own styles, as one block whose undo is the image of what they held.
  const auto compaction = [&] {
    model::LinePermutation moved{c.sheet, false, rect.c0, rect.c1, {}, {}};
    moved.lines.resize(examined);
    moved.order.resize(examined);
    std::uint32_t kept_at = 0, removed_at = remaining;
    for (std::uint32_t i = 0; i < examined; ++i) {
      moved.lines[i] = first + i;
      if (kept_at < remaining && kept[kept_at] == first + i) {
        moved.order[kept_at++] = i;
      } else {
        moved.order[removed_at++] = i;
      }
    }
    return moved;
  };
  auto emptied = std::make_shared<const CellsBlock>(CellsBlock{
      {{c.sheet, first + remaining, rect.c0, last, rect.c1}, true, {}, {}}, {true, {}}});
  table_steps::Steps steps;
  // Literals without own styles close up and leave the rows below empty in one pass, which
  // images what it empties; other blocks move as a permutation and then are emptied as a block.
  // The way back is made first, the image to come, with room for it in the journal, where it
  // stands as a sub-step's inverse does until the command is done.
  auto image = std::make_shared<CellsBlock>(CellsBlock{{}, {true, {}}});
  NorvaCommand put_back{commands::RestoreCells{c.sheet, {}, {}, image, emptied}};
  room_for(ctx.journal, 1);
  if (auto fused = model::permute_lines_emptying(workbook, compaction(), remaining, image->cells)) {
    formula::RecalcOutcome recalc = std::move(fused->recalc);
    CoreResult<CommandOutcome> done = permuted_outcome(ctx, std::move(*fused), std::move(recalc),
                                                       std::move(put_back), std::nullopt, false);
    if (done && done->inverse) {
      ctx.journal.push_back(std::move(*done->inverse));
      done->inverse = ctx.journal.back();
    }
    if (auto run = steps.run(std::move(done)); !run) return std::unexpected(run.error());
  } else {
    model::LinePermutation moved = compaction();
    if (auto done = steps.run(execute_command(
            ctx, NorvaCommand{commands::PermuteLines{c.sheet, false, rect.c0, rect.c1,
                                                     std::move(moved.lines), std::move(moved.order)}}));
        !done) {
      return std::unexpected(done.error());
    }
    if (auto done = steps.run(execute_command(
            ctx, NorvaCommand{commands::RestoreCells{c.sheet, {}, {}, std::move(emptied)}}));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (table) {
    std::vector<SavedCell> moved;
    if (table->totals_row) {
      const std::uint32_t totals = table->r1;
      const std::uint32_t moved_to = totals - reply.removed;
      for (std::uint32_t col = table->c0; col <= table->c1; ++col) {
        const CellRef source{c.sheet, totals, col};
        moved.push_back({moved_to, col, moved_input(workbook, source, -std::int64_t{reply.removed}),
                         workbook.cell_style_id_in(source)});
      }
      for (std::uint32_t col = table->c0; col <= table->c1; ++col)
        moved.push_back({totals, col, "", 0});
    }
    // The table shrinks before its totals move up: a totals formula written into a row that is
    // still a data row would count itself, and the page would be told of a circular reference.
    table->r1 = first + std::max<std::uint32_t>(remaining, 1) - 1 + (table->totals_row ? 1 : 0);
    if (auto done = steps.run(table_steps::put_table(ctx, c.sheet, std::move(*table))); !done)
      return std::unexpected(done.error());
    if (auto done = steps.run(table_steps::write_cell_snapshots(ctx, c.sheet, std::move(moved)));
        !done) {
      return std::unexpected(done.error());
    }
  }
  steps.patch().duplicates = reply;
  return std::move(steps).take();
}

// A copy of the cell's style with the date format the import gives dates.
StyleId date_style_at(model::Workbook& workbook, const CellRef& cell) {
  model::CellStyle style = workbook.cell_style_ref(cell);
  style.number_format = std::string(model::kImportDateFormat);
  return workbook.intern_style(style);
}

// The pieces of one slice of the split rows as the block takes them: per piece column its cells
// in row order, the dates in reading order (they take their styles afterwards, in that order),
// whether a piece fell off the grid, and the first piece in reading order that was refused.
struct SplitSlice {
  std::vector<std::vector<formula::BlockCell>> columns;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dates;  // row, piece column
  bool off_grid = false;
  std::optional<model::ModelError> refused;
};

CoreResult<CommandOutcome> text_to_columns(ExecContext& ctx, const commands::TextToColumns& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (c.r0 > c.r1 || c.r1 > model::kLastRow || c.c0 > model::kLastCol)
    return std::unexpected(model::ModelError::invalid_range());
  const auto [top, left] = c.dest.value_or(std::pair{c.r0, c.c0});
  // The rows are read, split and typed a slice at a time on the pool: for a long column that is
  // most of the command, and no row's pieces depend on another's. A row's text is read where the
  // column stores it, and its fields are dropped before the next row: only the cells stay.
  constexpr std::uint64_t kSliceRows = std::uint64_t{1} << 15;
  const std::uint64_t count = std::uint64_t{c.r1} - c.r0 + 1;
  std::vector<SplitSlice> slices = platform::parallel_map(
      platform::shared_worker_pool(), (count + kSliceRows - 1) / kSliceRows,
      [&](std::size_t slice) {
        const std::uint64_t first = c.r0 + slice * kSliceRows;
        const std::uint64_t last = std::min<std::uint64_t>(c.r1, first + kSliceRows - 1);
        SplitSlice out;
        model::ParsedText fields(1);
        model::CellFormatCache formats;
        std::string shown;
        workbook.engine.visit_column(
            c.sheet, c.c0, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
            [&](std::uint32_t source, const formula::ColumnCell& value) {
              if (out.off_grid) return;
              std::string_view text = value.text;
              if (value.kind != formula::ValueKind::Text) {
                shown = model::cell_display_text(workbook, {c.sheet, source, c.c0}, value.value(),
                                                 formats);
                text = shown;
              }
              fields.front() = model::first_delimited_row(text, c.options);
              const std::uint64_t row = std::uint64_t{top} + (source - c.r0);
              for (model::SplitCell& piece : model::split_text_to_columns(fields, c.options)) {
                if (row > model::kLastRow || std::uint64_t{left} + piece.col > model::kLastCol) {
                  out.off_grid = true;
                  return;
                }
                if (piece.col >= out.columns.size()) out.columns.resize(piece.col + 1);
                formula::BlockCell& cell = out.columns[piece.col].emplace_back(formula::BlockCell{
                    static_cast<std::uint32_t>(row), formula::BlockCell::kLiteral, {}});
                if (const auto* date = std::get_if<model::SplitLiteral>(&piece.input)) {
                  cell.value = formula::Value(date->number);
                  out.dates.emplace_back(cell.row, piece.col);
                } else if (const auto* typed = std::get_if<model::SplitTyped>(&piece.input)) {
                  if (out.refused) continue;
                  // A piece is never a formula: a field opening with "=" is split as a text.
                  auto content = formula::parse_cell_content(typed->text);
                  if (!content) {
                    out.refused = model::ModelError::from_engine(std::move(content.error()));
                  } else if (auto* literal =
                                 std::get_if<formula::CellContent::Literal>(&content->data)) {
                    cell.value = std::move(literal->value);
                  }
                }
              }
            });
        return out;
      });
  std::size_t width = 0, listed = 0;
  for (const SplitSlice& slice : slices) {
    if (slice.off_grid) return std::unexpected(model::ModelError::invalid_range());
    width = std::max(width, slice.columns.size());
    for (const std::vector<formula::BlockCell>& column : slice.columns)
      listed += column.size();
  }
  for (SplitSlice& slice : slices) {
    if (slice.refused) return std::unexpected(std::move(*slice.refused));
  }
  if (listed == 0) return empty_outcome();
  // The pieces as one block: a typed piece is read as typed input, a date takes its cell's style
  // with the import's date format, other own styles stay. The dates are styled in reading order,
  // so the styles added are those of a write cell by cell.
  const std::size_t styles_before = workbook.styles.styles().size();
  CellsBlock block;
  formula::CellBlock& cells = block.cells;
  // Each piece column's cells, every slice's part moved to its place on the pool.
  std::vector<std::size_t> place(slices.size() * width);
  std::vector<std::size_t> sizes(width);
  for (std::size_t slice = 0; slice < slices.size(); ++slice) {
    for (std::size_t at = 0; at < slices[slice].columns.size(); ++at) {
      place[slice * width + at] = sizes[at];
      sizes[at] += slices[slice].columns[at].size();
    }
  }
  std::vector<std::size_t> column_of(width);
  for (std::size_t at = 0; at < width; ++at) {
    if (sizes[at] == 0) continue;
    column_of[at] = cells.columns.size();
    cells.columns.push_back(
        {left + static_cast<std::uint32_t>(at), std::vector<formula::BlockCell>(sizes[at])});
  }
  platform::shared_worker_pool().run(place.size(), [&](std::size_t task) {
    const std::size_t slice = task / width, at = task % width;
    if (at >= slices[slice].columns.size()) return;
    std::vector<formula::BlockCell>& part = slices[slice].columns[at];
    std::move(
        part.begin(), part.end(),
        cells.columns[column_of[at]].cells.begin() + static_cast<std::ptrdiff_t>(place[task]));
    std::vector<formula::BlockCell>().swap(part);
  });
  cells.area = {c.sheet, model::kLastRow, cells.columns.front().col, 0, cells.columns.back().col};
  for (const formula::BlockColumn& column : cells.columns) {
    cells.area.r0 = std::min(cells.area.r0, column.cells.front().row);
    cells.area.r1 = std::max(cells.area.r1, column.cells.back().row);
  }
  std::vector<StyleBlock> styles(width);  // per piece column
  for (const SplitSlice& slice : slices) {
    for (const auto& [row, at] : slice.dates)
      styles[at].add(row, left + at, date_style_at(workbook, {c.sheet, row, left + at}));
  }
  for (const StyleBlock& column : styles)
    block.styles.runs.insert(block.styles.runs.end(), column.runs.begin(), column.runs.end());
  auto done = write_cell_block(ctx, std::make_shared<const CellsBlock>(std::move(block)));
  if (done && workbook.styles.styles().size() > styles_before)
    done->patch.styles = workbook.styles.styles();
  return done;
}

CoreResult<CommandOutcome> consolidate(ExecContext& ctx, const commands::Consolidate& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  model::ConsolidateRequest request{{}, c.sheet, c.row, c.col, c.function, c.top_row, c.left_col,
                              c.links};
  for (const SheetRect& source : c.sources) {
    const CellRect rect{source.r0, source.c0, source.r1, source.c1};
    if (auto ok = check_tool_range(workbook, source.sheet, rect); !ok)
      return std::unexpected(ok.error());
    request.sources.push_back(source);
  }
  auto writes = model::consolidate(workbook, request);
  if (!writes) return std::unexpected(CoreError(std::move(writes.error())));
  CellRect area{c.row, c.col, c.row, c.col};
  std::vector<SavedCell> cells;
  cells.reserve(writes->size());
  for (model::CellWrite& write : *writes) {
    area.r1 = std::max(area.r1, write.row);
    area.c1 = std::max(area.c1, write.col);
    cells.push_back({write.row, write.col, std::move(write.input),
                     workbook.cell_style_id_in({c.sheet, write.row, write.col})});
  }
  auto done = table_steps::write_cell_snapshots(ctx, c.sheet, std::move(cells));
  if (!done) return done;
  if (!done->inverse) *done = empty_outcome();
  const std::string sheet_name = workbook.engine.sheet_name(c.sheet).value_or("");
  const std::string refers_to = model::quote_sheet_name(sheet_name) +
                                model::a1_range_text(area.r0, area.c0, area.r1, area.c1);
  auto named = workbook.set_sheet_builtin_name(c.sheet, model::BuiltinName::ConsolidateArea,
                                               refers_to);
  if (!named) return std::unexpected(CoreError(std::move(named.error())));
  merge_patch(done->patch, note_changed_cells(ctx.doc, {}, std::move(*named)));
  done->patch.names = name_infos(workbook, first_sheet(workbook));
  return done;
}

CoreResult<CommandOutcome> flash_fill(ExecContext& ctx, const commands::FlashFill& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (c.cells.empty() == !c.pattern || c.col > model::kLastCol)
    return std::unexpected(model::ModelError::invalid_range());
  std::vector<SavedCell> cells;
  if (c.pattern) {
    auto derived = flash_pattern_cells(workbook, c.sheet, c.col, *c.pattern);
    if (!derived) return std::unexpected(std::move(derived.error()));
    cells = std::move(*derived);
  }
  cells.reserve(c.cells.size());
  for (const FlashCell& cell : c.cells) {
    if (cell.row > model::kLastRow) return std::unexpected(model::ModelError::invalid_range());
    cells.push_back({cell.row, c.col, cell.input, workbook.cell_style_id_in({c.sheet, cell.row, c.col})});
  }
  // The page tells the user how many cells changed: with a pattern only the core knows.
  const auto filled = static_cast<std::uint32_t>(cells.size());
  auto done = cells.empty() ? CoreResult<CommandOutcome>(empty_outcome())
                            : table_steps::write_cell_snapshots(ctx, c.sheet, std::move(cells));
  if (done && !done->inverse) *done = empty_outcome();
  if (done && c.pattern) done->patch.flash_filled = filled;
  return done;
}

using commands::Consolidate;
using commands::FlashFill;
using commands::RemoveDuplicates;
using commands::TextToColumns;

constexpr json::Struct kRemoveDuplicates{
    "struct variant NorvaCommand::RemoveDuplicates",
    json::required("sheet", &RemoveDuplicates::sheet),
    json::within(&RemoveDuplicates::rect, kRectR0),
    json::within(&RemoveDuplicates::rect, kRectC0),
    json::within(&RemoveDuplicates::rect, kRectR1),
    json::within(&RemoveDuplicates::rect, kRectC1),
    json::required("columns", &RemoveDuplicates::columns),
    json::required("hasHeader", &RemoveDuplicates::has_header)};
constexpr json::Struct kTextToColumns{
    "struct variant NorvaCommand::TextToColumns",
    json::required("sheet", &TextToColumns::sheet),
    json::required("r0", &TextToColumns::r0),
    json::required("c0", &TextToColumns::c0),
    json::required("r1", &TextToColumns::r1),
    json::required("options", &TextToColumns::options),
    json::defaulted("dest", &TextToColumns::dest)};
constexpr json::Struct kConsolidate{
    "struct variant NorvaCommand::Consolidate",
    json::required("sheet", &Consolidate::sheet),
    json::required("row", &Consolidate::row),
    json::required("col", &Consolidate::col),
    json::required("function", &Consolidate::function, &read_summary_func)
        .written_by(&write_summary_func),
    json::required("sources", &Consolidate::sources),
    json::required("topRow", &Consolidate::top_row),
    json::required("leftCol", &Consolidate::left_col),
    json::required("links", &Consolidate::links)};
constexpr json::Struct kFlashFill{"struct variant NorvaCommand::FlashFill",
                                  json::required("sheet", &FlashFill::sheet),
                                  json::required("col", &FlashFill::col),
                                  json::required("cells", &FlashFill::cells),
                                  json::optional("pattern", &FlashFill::pattern).unless_none()};

}  // namespace

NORVA_COMMAND_FIELDS(RemoveDuplicates, kRemoveDuplicates)
NORVA_COMMAND_FIELDS(TextToColumns, kTextToColumns)
NORVA_COMMAND_FIELDS(Consolidate, kConsolidate)
NORVA_COMMAND_FIELDS(FlashFill, kFlashFill)

CoreResult<CommandOutcome> Descriptor<RemoveDuplicates>::apply(ExecContext& ctx,
                                                               const RemoveDuplicates& command) {
  return remove_duplicates(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<TextToColumns>::apply(ExecContext& ctx,
                                                            const TextToColumns& command) {
  return text_to_columns(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<Consolidate>::apply(ExecContext& ctx,
                                                          const Consolidate& command) {
  return consolidate(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<FlashFill>::apply(ExecContext& ctx,
                                                        const FlashFill& command) {
  return flash_fill(ctx, command);
}

}  // namespace norva::core
