/*
 * Finds the input that brings a formula cell to a wanted value by writing trial numbers into the
 * changing cell of the live workbook and reading the formula's result after each one. The entry
 * point checks both cells, remembers the old content and style, runs the search, shortens the
 * number found and then puts the cell back. Search and rounding share one evaluator that writes to
 * the workbook, so the cell stays altered until that restore.
 */
#include <cmath>
#include <limits>

#include "descriptors.hpp"
#include "norva/core/audit.hpp"

namespace norva::core {

namespace {

CoreError goal_seek_error(std::string detail) {
  return CoreError::GoalSeekFailed{std::move(detail)};
}

// The set cell's distance from the target with x in the changing cell; none when the store
// fails or the set cell gives no finite number.
class Residual {
 public:
  Residual(model::Workbook& workbook, const GoalSeekRequest& request)
      : workbook_(workbook),
        set_{request.sheet, request.set_row, request.set_col},
        changing_{request.sheet, request.changing_row, request.changing_col},
        target_(request.to_value) {}

  // Each call leaves x in the changing cell, so the caller must restore it. An empty result counts
  // as 0: with a target of 5 the residual is -5.
  std::optional<double> operator()(double x) {
    if (!workbook_.set_cell_content(changing_, formula::CellContent::literal(x))) return std::nullopt;
    const formula::Value value = workbook_.cell_value_at(set_);
    if (value.is_empty()) return -target_;
    if (value.is_number() && std::isfinite(value.number())) return value.number() - target_;
    return std::nullopt;
  }

