/*
 * Reads the styles part of a workbook into cell styles, differential styles, table styles and
 * number formats. read_styles first runs StylesPass over the whole part, which gathers raw records
 * and keeps the dxfs and tableStyles elements as trees. Colours are resolved only after that pass,
 * because the custom palette may come later in the part than the records that use it. Differential
 * styles are then built before table styles, which refer to them by position. Malformed XML ends
 * the read with an error, while unsupported or inconsistent styles are reported as warnings or
 * skipped.
 */
#include <algorithm>
#include <array>

#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

using ooxml::ReadError;
using ooxml::XmlEventKind;
using ooxml::XmlNode;
using ooxml::XmlTag;

namespace {

// The container whose children are being read; None means the pass is at the top level and on_top
// decides what opens next.
enum class Section : std::uint8_t { None, NumFmts, Fonts, Fills, Borders, CellXfs, Colors };

// The position in this list is the stored element type. The four stripe types must stay last,
// because read_table_styles treats types from 5 upwards as having a size.
constexpr std::array<std::string_view, 9> kElementTypes = {
    "wholeTable",     "headerRow",       "totalRow",          "firstColumn",       "lastColumn",
    "firstRowStripe", "secondRowStripe", "firstColumnStripe", "secondColumnStripe"};

std::optional<std::uint8_t> table_style_element_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kElementTypes.size(); ++i)
    if (kElementTypes[i] == name) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

bool is_builtin_table_style_name(std::string_view name) {
  return model::parse_builtin_style_name(name, model::table_style_prefix, model::table_style_kinds)
      .has_value();
}

// "b", "i" and "strike": only an explicit false word turns the property off.
bool node_flag(const XmlNode& node) {
  auto val = ooxml::node_val(node);
  return !val || ooxml::attr_bool(*val).value_or(true);
}

// A null node means the colour element is missing and gives nullopt, so callers can pass the
// result of a child search directly.
std::optional<model::Color> dxf_color(const XmlNode* node, const Palette& palette) {
  if (!node) return std::nullopt;
  return resolve_color(read_color_attrs(node_attrs(*node)), palette);
}

// A single forward pass driven by two pieces of state: the open section and the open border side.
// Child elements are applied to the last record of their list, so a font, fill, border or xf must
// be added before its children arrive.
class StylesPass {
 public:
  explicit StylesPass(std::string_view part) : part_(part) {}

  std::expected<void, ReadError> run(ooxml::XmlReader& reader) {
    while (true) {
      auto event = reader.next();
      if (!event) return std::unexpected(ooxml::xml_error_in(part_, std::move(event.error())));
      if (event->kind == XmlEventKind::Eof) return {};
      if (event->kind == XmlEventKind::End) {
        // Closing a container returns to the top level. Names are compared without their namespace
        // prefix.
        const std::string_view name = ooxml::local_name(event->text);
        if (name == "numFmts" || name == "fonts" || name == "fills" || name == "borders" ||
            name == "cellXfs" || name == "colors")
          section_ = Section::None;
        // A colour after this point no longer belongs to the side that has just closed.
        if (section_ == Section::Borders && is_side(name)) side_ = nullptr;
        continue;
      }
      if (event->kind != XmlEventKind::Start && event->kind != XmlEventKind::Empty) continue;
      const bool empty = event->kind == XmlEventKind::Empty;
      if (auto done = on_tag(reader, event->tag, empty); !done) return done;
    }
  }

  // Results of the pass, meaningful once run has succeeded. The palette in raw is set only if the
  // file has an indexedColors element.
  RawStyles raw;
  std::optional<XmlNode> dxfs;
  std::optional<XmlNode> table_styles;
  std::optional<std::string> default_table_style;

 private:
  static bool is_side(std::string_view name) {
    return name == "left" || name == "start" || name == "right" || name == "end" ||
           name == "top" || name == "bottom" || name == "diagonal";
  }

