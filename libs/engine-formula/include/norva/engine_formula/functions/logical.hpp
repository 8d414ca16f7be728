#pragma once
// The fold behind AND, OR and XOR: logicals taken from cells, array elements and direct values,
// the first error remembered, every argument read.

#include <cstdint>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

enum class LogicalOp : std::uint8_t { And, Or, Xor };

class LogicalFold {
 public:
  explicit LogicalFold(LogicalOp op);
  // A cell or array element: numbers and logicals count, text and blanks are skipped.
  void add_element(const Value& value);
  // A value typed or computed directly: converted as a condition is.
  void add_direct(const Value& value);
  // The first error met; else #VALUE! when nothing counted; else the folded logical.
  Value result() const;

 private:
  void add(bool value);
  void add_error(ErrorKind kind);
  LogicalOp op_;
  bool result_;
  bool counted_ = false;
  bool has_error_ = false;
  ErrorKind error_ = ErrorKind::Value;
};

}  // namespace norva::formula
