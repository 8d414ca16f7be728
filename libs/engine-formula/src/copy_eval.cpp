#include "copy_eval.hpp"

#include <cmath>
#include <expected>
#include <variant>

#include "norva/engine_formula/eval.hpp"

namespace norva::formula {

namespace {

// Longer trees are rare among copies and left to the general evaluator; these bounds keep a
// lane's program inline.
constexpr std::size_t kMostSteps = 24;
constexpr std::size_t kMostRefs = 8;

enum class StepKind : std::uint8_t { Number, Error, Cell, Unary, Binary };

struct Step {
  StepKind kind = StepKind::Number;
  std::uint8_t code = 0;  // Error: its kind; Cell: the reference; Unary and Binary: the operator
  double number = 0;
};

// An operand on the program's stack: a number, a logical (as 1 or 0), an empty cell or an error
// (its kind's code as the number).
struct Operand {
  double number = 0;
  ValueKind kind = ValueKind::Number;
};

Operand error_operand(ErrorKind error) {
  return Operand{static_cast<double>(error), ValueKind::Error};
}

ErrorKind error_of(double number) {
  return static_cast<ErrorKind>(static_cast<std::uint8_t>(number));
}

// Out of line, so that reading a cell, which copies do for every operand, stays short.
[[gnu::noinline]] Operand stored_error(const StoredValue& value) {
  return error_operand(value.get().error());
}

double as_number(const Operand& operand) {
  return operand.kind == ValueKind::Empty ? 0.0 : operand.number;
}

// An operand as the general evaluator takes it for a comparison; errors are settled before.
Value as_value(const Operand& operand) {
  switch (operand.kind) {
    case ValueKind::Number:
      return Value(operand.number);
    case ValueKind::Bool:
      return Value::boolean(operand.number != 0);
    default:
      return Value();
  }
}

// A stored value as an operand; none for texts and arrays.
std::optional<Operand> operand_of(const StoredValue& value) {
  switch (value.kind()) {
    case ValueKind::Number:
      return Operand{value.number(), ValueKind::Number};
    case ValueKind::Bool:
      return Operand{value.get().as_bool() ? 1.0 : 0.0, ValueKind::Bool};
    case ValueKind::Empty:
      return Operand{0, ValueKind::Empty};
    case ValueKind::Error:
      return stored_error(value);
    default:
      return std::nullopt;
  }
}

}  // namespace

struct CopyEvaluator::Lane {
  struct Ref {
    CellAddress address;  // as the tree holds it, for its origin
    std::uint32_t col = 0;  // resolved for the lane's column
    CellColumns::Cursor cursor;
  };
  SheetId sheet = 0;
  std::uint32_t col = 0;
  const Expr* tree = nullptr;  // null: no lane yet
  std::uint64_t origin = 0;
  bool runs = false;  // the tree compiled: copies run the program
  std::array<Step, kMostSteps> steps;
  std::size_t step_count = 0;
  std::array<Ref, kMostRefs> refs;
  std::size_t ref_count = 0;

  bool add(const Step& step) {
    if (step_count == steps.size()) return false;
    steps[step_count++] = step;
    return true;
  }
  // Appends the tree's steps in evaluation order; false for a node programs do not compute.
  bool compile(const Expr& expr) {
    switch (expr.kind()) {
      case ExprKind::Number:
        return add(Step{StepKind::Number, 0, std::get<Expr::Number>(expr.node).value});
      case ExprKind::Error:
        return add(Step{StepKind::Error,
                        static_cast<std::uint8_t>(std::get<Expr::Error>(expr.node).kind), 0});
      case ExprKind::Reference: {
        const RangeRef& ref = std::get<RangeRef>(expr.node);
        const auto* cell = std::get_if<CellAddress>(&ref.range);
        if (!cell || ref.sheet || ref.last_sheet || ref_count == refs.size()) return false;
        refs[ref_count].address = *cell;
        return add(Step{StepKind::Cell, static_cast<std::uint8_t>(ref_count++), 0});
      }
      case ExprKind::Unary: {
        const Expr::Unary& unary = std::get<Expr::Unary>(expr.node);
        if (unary.op != UnaryOp::Neg && unary.op != UnaryOp::Plus && unary.op != UnaryOp::Percent)
          return false;
        return compile(*unary.operand) &&
               add(Step{StepKind::Unary, static_cast<std::uint8_t>(unary.op), 0});
      }
      case ExprKind::Binary: {
        const Expr::Binary& binary = std::get<Expr::Binary>(expr.node);
        if (binary.op > BinaryOp::Ge || binary.op == BinaryOp::Concat) return false;
        return compile(*binary.left) && compile(*binary.right) &&
               add(Step{StepKind::Binary, static_cast<std::uint8_t>(binary.op), 0});
      }
      default:
        return false;
    }
  }
  // Takes up the copies of the formula's tree in the column; false when they are not computed.
  bool set_up(const CellRef& cell, const EngineSheet& engine_sheet, const FormulaCell& formula) {
    sheet = cell.sheet;
    col = cell.col;
    tree = formula.expr.get();
    origin = formula.origin;
    step_count = ref_count = 0;
    runs = compile(*formula.expr);
    const std::int64_t cols = std::int64_t{cell.col} - position_col(origin);
    for (std::size_t i = 0; runs && i < ref_count; ++i) {
      Ref& ref = refs[i];
      const std::int64_t target = ref.address.col_absolute ? ref.address.col : ref.address.col + cols;
      // Off the grid the copy's reference is an error, which the general evaluator gives.
      runs = target >= 0 && target <= kLastCol;
      ref.col = static_cast<std::uint32_t>(target);
      ref.cursor = engine_sheet.cells.cursor(ref.col);
    }
    return runs;
  }

