/*
 * Turns one sheet of the workbook model into the XML text of its worksheet part, in pieces that
 * are handed out by index. write_worksheet builds a head, from the XML start through the column
 * definitions, and a tail, from protection through the closing worksheet tag, with the row pieces
 * held between them. The small writers above it each append one element to the shared XmlWriter,
 * and most write nothing when the model holds nothing to say. Their call order is the element
 * order of the output, which the SpreadsheetML schema fixes, so a new element has to be called at
 * its schema position. Model rows and columns count from zero, while cell references and column
 * numbers in the XML count from one.
 */
#include "norva/engine_formula/cell_ref.hpp"
#include "norva/xlsx/worksheet_writer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "attributes.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/filters.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/protection.hpp"
#include "norva/xlsx/sheet_writer.hpp"
#include "norva/xlsx/style_xml.hpp"

namespace norva::xlsx {

namespace {

// Row count of the grid: kLastRow is a zero-based index, so the count is one more.
constexpr std::uint32_t kRowCount = formula::kLastRow + 1;

// The cell at (row, col) with the row number and column kept on the grid.
std::string clamped_cell_text(std::uint32_t row, std::uint32_t col) {
  // The sum is done in 64 bits because a row of 4294967295 plus one would wrap to 0 in 32 bits and
  // slip under the limit. Widened, it is capped at kRowCount, and taking one off again gives
  // kLastRow.
  const std::uint32_t row_number = std::min<std::uint64_t>(std::uint64_t{row} + 1, kRowCount);
  return ooxml::a1_cell_text(row_number - 1, std::min(col, formula::kLastCol));
}

std::vector<ooxml::XmlAttr> kept_attributes(const model::KeptElement& kept) {
  std::vector<ooxml::XmlAttr> attrs;
  attrs.reserve(kept.attributes.size());
  for (const auto& [name, value] : kept.attributes) attrs.push_back({name, value});
  return attrs;
}

// A print settings element as the file gave it.
void write_kept_element(ooxml::XmlWriter& writer, std::string_view name, const std::optional<model::KeptElement>& kept) {
  if (!kept) return;
  const std::vector<ooxml::XmlAttr> attrs = kept_attributes(*kept);
  // Without child texts the element closes itself; otherwise the children follow in their stored
  // order.
  if (kept->texts.empty()) {
    writer.empty_element(name, attrs);
    return;
  }
  writer.start_element(name, attrs);
  for (const auto& [element, text] : kept->texts) writer.text_element(element, text);
  writer.end_element(name);
}

// Writes sheetPr only if something in it differs from the defaults. The children go out in schema
// order: tabColor, outlinePr, pageSetUpPr.
void write_sheet_properties(ooxml::XmlWriter& writer, const model::SheetModel& model) {
  // An auto filter that has a range but no column criteria does not count as filter mode.
  const bool filter_mode = model.auto_filter && !model.auto_filter->columns.empty();
  const bool outline_default = model.outline.summary_below && model.outline.summary_right;
  const std::optional<model::KeptElement>& fit = model.page_setup.page_setup_properties;
  Attributes<1> attrs;
  if (filter_mode) attrs.add("filterMode", "1");
  // With no child to write, the element is either a bare sheetPr carrying filterMode or left out
  // altogether.
  if (!model.tab_color && outline_default && !fit) {
    if (filter_mode) writer.empty_element("sheetPr", attrs.list());
    return;
  }
  writer.start_element("sheetPr", attrs.list());
  if (model.tab_color) write_color_element(writer, "tabColor", *model.tab_color);
  if (!outline_default) {
    Attributes<2> outline;
    outline.add("summaryBelow", model.outline.summary_below ? "1" : "0");
    outline.add("summaryRight", model.outline.summary_right ? "1" : "0");
    writer.empty_element("outlinePr", outline.list());
  }
  write_kept_element(writer, "pageSetUpPr", fit);
  writer.end_element("sheetPr");
}

// The range starts at A1 even when the first used cell lies further in, since only the far corner
// comes from used_extent. A sheet without an extent gets plain A1.
void write_dimension(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                     formula::SheetId sheet) {
  const auto extent = workbook.used_extent(sheet);
  const std::string ref =
      extent ? ooxml::range_ref_text(0, 0, extent->first, extent->second) : std::string("A1");
  Attributes<1> attrs;
  attrs.add("ref", ref);
  writer.empty_element("dimension", attrs.list());
}

void write_sheet_views(ooxml::XmlWriter& writer, const model::SheetView& view, bool selected) {
  writer.start_element("sheetViews", {});
  Attributes<6> attrs;
  if (!view.show_gridlines) attrs.add("showGridLines", "0");
  if (!view.show_headings) attrs.add("showRowColHeaders", "0");
  if (selected) attrs.add("tabSelected", "1");
  // Declared outside the block so that the text is still alive when the attribute list is written
  // further down.
  std::string top_left;
  if (view.top_row != 0 || view.left_col != 0) {
    top_left = clamped_cell_text(view.top_row, view.left_col);
    attrs.add("topLeftCell", top_left);
  }
  if (view.zoom != 100) attrs.add_number("zoomScale", view.zoom);
  attrs.add("workbookViewId", "0");

  const bool frozen = view.frozen_rows != 0 || view.frozen_cols != 0;
  // Frozen panes win over a plain split on both axes at once. With frozen_rows 1, frozen_cols 0
  // and split_x 2000, x_split becomes 0 and the split is dropped.
  const std::uint32_t x_split = frozen ? view.frozen_cols : view.split_x;
  const std::uint32_t y_split = frozen ? view.frozen_rows : view.split_y;
  if (x_split == 0 && y_split == 0) {
    writer.empty_element("sheetView", attrs.list());
  } else {
    writer.start_element("sheetView", attrs.list());
    // The active pane is the one furthest from the top left corner that exists: bottomRight for
    // both splits, bottomLeft for rows only, topRight for columns only. The selection element
    // below has to name the same pane.
    const std::string_view active =
        x_split != 0 && y_split != 0 ? "bottomRight" : (y_split != 0 ? "bottomLeft" : "topRight");
    // Clamped because adding the frozen count to the scroll position can point past the edge of
    // the grid.
    const std::string pane_cell = clamped_cell_text(pane_top_left_row(view), pane_top_left_col(view));
    Attributes<5> pane;
    if (x_split != 0) pane.add_number("xSplit", x_split);
    if (y_split != 0) pane.add_number("ySplit", y_split);
    pane.add("topLeftCell", pane_cell);
    pane.add("activePane", active);
    if (frozen) pane.add("state", "frozen");
    writer.empty_element("pane", pane.list());
    Attributes<1> selection;
    selection.add("pane", active);
    writer.empty_element("selection", selection.list());
    writer.end_element("sheetView");
  }
  writer.end_element("sheetViews");
}

// Deepest outline level among the entries, or 0 if there are none. info_of picks the object
// holding the level out of the mapped value, as row runs wrap it in a value member while columns
// hold it directly.
std::uint8_t max_outline_level(const auto& lines, auto info_of) {
  std::uint8_t level = 0;
  for (const auto& entry : lines)
    level = std::max(level, info_of(entry.second).outline_level);
  return level;
}

void write_sheet_format(ooxml::XmlWriter& writer, const model::SheetModel& model) {
  Attributes<5> attrs;
  attrs.add_double("defaultColWidth", model.format.default_col_width);
  attrs.add_double("defaultRowHeight", model.format.default_row_height);
  // A default height other than 15 is flagged as custom, so that readers keep it and do not work
  // out their own.
  if (!(model.format.default_row_height == 15.0)) attrs.add("customHeight", "1");
  if (const std::uint8_t rows = max_outline_level(
          model.rows().runs(), [](const auto& run) -> const auto& { return run.value; });
      rows != 0) {
    attrs.add_number("outlineLevelRow", rows);
  }
  if (const std::uint8_t cols = max_outline_level(model.cols(), std::identity{}); cols != 0) {
    attrs.add_number("outlineLevelCol", cols);
  }
  writer.empty_element("sheetFormatPr", attrs.list());
}

// A stretch of neighbouring columns with equal settings; first and last are zero-based and both
// included.
struct ColumnRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  model::ColInfo info;
};

// Compares every setting that write_cols puts out, so a new column attribute has to be added here
// too, or columns that differ in it would be merged. Widths are compared as optionals: an unset
// width and a set one equal to the default stay apart, because only the latter gets customWidth.
bool extends_run(const ColumnRun& run, std::uint32_t col, const model::ColInfo& info) {
  return col == run.last + 1 && info.hidden == run.info.hidden &&
         info.outline_level == run.info.outline_level && info.collapsed == run.info.collapsed &&
         info.width == run.info.width && info.style == run.info.style;
}

void write_cols(ooxml::XmlWriter& writer, const model::SheetModel& model) {
  if (model.cols().empty()) return;
  std::vector<ColumnRun> runs;
  // A column is compared only with the latest run, so joining depends on the columns arriving in
  // ascending order. Equal columns 2, 3 and 4 become one run, written as min 3 and max 5; a gap at
  // 3 would give two runs.
  for (const auto& [col, info] : model.cols()) {
    if (!runs.empty() && extends_run(runs.back(), col, info)) {
      runs.back().last = col;
    } else {
      runs.push_back(ColumnRun{col, col, info});
    }
  }
  writer.start_element("cols", {});
  for (const ColumnRun& run : runs) {
    Attributes<8> attrs;
    attrs.add_number("min", std::uint64_t{run.first} + 1);
    attrs.add_number("max", std::uint64_t{run.last} + 1);
    // The width is written for each run, falling back to the sheet default; customWidth below
    // tells whether the column had its own.
    attrs.add_double("width", run.info.width.value_or(model.format.default_col_width));
    if (run.info.style) attrs.add_number("style", *run.info.style);
    if (run.info.hidden) attrs.add("hidden", "1");
    if (run.info.width) attrs.add("customWidth", "1");
    if (run.info.outline_level != 0) attrs.add_number("outlineLevel", run.info.outline_level);
    if (run.info.collapsed) attrs.add("collapsed", "1");
    writer.empty_element("col", attrs.list());
  }
  writer.end_element("cols");
}

void write_merges(ooxml::XmlWriter& writer, const model::SheetModel& model) {
  // An empty mergeCells element is not valid in the schema, so it is skipped as a whole.
  if (model.merges.empty()) return;
  Attributes<1> count;
  count.add_number("count", model.merges.size());
  writer.start_element("mergeCells", count.list());
  for (const model::MergeRect& merge : model.merges) {
    const std::string ref = ooxml::range_ref_text(merge.r0, merge.c0, merge.r1, merge.c1);
    Attributes<1> attrs;
    attrs.add("ref", ref);
    writer.empty_element("mergeCell", attrs.list());
  }
  writer.end_element("mergeCells");
}

void write_hyperlinks(ooxml::XmlWriter& writer, const model::SheetModel& model,
                      const SheetRelIds& rel_ids) {
  if (model.hyperlinks.empty()) return;
  writer.start_element("hyperlinks", {});
  for (std::size_t index = 0; index < model.hyperlinks.size(); ++index) {
    const model::Hyperlink& link = model.hyperlinks[index];
    const std::string ref = ooxml::range_ref_text(link.r0, link.c0, link.r1, link.c1);
    Attributes<5> attrs;
    attrs.add("ref", ref);
    // Relationship ids are matched to links by position, so both lists have to keep the same
    // order. A shorter id list or an empty entry simply leaves r:id out.
    if (index < rel_ids.hyperlinks.size() && rel_ids.hyperlinks[index]) {
      attrs.add("r:id", *rel_ids.hyperlinks[index]);
    }
    // For any other kind of target get_if gives null, and no location is written.
    if (const auto* location = std::get_if<model::LocationTarget>(&link.target))
      attrs.add("location", location->location);
    if (link.display) attrs.add("display", *link.display);
    if (link.tooltip) attrs.add("tooltip", *link.tooltip);
    writer.empty_element("hyperlink", attrs.list());
  }
  writer.end_element("hyperlinks");
}

// The print settings a file gave the sheet, written back as they were read; margins it did not
// give are the usual ones.
void write_page_setup(ooxml::XmlWriter& writer, const model::PageSetup& setup) {
  write_kept_element(writer, "printOptions", setup.print_options);
  write_kept_element(writer, "pageMargins", setup.margins ? setup.margins : model::usual_page_margins());
  write_kept_element(writer, "pageSetup", setup.setup);
  write_kept_element(writer, "headerFooter", setup.header_footer);
}

// A sheet without the related part has no id, and then the element is left out, since it would
// have nothing to point to.
void write_part_reference(ooxml::XmlWriter& writer, std::string_view name,
                          const std::optional<std::string>& id) {
  if (!id) return;
  Attributes<1> attrs;
  attrs.add("r:id", *id);
  writer.empty_element(name, attrs.list());
}

}  // namespace

