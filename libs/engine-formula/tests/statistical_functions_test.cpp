/*
 * Checks the statistical kernels by calling them directly on vectors of doubles, without a
 * workbook or formula text. Most cases sit in tables that pair a label with a computed result and
 * the number or error wanted; the label is written like a worksheet call but is not evaluated.
 * Line fits and trends return richer results, so they are checked member by member or element by
 * element. The error cases matter as much as the numbers, since related kernels answer the same
 * bad input with different errors.
 */
#include "norva/engine_formula/functions/statistical.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "number_result_expect.hpp"

namespace norva::formula {
namespace {

using namespace testing;

using Numbers = std::vector<double>;

TEST(StatisticalKernels, OrderStatisticsAndRanking) {
  // Out of order on purpose: the kernels have to find the order themselves.
  const Numbers three{3, 1, 2};
  // Inclusive percentiles place p at p * (n - 1) steps above the smallest value: 0.3 * 3 = 0.9
  // gives 1.9. Exclusive ones use rank p * (n + 1): 0.2 * 5 = 1 gives the first value, while 0.1 *
  // 5 = 0.5 lies below rank 1 and is kNum. A quartile of 1.9 counts as 1, giving 1 + 0.25 * 3 =
  // 1.75.
  const Numbers four{1, 2, 3, 4};
  const Numbers one{5};
  const Numbers none;
  // The two 3s hold ranks 2 and 3. RankTies::First gives 2 in either direction, RankTies::Average
  // gives 2.5.
  const Numbers ties{1, 3, 3, 5};
  // With a repeated value the percent rank counts the values below it: one of n - 1 = 3, which is
  // 0.333.
  const Numbers dup{1, 2, 2, 3};
  // A fractional k is rounded up, so LARGE with 1.2 takes the second largest and SMALL with 0.5
  // the smallest. Percent ranks are cut to the digits asked for, not rounded: 2/3 becomes 0.666,
  // and 20 digits yield 15. Among equally frequent values the mode is the one that comes first in
  // the input, so {3,1,1,3} gives 3.
  const KernelCase cases[] = {
      {"LARGE({3,1,2},1)", kth_largest(three, 1), 3.0},
      {"LARGE({3,1,2},1.2)", kth_largest(three, 1.2), 2.0},
      {"SMALL({3,1,2},0.5)", kth_smallest(three, 0.5), 1.0},
      {"LARGE({3,1,2},4)", kth_largest(three, 4), kNum},
      {"SMALL({3,1,2},0)", kth_smallest(three, 0), kNum},
      {"SMALL of none", kth_smallest(none, 1), kNum},
      {"MEDIAN(1,2,3,4)", median(four), 2.5},
      {"MEDIAN(3,1,2)", median(three), 2.0},
      {"MEDIAN()", median(none), kNum},
      {"MEDIAN near the largest double", median(Numbers{1.7e308, 1.7e308}), kNum},
      {"PERCENTILE.INC({1,2,3,4},0.3)", percentile_inclusive(four, 0.3), 1.9},
      {"PERCENTILE({1,2,3,4},1.1)", percentile_inclusive(four, 1.1), kNum},
      {"PERCENTILE.EXC({1,2,3,4},0.2)", percentile_exclusive(four, 0.2), 1.0},
      {"PERCENTILE.EXC({1,2,3,4},0.1)", percentile_exclusive(four, 0.1), kNum},
      {"PERCENTILE.EXC({5},0.5)", percentile_exclusive(one, 0.5), 5.0},
      {"PERCENTILE.EXC({5},0.6)", percentile_exclusive(one, 0.6), kNum},
      {"QUARTILE.EXC({1,2,3,4},1)", quartile_exclusive(four, 1), 1.25},
      {"QUARTILE({1,2,3,4},1.9)", quartile_inclusive(four, 1.9), 1.75},
      {"QUARTILE({1,2,3,4},5)", quartile_inclusive(four, 5), kNum},
      {"QUARTILE.EXC({1,2,3,4},4)", quartile_exclusive(four, 4), kNum},
      {"PERCENTRANK({1,2,3,4},3)", percent_rank(four, 3, 3), 0.666},
      {"PERCENTRANK({1,2,3,4},2.5)", percent_rank(four, 2.5, 3), 0.5},
      {"PERCENTRANK({1,2,2,3},2)", percent_rank(dup, 2, 3), 0.333},
      {"PERCENTRANK({1,2,3,4},5)", percent_rank(four, 5, 3), kNA},
      {"PERCENTRANK({1,2,3,4},3,0)", percent_rank(four, 3, 0), kNum},
      {"PERCENTRANK({1,2,3,4},3,20)", percent_rank(four, 3, 20), 0.666666666666666},
      {"PERCENTRANK({5},5)", percent_rank(one, 5, 3), 1.0},
      {"PERCENTRANK of none", percent_rank(none, 5, 3), kNum},
      {"RANK(3,{1,3,3,5})", rank_of(3, ties, 0, RankTies::First), 2.0},
      {"RANK.AVG(3,{1,3,3,5})", rank_of(3, ties, 0, RankTies::Average), 2.5},
      {"RANK(3,{1,3,3,5},1)", rank_of(3, ties, 1, RankTies::First), 2.0},
      {"RANK(5,{1,3,3,5},1)", rank_of(5, ties, 1, RankTies::First), 4.0},
      {"RANK(4,{1,3,5})", rank_of(4, Numbers{1, 3, 5}, 0, RankTies::First), kNA},
      {"RANK(0.3, {0.1+0.2})", rank_of(0.3, Numbers{0.1 + 0.2}, 0, RankTies::First), 1.0},
      {"MODE(1,2,2,3,3)", mode_of(Numbers{1, 2, 2, 3, 3}), 2.0},
      {"MODE(3,1,1,3)", mode_of(Numbers{3, 1, 1, 3}), 3.0},
      {"MODE(1,3,3,1,1)", mode_of(Numbers{1, 3, 3, 1, 1}), 1.0},
      {"MODE(1,2,3)", mode_of(Numbers{1, 2, 3}), kNA},
      {"MODE()", mode_of(none), kNA},
  };
  expect_cases(cases, 1e-15);
}

// Sample measures divide by n - 1 and population ones by n: {1,2,3,4} has squared deviations
// summing to 5, giving 5/3 and 1.25. A single value is therefore kDiv0 for a sample but 0 for a
// population. Empty input is kDiv0 for the population variance, and kNum for the squared
// deviations, the mean absolute deviation and the harmonic mean.
TEST(StatisticalKernels, Dispersion) {
  const struct {
    const char* label;
    Dispersion measure;
    Numbers numbers;
    Outcome want;
  } cases[] = {
      {"VAR(1,2,3,4)", Dispersion::SampleVariance, {1, 2, 3, 4}, 5.0 / 3},
      {"VAR.P(1,2,3,4)", Dispersion::PopulationVariance, {1, 2, 3, 4}, 1.25},
      {"STDEV.P(2,4,4,4,5,5,7,9)", Dispersion::PopulationDeviation, {2, 4, 4, 4, 5, 5, 7, 9}, 2.0},
      {"STDEV(5)", Dispersion::SampleDeviation, {5}, kDiv0},
      {"VAR.S(5)", Dispersion::SampleVariance, {5}, kDiv0},
      {"STDEV.P(5)", Dispersion::PopulationDeviation, {5}, 0.0},
      {"VAR.P()", Dispersion::PopulationVariance, {}, kDiv0},
      {"DEVSQ(4,5,8,7,11,4,3)", Dispersion::SquaredDeviations, {4, 5, 8, 7, 11, 4, 3}, 48.0},
      {"DEVSQ()", Dispersion::SquaredDeviations, {}, kNum},
      {"AVEDEV(4,5,6,7,5,4,3)",
       Dispersion::MeanAbsoluteDeviation,
       {4, 5, 6, 7, 5, 4, 3},
       1.0204081632653061},
      {"AVEDEV()", Dispersion::MeanAbsoluteDeviation, {}, kNum},
      {"GEOMEAN(4,9)", Dispersion::GeometricMean, {4, 9}, 6.0},
      {"GEOMEAN(4,0)", Dispersion::GeometricMean, {4, 0}, kNum},
      {"HARMEAN(-1,2)", Dispersion::HarmonicMean, {-1, 2}, kNum},
      {"HARMEAN(1,2,4)", Dispersion::HarmonicMean, {1, 2, 4}, 12.0 / 7},
      {"HARMEAN()", Dispersion::HarmonicMean, {}, kNum},
  };
  for (const auto& c : cases)
    expect_outcome(dispersion(c.measure, c.numbers), c.want, c.label, 1e-15);
}

// `second` must be at least as long as `first`, whose length sets the number of pairs. For
// fit_line the y values come first and the x values second.
std::vector<NumberPair> pairs_of(const Numbers& first, const Numbers& second) {
  std::vector<NumberPair> out;
  for (std::size_t i = 0; i < first.size(); ++i)
    out.push_back({first[i], second[i]});
  return out;
}

TEST(StatisticalKernels, LineFitsAndCorrelation) {
  const auto fit = fit_line(pairs_of({2, 4, 6}, {1, 2, 3}));
  // Stops the test here on failure, since the lines below dereference the fit.
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->slope, 2);
  EXPECT_EQ(fit->intercept, 0);
  EXPECT_EQ(fit->r_squared, 1.0);
  EXPECT_EQ(fit->slope * 4 + fit->intercept, 8) << "FORECAST(4,{2,4,6},{1,2,3})";

