#pragma once
// Pivot caches and tables in the workbook: reading a cache from its source, rebuilding an
// existing cache from fresh fields and records, installing caches read from a file, the
// lookups every pivot operation starts from, and the ids and names of new tables.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// A source of more cells than this, after clipping to the used extent, is refused.
inline constexpr std::uint64_t kMaxPivotSourceCells = 4'000'000;

struct SourceArea {
  SheetId sheet = 0;
  CellRect rect;
  friend bool operator==(const SourceArea&, const SourceArea&) = default;
};

struct SourceData {
  std::vector<CacheField> fields;
  CacheRecords records;
};

struct MergedCache {
  PivotCache cache;
  FieldMap field_map;
  std::vector<ItemMap> item_maps;
};

// The sheet and rectangle a source stands for: a range by its sheet name; a table (first the
// table of exactly that name, without its totals row) or else a workbook name's first area.
std::optional<SourceArea> resolve_source_area(const Workbook& workbook, const PivotSource& source);
// One field per column named after its header cell, one record per data row. Kinds, blank flags
// and shared items are left to `infer_field_kinds`.
std::expected<SourceData, ModelError> pivot_cache_from_source(const Workbook& workbook,
                                                              const PivotSource& source);
// The header text, or it with 2, 3, ... appended, whichever lower-case form is free first.
std::string unique_header_name(std::string_view header, std::unordered_set<std::string>& taken);
// The cache rebuilt from fresh fields and records, keeping item order, groups, calculated
// fields and calculated items of the fields that match by name, with the maps from old field
// and item indices to new ones.
MergedCache merge_refreshed_cache(const PivotCache& old, std::uint32_t id, PivotSource source,
                                  std::vector<CacheField> fields, CacheRecords records);
void set_pivot_caches(Workbook& workbook, std::vector<PivotCache> caches);

const PivotCache* find_pivot_cache(const Workbook& workbook, std::uint32_t id);
PivotCache* find_pivot_cache_mut(Workbook& workbook, std::uint32_t id);
// (sheet, position in its list) of the first table with the id, sheets in tab order.
std::expected<std::pair<SheetId, std::size_t>, ModelError> locate_pivot(const Workbook& workbook,
                                                                        std::uint32_t id);
std::optional<std::pair<SheetId, const PivotTable*>> find_pivot(const Workbook& workbook,
                                                                std::uint32_t id);
PivotOutput* pivot_output_mut(Workbook& workbook, std::uint32_t id);
// The first table of the sheet whose stored output has a cell at (row, col), with that cell.
std::optional<std::pair<std::uint32_t, const OutputCell*>> pivot_at_cell(const Workbook& workbook,
                                                                         SheetId sheet,
                                                                         std::uint32_t row,
                                                                         std::uint32_t col);

// A rendered output with the sheet and the pivot table it belongs to.
struct RenderedPivot {
  SheetId sheet = 0;
  std::uint32_t pivot = 0;
  PivotOutput output;
};

// The cell capture of the workbook: a new empty one replaces a running one; taking it leaves
// none running (an empty one when none ran).
void begin_cell_capture(Workbook& workbook);
CellCapture take_cell_capture(Workbook& workbook);
void capture_cell(Workbook& workbook, const CellRef& cell);

std::expected<RenderedPivot, ModelError> render_sheet_pivot(const Workbook& workbook, SheetId sheet,
                                                            std::uint32_t pivot);
// Writes the new output's cells (values, number formats, indents) after clearing the cells of
// the previous output it no longer covers, then stores it and sets the table's location.
std::expected<void, ModelError> write_pivot_output(
    Workbook& workbook, const RenderedPivot& rendered,
    const std::optional<std::pair<SheetId, PivotOutput>>& previous);
// Writes the outputs in order, each over the output stored for its table; when one fails, every
// cell, output and location written before it is put back and its error returned.
std::expected<void, ModelError> write_pivot_outputs(Workbook& workbook,
                                                    std::vector<RenderedPivot> rendered);
// Renders every listed (sheet, pivot id), refuses the whole list when an output would cover
// other content, writes them all, hands the engine the areas, rebuilds the pivot charts and
// recalculates. A failed write puts back every cell written before it.
std::expected<RecalcOutcome, ModelError> rebuild_pivot_cache(
    Workbook& workbook, const std::vector<std::pair<SheetId, std::uint32_t>>& pivots);
