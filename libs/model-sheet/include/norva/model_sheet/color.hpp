#pragma once
// The model's names for the colour record, which lives with the chart and media records in
// core-model so that charts can hold colours below the workbook model.

#include "norva/core_model/color.hpp"

namespace norva::model {

using coremodel::apply_tint_to_rgb;
using coremodel::AutoColor;
using coremodel::Color;
using coremodel::color_from_hex;
using coremodel::ColorParseError;
using coremodel::default_theme;
using coremodel::default_theme_fonts;
using coremodel::format_rgb_hex;
using coremodel::hash_color;
using coremodel::Rgb;
using coremodel::theme_slot_count;
using coremodel::theme_slot_from_name;
using coremodel::ThemeColor;
using coremodel::ThemeColors;
using coremodel::ThemeFonts;
using coremodel::ThemeSlot;

}  // namespace norva::model
