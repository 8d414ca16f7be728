/*
 * Reads the name and the colours of a theme part. The bytes become an XML tree, the first colour
 * scheme in it is found, and its children are laid slot by slot over the default theme. Only XML
 * that does not parse is an error; a tree without a scheme gives an empty optional.
 */
#include "norva/xlsx/theme.hpp"

#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

namespace {

// The root itself, else the first colour scheme below it in document order.
const ooxml::XmlNode* find_colour_scheme(const ooxml::XmlNode& root) {
  if (root.name == "clrScheme") return &root;
  return ooxml::node_find(root, "clrScheme");
}

std::optional<model::Rgb> slot_colour(const ooxml::XmlNode& slot) {
  for (const ooxml::XmlChild& child : slot.children) {
    const ooxml::XmlNode* node = child.element();
    if (!node) continue;
    std::optional<std::string_view> text;
    // For a system colour val is a name such as windowText, so the RGB value is taken from
    // lastClr; without lastClr the search goes on to the next child.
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
  // A slot that is missing or unreadable keeps its default colour.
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

}  // namespace norva::xlsx
