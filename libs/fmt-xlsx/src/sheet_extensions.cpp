#include "norva/model_sheet/sparkline.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/sparklines.hpp"

namespace norva::xlsx {

void write_sheet_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                            formula::SheetId sheet, const SheetRelIds&) {
  if (!sheet_has_x14_extensions(workbook, sheet) &&
      model::sheet_sparkline_groups(workbook, sheet).empty()) {
    return;
  }
  writer.start_element("extLst");
  write_x14_extensions(writer, workbook, sheet);
  write_sparklines(writer, workbook, sheet);
  writer.end_element("extLst");
}

}  // namespace norva::xlsx
