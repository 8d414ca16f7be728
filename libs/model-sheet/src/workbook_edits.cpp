// Structural edits and sheet copies: the engine moves and copies cells and formulas, the model
// what it holds beside them.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_set>

#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sheet_edits.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

std::unexpected<ModelError> fail(ModelError error) {
  return std::unexpected(std::move(error));
}

// The records outside the engine that a line edit of a sheet rewrites in place, as they stood
// before it: put back when the engine's edit fails, so that nothing moved without the cells.
class OutsideRecords {
 public:
  // Copies from every sheet, not just the edited one, because a rule, chart or sparkline anywhere
  // may refer to the cells that move. Of each pivot cache only the three fields that describe its
  // source are kept.
  explicit OutsideRecords(const Workbook& workbook) {
    sheets_.reserve(workbook.sheets.size());
    for (const SheetModel& model : workbook.sheets)
      sheets_.push_back({model.cf_rules, model.validations, model.charts, model.sparkline_groups});
    caches_.reserve(workbook.pivot_caches.size());
    for (const PivotCache& cache : workbook.pivot_caches)
      caches_.push_back({cache.source, cache.source_deleted, cache.stale});
  }

  // Moves the sheet records out of this object, so it can serve only once. Each loop stops at the
  // shorter of the two lengths.
  void put_back(Workbook& workbook) noexcept {
    for (std::size_t id = 0; id < sheets_.size() && id < workbook.sheets.size(); ++id) {
      SheetModel& model = workbook.sheets[id];
      model.cf_rules = std::move(sheets_[id].cf_rules);
      model.validations = std::move(sheets_[id].validations);
      model.charts = std::move(sheets_[id].charts);
      model.sparkline_groups = std::move(sheets_[id].sparkline_groups);
    }
    for (std::size_t at = 0; at < caches_.size() && at < workbook.pivot_caches.size(); ++at) {
      PivotCache& cache = workbook.pivot_caches[at];
      cache.source = caches_[at].source;
      cache.source_deleted = caches_[at].source_deleted;
      cache.stale = caches_[at].stale;
    }
  }

 private:
  // The constructor fills this and Source by position, so the order of the fields must match the
  // order in its braces.
  struct Sheet {
    std::vector<CfRule> cf_rules;
    std::vector<DataValidation> validations;
    std::vector<ChartObject> charts;
    std::vector<SparklineGroup> sparkline_groups;
  };
  struct Source {
    CellRect source;
    bool source_deleted;
    bool stale;
  };
  std::vector<Sheet> sheets_;
  std::vector<Source> caches_;
};

static_assert(std::is_nothrow_move_assignable_v<SheetModel>,
              "a shifted sheet model is put in place by a move that cannot fail");

// The model's half of an edit that moves cells. Whatever of the model can fail is made before
// the engine moves them: `shift_records` shifts the references elsewhere in place, over a copy
// of what they were, and answers the edited sheet's model shifted on a copy; `move_cells(bool*)`
// has the engine move the cells, setting the flag once they have. A refusal or a fault before
// that puts the records back; once the cells have moved the copy goes in and `made` is set,
// and a fault leaves the edit for the caller to take back.
template <class ShiftRecords, class MoveCells>
formula::EngineResult<RecalcOutcome> move_with_records(Workbook& workbook, SheetId sheet,
                                                       bool* made,
                                                       const ShiftRecords& shift_records,
                                                       const MoveCells& move_cells) {
  std::optional<SheetModel> shifted;
  // Taken outside the try block: if copying throws, nothing has been changed yet and there is
  // nothing to put back.
  OutsideRecords outside(workbook);
  std::optional<formula::EngineResult<RecalcOutcome>> edited;
  bool moved = false;
  // Runs after a success and also inside the catch block, where a second exception would replace
  // the first. `shifted` is empty when the edit has no lines or the sheet has no model slot, and
  // the stored model is then left alone.
  const auto take_records = [&] {
    if (shifted) workbook.sheets[sheet] = std::move(*shifted);
    if (made) *made = true;
  };
  try {
    shifted = shift_records();
    edited = move_cells(&moved);
  } catch (...) {
    // The flag, not the exception, decides which way to go. Before the cells move the old records
    // still fit them; afterwards only the shifted ones do.
    if (!moved) {
      outside.put_back(workbook);
      throw;
    }
    take_records();
    throw;
  }
  // A refusal arrives as an error value and not as an exception, so the references already shifted
  // have to be put back on this path too.
  if (!*edited) {
    outside.put_back(workbook);
  } else {
    take_records();
  }
  return std::move(*edited);
}

}  // namespace