  std::expected<void, ReadError> on_tag(ooxml::XmlReader& reader, const XmlTag& tag, bool empty) {
    const std::string_view name = tag.local_name();
    switch (section_) {
      case Section::None:
        return on_top(reader, tag, name, empty);
      case Section::NumFmts:
        if (name == "numFmt") {
          auto id = ooxml::attr_u32(tag, "numFmtId");
          auto code = ooxml::start_tag_attr(tag, "formatCode");
          // A repeated id replaces the earlier code, so the last definition wins. Entries that
          // lack either attribute are ignored.
          if (id && code) raw.number_formats.insert_or_assign(*id, std::string(*code));
        }
        break;
      case Section::Fonts:
        on_font(tag, name);
        break;
      case Section::Fills:
        on_fill(tag, name);
        break;
      case Section::Borders:
        on_border(tag, name, empty);
        break;
      case Section::CellXfs:
        on_xf(tag, name);
        break;
      case Section::Colors:
        if (name == "indexedColors") {
          // A custom palette starts empty and replaces the default one as a whole; it isn't merged
          // with it.
          raw.palette.emplace();
        } else if (name == "rgbColor" && raw.palette) {
          std::optional<model::Rgb> rgb;
          if (auto text = ooxml::start_tag_attr(tag, "rgb")) rgb = parse_palette_rgb(*text);
          // An unreadable colour still takes up an entry, because skipping it would shift the
          // index of each colour after it.
          raw.palette->push_back(rgb.value_or(model::Rgb{}));
        }
        break;
    }
    return {};
  }

  std::expected<void, ReadError> on_top(ooxml::XmlReader& reader, const XmlTag& tag,
                                        std::string_view name, bool empty) {
    // An empty container must not open its section: it has no end event to close it, and the
    // elements that follow would be read as its children.
    if (name == "numFmts") section_ = empty ? Section::None : Section::NumFmts;
    else if (name == "fonts") section_ = empty ? Section::None : Section::Fonts;
    else if (name == "fills") section_ = empty ? Section::None : Section::Fills;
    else if (name == "borders") section_ = empty ? Section::None : Section::Borders;
    else if (name == "cellXfs") section_ = empty ? Section::None : Section::CellXfs;
    else if (name == "colors") section_ = empty ? Section::None : Section::Colors;
    else if (name == "dxfs" && !empty) {
      // Reading the tree consumes everything up to the closing tag, so the main loop doesn't see
      // the children.
      auto tree = ooxml::read_element_tree(reader, tag, part_);
      if (!tree) return std::unexpected(std::move(tree.error()));
      dxfs = std::move(*tree);
    } else if (name == "tableStyles") {
      // The default name is an attribute, so it is taken even when the element has no children.
      if (auto text = ooxml::start_tag_attr(tag, "defaultTableStyle"))
        default_table_style = std::string(*text);
      if (!empty) {
        auto tree = ooxml::read_element_tree(reader, tag, part_);
        if (!tree) return std::unexpected(std::move(tree.error()));
        table_styles = std::move(*tree);
      }
    } else if ((name == "cellStyleXfs" || name == "cellStyles" || name == "extLst") && !empty) {
      // Elements are matched by local name, so a dxfs element nested in extLst would otherwise be
      // taken for the main one and replace it.
      reader.skip_element();
    }
    return {};
  }

  void on_font(const XmlTag& tag, std::string_view name) {
    if (name == "font") {
      raw.fonts.emplace_back();
      return;
    }
    if (raw.fonts.empty()) return;
    RawFont& font = raw.fonts.back();
    if (name == "b") font.bold = ooxml::val_flag(tag);
    else if (name == "i") font.italic = ooxml::val_flag(tag);
    else if (name == "strike") font.strike = ooxml::val_flag(tag);
    else if (name == "u") {
      auto [style, accounting] = underline_from_val(ooxml::start_tag_attr(tag, "val"));
      font.underline = style;
      font.accounting = accounting;
    } else if (name == "vertAlign") {
      auto val = ooxml::start_tag_attr(tag, "val");
      // Any value other than the two below clears an earlier setting and leaves the run on the
      // baseline.
      font.vertical_align.reset();
      if (val == "superscript") font.vertical_align = model::VerticalRun::Superscript;
      else if (val == "subscript") font.vertical_align = model::VerticalRun::Subscript;
    } else if (name == "sz") {
      if (auto points = ooxml::attr_f64(tag, "val")) font.size = font_size_from_points(*points);
    } else if (name == "name") {
      if (auto face = ooxml::start_tag_attr(tag, "val")) font.face = std::string(*face);
    } else if (name == "color") {
      font.color = read_color_attrs(tag_attrs(tag));
    }
  }

