// The slicer commands: their payloads and handlers. The pipeline images the slicer state around
// each and puts it back on undo; the handlers' own inverses carry what a selection did to table
// rows and pivot tables.
#include <algorithm>

#include "descriptors.hpp"
#include "table_steps.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/pivots.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/slicer_json.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

using namespace commands;

namespace {

namespace json = platform::json;
using json::Value;

// Each further slicer of one insertion stands this far right and down of the one before.
constexpr std::uint32_t kInsertColStep = 1;
// Rows advance by two where columns advance by one: the third slicer of an insertion, at step 2,
// starts two columns right of the first and four rows below it.
constexpr std::uint32_t kInsertRowStep = 2;
// Used for absolute anchors, which have no cells to count. Step 2 moves such an anchor by 381000
// in both x and y.
constexpr std::int64_t kInsertOffsetStep = 190500;  // EMU

// One path serves all readers of these payloads. It is built on the first call and lives until the
// program ends, so the reference stays valid for callers.
const json::ReadPath& buffered() {
  static const json::ReadPath path = json::ReadPath::buffered();
  return path;
}

// A lambda without captures, so it can be stored as a reader in the constexpr descriptions below.
// The inner lambda supplies the path that the model's reader takes besides the value.
constexpr auto read_sources = [](const Value& value) {
  return json::read_list<model::SlicerSource>(
      value, [](const Value& source) { return model::read_slicer_source(source, buffered()); });
};
constexpr auto read_anchor = [](const Value& value) {
  return model::read_chart_anchor(value, buffered());
};
constexpr auto read_sort = [](const Value& value) {
  return model::read_slicer_sort(value, buffered());
};
constexpr auto read_caches = [](const Value& value) {
  return json::read_list<model::SlicerCache>(
      value, [](const Value& cache) { return model::read_slicer_cache(cache, buffered()); });
};
constexpr auto read_slicers = [](const Value& value) {
  return json::read_list<model::Slicer>(
      value, [](const Value& slicer) { return model::read_slicer(slicer, buffered()); });
};

// Counterpart of read_anchor, used for the anchor of an insertion as well as for the one in a
// patch, so both have the same JSON form.
struct AnchorWriter {
  void operator()(json::Writer& out, const model::ChartAnchor& anchor) const {
    model::write_chart_anchor_json(out, anchor);
  }
};
struct SortWriter {
  void operator()(json::Writer& out, model::SlicerSort sort) const {
    model::write_slicer_sort_json(out, sort);
  }
};
// The model writes one source at a time, so the brackets around the list are written here; an
// empty list gives an empty array.
struct SourcesWriter {
  void operator()(json::Writer& out, const std::vector<model::SlicerSource>& sources) const {
    out.begin_array();
    for (const model::SlicerSource& source : sources)
      model::write_slicer_source_json(out, source);
    out.end_array();
  }
};

// Describes the slicers of one sheet. read_sheets reads by it and SheetsWriter writes by it, so a
// field added here takes part in both directions.
constexpr json::Struct kSheetSlicers{
    "struct SheetSlicers", json::required("sheet", &model::SheetSlicers::sheet),
    json::required("slicers", &model::SheetSlicers::slicers, read_slicers)};
constexpr auto read_sheets = [](const Value& value) {
  return json::read_list<model::SheetSlicers>(value, kSheetSlicers);
};
struct SheetsWriter {
  void operator()(json::Writer& out, const std::vector<model::SheetSlicers>& sheets) const {
    out.begin_array();
    for (const model::SheetSlicers& sheet : sheets)
      kSheetSlicers.write(out, sheet);
    out.end_array();
  }
};

// A member without a value means "leave as it is": update_slicer assigns only the members that
// hold one. The sort is listed with the slicer's own properties, though it is stored on the cache.
constexpr json::Struct kSlicerPatch{
    "struct SlicerPatch",
    json::optional("name", &SlicerPatch::name).unless_none(),
    json::optional("caption", &SlicerPatch::caption).unless_none(),
    json::optional("showCaption", &SlicerPatch::show_caption).unless_none(),
    json::optional("columns", &SlicerPatch::columns).unless_none(),
    json::optional("rowHeight", &SlicerPatch::row_height).unless_none(),
    json::optional("style", &SlicerPatch::style).unless_none(),
    json::optional("anchor", &SlicerPatch::anchor, read_anchor)
        .unless_none()
        .written_by(AnchorWriter{}),
    json::optional("sort", &SlicerPatch::sort, read_sort).unless_none().written_by(SortWriter{})};
// Wraps the description's read, so that the patch can be a field of kUpdateSlicer; PatchWriter
// does the same for writing.
constexpr auto read_patch = [](const Value& value) { return kSlicerPatch.read(value); };
struct PatchWriter {
  void operator()(json::Writer& out, const SlicerPatch& patch) const { kSlicerPatch.write(out, patch); }
};

// The request gives one anchor for all its sources. It places the first slicer, and anchor_at
// works out the places of the others.
constexpr json::Struct kInsertSlicers{
    "struct variant NorvaCommand::InsertSlicers", json::required("sheet", &InsertSlicers::sheet),
    json::required("sources", &InsertSlicers::sources, read_sources).written_by(SourcesWriter{}),
    json::required("anchor", &InsertSlicers::anchor, read_anchor).written_by(AnchorWriter{})};
// A missing "selected" clears the selection. That is not the same as a list without names, so the
// optional is handed on unchanged to the model.
constexpr json::Struct kSetSlicerSelection{
    "struct variant NorvaCommand::SetSlicerSelection",
    json::required("cache", &SetSlicerSelection::cache),
    json::defaulted("selected", &SetSlicerSelection::selected).unless_none()};
constexpr json::Struct kUpdateSlicer{
    "struct variant NorvaCommand::UpdateSlicer", json::required("id", &UpdateSlicer::id),
    json::required("patch", &UpdateSlicer::patch, read_patch).written_by(PatchWriter{})};
constexpr json::Struct kDeleteSlicer{"struct variant NorvaCommand::DeleteSlicer",
                                     json::required("id", &DeleteSlicer::id)};
constexpr json::Struct kSetSlicerConnections{
    "struct variant NorvaCommand::SetSlicerConnections",
    json::required("cache", &SetSlicerConnections::cache),
    json::required("pivots", &SetSlicerConnections::pivots)};
// Carries both halves of a slicer state, caches and sheets. restore_slicers returns its inverse in
// this form too.
constexpr json::Struct kRestoreSlicers{
    "struct variant NorvaCommand::RestoreSlicers",
    json::required("caches", &RestoreSlicers::caches, read_caches),
    json::required("sheets", &RestoreSlicers::sheets, read_sheets).written_by(SheetsWriter{})};

// Wraps a model error so that it can be returned from any handler here, whatever its result type
// holds.
std::unexpected<CoreError> fail(model::ModelError error) {
  return std::unexpected(CoreError(std::move(error)));
}
std::unexpected<CoreError> invalid_slicer(std::string text) {
  return fail(model::ModelError::with_text(model::ModelErrorKind::InvalidSlicer, std::move(text)));
}

// Takes the command by value: a caller with a const reference pays for one copy here, and the
// lists are then moved. The order, caches then sheets, has to match the members of SlicerState.
model::SlicerState state_of(RestoreSlicers command) {
  return {std::move(command.caches), std::move(command.sheets)};
}

// The slicer list changed: the page reads it from the sheet records.
CommandOutcome sheets_outcome(const model::Workbook& workbook,
                              std::optional<NorvaCommand> inverse = std::nullopt) {
  return CommandOutcome{std::move(inverse), sheets_patch(workbook)};
}

// Shifts a cell and stops at the last column and row. The sums are made in 64 bits, so a large
// column or step cannot wrap round to a small number. From one column before the last, step 3
// would land two past the end and is brought back to kLastCol. Slicers that reach the edge
// therefore share that column or row.
model::CellOffset moved(model::CellOffset at, std::uint32_t step) {
  at.col = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{at.col} + std::uint64_t{step} * kInsertColStep, formula::kLastCol));
  at.row = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{at.row} + std::uint64_t{step} * kInsertRowStep, formula::kLastRow));
  return at;
}