  // Equal y values lie on the flat line through their mean; only RSQ needs a spread of y.
  const auto flat = fit_line(pairs_of({5, 5, 5}, {1, 2, 3}));
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->slope, 0);
  EXPECT_EQ(flat->intercept, 5);
  EXPECT_FALSE(flat->r_squared.has_value());

  // Without a spread of x there is no slope, whether the x values are equal or there is one point.
  EXPECT_EQ(fit_line(pairs_of({1, 2, 3}, {2, 2, 2})).error(), kDiv0);
  EXPECT_EQ(fit_line(pairs_of({1}, {1})).error(), kDiv0);

  // The deviations -1, 0, 1 multiply and sum to 2, so the population covariance is 2/3 and the
  // sample one 2/2 = 1. Correlation needs a spread on both sides.
  const KernelCase cases[] = {
      {"CORREL({1,2,3},{3,2,1})", correlation(pairs_of({1, 2, 3}, {3, 2, 1})), -1.0},
      {"CORREL({1,2,3},{5,5,5})", correlation(pairs_of({1, 2, 3}, {5, 5, 5})), kDiv0},
      {"CORREL({5,5,5},{1,2,3})", correlation(pairs_of({5, 5, 5}, {1, 2, 3})), kDiv0},
      {"COVARIANCE.P({1,2,3},{1,2,3})",
       covariance(pairs_of({1, 2, 3}, {1, 2, 3}), Covariance::Population), 2.0 / 3},
      {"COVARIANCE.S({1,2,3},{1,2,3})",
       covariance(pairs_of({1, 2, 3}, {1, 2, 3}), Covariance::Sample), 1.0},
      {"COVARIANCE.S({1},{1})", covariance(pairs_of({1}, {1}), Covariance::Sample), kDiv0},
      {"COVAR({1},{1})", covariance(pairs_of({1}, {1}), Covariance::Population), 0.0},
      {"COVAR()", covariance({}, Covariance::Population), kDiv0},
  };
  expect_cases(cases, 1e-15);
}

