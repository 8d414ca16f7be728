#pragma once
// Expected outcome of a numerical kernel: a number (exact or within a relative tolerance) or an
// error kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <variant>

#include "norva/engine_formula/functions/math.hpp"

namespace norva::formula::testing {

using Outcome = std::variant<double, ErrorKind>;

inline constexpr ErrorKind kNum = ErrorKind::Num;
inline constexpr ErrorKind kDiv0 = ErrorKind::Div0;
inline constexpr ErrorKind kValue = ErrorKind::Value;
inline constexpr ErrorKind kNA = ErrorKind::NA;

inline std::string describe(const NumberResult& result) {
  if (!result) return std::string(error_text(result.error()));
  return std::to_string(*result);
}

// tolerance 0 asks for the exact double (and no negative zero where 0 is expected).
inline void expect_outcome(const NumberResult& got, const Outcome& want, const std::string& label,
                           double tolerance = 0) {
  if (const auto* kind = std::get_if<ErrorKind>(&want)) {
    ASSERT_FALSE(got.has_value()) << label << " gave " << describe(got);
    EXPECT_EQ(got.error(), *kind) << label << " gave " << describe(got);
    return;
  }
  ASSERT_TRUE(got.has_value()) << label << " gave " << describe(got);
  const double expected = std::get<double>(want);
  if (tolerance == 0) {
    EXPECT_EQ(*got, expected) << label;
    if (expected == 0) {
      EXPECT_FALSE(std::signbit(*got)) << label << " gave a negative zero";
    }
  } else {
    EXPECT_NEAR(*got, expected, tolerance * std::max(1.0, std::fabs(expected))) << label;
  }
}

struct KernelCase {
  const char* label;
  NumberResult got;
  Outcome want;
  double tolerance = 0;
};

// Each case within the larger of its own tolerance and the table's.
inline void expect_cases(std::span<const KernelCase> cases, double tolerance = 0) {
  for (const KernelCase& c : cases)
    expect_outcome(c.got, c.want, c.label, std::max(c.tolerance, tolerance));
}

}  // namespace norva::formula::testing