// Rewrites what refers to the moving cells from outside the edited sheet's own model copy: pivot
// sources, conditional formats, charts and sparklines. It changes the workbook in place, so it has
// to run under the saved copies that move_with_records holds. A sheet for which the engine has no
// name is left untouched.
void Workbook::shift_outside_references(SheetId sheet, const BandedEdit& edit) {
  std::optional<std::string> name = engine.sheet_name(sheet);
  if (!name) return;
  shift_pivot_sources(*this, sheet, edit);
  shift_cf_rules(*this, sheet, edit);
  shift_charts(*this, sheet, edit);
  const formula::StructuralEdit engine_edit = structural_edit_of(edit);
  for (SheetId id : engine.sheet_order()) {
    if (id >= sheets.size() || sheets[id].sparkline_groups.empty()) continue;
    // Sparklines sit in cells, so their locations move only on the edited sheet, while the ranges
    // they read may lie on it from any sheet and are shifted for all.
    if (id == sheet) shift_sparkline_locations(sheets[id].sparkline_groups, edit);
    const std::string own = engine.sheet_name(id).value_or("");
    for (SparklineGroup& group : sheets[id].sparkline_groups) {
      shift_reference_texts(group.reference_texts(), own, *name, engine_edit);
    }
  }
}

// The one-run form of apply_line_runs, and the path taken by the four insert and delete calls
// below.
std::expected<RecalcOutcome, ModelError> Workbook::apply_line_edit(SheetId sheet,
                                                                   const LineEdit& edit,
                                                                   bool* made,
                                                                   formula::TakenColumns* taken) {
  // An edit of no lines changes nothing, but its line must still lie on the grid.
  if (edit.count == 0 && edit.at > edit_limit(edit.kind)) {
    if (!is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
    return fail(cell_off_grid_error());
  }
  return apply_line_runs(sheet, LineRuns(edit), made, taken);
}

// The order of the stages matters. All refusals made here come first, then the formulas that name
// removed table columns are rewritten, then the records and cells move together, and last come
// header texts, the engine's tables and the pivots, which need the new positions. A new check
// belongs above rewrite_removed_table_columns, because OutsideRecords does not cover the formulas
// it changes.
std::expected<RecalcOutcome, ModelError> Workbook::apply_line_runs(SheetId sheet,
                                                                   const LineRuns& edit,
                                                                   bool* made,
                                                                   formula::TakenColumns* taken) {
  // Each run is checked as its one-run edit would be; a table pushed right by several column
  // insertions is pushed by all the runs at or before it.
  std::uint64_t inserted = 0;
  for (std::size_t k = 0; k < edit.size(); ++k) {
    if (auto refused = check_line_edit(sheet_model(sheet), edit.step(k))) return fail(*refused);
    // The total grows with each run: inserting 2 columns at 3 and 3 columns at 8 tests the tables
    // against 2 at column 3 and then against 5 at column 8.
    inserted += edit.runs()[k].count;
    if (edit.kind() == EditKind::InsertCols) {
      for (const Table& table : sheet_model(sheet).tables) {
        // The total is kept in 64 bits and capped at the width of the grid before it is narrowed
        // to 32, so a huge sum cannot wrap into a small, harmless-looking count.
        if (table_blocks_column_insert(
                {edit.kind(), edit.runs()[k].at, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                      inserted, kLastCol + 1))},
                table))
          return fail(cell_off_grid_error());
      }
    }
  }
  if (!is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
  // The edits the engine refuses for their size are refused here first, so that no formula
  // rewrite of removed table columns outlives a refused edit.
  const std::uint64_t lines = std::uint64_t{edit_limit(edit.kind())} + 1;
  for (const formula::LineRun& run : edit.runs()) {
    // A run may reach exactly to the end of the grid. On an axis of 10 lines, 3 lines at 7 pass,
    // as 7 + 3 = 10, and 4 lines at 7 are refused.
    if (run.at >= lines || std::uint64_t{run.at} + run.count > lines) return fail(cell_off_grid_error());
  }
  std::vector<CellRef> rewritten;
  // Done while the model still lists the columns, because their names are read from there. The
  // cells collected hold positions from before the move and are mapped to the new ones further
  // down.
  if (edit.kind() == EditKind::DeleteCols) {
    for (std::size_t k = edit.size(); k-- > 0;) {
      std::vector<CellRef> cells = rewrite_removed_table_columns(sheet, edit.step(k));
      rewritten.insert(rewritten.end(), cells.begin(), cells.end());
    }
  }
  std::vector<TableHeaderText> headers;
  bool had_tables = false;
  auto outcome = move_with_records(
      *this, sheet, made,
      [&]() -> std::optional<SheetModel> {
        // With no lines to move, no record is shifted, but the engine is still called and supplies
        // the outcome.
        if (edit.empty()) return std::nullopt;
        // The last run goes first, because a shift at a later line leaves the lines before it in
        // place. Removing rows 3 and 8 in the other order would find the old row 8 at row 7.
        for (std::size_t k = edit.size(); k-- > 0;) {
          const LineEdit step = edit.step(k);
          shift_outside_references(sheet, BandedEdit{std::nullopt, step.kind, step.at, step.count});
        }
        if (sheet >= sheets.size()) return std::nullopt;
        // Noted before the shift, since a deletion can leave the sheet with no table, and the
        // engine must hear of that as well.
        had_tables = !sheets[sheet].tables.empty();
        std::optional<SheetModel> shifted = sheets[sheet];
        headers = shift_sheet_lines(*shifted, edit);
        return shifted;
      },
      [&](bool* moved) {
        return engine.edit_line_runs(sheet, edit.kind(), edit.runs(), false, moved, taken);
      });
  if (!outcome) return fail(ModelError::from_engine(outcome.error()));
  std::vector<CellRef> moved_rewrites;
  // Rewritten cells on the edited sheet are reported where they now stand, and those that were
  // deleted are dropped. With column 2 removed, a formula rewritten in column 5 is reported in
  // column 4. Cells on other sheets keep their positions.
  for (CellRef cell : rewritten) {
    if (cell.sheet == sheet) {
      auto moved = edit.shift_cell({cell.row, cell.col});
      if (!moved) continue;
      cell.row = moved->row;
      cell.col = moved->col;
    }
    moved_rewrites.push_back(cell);
  }
  add_changed_cells(*outcome, std::move(moved_rewrites));
  if (edit.empty()) return std::move(*outcome);

  if (had_tables) {
    // The header names come from the shifted tables and are written once the cells have moved.
    // Quoting makes a name such as 2024 go in as text and not as a number. The tables are sent to
    // the engine after this.
    for (const TableHeaderText& header : headers) {
      (void)engine.set_cell_from_text(CellRef{sheet, header.row, header.col},
                                      quote_text_input(header.name));
    }
    add_changed_cells(*outcome, rebuild_engine_tables());
  }
  // The cells moved with the edit; the outputs, locations and areas follow them.
  if (!sheet_model(sheet).pivots.empty()) refresh_sheet_pivots(*this, sheet);
  return std::move(*outcome);
}

