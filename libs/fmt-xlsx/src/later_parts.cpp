#include "norva/xlsx/later_parts.hpp"

#include "attributes.hpp"

namespace norva::xlsx {

std::array<std::optional<std::string>, 2> write_slicer_parts(const SheetPartsContext&) {
  return {};
}

void write_table_parts_element(ooxml::XmlWriter& writer, std::span<const std::string> ids) {
  if (ids.empty()) return;
  Attributes<1> count;
  count.add_number("count", ids.size());
  writer.start_element("tableParts", count.list());
  for (const std::string& id : ids) writer.empty_element("tablePart", {{"r:id", id}});
  writer.end_element("tableParts");
}

SlicerCacheRecord write_slicer_caches(const WorkbookPartsContext&) { return {}; }

void write_pivot_caches_element(ooxml::XmlWriter& writer, std::span<const PivotCacheRef> refs) {
  if (refs.empty()) return;
  writer.start_element("pivotCaches");
  for (const PivotCacheRef& ref : refs) {
    Attributes<2> attrs;
    attrs.add_number("cacheId", ref.cache_id);
    attrs.add("r:id", ref.relationship_id);
    writer.empty_element("pivotCache", attrs.list());
  }
  writer.end_element("pivotCaches");
}

void write_workbook_slicer_caches_ext(ooxml::XmlWriter&, const SlicerCacheRecord&) {}

}  // namespace norva::xlsx
