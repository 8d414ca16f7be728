#pragma once
// A style laid over whole columns or whole rows the way files keep it: in the lines' records,
// with own styles only for the cells that need one to keep showing what they showed under the
// patch. A click on a column header followed by Bold then costs the column's record and the cells
// that hold an own style, not a million own styles.

#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::model {

struct OwnStyleWrite {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  StyleId style = 0;  // 0 removes the own style
  friend bool operator==(const OwnStyleWrite&, const OwnStyleWrite&) = default;
};

// The writes of one overlay: the line records that change (ascending and apart, each whole as it
// is to be stored) and the own styles to set.
struct LineStylePlan {
  std::vector<ColRun> cols;
  std::vector<RowRun> rows;
  std::vector<OwnStyleWrite> cells;
};

// Whether the rectangle holds every row of its columns or every column of its rows.
bool spans_whole_lines(const CellRect& rect);

// What a cell of the rectangle comes to show, from what it showed and where it lies: the answer
// may depend on which of the rectangle's edges the cell lies on, and on nothing else of its place.
using LineStyleChange =
    std::function<CellStyle(const CellStyle& shown, std::uint32_t row, std::uint32_t col)>;

// The writes after which every cell of a rectangle of whole lines shows the change of what it
// showed before. Whole columns take it in their records, whole rows in theirs, the whole sheet
// in the column records and the records of the rows that had a style, each as the cells away
// from the rectangle's edges across them come to show. A cell gets an own style where it has one
// already, or where its lines' records do not give it its new look: a styled row crossing whole
// columns, a styled column crossing whole rows, a cell on an edge of a change that depends on
// the edges. More of those than `max_range_cells` is "range_too_large". Adds the changed styles
// to the table; changes nothing else.
std::expected<LineStylePlan, ModelError> plan_line_style(const SheetModel& model,
                                                         StyleTable& styles, const CellRect& rect,
                                                         const LineStyleChange& change);

}  // namespace norva::model
