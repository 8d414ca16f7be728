#pragma once
// The expression evaluator: formula trees to values and references, read through the workbook
// data interface. `eval_expr` lifts function calls and operators over arrays; `eval_operand`
// evaluates one node and keeps references as references.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norva/engine_formula/graph.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

struct Expr;
struct RangeRef;
struct StructuredRef;
class FunctionRegistry;
class SharedColumn;

// Arrays built from references or by operators hold at most this many elements; a larger one
// is the error #NUM! instead of a giant allocation.
inline constexpr std::uint64_t kMaxArrayElements = 16'777'216;
// Nested defined-name evaluations on one thread.
inline constexpr std::uint32_t kMaxNameDepth = 32;

struct Extent {
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct TableRefResult {
  enum class Kind : std::uint8_t { Area, Error, NotFound };
  Kind kind = Kind::NotFound;
  SheetRect area;
  ErrorKind error = ErrorKind::Ref;
};

struct PivotFieldItem {
  std::string field;
  std::string label;
  Value value;
};
using PivotCriterion = std::pair<std::string, Value>;

// The read interface through which formulas reach the workbook. Nothing here changes anything.
class WorkbookData {
 public:
  virtual ~WorkbookData() = default;
  virtual std::optional<SheetId> find_sheet(std::string_view name) const = 0;
  virtual Value value_at(const CellRef& cell) const = 0;
  // Sets `out`, its cell count long, to the values of the rectangle in row-major order: for each
  // cell what value_at answers. Data keeping its cells by column walks them; this one reads the
  // cells one by one.
  virtual void read_area(const SheetRect& area, std::span<Value> out) const;
  virtual std::optional<Extent> sheet_extent(SheetId sheet) const = 0;
  virtual std::uint8_t row_visibility(SheetId sheet, std::uint32_t row) const = 0;
  virtual bool subtotal_cell_lookup(const CellRef& cell) const = 0;
  // The (row, col) of the area's cells for which `subtotal_cell_lookup` is true, in row-major
  // order. This one asks cell by cell within the sheet's extent; a store overrides it with a walk
  // of its stored cells, so a SUBTOTAL over a long column pays no look-up per cell.
  virtual std::vector<std::pair<std::uint32_t, std::uint32_t>> subtotal_cells_in(
      const SheetRect& area) const;
  virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> spill_size(
      const CellRef& cell) const = 0;
  virtual std::optional<std::vector<std::string>> sheets_between(std::string_view first,
                                                                 std::string_view last) const = 0;
  virtual const Expr* find_name(std::string_view name, SheetId scope) const = 0;
  virtual TableRefResult resolve_table_ref(const StructuredRef& ref, const CellRef& cell) const = 0;
  virtual std::optional<Value> pivot_value(const CellRef& cell, std::string_view data_field,
                                           std::span<const PivotCriterion> criteria) const = 0;
  // One column kept whole for walks over rows r0..r1 too long to look each cell up, shared by
  // every formula that reads it; null when the data keeps no such column: read the cells one by
  // one then. It lasts while nothing is written.
  virtual const SharedColumn* shared_column(SheetId, std::uint32_t /*col*/, std::uint32_t /*r0*/,
                                            std::uint32_t /*r1*/) const {
    return nullptr;
  }
};

using ClockFn = double (*)();

struct EvalContext {
  const WorkbookData* data = nullptr;
  const FunctionRegistry* registry = nullptr;
  ClockFn clock = nullptr;
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  CellRef cell() const { return CellRef{sheet, row, col}; }
};

// A value, or a reference to an area.
class EvalResult {
 public:
  EvalResult() = default;
  EvalResult(Value value) : data_(std::move(value)) {}
  EvalResult(ErrorKind error) : data_(Value(error)) {}
  EvalResult(const SheetRect& area) : data_(area) {}

  bool is_reference() const { return data_.index() == 1; }
  const SheetRect& area() const { return std::get<SheetRect>(data_); }
  const Value& value() const { return std::get<Value>(data_); }
  Value& value() { return std::get<Value>(data_); }
  bool is_error() const { return !is_reference() && value().is_error(); }

 private:
  std::variant<Value, SheetRect> data_;
};

// An argument the evaluator already computed for a call, found again by node identity.
struct Binding {
  const Expr* expr = nullptr;
  EvalResult result;
};

class StoredValue;

struct CallContext {
  std::span<const Binding> bindings;
  const EvalContext& context;
  // Set for the call that is a cell's whole formula: a body building a large array of scalars
  // may write its elements here in row order, the form the cell's spill keeps, and answer an
  // array of that shape without elements.
  std::vector<StoredValue>* spill_values = nullptr;
  const EvalResult* bound(const Expr& arg) const {
    for (const Binding& binding : bindings) {
      if (binding.expr == &arg) return &binding.result;
    }
    return nullptr;
  }
};

EvalResult eval_expr(const Expr& expr, const EvalContext& ctx);
EvalResult eval_operand(const Expr& expr, const EvalContext& ctx);
EvalResult eval_reference_operand(const Expr& expr, const EvalContext& ctx);
Value eval_scalar(const Expr& expr, const EvalContext& ctx);
Value eval_implicit_scalar(const Expr& expr, const EvalContext& ctx);
Value reference_to_scalar(const EvalResult& result, const EvalContext& ctx);
// The area of a reference node as the evaluator sees it, or the error it gives.
std::variant<SheetRect, ErrorKind> reference_area(const RangeRef& ref, const EvalContext& ctx);
// A reference becomes an array of its cells' values (whole columns and rows clipped to the used
// extent); beyond kMaxArrayElements the result is #NUM!. A value is returned unchanged.
Value range_to_array(const EvalResult& result, const WorkbookData& data);
std::optional<SheetRect> clip_to_extent(const SheetRect& area, const WorkbookData& data);
Value apply_unary(std::uint8_t op, const Value& operand);
Value apply_binary(std::uint8_t op, const Value& left, const Value& right);
// An arithmetic operator (Add to Pow) on two numbers, as apply_binary computes it.
std::expected<double, ErrorKind> apply_arithmetic(std::uint8_t op, double x, double y);
EvalResult eval_defined_name(std::string_view name, std::optional<SheetId> qualifier,
                             const EvalContext& ctx);
// The value a formula leaves in its cell: references read, Empty as 0, arrays cleaned. Given
// `spill_values`, an array result may come back without elements, which are then there.
Value evaluate_cell_formula(const Expr& expr, const EvalContext& ctx,
                            std::vector<StoredValue>* spill_values = nullptr);
// A defined name's formula as seen from a cell: relative references move with the cell.
Expr relocate_name_formula(const Expr& formula, std::uint32_t row, std::uint32_t col);

}  // namespace norva::formula
