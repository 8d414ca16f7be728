/*
 * Writes model styles as SpreadsheetML: complete font, fill and border fragments returned as
 * strings, and alignment, protection and dxfs elements sent to a writer the caller supplies.
 * Colours from all of these go through write_color_element, which undoes the theme index swap made
 * on reading. Cell styles and differential styles follow different rules: a cell border lists its
 * sides even when empty, whereas a dxf writes just what it overrides.
 */
#include "norva/xlsx/style_xml.hpp"

#include <charconv>
#include <variant>

#include "attributes.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

namespace {

// The shortest text that reads back as the same number, never in exponent form.
std::string plain_shortest(double value) {
  // Fixed notation of a finite double needs at most about 330 characters, for tiny values with
  // many leading zeros, so 400 always has room and the error code isn't consulted.
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  return std::string(digits, end);
}

// An absent side still gets an empty element. write_dxfs tests for presence before calling, so
// this case arises for cell borders.
void write_side(ooxml::XmlWriter& writer, std::string_view name,
                const std::optional<model::BorderSide>& side) {
  if (!side) {
    writer.empty_element(name);
    return;
  }
  writer.start_element(name, {{"style", border_style_name(side->style)}});
  write_color_element(writer, "color", side->color);
  writer.end_element(name);
}

std::string_view horizontal_name(model::HorizontalAlignment value) {
  switch (value) {
    case model::HorizontalAlignment::General: return "general";
    case model::HorizontalAlignment::Left: return "left";
    case model::HorizontalAlignment::Center: return "center";
    case model::HorizontalAlignment::Right: return "right";
    case model::HorizontalAlignment::Fill: return "fill";
    case model::HorizontalAlignment::Justify: return "justify";
  }
  return "general";
}

std::string_view vertical_name(model::VerticalAlignment value) {
  switch (value) {
    case model::VerticalAlignment::Top: return "top";
    case model::VerticalAlignment::Center: return "center";
    case model::VerticalAlignment::Bottom: return "bottom";
  }
  return "bottom";
}

// Keeps three states apart: unset writes nothing, true writes a bare element, and false writes
// val="0" so that a dxf can switch a property off.
void write_flag_child(ooxml::XmlWriter& writer, std::string_view name, std::optional<bool> flag) {
  if (!flag) return;
  if (*flag) {
    writer.empty_element(name);
  } else {
    writer.empty_element(name, {{"val", "0"}});
  }
}

}  // namespace

void write_color_element(ooxml::XmlWriter& writer, std::string_view name, const model::Color& color) {
  if (std::holds_alternative<model::AutoColor>(color)) {
    writer.empty_element(name, {{"auto", "1"}});
  } else if (const auto* rgb = std::get_if<model::Rgb>(&color)) {
    // The file format wants eight hex digits with alpha first, and FF means opaque.
    const std::string text = "FF" + model::format_rgb_hex(*rgb);
    writer.empty_element(name, {{"rgb", text}});
  } else {
    const auto& theme = std::get<model::ThemeColor>(color);
    Attributes<2> attrs;
    // Slots and file indexes differ for the first four colours, so slot 1 is written as theme 0.
    attrs.add_number("theme", file_index_of_theme_slot(theme.slot));
    // Declared outside the branch so that the text is still alive when the attribute list is
    // written below.
    std::string tint;
    if (theme.tint != 0.0) {
      tint = plain_shortest(theme.tint);
      attrs.add("tint", tint);
    }
    writer.empty_element(name, attrs.list());
  }
}

