// Pivot tables created, updated, deleted, moved and refreshed; the edit guard over rendered cells,
// stale marking of caches and the upkeep of range sources through row and column edits.
#include <algorithm>
#include <set>

#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"
#include "norva/model_sheet/region_walk.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// Lets a function return a ModelError whatever value type its own std::expected carries.
std::unexpected<ModelError> fail(ModelError error) {
  return std::unexpected(std::move(error));
}

ModelError invalid_pivot(std::string detail) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot, std::move(detail));
}

bool off_grid(std::uint32_t row, std::uint32_t col) {
  return row > formula::kLastRow || col > formula::kLastCol;
}

// Decides whether a new table can share an existing cache. Ranges compare by sheet name and
// rectangle, other kinds by name; the two are never resolved to cells, so a table name and a range
// over the same cells count as different sources.
bool same_source(const PivotCache& cache, const PivotSource& source) {
  if (cache.source_kind != source.kind) return false;
  if (source.kind == PivotSource::Kind::range)
    return cache.source_sheet == source.sheet && cache.source == source.rect;
  return cache.source_name == source.name;
}

std::vector<PivotTable>& pivots_mut(Workbook& workbook, SheetId sheet) {
  // Callers have located a table on the sheet, so its model exists.
  return (*workbook.sheet_model_mut(sheet))->pivots;
}

// Erasing shifts the remaining caches, so pointers and references into pivot_caches must not be
// used after this call.
void drop_unused_caches(Workbook& workbook) {
  const auto used = cache_ids_in_use(workbook, workbook.engine.sheet_order());
  std::erase_if(workbook.pivot_caches,
                [&](const PivotCache& cache) { return !used.contains(cache.id); });
}

// Clears a cell that pivot output wrote, recording it in the capture first.
void clear_output_cell(Workbook& workbook, const CellRef& cell) {
  // The capture has to come before the clear, or it would record the cell already emptied. The
  // style is reset as well, because clearing the contents alone would leave the pivot's formatting
  // behind.
  capture_cell(workbook, cell);
  (void)workbook.clear_cell(cell);
  if (auto model = workbook.sheet_model_mut(cell.sheet))
    (*model)->set_style_id(cell.row, cell.col, 0);
}

}  // namespace

