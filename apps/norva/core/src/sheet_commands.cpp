#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

commands::SheetViewPatch whole_view_patch(const model::SheetView& view) {
  return {view.frozen_rows,   view.frozen_cols, view.zoom,     view.show_gridlines,
          view.show_headings, view.top_row,     view.left_col, view.pane_row,
          view.pane_col,      view.split_x,     view.split_y};
}

namespace {

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// The step's own changes plus the recalculated cells of every sheet still live, with the
// records of all sheets.
Patch sheet_patch(ExecContext& ctx, formula::RecalcOutcome outcome) {
  std::erase_if(outcome.changed,
                [&](const CellRef& cell) { return !ctx.workbook().is_live(cell.sheet); });
  std::erase_if(outcome.changed_areas, [&](const formula::SheetRect& area) {
    return !ctx.workbook().is_live(area.sheet);
  });
  Patch patch = sheets_patch(ctx.workbook());
  merge_patch(patch, note_changed_cells(ctx.doc, {}, std::move(outcome)));
  return patch;
}

// The engine's change log for one step: the recalculations it defers are run and listed by
// `take`, or run and dropped when a refusal leaves the step early.
class ChangeTracking {
 public:
  explicit ChangeTracking(model::Workbook& workbook) : workbook_(workbook) {
    workbook_.begin_change_tracking();
  }
  ChangeTracking(const ChangeTracking&) = delete;
  ChangeTracking& operator=(const ChangeTracking&) = delete;
  ~ChangeTracking() {
    if (open_) workbook_.take_changed_cells();
  }
  formula::RecalcOutcome take() {
    open_ = false;
    return workbook_.take_changed_cells();
  }

