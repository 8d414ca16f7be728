/*
 * Evaluates the statistical worksheet functions: adapters turn argument expressions into numbers,
 * numeric kernels compute the result, and the outcome is wrapped as a Value. The kernels work on
 * spans of doubles or pairs and report trouble as an ErrorKind. Each adapter reads its arguments
 * in a fixed order and returns at the first error, so that order decides which error a formula
 * shows. Template parameters pick the kernel or variant at compile time, which lets one adapter
 * serve several entries of the constant function table. The registry receives that table through
 * statistical_family.
 */
#include "norva/engine_formula/functions/statistical.hpp"

#include "../function_args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace norva::formula {

namespace {

// These constants convert to each expected type returned here, whatever its value type is.
const auto kNum = std::unexpected(ErrorKind::Num);
const auto kDiv0 = std::unexpected(ErrorKind::Div0);

// Callers must supply at least one number, as an empty list would give 0 / 0.
double mean_of(std::span<const double> numbers) {
  double sum = 0;
  for (double x : numbers)
    sum += x;
  return sum / static_cast<double>(numbers.size());
}

// Interpolates between the neighbours of position h of a sorted list.
double interpolate(const std::vector<double>& sorted, double h) {
  const std::size_t last = sorted.size() - 1;
  // The clamp keeps the index in the list even if rounding pushes h slightly past an end.
  const double fi = std::clamp(std::floor(h), 0.0, static_cast<double>(last));
  const auto i = static_cast<std::size_t>(fi);
  // At the last element both neighbours are the same, so the added step is zero and nothing past
  // the end is read.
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
// Needs at least one pair, because the totals are divided by the pair count.
CentredSums centred_sums(std::span<const NumberPair> pairs) {
  CentredSums out;
  for (const NumberPair& pair : pairs) {
    out.mean_first += pair.first;
    out.mean_second += pair.second;
  }
  const auto n = static_cast<double>(pairs.size());
  out.mean_first /= n;
  out.mean_second /= n;
  // The second pass has to wait for the finished means; its deviations stay small even when the
  // raw values are large, which limits rounding loss.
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
  const double position = std::ceil(k);
  // Written as a negation so that a NaN position fails too. Positions count from 1 to the list
  // size, and an empty list has none.
  if (!(position >= 1) || numbers.empty() || position > static_cast<double>(numbers.size()))
    return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // Position 1 is index 0, the smallest number.
  return sorted[static_cast<std::size_t>(position) - 1];
}

NumberResult kth_largest(std::span<const double> numbers, double k) {
  const double position = std::ceil(k);
  if (!(position >= 1) || numbers.empty() || position > static_cast<double>(numbers.size()))
    return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // For 4, 9, 6 and k = 3 the index is 3 - 3 = 0, so the third largest is 4. Duplicates each take
  // a position of their own.
  return sorted[sorted.size() - static_cast<std::size_t>(position)];
}

NumberResult median(std::span<const double> numbers) {
  if (numbers.empty()) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  const std::size_t n = sorted.size();
  // An odd count has a true middle element: 7, 1, 5 sorts to 1, 5, 7 and gives 5.
  if (n % 2 == 1) return sorted[n / 2];
  return finite_number((sorted[n / 2 - 1] + sorted[n / 2]) * 0.5);
}

NumberResult percentile_inclusive(std::span<const double> numbers, double p) {
  // The limits 0 and 1 themselves are allowed and reach the first and last element.
  if (numbers.empty() || p < 0 || p > 1) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // The n numbers have n - 1 gaps between them. For 1, 2, 4, 8 and p = 0.25 the position is 0.75
  // and the result 1.75.
  return finite_number(interpolate(sorted, p * static_cast<double>(sorted.size() - 1)));
}

NumberResult percentile_exclusive(std::span<const double> numbers, double p) {
  if (numbers.empty()) return kNum;
  const auto n = static_cast<double>(numbers.size());
  // Outside these limits the position would fall before the first or after the last number. More
  // numbers widen the range: one number allows just 0.5, nine allow 0.1 to 0.9.
  if (p < 1 / (n + 1) || p > n / (n + 1)) return kNum;
  const std::vector<double> sorted = sorted_numbers(numbers);
  // The shift by one turns a position counted from 1 into an index. For 1, 2, 4, 8 and p = 0.25 it
  // is 0.25, so the result is 1.25.
  return finite_number(interpolate(sorted, p * (n + 1) - 1));
}

NumberResult quartile_inclusive(std::span<const double> numbers, double quart) {
  const double q = std::trunc(quart);
  // Tested after truncation, so 4.7 passes as 4, the maximum, while 5 fails.
  if (q < 0 || q > 4) return kNum;
  return percentile_inclusive(numbers, q * 0.25);
}

NumberResult quartile_exclusive(std::span<const double> numbers, double quart) {
  const double q = std::trunc(quart);
  // The ends are refused here because the exclusive percentile has no value for 0 or 1.
  if (q < 1 || q > 3) return kNum;
  return percentile_exclusive(numbers, q * 0.25);
}

// Gives the share of the way from the smallest to the largest number at which x lies, cut to the
// requested number of digits.
NumberResult percent_rank(std::span<const double> numbers, double x, double significance) {
  const double s = std::trunc(significance);
  if (s < 1 || numbers.empty()) return kNum;
  const std::vector<double> a = sorted_numbers(numbers);
  const std::size_t n = a.size();
  // A value outside the data is reported as NA and not extrapolated; the tests below rely on x
  // lying within the sorted list.
  if (x < a.front() || x > a.back()) return std::unexpected(ErrorKind::NA);
  double r = 1;
  if (n > 1) {
    const auto first_not_below = std::lower_bound(a.begin(), a.end(), x);
    const auto last = static_cast<double>(n - 1);
    // An exact match takes the index of its first occurrence, so duplicates share the lowest rank.
    if (*first_not_below == x) {
      r = static_cast<double>(first_not_below - a.begin()) / last;
    } else {
      const auto j = static_cast<std::size_t>(first_not_below - a.begin()) - 1;
      // Between two numbers the rank is interpolated: for 10, 20, 40 and x = 25 it is (5 / 20 + 1)
      // / 2 = 0.625.
      r = ((x - a[j]) / (a[j + 1] - a[j]) + static_cast<double>(j)) / last;
    }
  }
  // The digit count is capped at 15, in line with the 15-digit rounding below.
  const double q = std::pow(10.0, std::min(s, 15.0));
  // For 0.625 and two digits the product 62.5 is floored to 62, giving 0.62. Rounding before the
  // floor stops a product just below a whole number from losing a unit.
  return finite_number(round_to_15_digits(std::floor(round_to_15_digits(r * q)) / q));
}

NumberResult rank_of(double number, std::span<const double> numbers, double order, RankTies ties) {
  const double x = round_to_15_digits(number);
  std::size_t equal = 0;
  std::size_t before = 0;
  for (double element : numbers) {
    const double e = round_to_15_digits(element);
    if (e == x) ++equal;
    if (order == 0 ? e > x : e < x) ++before;
  }
  // The number must occur in the list, so a rank between two elements is not offered.
  if (equal == 0) return std::unexpected(ErrorKind::NA);
  // The rank is one more than the count of elements ahead. In 9, 7, 7, 4 the number 7 has one
  // ahead in descending order and gets 2.
  const double position = static_cast<double>(before) + 1;
  if (ties == RankTies::First) return position;
  // Adds half of the extra ties: two sevens at positions 2 and 3 give 2 + 0.5 = 2.5.
  return position + static_cast<double>(equal - 1) * 0.5;
}

NumberResult mode_of(std::span<const double> numbers) {
  // Counting first and then walking in order finds the same number as counting at every
  // position: the first met of the highest count above one.
  std::unordered_map<double, std::size_t> counts;
  for (double x : numbers)
    ++counts[x];
  std::size_t best = 1;
  std::optional<double> found;
  for (double x : numbers) {
    const std::size_t count = counts[x];
    // Walking the input and not the map makes the result independent of hash order: 5, 1, 1, 5, 2
    // gives 5, as it is met before 1.
    if (count > best) {
      best = count;
      found = x;
    }
  }
  if (!found) return std::unexpected(ErrorKind::NA);
  return *found;
}

// For 1, 2, 3, 6 the mean is 3 and the squared deviations add up to 14, so the sample variance is
// 14 / 3, the population variance 14 / 4 and the mean absolute deviation 6 / 4.
NumberResult dispersion(Dispersion measure, std::span<const double> numbers) {
  const std::size_t n = numbers.size();
  const auto count = static_cast<double>(n);
  switch (measure) {
    case Dispersion::GeometricMean:
    case Dispersion::HarmonicMean: {
      // Zero and negative numbers have no logarithm, and a zero would also break the reciprocal
      // sum.
      if (n == 0 || std::any_of(numbers.begin(), numbers.end(), [](double x) { return x <= 0; }))
        return kNum;
      double sum = 0;
      if (measure == Dispersion::GeometricMean) {
        for (double x : numbers)
          sum += std::log(x);
        return finite_number(std::exp(sum / count));
      }
      // The count over the sum of reciprocals: 3 and 6 give 2 / 0.5 = 4.
      for (double x : numbers)
        sum += 1 / x;
      return finite_number(count / sum);
    }
    case Dispersion::SampleVariance:
    case Dispersion::SampleDeviation:
      // The sample forms divide by count - 1, which is zero for a single number.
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
  // The cases mirror the first switch, which has already ruled out a zero divisor.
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
      return finite_number(q);
  }
}

// Pairs hold y first and x second. For (1, 0), (3, 1), (8, 2) the centred products are 7 and sxx
// is 2, giving slope 3.5 and intercept 4 - 1 * 3.5 = 0.5.
std::expected<LineFit, ErrorKind> fit_line(std::span<const NumberPair> pairs) {
  if (pairs.size() < 2) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  const double syy = s.first_squares;
  const double sxx = s.second_squares;
  if (sxx == 0) return kDiv0;
  LineFit fit;
  fit.slope = s.products / sxx;
  fit.intercept = s.mean_first - s.mean_second * fit.slope;
  // Left unassigned for constant y, so a caller must test it before use; slope and intercept
  // remain valid in that case.
  if (syy != 0) fit.r_squared = s.products * s.products / (syy * sxx);
  return fit;
}

NumberResult correlation(std::span<const NumberPair> pairs) {
  if (pairs.size() < 2) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  if (s.first_squares == 0 || s.second_squares == 0) return kDiv0;
  // For (1, 0), (3, 1), (8, 2) this is 7 / sqrt(26 * 2), about 0.971.
  return finite_number(s.products / std::sqrt(s.first_squares * s.second_squares));
}

NumberResult covariance(std::span<const NumberPair> pairs, Covariance kind) {
  // d is what the divisor loses: products of 7 over three pairs give 3.5 for a sample and about
  // 2.33 for a population.
  const std::size_t d = kind == Covariance::Sample ? 1 : 0;
  if (pairs.size() < d + 1) return kDiv0;
  const CentredSums s = centred_sums(pairs);
  return finite_number(s.products / static_cast<double>(pairs.size() - d));
}

// Fits y on x and evaluates the line at each new x, in the order given. Both known lists must have
// the same length, which trend_body checks beforehand.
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
    // Reports Num where fit_line reports Div0 for the same lack of variation in x.
    if (sxx == 0) return kNum;
    slope = sxy / sxx;
    intercept = my - mx * slope;
  } else {
    double sxx = 0;
    // The fit through the origin uses raw products: y of 1, 3, 8 at x of 0, 1, 2 gives 19 / 5 =
    // 3.8, with the intercept left at 0.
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
    // Each prediction is tested on its own, so one overflow becomes a Num entry and does not
    // discard the whole array.
    if (std::isfinite(y)) {
      out.emplace_back(y);
    } else {
      out.emplace_back(ErrorKind::Num);
    }
  }
  return out;
}