// Renders a sheet's tables again and stores their outputs without writing any cell.
void refresh_sheet_pivots(Workbook& workbook, SheetId sheet);
// Hands the engine the GETPIVOTDATA areas of the sheet's tables with stored outputs.
void update_pivot_areas(Workbook& workbook, SheetId sheet);
std::vector<formula::PivotArea> sheet_pivot_areas(const Workbook& workbook, SheetId sheet);
// Puts back a before-image of every cache and every sheet's pivot tables, then renders them;
// an image that lists a sheet twice, holds an inverted or off-grid location or gives two tables
// one id is refused and changes nothing.
std::expected<void, ModelError> restore_pivot_state(
    Workbook& workbook, std::vector<PivotCache> caches,
    std::vector<std::pair<SheetId, std::vector<PivotTable>>> sheets);
std::expected<RecalcOutcome, ModelError> change_pivot_source(Workbook& workbook,
                                                             std::uint32_t pivot,
                                                             PivotSource source);

// A new table at (row, col) of the sheet, sharing the first fresh cache of the same source or
// reading a new one; answers its id. A failed rendering takes the table and a new cache out again.
std::expected<std::pair<std::uint32_t, RecalcOutcome>, ModelError> create_pivot(
    Workbook& workbook, PivotSource source, SheetId sheet, std::uint32_t row, std::uint32_t col,
    PivotFields fields);
// Each table's location is a range of the sheet and its id is not in `ids`, which takes it.
std::expected<void, ModelError> check_pivot_list(const std::vector<PivotTable>& pivots,
                                                 std::unordered_set<std::uint32_t>& ids);
// Where a load's rendered tables stand: a snapshot brought their cells along; a file's tables
// are written into the cells, except read-only ones, which show the file's cells as read.
enum class PivotCells : std::uint8_t { Kept, Written };
// Replaces the sheet's pivot list on a load and renders its outputs; an off-grid location, an id
// another sheet or the list itself already uses, or (for written cells) a table that does not
// render or write, is refused and nothing changes.
std::expected<void, ModelError> set_sheet_pivots(Workbook& workbook, SheetId sheet,
                                                 std::vector<PivotTable> pivots,
                                                 PivotCells cells = PivotCells::Kept);
// The table takes the edited copy's definition (not its id, cache or location) and is rendered
// again; on failure the old table is back in place.
std::expected<RecalcOutcome, ModelError> update_pivot(Workbook& workbook, std::uint32_t pivot,
                                                      PivotTable edited);
// Clears what the table's output wrote and drops the caches no table uses any more.
std::expected<RecalcOutcome, ModelError> delete_pivot(Workbook& workbook, std::uint32_t pivot);
// Renders the table at a new top-left cell, refusing any output cell that would cover content or
// another table, then clears the old output and puts the table last on the target sheet.
std::expected<RecalcOutcome, ModelError> move_pivot(Workbook& workbook, std::uint32_t pivot,
                                                    SheetId sheet, std::uint32_t row,
                                                    std::uint32_t col);
// Reads the cache's source again and renders every table of the cache; on failure the old cache
// and the tables are back in place.
std::expected<RecalcOutcome, ModelError> refresh_pivot_cache(Workbook& workbook,
                                                             std::uint32_t cache_id);
std::expected<RecalcOutcome, ModelError> refresh_pivot(Workbook& workbook, std::uint32_t pivot);
// The caches that keep no raw XML, in list order.
std::vector<std::uint32_t> editable_cache_ids(const Workbook& workbook);
// The ids of the tables whose cache is stale, sheets in tab order.
std::vector<std::uint32_t> stale_pivots(const Workbook& workbook);
// (sheet, pivot id) of every table of the cache, sheets in tab order.
std::vector<std::pair<SheetId, std::uint32_t>> tables_of_cache(const Workbook& workbook,
                                                               std::uint32_t cache_id);

