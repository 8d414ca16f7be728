// Rendered pivot tables in their sheets: the cell capture, writing an output into the cells,
// rebuilding a list of tables, refreshing a sheet's outputs and the engine's pivot areas.
#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"

namespace norva::model {

namespace {

// Packs a cell into one integer for the seen sets. Keys stay distinct while the column is below
// 16384 and the row below 2^26, because the shifts leave 14 and 26 bits for them. Sheet 1, row 2,
// column 3 gives 2^40 + 32768 + 3.
std::uint64_t capture_key(const CellRef& cell) {
  return (std::uint64_t{cell.sheet} << 40) ^ (std::uint64_t{cell.row} << 14) ^ cell.col;
}

// Turns the engine's view of a cell into content that can be kept and set again later. A formula
// is parsed anew from its printed text; when there is no text or it does not parse, the switch is
// left and the cell counts as empty.
formula::CellContent content_of(const formula::CellView& view) {
  switch (view.kind) {
    case formula::CellView::Kind::Literal:
      return formula::CellContent::literal(view.literal);
    case formula::CellView::Kind::Formula:
      if (view.text) {
        if (auto parsed = formula::parse_cell_content(*view.text, formula::CellTextSource::Printed))
          return std::move(*parsed);
      }
      break;
    // A spilled part keeps just its anchor. roll_back tests for this form and does not set such
    // content itself.
    case formula::CellView::Kind::Spilled:
      return formula::CellContent{formula::CellContent::Spilled{view.anchor}};
    case formula::CellView::Kind::Empty:
      break;
  }
  return formula::CellContent::empty();
}

// Spilled parts count as content too, so an output may not silently land on another formula's
// spill.
bool holds_content(const formula::CellView& view) {
  return view.kind != formula::CellView::Kind::Empty;
}

// What a failed rebuild puts back: each cell's first content and own style.
struct SavedCell {
  CellRef cell;
  formula::CellContent content;
  StyleId own_style = 0;
};
// Shared by all the writes of one write_pivot_outputs call. The seen set lets the first note of a
// cell win, so a cell touched by two tables still goes back to its state before the first of them.
struct UndoLog {
  std::vector<SavedCell> cells;
  std::unordered_set<std::uint64_t> seen;
  // (sheet, pivot id, the stored output, the table's location) before each write.
  std::vector<std::tuple<SheetId, std::uint32_t, std::optional<PivotOutput>, CellRect>> outputs;
};

// Must run before the cell is changed, as it reads the present content and style. The workbook's
// own capture and the log keep separate seen sets: the capture is offered the cell even when log
// is null or has already noted it.
void note_cell(Workbook& workbook, UndoLog* log, const CellRef& cell) {
  capture_cell(workbook, cell);
  if (!log || !log->seen.insert(capture_key(cell)).second) return;
  log->cells.push_back({cell, content_of(workbook.engine.cell_entry(cell)),
                        workbook.cell_style_id_in(cell)});
}

// Number format and indent over the cell's effective style, interned once per distinct triple.
class StyleMaker {
 public:
  explicit StyleMaker(Workbook& workbook) : workbook_(workbook) {}
  // Both properties are replaced, not merged: an absent format clears the base's number format and
  // an indent of 0 clears its indent. A cell rendered again therefore keeps neither from its
  // earlier output.
  StyleId make(StyleId base, const std::optional<std::string>& format, std::uint8_t indent) {
    // The key holds its own copy of the format, so it stays valid in the map after the caller's
    // output cell is gone.
    auto key = std::tuple{base, format, indent};
    if (auto found = made_.find(key); found != made_.end()) return found->second;
    CellStyle style = workbook_.styles.style_by_id(base);
    style.number_format = format;
    style.alignment.indent = indent > 0 ? std::optional<std::uint8_t>(indent) : std::nullopt;
    const StyleId id = workbook_.intern_style(style);
    made_.emplace(std::move(key), id);
    return id;
  }

