#pragma once
// Copies of one formula evaluated without the general evaluator. A tree of numbers, error
// literals, single-cell references into its own sheet, unary minus, plus and percent, arithmetic
// and comparisons is turned, once per column it is copied down, into a short program whose
// references are resolved to a column and a row offset; each copy of that column then runs the
// program, reading its operands by stepping along the column blocks and leaving no tree moved
// and no value boxed.
// Errors read or made on the way are carried as the general evaluator carries them, so that a
// chain of copies gone to an error stays with its program.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine_state.hpp"

namespace norva::formula {

// What a program leaves in its cell: a number, a logical or an error.
struct CopyValue {
  double number = 0;  // a logical's is 1 or 0
  ValueKind kind = ValueKind::Number;  // Number, Bool or Error
  ErrorKind error = ErrorKind::Value;  // an error's kind

  Value value() const {
    if (kind == ValueKind::Bool) return Value::boolean(number != 0);
    if (kind == ValueKind::Error) return Value(error);
    return Value(number);
  }
};

class CopyEvaluator {
 public:
  CopyEvaluator();
  ~CopyEvaluator();
  CopyEvaluator(const CopyEvaluator&) = delete;
  CopyEvaluator& operator=(const CopyEvaluator&) = delete;

  // The value of the formula standing at the cell, or none when the tree, an operand or the
  // result lies beyond what programs compute (texts, functions, ranges, spilled pieces):
  // the general evaluator takes the cell then, and gives what a program would have. The cell's
  // own state (cycles, spills, array ranges, volatility) is for the caller to rule out.
  std::optional<CopyValue> evaluate(const CellRef& cell, const EngineSheet& sheet,
                                    const FormulaCell& formula);

 private:
  struct Lane;
  // Lanes by column, so that copies in several columns, met row by row, keep a lane each.
  static constexpr std::size_t kLanes = 16;
  std::unique_ptr<std::array<Lane, kLanes>> lanes_;
};

}  // namespace norva::formula