// Writes a complete font record, not an override: false and unset flags are both left out, and a
// face is written even when none is set. The accounting flag comes separately because
// RunProperties doesn't supply it, and it has no effect without an underline.
std::string font_xml(const model::RunProperties& font, bool accounting) {
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  writer.start_element("font");
  if (font.bold.value_or(false)) writer.empty_element("b");
  if (font.italic.value_or(false)) writer.empty_element("i");
  if (font.strike.value_or(false)) writer.empty_element("strike");
  if (font.underline && *font.underline != model::UnderlineStyle::None) {
    if (*font.underline == model::UnderlineStyle::Double) {
      writer.empty_element("u", {{"val", accounting ? "doubleAccounting" : "double"}});
    } else if (accounting) {
      writer.empty_element("u", {{"val", "singleAccounting"}});
    } else {
      // A bare u element means single underline, which underline_from_val reads back the same way.
      writer.empty_element("u");
    }
  }
  if (font.vertical_align == model::VerticalRun::Superscript) {
    writer.empty_element("vertAlign", {{"val", "superscript"}});
  } else if (font.vertical_align == model::VerticalRun::Subscript) {
    writer.empty_element("vertAlign", {{"val", "subscript"}});
  }
  if (font.size) {
    // Sizes are stored in hundredths, so 1050 is written as 10.5; dividing by 100.0 instead of 100
    // keeps the fraction.
    const std::string size = ooxml::format_xml_number(*font.size / 100.0);
    writer.empty_element("sz", {{"val", size}});
  }
  if (font.color) write_color_element(writer, "color", *font.color);
  std::string_view face = "Calibri";
  if (font.font) {
    // A named font is used as it is. Of the theme slots, the major Latin one becomes Calibri Light
    // and the others keep the Calibri set above.
    if (const auto* named = std::get_if<model::NamedFont>(&*font.font)) {
      face = named->name;
    } else if (std::get<model::ThemeFontSlot>(*font.font) == model::ThemeFontSlot::MajorLatin) {
      face = "Calibri Light";
    }
  }
  writer.empty_element("name", {{"val", face}});
  writer.empty_element("family", {{"val", "2"}});
  writer.end_element("font");
  return ooxml::finish_xml(std::move(writer));
}

std::string solid_fill_xml(const std::optional<model::Color>& color) {
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  writer.start_element("fill");
  writer.start_element("patternFill", {{"patternType", "solid"}});
  // In a solid cell fill the visible colour is fgColor, unlike in a dxf, where write_dxfs puts it
  // in bgColor.
  if (color) write_color_element(writer, "fgColor", *color);
  writer.empty_element("bgColor", {{"indexed", "64"}});
  writer.end_element("patternFill");
  writer.end_element("fill");
  return ooxml::finish_xml(std::move(writer));
}

std::string pattern_fill_xml(model::FillPattern pattern, const std::optional<model::Color>& fg,
                             const std::optional<model::Color>& bg) {
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  writer.start_element("fill");
  writer.start_element("patternFill", {{"patternType", fill_pattern_name(pattern)}});
  if (fg) {
    write_color_element(writer, "fgColor", *fg);
  } else {
    // Index 64 is the system foreground and 65 the system background. With the default palette,
    // resolve_color makes them automatic and resolve_fills turns that back into unset, so the
    // round trip is stable.
    writer.empty_element("fgColor", {{"indexed", "64"}});
  }
  if (bg) {
    write_color_element(writer, "bgColor", *bg);
  } else {
    writer.empty_element("bgColor", {{"indexed", "65"}});
  }
  writer.end_element("patternFill");
  writer.end_element("fill");
  return ooxml::finish_xml(std::move(writer));
}

std::string border_xml(const model::Borders& borders) {
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  Attributes<2> attrs;
  if (borders.diagonal_up) attrs.add("diagonalUp", "1");
  if (borders.diagonal_down) attrs.add("diagonalDown", "1");
  writer.start_element("border", attrs.list());
  write_side(writer, "left", borders.left);
  write_side(writer, "right", borders.right);
  write_side(writer, "top", borders.top);
  write_side(writer, "bottom", borders.bottom);
  // There is room for one diagonal record. If both directions are set, the style and colour of
  // diagonal_up are written for both, and the two attributes say which lines to draw.
  write_side(writer, "diagonal", borders.diagonal_up ? borders.diagonal_up : borders.diagonal_down);
  writer.end_element("border");
  return ooxml::finish_xml(std::move(writer));
}

