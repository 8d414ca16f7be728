#pragma once
// The JSON forms of cell styles and their parts: fonts (run properties), fills, borders,
// alignment and protection. Writers are compact, keys in declared order, and leave out only what
// is unset: a stated false, 0, "none" or empty text is written and reads back as stated. Readers
// take both the object form and the array form of each record (values in key order), skip
// unknown keys and refuse repeated ones; the path (json_paths.hpp) is buffered for payloads and
// text for the snapshot.

#include <string_view>
#include <vector>

#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

// Names in variant order; they match exactly, case included.
inline constexpr std::string_view font_face_kind_names[] = {"named", "theme"};
inline constexpr std::string_view theme_font_slot_names[] = {
    "majorLatin",     "minorLatin",         "majorEastAsian",
    "minorEastAsian", "majorComplexScript", "minorComplexScript"};
inline constexpr std::string_view underline_style_names[] = {"none",   "single", "double", "dotted",
                                                             "dashed", "wavy",   "words"};
inline constexpr std::string_view vertical_run_names[] = {"baseline", "superscript", "subscript"};
inline constexpr std::string_view fill_kind_names[] = {"none", "solid", "pattern"};
inline constexpr std::string_view fill_pattern_names[] = {
    "darkGray",      "mediumGray", "lightGray", "gray125",   "gray0625",    "darkHorizontal",
    "darkVertical",  "darkDown",   "darkUp",    "darkGrid",  "darkTrellis", "lightHorizontal",
    "lightVertical", "lightDown",  "lightUp",   "lightGrid", "lightTrellis"};
inline constexpr std::string_view border_style_names[] = {"thin",   "medium", "thick", "dashed",
                                                          "dotted", "double", "hair"};
inline constexpr std::string_view horizontal_alignment_names[] = {"general", "left", "center",
                                                                  "right",   "fill", "justify"};
inline constexpr std::string_view vertical_alignment_names[] = {"top", "center", "bottom"};

void write_run_properties_json(json::Writer& out, const RunProperties& font);
void write_fill_json(json::Writer& out, const Fill& fill);
void write_pattern_fill_json(json::Writer& out, const PatternFill& fill);
void write_protection_json(json::Writer& out, const Protection& protection);
void write_fill_pattern_name(json::Writer& out, FillPattern pattern);
void write_border_side_json(json::Writer& out, const BorderSide& side);
void write_borders_json(json::Writer& out, const Borders& borders);
void write_alignment_json(json::Writer& out, const Alignment& alignment);
// Leaves "font", "borders", "alignment" and "protection" out when nothing in them is set; the
// default style is {}.
void write_cell_style_json(json::Writer& out, const CellStyle& style);
// The set parts only, "borders" only with a side; the empty format is {}.
void write_dxf_style_json(json::Writer& out, const DxfStyle& dxf);

json::Result<RunProperties> read_run_properties(const json::Value& value,
                                                const json::ReadPath& path);
json::Result<FontFace> read_font_face(const json::Value& value, const json::ReadPath& path);
json::Result<Fill> read_fill(const json::Value& value, const json::ReadPath& path);
json::Result<PatternFill> read_pattern_fill(const json::Value& value, const json::ReadPath& path);
json::Result<FillPattern> read_fill_pattern(const json::Value& value, const json::ReadPath& path);
json::Result<Protection> read_protection(const json::Value& value, const json::ReadPath& path);
json::Result<BorderSide> read_border_side(const json::Value& value, const json::ReadPath& path);
json::Result<Borders> read_borders(const json::Value& value, const json::ReadPath& path);
json::Result<Alignment> read_alignment(const json::Value& value, const json::ReadPath& path);
json::Result<CellStyle> read_cell_style(const json::Value& value, const json::ReadPath& path);
// Every part optional; null is absent.
json::Result<DxfStyle> read_dxf_style(const json::Value& value, const json::ReadPath& path);
// A style list in StyleId order, as the snapshot's "styles" holds it.
json::Result<std::vector<CellStyle>> read_cell_style_list(const json::Value& value,
                                                          const json::ReadPath& path);

// The buffered path, for the records inside commands and requests.
json::Result<RunProperties> read_run_properties_content(const json::Value& value);
json::Result<BorderSide> read_border_side_content(const json::Value& value);
json::Result<Borders> read_borders_content(const json::Value& value);
json::Result<CellStyle> read_cell_style_content(const json::Value& value);
json::Result<DxfStyle> read_dxf_style_content(const json::Value& value);

// Whole texts on the text path.
json::Result<CellStyle> read_cell_style_json(std::string_view text);
json::Result<std::vector<CellStyle>> read_cell_style_list_json(std::string_view text);
json::Result<DxfStyle> read_dxf_style_json(std::string_view text);

}  // namespace norva::model

template <>
struct norva::platform::json::Write<norva::model::CellStyle> {
  static void write(Writer& out, const norva::model::CellStyle& style) {
    norva::model::write_cell_style_json(out, style);
  }
};
template <>
struct norva::platform::json::Write<norva::model::Borders> {
  static void write(Writer& out, const norva::model::Borders& borders) {
    norva::model::write_borders_json(out, borders);
  }
};
