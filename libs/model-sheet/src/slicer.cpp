/*
 * Keeps a workbook's slicers and their caches consistent and turns a choice of buttons into table
 * or pivot filters. Caches live in one workbook list and slicers on their sheets; a slicer finds
 * its cache by name, ignoring ASCII case. Adding and pruning collect both into a SlicerState,
 * change that copy and give it to set_slicers, which checks the whole before it writes. A
 * selection on a table column becomes a values filter on the table, whereas one on a pivot field
 * is stored in the cache as hidden item indices and then applied to each connected pivot. Sources
 * are looked up again at each use, because tables, columns and pivots can disappear independently
 * of the slicers.
 */
#include "norva/model_sheet/slicer.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {
namespace {

constexpr std::string_view kCachePrefix = "Slicer_";
// The longest counter a cache name can take: ten decimal digits of an unsigned 32-bit number.
constexpr std::size_t kCounterChars = 10;

std::unexpected<ModelError> slicer_error(std::string text) {
  return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidSlicer, std::move(text)));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = platform::ascii::to_lower(c);
  return out;
}

bool blank_text(std::string_view text) { return platform::trim_white_space(text).empty(); }

// The pointer leads into the caller's vector and is lost once that list is reassigned or grows.
// Null means that no cache has the name.
const SlicerCache* find_cache(const std::vector<SlicerCache>& caches, std::string_view name) {
  const auto found = std::ranges::find_if(
      caches, [&](const SlicerCache& cache) { return platform::ascii::iequals(cache.name, name); });
  return found == caches.end() ? nullptr : &*found;
}

// The const_cast only gives back the mutability that the Workbook reference already has, so the
// search is written once.
SlicerCache* find_cache_mut(Workbook& workbook, std::string_view name) {
  return const_cast<SlicerCache*>(find_cache(workbook.slicer_caches, name));
}

// The table by id over all sheets, and the position of its column with the id.
struct TableColumnAt {
  SheetId sheet = 0;
  // Points into the sheet model, so it must not be used after the sheet's tables are replaced.
  const Table* table = nullptr;
  std::optional<std::size_t> column;
};
// Keeps two failures apart: nullopt when the table is gone, and a result with an empty column when
// the table is there but the column id is not. select_in_table reports them as different errors.
std::optional<TableColumnAt> table_column(const Workbook& workbook, const TableSlicerSource& src) {
  const auto found = workbook.find_table_by_id(src.table);
  if (!found) return std::nullopt;
  const Table& table = workbook.sheet_model(found->first).tables[found->second];
  const auto column = std::ranges::find(table.columns, src.column, &TableColumn::id);
  return TableColumnAt{found->first, &table,
                       column == table.columns.end()
                           ? std::nullopt
                           : std::optional<std::size_t>(column - table.columns.begin())};
}

// A pivot that no longer exists counts as not using the cache, which lets prune_slicers drop both
// cases with one test.
bool pivot_uses_cache(const Workbook& workbook, std::uint32_t pivot, std::uint32_t cache) {
  const auto found = find_pivot(workbook, pivot);
  return found && found->second->cache_id == cache;
}

// The check of `set_slicers` that names its failure, or none; a cache that passes joins the
// earlier caches' names (ASCII lower case), so that a long list is checked in linear time.
std::optional<std::string> cache_fault(const Workbook& workbook, const SlicerCache& cache,
                                       std::unordered_set<std::string>& earlier) {
  if (!formula::is_valid_name(cache.name)) return "invalid cache name " + cache.name;
  std::string lower = ascii_lower(cache.name);
  if (earlier.contains(lower)) return "duplicate cache " + cache.name;
  if (!slicer_source_exists(workbook, cache.source)) return cache.name + ": the source does not exist";
  // The name is recorded only after every check has passed, so a rejected cache does not block a
  // later one of the same name when prune_slicers goes on past a fault.
  earlier.insert(std::move(lower));
  return std::nullopt;
}

