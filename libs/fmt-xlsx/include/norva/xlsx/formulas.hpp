#pragma once
// How formulas are spelled inside parts against how the model keeps them: table names in
// structured references, the implicit-intersection operator of plainly stored formulas, and the
// SINGLE / ANCHORARRAY calls that stand for the "@" and "#" operators.

#include <functional>
#include <optional>
#include <string_view>

#include "norva/engine_formula/ast.hpp"

namespace norva::xlsx {

using StructuredRefRule = std::function<formula::Expr(const formula::StructuredRef&)>;

// A copy in which every structured reference is replaced by what the rule gives for it.
formula::Expr rewrite_structured_references(const formula::Expr& expr,
                                            const StructuredRefRule& rule);
bool contains_structured_reference(const formula::Expr& expr);

// The file's spelling: references naming no table get `table` (when given), references to
// another table keep theirs, and every this-row item is spelled "#This Row", since other
// readers do not know the "@" shorthand.
formula::Expr qualify_table_refs(const formula::Expr& expr, std::optional<std::string_view> table);
// References to `table` (ASCII case ignored) lose the name: inside a table the model keeps
// references to the table itself without it.
formula::Expr unqualify_table_refs(const formula::Expr& expr, std::string_view table);

// One-argument SINGLE and ANCHORARRAY calls become the "@" and "#" operators.
formula::Expr rewrite_dynamic_array_calls(const formula::Expr& expr);

// Puts "@" where a plainly stored formula would be intersected by a legacy reader: multi-cell
// references, array constants of more than one value, calls of dynamic-array functions, and
// those in the single-value arguments of other functions.
formula::Expr classify_call_array_result(const formula::Expr& expr);
// The same, none when it would not change the tree.
std::optional<formula::Expr> intersection_rewrite(const formula::Expr& expr);
// Whether a legacy reader would evaluate the formula otherwise than the model does unless it is
// stored as an array formula: an "@" would be inserted at its top level, or an operator or
// single-value argument inside an argument that takes ranges meets a range or an array.
bool needs_array_evaluation(const formula::Expr& expr);
// The formula without its "@" operators when each of them stands where a legacy reader
// intersects anyway, so that it can be stored plainly in the form every reader knows; none when
// it holds no "@" or one that a legacy reader would not imply.
std::optional<formula::Expr> without_implied_intersections(const formula::Expr& expr);

}  // namespace norva::xlsx