  std::optional<Operand> read(Ref& ref, std::uint32_t row, const EngineSheet& engine_sheet) {
    const std::int64_t target = ref.address.row_absolute
                                    ? std::int64_t{ref.address.row}
                                    : std::int64_t{ref.address.row} + row - position_row(origin);
    if (target < 0 || target > kLastRow) return std::nullopt;
    const CellSlot* slot = ref.cursor.find(static_cast<std::uint32_t>(target));
    if (!slot) {
      // A cell with no slot may hold a spilled piece.
      if (!engine_sheet.spills.empty()) return std::nullopt;
      return Operand{0, ValueKind::Empty};
    }
    if (slot->kind == CellKind::Literal) return operand_of(slot->value);
    if (slot->kind == CellKind::Formula) {
      const FormulaCell& read = engine_sheet.formulas[slot->formula];
      if (read.has_value) return operand_of(read.value);
    }
    return Operand{0, ValueKind::Empty};
  }

  std::optional<CopyValue> run(std::uint32_t row, const EngineSheet& engine_sheet) {
    // The stack's numbers and kinds apart and left unset: each is read back as it was written,
    // so a load never waits on a store of another width, and nothing is cleared per copy.
    double numbers[kMostSteps];
    ValueKind kinds[kMostSteps];
    std::size_t top = 0;
    for (std::size_t s = 0; s < step_count; ++s) {
      const Step& step = steps[s];
      switch (step.kind) {
        case StepKind::Number:
          numbers[top] = step.number;
          kinds[top++] = ValueKind::Number;
          break;
        case StepKind::Error:
          numbers[top] = step.code;
          kinds[top++] = ValueKind::Error;
          break;
        case StepKind::Cell: {
          const std::optional<Operand> operand = read(refs[step.code], row, engine_sheet);
          if (!operand) return std::nullopt;
          numbers[top] = operand->number;
          kinds[top++] = operand->kind;
          break;
        }
        case StepKind::Unary: {
          const auto op = static_cast<UnaryOp>(step.code);
          // Plus gives its operand as it is, and an error passes through minus and percent.
          if (op == UnaryOp::Plus || kinds[top - 1] == ValueKind::Error) [[unlikely]] break;
          const double x = as_number(Operand{numbers[top - 1], kinds[top - 1]});
          const double result = op == UnaryOp::Neg ? -x : x / 100.0;
          if (std::isfinite(result)) [[likely]] {
            numbers[top - 1] = result;
            kinds[top - 1] = ValueKind::Number;
          } else {
            numbers[top - 1] = static_cast<double>(ErrorKind::Num);
            kinds[top - 1] = ValueKind::Error;
          }
          break;
        }
        case StepKind::Binary: {
          --top;
          // Of two errors the left one is the result, whatever the operator.
          if (kinds[top - 1] == ValueKind::Error || kinds[top] == ValueKind::Error) [[unlikely]] {
            if (kinds[top - 1] != ValueKind::Error) {
              numbers[top - 1] = numbers[top];
              kinds[top - 1] = ValueKind::Error;
            }
            break;
          }
          const Operand left{numbers[top - 1], kinds[top - 1]}, right{numbers[top], kinds[top]};
          const auto op = static_cast<BinaryOp>(step.code);
          if (op <= BinaryOp::Pow) {
            const std::expected<double, ErrorKind> result =
                apply_arithmetic(step.code, as_number(left), as_number(right));
            numbers[top - 1] = result ? *result : static_cast<double>(result.error());
            kinds[top - 1] = result ? ValueKind::Number : ValueKind::Error;
          } else {
            // Comparisons round and order kinds as the general evaluator does: it decides.
            const Value result = apply_binary(step.code, as_value(left), as_value(right));
            if (!result.is_bool()) return std::nullopt;
            numbers[top - 1] = result.as_bool() ? 1.0 : 0.0;
            kinds[top - 1] = ValueKind::Bool;
          }
          break;
        }
      }
    }
    if (kinds[0] == ValueKind::Error) return CopyValue{0, ValueKind::Error, error_of(numbers[0])};
    return CopyValue{as_number(Operand{numbers[0], kinds[0]}),
                     kinds[0] == ValueKind::Bool ? ValueKind::Bool : ValueKind::Number};
  }
};

CopyEvaluator::CopyEvaluator() = default;
CopyEvaluator::~CopyEvaluator() = default;

std::optional<CopyValue> CopyEvaluator::evaluate(const CellRef& cell, const EngineSheet& sheet,
                                                 const FormulaCell& formula) {
  if (!lanes_) lanes_ = std::make_unique<std::array<Lane, kLanes>>();
  Lane& lane = (*lanes_)[cell.col % kLanes];
  if (lane.tree != formula.expr.get() || lane.origin != formula.origin || lane.col != cell.col ||
      lane.sheet != cell.sheet) {
    if (!lane.set_up(cell, sheet, formula)) return std::nullopt;
  } else if (!lane.runs) {
    return std::nullopt;
  }
  return lane.run(cell.row, sheet);
}

}  // namespace norva::formula