// Checks the request in full, then adds the cache and table and lets rebuild_pivot_cache lay the
// table out. Errors before the rebuild leave the workbook as it was; an error from it takes the
// additions out again.
std::expected<std::pair<std::uint32_t, RecalcOutcome>, ModelError> create_pivot(
    Workbook& workbook, PivotSource source, SheetId sheet, std::uint32_t row, std::uint32_t col,
    PivotFields fields) {
  if (off_grid(row, col)) return fail(ModelError::invalid_range());
  if (!workbook.is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
  const PivotCache* shared = nullptr;
  for (const PivotCache& cache : workbook.pivot_caches) {
    // A stale cache would show old data and a raw one is read-only, so neither is shared; the
    // source is then read into a cache of its own.
    if (!cache.stale && !cache.raw && same_source(cache, source)) {
      shared = &cache;
      break;
    }
  }
  std::optional<PivotCache> fresh;
  if (!shared) {
    auto data = pivot_cache_from_source(workbook, source);
    if (!data) return fail(std::move(data.error()));
    fresh.emplace();
    fresh->id = next_pivot_cache_id(workbook);
    set_pivot_cache_source(*fresh, std::move(source));
    fresh->fields = std::move(data->fields);
    fresh->records = std::move(data->records);
    infer_field_kinds(*fresh);
  }
  // Refers either into the workbook's list or to the local cache. It is last used in the field
  // check, before the push moves the local cache away and may relocate the list.
  const PivotCache& cache = shared ? *shared : *fresh;
  const std::uint32_t cache_id = cache.id;
  const std::uint32_t id = next_pivot_id(workbook);
  PivotTable table = new_pivot_table(id, unique_pivot_name(workbook), cache_id, row, col);
  set_pivot_fields(table, std::move(fields));
  // The fields are checked against the cache before anything is added, so a bad layout needs no
  // undoing.
  if (auto checked = check_pivot_fields(table, cache); !checked) return fail(checked.error());
  if (fresh) workbook.pivot_caches.push_back(std::move(*fresh));
  pivots_mut(workbook, sheet).push_back(std::move(table));
  auto built = rebuild_pivot_cache(workbook, {{sheet, id}});
  if (!built) {
    std::erase_if(pivots_mut(workbook, sheet), [&](const PivotTable& t) { return t.id == id; });
    // The optional still holds a value after its contents were moved, so this tells whether the
    // cache was added here. A shared cache has other users and stays.
    if (fresh) {
      std::erase_if(workbook.pivot_caches,
                    [&](const PivotCache& c) { return c.id == cache_id; });
    }
    return fail(std::move(built.error()));
  }
  return std::pair{id, std::move(*built)};
}

// The ids passed in are those already taken elsewhere, and each table's id is added as it passes.
// A repeat is caught both within the list and against the other sheets. On an error the set keeps
// the ids added so far.
std::expected<void, ModelError> check_pivot_list(const std::vector<PivotTable>& pivots,
                                                 std::unordered_set<std::uint32_t>& ids) {
  for (const PivotTable& table : pivots) {
    if (auto fits = check_pivot_location(table); !fits) return fits;
    if (!ids.insert(table.id).second) return fail(invalid_pivot("duplicate pivot table id"));
  }
  return {};
}

// Replaces a sheet's whole list of tables. With PivotCells::Kept the cells are taken as they stand
// and only the pivot state is refreshed; otherwise the tables are rendered and the editable ones
// written to the sheet.
std::expected<void, ModelError> set_sheet_pivots(Workbook& workbook, SheetId sheet,
                                                 std::vector<PivotTable> pivots,
                                                 PivotCells cells) {
  // This sheet's present ids are left out, because its list is being replaced and the incoming
  // tables usually carry the same ones.
  auto ids = pivot_ids_in_use(workbook, workbook.engine.sheet_order(), sheet);
  if (auto checked = check_pivot_list(pivots, ids); !checked) return checked;
  if (!workbook.is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return fail(std::move(model.error()));
  if (cells == PivotCells::Kept) {
    (*model)->pivots = std::move(pivots);
    refresh_sheet_pivots(workbook, sheet);
    return {};
  }
  // The new list goes in before rendering, as render_sheet_pivot finds its table by id on the
  // sheet. The old list and outputs are held until the write succeeds.
  std::vector<PivotTable> old_pivots = std::exchange((*model)->pivots, std::move(pivots));
  auto old_outputs = std::exchange((*model)->pivot_outputs, {});
  auto put_back = [&] {
    SheetModel& target = **workbook.sheet_model_mut(sheet);
    target.pivots = std::move(old_pivots);
    target.pivot_outputs = std::move(old_outputs);
  };
  std::vector<RenderedPivot> rendered;
  std::vector<RenderedPivot> kept;
  // Every table is rendered before a cell is written, so a failure in the last one still leaves
  // the cells untouched.
  for (const PivotTable& table : workbook.sheet_model(sheet).pivots) {
    auto output = render_sheet_pivot(workbook, sheet, table.id);
    if (!output) {
      put_back();
      return fail(std::move(output.error()));
    }
    (table.raw ? kept : rendered).push_back(std::move(*output));
  }
  if (auto written = write_pivot_outputs(workbook, std::move(rendered)); !written) {
    put_back();
    return written;
  }
  SheetModel& target = **workbook.sheet_model_mut(sheet);
  // Raw tables are read-only: their output is stored for lookups, but is not passed to the cell
  // writer.
  for (RenderedPivot& output : kept)
    target.pivot_outputs.insert_or_assign(output.pivot, std::move(output.output));
  update_pivot_areas(workbook, sheet);
  return {};
}

// Takes a whole edited table but accepts only its layout and settings. The new version is put in
// place, rebuilt, and swapped back for the old one if the rebuild fails.
std::expected<RecalcOutcome, ModelError> update_pivot(Workbook& workbook, std::uint32_t pivot,
                                                      PivotTable edited) {
  auto located = locate_pivot(workbook, pivot);
  if (!located) return fail(located.error());
  const auto [sheet, index] = *located;
  // A copy, not a reference, because the slot it comes from is overwritten below and this is what
  // restores it.
  const PivotTable old = workbook.sheet_model(sheet).pivots[index];
  if (old.raw) return fail(invalid_pivot("this pivot table is read-only"));
  const PivotCache* cache = find_pivot_cache(workbook, old.cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  PivotTable next = std::move(edited);
  // Identity, cache and position cannot be changed through an edit; whatever the caller sent for
  // them is replaced. Moving a table goes through move_pivot.
  next.id = old.id;
  next.cache_id = old.cache_id;
  next.location = old.location;
  next.raw.reset();
  std::set<std::uint32_t> placed;
  for (const AxisField& field : next.rows)
    placed.insert(field.field);
  for (const AxisField& field : next.cols)
    placed.insert(field.field);
  for (const PageField& field : next.filters)
    placed.insert(field.field);
  // A field placed on rows, columns or the page area loses its separate field filter. If field 3
  // is in rows and also in field_filters, the field_filters entry is dropped.
  std::erase_if(next.field_filters, [&](const PageField& f) { return placed.contains(f.field); });
  if (auto checked = check_pivot_fields(next, *cache); !checked) return fail(checked.error());
  // The table's own id is exempt, so an edit that keeps the name, or changes only its case, goes
  // through.
  if (pivot_name_taken(workbook, workbook.engine.sheet_order(), pivot,
                       platform::to_lower(next.name))) {
    return fail(invalid_pivot("the name " + next.name + " is taken"));
  }
  pivots_mut(workbook, sheet)[index] = std::move(next);
  auto built = rebuild_pivot_cache(workbook, {{sheet, pivot}});
  if (!built) {
    pivots_mut(workbook, sheet)[index] = old;
    return fail(std::move(built.error()));
  }
  return built;
}

// Removes the table, its output and the cells it wrote, then any cache left without a table. The
// result lists the cells changed on the way.
std::expected<RecalcOutcome, ModelError> delete_pivot(Workbook& workbook, std::uint32_t pivot) {
  auto located = locate_pivot(workbook, pivot);
  if (!located) return fail(located.error());
  const auto [sheet, index] = *located;
  SheetModel& model = **workbook.sheet_model_mut(sheet);
  // Copied before the erase, which would leave a reference pointing at the next table or past the
  // end.
  const CellRect location = model.pivots[index].location;
  model.pivots.erase(model.pivots.begin() + static_cast<std::ptrdiff_t>(index));
  std::optional<PivotOutput> output;
  if (auto stored = model.pivot_outputs.find(pivot); stored != model.pivot_outputs.end()) {
    // The output is taken out of the model first, so its cell list stays valid while the sheet's
    // cells are being cleared.
    output = std::move(stored->second);
    model.pivot_outputs.erase(stored);
  }
  workbook.begin_change_tracking();
  if (output) {
    for (const OutputCell& cell : output->cells)
      clear_output_cell(workbook, {sheet, cell.row, cell.col});
  } else {
    // Only what the location stores is visited: it may come from a file and span the grid.
    std::vector<CellRef> stored;
    // Cells are collected first and cleared afterwards, so the storage is not changed while it is
    // being walked.
    walk_region_stored(workbook, {sheet, location.r0, location.c0, location.r1, location.c1},
                       [&](const StoredCell& cell) {
                         stored.push_back({sheet, cell.row, cell.col});
                         return true;
                       });
    for (const CellRef& cell : stored)
      clear_output_cell(workbook, cell);
  }
  update_pivot_areas(workbook, sheet);
  refresh_pivot_charts(workbook);
  RecalcOutcome outcome = workbook.take_changed_cells();
  // Only now can the cache of the deleted table be recognised as unused, as the table is gone from
  // its sheet.
  drop_unused_caches(workbook);
  return outcome;
}

// Renders the table at its new place first and tests every cell it would write; the old place is
// given up only once nothing is in the way.
std::expected<RecalcOutcome, ModelError> move_pivot(Workbook& workbook, std::uint32_t pivot,
                                                    SheetId target, std::uint32_t row,
                                                    std::uint32_t col) {
  if (off_grid(row, col)) return fail(ModelError::invalid_range());
  if (!workbook.is_live(target)) return fail(ModelError::unknown_sheet(target));
  auto located = locate_pivot(workbook, pivot);
  if (!located) return fail(located.error());
  const auto [source, index] = *located;
  const SheetModel& from = workbook.sheet_model(source);
  PivotTable moved = from.pivots[index];
  const CellRect& was = moved.location;
  // Keeps the size and cuts it at the edge of the grid. A table at rows 4 to 9 moved to row 20
  // gets rows 20 to 25. The sums are made in 64 bits so that they cannot wrap before the cut.
  moved.location = {row, col,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        std::uint64_t{row} + (was.r1 - was.r0), formula::kLastRow)),
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        std::uint64_t{col} + (was.c1 - was.c0), formula::kLastCol))};
  const PivotCache* cache = find_pivot_cache(workbook, moved.cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  if (moved.raw) return fail(invalid_pivot("this pivot table is read-only"));
  auto output = render_pivot(moved, *cache);
  if (!output) return fail(std::move(output.error()));

  // These refer into the source sheet's model and serve the overlap test only; the stored output
  // is moved away further down.
  const auto stored = from.pivot_outputs.find(pivot);
  const PivotOutput* current = stored == from.pivot_outputs.end() ? nullptr : &stored->second;
  const SheetModel& to = workbook.sheet_model(target);
  std::optional<CellRect> box;
  for (const OutputCell& cell : output->cells) {
    // On the same sheet a table may slide over its own cells, since those are given up by the
    // move.
    if (target == source && current && output_cell_at(*current, cell.row, cell.col)) continue;
    const bool in_other = std::ranges::any_of(to.pivots, [&](const PivotTable& other) {
      return other.id != pivot && rect_contains(other.location, cell.row, cell.col);
    });
    // A cell is free when it is empty and lies outside every other table's location. An empty cell
    // inside another table's rectangle still blocks.
    if (!in_other && workbook.engine.cell_entry({target, cell.row, cell.col}).kind ==
                         formula::CellView::Kind::Empty) {
      continue;
    }
    // The box grows to enclose all blocked cells, so the error can name the whole area. Blocks at
    // row 5, column 2 and row 7, column 1 give rows 5 to 7, columns 1 to 2.
    if (!box) box = CellRect{cell.row, cell.col, cell.row, cell.col};
    box->r0 = std::min(box->r0, cell.row);
    box->c0 = std::min(box->c0, cell.col);
    box->r1 = std::max(box->r1, cell.row);
    box->c1 = std::max(box->c1, cell.col);
  }
  if (box) return fail(ModelError::pivot_overlap(*box));

  std::optional<std::pair<SheetId, PivotOutput>> previous;
  {
    SheetModel& model = **workbook.sheet_model_mut(source);
    model.pivots.erase(model.pivots.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto found = model.pivot_outputs.find(pivot); found != model.pivot_outputs.end()) {
      // The old output is kept with its sheet and handed to the writer, which otherwise could not
      // know which cells the table covered before.
      previous.emplace(source, std::move(found->second));
      model.pivot_outputs.erase(found);
    }
  }
  pivots_mut(workbook, target).push_back(moved);
  workbook.begin_change_tracking();
  auto written = write_pivot_output(workbook, RenderedPivot{target, pivot, std::move(*output)},
                                    previous);
  // Both sheets are updated, since one loses the table's area and the other gains it.
  update_pivot_areas(workbook, source);
  update_pivot_areas(workbook, target);
  refresh_pivot_charts(workbook);
  RecalcOutcome outcome = workbook.take_changed_cells();
  if (!written) return fail(std::move(written.error()));
  return outcome;
}