std::expected<RecalcOutcome, ModelError> Workbook::insert_rows(SheetId sheet, std::uint32_t at,
                                                               std::uint32_t count) {
  return apply_line_edit(sheet, {EditKind::InsertRows, at, count});
}

std::expected<RecalcOutcome, ModelError> Workbook::delete_rows(SheetId sheet, std::uint32_t at,
                                                               std::uint32_t count) {
  return apply_line_edit(sheet, {EditKind::DeleteRows, at, count});
}

std::expected<RecalcOutcome, ModelError> Workbook::insert_cols(SheetId sheet, std::uint32_t at,
                                                               std::uint32_t count) {
  return apply_line_edit(sheet, {EditKind::InsertCols, at, count});
}

std::expected<RecalcOutcome, ModelError> Workbook::delete_cols(SheetId sheet, std::uint32_t at,
                                                               std::uint32_t count) {
  return apply_line_edit(sheet, {EditKind::DeleteCols, at, count});
}

// Shifts only the cells inside the band between band_a and band_b, through the same sequence of
// saved records and engine move as whole-line edits. A count of 0 shifts no records and refreshes
// no pivots, but it is still checked and passed to the engine.
std::expected<RecalcOutcome, ModelError> Workbook::shift_cells(SheetId sheet, const LineEdit& edit,
                                                               std::uint32_t band_a,
                                                               std::uint32_t band_b, bool* made) {
  const BandedEdit banded = band_edit(edit, band_a, band_b);
  if (auto refused = check_cell_shift(sheet_model(sheet), banded)) return fail(*refused);
  auto outcome = move_with_records(
      *this, sheet, made,
      [&]() -> std::optional<SheetModel> {
        if (edit.count == 0) return std::nullopt;
        shift_outside_references(sheet, banded);
        if (sheet >= sheets.size()) return std::nullopt;
        std::optional<SheetModel> shifted = sheets[sheet];
        shift_sheet_cells(*shifted, banded);
        return shifted;
      },
      [&](bool* moved) {
        return engine.shift_cells(sheet, edit.kind, edit.at, edit.count, band_a, band_b, moved);
      });
  if (!outcome) return fail(ModelError::from_engine(outcome.error()));
  if (edit.count != 0 && !sheet_model(sheet).pivots.empty()) refresh_sheet_pivots(*this, sheet);
  return std::move(*outcome);
}

