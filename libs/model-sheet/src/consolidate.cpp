/*
 * Merges ranges from one or more sheets into a single block and returns the cell inputs that build
 * it, leaving the workbook untouched. A first pass gathers the values of the sources under a row
 * and a column key, each either an offset within the source or the index of a label. A second pass
 * emits headers, the corner and one write per result cell, holding a linking formula or a computed
 * result. Range and link errors are returned before the first write is made.
 */
#include "norva/model_sheet/consolidate.hpp"

#include <algorithm>
#include <map>

#include "norva/model_sheet/display.hpp"

namespace norva::model {

namespace {

using formula::Value;

// Indexed by the number of the AggFunc, so the order must follow that enum; the first and last
// entries both give SUM.
constexpr std::string_view kFunctionNames[] = {"SUM",   "COUNTA",  "AVERAGE", "MAX",
                                               "MIN",   "PRODUCT", "COUNT",   "STDEV",
                                               "STDEVP", "VAR",    "VARP",    "SUM"};

// The cell is what the linking form needs, the value what the computed form aggregates.
struct Gathered {
  CellRef cell;
  Value value;
};

}  // namespace

std::string_view consolidate_function_name(AggFunc function) {
  return kFunctionNames[static_cast<std::size_t>(function)];
}

std::expected<std::vector<CellWrite>, ModelError> consolidate(const Workbook& workbook,
                                                              const ConsolidateRequest& request) {
  if (request.sources.empty()) return std::unexpected(ModelError::invalid_range());
  if (request.links) {
    for (const SheetRect& source : request.sources) {
      if (source.sheet == request.sheet) {
        return std::unexpected(
            ModelError::with_text(ModelErrorKind::InvalidRule, std::string(kSameSheetLinks)));
      }
    }
  }
  LabelList row_labels, col_labels;
  // Within one key the entries keep the order of the sources, which becomes the order of the
  // arguments in a linking formula.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<Gathered>> gathered;
  std::size_t rows = 0, cols = 0;
  for (const SheetRect& source : request.sources) {
    const std::uint32_t first_row = source.r0 + (request.top_row ? 1 : 0);
    const std::uint32_t first_col = source.c0 + (request.left_col ? 1 : 0);
    // A source that is all header, such as a single row with top_row set, has no data and fails
    // the whole request.
    if (first_row > source.r1 || first_col > source.c1)
      return std::unexpected(ModelError::invalid_range());
    const auto extent = workbook.used_extent(source.sheet);
    const std::uint32_t used_row = extent ? extent->first : source.r0;
    const std::uint32_t used_col = extent ? extent->second : source.c0;
    // Stops at the used extent, so a range over a full column does not visit each empty row, yet
    // keeps at least the first data row. With first_row 1 and r1 1000, a used row of 4 gives 4 and
    // a used row of 0 gives 1.
    const std::uint32_t last_row = std::min(std::max(used_row, first_row), source.r1);
    const std::uint32_t last_col = std::min(std::max(used_col, first_col), source.c1);
    // Resolved once per source, before its rows, so each row finds its column key at col -
    // first_col.
    std::vector<std::size_t> col_keys;
    for (std::uint32_t col = first_col; col <= last_col; ++col) {
      col_keys.push_back(
          request.top_row
              ? label_index_ci(col_labels, cell_display_text(workbook, {source.sheet, source.r0, col}))
              : col - first_col);
    }
    for (std::uint32_t row = first_row; row <= last_row; ++row) {
      std::size_t row_key = row - first_row;
      if (request.left_col) {
        const std::string label = cell_display_text(workbook, {source.sheet, row, source.c0});
        // Without a label the row has no key to merge under, so its values are left out.
        if (label.empty()) continue;
        row_key = label_index_ci(row_labels, label);
      }
      rows = std::max(rows, row_key + 1);
      for (std::uint32_t col = first_col; col <= last_col; ++col) {
        const std::size_t col_key = col_keys[col - first_col];
        cols = std::max(cols, col_key + 1);
        const CellRef cell{source.sheet, row, col};
        Value value = workbook.cell_value_at(cell);
        if (!value.is_empty()) gathered[{row_key, col_key}].push_back({cell, std::move(value)});
      }
    }
  }
  if (request.left_col) rows = std::max(rows, row_labels.labels.size());
  // Column labels are collected even when each row of a source is skipped; the block must still be
  // wide enough for their headers.
  if (request.top_row) cols = std::max(cols, col_labels.labels.size());
  // In 64 bits, so the sums cannot wrap before the limit check. Row 4 with a header and three data
  // rows gives block_row 5 and last_row 5 + 3 - 1 = 7.
  const std::uint64_t block_row = std::uint64_t{request.row} + (request.top_row ? 1 : 0);
  const std::uint64_t block_col = std::uint64_t{request.col} + (request.left_col ? 1 : 0);
  const std::uint64_t last_row = std::max<std::uint64_t>(request.row, block_row + rows - (rows ? 1 : 0));
  const std::uint64_t last_col = std::max<std::uint64_t>(request.col, block_col + cols - (cols ? 1 : 0));
  if (last_row > kLastRow || last_col > kLastCol)
    return std::unexpected(ModelError::invalid_range());

  std::vector<CellWrite> writes;
  writes.reserve(rows * cols + rows + cols + 1);
  const auto at = [](std::uint64_t x) { return static_cast<std::uint32_t>(x); };
  for (std::size_t k = 0; request.top_row && k < col_labels.labels.size(); ++k)
    writes.push_back({request.row, at(block_col + k), "'" + col_labels.labels[k]});
  if (request.top_row && request.left_col) writes.push_back({request.row, request.col, ""});
  for (std::size_t n = 0; request.left_col && n < row_labels.labels.size(); ++n)
    writes.push_back({at(block_row + n), request.col, "'" + row_labels.labels[n]});
  std::vector<Value> values;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t col = 0; col < cols; ++col) {
      // A cell with nothing gathered, or whose aggregate fails, keeps the empty input but is still
      // written.
      CellWrite write{at(block_row + row), at(block_col + col), {}};
      const auto found = gathered.find({row, col});
      if (found != gathered.end() && request.links) {
        write.input = "=";
        write.input += consolidate_function_name(request.function);
        write.input += '(';
        bool first = true;
        for (const Gathered& entry : found->second) {
          if (!first) write.input += ',';
          first = false;
          write.input += quote_sheet_name(workbook.engine.sheet_name(entry.cell.sheet).value_or(""));
          write.input += a1_range_text(entry.cell.row, entry.cell.col, entry.cell.row, entry.cell.col);
        }
        write.input += ')';
      } else if (found != gathered.end()) {
        values.clear();
        for (const Gathered& entry : found->second)
          values.push_back(entry.value);
        if (auto result = consolidate_aggregate(request.function, values))
          write.input = result_input_text(*result);
      }
      writes.push_back(std::move(write));
    }
  }
  return writes;
}

}  // namespace norva::model
