/*
 * Computes order statistics, ranks, spread measures and straight-line fits from plain spans of
 * doubles or number pairs. The functions share no mutable state and leave their input untouched;
 * where order matters they sort a copy. Bad input comes back as an ErrorKind instead of an
 * exception, and which kind is part of each function's contract. The quartiles reduce to
 * percentiles, and the pair measures share one routine for centred sums.
 */
#include "norva/engine_formula/functions/statistical.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace norva::formula {

namespace {

// An ascending, stable copy; the collected list keeps its order.
std::vector<double> sorted_numbers(std::span<const double> numbers) {
  std::vector<double> out(numbers.begin(), numbers.end());
  std::stable_sort(out.begin(), out.end());
  return out;
}

// A bare unexpected converts to each expected type used here, so the same constant serves single
// numbers, line fits and value lists.
const auto kNum = std::unexpected(ErrorKind::Num);
const auto kDiv0 = std::unexpected(ErrorKind::Div0);

// The list must not be empty, or the division is 0 / 0 and gives NaN.
double mean_of(std::span<const double> numbers) {
  double sum = 0;
  for (double x : numbers)
    sum += x;
  return sum / static_cast<double>(numbers.size());
}

// Interpolates between the neighbours of position h of a sorted list.
double interpolate(const std::vector<double>& sorted, double h) {
  // Needs at least one element, since size() - 1 would wrap around on an empty list.
  const std::size_t last = sorted.size() - 1;
  const double fi = std::clamp(std::floor(h), 0.0, static_cast<double>(last));
  const auto i = static_cast<std::size_t>(fi);
  // Capping the neighbour at the last index lets h point exactly at the end. For 10, 20, 30, 40
  // and h = 1.5 the result is 20 + 10 * 0.5 = 25.
  const std::size_t j = std::min(i + 1, last);
  return sorted[i] + (sorted[j] - sorted[i]) * (h - fi);
}

// Two-pass sums of a pair list: the means first, then the centred squares and products.
struct CentredSums {
  double mean_first = 0;
  double mean_second = 0;
  double first_squares = 0;
  double second_squares = 0;
  double products = 0;
};
CentredSums centred_sums(std::span<const NumberPair> pairs) {
  CentredSums out;
  for (const NumberPair& pair : pairs) {
    // Until the division below, the mean fields hold running totals.
    out.mean_first += pair.first;
    out.mean_second += pair.second;
  }
  const auto n = static_cast<double>(pairs.size());
  out.mean_first /= n;
  out.mean_second /= n;
  // Subtracting the means before multiplying keeps precision for large, close values: 1000001 and
  // 1000003 contribute just -1 and 1.
  for (const NumberPair& pair : pairs) {
    const double d_first = pair.first - out.mean_first;
    const double d_second = pair.second - out.mean_second;
    out.first_squares += d_first * d_first;
    out.second_squares += d_second * d_second;
    out.products += d_first * d_second;
  }
  return out;
}

}  // namespace

NumberResult kth_smallest(std::span<const double> numbers, double k) {
  // A fractional k is rounded up, so 1.2 asks for the second smallest and 0.5 for the smallest.
  const double position = std::ceil(k);
  // The negated comparison also rejects NaN, and the upper bound makes the later cast to an index
  // valid.
  if (!(position >= 1) || numbers.empty() || position > static_cast<double>(numbers.size()))
    return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  return sorted[static_cast<std::size_t>(position) - 1];
}

NumberResult kth_largest(std::span<const double> numbers, double k) {
  const double position = std::ceil(k);
  if (!(position >= 1) || numbers.empty() || position > static_cast<double>(numbers.size()))
    return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // Counts back from the end: for 3, 1, 2 and k = 2 the index is 3 - 2 = 1, which holds 2.
  return sorted[sorted.size() - static_cast<std::size_t>(position)];
}

NumberResult median(std::span<const double> numbers) {
  if (numbers.empty()) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  const std::size_t n = sorted.size();
  if (n % 2 == 1) return sorted[n / 2];
  // For 4, 1, 3, 2 this averages 2 and 3 to 2.5. The sum of two huge values can overflow, hence
  // finite_number.
  return finite_number((sorted[n / 2 - 1] + sorted[n / 2]) * 0.5);
}

NumberResult percentile_inclusive(std::span<const double> numbers, double p) {
  if (numbers.empty() || p < 0 || p > 1) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // Spreads p over the positions 0 to n - 1, so 0 gives the minimum and 1 the maximum. For 10, 20,
  // 30, 40 and p = 0.25 the position is 0.75 and the result 17.5.
  return finite_number(interpolate(sorted, p * static_cast<double>(sorted.size() - 1)));
}

