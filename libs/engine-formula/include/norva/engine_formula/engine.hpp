#pragma once
// The calculation engine of one workbook: sheets and their cells, defined names, tables and
// pivot areas, the dependency graph and recalculation. Every edit returns the cells whose values
// changed; operations that cannot be carried out return an EngineError and change nothing.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/column_walk.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::formula {

struct Expr;
class FunctionRegistry;
struct CellSlot;
struct EngineSheet;
class StoredValue;

struct EngineError {
  enum class Kind : std::uint8_t {
    InvalidFormula,
    SheetNameExists,
    UnknownSheet,
    CellOutOfRange,
    LastSheet,
    SheetPositionOutOfRange,
    InvalidName,
    NameExists,
    UnknownName,
    EmptySheetName,
  };
  Kind kind = Kind::CellOutOfRange;
  std::string name{};           // SheetNameExists, InvalidName, NameExists, UnknownName
  SheetId sheet = 0;            // UnknownSheet
  std::uint32_t position = 0;   // SheetPositionOutOfRange
  std::string parse_message{};  // InvalidFormula
  std::size_t parse_position = 0;

  std::string message() const;
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

template <typename T>
using EngineResult = std::expected<T, EngineError>;

// What one cell holds. A formula's computed value is kept beside it, not in it.
struct CellContent {
  struct Literal {
    Value value;
  };
  struct Formula {
    std::string text;  // as typed, with its "="
    std::shared_ptr<const Expr> expr;
  };
  struct Spilled {
    CellRef anchor;
  };
  std::variant<std::monostate, Literal, Formula, Spilled> data;

  static CellContent empty() { return {}; }
  static CellContent literal(Value value) { return {Literal{std::move(value)}}; }
  static CellContent formula(std::string text, std::shared_ptr<const Expr> expr) {
    return {Formula{std::move(text), std::move(expr)}};
  }
  bool is_empty() const { return data.index() == 0; }
  const Literal* as_literal() const { return std::get_if<Literal>(&data); }
  const Formula* as_formula() const { return std::get_if<Formula>(&data); }
  const Spilled* as_spilled() const { return std::get_if<Spilled>(&data); }
};

// A formula's text as it stood before a rewrite replaced it.
struct FormulaText {
  CellRef cell;
  std::string text;
  friend bool operator==(const FormulaText&, const FormulaText&) = default;
};

// A formula as it stood before a rewrite replaced it: the tree it shared with its copies, written
// for the origin, and the text as typed where that differs from the printed tree. Setting it back
// reads no text and keeps the copies sharing one tree.
struct FormerFormula {
  CellRef cell;
  std::uint64_t origin = 0;
  std::shared_ptr<const Expr> tree;
  std::shared_ptr<const std::string> typed;  // null: the text is the printed tree
  friend bool operator==(const FormerFormula&, const FormerFormula&) = default;
};

struct ArrayExtent {
  std::uint32_t rows = 1;
  std::uint32_t cols = 1;
  friend bool operator==(const ArrayExtent&, const ArrayExtent&) = default;
};

// A formula of a block write: a tree written for its origin, which every cell of the block using
// it shares as that cell's copy, and the text as typed where it is not the copy's printed tree.
struct BlockFormula {
  std::uint64_t origin = 0;  // the position (`pack_position`) the tree is written for
  std::shared_ptr<const Expr> tree;
  std::shared_ptr<const std::string> typed;  // null: each copy's text is its printed tree
  friend bool operator==(const BlockFormula&, const BlockFormula&) = default;
};

// One cell of a block write: a literal (an empty value empties the cell) or a copy of one of the
// block's formulas.
struct BlockCell {
  static constexpr std::uint32_t kLiteral = ~std::uint32_t{0};
  std::uint32_t row = 0;
  std::uint32_t formula = kLiteral;  // index into the block's formulas
  Value value;                       // the literal
  // A text the literal cell holds by reference instead of `value` (a workbook's shared string,
  // kept once however many cells show it); it outlives the write.
  const SharedText* shared = nullptr;
  friend bool operator==(const BlockCell&, const BlockCell&) = default;
};

struct BlockColumn {
  std::uint32_t col = 0;
  std::vector<BlockCell> cells;  // ascending by row
  friend bool operator==(const BlockColumn&, const BlockColumn&) = default;
};

// A rectangle of one sheet written in one call, column by column. Cells of the area that no
// column lists are emptied when `clears_rest` is set, else kept.
struct CellBlock {
  SheetRect area;
  bool clears_rest = false;
  std::vector<BlockColumn> columns;  // ascending by column, inside the area
  std::vector<BlockFormula> formulas;
  // The legacy array ranges of the block's formula cells, by position (`pack_position`).
  std::vector<std::pair<std::uint64_t, ArrayExtent>> arrays = {};
  friend bool operator==(const CellBlock&, const CellBlock&) = default;
};

// Whether writing the block stores each of its literals as it stands: none is an array (kept as
// its first value) or a number that is not finite (kept as #NUM!).
bool literals_as_stored(const CellBlock& block);

// The literal cells of one column over a band of rows, made on any thread in the form the sheet
// stores them (numbers as doubles, a text held once for the cells of the run that repeat it), so
// that writing the run moves its cells into the sheet as they are. Rows count from the band's
// first and come in ascending order; an empty value empties its cell.
class LiteralRun {
 public:
  LiteralRun();
  LiteralRun(LiteralRun&& other) noexcept;
  LiteralRun& operator=(LiteralRun&& other) noexcept;
  ~LiteralRun();