  void on_fill(const XmlTag& tag, std::string_view name) {
    if (name == "fill") {
      raw.fills.emplace_back();
      return;
    }
    if (raw.fills.empty()) return;
    RawFill& fill = raw.fills.back();
    if (name == "patternFill") {
      if (auto type = ooxml::start_tag_attr(tag, "patternType")) fill.pattern_type = std::string(*type);
    } else if (name == "gradientFill") {
      // Only the presence of a gradient is noted; its stops aren't kept, and resolve_fills marks
      // the result as approximated.
      fill.gradient = true;
    } else if (name == "fgColor") {
      fill.fg = read_color_attrs(tag_attrs(tag));
    } else if (name == "bgColor") {
      fill.bg = read_color_attrs(tag_attrs(tag));
    }
  }

  void on_border(const XmlTag& tag, std::string_view name, bool empty) {
    if (name == "border") {
      RawBorder border;
      border.diagonal_up = ooxml::start_tag_bool_attr(tag, "diagonalUp").value_or(false);
      border.diagonal_down = ooxml::start_tag_bool_attr(tag, "diagonalDown").value_or(false);
      raw.borders.push_back(std::move(border));
      // side_ points into the previous border, and push_back may have moved the list's elements,
      // so it is cleared before anything can write through it.
      side_ = nullptr;
      return;
    }
    if (raw.borders.empty()) return;
    RawBorder& border = raw.borders.back();
    RawBorderSide* side = nullptr;
    if (name == "left" || name == "start") side = &border.left;
    else if (name == "right" || name == "end") side = &border.right;
    else if (name == "top") side = &border.top;
    else if (name == "bottom") side = &border.bottom;
    else if (name == "diagonal") side = &border.diagonal;
    if (side) {
      if (auto style = ooxml::start_tag_attr(tag, "style")) side->style = std::string(*style);
      else side->style.reset();
      // An empty side element has no colour child and no end event, so it must not stay open.
      side_ = empty ? nullptr : side;
    } else if (name == "vertical" || name == "horizontal") {
      // The inner borders of a range aren't stored. Clearing the side keeps their colour from
      // overwriting that of the side before.
      side_ = nullptr;
    } else if (name == "color" && side_) {
      side_->color = read_color_attrs(tag_attrs(tag));
    }
  }

  void on_xf(const XmlTag& tag, std::string_view name) {
    if (name == "xf") {
      RawXf xf;
      // A missing id counts as 0, which selects the first font, fill and border and number format
      // 0.
      xf.num_fmt_id = ooxml::attr_u32(tag, "numFmtId").value_or(0);
      xf.font_id = ooxml::attr_u32(tag, "fontId").value_or(0);
      xf.fill_id = ooxml::attr_u32(tag, "fillId").value_or(0);
      xf.border_id = ooxml::attr_u32(tag, "borderId").value_or(0);
      raw.xfs.push_back(xf);
      return;
    }
    if (raw.xfs.empty()) return;
    if (name == "alignment") {
      AlignmentAttrs attrs;
      attrs.horizontal = ooxml::start_tag_attr(tag, "horizontal");
      attrs.vertical = ooxml::start_tag_attr(tag, "vertical");
      attrs.wrap_text = ooxml::start_tag_attr(tag, "wrapText");
      attrs.shrink_to_fit = ooxml::start_tag_attr(tag, "shrinkToFit");
      attrs.indent = ooxml::start_tag_attr(tag, "indent");
      attrs.text_rotation = ooxml::start_tag_attr(tag, "textRotation");
      raw.xfs.back().alignment = alignment_from_attrs(attrs);
    } else if (name == "protection") {
      raw.xfs.back().protection = protection_from_attrs(ooxml::start_tag_attr(tag, "locked"),
                                                        ooxml::start_tag_attr(tag, "hidden"));
    }
  }

  std::string_view part_;
  Section section_ = Section::None;
  RawBorderSide* side_ = nullptr;
};

}  // namespace

