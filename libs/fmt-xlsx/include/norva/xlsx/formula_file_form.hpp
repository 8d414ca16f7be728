#pragma once
// Formulas spelled for a part on save: LET and LAMBDA names with "_xlpm.", the "@" and "#"
// operators as SINGLE and ANCHORARRAY calls, and the fixed metadata part that marks the cells
// written as dynamic-array formulas.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"

namespace norva::xlsx {

// A call named exactly LET or LAMBDA, outside array constants.
bool contains_let_or_lambda(const formula::Expr& expr);
// An "@" or "#" operator, outside array constants.
bool contains_intersection_or_spill(const formula::Expr& expr);
// Names bound by LET and LAMBDA, where bound and where used, get "_xlpm."; `scope` holds the
// names bound so far and is given back as it came.
formula::Expr prefix_lambda_parameters(const formula::Expr& expr, std::vector<std::string>& scope);

// The file form of a cell's formula, or none when the stored text can be written as it is.
std::optional<formula::Expr> cell_formula_to_file(const formula::Expr& expr);
// Whether each copy of the tree, moved by a distance that keeps its references on the grid, is
// written as its printed text with "_xlfn." prefixes and is an array formula exactly when the
// tree is: it holds no structured reference, LET, LAMBDA, "@", "#" or intersection, and no area
// whose corners are anchored differently (which a move could bring down to one cell).
bool copies_write_as_printed(const formula::Expr& tree);
// A defined name's formula text with its LET and LAMBDA names prefixed and its structured
// references in the file's spelling; other texts unchanged.
std::string defined_name_formula_to_file(std::string_view text);
// A formula of a rule, validation or other part (no "="), structured references in the file's
// spelling and "_xlfn." prefixes added.
std::string rule_formula_to_file(std::string_view text);

std::string write_metadata_part();

}  // namespace norva::xlsx
