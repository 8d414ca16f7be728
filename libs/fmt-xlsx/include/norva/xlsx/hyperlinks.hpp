#pragma once
// The hyperlink records a worksheet part collected, turned into the sheet's hyperlinks once the
// sheet's relationships are known.

#include <span>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/worksheet.hpp"

namespace norva::xlsx {

// Never fails: what does not fit is a warning, without the sheet parameter.
std::vector<ooxml::PendingWarning> read_hyperlinks(const ooxml::Package& package,
                                                   model::Workbook& workbook,
                                                   formula::SheetId sheet,
                                                   const ooxml::PartName& sheet_part,
                                                   std::span<const PendingHyperlink> pending);

}  // namespace norva::xlsx