// Covers all sheets at once, because slicer ids and names have to be unique in the whole workbook
// and not just on one sheet.
struct SlicerSeen {
  std::set<std::uint32_t> ids;
  std::unordered_set<std::string> names;  // ASCII lower case
};
// A slicer that fails can still leave its name in seen, since the name is inserted before the
// cache and the size are checked. A caller that carries on after a fault therefore has to pass a
// copy.
std::optional<std::string> slicer_fault(const Slicer& slicer, const std::vector<SlicerCache>& caches,
                                        SlicerSeen& seen) {
  // Id 0 is refused as well and gets the same message as a repeated id.
  if (slicer.id == 0 || seen.ids.contains(slicer.id))
    return "duplicate slicer id " + std::to_string(slicer.id);
  // The insert is both test and record: its second value is false when the name was there already.
  if (blank_text(slicer.name) || !seen.names.insert(ascii_lower(slicer.name)).second)
    return "duplicate slicer name " + slicer.name;
  seen.ids.insert(slicer.id);
  if (!find_cache(caches, slicer.cache)) return slicer.name + ": unknown cache " + slicer.cache;
  if (slicer.columns < 1 || slicer.columns > kMaxSlicerColumns || slicer.row_height < 1)
    return slicer.name + ": invalid columns or height";
  return std::nullopt;
}

// The text of a shared item as a button shows it: a blank is the empty text.
std::string item_name(const CacheField& field, std::uint32_t index) {
  if (index >= field.shared_items.size()) return "";
  const PivotItem& item = field.shared_items[index];
  if (item.kind == PivotItem::Kind::blank) return "";
  return pivot_item_label(item, field.number_format);
}

// Descending order: items with an empty name keep their places at the end, the others reverse.
template <class T, class Name>
void order_descending(std::vector<T>& items, Name name_of) {
  std::vector<T> named, unnamed;
  for (T& item : items)
    (name_of(item).empty() ? unnamed : named).push_back(std::move(item));
  std::ranges::reverse(named);
  items = std::move(named);
  std::ranges::move(unnamed, std::back_inserter(items));
}

// The pivot field's buttons with their item indices, in display order.
std::vector<std::pair<std::uint32_t, SlicerItem>> pivot_source_items(const Workbook& workbook,
                                                                     const SlicerCache& cache,
                                                                     const PivotSlicerSource& src) {
  const PivotCache* pivot_cache = find_pivot_cache(workbook, src.cache);
  if (!pivot_cache || src.field >= pivot_cache->fields.size()) return {};
  // A throwaway pivot with the field on its rows, built only because field_items lists items for a
  // pivot. It is never added to the workbook.
  PivotTable listing = new_pivot_table(0, "", src.cache, 0, 0);
  listing.rows.push_back(AxisField{.field = src.field});
  std::vector<std::pair<std::uint32_t, SlicerItem>> items;
  const CacheField& field = pivot_cache->fields[src.field];
  // The index travels with each button because hidden items are stored by index, while the choice
  // arrives by name and the display order can differ from the index order.
  for (std::uint32_t index : field_items(listing, pivot_cache->fields, src.field))
    items.push_back({index, {item_name(field, index), !cache.hidden.contains(index), true}});
  if (cache.sort == SlicerSort::Descending)
    order_descending(items, [](const auto& item) -> const std::string& { return item.second.name; });
  return items;
}

std::vector<SlicerItem> table_source_items(const Workbook& workbook, const SlicerCache& cache,
                                           const TableSlicerSource& src) {
  const auto at = table_column(workbook, src);
  // A slicer whose table or column has gone shows no buttons; this is not treated as an error.
  if (!at || !at->column) return {};
  // This overload takes a sheet column, so the position in the table's list is added to c0:
  // position 2 in a table starting at column 3 is column 5.
  std::vector<SlicerItem> items = slicer_items(
      workbook, at->sheet, src.table, at->table->c0 + static_cast<std::uint32_t>(*at->column));
  if (cache.sort == SlicerSort::Descending)
    order_descending(items, [](const SlicerItem& item) -> const std::string& { return item.name; });
  return items;
}

