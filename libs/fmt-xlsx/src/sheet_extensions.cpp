#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/later_parts.hpp"

namespace norva::xlsx {

void write_sheet_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                            formula::SheetId sheet, const SheetRelIds&) {
  if (!sheet_has_x14_extensions(workbook, sheet)) return;
  writer.start_element("extLst");
  write_x14_extensions(writer, workbook, sheet);
  writer.end_element("extLst");
}

}  // namespace norva::xlsx