NumberResult percentile_exclusive(std::span<const double> numbers, double p) {
  if (numbers.empty()) return kNum;
  const auto n = static_cast<double>(numbers.size());
  // These limits keep the position below between 0 and n - 1. With four numbers p must lie between
  // 0.2 and 0.8.
  if (p < 1 / (n + 1) || p > n / (n + 1)) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // For 10, 20, 30, 40 and p = 0.25 the position is 0.25 * 5 - 1 = 0.25, giving 12.5 where the
  // inclusive form gives 17.5.
  return finite_number(interpolate(sorted, p * (n + 1) - 1));
}

NumberResult quartile_inclusive(std::span<const double> numbers, double quart) {
  // Truncation goes towards zero, so 1.9 counts as quartile 1 and -0.5 is still accepted as 0.
  const double q = std::trunc(quart);
  if (q < 0 || q > 4) return kNum;
  return percentile_inclusive(numbers, q * 0.25);
}

NumberResult quartile_exclusive(std::span<const double> numbers, double quart) {
  const double q = std::trunc(quart);
  // Quartiles 0 and 4 do not exist here. Quartiles 1 and 3 need at least three numbers, because
  // 0.25 is below the limit of 1/3 that two numbers allow.
  if (q < 1 || q > 3) return kNum;
  return percentile_exclusive(numbers, q * 0.25);
}

NumberResult percent_rank(std::span<const double> numbers, double x, double significance) {
  const double s = std::trunc(significance);
  if (s < 1 || numbers.empty()) return kNum;
  const std::vector<double> a = sorted_numbers(numbers);
  const std::size_t n = a.size();
  if (x < a.front() || x > a.back()) return std::unexpected(ErrorKind::NA);
  // With a single number, x can pass the range test just by being equal to it, and the rank is
  // then 1.
  double r = 1;
  if (n > 1) {
    // The range test above guarantees an element not below x, so the iterator can be dereferenced.
    // Among duplicates it finds the first.
    const auto first_not_below = std::lower_bound(a.begin(), a.end(), x);
    const auto last = static_cast<double>(n - 1);
    if (*first_not_below == x) {
      r = static_cast<double>(first_not_below - a.begin()) / last;
    } else {
      // x is above the first element here, so j cannot wrap, and a[j] < x < a[j + 1] keeps the
      // divisor above zero. For 1, 2, 4, 5 and x = 3 the rank is (0.5 + 1) / 3 = 0.5.
      const auto j = static_cast<std::size_t>(first_not_below - a.begin()) - 1;
      r = ((x - a[j]) / (a[j + 1] - a[j]) + static_cast<double>(j)) / last;
    }
  }
  const double q = std::pow(10.0, std::min(s, 15.0));
  // The digits are cut, not rounded: 2/3 at three digits gives 0.666. The inner rounding repairs
  // products such as 0.29 * 100, which comes out just under 29 and would be cut to 28.
  return finite_number(round_to_15_digits(std::floor(round_to_15_digits(r * q)) / q));
}

NumberResult rank_of(double number, std::span<const double> numbers, double order, RankTies ties) {
  // Both sides are rounded, so values that differ just in binary noise count as ties.
  const double x = round_to_15_digits(number);
  std::size_t equal = 0;
  std::size_t before = 0;
  for (double element : numbers) {
    const double e = round_to_15_digits(element);
    if (e == x) ++equal;
    // Order 0 ranks from the largest down; another order ranks from the smallest up.
    if (order == 0 ? e > x : e < x) ++before;
  }
  if (equal == 0) return std::unexpected(ErrorKind::NA);
  const double position = static_cast<double>(before) + 1;
  if (ties == RankTies::First) return position;
  // Ties share the mean of their positions: for 3 in 5, 3, 3, 1 they take positions 2 and 3, so
  // the average is 2.5.
  return position + static_cast<double>(equal - 1) * 0.5;
}

NumberResult mode_of(std::span<const double> numbers) {
  // Counting first and then walking in order finds the same number as counting at every
  // position: the first met of the highest count above one.
  std::unordered_map<double, std::size_t> counts;
  for (double x : numbers)
    ++counts[x];
  // Starting at one means that a list without repeats has no mode. The strict comparison below
  // lets the first met value win a tie, so 3, 2, 2, 3 gives 3.
  std::size_t best = 1;
  std::optional<double> found;
  for (double x : numbers) {
    const std::size_t count = counts[x];
    if (count > best) {
      best = count;
      found = x;
    }
  }
  if (!found) return std::unexpected(ErrorKind::NA);
  return *found;
}

