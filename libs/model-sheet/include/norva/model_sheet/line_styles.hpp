#pragma once
// A style laid over whole columns or whole rows the way files keep it: in the lines' records,
// with own styles only for the cells that need one to keep showing what they showed under the
// patch. A click on a column header followed by Bold then costs the column's record and the cells
// that hold an own style, not a million own styles.

#include <cstdint>
#include <expected>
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

// The writes that lay `patch` over the effective style of every cell of a rectangle of whole
// lines, after which every cell shows the overlay of what it showed before. Whole columns take
// the overlay in their records, whole rows in theirs; the whole sheet in the column records and
// the records of the rows that had a style. A cell gets an own style where it has one already,
// or where it showed a line's style that stays behind: a styled row crossing whole columns, a
// styled column crossing whole rows. More of those than `max_range_cells` is "range_too_large".
// Adds the overlaid styles to the table; changes nothing else.
std::expected<LineStylePlan, ModelError> plan_line_style(const SheetModel& model,
                                                         StyleTable& styles, const CellRect& rect,
                                                         const CellStyle& patch);

}  // namespace norva::model
