#include "norva/core/cell_commands.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/graph.hpp"

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/cell_input.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/core/tables.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/memory_reserve.hpp"

namespace norva::core {

namespace {

using commands::ClearRange;
using commands::RestoreCells;
using commands::SavedCell;
using commands::SetInput;

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

CoreResult<void> check_cell_position(std::uint32_t row, std::uint32_t col) {
  if (row > model::kLastRow || col > model::kLastCol) {
    return std::unexpected(model_error(model::ModelError::from_engine(
        formula::EngineError{.kind = formula::EngineError::Kind::CellOutOfRange})));
  }
  return {};
}

SavedCell saved_cell(const model::Workbook& workbook, const CellRef& cell) {
  return {cell.row, cell.col, workbook.cell_input_text(cell),
          workbook.sheet_model(cell.sheet).cell_style_id_in(cell.row, cell.col),
          workbook.engine.array_extent_at(cell)};
}

CoreResult<void> write_one(model::Workbook& workbook, const CellRef& cell, const SavedCell& target,
                           StyleId current_style, formula::CellTextSource source,
                           formula::RecalcOutcome& outcome) {
  auto written = target.input.empty() ? workbook.clear_cell(cell)
                                      : workbook.set_cell_input(cell, target.input, source);
  if (!written) return std::unexpected(model_error(std::move(written.error())));
  // The formula was just written over the cell, so its range fits as it did when saved.
  if (target.array) (void)workbook.engine.set_array_extent(cell, *target.array);
  formula::append_changed(outcome, *written);
  if (written->cycle) outcome.cycle = std::move(written->cycle);
  if (current_style != target.style) {
    if (auto styled = workbook.set_cell_style_id(cell, target.style); !styled) {
      return std::unexpected(model_error(std::move(styled.error())));
    }
  }
  return {};
}

NorvaCommand restore_cells(SheetId sheet, std::vector<SavedCell> cells) {
  return NorvaCommand{commands::RestoreCells{sheet, std::move(cells)}};
}

// Until the patch is built the inverse stands in the journal, for a rollback of a fault.
CoreResult<CommandOutcome> outcome_with_inverse(
    ExecContext& ctx, NorvaCommand inverse, std::vector<CellRef> edited,
    formula::RecalcOutcome outcome, std::span<const formula::SheetRect> edited_areas = {}) {
  ctx.journal.push_back(std::move(inverse));
  Patch patch = note_changed_cells(ctx.doc, std::move(edited), std::move(outcome), edited_areas);
  NorvaCommand taken = std::move(ctx.journal.back());
  ctx.journal.pop_back();
  return CommandOutcome{std::move(taken), std::move(patch)};
}

CoreResult<CommandOutcome> outcome_of_writes(ExecContext& ctx, SheetId sheet,
                                             std::span<const SavedCell> targets,
                                             formula::CellTextSource source) {
  // Listed before the write: once the cells are written nothing may run out of memory before
  // their inverse is in the journal.
  std::vector<CellRef> edited;
  edited.reserve(targets.size());
  for (const SavedCell& cell : targets)
    edited.push_back({sheet, cell.row, cell.col});
  auto written = write_cells(ctx, sheet, targets, source);
  if (!written) return std::unexpected(std::move(written.error()));
  return outcome_with_inverse(ctx, restore_cells(sheet, std::move(written->before)),
                              std::move(edited), std::move(written->outcome));
}

// The inverse restores the cell's exact prior input and own style; replaying the old input as
// typed text could read it differently under the cell's number format.
CoreResult<CommandOutcome> set_input(ExecContext& ctx, const commands::SetInput& edit) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, edit.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_cell_position(edit.row, edit.col); !ok) return std::unexpected(ok.error());
  if (auto extended = extend_table_on_input(ctx, edit.sheet, edit.row, edit.col, edit.input)) {
    return std::move(*extended);
  }
  const CellRef cell{edit.sheet, edit.row, edit.col};
  SavedCell target = saved_cell(workbook, cell);
  PreparedInput prepared = prepare_cell_input(workbook, cell, edit.input);
  target.input = std::move(prepared.input);
  const std::size_t styles_before = workbook.styles.size();
  if (prepared.number_format) {
    model::CellStyle style = workbook.cell_style_ref(cell);
    style.number_format = std::move(prepared.number_format);
    target.style = workbook.intern_style(style);
  }
  commands::RestoreFilterState filter_before = capture_filter_state(workbook, edit.sheet);
  auto done =
      outcome_of_writes(ctx, edit.sheet, std::span(&target, 1), formula::CellTextSource::Typed);
  if (done && workbook.styles.size() > styles_before) done->patch.styles = workbook.styles.styles();
  if (!done) return done;
  // Typing just below an auto filter makes the row part of it; undo takes the row out again.
  auto grew = model::extend_auto_filter_for_input(workbook, edit.sheet, edit.row, edit.col);
  if (!grew) return std::unexpected(model_error(std::move(grew.error())));
  if (*grew) {
    done->inverse = NorvaCommand{commands::Compound{{std::move(*done->inverse),
                                                     NorvaCommand{std::move(filter_before)}}}};
    done->patch.sheets = sheet_infos(workbook);
  }
  return done;
}

