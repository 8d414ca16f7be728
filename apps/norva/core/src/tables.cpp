/*
 * Carries out the commands that create, rename, restyle, resize, extend and dissolve tables, and
 * describes their JSON form. A handler typically copies the table record, refuses bad arguments,
 * edits the copy, and applies the change as a series of Steps that join into one patch and one
 * inverse. Changes to names or columns that formulas refer to run a workbook-wide rewrite through
 * rewrite_with_undo; the copy then has to take over the rewritten formulas before it is stored, or
 * it would bring the old ones back. Ordinary typing enters through extend_table_on_input, which
 * may grow a table or fill a calculated column. The macros at the end bind command types to their
 * handlers, guards and fields.
 */
#include "norva/core/tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "descriptors.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/names.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/model_sheet/tables_json.hpp"
#include "norva/platform/unicode.hpp"
#include "table_steps.hpp"

namespace norva::core {

using namespace commands;
using namespace table_steps;
using model::Table;
using model::TableColumn;

namespace {

// The outcome of a command that finds nothing to change, such as a rename to the present name.
// Steps::push recognises the empty Compound and records no undo for it.
CommandOutcome empty_outcome() {
  return CommandOutcome{NorvaCommand{Compound{}}, Patch{}};
}

// The position counts from one, so callers add 1 to a zero-based index: the first column is
// "Column1".
std::string column_label(std::size_t position) {
  return "Column" + std::to_string(position);
}

// The column names for a table's header row, made unique among themselves.
std::vector<std::string> header_names(const model::Workbook& workbook, SheetId sheet,
                                      std::uint32_t row, std::uint32_t c0, std::uint32_t c1,
                                      bool read_cells) {
  // Repeats the names as column records, because unique_column_name compares against a column
  // list. The records are thrown away; the names alone are returned.
  std::vector<TableColumn> chosen;
  std::vector<std::string> names;
  for (std::uint32_t col = c0; col <= c1; ++col) {
    std::string name = read_cells ? header_text(workbook, {sheet, row, col}) : std::string{};
    // Blank header cells, and columns whose cells are not read, are named by their place in the
    // table: columns 3..5 become Column1, Column2 and Column3.
    if (name.empty()) name = column_label(col - c0 + 1);
    // Columns are named from left to right and checked against those already chosen, so with
    // repeated header texts the leftmost keeps its text.
    name = model::unique_column_name(name, chosen);
    chosen.push_back({0, name, std::nullopt, std::nullopt});
    names.push_back(std::move(name));
  }
  return names;
}

// Header cells written where the cell does not already hold the name as literal text.
std::vector<SavedCell> header_cells(const model::Workbook& workbook, SheetId sheet,
                                    const model::Table& table, bool keep_style) {
  std::vector<SavedCell> cells;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const auto col = static_cast<std::uint32_t>(table.c0 + k);
    const std::string& name = table.columns[k].name;
    // Skipping a cell that already shows the name keeps it out of the write and so out of the
    // patch and the undo.
    if (holds_literal_text(workbook, {sheet, table.r0, col}, name)) continue;
    // Quoting makes the name arrive as text; otherwise a header such as "=x" would be read as a
    // formula.
    cells.push_back({table.r0, col, model::quote_text_input(name),
                     keep_style ? own_style(workbook, sheet, table.r0, col) : 0});
  }
  return cells;
}

// The rules, validations and table formulas a rewrite may change are restored by the inverse of
// whatever command made it; the renames undo by renaming back.
std::vector<std::pair<SheetId, model::SheetModel>> capture_sheet_rules(
    const model::Workbook& workbook) {
  // The records in this image are filled with formatting rules and validations only. They serve
  // for comparison in rule_restores and must not be stored as whole sheets.
  std::vector<std::pair<SheetId, model::SheetModel>> image;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    const model::SheetModel& model = workbook.sheet_model(sheet);
    model::SheetModel rules;
    rules.cf_rules = model.cf_rules;
    rules.validations = model.validations;
    image.emplace_back(sheet, std::move(rules));
  }
  return image;
}

// Compares the live sheets with the image and makes restores just for the parts that differ, so a
// rewrite that touched no rule adds nothing to the undo.
std::vector<NorvaCommand> rule_restores(
    const model::Workbook& workbook,
    const std::vector<std::pair<SheetId, model::SheetModel>>& image, Patch& patch) {
  std::vector<NorvaCommand> restores;
  for (const auto& [sheet, rules] : image) {
    const model::SheetModel& now = workbook.sheet_model(sheet);
    bool changed = false;
    if (now.cf_rules != rules.cf_rules) {
      restores.push_back(NorvaCommand{RestoreCfRules{sheet, rules.cf_rules}});
      changed = true;
    }
    if (now.validations != rules.validations) {
      restores.push_back(NorvaCommand{RestoreValidations{sheet, rules.validations}});
      changed = true;
    }
    // A change of either kind lists the sheet in cf_sheets, validations included, and the sheet is
    // added once even if both changed.
    if (changed) add_sheet_once(patch.cf_sheets, sheet);
  }
  return restores;
}

// The calculated and totals formulas of the stored table taken over into the copy by column id,
// after a rewrite changed them in place.
void take_over_formulas(const model::Workbook& workbook, std::uint32_t id, model::Table& copy) {
  // Columns are matched by id because the copy may already have other columns or another order
  // than the stored table. New columns, whose id is not stored, keep what they have, and names and
  // ranges of the copy are left alone.
  const auto stored = workbook.find_table_by_id(id);
  if (!stored) return;
  const model::Table& now = workbook.sheet_model(stored->first).tables[stored->second];
  for (TableColumn& column : copy.columns) {
    auto same = std::ranges::find(now.columns, column.id, &TableColumn::id);
    if (same == now.columns.end()) continue;
    column.calculated_formula = same->calculated_formula;
    column.totals = same->totals;
  }
}

// What a rewrite of every formula of the workbook may change, as it stood before.
struct RewriteImage {
  // Filled by capture_sheet_rules, so these sheet records hold rules and validations and nothing
  // else.
  std::vector<std::pair<SheetId, model::SheetModel>> rules;
  std::vector<model::NameDef> names;
  // Lists just the sheets that have tables, each with its complete list as it stood before the
  // rewrite.
  std::vector<std::pair<SheetId, std::vector<model::Table>>> tables;
};

// Has to run before the rewrite, which changes rules, names and table formulas in place. Cells are
// not copied here; their former formulas come from the engine's rewrite journal.
RewriteImage rewrite_image(const model::Workbook& workbook) {
  RewriteImage image{capture_sheet_rules(workbook), workbook.defined_names(), {}};
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (!workbook.sheet_model(sheet).tables.empty())
      image.tables.emplace_back(sheet, workbook.sheet_model(sheet).tables);
  }
  return image;
}

// The restores of what a rewrite changed: the formulas the rewrite journal gave, then the rules,
// the names and the table lists that differ from the image.
std::vector<NorvaCommand> rewrite_restores(const model::Workbook& workbook,
                                           const std::vector<formula::FormulaText>& texts,
                                           const RewriteImage& image, Patch& patch) {
  // The mapping returns the cell it was given, because a rewrite changes formula texts but moves
  // no cell: the restores go to the same addresses.
  std::vector<NorvaCommand> restores = formula_restores(
      workbook, texts, [](const CellRef& cell) { return std::optional<CellRef>(cell); });
  std::vector<NorvaCommand> rule_parts = rule_restores(workbook, image.rules, patch);
  std::move(rule_parts.begin(), rule_parts.end(), std::back_inserter(restores));
  // The name list is sent to the patch only if the rewrite changed a defined name; comparing the
  // whole list spares tracking single edits.
  if (workbook.defined_names() != image.names) {
    restores.push_back(NorvaCommand{RestoreNames{image.names}});
    patch.names = name_infos(workbook, first_sheet(workbook));
  }
  // A list that differs from its image is restored whole, which brings back the calculated and
  // totals formulas held in the column records.
  for (const auto& [sheet, before] : image.tables) {
    if (workbook.sheet_model(sheet).tables != before)
      restores.push_back(NorvaCommand{RestoreTables{sheet, before}});
  }
  return restores;
}