std::vector<SlicerItem> cache_items(const Workbook& workbook, const SlicerCache& cache) {
  if (const auto* table = std::get_if<TableSlicerSource>(&cache.source))
    return table_source_items(workbook, cache, *table);
  std::vector<SlicerItem> items;
  for (auto& [index, item] :
       pivot_source_items(workbook, cache, std::get<PivotSlicerSource>(cache.source)))
    items.push_back(std::move(item));
  return items;
}

// The lower-cased selected names when the selection leaves at least one item out.
std::optional<std::set<std::string>> counted_selection(
    const std::vector<SlicerItem>& items, const std::optional<std::vector<std::string>>& selected) {
  if (!selected) return std::nullopt;
  std::set<std::string> lower;
  for (const std::string& name : *selected)
    lower.insert(platform::to_lower(name));
  const bool leaves_out = std::ranges::any_of(
      items, [&](const SlicerItem& item) { return !lower.contains(platform::to_lower(item.name)); });
  if (!leaves_out) return std::nullopt;
  return lower;
}

void join_recalc(RecalcOutcome& into, RecalcOutcome more) {
  add_changed_cells(into, std::move(more));
}

std::expected<SlicerChange, ModelError> select_in_table(
    Workbook& workbook, const TableSlicerSource& src,
    const std::optional<std::set<std::string>>& chosen, const std::vector<SlicerItem>& items) {
  const auto at = table_column(workbook, src);
  if (!at) return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownTable, src.table));
  if (!at->column) return slicer_error("the column is gone");
  // Sheet and column are read out before set_sheet_tables below replaces the tables that at->table
  // points into.
  const SheetId sheet = at->sheet;
  const std::uint32_t col = at->table->c0 + static_cast<std::uint32_t>(*at->column);
  // The choice is stored as a column filter, so a table without an auto filter gets one first. The
  // whole table list is copied and set again, so the change passes through set_sheet_tables.
  if (!at->table->auto_filter) {
    std::vector<Table> tables = workbook.sheet_model(sheet).tables;
    for (Table& table : tables) {
      if (table.id == src.table) table.auto_filter = fit_table_filter(table);
    }
    if (auto set = set_sheet_tables(workbook, sheet, std::move(tables)); !set)
      return std::unexpected(std::move(set.error()));
  }
  std::optional<Filter> filter;
  if (chosen) {
    // Takes the spelling of the items and not that of the caller, and skips chosen names that
    // match no item. If chosen is absent, filter stays empty and the column is set to have none.
    ValuesFilter values;
    for (const SlicerItem& item : items) {
      if (chosen->contains(platform::to_lower(item.name))) values.values.push_back(item.name);
    }
    filter = std::move(values);
  }
  if (auto set = set_table_filter_column(workbook, sheet, src.table, col, std::move(filter)); !set)
    return std::unexpected(std::move(set.error()));
  // Setting the criteria and applying them are separate steps; the outcome of this one is what the
  // caller gets back.
  auto applied = reapply_table_filter(workbook, sheet, src.table);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return SlicerChange{sheet, std::move(*applied)};
}

}  // namespace

// Copies the caches and slicers into the form set_slicers takes, so callers can change the copy
// while the workbook stays as it is.
SlicerState collect_slicers(const Workbook& workbook) {
  return {workbook.slicer_caches,
          collect_slicer_list_in_place(workbook, workbook.sheet_ids_in_order())};
}

// Returns a reference into the sheet model; copy the list before calling set_slicers, which clears
// and refills it.
const std::vector<Slicer>& sheet_slicers(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).slicers;
}

std::optional<std::pair<SheetId, Slicer>> find_slicer_by_id(const Workbook& workbook,
                                                            std::uint32_t id) {
  for (const auto& [sheet, slicer] : all_slicers_iter(workbook)) {
    if (slicer->id == id) return std::pair{sheet, *slicer};
  }
  return std::nullopt;
}