 private:
  Workbook& workbook_;
  std::map<std::tuple<StyleId, std::optional<std::string>, std::uint8_t>, StyleId> made_;
};

// One cell of an output's contents, gathered so that a sheet's cells go in as one block.
struct PlannedCell {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  formula::Value value;
};

// The cells as one block write of the engine: one pass, the recalculation once for all. A cell
// planned twice takes its last value, as written one by one.
std::expected<void, ModelError> write_planned(Workbook& workbook, SheetId sheet,
                                              std::vector<PlannedCell> cells) {
  if (cells.empty()) return {};
  // Columns first, then rows, so that each column's cells lie together and in ascending row order.
  // The sort has to be stable: the order of two plans for one cell decides which value is kept.
  std::ranges::stable_sort(cells, {}, [](const PlannedCell& cell) {
    return (std::uint64_t{cell.col} << 32) | cell.row;
  });
  formula::CellBlock block;
  // The sort already gives the first and last column, but the rows are ordered just within a
  // column, so the row bounds are widened in the loop. Cells at column 1, row 9 and column 2, row
  // 5 give columns 1 to 2 and rows 5 to 9.
  block.area = {sheet, cells.front().row, cells.front().col, cells.front().row, cells.back().col};
  for (PlannedCell& cell : cells) {
    block.area.r0 = std::min(block.area.r0, cell.row);
    block.area.r1 = std::max(block.area.r1, cell.row);
    if (block.columns.empty() || block.columns.back().col != cell.col)
      block.columns.push_back({cell.col, {}});
    std::vector<formula::BlockCell>& column = block.columns.back().cells;
    // Equal cells are neighbours after the sort; dropping the earlier one leaves the last planned
    // value and keeps rows unique within the column.
    if (!column.empty() && column.back().row == cell.row) column.pop_back();
    column.push_back({cell.row, formula::BlockCell::kLiteral, std::move(cell.value)});
  }
  if (auto written = workbook.engine.write_block(block); !written)
    return std::unexpected(ModelError::from_engine(std::move(written.error())));
  return {};
}

// Replaces a table's previous output by the rendered one: cells the table gives up are emptied,
// new values go in, then styles, and last the table's location and stored output. An error returns
// at once without undoing anything here; a caller that wants the old state back passes a log and
// runs roll_back.
std::expected<void, ModelError> write_output(
    Workbook& workbook, RenderedPivot rendered,
    const std::optional<std::pair<SheetId, PivotOutput>>& previous, UndoLog* log) {
  const SheetId sheet = rendered.sheet;
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const PivotOutput& output = rendered.output;
  // Every cell is noted before anything is written, so that a fault part way finds them all.
  std::vector<PlannedCell> cleared;
  std::vector<PlannedCell> written;
  written.reserve(output.cells.size());
  if (previous) {
    const auto& [old_sheet, old] = *previous;
    for (const OutputCell& cell : old.cells) {
      // A cell that the new output fills as well is not cleared, since its new value replaces the
      // old one below. If the old output had rows 1 to 5 and the new one has rows 1 to 3, just the
      // cells of rows 4 and 5 are cleared. On a different sheet every old cell is cleared.
      if (old_sheet == sheet && rect_contains(output.area, cell.row, cell.col) &&
          output_cell_at(output, cell.row, cell.col))
        continue;
      note_cell(workbook, log, {old_sheet, cell.row, cell.col});
      cleared.push_back({cell.col, cell.row, formula::Value()});
    }
  }
  for (const OutputCell& cell : output.cells) {
    const CellRef at{sheet, cell.row, cell.col};
    note_cell(workbook, log, at);
    // An empty value is written only where it has something to remove; over a blank cell the write
    // would change nothing. The cell is noted either way, because its style is set further down.
    if (!cell.value.is_empty() || holds_content(workbook.engine.cell_entry(at)))
      written.push_back({cell.col, cell.row, cell.value});
  }
  if (previous) {
    const SheetId old_sheet = previous->first;
    if (auto old_model = workbook.sheet_model_mut(old_sheet)) {
      // Cleared cells fall back to style 0, so the number format and indent of the old output do
      // not stay behind on blank cells.
      for (const PlannedCell& cell : cleared)
        (*old_model)->set_style_id(cell.row, cell.col, 0);
    }
    // On the same sheet the clearing joins the new values in one block, so the engine is written
    // once. A table that moved to another sheet needs a separate write for the sheet it left.
    if (old_sheet == sheet) {
      std::ranges::move(cleared, std::back_inserter(written));
    } else if (auto done = write_planned(workbook, old_sheet, std::move(cleared)); !done) {
      return done;
    }
  }
  if (auto done = write_planned(workbook, sheet, std::move(written)); !done) return done;
  StyleMaker styles(workbook);
  for (const OutputCell& cell : output.cells) {
    const CellRef at{sheet, cell.row, cell.col};
    // The base is the cell's effective style, so fonts, fills and the like survive a rebuild while
    // number format and indent come from the output.
    const StyleId style = styles.make(workbook.cell_style_id(at), cell.number_format, cell.indent);
    if (auto styled = workbook.set_cell_style_id(at, style); !styled)
      return std::unexpected(styled.error());
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  // The location has to be set before the output is stored: output refers into rendered, which is
  // moved from in the last step.
  for (PivotTable& pivot : (*model)->pivots) {
    if (pivot.id == rendered.pivot) pivot.location = output.area;
  }
  auto& outputs = (*model)->pivot_outputs;
  outputs.insert_or_assign(rendered.pivot, std::move(rendered.output));
  return {};
}

// Puts back what the log holds, cells first and then each table's stored output and location.
// Errors of single cells are ignored so that the rest is still restored. The log's contents are
// moved out, so it can be used just once.
void roll_back(Workbook& workbook, UndoLog& log) {
  for (auto cell = log.cells.rbegin(); cell != log.cells.rend(); ++cell) {
    // A spilled part comes back with its anchor's recalculation.
    if (!cell->content.as_spilled())
      (void)workbook.set_cell_content(cell->cell, std::move(cell->content));
    if (auto model = workbook.sheet_model_mut(cell->cell.sheet))
      (*model)->set_style_id(cell->cell.row, cell->cell.col, cell->own_style);
  }
  // Newest entry first: if a table was written twice, the entry from before its first write is
  // applied last and stands.
  for (auto entry = log.outputs.rbegin(); entry != log.outputs.rend(); ++entry) {
    auto& [sheet, id, output, location] = *entry;
    auto model = workbook.sheet_model_mut(sheet);
    if (!model) continue;
    for (PivotTable& pivot : (*model)->pivots) {
      if (pivot.id == id) pivot.location = location;
    }
    // A table that had no stored output before the write must have none afterwards, so the new one
    // is erased.
    if (output) {
      (*model)->pivot_outputs.insert_or_assign(id, std::move(*output));
    } else {
      (*model)->pivot_outputs.erase(id);
    }
  }
}

// Finds the new cells that would overwrite something not belonging to this table and returns the
// smallest rectangle around them, or nothing if there are none. Conflicts at row 3, column 1 and
// row 5, column 4 give rows 3 to 5 and columns 1 to 4, even if cells between them are free.
std::optional<CellRect> conflict_box(const Workbook& workbook, const RenderedPivot& rendered) {
  const SheetModel& model = workbook.sheet_model(rendered.sheet);
  auto previous = model.pivot_outputs.find(rendered.pivot);
  const PivotOutput* before = previous == model.pivot_outputs.end() ? nullptr : &previous->second;
  std::optional<CellRect> box;
  auto add = [&](std::uint32_t row, std::uint32_t col) {
    if (!box) {
      box = CellRect{row, col, row, col};
      return;
    }
    box->r0 = std::min(box->r0, row);
    box->c0 = std::min(box->c0, col);
    box->r1 = std::max(box->r1, row);
    box->c1 = std::max(box->c1, col);
  };
  for (const OutputCell& cell : rendered.output.cells) {
    // The table may write over its own stored cells, whatever they hold now.
    if (before && output_cell_at(*before, cell.row, cell.col)) continue;
    bool conflict = false;
    for (const PivotTable& other : model.pivots) {
      if (other.id == rendered.pivot || !rect_contains(other.location, cell.row, cell.col))
        continue;
      // Another table's location alone is not enough: if its output is stored, a cell inside the
      // rectangle conflicts only where that output has a cell. Without a stored output, the whole
      // location counts as taken.
      auto stored = model.pivot_outputs.find(other.id);
      if (model.pivot_outputs.empty() || stored == model.pivot_outputs.end() ||
          output_cell_at(stored->second, cell.row, cell.col)) {
        conflict = true;
        break;
      }
    }
    // Reached when no other table claims the cell. Any literal, formula or spilled part there
    // still blocks the output.
    if (!conflict) conflict = holds_content(workbook.engine.cell_entry({rendered.sheet, cell.row, cell.col}));
    if (conflict) add(cell.row, cell.col);
  }
  return box;
}

// Describes one item for the engine. An index out of range leaves the matching parts at their
// defaults instead of failing: a bad field leaves all of them, a bad item still gives the field's
// name.
formula::PivotFieldItem item_descriptor(std::uint32_t field, std::uint32_t item,
                                        const PivotCache& cache) {
  formula::PivotFieldItem entry;
  if (field < cache.fields.size()) {
    const CacheField& cache_field = cache.fields[field];
    entry.field = cache_field.name;
    if (item < cache_field.shared_items.size()) {
      entry.value = cache_item_value(cache_field.shared_items[item]);
      entry.label = field_item_label(cache_field, item);
    }
  }
  return entry;
}

// Builds the engine's picture of one table: its rectangle, its data fields, the value cells with
// the items that lead to them, and the page filters that come down to a single item.
formula::PivotArea pivot_area(const PivotTable& table, const PivotCache& cache,
                              const PivotOutput& output) {
  formula::PivotArea area;
  area.first_row = output.area.r0;
  area.first_col = output.area.c0;
  area.last_row = output.area.r1;
  area.last_col = output.area.c1;
  for (const DataField& data : table.values) {
    // A data field whose source index is out of range still gets an entry, with an empty source
    // name, so that the data_field indices of the value cells keep matching this list.
    area.data_fields.push_back(
        {pivot_field_display_name(data, cache.fields),
         data.field < cache.fields.size() ? cache.fields[data.field].name : std::string()});
  }
  area.cells.reserve(output.value_cells.size());
  std::unordered_map<std::uint64_t, std::uint32_t> item_index;
  for (const ValueCellRef& ref : output.value_cells) {
    // The value comes from the output's cell at the same place; a reference without such a cell
    // gets an empty value.
    const OutputCell* cell = output_cell_at(output, ref.row, ref.col);
    formula::PivotValueCell entry{{}, cell ? cell->value : formula::Value(), ref.data_field};
    entry.criteria.reserve(ref.path.size());
    for (const auto& [field, item] : ref.path) {
      // Each distinct field and item pair is stored once, and criteria hold its index in
      // area.items. If two value cells both have the pair (0, 2) in their path, the first adds the
      // descriptor and the second reuses the index. The size passed in is the index the descriptor
      // takes if it is added.
      const auto [at, added] = item_index.try_emplace(
          (std::uint64_t{field} << 32) | item, static_cast<std::uint32_t>(area.items.size()));
      if (added) area.items.push_back(item_descriptor(field, item, cache));
      entry.criteria.push_back(at->second);
    }
    area.cells.push_back(std::move(entry));
  }
  const std::vector<std::string> names = cache_field_names(cache.fields);
  for (const PageField& page : table.filters) {
    if (auto single = single_item_page_filter(page, names, cache.fields))
      area.page_items.push_back(std::move(*single));
  }
  return area;
}

}  // namespace

// Starts a fresh capture; one that is already running is dropped with all its cells.
void begin_cell_capture(Workbook& workbook) {
  workbook.cell_capture.emplace();
}

CellCapture take_cell_capture(Workbook& workbook) {
  CellCapture capture = workbook.cell_capture ? std::move(*workbook.cell_capture) : CellCapture{};
  // Moving the value out leaves the optional engaged, so the reset is what ends the capture.
  // Without it, later writes would go on adding cells.
  workbook.cell_capture.reset();
  return capture;
}

// Does nothing unless a capture is running. The first call for a cell wins, so it has to come
// before the change. Unlike the undo log, it keeps the cell's effective style.
void capture_cell(Workbook& workbook, const CellRef& cell) {
  if (!workbook.cell_capture || !workbook.cell_capture->seen.insert(capture_key(cell)).second)
    return;
  workbook.cell_capture->cells.push_back({content_of(workbook.engine.cell_entry(cell)), cell.sheet,
                                          cell.row, cell.col, workbook.cell_style_id(cell)});
}

// Renders one table from its cache and leaves the workbook as it is, so callers can render several
// tables and give up before any write. An unknown table, a missing cache and a failed rendering
// come back as errors.
std::expected<RenderedPivot, ModelError> render_sheet_pivot(const Workbook& workbook, SheetId sheet,
                                                            std::uint32_t pivot) {
  const std::vector<PivotTable>& pivots = workbook.sheet_model(sheet).pivots;
  auto table = std::ranges::find(pivots, pivot, &PivotTable::id);
  if (table == pivots.end())
    return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownPivot, pivot));
  const PivotCache* cache = find_pivot_cache(workbook, table->cache_id);
  if (!cache) {
    return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidPivot,
                                                 "no cache " + std::to_string(table->cache_id)));
  }
  auto output = render_pivot(*table, *cache);
  if (!output) return std::unexpected(output.error());
  return RenderedPivot{sheet, pivot, std::move(*output)};
}