// Builds an override record: whatever the element doesn't mention stays unset, so that it can be
// told apart from a property switched off.
model::DxfStyle read_dxf(const XmlNode& dxf, const Palette& palette) {
  model::DxfStyle out;
  if (const XmlNode* font = ooxml::node_child(dxf, "font")) {
    for (const ooxml::XmlChild& child : font->children) {
      const XmlNode* node = child.element();
      if (!node) continue;
      if (node->name == "b") out.bold = node_flag(*node);
      else if (node->name == "i") out.italic = node_flag(*node);
      else if (node->name == "strike") out.strike = node_flag(*node);
      else if (node->name == "u") out.underline = ooxml::node_val(*node) != "none";
      else if (node->name == "color") out.font_color = dxf_color(node, palette);
    }
  }
  if (const XmlNode* num_fmt = ooxml::node_child(dxf, "numFmt")) {
    if (auto code = ooxml::node_attr(*num_fmt, "formatCode")) {
      // The written code takes precedence. The id is consulted only without one, and then only
      // among built-in formats; the 65535 check keeps the cast from wrapping.
      out.number_format = std::string(*code);
    } else if (auto id = ooxml::node_attr(*num_fmt, "numFmtId")) {
      auto number = ooxml::parse_u32(*id);
      if (number && *number <= 65535) {
        if (auto builtin = model::builtin_number_format(static_cast<std::uint16_t>(*number)))
          out.number_format = std::string(*builtin);
      }
    }
  }
  if (const XmlNode* fill = ooxml::node_child(dxf, "fill")) {
    const XmlNode* pattern = ooxml::node_child(*fill, "patternFill");
    // A missing patternType passes this test, since differential fills usually leave it out; only
    // an explicit "none" means no fill.
    if (pattern && ooxml::node_attr(*pattern, "patternType") != "none") {
      const XmlNode* colour = ooxml::node_child(*pattern, "bgColor");
      // Differential styles normally hold the visible colour in bgColor; fgColor is the fallback.
      if (!colour) colour = ooxml::node_child(*pattern, "fgColor");
      out.fill = dxf_color(colour, palette);
    }
  }
  if (const XmlNode* border = ooxml::node_child(dxf, "border")) {
    // The first child with either name decides. If it has no style, or the style "none", the side
    // is unset and no later child is tried.
    auto side = [&](std::string_view a, std::string_view b) -> std::optional<model::BorderSide> {
      for (const ooxml::XmlChild& child : border->children) {
        const XmlNode* node = child.element();
        if (!node || (node->name != a && node->name != b)) continue;
        auto style_text = ooxml::node_attr(*node, "style");
        if (!style_text) return std::nullopt;
        auto style = dxf_border_style_from_name(*style_text);
        if (!style) return std::nullopt;
        std::optional<model::Color> colour = dxf_color(ooxml::node_child(*node, "color"), palette);
        return model::BorderSide{*style, colour.value_or(model::Color{model::AutoColor{}})};
      }
      return std::nullopt;
    };
    out.borders.left = side("start", "left");
    out.borders.right = side("end", "right");
    out.borders.top = side("top", "top");
    out.borders.bottom = side("bottom", "bottom");
  }
  return out;
}