// Replaces all caches and slicers of the workbook at once. Every check runs before the first
// write, so an error leaves the workbook as it was. Slicers are checked against the caches in
// state and not against those still stored, so a new cache and its slicer can arrive together.
std::expected<void, ModelError> set_slicers(Workbook& workbook, SlicerState state) {
  std::unordered_set<std::string> earlier;
  for (const SlicerCache& cache : state.caches) {
    if (auto fault = cache_fault(workbook, cache, earlier)) return slicer_error(*fault);
  }
  SlicerSeen seen;
  for (const SheetSlicers& entry : state.sheets) {
    if (!workbook.is_live(entry.sheet))
      return std::unexpected(ModelError::unknown_sheet(entry.sheet));
    for (const Slicer& slicer : entry.slicers) {
      if (auto fault = slicer_fault(slicer, state.caches, seen)) return slicer_error(*fault);
    }
  }
  workbook.slicer_caches = std::move(state.caches);
  // Sheets missing from state have to lose their slicers too, so all are cleared before the new
  // lists go in. Sheets that have none are not opened for change.
  for (const SheetId sheet : workbook.engine.sheet_order()) {
    if (!workbook.sheet_model(sheet).slicers.empty()) (*workbook.sheet_model_mut(sheet))->slicers.clear();
  }
  // The liveness check above is what allows the result of sheet_model_mut to be dereferenced
  // without a test.
  for (SheetSlicers& entry : state.sheets)
    (*workbook.sheet_model_mut(entry.sheet))->slicers = std::move(entry.slicers);
  return {};
}

// Creates a cache and one slicer showing it, both named after the source column or field. Unless
// set_slicers accepts the whole new state, nothing is stored.
std::expected<std::uint32_t, ModelError> add_slicer(Workbook& workbook, SheetId sheet,
                                                    SlicerSource source, ChartAnchor anchor) {
  if (!slicer_source_exists(workbook, source)) return slicer_error("the source does not exist");
  const std::string base = slicer_source_name(workbook, source);
  SlicerCache cache{unique_slicer_cache_name(workbook, base), base, std::move(source), {},
                    SlicerSort::Ascending};
  Slicer slicer;
  slicer.id = next_slicer_id(workbook);
  slicer.name = unique_slicer_name(workbook, base);
  slicer.cache = cache.name;
  slicer.caption = base;
  slicer.style = std::string(kNewSlicerStyle);
  slicer.anchor = std::move(anchor);
  // Read out now, because the slicer is moved into the state before the id is returned.
  const std::uint32_t id = slicer.id;
  SlicerState state = collect_slicers(workbook);
  state.caches.push_back(std::move(cache));
  // set_slicers assigns a sheet's list as a whole, so the slicer has to join the entry its sheet
  // already has; a second entry for the sheet would replace the first one's slicers.
  const auto entry = std::ranges::find(state.sheets, sheet, &SheetSlicers::sheet);
  if (entry == state.sheets.end()) {
    state.sheets.push_back({sheet, {std::move(slicer)}});
  } else {
    entry->slicers.push_back(std::move(slicer));
  }
  if (auto set = set_slicers(workbook, std::move(state)); !set) return std::unexpected(set.error());
  return id;
}

