#pragma once
// Slicers and their caches in the workbook: the checks every installed slicer state passes, new
// slicers with their caches, names and ids, pruning after their sources go, and the slicers as
// filters: their items, selections on table and pivot sources, and a cache's pivot connections.
// Names compare ignoring ASCII letter case only.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/lists.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

inline constexpr std::string_view kNewSlicerStyle = "SlicerStyleLight1";
// Longest defined name, in characters.
inline constexpr std::size_t kMaxSlicerCacheNameChars = 255;

// The caches and, per sheet, its slicers: what `set_slicers` installs as a whole.
struct SlicerState {
  std::vector<SlicerCache> caches;
  std::vector<SheetSlicers> sheets;
  friend bool operator==(const SlicerState&, const SlicerState&) = default;
};

// The caches, and one entry per sheet in tab order that holds slicers.
SlicerState collect_slicers(const Workbook& workbook);
const std::vector<Slicer>& sheet_slicers(const Workbook& workbook, SheetId sheet);
// The first slicer with the id, sheets in tab order, with its sheet.
std::optional<std::pair<SheetId, Slicer>> find_slicer_by_id(const Workbook& workbook,
                                                            std::uint32_t id);
// Checks the whole state first (cache names and sources, sheets, slicer ids, names, caches,
// columns and heights); a refusal changes nothing. Sheets without an entry lose their slicers.
std::expected<void, ModelError> set_slicers(Workbook& workbook, SlicerState state);
// A new cache for the source and a slicer showing it, placed at the anchor; answers its id.
std::expected<std::uint32_t, ModelError> add_slicer(Workbook& workbook, SheetId sheet,
                                                    SlicerSource source, ChartAnchor anchor);
// Drops pivot connections, caches and slicers whose sources or sheets went, and caches no
// slicer shows. The pruned state passes `set_slicers`' checks; should installing it still fail,
// nothing changes and the error is answered. True when the state changed.
std::expected<bool, ModelError> prune_slicers(Workbook& workbook);

bool slicer_source_exists(const Workbook& workbook, const SlicerSource& source);
// The table column's or cache field's name; empty when it is missing.
std::string slicer_source_name(const Workbook& workbook, const SlicerSource& source);
// One above the largest slicer id, 1 without slicers; never wraps to 0.
std::uint32_t next_slicer_id(const Workbook& workbook);
// The base, or base + " 1", " 2", ... whichever no slicer has.
std::string unique_slicer_name(const Workbook& workbook, std::string_view base);
// "Slicer_" and the base with every character but letters and digits made "_" ("Field" for an
// empty base), then 1, 2, ... appended while a cache or a defined name has it; the base is cut
// short so that every candidate stays a valid name.
std::string unique_slicer_cache_name(const Workbook& workbook, std::string_view base);

// The cache's buttons in display order; empty when there is no such cache.
std::vector<SlicerItem> slicer_items(const Workbook& workbook, std::string_view cache_name);

// What a selection or a connection change did: the table rows whose state changed (for a table
// source, on `sheet`) and the cells the pivot updates or the filter recalculated.
struct SlicerChange {
  SheetId sheet = 0;
  FilterOutcome filter;
};

// Selects the named items (lower-case matching); none, or naming every item, selects all. A
// table source sets its table's filter on the column; a pivot source stores the hidden items
// and filters every connected pivot table by them.
std::expected<SlicerChange, ModelError> set_slicer_selection(
    Workbook& workbook, std::string_view cache_name,
    const std::optional<std::vector<std::string>>& selected);
// Connects the cache to exactly these pivot tables (order and repeats do not count): the ones
// left lose its filter, the new ones get it.
std::expected<RecalcOutcome, ModelError> set_slicer_connections(
    Workbook& workbook, std::string_view cache_name, std::vector<std::uint32_t> pivots);
// Hides the items in the pivot table: on its row or column field, its report filter, or else as
// a field filter of a field it does not place.
std::expected<RecalcOutcome, ModelError> apply_slicer_filter_to_pivot(
    Workbook& workbook, std::uint32_t pivot, std::uint32_t field,
    const std::set<std::uint32_t>& hidden);

}  // namespace norva::model
