// Edits of a cache's fields made through one of its tables: grouping by numbers, dates and
// selected items, ungrouping, calculated fields and items; each edits a copy of the cache and
// hands it to `apply_edited_cache`, which puts everything back when a table no longer renders.
#include <algorithm>
#include <cmath>
#include <set>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/calc.hpp"
#include "norva/model_sheet/pivot/group.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

std::unexpected<ModelError> fail(ModelError error) {
  return std::unexpected(std::move(error));
}

ModelError invalid_pivot(std::string detail) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot, std::move(detail));
}

// Narrows a container position to the 32-bit index type used for fields and items, so counts are
// assumed to fit in 32 bits.
std::uint32_t index_of(std::size_t index) {
  return static_cast<std::uint32_t>(index);
}

// A copy of the table's cache to edit, refused for tables and caches kept unread from a file.
struct CacheEdit {
  SheetId sheet = 0;
  PivotTable table;
  PivotCache cache;
};

// The table and cache are returned by value, so callers can check and change them freely; the
// workbook stays as it was until `apply_edited_cache` is reached.
std::expected<CacheEdit, ModelError> begin_cache_edit(const Workbook& workbook,
                                                      std::uint32_t pivot) {
  auto found = find_pivot(workbook, pivot);
  if (!found) return fail(ModelError::with_id(ModelErrorKind::UnknownPivot, pivot));
  const PivotCache* cache = find_pivot_cache(workbook, found->second->cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  if (cache->raw || found->second->raw) return fail(invalid_pivot("this pivot table is read-only"));
  return CacheEdit{found->first, *found->second, *cache};
}

// `second` applied after `first`.
FieldMap compose(const FieldMap& first, const FieldMap& second) {
  // A field dropped by `first` stays empty, and so does one that `second` drops or doesn't cover.
  // For example, {0, none, 1} followed by {0, none} gives {0, none, none}.
  FieldMap out(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] && *first[i] < second.size()) out[i] = second[*first[i]];
  }
  return out;
}

// New axis fields for the listed cache fields, just before the anchor field's axis field.
void insert_level_fields(PivotTable& table, std::uint32_t anchor,
                         const std::vector<std::uint32_t>& fields) {
  // Rows are searched before columns and the first match ends the search. A table with the anchor
  // on neither axis is left alone.
  for (auto* list : {&table.rows, &table.cols}) {
    auto at = std::ranges::find(*list, anchor, &AxisField::field);
    if (at == list->end()) continue;
    // The new axis fields share the anchor's layout; their other settings keep the defaults of
    // `AxisField`.
    const PivotLayout layout = at->layout;
    std::vector<AxisField> inserted;
    for (std::uint32_t field : fields) {
      AxisField axis;
      axis.field = field;
      axis.layout = layout;
      inserted.push_back(std::move(axis));
    }
    // Inserting before the anchor keeps it innermost and keeps the order given: rows {2, 1} with
    // anchor 1 and fields {5, 6} become {2, 5, 6, 1}.
    list->insert(at, inserted.begin(), inserted.end());
    return;
  }
}

// `changed`, `anchor` and `placed` are indexes in the edited cache, while `old` is the cache
// before the edit and `map` leads from its fields to the new ones. The new axis fields go only
// into the table named by `pivot`.
std::expected<RecalcOutcome, ModelError> apply_with_new_fields(
    Workbook& workbook, std::uint32_t pivot, PivotCache edited, const PivotCache& old,
    const FieldMap& map, std::uint32_t changed, std::uint32_t anchor,
    std::vector<std::uint32_t> placed) {
  std::vector<ItemMap> items = item_maps_for_fields(old, map, {changed});
  return apply_edited_cache(workbook, std::move(edited), map, std::move(items), pivot,
                            [&](PivotTable& table) { insert_level_fields(table, anchor, placed); });
}

// The variant for edits that add no axis field: no table is singled out, so the cache's tables are
// just remapped and rebuilt.
std::expected<RecalcOutcome, ModelError> apply_after_group(Workbook& workbook, PivotCache edited,
                                                           const PivotCache& old,
                                                           const FieldMap& map,
                                                           std::uint32_t changed) {
  std::vector<ItemMap> items = item_maps_for_fields(old, map, {changed});
  return apply_edited_cache(workbook, std::move(edited), map, std::move(items));
}

