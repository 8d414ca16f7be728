/*
 * Turns style commands into JSON and back, and carries out those that overlay a style, edit
 * borders or put saved styles back. One constexpr struct per command drives its reading, its
 * writing and its shape description, so a field changed there changes in all three. Carrying out a
 * command runs from checks that leave the sheet untouched, through the writes made inside
 * write_own_styles, to an inverse RestoreStyles with the own styles the cells had before. Since
 * that inverse is itself a command, undoing and redoing both go through restore_styles.
 */
#include "norva/core/style_commands.hpp"

#include "descriptors.hpp"

#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/style_json.hpp"
#include "norva/model_sheet/table_styles_json.hpp"

namespace norva::core {

using model::BorderSide;
using model::CellRect;
using model::CellStyle;
using model::ModelError;
using model::StyleId;

namespace {

// The number of writes from which copying the whole map is chosen over writing cell by cell. A
// rectangle of 256 by 256 cells is exactly 65,536 and takes the copy; 255 by 256 is 65,280 and
// does not.
constexpr std::size_t kBulkWrites = 65'536;

// Sets own styles of one sheet. Many writes go into a copy of the map whose row and column
// counts are rebuilt once at the end: counting each cell into the sorted counts costs more than
// the whole rebuild. Callers read each cell before they write it, so reads never depend on
// whether a write has reached the sheet yet.
class OwnStyleWriter {
 public:
  // The count only picks the mode and is no limit: more writes than announced still work, just by
  // the way already chosen.
  OwnStyleWriter(model::SheetModel& sheet, std::uint64_t most_writes)
      : sheet_(sheet), bulk_(most_writes >= kBulkWrites) {
    // The copy has to start from every own style of the sheet, because finish() replaces the whole
    // map; starting empty would strip the cells that are never written.
    if (bulk_) own_ = sheet.cell_styles();
  }
  // In bulk mode the sheet goes on showing the old style until finish(), so a second read of a
  // cell already written would miss the write.
  void set(std::uint32_t row, std::uint32_t col, StyleId style) {
    if (!bulk_) {
      sheet_.set_style_id(row, col, style);
    } else {
      own_.set(row, col, style);
    }
  }
  // Call it once, after the last set(): in bulk mode nothing reaches the sheet without it, and the
  // map is moved away, so later writes would be lost. In direct mode the writes are already in
  // place and it does nothing.
  void finish() {
    if (bulk_) sheet_.replace_cell_styles(std::move(own_));
  }

 private:
  model::SheetModel& sheet_;
  bool bulk_;
  // Filled only in bulk mode; otherwise it stays empty.
  model::CellStyleMap own_;
};

// Exactly three unsigned 32-bit values: row, column, style id.
json::Result<StyleCell> read_style_cell(const json::Value& value) {
  static constexpr std::string_view expecting = "a tuple of size 3";
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, expecting));
  }
  auto items = value.items();
  // Too short and too long arrays fail with different expectations: [4, 2] reports length 2
  // against a tuple of size 3, while [4, 2, 7, 1] reports length 4 against fewer elements.
  if (items.size() < 3) {
    return std::unexpected(json::invalid_length(items.size(), expecting, value.end()));
  }
  if (items.size() > 3) {
    return std::unexpected(
        json::invalid_length(items.size(), "fewer elements in array", value.end()));
  }
  StyleCell cell;
  // The values are read in array order, so the first bad one decides the error. [4, 2, 7] becomes
  // row 4, column 2, style 7.
  for (auto [item, slot] : {std::pair{&items[0], &cell.row}, std::pair{&items[1], &cell.col},
                            std::pair{&items[2], &cell.style}}) {
    auto number = json::Read<std::uint32_t>::read(*item);
    if (!number) return std::unexpected(std::move(number.error()));
    *slot = *number;
  }
  return cell;
}

// The order counts: read_edge_edit takes index 0 as the edit that clears, and write_edge_edit
// picks its tag by the same positions.
constexpr std::string_view kEdgeKinds[] = {"none", "line"};
constexpr json::TagSet kEdgeKind{"kind", kEdgeKinds, "internally tagged enum EdgeEdit", true};
constexpr json::Struct kEdgeLine{
    "struct variant EdgeEdit::Line",
    json::required("side", &EdgeLine::side, model::read_border_side_content)};

