#pragma once
// The workbook: the engine with its sheets, cells and names, and everything the model adds
// beside it: per-sheet models, the style table, workbook-level lists, protection and the
// calculation settings. A sheet without a model of its own reads the shared default model, so
// memory follows what is stored, never the grid. Every refused operation changes nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norva/engine_formula/engine.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/names.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/protection.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::model {

using formula::CellRef;
using formula::RecalcOutcome;
using formula::SheetId;
using formula::SheetRect;

inline constexpr std::size_t max_sheet_name_chars = 31;

// A sheet name is 1 to 31 characters without any of [ ] : * ? / \. Refused names get the
// engine's invalid-name error.
std::optional<ModelError> check_sheet_name(std::string_view name);
// Default column width and row height must each be finite and not negative; the first that is
// not gives `InvalidDimension`.
std::optional<ModelError> check_sheet_format(double col_width, double row_height);

// Adds cells to an outcome's changed cells, which stay sorted and without repeats; the cells
// already there are assumed so.
void add_changed_cells(RecalcOutcome& outcome, std::vector<CellRef> cells);
// The same for all that `more` reports, its areas too.
void add_changed_cells(RecalcOutcome& outcome, RecalcOutcome more);

enum class CalcMode : std::uint8_t { Automatic, AutomaticNoTables, Manual };

struct CalcSettings {
  CalcMode mode = CalcMode::Automatic;
  bool full_calc_on_load = true;
  bool r1c1 = false;
  friend bool operator==(const CalcSettings&, const CalcSettings&) = default;
};

struct TableStyleElement {
  std::uint8_t type = 0;
  std::uint32_t size = 1;
  DxfStyle dxf;
  friend bool operator==(const TableStyleElement&, const TableStyleElement&) = default;
};
struct CustomTableStyle {
  std::string name;
  std::vector<TableStyleElement> elements;
  friend bool operator==(const CustomTableStyle&, const CustomTableStyle&) = default;
};
struct TableStyles {
  std::vector<CustomTableStyle> custom;
  std::optional<std::string> default_style;
  friend bool operator==(const TableStyles&, const TableStyles&) = default;
};

// A deleted name as `delete_name` gives it back, for the inverse.
struct DeletedName {
  NameDef def;
  std::size_t position = 0;
  RecalcOutcome outcome;
};

// One cell as it stood when pivot output first touched it during a capture.
struct CapturedCell {
  formula::CellContent content;
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  StyleId style = 0;  // the effective style: own, else the row's, else the column's
};

// The cells pivot output overwrote or cleared during one command, each recorded once.
struct CellCapture {
  std::vector<CapturedCell> cells;
  std::unordered_set<std::uint64_t> seen;  // sheet, row and column packed
};

class Workbook {
 public:
  Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  formula::Engine engine;
  std::vector<SheetModel> sheets;  // indexed by SheetId; may be shorter than the engine's list
  StyleTable styles;
  NameExtrasMap name_extras;
  std::vector<Person> persons;
  // Every thread and reply id stored since the set was built (some may be gone since): new
  // comment ids are checked against it. Built on first need; storing threads adds their ids.
  std::optional<std::unordered_set<std::string>> comment_ids;
  std::vector<PivotCache> pivot_caches;
  std::optional<CellCapture> cell_capture;
  std::optional<WorkbookProtection> protection;
  TableStyles table_styles;
  std::vector<SlicerCache> slicer_caches;
  // The tab last stored as active: only a hint, read through `active_sheet()`.
  std::optional<SheetId> stored_active_sheet;
  CalcSettings calc;
  // The colours theme colours resolve through: the file's theme part, else the default theme.
  ThemeColors theme = default_theme();

  // The model of a sheet for reading: its own, or the shared default model. Never fails.
  const SheetModel& sheet_model(SheetId sheet) const;
  // The model of a live sheet for writing, growing the list with default models up to it.
  std::expected<SheetModel*, ModelError> sheet_model_mut(SheetId sheet);
  bool is_live(SheetId sheet) const { return engine.sheet_name(sheet).has_value(); }

  // Sheet-level reads.
  std::vector<std::pair<SheetId, std::string>> sheet_ids_in_order() const;
  std::optional<std::size_t> sheet_position(SheetId sheet) const;
  std::optional<SheetId> find_sheet(std::string_view name) const { return engine.find_sheet(name); }
  // The stored active tab when it is live and visible, else the first visible, else the first.
  SheetId active_sheet() const;
  // (last used row, last used column) over stored cells and own styles; line information,
  // merges, objects and rules do not count.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> used_extent(SheetId sheet) const;
  // The rectangle cut at the bottom and right to the used extent, or none when nothing is left.
  std::optional<SheetRect> clamp_to_used_extent(const SheetRect& rect) const;
  std::optional<MergeRect> merge_at(const CellRef& cell) const;
  // The first slicer cache of that name, ASCII letters compared ignoring case.
  const SlicerCache* find_slicer_cache(std::string_view name) const;

