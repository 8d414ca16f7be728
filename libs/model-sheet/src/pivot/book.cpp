/*
 * Turns a pivot source into cached fields and records, carries an old cache over to freshly read
 * data, and answers lookups over the workbook's pivot tables, caches and named tables. A source
 * goes through resolve_source_area to a sheet rectangle, then through pivot_cache_from_source to
 * SourceData; on a refresh, merge_refreshed_cache joins that data with the old cache and returns
 * the maps its tables need. Tables live in the sheet models and caches in the workbook, joined by
 * cache id. Lookups scan those lists on each call, and the pointers they return last only until
 * the underlying list changes.
 */
#include "norva/model_sheet/pivot/book.hpp"

#include <algorithm>
#include <limits>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/group.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

ModelError invalid_pivot(std::string detail) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot, std::move(detail));
}

bool is_source_field(const CacheField& field, std::size_t index) {
  return cache_field_is_plain(field, static_cast<std::uint32_t>(index));
}

std::optional<std::string> style_number_format(const Workbook& workbook, const CellRef& cell) {
  return workbook.styles.style_by_id(workbook.cell_style_id(cell)).number_format;
}

}  // namespace

// The rectangle returned includes the header row. Nullopt stands for a source that cannot be
// found: a deleted range, a sheet name without a match, or a name that is neither a table nor a
// defined name with an area.
std::optional<SourceArea> resolve_source_area(const Workbook& workbook, const PivotSource& source) {
  if (source.kind == PivotSource::Kind::range) {
    // A deleted rectangle stands for nothing, whatever cells now occupy it.
    if (source.deleted) return std::nullopt;
    const auto sheet = workbook.find_sheet(source.sheet);
    if (!sheet) return std::nullopt;
    const CellRect& r = source.rect;
    // A stored rectangle may have its corners swapped, so each axis is sorted here: rows 9 to 2
    // become 2 to 9. pivot_cache_from_source subtracts the first row from the last in unsigned
    // arithmetic and relies on this order.
    return SourceArea{
        *sheet,
        {std::min(r.r0, r.r1), std::min(r.c0, r.c1), std::max(r.r0, r.r1), std::max(r.c0, r.c1)}};
  }
  // Tables are tried before defined names, so a table wins when both carry the name.
  if (auto table = find_table_named(workbook, workbook.engine.sheet_order(), source.name)) {
    const Table& found = *table->second;
    std::uint32_t last = found.r1;
    // The totals row is not a record and is left out: a table at rows 3 to 10 with totals gives
    // rows 3 to 9. The max below keeps the header row when nothing else would remain.
    if (found.totals_row && last > 0) --last;
    return SourceArea{table->first, {found.r0, found.c0, std::max(last, found.r0), found.c1}};
  }
  const std::vector<SheetRect> areas = workbook.defined_name_areas(source.name, std::nullopt);
  if (areas.empty()) return std::nullopt;
  // When a name covers several areas, the first one alone serves as the source.
  const SheetRect& area = areas.front();
  return SourceArea{area.sheet, {area.r0, area.c0, area.r1, area.c1}};
}

