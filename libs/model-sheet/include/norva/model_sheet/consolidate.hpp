#pragma once
// Consolidation: the values of several source ranges gathered by position or by their row and
// column labels and reduced to one block of cell inputs, as values or as formulas that link to
// the sources. It computes what the command writes and changes nothing.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

struct ConsolidateRequest {
  std::vector<SheetRect> sources;
  SheetId sheet = 0;  // the destination
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  AggFunc function = AggFunc::sum;
  bool top_row = false;   // the sources' first row holds column labels
  bool left_col = false;  // their first column holds row labels
  bool links = false;     // formulas over the source cells instead of values
};

struct CellWrite {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;  // "" clears the cell
  friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

inline constexpr std::string_view kSameSheetLinks =
    "links cannot be created when the source and destination are on the same sheet";

// The writes on the destination sheet, labels first, then the block row by row. Fails with
// invalid range for no source, a source without a data row or column, or a block past the grid;
// with the invalid-rule error when links are asked for and a source is on the destination sheet.
std::expected<std::vector<CellWrite>, ModelError> consolidate(const Workbook& workbook,
                                                              const ConsolidateRequest& request);

// The worksheet function a linked consolidation writes for the function.
std::string_view consolidate_function_name(AggFunc function);

}  // namespace norva::model