CoreResult<CommandOutcome> clear_range(ExecContext& ctx, const commands::ClearRange& clear) {
  if (auto ok = require_sheet(ctx.workbook(), clear.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_range(ctx.workbook(), clear.sheet, clear.rect); !ok) {
    return std::unexpected(ok.error());
  }
  std::vector<SavedCell> targets = collect_cleared_cells(
      ctx.workbook(), {clear.sheet, clear.rect.r0, clear.rect.c0, clear.rect.r1, clear.rect.c1});
  for (SavedCell& cell : targets)
    cell.input.clear();  // own styles stay
  return outcome_of_writes(ctx, clear.sheet, targets, formula::CellTextSource::Typed);
}

// The formulas take back their trees; what they held instead is the way back, set back alike.
CoreResult<CommandOutcome> restore_formulas(ExecContext& ctx,
                                            const commands::RestoreCells& restore) {
  formula::FormulasRestored restored = ctx.workbook().engine.restore_formulas(restore.formulas);
  std::vector<CellRef> edited;
  edited.reserve(restore.formulas.size());
  for (const formula::FormerFormula& former : restore.formulas)
    edited.push_back(former.cell);
  return outcome_with_inverse(
      ctx, NorvaCommand{RestoreCells{restore.sheet, {}, std::move(restored.before)}},
      std::move(edited), std::move(restored.outcome));
}

// The own styles inside the area, run by run, as a block that sets them back.
StyleBlock style_image(const model::Workbook& workbook, const SheetRect& area) {
  StyleBlock image{true, {}};
  visit_own_style_runs_in(
      workbook.sheet_model(area.sheet), {area.r0, area.c0, area.r1, area.c1},
      [&](std::uint32_t col, std::uint32_t first, std::uint32_t last, StyleId style) {
        image.runs.push_back({col, first, last, style});
      });
  return image;
}

// The cells a block writes, for its patch: single cells while they are fewer than a compact
// patch takes, else the runs of adjacent rows per column (the block's area when it writes every
// cell). Past that count the patch answers ranges, which cover the same cells whichever way they
// come, and a million-cell write back hands over a few areas instead of a record per cell.
struct BlockEdits {
  std::vector<CellRef> cells;
  std::vector<formula::SheetRect> areas;
  // Every literal the block lists is stored as it stands (no array, no non-finite number).
  bool as_listed = true;
  std::uint64_t listed = 0;  // the content cells the block lists
};

// The cells a block writes: those it lists, and where it empties the rest, those that held a
// content or an own style; each once.
BlockEdits block_edited(const CellsBlock& block, const CellsBlock& image) {
  BlockEdits out;
  const SheetId sheet = block.cells.area.sheet;
  out.as_listed = formula::literals_as_stored(block.cells);
  // A block listing every cell of its area edits the area whole, whatever else it and the image
  // name there. (A block naming a cell twice is refused by the write.)
  for (const formula::BlockColumn& column : block.cells.columns)
    out.listed += column.cells.size();
  if (out.listed >= kCompactPatchCells && out.listed == formula::area_cell_count(block.cells.area)) {
    out.areas.push_back(block.cells.area);
    return out;
  }
  const bool with_image = block.cells.clears_rest || block.styles.clears_rest;
  // The edited rows of each column as stretches. Every list is column-major, so each adds its
  // stretches in order and is merged into those before it; a pasted block lists each cell's
  // content and its style, and its styles come as runs.
  struct Stretch {
    std::uint32_t col = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  std::vector<Stretch> stretches;
  const auto by_start = [](const Stretch& a, const Stretch& b) {
    return a.col != b.col ? a.col < b.col : a.first < b.first;
  };
  const auto merge_from = [&](std::size_t mark) {
    std::inplace_merge(stretches.begin(), stretches.begin() + static_cast<std::ptrdiff_t>(mark),
                       stretches.end(), by_start);
  };
  const auto add_contents = [&](const formula::CellBlock& cells) {
    const std::size_t mark = stretches.size();
    for (const formula::BlockColumn& column : cells.columns) {
      for (const formula::BlockCell& cell : column.cells) {
        if (stretches.size() > mark && stretches.back().col == column.col &&
            std::uint64_t{stretches.back().last} + 1 == cell.row) {
          stretches.back().last = cell.row;
        } else {
          stretches.push_back({column.col, cell.row, cell.row});
        }
      }
    }
    merge_from(mark);
  };
  const auto add_styles = [&](const StyleBlock& styles) {
    const std::size_t mark = stretches.size();
    for (const StyleBlock::Run& run : styles.runs)
      stretches.push_back({run.col, run.first, run.last});
    merge_from(mark);
  };
  add_contents(block.cells);
  add_styles(block.styles);
  if (with_image) {
    add_contents(image.cells);
    add_styles(image.styles);
  }
  // Overlapping and touching stretches become one.
  std::uint64_t edited = 0;
  std::size_t kept = 0;
  for (const Stretch& stretch : stretches) {
    if (kept > 0 && stretches[kept - 1].col == stretch.col &&
        std::uint64_t{stretches[kept - 1].last} + 1 >= stretch.first) {
      stretches[kept - 1].last = std::max(stretches[kept - 1].last, stretch.last);
    } else {
      stretches[kept++] = stretch;
    }
  }
  stretches.resize(kept);
  for (const Stretch& stretch : stretches)
    edited += std::uint64_t{stretch.last} - stretch.first + 1;
  const formula::SheetRect& area = block.cells.area;
  if (edited < kCompactPatchCells) {
    out.cells.reserve(edited);
    for (const Stretch& stretch : stretches) {
      for (std::uint32_t row = stretch.first; row <= stretch.last; ++row)
        out.cells.push_back({sheet, row, stretch.col});
    }
  } else if (edited == formula::area_cell_count(area)) {
    out.areas.push_back(area);
  } else {
    out.areas.reserve(stretches.size());
    for (const Stretch& stretch : stretches)
      out.areas.push_back({sheet, stretch.first, stretch.col, stretch.last, stretch.col});
  }
  return out;
}

// Sets the listed runs, and where the block empties the rest, takes the own styles from the
// image's cells that no run lists; each run is written whole, at the cost of the runs it meets.
// `image` holds the area's own styles before. Should the write run out of memory part way, the
// sheet's own styles go back as they were.
void write_block_styles(model::SheetModel& model, const StyleBlock& styles,
                        const StyleBlock& image) {
  if (styles.runs.empty() && (!styles.clears_rest || image.runs.empty())) return;
  write_own_styles(model, [&](const model::CellStyleMap&) {
    if (styles.clears_rest) {
      // The stretches of the image's runs that no listed run covers; both lists are
      // column-major and apart, so each listed run is met by the few image runs it overlaps.
      const std::vector<StyleBlock::Run>& listed = styles.runs;
      std::size_t base = 0;
      for (const StyleBlock::Run& held : image.runs) {
        while (base < listed.size() &&
               (listed[base].col < held.col ||
                (listed[base].col == held.col && listed[base].last < held.first)))
          ++base;
        std::uint64_t from = held.first;
        for (std::size_t at = base;
             at < listed.size() && listed[at].col == held.col && listed[at].first <= held.last;
             ++at) {
          if (listed[at].first > from)
            model.set_style_run(held.col, static_cast<std::uint32_t>(from), listed[at].first - 1,
                                0);
          from = std::max(from, std::uint64_t{listed[at].last} + 1);
        }
        if (from <= held.last)
          model.set_style_run(held.col, static_cast<std::uint32_t>(from), held.last, 0);
      }
    }
    for (const StyleBlock::Run& run : styles.runs)
      model.set_style_run(run.col, run.first, run.last, run.style);
  });
}

namespace {

// The columns move one way; the inverse, the same columns moving the other way, stands in the
// journal meanwhile for a rollback of a fault, and does nothing while they have not moved.
CoreResult<CommandOutcome> move_taken_columns(ExecContext& ctx, const RestoreCells& restore) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, restore.sheet); !ok) return std::unexpected(ok.error());
  NorvaCommand inverse{RestoreCells{.sheet = restore.sheet,
                                    .cells = {},
                                    .columns = restore.columns,
                                    .columns_out = !restore.columns_out}};
  ctx.journal.push_back(inverse);
  auto moved =
      workbook.engine.move_taken_columns(restore.sheet, *restore.columns, restore.columns_out);
  ctx.journal.pop_back();
  if (!moved) return std::unexpected(model_error(model::ModelError::from_engine(moved.error())));
  return outcome_with_inverse(ctx, std::move(inverse), {}, std::move(*moved));
}

}  // namespace

