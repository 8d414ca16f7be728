/*
 * Lets a test drive an Engine with plain text. Book resolves a cell name to a CellRef, enters
 * typed text through set, and reads the value back through get, which renders it with shown.
 * same_value compares two values directly, for checks where the rendered text would hide a
 * difference.
 */
#pragma once
// A small workbook driver for the engine tests: cells named in A1 form ("B2", "Sheet2!C3"),
// values shown as text.

#include <cstring>
#include <string>
#include <string_view>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/engine.hpp"

namespace norva::formula::testing {

inline std::string shown(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Empty:
      return "";
    case ValueKind::Number:
      return number_to_text(value.number());
    case ValueKind::Text:
      return value.as_text();
    case ValueKind::Bool:
      return value.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error:
      return std::string(error_text(value.error()));
    // Arrays share one fixed mark, so comparing shown text cannot tell two arrays apart.
    case ValueKind::Array:
      return "{array}";
  }
  return "?";
}

// Numbers by bit pattern, so that -0 and 0 differ as they do for change detection.
inline bool same_value(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_number()) {
    const double x = a.number(), y = b.number();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return values_equal(a, b);
}

struct Book {
  Engine engine;

  Book(int sheets = 1) {
    for (int i = 2; i <= sheets; ++i)
      (void)engine.add_sheet("Sheet" + std::to_string(i));
  }

  // Names without a sheet go to sheet id 0. The sheet must exist and the rest must parse as an
  // address, because both lookups are dereferenced unchecked.
  CellRef at(std::string_view name) const {
    SheetId sheet = 0;
    if (auto bang = name.find('!'); bang != std::string_view::npos) {
      sheet = *engine.find_sheet(name.substr(0, bang));
      name.remove_prefix(bang + 1);
    }
    CellAddress address = *parse_cell_address(name);
    return CellRef{sheet, address.row, address.col};
  }

  RecalcOutcome set(std::string_view cell, std::string_view input) {
    auto outcome = engine.set_cell_from_text(at(cell), input);
    if (!outcome) throw std::runtime_error(outcome.error().message());
    return *outcome;
  }

  std::string get(std::string_view cell) const { return get_at(at(cell)); }
  std::string get_at(const CellRef& cell) const { return shown(engine.value_at(cell)); }
};

}  // namespace norva::formula::testing