// Works in two passes: names are copied out of the tables first, and formulas are rewritten
// afterwards, so the rewriting does not depend on references into the model. It must run before
// the tables are shifted. For a table starting at column 2 with columns A, B and C, deleting one
// column at 3 collects B.
std::vector<CellRef> Workbook::rewrite_removed_table_columns(SheetId sheet, const LineEdit& edit) {
  std::vector<CellRef> changed;
  // The end is exclusive and computed in 64 bits, so a large count cannot wrap it below the start.
  const std::uint64_t end = std::uint64_t{edit.at} + edit.count;
  std::vector<std::pair<std::string, std::vector<std::string>>> removals;
  for (const Table& table : sheet_model(sheet).tables) {
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      std::uint64_t col = std::uint64_t{table.c0} + i;
      if (col >= edit.at && col < end) removed.push_back(table.columns[i].name);
    }
    if (!removed.empty()) removals.emplace_back(table.name, std::move(removed));
  }
  for (const auto& [table, removed] : removals) {
    RecalcOutcome outcome = rewrite_formulas_for_table_columns(*this, table, removed);
    const std::vector<CellRef> cells = formula::changed_cells(outcome);
    changed.insert(changed.end(), cells.begin(), cells.end());
  }
  return changed;
}

// Gives the tables of a copied sheet names and ids that differ from those of the source. They are
// taken out of the sheet first, so that their carried-over names and ids do not count as used
// while new ones are picked.
void Workbook::renumber_copied_tables(SheetId copy) {
  std::vector<Table> source = std::move(sheets[copy].tables);
  sheets[copy].tables.clear();
  // Matches "Table" followed by digits alone: "Table12" does, "TableA" does not. The size test
  // keeps out a bare "Table", since all_of is true for an empty range.
  auto numbered = [](const std::string& name) {
    return name.size() > 5 && name.starts_with("Table") &&
           std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Each copy is stored before the next is named, so the names and ids given so far count.
  for (Table table : source) {
    std::string old_name = table.name;
    std::string name;
    if (numbered(old_name)) {
      name = next_table_name(*this);
    } else {
      // Other names keep their stem and take the first number that is accepted, from 2 up: "Sales"
      // becomes "Sales2", or "Sales3" if that is taken.
      name = old_name;
      for (std::uint64_t n = 2; !check_table_name(*this, name, std::nullopt); ++n)
        name = old_name + std::to_string(n);
    }
    table.id = next_table_id(*this);
    table.name = name;
    sheets[copy].tables.push_back(std::move(table));
    // The copied formulas still use the source table's name, so it is replaced with the new one.
    engine.rewrite_all_formulas(true, copy, [&](const formula::Expr& node, const CellRef&) {
      return rename_table_rule(node, old_name, name);
    });
  }
}

// The engine copies the cells, and the model is copied beside them and then freed of what must be
// unique in the workbook: comment ids, pivot ids and names, and table ids and names are given
// anew.
std::expected<std::pair<SheetId, RecalcOutcome>, ModelError> Workbook::duplicate_sheet(
    SheetId source, std::string_view name) {
  if (auto refused = check_sheet_name(name)) return fail(*refused);
  auto copied = engine.duplicate_sheet(source, name);
  if (!copied) return fail(ModelError::from_engine(copied.error()));
  const SheetId copy = copied->first;
  // Copied by value before `sheets` can grow, because the resize below would invalidate a
  // reference to the source model. Slicers are not carried over, and a copy of a hidden sheet is
  // visible.
  SheetModel model = sheet_model(source);
  model.slicers.clear();
  model.hidden = false;
  model.very_hidden = false;
  if (sheets.size() <= copy) sheets.resize(std::size_t{copy} + 1);
  sheets[copy] = std::move(model);
  // Charts and sparklines that name the source sheet are pointed at the copy, so that the copy
  // draws its own cells.
  if (std::optional<std::string> source_name = engine.sheet_name(source)) {
    rename_sheet_in_charts(*this, copy, *source_name, name);
    for (SparklineGroup& group : sheets[copy].sparkline_groups) {
      rename_sheet_in_rule_formulas(group.reference_texts(), *source_name, name);
    }
  }
  sync_name_extras(std::pair{source, copy});

  // The copy is already in the engine's order, so the ids it carried over are in this set along
  // with those of all other sheets, replies included.
  std::unordered_set<std::string> used;
  for (SheetId id : engine.sheet_order()) {
    for (const Thread& thread : sheet_model(id).threads) {
      used.insert(thread.id);
      for (const Reply& reply : thread.replies)
        used.insert(reply.id);
    }
  }
  for (Thread& thread : sheets[copy].threads) {
    thread.id = copied_comment_id(copy, used, thread.id);
    for (Reply& reply : thread.replies)
      reply.id = copied_comment_id(copy, used, reply.id);
  }
  comment_ids.reset();

  // The reference holds to the end of the function because `sheets` does not grow again.
  SheetModel& copy_model = sheets[copy];
  if (!copy_model.pivots.empty()) {
    std::vector<PivotTable> pivots = std::move(copy_model.pivots);
    copy_model.pivots.clear();
    copy_model.pivot_outputs.clear();
    // Each pivot is stored before the next is numbered, so the ids and names already given count
    // as taken. The old outputs are cleared and then worked out again for the new pivots by the
    // refresh.
    for (PivotTable pivot : pivots) {
      pivot.id = next_pivot_id(*this);
      pivot.name = unique_pivot_name(*this);
      copy_model.pivots.push_back(std::move(pivot));
    }
    refresh_sheet_pivots(*this, copy);
  }
  if (!copy_model.tables.empty()) {
    // The tables are renamed before the engine receives the list, so that it is not handed two
    // tables with the same name.
    renumber_copied_tables(copy);
    RecalcOutcome tables = rebuild_engine_tables();
    (void)tables;
  }
  return std::pair{copy, std::move(copied->second)};
}

}  // namespace norva::model
