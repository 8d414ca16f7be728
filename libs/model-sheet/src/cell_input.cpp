/*
 * Turns cell content back into the text a user would type to enter it again. Views pass their
 * literals to value_to_input_text, which sends text on to quote_text_input, where needs_apostrophe
 * decides whether a leading apostrophe must keep it from being read as something else.
 */
#include "norva/model_sheet/cell_input.hpp"

#include "norva/engine_formula/entry.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// A text that ends in an ASCII byte ends in that character; only other texts are decoded through.
bool white_space_at_an_end(std::string_view text) {
  if (text.empty()) return false;
  const char32_t first = platform::next_scalar(text, 0).scalar;
  char32_t last = static_cast<unsigned char>(text.back());
  if (last >= 0x80) {
    for (std::size_t at = 0; at < text.size();) {
      auto step = platform::next_scalar(text, at);
      last = step.scalar;
      at += step.length;
    }
  }
  return platform::is_white_space(first) || platform::is_white_space(last);
}

}  // namespace

// Most texts fail the quick test and never reach the full readings.
bool needs_apostrophe(std::string_view text) {
  // A text that itself starts with an apostrophe gets a second one, since the first is taken as
  // the mark.
  if (text.empty() || text.front() == '\'' || text.front() == '=') return true;
  if (platform::ascii::iequals(text, "true") || platform::ascii::iequals(text, "false"))
    return true;
  if (text.front() == '#' && formula::parse_error_literal(text)) return true;
  // The cheap test comes first; a text with white space at either end is also left unquoted, so "
  // 12" stays as it is.
  if (!formula::may_read_as_number(text) || white_space_at_an_end(text)) return false;
  return formula::text_to_number(text).has_value() || formula::parse_typed_input(text).has_value();
}

// For example, 12 held as text becomes '12, while abc comes back unchanged.
std::string quote_text_input(std::string_view text) {
  std::string input;
  if (!needs_apostrophe(text)) return input.assign(text);
  input.reserve(text.size() + 1);
  input += '\'';
  input += text;
  return input;
}

std::string cell_view_input_text(const formula::CellView& view) {
  switch (view.kind) {
    case formula::CellView::Kind::Formula:
      // A view of the formula kind must have its text set, as it is dereferenced unchecked.
      return *view.text;
    case formula::CellView::Kind::Literal:
      return value_to_input_text(view.literal);
    default:
      return "";
  }
}

std::string value_to_input_text(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return plain_decimal_text(value.number());
    case formula::ValueKind::Bool:
      return value.as_bool() ? "TRUE" : "FALSE";
    case formula::ValueKind::Error:
      return std::string(formula::error_text(value.error()));
    case formula::ValueKind::Text:
      return quote_text_input(value.as_text());
    case formula::ValueKind::Empty:
    case formula::ValueKind::Array:
      break;
  }
  return "";
}

}  // namespace norva::model