// Reads the first row as field names and the rows beneath as one column of entries per field. The
// workbook is only read, so a caller that gets an error has nothing to undo.
std::expected<SourceData, ModelError> pivot_cache_from_source(const Workbook& workbook,
                                                              const PivotSource& source) {
  const auto area = resolve_source_area(workbook, source);
  if (!area) return std::unexpected(invalid_pivot("the source range does not exist"));
  const SheetId sheet = area->sheet;
  const std::uint32_t r0 = area->rect.r0;
  const std::uint32_t c0 = area->rect.c0;
  std::uint32_t last_row = r0;
  std::uint32_t last_col = c0;
  // The rectangle is cut back to the used part of the sheet, so a source far longer than its data
  // stays cheap. With rows 0 to 4999 given and row 10 the last used, last_row is 10. The inner max
  // keeps it from falling below r0, where the unsigned differences below would wrap.
  if (const auto used = workbook.used_extent(sheet)) {
    last_row = std::min(area->rect.r1, std::max(used->first, r0));
    last_col = std::min(area->rect.c1, std::max(used->second, c0));
  }
  // The product is taken in 64 bits, since rows times columns can exceed 32. It is checked before
  // the column entries are allocated.
  const std::uint64_t cells = std::uint64_t{last_row - r0 + 1} * std::uint64_t{last_col - c0 + 1};
  if (cells > kMaxPivotSourceCells)
    return std::unexpected(invalid_pivot("the source range is too large"));

  SourceData data;
  std::unordered_set<std::string> taken;
  // The header row is not counted: rows 0 to 10 give 10 records.
  const std::size_t records = last_row - r0;
  std::vector<CacheRecords::Column> columns(last_col - c0 + 1);
  for (std::uint32_t col = c0; col <= last_col; ++col) {
    const CellRef header_cell{sheet, r0, col};
    const std::string header = format_cell_value(workbook.cell_value_at(header_cell),
                                                 style_number_format(workbook, header_cell))
                                   .text();
    // A header of white space alone counts as missing, and one such cell refuses the whole source.
    // Fields are matched by name on a refresh, so each needs one.
    if (platform::trim_white_space(header).empty())
      return std::unexpected(invalid_pivot("the source needs a name in every header cell"));
    CacheField field = new_cache_field(unique_header_name(header, taken));
    CacheRecords::Column& column = columns[col - c0];
    CacheRecords::Entry blank;
    // Rows the visitor below does not reach, or leaves early, keep this blank, so the columns all
    // have the same number of entries.
    blank.present = true;
    column.entries.assign(records, blank);
    bool first = true;
    // Down the column's stored values: numbers and texts go in without a cell value made.
    workbook.engine.visit_column(
        sheet, col, r0 + 1, last_row, [&](std::uint32_t row, const formula::ColumnCell& cell) {
          // The first cell visited under the header sets the number format of the whole field,
          // even if its text is empty. Formats further down are not looked at.
          if (first) field.number_format = style_number_format(workbook, {sheet, row, col});
          first = false;
          CacheRecords::Entry& entry = column.entries[row - r0 - 1];
          if (cell.kind == formula::ValueKind::Number) {
            entry.kind = PivotItem::Kind::number;
            entry.number = cell.number;
          } else if (cell.kind == formula::ValueKind::Text) {
            // An empty text leaves the prepared blank in place, so it groups with the blanks and
            // not as a text item of its own.
            if (cell.text.empty()) return;
            entry.kind = PivotItem::Kind::text;
            entry.text = column.intern(cell.text);
          } else {
            entry = column.entry_of(value_to_cache_item(cell.other));
          }
        });
    data.fields.push_back(std::move(field));
  }
  if (records > 0) data.records = CacheRecords::from_columns(std::move(columns), records);
  return data;
}

// The comparison ignores case, while the returned name keeps the header's own spelling. Headers
// "Qty", "qty" and "Qty" become "Qty", "qty2" and "Qty3". The set holds lower-case names and must
// be the same one for all headers of a source.
std::string unique_header_name(std::string_view header, std::unordered_set<std::string>& taken) {
  std::string candidate(header);
  for (std::uint64_t n = 2; taken.contains(platform::to_lower(candidate)); ++n)
    candidate = std::string(header) + std::to_string(n);
  taken.insert(platform::to_lower(candidate));
  return candidate;
}

