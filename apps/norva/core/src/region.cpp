/*
 * Answers questions about a rectangle of cells: which cells it holds, how far data runs, what
 * arrays and merges it touches, what a merge would lose, and its contents as tab-separated text.
 * The queries check the sheet and the bounds first and return an error before reading any cell.
 * Most of them then let a walker of the model or engine call a small visitor, which gathers the
 * answer in local variables and, where the walk allows it, returns false to stop early. Several
 * results depend on the cells arriving row by row. The workbook is only read.
 */
#include "norva/core/region.hpp"

#include <algorithm>

#include "norva/core/doc.hpp"
#include "norva/core/find.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/engine_formula/column_walk.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core {

namespace {

// The filter is a plain function pointer, so only lambdas without captures can be passed. Each
// cell taken is saved with its position, input text, own style and array extent.
std::vector<commands::SavedCell> collect_where(const model::Workbook& workbook,
                                               const model::SheetRect& rect,
                                               bool (*take)(const VisitedCell&)) {
  std::vector<commands::SavedCell> out;
  walk_region(workbook, rect, [&](const VisitedCell& cell) {
    if (take(cell)) {
      const formula::CellRef at{rect.sheet, cell.row, cell.col};
      out.push_back({cell.row, cell.col, workbook.cell_input_text(at), cell.own_style,
                     workbook.engine.array_extent_at(at)});
    }
    return true;
  });
  return out;
}

// The most a range text covers: the cells of its rectangle, and the bytes of its text, which long
// cell texts may make large where the rectangle is not.
constexpr std::uint64_t kRangeTextCells = std::uint64_t{1} << 25;
constexpr std::size_t kRangeTextBytes = std::size_t{1} << 30;
// Past this many bytes a range text takes the room of its bound at once.
constexpr std::size_t kRangeTextGrowth = std::size_t{64} << 20;

// A number first loses the spaces around it; other text keeps them. Quotes are added only if the
// text starts with a quote or contains a tab or line break, and inner quotes are then doubled. So
// "hi" with its quotes becomes """hi""", while say "hi" stays as it is because the quote is not
// first.
void append_field(std::string& out, std::string_view shown, bool number) {
  if (number) {
    while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  }
  const bool quoted = (!shown.empty() && shown.front() == '"') ||
                      shown.find_first_of("\t\n\r") != std::string_view::npos;
  if (!quoted) {
    out.append(shown);
    return;
  }
  out.push_back('"');
  for (const char ch : shown) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}

}  // namespace

std::vector<commands::SavedCell> collect_cell_inputs(const model::Workbook& workbook,
                                                     const model::SheetRect& rect) {
  return collect_where(workbook, rect, [](const VisitedCell&) { return true; });
}

// Takes only cells with something to clear: formulas and non-empty literals. Cells that hold
// nothing but a style, and those of any other kind, are left out.
std::vector<commands::SavedCell> collect_cleared_cells(const model::Workbook& workbook,
                                                       const model::SheetRect& rect) {
  return collect_where(workbook, rect, [](const VisitedCell& cell) {
    return cell.content.kind == formula::CellView::Kind::Literal
               ? !cell.content.literal.is_empty()
               : cell.content.kind == formula::CellView::Kind::Formula;
  });
}

CoreResult<CellRect> query_current_region(const model::Workbook& workbook, SheetId sheet,
                                          std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (row > model::kLastRow || col > model::kLastCol)
    return std::unexpected(CoreError(model::ModelError::invalid_range()));
  const model::SheetRect region = model::current_region(workbook, sheet, row, col);
  return CellRect{region.r0, region.c0, region.r1, region.c1};
}

// Finds the last row of the unbroken run of stored cells going down from row. With cells at 4, 5,
// 6 and 9 and a start at 4 the answer is 6; with nothing stored at the start the answer is
// nullopt.
CoreResult<std::optional<std::uint32_t>> query_run_end(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (row > model::kLastRow || col > model::kLastCol)
    return std::unexpected(CoreError(model::ModelError::invalid_range()));
  std::optional<std::uint32_t> last;
  bool broken = false;
  workbook.engine.visit_column(sheet, col, row, model::kLastRow,
                               [&](std::uint32_t at, const formula::ColumnCell&) {
                                 // The visitor has no way to stop the walk, so after the first gap
                                 // it ignores the remaining cells. Without the flag, nothing would
                                 // record that the run has ended.
                                 if (broken) return;
                                 if (at == (last ? *last + 1 : row)) last = at;
                                 else broken = true;
                               });
  return last;
}

