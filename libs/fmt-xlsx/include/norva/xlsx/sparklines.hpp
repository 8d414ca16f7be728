#pragma once
// A worksheet's sparkline groups in the x14 `sparklineGroups` extension of its `extLst`: read
// from the element trees the worksheet reader captured, written inside the worksheet's `extLst`
// after the x14 rules and validations.

#include <span>
#include <vector>

#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::xlsx {

// Every group of every `extLst` child's extensions, stored with set_sparkline_groups; the
// warnings without the sheet parameter, in the order raised.
std::vector<ooxml::PendingWarning> read_sparklines(model::Workbook& workbook,
                                                   formula::SheetId sheet,
                                                   std::span<const ooxml::XmlNode> children);

// One `ext` element holding the sheet's groups; nothing for a sheet without any.
void write_sparklines(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                      formula::SheetId sheet);

}  // namespace norva::xlsx