TEST(StatisticalKernels, Trend) {
  // Dereferences without a check, so it is for calls that succeed. An element that is not a number
  // becomes -999, which none of the expected lists contains.
  const auto numbers = [](const std::expected<std::vector<Value>, ErrorKind>& values) {
    std::vector<double> out;
    for (const Value& v : *values)
      out.push_back(v.is_number() ? v.number() : -999);
    return out;
  };
  EXPECT_EQ(numbers(trend_values(Numbers{5, 5, 5}, Numbers{1, 2, 3}, Numbers{1, 2, 3}, true)),
            (Numbers{5, 5, 5}));
  // Equal x values are kNum here, where fit_line answers kDiv0.
  EXPECT_EQ(trend_values(Numbers{1, 2, 3}, Numbers{2, 2, 2}, Numbers{2}, true).error(), kNum);
  EXPECT_EQ(numbers(trend_values(Numbers{2, 4, 6}, Numbers{1, 2, 3}, Numbers{4}, true)),
            Numbers{8});
  // With `false` the line passes through the origin: the slope is (2 + 8 + 18) / (1 + 4 + 9) = 2.
  // If the x values are all zero, as in the next check, that divisor is 0.
  EXPECT_EQ(numbers(trend_values(Numbers{2, 4, 6}, Numbers{1, 2, 3}, Numbers{4, 5}, false)),
            (Numbers{8, 10}));
  EXPECT_EQ(trend_values(Numbers{1, 2}, Numbers{0, 0}, Numbers{1}, false).error(), kNum);
  const auto overflow = trend_values(Numbers{1, 2}, Numbers{1, 2}, Numbers{1, 1e308}, true);
  ASSERT_TRUE(overflow.has_value());
  EXPECT_TRUE((*overflow)[0].is_number());
  EXPECT_TRUE((*overflow)[1].is_number());
  // The slope is 2, so the second prediction, about 2e308, exceeds the largest double. The case
  // above has slope 1 and stays finite at 1e308.
  const auto too_far = trend_values(Numbers{1, 3}, Numbers{1, 2}, Numbers{1, 1e308}, true);
  EXPECT_EQ((*too_far)[1].error(), kNum) << "an element that is not finite is #NUM! in place";
}

}  // namespace
}  // namespace norva::formula
