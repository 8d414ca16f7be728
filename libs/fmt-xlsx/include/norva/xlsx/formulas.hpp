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

// References naming no table get `table`; references to another table keep theirs.
formula::Expr qualify_table_refs(const formula::Expr& expr, std::string_view table);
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

}  // namespace norva::xlsx
