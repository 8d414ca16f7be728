#pragma once
// Argument readings shared by the text, date, lookup and array families.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <span>

#include "norva/engine_formula/functions/args.hpp"

namespace norva::formula {

// An argument that is written and not left empty between commas.
inline bool given(std::span<const Expr> args, std::size_t index) {
  return index < args.size() && args[index].kind() != ExprKind::Missing;
}

// Counts, positions, codes and modes: the fraction cut off toward zero.
inline std::expected<double, ErrorKind> whole_arg(const Expr& arg, const CallContext& call) {
  auto number = arg_number(arg, call);
  if (!number) return number;
  return std::trunc(*number);
}

// A whole number clamped into 64 bits; callers test much smaller ranges afterwards.
inline std::int64_t clamp_whole(double whole) {
  if (std::isnan(whole)) return 0;
  return static_cast<std::int64_t>(std::clamp(whole, -9e18, 9e18));
}

}  // namespace norva::formula