  void add_number(std::uint32_t row, double number);
  void add_text(std::uint32_t row, std::string_view text);
  // A workbook's shared text, held by reference as the cells showing it hold it.
  void add_shared(std::uint32_t row, const SharedText& text);
  // Any literal, reduced as the store keeps it: an array to its first value, a number that is
  // not finite to #NUM!.
  void add_value(std::uint32_t row, const Value& value);
  std::size_t size() const;
  // The cells' rows, ascending.
  std::span<const std::uint32_t> rows() const;
  // Drops the cells from the row on.
  void drop_from(std::uint32_t row);

 private:
  friend class Engine;
  struct Cells;
  Cells& cells();
  std::unique_ptr<Cells> cells_;
};

struct LiteralColumn {
  std::uint32_t col = 0;
  LiteralRun run;
};

// The cells of whole columns of literals, moved out of their sheet and back in as the sheet
// stores them: a column of a million cells leaves and comes back without a cell copied. The
// cells are either held here (out of the sheet) or placed (in it); each move goes only from the
// state it expects and does nothing from the other, so that the opposite move, journalled for a
// rollback before a move, undoes exactly what the move did.
class TakenColumns {
 public:
  TakenColumns();
  TakenColumns(TakenColumns&& other) noexcept;
  TakenColumns& operator=(TakenColumns&& other) noexcept;
  ~TakenColumns();

  // The cells are out of the sheet, here.
  bool held() const;
  // Whether there are columns at all: a deletion of columns holding nothing takes none.
  bool empty() const;