// Fresh source fields come first in their new order, then the derived fields of the old cache.
// field_map takes an old field index to its new one, or to nullopt when the field is gone. With
// old fields Region, Amount and a group on Amount, and fresh headers Amount, Region, it holds 1,
// 0, 2 and the group's base becomes 0.
MergedCache merge_refreshed_cache(const PivotCache& old, std::uint32_t id, PivotSource source,
                                  std::vector<CacheField> fields, CacheRecords records) {
  MergedCache merged;
  merged.field_map.assign(old.fields.size(), std::nullopt);
  std::vector<CacheField>& out = merged.cache.fields;
  for (std::size_t fresh = 0; fresh < fields.size(); ++fresh) {
    CacheField& field = fields[fresh];
    for (std::size_t j = 0; j < old.fields.size(); ++j) {
      const CacheField& was = old.fields[j];
      // Source fields are matched by name without ASCII case, not by position, so columns may be
      // reordered. A renamed column counts as one field lost and one new.
      if (!is_source_field(was, j) || !ascii_case_equal(was.name, field.name)) continue;
      merged.field_map[j] = static_cast<std::uint32_t>(fresh);
      // The fresh field starts from the old item list, since tables refer to items by index.
      field.shared_items = was.shared_items;
      if (was.group) {
        field.group = was.group;
        // A source field that carries a group is its own base, so the base must follow it to its
        // new position.
        field.group->base = static_cast<std::uint32_t>(fresh);
      }
      break;
    }
    out.push_back(std::move(field));
  }
  for (std::size_t j = 0; j < old.fields.size(); ++j) {
    const CacheField& was = old.fields[j];
    if (is_source_field(was, j)) continue;
    CacheField copy = was;
    if (copy.group) {
      // A base may itself be a derived field, which works when it stands earlier in the old list
      // and so has its map entry already.
      const auto base = copy.group->base < merged.field_map.size()
                            ? merged.field_map[copy.group->base]
                            : std::nullopt;
      // A group whose base column has vanished is dropped, and its map entry stays nullopt.
      if (!base) continue;
      copy.group->base = *base;
    }
    merged.field_map[j] = static_cast<std::uint32_t>(out.size());
    out.push_back(std::move(copy));
  }
  // The fresh records hold source columns only; the width is raised to cover the derived fields
  // appended above.
  records.set_width(out.size());
  merged.cache.id = id;
  set_pivot_cache_source(merged.cache, std::move(source));
  merged.cache.records = std::move(records);
  merged.cache.calculated_items = remap_calculated_items(old.calculated_items, merged.field_map);
  merged.cache.refresh_on_load = old.refresh_on_load;
  infer_field_kinds(merged.cache);
  regroup_fields(merged.cache);
  // This runs last because the item maps compare the old items with the final ones, after kinds
  // are inferred and groups rebuilt.
  merged.item_maps = remap_items_to_cache(old.fields, 0, merged.field_map, merged.cache.fields);
  return merged;
}

// Replaces the whole list, so pointers from find_pivot_cache are no longer valid afterwards.
void set_pivot_caches(Workbook& workbook, std::vector<PivotCache> caches) {
  workbook.pivot_caches = infer_all_cache_field_kinds(std::move(caches));
}

const PivotCache* find_pivot_cache(const Workbook& workbook, std::uint32_t id) {
  for (const PivotCache& cache : workbook.pivot_caches) {
    if (cache.id == id) return &cache;
  }
  return nullptr;
}

PivotCache* find_pivot_cache_mut(Workbook& workbook, std::uint32_t id) {
  for (PivotCache& cache : workbook.pivot_caches) {
    if (cache.id == id) return &cache;
  }
  return nullptr;
}

// Returns a position rather than a pointer, so callers can fetch the model as const or mutable.
// The index holds only until that sheet's pivot list changes.
std::expected<std::pair<SheetId, std::size_t>, ModelError> locate_pivot(const Workbook& workbook,
                                                                        std::uint32_t id) {
  for (SheetId sheet : workbook.engine.sheet_order()) {
    const std::vector<PivotTable>& pivots = workbook.sheet_model(sheet).pivots;
    for (std::size_t index = 0; index < pivots.size(); ++index) {
      if (pivots[index].id == id) return std::pair{sheet, index};
    }
  }
  return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownPivot, id));
}

std::optional<std::pair<SheetId, const PivotTable*>> find_pivot(const Workbook& workbook,
                                                                std::uint32_t id) {
  const auto located = locate_pivot(workbook, id);
  if (!located) return std::nullopt;
  return std::pair{located->first, &workbook.sheet_model(located->first).pivots[located->second]};
}

// Null covers both an unknown table and a table that has no output stored yet.
PivotOutput* pivot_output_mut(Workbook& workbook, std::uint32_t id) {
  const auto located = locate_pivot(workbook, id);
  if (!located) return nullptr;
  auto model = workbook.sheet_model_mut(located->first);
  if (!model) return nullptr;
  auto output = (*model)->pivot_outputs.find(id);
  return output == (*model)->pivot_outputs.end() ? nullptr : &output->second;
}