CoreResult<CommandOutcome> restore_cells_command(ExecContext& ctx,
                                                 const commands::RestoreCells& restore) {
  if (restore.columns) return move_taken_columns(ctx, restore);
  if (restore.block) return write_cell_block(ctx, restore.block, restore.replaced);
  if (auto ok = require_sheet(ctx.workbook(), restore.sheet); !ok) {
    return std::unexpected(ok.error());
  }
  for (const SavedCell& cell : restore.cells) {
    if (auto ok = check_cell_position(cell.row, cell.col); !ok) return std::unexpected(ok.error());
    if (cell.style >= ctx.workbook().styles.size()) {
      return std::unexpected(model_error(model::ModelError::unknown_style(cell.style)));
    }
  }
  if (!restore.formulas.empty()) return restore_formulas(ctx, restore);
  // Restored inputs are texts the engine printed, read back under the printed-form limit.
  return outcome_of_writes(ctx, restore.sheet, restore.cells, formula::CellTextSource::Printed);
}

namespace json = platform::json;

constexpr json::Struct kSavedCell{"struct SavedCell", json::required("row", &SavedCell::row),
                                  json::required("col", &SavedCell::col),
                                  json::required("input", &SavedCell::input),
                                  json::required("style", &SavedCell::style)};

// Always the array form, as written.
json::Result<SavedCell> read_saved_cell(const json::Value& value) {
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, kSavedCell.expecting()));
  }
  return kSavedCell.read(value);
}