NumberResult dispersion(Dispersion measure, std::span<const double> numbers) {
  const std::size_t n = numbers.size();
  const auto count = static_cast<double>(n);
  // The first switch settles the two means that need positive numbers and checks the count for the
  // rest; too few numbers give Div0 for variances and deviations but Num for the other measures.
  switch (measure) {
    case Dispersion::GeometricMean:
    case Dispersion::HarmonicMean: {
      if (n == 0 || std::any_of(numbers.begin(), numbers.end(), [](double x) { return x <= 0; }))
        return kNum;
      double sum = 0;
      if (measure == Dispersion::GeometricMean) {
        // Summing logarithms avoids the overflow that multiplying a long list could cause; 2 and 8
        // give 4.
        for (double x : numbers)
          sum += std::log(x);
        return finite_number(std::exp(sum / count));
      }
      for (double x : numbers)
        sum += 1 / x;
      return finite_number(count / sum);
    }
    case Dispersion::SampleVariance:
    case Dispersion::SampleDeviation:
      if (n < 2) return kDiv0;
      break;
    case Dispersion::PopulationVariance:
    case Dispersion::PopulationDeviation:
      if (n == 0) return kDiv0;
      break;
    case Dispersion::SquaredDeviations:
    case Dispersion::MeanAbsoluteDeviation:
      if (n == 0) return kNum;
      break;
  }
  const double m = mean_of(numbers);
  double q = 0;
  if (measure == Dispersion::MeanAbsoluteDeviation) {
    for (double x : numbers)
      q += std::fabs(x - m);
    return finite_number(q / count);
  }
  for (double x : numbers)
    q += (x - m) * (x - m);
  switch (measure) {
    case Dispersion::SampleVariance:
      return finite_number(q / (count - 1));
    case Dispersion::SampleDeviation:
      return finite_number(std::sqrt(q / (count - 1)));
    case Dispersion::PopulationVariance:
      return finite_number(q / count);
    case Dispersion::PopulationDeviation:
      return finite_number(std::sqrt(q / count));
    default:
      // What remains is SquaredDeviations, the plain sum.
      return finite_number(q);
  }
}

// The first member of a pair is y and the second is x. For (3, 1), (5, 2), (7, 3) the products are
// 4 and sxx is 2, so the slope is 2 and the intercept 5 - 2 * 2 = 1.
std::expected<LineFit, ErrorKind> fit_line(std::span<const NumberPair> pairs) {
  if (pairs.size() < 2) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  const double syy = s.first_squares;
  const double sxx = s.second_squares;
  // With all x equal the line would be vertical and has no slope.
  if (sxx == 0) return kDiv0;
  LineFit fit;
  fit.slope = s.products / sxx;
  fit.intercept = s.mean_first - s.mean_second * fit.slope;
  // When y does not vary the ratio would be 0 / 0, so r_squared is not assigned.
  if (syy != 0) fit.r_squared = s.products * s.products / (syy * sxx);
  return fit;
}

NumberResult correlation(std::span<const NumberPair> pairs) {
  if (pairs.size() < 2) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  // A side without variation would make the divisor zero.
  if (s.first_squares == 0 || s.second_squares == 0) return kDiv0;
  return finite_number(s.products / std::sqrt(s.first_squares * s.second_squares));
}

NumberResult covariance(std::span<const NumberPair> pairs, Covariance kind) {
  const std::size_t d = kind == Covariance::Sample ? 1 : 0;
  // A sample needs two pairs, a population one. Products of 4 over three pairs give 2 for the
  // sample and 4/3 for the population.
  if (pairs.size() < d + 1) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  return finite_number(s.products / static_cast<double>(pairs.size() - d));
}

// known_x must be at least as long as known_y, because the loops index both by the length of
// known_y.
std::expected<std::vector<Value>, ErrorKind> trend_values(std::span<const double> known_y,
                                                          std::span<const double> known_x,
                                                          std::span<const double> new_x,
                                                          bool with_constant) {
  double slope = 0;
  double intercept = 0;
  if (with_constant) {
    const double mx = mean_of(known_x);
    const double my = mean_of(known_y);
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < known_y.size(); ++i) {
      sxx += (known_x[i] - mx) * (known_x[i] - mx);
      sxy += (known_y[i] - my) * (known_x[i] - mx);
    }
    // Empty input also ends here, since the sum stays zero, so the NaN means are never used.
    if (sxx == 0) return kNum;
    slope = sxy / sxx;
    intercept = my - mx * slope;
  } else {
    // Without a constant the line is forced through the origin: the sums are not centred and the
    // intercept stays 0.
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < known_y.size(); ++i) {
      sxx += known_x[i] * known_x[i];
      sxy += known_x[i] * known_y[i];
    }
    if (sxx == 0) return kNum;
    slope = sxy / sxx;
  }
  std::vector<Value> out;
  out.reserve(new_x.size());
  for (double x : new_x) {
    const double y = x * slope + intercept;
    if (std::isfinite(y)) {
      out.emplace_back(y);
    } else {
      // An overflow spoils just its own entry; the other results are still delivered.
      out.emplace_back(ErrorKind::Num);
    }
  }
  return out;
}

}  // namespace norva::formula