// Indexed by the numeric value of `DateGroupBy`, so the order here must follow the enum.
constexpr std::string_view level_names[] = {"Seconds", "Minutes", "Hours", "Days",
                                            "Months",  "Quarters", "Years"};

// Removes an earlier group of the field; answers the map and the field to group.
std::expected<std::pair<FieldMap, std::uint32_t>, ModelError> drop_group(
    PivotCache& cache, std::uint32_t field) {
  // An ungrouped field needs no renumbering. Otherwise the answered index can differ from `field`:
  // for an extra date level it is the base field, in the numbering left after the levels are
  // removed. `field` must be in range, as `group_pivot_field` checks.
  if (!cache.fields[field].group) return std::pair{identity_field_map(0, index_of(cache.fields.size())), field};
  return ungroup_field(cache, field);
}

// Replaces any group on the field with one number group held by the base field itself, so no cache
// field is added. Bounds the caller leaves out are taken from the field's own numbers.
std::expected<RecalcOutcome, ModelError> group_by_numbers(Workbook& workbook, PivotCache copy, std::uint32_t field,
                                                          const NumberGroupSpec& wanted) {
  if (!std::isfinite(wanted.interval) || !(wanted.interval > 0))
    return fail(invalid_pivot("the interval must be positive"));
  // Copied before the old group is dropped, because the item maps are built from the cache as the
  // tables still know it.
  const PivotCache old = copy;
  auto dropped = drop_group(copy, field);
  if (!dropped) return fail(dropped.error());
  auto [map, base] = std::move(*dropped);
  // Read after the drop, from the base field and not from the grouped field or level that was
  // named.
  auto range = field_number_range(copy, base);
  if (!range) return fail(range.error());
  const double start = wanted.start.value_or(range->first);
  const double end = wanted.end.value_or(range->second);
  // Equal bounds are accepted; only an end below the start is refused.
  if (end < start) return fail(invalid_pivot("the end must not be before the start"));
  CacheField& grouped = copy.fields[base];
  // The last two flags record which bounds were derived from the data and not given by the caller.
  // The group has to be in place before the next statement, which builds the item list from it.
  grouped.group = FieldGroup{
      base, NumberGroup{start, end, wanted.interval, !wanted.start.has_value(), !wanted.end.has_value()}};
  grouped.shared_items = date_group_items(*grouped.group, copy, base);
  return apply_after_group(workbook, std::move(copy), old, map, base);
}

// The finest unit is put on the base field, and each coarser unit becomes a new cache field
// grouped on that same base. For days, months and years, the base holds the days, and the fields
// Years and Months are placed before it on its axis, in that order.
std::expected<RecalcOutcome, ModelError> group_by_dates(Workbook& workbook, std::uint32_t pivot,
                                                        PivotCache copy, std::uint32_t field,
                                                        const DateGroupSpec& wanted) {
  std::vector<DateGroupBy> units = wanted.by;
  // Sorting does two jobs: `unique` drops only neighbouring duplicates, and the code below relies
  // on the finest unit being first.
  std::ranges::sort(units);
  units.erase(std::unique(units.begin(), units.end()), units.end());
  if (units.empty()) return fail(invalid_pivot("no grouping level"));
  // Dropping a group of selected items deletes its field, so the date group would land on a
  // different field than the one named; the user has to ungroup it first.
  if (copy.fields[field].group &&
      std::holds_alternative<ItemsGroup>(copy.fields[field].group->kind)) {
    return fail(invalid_pivot("ungroup the field before grouping it by dates"));
  }
  const PivotCache old = copy;
  auto dropped = drop_group(copy, field);
  if (!dropped) return fail(dropped.error());
  auto [map, base] = std::move(*dropped);
  // This reference is used only up to the check below. The later `push_back` calls may move the
  // fields, which is why they are indexed afresh from there on.
  const CacheField& target = copy.fields[base];
  // Even after the drop the base may carry a group built on another field, since `ungroup_field`
  // clears only a group whose base is the field itself.
  if (target.formula || (target.group && target.group->base != base))
    return fail(invalid_pivot("cannot group that selection"));
  auto range = field_number_range(copy, base);
  if (!range) return fail(range.error());
  // A derived start is rounded down to a whole number, so 45292.75 becomes 45292; a derived end
  // and bounds given by the caller are kept as they are.
  const double start = wanted.start.value_or(std::floor(range->first));
  const double end = wanted.end.value_or(range->second);
  const bool auto_start = !wanted.start.has_value();
  const bool auto_end = !wanted.end.has_value();
  // A day count applies only when days are the finest unit, and 0 is raised to 1. With hours and
  // days chosen, the hours come first and the count is ignored.
  const std::uint32_t days =
      units.front() == DateGroupBy::days && wanted.days ? std::max(*wanted.days, 1u) : 1u;
  copy.fields[base].group =
      FieldGroup{base, DateRangeGroup{units.front(), start, end, days, auto_start, auto_end}};
  copy.fields[base].shared_items = date_group_items(*copy.fields[base].group, copy, base);
  copy.fields[base].kind = CacheFieldKind::date;
  std::vector<std::uint32_t> levels;
  // Walks from the coarsest unit down and stops before the finest, which the base already holds.
  // With a single unit the body never runs.
  for (auto unit = units.rbegin(); unit + 1 != units.rend(); ++unit) {
    // Each level is appended before the next is named, so the check also covers levels just added.
    // If Months is taken, the field becomes Months2.
    CacheField level = new_cache_field(
        unique_field_name(copy, level_names[static_cast<std::size_t>(*unit)]));
    level.group = FieldGroup{base, DateRangeGroup{*unit, start, end, 1, auto_start, auto_end}};
    level.shared_items = date_group_items(*level.group, copy, base);
    // The index is taken before the append, when the size equals the position the level will get.
    levels.push_back(index_of(copy.fields.size()));
    copy.fields.push_back(std::move(level));
  }
  // The records must be as wide as the field list, so they are widened once after all levels are
  // in.
  copy.records.set_width(copy.fields.size());
  return apply_with_new_fields(workbook, pivot, std::move(copy), old, map, base, base,
                               std::move(levels));
}

