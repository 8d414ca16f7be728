/*
 * Turns scanned cells into model content: formulas, shared strings and literals, with a warning
 * for what cannot be kept. Reading formula texts is split from entering cells, so texts can be
 * parsed by blocks on several threads while array ranges, shared masters, warnings and the text
 * budget change in cell order on the entering thread. Entered content gathers in the context's
 * block loader and reaches the engine through store_cells, at the end of a batch or earlier when
 * cells come out of order or off the grid. A formula that is refused leaves the cell its stored
 * value.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/formulas.hpp"
#include "norva/xlsx/worksheet.hpp"

namespace norva::xlsx {

using formula::Expr;
using ooxml::ReadError;

namespace {

// By hand: it runs for every cell's value, and a set search costs a call for every character.
std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && space(text[first])) ++first;
  while (end > first && space(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// Folds only the text, so the word must be given in upper case. Letters outside ASCII are compared
// byte for byte, and an empty word is found in every text.
bool contains_ascii_nocase(std::string_view text, std::string_view upper_word) {
  if (text.size() < upper_word.size()) return false;
  for (std::size_t at = 0; at + upper_word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < upper_word.size()) {
      char c = text[at + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != upper_word[i]) break;
      ++i;
    }
    if (i == upper_word.size()) return true;
  }
  return false;
}

// Counts the #REF! literals in a tree, walking call arguments and operands; other nodes count as
// zero. shared_follower compares the count before and after a move, so a master that already held
// #REF! is not mistaken for one pushed off the grid.
std::size_t count_ref_errors(const Expr& expr) {
  return std::visit(
      [](const auto& node) -> std::size_t {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Error>) {
          return node.kind == formula::ErrorKind::Ref ? 1 : 0;
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          std::size_t n = 0;
          for (const Expr& arg : node.args) n += count_ref_errors(arg);
          return n;
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          return count_ref_errors(*node.operand);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          return count_ref_errors(*node.left) + count_ref_errors(*node.right);
        } else {
          return 0;
        }
      },
      expr.node);
}

// The cell formula text of a tree: "=" and the printed tree.
std::string formula_text(const Expr& expr) {
  std::string text = "=";
  formula::append_formula_text(text, expr);
  return text;
}

// A formula ready to enter: its text, the tree that text stands for, and an extent when it is an
// array formula to be kept with a fixed range.
struct FormulaRead {
  std::string text;
  Expr expr;
  std::optional<formula::ArrayExtent> legacy_array;
};

// A warning about the cell, its reference the first parameter.
ooxml::PendingWarning cell_warning(std::string_view key, const PendingCell& cell) {
  ooxml::PendingWarning warning = ooxml::warning(key);
  ooxml::warn_arg(warning, "cell", ooxml::a1_cell_text(cell.row, cell.col));
  return warning;
}

void warn_unsupported(SheetReadContext& context, const PendingCell& cell, std::string formula,
                      std::string error) {
  ooxml::PendingWarning warning = cell_warning("xlsx.formula.unsupported", cell);
  ooxml::warn_arg(warning, "formula", std::move(formula));
  ooxml::warn_arg(warning, "error", std::move(error));
  push_sheet_warning(context, std::move(warning));
}

// Builds the formula of a shared cell that has no text of its own by moving the master's tree. The
// master must have been recorded by own_formula earlier in cell order; an index without one gives
// a warning and no formula.
std::optional<FormulaRead> shared_follower(SheetReadContext& context, const PendingCell& cell) {
  if (!cell.shared_index) return std::nullopt;
  auto master = context.shared_masters.find(*cell.shared_index);
  if (master == context.shared_masters.end()) {
    ooxml::PendingWarning warning = cell_warning("xlsx.formula.sharedNoMaster", cell);
    ooxml::warn_arg_display(warning, "index", *cell.shared_index);
    push_sheet_warning(context, std::move(warning));
    return std::nullopt;
  }
  // Widened to signed, because a follower may stand above or left of its master: a master in row
  // 10 and a follower in row 7 give -3, which would wrap in unsigned arithmetic.
  const std::int64_t rows = std::int64_t{cell.row} - master->second.row;
  const std::int64_t cols = std::int64_t{cell.col} - master->second.col;
  Expr moved = formula::offset_formula(master->second.expr, rows, cols);
  // A follower whose references would leave the grid is not the master's formula any more.
  if (count_ref_errors(moved) > count_ref_errors(master->second.expr)) {
    // The warning shows the master's formula, as the moved one would show #REF! in place of the
    // references that were lost.
    warn_unsupported(context, cell, formula_text(master->second.expr),
                     "shared formula moved off the grid");
    return std::nullopt;
  }
  return FormulaRead{formula_text(moved), std::move(moved), std::nullopt};
}

// Whether the cell's formula is its own text (not a shared follower, not a data table).
bool has_own_formula(const PendingCell& cell) {
  if (!cell.formula_kind || *cell.formula_kind == "dataTable") return false;
  // A shared cell with text is the master and is parsed like a normal formula. One with blank text
  // is a follower, left to read_cell because it needs the master recorded first.
  return !(*cell.formula_kind == "shared" && trim(cell.formula_text).empty());
}

}  // namespace

namespace {

// Parsing reads the context and the workbook's tables but changes nothing, so the cells of a
// batch parse on the pool; what they leave in the context is done in cell order afterwards.
// Without `tables_readable` a formula the sheet's tables would rewrite is left deferred.
OwnFormula parse_own_formula(const SheetReadContext& context, const PendingCell& cell, bool tables_readable) {
  // The result has one of four shapes: all empty for blank text, refused with a text and reason,
  // deferred, or a text with its tree. No warning is pushed here, since this may run on several
  // threads at once; own_formula pushes it later.
  OwnFormula out;
  if (trim(cell.formula_text).empty()) return out;
  // The length is tested before parsing, in bytes of the text as it stands in the file. The
  // warning carries just the first 64 of them.
  if (cell.formula_text.size() > kMaxFormulaChars) {
    std::string shown = "=";
    shown.append(std::string_view(cell.formula_text).substr(0, 64)).append("…");
    out.refused = {std::move(shown), fmt::format("formula longer than {} characters", kMaxFormulaChars)};
    return out;
  }
  std::string text = "=";
  text.append(ooxml::strip_xlfn_prefixes(cell.formula_text).view());
  auto parsed = formula::parse_formula(text);
  if (!parsed) {
    out.refused = {std::move(text), parsed.error().display()};
    return out;
  }
  Expr expr = std::move(*parsed);
  bool rewritten = false;
  // A cheap text search that spares most formulas the tree rewrite. A hit may be a mere part of
  // another name or a string, so the rewritten tree is compared with the old one before the
  // formula counts as changed.
  if (contains_ascii_nocase(text, "SINGLE") || contains_ascii_nocase(text, "ANCHORARRAY")) {
    Expr operators = rewrite_dynamic_array_calls(expr);
    if (!(operators == expr)) {
      expr = std::move(operators);
      rewritten = true;
    }
  }
  if (!context.sheet_renames.empty() && apply_sheet_renames(expr, context.sheet_renames))
    rewritten = true;
  const bool structured = contains_structured_reference(expr);
  if (structured) {
    // Gives up before the table lookup, which is the one read of the workbook here. The parsed
    // tree is dropped, and the formula is parsed again where tables may be read.
    if (!tables_readable) {
      out.deferred = true;
      return out;
    }
    if (const model::Table* table = model::table_at_cell(context.workbook, context.sheet, cell.row, cell.col))
      expr = unqualify_table_refs(expr, table->name);
  }
  // Array formulas keep their tree as it is, because they work on whole ranges where a normal cell
  // formula intersects them with its own row or column.
  if (cell.formula_kind != "array") {
    if (std::optional<Expr> intersected = intersection_rewrite(expr)) {
      expr = std::move(*intersected);
      rewritten = true;
    }
  }
  // The text is printed anew just when the tree may differ from it; otherwise the spelling of the
  // file stays, and text and tree still agree.
  if (structured || rewritten) text = formula_text(expr);
  out.text = std::move(text);
  out.expr = std::move(expr);
  return out;
}

// Reads the own formulas of one block of cells (kFormulaBlockCells). The first formula of a
// column in the block may be a copy of one above the block, which the loader tests.
void read_formula_block(const SheetReadContext& context, std::span<const PendingCell> cells,
                        std::span<OwnFormula> out, bool tables_readable) {
  // State of one sheet column while the block is walked. The head stays at the last formula
  // actually parsed, so a long run of copies is compared with one tree and needs no tree of its
  // own.
  struct Column {
    std::uint32_t row = 0;       // the column's last cell in the block
    std::uint32_t head_row = 0;  // where `head` was read
    const Expr* head = nullptr;  // the tree a formula right below is compared with
  };
  std::unordered_map<std::uint32_t, Column> columns;
  std::string text;
  std::string printed;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const PendingCell& cell = cells[i];
    auto [at, fresh] = columns.try_emplace(cell.col);
    Column& column = at->second;
    // Requires the directly preceding row, so a gap in the column ends the run even when the
    // formula after it would match.
    const bool below = !fresh && column.head && column.row + 1 == cell.row;
    column.row = cell.row;
    if (!has_own_formula(cell)) {
      // A cell without its own formula breaks the run: the next formula below has no formula right
      // above it to be a copy of.
      column.head = nullptr;
      continue;
    }
    OwnFormula& read = out[i];
    bool tested = false;
    if (below && *cell.formula_kind == "normal" && cell.formula_text.size() <= kMaxFormulaChars) {
      text.assign(1, '=');
      text.append(ooxml::strip_xlfn_prefixes(cell.formula_text).view());
      // The move is measured from the row where the head was parsed, not from the row above. With
      // a head in row 10 and copies in rows 11 and 12, the cell in row 13 is compared with the
      // head moved down by 3.
      if (formula::prints_as_moved_formula(text, *column.head, std::int64_t{cell.row} - column.head_row, 0,
                                           printed)) {
        read.copy = true;
        continue;
      }
      tested = true;
    }
    read = parse_own_formula(context, cell, tables_readable);
    // Set after the parse, which overwrites the whole reading. A formula already compared here and
    // found different need not be compared again as it is entered.
    read.try_above = !tested;
    // An array formula's copies are no arrays: none is taken for one.
    column.head = read.expr && *cell.formula_kind != "array" ? &*read.expr : nullptr;
    // The head points into the output span, which keeps its size during the walk, so the pointer
    // stays valid. Refused, blank and deferred readings have no tree and leave no head.
    column.head_row = cell.row;
  }
}

// The part of reading a formula that changes the context, so it runs in cell order: it pushes the
// refusal warning and records the array range or shared master that later cells look up.
std::optional<FormulaRead> own_formula(SheetReadContext& context, const PendingCell& cell,
                                       OwnFormula parsed) {
  if (parsed.refused) {
    warn_unsupported(context, cell, std::move(parsed.refused->first),
                     std::move(parsed.refused->second));
    return std::nullopt;
  }
  if (!parsed.expr) return std::nullopt;
  std::optional<formula::ArrayExtent> legacy_array;
  if (cell.formula_kind == "array") {
    // Without a readable range the array formula covers its own cell alone.
    model::CellRect rect{cell.row, cell.col, cell.row, cell.col};
    if (cell.formula_ref) {
      if (auto range = ooxml::parse_a1_range(*cell.formula_ref)) rect = *range;
    }
    // Recorded for dynamic arrays too, so that read_cell can drop the results stored in the other
    // cells of the range. The extent below is for legacy ones: rows 1 to 4 in a single column give
    // 4 by 1, both ends counted.
    context.array_ranges.add(rect);
    // A range that does not start at its own cell is no legacy array Excel would write.
    if (!cell.has_metadata && rect.r0 == cell.row && rect.c0 == cell.col)
      legacy_array = formula::ArrayExtent{rect.r1 - rect.r0 + 1, rect.c1 - rect.c0 + 1};
  }
  // The master keeps a copy of the tree, since the tree itself is moved out in the return. A later
  // master with the same index replaces the earlier one for the followers after it.
  if (cell.formula_kind == "shared" && cell.shared_index)
    context.shared_masters.insert_or_assign(*cell.shared_index,
                                            SharedFormulaMaster{*parsed.expr, cell.row, cell.col});
  return FormulaRead{std::move(parsed.text), std::move(*parsed.expr), legacy_array};
}

// The index a cell of type "s" names, when its value reads as one.
std::optional<std::uint64_t> shared_string_index(const PendingCell& cell) {
  // The minus sign is turned away before parsing, so a negative index counts as no index and gives
  // no range warning.
  if (!cell.value_text) return std::nullopt;
  const std::string_view digits = trim(*cell.value_text);
  if (digits.empty() || digits.front() == '-') return std::nullopt;
  return ooxml::parse_u64(digits);
}

// The shared string a cell of type "s" shows, or none.
const formula::SharedText* shared_string(SheetReadContext& context, const PendingCell& cell) {
  const std::optional<std::uint64_t> index = shared_string_index(cell);
  if (!index) return nullptr;
  const SharedStrings& strings = context.shared_strings.table();
  if (*index < strings.size()) return &strings[*index];
  ooxml::PendingWarning warning = cell_warning("xlsx.cell.sharedStringRange", cell);
  ooxml::warn_arg_display(warning, "index", *index);
  push_sheet_warning(context, std::move(warning));
  return nullptr;
}

// Any type but "s".
std::optional<formula::Value> literal_value(SheetReadContext& context, const PendingCell& cell) {
  // Gives none when there is nothing to enter. The xstring escapes are decoded for string types,
  // while dates and unknown errors are kept as the text the file holds.
  const std::string_view type = cell.type;
  auto warn_value = [&](std::string_view key, std::string value) {
    ooxml::PendingWarning warning = cell_warning(key, cell);
    ooxml::warn_arg(warning, "value", std::move(value));
    push_sheet_warning(context, std::move(warning));
  };
  if (type == "inlineStr") {
    if (cell.inline_text) return formula::Value(ooxml::decode_xstring(*cell.inline_text).take());
    if (cell.value_text) return formula::Value(ooxml::decode_xstring(*cell.value_text).take());
    return std::nullopt;
  }
  if (type == "d") {
    push_sheet_warning(context, cell_warning("xlsx.cell.isoDate", cell));
    if (cell.value_text) return formula::Value(*cell.value_text);
    return std::nullopt;
  }
  if (!cell.value_text) return std::nullopt;
  const std::string_view value = *cell.value_text;
  if (type == "str") return formula::Value(ooxml::decode_xstring(value).take());
  if (type == "b") {
    const std::string_view word = trim(value);
    return formula::Value::boolean(word == "1" || word == "true" || word == "on");
  }
  if (type == "e") {
    if (auto kind = formula::parse_error_literal(trim(value))) return formula::Value(*kind);
    // An error word the engine does not know is kept as plain text with a warning, so the cell
    // does not lose what it showed.
    warn_value("xlsx.cell.unknownError", std::string(value));
    return formula::Value(std::string(value));
  }
  // A number read while the part was scanned is taken as it is. When it is missing, the text is
  // parsed here, so that a bad or infinite one gets its warning.
  if (cell.number) return formula::Value(*cell.number);
  const std::string_view number = trim(value);
  if (number.empty()) return std::nullopt;
  const std::optional<double> parsed = ooxml::parse_f64(number);
  if (parsed && std::isfinite(*parsed)) return formula::Value(*parsed);
  warn_value("xlsx.cell.invalidNumber", std::string(number));
  return std::nullopt;
}

}  // namespace

// Unlike shared_string it takes the list alone and pushes no warning; an index out of range gives
// null just as a missing one does.
const formula::SharedText* listed_shared_string(const SharedStrings& strings, const PendingCell& cell) {
  const std::optional<std::uint64_t> index = shared_string_index(cell);
  return index && *index < strings.size() ? &strings[*index] : nullptr;
}

// Returns none both for a cell of another kind and for a bad number, without a warning;
// literal_value reads the text again and reports it.
std::optional<double> plain_number(const PendingCell& cell) {
  if (cell.type != "n" || cell.formula_kind || !cell.value_text) return std::nullopt;
  const std::optional<double> parsed = ooxml::parse_f64(trim(*cell.value_text));
  if (parsed && std::isfinite(*parsed)) return parsed;
  return std::nullopt;
}

// The readings are later matched to cells by the index stored with each, counted from the start of
// the stretch. Tables count as unreadable here, so formulas with structured references come out
// deferred.
StretchFormulas read_stretch_formulas(const SheetReadContext& context, std::span<const PendingCell> cells) {
  StretchFormulas out;
  const std::size_t formulas = static_cast<std::size_t>(std::ranges::count_if(cells, has_own_formula));
  if (formulas == 0) return out;
  out.cells.reserve(formulas);
  // The blocks the pool would read, one at a time, so that a stretch holds its formulas' trees
  // and no more.
  std::vector<OwnFormula> read(std::min(cells.size(), kFormulaBlockCells));
  for (std::size_t first = 0; first < cells.size(); first += kFormulaBlockCells) {
    const std::span<const PendingCell> block = cells.subspan(first, std::min(kFormulaBlockCells, cells.size() - first));
    // Clears what the previous block left, as parsed entries were moved out and copy or deferred
    // flags would otherwise pass to cells of this block.
    std::ranges::fill(read, OwnFormula{});
    read_formula_block(context, block, read, false);
    for (std::size_t i = 0; i < block.size(); ++i) {
      // A deferred formula is left out entirely, so it counts as unread and is parsed where the
      // tables can be read.
      if (!has_own_formula(block[i]) || read[i].deferred) continue;
      StretchFormulas::Cell& formula = out.cells.emplace_back();
      formula.cell = static_cast<std::uint32_t>(first + i);
      // The entry keeps kCopy as its reading index, so a copy costs no OwnFormula.
      if (read[i].copy) continue;
      formula.read = static_cast<std::uint32_t>(out.reads.size());
      out.reads.push_back(std::move(read[i]));
    }
  }
  return out;
}

// Works in two passes: first the formulas still unread are parsed, on the pool or here, then every
// cell is entered in order on the calling thread. Everything left waiting is stored before it
// returns successfully.
std::expected<void, ReadError> read_cells(SheetReadContext& context, std::span<const PendingCell> cells,
                                          std::span<std::optional<OwnFormula>> read) {
  const auto unread = [&](std::size_t i) { return has_own_formula(cells[i]) && (i >= read.size() || !read[i]); };
  std::size_t formulas = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) formulas += unread(i) ? 1 : 0;
  // Kept by cell, and only for a batch with formulas: most batches of a big sheet hold none.
  std::vector<OwnFormula> parsed(formulas > 0 ? cells.size() : 0);
  // Rounded up, so 2500 cells make blocks of 1024, 1024 and 452. Each block writes its own part of
  // the parsed list, so the tasks share no entry.
  const std::size_t blocks = (cells.size() + kFormulaBlockCells - 1) / kFormulaBlockCells;
  const auto read_block = [&](std::size_t block) {
    const std::size_t first = block * kFormulaBlockCells;
    const std::size_t count = std::min(kFormulaBlockCells, cells.size() - first);
    read_formula_block(context, cells.subspan(first, count), std::span(parsed).subspan(first, count), true);
  };
  if (formulas >= kParallelParseMinimum) {
    platform::WorkerPool& pool = context.pool ? *context.pool : platform::shared_worker_pool();
    pool.run(blocks, read_block);
  } else if (formulas > 0) {
    for (std::size_t block = 0; block < blocks; ++block) read_block(block);
  }
  // Cells wait for one block write while every cell stands after the one before it; a cell out
  // of that order may be one listed already, and the cells before it go in first.
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // One is added so that zero can mean no cell yet; otherwise a cell at position 0 would count
    // as out of order.
    const std::uint64_t position = formula::pack_position(cells[i].row, cells[i].col) + 1;
    // Equal positions count too: a cell listed twice has its first content stored before the
    // second is entered, so the later one is written after it.
    if (position <= last) {
      if (auto stored = store_cells(context); !stored) return stored;
    }
    last = position;
    // A reading from the stretch's worker comes first, then the one made above, and null when the
    // batch had nothing to parse.
    OwnFormula* own = i < read.size() && read[i] ? &*read[i] : parsed.empty() ? nullptr : &parsed[i];
    if (auto read = read_cell(context, cells[i], own); !read) return read;
  }
  return store_cells(context);
}

std::expected<void, ReadError> store_cells(SheetReadContext& context) {
  auto stored = context.cells.write(context.workbook.engine);
  if (!stored) return std::unexpected(ReadError::model(std::move(stored.error())));
  return {};
}

// Keeps the ranges sorted by first row, with equal first rows in the order they came. The order
// number is taken before the insertion, and the prefix maxima are rebuilt from the insertion point
// on, as those before it do not change.
void ArrayRanges::add(const model::CellRect& rect) {
  const Entry entry{rect, by_first_row_.size()};
  auto at = std::upper_bound(by_first_row_.begin(), by_first_row_.end(), rect.r0,
                             [](std::uint32_t row, const Entry& e) { return row < e.rect.r0; });
  const std::size_t position = static_cast<std::size_t>(at - by_first_row_.begin());
  by_first_row_.insert(at, entry);
  max_last_row_.resize(by_first_row_.size());
  for (std::size_t i = position; i < by_first_row_.size(); ++i) {
    const std::uint32_t before = i == 0 ? 0 : max_last_row_[i - 1];
    max_last_row_[i] = std::max(before, by_first_row_[i].rect.r1);
  }
}

// The pointer leads into the list and holds until the next add.
const model::CellRect* ArrayRanges::find(std::uint32_t row, std::uint32_t col) const {
  auto end = std::upper_bound(by_first_row_.begin(), by_first_row_.end(), row,
                              [](std::uint32_t r, const Entry& e) { return r < e.rect.r0; });
  const Entry* best = nullptr;
  for (std::size_t i = static_cast<std::size_t>(end - by_first_row_.begin()); i-- > 0;) {
    // No range at or before this index reaches the row, so the walk can stop. With last rows 9, 3
    // and 5 the maxima are 9, 9 and 9: a search for row 7 passes the last two and still reaches
    // the first.
    if (max_last_row_[i] < row) break;
    const Entry& e = by_first_row_[i];
    // A hit does not end the walk, because ranges may overlap and the one recorded first must win,
    // wherever it stands in the sorted list.
    if (row <= e.rect.r1 && col >= e.rect.c0 && col <= e.rect.c1 && (!best || e.order < best->order))
      best = &e;
  }
  return best ? &best->rect : nullptr;
}

// Names are compared without regard to case, and the first matching entry of the list decides.
// Nodes that name no renamed sheet are handed back as none and do not set the flag.
bool apply_sheet_renames(Expr& expr, const std::vector<SheetRename>& renames) {
  bool changed = false;
  auto renamed = [&](std::string_view name) -> const std::string* {
    for (const SheetRename& rename : renames)
      if (platform::eq_ignore_case(name, rename.from)) return &rename.to;
    return nullptr;
  };
  expr = formula::map_expr(expr, [&](const Expr& node) -> std::optional<Expr> {
    if (const auto* ref = std::get_if<formula::RangeRef>(&node.node)) {
      if (!ref->sheet) return std::nullopt;
      formula::RangeRef out = *ref;
      // A name holding ":" reads as a span of two sheets; the whole text is the old name.
      if (out.last_sheet) {
        // Tried before the two ends on their own: for an old name "A:B" the parser gives the
        // sheets A and B, which are joined again and replaced by the single new name.
        if (const std::string* to = renamed(*out.sheet + ":" + *out.last_sheet)) {
          out.sheet = *to;
          out.last_sheet.reset();
          changed = true;
          return Expr::reference(std::move(out));
        }
      }
      const std::string* first = renamed(*out.sheet);
      const std::string* last = out.last_sheet ? renamed(*out.last_sheet) : nullptr;
      if (!first && !last) return std::nullopt;
      if (first) out.sheet = *first;
      if (last) out.last_sheet = *last;
      changed = true;
      return Expr::reference(std::move(out));
    }
    if (const auto* name = std::get_if<Expr::QualifiedName>(&node.node)) {
      const std::string* to = renamed(name->sheet);
      if (!to) return std::nullopt;
      changed = true;
      return Expr::qualified_name(*to, name->name);
    }
    return std::nullopt;
  });
  return changed;
}

void push_sheet_warning(SheetReadContext& context, ooxml::PendingWarning warning) {
  ooxml::warn_arg(warning, "sheet", context.sheet_name);
  ooxml::push_warning(context.report, std::move(warning));
}

// Enters one cell's content into the waiting batch, or nothing when it has none to show. The
// reading passed in may be moved from.
std::expected<void, ReadError> read_cell(SheetReadContext& context, const PendingCell& cell, OwnFormula* parsed) {
  const formula::CellRef at{context.sheet, cell.row, cell.col};
  // Styles go straight to the workbook and do not wait for the batch, so a cell without content is
  // styled too. An index beyond the map, or one mapped to style 0, leaves the cell as it is.
  if (cell.style_index < context.style_map.size() && context.style_map[cell.style_index] != 0) {
    auto styled = context.workbook.set_cell_style_id(at, context.style_map[cell.style_index]);
    if (!styled) return std::unexpected(ReadError::model(std::move(styled.error())));
  }
  // The cells read before one off the grid are stored, as entering them one by one would.
  const auto on_grid = [&]() -> std::expected<void, ReadError> {
    if (cell.row <= formula::kLastRow && cell.col <= formula::kLastCol) return {};
    if (auto stored = store_cells(context); !stored) return stored;
    return std::unexpected(ReadError::model(model::ModelError::from_engine(
        formula::EngineError{.kind = formula::EngineError::Kind::CellOutOfRange})));
  };
  // A copy is a normal formula with nothing to record, so it passes by the shared, array and value
  // handling below. The loader takes the formula from the cell above.
  if (parsed && parsed->copy) {
    if (auto fits = on_grid(); !fits) return fits;
    context.cells.add_fill_copy(cell.row, cell.col);
    return {};
  }
  const bool try_above = !parsed || parsed->try_above;
  std::optional<FormulaRead> formula;
  if (cell.formula_kind) {
    if (*cell.formula_kind == "shared" && trim(cell.formula_text).empty()) {
      formula = shared_follower(context, cell);
    } else if (*cell.formula_kind == "dataTable") {
      push_sheet_warning(context, cell_warning("xlsx.formula.dataTable", cell));
    } else {
      formula = own_formula(context, cell, parsed ? std::move(*parsed) : parse_own_formula(context, cell, true));
    }
  }
  // The other cells of an array range hold results stored by the file, which the formula produces
  // itself. For an array over B2:B5, the value listed in B3 is dropped, while a formula of its own
  // there is kept.
  if (!context.array_ranges.empty()) {
    const model::CellRect* range = context.array_ranges.find(cell.row, cell.col);
    if (range && !(range->r0 == cell.row && range->c0 == cell.col) && !formula) return {};
  }
  if (formula) {
    if (auto fits = on_grid(); !fits) return fits;
    context.cells.add_formula(
        cell.row, cell.col,
        formula::CellContent::Formula{std::move(formula->text),
                                      std::make_shared<const Expr>(std::move(formula->expr))},
        try_above);
    // Follows add_formula because the extent belongs to the formula just entered at this cell.
    if (formula->legacy_array) context.cells.set_array_extent(cell.row, cell.col, *formula->legacy_array);
  } else if (cell.type == "s") {
    // Reached also when a formula was refused or is a data table, so the cell keeps the value the
    // file stored for it.
    const formula::SharedText* text = shared_string(context, cell);
    if (!text) return {};
    if (auto fits = on_grid(); !fits) return fits;
    context.cells.add_text(cell.row, cell.col, *text);
  } else {
    std::optional<formula::Value> value;
    // Type "d" goes in even without a value, so that its warning is still given.
    if (cell.value_text || cell.inline_text || cell.type == "d")
      value = literal_value(context, cell);
    if (!value) return {};
    if (value->is_text()) {
      // Counted before the text is entered and added up over the whole import, since the count is
      // a reference shared through the context. Shared strings are counted through their table,
      // not once per cell showing them.
      context.text_bytes += value->as_text().size();
      if (context.text_bytes + context.shared_strings.table().text_bytes() > kMaxImportTextBytes)
        return std::unexpected(texts_over_budget(context.part));
    }
    if (auto fits = on_grid(); !fits) return fits;
    context.cells.add_literal(cell.row, cell.col, std::move(*value));
  }
  return {};
}

}  // namespace norva::xlsx
