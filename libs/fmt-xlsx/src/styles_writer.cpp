/*
 * Builds the styles part of a workbook from its style table. write_styles first walks the styles
 * once, giving each a number format id and a position in the font, fill and border lists, and
 * writes markup only afterwards, when the lists and their counts are complete. Fonts, fills and
 * borders are kept as finished markup, so equal text means a shared entry. Table style elements
 * name their dxfs by position, so the DxfList passed in has to be filled beforehand, as
 * collect_dxfs does.
 */
#include "norva/xlsx/styles_writer.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <variant>
#include <vector>

#include "attributes.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/xlsx/filters.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/xlsx/style_xml.hpp"

namespace norva::xlsx {

namespace {

// Ids below this are left to built-in formats; custom codes count up from it, so the third
// distinct code gets 166.
constexpr std::uint32_t kFirstCustomNumFmtId = 164;
// The currency and accounting formats, which readers expect to find spelled out.
constexpr std::array<std::uint16_t, 8> kExplicitBuiltinIds = {5, 6, 7, 8, 41, 42, 43, 44};

constexpr std::array<std::string_view, 9> kTableStyleElementTypes = {
    "wholeTable",     "headerRow",       "totalRow",          "firstColumn",       "lastColumn",
    "firstRowStripe", "secondRowStripe", "firstColumnStripe", "secondColumnStripe"};

// Fragments in first-insertion order; equal texts share one position.
class FragmentSet {
 public:
  // Seeds take the first positions, in order, so the caller knows entry 0 before any style is
  // added.
  explicit FragmentSet(std::vector<std::string> seeds) {
    for (std::string& seed : seeds) position(std::move(seed));
  }
  std::uint32_t position(std::string fragment) {
    const auto found = index_.find(fragment);
    if (found != index_.end()) return found->second;
    const auto position = static_cast<std::uint32_t>(fragments_.size());
    // The text is copied into the index before it is moved into the list; the other way round the
    // key would be a moved-from string.
    index_.emplace(fragment, position);
    fragments_.push_back(std::move(fragment));
    return position;
  }
  // The list element holding the fragments, appended as text: they are markup already.
  void append_list(std::string& out, std::string_view name) const {
    out.append("<").append(name).append(" count=\"");
    append_decimal(out, fragments_.size());
    out.append("\">");
    for (const std::string& fragment : fragments_) out.append(fragment);
    out.append("</").append(name).append(">");
  }