json::Result<std::vector<SavedCell>> read_saved_cells(const json::Value& value) {
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<SavedCell> cells;
  cells.reserve(value.items().size());
  for (const json::Value& item : value.items()) {
    auto cell = read_saved_cell(item);
    if (!cell) return std::unexpected(std::move(cell.error()));
    cells.push_back(std::move(*cell));
  }
  return cells;
}

void write_saved_cells(json::Writer& writer, const std::vector<SavedCell>& cells) {
  writer.begin_array();
  for (const SavedCell& cell : cells) {
    writer.begin_array();
    writer.value(cell.row);
    writer.value(cell.col);
    writer.value(cell.input);
    writer.value(cell.style);
    writer.end_array();
  }
  writer.end_array();
}

constexpr json::Struct kSetInput{
    "struct variant NorvaCommand::SetInput", json::required("sheet", &SetInput::sheet),
    json::required("row", &SetInput::row), json::required("col", &SetInput::col),
    json::required("input", &SetInput::input)};
constexpr json::Struct kClearRange{
    "struct variant NorvaCommand::ClearRange", json::required("sheet", &ClearRange::sheet),
    json::within(&ClearRange::rect, kRectR0),  json::within(&ClearRange::rect, kRectC0),
    json::within(&ClearRange::rect, kRectR1),  json::within(&ClearRange::rect, kRectC1)};
