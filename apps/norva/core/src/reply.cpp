#include "norva/core/reply.hpp"

#include <fmt/format.h>

#include "write_rules.hpp"

namespace norva::core {

std::string color_text(std::uint32_t rgb) {
  return fmt::format("#{:06X}", rgb);
}

void serialize_apply_reply(const ApplyReply& reply, platform::json::Writer& writer) {
  writer.value(reply);
}

void write_name_info_members(platform::json::Writer& writer, const NameInfo& name) {
  using namespace write_rules;
  writer.member("name", name.name);
  unless_none(writer, "sheet", name.sheet);
  writer.member("refersTo", name.refers_to);
  unless_none(writer, "comment", name.comment);
  unless_false(writer, "hidden", name.hidden);
  unless_none(writer, "builtin", name.builtin);
  unless_none(writer, "range", name.range);
}

void write_calc_options_json(platform::json::Writer& writer, const model::CalcSettings& settings) {
  using namespace write_rules;
  static constexpr std::string_view kModes[] = {"automatic", "automaticNoTables", "manual"};
  writer.begin_object();
  writer.key("mode");
  write_tag(writer, static_cast<std::size_t>(settings.mode), kModes);
  writer.member("fullCalcOnLoad", settings.full_calc_on_load);
  writer.member("r1c1", settings.r1c1);
  writer.end_object();
}

void write_sheet_protection_reply(platform::json::Writer& writer, const model::SheetProtection& p) {
  writer.begin_object();
  writer.member("sheet", p.sheet);
  writer.member("objects", p.objects);
  writer.member("scenarios", p.scenarios);
  writer.member("formatCells", p.format_cells);
  writer.member("formatColumns", p.format_columns);
  writer.member("formatRows", p.format_rows);
  writer.member("insertColumns", p.insert_columns);
  writer.member("insertRows", p.insert_rows);
  writer.member("insertHyperlinks", p.insert_hyperlinks);
  writer.member("deleteColumns", p.delete_columns);
  writer.member("deleteRows", p.delete_rows);
  writer.member("selectLockedCells", p.select_locked_cells);
  writer.member("selectUnlockedCells", p.select_unlocked_cells);
  writer.member("sort", p.sort);
  writer.member("autoFilter", p.auto_filter);
  writer.member("pivotTables", p.pivot_tables);
  writer.member("hasPassword", p.password.is_set());
  writer.end_object();
}

void write_workbook_protection_reply(platform::json::Writer& writer,
                                     const model::WorkbookProtection& p) {
  writer.begin_object();
  writer.member("lockStructure", p.lock_structure);
  writer.member("lockWindows", p.lock_windows);
  writer.member("hasPassword", p.password.is_set());
  writer.end_object();
}

}  // namespace norva::core

