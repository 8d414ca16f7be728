#pragma once
// Pictures of a sheet in drawing order (the last drawn in front): the anchor check that charts
// share, adding pictures with fresh ids, replacing the list and moving one in the order.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "norva/model_sheet/anchor.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

enum class PictureOrder : std::uint8_t { front, forward, backward, back };

// "invalid chart: invalid anchor" for corners outside the grid, a two-cell anchor whose end lies
// left of or above its start, or a negative offset or size.
std::expected<void, ModelError> check_anchor(const ChartAnchor& anchor);
std::expected<void, ModelError> check_picture(const Picture& picture);
// The six image types a picture may have, compared byte for byte.
bool is_picture_content_type(std::string_view content_type);

// A picture without id, or with one the sheet already uses, gets 1 + the largest id, or the
// smallest free one once the largest is 4,294,967,295; an unnamed one is named "Picture <id>".
std::expected<std::uint32_t, ModelError> append_picture(Workbook& workbook, SheetId sheet,
                                                        Picture picture);
// Refuses a repeated id ("duplicate picture id {}"); pictures without id get the next ones after
// the largest (never wrapping to 0), in list order.
std::expected<void, ModelError> set_sheet_pictures(Workbook& workbook, SheetId sheet,
                                                   std::vector<Picture> pictures);
// The same for a sheet's charts: each anchor and chart checked, "duplicate chart id {}", unnamed
// ones named "Chart <id>".
std::expected<void, ModelError> set_sheet_charts(Workbook& workbook, SheetId sheet,
                                                 std::vector<ChartObject> charts);
// False when nothing moved, an unknown id included.
// Appends a checked chart object and gives its id: its own when not 0 ("duplicate chart id {}"
// when the sheet uses it), else a fresh one as for pictures; unnamed, it is named "Chart <id>".
// A chart bound to a pivot table takes its series from the table's output.
std::expected<std::uint32_t, ModelError> add_chart(Workbook& workbook, SheetId sheet,
                                                   ChartObject chart);
std::expected<bool, ModelError> reorder_picture(Workbook& workbook, SheetId sheet, std::uint32_t id,
                                                PictureOrder order);
const std::vector<Picture>& sheet_pictures(const Workbook& workbook, SheetId sheet);

}  // namespace norva::model