// Drops what no longer holds after tables, columns or pivots have gone, and returns whether
// anything changed. The order matters: caches first, then the slicers that need them, then the
// caches no slicer shows any more.
std::expected<bool, ModelError> prune_slicers(Workbook& workbook) {
  if (workbook.slicer_caches.empty()) return false;
  const SlicerState current = collect_slicers(workbook);
  SlicerState pruned;
  std::unordered_set<std::string> kept_names;
  // Caches in order, each kept only when its source is still there and `set_slicers` takes it.
  for (SlicerCache cache : current.caches) {
    if (auto* pivot = std::get_if<PivotSlicerSource>(&cache.source)) {
      // Only the lost connections are taken out. A pivot cache left with no connected pivot is
      // still kept here as long as its field exists.
      std::erase_if(pivot->pivots, [&](std::uint32_t id) {
        return !pivot_uses_cache(workbook, id, pivot->cache);
      });
    }
    if (cache_fault(workbook, cache, kept_names)) continue;
    pruned.caches.push_back(std::move(cache));
  }
  SlicerSeen seen;
  std::unordered_set<std::string> shown;  // ASCII lower case
  for (const SheetSlicers& entry : current.sheets) {
    SheetSlicers kept{entry.sheet, {}};
    for (const Slicer& slicer : entry.slicers) {
      // slicer_fault may record the name of a slicer it then rejects, so it works on a copy that
      // replaces seen only on success. Otherwise a dropped slicer could make a later one of the
      // same name look like a duplicate.
      SlicerSeen tried = seen;
      if (slicer_fault(slicer, pruned.caches, tried)) continue;
      seen = std::move(tried);
      shown.insert(ascii_lower(slicer.cache));
      kept.slicers.push_back(slicer);
    }
    if (!kept.slicers.empty()) pruned.sheets.push_back(std::move(kept));
  }
  // Has to follow the slicer pass, since only then is it known which caches still have a slicer.
  std::erase_if(pruned.caches,
                [&](const SlicerCache& cache) { return !shown.contains(ascii_lower(cache.name)); });
  // Without a difference nothing is written, so a workbook in order is left untouched.
  if (pruned == current) return false;
  if (auto set = set_slicers(workbook, std::move(pruned)); !set) return std::unexpected(set.error());
  return true;
}

// For a table both the table and the column id have to be found. For a pivot the field has to be
// in the cache and every connected pivot has to exist, use that cache and not be raw; an empty
// list of pivots passes.
bool slicer_source_exists(const Workbook& workbook, const SlicerSource& source) {
  if (const auto* table = std::get_if<TableSlicerSource>(&source)) {
    const auto at = table_column(workbook, *table);
    return at && at->column;
  }
  const auto& pivot = std::get<PivotSlicerSource>(source);
  const PivotCache* cache = find_pivot_cache(workbook, pivot.cache);
  if (!cache || pivot.field >= cache->fields.size()) return false;
  return std::ranges::all_of(pivot.pivots, [&](std::uint32_t id) {
    const auto found = find_pivot(workbook, id);
    return found && found->second->cache_id == pivot.cache && !found->second->raw;
  });
}

// Returns the empty text when the source cannot be found, so add_slicer tests slicer_source_exists
// first.
std::string slicer_source_name(const Workbook& workbook, const SlicerSource& source) {
  if (const auto* table = std::get_if<TableSlicerSource>(&source)) {
    const auto at = table_column(workbook, *table);
    return at && at->column ? at->table->columns[*at->column].name : std::string();
  }
  const auto& pivot = std::get<PivotSlicerSource>(source);
  const PivotCache* cache = find_pivot_cache(workbook, pivot.cache);
  if (!cache || pivot.field >= cache->fields.size()) return "";
  return cache->fields[pivot.field].name;
}

// Ids are gathered from all sheets, because slicer_fault rejects an id that is used on any other
// sheet.
std::uint32_t next_slicer_id(const Workbook& workbook) {
  std::vector<std::uint32_t> used;
  for (const auto& [sheet, slicer] : all_slicers_iter(workbook))
    used.push_back(slicer->id);
  return next_free_id(std::move(used));
}

// Tries the base itself, then adds a space and a number. If Region and region 1 are taken, the
// result is Region 2. The loop ends because the candidates all differ and the taken names are
// finite.
std::string unique_slicer_name(const Workbook& workbook, std::string_view base) {
  std::unordered_set<std::string> taken;
  for (const auto& [sheet, slicer] : all_slicers_iter(workbook))
    taken.insert(ascii_lower(slicer->name));
  if (!taken.contains(ascii_lower(base))) return std::string(base);
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = std::string(base) + " " + std::to_string(n);
    if (!taken.contains(ascii_lower(candidate))) return candidate;
  }
}

