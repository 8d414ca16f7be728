/*
 * Writes a worksheet's extLst element around its x14 extensions, sparklines and slicer lists, or
 * nothing when the sheet has none of them.
 */
#include "norva/model_sheet/sparkline.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/slicers.hpp"
#include "norva/xlsx/sparklines.hpp"

namespace norva::xlsx {

void write_sheet_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                            formula::SheetId sheet, const SheetRelIds& rel_ids) {
  const bool slicers = rel_ids.slicer_lists[0] || rel_ids.slicer_lists[1];
  // This test must cover every writer called below, or content that is a sheet's sole extension is
  // lost.
  if (!sheet_has_x14_extensions(workbook, sheet) &&
      model::sheet_sparkline_groups(workbook, sheet).empty() && !slicers) {
    return;
  }
  writer.start_element("extLst");
  write_x14_extensions(writer, workbook, sheet);
  write_sparklines(writer, workbook, sheet);
  write_sheet_slicer_lists(writer, rel_ids.slicer_lists);
  writer.end_element("extLst");
}

}  // namespace norva::xlsx