 private:
  model::Workbook& workbook_;
  bool open_ = true;
};

// A new sheet may go anywhere up to just after the last tab; checked before it is created, so a
// refused position leaves no sheet (and no used id) behind.
CoreResult<void> check_new_sheet_position(const model::Workbook& workbook,
                                          std::optional<std::uint32_t> index) {
  if (index && *index > workbook.engine.sheet_order().size()) {
    return std::unexpected(model_error(model::ModelError::from_engine(
        {.kind = formula::EngineError::Kind::SheetPositionOutOfRange, .position = *index})));
  }
  return {};
}

NorvaCommand one_or_compound(std::vector<NorvaCommand> commands) {
  if (commands.size() == 1) return std::move(commands.front());
  return NorvaCommand{commands::Compound{std::move(commands)}};
}

// A formula as typed, with its cell and style.
struct FormulaImage {
  CellRef cell;
  std::string text;
  StyleId style = 0;
};

// Whether a text holds a sheet name, ASCII letters matched in either case.
struct MentionOf {
  std::string_view name;
  bool operator()(std::string_view text) const {
    const auto lower = [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    };
    return std::ranges::search(text, name, {}, lower, lower).begin() != text.end();
  }
};

// Every formula whose text holds `name`, in tab order. The sheets' formulas are printed in
// blocks of rows on the worker pool; only the matches keep their texts.
std::vector<FormulaImage> formulas_mentioning(const model::Workbook& workbook,
                                              std::string_view name) {
  constexpr std::uint32_t kBlockRows = 256;
  const MentionOf mentions{name};
  platform::WorkerPool& pool = platform::shared_worker_pool();
  std::vector<FormulaImage> images;
  for (const auto& [sheet, sheet_name] : workbook.sheet_ids_in_order()) {
    const formula::StoredInputBlocks blocks =
        workbook.engine.stored_input_blocks(sheet, kBlockRows, pool);
    std::vector<std::vector<FormulaImage>> found(blocks.count());
    pool.run(blocks.count(), [&](std::size_t block) {
      blocks.visit(block, [&](const formula::StoredInput& input) {
        if (!input.formula.empty() && mentions(input.formula))
          found[block].push_back({{sheet, input.row, input.col}, std::string(input.formula)});
      });
    });
    for (std::vector<FormulaImage>& part : found) {
      for (FormulaImage& image : part) {
        image.style = workbook.cell_style_id_in(image.cell);
        images.push_back(std::move(image));
      }
    }
  }
  return images;
}

// A copy of `records` when a text of one of them (listed by `texts`) mentions the name.
template <class Record, class Texts>
std::optional<std::vector<Record>> if_mentioned(const std::vector<Record>& records,
                                                const MentionOf& mentions, Texts texts) {
  std::vector<Record> copy = records;
  for (Record& record : copy) {
    if (std::ranges::any_of(texts(record), [&](const std::string* text) { return mentions(*text); }))
      return copy;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NorvaCommand> names_mentioning(const model::Workbook& workbook,
                                             std::string_view name) {
  const MentionOf mentions{name};
  std::vector<model::NameDef> names = workbook.defined_names();
  if (std::ranges::none_of(names,
                           [&](const model::NameDef& def) { return mentions(def.refers_to); }))
    return std::nullopt;
  return NorvaCommand{commands::RestoreNames{std::move(names)}};
}

std::vector<NorvaCommand> records_mentioning(const model::Workbook& workbook, std::string_view name,
                                             std::optional<SheetId> skipped) {
  const MentionOf mentions{name};
  std::vector<NorvaCommand> restores;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (sheet == skipped) continue;
    const model::SheetModel& model = workbook.sheet_model(sheet);
    if (auto rules = if_mentioned(model::sheet_cf_rules(workbook, sheet), mentions,
                                  [](model::CfRule& rule) { return rule.formula_refs(); }))
      restores.push_back(NorvaCommand{commands::RestoreCfRules{sheet, std::move(*rules)}});
    if (auto rules = if_mentioned(
            model::sheet_validations(workbook, sheet), mentions,
            [](model::DataValidation& rule) { return model::rule_formula_list(rule.kind); }))
      restores.push_back(NorvaCommand{commands::RestoreValidations{sheet, std::move(*rules)}});
    if (auto charts = if_mentioned(model.charts, mentions, [](model::ChartObject& object) {
          return model::chart_refs_mut(object.chart);
        }))
      restores.push_back(NorvaCommand{commands::RestoreCharts{sheet, std::move(*charts)}});
    if (auto groups =
            if_mentioned(model.sparkline_groups, mentions,
                         [](model::SparklineGroup& group) { return group.reference_texts(); }))
      restores.push_back(NorvaCommand{commands::SetSparklineGroups{sheet, std::move(*groups)}});
  }
  const std::string lower = platform::to_lower(name);
  if (std::ranges::any_of(workbook.pivot_caches, [&](const model::PivotCache& cache) {
        return cache.source_kind == model::PivotSource::Kind::range &&
               platform::to_lower(cache.source_sheet) == lower;
      }))
    restores.push_back(NorvaCommand{capture_pivots(workbook)});
  return restores;
}

namespace {

// Deleting the sheet again turns the formulas, names, charts and sparklines that name it into
// #REF!, so their texts, taken before the sheet came, are kept.
NorvaCommand add_sheet_inverse(SheetId sheet, const model::Workbook& workbook,
                               std::string_view name) {
  std::vector<FormulaImage> before = formulas_mentioning(workbook, name);
  std::vector<NorvaCommand> inverse{NorvaCommand{commands::DeleteSheet{sheet}}};
  std::map<SheetId, std::vector<commands::SavedCell>> mentioning;
  for (FormulaImage& image : before) {
    if (image.cell.sheet == sheet) continue;
    mentioning[image.cell.sheet].push_back(
        {image.cell.row, image.cell.col, std::move(image.text), image.style});
  }
  for (auto& [id, cells] : mentioning)
    inverse.push_back(NorvaCommand{commands::RestoreCells{id, std::move(cells)}});
  if (auto names = names_mentioning(workbook, name)) inverse.push_back(std::move(*names));
  std::ranges::move(records_mentioning(workbook, name), std::back_inserter(inverse));
  return one_or_compound(std::move(inverse));
}

// The id the engine gives the next sheet it adds: the inverse is made before the sheet comes.
SheetId next_sheet_id(const model::Workbook& workbook) {
  return static_cast<SheetId>(workbook.engine.sheet_slot_count());
}

// A sheet just added is moved to its place and its patch made; if that fails, refused or out of
// memory, the sheet is taken out again through the inverse made before it came, so nothing of
// the step stays.
template <class Outcome>
CoreResult<CommandOutcome> placed_new_sheet(ExecContext& ctx, SheetId sheet,
                                            std::optional<std::uint32_t> index,
                                            NorvaCommand inverse, Outcome&& outcome) {
  model::Workbook& workbook = ctx.workbook();
  const auto take_back = [&] {
    ++ctx.depth;
    (void)command_apply(ctx, inverse);
    --ctx.depth;
  };
  try {
    if (index) {
      if (auto moved = workbook.move_sheet(sheet, *index); !moved) {
        take_back();
        return std::unexpected(model_error(std::move(moved.error())));
      }
    }
    Patch patch = sheet_patch(ctx, outcome());
    return CommandOutcome{std::move(inverse), std::move(patch)};
  } catch (...) {
    take_back();
    throw;
  }
}

CoreResult<CommandOutcome> add_sheet(ExecContext& ctx, const commands::AddSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_new_sheet_position(workbook, c.index); !ok)
    return std::unexpected(ok.error());
  NorvaCommand inverse = add_sheet_inverse(next_sheet_id(workbook), workbook, c.name);
  // The formulas that waited for a sheet of this name, and the 3-D references the new tab joins,
  // are recalculated alone and listed.
  ChangeTracking tracking(workbook);
  auto added = workbook.add_sheet(c.name);
  if (!added) return std::unexpected(model_error(std::move(added.error())));
  return placed_new_sheet(ctx, *added, c.index, std::move(inverse),
                          [&] { return tracking.take(); });
}

CoreResult<CommandOutcome> duplicate_sheet(ExecContext& ctx, const commands::DuplicateSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_new_sheet_position(workbook, c.index); !ok)
    return std::unexpected(ok.error());
  NorvaCommand inverse = add_sheet_inverse(next_sheet_id(workbook), workbook, c.name);
  // Placing the copy may bring it inside 3-D references, which the tracking lists as well.
  ChangeTracking tracking(workbook);
  auto copied = workbook.duplicate_sheet(c.sheet, c.name);
  if (!copied) return std::unexpected(model_error(std::move(copied.error())));
  auto& [copy, outcome] = *copied;
  return placed_new_sheet(ctx, copy, c.index, std::move(inverse), [&] {
    formula::RecalcOutcome placed = tracking.take();
    if (!outcome.cycle) outcome.cycle = std::move(placed.cycle);
    model::add_changed_cells(outcome, std::move(placed));
    return std::move(outcome);
  });
}

// Renaming back rewrites every reference of the new name, also those typed while no sheet bore
// it, and alone cannot give back a 3-D span that the rename folded onto one sheet: so the
// formulas it rewrote and every formula, name, rule, validation, chart, sparkline and pivot
// source that mentions the new name get their texts back too.
CoreResult<CommandOutcome> rename_sheet(ExecContext& ctx, const commands::RenameSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::string old = workbook.engine.sheet_name(c.sheet).value_or("");
  std::vector<FormulaImage> waiting = formulas_mentioning(workbook, c.name);
  std::optional<NorvaCommand> names = names_mentioning(workbook, c.name);
  std::vector<NorvaCommand> records = records_mentioning(workbook, c.name);
  workbook.engine.open_rewrite_journal();
  auto renamed = workbook.rename_sheet(c.sheet, c.name);
  std::vector<formula::FormulaText> rewritten = workbook.engine.take_rewrite_journal();
  if (!renamed) return std::unexpected(model_error(std::move(renamed.error())));
  std::set<std::tuple<SheetId, std::uint32_t, std::uint32_t>> journaled;
  for (const formula::FormulaText& before : rewritten)
    journaled.insert({before.cell.sheet, before.cell.row, before.cell.col});
  for (FormulaImage& image : waiting) {
    if (!journaled.contains({image.cell.sheet, image.cell.row, image.cell.col}))
      rewritten.push_back({image.cell, std::move(image.text)});
  }
  std::vector<NorvaCommand> inverse{NorvaCommand{commands::RenameSheet{c.sheet, std::move(old)}}};
  std::ranges::move(
      formula_restores(workbook, std::move(rewritten),
                       [](const CellRef& cell) { return std::optional<CellRef>(cell); }),
      std::back_inserter(inverse));
  if (names) inverse.push_back(std::move(*names));
  std::ranges::move(records, std::back_inserter(inverse));
  return CommandOutcome{one_or_compound(std::move(inverse)), sheet_patch(ctx, std::move(*renamed))};
}

CoreResult<CommandOutcome> move_sheet(ExecContext& ctx, const commands::MoveSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const auto old = static_cast<std::uint32_t>(workbook.sheet_position(c.sheet).value_or(0));
  // A 3-D reference spans the tabs between its ends, so moving a tab changes what it reads.
  ChangeTracking tracking(workbook);
  if (auto moved = workbook.move_sheet(c.sheet, c.index); !moved)
    return std::unexpected(model_error(std::move(moved.error())));
  return CommandOutcome{NorvaCommand{commands::MoveSheet{c.sheet, old}},
                        sheet_patch(ctx, tracking.take())};
}

// The inverse brings the sheet back whole: its model before-image carries every sheet-level
// record but slicers (pictures, breaks, outline, view, rules, merges and the rest), its cells
// follow, then the formulas and names elsewhere that the deletion turned into #REF!.
CoreResult<CommandOutcome> delete_sheet(ExecContext& ctx, const commands::DeleteSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::NameDef> names = workbook.defined_names();
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  commands::RestoreSheet restore{
      c.sheet,
      workbook.engine.sheet_name(c.sheet).value_or(""),
      static_cast<std::uint32_t>(workbook.sheet_position(c.sheet).value_or(0)),
      model.tab_color,
      model.format,
      model};
  // The sheet's slicers come back with their caches from the pipeline's slicer image: a model
  // holding them would name a cache that is not back yet, and the undo's own inverse would
  // record that state.
  restore.model->slicers.clear();
  std::vector<commands::SavedCell> cells =
      collect_cell_inputs(workbook, {c.sheet, 0, 0, model::kLastRow, model::kLastCol});
  // Charts and sparklines elsewhere keep "#REF!" for the sheet, and only these texts give them
  // back: a redo of an undone added sheet runs this inverse too.
  std::vector<NorvaCommand> records = records_mentioning(workbook, restore.name, c.sheet);

  workbook.engine.open_rewrite_journal();
  auto deleted = workbook.delete_sheet(c.sheet);
  std::vector<formula::FormerFormula> rewritten = workbook.engine.take_former_formulas();
  if (!deleted) return std::unexpected(model_error(std::move(deleted.error())));

  std::vector<NorvaCommand> inverse{NorvaCommand{std::move(restore)}};
  if (!cells.empty())
    inverse.push_back(NorvaCommand{commands::RestoreCells{c.sheet, std::move(cells)}});
  if (workbook.defined_names() != names)
    inverse.push_back(NorvaCommand{commands::RestoreNames{std::move(names)}});
  // The deletion keeps every cell and its style: the rewritten formulas take back their trees,
  // one restore per sheet in ascending id. The journal is in cell order, so each sheet's
  // formulas stand together.
  for (auto run = rewritten.begin(); run != rewritten.end();) {
    const SheetId sheet = run->cell.sheet;
    const auto end = std::find_if(run, rewritten.end(), [&](const formula::FormerFormula& former) {
      return former.cell.sheet != sheet;
    });
    if (sheet != c.sheet) {
      inverse.push_back(NorvaCommand{
          commands::RestoreCells{sheet,
                                 {},
                                 std::vector<formula::FormerFormula>(
                                     std::make_move_iterator(run), std::make_move_iterator(end))}});
    }
    run = end;
  }
  std::ranges::move(records, std::back_inserter(inverse));
  return CommandOutcome{one_or_compound(std::move(inverse)), sheet_patch(ctx, std::move(*deleted))};
}

CoreResult<CommandOutcome> restore_sheet(ExecContext& ctx, const commands::RestoreSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  // A restore sent by the page brings no model; its format is checked before the sheet returns.
  if (!c.model) {
    if (auto refused =
            model::check_sheet_format(c.format.default_col_width, c.format.default_row_height))
      return std::unexpected(model_error(std::move(*refused)));
  }
  NorvaCommand inverse = add_sheet_inverse(c.sheet, workbook, c.name);
  auto restored = workbook.restore_sheet(c.sheet, c.name, c.index);
  if (!restored) return std::unexpected(model_error(std::move(restored.error())));
  if (c.model) {
    auto model = workbook.sheet_model_mut(c.sheet);
    if (!model) return std::unexpected(model_error(std::move(model.error())));
    **model = *c.model;
    // The returned tables come back with their outputs, GETPIVOTDATA areas and charts.
    if (!(*model)->pivots.empty()) model::refresh_sheet_pivots(workbook, c.sheet);
  } else {
    if (auto ok = workbook.set_sheet_format(c.sheet, c.format.default_col_width,
                                            c.format.default_row_height);
        !ok)
      return std::unexpected(model_error(std::move(ok.error())));
    if (auto ok = workbook.set_sheet_tab_color(c.sheet, c.tab_color); !ok)
      return std::unexpected(model_error(std::move(ok.error())));
  }
  Patch patch = sheet_patch(ctx, std::move(*restored));
  return CommandOutcome{std::move(inverse), std::move(patch)};
}

CoreResult<CommandOutcome> set_sheet_tab_color(ExecContext& ctx,
                                               const commands::SetSheetTabColor& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::optional<model::Color> old = workbook.sheet_model(c.sheet).tab_color;
  if (auto ok = workbook.set_sheet_tab_color(c.sheet, c.color); !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  return CommandOutcome{NorvaCommand{commands::SetSheetTabColor{c.sheet, std::move(old)}},
                        sheets_patch(workbook)};
}

// Showing a sheet shows it; hiding one moves to the first visible sheet after it in tab order,
// else the nearest visible one before it.
std::optional<SheetId> sheet_to_activate(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.sheet_model(sheet).hidden) return sheet;
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  const auto at = std::ranges::find(order, sheet);
  auto visible = [&](SheetId id) { return !workbook.sheet_model(id).hidden; };
  if (auto after = std::find_if(at, order.end(), visible); after != order.end()) return *after;
  auto before = std::find_if(std::make_reverse_iterator(at), order.rend(), visible);
  if (before != order.rend()) return *before;
  return std::nullopt;
}

CoreResult<CommandOutcome> set_sheet_hidden(ExecContext& ctx, const commands::SetSheetHidden& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  commands::SetSheetHidden old{c.sheet, model.hidden,
                               model.very_hidden ? std::optional<bool>(true) : std::nullopt};
  if (auto ok =
          workbook.set_sheet_hidden(c.sheet, c.hidden, c.hidden && c.very_hidden.value_or(false));
      !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  Patch patch = sheets_patch(workbook);
  patch.activate_sheet = sheet_to_activate(workbook, c.sheet);
  return CommandOutcome{NorvaCommand{old}, std::move(patch)};
}

model::SheetView patched_view(model::SheetView view, const commands::SheetViewPatch& patch) {
  view.frozen_rows = patch.frozen_rows.value_or(view.frozen_rows);
  view.frozen_cols = patch.frozen_cols.value_or(view.frozen_cols);
  view.zoom = patch.zoom.value_or(view.zoom);
  view.show_gridlines = patch.show_gridlines.value_or(view.show_gridlines);
  view.show_headings = patch.show_headings.value_or(view.show_headings);
  view.top_row = patch.top_row.value_or(view.top_row);
  view.left_col = patch.left_col.value_or(view.left_col);
  view.pane_row = patch.pane_row.value_or(view.pane_row);
  view.pane_col = patch.pane_col.value_or(view.pane_col);
  view.split_x = patch.split_x.value_or(view.split_x);
  view.split_y = patch.split_y.value_or(view.split_y);
  return view;
}

// Undo sets the whole former view, so it also brings back zoom and splits a freeze replaced.
CommandOutcome view_outcome(const model::Workbook& workbook, SheetId sheet,
                            const model::SheetView& old) {
  return CommandOutcome{NorvaCommand{commands::SetSheetView{sheet, whole_view_patch(old)}},
                        sheets_patch(workbook)};
}

CoreResult<CommandOutcome> set_freeze(ExecContext& ctx, const commands::SetFreeze& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::SheetView old = workbook.sheet_model(c.sheet).view;
  if (auto ok = workbook.set_freeze(c.sheet, c.rows, c.cols, c.top_row.value_or(0),
                                    c.left_col.value_or(0));
      !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  return view_outcome(workbook, c.sheet, old);
}

CoreResult<CommandOutcome> set_sheet_view(ExecContext& ctx, const commands::SetSheetView& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::SheetView old = workbook.sheet_model(c.sheet).view;
  if (auto ok = workbook.set_sheet_view(c.sheet, patched_view(old, c.patch)); !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  return view_outcome(workbook, c.sheet, old);
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<commands::SetSheetTabColor>::apply(
    ExecContext& ctx, const commands::SetSheetTabColor& command) {
  return set_sheet_tab_color(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::SetSheetHidden>::apply(
    ExecContext& ctx, const commands::SetSheetHidden& command) {
  return set_sheet_hidden(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::AddSheet>::apply(
    ExecContext& ctx, const commands::AddSheet& command) {
  return add_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::RenameSheet>::apply(
    ExecContext& ctx, const commands::RenameSheet& command) {
  return rename_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::MoveSheet>::apply(
    ExecContext& ctx, const commands::MoveSheet& command) {
  return move_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::DeleteSheet>::apply(
    ExecContext& ctx, const commands::DeleteSheet& command) {
  return delete_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::RestoreSheet>::apply(
    ExecContext& ctx, const commands::RestoreSheet& command) {
  return restore_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::DuplicateSheet>::apply(
    ExecContext& ctx, const commands::DuplicateSheet& command) {
  return duplicate_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::SetFreeze>::apply(
    ExecContext& ctx, const commands::SetFreeze& command) {
  return set_freeze(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::SetSheetView>::apply(
    ExecContext& ctx, const commands::SetSheetView& command) {
  return set_sheet_view(ctx, command);
}

}  // namespace norva::core