// A "none" edit is a value of its own, EdgeNone, which clears the side. It differs from an edge
// that is not mentioned at all, which leaves the side as it is.
json::Result<EdgeEdit> read_edge_edit(const json::Value& value) {
  auto tagged = json::read_tagged(value, kEdgeKind);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) return EdgeNone{};
  auto line = kEdgeLine.read(tagged->payload);
  if (!line) return std::unexpected(std::move(line.error()));
  return *line;
}

// Mirrors read_edge_edit: the border side sits in its own object under "side", and an edit that
// clears carries the tag alone.
void write_edge_edit(json::Writer& writer, const EdgeEdit& edit) {
  writer.begin_object();
  writer.key("kind");
  if (const auto* line = std::get_if<EdgeLine>(&edit)) {
    writer.string(kEdgeKinds[1]);
    writer.key("side");
    model::write_border_side_json(writer, line->side);
  } else {
    writer.string(kEdgeKinds[0]);
  }
  writer.end_object();
}

// Each cell is a bare array in the order read_style_cell expects, so both must change together.
void write_style_cells(json::Writer& writer, const std::vector<StyleCell>& cells) {
  writer.begin_array();
  for (const StyleCell& cell : cells) {
    writer.begin_array();
    writer.value(cell.row);
    writer.value(cell.col);
    writer.value(cell.style);
    writer.end_array();
  }
  writer.end_array();
}