// Writes a single output without an undo log: on an error, the cells written up to that point stay
// as they are.
std::expected<void, ModelError> write_pivot_output(
    Workbook& workbook, const RenderedPivot& rendered,
    const std::optional<std::pair<SheetId, PivotOutput>>& previous) {
  return write_output(workbook, rendered, previous, nullptr);
}

// Writes the list as a unit: the first failure rolls back that table and those written before it.
// The undo log lives for this call alone.
std::expected<void, ModelError> write_pivot_outputs(Workbook& workbook,
                                                    std::vector<RenderedPivot> rendered) {
  UndoLog log;
  for (RenderedPivot& output : rendered) {
    auto model = workbook.sheet_model_mut(output.sheet);
    if (!model) {
      roll_back(workbook, log);
      return std::unexpected(model.error());
    }
    // The stored output moves into the log: the write replaces it, a rollback puts it back.
    std::optional<std::pair<SheetId, PivotOutput>> previous;
    auto& outputs = (*model)->pivot_outputs;
    if (auto stored = outputs.find(output.pivot); stored != outputs.end()) {
      previous.emplace(output.sheet, std::move(stored->second));
      outputs.erase(stored);
    }
    // Read before the write, which sets the table's location to the new area.
    CellRect location{};
    for (const PivotTable& pivot : (*model)->pivots) {
      if (pivot.id == output.pivot) location = pivot.location;
    }
    const SheetId sheet = output.sheet;
    const std::uint32_t id = output.pivot;
    // write_output only reads previous, so the old output is still whole and can move into the log
    // afterwards. The entry is added before the result is tested, because a failed write has to be
    // undone as well.
    auto written = write_output(workbook, std::move(output), previous, &log);
    log.outputs.emplace_back(sheet, id,
                             previous ? std::optional<PivotOutput>(std::move(previous->second))
                                      : std::nullopt,
                             location);
    if (!written) {
      roll_back(workbook, log);
      return std::unexpected(written.error());
    }
  }
  return {};
}

