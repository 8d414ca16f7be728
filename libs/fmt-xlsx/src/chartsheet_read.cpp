/*
 * Follows a chart sheet's drawing element through the sheet's relationships to the name of the
 * drawing part. An absent part, element or link gives an empty optional, while malformed XML or an
 * unresolvable target gives an error.
 */
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/rel_types.hpp"

namespace norva::xlsx {

std::expected<std::optional<ooxml::PartName>, ooxml::ReadError> find_chartsheet_drawing(
    const ooxml::Package& package, const ooxml::PartName& chart_sheet) {
  const ooxml::Part* part = ooxml::find_part(package, chart_sheet);
  if (!part) return std::nullopt;
  auto root = ooxml::parse_xml_tree(part->data, chart_sheet.view());
  if (!root) return std::unexpected(ooxml::ReadError::package(std::move(root.error())));
  const ooxml::XmlNode* drawing = ooxml::node_child(*root, "drawing");
  const std::optional<std::string_view> id = drawing ? ooxml::node_attr(*drawing, "id") : std::nullopt;
  if (!id) return std::nullopt;
  const ooxml::Relationships* list = ooxml::part_relationships(package, chart_sheet);
  const ooxml::Relationship* link = list ? ooxml::find_relationship(*list, *id) : nullptr;
  // An external link, or one of another type, counts as having no drawing. The returned name is
  // only resolved; whether such a part exists is not tested here.
  if (!link || link->external || link->type != kDrawingRelType) return std::nullopt;
  auto target = ooxml::resolve_target(chart_sheet, link->target);
  if (!target) return std::unexpected(ooxml::ReadError::package(std::move(target.error())));
  return std::optional<ooxml::PartName>(std::move(*target));
}

}  // namespace norva::xlsx