constexpr json::Struct kRestoreCells{
    "struct variant NorvaCommand::RestoreCells", json::required("sheet", &RestoreCells::sheet),
    json::required("cells", &RestoreCells::cells, &read_saved_cells)
        .written_by(&write_saved_cells)};

}  // namespace

CoreResult<CellsWritten> write_cells(ExecContext& ctx, SheetId sheet,
                                     std::span<const SavedCell> cells,
                                     formula::CellTextSource source) {
  model::Workbook& workbook = ctx.workbook();
  CellsWritten result;
  result.before.reserve(cells.size());
  // A position written twice keeps its first before-image, so restoring gives the original.
  formula::FlatSet seen;
  if (cells.size() > 1) seen.reserve(cells.size());
  workbook.begin_change_tracking();
  try {
    for (const SavedCell& target : cells) {
      const CellRef cell{sheet, target.row, target.col};
      // Writing the input leaves the own style alone, so the before-image's style is the one the
      // write compares against.
      StyleId current_style;
      if (cells.size() <= 1 ||
          seen.try_emplace(formula::pack_position(cell.row, cell.col)).second) {
        current_style = result.before.emplace_back(saved_cell(workbook, cell)).style;
      } else {
        current_style = workbook.cell_style_id_in(cell);
      }
      if (auto ok = write_one(workbook, cell, target, current_style, source, result.outcome); !ok) {
        // The refused cell is restored too: its input may be in place when only its style failed.
        workbook.take_changed_cells();
        ctx.journal.push_back(restore_cells(sheet, std::move(result.before)));
        return std::unexpected(std::move(ok.error()));
      }
    }
    formula::RecalcOutcome tracked = workbook.take_changed_cells();
    formula::append_changed(result.outcome, tracked);
    if (tracked.cycle) result.outcome.cycle = std::move(tracked.cycle);
  } catch (...) {
    // A fault such as running out of memory leaves the cells written so far for the rollback.
    ctx.journal.push_back(restore_cells(sheet, std::move(result.before)));
    throw;
  }
  return result;
}

