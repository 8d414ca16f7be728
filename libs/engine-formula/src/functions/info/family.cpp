/*
 * Answers questions about an argument: what kind of value it holds, whether it is a reference, and
 * where a cell lies or what it contains. The plain tests share test_value and differ only in their
 * predicate, while ISEVEN and ISODD share parity. ISREF, TYPE and CELL work on the evaluated
 * argument itself, because reading it as a value would lose the reference they ask about. The
 * table at the end ties each body to its worksheet name and arity.
 */
#include <cmath>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

// The plain tests look at the value, error values included, and never fail themselves.
template <class Test>
Value test_value(Args args, const CallContext& call, Test test) {
  return Value::boolean(test(arg_value(args[0], call)));
}

Value isblank(Args args, const CallContext& call) {
  return test_value(args, call, [](const Value& v) { return v.is_empty(); });
}
Value iserr(Args args, const CallContext& call) {
  // ISERR and ISNA split the errors between them: an error value makes exactly one of the two
  // true, and ISERROR covers both. The kind is checked first, so error() is read only from an
  // error.
  return test_value(args, call,
                    [](const Value& v) { return v.is_error() && v.error() != ErrorKind::NA; });
}
Value iserror(Args args, const CallContext& call) {
  return test_value(args, call, [](const Value& v) { return v.is_error(); });
}
Value isna(Args args, const CallContext& call) {
  return test_value(args, call,
                    [](const Value& v) { return v.is_error() && v.error() == ErrorKind::NA; });
}
Value isnumber(Args args, const CallContext& call) {
  return test_value(args, call, [](const Value& v) { return v.is_number(); });
}
Value istext(Args args, const CallContext& call) {
  return test_value(args, call, [](const Value& v) { return v.is_text(); });
}
Value isnontext(Args args, const CallContext& call) {
  // The plain negation makes this true for blanks and errors as well as for numbers and booleans.
  return test_value(args, call, [](const Value& v) { return !v.is_text(); });
}
Value islogical(Args args, const CallContext& call) {
  return test_value(args, call, [](const Value& v) { return v.is_bool(); });
}

// Unlike the tests above, this one can fail: an error or an argument that does not convert to a
// number comes back as an error, not as FALSE.
Value parity(Args args, const CallContext& call, bool even) {
  Value value = arg_value(args[0], call);
  // Booleans are refused before the conversion, so TRUE is never judged as a number.
  if (value.is_bool()) return Value(ErrorKind::Value);
  auto number = value_to_number(value);
  if (!number) return Value(number.error());
  // The fraction is dropped first, so 3.9 counts as 3 and is odd. Comparing with 0 also suits
  // negatives: fmod gives -1 for -3, which is not 0 and hence odd.
  bool is_even = std::fmod(std::trunc(*number), 2.0) == 0;
  return Value::boolean(is_even == even);
}

Value iseven(Args args, const CallContext& call) {
  return parity(args, call, true);
}
Value isodd(Args args, const CallContext& call) {
  return parity(args, call, false);
}

Value isref(Args args, const CallContext& call) {
  // Only the form of the result counts; the contents of the referenced cells are not looked at
  // here.
  return Value::boolean(eval_arg_ref_cached(args[0], call).is_reference());
}

Value n(Args args, const CallContext& call) {
  Value value = arg_value(args[0], call);
  switch (value.kind()) {
    case ValueKind::Number:
    case ValueKind::Error:
      return value;
    case ValueKind::Bool:
      return Value(value.as_bool() ? 1 : 0);
    default:
      // Text gives 0 even when it looks like a number, and so does a blank.
      return Value(0);
  }
}

Value t(Args args, const CallContext& call) {
  Value value = arg_value(args[0], call);
  // Errors pass through unchanged next to text; anything else turns into empty text.
  if (value.is_text() || value.is_error()) return value;
  return Value(std::string());
}

Value na(Args, const CallContext&) {
  return Value(ErrorKind::NA);
}

