/*
 * Prints a complete theme part from the default theme's colours, two fonts and fixed format lists.
 * It takes no input, so the text changes only if the default theme does. Elements are nested
 * strictly and come in the order the DrawingML schema sets: colours, fonts, formats, then two
 * empty elements after the theme elements are closed.
 */
#include "norva/xlsx/theme_writer.hpp"

#include <array>
#include <string_view>

#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/color.hpp"

namespace norva::xlsx {

namespace {

// Indexed by slot number, in step with ThemeColors::slots; a reordered entry would print a colour
// under another slot's element. Entry 4, a:accent1, takes slots[4].
constexpr std::array<std::string_view, model::theme_slot_count> kSlotElements = {
    "a:dk1",     "a:lt1",     "a:dk2",     "a:lt2",     "a:accent1", "a:accent2",
    "a:accent3", "a:accent4", "a:accent5", "a:accent6", "a:hlink",   "a:folHlink"};

void write_scheme_fill(ooxml::XmlWriter& writer) {
  writer.start_element("a:solidFill");
  // phClr is a placeholder: the shape that refers to the style puts its own colour in.
  writer.empty_element("a:schemeClr", {{"val", "phClr"}});
  writer.end_element("a:solidFill");
}

void write_font(ooxml::XmlWriter& writer, std::string_view name, std::string_view latin) {
  writer.start_element(name);
  // The second value goes to every name but Calibri, so a third font would need its own case here.
  const std::string_view panose =
      latin == "Calibri" ? "020F0502020204030204" : "020F0302020204030204";
  writer.empty_element("a:latin", {{"typeface", latin}, {"panose", panose}});
  writer.empty_element("a:ea", {{"typeface", ""}});
  writer.empty_element("a:cs", {{"typeface", ""}});
  writer.end_element(name);
}

}  // namespace

std::string write_theme() {
  const model::ThemeColors& colors = model::default_theme();
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("a:theme", {{"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
                                   {"name", "Office Theme"}});
  writer.start_element("a:themeElements");
  writer.start_element("a:clrScheme", {{"name", "Office"}});
  for (std::size_t slot = 0; slot < kSlotElements.size(); ++slot) {
    writer.start_element(kSlotElements[slot]);
    const std::string hex = model::format_rgb_hex(colors.slots[slot]);
    writer.empty_element("a:srgbClr", {{"val", hex}});
    writer.end_element(kSlotElements[slot]);
  }
  writer.end_element("a:clrScheme");
  writer.start_element("a:fontScheme", {{"name", "Office"}});
  write_font(writer, "a:majorFont", "Calibri Light");
  write_font(writer, "a:minorFont", "Calibri");
  writer.end_element("a:fontScheme");
  writer.start_element("a:fmtScheme", {{"name", "Office"}});
  writer.start_element("a:fillStyleLst");
  // The schema asks for at least three entries in each of the four style lists, so the same fill
  // is repeated.
  for (int count = 0; count < 3; ++count) write_scheme_fill(writer);
  writer.end_element("a:fillStyleLst");
  writer.start_element("a:lnStyleLst");
  // Widths are in EMU, 12700 to the point: 0.5, 1 and 1.5 points.
  for (const std::string_view width : {"6350", "12700", "19050"}) {
    writer.start_element("a:ln", {{"w", width}, {"cap", "flat"}, {"cmpd", "sng"}, {"algn", "ctr"}});
    write_scheme_fill(writer);
    writer.empty_element("a:prstDash", {{"val", "solid"}});
    writer.empty_element("a:miter", {{"lim", "800000"}});
    writer.end_element("a:ln");
  }
  writer.end_element("a:lnStyleLst");
  writer.start_element("a:effectStyleLst");
  for (int count = 0; count < 3; ++count) {
    writer.start_element("a:effectStyle");
    writer.empty_element("a:effectLst");
    writer.end_element("a:effectStyle");
  }
  writer.end_element("a:effectStyleLst");
  writer.start_element("a:bgFillStyleLst");
  for (int count = 0; count < 3; ++count) write_scheme_fill(writer);
  writer.end_element("a:bgFillStyleLst");
  writer.end_element("a:fmtScheme");
  writer.end_element("a:themeElements");
  writer.empty_element("a:objectDefaults");
  writer.empty_element("a:extraClrSchemeLst");
  writer.end_element("a:theme");
  return ooxml::finish_xml(std::move(writer));
}

}  // namespace norva::xlsx