namespace norva::platform::json {

using namespace core::write_rules;

void Write<core::CellValueKind>::write(Writer& writer, const core::CellValueKind& kind) {
  static constexpr std::string_view kTags[] = {"empty", "number", "text", "bool", "error"};
  write_tag(writer, static_cast<std::size_t>(kind), kTags);
}

void Write<core::CommentMark>::write(Writer& writer, const core::CommentMark& mark) {
  static constexpr std::string_view kTags[] = {"open", "resolved"};
  write_tag(writer, static_cast<std::size_t>(mark), kTags);
}

void Write<core::StructuralKind>::write(Writer& writer, const core::StructuralKind& kind) {
  static constexpr std::string_view kTags[] = {"insertRows", "deleteRows", "insertCols",
                                               "deleteCols", "shiftCells"};
  write_tag(writer, static_cast<std::size_t>(kind), kTags);
}

void Write<core::PivotCellRole>::write(Writer& writer, const core::PivotCellRole& role) {
  static constexpr std::string_view kTags[] = {"header",   "rowLabel",   "colLabel", "value",
                                               "subtotal", "grandTotal", "page",     "blank"};
  write_tag(writer, static_cast<std::size_t>(role), kTags);
}

void Write<core::BuiltinName>::write(Writer& writer, const core::BuiltinName& name) {
  static constexpr std::string_view kTags[] = {"printArea", "printTitles",     "criteria",
                                               "extract",   "consolidateArea", "sheetTitle"};
  write_tag(writer, static_cast<std::size_t>(name), kTags);
}

void Write<core::PivotCellInfo>::write(Writer& writer, const core::PivotCellInfo& info) {
  writer.begin_object();
  writer.member("id", info.id);
  writer.member("kind", info.kind);
  writer.member("level", info.level);
  unless_none(writer, "collapsed", info.collapsed);
  unless_none(writer, "field", info.field);
  unless_none(writer, "item", info.item);
  writer.end_object();
}

void Write<core::CellDisplay>::write(Writer& writer, const core::CellDisplay& cell) {
  writer.begin_object();
  writer.member("row", cell.row);
  writer.member("col", cell.col);
  writer.member("input", cell.input);
  writer.member("display", cell.display);
  writer.member("kind", cell.kind);
  writer.member("style", cell.style);
  unless_none(writer, "spilled", cell.spilled);
  unless_none(writer, "spill", cell.spill);
  if (cell.color) writer.member("color", core::color_text(*cell.color));
  unless_none(writer, "fillAt", cell.fill_at);
  unless_none(writer, "fillChar", cell.fill_char);
  unless_false(writer, "narrow", cell.narrow);
  unless_false(writer, "note", cell.note);
  unless_none(writer, "comment", cell.comment);
  unless_false(writer, "link", cell.link);
  unless_none(writer, "pivot", cell.pivot);
  writer.end_object();
}

void Write<core::PatchSheetCells>::write(Writer& writer, const core::PatchSheetCells& part) {
  writer.begin_object();
  writer.member("sheet", part.sheet);
  writer.member("cells", part.cells);
  writer.end_object();
}

void Write<core::PatchSheetCols>::write(Writer& writer, const core::PatchSheetCols& part) {
  writer.begin_object();
  writer.member("sheet", part.sheet);
  writer.member("cols", part.cols);
  writer.end_object();
}

void Write<core::PatchSheetRows>::write(Writer& writer, const core::PatchSheetRows& part) {
  writer.begin_object();
  writer.member("sheet", part.sheet);
  writer.member("rows", part.rows);
  writer.end_object();
}

void Write<core::PatchSheetMerges>::write(Writer& writer, const core::PatchSheetMerges& part) {
  writer.begin_object();
  writer.member("sheet", part.sheet);
  writer.member("merges", part.merges);
  writer.end_object();
}

void Write<core::StructuralChange>::write(Writer& writer, const core::StructuralChange& change) {
  writer.begin_object();
  writer.member("sheet", change.sheet);
  writer.member("kind", change.kind);
  writer.member("at", change.at);
  writer.member("count", change.count);
  writer.end_object();
}

void Write<core::NameInfo>::write(Writer& writer, const core::NameInfo& name) {
  writer.begin_object();
  core::write_name_info_members(writer, name);
  writer.end_object();
}

void Write<core::CalcOptionsInfo>::write(Writer& writer, const core::CalcOptionsInfo& info) {
  writer.begin_object();
  writer.key("options");
  core::write_calc_options_json(writer, info.options);
  writer.member("needsCalc", info.needs_calc);
  writer.end_object();
}

void Write<core::RemoveDuplicatesReply>::write(Writer& writer,
                                               const core::RemoveDuplicatesReply& reply) {
  writer.begin_object();
  writer.member("removed", reply.removed);
  writer.member("remaining", reply.remaining);
  writer.end_object();
}

void Write<core::SheetInfo>::write(Writer& writer, const core::SheetInfo& sheet) {
  writer.begin_object();
  writer.member("id", sheet.id);
  writer.member("name", sheet.name);
  unless_none(writer, "tabColor", sheet.tab_color);
  unless_false(writer, "hidden", sheet.hidden);
  unless_false(writer, "veryHidden", sheet.very_hidden);
  unless_none(writer, "view", sheet.view);
  unless_none(writer, "autoFilter", sheet.auto_filter);
  unless_none(writer, "sortState", sheet.sort_state);
  unless_empty(writer, "tables", sheet.tables);
  unless_none(writer, "outline", sheet.outline);
  unless_empty(writer, "rowBreaks", sheet.row_breaks);
  unless_empty(writer, "colBreaks", sheet.col_breaks);
  if (sheet.max_outline.first != 0 || sheet.max_outline.second != 0) {
    writer.member("maxOutline", sheet.max_outline);
  }
  if (sheet.protection) {
    writer.key("protection");
    core::write_sheet_protection_reply(writer, *sheet.protection);
  }
  unless_empty(writer, "slicers", sheet.slicers);
  unless_false(writer, "chartSheet", sheet.chart_sheet);
  writer.end_object();
}

void Write<core::Patch>::write(Writer& writer, const core::Patch& patch) {
  writer.begin_object();
  writer.member("sheets", patch.sheets);
  writer.member("cells", patch.cells);
  writer.member("cols", patch.cols);
  writer.member("rows", patch.rows);
  writer.member("styles", patch.styles);
  writer.member("cycle", patch.cycle);
  writer.member("structural", patch.structural);
  unless_empty(writer, "merges", patch.merges);
  unless_none(writer, "activateSheet", patch.activate_sheet);
  unless_empty(writer, "cfSheets", patch.cf_sheets);
  unless_empty(writer, "chartSheets", patch.chart_sheets);
  unless_empty(writer, "sparklineSheets", patch.sparkline_sheets);
  unless_none(writer, "names", patch.names);
  unless_empty(writer, "annotations", patch.annotations);
  unless_none(writer, "persons", patch.persons);
  unless_empty(writer, "pivotSheets", patch.pivot_sheets);
  unless_none(writer, "stalePivots", patch.stale_pivots);
  unless_none(writer, "duplicates", patch.duplicates);
  unless_empty(writer, "pictureSheets", patch.picture_sheets);
  if (patch.workbook_protection) {
    writer.key("workbookProtection");
    core::write_workbook_protection_reply(writer, *patch.workbook_protection);
  }
  if (patch.table_styles) {
    writer.key("tableStyles");
    model::write_table_styles_json(writer, *patch.table_styles);
  }
  unless_none(writer, "calc", patch.calc);
  writer.end_object();
}

void Write<core::ApplyReply>::write(Writer& writer, const core::ApplyReply& reply) {
  writer.begin_object();
  writer.member("revision", reply.revision);
  writer.member("patch", reply.patch);
  writer.member("canUndo", reply.can_undo);
  writer.member("canRedo", reply.can_redo);
  writer.member("dirty", reply.dirty);
  writer.end_object();
}

void Write<core::DocumentInfo>::write(Writer& writer, const core::DocumentInfo& info) {
  writer.begin_object();
  writer.member("sheets", info.sheets);
  writer.member("styles", info.styles);
  writer.member("revision", info.revision);
  unless_empty(writer, "names", info.names);
  unless_empty(writer, "persons", info.persons);
  unless_empty(writer, "stalePivots", info.stale_pivots);
  if (info.workbook_protection) {
    writer.key("workbookProtection");
    core::write_workbook_protection_reply(writer, *info.workbook_protection);
  }
  writer.member("activeSheet", info.active_sheet);
  if (info.table_styles) {
    writer.key("tableStyles");
    model::write_table_styles_json(writer, *info.table_styles);
  }
  writer.member("calc", info.calc);
  writer.key("theme");
  writer.begin_object();
  for (std::size_t slot = 0; slot < model::theme_slot_count; ++slot)
    writer.member(model::theme_color_names[slot], model::format_rgb_hex(info.theme.slots[slot]));
  writer.end_object();
  writer.end_object();
}

void Write<core::ImportWarning>::write(Writer& writer, const core::ImportWarning& warning) {
  writer.begin_object();
  writer.member("code", warning.code);
  writer.key("params");
  writer.begin_object();
  for (const auto& [name, value] : warning.params)
    writer.member(name, value);
  writer.end_object();
  writer.member("text", warning.text);
  writer.member("count", warning.count);
  writer.end_object();
}

void Write<core::PivotInfo>::write(Writer& writer, const core::PivotInfo& pivot) {
  writer.begin_object();
  writer.member("id", pivot.id);
  writer.member("name", pivot.name);
  writer.member("location", pivot.location);
  writer.member("table", pivot.table);
  writer.member("style", pivot.style);
  writer.member("banded", pivot.banded);
  unless_false(writer, "bandedCols", pivot.banded_cols);
  writer.member("rowHeaders", pivot.row_headers);
  writer.member("colHeaders", pivot.col_headers);
  unless_false(writer, "stale", pivot.stale);
  unless_false(writer, "readOnly", pivot.read_only);
  writer.end_object();
}

void Write<core::RangeSnapshot>::write(Writer& writer, const core::RangeSnapshot& block) {
  // A cell record of a styled number runs to about this many bytes; one early allocation spares
  // the reply text its doublings.
  constexpr std::size_t kCellBytes = 96;
  writer.reserve(block.cells.size() * kCellBytes);
  writer.begin_object();
  writer.member("sheet", block.sheet);
  writer.member("r0", block.r0);
  writer.member("c0", block.c0);
  writer.member("r1", block.r1);
  writer.member("c1", block.c1);
  writer.member("cells", block.cells);
  writer.member("cols", block.cols);
  writer.member("rows", block.rows);
  writer.member("format", block.format);
  unless_empty(writer, "merges", block.merges);
  unless_empty(writer, "cf", block.cf);
  unless_empty(writer, "validations", block.validations);
  unless_empty(writer, "charts", block.charts);
  unless_empty(writer, "pivots", block.pivots);
  unless_empty(writer, "sparklines", block.sparklines);
  writer.end_object();
}

}  // namespace norva::platform::json
