#include <algorithm>
#include <set>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/cfdv.hpp"
#include "norva/core/collectors.hpp"
#include "norva/core/annotations.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/names.hpp"
#include "norva/core/tracking.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/platform/memory_reserve.hpp"

namespace norva::core {

namespace {

using namespace commands;

struct Images {
  explicit Images(const model::Workbook& workbook, const NorvaCommand& command)
      : reach(command_reach(command, 0)),
        calc(calc_options_info(workbook)),
        order_before(workbook.engine.sheet_order()) {
    const std::vector<SheetId>& order = order_before;
    if (reach.names) names = workbook.defined_names();
    if (reach.sheets) {
      annotations = capture_annotations_and_persons(workbook);
    } else if (reach.annotations) {
      annotations = capture_annotations_and_persons(workbook, *reach.annotations);
    }
    if (reach.sheets) {
      tables = capture_sheet_tables(workbook, order);
      filters = capture_filter_states(workbook, order);
    }
    if (reach.pivots && !workbook.pivot_caches.empty()) pivots = capture_pivots(workbook);
    if (!workbook.pivot_caches.empty()) stale = model::stale_pivots(workbook);
    if (reach.slicers || !workbook.slicer_caches.empty()) slicers = capture_slicers(workbook);
    if (reach.rules) rules = capture_rule_images(workbook, order);
    if (reach.charts) {
      charts = capture_sheet_charts(workbook, order);
      sparklines = capture_sheet_sparkline_groups(workbook, order);
    }
  }