 private:
  friend class Engine;
  struct Columns;
  std::unique_ptr<Columns> columns_;
};

struct RecalcOutcome {
  std::vector<CellRef> changed;  // ascending, no duplicates
  std::optional<std::vector<CellRef>> cycle;
  // The further passes ran out while spills still disturbed cells: some values may be stale.
  bool passes_exhausted = false;
  // Runs of cells down a column that took new values, reported whole rather than cell by cell:
  // ascending by sheet, column and first row, none meeting another; a cell in one may be listed
  // in `changed` too.
  std::vector<SheetRect> changed_areas{};
  friend bool operator==(const RecalcOutcome&, const RecalcOutcome&) = default;
};

// Adds what `more` reports to `outcome`, its cells after those there (in no order then).
void append_changed(RecalcOutcome& outcome, const RecalcOutcome& more);
// Every cell the outcome reports, those of its areas too, ascending and each once.
std::vector<CellRef> changed_cells(const RecalcOutcome& outcome);

// Formulas set back by `Engine::restore_formulas`, with what those cells held before.
struct FormulasRestored {
  RecalcOutcome outcome;
  std::vector<FormerFormula> before;  // in the order restored
};

struct SpillEntry {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  bool blocked = false;
  friend bool operator==(const SpillEntry&, const SpillEntry&) = default;
};

// The fixed range a legacy array formula fills from its cell, whatever its result's size.
struct SpillRecord {
  CellRef anchor;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  bool blocked = false;
  friend bool operator==(const SpillRecord&, const SpillRecord&) = default;
};

struct NameEntry {
  std::string name;
  std::string text;  // the definition without "="
  std::shared_ptr<const Expr> expr;
  std::optional<SheetId> scope;  // none: the workbook
};

struct NameDefinition {
  std::string name;
  std::optional<SheetId> scope;
  std::string text;
};

struct PivotValueCell {
  std::vector<std::uint32_t> criteria;  // indices into the area's items
  Value value;
  std::uint32_t data_field = 0;
};

struct PivotArea {
  std::vector<std::vector<std::string>> data_fields;  // caption, then the source field's name
  std::vector<PivotFieldItem> items;  // each field and item once, however many cells name it
  std::vector<PivotValueCell> cells;
  std::vector<PivotFieldItem> page_items;
  std::uint32_t first_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
};

// A rewrite applied to every node of a formula: a replacement, or none to keep the node. It sees
// the formula's cell (for a defined name: the first cell of its own sheet).
using FormulaRule = std::function<std::optional<Expr>(const Expr& node, const CellRef& cell)>;

// Read access to a stored cell.
struct CellView {
  enum class Kind : std::uint8_t { Empty, Literal, Formula, Spilled };
  Kind kind = Kind::Empty;
  Value literal;                      // Literal
  const std::string* text = nullptr;  // Formula
  const Expr* expr = nullptr;         // Formula
  CellRef anchor;                     // Spilled
  // Formula: the tree its copies share, and the distance from the cell it is written for; the
  // own tree is that tree moved by the distance.
  const Expr* shared = nullptr;
  std::int64_t row_offset = 0;
  std::int64_t col_offset = 0;
};

// Room that a formula copy's view points into instead of keeping a moved tree and a printed text
// in the copy: a pass that reads every cell once (a save) leaves the formulas as they were.
struct CellViewScratch {
  // What a formula's view carries besides its shared tree: its own tree and text; only the text
  // it was typed with where that is not the printed tree (for a pass that prints the copies
  // from the shared tree itself); or nothing.
  enum class Formulas : std::uint8_t { Own, Shared, None };
  Formulas formulas = Formulas::Own;
  std::optional<Expr> tree;
  std::string text;
};

// A cell's text value as the engine keeps it.
struct StoredText {
  SharedText text;
  bool literal = false;  // the cell holds the text as its input, not as a formula's result
};

// A stored cell's content as a walk over a sheet hands it over.
struct StoredInput {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  const Value* literal = nullptr;  // a literal's value but a text's, else null
  std::string_view formula;        // a formula's text, "=" included, valid during the visit
  // A literal text's stored bytes, valid during the visit, without a copy: the cells that show
  // one shared text give the same bytes, so its address tells the texts apart.
  std::string_view text;
};

// The literals and formulas of a sheet in (row, column) order, cut into blocks of whole rows so
// that blocks can be visited on several threads at once; spill pieces are passed over. Valid
// while the engine does not change.
class StoredInputBlocks {
 public:
  // Block b holds rows [b * block_rows, (b + 1) * block_rows); the last one the sheet's last row.
  std::size_t count() const { return blocks_.size(); }
  void visit(std::size_t block, const std::function<void(const StoredInput&)>& visit) const;