  // Cell reads.
  StyleId cell_style_id(const CellRef& cell) const;
  StyleId cell_style_id_in(const CellRef& cell) const;
  const CellStyle& cell_style_ref(const CellRef& cell) const;
  formula::Value cell_value_at(const CellRef& cell) const { return engine.engine_value_at(cell); }
  // The input text of a cell: a formula as typed, a literal as it would be typed, else "".
  std::string cell_input_text(const CellRef& cell) const;
  // True unless the engine holds nothing or an empty literal there; styles do not count.
  bool cell_occupied_at(const CellRef& cell) const;
  bool any_occupied_in_rect(const SheetRect& rect) const;
  // "You can't change part of an array." when the rectangle cuts a spilled array other than at
  // its anchor cell alone.
  std::expected<void, ModelError> check_array_parts(const SheetRect& rect) const;

  // Setters with their checks.
  std::expected<void, ModelError> set_cell_style_id(const CellRef& cell, StyleId style);
  std::expected<void, ModelError> set_col_info(SheetId sheet, std::uint32_t col,
                                               const ColInfo& info);
  // Runs ascending and apart, checked first: on a refusal no column changes.
  std::expected<void, ModelError> set_col_runs(SheetId sheet, std::span<const ColRun> runs);
  std::expected<RecalcOutcome, ModelError> set_row_info(SheetId sheet, std::uint32_t row,
                                                        const RowInfo& info);
  // Many rows ascending without repeats, checked first: on a refusal no row changes.
  std::expected<RecalcOutcome, ModelError> set_row_infos(
      SheetId sheet, std::span<const std::pair<std::uint32_t, RowInfo>> rows);
  // Runs ascending and apart; each run's rows take its record, written once per run.
  std::expected<RecalcOutcome, ModelError> set_row_runs(SheetId sheet,
                                                        std::span<const RowRun> runs);
  StyleId intern_style(const CellStyle& style) { return styles.intern_style(style); }
  std::expected<RecalcOutcome, ModelError> set_cell_input(
      const CellRef& cell, std::string_view input,
      formula::CellTextSource source = formula::CellTextSource::Typed);
  std::expected<RecalcOutcome, ModelError> set_cell_content(const CellRef& cell,
                                                            formula::CellContent content);
  // A literal text the cell shares with every other holder of it (a file's shared string).
  std::expected<RecalcOutcome, ModelError> set_cell_text(const CellRef& cell,
                                                         const formula::SharedText& text);
  std::expected<RecalcOutcome, ModelError> clear_cell(const CellRef& cell);
  void begin_change_tracking() { engine.open_change_log(); }
  RecalcOutcome take_changed_cells() { return engine.flush_changes(); }

  // The overlay of a partial style on every cell of a rectangle of at most 4,194,304 cells;
  // the cells whose own style was set, row by row.
  std::expected<std::vector<CellRef>, ModelError> apply_style_to_range(SheetId sheet,
                                                                       const CellRect& rect,
                                                                       const CellStyle& patch);

  // Sheet operations.
  std::expected<SheetId, ModelError> add_sheet(std::string_view name);
  std::expected<RecalcOutcome, ModelError> restore_sheet(SheetId sheet, std::string_view name,
                                                         std::uint32_t position);
  std::expected<RecalcOutcome, ModelError> delete_sheet(SheetId sheet);
  std::expected<RecalcOutcome, ModelError> rename_sheet(SheetId sheet, std::string_view name);
  std::expected<std::pair<SheetId, RecalcOutcome>, ModelError> duplicate_sheet(
      SheetId source, std::string_view name);
  std::expected<void, ModelError> move_sheet(SheetId sheet, std::uint32_t position);
  std::expected<void, ModelError> set_sheet_hidden(SheetId sheet, bool hidden, bool very_hidden);
  std::expected<void, ModelError> set_sheet_tab_color(SheetId sheet, std::optional<Color> color);
  std::expected<void, ModelError> set_sheet_view(SheetId sheet, const SheetView& view);
  std::expected<void, ModelError> set_freeze(SheetId sheet, std::uint32_t rows, std::uint32_t cols,
                                             std::uint32_t top_row, std::uint32_t left_col);
  std::expected<void, ModelError> set_sheet_format(SheetId sheet, double col_width,
                                                   double row_height);
  std::expected<void, ModelError> set_page_setup(SheetId sheet, PageSetup setup);
  std::expected<void, ModelError> set_outline_props(SheetId sheet, bool summary_below,
                                                    bool summary_right);
  RecalcOutcome set_calc_settings(const CalcSettings& settings);
  RecalcOutcome calculate_now() { return engine.calculate_pending(); }
  RecalcOutcome calculate_sheet(SheetId sheet) { return engine.recalculate_sheet(sheet); }
  RecalcOutcome recalculate_all() { return engine.recalculate_all(); }
  // Positions 0 and past the last line are dropped; the rest sorted without repeats.
  std::expected<void, ModelError> set_page_breaks(SheetId sheet, bool columns,
                                                  std::vector<std::uint32_t> positions);
  std::expected<void, ModelError> set_merges(SheetId sheet, std::vector<MergeRect> merges);
  std::expected<void, ModelError> add_merge(SheetId sheet, const MergeRect& merge);
  std::expected<RecalcOutcome, ModelError> merge_cells(SheetId sheet, const MergeRect& merge);
  std::expected<std::vector<MergeRect>, ModelError> unmerge_cells(SheetId sheet,
                                                                  const CellRect& rect);