// Puts the selected base items into one new group item. The groups live in a separate field whose
// `map` gives, for each base item, the position of its group item; that field is created on the
// first grouping and reused afterwards.
std::expected<RecalcOutcome, ModelError> group_items(Workbook& workbook, const CacheEdit& edit,
                                                     std::uint32_t pivot, PivotCache copy,
                                                     std::uint32_t base,
                                                     const std::vector<std::uint32_t>& selected) {
  if (!find_axis_field(edit.table, base))
    return fail(invalid_pivot("only items of a row or column field can be grouped"));
  // Selections are positions in the base field's shared items, so anything at or past this count
  // is refused along with an empty selection.
  const std::size_t base_items = copy.fields[base].shared_items.size();
  if (selected.empty() || std::ranges::any_of(selected, [&](std::uint32_t item) {
        return item >= base_items;
      })) {
    return fail(invalid_pivot("cannot group that selection"));
  }
  const PivotCache old = copy;
  // No field is removed, so old indexes stand; a new group field is appended past the end of this
  // map.
  const FieldMap map = identity_field_map(0, index_of(copy.fields.size()));
  std::optional<std::uint32_t> group_field;
  for (std::uint32_t i = 0; i < copy.fields.size(); ++i) {
    const auto& group = copy.fields[i].group;
    // Number and date groups on the same base don't count; only a field of selected-item groups
    // can take another group.
    if (group && group->base == base && std::holds_alternative<ItemsGroup>(group->kind)) {
      group_field = i;
      break;
    }
  }
  std::vector<std::uint32_t> placed;
  if (!group_field) {
    // Valid only until the `push_back` below, which may move the fields.
    const CacheField& of = copy.fields[base];
    CacheField made = new_cache_field(unique_field_name(copy, of.name + "2"));
    made.number_format = of.number_format;
    made.kind = of.kind;
    ItemsGroup group;
    group.map.assign(base_items, 0);
    // At first every listed item is a group of its own, in the order the table gives. With order
    // {2, 0, 1} the new field lists items 2, 0, 1 and `map` becomes {1, 2, 0}.
    const std::vector<std::uint32_t> order = field_items(edit.table, copy.fields, base);
    for (std::uint32_t position = 0; position < order.size(); ++position) {
      made.shared_items.push_back(of.shared_items[order[position]]);
      group.map[order[position]] = position;
    }
    made.group = FieldGroup{base, std::move(group)};
    group_field = index_of(copy.fields.size());
    copy.fields.push_back(std::move(made));
    copy.records.set_width(copy.fields.size());
    // Filled only for a new field. When the group field already exists the list stays empty and no
    // axis field is inserted.
    placed.push_back(*group_field);
  }
  // Taken after the possible append, which would have left an earlier reference dangling.
  CacheField& g = copy.fields[*group_field];
  ItemsGroup& groups = std::get<ItemsGroup>(g.group->kind);
  const std::unordered_set<std::string> labels = item_label_set(g.shared_items, g.number_format);
  std::string name;
  // Finds the lowest free number, compared in lower case: with a label "group1" present the new
  // item is named Group2.
  for (std::uint64_t n = 1;; ++n) {
    name = "Group" + std::to_string(n);
    if (!labels.contains(platform::to_lower(name))) break;
  }
  // The set removes repeated selections and makes the membership tests below cheap.
  const std::set<std::uint32_t> chosen(selected.begin(), selected.end());
  // Positions of the group items that lose at least one member to the new group.
  std::set<std::uint32_t> affected;
  for (std::uint32_t item : chosen) {
    if (item < groups.map.size()) affected.insert(groups.map[item]);
  }
  // Members of each group item, to tell whether all of them are selected.
  std::vector<bool> whole(g.shared_items.size(), true);
  // One unselected member is enough to keep a group item alive.
  for (std::uint32_t item = 0; item < groups.map.size(); ++item) {
    const std::uint32_t to = groups.map[item];
    if (to < whole.size() && !chosen.contains(item)) whole[to] = false;
  }
  std::vector<PivotItem> items;
  // Old group position to new one; `kNoItem` marks a group item that is swallowed whole.
  std::vector<std::uint32_t> moved(g.shared_items.size(), kNoItem);
  std::optional<std::uint32_t> group_item;
  // The new group takes the place of the first affected item. With items a, b, c, d each on their
  // own and b and d selected, the list becomes a, Group1, c and the base map {0, 1, 2, 1}.
  for (std::uint32_t i = 0; i < g.shared_items.size(); ++i) {
    const bool hit = affected.contains(i);
    if (hit && !group_item) {
      group_item = index_of(items.size());
      items.push_back(PivotItem::of_text(name));
    }
    // A partly selected group stays, right after the new one. Selecting only d from the result
    // above gives a, Group2, Group1, c and the map {0, 2, 3, 1}.
    if (hit && whole[i]) continue;
    moved[i] = index_of(items.size());
    items.push_back(g.shared_items[i]);
  }
  // Reached when no affected position exists in the group field's list; the new group then goes
  // last.
  if (!group_item) {
    group_item = index_of(items.size());
    items.push_back(PivotItem::of_text(name));
  }
  for (std::uint32_t item = 0; item < groups.map.size(); ++item) {
    const std::uint32_t to = groups.map[item];
    // Selected items go to the new group and the rest follow their old group item to its new
    // position. Entries that point past the list also fall to the new group.
    groups.map[item] = chosen.contains(item) || to >= moved.size() || moved[to] == kNoItem
                           ? *group_item
                           : moved[to];
  }
  g.shared_items = std::move(items);
  return apply_with_new_fields(workbook, pivot, std::move(copy), old, map, *group_field, base,
                               std::move(placed));
}

