// The data tools that write blocks of cells: remove duplicates, text to columns, consolidation
// and flash fill. Each builds its cell writes first and runs them as one restoreCells or one
// block write, so that a refused argument changes nothing and the inverse holds only what the
// written cells stored.
#include "data_tools.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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

// A value as removeDuplicates compares it: kinds never match, texts without regard to case (as a dictionary id of
// the lower-cased text), numbers by their bits (their shortest digits name them alone),
// logicals and errors by kind.
class DedupKeys {
 public:
  explicit DedupKeys(std::size_t parts) : kinds_(parts, 0), payloads_(parts, 0) {}
  void set(std::size_t part, const formula::ColumnCell& cell) {
    switch (cell.kind) {
      case formula::ValueKind::Number:
        set_number(part, cell.number);
        break;
      case formula::ValueKind::Text:
        set_text(part, cell.text);
        break;
      default:
        set(part, cell.other);
        break;
    }
  }
  void set(std::size_t part, const formula::Value& value) {
    if (value.is_array()) {
      set(part, formula::top_left_value(value));
      return;
    }
    switch (value.kind()) {
      case formula::ValueKind::Number:
        set_number(part, value.number());
        break;
      case formula::ValueKind::Text:
        set_text(part, value.as_text());
        break;
      case formula::ValueKind::Bool:
        kinds_[part] = static_cast<std::uint8_t>(value.kind());
        payloads_[part] = value.as_bool() ? 1 : 0;
        break;
      case formula::ValueKind::Error:
        kinds_[part] = static_cast<std::uint8_t>(value.kind());
        payloads_[part] = static_cast<std::uint64_t>(value.error());
        break;
      default:
        kinds_[part] = static_cast<std::uint8_t>(value.kind());
        break;
    }
  }
  bool equal(std::size_t a, std::size_t b, std::size_t width) const {
    for (std::size_t k = 0; k < width; ++k) {
      if (kinds_[a + k] != kinds_[b + k] || payloads_[a + k] != payloads_[b + k]) return false;
    }
    return true;
  }
  std::uint64_t hash(std::size_t at, std::size_t width) const {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 0; k < width; ++k) {
      hash = (hash ^ payloads_[at + k] ^ (std::uint64_t{kinds_[at + k]} << 56)) * 0xff51afd7ed558ccdULL;
      hash ^= hash >> 32;
    }
    return hash;
  }

 private:
  void set_number(std::size_t part, double number) {
    kinds_[part] = static_cast<std::uint8_t>(formula::ValueKind::Number);
    std::memcpy(&payloads_[part], &number, sizeof number);
  }
  void set_text(std::size_t part, std::string_view text) {
    kinds_[part] = static_cast<std::uint8_t>(formula::ValueKind::Text);
    auto raw = raw_ids_.find(text);
    if (raw == raw_ids_.end()) {
      const auto lowered = lowered_ids_.try_emplace(
          platform::to_lower(text), static_cast<std::uint32_t>(lowered_ids_.size()));
      raw = raw_ids_.emplace(std::string(text), lowered.first->second).first;
    }
    payloads_[part] = raw->second;
  }
  // Texts are looked up by view, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::vector<std::uint8_t> kinds_;
  std::vector<std::uint64_t> payloads_;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> raw_ids_;  // to lowered ids
  std::unordered_map<std::string, std::uint32_t> lowered_ids_;
};