// Letters and digits of any script stay and every other character becomes an underscore, so Unit
// Price gives Slicer_Unit_Price, and Slicer_Unit_Price1 if that is taken.
std::string unique_slicer_cache_name(const Workbook& workbook, std::string_view base) {
  // Room for the prefix and any counter, so that every candidate is a name of at most 255
  // characters and the search ends.
  constexpr std::size_t kBaseChars = kMaxSlicerCacheNameChars - kCachePrefix.size() - kCounterChars;
  std::string text;
  std::size_t chars = 0;
  // The position counts bytes and chars counts characters, so the cut never falls inside a
  // multi-byte character. With a limit of 255, the 7 of the prefix and 10 for the counter leave
  // 238 characters.
  for (std::size_t at = 0; at < base.size() && chars < kBaseChars; ++chars) {
    const platform::Utf8Step step = platform::next_scalar(base, at);
    const bool kept = platform::is_alphabetic(step.scalar) || platform::is_numeric(step.scalar);
    if (kept) {
      text.append(base.substr(at, step.length));
    } else {
      text.push_back('_');
    }
    at += step.length;
  }
  if (text.empty()) text = "Field";
  std::unordered_set<std::string> taken;
  for (const SlicerCache& cache : workbook.slicer_caches)
    taken.insert(ascii_lower(cache.name));
  // Defined names count as taken too, so that a cache never gets a name that already stands for
  // something else in the workbook.
  for (const NameDef& name : workbook.defined_names())
    taken.insert(ascii_lower(name.name));
  const std::string first = std::string(kCachePrefix) + text;
  const auto free = [&](const std::string& candidate) {
    return formula::is_valid_name(candidate) && !taken.contains(ascii_lower(candidate));
  };
  if (free(first)) return first;
  // The candidates differ from one another, and at most `taken.size()` of them are taken.
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = first + std::to_string(n);
    if (free(candidate)) return candidate;
  }
}

std::vector<SlicerItem> slicer_items(const Workbook& workbook, std::string_view cache_name) {
  const SlicerCache* cache = find_cache(workbook.slicer_caches, cache_name);
  if (!cache) return {};
  return cache_items(workbook, *cache);
}

// No selection means all items are shown. Names are compared without regard to case, and those
// matching no item have no effect.
std::expected<SlicerChange, ModelError> set_slicer_selection(
    Workbook& workbook, std::string_view cache_name,
    const std::optional<std::vector<std::string>>& selected) {
  SlicerCache* cache = find_cache_mut(workbook, cache_name);
  if (!cache) return slicer_error("unknown slicer cache " + std::string(cache_name));
  if (const auto* table = std::get_if<TableSlicerSource>(&cache->source)) {
    const std::vector<SlicerItem> items = table_source_items(workbook, *cache, *table);
    // Copied because select_in_table changes the workbook while it still needs the source, and the
    // pointer leads into the workbook's own cache list.
    const TableSlicerSource src = *table;
    return select_in_table(workbook, src, counted_selection(items, selected), items);
  }
  const PivotSlicerSource src = std::get<PivotSlicerSource>(cache->source);
  const auto indexed = pivot_source_items(workbook, *cache, src);
  std::vector<SlicerItem> items;
  for (const auto& [index, item] : indexed)
    items.push_back(item);
  const auto chosen = counted_selection(items, selected);
  // Stays empty when nothing is left out, which clears the filter on each connected pivot. With
  // items North at index 0 and South at index 1, choosing north hides index 1.
  std::set<std::uint32_t> hidden;
  if (chosen) {
    for (const auto& [index, item] : indexed) {
      if (!chosen->contains(platform::to_lower(item.name))) hidden.insert(index);
    }
  }
  // The cache keeps the hidden items itself, so that the buttons can show the selection and a
  // pivot connected later can take it over.
  cache->hidden = hidden;
  SlicerChange change;
  for (std::uint32_t pivot : src.pivots) {
    auto applied = apply_slicer_filter_to_pivot(workbook, pivot, src.field, hidden);
    if (!applied) return std::unexpected(std::move(applied.error()));
    join_recalc(change.filter.recalc, std::move(*applied));
  }
  return change;
}