// Replaces each named group item, at its place, with one item per member, and keeps the group
// field even when no group is left. The field must hold an `ItemsGroup`, as `ungroup_pivot_field`
// checks. Dissolving position 1 of a, Group1, c with map {0, 1, 2, 1} gives a, b, d, c and {0, 1,
// 3, 2}.
std::expected<RecalcOutcome, ModelError> dissolve_groups(Workbook& workbook, PivotCache copy,
                                                         std::uint32_t field,
                                                         const std::vector<std::uint32_t>& named) {
  const PivotCache old = copy;
  CacheField& g = copy.fields[field];
  ItemsGroup& groups = std::get<ItemsGroup>(g.group->kind);
  const CacheField& base = copy.fields[g.group->base];
  // Repeated positions collapse here, and positions past the list match nothing and have no
  // effect.
  const std::set<std::uint32_t> dissolved(named.begin(), named.end());
  std::vector<PivotItem> items;
  // A separate map is needed because the loops compare against old positions; writing into
  // `groups.map` would mix old and new numbers.
  std::vector<std::uint32_t> map(groups.map.size(), 0);
  for (std::uint32_t i = 0; i < g.shared_items.size(); ++i) {
    if (!dissolved.contains(i)) {
      const std::uint32_t position = index_of(items.size());
      items.push_back(g.shared_items[i]);
      for (std::uint32_t b = 0; b < groups.map.size(); ++b) {
        if (groups.map[b] == i) map[b] = position;
      }
      continue;
    }
    for (std::uint32_t b = 0; b < groups.map.size(); ++b) {
      if (groups.map[b] != i) continue;
      map[b] = index_of(items.size());
      // A member without a matching base item still gets a position of its own, filled with a
      // blank.
      items.push_back(b < base.shared_items.size() ? base.shared_items[b] : PivotItem::blank());
    }
  }
  g.shared_items = std::move(items);
  groups.map = std::move(map);
  return apply_after_group(workbook, std::move(copy), old,
                           identity_field_map(0, index_of(old.fields.size())), field);
}