// Works in three passes: render all tables, look for conflicts, then write. An error in the first
// two passes leaves the workbook untouched; one in the third is rolled back by
// write_pivot_outputs.
std::expected<RecalcOutcome, ModelError> rebuild_pivot_cache(
    Workbook& workbook, const std::vector<std::pair<SheetId, std::uint32_t>>& pivots) {
  std::vector<RenderedPivot> rendered;
  rendered.reserve(pivots.size());
  for (const auto& [sheet, id] : pivots) {
    auto output = render_sheet_pivot(workbook, sheet, id);
    if (!output) return std::unexpected(output.error());
    rendered.push_back(std::move(*output));
  }
  for (const RenderedPivot& output : rendered) {
    if (auto box = conflict_box(workbook, output))
      return std::unexpected(ModelError::pivot_overlap(*box));
  }

  workbook.begin_change_tracking();
  // Gathered before the outputs are moved away, and as a set, so a sheet with several tables has
  // its areas updated once.
  std::set<SheetId> sheets;
  for (const RenderedPivot& output : rendered)
    sheets.insert(output.sheet);
  auto written = write_pivot_outputs(workbook, std::move(rendered));
  // Runs after a failed write too: areas and charts are then derived from the restored outputs.
  // The changed cells are likewise taken on both paths, since tracking was begun above.
  for (SheetId sheet : sheets)
    update_pivot_areas(workbook, sheet);
  refresh_pivot_charts(workbook);
  RecalcOutcome outcome = workbook.take_changed_cells();
  if (!written) return std::unexpected(written.error());
  return outcome;
}