 private:
  friend class Engine;
  struct Entry {
    std::uint64_t position;
    const CellSlot* slot;
  };
  const EngineSheet* sheet_ = nullptr;
  std::vector<std::vector<Entry>> blocks_;
};

// Text input as a cell content: "'" text, "=" formula, logicals, error literals, numbers,
// typed dates, times, fractions and money, else text.
// Typed text keeps the typed length limit; texts the engine printed (snapshots, restores) are
// read under the printed-form limit.
enum class CellTextSource : std::uint8_t { Typed, Printed };
std::expected<CellContent, EngineError> parse_cell_content(
    std::string_view text, CellTextSource source = CellTextSource::Typed);

// Whether the text, "=" included, is the printed text of the tree: the test by which a load
// enters a formula as the copy of the formula above. `scratch` keeps its room between calls.
bool prints_as_formula(std::string_view text, const Expr& tree, std::string& scratch);
// The same test against the tree moved by the offsets, without building the moved tree.
bool prints_as_moved_formula(std::string_view text, const Expr& tree, std::int64_t row_offset,
                             std::int64_t col_offset, std::string& scratch);

class Engine final : public WorkbookData {
 public:
  Engine();
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Cells.
  EngineResult<RecalcOutcome> set_cell(const CellRef& cell, CellContent content);
  // A literal text held by reference: the cell shares the bytes with every other holder.
  EngineResult<RecalcOutcome> set_cell_text(const CellRef& cell, const SharedText& text);
  EngineResult<RecalcOutcome> clear_cell(const CellRef& cell);
  // Makes the formula at the cell a legacy array formula over the extent from it: one value is
  // shown in every cell of it, an array element-wise (a single row or column repeated, #N/A
  // past its edge), a bigger array cut to it. The extent belongs to the formula: any content
  // stored at the cell afterwards ends it. Refused when the cell holds no formula or the
  // extent leaves the grid or exceeds kMaxArrayElements.
  EngineResult<RecalcOutcome> set_array_extent(const CellRef& cell, ArrayExtent extent);
  std::optional<ArrayExtent> array_extent_at(const CellRef& cell) const;
  EngineResult<RecalcOutcome> set_cell_from_text(const CellRef& cell, std::string_view text,
                                                 CellTextSource source = CellTextSource::Typed);
  // The literals and formulas of the area as a block that, written, sets the area back as it
  // stands: its other cells emptied, the copies of one tree sharing it again, typed texts kept.
  // Spilled pieces are left to their anchors. The area is on the grid of a live sheet.
  CellBlock block_image(const SheetRect& area) const;
  // Writes the block in one pass, its formulas' copies sharing their trees, and recalculates once
  // (or logs the cells while the change log is open): the same as writing its cells one by one.
  // Refused, with nothing changed, when the sheet is not live or a cell, column or formula
  // stands outside the area or the grid.
  EngineResult<RecalcOutcome> write_block(const CellBlock& block);
  // A sort's row permutation applied to the columns [c0, c1] of a live sheet in one pass: the
  // row lines[i] (ascending) takes the cells of the row lines[order[i]]. Done only while those
  // rows of the band hold literals alone and the sheet holds no spill; none, with nothing
  // changed, otherwise, and the caller writes the cells one by one. The cells it changes go to
  // `written` as rectangles apart, each changed in every cell (a cell changes where its line
  // takes another's cells and either line holds one there), and are logged or recalculated as a
  // write would, by area rather than cell by cell. The lines from
  // index `kept` on, adjacent rows, are left empty instead, and `emptied` receives the image of
  // what the permutation would have brought there (as `block_image` gives it).
  std::optional<RecalcOutcome> permute_literal_rows(SheetId sheet, std::uint32_t c0,
                                                    std::uint32_t c1,
                                                    std::span<const std::uint32_t> lines,
                                                    std::span<const std::uint32_t> order,
                                                    std::vector<SheetRect>& written,
                                                    std::size_t kept = ~std::size_t{0},
                                                    CellBlock* emptied = nullptr);
  // The columns' runs written from `first_row` on in one pass, as the block of their cells would
  // be written (the other cells of the area kept). The runs are spent, good only for dropping
  // (which a caller may leave to another thread: millions of cells take a while). A column holding
  // nothing from the run's first row down takes its cells as they are, the others cell by cell.
  // Refused, with nothing changed, when the sheet is not live, the columns do not ascend, a run's
  // rows do not ascend or a cell stands outside the grid.
  EngineResult<RecalcOutcome> write_literal_runs(SheetId sheet, std::uint32_t first_row,
                                                 std::span<LiteralColumn> columns);
  // Room for that many more cells of the sheet, `formulas` of them formulas, and as many entries
  // of an open change log (not a load log): a bulk load then fills its tables without growing
  // them.
  EngineResult<void> reserve_cells(SheetId sheet, std::size_t cells, std::size_t formulas);
  Value engine_value_at(const CellRef& cell) const;
  // The cell's value when it is a text, sharing the stored bytes instead of copying them.
  std::optional<StoredText> stored_text_at(const CellRef& cell) const;
  // The stored values inside the rectangle, column by column, each in row order.
  void visit_stored_values(
      const SheetRect& rect,
      const std::function<void(std::uint32_t row, std::uint32_t col, const Value&)>& visit) const;
  // The literal texts and the formula cells of a rectangle of the sheet, column by column in row
  // order: a text with its bytes (valid during the visit), a formula with none. Numbers, logicals
  // and errors are stepped over without a call, so a look at texts and formulas costs the walk of
  // the blocks the rectangle meets.
  void visit_texts_and_formulas(
      const SheetRect& rect,
      const std::function<void(std::uint32_t row, std::uint32_t col, bool formula,
                               std::string_view text)>& visit) const;
  // The cells of a sheet that hold formulas, in no defined order: a walk of its formula list,
  // whatever the literals around them.
  void visit_formula_cells(
      SheetId sheet, const std::function<void(std::uint32_t row, std::uint32_t col)>& visit) const;
  // The stored values of one column between two rows (spilled pieces included, formulas without
  // a value left out), in row order; the walk costs what the column stores, not the rows.
  void visit_column(SheetId sheet, std::uint32_t col, std::uint32_t first_row,
                    std::uint32_t last_row,
                    const std::function<void(std::uint32_t row, const ColumnCell&)>& visit) const;
  // The farthest row reached walking from `from` toward `toward` (down or up) while every row
  // holds content (a literal, a formula or a spilled piece, as cell_entry shows it) in one of
  // the columns c0..c1; none when `from` holds none there. Read from the column blocks without
  // copying a cell: a region's edge over a million rows costs a step per row.
  std::optional<std::uint32_t> content_run(SheetId sheet, std::uint32_t c0, std::uint32_t c1,
                                           std::uint32_t from, std::uint32_t toward) const;
  // Whether any cell of one column between two rows holds content, as content_run reads it.
  bool column_has_content(SheetId sheet, std::uint32_t col, std::uint32_t first_row,
                          std::uint32_t last_row) const;
  CellView cell_entry(const CellRef& cell) const;
  // The same view, a formula's own tree and text made in the scratch: valid until its next use.
  CellView cell_entry(const CellRef& cell, CellViewScratch& scratch) const;
  std::optional<std::string> find_cell(const CellRef& cell) const;

