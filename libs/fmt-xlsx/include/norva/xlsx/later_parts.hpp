#pragma once
// The save road's steps for the parts beside the sheets and after them: comments, pivot tables
// and caches, table parts, slicers and the worksheet extensions. Each is one call the road makes
// in its place.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "norva/model_sheet/workbook.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/xlsx/save_state.hpp"
#include "norva/xlsx/workbook_parts.hpp"

namespace norva::xlsx {

// The worksheet's `extLst`: x14 rules and validations, sparklines, slicer lists.
void write_sheet_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                            formula::SheetId sheet, const SheetRelIds& rel_ids);

// The parts beside a worksheet, each adding its relationships to the sheet's list.
struct SheetPartsContext {
  ooxml::Package& package;
  ooxml::Relationships& sheet_relationships;
  const model::Workbook& workbook;
  formula::SheetId sheet = 0;
  PartCounters& counters;
};
// The legacy drawing's relationship id of the sheet's notes and threads.
std::optional<std::string> write_comments(const SheetPartsContext& context,
                                          std::span<const model::Person> persons);
void write_sheet_pivot_tables(const SheetPartsContext& context,
                              std::vector<std::uint32_t>& pivot_cache_ids);
// Colour filters of tables refer to the save's differential formats like the sheet's own.
std::vector<std::string> write_table_parts(const SheetPartsContext& context, const DxfList& dxfs);
// The relationship ids of the sheet's pivot-kind and table-kind slicer parts, each written only
// when the sheet has such slicers.
std::array<std::optional<std::string>, 2> write_slicer_parts(const SheetPartsContext& context);

void write_table_parts_element(ooxml::XmlWriter& writer, std::span<const std::string> ids);

// The workbook-level parts written after the sheets, adding to the workbook's relationships.
struct WorkbookPartsContext {
  ooxml::Package& package;
  ooxml::Relationships& workbook_relationships;
  const model::Workbook& workbook;
  const std::vector<std::pair<formula::SheetId, std::string>>& tab_order;
  PartCounters& counters;
};
// The workbook's persons and the authors of threaded comments who are not among them.
std::vector<model::Person> collect_persons(const model::Workbook& workbook);
void write_persons(const WorkbookPartsContext& context, std::span<const model::Person> persons);
std::vector<PivotCacheRef> write_pivot_caches(const WorkbookPartsContext& context,
                                              std::span<const std::uint32_t> pivot_cache_ids);
SlicerCacheRecord write_slicer_caches(const WorkbookPartsContext& context);
// The workbook part's `pivotCaches` and slicer-cache `extLst`; nothing for empty lists.
void write_pivot_caches_element(ooxml::XmlWriter& writer, std::span<const PivotCacheRef> refs);
void write_workbook_slicer_caches_ext(ooxml::XmlWriter& writer, const SlicerCacheRecord& record);

}  // namespace norva::xlsx
