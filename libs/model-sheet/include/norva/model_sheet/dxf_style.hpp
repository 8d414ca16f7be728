#pragma once
// A differential format: the parts of a style that a conditional format or a table style element
// lays over a cell's own style, each absent unless stated.

#include <optional>
#include <string>

#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::model {

struct DxfStyle {
  std::optional<Color> font_color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strike;
  std::optional<Color> fill;  // a solid fill
  Borders borders;            // no side: no borders stated
  std::optional<std::string> number_format;
  friend bool operator==(const DxfStyle&, const DxfStyle&) = default;
};

}  // namespace norva::model