// The anchor of the step-th slicer of an insertion.
model::ChartAnchor anchor_at(model::ChartAnchor anchor, std::uint32_t step) {
  // Both corners move by the same step, which keeps the size, except where the edge of the sheet
  // stops one corner before the other.
  if (auto* two = std::get_if<model::TwoCellAnchor>(&anchor)) {
    two->from = moved(two->from, step);
    two->to = moved(two->to, step);
  } else if (auto* one = std::get_if<model::OneCellAnchor>(&anchor)) {
    one->from = moved(one->from, step);
  } else {
    // Whatever is left must be an absolute anchor; std::get throws for any other alternative, so a
    // new anchor kind needs a branch of its own above.
    auto& absolute = std::get<model::AbsoluteAnchor>(anchor);
    const std::int64_t shift = kInsertOffsetStep * step;
    absolute.x += shift;
    absolute.y += shift;
  }
  return anchor;
}

// Adds the slicers one by one, so each is checked against a workbook that already holds the ones
// before it. The outcome carries no inverse, because the pipeline's image of the slicer state
// serves the undo.
CoreResult<CommandOutcome> insert_slicers(ExecContext& ctx, const InsertSlicers& c) {
  model::Workbook& workbook = ctx.workbook();
  // The sheet and the source list are checked before anything changes, so these refusals need no
  // rollback. An empty list is an error here, not an insertion of nothing.
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (c.sources.empty()) return invalid_slicer("no source");
  // Taken before the first addition, since it is what a failure returns to: if the third of three
  // sources is refused, putting this back removes the two slicers already added.
  const model::SlicerState before = model::collect_slicers(workbook);
  for (std::size_t step = 0; step < c.sources.size(); ++step) {
    auto added = model::add_slicer(workbook, c.sheet, c.sources[step],
                                   anchor_at(c.anchor, static_cast<std::uint32_t>(step)));
    if (!added) {
      // All sources get a slicer or none does; the state before passed the checks.
      (void)model::set_slicers(workbook, before);
      return fail(std::move(added.error()));
    }
  }
  return sheets_outcome(workbook);
}