CoreResult<CommandOutcome> write_planned_cells(ExecContext& ctx, std::span<const CellWrite> writes,
                                               formula::CellTextSource source) {
  model::Workbook& workbook = ctx.workbook();
  std::map<SheetId, std::vector<SavedCell>> before;
  std::vector<SavedCell>* last_sheet = nullptr;
  SheetId last_id = 0;
  formula::FlatSet seen;
  seen.reserve(writes.size());
  std::vector<CellRef> edited;
  edited.reserve(writes.size());
  formula::RecalcOutcome outcome;
  const auto journal_before = [&] {
    for (auto& [sheet, cells] : before)
      ctx.journal.push_back(restore_cells(sheet, std::move(cells)));
  };
  workbook.begin_change_tracking();
  try {
    for (const CellWrite& target : writes) {
      const CellRef cell{target.sheet, target.row, target.col};
      StyleId current_style;
      if (seen.try_emplace(formula::pack_cell(cell)).second) {
        if (last_sheet == nullptr || last_id != target.sheet) {
          last_sheet = &before[target.sheet];
          last_id = target.sheet;
        }
        current_style = last_sheet->emplace_back(saved_cell(workbook, cell)).style;
        edited.push_back(cell);
      } else {
        current_style = workbook.cell_style_id_in(cell);
      }
      std::expected<formula::RecalcOutcome, model::ModelError> written = formula::RecalcOutcome{};
      if (const auto* input = std::get_if<std::string>(&target.content)) {
        written = input->empty() ? workbook.clear_cell(cell)
                                 : workbook.set_cell_input(cell, *input, source);
      } else if (const auto* value = std::get_if<formula::Value>(&target.content)) {
        written = value->is_empty()
                      ? workbook.clear_cell(cell)
                      : workbook.set_cell_content(cell, formula::CellContent::literal(*value));
      }
      if (written && target.style && *target.style != current_style) {
        if (auto styled = workbook.set_cell_style_id(cell, *target.style); !styled) {
          written = std::unexpected(std::move(styled.error()));
        }
      }
      if (!written) {
        workbook.take_changed_cells();
        journal_before();
        return std::unexpected(model_error(std::move(written.error())));
      }
      formula::append_changed(outcome, *written);
      if (written->cycle) outcome.cycle = std::move(written->cycle);
    }
    formula::RecalcOutcome tracked = workbook.take_changed_cells();
    formula::append_changed(outcome, tracked);
    if (tracked.cycle) outcome.cycle = std::move(tracked.cycle);
  } catch (...) {
    journal_before();
    throw;
  }
  // Until the patch is built the cells' inverse stands in the journal, for a rollback of a fault.
  const std::size_t mark = ctx.journal.size();
  journal_before();
  Patch patch = note_changed_cells(ctx.doc, std::move(edited), std::move(outcome));
  NorvaCommand inverse;
  if (ctx.journal.size() == mark + 1) {
    inverse = std::move(ctx.journal.back());
  } else {
    commands::Compound parts;
    parts.commands.assign(std::make_move_iterator(ctx.journal.begin() + mark),
                          std::make_move_iterator(ctx.journal.end()));
    inverse = NorvaCommand{std::move(parts)};
  }
  ctx.journal.resize(mark);
  return CommandOutcome{std::move(inverse), std::move(patch)};
}

// Whether the area as the block leaves it is the block itself, so that writing the block again
// redoes what undoing it took back: every cell's content and style set, every literal stored as
// it stands (`as_listed`).
bool sets_whole_area(const CellsBlock& block, const BlockEdits& edits) {
  const formula::CellBlock& cells = block.cells;
  if (!block.styles.clears_rest || !edits.as_listed) return false;
  return cells.clears_rest || edits.listed == formula::area_cell_count(cells.area);
}

// What putting a block's area back may take beyond the images it writes: per cell written or
// put back, the area's scan, its change lists and their recalculation's lists, and a margin for
// the failed request's answer.
std::size_t restore_room(const CellsBlock& block, const CellsBlock& replaced) {
  constexpr std::size_t kPerCell = 96;
  constexpr std::size_t kMargin = std::size_t{1} << 20;
  std::size_t cells = 0;
  for (const CellsBlock* image : {&block, &replaced}) {
    for (const formula::BlockColumn& column : image->cells.columns)
      cells += column.cells.size();
  }
  return kMargin + cells * kPerCell;
}

// The room an image of the cells a block lists takes: an undo that has no copy of the block it
// takes back images the area afresh, which holds at most what the block and its image list.
std::size_t image_room(const CellsBlock& image) {
  std::size_t bytes = image.styles.runs.size() * sizeof(StyleBlock::Run) +
                      image.cells.formulas.size() * sizeof(formula::BlockFormula);
  for (const formula::BlockColumn& column : image.cells.columns)
    bytes += sizeof(column) + column.cells.size() * sizeof(formula::BlockCell);
  return bytes;
}

std::shared_ptr<const CellsBlock> area_image(const model::Workbook& workbook, const SheetRect& area) {
  return std::make_shared<const CellsBlock>(
      CellsBlock{workbook.engine.block_image(area), style_image(workbook, area)});
}

std::shared_ptr<const CellsBlock> area_styles_image(const model::Workbook& workbook,
                                                    const SheetRect& area) {
  return std::make_shared<const CellsBlock>(
      CellsBlock{formula::CellBlock{area, false, {}, {}}, style_image(workbook, area)});
}

