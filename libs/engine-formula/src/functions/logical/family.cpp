/*
 * Implements the logical functions and the table that registers them. AND, OR and XOR share
 * LogicalFold, which takes in one value at a time and is asked for its result once, at the end.
 * The branching functions evaluate their conditions from left to right and then just the branch
 * they return, so an error in a branch not taken does not surface. Failures travel as error values
 * inside the returned Value.
 */
#include "norva/engine_formula/functions/logical.hpp"

#include "../function_args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

// The fold starts from the value that leaves its operation unchanged: true for And, false for Or
// and Xor.
LogicalFold::LogicalFold(LogicalOp op) : op_(op), result_(op == LogicalOp::And) {}

void LogicalFold::add(bool value) {
  counted_ = true;
  switch (op_) {
    case LogicalOp::And:
      result_ = result_ && value;
      break;
    case LogicalOp::Or:
      result_ = result_ || value;
      break;
    case LogicalOp::Xor:
      // Xor flips on each true value, so the result is true for an odd number of them: three trues
      // give true, false, true.
      result_ = result_ != value;
      break;
  }
}

void LogicalFold::add_error(ErrorKind kind) {
  // The first error wins; later ones are dropped, and logical values added afterwards cannot clear
  // it.
  if (has_error_) return;
  has_error_ = true;
  error_ = kind;
}

// Elements of ranges and arrays are taken as they are: text and blanks are skipped without being
// counted, and no conversion is tried. Compare add_direct, where a value that does not convert is
// an error.
void LogicalFold::add_element(const Value& value) {
  if (value.is_number()) {
    add(value.number() != 0);
  } else if (value.is_bool()) {
    add(value.as_bool());
  } else if (value.is_error()) {
    add_error(value.error());
  }
}

void LogicalFold::add_direct(const Value& value) {
  const std::expected<bool, ErrorKind> logical = value_to_bool(value);
  if (logical) {
    add(*logical);
  } else {
    add_error(logical.error());
  }
}

Value LogicalFold::result() const {
  if (has_error_) return Value(error_);
  // Without a single counted value there is no answer, so AND over cells holding just text gives
  // #VALUE! and not the starting true.
  if (!counted_) return Value(ErrorKind::Value);
  return Value::boolean(result_);
}

namespace {

Value if_function(std::span<const Expr> args, const CallContext& call) {
  const std::expected<bool, ErrorKind> condition = arg_bool(args[0], call);
  if (!condition) return Value(condition.error());
  // A true condition with no second argument gives a blank, and a false one with no third gives
  // FALSE: IF(FALSE,1) is FALSE.
  if (*condition) return args.size() >= 2 ? arg_value_or_array(args[1], call) : Value();
  if (args.size() == 3) return arg_value_or_array(args[2], call);
  return Value::boolean(false);
}

Value true_function(std::span<const Expr>, const CallContext&) {
  return Value::boolean(true);
}
Value false_function(std::span<const Expr>, const CallContext&) {
  return Value::boolean(false);
}

// Arguments are all evaluated, with no early exit, because a later error must still show:
// OR(TRUE,#N/A) gives #N/A.
template <LogicalOp Op>
Value fold_function(std::span<const Expr> args, const CallContext& call) {
  LogicalFold fold(Op);
  for (const Expr& arg : args) {
    EvalResult result = eval_arg(arg, call);
    if (result.is_reference()) {
      ArgArray range{result.area(), call.context.data};
      CellsIter cells(range, true);
      while (const Value* value = cells.next())
        fold.add_element(*value);
    } else if (result.value().is_array()) {
      for (const Value& element : result.value().array().data)
        fold.add_element(element);
    } else {
      fold.add_direct(result.value());
    }
  }
  return fold.result();
}

Value not_function(std::span<const Expr> args, const CallContext& call) {
  const std::expected<bool, ErrorKind> value = arg_bool(args[0], call);
  if (!value) return Value(value.error());
  return Value::boolean(!*value);
}

// The first argument with a reference read as its value or the array of its cells.
Value value_or_cells(const Expr& arg, const CallContext& call) {
  EvalResult result = eval_arg_cached(arg, call);
  if (result.is_reference()) return reference_value(result.area(), *call.context.data);
  return std::move(result.value());
}

Value iferror_function(std::span<const Expr> args, const CallContext& call) {
  Value first = value_or_cells(args[0], call);
  if (first.is_error()) return value_or_cells(args[1], call);
  return first;
}

Value ifna_function(std::span<const Expr> args, const CallContext& call) {
  Value first = arg_value_or_array(args[0], call);
  // Just #N/A is replaced; any other error is returned as it stands, unlike in IFERROR.
  if (first.is_error() && first.error() == ErrorKind::NA) return arg_value_or_array(args[1], call);
  return first;
}

// Conditions and results alternate, so an odd count is refused up front. In IFS(FALSE,1,TRUE,2)
// the pair at index 0 fails, the one at index 2 holds, and args[3] gives 2. An error in a
// condition stops the search.
Value ifs_function(std::span<const Expr> args, const CallContext& call) {
  if (args.size() % 2 != 0) return Value(ErrorKind::NA);
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::expected<bool, ErrorKind> condition = arg_bool(args[i], call);
    if (!condition) return Value(condition.error());
    if (*condition) return arg_value(args[i + 1], call);
  }
  return Value(ErrorKind::NA);
}

Value switch_function(std::span<const Expr> args, const CallContext& call) {
  const Value expression = arg_value(args[0], call);
  if (expression.is_error()) return expression;
  std::size_t i = 1;
  for (; i + 1 < args.size(); i += 2) {
    const Value candidate = arg_value(args[i], call);
    const auto order = compare_values(expression, candidate);
    if (!order) return Value(order.error());
    if (*order == std::weak_ordering::equivalent) return arg_value(args[i + 1], call);
  }
  // The loop leaves i on an unpaired last argument, which is the default.
  // SWITCH(9,1,"a",2,"b","c") has six arguments, ends with i at 5 and returns "c"; without "c"
  // there are five, i equals the size and the result is #N/A.
  if (i < args.size()) return arg_value(args[i], call);
  return Value(ErrorKind::NA);
}

constexpr FormulaFunction kFunctions[] = {
    {.name = "IF", .arity = {1, 3}, .lifting = kLiftConditionFirst, .body = if_function},
    {.name = "TRUE", .arity = {0, 0}, .body = true_function},
    {.name = "FALSE", .arity = {0, 0}, .body = false_function},
    {.name = "AND", .arity = {1, 255}, .body = fold_function<LogicalOp::And>},
    {.name = "OR", .arity = {1, 255}, .body = fold_function<LogicalOp::Or>},
    {.name = "NOT", .arity = {1, 1}, .lifting = kLiftAll, .body = not_function},
    {.name = "IFERROR", .arity = {2, 2}, .lifting = kLiftConditionFirst, .body = iferror_function},
    {.name = "IFS", .arity = {2, 254}, .body = ifs_function},
    {.name = "SWITCH", .arity = {3, 254}, .body = switch_function},
    {.name = "IFNA", .arity = {2, 2}, .lifting = kLiftConditionFirst, .body = ifna_function},
    {.name = "XOR", .arity = {1, 255}, .body = fold_function<LogicalOp::Xor>},
};

}  // namespace

FunctionFamily logical_family() {
  return {"logical", 11, kFunctions};
}

}  // namespace norva::formula