// Replaces the list of connected pivots and brings their filters in line. Going from 1 and 2 to 2
// and 3 clears the filter on 1, applies the current one to 3 and leaves 2 alone.
std::expected<RecalcOutcome, ModelError> set_slicer_connections(
    Workbook& workbook, std::string_view cache_name, std::vector<std::uint32_t> pivots) {
  SlicerCache* cache = find_cache_mut(workbook, cache_name);
  if (!cache) return slicer_error("unknown slicer cache " + std::string(cache_name));
  const auto* old = std::get_if<PivotSlicerSource>(&cache->source);
  if (!old) return slicer_error("a table slicer has no report connections");
  // The binary search further down needs the list sorted, and without the unique step a repeated
  // id would be filtered twice.
  std::ranges::sort(pivots);
  pivots.erase(std::unique(pivots.begin(), pivots.end()), pivots.end());
  PivotSlicerSource next = *old;
  next.pivots = pivots;
  if (!slicer_source_exists(workbook, next))
    return slicer_error("connect pivot tables of the same cache only");
  // From here on the loops use copies of the list, the hidden items and the name, because updating
  // a pivot changes the workbook that old and cache point into.
  const std::vector<std::uint32_t> before = old->pivots;
  const std::set<std::uint32_t> hidden = cache->hidden;
  const std::string name = cache->name;
  RecalcOutcome joined;
  for (std::uint32_t id : before) {
    if (std::ranges::binary_search(pivots, id)) continue;
    // An empty hidden set takes the slicer's filter off a pivot that is no longer connected.
    auto cleared = apply_slicer_filter_to_pivot(workbook, id, next.field, {});
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    join_recalc(joined, std::move(*cleared));
  }
  for (std::uint32_t id : pivots) {
    if (std::ranges::find(before, id) != before.end()) continue;
    auto filtered = apply_slicer_filter_to_pivot(workbook, id, next.field, hidden);
    if (!filtered) return std::unexpected(std::move(filtered.error()));
    join_recalc(joined, std::move(*filtered));
  }
  // The pivot updates leave the cache list alone, but look the cache up again all the same.
  if (SlicerCache* stored = find_cache_mut(workbook, name)) stored->source = std::move(next);
  return joined;
}

// Edits a copy of the pivot and passes it to update_pivot, so a failure before that call changes
// nothing. The filter goes to the place where the field already is: rows, then columns, then page
// filters, and field_filters if it is in none of them.
std::expected<RecalcOutcome, ModelError> apply_slicer_filter_to_pivot(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field,
    const std::set<std::uint32_t>& hidden) {
  const auto found = find_pivot(workbook, pivot);
  if (!found) return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownPivot, pivot));
  PivotTable copy = *found->second;
  const PivotCache* cache = find_pivot_cache(workbook, copy.cache_id);
  const auto count = cache && field < cache->fields.size()
                         ? static_cast<std::uint32_t>(cache->fields[field].shared_items.size())
                         : 0u;
  const std::vector<std::uint32_t> shown = numbers_not_in_set(0, count, hidden);
  // Axis fields store the hidden items, while page and field filters store the shown ones. Of 4
  // items with 1 hidden, an axis gets 1 and a page filter gets 0, 2 and 3.
  const std::set<std::uint32_t> complement(shown.begin(), shown.end());
  const auto on_axis = [&](std::vector<AxisField>& axis) {
    const auto at = std::ranges::find(axis, field, &AxisField::field);
    if (at == axis.end()) return false;
    at->hidden_items = hidden;
    return true;
  };
  if (!on_axis(copy.rows) && !on_axis(copy.cols)) {
    const auto page = std::ranges::find(copy.filters, field, &PageField::field);
    if (page != copy.filters.end()) {
      // With nothing hidden the selection is removed instead of listing every item.
      page->selected = hidden.empty() ? std::nullopt : std::optional(complement);
    } else {
      // The old entry goes first, so the field has at most one, and with nothing hidden it has
      // none.
      std::erase_if(copy.field_filters, [&](const PageField& f) { return f.field == field; });
      if (!hidden.empty()) copy.field_filters.push_back({field, complement});
    }
  }
  return update_pivot(workbook, pivot, std::move(copy));
}

}  // namespace norva::model