  // Sheets.
  std::optional<std::string> sheet_name(SheetId sheet) const;
  std::vector<SheetId> sheet_order() const;
  std::size_t sheet_slot_count() const;
  EngineResult<SheetId> add_sheet(std::string_view name);
  EngineResult<void> restore_sheet(SheetId sheet, std::string_view name, std::uint32_t position);
  EngineResult<void> move_sheet(SheetId sheet, std::uint32_t position);
  EngineResult<RecalcOutcome> delete_sheet(SheetId sheet);
  EngineResult<std::vector<CellRef>> rename_sheet(SheetId sheet, std::string_view name);
  EngineResult<std::pair<SheetId, RecalcOutcome>> duplicate_sheet(SheetId source,
                                                                  std::string_view name);
  EngineResult<RecalcOutcome> set_row_visibility(SheetId sheet, std::uint32_t row,
                                                 std::uint8_t state);
  // Runs of rows sharing a state (0 shown, 1 hidden, 2 hidden by a filter), ascending and apart;
  // one recalculation of the subtotals follows when any changed.
  struct RowStates {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint8_t state = 0;
  };
  EngineResult<RecalcOutcome> set_rows_visibility(SheetId sheet, std::span<const RowStates> runs);

  // Change log and calculation mode.
  void open_change_log();
  // A log for a bulk load that flush_changes_recalculating_all closes: literal runs written below
  // a column's cells leave their cells out of it, as the full recalculation reaches every formula
  // anyway (flush_changes recalculates every formula as well). An open log stays as it is.
  void open_load_log();
  RecalcOutcome flush_changes();
  // Closes the log and recalculates every formula instead of what the log reached: cheaper
  // after a bulk load, where the log holds every cell.
  RecalcOutcome flush_changes_recalculating_all();
  bool change_log_open() const;
  RecalcOutcome set_manual_calc(bool on);
  // The pool a recalculation shares its evaluation out to, and the document's read-only walks;
  // the process's shared pool unless set. The values never depend on its thread count.
  void set_worker_pool(platform::WorkerPool& pool);
  platform::WorkerPool& worker_pool() const;
  bool manual_calc() const;
  RecalcOutcome calculate_pending();
  std::vector<CellRef> pending_cells() const;
  RecalcOutcome recalculate_all();
  RecalcOutcome recalculate_sheet(SheetId sheet);
  std::optional<std::vector<CellRef>> find_cycle(std::span<const CellRef> cells) const;
  std::vector<CellRef> volatile_cells() const;

