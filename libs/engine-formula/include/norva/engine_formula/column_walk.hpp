#pragma once
// A stored value met by a column walk, read where the engine keeps it: a walk over a million
// texts judges each without copying it.

#include <string_view>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

struct ColumnCell {
  ValueKind kind = ValueKind::Empty;
  double number = 0;      // a number
  std::string_view text;  // a text; valid during the visit only
  Value other;            // a logical, an error or an array

  Value value() const {
    switch (kind) {
      case ValueKind::Number: return Value(number);
      case ValueKind::Text: return Value(std::string(text));
      case ValueKind::Empty: return Value();
      default: return other;
    }
  }
};

}  // namespace norva::formula