CoreResult<RangeFacts> query_range_checks(const model::Workbook& workbook, SheetId sheet,
                                          const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_rect(workbook, sheet, rect); !ok)
    return std::unexpected(CoreError(std::move(ok.error())));
  const auto inside = [&](std::uint32_t r, std::uint32_t c) {
    return r >= rect.r0 && r <= rect.r1 && c >= rect.c0 && c <= rect.c1;
  };
  RangeFacts facts;
  for (const formula::SpillRecord& spill : workbook.engine.sheet_spills(sheet)) {
    // A blocked array and a one-cell result have no pieces besides the anchor.
    if (spill.blocked || std::uint64_t{spill.rows} * spill.cols < 2) continue;
    // Both ends are inclusive, hence the minus one: an anchor in row 2 with 3 rows ends in row 4.
    const CellRect array{spill.anchor.row, spill.anchor.col, spill.anchor.row + spill.rows - 1,
                         spill.anchor.col + spill.cols - 1};
    const CellRect shared{std::max(array.r0, rect.r0), std::max(array.c0, rect.c0),
                          std::min(array.r1, rect.r1), std::min(array.c1, rect.c1)};
    if (shared.r0 > shared.r1 || shared.c0 > shared.c1) continue;
    // A range that shares only the anchor with the array touches none of its pieces, so it sets no
    // fact. For an array in rows 2 to 4, selecting row 2 alone reports nothing, rows 2 to 3 report
    // spilled, and rows 3 to 4 report array_part as well because the anchor is outside.
    if (shared == CellRect{array.r0, array.c0, array.r0, array.c0}) continue;
    facts.spilled = true;
    if (!inside(array.r0, array.c0)) facts.array_part = true;
  }
  for (const model::MergeRect& merge : workbook.sheet_model(sheet).merges) {
    const bool meets = merge.r0 <= rect.r1 && merge.r1 >= rect.r0 && merge.c0 <= rect.c1 &&
                       merge.c1 >= rect.c0;
    if (!meets) continue;
    facts.merged = true;
    // Two opposite corners inside the range prove that the whole merge is inside. Once one merge
    // is split, both merge facts are true and no later merge can change them.
    if (!(inside(merge.r0, merge.c0) && inside(merge.r1, merge.c1))) {
      facts.merge_split = true;
      break;
    }
  }
  return facts;
}