  // Defined names, tables, pivot areas.
  EngineResult<RecalcOutcome> add_defined_name(std::size_t position, std::string_view name,
                                               std::optional<SheetId> scope, std::string_view text);
  EngineResult<RecalcOutcome> update_defined_name(std::string_view old_name,
                                                  std::optional<SheetId> old_scope,
                                                  std::string_view new_name,
                                                  std::optional<SheetId> new_scope,
                                                  std::string_view text);
  EngineResult<RecalcOutcome> remove_defined_name(std::string_view name,
                                                  std::optional<SheetId> scope);
  EngineResult<RecalcOutcome> set_defined_names(std::span<const NameDefinition> names);
  const NameEntry* find_defined_name(std::string_view name, std::optional<SheetId> scope) const;
  std::span<const NameEntry> defined_names() const;
  std::optional<SheetRect> ref_to_sheet_rect(const NameEntry& entry, SheetId current) const;
  Value evaluate_name_at(const NameEntry& entry, const CellRef& cell) const;
  RecalcOutcome set_tables(std::vector<TableArea> tables);
  const TableArea* table_by_name(std::string_view name) const;
  std::span<const TableArea> tables() const;
  void set_pivot_areas(SheetId sheet, std::vector<PivotArea> areas);

  // Queries.
  std::optional<SpillEntry> spill_entry_at(const CellRef& cell) const;
  std::optional<SheetRect> spill_area_of(const CellRef& cell) const;
  std::optional<CellRef> spill_anchor_of(const CellRef& cell) const;
  std::vector<SpillRecord> sheet_spills(SheetId sheet) const;
  std::vector<CellRef> dependents_of(const CellRef& cell) const;
  std::vector<SheetRect> precedents_of(const CellRef& cell) const;
  std::optional<Extent> extent(SheetId sheet) const;
  // The stored cells of a sheet (literals, formulas, spilled pieces) in (row, column) order; the
  // walk costs what is stored, not the extent.
  std::vector<CellRef> stored_cells(SheetId sheet) const;
  // The sheet's literals and formulas gathered by one pass over its cells without a look-up per
  // cell, the pass and the blocks' sorting shared out to the pool.
  StoredInputBlocks stored_input_blocks(SheetId sheet, std::uint32_t block_rows,
                                        platform::WorkerPool& pool) const;
  std::size_t sheet_cell_count(SheetId sheet) const;
  const FunctionRegistry& functions() const;
  const DependencyGraph& graph() const;
  EvalContext context_for(const CellRef& cell) const;