 private:
  // Entry i is the text that index_ maps to i. Nothing is removed, so a position once handed out
  // stays valid.
  std::vector<std::string> fragments_;
  std::unordered_map<std::string, std::uint32_t> index_;
};

model::RunProperties full_default_font(const DefaultFont& font) {
  model::RunProperties full;
  if (font.face) full.font = model::NamedFont{*font.face};
  full.size = font.size;
  full.color = font.color;
  full.bold = font.bold;
  full.italic = font.italic;
  full.strike = font.strike;
  full.underline = font.underline;
  full.vertical_align = font.vertical_align;
  return full;
}

// The fields font_xml spells, each of the style's own replacing the default's.
model::RunProperties overlay_font(model::RunProperties base, const model::RunProperties& own) {
  // A field the style leaves unset keeps the default's value: a default of size 11 and a style
  // with only a color give size 11 in that color.
  if (own.font) base.font = own.font;
  if (own.size) base.size = own.size;
  if (own.bold) base.bold = own.bold;
  if (own.italic) base.italic = own.italic;
  if (own.strike) base.strike = own.strike;
  if (own.underline) base.underline = own.underline;
  if (own.color) base.color = own.color;
  if (own.vertical_align) base.vertical_align = own.vertical_align;
  return base;
}

// Empty both for no fill and for a fill that is neither solid nor pattern; write_styles then keeps
// fill id 0, the seeded none fill.
std::string fill_fragment(const std::optional<model::Fill>& fill) {
  if (!fill) return {};
  if (const auto* solid = std::get_if<model::SolidFill>(&*fill)) return solid_fill_xml(solid->color);
  if (const auto* pattern = std::get_if<model::PatternFill>(&*fill)) {
    return pattern_fill_xml(pattern->pattern, pattern->fg, pattern->bg);
  }
  return {};
}

struct Xf {
  std::uint32_t num_fmt_id = 0;
  std::uint32_t font_id = 0;
  std::uint32_t fill_id = 0;
  std::uint32_t border_id = 0;
  // Borrowed from the style table, which must stay unchanged until write_xf has run.
  const model::CellStyle* style = nullptr;
};

void write_xf(ooxml::XmlWriter& writer, const Xf& xf) {
  const model::CellStyle& style = *xf.style;
  const bool alignment = !model::style_part_is_default(style.alignment);
  const bool protection = style.protection.locked || style.protection.hidden;
  Attributes<11> attrs;
  attrs.add_number("numFmtId", xf.num_fmt_id);
  attrs.add_number("fontId", xf.font_id);
  attrs.add_number("fillId", xf.fill_id);
  attrs.add_number("borderId", xf.border_id);
  attrs.add("xfId", "0");
  // Id 0 is the default in each list, so a flag is set only where the style departs from it: ids
  // 165, 0, 0, 2 give applyNumberFormat and applyBorder.
  if (xf.num_fmt_id != 0) attrs.add("applyNumberFormat", "1");
  if (xf.font_id != 0) attrs.add("applyFont", "1");
  if (xf.fill_id != 0) attrs.add("applyFill", "1");
  if (xf.border_id != 0) attrs.add("applyBorder", "1");
  if (alignment) attrs.add("applyAlignment", "1");
  if (protection) attrs.add("applyProtection", "1");
  if (!alignment && !protection) {
    writer.empty_element("xf", attrs.list());
    return;
  }
  writer.start_element("xf", attrs.list());
  write_alignment_element(writer, style.alignment);
  if (protection) write_protection_element(writer, style.protection);
  writer.end_element("xf");
}

void write_table_styles(ooxml::XmlWriter& writer, const model::TableStyles& styles,
                        const DxfList& dxfs) {
  Attributes<3> attrs;
  attrs.add_number("count", styles.custom.size());
  attrs.add("defaultTableStyle", styles.default_style ? std::string_view(*styles.default_style)
                                                      : std::string_view("TableStyleMedium2"));
  attrs.add("defaultPivotStyle", "PivotStyleLight16");
  if (styles.custom.empty()) {
    writer.empty_element("tableStyles", attrs.list());
    return;
  }
  writer.start_element("tableStyles", attrs.list());
  for (const model::CustomTableStyle& style : styles.custom) {
    Attributes<3> style_attrs;
    style_attrs.add("name", style.name);
    style_attrs.add("pivot", "0");
    style_attrs.add_number("count", style.elements.size());
    writer.start_element("tableStyle", style_attrs.list());
    for (const model::TableStyleElement& element : style.elements) {
      Attributes<3> element_attrs;
      // The type is an index into kTableStyleElementTypes, so that array's order must not change.
      // It is capped at the last entry: a type of 12 is written as secondColumnStripe instead of
      // reading past the end.
      element_attrs.add("type", kTableStyleElementTypes[std::min<std::size_t>(
                                    element.type, kTableStyleElementTypes.size() - 1)]);
      if (element.size != 1) element_attrs.add_number("size", element.size);
      // Looked up by value, so the dxf must have been added before; one that is not found is
      // written as 0.
      element_attrs.add_number("dxfId", dxfs.find(element.dxf).value_or(0));
      writer.empty_element("tableStyleElement", element_attrs.list());
    }
    writer.end_element("tableStyle");
  }
  writer.end_element("tableStyles");
}

}  // namespace

// The order of adding is conditional formats of all sheets, then filters of all sheets, then table
// styles. Writers that refer to a dxf by position must be handed this same list.
DxfList collect_dxfs(const model::Workbook& workbook) {
  DxfList dxfs;
  const auto sheets = workbook.sheet_ids_in_order();
  for (const auto& [sheet, name] : sheets) {
    for (const model::CfRule& rule : model::sheet_cf_rules(workbook, sheet))
      if (rule.dxf) dxfs.add(*rule.dxf);
  }
  for (const auto& [sheet, name] : sheets) add_filter_dxfs(dxfs, workbook.sheet_model(sheet));
  append_table_style_dxfs(dxfs, workbook.table_styles);
  return dxfs;
}

void append_table_style_dxfs(DxfList& dxfs, const model::TableStyles& table_styles) {
  for (const model::CustomTableStyle& style : table_styles.custom) {
    for (const model::TableStyleElement& element : style.elements) dxfs.add(element.dxf);
  }
}

std::string write_styles(const model::StyleTable& styles, const DefaultFont& default_font,
                         const DxfList& dxfs, const model::TableStyles& table_styles) {
  const model::RunProperties base_font = full_default_font(default_font);
  // A style with no font settings of its own yields this same text, so it lands on font 0 and gets
  // no applyFont.
  FragmentSet fonts({font_xml(base_font, false)});
  // Readers reserve the first two fills for none and gray125, so both are seeded and the first
  // fill with other markup gets id 2.
  FragmentSet fills({R"(<fill><patternFill patternType="none"/></fill>)",
                     R"(<fill><patternFill patternType="gray125"/></fill>)"});
  FragmentSet borders({border_xml(model::Borders{})});
  std::vector<std::string> custom_codes;
  std::vector<std::uint16_t> explicit_ids;
  std::vector<Xf> xfs;
  // Styles are not merged here: each gets its own entry in table order, so its place in the table
  // is also its cellXfs index.
  xfs.reserve(styles.size());
  for (const model::CellStyle& style : styles.styles()) {
    Xf xf;
    xf.style = &style;
    if (style.number_format) {
      const std::string& code = *style.number_format;
      if (const std::optional<std::uint16_t> id = model::builtin_number_format_id(code)) {
        // A built-in format needs only its id, except that those in kExplicitBuiltinIds are also
        // declared, once each: id 9 is just referred to, while id 44 is referred to and listed in
        // numFmts.
        xf.num_fmt_id = *id;
        const bool listed = std::find(kExplicitBuiltinIds.begin(), kExplicitBuiltinIds.end(), *id) !=
                            kExplicitBuiltinIds.end();
        if (listed && std::find(explicit_ids.begin(), explicit_ids.end(), *id) == explicit_ids.end()) {
          explicit_ids.push_back(*id);
        }
      } else {
        // insert returns a fresh iterator, which the subtraction below needs because the vector
        // may have reallocated. Codes A, B, A get ids 164, 165, 164.
        auto found = std::find(custom_codes.begin(), custom_codes.end(), code);
        if (found == custom_codes.end()) found = custom_codes.insert(custom_codes.end(), code);
        xf.num_fmt_id = kFirstCustomNumFmtId + static_cast<std::uint32_t>(found - custom_codes.begin());
      }
    }
    // An empty fragment must stay out of the list, where it would raise the count without adding
    // an element.
    if (std::string fill = fill_fragment(style.fill); !fill.empty()) {
      xf.fill_id = fills.position(std::move(fill));
    }
    // A font element stands alone and does not inherit from font 0, so the default is merged in
    // before the text is made.
    xf.font_id = fonts.position(
        font_xml(overlay_font(base_font, style.font), style.underline_accounting.value_or(false)));
    xf.border_id = borders.position(border_xml(style.borders));
    xfs.push_back(xf);
  }
  // Sorted so that the output does not depend on which style used a format first.
  std::sort(explicit_ids.begin(), explicit_ids.end());

  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("styleSheet", {{"xmlns", kSpreadsheetMainNamespace}});
  if (!explicit_ids.empty() || !custom_codes.empty()) {
    Attributes<1> count;
    count.add_number("count", explicit_ids.size() + custom_codes.size());
    writer.start_element("numFmts", count.list());
    for (const std::uint16_t id : explicit_ids) {
      Attributes<2> attrs;
      attrs.add_number("numFmtId", id);
      attrs.add("formatCode", model::builtin_number_format(id).value_or("General"));
      writer.empty_element("numFmt", attrs.list());
    }
    for (std::size_t position = 0; position < custom_codes.size(); ++position) {
      Attributes<2> attrs;
      attrs.add_number("numFmtId", kFirstCustomNumFmtId + position);
      attrs.add("formatCode", custom_codes[position]);
      writer.empty_element("numFmt", attrs.list());
    }
    writer.end_element("numFmts");
  }
  // This writer is finished with styleSheet still open, so that the three lists can follow as raw
  // text; the tail fragment then carries on and closes the element. The schema fixes the order of
  // these lists.
  std::string part = ooxml::finish_xml(std::move(writer));
  fonts.append_list(part, "fonts");
  fills.append_list(part, "fills");
  borders.append_list(part, "borders");
  ooxml::XmlWriter tail = ooxml::new_xml_fragment();
  tail.start_element("cellStyleXfs", {{"count", "1"}});
  tail.empty_element("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}});
  tail.end_element("cellStyleXfs");
  Attributes<1> xf_count;
  xf_count.add_number("count", xfs.size());
  tail.start_element("cellXfs", xf_count.list());
  for (const Xf& xf : xfs) write_xf(tail, xf);
  tail.end_element("cellXfs");
  tail.start_element("cellStyles", {{"count", "1"}});
  tail.empty_element("cellStyle", {{"name", "Normal"}, {"xfId", "0"}, {"builtinId", "0"}});
  tail.end_element("cellStyles");
  // Kept in list order, since a dxfId is a position in this list.
  write_dxfs(tail, dxfs.entries());
  write_table_styles(tail, table_styles, dxfs);
  tail.end_element("styleSheet");
  return part.append(ooxml::finish_xml(std::move(tail)));
}

}  // namespace norva::xlsx