// Renders a sheet's tables and stores outputs and locations without writing any cells. A table
// that fails to render loses its stored output but keeps its location, and the others go on.
void refresh_sheet_pivots(Workbook& workbook, SheetId sheet) {
  std::unordered_map<std::uint32_t, PivotOutput> outputs;
  for (const PivotTable& pivot : workbook.sheet_model(sheet).pivots) {
    if (auto rendered = render_sheet_pivot(workbook, sheet, pivot.id))
      outputs.insert_or_assign(pivot.id, std::move(rendered->output));
  }
  // The rendering is finished before the model is changed, so each table is rendered from the
  // state found on entry.
  if (workbook.is_live(sheet)) {
    if (auto model = workbook.sheet_model_mut(sheet)) {
      for (PivotTable& pivot : (*model)->pivots) {
        if (auto found = outputs.find(pivot.id); found != outputs.end())
          pivot.location = found->second.area;
      }
      (*model)->pivot_outputs = std::move(outputs);
    }
  }
  update_pivot_areas(workbook, sheet);
  refresh_pivot_charts(workbook);
}

std::vector<formula::PivotArea> sheet_pivot_areas(const Workbook& workbook, SheetId sheet) {
  std::vector<formula::PivotArea> areas;
  const SheetModel& model = workbook.sheet_model(sheet);
  for (const PivotTable& pivot : model.pivots) {
    auto output = model.pivot_outputs.find(pivot.id);
    const PivotCache* cache = find_pivot_cache(workbook, pivot.cache_id);
    // A table without a stored output or without its cache has no area and is left out, so
    // positions in the result need not match those in the table list.
    if (output == model.pivot_outputs.end() || !cache) continue;
    areas.push_back(pivot_area(pivot, *cache, output->second));
  }
  return areas;
}