  // Structural edits and formula rewrites.
  // While the rewrite journal is open, each formula that a sheet deletion or a rule rewrite gives
  // a new text, or whose text a structural edit's reversed edit would not give back, leaves its
  // former self there, under the cell where it stood before that step moved anything. Taking it
  // closes it and answers the formulas ascending by cell, a cell rewritten twice with its first;
  // `take_rewrite_journal` prints their texts. A fault while taking it (out of memory) leaves it
  // open with every formula in it.
  void open_rewrite_journal();
  std::vector<FormerFormula> take_former_formulas();
  std::vector<FormulaText> take_rewrite_journal();
  // Sets each formula back as it stood; every cell named holds a formula. The cells are
  // recalculated, or logged while the change log is open.
  FormulasRestored restore_formulas(std::span<const FormerFormula> formulas);
  EngineResult<RecalcOutcome> structural_edit(SheetId sheet, const StructuralEdit& edit);
  // Whole rows or columns inserted or deleted at each of the runs, in one pass: the same as the
  // one-run edits of the runs made from the last to the first. The runs ascend by `at`; deleted
  // runs do not overlap; runs of no lines are ignored. Unless `list_moved`, the cells of the
  // edited sheet that only moved or were dropped are left out of the outcome (an open change
  // log still takes them): a caller that names the edit itself need not hear of every cell.
  // Running out of memory before the cells move leaves the engine as it was; `made`, when
  // given, turns true once they have moved, and a fault after that leaves the edit made, with
  // the way back to the caller.
  // A deletion of whole columns given `taken` (empty) moves the deleted columns' cells there as
  // the sheet stores them, instead of dropping them, when `literal_columns` holds for its runs.
  EngineResult<RecalcOutcome> edit_line_runs(SheetId sheet, EditKind kind,
                                             std::span<const LineRun> runs,
                                             bool list_moved = true, bool* made = nullptr,
                                             TakenColumns* taken = nullptr);
  // Whether the columns of the runs hold literals alone, on a sheet without spills: a deletion of
  // them can take their cells out whole.
  bool literal_columns(SheetId sheet, std::span<const LineRun> runs) const;
  // Held columns put back in their places on the sheet, or taken out of them again when placed
  // (`out`): the cells change places with what the columns hold then (an insertion inside a
  // table gives its new column a header), which the holder keeps for the way back. What reads
  // the cells and the spills they block or free are recalculated, or logged while the change
  // log is open. A holder already where the move leads changes nothing. Refused, with nothing
  // changed, when the sheet is not live or one of the columns holds a formula.
  EngineResult<RecalcOutcome> move_taken_columns(SheetId sheet, TakenColumns& columns, bool out);
  EngineResult<RecalcOutcome> insert_rows(SheetId sheet, std::uint32_t at, std::uint32_t count);
  EngineResult<RecalcOutcome> delete_rows(SheetId sheet, std::uint32_t at, std::uint32_t count);
  EngineResult<RecalcOutcome> insert_cols(SheetId sheet, std::uint32_t at, std::uint32_t count);
  EngineResult<RecalcOutcome> delete_cols(SheetId sheet, std::uint32_t at, std::uint32_t count);
  // The cells of the band between `end_a` and `end_b` shifted along the edit's axis; `made` as
  // for `edit_line_runs`.
  EngineResult<RecalcOutcome> shift_cells(SheetId sheet, EditKind kind, std::uint32_t at,
                                          std::uint32_t count, std::uint32_t end_a,
                                          std::uint32_t end_b, bool* made = nullptr);
  RecalcOutcome rewrite_all_formulas(bool restrict, SheetId sheet, const FormulaRule& rule);
  RecalcOutcome rewrite_formulas(const FormulaRule& rule);
  // Structured references to the table become plain references to the cells they denote.
  RecalcOutcome convert_table_references(std::string_view table);
  // The formulas of one sheet follow a table copied there under a new name.
  RecalcOutcome rename_table_in_sheet(SheetId sheet, std::string_view old_name,
                                      std::string_view new_name);

