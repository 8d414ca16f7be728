#pragma once
// Style records spelled for the styles part on save: colour elements, whole fonts, fills,
// borders, the `alignment` and `protection` children of an `xf`, and the `dxfs` element. Each
// record has one canonical spelling, so equal records give equal fragments.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::xlsx {

// One empty element of that name with the colour's attributes.
void write_color_element(ooxml::XmlWriter& writer, std::string_view name, const model::Color& color);

// Fragments without an XML declaration. `font` is a full font (the default font with a style's
// own properties laid over it).
std::string font_xml(const model::RunProperties& font, bool accounting);
std::string solid_fill_xml(const std::optional<model::Color>& color);
std::string pattern_fill_xml(model::FillPattern pattern, const std::optional<model::Color>& fg,
                             const std::optional<model::Color>& bg);
std::string border_xml(const model::Borders& borders);

// Each writes nothing when no attribute results.
void write_alignment_element(ooxml::XmlWriter& writer, const model::Alignment& alignment);
void write_protection_element(ooxml::XmlWriter& writer, const model::Protection& protection);

void write_dxfs(ooxml::XmlWriter& writer, std::span<const model::DxfStyle> dxfs);

}  // namespace norva::xlsx