// The rows of first..last whose key cells no earlier row repeats, ascending.
std::vector<std::uint32_t> distinct_rows(const model::Workbook& workbook, SheetId sheet,
                                         std::uint32_t first, std::uint32_t last,
                                         std::span<const std::uint32_t> keys) {
  std::vector<std::uint32_t> kept;
  if (first > last) return kept;
  const std::size_t count = std::size_t{last} - first + 1, width = keys.size();
  DedupKeys parts(count * width);
  for (std::size_t k = 0; k < width; ++k) {
    workbook.engine.visit_column(sheet, keys[k], first, last,
                                 [&](std::uint32_t row, const formula::ColumnCell& cell) {
                                   parts.set((row - first) * width + k, cell);
                                 });
  }
  // Open addressing over row indices, at most half full; each entry keeps the top of its row's
  // hash, so that a probe reads the row's keys only when that matches.
  struct Entry {
    std::uint32_t row;
    std::uint32_t tag;
  };
  std::size_t capacity = 16;
  while (capacity < count * 2)
    capacity *= 2;
  constexpr std::uint32_t kFree = ~std::uint32_t{0};
  std::vector<Entry> table(capacity, Entry{kFree, 0});
  // The rows' slots lie anywhere in the table: each row's is fetched some rows ahead.
  constexpr std::size_t kAhead = 16;
  std::array<std::uint64_t, kAhead> hashes{};
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i)
    hashes[i] = parts.hash(i * width, width);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t hash = hashes[i % kAhead];
    if (i + kAhead < count) {
      const std::uint64_t ahead = parts.hash((i + kAhead) * width, width);
      __builtin_prefetch(&table[ahead & (capacity - 1)]);
      hashes[i % kAhead] = ahead;
    }
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
      if (table[at].row == kFree) {
        table[at] = {static_cast<std::uint32_t>(i), tag};
        kept.push_back(static_cast<std::uint32_t>(first + i));
        break;
      }
      if (table[at].tag == tag && parts.equal(std::size_t{table[at].row} * width, i * width, width))
        break;
    }
  }
  return kept;
}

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

  const std::vector<std::uint32_t> kept = distinct_rows(workbook, c.sheet, first, last, keys);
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
  commands::PermuteLines compaction{c.sheet, false, rect.c0, rect.c1, {}, {}};
  compaction.lines.reserve(examined);
  compaction.order.reserve(examined);
  std::vector<bool> is_kept(examined, false);
  for (std::uint32_t row : kept)
    is_kept[row - first] = true;
  for (std::uint32_t i = 0; i < examined; ++i)
    compaction.lines.push_back(first + i);
  for (std::uint32_t row : kept)
    compaction.order.push_back(row - first);
  for (std::uint32_t i = 0; i < examined; ++i) {
    if (!is_kept[i]) compaction.order.push_back(i);
  }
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
  if (auto fused = model::permute_lines_emptying(
          workbook, {c.sheet, false, rect.c0, rect.c1, compaction.lines, compaction.order},
          remaining, image->cells)) {
    formula::RecalcOutcome recalc = std::move(fused->recalc);
    CoreResult<CommandOutcome> done = permuted_outcome(ctx, std::move(*fused), std::move(recalc),
                                                       std::move(put_back), std::nullopt);
    if (done && done->inverse) {
      ctx.journal.push_back(std::move(*done->inverse));
      done->inverse = ctx.journal.back();
    }
    if (auto run = steps.run(std::move(done)); !run) return std::unexpected(run.error());
  } else {
    if (auto done = steps.run(execute_command(ctx, NorvaCommand{std::move(compaction)})); !done)
      return std::unexpected(done.error());
    if (auto done = steps.run(execute_command(
            ctx, NorvaCommand{commands::RestoreCells{c.sheet, {}, {}, std::move(emptied)}}));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (table) {
    if (table->totals_row) {
      const std::uint32_t totals = table->r1;
      const std::uint32_t moved_to = totals - reply.removed;
      std::vector<SavedCell> moved;
      for (std::uint32_t col = table->c0; col <= table->c1; ++col) {
        const CellRef source{c.sheet, totals, col};
        moved.push_back({moved_to, col, moved_input(workbook, source, -std::int64_t{reply.removed}),
                         workbook.cell_style_id_in(source)});
      }
      for (std::uint32_t col = table->c0; col <= table->c1; ++col)
        moved.push_back({totals, col, "", 0});
      if (auto done = steps.run(table_steps::write_cell_snapshots(ctx, c.sheet, std::move(moved)));
          !done) {
        return std::unexpected(done.error());
      }
    }
    table->r1 = first + std::max<std::uint32_t>(remaining, 1) - 1 + (table->totals_row ? 1 : 0);
    if (auto done = steps.run(table_steps::put_table(ctx, c.sheet, std::move(*table))); !done)
      return std::unexpected(done.error());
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

CoreResult<CommandOutcome> text_to_columns(ExecContext& ctx, const commands::TextToColumns& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (c.r0 > c.r1 || c.r1 > model::kLastRow || c.c0 > model::kLastCol)
    return std::unexpected(model::ModelError::invalid_range());
  model::ParsedText rows;
  rows.reserve(std::size_t{c.r1} - c.r0 + 1);
  for (std::uint64_t row = c.r0; row <= c.r1; ++row) {
    const CellRef cell{c.sheet, static_cast<std::uint32_t>(row), c.c0};
    const formula::Value value = workbook.cell_value_at(cell);
    if (value.is_empty()) {
      rows.emplace_back();
    } else {
      const std::string text =
          value.is_text() ? value.as_text() : model::cell_display_text(workbook, cell);
      rows.push_back(model::first_delimited_row(text, c.options));
    }
  }
  const std::vector<model::SplitCell> items = model::split_text_to_columns(rows, c.options);
  const auto [top, left] = c.dest.value_or(std::pair{c.r0, c.c0});
  for (const model::SplitCell& item : items) {
    if (std::uint64_t{top} + item.row > model::kLastRow ||
        std::uint64_t{left} + item.col > model::kLastCol)
      return std::unexpected(model::ModelError::invalid_range());
  }
  if (items.empty()) return empty_outcome();
  // The pieces as one block: a typed piece is read as typed input, a date takes its cell's style
  // with the import's date format, other own styles stay. The pieces come row by row, so each
  // column's cells arrive in order; read in that order, the first refusal and the styles added
  // are those of a write cell by cell.
  const std::size_t styles_before = workbook.styles.styles().size();
  CellsBlock block;
  formula::CellBlock& cells = block.cells;
  cells.area = {c.sheet, top + items.front().row, model::kLastCol, top + items.back().row, 0};
  std::vector<std::vector<StyleBlock::Cell>> styles;  // per column of the pieces
  for (const model::SplitCell& item : items) {
    const std::uint32_t row = top + item.row, col = left + item.col;
    if (item.col >= cells.columns.size()) {
      for (std::uint32_t at = static_cast<std::uint32_t>(cells.columns.size()); at <= item.col; ++at)
        cells.columns.push_back({left + at, {}});
      styles.resize(item.col + 1);
    }
    cells.area.c0 = std::min(cells.area.c0, col);
    cells.area.c1 = std::max(cells.area.c1, col);
    formula::BlockCell& cell = cells.columns[item.col].cells.emplace_back(
        formula::BlockCell{row, formula::BlockCell::kLiteral, {}});
    if (const auto* date = std::get_if<model::SplitLiteral>(&item.input)) {
      cell.value = formula::Value(date->number);
      styles[item.col].push_back({row, col, date_style_at(workbook, {c.sheet, row, col})});
    } else if (const auto* typed = std::get_if<model::SplitTyped>(&item.input)) {
      // A piece is never a formula: a field opening with "=" is split as a text.
      auto content = formula::parse_cell_content(typed->text);
      if (!content) return std::unexpected(model::ModelError::from_engine(std::move(content.error())));
      if (auto* literal = std::get_if<formula::CellContent::Literal>(&content->data))
        cell.value = std::move(literal->value);
    }
  }
  std::erase_if(cells.columns, [](const formula::BlockColumn& column) { return column.cells.empty(); });
  for (const std::vector<StyleBlock::Cell>& column : styles)
    block.styles.cells.insert(block.styles.cells.end(), column.begin(), column.end());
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
  if (c.cells.empty() || c.col > model::kLastCol) return std::unexpected(model::ModelError::invalid_range());
  std::vector<SavedCell> cells;
  cells.reserve(c.cells.size());
  for (const FlashCell& cell : c.cells) {
    if (cell.row > model::kLastRow) return std::unexpected(model::ModelError::invalid_range());
    cells.push_back({cell.row, c.col, cell.input, workbook.cell_style_id_in({c.sheet, cell.row, c.col})});
  }
  auto done = table_steps::write_cell_snapshots(ctx, c.sheet, std::move(cells));
  if (done && !done->inverse) *done = empty_outcome();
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
                                  json::required("cells", &FlashFill::cells)};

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