// Hands over the sheet's whole list, even an empty one. To be called after the stored outputs have
// changed, as the areas are built from them.
void update_pivot_areas(Workbook& workbook, SheetId sheet) {
  workbook.engine.set_pivot_areas(sheet, sheet_pivot_areas(workbook, sheet));
}

std::expected<void, ModelError> restore_pivot_state(
    Workbook& workbook, std::vector<PivotCache> caches,
    std::vector<std::pair<SheetId, std::vector<PivotTable>>> sheets) {
  // Checked whole before anything goes: an image may come from a request.
  std::unordered_set<std::uint32_t> ids;
  std::unordered_set<SheetId> listed;
  for (const auto& [sheet, pivots] : sheets) {
    if (!listed.insert(sheet).second) {
      return std::unexpected(
          ModelError::with_text(ModelErrorKind::InvalidPivot, "a sheet is listed twice"));
    }
    // The same id set goes into the check of every sheet, so the check covers the tables of all
    // sheets together and not each list by itself.
    if (auto checked = check_pivot_list(pivots, ids); !checked) return checked;
  }
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  // Every sheet in the engine's order is emptied, including those the image does not list, so no
  // table is left that refers to a replaced cache.
  for (SheetId sheet : order) {
    if (auto model = workbook.sheet_model_mut(sheet)) {
      (*model)->pivots.clear();
      (*model)->pivot_outputs.clear();
    }
  }
  // The caches must be in place before the refresh below, which looks them up to render the
  // tables.
  set_pivot_caches(workbook, std::move(caches));
  for (auto& [sheet, pivots] : sheets) {
    // Tables for a sheet that the engine's order does not contain are skipped without an error.
    if (std::ranges::find(order, sheet) == order.end()) continue;
    if (auto model = workbook.sheet_model_mut(sheet)) (*model)->pivots = std::move(pivots);
  }
  // Sheets without tables are refreshed as well; this gives the engine an empty area list for
  // them.
  for (SheetId sheet : order)
    refresh_sheet_pivots(workbook, sheet);
  return {};
}