CoreResult<std::string> query_range_text(const model::Workbook& workbook, SheetId sheet,
                                         const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (rect.r0 > rect.r1 || rect.c0 > rect.c1 || rect.r1 > model::kLastRow ||
      rect.c1 > model::kLastCol)
    return std::unexpected(CoreError(model::ModelError::invalid_range()));
  // The differences are unsigned, so the order of the corners has to be checked before this. The
  // product is formed in 64 bits, where a whole sheet cannot overflow it.
  const std::uint64_t rows = rect.r1 - rect.r0 + 1;
  const std::uint64_t cols = rect.c1 - rect.c0 + 1;
  if (rows * cols > kRangeTextCells)
    return std::unexpected(CoreError(model::ModelError::range_too_large(kRangeTextCells)));
  std::string text;
  std::uint32_t row = rect.r0;
  std::uint32_t col = rect.c0;
  // Moves the write position to (to_row, to_col), writing the separators of the cells passed.
  const auto advance = [&](std::uint32_t to_row, std::uint32_t to_col) {
    // Positions must come in row order, since to_col - col would wrap on a step back. In columns 0
    // to 2, going from (0,1) to (2,0) writes one tab and a line break to finish row 0, then two
    // tabs and a line break for the empty row 1.
    if (to_row > row) {
      text.append(rect.c1 - col, '\t');
      text.push_back('\n');
      for (++row; row < to_row; ++row) {
        text.append(rect.c1 - rect.c0, '\t');
        text.push_back('\n');
      }
      col = rect.c0;
    }
    text.append(to_col - col, '\t');
    col = to_col;
  };
  model::CellFormatCache formats;
  // A long text many cells show is read once, not copied for each cell.
  LongTextShown long_texts;
  bool too_long = false;
  // A short text alone is each cell's shown text: the rest of what the grid is sent of a cell
  // (its input, marks, spill and pivot facts) would cost a long copy more than its text.
  model::walk_region_positions(workbook, {sheet, rect.r0, rect.c0, rect.r1, rect.c1},
                               [&](std::uint32_t at_row, std::uint32_t at_col) {
                                 const formula::CellRef at{sheet, at_row, at_col};
                                 const std::optional<formula::StoredText> stored =
                                     workbook.engine.stored_text_at(at);
                                 CellDisplay long_cell;
                                 std::string short_text;
                                 // The view points into long_cell or short_text, so both are
                                 // declared outside the branches and outlive the call to
                                 // append_field.
                                 std::string_view shown;
                                 bool number = false;
                                 if (stored && stored->text.view().size() >= kLongCellText) {
                                   long_cell = cell_display(workbook, at, &formats, &long_texts);
                                   shown = long_cell.display_text();
                                 } else {
                                   const formula::Value value = workbook.cell_value_at(at);
                                   short_text = model::cell_display_text(workbook, at, value, formats);
                                   shown = short_text;
                                   number = value.is_number();
                                 }
                                 // Refused before the text grows past its bound, however few the cells.
                                 const std::size_t needed = text.size() + shown.size();
                                 // The sum leaves out the separators and quotes still to come. The
                                 // room reserved below is 64 MiB above the bound, while at most
                                 // 2^25 cells need no more than 32 MiB of separators.
                                 too_long = needed > kRangeTextBytes;
                                 if (too_long) return false;
                                 // Growing by doubling would hold the old room beside the new one.
                                 if (needed > text.capacity() && needed > kRangeTextGrowth)
                                   text.reserve(kRangeTextBytes + kRangeTextGrowth);
                                 advance(at_row, at_col);
                                 append_field(text, shown, number);
                                 return true;
                               });
  if (too_long) return std::unexpected(CoreError(model::ModelError::range_text_too_large(kRangeTextBytes)));
  // Empty cells after the last stored one still need their separators. A wholly empty range of 2
  // by 2 gives a tab, a line break and a tab, with no line break at the end.
  advance(rect.r1, rect.c1);
  return text;
}

// Tells whether merging would drop input: whole for one merge of the entire range, row for merging
// each row by itself. Inputs at (0,0) and (1,2) set only whole; another at (1,3) also sets row.
CoreResult<MergeLoss> query_merge_loss(const model::Workbook& workbook, SheetId sheet,
                                       const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (rect.r0 > rect.r1 || rect.c0 > rect.c1 || rect.r1 > model::kLastRow ||
      rect.c1 > model::kLastCol)
    return std::unexpected(CoreError(model::ModelError::invalid_range()));
  MergeLoss loss;
  std::uint64_t filled = 0;
  std::optional<std::uint32_t> last_row;  // the row of the last cell with input met
  model::walk_region_stored(workbook, {sheet, rect.r0, rect.c0, rect.r1, rect.c1},
                            [&](const model::StoredCell& cell) {
                              // A spilled piece shows a value but holds no input of its own.
                              const formula::CellView& view = cell.content;
                              const bool input = view.kind == formula::CellView::Kind::Formula ||
                                                 (view.kind == formula::CellView::Kind::Literal &&
                                                  !view.literal.is_empty());
                              if (!input) return true;
                              if (++filled > 1) loss.whole = true;
                              // Comparing with the previous input alone is enough because the
                              // cells of a row arrive together.
                              if (last_row == cell.row) loss.row = true;
                              last_row = cell.row;
                              // Two inputs in one row also mean more than one in the range, so
                              // both facts are settled and the walk can stop. whole alone is no
                              // reason to stop, as a later row may still hold two.
                              return !loss.row;
                            });
  return loss;
}

}  // namespace norva::core