// Tables of one sheet come out next to each other, in sheet order. refresh_pivot_cache relies on
// this to save each sheet once.
std::vector<std::pair<SheetId, std::uint32_t>> tables_of_cache(const Workbook& workbook,
                                                               std::uint32_t cache_id) {
  std::vector<std::pair<SheetId, std::uint32_t>> out;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const PivotTable& table : workbook.sheet_model(sheet).pivots) {
      if (table.cache_id == cache_id) out.emplace_back(sheet, table.id);
    }
  }
  return out;
}

// Reads the source again, merges it with the old cache and carries every table on that cache over
// to the new field and item indices before rebuilding them together. If the rebuild fails, the old
// cache and table lists are put back.
std::expected<RecalcOutcome, ModelError> refresh_pivot_cache(Workbook& workbook,
                                                             std::uint32_t cache_id) {
  PivotCache* old = find_pivot_cache_mut(workbook, cache_id);
  if (!old) return fail(invalid_pivot("no cache " + std::to_string(cache_id)));
  if (old->raw) return fail(invalid_pivot("this pivot cache is read-only"));
  const auto tables = tables_of_cache(workbook, cache_id);
  // A table that does not fit its cache as it stands (a snapshot may bring one) is refused with
  // its own fault: carried over to the fresh fields it would lose that part silently.
  for (const auto& [sheet, id] : tables) {
    for (const PivotTable& table : workbook.sheet_model(sheet).pivots) {
      if (table.id != id || table.raw) continue;
      if (auto checked = check_pivot_fields(table, *old); !checked) return fail(checked.error());
    }
  }
  auto data = pivot_cache_from_source(workbook, pivot_cache_source(*old));
  if (!data) return fail(std::move(data.error()));
  MergedCache merged = merge_refreshed_cache(*old, cache_id, pivot_cache_source(*old),
                                             std::move(data->fields), std::move(data->records));
  std::vector<std::pair<SheetId, std::vector<PivotTable>>> saved;
  for (const auto& [sheet, id] : tables) {
    // The whole list of a sheet is saved, and only once however many of its tables use the cache.
    // Comparing with the last entry is enough because the tables arrive grouped by sheet.
    if (saved.empty() || saved.back().first != sheet)
      saved.emplace_back(sheet, workbook.sheet_model(sheet).pivots);
  }
  // The cache is replaced in its slot with its id unchanged, so the tables' cache_id values stay
  // valid.
  PivotCache kept = std::exchange(*old, std::move(merged.cache));
  for (const auto& [sheet, id] : tables) {
    for (PivotTable& table : pivots_mut(workbook, sheet)) {
      // Must run before the rebuild: the tables still hold old field and item numbers, which in
      // the new cache may mean something else.
      if (table.id == id) remap_pivot_table(table, merged.field_map, merged.item_maps);
    }
  }
  auto built = rebuild_pivot_cache(workbook, tables);
  if (!built) {
    // The cache is looked up by id again instead of through the earlier pointer, so the restore
    // does not depend on the list having stayed in place during the rebuild.
    if (PivotCache* now = find_pivot_cache_mut(workbook, cache_id)) *now = std::move(kept);
    for (auto& [sheet, pivots] : saved) {
      if (workbook.is_live(sheet)) pivots_mut(workbook, sheet) = std::move(pivots);
    }
    return fail(std::move(built.error()));
  }
  return built;
}