 private:
  model::Workbook& workbook_;
  CellRef set_;
  CellRef changing_;
  double target_;
};

// best_r stays infinite until a trial gives a residual, and trials leaves out the evaluation at
// the start value.
struct Search {
  double best_x = 0;
  double best_r = std::numeric_limits<double>::infinity();
  std::uint32_t trials = 0;
  bool converged = false;
};

// Takes secant steps until two successive trials differ in sign, then stays inside that bracket.
// For a set cell of 2*x with target 10 and x0 = 0, the residuals -10 at 0 and -9.98 at 0.01 lead
// straight to about 5.
Search search(Residual& f, double x0) {
  Search out;
  out.best_x = x0;
  const std::optional<double> r0 = f(x0);
  if (r0) out.best_r = std::abs(*r0);
  if (r0 && std::abs(*r0) < kGoalSeekTolerance) {
    out.converged = true;
    return out;
  }
  // A start of 0 cannot be scaled by 1%, so it gets a fixed first step.
  double next = x0 == 0 ? 0.01 : x0 * 1.01;
  double prev_x = x0;
  // The previous point's residual, when it had one.
  bool prev_ok = r0.has_value();
  double prev_r = r0.value_or(0);
  bool bracketing = false;
  double lo = 0, hi = 0, r_lo = 0, r_hi = 0;
  // False position: residuals of -4 at 0 and 6 at 10 give 4. The midpoint, here 5, is used instead
  // on every third trial, and whenever the estimate is not finite or not strictly inside the
  // bracket.
  auto bracket_step = [&] {
    const double mid = (lo + hi) / 2;
    const double fp = lo - r_lo * (hi - lo) / (r_hi - r_lo);
    bracketing = true;
    if (out.trials % 3 == 0 || !std::isfinite(fp) || !(fp > lo && fp < hi)) return mid;
    return fp;
  };
  while (out.trials < kGoalSeekTrials) {
    const double x = next;
    const std::optional<double> r = f(x);
    ++out.trials;
    if (!r) {
      next = bracketing ? bracket_step() : (prev_x + x) / 2;
      prev_x = x;
      // prev_r is out of date after a failed trial, so the flag keeps it out of the next sign test
      // and secant.
      prev_ok = false;
      continue;
    }
    if (std::abs(*r) < out.best_r) {
      out.best_x = x;
      out.best_r = std::abs(*r);
    }
    if (std::abs(*r) < kGoalSeekTolerance) {
      out.converged = true;
      return out;
    }
    if (prev_ok && (*r < 0) != (prev_r < 0)) {
      if (x < prev_x) {
        lo = x, r_lo = *r, hi = prev_x, r_hi = prev_r;
      } else {
        lo = prev_x, r_lo = prev_r, hi = x, r_hi = *r;
      }
      next = bracket_step();
    } else if (bracketing && x > lo && x < hi) {
      // The end with the same sign is the one replaced, so the ends keep opposite signs and
      // bracket_step never divides by zero.
      if ((*r < 0) == (r_lo < 0)) {
        lo = x, r_lo = *r;
      } else {
        hi = x, r_hi = *r;
      }
      next = bracket_step();
    } else if (prev_ok && prev_r != *r) {
      next = x - *r * (x - prev_x) / (*r - prev_r);
      if (!std::isfinite(next)) next = 2 * x + 1;
    } else {
      // Equal residuals or a failed previous trial give no slope, so x moves up by the last
      // distance, or by 1 if that was smaller.
      next = x + std::max(std::abs(x - prev_x), 1.0);
    }
    prev_x = x;
    prev_ok = true;
    prev_r = *r;
  }
  return out;
}

// The shortest decimal near the best number whose residual is no worse.
void round_best(Residual& f, Search& found) {
  // Fewest places first: 4.9999997 is tried as 5 before anything longer. These evaluations are not
  // counted in trials.
  for (int places = 0; places <= 12; ++places) {
    const double scale = std::pow(10.0, places);
    const double rounded = std::round(found.best_x * scale) / scale;
    if (rounded == found.best_x) return;
    const std::optional<double> r = f(rounded);
    if (r && std::abs(*r) <= found.best_r) {
      found.best_x = rounded;
      found.best_r = std::abs(*r);
      return;
    }
  }
}

}  // namespace

CoreResult<GoalSeekReply> goal_seek(DocumentWorkbook& doc, const GoalSeekRequest& request) {
  model::Workbook& workbook = doc.workbook;
  if (auto ok = require_sheet(workbook, request.sheet); !ok) return std::unexpected(ok.error());
  const CellRef set{request.sheet, request.set_row, request.set_col};
  const CellRef changing{request.sheet, request.changing_row, request.changing_col};
  // The search writes the changing cell, and the page then types the value found into it.
  if (auto ok = guards::range_unlocked(workbook, changing.sheet, changing.row, changing.col,
                                       changing.row, changing.col);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (workbook.engine.cell_entry(set).kind != formula::CellView::Kind::Formula)
    return std::unexpected(goal_seek_error("the set cell must contain a formula"));
  const formula::CellView before = workbook.engine.cell_entry(changing);
  // An empty changing cell passes the checks below and starts the search from 0.
  double x0 = 0;
  if (before.kind == formula::CellView::Kind::Formula)
    return std::unexpected(goal_seek_error("the changing cell must contain a value"));
  if (before.kind == formula::CellView::Kind::Spilled ||
      (before.kind == formula::CellView::Kind::Literal && !before.literal.is_number()))
    return std::unexpected(goal_seek_error("the changing cell must contain a number"));
  if (before.kind == formula::CellView::Kind::Literal) x0 = before.literal.number();
  const StyleId style = workbook.cell_style_id_in(changing);

  Residual f(workbook, request);
  Search found = search(f, x0);
  if (found.converged) round_best(f, found);
  // The last trial need not have been the best one, so the set cell is read again at best_x before
  // the restore.
  const std::optional<double> last = f(found.best_x);

  // The exact former content and own style, not the content typed again from its text.
  auto restored = before.kind == formula::CellView::Kind::Empty
                      ? workbook.clear_cell(changing)
                      : workbook.set_cell_content(changing, formula::CellContent::literal(x0));
  if (restored && workbook.cell_style_id_in(changing) != style) {
    if (auto styled = workbook.set_cell_style_id(changing, style); !styled)
      restored = std::unexpected(styled.error());
  }
  if (!restored) return std::unexpected(goal_seek_error("the changing cell could not be restored"));
  GoalSeekReply reply;
  reply.found = found.converged;
  reply.value = found.best_x;
  // Adding the target back turns the residual into the cell's value: -0.5 with a target of 100
  // gives 99.5.
  if (last) reply.result = *last + request.to_value;
  reply.iterations = found.trials;
  return reply;
}

}  // namespace norva::core
