#pragma once
// The input text of a cell: what the formula bar holds, and the form in which fill, sort, paste
// and text export carry cells. Typing the text back into the cell gives the same content.

#include <string>
#include <string_view>

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::model {

// The input of a literal value: numbers in their shortest plain decimal form, "TRUE"/"FALSE",
// error literals, texts through `quote_text_input`; empty values and arrays give "".
std::string value_to_input_text(const formula::Value& value);
// The input text of a stored cell: a formula as typed, a literal as it would be typed, else "".
std::string cell_view_input_text(const formula::CellView& view);
// The input that makes a cell hold exactly this text: the text itself when typing it would give
// it back, else the text behind an apostrophe.
std::string quote_text_input(std::string_view text);
// Whether typing the text gives something other than that same text (a number, a formula...).
bool needs_apostrophe(std::string_view text);

}  // namespace norva::model