// Trimmed of white space, then of every leading "=".
std::string stored_formula(std::string_view text) {
  // White space is trimmed once, before the signs go: " ==A+B " becomes "A+B", while "= A" keeps
  // its inner space. Text made up only of signs ends up empty.
  std::string_view trimmed = platform::trim_white_space(text);
  while (!trimmed.empty() && trimmed.front() == '=')
    trimmed.remove_prefix(1);
  return std::string(trimmed);
}

}  // namespace

std::vector<ItemMap> item_maps_for_fields(const PivotCache& old, const FieldMap& field_map,
                                          const std::vector<std::uint32_t>& changed) {
  return identity_item_maps(field_map, changed, old, 0, old.fields.size());
}

std::expected<RecalcOutcome, ModelError> apply_edited_cache(
    Workbook& workbook, PivotCache edited, const FieldMap& field_map,
    std::vector<ItemMap> item_maps, std::optional<std::uint32_t> commanded,
    const std::function<void(PivotTable&)>& extra) {
  // Read first, since `edited` is moved into the workbook below.
  const std::uint32_t id = edited.id;
  PivotCache* slot = find_pivot_cache_mut(workbook, id);
  if (!slot) return fail(invalid_pivot("no cache"));
  // The edited cache goes live before the tables are touched, and the previous one is kept for
  // `put_back`.
  PivotCache old = std::exchange(*slot, std::move(edited));
  const auto tables = tables_of_cache(workbook, id);
  // One snapshot per sheet, taken before any table changes. It holds the sheet's whole pivot list,
  // so a sheet with several tables of this cache is saved just once.
  std::vector<std::pair<SheetId, std::vector<PivotTable>>> saved;
  for (const auto& [sheet, pivot] : tables) {
    if (std::ranges::find(saved, sheet, &std::pair<SheetId, std::vector<PivotTable>>::first) ==
        saved.end())
      saved.emplace_back(sheet, workbook.sheet_model(sheet).pivots);
  }
  // Moves the saved state back into the workbook, so it can run only once; each caller returns its
  // result straight away.
  auto put_back = [&](ModelError error) -> std::expected<RecalcOutcome, ModelError> {
    if (PivotCache* now = find_pivot_cache_mut(workbook, id)) *now = std::move(old);
    for (auto& [sheet, pivots] : saved) {
      if (auto model = workbook.sheet_model_mut(sheet); model && workbook.is_live(sheet))
        (*model)->pivots = std::move(pivots);
    }
    return fail(std::move(error));
  };
  bool extra_done = false;
  for (const auto& [sheet, pivot] : tables) {
    auto model = workbook.sheet_model_mut(sheet);
    if (!model) continue;
    for (PivotTable& table : (*model)->pivots) {
      if (table.id != pivot) continue;
      // Remapping comes before `extra`, whose field indexes are in the numbering of the edited
      // cache.
      remap_pivot_table(table, field_map, item_maps);
      // An empty `commanded` equals no table id, so `extra` is then never called.
      if (extra && !extra_done && commanded == pivot) {
        extra(table);
        extra_done = true;
      }
      break;
    }
  }
  // Looked up again as the cache now in the workbook. All tables are remapped before any is
  // checked, and one failing table undoes the edit for all of them.
  const PivotCache& cache = *find_pivot_cache(workbook, id);
  for (const auto& [sheet, pivot] : tables) {
    for (const PivotTable& table : workbook.sheet_model(sheet).pivots) {
      if (table.id != pivot) continue;
      if (auto checked = check_pivot_fields(table, cache); !checked) return put_back(checked.error());
      break;
    }
  }
  // Every table that shares the cache is rebuilt, not just the one the edit came from.
  auto built = rebuild_pivot_cache(workbook, tables);
  if (!built) return put_back(std::move(built.error()));
  return built;
}

