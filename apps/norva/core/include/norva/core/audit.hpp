#pragma once
// Formula auditing: the step-by-step evaluation of a formula and goal seek. They read the
// workbook; goal seek tries numbers in a cell and puts it back as it was.

#include <span>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/engine_formula/ast.hpp"

namespace norva::core {

// The sub-expressions of a tree in evaluation order (children first, left to right), each with
// the child indices leading to it; literals and references that a call or a reference operator
// takes whole are not steps of their own.
struct EvaluationPart {
  std::vector<std::size_t> path;
  formula::Expr expr;
};
std::vector<EvaluationPart> collect_evaluation_steps(const formula::Expr& expr);
// "0" for nothing, texts in double quotes, arrays in braces, the rest as the cell shows it
// without a format.
std::string evaluation_value_text(const formula::Value& value);
CoreResult<Evaluation> evaluate_formula_tree(const model::Workbook& workbook, SheetId sheet,
                                             std::uint32_t row, std::uint32_t col);

struct GoalSeekRequest {
  SheetId sheet = 0;
  std::uint32_t set_row = 0;
  std::uint32_t set_col = 0;
  double to_value = 0;
  std::uint32_t changing_row = 0;
  std::uint32_t changing_col = 0;
};
inline constexpr double kGoalSeekTolerance = 0.001;
inline constexpr std::uint32_t kGoalSeekTrials = 100;
// Searches for the number in the changing cell that brings the set cell to the target, by
// secant steps and, once a sign change brackets it, false position and bisection. The changing
// cell's former content and own style are put back exactly; when that fails the query fails.
CoreResult<GoalSeekReply> goal_seek(DocumentWorkbook& doc, const GoalSeekRequest& request);

}  // namespace norva::core