// Every edge has three states: absent keeps the side, "none" clears it, "line" sets it. Absent
// edges are left out when writing, so that a command read back does not start clearing sides it
// never named.
constexpr json::Struct kBorderEdits{
    "struct BorderEdits",
    json::defaulted("top", &BorderEdits::top, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("bottom", &BorderEdits::bottom, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("left", &BorderEdits::left, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("right", &BorderEdits::right, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("insideHorizontal", &BorderEdits::inside_horizontal, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("insideVertical", &BorderEdits::inside_vertical, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("diagonalUp", &BorderEdits::diagonal_up, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none(),
    json::defaulted("diagonalDown", &BorderEdits::diagonal_down, read_edge_edit)
        .written_by(&write_edge_edit)
        .unless_none()};

// The corners of the rectangle are read as fields beside "sheet" and gathered into the one `rect`
// member; their order and limits are not checked until the command is carried out.
constexpr json::Struct kApplyStyle{
    "struct variant NorvaCommand::ApplyStyle",
    json::required("sheet", &ApplyStyle::sheet),
    json::within(&ApplyStyle::rect, kRectR0),
    json::within(&ApplyStyle::rect, kRectC0),
    json::within(&ApplyStyle::rect, kRectR1),
    json::within(&ApplyStyle::rect, kRectC1),
    json::required("patch", &ApplyStyle::patch, model::read_cell_style_content)
        .written_by(&model::write_cell_style_json)};

constexpr json::Struct kSetBorders{
    "struct variant NorvaCommand::SetBorders",
    json::required("sheet", &SetBorders::sheet),
    json::within(&SetBorders::rect, kRectR0),
    json::within(&SetBorders::rect, kRectC0),
    json::within(&SetBorders::rect, kRectR1),
    json::within(&SetBorders::rect, kRectC1),
    json::required("edits", &SetBorders::edits, kBorderEdits)
        .written_by([](json::Writer& writer, const BorderEdits& edits) {
          kBorderEdits.write(writer, edits);
        })};

constexpr json::Struct kRestoreStyles{
    "struct variant NorvaCommand::RestoreStyles", json::required("sheet", &RestoreStyles::sheet),
    json::required("cells", &RestoreStyles::cells, read_style_cell_list_content)
        .written_by(&write_style_cells)};

constexpr json::Struct kStyleRename{"struct StyleRename",
                                    json::required("from", &StyleRename::from),
                                    json::required("to", &StyleRename::to)};

// "renamed" may be missing, which reads as no renames, while "styles" has to be there.
constexpr json::Struct kSetTableStyles{
    "struct variant NorvaCommand::SetTableStyles",
    json::required("styles", &SetTableStyles::styles, model::read_table_styles_content)
        .written_by(&model::write_table_styles_json),
    json::defaulted("renamed", &SetTableStyles::renamed, read_style_rename_list_content)
        .written_by([](json::Writer& writer, const std::vector<StyleRename>& renames) {
          writer.begin_array();
          for (const StyleRename& rename : renames)
            kStyleRename.write(writer, rename);
          writer.end_array();
        })};

constexpr json::Struct kRangeFormat{
    "struct RangeFormat",
    json::within(&RangeFormat::rect, kRectR0),
    json::within(&RangeFormat::rect, kRectC0),
    json::within(&RangeFormat::rect, kRectR1),
    json::within(&RangeFormat::rect, kRectC1),
    json::required("patch", &RangeFormat::patch, model::read_cell_style_content)
        .written_by(&model::write_cell_style_json)};

}  // namespace
}  // namespace norva::core

// These specializations stand outside norva::core because they belong to the JSON namespace, and
// before the list readers below because a specialization must be declared before its first use.
// They let the generic vector reader parse the elements with the readers above.
template <>
struct norva::platform::json::Read<norva::core::StyleCell> {
  static Result<norva::core::StyleCell> read(const Value& value) {
    return norva::core::read_style_cell(value);
  }
};
template <>
struct norva::platform::json::Read<norva::core::StyleRename> {
  static Result<norva::core::StyleRename> read(const Value& value) {
    return norva::core::kStyleRename.read(value);
  }
};
template <>
struct norva::platform::json::Read<norva::core::RangeFormat> {
  static Result<norva::core::RangeFormat> read(const Value& value) {
    return norva::core::kRangeFormat.read(value);
  }
};

namespace norva::core {

json::Result<ApplyStyle> read_apply_style_command_content(const json::Payload& payload) {
  return kApplyStyle.read(payload);
}

json::Result<SetBorders> read_set_borders_command_content(const json::Payload& payload) {
  return kSetBorders.read(payload);
}

json::Result<RestoreStyles> read_restore_styles_command_content(const json::Payload& payload) {
  return kRestoreStyles.read(payload);
}

json::Result<SetTableStyles> read_set_table_styles_command_content(const json::Payload& payload) {
  return kSetTableStyles.read(payload);
}

json::Result<ApplyStyle> Descriptor<ApplyStyle>::read(const json::Payload& payload) {
  return read_apply_style_command_content(payload);
}
void Descriptor<ApplyStyle>::write(json::Writer& writer, const ApplyStyle& command) {
  // Only the fields are written here, unlike the range formats further down, which go through
  // `write`.
  kApplyStyle.write_fields(writer, command);
}
void Descriptor<ApplyStyle>::describe(json::Shape& shape) {
  // The shape comes from the read side of the same struct that read() parses with, so the
  // description cannot drift from what is accepted.
  json::describe(kApplyStyle, json::Side::read, shape);
}
json::Result<SetBorders> Descriptor<SetBorders>::read(const json::Payload& payload) {
  return read_set_borders_command_content(payload);
}
void Descriptor<SetBorders>::write(json::Writer& writer, const SetBorders& command) {
  kSetBorders.write_fields(writer, command);
}
void Descriptor<SetBorders>::describe(json::Shape& shape) {
  json::describe(kSetBorders, json::Side::read, shape);
}
json::Result<RestoreStyles> Descriptor<RestoreStyles>::read(const json::Payload& payload) {
  return read_restore_styles_command_content(payload);
}
void Descriptor<RestoreStyles>::write(json::Writer& writer, const RestoreStyles& command) {
  kRestoreStyles.write_fields(writer, command);
}
void Descriptor<RestoreStyles>::describe(json::Shape& shape) {
  json::describe(kRestoreStyles, json::Side::read, shape);
}
json::Result<SetTableStyles> Descriptor<SetTableStyles>::read(const json::Payload& payload) {
  return read_set_table_styles_command_content(payload);
}
void Descriptor<SetTableStyles>::write(json::Writer& writer, const SetTableStyles& command) {
  kSetTableStyles.write_fields(writer, command);
}
void Descriptor<SetTableStyles>::describe(json::Shape& shape) {
  json::describe(kSetTableStyles, json::Side::read, shape);
}

json::Result<BorderEdits> read_border_edits_content(const json::Value& value) {
  return kBorderEdits.read(value);
}

// The list itself is handled by the generic vector reader, which reaches read_style_cell through
// the specialization above.
json::Result<std::vector<StyleCell>> read_style_cell_list_content(const json::Value& value) {
  return json::Read<std::vector<StyleCell>>::read(value);
}

json::Result<StyleRename> read_style_rename_content(const json::Value& value) {
  return kStyleRename.read(value);
}

json::Result<std::vector<StyleRename>> read_style_rename_list_content(const json::Value& value) {
  return json::Read<std::vector<StyleRename>>::read(value);
}

json::Result<RangeFormat> read_range_format_content(const json::Value& value) {
  return kRangeFormat.read(value);
}

json::Result<std::vector<RangeFormat>> read_range_format_list_content(const json::Value& value) {
  return json::Read<std::vector<RangeFormat>>::read(value);
}

void write_range_format_list_json(json::Writer& writer, const std::vector<RangeFormat>& formats) {
  writer.begin_array();
  for (const RangeFormat& format : formats)
    kRangeFormat.write(writer, format);
  writer.end_array();
}

// Gives the borders of one cell of `rect` after the edits. The cell must lie inside, since any row
// or column that is not on an edge counts as interior. With rows 2 to 4, row 2 takes `top` above
// and `inside_horizontal` below, row 3 takes `inside_horizontal` for both, and row 4 takes
// `bottom` below. In a rectangle of one row both outer edits apply and `inside_horizontal` is
// never used.
model::Borders apply_border_edits_to_cell(const BorderEdits& edits, const model::Borders& current,
                                          std::uint32_t row, std::uint32_t col,
                                          const CellRect& rect) {
  model::Borders out = current;
  auto apply = [](std::optional<BorderSide>& side, const std::optional<EdgeEdit>& edit) {
    if (!edit) return;
    if (const auto* line = std::get_if<EdgeLine>(&*edit)) {
      side = line->side;
    } else {
      side.reset();
    }
  };
  apply(out.top, row == rect.r0 ? edits.top : edits.inside_horizontal);
  apply(out.bottom, row == rect.r1 ? edits.bottom : edits.inside_horizontal);
  apply(out.left, col == rect.c0 ? edits.left : edits.inside_vertical);
  apply(out.right, col == rect.c1 ? edits.right : edits.inside_vertical);
  // Diagonals do not depend on the place in the rectangle, so every cell gets them.
  apply(out.diagonal_up, edits.diagonal_up);
  apply(out.diagonal_down, edits.diagonal_down);
  return out;
}

// Sets no limit on the size. The sheet is checked first, so an unknown sheet is reported even when
// the range is bad too.
std::expected<CellRect, ModelError> check_sheet_rect(const model::Workbook& workbook,
                                                     std::uint32_t sheet, const CellRect& rect) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  // Only the far corner is held against the grid's last row and column: the order checks before it
  // already keep the near corner at or below it.
  if (rect.r0 > rect.r1 || rect.c0 > rect.c1 || rect.r1 > model::kLastRow ||
      rect.c1 > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  return rect;
}

std::expected<CellRect, ModelError> check_sheet_range(const model::Workbook& workbook,
                                                      std::uint32_t sheet, const CellRect& rect) {
  if (auto ok = check_sheet_rect(workbook, sheet, rect); !ok) return ok;
  // Both ends are included, so rows 2 to 4 count as three, and a range of exactly max_range_cells
  // passes. The sides are widened to 64 bits because the product can outgrow 32: 2^20 rows by 2^14
  // columns is 2^34 cells, which would wrap to 0. The subtractions cannot go below zero once
  // check_sheet_rect has passed.
  if ((std::uint64_t{rect.r1} - rect.r0 + 1) * (std::uint64_t{rect.c1} - rect.c0 + 1) >
      model::max_range_cells) {
    return std::unexpected(model::ModelError::range_too_large());
  }
  return rect;
}

// The counts of every column, made beside the counts they replace, and a margin for the failed
// request's answer.
std::size_t put_back_room(const model::CellStyleMap& before) {
  constexpr std::size_t kMargin = std::size_t{1} << 20;
  // One 4-byte count per column up to col_end(): with 16,384 columns that is 65,536 bytes on top
  // of the 1 MiB margin, 1,114,112 in all.
  return kMargin + std::size_t{before.col_end()} * sizeof(std::uint32_t);
}

// Takes over `before` and hands it back to the sheet. The catch is what makes noexcept hold: an
// exception leaving this function would end the program.
void put_back_own_styles(model::SheetModel& sheet, model::CellStyleMap&& before) noexcept {
  try {
    sheet.replace_cell_styles(std::move(before));
  } catch (...) {
    // Running out of memory again leaves what was written; the command fails either way.
  }
}

std::expected<RestoreStyles, ModelError> apply_style(model::Workbook& workbook,
                                                     const ApplyStyle& command,
                                                     const AfterStyleWrite& after) {
  auto rect = check_sheet_range(workbook, command.sheet, command.rect);
  if (!rect) return std::unexpected(std::move(rect.error()));
  // Dereferenced without a test because the range check has already found the sheet live.
  model::SheetModel& sheet = **workbook.sheet_model_mut(command.sheet);
  // The inverse gives back the own styles the overlay replaced.
  return write_own_styles(sheet, [&](const model::CellStyleMap& before)
                                     -> std::expected<RestoreStyles, ModelError> {
    // The call writes the sheet and returns the cells it changed, so their former styles have to
    // come from `before`; the sheet would already give the new ones.
    auto changed = workbook.apply_style_to_range(command.sheet, *rect, command.patch);
    if (!changed) return std::unexpected(std::move(changed.error()));
    RestoreStyles inverse{command.sheet, {}};
    inverse.cells.reserve(changed->size());
    for (const formula::CellRef& cell : *changed)
      inverse.cells.push_back({cell.row, cell.col, before.at(cell.row, cell.col)});
    // Runs inside the callback, once the cells are written and the inverse is complete; an empty
    // `after` is skipped.
    if (after) after(inverse);
    return inverse;
  });
}

// Restyles the rectangle first, then the cells that touch it from outside. The inverse lists just
// the cells whose style id changed, neighbours included.
std::expected<RestoreStyles, ModelError> set_borders(model::Workbook& workbook,
                                                     const SetBorders& command,
                                                     const AfterStyleWrite& after) {
  auto rect = check_sheet_range(workbook, command.sheet, command.rect);
  if (!rect) return std::unexpected(std::move(rect.error()));
  model::SheetModel& sheet = **workbook.sheet_model_mut(command.sheet);
  model::StyleTable& styles = workbook.styles;
  return write_own_styles(sheet, [&](const model::CellStyleMap&)
                                     -> std::expected<RestoreStyles, ModelError> {
    RestoreStyles inverse{command.sheet, {}};
    // The count covers the rectangle alone; the neighbours written later are not in it, which can
    // only affect the choice of mode.
    OwnStyleWriter writer(sheet, (std::uint64_t{rect->r1} - rect->r0 + 1) *
                                     (std::uint64_t{rect->c1} - rect->c0 + 1));
    auto restyle = [&](std::uint32_t row, std::uint32_t col, StyleId base, StyleId next) {
      if (next == base) return;
      // The inverse takes the cell's own style, not `base`, which is the effective one: undoing to
      // `base` could leave the cell with an own style it never had. It is read before the write
      // below replaces it.
      inverse.cells.push_back({row, col, sheet.cell_style_id_in(row, col)});
      writer.set(row, col, next);
    };

    // A cell's result depends on its effective style and on which edges of the rectangle it
    // lies on, so each pair is resolved once.
    formula::FlatMap<StyleId> resolved;
    for (std::uint32_t row = rect->r0; row <= rect->r1; ++row) {
      // Bit 1 marks the first row and bit 2 the last, so a rectangle of one row gives 3 and an
      // inner row 0.
      const std::uint64_t row_place = (row == rect->r0 ? 1 : 0) | (row == rect->r1 ? 2 : 0);
      for (std::uint32_t col = rect->c0; col <= rect->c1; ++col) {
        // Row bits go above column bits: the top left corner of a larger rectangle is 1 << 2 | 1 =
        // 5, and a single cell, on all four edges, is 15.
        const std::uint64_t place =
            row_place << 2 | (col == rect->c0 ? 1 : 0) | (col == rect->c1 ? 2 : 0);
        StyleId base = sheet.cell_style_id(row, col);
        // The place never exceeds 15, so four bits hold it without touching the style id: style 7
        // at place 5 has the key 7 << 4 | 5 = 117. The id is widened first so that the shift drops
        // none of its high bits.
        auto [slot, fresh] = resolved.try_emplace(std::uint64_t{base} << 4 | place);
        if (fresh) {
          // A copy is edited, since other cells may share the style in the table. The row and
          // column of this first cell stand for every later cell with the same key, because the
          // border edits look only at which edges a cell lies on.
          CellStyle style = styles.style_by_id(base);
          style.borders = apply_border_edits_to_cell(command.edits, style.borders, row, col, *rect);
          *slot = styles.intern_style(style);
        }
        restyle(row, col, base, *slot);
      }
    }

    // An outer edge edit also clears the facing side of the neighbours just outside.
    auto clear_side = [&](std::uint32_t row, std::uint32_t col,
                          std::optional<BorderSide> model::Borders::*side) {
      // Neighbours without that side return before anything is interned, so they add neither a
      // style nor an entry to the inverse.
      StyleId base = sheet.cell_style_id(row, col);
      CellStyle style = styles.style_by_id(base);
      if (!(style.borders.*side)) return;
      (style.borders.*side).reset();
      restyle(row, col, base, styles.intern_style(style));
    };
    const BorderEdits& edits = command.edits;
    // Both a line and a "none" edit clear the facing side, which leaves the shared edge to the
    // rectangle's own cell: an edit of `top` on rows 2 to 4 clears `bottom` in row 1. The tests
    // against 0 keep the unsigned subtraction from wrapping, and those against the last row and
    // column keep the writes on the grid. Cells that touch only at a corner are not visited, so no
    // cell is read again after it was written, as OwnStyleWriter requires.
    for (std::uint32_t col = rect->c0; col <= rect->c1; ++col) {
      if (edits.top && rect->r0 > 0) clear_side(rect->r0 - 1, col, &model::Borders::bottom);
      if (edits.bottom && rect->r1 < model::kLastRow) {
        clear_side(rect->r1 + 1, col, &model::Borders::top);
      }
    }
    for (std::uint32_t row = rect->r0; row <= rect->r1; ++row) {
      if (edits.left && rect->c0 > 0) clear_side(row, rect->c0 - 1, &model::Borders::right);
      if (edits.right && rect->c1 < model::kLastCol) {
        clear_side(row, rect->c1 + 1, &model::Borders::left);
      }
    }
    // Has to come before `after`, which would otherwise find a large edit missing from the sheet.
    writer.finish();
    if (after) after(inverse);
    return inverse;
  });
}

std::expected<RestoreStyles, ModelError> restore_styles(model::Workbook& workbook,
                                                        const RestoreStyles& command,
                                                        const AfterStyleWrite& after) {
  if (!workbook.is_live(command.sheet)) {
    return std::unexpected(ModelError::unknown_sheet(command.sheet));
  }
  // The whole list is checked before the first write, so a bad last entry leaves the sheet as it
  // was.
  for (const StyleCell& cell : command.cells) {
    if (cell.row > model::kLastRow || cell.col > model::kLastCol) {
      return std::unexpected(ModelError::from_engine(
          formula::EngineError{.kind = formula::EngineError::Kind::CellOutOfRange}));
    }
    // Ids run from 0 to size() - 1: with 10 styles, 9 is the last one accepted.
    if (cell.style >= workbook.styles.size())
      return std::unexpected(ModelError::unknown_style(cell.style));
  }
  model::SheetModel& sheet = **workbook.sheet_model_mut(command.sheet);
  // The inverse is taken before anything is written: a cell listed twice is undone to the style
  // it had before the command, whichever entry comes last.
  RestoreStyles inverse{command.sheet, {}};
  inverse.cells.reserve(command.cells.size());
  // For a cell with own style 3 listed with 5 and then 8, the sheet ends at 8 and the inverse
  // holds 3 twice. Entries that change nothing are kept here too, unlike in set_borders.
  for (const StyleCell& cell : command.cells)
    inverse.cells.push_back({cell.row, cell.col, sheet.cell_style_id_in(cell.row, cell.col)});
  return write_own_styles(sheet, [&](const model::CellStyleMap&)
                                     -> std::expected<RestoreStyles, ModelError> {
    OwnStyleWriter writer(sheet, command.cells.size());
    for (const StyleCell& cell : command.cells)
      writer.set(cell.row, cell.col, cell.style);
    writer.finish();
    if (after) after(inverse);
    // `inverse` belongs to the enclosing function and is captured by reference, so a plain return
    // would copy the list. The move has to come after `after` has read it.
    return std::move(inverse);
  });
}

}  // namespace norva::core