// Shows every item again (no list) or only the named ones.
CoreResult<CommandOutcome> apply_slicer_selection(
    ExecContext& ctx, const std::string& cache_name,
    const std::optional<std::vector<std::string>>& selected) {
  model::Workbook& workbook = ctx.workbook();
  const model::SlicerCache* cache = workbook.find_slicer_cache(cache_name);
  if (!cache) return invalid_slicer("unknown slicer cache " + cache_name);
  // Only prepares the change; the table and pivot branches below pass it to helpers that run it as
  // part of their own work. It holds references to the arguments and must not outlive this call.
  const auto select = [&]() { return model::set_slicer_selection(workbook, cache_name, selected); };
  if (const auto* table = std::get_if<model::TableSlicerSource>(&cache->source)) {
    const auto found = workbook.find_table_by_id(table->table);
    // selection_locks lets a missing table pass, so this is where it gets reported, with the
    // table's id.
    if (!found) return fail(model::ModelError::with_id(model::ModelErrorKind::UnknownTable, table->table));
    auto done = table_steps::change_filtered_rows(ctx, found->first, [&]() {
      // The helper works with a filter outcome, so only that part of the change is passed on. Both
      // returns spell out the full expected type because a lambda without a declared return type
      // must deduce the same one from each.
      auto change = select();
      if (!change) return std::expected<model::FilterOutcome, model::ModelError>(
                       std::unexpected(std::move(change.error())));
      return std::expected<model::FilterOutcome, model::ModelError>(std::move(change->filter));
    });
    return done;
  }
  // Every source that is not a table comes here. The pivot helper needs just the recalculation
  // result, which is taken out of the filter part of the change.
  auto done = apply_pivot_edit(ctx, [&]() -> std::expected<formula::RecalcOutcome, model::ModelError> {
    auto change = select();
    if (!change) return std::unexpected(std::move(change.error()));
    return std::move(change->filter.recalc);
  });
  // The sheet records, slicer items included, come from the apply pipeline after the change.
  return done;
}