// The map has `to` entries, and those below `from` stay empty: 2 and 4 give {none, none, 2, 3}.
FieldMap identity_field_map(std::uint32_t from, std::uint32_t to) {
  FieldMap map(to);
  for (std::uint32_t i = from; i < to; ++i)
    map[i] = i;
  return map;
}

// Removes the field from the list and the records, and renumbers what refers to later fields. The
// answered map leads from old to new indexes: removing field 1 of 4 gives {0, none, 1, 2}.
FieldMap remove_cache_field(PivotCache& cache, std::uint32_t field) {
  FieldMap map(cache.fields.size());
  for (std::uint32_t i = 0; i < map.size(); ++i) {
    if (i != field) map[i] = i < field ? i : i - 1;
  }
  // An index past the end removes nothing and answers the identity map.
  if (field >= cache.fields.size()) return identity_field_map(0, index_of(cache.fields.size()));
  cache.fields.erase(cache.fields.begin() + field);
  cache.records.erase_field(field);
  // Groups refer to their base by index, so a base behind the removed field moves down by one.
  for (CacheField& other : cache.fields) {
    if (other.group && other.group->base < map.size() && map[other.group->base])
      other.group->base = *map[other.group->base];
  }
  cache.calculated_items = remap_calculated_items(std::move(cache.calculated_items), map);
  return map;
}

// A group of selected items is a field of its own and is removed whole. A number or date group
// sits on the base field, so its extra levels are removed and the base is kept, turned back into a
// plain field.
std::expected<std::pair<FieldMap, std::uint32_t>, ModelError> ungroup_field(PivotCache& cache,
                                                                            std::uint32_t field) {
  if (field >= cache.fields.size() || !cache.fields[field].group)
    return fail(invalid_pivot("the field is not grouped"));
  std::uint32_t base = cache.fields[field].group->base;
  FieldMap map = identity_field_map(0, index_of(cache.fields.size()));
  if (std::holds_alternative<ItemsGroup>(cache.fields[field].group->kind)) {
    map = compose(map, remove_cache_field(cache, field));
    return std::pair{std::move(map), base};
  }
  // Each removal shifts the later fields and ends the iterators, so the search starts over until
  // no level is left. With base 3 and levels 1 and 5 among six fields, the base becomes 2 and the
  // map {0, none, 1, 2, 3, none}.
  for (;;) {
    auto level = std::ranges::find_if(cache.fields, [&](const CacheField& other) {
      // Fields with groups of selected items on the same base are not levels and stay.
      return &other != &cache.fields[base] && other.group && other.group->base == base &&
             !std::holds_alternative<ItemsGroup>(other.group->kind);
    });
    if (level == cache.fields.end()) break;
    const FieldMap removed = remove_cache_field(cache, index_of(level - cache.fields.begin()));
    map = compose(map, removed);
    // Always has a value, as the search never picks the base itself.
    base = *removed[base];
  }
  CacheField& plain = cache.fields[base];
  // The shared items were the labels of the group, so they go with it.
  if (plain.group && plain.group->base == base) {
    plain.group.reset();
    plain.shared_items.clear();
  }
  infer_field_kinds(cache);
  return std::pair{std::move(map), base};
}

