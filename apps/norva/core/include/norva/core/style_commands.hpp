#pragma once
// The style commands: their payload records as the page sends them, read from the buffered
// payload of an "apply" request, and what they do to a sheet's own cell styles. Each command
// returns the restoreStyles command that undoes it; a refused command changes nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/memory_reserve.hpp"

namespace norva::core {

namespace json = platform::json;

// Overlays `patch` on every cell of the rectangle.
struct ApplyStyle {
  std::uint32_t sheet = 0;
  model::CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  model::CellStyle patch;
  friend bool operator==(const ApplyStyle&, const ApplyStyle&) = default;
};

// An edit of one kind of edge: remove the side, or set it to a line.
struct EdgeNone {
  friend bool operator==(const EdgeNone&, const EdgeNone&) = default;
};
struct EdgeLine {
  model::BorderSide side;
  friend bool operator==(const EdgeLine&, const EdgeLine&) = default;
};
using EdgeEdit = std::variant<EdgeNone, EdgeLine>;

// The edit of each kind of edge of a rectangle; an absent slot keeps the sides it would edit.
struct BorderEdits {
  std::optional<EdgeEdit> top;
  std::optional<EdgeEdit> bottom;
  std::optional<EdgeEdit> left;
  std::optional<EdgeEdit> right;
  std::optional<EdgeEdit> inside_horizontal;
  std::optional<EdgeEdit> inside_vertical;
  std::optional<EdgeEdit> diagonal_up;
  std::optional<EdgeEdit> diagonal_down;
  friend bool operator==(const BorderEdits&, const BorderEdits&) = default;
};

struct SetBorders {
  std::uint32_t sheet = 0;
  model::CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  BorderEdits edits;
  friend bool operator==(const SetBorders&, const SetBorders&) = default;
};

// A cell's own style id; 0 is none.
struct StyleCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::StyleId style = 0;
  friend bool operator==(const StyleCell&, const StyleCell&) = default;
};

// Puts the listed own style ids back, in list order.
struct RestoreStyles {
  std::uint32_t sheet = 0;
  std::vector<StyleCell> cells;
  friend bool operator==(const RestoreStyles&, const RestoreStyles&) = default;
};

using model::StyleRename;

// Replaces the workbook's table styles; tables using a renamed style follow the rename, and
// tables whose style is gone take the default style.
struct SetTableStyles {
  model::TableStyles styles;
  std::vector<StyleRename> renamed;
  friend bool operator==(const SetTableStyles&, const SetTableStyles&) = default;
};

// An applyStyle without its sheet: an entry of convertToRange's "formats".
struct RangeFormat {
  model::CellRect rect;  // read from the keys r0, c0, r1, c1
  model::CellStyle patch;
  friend bool operator==(const RangeFormat&, const RangeFormat&) = default;
};

// Payload readers; the payload is the command object without its "type", or the rest of the
// command's array form.
json::Result<ApplyStyle> read_apply_style_command_content(const json::Payload& payload);
json::Result<SetBorders> read_set_borders_command_content(const json::Payload& payload);
json::Result<RestoreStyles> read_restore_styles_command_content(const json::Payload& payload);
json::Result<SetTableStyles> read_set_table_styles_command_content(const json::Payload& payload);

json::Result<BorderEdits> read_border_edits_content(const json::Value& value);
json::Result<std::vector<StyleCell>> read_style_cell_list_content(const json::Value& value);
json::Result<StyleRename> read_style_rename_content(const json::Value& value);
json::Result<std::vector<StyleRename>> read_style_rename_list_content(const json::Value& value);
json::Result<RangeFormat> read_range_format_content(const json::Value& value);
json::Result<std::vector<RangeFormat>> read_range_format_list_content(const json::Value& value);
void write_range_format_list_json(json::Writer& writer, const std::vector<RangeFormat>& formats);