  Reach reach;
  CalcOptionsInfo calc;
  std::vector<SheetId> order_before;
  std::optional<std::vector<model::NameDef>> names;
  std::optional<SheetImages<model::Table>> tables;
  std::optional<AnnotationImage> annotations;
  std::optional<std::vector<RestoreFilterState>> filters;
  std::optional<RestorePivots> pivots;
  std::optional<std::vector<std::uint32_t>> stale;
  std::optional<RestoreSlicers> slicers;
  std::optional<std::vector<RuleImage>> rules;
  std::optional<SheetImages<model::ChartObject>> charts;
  std::optional<SheetImages<model::SparklineGroup>> sparklines;
};

// The sheets of two per-sheet images, ascending without repeats.
template <class Image, class Other>
std::vector<SheetId> sheets_of(const Image& a, const Other& b) {
  std::set<SheetId> ids;
  for (const auto& entry : a)
    ids.insert(entry.sheet);
  for (const auto& entry : b)
    ids.insert(entry.sheet);
  return ascending_ids(ids);
}

template <class Image>
auto entry_of(const Image& image, SheetId sheet) -> const typename Image::value_type* {
  auto found = std::ranges::find(image, sheet, &Image::value_type::sheet);
  return found == image.end() ? nullptr : &*found;
}

void add_returning_models(const NorvaCommand& command, std::size_t depth, ReturningModels& out) {
  if (const auto* restore = std::get_if<RestoreSheet>(&command.payload)) {
    out.insert_or_assign(restore->sheet,
                         restore->model ? &*restore->model : &model::default_sheet_model());
  } else if (const auto* compound = std::get_if<Compound>(&command.payload)) {
    if (depth >= kMaxCommandDepth) return;
    for (const NorvaCommand& part : compound->commands)
      add_returning_models(part, depth + 1, out);
  }
}

// The sheets the command deleted with the models the inverse brings them back with, the last
// restore of each winning. Taken afresh for each comparison: joining restores to the inverse
// moves its parts, and their models with them.
ReturningModels returning_models(const model::Workbook& workbook, const Images& images,
                                 const std::optional<NorvaCommand>& inverse) {
  ReturningModels out;
  const auto live = [&](SheetId sheet) { return workbook.is_live(sheet); };
  if (!inverse || std::ranges::all_of(images.order_before, live)) return out;
  add_returning_models(*inverse, 0, out);
  std::erase_if(out, [&](const auto& entry) {
    return live(entry.first) ||
           std::ranges::find(images.order_before, entry.first) == images.order_before.end();
  });
  return out;
}

// Each comparison adds the restore commands of what differs from its image and, given a patch,
// what the page must reload. A sheet the command deleted is compared with the model it returns
// with (`returning`): the restores run after the inverse has brought it back. On the sheets in
// `always` (those where the command deleted lines) what there was is put back even where it is
// the same again: a deletion folds the ranges in its lines onto their edge, which the reversed
// insertion does not unfold, so a command whose later step moved a range back (an insertion
// where a deletion was) is not undone by its steps' inverses alone.
void restore_rules(const model::Workbook& workbook, const std::vector<RuleImage>& image,
                   const ReturningModels& returning, std::span<const SheetId> always,
                   std::vector<NorvaCommand>& out, Patch* patch) {
  RuleRestores restores = rule_restore_parts(workbook, image, returning, always);
  for (NorvaCommand& restore : restores.commands)
    out.push_back(std::move(restore));
  if (!patch) return;
  for (SheetId sheet : restores.sheets)
    add_sheet_once(patch->cf_sheets, sheet);
}

// Whether the image holds records of one of the sheets in `always`.
template <class Image>
bool images_any(const Image& image, std::span<const SheetId> always) {
  return std::ranges::any_of(always, [&](SheetId sheet) { return entry_of(image, sheet); });
}

void restore_tables(const model::Workbook& workbook, const SheetImages<model::Table>& image,
                    const ReturningModels& returning, std::span<const SheetId> always,
                    std::vector<NorvaCommand>& out, Patch* patch) {
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  SheetImages<model::Table> now = capture_sheet_tables(workbook, order);
  for (const auto& [sheet, model] : returning) {
    if (!model->tables.empty()) now.push_back({sheet, model->tables});
  }
  if (now == image && !images_any(image, always)) return;
  for (SheetId sheet : sheets_of(image, now)) {
    const auto* before = entry_of(image, sheet);
    out.push_back(
        NorvaCommand{RestoreTables{sheet, before ? before->records : std::vector<model::Table>{}}});
  }
  if (patch) merge_patch(*patch, sheets_patch(workbook));
}

// The sheets whose line deletions (also inside a compound, such as a redo, and those that taking
// subtotals out makes) fold the chart anchors in their lines onto their first line: the reversed
// insertion pushes them on, so anchors a deletion left in place need their old positions too.
// Pivot areas and cache sources, rule, table and filter ranges fold the same way.
void add_folding_sheets(const NorvaCommand& command, std::size_t depth,
                        std::vector<SheetId>& sheets) {
  if (const auto* rows = std::get_if<DeleteRows>(&command.payload)) {
    add_sheet_once(sheets, rows->sheet);
  } else if (const auto* subtotal = std::get_if<Subtotal>(&command.payload)) {
    if (subtotal->replace) add_sheet_once(sheets, subtotal->sheet);
  } else if (const auto* removal = std::get_if<RemoveSubtotals>(&command.payload)) {
    add_sheet_once(sheets, removal->sheet);
  } else if (const auto* cols = std::get_if<DeleteCols>(&command.payload)) {
    add_sheet_once(sheets, cols->sheet);
  } else if (const auto* cells = std::get_if<DeleteCells>(&command.payload)) {
    add_sheet_once(sheets, cells->sheet);
  } else if (const auto* compound = std::get_if<Compound>(&command.payload)) {
    if (depth >= kMaxCommandDepth) return;
    for (const NorvaCommand& part : compound->commands)
      add_folding_sheets(part, depth + 1, sheets);
  }
}

std::vector<SheetId> folding_sheets(const NorvaCommand& command) {
  std::vector<SheetId> sheets;
  add_folding_sheets(command, 0, sheets);
  return sheets;
}

// Live sheets and those the command deleted are compared; only live ones are redrawn.
template <class Command, class Record>
void restore_sheet_records(const model::Workbook& workbook, const SheetImages<Record>& image,
                           const SheetImages<Record>& now, const ReturningModels& returning,
                           std::vector<Record> model::SheetModel::*collection,
                           std::span<const SheetId> always, std::vector<NorvaCommand>& out,
                           std::vector<SheetId>* redrawn) {
  static const std::vector<Record> none;
  auto restore_if_changed = [&](SheetId sheet, const std::vector<Record>& after, bool live) {
    const auto* before = entry_of(image, sheet);
    const std::vector<Record>& was = before ? before->records : none;
    const bool always_put = before && std::ranges::find(always, sheet) != always.end();
    if (was == after && !always_put) return;
    out.push_back(NorvaCommand{Command{sheet, was}});
    if (redrawn && live) add_sheet_once(*redrawn, sheet);
  };
  for (SheetId sheet : workbook.engine.sheet_order()) {
    const auto* after = entry_of(now, sheet);
    restore_if_changed(sheet, after ? after->records : none, true);
  }
  for (const auto& [sheet, model] : returning)
    restore_if_changed(sheet, model->*collection, false);
}

// The `folding` sheets and those whose imaged records read one of them by name (`refs` gives a
// record's reference texts): a chart or sparkline range on another sheet folds with the deletion
// as the sheet's own ranges do.
template <class Record, class Refs>
std::vector<SheetId> reading_sheets(const model::Workbook& workbook,
                                    const SheetImages<Record>& image,
                                    std::span<const SheetId> folding, Refs refs) {
  std::vector<SheetId> sheets(folding.begin(), folding.end());
  std::vector<std::string> names;
  for (SheetId sheet : folding) {
    if (std::optional<std::string> name = workbook.engine.sheet_name(sheet)) names.push_back(*name);
  }
  if (names.empty()) return sheets;
  const auto reads = [&](const std::string& text) {
    const auto parsed = model::parse_formula_text(text);
    return parsed && std::ranges::any_of(names, [&](const std::string& name) {
             return model::expr_refers_to_sheet(*parsed, name);
           });
  };
  for (const auto& [sheet, records] : image) {
    const bool any = std::ranges::any_of(
        records, [&](const Record& record) { return std::ranges::any_of(refs(record), reads); });
    if (any) add_sheet_once(sheets, sheet);
  }
  return sheets;
}

// A chart bound to a pivot table takes its series from the table's output, which the pivot
// restores give back; putting the chart itself back would only rewrite it.
void restore_charts(const model::Workbook& workbook, const Images& images,
                    const ReturningModels& returning, std::span<const SheetId> folding,
                    std::vector<NorvaCommand>& out, Patch* patch) {
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  const auto chart_refs = [](const model::ChartObject& object) {
    return object.pivot ? std::vector<std::string>{} : model::chart_refs(object.chart);
  };
  const auto sparkline_refs = [](const model::SparklineGroup& group) {
    std::vector<std::string> texts;
    for (const model::Sparkline& sparkline : group.sparklines)
      texts.push_back(sparkline.data);
    if (group.date_range) texts.push_back(*group.date_range);
    return texts;
  };
  restore_sheet_records<RestoreCharts>(
      workbook, *images.charts, capture_sheet_charts(workbook, order), returning,
      &model::SheetModel::charts, reading_sheets(workbook, *images.charts, folding, chart_refs),
      out, patch ? &patch->chart_sheets : nullptr);
  restore_sheet_records<SetSparklineGroups>(
      workbook, *images.sparklines, capture_sheet_sparkline_groups(workbook, order), returning,
      &model::SheetModel::sparkline_groups,
      reading_sheets(workbook, *images.sparklines, folding, sparkline_refs), out,
      patch ? &patch->sparkline_sheets : nullptr);
}

// A sheet that the command brought in takes its filter state along when the inverse removes it
// again, so only sheets that were there before are put back.
void restore_filters(const model::Workbook& workbook, const Images& images,
                     const ReturningModels& returning, std::span<const SheetId> always,
                     std::vector<NorvaCommand>& out, Patch* patch) {
  const std::vector<RestoreFilterState>& image = *images.filters;
  std::vector<RestoreFilterState> now =
      capture_filter_states(workbook, workbook.engine.sheet_order());
  for (const auto& [sheet, model] : returning) {
    if (model->auto_filter || model->sort_state)
      now.push_back({sheet, model->auto_filter, model->sort_state});
  }
  if (now == image && !images_any(image, always)) return;
  for (SheetId sheet : sheets_of(image, now)) {
    const auto* before = entry_of(image, sheet);
    const auto* after = entry_of(now, sheet);
    if (before && after && *before == *after && std::ranges::find(always, sheet) == always.end())
      continue;
    if (!before && std::ranges::find(images.order_before, sheet) == images.order_before.end())
      continue;
    out.push_back(NorvaCommand{before ? *before : RestoreFilterState{sheet, {}, {}}});
  }
  if (patch) merge_patch(*patch, sheets_patch(workbook));
}

// The cells whose marks (a note, an open or resolved thread, a hyperlink) differ between the images.
void changed_marks(SheetId sheet, const SheetAnnotationLists& a, const SheetAnnotationLists& b,
                   std::vector<CellRef>& cells) {
  auto marks = [](const SheetAnnotationLists& image) {
    std::vector<AnnotationMark> out = annotation_marks(image.notes, image.threads, image.hyperlinks);
    std::ranges::sort(out);
    out.erase(std::ranges::unique(out).begin(), out.end());
    return out;
  };
  std::vector<AnnotationMark> differ;
  std::ranges::set_symmetric_difference(marks(a), marks(b), std::back_inserter(differ));
  for (const AnnotationMark& mark : differ)
    cells.push_back({sheet, mark.row, mark.col});
}

// The restores of the imaged annotation lists that changed; for a patch, each such sheet's
// lists whole, the person list, and the cells whose marks came or went.
void restore_annotations(const model::Workbook& workbook, const AnnotationImage& image,
                         const ReturningModels& returning, std::vector<NorvaCommand>& out,
                         Patch* patch) {
  AnnotationImage now = capture_annotations_and_persons(workbook, image.reach);
  for (const auto& [sheet, model] : returning)
    add_sheet_lists(now, sheet, *model);
  AnnotationRestores restores = annotation_restores(workbook, image, now);
  std::ranges::move(restores.inverses, std::back_inserter(out));
  if (!patch) return;
  static const SheetAnnotationLists none;
  auto lists_of = [](const AnnotationImage& of, SheetId sheet) -> const SheetAnnotationLists& {
    auto found = of.sheets.find(sheet);
    return found == of.sheets.end() ? none : found->second;
  };
  std::vector<CellRef> redrawn;
  for (SheetId sheet : restores.changed_live_sheets) {
    Patch lists;
    lists.annotations.push_back(patch_sheet_annotations(workbook, sheet));
    merge_patch(*patch, std::move(lists));
    const bool shifted = std::ranges::any_of(
        patch->structural, [&](const auto& change) { return change.sheet == sheet; });
    if (!shifted) changed_marks(sheet, lists_of(image, sheet), lists_of(now, sheet), redrawn);
  }
  if (restores.persons_changed) patch->persons = workbook.persons;
  if (!redrawn.empty()) {
    Patch cells;
    cells.cells = patch_cells_by_sheet(workbook, std::move(redrawn));
    merge_patch(*patch, std::move(cells));
  }
}

// `folds`: the command is a line deletion, which folds pivot areas and cache sources in its lines
// onto its first line like anchors.
void restore_pivots(const model::Workbook& workbook, const RestorePivots& image, bool folds,
                    std::vector<NorvaCommand>& out, Patch* patch) {
  const RestorePivots now = capture_pivots(workbook);
  const bool changed = now != image;
  if (!changed && !folds) return;
  out.push_back(NorvaCommand{image});
  if (!patch || !changed) return;
  for (SheetId sheet : sheets_of(image.sheets, now.sheets)) {
    if (workbook.is_live(sheet)) add_sheet_once(patch->pivot_sheets, sheet);
  }
}

// Slicer anchors on the `folding` sheets fold like chart anchors, so the image goes back also
// when the deletion left them as they were.
void restore_slicers(const model::Workbook& workbook, const RestoreSlicers& image,
                     std::span<const SheetId> folding, std::vector<NorvaCommand>& out,
                     Patch* patch) {
  const bool changed = capture_slicers(workbook) != image;
  const bool folds = std::ranges::any_of(image.sheets, [&](const model::SheetSlicers& sheet) {
    return !sheet.slicers.empty() && std::ranges::find(folding, sheet.sheet) != folding.end();
  });
  if (changed || folds) out.push_back(NorvaCommand{image});
  if (!patch) return;
  if (changed || (!patch->sheets && (patch_changes_cells(*patch) || !patch->rows.empty()))) {
    patch->sheets = sheet_infos(workbook);
  }
}

// The sheet whose records a restore of the images puts back.
std::optional<SheetId> restored_sheet(const NorvaCommand& restore) {
  if (const auto* tables = std::get_if<RestoreTables>(&restore.payload)) return tables->sheet;
  if (const auto* filter = std::get_if<RestoreFilterState>(&restore.payload)) return filter->sheet;
  if (const auto* charts = std::get_if<RestoreCharts>(&restore.payload)) return charts->sheet;
  if (const auto* groups = std::get_if<SetSparklineGroups>(&restore.payload)) return groups->sheet;
  if (const auto* rules = std::get_if<RestoreCfRules>(&restore.payload)) return rules->sheet;
  if (const auto* rules = std::get_if<RestoreValidations>(&restore.payload)) return rules->sheet;
  if (const auto* lists = std::get_if<RestoreAnnotations>(&restore.payload)) return lists->sheet;
  return std::nullopt;
}

// A sheet the command brought in (a duplicate inside a compound, say) leaves with the handler's
// inverse, which runs before these restores: one naming it would fail the whole undo.
void drop_restores_of_new_sheets(std::vector<NorvaCommand>& restores,
                                 const std::vector<SheetId>& order_before) {
  std::erase_if(restores, [&](const NorvaCommand& restore) {
    const std::optional<SheetId> sheet = restored_sheet(restore);
    return sheet && std::ranges::find(order_before, *sheet) == order_before.end();
  });
}

// The inverse joins below keep the inverse whole when they run out of memory: the room is taken
// before anything moves, so a fault in the patch stage can still roll the handler back with it.

// `before`, then the parts of the inverse, then `after`, as one compound.
void join_inverse(std::optional<NorvaCommand>& inverse, std::vector<NorvaCommand>& before,
                  std::vector<NorvaCommand>& after) {
  Compound* compound = inverse ? std::get_if<Compound>(&inverse->payload) : nullptr;
  const std::size_t own = compound ? compound->commands.size() : inverse ? 1 : 0;
  std::vector<NorvaCommand> parts;
  parts.reserve(before.size() + own + after.size());
  std::move(before.begin(), before.end(), std::back_inserter(parts));
  if (compound) {
    std::move(compound->commands.begin(), compound->commands.end(), std::back_inserter(parts));
  } else if (inverse) {
    parts.push_back(std::move(*inverse));
  }
  std::move(after.begin(), after.end(), std::back_inserter(parts));
  inverse = NorvaCommand{Compound{std::move(parts)}};
}

void append_inverses(std::optional<NorvaCommand>& inverse, std::vector<NorvaCommand> more) {
  if (more.empty()) return;
  std::vector<NorvaCommand> none;
  join_inverse(inverse, none, more);
}

void prepend_inverse(std::optional<NorvaCommand>& inverse, NorvaCommand first) {
  std::vector<NorvaCommand> before;
  before.push_back(std::move(first));
  std::vector<NorvaCommand> none;
  join_inverse(inverse, before, none);
}

void pair_inverse(std::optional<NorvaCommand>& inverse, NorvaCommand second) {
  if (!inverse) {
    inverse = std::move(second);
    return;
  }
  std::vector<NorvaCommand> pair;
  pair.reserve(2);
  pair.push_back(std::move(*inverse));
  pair.push_back(std::move(second));
  inverse = NorvaCommand{Compound{std::move(pair)}};
}

// The name list the inverse ends with when it puts one back: that of its last name restore, a
// compound's parts taken in the order they run. A handler that changes names itself (sheet
// deletion, row and column edits, a rename) restores its own before-list; one that leaves them
// to the pipeline (a consolidation's area) undoes nothing there, so inside a compound a later
// part's restore can bring back the names an earlier part made, even when the whole command
// ends with the names it found.
const std::vector<model::NameDef>* returning_names(const NorvaCommand& inverse) {
  if (const auto* restore = std::get_if<RestoreNames>(&inverse.payload)) return &restore->names;
  const auto* compound = std::get_if<Compound>(&inverse.payload);
  if (!compound) return nullptr;
  for (auto part = compound->commands.rbegin(); part != compound->commands.rend(); ++part) {
    if (const std::vector<model::NameDef>* names = returning_names(*part)) return names;
  }
  return nullptr;
}

// The sheets with rules, charts or sparklines that the change may redraw.
void add_refresh_lists(const model::Workbook& workbook, Patch& patch) {
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  if (patch_changes_cells(patch) || !patch.structural.empty()) {
    for (SheetId sheet : order) {
      if (!workbook.sheet_model(sheet).cf_rules.empty()) add_sheet_once(patch.cf_sheets, sheet);
    }
  }
  const bool wide =
      patch.sheets || !patch.structural.empty() || !patch.rows.empty() || !patch.cols.empty();
  // The changed areas are gathered once, and only when a narrow test needs them.
  std::optional<std::vector<formula::SheetRect>> changed;
  auto changed_cells = [&]() -> const std::vector<formula::SheetRect>& {
    if (!changed) changed = patch_changed_areas(patch);
    return *changed;
  };
  const std::vector<SheetId> charts = sheets_with_charts(workbook, order);
  if (!charts.empty()) {
    for (SheetId sheet :
         wide ? charts : model::sheets_with_affected_charts(workbook, changed_cells()))
      add_sheet_once(patch.chart_sheets, sheet);
  }
  const std::vector<SheetId> sparklines = sheets_with_sparkline_groups(workbook, order);
  if (sparklines.empty()) return;
  for (SheetId sheet :
       wide ? sparklines : sheets_with_affected_sparklines(workbook, changed_cells()))
    add_sheet_once(patch.sparkline_sheets, sheet);
}

// A circular reference is reported after every command while it lasts.
void report_remembered_cycle(DocumentWorkbook& doc, Patch& patch) {
  if (patch.cycle) return;
  std::optional<std::vector<CellRef>> remembered = std::exchange(doc.remembered_cycle, {});
  if (!remembered) return;
  std::erase_if(*remembered,
                [&](const CellRef& cell) { return !doc.workbook.is_live(cell.sheet); });
  if (remembered->empty()) return;
  patch.cycle = record_cycle_report(doc, doc.workbook.engine.find_cycle(*remembered));
}

// The address space held back for a command's rollback: a command that ran out of memory has
// used up what there was, and putting a bulk change back (a permutation moved back, a block
// written again) takes about what making it took, beside what the parts made so far hold. The
// bulk writes hold room of their own for putting their cells back; per stored cell, this covers
// what their parts' inverses keep and the change lists of the rollback, and a margin the failed
// answer.
std::size_t rollback_bytes(const model::Workbook& workbook) {
  constexpr std::size_t kPerCell = 32;
  constexpr std::size_t kMargin = std::size_t{1} << 20;
  std::size_t cells = 0;
  for (SheetId sheet : workbook.engine.sheet_order())
    cells += workbook.engine.sheet_cell_count(sheet);
  return kMargin + cells * kPerCell;
}

// The room of the commands this thread runs, kept between them: a command maps it afresh only
// when its workbook needs more than it holds, or a rollback gave it up.
platform::MemoryReserve& rollback_room() {
  thread_local platform::MemoryReserve room(0);
  return room;
}

// After a failure the journal is undone, last first, then `handled` (the inverse of a handler
// that had succeeded), and every imaged record that still differs is put back, so a failed
// command changes nothing; the styles it added to the table go last, once no cell names them.
// The room held back for it is given up first.
void roll_back(DocumentWorkbook& doc, std::vector<NorvaCommand> journal, const Images& images,
               std::size_t styles_before, const NorvaCommand* handled = nullptr) {
  rollback_room().release();
  ExecContext rollback{doc, {}, 0};
  const auto undo = [&](const NorvaCommand& command) {
    try {
      (void)execute_command(rollback, command);
    } catch (const std::exception&) {
      // What memory allows is put back; the request fails either way.
    }
  };
  for (auto it = journal.rbegin(); it != journal.rend(); ++it)
    undo(*it);
  if (handled) undo(*handled);
  const model::Workbook& workbook = doc.workbook;
  std::vector<NorvaCommand> restores;
  // The handler's inverse has run: every sheet is back.
  const ReturningModels none;
  if (images.rules) restore_rules(workbook, *images.rules, none, {}, restores, nullptr);
  if (images.charts) restore_charts(workbook, images, none, {}, restores, nullptr);
  if (images.tables) restore_tables(workbook, *images.tables, none, {}, restores, nullptr);
  if (images.filters) restore_filters(workbook, images, none, {}, restores, nullptr);
  if (images.names && workbook.defined_names() != *images.names) {
    restores.push_back(NorvaCommand{RestoreNames{*images.names}});
  }
  if (images.annotations) {
    restore_annotations(workbook, *images.annotations, none, restores, nullptr);
  }
  if (images.pivots) restore_pivots(workbook, *images.pivots, false, restores, nullptr);
  if (images.slicers) restore_slicers(workbook, *images.slicers, {}, restores, nullptr);
  for (const NorvaCommand& restore : restores)
    undo(restore);
  // A handler that failed inside its change-tracking bracket leaves the engine's change log open;
  // the next command must find it closed.
  if (doc.workbook.engine.change_log_open()) {
    try {
      (void)doc.workbook.take_changed_cells();
    } catch (const std::exception&) {
      // The restores above recalculated what they put back.
    }
  }
  doc.workbook.styles.truncate(styles_before);
}

}  // namespace

CalcOptionsInfo calc_options_info(const model::Workbook& workbook) {
  const bool needs_calc =
      workbook.calc.mode == model::CalcMode::Manual && !workbook.engine.pending_cells().empty();
  return {workbook.calc, needs_calc};
}

namespace {

// What every command's outcome gets beside its handler's work: the inverses and patch entries of
// the imaged records, table headers, names, pivots and slicers (pruned against their sources
// first), and the redraw lists. A pruned slicer state that cannot be installed fails the command.
CoreResult<void> complete_outcome(ExecContext& ctx, const NorvaCommand& command,
                                  const Images& images, CommandOutcome& done) {
  DocumentWorkbook& doc = ctx.doc;
  model::Workbook& workbook = doc.workbook;
  std::optional<NorvaCommand>& inverse = done.inverse;
  Patch& patch = done.patch;
  const std::vector<SheetId> folding = folding_sheets(command);

  if (images.rules) {
    std::vector<NorvaCommand> restores;
    restore_rules(workbook, *images.rules, returning_models(workbook, images, inverse), folding,
                  restores, &patch);
    drop_restores_of_new_sheets(restores, images.order_before);
    append_inverses(inverse, std::move(restores));
  }
  if (images.charts) {
    std::vector<NorvaCommand> restores;
    restore_charts(workbook, images, returning_models(workbook, images, inverse), folding,
                   restores, &patch);
    drop_restores_of_new_sheets(restores, images.order_before);
    append_inverses(inverse, std::move(restores));
  }
  CalcOptionsInfo calc_after = calc_options_info(workbook);
  if (calc_after.options != images.calc.options ||
      calc_after.needs_calc != images.calc.needs_calc) {
    patch.calc = calc_after;
  }
  if (command.kind() != CommandKind::restoreTables) {
    CommandOutcome synced = sync_table_headers(ctx, patch);
    if (synced.inverse) {
      prepend_inverse(inverse, std::move(*synced.inverse));
      // A header typed over renamed its column: the page learns the name from the sheet records,
      // which otherwise join the patch only where the pipeline images the tables.
      if (!images.tables) merge_patch(patch, sheets_patch(workbook));
    }
    merge_patch(patch, std::move(synced.patch));
  }
  if (images.tables) {
    std::vector<NorvaCommand> restores;
    const ReturningModels returning = returning_models(workbook, images, inverse);
    restore_tables(workbook, *images.tables, returning, folding, restores, &patch);
    restore_filters(workbook, images, returning, folding, restores, &patch);
    drop_restores_of_new_sheets(restores, images.order_before);
    append_inverses(inverse, std::move(restores));
  }
  if (images.names) {
    const bool changed = workbook.defined_names() != *images.names;
    if (changed) patch.names = name_infos(workbook, first_sheet(workbook));
    // Without a restore of its own the inverse leaves the names as they are now.
    const std::vector<model::NameDef>* returning = inverse ? returning_names(*inverse) : nullptr;
    if (!images.reach.own_names && (returning ? *returning != *images.names : changed)) {
      pair_inverse(inverse, NorvaCommand{RestoreNames{*images.names}});
    }
  }
  if (images.annotations) {
    std::vector<NorvaCommand> restores;
    restore_annotations(workbook, *images.annotations,
                        returning_models(workbook, images, inverse), restores, &patch);
    drop_restores_of_new_sheets(restores, images.order_before);
    append_inverses(inverse, std::move(restores));
  }
  if (images.pivots) {
    std::vector<NorvaCommand> restores;
    restore_pivots(workbook, *images.pivots, !folding.empty(), restores, &patch);
    append_inverses(inverse, std::move(restores));
  }
  if (!workbook.pivot_caches.empty()) {
    model::mark_stale_pivot_caches(workbook, patch_changed_areas(patch));
    std::vector<std::uint32_t> stale = model::stale_pivots(workbook);
    if (stale != images.stale.value_or(std::vector<std::uint32_t>{})) {
      patch.stale_pivots = std::move(stale);
    }
  }
  if (images.slicers) {
    if (auto pruned = model::prune_slicers(workbook); !pruned) {
      return std::unexpected(CoreError(std::move(pruned.error())));
    }
    std::vector<NorvaCommand> restores;
    restore_slicers(workbook, *images.slicers, folding, restores, &patch);
    append_inverses(inverse, std::move(restores));
  }
  drop_patch_records_of_gone_sheets(workbook, patch);
  add_refresh_lists(workbook, patch);
  report_remembered_cycle(doc, patch);
  return {};
}

}  // namespace

CoreResult<CommandOutcome> apply_command(DocumentWorkbook& doc, const NorvaCommand& command,
                                         CommandOrigin origin) {
  model::Workbook& workbook = doc.workbook;
  if (origin == CommandOrigin::Request) {
    if (auto ok = check_command(workbook, command); !ok) return std::unexpected(ok.error());
  }
  // Without room for its rollback a command does not start.
  rollback_room().hold(rollback_bytes(workbook));
  const std::size_t styles_before = workbook.styles.size();
  const Images images(workbook, command);
  ExecContext ctx{doc, {}, 0};
  std::optional<CoreResult<CommandOutcome>> run;
  try {
    run = execute_command(ctx, command);
  } catch (const std::exception& fault) {
    // A fault inside a handler (out of memory, say) is rolled back like a refusal.
    run = std::unexpected(CoreError::Internal{fault.what()});
  }
  CoreResult<CommandOutcome>& done = *run;
  if (!done) {
    roll_back(doc, std::move(ctx.journal), images, styles_before);
    return std::unexpected(std::move(done.error()));
  }
  try {
    if (patch_stage_probe) patch_stage_probe();
    if (auto completed = complete_outcome(ctx, command, images, *done); !completed) {
      roll_back(doc, std::move(ctx.journal), images, styles_before,
                done->inverse ? &*done->inverse : nullptr);
      return std::unexpected(std::move(completed.error()));
    }
  } catch (const std::exception& fault) {
    // The stage's journal goes first, then the handler's inverse with what the stage joined to it.
    roll_back(doc, std::move(ctx.journal), images, styles_before,
                done->inverse ? &*done->inverse : nullptr);
    return std::unexpected(CoreError::Internal{fault.what()});
  }
  return std::move(done);
}

}  // namespace norva::core
