#pragma once
// What a workbook read from an .xlsx file keeps of it for the next save: the theme part as it
// was, the styles part's default font and the file's text of names over deleted references.

#include <optional>
#include <string>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

// A name whose file text names the sheets of references since deleted (Sheet1!#REF!), which the
// name's definition cannot hold: the save writes the file's text while the definition is the one
// read and those sheets are still there.
struct NameFileText {
  std::optional<formula::SheetId> scope;
  std::string name;
  std::string refers_to;            // the definition as read
  std::string file_text;            // the file's text, trimmed
  std::vector<std::string> sheets;  // the sheets its deleted references named
};

struct WorkbookSource {
  std::optional<std::string> theme;  // the theme part's bytes, unchanged
  DefaultFont default_font;
  std::vector<NameFileText> name_texts;
};

}  // namespace norva::xlsx
