// The pivot queries: a table's field list, the table and role of a cell, a field's items with
// their check marks, and recommended tables for a source.
#include <algorithm>
#include <set>

#include "descriptors.hpp"
#include "norva/core/pivots.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/recommend.hpp"

namespace norva::core {

namespace {

// The pointers refer into the workbook the lookup was given and own nothing, so a result must not
// outlive that workbook or a change to its pivot tables or caches. table_and_cache fills both or
// fails; the null defaults never come out of it.
struct TableAndCache {
  SheetId sheet = 0;
  const model::PivotTable* table = nullptr;
  const model::PivotCache* cache = nullptr;
};

// Tells two failures apart: an id that matches no pivot table, and a table whose cache_id matches
// no cache.
CoreResult<TableAndCache> table_and_cache(const model::Workbook& workbook, std::uint32_t id) {
  auto found = model::find_pivot(workbook, id);
  if (!found) {
    return fail(CoreError(model::ModelError::with_id(model::ModelErrorKind::UnknownPivot, id)));
  }
  const model::PivotCache* cache = model::find_pivot_cache(workbook, found->second->cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  return TableAndCache{found->first, found->second, cache};
}

// Works for row, column, filter and value lists alike, as it needs only an element type with a
// member named field.
template <class List>
bool places(const List& list, std::uint32_t field) {
  return std::ranges::find(list, field, &List::value_type::field) != list.end();
}

}  // namespace

// Walks the cache's fields, not the table's, so fields that are placed nowhere are listed too,
// with their area left at its default.
CoreResult<PivotSourceInfo> query_pivot_info(const model::Workbook& workbook, std::uint32_t id) {
  auto found = table_and_cache(workbook, id);
  if (!found) return fail(std::move(found.error()));
  const model::PivotTable& table = *found->table;
  const model::PivotCache& cache = *found->cache;
  PivotSourceInfo info;
  info.sheet = found->sheet;
  // The position in cache.fields is the field's identity: the table's lists refer to fields by
  // this index, so no field may be skipped or reordered here.
  for (std::uint32_t i = 0; i < cache.fields.size(); ++i) {
    const model::CacheField& field = cache.fields[i];
    PivotFieldInfo entry;
    entry.index = i;
    entry.name = field.name;
    entry.kind = field.kind;
    entry.items = static_cast<std::uint32_t>(field.shared_items.size());
    // The first match wins, so a field has one area at most, looked for in rows, then columns,
    // then filters.
    if (places(table.rows, i)) {
      entry.area = "rows";
    } else if (places(table.cols, i)) {
      entry.area = "columns";
    } else if (places(table.filters, i)) {
      entry.area = "filters";
    }
    // Kept apart from the area because a field can be summed as a value and also stand on an axis.
    entry.value = places(table.values, i);
    entry.formula = field.formula;
    entry.group = field.group;
    info.fields.push_back(std::move(entry));
  }
  // One caption per data field, in the order of table.values; a field used twice as a value gives
  // two captions.
  for (const model::DataField& data : table.values)
    info.captions.push_back(model::pivot_field_display_name(data, cache.fields));
  info.table = table;
  info.source = model::pivot_cache_source(cache);
  info.stale = cache.stale;
  info.read_only = table.raw.has_value();
  for (const model::CalculatedItem& item : cache.calculated_items) {
    // A calculated item may name a field index beyond the cache's fields; it is then listed with
    // an empty name instead of reading past the end.
    const std::string name = item.field < cache.fields.size()
                                 ? model::field_item_label(cache.fields[item.field], item.item)
                                 : std::string();
    info.calculated_items.push_back({item.field, item.item, name, item.formula});
  }
  return info;
}

std::optional<PivotCellInfo> pivot_cell_info(const model::Workbook& workbook,
                                             const formula::CellRef& cell) {
  auto found = model::pivot_at_cell(workbook, cell.sheet, cell.row, cell.col);
  if (!found) return std::nullopt;
  const model::OutputCell& at = *found->second;
  // The role is carried over by its number, so the two role enumerations must keep the same values
  // in the same order.
  return PivotCellInfo{
      found->first, static_cast<PivotCellRole>(at.role), at.level, at.collapsed, at.field, at.item};
}

// Takes a sheet that exists, since it does not check the id as query_pivot_at does.
std::vector<PivotInfo> sheet_pivot_infos(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetModel& model = workbook.sheet_model(sheet);
  std::vector<PivotInfo> found;
  for (const model::PivotTable& table : model.pivots) {
    auto stored = model.pivot_outputs.find(table.id);
    // A missing cache does not fail the listing: the table is reported as not stale. Likewise a
    // table without stored output reports its location as its output area.
    const model::PivotCache* cache = model::find_pivot_cache(workbook, table.cache_id);
    const model::PivotOptions& options = table.options;
    found.push_back({table.id, table.name, table.location,
                     stored == model.pivot_outputs.end() ? table.location : stored->second.area,
                     options.style, options.banded, options.banded_cols, options.row_headers_bold,
                     options.col_headers_bold, cache && cache->stale, table.raw.has_value()});
  }
  return found;
}

// Has three answers: an error for an unknown sheet, an empty optional for a cell outside every
// pivot table, and a reply for a cell inside one.
CoreResult<std::optional<PivotAtReply>> query_pivot_at(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return fail(ok.error());
  const model::SheetModel& model = workbook.sheet_model(sheet);
  for (const model::PivotTable& table : model.pivots) {
    // The hit test uses the table's location while the cell info comes from a separate lookup, so
    // a reply can name a table and still hold no cell info.
    if (!model::rect_contains(table.location, row, col)) continue;
    return std::optional(
        PivotAtReply{table.id, table.name, pivot_cell_info(workbook, {sheet, row, col})});
  }
  return std::optional<PivotAtReply>{};
}

// Lists a field's items with their check marks. Requires a field index within the cache, checked
// before any item lookup uses it.
CoreResult<std::vector<PivotItemInfo>> query_pivot_items(const model::Workbook& workbook,
                                                         std::uint32_t id, std::uint32_t field) {
  auto found = table_and_cache(workbook, id);
  if (!found) return fail(std::move(found.error()));
  const model::PivotTable& table = *found->table;
  const model::PivotCache& cache = *found->cache;
  if (field >= cache.fields.size()) return fail(invalid_pivot("no such field"));
  // The items that the cache's records really use; the set drops repeats and makes the lookup per
  // item cheap.
  const model::RecordItems records = model::cache_field_items(cache, field);
  const std::set<std::uint32_t> occurring(records.begin(), records.end());
  const model::AxisField* axis = model::find_axis_field(table, field);
  auto page = std::ranges::find(table.filters, field, &model::PageField::field);
  const model::CacheField& cache_field = cache.fields[field];
  std::vector<PivotItemInfo> items;
  for (std::uint32_t item : model::field_items(table, cache.fields, field)) {
    PivotItemInfo info;
    info.index = item;
    info.label = model::field_item_label(cache_field, item);
    // Item indexes can run past the shared items, and those entries get a label but no value.
    if (item < cache_field.shared_items.size()) info.value = cache_field.shared_items[item];
    // An axis stores what is hidden, a page filter what is selected, so the tests are opposite.
    // With item 2 hidden on an axis, items 0 and 1 are checked; with {2} selected on a page
    // filter, only item 2 is. A filter without a selection checks everything.
    if (axis) {
      info.checked = !axis->hidden_items.contains(item);
      info.collapsed = axis->collapsed_items.contains(item);
    } else if (page != table.filters.end() && page->selected) {
      info.checked = page->selected->contains(item);
    } else {
      info.checked = true;
    }
    info.calculated = model::find_pivot_item_entry(cache, field, item) != nullptr;
    // A calculated item never needs a record to count as having data.
    info.has_data = occurring.contains(item) || info.calculated;
    items.push_back(std::move(info));
  }
  return items;
}

// Follows the workbook's sheet order, and within a sheet the stored order of its pivot tables.
std::vector<PivotListing> list_pivot_tables(const model::Workbook& workbook) {
  std::vector<PivotListing> out;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const model::PivotTable& table : workbook.sheet_model(sheet).pivots)
      out.push_back({table.id, table.name, sheet, table.cache_id});
  }
  return out;
}

// Builds a throwaway cache from the source and never stores it, so the workbook stays as it was.
CoreResult<std::vector<PivotRecommendation>> query_recommend_pivots(
    const model::Workbook& workbook, const model::PivotSourceSpec& wanted) {
  auto source = resolve_pivot_source(workbook, wanted);
  if (!source) return fail(std::move(source.error()));
  auto data = model::pivot_cache_from_source(workbook, *source);
  if (!data) return fail(CoreError(std::move(data.error())));
  model::PivotCache cache;
  model::set_pivot_cache_source(cache, std::move(*source));
  cache.fields = std::move(data->fields);
  cache.records = std::move(data->records);
  // Must follow the two moves above, as the kinds are inferred from the cache's contents.
  model::infer_field_kinds(cache);
  std::vector<PivotRecommendation> out;
  // The preview is made before the candidate's title and fields are moved out, because it reads
  // the candidate.
  for (model::PivotCandidate& candidate : model::recommend_pivots(cache)) {
    std::vector<std::vector<std::string>> preview =
        model::pivot_preview(cache, candidate, model::kPivotPreviewRows);
    out.push_back({std::move(candidate.title), std::move(candidate.fields), std::move(preview)});
  }
  return out;
}

}  // namespace norva::core