// Edits a collected copy of the slicer state and hands it back whole, so a refusal on the way
// leaves the workbook as it was. Ids are looked up across all sheets, because the command names no
// sheet.
CoreResult<CommandOutcome> update_slicer(ExecContext& ctx, const UpdateSlicer& c) {
  model::Workbook& workbook = ctx.workbook();
  model::SlicerState state = model::collect_slicers(workbook);
  // Points into the copied state, so it is valid only while those lists stay in place: nothing may
  // be added to or removed from them before the state is moved into set_slicers, and the pointer
  // must not be used after that.
  model::Slicer* slicer = nullptr;
  for (model::SheetSlicers& entry : state.sheets) {
    const auto found = std::ranges::find(entry.slicers, c.id, &model::Slicer::id);
    if (found != entry.slicers.end()) {
      slicer = &*found;
      break;
    }
  }
  if (!slicer) return invalid_slicer("unknown slicer " + std::to_string(c.id));
  const SlicerPatch& p = c.patch;
  // The style is checked by name before any member is assigned. The other values get no check of
  // their own here.
  if (p.style && !model::is_builtin_slicer_style(*p.style))
    return invalid_slicer("unknown slicer style " + *p.style);
  // The name loses its surrounding white space while the caption is kept as given: " Region "
  // becomes the name "Region" but stays " Region " as a caption.
  if (p.name) slicer->name = std::string(platform::trim_white_space(*p.name));
  if (p.caption) slicer->caption = *p.caption;
  if (p.show_caption) slicer->show_caption = *p.show_caption;
  if (p.columns) slicer->columns = *p.columns;
  if (p.row_height) slicer->row_height = *p.row_height;
  if (p.style) slicer->style = *p.style;
  if (p.anchor) slicer->anchor = *p.anchor;
  // The order of items belongs to the cache, so a new sort shows in every slicer of that cache.
  // Cache names are compared without regard to ASCII case, as they are in delete_slicer.
  if (p.sort) {
    const auto cache = std::ranges::find_if(state.caches, [&](const model::SlicerCache& entry) {
      return platform::ascii::iequals(entry.name, slicer->cache);
    });
    if (cache != state.caches.end()) cache->sort = *p.sort;
  }
  if (auto set = model::set_slicers(workbook, std::move(state)); !set) return fail(std::move(set.error()));
  return sheets_outcome(workbook);
}

