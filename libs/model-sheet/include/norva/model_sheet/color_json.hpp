#pragma once
// The model's names for the JSON form of a colour (core-model's color_json.hpp).

#include "norva/core_model/color_json.hpp"
#include "norva/model_sheet/color.hpp"

namespace norva::model {

namespace json = platform::json;

using coremodel::color_kind_names;
using coremodel::read_color;
using coremodel::read_color_content;
using coremodel::read_color_json;
using coremodel::read_color_option;
using coremodel::read_color_option_content;
using coremodel::theme_color_names;
using coremodel::write_color_json;

}  // namespace norva::model