  // WorkbookData.
  std::optional<SheetId> find_sheet(std::string_view name) const override;
  Value value_at(const CellRef& cell) const override;
  void read_area(const SheetRect& area, std::span<Value> out) const override;
  std::optional<Extent> sheet_extent(SheetId sheet) const override;
  std::uint8_t row_visibility(SheetId sheet, std::uint32_t row) const override;
  bool subtotal_cell_lookup(const CellRef& cell) const override;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subtotal_cells_in(
      const SheetRect& area) const override;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> spill_size(
      const CellRef& cell) const override;
  std::optional<std::vector<std::string>> sheets_between(std::string_view first,
                                                         std::string_view last) const override;
  const Expr* find_name(std::string_view name, SheetId scope) const override;
  TableRefResult resolve_table_ref(const StructuredRef& ref, const CellRef& cell) const override;
  std::optional<Value> pivot_value(const CellRef& cell, std::string_view data_field,
                                   std::span<const PivotCriterion> criteria) const override;
  const SharedColumn* shared_column(SheetId sheet, std::uint32_t col, std::uint32_t r0,
                                    std::uint32_t r1) const override;

  std::size_t memory_bytes() const;

  struct State;

 private:
  // `shared`, when given, is the text a literal content stands for.
  EngineResult<RecalcOutcome> store_cell(const CellRef& cell, CellContent content, const SharedText* shared);
  CellView cell_view(const CellRef& cell, CellViewScratch* scratch) const;
  const StoredValue* stored_value_at(const CellRef& cell) const;
  std::unique_ptr<State> state_;
};

// The rectangle between two corners, each coordinate ordered.
SheetRect normalized_range(SheetId sheet, std::uint32_t row_a, std::uint32_t col_a,
                           std::uint32_t row_b, std::uint32_t col_b);
bool cell_rect_contains(const SheetRect& area, const CellRef& cell);

// The engine with one cell holding a candidate value, for checking typed input against a
// validation formula before it is stored.
class CandidateView final : public WorkbookData {
 public:
  CandidateView(const Engine& engine, const CellRef& cell, Value candidate)
      : engine_(engine), cell_(cell), candidate_(std::move(candidate)) {}
  std::optional<SheetId> find_sheet(std::string_view name) const override;
  Value value_at(const CellRef& cell) const override;
  void read_area(const SheetRect& area, std::span<Value> out) const override;
  std::optional<Extent> sheet_extent(SheetId sheet) const override;
  std::uint8_t row_visibility(SheetId sheet, std::uint32_t row) const override;
  bool subtotal_cell_lookup(const CellRef& cell) const override;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subtotal_cells_in(
      const SheetRect& area) const override;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> spill_size(
      const CellRef& cell) const override;
  std::optional<std::vector<std::string>> sheets_between(std::string_view first,
                                                         std::string_view last) const override;
  const Expr* find_name(std::string_view name, SheetId scope) const override;
  TableRefResult resolve_table_ref(const StructuredRef& ref, const CellRef& cell) const override;
  std::optional<Value> pivot_value(const CellRef& cell, std::string_view data_field,
                                   std::span<const PivotCriterion> criteria) const override;

 private:
  const Engine& engine_;
  CellRef cell_;
  Value candidate_;
};

// Rebuilds a tree; where the rule answers a replacement, that node is replaced, not visited.
Expr map_expr(const Expr& expr, const std::function<std::optional<Expr>(const Expr&)>& rule);
// Every reference and qualified name naming the old sheet gets the new name; true on a change.
bool rename_sheet_in_expr(Expr& expr, std::string_view old_name, std::string_view new_name);

// Text of a defined name's formula: a union's parts joined by ",", else the printed tree.
std::string name_formula_text(const Expr& expr);

}  // namespace norva::formula