// The borders a cell of the rectangle gets from the edits: each side takes the edge edit its
// place in the rectangle selects.
model::Borders apply_border_edits_to_cell(const BorderEdits& edits, const model::Borders& current,
                                          std::uint32_t row, std::uint32_t col,
                                          const model::CellRect& rect);

// A rectangle on a live sheet ("unknown_sheet") with its corners in order within the grid
// ("invalid_range").
std::expected<model::CellRect, model::ModelError> check_sheet_rect(
    const model::Workbook& workbook, std::uint32_t sheet, const model::CellRect& rect);
// The rectangle of a range command: as `check_sheet_rect`, and at most `model::max_range_cells`
// cells ("range_too_large").
std::expected<model::CellRect, model::ModelError> check_sheet_range(
    const model::Workbook& workbook, std::uint32_t sheet, const model::CellRect& rect);

// Calls `visit(col, first, last, style)` for the runs of own styles within the rectangle, cut
// to it, column by column, rows ascending.
template <class Visit>
void visit_own_style_runs_in(const model::SheetModel& sheet, const model::CellRect& area,
                             Visit&& visit) {
  const model::CellStyleMap& styles = sheet.cell_styles();
  for (std::uint32_t col = area.c0; col <= area.c1 && col < styles.col_end(); ++col) {
    styles.column(col).for_each_stretch(
        area.r0, area.r1, [&](std::uint32_t first, std::uint32_t last, model::StyleId style) {
          if (style != 0) visit(col, first, last, style);
        });
  }
}
// Visits the own styles of the rectangle's styled cells column by column, each in row order.
template <class Visit>
void visit_own_styles_in(const model::SheetModel& sheet, const model::CellRect& area,
                         Visit&& visit) {
  visit_own_style_runs_in(
      sheet, area,
      [&](std::uint32_t col, std::uint32_t first, std::uint32_t last, model::StyleId style) {
        for (std::uint64_t row = first; row <= last; ++row)
          visit(static_cast<std::uint32_t>(row), col, style);
      });
}
// The room putting `before` back on the sheet takes: its columns counted again.
std::size_t put_back_room(const model::CellStyleMap& before);
// Makes `before` the sheet's own styles again; in what memory allows, as it runs after a write
// that ran out of it.
void put_back_own_styles(model::SheetModel& sheet, model::CellStyleMap&& before) noexcept;

// Runs a write of the sheet's own styles, handing it the own styles as they stood before, in
// room held back for taking it back: should the write throw part way, they go back whole before
// the fault goes on, so the write is all or nothing. The copy costs per run of the sheet, as the
// own styles are kept, not per cell the write may change.
template <class Write>
decltype(auto) write_own_styles(model::SheetModel& sheet, Write&& write) {
  model::CellStyleMap before = sheet.cell_styles();
  platform::MemoryReserve room(put_back_room(before));
  try {
    return write(std::as_const(before));
  } catch (...) {
    room.release();
    put_back_own_styles(sheet, std::move(before));
    throw;
  }
}

// What runs once a command's styles are written, before the room for taking them back is given
// up: a fault in it (out of memory while the patch is made, say) takes the write back too.
using AfterStyleWrite = std::function<void(const RestoreStyles& inverse)>;

// The commands. Each returns its inverse, which lists every cell whose own style changed with
// the own style it had before (0 for none); the style table keeps what they added. A command
// that fails part way leaves every own style as it was.
std::expected<RestoreStyles, model::ModelError> apply_style(model::Workbook& workbook,
                                                            const ApplyStyle& command,
                                                            const AfterStyleWrite& after = {});
std::expected<RestoreStyles, model::ModelError> set_borders(model::Workbook& workbook,
                                                            const SetBorders& command,
                                                            const AfterStyleWrite& after = {});
// Checks every entry before it changes anything: coordinates within the grid ("invalid_coord"),
// ids the table holds ("unknown_style").
std::expected<RestoreStyles, model::ModelError> restore_styles(model::Workbook& workbook,
                                                               const RestoreStyles& command,
                                                               const AfterStyleWrite& after = {});

}  // namespace norva::core