// First row shown in the lower pane. With frozen rows it can't start above the row just after the
// frozen block: top_row 4 and frozen_rows 2 give at least 6, so a pane_row of 3 yields 6 and one
// of 20 yields 20. With a plain split pane_row is taken as is, and with neither the pane shares
// top_row.
std::uint32_t pane_top_left_row(const model::SheetView& view) {
  if (view.frozen_rows == 0) return view.split_y != 0 ? view.pane_row : view.top_row;
  return std::max(view.top_row + view.frozen_rows, view.pane_row);
}

// The same rule for columns, decided on its own axis.
std::uint32_t pane_top_left_col(const model::SheetView& view) {
  if (view.frozen_cols == 0) return view.split_x != 0 ? view.pane_col : view.left_col;
  return std::max(view.left_col + view.frozen_cols, view.pane_col);
}

// Writes row or column breaks under the given element name. The max argument is the last index on
// the other axis, so a row break reaches to kLastCol and a column break to kLastRow. Positions go
// out unchanged, with no shift to counting from one.
void write_breaks(ooxml::XmlWriter& writer, std::string_view name,
                  std::span<const std::uint32_t> breaks, std::uint32_t max) {
  if (breaks.empty()) return;
  Attributes<2> counts;
  counts.add_number("count", breaks.size());
  // Equal to count because each break below is marked as manual.
  counts.add_number("manualBreakCount", breaks.size());
  writer.start_element(name, counts.list());
  for (const std::uint32_t position : breaks) {
    Attributes<3> attrs;
    attrs.add_number("id", position);
    attrs.add_number("max", max);
    attrs.add("man", "1");
    writer.empty_element("brk", attrs.list());
  }
  writer.end_element(name);
}