// The cache is the unit of a refresh, so the other tables that share it are refreshed too.
std::expected<RecalcOutcome, ModelError> refresh_pivot(Workbook& workbook, std::uint32_t pivot) {
  auto found = find_pivot(workbook, pivot);
  if (!found) return fail(ModelError::with_id(ModelErrorKind::UnknownPivot, pivot));
  return refresh_pivot_cache(workbook, found->second->cache_id);
}

std::vector<std::uint32_t> editable_cache_ids(const Workbook& workbook) {
  std::vector<std::uint32_t> ids;
  for (const PivotCache& cache : workbook.pivot_caches) {
    if (!cache.raw) ids.push_back(cache.id);
  }
  return ids;
}

// Tables have no mark of their own; a table is stale when its cache is. Ids come out in sheet
// order.
std::vector<std::uint32_t> stale_pivots(const Workbook& workbook) {
  std::set<std::uint32_t> stale;
  for (const PivotCache& cache : workbook.pivot_caches) {
    if (cache.stale) stale.insert(cache.id);
  }
  std::vector<std::uint32_t> ids;
  if (stale.empty()) return ids;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const PivotTable& table : workbook.sheet_model(sheet).pivots) {
      if (stale.contains(table.cache_id)) ids.push_back(table.id);
    }
  }
  return ids;
}