// Works in a fixed order: count the slicers of the cache, clear the selection if this is the last
// one, then remove the slicer and perhaps its cache. Clearing has to come first because it looks
// the cache up in the workbook by name.
CoreResult<CommandOutcome> delete_slicer(ExecContext& ctx, const DeleteSlicer& c) {
  model::Workbook& workbook = ctx.workbook();
  const auto found = model::find_slicer_by_id(workbook, c.id);
  if (!found) return invalid_slicer("unknown slicer " + std::to_string(c.id));
  // Copied out because the name is still needed after the workbook has changed.
  const std::string cache = found->second.cache;
  // Counts across the whole workbook and includes the slicer to be deleted, so 1 means that no
  // other slicer shows this cache.
  const auto shown = std::ranges::count_if(model::all_slicers_iter(workbook), [&](const auto& entry) {
    return platform::ascii::iequals(entry.second->cache, cache);
  });
  // Gathers the outcomes of the clearing and the removal, so that the command returns them as one.
  table_steps::Steps steps;
  if (shown == 1) {
    // The last slicer of its cache leaves nothing filtered behind.
    if (auto cleared = steps.run(apply_slicer_selection(ctx, cache, std::nullopt)); !cleared)
      return std::unexpected(cleared.error());
  }
  // Collected after the selection is cleared. A state taken earlier would still hold the old
  // selection and bring it back through set_slicers.
  model::SlicerState state = model::collect_slicers(workbook);
  for (model::SheetSlicers& entry : state.sheets)
    std::erase_if(entry.slicers, [&](const model::Slicer& slicer) { return slicer.id == c.id; });
  // A sheet whose last slicer went leaves the list altogether and does not stay as an empty entry.
  std::erase_if(state.sheets, [](const model::SheetSlicers& entry) { return entry.slicers.empty(); });
  // The cache goes only with its last slicer; if two slicers show it, the other one still needs
  // it.
  if (shown == 1) {
    std::erase_if(state.caches, [&](const model::SlicerCache& entry) {
      return platform::ascii::iequals(entry.name, cache);
    });
  }
  if (auto set = model::set_slicers(workbook, std::move(state)); !set) {
    // The cleared selection is put back with the failure.
    CommandOutcome undone = std::move(steps).take();
    // An inverse exists only if a step supplied one. Its own result is dropped, since the error to
    // report is the one from set_slicers.
    if (undone.inverse) (void)execute_command(ctx, *undone.inverse);
    return fail(std::move(set.error()));
  }
  // Pushed last, so the sheet records are read from the workbook after the removal.
  steps.push(sheets_outcome(workbook));
  return std::move(steps).take();
}

// Runs the new connections as a pivot edit, then adds the sheet records to its patch, as the
// slicers are read from those.
CoreResult<CommandOutcome> set_connections(ExecContext& ctx, const SetSlicerConnections& c) {
  model::Workbook& workbook = ctx.workbook();
  auto done = apply_pivot_edit(ctx, [&]() {
    return model::set_slicer_connections(workbook, c.cache, c.pivots);
  });
  // Only a success has a patch to add to; an error is returned untouched.
  if (done) merge_patch(done->patch, sheets_patch(workbook));
  return done;
}

// Replaces the whole slicer state and, unlike the other handlers here, builds its inverse from
// that state: a RestoreSlicers with what was there before. It has to be captured ahead of
// set_slicers, or the inverse would hold the new state.
CoreResult<CommandOutcome> restore_slicers(ExecContext& ctx, const RestoreSlicers& c) {
  model::Workbook& workbook = ctx.workbook();
  RestoreSlicers before = capture_slicers(workbook);
  if (auto set = model::set_slicers(workbook, state_of(c)); !set) return fail(std::move(set.error()));
  return sheets_outcome(workbook, NorvaCommand{std::move(before)});
}

// The protection of the sheet that holds the slicer; an unknown id is the handler's to refuse.
CoreResult<void> slicer_lock(const model::Workbook& workbook, std::uint32_t id) {
  const auto found = model::find_slicer_by_id(workbook, id);
  if (!found) return {};
  return guards::sheet_lock(workbook, found->first, &model::SheetProtection::objects);
}

// What a selection filters: a table's rows (its sheet's filter lock) or pivot tables (their
// sheets' pivot-table locks). An unknown cache is the handler's to refuse.
CoreResult<void> selection_locks(const model::Workbook& workbook, std::string_view cache_name) {
  const model::SlicerCache* cache = workbook.find_slicer_cache(cache_name);
  if (!cache) return {};
  if (const auto* table = std::get_if<model::TableSlicerSource>(&cache->source)) {
    const auto found = workbook.find_table_by_id(table->table);
    if (!found) return {};
    return guards::sheet_lock(workbook, found->first, &model::SheetProtection::auto_filter);
  }
  // A source that is no table has to be a pivot source here, otherwise std::get throws; a third
  // kind would need its own branch, as it would in apply_slicer_selection.
  return pivot_tables_unlocked(workbook, std::get<model::PivotSlicerSource>(cache->source).pivots);
}

}  // namespace