namespace {

// Serves functions of the form array, number. Kernel is a template argument, so each instantiation
// is an ordinary function whose address fits in the constant table.
template <NumberResult (*Kernel)(std::span<const double>, double)>
Value array_and_number_body(std::span<const Expr> args, const CallContext& call) {
  // The array is read first, so its error wins over one in the number. Both positions must exist,
  // which the arity of 2 in the table states.
  const auto numbers = collect_array_numbers(args[0], call);
  if (!numbers) return Value(numbers.error());
  const NumberResult k = arg_number(args[1], call);
  if (!k) return Value(k.error());
  return number_value(Kernel(*numbers, *k));
}

// Passes the whole argument list on as one pool of numbers, so the measure sees no boundary
// between arguments.
template <Dispersion Measure>
Value dispersion_body(std::span<const Expr> args, const CallContext& call) {
  const auto numbers = collect_numbers_from_args(args, call);
  if (!numbers) return Value(numbers.error());
  return number_value(dispersion(Measure, *numbers));
}

// The entries line up with the arguments after the array: x has no default, and the significance
// falls back to 3 digits.
constexpr std::array<std::optional<double>, 2> kSignificanceDefault{std::nullopt, 3.0};
constexpr std::array<std::optional<double>, 1> kOrderDefault{0.0};

Value percentrank_body(std::span<const Expr> args, const CallContext& call) {
  const auto numbers = collect_array_numbers(args[0], call);
  if (!numbers) return Value(numbers.error());
  // Skipping the array makes index 0 the value to rank and index 1 the significance.
  const auto n = read_numbers<2>(args.subspan(1), call, kSignificanceDefault);
  if (!n) return Value(n.error());
  return number_value(percent_rank(*numbers, (*n)[0], (*n)[1]));
}

// RANK and RANK.EQ share the First variant; RANK.AVG differs just in how ties are placed.
template <RankTies Ties>
Value rank_body(std::span<const Expr> args, const CallContext& call) {
  // Here the number comes before the array, so its error is the one reported when both fail.
  const NumberResult number = arg_number(args[0], call);
  if (!number) return Value(number.error());
  const auto numbers = collect_array_numbers(args[1], call);
  if (!numbers) return Value(numbers.error());
  // Without a third argument the order is 0, which ranks from the largest down.
  const auto order = read_numbers<1>(args.subspan(2), call, kOrderDefault);
  if (!order) return Value(order.error());
  return number_value(rank_of(*number, *numbers, (*order)[0], Ties));
}

enum class FitPart : std::uint8_t { Slope, Intercept, RSquared };

// SLOPE, INTERCEPT and RSQ compute the same complete fit and differ just in the part they return.
template <FitPart Part>
Value fit_body(std::span<const Expr> args, const CallContext& call) {
  // The known y values come first and the known x values second, matching the pair order that
  // fit_line expects.
  const auto pairs = collect_number_pairs(args[0], args[1], call);
  if (!pairs) return Value(pairs.error());
  const auto fit = fit_line(*pairs);
  if (!fit) return Value(fit.error());
  switch (Part) {
    case FitPart::Slope:
      return number_value(finite_number(fit->slope));
    case FitPart::Intercept:
      return number_value(finite_number(fit->intercept));
    case FitPart::RSquared:
      // Constant y values leave no r_squared, so RSQ gives Div0 while SLOPE still succeeds with 0.
      if (!fit->r_squared) return Value(ErrorKind::Div0);
      return number_value(finite_number(*fit->r_squared));
  }
  return Value(ErrorKind::Value);
}

// Takes the new x first, then y and x. For the pairs (1, 0), (3, 1), (8, 2) and x = 3 the forecast
// is 3 * 3.5 + 0.5 = 11.
Value forecast_body(std::span<const Expr> args, const CallContext& call) {
  const NumberResult x = arg_number(args[0], call);
  if (!x) return Value(x.error());
  const auto pairs = collect_number_pairs(args[1], args[2], call);
  if (!pairs) return Value(pairs.error());
  const auto fit = fit_line(*pairs);
  if (!fit) return Value(fit.error());
  return number_value(finite_number(*x * fit->slope + fit->intercept));
}

Value correl_body(std::span<const Expr> args, const CallContext& call) {
  const auto pairs = collect_number_pairs(args[0], args[1], call);
  if (!pairs) return Value(pairs.error());
  return number_value(correlation(*pairs));
}

template <Covariance Kind>
Value covariance_body(std::span<const Expr> args, const CallContext& call) {
  const auto pairs = collect_number_pairs(args[0], args[1], call);
  if (!pairs) return Value(pairs.error());
  return number_value(covariance(*pairs, Kind));
}

// A TREND series: every value a number, with the argument's rows and columns as read.
struct Series {
  std::vector<double> numbers;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
};

std::expected<Series, ErrorKind> read_series(const Expr& arg, const CallContext& call) {
  const auto array = arg_array(arg, call);
  if (!array) return std::unexpected(array.error());
  // The shape is kept beside the flat list because trend_body needs it to lay out its result.
  const ArgShape shape = range_or_array_shape(*array);
  Series series{{}, shape.used_rows, shape.used_cols};
  CellsIter cells(*array);
  while (const Value* value = cells.next()) {
    if (value->is_error()) return std::unexpected(value->error());
    // A text or logical is refused, not skipped, because dropping it would shift later numbers
    // against the other series.
    if (!value->is_number()) return std::unexpected(ErrorKind::Value);
    series.numbers.push_back(value->number());
  }
  return series;
}

// Omitted arguments are filled in sequence: known x defaults to 1 to n, new x defaults to known x,
// and the constant defaults to true. Each later default depends on the earlier ones being settled.
Value trend_body(std::span<const Expr> args, const CallContext& call) {
  const auto known_y = read_series(args[0], call);
  if (!known_y) return Value(known_y.error());
  const std::size_t n = known_y->numbers.size();
  if (n == 0) return Value(ErrorKind::Value);
  Series known_x{{}, n, 1};
  if (given(args, 1)) {
    auto read = read_series(args[1], call);
    if (!read) return Value(read.error());
    // Unequal lengths give Ref, and the check also keeps trend_values from indexing past the
    // shorter list.
    if (read->numbers.size() != n) return Value(ErrorKind::Ref);
    known_x = std::move(*read);
  } else {
    for (std::size_t i = 1; i <= n; ++i)
      known_x.numbers.push_back(static_cast<double>(i));
  }
  // Copied after known_x has its final content, so an omitted third argument predicts at the known
  // points.
  Series new_x = known_x;
  if (given(args, 2)) {
    auto read = read_series(args[2], call);
    if (!read) return Value(read.error());
    new_x = std::move(*read);
  }
  bool with_constant = true;
  if (given(args, 3)) {
    const NumberResult read = arg_number(args[3], call);
    if (!read) return Value(read.error());
    // Zero forces the line through the origin; other numbers keep the intercept.
    with_constant = *read != 0;
  }
  auto values = trend_values(known_y->numbers, known_x.numbers, new_x.numbers, with_constant);
  if (!values) return Value(values.error());
  // The flat list has to fill rows times columns exactly before it may become an Array. A 2 by 3
  // shape needs six values; another count gives Value.
  if (values->size() != new_x.rows * new_x.cols) return Value(ErrorKind::Value);
  Array array{static_cast<std::uint32_t>(new_x.rows), static_cast<std::uint32_t>(new_x.cols),
              std::move(*values)};
  return Value(std::move(array));
}

// Names must be unique and in upper case to pass the registry's self-check. Older and newer
// spellings such as VAR and VAR.S share a body. The lifting positions name scalar arguments by
// index from 0, so LARGE lists 1 for k and leaves out its array at 0. The table has static
// storage, which the registry needs because it keeps pointers to these entries.
constexpr FormulaFunction kFunctions[] = {
    {.name = "MEDIAN", .arity = {1, 255}, .body = number_list_body<median>},
    {.name = "MODE", .arity = {1, 255}, .body = number_list_body<mode_of>},
    {.name = "MODE.SNGL", .arity = {1, 255}, .body = number_list_body<mode_of>},
    {.name = "VAR", .arity = {1, 255}, .body = dispersion_body<Dispersion::SampleVariance>},
    {.name = "VAR.S", .arity = {1, 255}, .body = dispersion_body<Dispersion::SampleVariance>},
    {.name = "VAR.P", .arity = {1, 255}, .body = dispersion_body<Dispersion::PopulationVariance>},
    {.name = "VARP", .arity = {1, 255}, .body = dispersion_body<Dispersion::PopulationVariance>},
    {.name = "STDEV", .arity = {1, 255}, .body = dispersion_body<Dispersion::SampleDeviation>},
    {.name = "STDEV.S", .arity = {1, 255}, .body = dispersion_body<Dispersion::SampleDeviation>},
    {.name = "STDEV.P",
     .arity = {1, 255},
     .body = dispersion_body<Dispersion::PopulationDeviation>},
    {.name = "STDEVP", .arity = {1, 255}, .body = dispersion_body<Dispersion::PopulationDeviation>},
    {.name = "LARGE",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<kth_largest>},
    {.name = "SMALL",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<kth_smallest>},
    {.name = "RANK",
     .arity = {2, 3},
     .lifting = lift_positions({0, 2}),
     .body = rank_body<RankTies::First>},
    {.name = "RANK.EQ",
     .arity = {2, 3},
     .lifting = lift_positions({0, 2}),
     .body = rank_body<RankTies::First>},
    {.name = "RANK.AVG",
     .arity = {2, 3},
     .lifting = lift_positions({0, 2}),
     .body = rank_body<RankTies::Average>},
    {.name = "PERCENTILE",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<percentile_inclusive>},
    {.name = "PERCENTILE.INC",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<percentile_inclusive>},
    {.name = "PERCENTILE.EXC",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<percentile_exclusive>},
    {.name = "QUARTILE",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<quartile_inclusive>},
    {.name = "QUARTILE.INC",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<quartile_inclusive>},
    {.name = "QUARTILE.EXC",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = array_and_number_body<quartile_exclusive>},
    {.name = "PERCENTRANK", .arity = {2, 3}, .body = percentrank_body},
    {.name = "PERCENTRANK.INC", .arity = {2, 3}, .body = percentrank_body},
    {.name = "CORREL", .arity = {2, 2}, .body = correl_body},
    {.name = "COVAR", .arity = {2, 2}, .body = covariance_body<Covariance::Population>},
    {.name = "COVARIANCE.P", .arity = {2, 2}, .body = covariance_body<Covariance::Population>},
    {.name = "COVARIANCE.S", .arity = {2, 2}, .body = covariance_body<Covariance::Sample>},
    {.name = "SLOPE", .arity = {2, 2}, .body = fit_body<FitPart::Slope>},
    {.name = "INTERCEPT", .arity = {2, 2}, .body = fit_body<FitPart::Intercept>},
    {.name = "RSQ", .arity = {2, 2}, .body = fit_body<FitPart::RSquared>},
    {.name = "FORECAST", .arity = {3, 3}, .body = forecast_body},
    {.name = "FORECAST.LINEAR", .arity = {3, 3}, .body = forecast_body},
    {.name = "TREND", .arity = {1, 4}, .body = trend_body},
    {.name = "GEOMEAN", .arity = {1, 255}, .body = dispersion_body<Dispersion::GeometricMean>},
    {.name = "HARMEAN", .arity = {1, 255}, .body = dispersion_body<Dispersion::HarmonicMean>},
    {.name = "DEVSQ", .arity = {1, 255}, .body = dispersion_body<Dispersion::SquaredDeviations>},
    {.name = "AVEDEV",
     .arity = {1, 255},
     .body = dispersion_body<Dispersion::MeanAbsoluteDeviation>},
};

}  // namespace

FunctionFamily statistical_family() {
  // The count must match the entries in kFunctions; adding one without raising it makes the
  // self-check fail and builtin_index throw.
  return {"statistical", 38, kFunctions};
}

}  // namespace norva::formula
