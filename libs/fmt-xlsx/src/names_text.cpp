/*
 * Removes the sheet name and "!" in front of each "!#REF!" in a formula, leaving a bare #REF!. It
 * copies the text between matches and searches on from the end of the last one.
 */
#include <string>

#include "norva/platform/unicode.hpp"
#include "norva/xlsx/names.hpp"

namespace norva::xlsx {

namespace {

bool is_name_char(char32_t c) {
  return c == '_' || c == '.' || platform::is_alphabetic(c) || platform::is_numeric(c);
}

// Where the sheet prefix before the "!" at `bang` begins, never before `floor`.
std::size_t prefix_start(std::string_view text, std::size_t floor, std::size_t bang) {
  if (bang > floor && text[bang - 1] == '\'') {
    // In "A1+'My Data'!#REF!" the search back from the closing quote finds the opening one at 3,
    // so the result is "A1+#REF!". With no opening quote at or after floor, the prefix starts at
    // floor.
    const std::size_t open = bang - 1 > floor ? text.rfind('\'', bang - 2) : std::string_view::npos;
    return open == std::string_view::npos || open < floor ? floor : open;
  }
  std::size_t run = floor;
  for (std::size_t at = floor; at < bang;) {
    const platform::Utf8Step step = platform::next_scalar(text, at);
    at += step.length;
    if (!is_name_char(step.scalar)) run = at;
  }
  return run;
}

}  // namespace

std::string drop_ref_sheet_prefixes(std::string_view text) {
  constexpr std::string_view kRef = "!#REF!";
  std::string out;
  std::size_t copied = 0;
  std::size_t at = text.find(kRef);
  while (at != std::string_view::npos) {
    const std::size_t start = prefix_start(text, copied, at);
    out.append(text.substr(copied, start - copied));
    out.append("#REF!");
    copied = at + kRef.size();
    at = text.find(kRef, copied);
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace norva::xlsx