// Runs a rewrite of every formula of the workbook; the inverse puts back the formula texts, the
// rules, the defined names and the table lists it changed (a table's calculated and totals
// formulas live in its record). The engine's rewrite journal is the before-image of the cells,
// so only the formulas the rewrite changed are copied. The restores stand in the journal, for
// the rollback of a fault in the rest of the command.
CommandOutcome rewrite_with_undo(ExecContext& ctx,
                                 const std::function<formula::RecalcOutcome()>& rewrite) {
  model::Workbook& workbook = ctx.workbook();
  // Taken before the engine journal opens and the rewrite runs; taken later, the comparison would
  // find no difference and undo would miss the change.
  const RewriteImage image = rewrite_image(workbook);
  // Remembers the journal's length, so that restores pushed halfway before a fault can be cut off
  // and built anew without duplicates.
  const std::size_t mark = ctx.journal.size();
  std::vector<formula::FormulaText> texts;
  // Serves both uses of the restores: copies go into the command journal for a rollback, and the
  // returned list becomes the inverse for undo.
  const auto journal_restores = [&](Patch& patch) {
    std::vector<NorvaCommand> restores = rewrite_restores(workbook, texts, image, patch);
    for (const NorvaCommand& restore : restores)
      ctx.journal.push_back(restore);
    return restores;
  };
  workbook.engine.open_rewrite_journal();
  std::optional<formula::RecalcOutcome> rewritten;
  Steps steps;
  std::vector<NorvaCommand> restores;
  // Taking the journal and building the restores stand inside the try along with the rewrite,
  // because formulas have already changed by then and a fault there must be rolled back as well.
  try {
    rewritten = rewrite();
    texts = workbook.engine.take_rewrite_journal();
    restores = journal_restores(steps.patch());
  } catch (...) {
    // What was rewritten before the fault goes back with the rollback of the command: the
    // journal stays open while a fault keeps its formulas from being taken, and what the fault
    // held is free again here.
    ctx.journal.resize(mark);
    try {
      // A non-empty `texts` means the fault came after the engine's journal was taken, so it is
      // used as it is instead of being taken again.
      if (texts.empty()) texts = workbook.engine.take_rewrite_journal();
      Patch unsent;
      (void)journal_restores(unsent);
    } catch (const std::exception&) {
      (void)workbook.engine.take_former_formulas();
    }
    // The first fault is passed on unchanged; a std::exception from the second attempt is
    // swallowed above so that it cannot replace it.
    throw;
  }
  // The step itself carries no inverse. The restores are folded in as a list, which keeps their
  // order of cell formulas, rules, names, tables; pushing them singly would turn it round.
  steps.push(CommandOutcome{std::nullopt, note_changed_cells(ctx.doc, {}, std::move(*rewritten))});
  steps.fold(std::move(restores));
  return std::move(steps).take();
}

// Puts an apostrophe before the characters that have a meaning in a structured reference: Net]Tax
// becomes Net']Tax, and No# becomes No'#.
std::string escaped_column(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '#' || c == '\'' || c == '[' || c == ']') out += '\'';
    out += c;
  }
  return out;
}

// Indexed by the numeric value of model::TotalsFunction and printed as SUBTOTAL's first argument.
// The entries must stay in the order of that enum, and a new function needs an entry here, or the
// index would run past the end.
constexpr int kSubtotalNumbers[] = {101, 103, 102, 104, 105, 107, 109, 110};

}  // namespace

// The filled block around a cell: grown while a cell next to its edges, corners included, holds
// a value. Each side grows as far as it can before the others are looked at again, so a tall
// block costs its height once per side, not once per row.
model::CellRect table_steps::current_region(const model::Workbook& workbook, SheetId sheet,
                                            std::uint32_t row, std::uint32_t col) {
  model::CellRect area{row, col, row, col};
  const auto extent = workbook.used_extent(sheet);
  // On a sheet without used cells the region is the starting cell itself.
  if (!extent) return area;
  const auto [last_row, last_col] = *extent;
  auto filled = [&](std::uint32_t r, std::uint32_t c) {
    return !workbook.cell_value_at({sheet, r, c}).is_empty();
  };
  // Looks one column beyond both sides of the area, which is how diagonal neighbours count: for
  // columns 2..4 it scans 1..5. The right end is cut at the last used column, since nothing lies
  // beyond it.
  auto row_filled = [&](std::uint32_t r) {
    const std::uint32_t left = area.c0 == 0 ? 0 : area.c0 - 1;
    const std::uint32_t right = std::min(area.c1 + 1, last_col);
    for (std::uint32_t c = left; c <= right; ++c) {
      if (filled(r, c)) return true;
    }
    return false;
  };
  // Same test for a column, scanning from one row above the area to one row below it, cut at row 0
  // and at the last used row.
  auto col_filled = [&](std::uint32_t c) {
    const std::uint32_t top = area.r0 == 0 ? 0 : area.r0 - 1;
    const std::uint32_t bottom = std::min(area.r1 + 1, last_row);
    for (std::uint32_t r = top; r <= bottom; ++r) {
      if (filled(r, c)) return true;
    }
    return false;
  };
  // Growth on one side can bring new neighbours within reach of another, so the four sides are
  // tried again until a full pass adds nothing. The used extent and the grid's edges bound the
  // growth, so the loop ends.
  for (bool grown = true; grown;) {
    grown = false;
    while (area.r1 < last_row && row_filled(area.r1 + 1)) ++area.r1, grown = true;
    while (area.r0 > 0 && row_filled(area.r0 - 1)) --area.r0, grown = true;
    while (area.c1 < last_col && col_filled(area.c1 + 1)) ++area.c1, grown = true;
    while (area.c0 > 0 && col_filled(area.c0 - 1)) --area.c0, grown = true;
  }
  return area;
}

// Gives the text to type into a totals cell. A column without totals yields an empty input, so
// writing the result also empties a cell whose total was taken away.
std::string totals_cell_input(const std::optional<model::TotalsCell>& totals,
                              std::string_view column_name) {
  if (!totals) return {};
  if (const auto* function = std::get_if<model::TotalsCell::Function>(&totals->value)) {
    // The reference names the column without the table, so it depends on the cell standing inside
    // the table. For the first function and a column named Net] the result is
    // =SUBTOTAL(101,[Net']]).
    return fmt::format("=SUBTOTAL({},[{}])",
                       kSubtotalNumbers[static_cast<std::size_t>(function->function)],
                       escaped_column(column_name));
  }
  // A label is quoted so that it stays text even if it looks like a formula or a number.
  if (const auto* label = std::get_if<model::TotalsCell::Label>(&totals->value)) {
    return model::quote_text_input(label->text);
  }
  // Custom is the remaining alternative of the variant; its formula is stored without the leading
  // '='.
  return "=" + std::get<model::TotalsCell::Custom>(totals->value).formula;
}

