#pragma once
// Argument reading shared by the bodies of every function family: optional arguments, whole
// numbers, left-to-right number reads and kernel results as values.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/math.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

inline Value number_value(const NumberResult& result) {
  if (!result) return Value(result.error());
  return Value(*result);
}

// An argument that was written: present in the call and not an empty place in the list.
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

// The leading arguments as numbers, read strictly left to right; the first error ends the read.
// A position with a default takes it when the argument is not given; a required position left
// empty reads as an empty value, 0.
template <std::size_t N>
std::expected<std::array<double, N>, ErrorKind> read_numbers(
    std::span<const Expr> args, const CallContext& call,
    const std::array<std::optional<double>, N>& defaults = {}) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (defaults[i] && !given(args, i)) {
      out[i] = *defaults[i];
      continue;
    }
    const NumberResult number = arg_number(args[i], call);
    if (!number) return std::unexpected(number.error());
    out[i] = *number;
  }
  return out;
}

template <std::size_t N>
inline constexpr std::array<std::optional<double>, N> kAllRequired{};

// A kernel over the leading number arguments, read as read_numbers reads them.
template <auto Kernel, const auto& Defaults>
Value numbers_body(std::span<const Expr> args, const CallContext& call) {
  constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(Defaults)>>;
  const auto n = read_numbers<kCount>(args, call, Defaults);
  if (!n) return Value(n.error());
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return number_value(Kernel((*n)[I]...));
  }
  (std::make_index_sequence<kCount>{});
}

// A kernel over the numbers of all arguments, walked as SUM walks them.
template <NumberResult (*Kernel)(std::span<const double>)>
Value number_list_body(std::span<const Expr> args, const CallContext& call) {
  const auto numbers = collect_numbers_from_args(args, call);
  if (!numbers) return Value(numbers.error());
  return number_value(Kernel(*numbers));
}

// The part of a range inside the sheet's used extent; every cell beyond it is blank.
inline std::optional<SheetRect> used_area(const SheetRect& area, const WorkbookData& data) {
  const std::optional<Extent> extent = data.sheet_extent(area.sheet);
  if (!extent || area.r0 > extent->last_row || area.c0 > extent->last_col) return std::nullopt;
  SheetRect out = area;
  out.r1 = std::min(out.r1, extent->last_row);
  out.c1 = std::min(out.c1, extent->last_col);
  return out;
}

}  // namespace norva::formula