// Each line ties a command to its description above; the handlers and guards follow as members of
// the same Descriptor types.
NORVA_COMMAND_FIELDS(InsertSlicers, kInsertSlicers)
NORVA_COMMAND_FIELDS(SetSlicerSelection, kSetSlicerSelection)
NORVA_COMMAND_FIELDS(UpdateSlicer, kUpdateSlicer)
NORVA_COMMAND_FIELDS(DeleteSlicer, kDeleteSlicer)
NORVA_COMMAND_FIELDS(SetSlicerConnections, kSetSlicerConnections)
NORVA_COMMAND_FIELDS(RestoreSlicers, kRestoreSlicers)

CoreResult<CommandOutcome> Descriptor<InsertSlicers>::apply(ExecContext& ctx,
                                                            const InsertSlicers& c) {
  return insert_slicers(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<SetSlicerSelection>::apply(ExecContext& ctx,
                                                                 const SetSlicerSelection& c) {
  // delete_slicer uses the same function without a list, so a change to selection also affects how
  // the last slicer of a cache is deleted.
  return apply_slicer_selection(ctx, c.cache, c.selected);
}
CoreResult<CommandOutcome> Descriptor<UpdateSlicer>::apply(ExecContext& ctx,
                                                           const UpdateSlicer& c) {
  return update_slicer(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<DeleteSlicer>::apply(ExecContext& ctx,
                                                           const DeleteSlicer& c) {
  return delete_slicer(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<SetSlicerConnections>::apply(
    ExecContext& ctx, const SetSlicerConnections& c) {
  return set_connections(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<RestoreSlicers>::apply(ExecContext& ctx,
                                                             const RestoreSlicers& c) {
  return restore_slicers(ctx, c);
}
// Asks for the lock on the slicer's current sheet. The workbook is const here, so a guard can
// refuse but not change anything.
CoreResult<void> Descriptor<UpdateSlicer>::guard(const model::Workbook& workbook,
                                                 const UpdateSlicer& c) {
  return slicer_lock(workbook, c.id);
}
CoreResult<void> Descriptor<DeleteSlicer>::guard(const model::Workbook& workbook,
                                                 const DeleteSlicer& c) {
  return slicer_lock(workbook, c.id);
}

// Checks what the selection filters, not the sheet where the slicer is drawn, which may be another
// one.
CoreResult<void> Descriptor<SetSlicerSelection>::guard(const model::Workbook& workbook,
                                                       const SetSlicerSelection& c) {
  return selection_locks(workbook, c.cache);
}
// A restore from a request replaces the slicers of the sheets it names and of those that hold
// some now.
CoreResult<void> Descriptor<RestoreSlicers>::guard(const model::Workbook& workbook,
                                                   const RestoreSlicers& c) {
  // The current slicers count as well, because the restore replaces the full state: if the command
  // names sheet 1 and sheet 2 holds slicers now, sheet 2 would lose them, so both are checked. A
  // sheet in both lists is merely checked twice.
  const RestoreSlicers now = capture_slicers(workbook);
  for (const auto* list : {&c.sheets, &now.sheets}) {
    for (const model::SheetSlicers& sheet : *list) {
      if (auto ok = guards::sheet_lock(workbook, sheet.sheet, &model::SheetProtection::objects);
          !ok)
        return ok;
    }
  }
  // Reached when no sheet refused, which includes the case where both lists are empty.
  return {};
}

}  // namespace norva::core