// Settles the area, the names and the overlap check before the first change. Then come, in this
// order, the sheet filter, the push that frees a header row, the header cells and the record.
CoreResult<CommandOutcome> create_table(ExecContext& ctx, const CreateTable& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_range(workbook, c.sheet, c.rect); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  model::CellRect area = c.rect;
  // A single selected cell stands for the filled block around it; a larger selection is taken
  // literally.
  if (area.r0 == area.r1 && area.c0 == area.c1) {
    area = table_steps::current_region(workbook, c.sheet, c.rect.r0, c.rect.c0);
  }
  // The final area is known before anything moves: checked first, so a refusal changes nothing.
  const std::uint32_t pushed = c.has_headers ? 0 : 1;
  // Without headers a new header row goes in above the data, which slides down by one: a selection
  // of rows 3..7 becomes a table over 3..8. The sum is 64-bit so the comparison with the last row
  // holds for any input.
  std::uint64_t last_row = std::uint64_t{area.r1} + pushed;
  // A header row alone would leave no data row, so a selection of just row 3 with headers becomes
  // a table over rows 3..4.
  if (last_row == area.r0) ++last_row;
  if (last_row > model::kLastRow) return std::unexpected(model::ModelError::invalid_range());
  // Read while the cells are still in place. With has_headers false the first row holds data, so
  // the names are made up instead of read.
  const auto names = header_names(workbook, c.sheet, area.r0, area.c0, area.c1, c.has_headers);
  model::Table table = model::new_table(model::next_table_id(workbook), model::next_table_name(workbook),
                                 area.r0, area.c0, static_cast<std::uint32_t>(last_row), area.c1,
                                 names);
  table.style = c.style ? *c.style : model::default_table_style_name(workbook.table_styles);
  // There is no own table to exempt, as the new record is not stored yet.
  if (auto ok = check_table_overlap(workbook, c.sheet, table, std::nullopt); !ok) {
    return std::unexpected(ok.error());
  }
  Steps steps;
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  if (model.auto_filter) {
    const model::AutoFilter& filter = *model.auto_filter;
    if (filter.r0 <= table.r1 && table.r0 <= filter.r1 && filter.c0 <= table.c1 &&
        table.c0 <= filter.c1) {
      // The sheet's filter gives way to the table's; the filter command will run this step.
      NorvaCommand restore{RestoreFilterState{c.sheet, model.auto_filter, model.sort_state}};
      // This change is made directly on the sheet model and not through execute_command, so the
      // restore has to be journaled here, and before the filter is reset.
      ctx.journal.push_back(restore);
      (*workbook.sheet_model_mut(c.sheet))->auto_filter.reset();
      Patch patch = sheets_patch(workbook);
      steps.push(CommandOutcome{std::move(restore), std::move(patch)});
    }
  }
  if (!c.has_headers) {
    // The whole band from the table's first row on moves down, and other tables lying wholly
    // inside it move along. One that is cut by the band makes the push refuse.
    auto pushed_down = push_rows_down(ctx, c.sheet, area.r0, 1, area.c0, area.c1, std::nullopt);
    if (auto done = steps.run(std::move(pushed_down)); !done) return std::unexpected(done.error());
  }
  // header_cells looks at the cells as they are after the push, so in a table made without headers
  // it finds the freed row and writes the names there, keeping the cells' styles.
  if (auto done = steps.run(write_cell_snapshots(ctx, c.sheet,
                                                 header_cells(workbook, c.sheet, table, true)));
      !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(put_table(ctx, c.sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> convert_to_range(ExecContext& ctx, const ConvertToRange& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  const auto& [sheet, table] = *found;
  // All ranges are checked before the first change, so a bad format is refused while the table is
  // still whole.
  for (const RangeFormat& format : c.formats) {
    if (auto ok = check_sheet_range(workbook, sheet, format.rect); !ok) {
      return std::unexpected(ok.error());
    }
  }
  Steps steps;
  // References to the table are converted while it still stands in the list; once its record is
  // gone its name would no longer lead to a range.
  steps.push(rewrite_with_undo(
      ctx, [&] { return workbook.engine.convert_table_references(table.name); }));
  // Read after the rewrite, which may have changed formulas inside the other tables of this sheet.
  // A list copied earlier would undo those changes when stored.
  std::vector<model::Table> tables = workbook.sheet_model(sheet).tables;
  std::erase_if(tables, [&](const model::Table& t) { return t.id == c.id; });
  if (auto done = steps.run(store_tables(ctx, sheet, std::move(tables))); !done) {
    return std::unexpected(done.error());
  }
  // The formats are applied as ordinary style commands after the record is gone, so their inverses
  // run before the table is put back on undo.
  for (const RangeFormat& format : c.formats) {
    NorvaCommand apply{ApplyStyle{sheet, format.rect, format.patch}};
    if (auto done = steps.run(execute_command(ctx, apply)); !done) {
      return std::unexpected(done.error());
    }
  }
  steps.patch().names = name_infos(workbook, first_sheet(workbook));
  return std::move(steps).take();
}

// Target of the inverse that store_tables makes. Its own inverse is again a RestoreTables with the
// list it replaced, so undo and redo use the same path.
CoreResult<CommandOutcome> restore_tables(ExecContext& ctx, const RestoreTables& c) {
  model::Workbook& workbook = ctx.workbook();
  // An empty list for a sheet that is gone (its deletion is undone elsewhere) has nothing to do.
  if (c.tables.empty() && !workbook.is_live(c.sheet)) return empty_outcome();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  auto done = store_tables(ctx, c.sheet, c.tables);
  // The merge follows the store, so the sheet records it sends already show the restored tables.
  if (done) merge_patch(done->patch, sheets_patch(workbook));
  return done;
}

namespace {

// What already named the new name of a table or column (#REF! until the rename) is rewritten by
// the rename back as well: the restores that give back, after it, the texts of the cell formulas
// `naming` it and of every name, rule, validation, chart and sparkline that mentions it.
std::vector<NorvaCommand> mentions_of_new_name(const model::Workbook& workbook,
                                               std::string_view name,
                                               std::vector<formula::FormulaText> naming) {
  // Must be called before the rewrite, since the restores carry the texts as they read now.
  // Suppose =New[Qty] already stands in a cell when table Old becomes New: the rename back would
  // turn it into =Old[Qty], and the restore then returns it to =New[Qty].
  std::vector<NorvaCommand> restores =
      formula_restores(workbook, std::move(naming),
                       [](const CellRef& cell) { return std::optional<CellRef>(cell); });
  if (auto names = names_mentioning(workbook, name)) restores.push_back(std::move(*names));
  std::ranges::move(records_mentioning(workbook, name), std::back_inserter(restores));
  return restores;
}

}  // namespace

CoreResult<CommandOutcome> rename_table(ExecContext& ctx, const RenameTable& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  // The comparison is exact, so a change of case alone, tax to Tax, is carried out as a rename.
  if (table.name == c.name) return empty_outcome();
  // The table's own id goes along so that the check knows which table is asking for the name.
  if (auto ok = model::check_table_name(workbook, c.name, c.id); !ok) {
    return std::unexpected(CoreError(std::move(ok.error())));
  }
  std::string old_name = std::exchange(table.name, c.name);
  // Collected ahead of the rewrite: afterwards, formulas that were changed to the new name could
  // not be told from those that had it before.
  std::vector<NorvaCommand> waiting = mentions_of_new_name(
      workbook, c.name, model::formulas_naming_table(workbook, c.name));
  // The restores of the rewrite roll a failure back; the command itself undoes by renaming back.
  Steps steps;
  steps.push({std::nullopt, rewrite_with_undo(ctx, [&] {
                              return model::rewrite_formulas_for_table_rename(workbook, old_name,
                                                                              c.name);
                            }).patch});
  // The copy was read before the rewrite and its formulas still use the old name; storing it as it
  // was would overwrite the rewritten ones.
  take_over_formulas(workbook, c.id, table);
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  for (NorvaCommand& restore : waiting)
    steps.push({std::move(restore), {}});
  // Pushed last and therefore undone first: the rename back rewrites the formulas, and the waiting
  // restores then correct those it should not have touched.
  steps.push({NorvaCommand{RenameTable{c.id, std::move(old_name)}}, {}});
  return std::move(steps).take();
}

CoreResult<CommandOutcome> rename_table_column(ExecContext& ctx, const RenameTableColumn& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.table);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  // c.column is an index into the table's columns, not a sheet column, and is tested before it is
  // used to index.
  if (c.column >= table.columns.size()) return std::unexpected(model::ModelError::invalid_range());
  if (c.name.empty()) return std::unexpected(invalid_table(fmt::format("column {} has no name", c.column + 1)));
  // Names are compared in lower case, so Qty and QTY clash. The column itself is skipped, which
  // allows changing just the case of its name.
  const std::string lowered = platform::to_lower(c.name);
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    if (k != c.column && platform::to_lower(table.columns[k].name) == lowered) {
      return std::unexpected(invalid_table("duplicate column " + c.name));
    }
  }
  std::string old_name = std::exchange(table.columns[c.column].name, c.name);
  // The new name is already in the copy here, but the copy is dropped, so nothing is stored.
  if (old_name == c.name) return empty_outcome();
  Steps steps;
  // The header cell shows the name; left alone, the next header check would rename the column
  // back after the cell. Its own inverse runs last, so undo gives the cell back exactly.
  const CellRef header{sheet, table.r0, table.c0 + c.column};
  const NorvaCommand write_header{
      SetInput{sheet, header.row, header.col, model::quote_text_input(c.name)}};
  // The header cell is written before the formula rewrite, and just when it does not show the name
  // yet. A table without a header row has no cell to write, and neither branch runs.
  if (table.header_row && !holds_literal_text(workbook, header, c.name)) {
    if (auto done = steps.run(execute_command(ctx, write_header)); !done) {
      return std::unexpected(done.error());
    }
  } else if (table.header_row) {
    // The cell named the column (a header check after an edit that put the text there): the
    // rename back writes the old name into it, so the undo gives it its text back last.
    steps.push({write_header, {}});
  }
  // Gathered before the rewrite, as in rename_table, so that formulas which already used the new
  // column name get their text back after an undo.
  std::vector<NorvaCommand> already_named = mentions_of_new_name(
      workbook, c.name, model::formulas_naming_table_column(workbook, table.name, c.name));
  steps.push({std::nullopt, rewrite_with_undo(ctx, [&] {
                              return model::rewrite_formulas_for_table_column_rename(
                                  workbook, table.name, old_name, c.name);
                            }).patch});
  // Refreshes the calculated and totals formulas by column id; the new column name already set in
  // the copy is not touched.
  take_over_formulas(workbook, c.table, table);
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  for (NorvaCommand& restore : already_named)
    steps.push({std::move(restore), {}});
  // Undo starts with this rename back, goes on with the restores of formulas that already used the
  // name, and reaches the header cell's step last.
  steps.push({NorvaCommand{RenameTableColumn{c.table, c.column, std::move(old_name)}}, {}});
  return std::move(steps).take();
}

// A style or look that is absent keeps the stored value. Cells and ranges stay as they are, so
// storing the record is the whole command.
CoreResult<CommandOutcome> set_table_style(ExecContext& ctx, const SetTableStyle& c) {
  auto found = table_by_id(ctx.workbook(), c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  if (c.style) table.style = *c.style;
  if (c.look) table.look = *c.look;
  return put_table(ctx, sheet, std::move(table));
}

namespace {

// Sum when the last column holds a number among the data rows, else count; a label "Total" in
// the first column of a wider table.
void set_default_totals(const model::Workbook& workbook, SheetId sheet, model::Table& table) {
  // Totals survive in the columns while the totals row is switched off, so switching it on again
  // brings back the earlier choice instead of the defaults.
  if (std::ranges::any_of(table.columns, [](const TableColumn& c) { return c.totals.has_value(); }))
    return;
  // In a table of one column the first is also the last, and its single totals cell is kept for
  // the function below.
  if (table.columns.size() > 1) table.columns.front().totals = model::TotalsCell{model::TotalsCell::Label{"Total"}};
  bool number = false;
  const std::uint32_t col = table.c1;
  // One number is enough to decide, so the visitor ends the walk at the first one. The totals row
  // lies outside the data rows and is not looked at.
  walk_region(workbook, {sheet, table.first_data_row(), col, table.last_data_row(), col},
              [&](const VisitedCell& cell) {
                number = workbook.cell_value_at({sheet, cell.row, col}).is_number();
                return !number;
              });
  table.columns.back().totals = model::TotalsCell{model::TotalsCell::Function{
      number ? model::TotalsFunction::Sum : model::TotalsFunction::Count}};
}

// With only_with_totals false, columns without totals produce an empty input, so the whole row is
// written and leftovers in it are emptied.
std::vector<SavedCell> totals_row_cells(const model::Workbook& workbook, SheetId sheet,
                                        const model::Table& table, bool only_with_totals) {
  std::vector<SavedCell> cells;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const TableColumn& column = table.columns[k];
    if (only_with_totals && !column.totals) continue;
    const auto col = static_cast<std::uint32_t>(table.c0 + k);
    cells.push_back({table.r1, col, totals_cell_input(column.totals, column.name),
                     own_style(workbook, sheet, table.r1, col)});
  }
  return cells;
}

// Turning the row off shrinks the record and clears the old cells; turning it on frees the row
// below, stores the grown record and writes the totals. Column totals stay in the record in both
// directions.
CoreResult<void> set_totals_row(ExecContext& ctx, Steps& steps, std::uint32_t id, bool on) {
  auto found = table_by_id(ctx.workbook(), id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  if (table.totals_row == on) return {};
  model::Workbook& workbook = ctx.workbook();
  if (!on) {
    // Taken before r1 shrinks, because the row to clear is then no longer part of the table's
    // range.
    const model::SheetRect old_row{sheet, table.r1, table.c0, table.r1, table.c1};
    table.r1 -= 1;
    table.totals_row = false;
    if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) return done;
    return steps.run(clear_block(ctx, old_row));
  }
  if (table.r1 == model::kLastRow) return std::unexpected(model::ModelError::invalid_range());
  model::Table grown = table;
  grown.r1 += 1;
  // Set together with r1: with both changed, the last data row stays where it was and the added
  // row counts as totals.
  grown.totals_row = true;
  set_default_totals(workbook, sheet, grown);
  const bool occupied =
      region_has_occupied_cell(workbook, {sheet, grown.r1, table.c0, grown.r1, table.c1});
  // The grown area may only meet what the push moves out of its way.
  if (!occupied) {
    // With the new row free no push is needed, so an overlap is refused before anything has
    // changed. In the other case the check has to wait, since what stands below may move away.
    if (auto ok = check_table_overlap(workbook, sheet, grown, id); !ok) return ok;
  }
  if (occupied) {
    if (auto done = steps.run(push_rows_down(ctx, sheet, grown.r1, 1, table.c0, table.c1, id));
        !done) {
      return done;
    }
    // Even after the push something may stand in the way, such as a merged range. The refusal then
    // comes after cells have moved, and the journal takes the push back.
    if (auto ok = check_table_overlap(workbook, sheet, grown, id); !ok) return ok;
  }
  // Built before `grown` is moved into put_table, and written after it: the totals formulas name
  // their columns without the table, so the record has to cover the row first.
  std::vector<SavedCell> cells = totals_row_cells(workbook, sheet, grown, false);
  if (auto done = steps.run(put_table(ctx, sheet, std::move(grown))); !done) return done;
  return steps.run(write_cell_snapshots(ctx, sheet, std::move(cells)));
}

// A table without its filter filters nothing: the rows the filter hid show again, whether the
// buttons go or the header row that carries them.
CoreResult<void> drop_table_filter(ExecContext& ctx, Steps& steps, SheetId sheet,
                                   model::Table& table) {
  // A filter without column conditions hides no rows, so there is nothing to show. Row numbers
  // come from the table as passed in, so callers must not have changed its range yet.
  if (table.auto_filter && !table.auto_filter->columns.empty()) {
    if (auto shown = steps.run(
            show_filtered_rows(ctx, sheet, table.first_data_row(), table.last_data_row()));
        !shown) {
      return shown;
    }
  }
  // Just the caller's copy loses its filter here; the caller still has to store it.
  table.auto_filter.reset();
  return {};
}

// A table whose filter lost columns runs what is left of it again, so that the rows only those
// columns hid show again.
CoreResult<void> refilter_table(ExecContext& ctx, Steps& steps, SheetId sheet, std::uint32_t id) {
  // Works on the stored table, so it has to follow the put_table that wrote the shortened filter.
  return steps.run(change_filtered_rows(
      ctx, sheet, [&] { return model::reapply_table_filter(ctx.workbook(), sheet, id); }));
}

CoreResult<void> set_header_row(ExecContext& ctx, Steps& steps, std::uint32_t id, bool on) {
  auto found = table_by_id(ctx.workbook(), id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  if (table.header_row == on) return {};
  model::Workbook& workbook = ctx.workbook();
  if (!on) {
    const model::SheetRect old_row{sheet, table.r0, table.c0, table.r0, table.c1};
    // Runs while header_row and r0 still describe the old layout, from which the data rows to show
    // are worked out.
    if (auto dropped = drop_table_filter(ctx, steps, sheet, table); !dropped) return dropped;
    table.header_row = false;
    // The header leaves and the data stays: a table over rows 4..9 becomes 5..9 with the same data
    // rows. The old header cells are cleared once the record has let go of them.
    table.r0 += 1;
    if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) return done;
    return steps.run(clear_block(ctx, old_row));
  }
  // The test for row 0 comes first, since table.r0 - 1 would wrap there.
  bool above_free = table.r0 > 0 &&
                    !region_has_occupied_cell(workbook,
                                              {sheet, table.r0 - 1, table.c0, table.r0 - 1, table.c1});
  if (above_free) {
    // A row without occupied cells can still belong to another table, whose blank cells the region
    // test does not see.
    for (const model::Table& other : workbook.sheet_model(sheet).tables) {
      if (other.id != id && other.r0 <= table.r0 - 1 && table.r0 - 1 <= other.r1 &&
          other.c0 <= table.c1 && table.c0 <= other.c1) {
        above_free = false;
      }
    }
  }
  if (above_free) {
    // The header takes the free row above, so no cell has to move.
    table.r0 -= 1;
  } else {
    if (table.r1 == model::kLastRow) return std::unexpected(model::ModelError::invalid_range());
    // With no table exempted, this table slides down along with its cells: one starting at row 5
    // moves to row 6, and its header then goes into row 5.
    if (auto done = steps.run(push_rows_down(ctx, sheet, table.r0, 1, table.c0, table.c1,
                                             std::nullopt));
        !done) {
      return done;
    }
    // The push moved the table with its cells; it is read again.
    auto moved = table_by_id(workbook, id);
    if (!moved) return std::unexpected(moved.error());
    table = std::move(moved->second);
    table.r0 -= 1;
  }
  table.header_row = true;
  std::vector<SavedCell> cells;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    // The names come from the column records, so a header that was switched off returns with the
    // names the table kept. The cells start with style 0.
    cells.push_back({table.r0, static_cast<std::uint32_t>(table.c0 + k),
                     model::quote_text_input(table.columns[k].name), 0});
  }
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) return done;
  return steps.run(write_cell_snapshots(ctx, sheet, std::move(cells)));
}

CoreResult<void> set_filter_button(ExecContext& ctx, Steps& steps, std::uint32_t id, bool on) {
  auto found = table_by_id(ctx.workbook(), id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  if (table.auto_filter.has_value() == on) return {};
  // The buttons sit in the header cells, so switching them on without that row is refused;
  // switching them off is not affected by this.
  if (on && !table.header_row) {
    return std::unexpected(invalid_table("filter buttons need the header row"));
  }
  if (on) {
    // Both branches change just the copy, which the put_table below stores once.
    table.auto_filter = model::fit_table_filter(table);
  } else if (auto dropped = drop_table_filter(ctx, steps, sheet, table); !dropped) {
    return dropped;
  }
  return steps.run(put_table(ctx, sheet, std::move(table)));
}

}  // namespace

CoreResult<CommandOutcome> set_table_options(ExecContext& ctx, const SetTableOptions& c) {
  // An unknown id is reported here even if the command sets no option at all; the helpers would
  // otherwise not run.
  if (auto found = table_by_id(ctx.workbook(), c.id); !found) return std::unexpected(found.error());
  Steps steps;
  // An option that is absent stays as it is. The helpers take the id and look the table up again,
  // because the step before may have moved or changed it.
  if (c.totals_row) {
    if (auto done = set_totals_row(ctx, steps, c.id, *c.totals_row); !done) {
      return std::unexpected(done.error());
    }
  }
  if (c.header_row) {
    if (auto done = set_header_row(ctx, steps, c.id, *c.header_row); !done) {
      return std::unexpected(done.error());
    }
  }
  // Comes after the header option, so one command can switch on the header row and the filter
  // buttons together.
  if (c.filter_button) {
    if (auto done = set_filter_button(ctx, steps, c.id, *c.filter_button); !done) {
      return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> set_totals_function(ExecContext& ctx, const SetTotalsFunction& c) {
  auto found = table_by_id(ctx.workbook(), c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  // c.col is a sheet column. The first test keeps the subtraction from wrapping when the column
  // lies left of the table: column 3 with c0 at 5 stops there.
  if (c.col < table.c0 || c.col - table.c0 >= table.columns.size()) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  TableColumn& column = table.columns[c.col - table.c0];
  column.totals = c.totals;
  std::vector<SavedCell> cells;
  // Without a totals row the choice is just recorded; set_totals_row writes it out when the row is
  // switched on.
  if (table.totals_row) {
    cells.push_back({table.r1, c.col, totals_cell_input(column.totals, column.name),
                     own_style(ctx.workbook(), sheet, table.r1, c.col)});
  }
  Steps steps;
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cells))); !done) {
    return std::unexpected(done.error());
  }
  return std::move(steps).take();
}

// Works out columns, headers and totals for the new range first, and refuses before anything
// changes. Then the order is: formula rewrite, clearing the old totals, the record, the new cells,
// the filter.
CoreResult<CommandOutcome> resize_table(ExecContext& ctx, const ResizeTable& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  const auto& [sheet, old] = *found;
  if (auto ok = check_sheet_range(workbook, sheet, c.rect); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (old.header_row && c.rect.r0 != old.r0) {
    return std::unexpected(invalid_table("the headers must remain in the same row"));
  }
  // Old and new range must share at least one cell; ranges that only touch are refused.
  if (c.rect.r1 < old.r0 || old.r1 < c.rect.r0 || c.rect.c1 < old.c0 || old.c1 < c.rect.c0) {
    return std::unexpected(invalid_table("the new range must overlap the table"));
  }
  std::vector<std::string> removed;
  for (std::size_t k = 0; k < old.columns.size(); ++k) {
    const std::uint64_t col = std::uint64_t{old.c0} + k;
    // Columns outside the new span are collected by name for the rewrite. For old columns 2..5 and
    // a new span of 3..6, the column at 2 is removed and one at 6 is new.
    if (col < c.rect.c0 || col > c.rect.c1) removed.push_back(old.columns[k].name);
  }
  std::vector<TableColumn> columns;
  std::vector<SavedCell> headers;
  std::uint32_t next_id = model::next_column_id(old.columns);
  // The loop leaves by the break after the last column, so it needs no comparison with c1 + 1. A
  // column inside both spans is taken over whole, id and formulas included.
  for (std::uint32_t m = c.rect.c0;; ++m) {
    if (m >= old.c0 && m - old.c0 < old.columns.size()) {
      columns.push_back(old.columns[m - old.c0]);
    } else {
      std::string name;
      if (old.header_row) name = header_text(workbook, {sheet, c.rect.r0, m});
      if (name.empty()) name = column_label(m - c.rect.c0 + 1);
      // Unique among the columns chosen so far and the old columns inside the new span.
      std::vector<TableColumn> taken = columns;
      for (std::size_t k = 0; k < old.columns.size(); ++k) {
        const std::uint64_t col = std::uint64_t{old.c0} + k;
        if (col >= c.rect.c0 && col <= c.rect.c1) taken.push_back(old.columns[k]);
      }
      name = model::unique_column_name(name, taken);
      // Ids are counted over the old columns and the new ones together, so a new column does not
      // get the id of one that is just being removed; take_over_formulas matches by id and would
      // mix them up.
      std::vector<TableColumn> with_new = old.columns;
      with_new.insert(with_new.end(), columns.begin(), columns.end());
      columns.push_back({next_id, name, std::nullopt, std::nullopt});
      with_new.push_back(columns.back());
      next_id = model::next_column_id(with_new);
      if (old.header_row) {
        headers.push_back({c.rect.r0, m, model::quote_text_input(name),
                           own_style(workbook, sheet, c.rect.r0, m)});
      }
    }
    if (m == c.rect.c1) break;
  }
  model::Table table = old;
  table.r0 = c.rect.r0;
  table.c0 = c.rect.c0;
  table.r1 = c.rect.r1;
  table.c1 = c.rect.c1;
  table.columns = std::move(columns);
  // The two flags add up as 0 or 1: with both a header and a totals row at r0 4, r1 has to be at
  // least 6.
  if (std::uint64_t{table.r1} < std::uint64_t{table.r0} + table.header_row + table.totals_row) {
    return std::unexpected(invalid_table("a table needs a data row"));
  }
  // This expression also edits the copy: conditions on columns outside the new span are erased,
  // and the flag records that at least one went, so the filter is run again at the end.
  const bool filter_shrinks =
      table.auto_filter && std::erase_if(table.auto_filter->columns, [&](const model::FilterColumn& f) {
        return f.col < c.rect.c0 || f.col > c.rect.c1;
      }) > 0;
  if (auto ok = check_table_overlap(workbook, sheet, table, c.id); !ok) {
    return std::unexpected(ok.error());
  }
  // A moving totals row is cleared before the table takes its new rows: a totals formula left in
  // what becomes a data row would count itself, and the page would be told of a circular
  // reference.
  std::vector<SavedCell> cleared;
  std::vector<SavedCell> totals;
  if (table.totals_row && table.r1 != old.r1) {
    for (std::size_t k = 0; k < old.columns.size(); ++k) {
      const auto col = static_cast<std::uint32_t>(old.c0 + k);
      // Just the old totals cells in columns that stay in the table are emptied, and their styles
      // are kept.
      if (old.columns[k].totals && col >= c.rect.c0 && col <= c.rect.c1) {
        cleared.push_back({old.r1, col, "", own_style(workbook, sheet, old.r1, col)});
      }
    }
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      if (!table.columns[k].totals) continue;
      const auto col = static_cast<std::uint32_t>(table.c0 + k);
      totals.push_back({table.r1, col, totals_cell_input(table.columns[k].totals, table.columns[k].name),
                        own_style(workbook, sheet, table.r1, col)});
    }
  }
  // Both values are read here because `table` is moved into put_table further down.
  const std::uint32_t old_last = old.last_data_row();
  const std::uint32_t new_last = table.last_data_row();
  Steps steps;
  if (!removed.empty()) {
    // The rewrite receives the old table name and the lost columns while the stored table still
    // has them.
    steps.push(rewrite_with_undo(ctx, [&] {
      return model::rewrite_formulas_for_table_columns(workbook, old.name, removed);
    }));
    take_over_formulas(workbook, c.id, table);
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cleared))); !done) {
    return std::unexpected(done.error());
  }
  std::vector<SavedCell> cells = std::move(headers);
  cells.insert(cells.end(), totals.begin(), totals.end());
  // Added data rows get the calculated formulas: with the last data row going from 9 to 12, rows
  // 10..12 are filled. A table that shrinks or keeps its length needs none.
  if (new_last > old_last) {
    std::vector<SavedCell> calculated =
        calculated_column_cells(workbook, sheet, table, old_last + 1, new_last);
    cells.insert(cells.end(), calculated.begin(), calculated.end());
  }
  // The record goes in before the cells, so that the totals formulas, which name a column but no
  // table, are written inside the new range.
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cells))); !done) {
    return std::unexpected(done.error());
  }
  if (filter_shrinks) {
    if (auto done = refilter_table(ctx, steps, sheet, c.id); !done) {
      return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> insert_table_rows(ExecContext& ctx, const InsertTableRows& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  // Insertion is allowed one past the last data row, which appends. Testing count for zero here
  // also keeps c.at + c.count - 1 below from describing an empty span.
  if (c.count == 0 || c.at < table.first_data_row() ||
      std::uint64_t{c.at} > std::uint64_t{table.last_data_row()} + 1) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  if (std::uint64_t{table.r1} + c.count > model::kLastRow) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  model::Table grown = table;
  grown.r1 += c.count;
  Steps steps;
  // The exemption lets the block cut through this table: its lower rows, a totals row among them,
  // move down as cells, while its record grows through put_table.
  if (auto done = steps.run(push_rows_down(ctx, sheet, c.at, c.count, table.c0, table.c1, c.id));
      !done) {
    return std::unexpected(done.error());
  }
  // Done after the push, because cells and tables below may have made room by then. A refusal here
  // relies on the journal to move them back.
  if (auto ok = check_table_overlap(workbook, sheet, grown, c.id); !ok) {
    return std::unexpected(ok.error());
  }
  // Inserting 2 rows at row 5 fills the calculated columns of rows 5..6; other columns of the new
  // rows stay empty.
  std::vector<SavedCell> cells =
      calculated_column_cells(workbook, sheet, grown, c.at, c.at + c.count - 1);
  if (auto done = steps.run(put_table(ctx, sheet, std::move(grown))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cells))); !done) {
    return std::unexpected(done.error());
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> delete_table_rows(ExecContext& ctx, const DeleteTableRows& c) {
  auto found = table_by_id(ctx.workbook(), c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  const std::uint32_t first = table.first_data_row();
  const std::uint32_t last = table.last_data_row();
  // A zero count is caught first, so count - 1 does not wrap, and the end is summed in 64 bits.
  if (c.count == 0 || c.at < first || std::uint64_t{c.at} + c.count - 1 > last) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  Steps steps;
  std::uint32_t removed = c.count;
  if (c.at == first && c.count == last - first + 1) {
    // A table keeps one data row: the last is emptied and the others go.
    if (auto done = steps.run(clear_block(ctx, {sheet, last, table.c0, last, table.c1})); !done) {
      return std::unexpected(done.error());
    }
    // For data rows 3..6 all deleted, row 6 is emptied, rows 3..5 are removed, and the blank row
    // ends up at 3.
    removed -= 1;
  }
  // The table had a single data row: emptying it was the whole command and the record is
  // unchanged.
  if (removed == 0) return std::move(steps).take();
  // Copied because the table is moved into put_table before the cells are removed.
  const std::uint32_t c0 = table.c0;
  const std::uint32_t c1 = table.c1;
  // The record shrinks here, since remove_rows_in_cols gets this table's id and leaves it out of
  // the move.
  table.r1 -= removed;
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(remove_rows_in_cols(ctx, sheet, c.at, removed, c0, c1, c.id)); !done) {
    return std::unexpected(done.error());
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> insert_table_cols(ExecContext& ctx, const InsertTableCols& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  // Position c1 + 1 is allowed and appends on the right. The width is summed in 64 bits before it
  // is compared with the grid.
  if (c.count == 0 || c.at < table.c0 || std::uint64_t{c.at} > std::uint64_t{table.c1} + 1 ||
      std::uint64_t{table.c1} + c.count > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  model::Table grown = table;
  std::vector<SavedCell> headers;
  for (std::uint32_t k = 0; k < c.count; ++k) {
    // New columns are labelled by their place: in a table starting at column 2, inserting two at
    // column 4 gives positions 2 and 3, so Column3 and Column4. Names are checked against `grown`,
    // which already contains those inserted in earlier rounds.
    const std::size_t position = c.at - table.c0 + k;
    std::string name = model::unique_column_name(column_label(position + 1), grown.columns);
    grown.columns.insert(grown.columns.begin() + static_cast<std::ptrdiff_t>(position),
                         {model::next_column_id(grown.columns), name, std::nullopt, std::nullopt});
    if (table.header_row) headers.push_back({table.r0, c.at + k, model::quote_text_input(name), 0});
  }
  grown.c1 += c.count;
  Steps steps;
  // Just the table's own rows are pushed, so cells above and below it in the same sheet columns
  // stay.
  if (auto done = steps.run(push_cols_right(ctx, sheet, c.at, c.count, table.r0, table.r1, c.id));
      !done) {
    return std::unexpected(done.error());
  }
  if (auto ok = check_table_overlap(workbook, sheet, grown, c.id); !ok) {
    return std::unexpected(ok.error());
  }
  // The record with its new columns is stored before their header cells are written.
  if (auto done = steps.run(put_table(ctx, sheet, std::move(grown))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(headers))); !done) {
    return std::unexpected(done.error());
  }
  return std::move(steps).take();
}

CoreResult<CommandOutcome> delete_table_cols(ExecContext& ctx, const DeleteTableCols& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = table_by_id(workbook, c.id);
  if (!found) return std::unexpected(found.error());
  auto [sheet, table] = std::move(*found);
  if (c.count == 0 || c.at < table.c0 || std::uint64_t{c.at} + c.count - 1 > table.c1) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  // The rows are kept apart because the table may be moved away or gone when the cells are
  // removed.
  const std::uint32_t r0 = table.r0;
  const std::uint32_t r1 = table.r1;
  Steps steps;
  bool filter_shrinks = false;
  if (c.count == table.columns.size()) {
    // The table goes with its filter: the rows the filter hid show again.
    if (table.auto_filter && !table.auto_filter->columns.empty()) {
      // Runs before the record is erased, while the table's range still tells which rows to show.
      if (auto shown = steps.run(show_filtered_rows(ctx, sheet, table.first_data_row(),
                                                    table.last_data_row()));
          !shown) {
        return std::unexpected(shown.error());
      }
    }
    // Read again after the filter step and stored without this table. The cells themselves are
    // removed below, for both branches.
    std::vector<model::Table> tables = workbook.sheet_model(sheet).tables;
    std::erase_if(tables, [&](const model::Table& t) { return t.id == c.id; });
    if (auto done = steps.run(store_tables(ctx, sheet, std::move(tables))); !done) {
      return std::unexpected(done.error());
    }
  } else {
    const std::size_t from = c.at - table.c0;
    std::vector<std::string> removed;
    for (std::size_t k = from; k < from + c.count; ++k)
      removed.push_back(table.columns[k].name);
    // The rewrite gets the names before the columns leave the record, and the formulas it changed
    // are taken over before the copy is stored.
    steps.push(rewrite_with_undo(ctx, [&] {
      return model::rewrite_formulas_for_table_columns(workbook, table.name, removed);
    }));
    take_over_formulas(workbook, c.id, table);
    table.columns.erase(table.columns.begin() + static_cast<std::ptrdiff_t>(from),
                        table.columns.begin() + static_cast<std::ptrdiff_t>(from + c.count));
    table.c1 -= c.count;
    if (table.auto_filter) {
      std::vector<model::FilterColumn> kept;
      for (model::FilterColumn column : table.auto_filter->columns) {
        // The first comparison keeps the subtraction from wrapping. Deleting 2 columns at 4 drops
        // a condition on column 5, moves one on 7 to 5, and leaves one on 3.
        if (column.col >= c.at && column.col - c.at < c.count) {
          filter_shrinks = true;
          continue;
        }
        if (column.col >= c.at) column.col -= c.count;
        kept.push_back(column);
      }
      table.auto_filter->columns = std::move(kept);
    }
    if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
      return std::unexpected(done.error());
    }
  }
  // The table, if it remains, already has its new width; passing its id keeps its record out of
  // the block move.
  if (auto done = steps.run(remove_cols_in_rows(ctx, sheet, c.at, c.count, r0, r1, c.id)); !done) {
    return std::unexpected(done.error());
  }
  // Last, because the filter must see both the stored record and the cells in their new columns.
  if (filter_shrinks) {
    if (auto done = refilter_table(ctx, steps, sheet, c.id); !done) {
      return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

namespace {

// Whether data row j keeps a calculated fill from running: a literal, a spilled piece, or a
// formula other than the column's calculated one, as it stands or moved to its row (compared as
// trees, so that the check reads no text).
bool row_blocks_calculated_fill(const model::Workbook& workbook, SheetId sheet, std::uint32_t row,
                                std::uint32_t col, std::uint32_t first,
                                const std::optional<formula::Expr>& calculated) {
  const formula::CellView content = workbook.engine.cell_entry({sheet, row, col});
  switch (content.kind) {
    // A blank cell has nothing to lose, so the fill may write over it.
    case formula::CellView::Kind::Empty:
      return false;
    case formula::CellView::Kind::Formula:
      // Without a calculated formula to compare with, a formula standing in another row is taken
      // as the user's own and stops the fill.
      if (!calculated || content.expr == nullptr) return true;
      // Two forms count as the column's own: the formula exactly as stored, and the one moved from
      // the first data row. With the first row at 3, the cell in row 7 is compared with the
      // formula moved by 4.
      return *content.expr != *calculated &&
             *content.expr != formula::offset_formula(*calculated, std::int64_t{row} - first, 0);
    default:
      return true;
  }
}

// Returns nothing when the typed value is an ordinary input, which the caller then handles; a
// value, success or error, means the input was dealt with here. The filled rows include the typed
// one.
std::optional<CoreResult<CommandOutcome>> fill_calculated_column(ExecContext& ctx, SheetId sheet,
                                                                 model::Table table, std::uint32_t row,
                                                                 std::uint32_t col,
                                                                 std::string_view input) {
  model::Workbook& workbook = ctx.workbook();
  if (!input.starts_with('=')) return std::nullopt;
  const std::uint32_t first = table.first_data_row();
  const std::uint32_t last = table.last_data_row();
  // Header and totals cells do not start a fill. The last test also rules out a table whose header
  // and totals rows leave no data row: two flags against a height difference of 1.
  if (row < first || row > last || std::uint32_t{table.header_row} + table.totals_row > table.r1 - table.r0) {
    return std::nullopt;
  }
  TableColumn& column = table.columns[col - table.c0];
  std::optional<formula::Expr> calculated;
  if (column.calculated_formula) {
    // A stored formula that does not parse leaves `calculated` empty, and then any formula in
    // another row blocks the fill.
    if (auto tree = formula::parse_formula("=" + *column.calculated_formula)) {
      calculated = std::move(*tree);
    }
  }
  bool blocked = false;
  walk_region(workbook, {sheet, first, col, last, col}, [&](const VisitedCell& cell) {
    // The typed row does not count, as its present content is about to be replaced.
    if (cell.row == row) return true;
    blocked = row_blocks_calculated_fill(workbook, sheet, cell.row, col, first, calculated);
    return !blocked;
  });
  if (blocked) return std::nullopt;
  auto parsed = formula::parse_formula(input);
  if (!parsed) return std::nullopt;
  std::vector<std::string> inputs = moved_inputs(std::string(input), row, first, last);
  std::vector<SavedCell> cells;
  cells.reserve(inputs.size());
  for (std::uint32_t i = 0; i < inputs.size(); ++i) {
    const std::uint32_t r = first + i;
    cells.push_back({r, col, std::move(inputs[i]), own_style(workbook, sheet, r, col)});
  }
  // The formula is stored as it would read in the first data row, the form calculated_column_cells
  // starts from. Typed in row 6 with the first data row at 3, it is moved by -3.
  column.calculated_formula =
      formula::formula_to_text(formula::offset_formula(*parsed, std::int64_t{first} - row, 0));
  Steps steps;
  if (auto done = steps.run(put_table(ctx, sheet, std::move(table))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cells))); !done) {
    return std::unexpected(done.error());
  }
  merge_patch(steps.patch(), sheets_patch(workbook));
  return std::move(steps).take();
}

// Grows the table by one row or one column around a typed value. An empty result leaves table and
// cells untouched and the value to the ordinary input; nothing is written before the overlap
// check.
std::optional<CoreResult<CommandOutcome>> extend_table_at(ExecContext& ctx, SheetId sheet,
                                                          const model::Table& old, bool add_row,
                                                          std::uint32_t row, std::uint32_t col,
                                                          std::string_view input) {
  model::Workbook& workbook = ctx.workbook();
  model::Table grown = old;
  std::vector<SavedCell> cells;
  bool typed_is_header = false;
  if (add_row) {
    if (old.r1 == model::kLastRow) return std::nullopt;
    grown.r1 += 1;
    // Callers ask for a row just for tables without a totals row, so this is the row directly
    // under the table.
    const std::uint32_t added = old.last_data_row() + 1;
    std::vector<SavedCell> calculated =
        calculated_column_cells(workbook, sheet, grown, added, added);
    cells.insert(cells.end(), calculated.begin(), calculated.end());
  } else {
    if (old.c1 == model::kLastCol) return std::nullopt;
    grown.c1 += 1;
    const std::uint32_t added = old.c1 + 1;
    typed_is_header = row == old.r0;
    std::string name;
    if (typed_is_header) {
      // Leading apostrophes mark text and are not part of the name: 'Tax gives Tax. If there is
      // nothing else, find_first_not_of gives npos, the min turns it into the length, and the name
      // stays empty.
      name = std::string(input.substr(std::min(input.find_first_not_of('\''), input.size())));
    }
    if (name.empty()) name = column_label(old.columns.size() + 1);
    name = model::unique_column_name(name, grown.columns);
    grown.columns.push_back({model::next_column_id(old.columns), name, std::nullopt, std::nullopt});
    // The header cell is written even if the value was typed in a data row; the new column then
    // shows its made-up label.
    cells.push_back({old.r0, added, model::quote_text_input(name),
                     own_style(workbook, sheet, old.r0, added)});
  }
  // Growing into another table, a pivot table or a merged range leaves the table as it was and
  // the typed value to the ordinary input, so that what the user typed is never lost.
  if (!check_table_overlap(workbook, sheet, grown, old.id)) return std::nullopt;
  // A typed header is already in `cells` under its unique name. Any other value is appended after
  // the calculated cells, so in a calculated column the typed entry comes after the formula for
  // the same cell.
  if (!typed_is_header) {
    cells.push_back({row, col, std::string(input), own_style(workbook, sheet, row, col)});
  }
  Steps steps;
  if (auto done = steps.run(put_table(ctx, sheet, std::move(grown))); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(write_cell_snapshots(ctx, sheet, std::move(cells))); !done) {
    return std::unexpected(done.error());
  }
  // A cell input images no tables, so the grown table's sheet records come from here.
  merge_patch(steps.patch(), sheets_patch(workbook));
  return std::move(steps).take();
}

}  // namespace

std::optional<CoreResult<CommandOutcome>> extend_table_on_input(ExecContext& ctx, SheetId sheet,
                                                                std::uint32_t row,
                                                                std::uint32_t col,
                                                                std::string_view input) {
  model::Workbook& workbook = ctx.workbook();
  if (!workbook.is_live(sheet)) return std::nullopt;
  const std::vector<model::Table>& tables = workbook.sheet_model(sheet).tables;
  if (tables.empty()) return std::nullopt;
  // A cell inside a table cannot extend it, so the fill is the one thing to try. The table is
  // passed by value, which leaves the stored record untouched until put_table.
  if (const model::Table* inside = model::table_at_cell(workbook, sheet, row, col)) {
    return fill_calculated_column(ctx, sheet, *inside, row, col, input);
  }
  // Clearing a cell next to a table does not make it grow.
  if (input.empty()) return std::nullopt;
  for (const model::Table& table : tables) {
    // The cell lies directly under the table within its columns. A totals row closes the table
    // downwards. Testing row > 0 first keeps row - 1 from wrapping.
    if (!table.totals_row && row > 0 && table.r1 == row - 1 && table.c0 <= col && col <= table.c1) {
      // `tables` refers to the sheet's live list, which is replaced while the extension is stored;
      // the copy stays valid throughout.
      return extend_table_at(ctx, sheet, model::Table(table), true, row, col, input);
    }
  }
  for (const model::Table& table : tables) {
    // To the right the table grows from header or data rows; a value beside the totals row does
    // not extend it. This loop runs second, so a cell that lies under one table and beside another
    // extends the one above it.
    if (table.header_row && col > 0 && table.c1 == col - 1 && table.r0 <= row &&
        row <= table.last_data_row()) {
      return extend_table_at(ctx, sheet, model::Table(table), false, row, col, input);
    }
  }
  return std::nullopt;
}

namespace {

const json::ReadPath kBuffered = json::ReadPath::buffered();

json::Result<model::TableLook> read_look(const json::Value& value) {
  return model::read_table_look(value, kBuffered);
}
json::Result<model::TotalsCell> read_totals(const json::Value& value) {
  return model::read_totals_cell(value, kBuffered);
}
json::Result<std::vector<Table>> read_table_list(const json::Value& value) {
  return model::read_tables(value, kBuffered);
}

constexpr json::Struct kCreateTable{"struct variant NorvaCommand::CreateTable",
                                    json::required("sheet", &CreateTable::sheet),
                                    json::within(&CreateTable::rect, kRectR0),
                                    json::within(&CreateTable::rect, kRectC0),
                                    json::within(&CreateTable::rect, kRectR1),
                                    json::within(&CreateTable::rect, kRectC1),
                                    json::required("hasHeaders", &CreateTable::has_headers),
                                    json::defaulted("style", &CreateTable::style).unless_none()};
constexpr json::Struct kRenameTable{"struct variant NorvaCommand::RenameTable",
                                    json::required("id", &RenameTable::id),
                                    json::required("name", &RenameTable::name)};
// Absent keys leave style and look empty, which set_table_style reads as "keep the stored value".
constexpr json::Struct kSetTableStyle{
    "struct variant NorvaCommand::SetTableStyle", json::required("id", &SetTableStyle::id),
    json::defaulted("style", &SetTableStyle::style).unless_none(),
    json::defaulted("look", &SetTableStyle::look, read_look)
        .written_by(&model::write_table_look_json)
        .unless_none()};
// The three options are separate and may be absent; set_table_options skips an absent one, so
// false and absent mean different things.
constexpr json::Struct kSetTableOptions{
    "struct variant NorvaCommand::SetTableOptions",
    json::required("id", &SetTableOptions::id),
    json::defaulted("headerRow", &SetTableOptions::header_row).unless_none(),
    json::defaulted("totalsRow", &SetTableOptions::totals_row).unless_none(),
    json::defaulted("filterButton", &SetTableOptions::filter_button).unless_none()};
// Empty totals are a request of their own: the handler assigns them to the column and so removes
// its total.
constexpr json::Struct kSetTotalsFunction{
    "struct variant NorvaCommand::SetTotalsFunction",
    json::required("id", &SetTotalsFunction::id), json::required("col", &SetTotalsFunction::col),
    json::optional("totals", &SetTotalsFunction::totals, read_totals)
        .written_by(&model::write_totals_cell_json)};
constexpr json::Struct kResizeTable{
    "struct variant NorvaCommand::ResizeTable", json::required("id", &ResizeTable::id),
    json::within(&ResizeTable::rect, kRectR0),  json::within(&ResizeTable::rect, kRectC0),
    json::within(&ResizeTable::rect, kRectR1),  json::within(&ResizeTable::rect, kRectC1)};
constexpr json::Struct kConvertToRange{
    "struct variant NorvaCommand::ConvertToRange", json::required("id", &ConvertToRange::id),
    json::defaulted("formats", &ConvertToRange::formats, read_range_format_list_content)
        .written_by(&write_range_format_list_json)};
constexpr json::Struct kRestoreTables{
    "struct variant NorvaCommand::RestoreTables", json::required("sheet", &RestoreTables::sheet),
    json::required("tables", &RestoreTables::tables, read_table_list)
        .written_by(&model::write_tables_json)};
// The JSON keys id and index go to the members `table` and `column`; the keys are the outer format
// and do not follow the member names.
constexpr json::Struct kRenameTableColumn{
    "struct variant NorvaCommand::RenameTableColumn",
    json::required("id", &RenameTableColumn::table),
    json::required("index", &RenameTableColumn::column),
    json::required("name", &RenameTableColumn::name)};

// One description serves the four row and column commands. The names are picked by the numeric
// value of TableLineEdit, so the array must keep the order of that enum.
template <TableLineEdit Edit>
constexpr json::Struct kTableLines{
    std::array{"struct variant NorvaCommand::InsertTableRows",
               "struct variant NorvaCommand::DeleteTableRows",
               "struct variant NorvaCommand::InsertTableCols",
               "struct variant NorvaCommand::DeleteTableCols"}[static_cast<std::size_t>(Edit)],
    json::required("id", &TableLines<Edit>::id), json::required("at", &TableLines<Edit>::at),
    json::required("count", &TableLines<Edit>::count)};

// A command naming a table by id is refused while the table's sheet is protected; an unknown id
// is the handler's to report.
CoreResult<void> table_sheet_unprotected(const model::Workbook& workbook, std::uint32_t id) {
  const auto found = workbook.find_table_by_id(id);
  if (!found) return {};
  return guards::sheet_unprotected(workbook, found->first);
}

}  // namespace

json::Result<CreateTable> read_create_table_command_content(const json::Payload& payload) {
  return kCreateTable.read(payload);
}
json::Result<RenameTable> read_rename_table_command_content(const json::Payload& payload) {
  return kRenameTable.read(payload);
}
json::Result<SetTableStyle> read_set_table_style_command_content(const json::Payload& payload) {
  return kSetTableStyle.read(payload);
}
json::Result<SetTableOptions> read_set_table_options_command_content(
    const json::Payload& payload) {
  return kSetTableOptions.read(payload);
}
json::Result<SetTotalsFunction> read_set_totals_function_command_content(
    const json::Payload& payload) {
  return kSetTotalsFunction.read(payload);
}
json::Result<ResizeTable> read_resize_table_command_content(const json::Payload& payload) {
  return kResizeTable.read(payload);
}
json::Result<ConvertToRange> read_convert_to_range_command_content(const json::Payload& payload) {
  return kConvertToRange.read(payload);
}
template <TableLineEdit Edit>
json::Result<TableLines<Edit>> read_table_lines_command_content(const json::Payload& payload) {
  return kTableLines<Edit>.read(payload);
}
// The template is defined in this source file, so the four instantiations other sources link
// against are spelled out here. A further TableLineEdit value needs its own line.
template json::Result<InsertTableRows> read_table_lines_command_content(const json::Payload&);
template json::Result<DeleteTableRows> read_table_lines_command_content(const json::Payload&);
template json::Result<InsertTableCols> read_table_lines_command_content(const json::Payload&);
template json::Result<DeleteTableCols> read_table_lines_command_content(const json::Payload&);
json::Result<RestoreTables> read_restore_tables_command_content(const json::Payload& payload) {
  return kRestoreTables.read(payload);
}
json::Result<RenameTableColumn> read_rename_table_column_command_content(
    const json::Payload& payload) {
  return kRenameTableColumn.read(payload);
}

// The descriptors: each kind's handler, guard and fields.
#define NORVA_TABLE_COMMAND(P, Fields, handler)                                            \
  CoreResult<CommandOutcome> Descriptor<P>::apply(ExecContext& ctx, const P& command) {  \
    return handler(ctx, command);                                                         \
  }                                                                                       \
  NORVA_COMMAND_FIELDS(P, Fields)
// The second parameter names the command's member that holds the table id. It stands in for a
// sheet-wide protection check; commands with another rule write their guard by hand, as
// RenameTableColumn does below.
#define NORVA_TABLE_GUARD(P, id)                                                          \
  CoreResult<void> Descriptor<P>::guard(const model::Workbook& workbook, const P& command) { \
    return table_sheet_unprotected(workbook, command.id);                                 \
  }

// A new table command needs its json::Struct above and a line here, plus a guard line if it finds
// its table by id.
NORVA_TABLE_COMMAND(CreateTable, kCreateTable, create_table)
NORVA_TABLE_COMMAND(RenameTable, kRenameTable, rename_table)
NORVA_TABLE_GUARD(RenameTable, id)
NORVA_TABLE_COMMAND(SetTableStyle, kSetTableStyle, set_table_style)
NORVA_TABLE_GUARD(SetTableStyle, id)
NORVA_TABLE_COMMAND(SetTableOptions, kSetTableOptions, set_table_options)
NORVA_TABLE_GUARD(SetTableOptions, id)
NORVA_TABLE_COMMAND(SetTotalsFunction, kSetTotalsFunction, set_totals_function)
NORVA_TABLE_GUARD(SetTotalsFunction, id)
NORVA_TABLE_COMMAND(ResizeTable, kResizeTable, resize_table)
NORVA_TABLE_GUARD(ResizeTable, id)
NORVA_TABLE_COMMAND(ConvertToRange, kConvertToRange, convert_to_range)
NORVA_TABLE_GUARD(ConvertToRange, id)
NORVA_TABLE_COMMAND(InsertTableRows, kTableLines<TableLineEdit::InsertRows>, insert_table_rows)
NORVA_TABLE_GUARD(InsertTableRows, id)
NORVA_TABLE_COMMAND(DeleteTableRows, kTableLines<TableLineEdit::DeleteRows>, delete_table_rows)
NORVA_TABLE_GUARD(DeleteTableRows, id)
NORVA_TABLE_COMMAND(InsertTableCols, kTableLines<TableLineEdit::InsertCols>, insert_table_cols)
NORVA_TABLE_GUARD(InsertTableCols, id)
NORVA_TABLE_COMMAND(DeleteTableCols, kTableLines<TableLineEdit::DeleteCols>, delete_table_cols)
NORVA_TABLE_GUARD(DeleteTableCols, id)
NORVA_TABLE_COMMAND(RestoreTables, kRestoreTables, restore_tables)
NORVA_TABLE_COMMAND(RenameTableColumn, kRenameTableColumn, rename_table_column)
CoreResult<void> Descriptor<RenameTableColumn>::guard(const model::Workbook& workbook,
                                                      const RenameTableColumn& command) {
  const auto found = workbook.find_table_by_id(command.table);
  if (!found) return {};
  const model::Table& table = workbook.sheet_model(found->first).tables[found->second];
  // Without a header row the rename writes no cell, so no lock applies. An index out of range is
  // let through for the handler to refuse.
  if (!table.header_row || command.column >= table.columns.size()) return {};
  const std::uint32_t col = table.c0 + command.column;
  // The rename writes a single cell, the column's header, so that cell has to be unlocked and the
  // rest of the sheet may stay protected.
  return guards::range_unlocked(workbook, found->first, table.r0, col, table.r0, col);
}

#undef NORVA_TABLE_GUARD
#undef NORVA_TABLE_COMMAND

}  // namespace norva::core
