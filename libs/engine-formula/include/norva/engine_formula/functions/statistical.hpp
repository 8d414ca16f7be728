#pragma once
// Numerical kernels of the statistical family over collected numbers: order statistics and
// ranking, averages and dispersion, and line fits through pairs.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "norva/engine_formula/functions/math.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// k is rounded up to a whole position.
NumberResult kth_largest(std::span<const double> numbers, double k);
NumberResult kth_smallest(std::span<const double> numbers, double k);
NumberResult median(std::span<const double> numbers);
NumberResult percentile_inclusive(std::span<const double> numbers, double p);
NumberResult percentile_exclusive(std::span<const double> numbers, double p);
// quart has its fraction cut off: 0-4 inclusive, 1-3 exclusive.
NumberResult quartile_inclusive(std::span<const double> numbers, double quart);
NumberResult quartile_exclusive(std::span<const double> numbers, double quart);
// The relative rank of x, cut (not rounded) to the significance's decimals.
NumberResult percent_rank(std::span<const double> numbers, double x, double significance);
enum class RankTies : std::uint8_t { First, Average };  // RANK.EQ, RANK.AVG
NumberResult rank_of(double number, std::span<const double> numbers, double order, RankTies ties);
// The most frequent number, the first met among equally frequent ones; #N/A when none repeats.
NumberResult mode_of(std::span<const double> numbers);

enum class Dispersion : std::uint8_t {
  SampleVariance,
  PopulationVariance,
  SampleDeviation,
  PopulationDeviation,
  SquaredDeviations,  // DEVSQ
  MeanAbsoluteDeviation,
  GeometricMean,
  HarmonicMean,
};
NumberResult dispersion(Dispersion measure, std::span<const double> numbers);

// One position of two series where both hold numbers.
using NumberPair = std::pair<double, double>;

// Least squares through (y = first, x = second). Equal y values fit the flat line through their
// mean; equal x values have no fit (#DIV/0!). r_squared is none when y has no spread.
struct LineFit {
  double slope = 0;
  double intercept = 0;
  std::optional<double> r_squared;
};
std::expected<LineFit, ErrorKind> fit_line(std::span<const NumberPair> pairs);
NumberResult correlation(std::span<const NumberPair> pairs);
enum class Covariance : std::uint8_t { Population, Sample };
NumberResult covariance(std::span<const NumberPair> pairs, Covariance kind);
// TREND's fitted values at new_x, one per element (an element that is not finite is #NUM! in
// its place). known_x has as many values as known_y.
std::expected<std::vector<Value>, ErrorKind> trend_values(std::span<const double> known_y,
                                                          std::span<const double> known_x,
                                                          std::span<const double> new_x,
                                                          bool with_constant);

}  // namespace norva::formula
