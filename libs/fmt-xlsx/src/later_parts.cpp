/*
 * Writes the lists that tie a sheet to its tables and a workbook to its pivot caches, each entry
 * naming its part by relationship id. An empty list writes nothing.
 */
#include "norva/xlsx/later_parts.hpp"

#include "attributes.hpp"

namespace norva::xlsx {

void write_table_parts_element(ooxml::XmlWriter& writer, std::span<const std::string> ids) {
  if (ids.empty()) return;
  Attributes<1> count;
  count.add_number("count", ids.size());
  writer.start_element("tableParts", count.list());
  // The r prefix is not declared here, so an enclosing element must declare it.
  for (const std::string& id : ids) writer.empty_element("tablePart", {{"r:id", id}});
  writer.end_element("tableParts");
}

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

}  // namespace norva::xlsx
