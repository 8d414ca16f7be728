#pragma once
// What a typed input stores, judged by the cell's number format: a text-formatted cell keeps
// what is typed as text, a typed date or percentage gives an unformatted cell its format, and a
// simple formula takes the format of the first formatted cell it reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

struct PreparedInput {
  std::string input;
  std::optional<std::string> number_format;
};

PreparedInput prepare_cell_input(const model::Workbook& workbook, const formula::CellRef& cell,
                                 std::string_view typed);

// Whether a number format is General, which a typed date, amount or percentage replaces with its
// own format.
bool is_general_format(const std::optional<std::string>& code);

// Whether the tree is numbers and single-cell references joined by + - * / ^ and signs; its
// references are appended in reading order.
bool collect_simple_refs(const formula::Expr& expr, std::vector<const formula::RangeRef*>& refs);

}  // namespace norva::core