std::optional<std::pair<std::uint32_t, const OutputCell*>> pivot_at_cell(const Workbook& workbook,
                                                                         SheetId sheet,
                                                                         std::uint32_t row,
                                                                         std::uint32_t col) {
  if (!workbook.is_live(sheet)) return std::nullopt;
  const SheetModel& model = workbook.sheet_model(sheet);
  for (const PivotTable& table : model.pivots) {
    // The location is a quick test on the bounding rectangle. It can cover cells the output does
    // not write, so the stored output decides and the search goes on to the next table when it has
    // no cell here.
    if (!rect_contains(table.location, row, col)) continue;
    auto stored = model.pivot_outputs.find(table.id);
    if (stored == model.pivot_outputs.end()) continue;
    if (const OutputCell* cell = output_cell_at(stored->second, row, col))
      return std::pair{table.id, cell};
  }
  return std::nullopt;
}

// Ids are gathered across all sheets, because locate_pivot looks a table up by id alone.
std::uint32_t next_pivot_id(const Workbook& workbook) {
  std::vector<std::uint32_t> used;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      used.push_back(pivot.id);
  }
  return next_free_id(std::move(used));
}

std::uint32_t next_pivot_cache_id(const Workbook& workbook) {
  std::vector<std::uint32_t> used;
  for (const PivotCache& cache : workbook.pivot_caches)
    used.push_back(cache.id);
  return next_free_id(std::move(used));
}

std::string unique_pivot_name(const Workbook& workbook) {
  const std::unordered_set<std::string> names =
      pivot_names_in_use(workbook, workbook.engine.sheet_order());
  // The loop ends because the set is finite. With "pivottable1" in use, "PivotTable1" is refused
  // regardless of case and "PivotTable2" is returned.
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = "PivotTable" + std::to_string(n);
    if (!names.contains(platform::to_lower(candidate))) return candidate;
  }
}

// Never returns less than start, which is also the result when the sheets hold no tables.
std::uint32_t max_pivot_id(const Workbook& workbook, const std::vector<SheetId>& sheets,
                           std::uint32_t start) {
  for (SheetId sheet : sheets) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      start = std::max(start, pivot.id);
  }
  return start;
}

// The caller must pass lower_name already in lower case, since only the stored names are folded
// here. The table with the given id is skipped, so keeping its own name is no clash.
bool pivot_name_taken(const Workbook& workbook, const std::vector<SheetId>& sheets,
                      std::uint32_t id, std::string_view lower_name) {
  for (SheetId sheet : sheets) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots) {
      if (pivot.id != id && platform::to_lower(pivot.name) == lower_name) return true;
    }
  }
  return false;
}

bool cache_in_use(const Workbook& workbook, const std::vector<SheetId>& sheets,
                  std::uint32_t cache_id) {
  for (SheetId sheet : sheets) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots) {
      if (pivot.cache_id == cache_id) return true;
    }
  }
  return false;
}

std::unordered_set<std::uint32_t> cache_ids_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets) {
  std::unordered_set<std::uint32_t> ids;
  for (SheetId sheet : sheets) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      ids.insert(pivot.cache_id);
  }
  return ids;
}

std::unordered_set<std::string> pivot_names_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets) {
  std::unordered_set<std::string> names;
  for (SheetId sheet : sheets) {
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      names.insert(platform::to_lower(pivot.name));
  }
  return names;
}

// The excluded sheet is the one whose list is about to be replaced: its present ids may then be
// used again by the incoming tables.
std::unordered_set<std::uint32_t> pivot_ids_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets,
                                                   SheetId except) {
  std::unordered_set<std::uint32_t> ids;
  for (SheetId sheet : sheets) {
    if (sheet == except) continue;
    for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      ids.insert(pivot.id);
  }
  return ids;
}

// The pointer refers to the table inside the sheet model, so it must not be kept across changes to
// the sheet's tables.
std::optional<std::pair<SheetId, const Table*>> find_table_named(const Workbook& workbook,
                                                                 const std::vector<SheetId>& sheets,
                                                                 std::string_view name) {
  for (SheetId sheet : sheets) {
    for (const Table& table : workbook.sheet_model(sheet).tables) {
      if (ascii_case_equal(table.name, name)) return std::pair{sheet, &table};
    }
  }
  return std::nullopt;
}

}  // namespace norva::model
