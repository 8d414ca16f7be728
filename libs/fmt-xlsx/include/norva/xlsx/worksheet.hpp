#pragma once
// Reading one worksheet part into one sheet of the workbook being filled: a single forward pass
// over the part's events gathers the cells in batches, which go to the model in document order
// with the sheet records met among them; with more than one thread the pass runs on a thread of
// its own, a few batches ahead of the one entering them, and hands the rows of the part, cut into
// stretches, to workers that read them as it would have.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/cell_block_loader.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/shared_strings.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::xlsx {

// Longer formula texts are not taken from a file: the longest a cell may hold.
inline constexpr std::size_t kMaxFormulaChars = 8192;

struct SharedFormulaMaster {
  formula::Expr expr;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// The rectangles of the array formulas read so far, searched per cell in recording order.
class ArrayRanges {
 public:
  void add(const model::CellRect& rect);
  // The first recorded range holding the cell, or none.
  const model::CellRect* find(std::uint32_t row, std::uint32_t col) const;
  bool empty() const { return by_first_row_.empty(); }

 private:
  struct Entry {
    model::CellRect rect;
    std::size_t order = 0;
  };
  std::vector<Entry> by_first_row_;  // sorted by first row
  std::vector<std::uint32_t> max_last_row_;  // prefix maxima over by_first_row_
};

struct PendingHyperlink {
  std::optional<std::string> ref;
  std::optional<std::string> id;
  std::optional<std::string> location;
  std::optional<std::string> display;
  std::optional<std::string> tooltip;
};

// A sheet name of the file that the model could not hold, and the name it was given instead.
struct SheetRename {
  std::string from;
  std::string to;
};

struct SheetReadContext {
  model::Workbook& workbook;
  formula::SheetId sheet = 0;
  std::string sheet_name;
  const std::vector<model::StyleId>& style_map;
  const std::vector<model::DxfStyle>& dxfs;
  SharedStringsRead& shared_strings;
  ooxml::ImportReport& report;
  // References to renamed sheets are rewritten as formulas are read.
  const std::vector<SheetRename>& sheet_renames;
  std::unordered_map<std::uint32_t, SharedFormulaMaster> shared_masters;
  ArrayRanges array_ranges;
  std::vector<PendingHyperlink> hyperlinks;
  std::optional<std::string> drawing_rel_id;
  // Formula texts are parsed on this pool (the shared one when null).
  platform::WorkerPool* pool = nullptr;
  // The bytes of the cells' own texts the import holds so far: with the shared strings', within
  // kMaxImportTextBytes.
  std::uint64_t& text_bytes;
  std::string_view part;  // the worksheet part's name, for errors
  // Cells read and not yet stored: they go in as one block write per batch of cells.
  model::CellBlockLoader cells;
};

// The `c` element being read.
struct PendingCell {
  std::string type = "n";
  std::optional<std::string> formula_kind;
  std::string formula_text;
  std::optional<std::string> formula_ref;
  std::optional<std::uint32_t> shared_index;
  std::optional<std::string> value_text;
  std::optional<std::string> inline_text;
  std::uint32_t style_index = 0;
  // `cm`: the cell's metadata marks an array formula as a dynamic one; without it the array
  // formula is a legacy one over its range.
  bool has_metadata = false;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  // plain_number of the closed cell, read where the part is scanned.
  std::optional<double> number;
};

// The number a cell of type "n" without a formula shows, when its value text reads as a finite one.
std::optional<double> plain_number(const PendingCell& cell);
// The shared string a cell of type "s" shows, when its value is an index the list holds.
const formula::SharedText* listed_shared_string(const SharedStrings& strings, const PendingCell& cell);

// Rewrites references to renamed sheets; true when the tree changed.
bool apply_sheet_renames(formula::Expr& expr, const std::vector<SheetRename>& renames);

// Adds `sheet` with the context's sheet name and pushes the warning.
void push_sheet_warning(SheetReadContext& context, ooxml::PendingWarning warning);

// A cell's own formula text parsed and spelled as the model keeps it, or the reason it is not
// kept, or found to be the formula right above it moved down; nothing of the context changes.
struct OwnFormula {
  std::string text;
  std::optional<formula::Expr> expr;
  std::optional<std::pair<std::string, std::string>> refused;  // (formula text, error)
  // The text prints as the tree above moved down a row: the cell shares that tree, unread.
  bool copy = false;
  // Not yet compared with the formula above, which the loader does as it enters the cell.
  bool try_above = true;
  // Left to the thread entering the cells: a structured reference reads the sheet's tables, which
  // no other thread reads while the cells go in.
  bool deferred = false;
};

// `parsed` is what reading the cell's own formula gave, none for a cell without one. The content
// waits in the context's `cells` for `store_cells`; a cell off the grid stores those and is
// refused.
std::expected<void, ooxml::ReadError> read_cell(SheetReadContext& context, const PendingCell& cell,
                                                OwnFormula* parsed);
// The cells in order, their formula texts read together on the pool first.
// `read` holds, for the cells it reaches, what a stretch's worker read of their own formulas.
std::expected<void, ooxml::ReadError> read_cells(SheetReadContext& context, std::span<const PendingCell> cells,
                                                 std::span<std::optional<OwnFormula>> read);
// The stretch's cells whose own formula its worker read, in cell order, each with its reading,
// none for a copy of the formula above. A stretch holds thousands of them, most of them copies;
// the readings stand together, not one allocation each, as the workers would contend for the heap.
struct StretchFormulas {
  static constexpr std::uint32_t kCopy = ~std::uint32_t{0};
  struct Cell {
    std::uint32_t cell = 0;     // its index among the stretch's cells
    std::uint32_t read = kCopy;  // its index in `reads`
  };
  std::vector<Cell> cells;
  std::vector<OwnFormula> reads;
};
// The own formulas of a stretch's cells, read on the worker that read the stretch, changing
// nothing of the context.
StretchFormulas read_stretch_formulas(const SheetReadContext& context, std::span<const PendingCell> cells);
std::expected<void, ooxml::ReadError> store_cells(SheetReadContext& context);
// Fewer formulas are read on the calling thread.
inline constexpr std::size_t kParallelParseMinimum = 256;
// The cells of one task of that reading: a formula right below one of its block is compared with
// that one moved down, and read only when it differs.
inline constexpr std::size_t kFormulaBlockCells = 1024;
// Cells read from a part are handed on in batches of this many.
inline constexpr std::size_t kCellBatch = 8192;

// The part is read as its bytes come from `source`, so it is never whole in memory; `source` is
// called on the scanning thread only. The workbook, the warnings and the first fault are the same
// for one thread and several.
std::expected<void, ooxml::ReadError> read_worksheet(SheetReadContext& context, ooxml::XmlByteSource source,
                                                     std::string_view part);

}  // namespace norva::xlsx
