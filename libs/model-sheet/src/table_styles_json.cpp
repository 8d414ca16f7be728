/*
 * Writes the workbook's table styles as JSON and reads them back, with a writer and a reader for
 * each level from the whole set down to an element's type. Writers leave out some values that
 * equal the default, and readers accept their absence, so both sides depend on the same defaults.
 * The readers pass a ReadPath down to the nested levels. They do not call check_table_styles, so
 * the rules on names and stripe sizes remain to be applied to the result.
 */
#include "norva/model_sheet/table_styles_json.hpp"

#include <iterator>
#include <stdexcept>

#include "norva/model_sheet/style_json.hpp"

namespace norva::model {

// The type is written by name. The reader uses the same list, so the order of that list ties each
// stored number to its text in both directions.
void write_table_style_element_type_json(json::Writer& out, std::uint8_t type) {
  // A type outside the enumeration is a fault of whoever stored it, not of any input.
  if (type >= std::size(table_style_element_type_names)) {
    throw std::logic_error("table style element type out of range");
  }
  out.string(table_style_element_type_names[type]);
}

void write_table_style_element_json(json::Writer& out, const TableStyleElement& element) {
  out.begin_object();
  out.key("type");
  write_table_style_element_type_json(out, element.type);
  // A missing size is read as the value a new TableStyleElement starts with, so the round trip
  // relies on that being 1.
  if (element.size != 1) out.member("size", element.size);
  out.key("dxf");
  write_dxf_style_json(out, element.dxf);
  out.end_object();
}

void write_custom_table_style_json(json::Writer& out, const CustomTableStyle& style) {
  out.begin_object();
  out.member("name", style.name);
  // Written even when there are no elements, although the reader also accepts a style without this
  // key.
  out.key("elements");
  out.begin_array();
  for (const TableStyleElement& element : style.elements)
    write_table_style_element_json(out, element);
  out.end_array();
  out.end_object();
}

// Styles with no custom entry and no default give an empty object.
void write_table_styles_json(json::Writer& out, const TableStyles& styles) {
  out.begin_object();
  if (!styles.custom.empty()) {
    out.key("custom");
    out.begin_array();
    for (const CustomTableStyle& style : styles.custom)
      write_custom_table_style_json(out, style);
    out.end_array();
  }
  if (styles.default_style) out.member("defaultStyle", *styles.default_style);
  out.end_object();
}

json::Result<std::uint8_t> read_table_style_element_type(const json::Value& value,
                                                         const json::ReadPath& path) {
  return json::read_enum<std::uint8_t>(value, table_style_element_type_names, path);
}

json::Result<TableStyleElement> read_table_style_element(const json::Value& value,
                                                         const json::ReadPath& path) {
  using E = TableStyleElement;
  // An element must state its type; size and dxf may be absent. The keys have to match those in
  // write_table_style_element_json.
  const json::Struct fields{
      "struct TableStyleElement",
      json::required("type", &E::type, json::on_path(path, read_table_style_element_type)),
      json::defaulted("size", &E::size),
      json::defaulted("dxf", &E::dxf, json::on_path(path, read_dxf_style))};
  return json::read_record(fields, value, path);
}

json::Result<CustomTableStyle> read_custom_table_style(const json::Value& value,
                                                       const json::ReadPath& path) {
  // Holds the path by reference, which is sound because the function is used only within the call
  // below.
  auto elements = [&path](const json::Value& v) {
    return json::read_list<TableStyleElement>(v, json::on_path(path, read_table_style_element));
  };
  const json::Struct fields{"struct CustomTableStyle",
                            json::required("name", &CustomTableStyle::name),
                            json::defaulted("elements", &CustomTableStyle::elements, elements)};
  return json::read_record(fields, value, path);
}

json::Result<TableStyles> read_table_styles(const json::Value& value, const json::ReadPath& path) {
  auto custom = [&path](const json::Value& v) {
    return json::read_list<CustomTableStyle>(v, json::on_path(path, read_custom_table_style));
  };
  const json::Struct fields{"struct TableStyles",
                            json::defaulted("custom", &TableStyles::custom, custom),
                            json::defaulted("defaultStyle", &TableStyles::default_style)};
  return json::read_record(fields, value, path);
}

// Takes a value that has already been parsed, while read_table_styles_json starts from text. Both
// end in read_table_styles and so accept the same fields.
json::Result<TableStyles> read_table_styles_content(const json::Value& value) {
  return read_table_styles(value, json::ReadPath::buffered());
}

json::Result<TableStyles> read_table_styles_json(std::string_view text) {
  return json::read_text_path(text, read_table_styles);
}

}  // namespace norva::model