CoreResult<CommandOutcome> write_cell_block(ExecContext& ctx,
                                            std::shared_ptr<const CellsBlock> block,
                                            std::shared_ptr<const CellsBlock> replaced) {
  model::Workbook& workbook = ctx.workbook();
  const SheetRect& area = block->cells.area;
  for (const StyleBlock::Run& run : block->styles.runs) {
    if (run.style >= workbook.styles.size()) {
      return std::unexpected(model_error(model::ModelError::unknown_style(run.style)));
    }
  }
  auto model = workbook.sheet_model_mut(area.sheet);
  if (!model) return std::unexpected(model_error(std::move(model.error())));
  if (!replaced) replaced = area_image(workbook, area);
  BlockEdits edited = block_edited(*block, *replaced);
  const bool keeps_block = sets_whole_area(*block, edited);
  // A write that runs out of memory has used it up: the room held back here is what putting the
  // old block back runs in. Held to the end, it also covers the rollback of a fault in the
  // patch, and the image of the area that an undo with no copy of the block makes: a write
  // that can be made can be undone.
  platform::MemoryReserve room(restore_room(*block, *replaced) +
                               (keeps_block ? 0 : image_room(*block) + image_room(*replaced)));
  // While the block is written its inverse stands in the journal, for a rollback of a fault; it
  // images the area afresh, which a fault may leave part written.
  ctx.journal.push_back(NorvaCommand{RestoreCells{area.sheet, {}, {}, replaced}});
  formula::EngineResult<formula::RecalcOutcome> written;
  try {
    written = workbook.engine.write_block(block->cells);
  } catch (...) {
    room.release();
    // The old block goes straight back, without the patch a replayed restore would build.
    try {
      (void)workbook.engine.write_block(replaced->cells);
      ctx.journal.pop_back();
    } catch (const std::exception&) {
      // The journal's restore tries again once this fault has unwound.
    }
    throw;
  }
  if (!written) {
    ctx.journal.pop_back();
    return std::unexpected(model_error(model::ModelError::from_engine(std::move(written.error()))));
  }
  write_block_styles(**model, block->styles, replaced->styles);
  ctx.journal.pop_back();
  NorvaCommand inverse{
      RestoreCells{area.sheet, {}, {}, replaced, keeps_block ? block : nullptr}};
  return outcome_with_inverse(ctx, std::move(inverse), std::move(edited.cells), std::move(*written),
                              edited.areas);
}

NORVA_COMMAND_FIELDS(SetInput, kSetInput)
NORVA_COMMAND_FIELDS(ClearRange, kClearRange)
NORVA_COMMAND_FIELDS(RestoreCells, kRestoreCells)

CoreResult<CommandOutcome> Descriptor<SetInput>::apply(ExecContext& ctx, const SetInput& command) {
  return set_input(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<ClearRange>::apply(ExecContext& ctx,
                                                         const ClearRange& command) {
  return clear_range(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreCells>::apply(ExecContext& ctx,
                                                           const RestoreCells& command) {
  return restore_cells_command(ctx, command);
}

CoreResult<void> Descriptor<SetInput>::guard(const model::Workbook& workbook, const SetInput& c) {
  return guards::range_unlocked(workbook, c.sheet, c.row, c.col, c.row, c.col);
}
CoreResult<void> Descriptor<ClearRange>::guard(const model::Workbook& workbook,
                                               const ClearRange& c) {
  return guards::range_unlocked(workbook, c.sheet, c.rect);
}
// Restores are checked like the edits they stand for, so a request cannot use one to get round
// protection; undo and redo replay them without this check.
CoreResult<void> Descriptor<RestoreCells>::guard(const model::Workbook& workbook,
                                                 const RestoreCells& c) {
  for (const SavedCell& cell : c.cells) {
    if (auto ok = guards::range_unlocked(workbook, c.sheet, cell.row, cell.col, cell.row, cell.col);
        !ok) {
      return ok;
    }
  }
  return {};
}

}  // namespace norva::core