// Picks the fields that stand for real source columns. Formula fields are left out, and so are
// groups built on another field: field 2 grouped on itself stays, while field 5 with base 2 goes.
std::vector<std::uint32_t> source_field_indices(const PivotCache& cache) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < cache.fields.size(); ++i) {
    const CacheField& field = cache.fields[i];
    if (!field.formula && (!field.group || field.group->base == i)) out.push_back(i);
  }
  return out;
}

// Lists the source records behind one value cell, one row each, with a column per source field. It
// works from the stored output, so the table must have been laid out, and the position must be a
// value cell and not a label.
std::expected<PivotDetails, ModelError> show_pivot_details(const Workbook& workbook,
                                                          std::uint32_t pivot, std::uint32_t row,
                                                          std::uint32_t col) {
  auto located = locate_pivot(workbook, pivot);
  if (!located) return fail(located.error());
  const SheetModel& model = workbook.sheet_model(located->first);
  const PivotTable& table = model.pivots[located->second];
  const PivotCache* cache = find_pivot_cache(workbook, table.cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  auto stored = model.pivot_outputs.find(pivot);
  if (stored == model.pivot_outputs.end()) return fail(invalid_pivot("not laid out"));
  const auto& cells = stored->second.value_cells;
  auto cell = std::ranges::find_if(
      cells, [&](const ValueCellRef& ref) { return ref.row == row && ref.col == col; });
  if (cell == cells.end()) return fail(invalid_pivot("not a value cell"));
  for (const auto& [field, item] : cell->path) {
    // A calculated item is worked out from other items, so no records belong to it directly.
    if (find_pivot_item_entry(*cache, field, item))
      return fail(invalid_pivot("cannot show the details of a calculated item"));
  }
  PivotDetails details;
  const std::vector<std::uint32_t> fields = source_field_indices(*cache);
  for (std::uint32_t field : fields)
    details.header.push_back(cache->fields[field].name);
  // Items are looked up once per step of the path and then indexed by record, which avoids
  // repeating the lookup for each record.
  std::vector<RecordItems> path_items;
  for (const auto& [field, item] : cell->path)
    path_items.push_back(cache_field_items(*cache, field));
  for (std::uint32_t record : surviving_records(table, *cache)) {
    bool kept = true;
    // A record is kept when it matches the path at every step. For a path of field 0 item 2 and
    // field 3 item 1, it must have both. An empty path keeps every surviving record.
    for (std::size_t k = 0; k < cell->path.size() && kept; ++k)
      kept = record < path_items[k].size() && path_items[k][record] == cell->path[k].second;
    if (!kept) continue;
    std::vector<formula::Value> values;
    values.reserve(fields.size());
    for (std::uint32_t field : fields) {
      // A record without an entry in the column gives an empty value, so each row stays as wide as
      // the header.
      values.push_back(cache->records.has_entry(record, field)
                           ? cache_item_value(cache->records.item(record, field))
                           : formula::Value());
    }
    details.rows.push_back(std::move(values));
  }
  return details;
}

// Places a copy of the table at the given cell, on the same cache, with one page filter set to a
// single item if asked. Each call makes one copy; the original is not changed.
std::expected<std::pair<std::uint32_t, RecalcOutcome>, ModelError> show_report_filter_pages(
    Workbook& workbook, std::uint32_t pivot, SheetId sheet, std::uint32_t row, std::uint32_t col,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> page_item) {
  if (off_grid(row, col)) return fail(ModelError::invalid_range());
  if (!workbook.is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
  auto found = find_pivot(workbook, pivot);
  if (!found) return fail(ModelError::with_id(ModelErrorKind::UnknownPivot, pivot));
  PivotTable copy = *found->second;
  if (copy.raw) return fail(invalid_pivot("this pivot table is read-only"));
  if (page_item) {
    auto page = std::ranges::find(copy.filters, page_item->first, &PageField::field);
    if (page == copy.filters.end()) return fail(invalid_pivot("the field is not a filter"));
    // Replaces any earlier selection of that filter. With item 4 passed, the set holds just 4.
    page->selected = std::set<std::uint32_t>{page_item->second};
  }
  const std::uint32_t id = next_pivot_id(workbook);
  copy.id = id;
  copy.name = unique_pivot_name(workbook);
  // The copy starts as a single cell, since its extent is not known until it is laid out.
  copy.location = {row, col, row, col};
  pivots_mut(workbook, sheet).push_back(std::move(copy));
  auto built = rebuild_pivot_cache(workbook, {{sheet, id}});
  if (!built) {
    // The cache was there before and belongs to the original table as well, so only the copy is
    // removed.
    std::erase_if(pivots_mut(workbook, sheet), [&](const PivotTable& t) { return t.id == id; });
    return fail(std::move(built.error()));
  }
  return std::pair{id, std::move(*built)};
}

std::expected<void, ModelError> check_pivot_overlap(const Workbook& workbook,
                                                    const SheetRect& range) {
  if (!workbook.is_live(range.sheet)) return {};
  return check_pivot_overlap(workbook.sheet_model(range.sheet),
                             CellRect{range.r0, range.c0, range.r1, range.c1});
}

// Refuses an edit that touches a table's written cells. Gaps in the location that the output
// leaves unwritten may be edited. A table with no stored output blocks its whole location, as its
// cells cannot be told apart.
std::expected<void, ModelError> check_pivot_overlap(const SheetModel& model, const CellRect& rect) {
  for (const PivotTable& table : model.pivots) {
    if (!rects_meet(rect, table.location)) continue;
    auto stored = model.pivot_outputs.find(table.id);
    const bool blocks =
        stored == model.pivot_outputs.end() ||
        std::ranges::any_of(stored->second.cells, [&](const OutputCell& cell) {
          return rect_contains(rect, cell.row, cell.col);
        });
    if (blocks) return fail(ModelError::plain(ModelErrorKind::PivotCell));
  }
  return {};
}

// Collects written pivot cells inside the range. Unlike check_pivot_overlap, a table without
// stored output adds nothing here, because there are no cells to list.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pivots_in_range(const Workbook& workbook,
                                                                     const SheetRect& range) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (!workbook.is_live(range.sheet)) return out;
  const SheetModel& model = workbook.sheet_model(range.sheet);
  const CellRect rect{range.r0, range.c0, range.r1, range.c1};
  for (const PivotTable& table : model.pivots) {
    auto stored = model.pivot_outputs.find(table.id);
    if (!rects_meet(rect, table.location) || stored == model.pivot_outputs.end()) continue;
    for (const OutputCell& cell : stored->second.cells) {
      if (rect_contains(rect, cell.row, cell.col)) out.emplace_back(cell.row, cell.col);
    }
  }
  return out;
}