  // Protection.
  const SheetProtection* sheet_protection_record(SheetId sheet) const;
  // The record only while its `sheet` flag is set: a sheet is protected exactly then.
  const SheetProtection* sheet_protection(SheetId sheet) const;
  std::expected<void, ModelError> set_sheet_protection(SheetId sheet,
                                                       std::optional<SheetProtection> record);
  void set_workbook_protection(std::optional<WorkbookProtection> record) {
    protection = std::move(record);
  }
  bool range_has_locked_cells(const SheetRect& rect) const;

  // Structural edits: whole rows or columns, and cells shifted inside a band. A line edit that
  // fails or runs out of memory before its cells moved changes nothing; `made`, when given, is
  // set once they have moved with every record, and a fault after that leaves the edit made, for
  // the caller to reverse. `taken` is as for the engine's `edit_line_runs`: the deleted columns
  // of literals may go there whole.
  std::expected<RecalcOutcome, ModelError> apply_line_edit(SheetId sheet, const LineEdit& edit,
                                                           bool* made = nullptr,
                                                           formula::TakenColumns* taken = nullptr);
  // Whole rows or columns inserted or deleted at several runs in one pass: each kind of record
  // moves once, as the one-run edits of the runs made from the last to the first would move it.
  // The outcome leaves out the edited sheet's cells that only moved: the edit names them.
  std::expected<RecalcOutcome, ModelError> apply_line_runs(SheetId sheet, const LineRuns& edit,
                                                           bool* made = nullptr,
                                                           formula::TakenColumns* taken = nullptr);
  std::expected<RecalcOutcome, ModelError> insert_rows(SheetId sheet, std::uint32_t at,
                                                       std::uint32_t count);
  std::expected<RecalcOutcome, ModelError> delete_rows(SheetId sheet, std::uint32_t at,
                                                       std::uint32_t count);
  std::expected<RecalcOutcome, ModelError> insert_cols(SheetId sheet, std::uint32_t at,
                                                       std::uint32_t count);
  std::expected<RecalcOutcome, ModelError> delete_cols(SheetId sheet, std::uint32_t at,
                                                       std::uint32_t count);
  // The band's cells shifted, all or nothing as a line edit, with the same `made`.
  std::expected<RecalcOutcome, ModelError> shift_cells(SheetId sheet, const LineEdit& edit,
                                                       std::uint32_t band_a, std::uint32_t band_b,
                                                       bool* made = nullptr);

  // Tables. A table is found by its id on any sheet: (sheet, index in the sheet's list).
  std::optional<std::pair<SheetId, std::size_t>> find_table_by_id(std::uint32_t id) const;

  // Defined names (the engine's list joined with the extras).
  std::expected<RecalcOutcome, ModelError> define_name(const NameDef& def);
  std::expected<RecalcOutcome, ModelError> update_name(std::string_view old_name,
                                                       std::optional<SheetId> old_scope,
                                                       const NameDef& def);
  std::expected<DeletedName, ModelError> delete_name(std::string_view name,
                                                     std::optional<SheetId> scope);
  std::vector<NameDef> defined_names() const;
  std::optional<NameDef> find_name_def(std::string_view name, std::optional<SheetId> scope) const;
  std::optional<NameDef> sheet_builtin_name(SheetId sheet, BuiltinName kind) const;
  std::expected<RecalcOutcome, ModelError> set_sheet_builtin_name(
      SheetId sheet, BuiltinName kind, std::optional<std::string_view> formula_text);
  std::expected<RecalcOutcome, ModelError> restore_names(const std::vector<NameDef>& defs);
  // Copies the extras of names scoped to `copy->first` onto `copy->second`, then drops the
  // entries of names the engine no longer holds.
  void sync_name_extras(std::optional<std::pair<SheetId, SheetId>> copy);
  std::vector<SheetRect> defined_name_areas(std::string_view name,
                                            std::optional<SheetId> scope) const;

  // Hands the engine the areas of every stored table, in tab order; the cells it recalculated.
  RecalcOutcome rebuild_engine_tables();

 private:
  std::expected<void, ModelError> check_live(SheetId sheet) const;
  // The checks of a row or column record before the sheet's.
  std::expected<void, ModelError> check_line_info(std::uint32_t index, std::uint32_t last,
                                                  std::optional<double> size,
                                                  std::optional<StyleId> style) const;
  bool other_visible_sheet(SheetId sheet) const;
  // The references held outside the engine that name cells of the edited sheet.
  void shift_outside_references(SheetId sheet, const BandedEdit& edit);
  std::vector<CellRef> rewrite_removed_table_columns(SheetId sheet, const LineEdit& edit);
  void renumber_copied_tables(SheetId copy);
};

}  // namespace norva::model