Value type(Args args, const CallContext& call) {
  // Evaluated without reducing it to a value, so that a range can be told from a single cell.
  EvalResult result = eval_arg(args[0], call);
  Value value;
  if (result.is_reference()) {
    const SheetRect& area = result.area();
    // A range of several cells reports the array code 64 without reading any of them; a single
    // cell is judged by its content below.
    if (area_cell_count(area) > 1) return Value(64);
    value = call.context.data->value_at(CellRef{area.sheet, area.r0, area.c0});
  } else {
    value = std::move(result.value());
  }
  switch (value.kind()) {
    case ValueKind::Text:
      return Value(2);
    case ValueKind::Bool:
      return Value(4);
    case ValueKind::Error:
      return Value(16);
    case ValueKind::Array:
      return Value(64);
    default:
      // Numbers and blanks share code 1.
      return Value(1);
  }
}

Value cell(Args args, const CallContext& call) {
  auto info = arg_text(args[0], call);
  if (!info) return Value(info.error());
  for (char& ch : *info) {
    // Folds ASCII capitals only, enough for the names compared below, so "Row" matches "row".
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  // Without a second argument the question is about the context's own cell.
  CellRef target = call.context.cell();
  if (args.size() > 1) {
    EvalResult result = eval_arg_ref_cached(args[1], call);
    if (!result.is_reference())
      return Value(result.value().is_error() ? result.value().error() : ErrorKind::Value);
    // A larger range stands for its top left cell.
    target = CellRef{result.area().sheet, result.area().r0, result.area().c0};
  }
  // Rows and columns are stored from 0 but shown from 1, so row 2 reads as 3, in the address too.
  if (*info == "row") return Value(static_cast<double>(target.row + 1));
  if (*info == "col") return Value(static_cast<double>(target.col + 1));
  if (*info == "address")
    return Value("$" + column_letters(target.col) + "$" + std::to_string(target.row + 1));
  if (*info == "type" || *info == "contents") {
    Value value = call.context.data->value_at(target);
    if (*info == "contents") return value.is_empty() ? Value(0) : value;
    // "b" for blank, "l" for text and "v" for the rest, booleans and errors included.
    return Value(std::string(value.is_empty() ? "b" : value.is_text() ? "l" : "v"));
  }
  return Value(ErrorKind::Value);
}

// ISREF, TYPE and CELL leave lifting unset, unlike the functions that look at one plain value.
constexpr FormulaFunction kFunctions[] = {
    {.name = "NA", .arity = {0, 0}, .body = na},
    {.name = "ISERROR", .arity = {1, 1}, .lifting = kLiftAll, .body = iserror},
    {.name = "ISBLANK", .arity = {1, 1}, .lifting = kLiftAll, .body = isblank},
    {.name = "ISNUMBER", .arity = {1, 1}, .lifting = kLiftAll, .body = isnumber},
    {.name = "ISTEXT", .arity = {1, 1}, .lifting = kLiftAll, .body = istext},
    {.name = "ISNA", .arity = {1, 1}, .lifting = kLiftAll, .body = isna},
    {.name = "ISLOGICAL", .arity = {1, 1}, .lifting = kLiftAll, .body = islogical},
    {.name = "ISNONTEXT", .arity = {1, 1}, .lifting = kLiftAll, .body = isnontext},
    {.name = "ISERR", .arity = {1, 1}, .lifting = kLiftAll, .body = iserr},
    {.name = "ISREF", .arity = {1, 1}, .body = isref},
    {.name = "ISEVEN", .arity = {1, 1}, .lifting = kLiftAll, .body = iseven},
    {.name = "ISODD", .arity = {1, 1}, .lifting = kLiftAll, .body = isodd},
    {.name = "N", .arity = {1, 1}, .lifting = kLiftAll, .body = n},
    {.name = "T", .arity = {1, 1}, .lifting = kLiftAll, .body = t},
    {.name = "TYPE", .arity = {1, 1}, .body = type},
    {.name = "CELL", .arity = {1, 2}, .body = cell},
};

}  // namespace

FunctionFamily info_family() {
  // 16 is the row count of kFunctions, so the two change together.
  return {"info", 16, kFunctions};
}

}  // namespace norva::formula