// Unset fields are omitted, and if nothing remains no element is written. The capacity of six
// matches the attributes that can be added, so a new one needs a larger size.
void write_alignment_element(ooxml::XmlWriter& writer, const model::Alignment& alignment) {
  Attributes<6> attrs;
  if (alignment.horizontal) attrs.add("horizontal", horizontal_name(*alignment.horizontal));
  if (alignment.vertical) attrs.add("vertical", vertical_name(*alignment.vertical));
  if (alignment.wrap_text) attrs.add("wrapText", *alignment.wrap_text ? "1" : "0");
  if (alignment.indent) attrs.add_number("indent", *alignment.indent);
  if (alignment.text_rotation && *alignment.text_rotation != 0) {
    // Reverses the mapping in alignment_from_attrs: 45 stays 45 and -45 becomes 135. The limits
    // hold larger angles inside the file's range, so -120 gives 210 and is written as 180.
    const int rotation = *alignment.text_rotation;
    attrs.add_number("textRotation",
                     static_cast<std::uint64_t>(rotation > 0 ? std::min(rotation, 90)
                                                             : std::min(90 - rotation, 180)));
  }
  if (alignment.shrink_to_fit.value_or(false)) attrs.add("shrinkToFit", "1");
  if (attrs.list().size() == 0) return;
  writer.empty_element("alignment", attrs.list());
}

// Both true and false are written when set, because an explicit locked="0" is what unlocks a cell.
void write_protection_element(ooxml::XmlWriter& writer, const model::Protection& protection) {
  Attributes<2> attrs;
  if (protection.locked) attrs.add("locked", *protection.locked ? "1" : "0");
  if (protection.hidden) attrs.add("hidden", *protection.hidden ? "1" : "0");
  if (attrs.list().size() == 0) return;
  writer.empty_element("protection", attrs.list());
}

void write_dxfs(ooxml::XmlWriter& writer, std::span<const model::DxfStyle> dxfs) {
  Attributes<1> count;
  count.add_number("count", dxfs.size());
  if (dxfs.empty()) {
    writer.empty_element("dxfs", count.list());
    return;
  }
  writer.start_element("dxfs", count.list());
  for (std::size_t position = 0; position < dxfs.size(); ++position) {
    const model::DxfStyle& dxf = dxfs[position];
    const bool font = dxf.bold || dxf.italic || dxf.strike || dxf.underline || dxf.font_color;
    const bool border = !model::borders_is_empty(dxf.borders);
    // An empty dxf still takes up an element, since other parts of the file refer to these entries
    // by position and skipping one would shift the rest.
    if (!font && !dxf.number_format && !dxf.fill && !border) {
      writer.empty_element("dxf");
      continue;
    }
    writer.start_element("dxf");
    if (font) {
      writer.start_element("font");
      write_flag_child(writer, "b", dxf.bold);
      write_flag_child(writer, "i", dxf.italic);
      write_flag_child(writer, "strike", dxf.strike);
      if (dxf.underline) {
        if (*dxf.underline) {
          writer.empty_element("u");
        } else {
          // An underline that is explicitly off needs val="none", because a bare u would turn it
          // on.
          writer.empty_element("u", {{"val", "none"}});
        }
      }
      if (dxf.font_color) write_color_element(writer, "color", *dxf.font_color);
      writer.end_element("font");
    }
    if (dxf.number_format) {
      Attributes<2> attrs;
      const std::optional<std::uint16_t> builtin = model::builtin_number_format_id(*dxf.number_format);
      // Codes without a built-in id get 1000 plus their position, so the entry at position 3 uses
      // 1003 and no two entries share a made-up id.
      attrs.add_number("numFmtId", builtin ? *builtin : 1000 + position);
      attrs.add("formatCode", *dxf.number_format);
      writer.empty_element("numFmt", attrs.list());
    }
    if (dxf.fill) {
      writer.start_element("fill");
      writer.start_element("patternFill");
      // Differential fills carry their colour in bgColor, which is where read_dxf looks first.
      write_color_element(writer, "bgColor", *dxf.fill);
      writer.end_element("patternFill");
      writer.end_element("fill");
    }
    if (border) {
      writer.start_element("border");
      const std::pair<std::string_view, const std::optional<model::BorderSide>*> sides[] = {
          {"left", &dxf.borders.left},
          {"right", &dxf.borders.right},
          {"top", &dxf.borders.top},
          {"bottom", &dxf.borders.bottom}};
      for (const auto& [name, side] : sides) {
        // Only sides that are set are written, so the others don't appear as part of the override.
        if (*side) write_side(writer, name, *side);
      }
      writer.end_element("border");
    }
    writer.end_element("dxf");
  }
  writer.end_element("dxfs");
}

}  // namespace norva::xlsx