// Returns true only if a cache became stale in this call; one that already was does not count. Raw
// caches and sources that cannot be resolved are passed over.
bool mark_stale_pivot_caches(Workbook& workbook, std::span<const SheetRect> changed) {
  if (changed.empty() || workbook.pivot_caches.empty()) return false;
  std::vector<std::optional<SourceArea>> areas;
  areas.reserve(workbook.pivot_caches.size());
  // One slot is pushed per cache, empty or not, so that the index in areas is also the index in
  // pivot_caches below.
  for (const PivotCache& cache : workbook.pivot_caches)
    areas.push_back(cache.stale || cache.raw ? std::nullopt
                                             : resolve_source_area(workbook, pivot_cache_source(cache)));
  bool marked = false;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!areas[i]) continue;
    const SourceArea& area = *areas[i];
    const bool hit = std::ranges::any_of(changed, [&](const SheetRect& rect) {
      return rect.sheet == area.sheet && rects_meet(area.rect, {rect.r0, rect.c0, rect.r1, rect.c1});
    });
    if (hit) workbook.pivot_caches[i].stale = marked = true;
  }
  return marked;
}

// Keeps range sources on their cells when rows or columns are inserted or deleted. Table and
// defined name sources store no rectangle of their own here and are skipped.
void shift_pivot_sources(Workbook& workbook, SheetId sheet, const BandedEdit& edit) {
  if (!workbook.engine.sheet_name(sheet)) return;
  const bool rows = is_row_kind(edit.kind);
  const std::uint64_t at = edit.at;
  // Summed in 64 bits, so a large count cannot wrap round to a small end.
  const std::uint64_t end = at + edit.count;
  for (PivotCache& cache : workbook.pivot_caches) {
    if (cache.source_kind != PivotSource::Kind::range || cache.source_deleted) continue;
    // The sheet the source names by the workbook's own comparison, as every other lookup does.
    if (workbook.find_sheet(cache.source_sheet) != sheet) continue;
    const CellRect& r = cache.source;
    const std::uint64_t first = rows ? r.r0 : r.c0;
    const std::uint64_t last = rows ? r.r1 : r.c1;
    // True when the edit changes what lies inside the source, not merely where it sits. For rows 2
    // to 8, an insertion at 2 or at 9 does not cut, but one at 5 does. A deletion of 3 rows at 7
    // has end 10 and cuts, while one at 9 does not.
    bool cuts = is_insertion(edit.kind) ? first < at && at <= last : last >= at && first < end;
    if (edit.band) {
      const std::uint32_t across_first = rows ? r.c0 : r.r0;
      const std::uint32_t across_last = rows ? r.c1 : r.r1;
      // An edit limited to a band counts only if the band meets the source on the other axis. With
      // a source in columns 1 to 4, a row edit over columns 5 to 7 leaves it alone.
      cuts = cuts && edit.band->last >= across_first && across_last >= edit.band->first;
    }
    // cuts is worked out beforehand because r refers to cache.source, which this assignment
    // overwrites.
    if (auto moved = shift_range(edit, r)) {
      cache.source = *moved;
    } else if (cuts) {
      // No rectangle is left after the cut. The mark stops later lookups from reading whatever
      // moves into the old place.
      cache.source_deleted = true;
    }
    // A source that only moved still holds the same data, so its cache stays current.
    if (cuts) cache.stale = true;
  }
}

const std::vector<PivotTable>& sheet_pivots(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).pivots;
}

}  // namespace norva::model