// Row pieces sit one place later than in rows_, behind the head. With a piece_count of 5, index 0
// is the head, 1 to 3 are row pieces 0 to 2, and 4 is the tail.
std::string WorksheetPart::piece(std::size_t index) const {
  if (index == 0) return head_;
  if (index + 1 == piece_count()) return tail_;
  return rows_.piece(index - 1);
}

WorksheetPart write_worksheet(const WorksheetInput& input) {
  const model::Workbook& workbook = input.workbook;
  const model::SheetModel& model = workbook.sheet_model(input.sheet);
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  Attributes<2> root;
  root.add("xmlns", kSpreadsheetMainNamespace);
  root.add("xmlns:r", kOfficeRelationshipsNamespace);
  writer.start_element("worksheet", root.list());
  write_sheet_properties(writer, model);
  write_dimension(writer, workbook, input.sheet);
  write_sheet_views(writer, model.view, input.tab_selected);
  write_sheet_format(writer, model);
  write_cols(writer, model);
  SheetRows rows(workbook, input.sheet, input.strings, input.pool);
  // The head ends with the worksheet element still open; the tail closes it, so the pieces form a
  // complete document only when joined in index order.
  std::string head = ooxml::finish_xml(std::move(writer));
  // The writer was moved from, so it needs a new value before further use. It is a fragment
  // because the tail continues a document that has already begun.
  writer = ooxml::new_xml_fragment();
  if (model.protection) {
    write_empty_element(writer, "sheetProtection", sheet_protection_attrs(*model.protection));
  }
  write_sheet_filters(writer, model, input.dxfs);
  write_merges(writer, model);
  write_sheet_rules(writer, workbook, input.sheet, input.dxfs);
  write_hyperlinks(writer, model, input.rel_ids);
  write_page_setup(writer, model.page_setup);
  write_breaks(writer, "rowBreaks", model.row_breaks, formula::kLastCol);
  write_breaks(writer, "colBreaks", model.col_breaks, formula::kLastRow);
  write_part_reference(writer, "drawing", input.rel_ids.drawing);
  write_part_reference(writer, "legacyDrawing", input.rel_ids.legacy_drawing);
  write_table_parts_element(writer, input.rel_ids.table_parts);
  write_sheet_extensions(writer, workbook, input.sheet, input.rel_ids);
  writer.end_element("worksheet");
  return WorksheetPart(std::move(head), std::move(rows), ooxml::finish_xml(std::move(writer)));
}

}  // namespace norva::xlsx