// Gives one table a new cache built from the new source, carries its settings over to that cache
// and rebuilds its cells. The old cache is not altered, so other tables that use it keep their
// data.
std::expected<RecalcOutcome, ModelError> change_pivot_source(Workbook& workbook,
                                                             std::uint32_t pivot,
                                                             PivotSource source) {
  auto located = locate_pivot(workbook, pivot);
  if (!located) return std::unexpected(located.error());
  const auto [sheet, index] = *located;
  const PivotTable before = workbook.sheet_model(sheet).pivots[index];
  const PivotCache* old = find_pivot_cache(workbook, before.cache_id);
  if (!old) return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidPivot, "no cache"));
  if (old->raw) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidPivot, "this pivot cache is read-only"));
  }
  // As a refresh does: the table as it stands must fit its cache before it is carried over.
  if (!before.raw) {
    if (auto checked = check_pivot_fields(before, *old); !checked)
      return std::unexpected(checked.error());
  }
  // A copy of all caches from before the change, put back whole if the rebuild fails.
  const std::vector<PivotCache> kept = workbook.pivot_caches;
  auto data = pivot_cache_from_source(workbook, source);
  if (!data) return std::unexpected(data.error());
  // One above the highest id in use, at least 1: caches 1, 2 and 5 give 6.
  std::uint32_t new_id = 1;
  for (const PivotCache& cache : workbook.pivot_caches)
    new_id = std::max(new_id, cache.id + 1);
  MergedCache merged = merge_refreshed_cache(*old, new_id, std::move(source),
                                             std::move(data->fields), std::move(data->records));
  PivotTable moved = before;
  // The merged cache may number fields and items differently, so the table's indices are
  // translated through the maps before it is tied to the new id.
  remap_pivot_table(moved, merged.field_map, merged.item_maps);
  moved.cache_id = new_id;
  const std::uint32_t old_id = before.cache_id;
  // Adding a cache can move the vector's elements in memory, so old must not be read from here on;
  // its id was copied above.
  workbook.pivot_caches.push_back(std::move(merged.cache));
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->pivots[index] = std::move(moved);
  // Asked only after the table has been moved to the new cache, as it would otherwise count as a
  // user itself. The old cache goes when no other table needs it.
  if (!cache_in_use(workbook, workbook.engine.sheet_order(), old_id))
    std::erase_if(workbook.pivot_caches, [&](const PivotCache& cache) { return cache.id == old_id; });
  auto rebuilt = rebuild_pivot_cache(workbook, {{sheet, pivot}});
  if (!rebuilt) {
    // The rebuild has already left or restored the cells and outputs, so just the caches and the
    // table's definition are put back here.
    workbook.pivot_caches = kept;
    if (auto again = workbook.sheet_model_mut(sheet)) (*again)->pivots[index] = before;
    return std::unexpected(rebuilt.error());
  }
  return rebuilt;
}

}  // namespace norva::model