// The source records behind one value cell: the source fields' names and their values.
struct PivotDetails {
  std::vector<std::string> header;
  std::vector<std::vector<formula::Value>> rows;
};
std::expected<PivotDetails, ModelError> show_pivot_details(const Workbook& workbook,
                                                          std::uint32_t pivot, std::uint32_t row,
                                                          std::uint32_t col);
// A copy of the table at (row, col) of the sheet, sharing its cache, with the report filter of
// the page item's field set to that one item; answers the copy's id.
std::expected<std::pair<std::uint32_t, RecalcOutcome>, ModelError> show_report_filter_pages(
    Workbook& workbook, std::uint32_t pivot, SheetId sheet, std::uint32_t row, std::uint32_t col,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> page_item);
// The fields that hold source values: no formula, and no group over another field.
std::vector<std::uint32_t> source_field_indices(const PivotCache& cache);

// Puts an edited copy of a cache in place of the cache with its id, carries every table of the
// cache over through the maps, lets `commanded` (the first table with that id) take a further
// change, checks and renders them all; on failure the cache and the tables are back as they were.
std::expected<RecalcOutcome, ModelError> apply_edited_cache(
    Workbook& workbook, PivotCache edited, const FieldMap& field_map,
    std::vector<ItemMap> item_maps, std::optional<std::uint32_t> commanded = std::nullopt,
    const std::function<void(PivotTable&)>& extra = {});
// The item maps of `apply_edited_cache` when the fields of `changed` got new items.
std::vector<ItemMap> item_maps_for_fields(const PivotCache& old, const FieldMap& field_map,
                                          const std::vector<std::uint32_t>& changed);

// The edit guard: "cannot change this part of a pivot table" when the range holds a rendered
// cell, or meets a table known only by its location.
std::expected<void, ModelError> check_pivot_overlap(const Workbook& workbook, const SheetRect& range);
std::expected<void, ModelError> check_pivot_overlap(const SheetModel& model, const CellRect& rect);
// The rendered pivot cells inside the range, table by table in output order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pivots_in_range(const Workbook& workbook,
                                                                     const SheetRect& range);
// Marks stale every fresh, editable cache whose resolved source holds a changed cell (`changed`
// holds only changed cells); each source is resolved once. Answers whether a cache was newly
// marked.
bool mark_stale_pivot_caches(Workbook& workbook, std::span<const SheetRect> changed);
// Moves the range sources on the sheet through a structural edit and marks stale those it cuts;
// a source the edit deletes whole keeps its rectangle but is marked deleted, so that no refresh
// reads whatever cells stand there now.
void shift_pivot_sources(Workbook& workbook, SheetId sheet, const BandedEdit& edit);
const std::vector<PivotTable>& sheet_pivots(const Workbook& workbook, SheetId sheet);

// 1 + the largest id in use, 1 for the first; when the largest is the maximum the smallest free
// id, so that an id read from a file never makes a new one wrap to 0.
std::uint32_t next_pivot_id(const Workbook& workbook);
std::uint32_t next_pivot_cache_id(const Workbook& workbook);
// "PivotTable" and the first number whose lower-case form no table has.
std::string unique_pivot_name(const Workbook& workbook);

// Scans over the pivot tables of the given sheets, in their order.
std::uint32_t max_pivot_id(const Workbook& workbook, const std::vector<SheetId>& sheets,
                           std::uint32_t start);
bool pivot_name_taken(const Workbook& workbook, const std::vector<SheetId>& sheets,
                      std::uint32_t id, std::string_view lower_name);
bool cache_in_use(const Workbook& workbook, const std::vector<SheetId>& sheets,
                  std::uint32_t cache_id);
std::unordered_set<std::uint32_t> cache_ids_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets);
std::unordered_set<std::string> pivot_names_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets);
std::unordered_set<std::uint32_t> pivot_ids_in_use(const Workbook& workbook,
                                                   const std::vector<SheetId>& sheets,
                                                   SheetId except);
// The first table whose name is `name` with the letters A to Z folded, sheets in the given
// order; no other text names a table, so a pivot source that finds none looks for a defined name.
std::optional<std::pair<SheetId, const Table*>> find_table_named(const Workbook& workbook,
                                                                 const std::vector<SheetId>& sheets,
                                                                 std::string_view name);

}  // namespace norva::model