// The comparison ignores ASCII case and numbering starts at 2. The number is added to the full
// name, so a taken "Region2" becomes "Region22".
std::string unique_field_name(const PivotCache& cache, std::string_view name) {
  auto taken = [&](std::string_view candidate) {
    return std::ranges::any_of(cache.fields, [&](const CacheField& field) {
      return ascii_case_equal(field.name, candidate);
    });
  };
  if (!taken(name)) return std::string(name);
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = std::string(name) + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

// Checks the table and field once, then hands the copied cache to the function for the wanted kind
// of group; those functions index the field without checking it again.
std::expected<RecalcOutcome, ModelError> group_pivot_field(Workbook& workbook, std::uint32_t pivot,
                                                           std::uint32_t field,
                                                           const GroupSpec& wanted) {
  auto edit = begin_cache_edit(workbook, pivot);
  if (!edit) return fail(edit.error());
  if (field >= edit->cache.fields.size())
    return fail(invalid_pivot("no field " + std::to_string(field)));
  if (edit->cache.fields[field].formula)
    return fail(invalid_pivot("a calculated field cannot be grouped"));
  if (const auto* numbers = std::get_if<NumberGroupSpec>(&wanted))
    return group_by_numbers(workbook, std::move(edit->cache), field, *numbers);
  if (const auto* dates = std::get_if<DateGroupSpec>(&wanted))
    return group_by_dates(workbook, pivot, std::move(edit->cache), field, *dates);
  // Only the cache is moved out of `edit`; `group_items` still reads the table from it.
  PivotCache copy = std::move(edit->cache);
  return group_items(workbook, *edit, pivot, std::move(copy), field,
                     std::get<ItemsGroupSpec>(wanted).items);
}

// With `items`, a field of selected-item groups loses just those groups. Without them, or for
// number and date groups, where `items` is ignored, the whole group goes.
std::expected<RecalcOutcome, ModelError> ungroup_pivot_field(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field,
    const std::optional<std::vector<std::uint32_t>>& items) {
  auto edit = begin_cache_edit(workbook, pivot);
  if (!edit) return fail(edit.error());
  PivotCache& copy = edit->cache;
  if (field >= copy.fields.size() || !copy.fields[field].group)
    return fail(invalid_pivot("the field is not grouped"));
  if (items && std::holds_alternative<ItemsGroup>(copy.fields[field].group->kind))
    return dissolve_groups(workbook, std::move(copy), field, *items);
  // Must be copied before `ungroup_field` changes the cache in place.
  const PivotCache old = copy;
  auto removed = ungroup_field(copy, field);
  if (!removed) return fail(removed.error());
  return apply_after_group(workbook, std::move(copy), old, removed->first, removed->second);
}

// `field` and `formula` choose the action: a formula alone adds a field, both together change one,
// and a field alone removes it.
std::expected<RecalcOutcome, ModelError> set_calculated_field(
    Workbook& workbook, std::uint32_t pivot, std::optional<std::uint32_t> field,
    std::string_view given_name, const std::optional<std::string>& formula) {
  auto edit = begin_cache_edit(workbook, pivot);
  if (!edit) return fail(edit.error());
  PivotCache& copy = edit->cache;
  const std::string name(platform::trim_white_space(given_name));
  const PivotCache old = copy;
  const auto keep_all = identity_field_map(0, index_of(copy.fields.size()));
  // Reads `*field`, so it may be called only once `field` is known to be set.
  auto not_calculated = [&] {
    return fail(invalid_pivot("field " + std::to_string(*field) + " is not a calculated field"));
  };
  const bool is_calculated = field && *field < copy.fields.size() && copy.fields[*field].formula;
  if (!formula) {
    if (!field) return fail(invalid_pivot("nothing to do"));
    if (!is_calculated) return not_calculated();
    const FieldMap map = remove_cache_field(copy, *field);
    return apply_edited_cache(workbook, std::move(copy), map, item_maps_for_fields(old, map, {}));
  }
  if (name.empty()) return fail(invalid_pivot("the calculated field needs a name"));
  for (std::uint32_t i = 0; i < copy.fields.size(); ++i) {
    // An empty `field` differs from every index, so a new field is checked against all names,
    // while a changed one may keep its own.
    if (i != field && ascii_case_equal(copy.fields[i].name, name))
      return fail(invalid_pivot("the field name " + name + " is taken"));
  }
  const std::string text = stored_formula(*formula);
  const std::vector<std::string> names = cache_field_names(copy.fields);
  if (auto checked = calculated_field_formula_text(text, names); !checked)
    return fail(invalid_pivot("formula: " + checked.error()));
  if (!field) {
    CacheField added = new_cache_field(name);
    added.formula = text;
    const std::uint32_t index = index_of(copy.fields.size());
    copy.fields.push_back(std::move(added));
    copy.records.set_width(copy.fields.size());
    // The new field lies past the end of `keep_all`. Only the commanded table shows it as a value;
    // other tables of the cache keep their values as they were.
    return apply_edited_cache(workbook, std::move(copy), keep_all,
                              item_maps_for_fields(old, keep_all, {}), pivot,
                              [index](PivotTable& table) {
                                DataField data;
                                data.field = index;
                                table.values.push_back(std::move(data));
                              });
  }
  if (!is_calculated) return not_calculated();
  // The field keeps its index, so the identity map still fits every table.
  copy.fields[*field].name = name;
  copy.fields[*field].formula = text;
  return apply_edited_cache(workbook, std::move(copy), keep_all,
                            item_maps_for_fields(old, keep_all, {}));
}

// Works like `set_calculated_field`, one level down: the calculated item is stored as a shared
// item of the field plus an entry in `calculated_items` that holds its formula and position. Both
// must change together.
std::expected<RecalcOutcome, ModelError> set_calculated_item(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field, std::optional<std::uint32_t> item,
    std::string_view given_name, const std::optional<std::string>& formula) {
  auto edit = begin_cache_edit(workbook, pivot);
  if (!edit) return fail(edit.error());
  PivotCache& copy = edit->cache;
  const std::string name(platform::trim_white_space(given_name));
  if (field >= copy.fields.size()) return fail(invalid_pivot("no field " + std::to_string(field)));
  if (copy.fields[field].group || copy.fields[field].formula)
    return fail(invalid_pivot("this field cannot have calculated items"));
  const std::vector<std::string> labels = field_item_labels(copy.fields[field]);
  const PivotCache old = copy;
  const auto keep_all = identity_field_map(0, index_of(copy.fields.size()));
  // Searches anew at each call, because changes to the list end older iterators. Answers the end
  // when `item` is empty or isn't calculated.
  auto entry = [&]() {
    return item ? std::ranges::find_if(copy.calculated_items,
                                       [&](const CalculatedItem& c) {
                                         return c.field == field && c.item == *item;
                                       })
                : copy.calculated_items.end();
  };
  if (!formula) {
    if (!item) return fail(invalid_pivot("nothing to do"));
    if (entry() == copy.calculated_items.end() || *item >= labels.size())
      return fail(invalid_pivot("not a calculated item"));
    const std::uint32_t removed = *item;
    auto& items = copy.fields[field].shared_items;
    items.erase(items.begin() + removed);
    std::erase_if(copy.calculated_items, [&](const CalculatedItem& c) {
      return c.field == field && c.item == removed;
    });
    // Later calculated items of this field move down with the erased shared item.
    for (CalculatedItem& c : copy.calculated_items) {
      if (c.field == field && c.item > removed) --c.item;
    }
    std::vector<ItemMap> maps = item_maps_for_fields(old, keep_all, {});
    ItemMap& changed = maps[field];
    // Tells the tables where each old item went: removing item 2 of 5 gives 0, 1, `kNoItem`, 2, 3.
    for (std::uint32_t i = 0; i < changed.size(); ++i)
      changed[i] = i < removed ? i : i == removed ? kNoItem : i - 1;
    return apply_edited_cache(workbook, std::move(copy), keep_all, std::move(maps));
  }
  if (name.empty()) return fail(invalid_pivot("the calculated item needs a name"));
  for (std::uint32_t i = 0; i < labels.size(); ++i) {
    if (i != item && ascii_case_equal(labels[i], name))
      return fail(invalid_pivot("the item name " + name + " is taken"));
  }
  const std::string text = stored_formula(*formula);
  // The names a formula is checked against here are the labels of this field's items, not the
  // field names.
  if (auto checked = calculated_field_formula_text(text, labels); !checked)
    return fail(invalid_pivot("formula: " + checked.error()));
  if (!item) {
    // The entry takes its position from the size before the append, so it must come before the
    // shared item is added: with 4 items the new one is item 4.
    copy.calculated_items.push_back(
        {field, index_of(copy.fields[field].shared_items.size()), text});
    copy.fields[field].shared_items.push_back(PivotItem::of_text(name));
  } else {
    auto found = entry();
    if (found == copy.calculated_items.end() || *item >= labels.size())
      return fail(invalid_pivot("not a calculated item"));
    found->formula = text;
    // Replaced in place, so item positions and the maps built from `old` still agree.
    copy.fields[field].shared_items[*item] = PivotItem::of_text(name);
  }
  return apply_edited_cache(workbook, std::move(copy), keep_all,
                            item_maps_for_fields(old, keep_all, {}));
}

}  // namespace norva::model
