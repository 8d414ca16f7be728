#include "norva/xlsx/theme.hpp"

#include <array>

#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"

namespace norva::xlsx {

namespace {

constexpr std::array<std::string_view, model::theme_slot_count> kSlotElements = {
    "dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5",
    "accent6", "hlink", "folHlink"};

// Depth first in document order, the root first; an explicit stack keeps deep parts off the
// call stack.
const ooxml::XmlNode* find_colour_scheme(const ooxml::XmlNode& root) {
  if (root.name == "clrScheme") return &root;
  return ooxml::node_find(root, "clrScheme");
}

std::optional<model::Rgb> slot_colour(const ooxml::XmlNode& slot) {
  for (const ooxml::XmlChild& child : slot.children) {
    const ooxml::XmlNode* node = child.element();
    if (!node) continue;
    std::optional<std::string_view> text;
    if (node->name == "sysClr") text = ooxml::node_attr(*node, "lastClr");
    else if (node->name == "srgbClr") text = ooxml::node_attr(*node, "val");
    if (!text) continue;
    auto rgb = model::color_from_hex(*text);
    if (!rgb) return std::nullopt;
    return *rgb;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<model::ThemeColors>, ooxml::PackageError> read_theme(
    std::string bytes, std::string_view part) {
  auto root = ooxml::parse_xml_tree(std::move(bytes), part);
  if (!root) return std::unexpected(std::move(root.error()));
  const ooxml::XmlNode* scheme = find_colour_scheme(*root);
  if (!scheme) return std::optional<model::ThemeColors>();
  model::ThemeColors theme = model::default_theme();
  if (auto name = ooxml::node_attr(*scheme, "name")) theme.name = std::string(*name);
  for (const ooxml::XmlChild& child : scheme->children) {
    const ooxml::XmlNode* node = child.element();
    if (!node) continue;
    const std::optional<model::ThemeSlot> slot = model::theme_slot_from_name(node->name);
    if (!slot) continue;
    if (auto rgb = slot_colour(*node)) theme.slots[static_cast<std::size_t>(*slot)] = *rgb;
  }
  return std::optional<model::ThemeColors>(std::move(theme));
}

std::string write_theme() {
  ooxml::XmlWriter xml = ooxml::new_xml_document();
  xml.start_element("a:theme",
                    {{"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
                     {"name", "Office Theme"}});
  xml.start_element("a:themeElements");
  xml.start_element("a:clrScheme", {{"name", "Office"}});
  const model::ThemeColors& colours = model::default_theme();
  for (std::size_t slot = 0; slot < kSlotElements.size(); ++slot) {
    const std::string element = "a:" + std::string(kSlotElements[slot]);
    const std::string hex = model::format_rgb_hex(colours.slots[slot]);
    xml.start_element(element);
    xml.empty_element("a:srgbClr", {{"val", hex}});
    xml.end_element(element);
  }
  xml.end_element("a:clrScheme");

  xml.start_element("a:fontScheme", {{"name", "Office"}});
  const std::pair<std::string_view, std::string_view> fonts[] = {
      {"a:majorFont", "Calibri Light"}, {"a:minorFont", "Calibri"}};
  for (const auto& [element, latin] : fonts) {
    xml.start_element(element);
    const std::string_view panose =
        latin == "Calibri" ? "020F0502020204030204" : "020F0302020204030204";
    xml.empty_element("a:latin", {{"typeface", latin}, {"panose", panose}});
    xml.empty_element("a:ea", {{"typeface", ""}});
    xml.empty_element("a:cs", {{"typeface", ""}});
    xml.end_element(element);
  }
  xml.end_element("a:fontScheme");

  auto solid_fill = [&xml] {
    xml.start_element("a:solidFill");
    xml.empty_element("a:schemeClr", {{"val", "phClr"}});
    xml.end_element("a:solidFill");
  };
  xml.start_element("a:fmtScheme", {{"name", "Office"}});
  xml.start_element("a:fillStyleLst");
  for (int i = 0; i < 3; ++i) solid_fill();
  xml.end_element("a:fillStyleLst");
  xml.start_element("a:lnStyleLst");
  for (std::string_view width : {"6350", "12700", "19050"}) {
    xml.start_element("a:ln", {{"w", width}, {"cap", "flat"}, {"cmpd", "sng"}, {"algn", "ctr"}});
    solid_fill();
    xml.empty_element("a:prstDash", {{"val", "solid"}});
    xml.empty_element("a:miter", {{"lim", "800000"}});
    xml.end_element("a:ln");
  }
  xml.end_element("a:lnStyleLst");
  xml.start_element("a:effectStyleLst");
  for (int i = 0; i < 3; ++i) {
    xml.start_element("a:effectStyle");
    xml.empty_element("a:effectLst");
    xml.end_element("a:effectStyle");
  }
  xml.end_element("a:effectStyleLst");
  xml.start_element("a:bgFillStyleLst");
  for (int i = 0; i < 3; ++i) solid_fill();
  xml.end_element("a:bgFillStyleLst");
  xml.end_element("a:fmtScheme");
  xml.end_element("a:themeElements");
  xml.empty_element("a:objectDefaults");
  xml.empty_element("a:extraClrSchemeLst");
  xml.end_element("a:theme");
  return ooxml::finish_xml(std::move(xml));
}

}  // namespace norva::xlsx