// Needs the finished dxfs list, because elements copy their formatting from it by position. The
// table_styles pointer may be null, and then only the default name is considered.
model::TableStyles read_table_styles(const XmlNode* table_styles,
                                     std::optional<std::string_view> default_style,
                                     const std::vector<model::DxfStyle>& dxfs,
                                     std::vector<ooxml::PendingWarning>& warnings) {
  model::TableStyles out;
  // Style names are compared without regard to ASCII case, so "Sales" and "SALES" count as
  // duplicates and the first one is kept.
  auto kept = [&](std::string_view name) {
    return std::ranges::any_of(out.custom, [&](const model::CustomTableStyle& style) {
      return model::ascii_iequal(style.name, name);
    });
  };
  if (table_styles) {
    for (const ooxml::XmlChild& child : table_styles->children) {
      const XmlNode* node = child.element();
      if (!node || node->name != "tableStyle") continue;
      const std::optional<std::string_view> name = ooxml::node_attr(*node, "name");
      if (!name) continue;
      // table="0" marks a style that is for pivot tables only, so it is skipped with a warning and
      // can't become the default either.
      if (ooxml::node_attr(*node, "table") == "0") {
        warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.styles.pivotTableStyle"), "name",
                                           std::string(*name)));
        continue;
      }
      // A custom style may not take a built-in name, since a reference to that name would then be
      // ambiguous.
      if (is_builtin_table_style_name(*name) || kept(*name)) {
        warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.styles.tableStyleDuplicate"),
                                           "name", std::string(*name)));
        continue;
      }
      model::CustomTableStyle style;
      style.name = std::string(*name);
      for (const ooxml::XmlChild& element_child : node->children) {
        const XmlNode* element = element_child.element();
        if (!element || element->name != "tableStyleElement") continue;
        auto type_text = ooxml::node_attr(*element, "type");
        auto type = type_text ? table_style_element_type_from_name(*type_text) : std::nullopt;
        if (!type) continue;
        // The first element of each type wins; later ones are ignored without a warning.
        if (std::ranges::any_of(style.elements,
                                [&](const model::TableStyleElement& e) { return e.type == *type; }))
          continue;
        model::TableStyleElement entry;
        entry.type = *type;
        if (*type >= 5) {
          std::uint32_t size = 1;
          if (auto text = ooxml::node_attr(*element, "size")) size = ooxml::parse_u32(*text).value_or(1);
          // Only stripes have a size, the number of rows or columns in a band. Missing or
          // unreadable text gives 1, and the range is 1 to 9, so 0 becomes 1 and 12 becomes 9.
          entry.size = std::clamp<std::uint32_t>(size, 1, 9);
        }
        if (auto id_text = ooxml::node_attr(*element, "dxfId")) {
          // An id past the end of the list leaves the formatting unset, but the element is still
          // kept.
          if (auto id = ooxml::parse_u32(*id_text); id && *id < dxfs.size()) entry.dxf = dxfs[*id];
        }
        style.elements.push_back(std::move(entry));
      }
      out.custom.push_back(std::move(style));
    }
  }
  // Recorded only if it differs from the fallback and names a built-in or kept style. This must
  // follow the loop above, because kept searches the styles collected there.
  if (default_style && *default_style != model::fallback_table_style &&
      (is_builtin_table_style_name(*default_style) || kept(*default_style)))
    out.default_style = std::string(*default_style);
  return out;
}

// Takes ownership of the bytes and moves them into the reader. The part name is used to say where
// an XML error occurred, and warnings go into the report without stopping the import.
std::expected<StylesRead, ReadError> read_styles(std::string bytes, std::string_view part,
                                                 ooxml::ImportReport& report) {
  auto reader = ooxml::XmlReader::open(std::move(bytes));
  if (!reader) return std::unexpected(ooxml::xml_error_in(part, std::move(reader.error())));
  StylesPass pass(part);
  if (auto done = pass.run(*reader); !done) return std::unexpected(std::move(done.error()));

  // Runs before number_formats is moved out of the raw records below, since the cell formats look
  // their codes up there.
  ResolvedStyles resolved = resolve_styles(pass.raw);
  if (resolved.gradient_approximated) ooxml::push_warning(report, ooxml::warning("xlsx.styles.gradient"));
  for (std::uint32_t id : resolved.undefined_num_fmt_ids)
    ooxml::push_warning(report, ooxml::warn_arg_display(ooxml::warning("xlsx.styles.numFmtUndefined"), "id", id));

  StylesRead out;
  out.cell_styles = std::move(resolved.cell_styles);
  out.default_font = std::move(resolved.default_font);
  // The same choice as in resolve_styles, so an indexed colour means the same in a dxf as in a
  // cell style.
  const Palette palette = pass.raw.palette ? *pass.raw.palette : default_palette();
  if (pass.dxfs) {
    for (const ooxml::XmlChild& child : pass.dxfs->children) {
      const XmlNode* node = child.element();
      // Other children are passed over without taking a position, so the index in out.dxfs matches
      // the dxfId that counts dxf elements alone.
      if (node && node->name == "dxf") out.dxfs.push_back(read_dxf(*node, palette));
    }
  }
  std::vector<ooxml::PendingWarning> warnings;
  std::optional<std::string_view> default_style;
  if (pass.default_table_style) default_style = *pass.default_table_style;
  out.table_styles = read_table_styles(pass.table_styles ? &*pass.table_styles : nullptr,
                                       default_style, out.dxfs, warnings);
  // Warnings are gathered in a local list because read_table_styles has no access to the report.
  ooxml::push_pending_warnings(report, std::move(warnings));
  out.number_formats = std::move(pass.raw.number_formats);
  return out;
}

}  // namespace norva::xlsx
