#pragma once
// Formulas as parts store them: newer functions carry "_xlfn." ("_xlfn._xlws." for SORT and
// FILTER), the operators "@" and "#" are the functions _xlfn.SINGLE and _xlfn.ANCHORARRAY, and
// readers strip "_xlfn.", "_xlws." and "_xlpm." from every name.

#include <string>
#include <string_view>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/rules.hpp"

namespace norva::ooxml {

// The model's formula text as stored in a part.
std::string add_xlfn_prefixes(std::string_view formula);
// A stored formula text in the model's form.
CowText strip_xlfn_prefixes(std::string_view formula);
// A copy of the tree with "@" and "#" as calls of _xlfn.SINGLE and _xlfn.ANCHORARRAY.
formula::Expr array_operators_as_functions(const formula::Expr& expr);
// True when one of the validation's formulas refers to a sheet other than `sheet`.
bool validation_refers_to_other_sheet(const formula::Engine& engine, formula::SheetId sheet,
                                      const model::DataValidation& validation);

}  // namespace norva::ooxml
