/*
 * Numeric kernels for spreadsheet math: rounding to digits and multiples, elementary functions,
 * number theory, random numbers, dense matrices and the numbered aggregate computations. They take
 * plain doubles, spans or row-major matrices and report failure as an ErrorKind inside
 * std::expected. Results that could overflow are tested first, mostly by finite_number, so an
 * infinity becomes Num. The rounding kernels cut a quotient to 15 digits before taking a whole
 * number, so binary noise cannot move it to the neighbouring step. Determinant and inverse share
 * one LU factorisation, and the random counter is the sole state kept between calls.
 */
#include "norva/engine_formula/functions/math.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "norva/engine_formula/functions/statistical.hpp"

namespace norva::formula {

namespace {

// Below this bound a double holds every whole number exactly, so GCD and LCM stay exact in both
// directions of the conversion.
constexpr double kTwoTo53 = 9007199254740992.0;

// Rounding never shows a negative zero.
double without_negative_zero(double x) {
  // Negative zero compares equal to 0, so the test catches it and returns the positive literal.
  return x == 0 ? 0.0 : x;
}

// Expects a non-negative value: 2.5 gives 3 and 2.4 gives 2. Callers pass a magnitude and put the
// sign back with copysign.
double round_half_away(double a) {
  return a - std::trunc(a) >= 0.5 ? std::floor(a) + 1 : std::floor(a);
}

// The integer parts that GCD and LCM accept.
std::optional<std::uint64_t> whole_operand(double x) {
  // 12.9 is read as 12 and -0.5 as 0, while -1 is refused. The negated test also refuses NaN, for
  // which the cast would be undefined.
  const double f = std::trunc(x);
  if (!(f >= 0 && f < kTwoTo53)) return std::nullopt;
  return static_cast<std::uint64_t>(f);
}

}  // namespace

// The common exit of the kernels: overflow and undefined results become Num instead of reaching a
// cell.
NumberResult finite_number(double x) {
  if (!std::isfinite(x)) return std::unexpected(ErrorKind::Num);
  return x;
}

// Scales so that the wanted digit is the units digit, rounds the magnitude, then scales back.
// 1234.5 at -2 digits becomes 12.345, then 12 (Up: 13), then 1200 (Up: 1300).
NumberResult round_digits(double x, double digits, DigitRounding mode) {
  const double d = std::trunc(digits);
  if (d > 300) return x;
  if (d < -300) return 0.0;
  // The power is taken of the absolute digit count, and the division below handles the other
  // direction, because negative powers of ten have no exact binary form.
  const double p = std::pow(10.0, std::fabs(d));
  const double scaled = d >= 0 ? x * p : x / p;
  // From 1e15 up the scaled value has no fraction left at 15 digits: every mode keeps it, so the
  // result is the number as shown. This also covers a scaling that overflows.
  if (!(std::fabs(scaled) < 1e15))
    return finite_number(without_negative_zero(round_to_15_digits(x)));
  // 1.005 * 100 is 100.49999999999999 in binary; at 15 digits it is 100.5, so Nearest gives 1.01
  // and not 1.
  const double s = round_to_15_digits(scaled);
  const double a = std::fabs(s);
  double m = 0;
  switch (mode) {
    case DigitRounding::Nearest:
      m = round_half_away(a);
      break;
    case DigitRounding::Up:
      m = std::ceil(a);
      break;
    case DigitRounding::Down:
      m = std::floor(a);
      break;
  }
  m = std::copysign(m, s);
  const double r = d >= 0 ? m / p : m * p;
  if (r == 0) return 0.0;
  return finite_number(round_to_15_digits(r));
}

// With a positive significance negatives move towards zero: -2.5 by 2 has quotient -1.25, ceiling
// -1, result -2. With both negative the quotient is 1.25, so the result is -4.
NumberResult ceiling_multiple(double number, double significance) {
  if (significance == 0) return 0.0;
  if (number > 0 && significance < 0) return std::unexpected(ErrorKind::Num);
  const double q = std::ceil(round_to_15_digits(number / significance));
  return finite_number(without_negative_zero(round_to_15_digits(q * significance)));
}

// The zero test on number comes first, so 0 by 0 gives 0 and not Div0. -2.5 by 2 gives -4, and
// -2.5 by -2 gives -2.
NumberResult floor_multiple(double number, double significance) {
  if (number == 0) return 0.0;
  if (significance == 0) return std::unexpected(ErrorKind::Div0);
  if (number > 0 && significance < 0) return std::unexpected(ErrorKind::Num);
  const double q = std::floor(round_to_15_digits(number / significance));
  return finite_number(without_negative_zero(round_to_15_digits(q * significance)));
}

// The sign of significance is dropped, and mode matters for negative numbers alone: -5.5 by 2
// gives -4 with mode 0 and -6 otherwise.
NumberResult ceiling_math(double number, double significance, double mode) {
  if (significance == 0) return 0.0;
  const double a = std::fabs(significance);
  const double q = round_to_15_digits(number / a);
  const double k = number < 0 && mode != 0 ? std::floor(q) : std::ceil(q);
  return finite_number(without_negative_zero(round_to_15_digits(a * k)));
}

// Mirror of ceiling_math: -5.5 by 2 gives -6 with mode 0 and -4 with another mode.
NumberResult floor_math(double number, double significance, double mode) {
  if (significance == 0) return 0.0;
  const double a = std::fabs(significance);
  const double q = round_to_15_digits(number / a);
  const double k = number < 0 && mode != 0 ? std::ceil(q) : std::floor(q);
  return finite_number(without_negative_zero(round_to_15_digits(a * k)));
}

// Operands of opposite sign give Num. 10 by 3 has quotient 3.33, which rounds to 3 and gives 9; a
// half goes away from zero.
NumberResult round_to_multiple(double number, double multiple) {
  if (multiple == 0) return 0.0;
  if (number * multiple < 0) return std::unexpected(ErrorKind::Num);
  const double q = round_to_15_digits(number / multiple);
  const double k = std::copysign(round_half_away(std::fabs(q)), q);
  return finite_number(without_negative_zero(round_to_15_digits(k * multiple)));
}

// Rounds away from zero to an even number: 1.5 gives 2, 3 gives 4, -1 gives -2, and 0 stays 0.
double even_integer(double x) {
  double b = std::ceil(std::fabs(x));
  if (std::fmod(b, 2) != 0) b += 1;
  return x < 0 ? -b : b;
}

// Zero counts as even here, so it moves to 1; 2 gives 3 and -2 gives -3.
double odd_integer(double x) {
  double b = std::ceil(std::fabs(x));
  if (std::fmod(b, 2) != 1) b += 1;
  return x < 0 ? -b : b;
}

// fmod takes the sign of number, but the result must take that of divisor. -3 by 2 leaves -1,
// corrected to 1. A zero remainder is left alone, or it would turn into the divisor.
NumberResult modulo(double number, double divisor) {
  if (divisor == 0) return std::unexpected(ErrorKind::Div0);
  double r = std::fmod(number, divisor);
  if (r != 0 && (r < 0) != (divisor < 0)) r += divisor;
  return finite_number(r);
}

// 0.3 / 0.1 is 2.9999999999999996 in binary; rounding before the cut gives 3 and not 2. -7 by 2
// gives -3.
NumberResult quotient(double numerator, double denominator) {
  if (denominator == 0) return std::unexpected(ErrorKind::Div0);
  return finite_number(
      without_negative_zero(std::trunc(round_to_15_digits(numerator / denominator))));
}

double sign_of(double x) {
  return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

// Arguments outside a function's domain are refused up front; overflow, such as Exp of 1000, is
// caught by finite_number. The last return serves values that are no enumerator.
NumberResult elementary(Elementary function, double x) {
  const auto num = std::unexpected(ErrorKind::Num);
  switch (function) {
    case Elementary::Sqrt:
      if (x < 0) return num;
      return finite_number(std::sqrt(x));
    case Elementary::SqrtPi:
      if (x < 0) return num;
      return finite_number(std::sqrt(x * kPi));
    case Elementary::Exp:
      return finite_number(std::exp(x));
    case Elementary::Ln:
      if (x <= 0) return num;
      return finite_number(std::log(x));
    case Elementary::Log10:
      if (x <= 0) return num;
      return finite_number(round_to_15_digits(std::log10(x)));
    case Elementary::Sin:
      return finite_number(std::sin(x));
    case Elementary::Cos:
      return finite_number(std::cos(x));
    case Elementary::Tan:
      return finite_number(std::tan(x));
    case Elementary::Asin:
      if (std::fabs(x) > 1) return num;
      return finite_number(std::asin(x));
    case Elementary::Acos:
      if (std::fabs(x) > 1) return num;
      return finite_number(std::acos(x));
    case Elementary::Atan:
      return finite_number(std::atan(x));
    case Elementary::Sinh:
      return finite_number(std::sinh(x));
    case Elementary::Cosh:
      return finite_number(std::cosh(x));
    case Elementary::Tanh:
      return finite_number(std::tanh(x));
    case Elementary::Degrees:
      return finite_number(x * 57.29577951308232);
    case Elementary::Radians:
      return finite_number(x * 0.017453292519943295);
  }
  return num;
}

// A zero base is settled by hand: exponent 0 gives Num, a negative one Div0, a positive one 0. A
// negative base with a fractional exponent has no real result.
NumberResult power(double base, double exponent) {
  if (base != 0) {
    if (base < 0 && exponent - std::trunc(exponent) != 0) return std::unexpected(ErrorKind::Num);
    return finite_number(std::pow(base, exponent));
  }
  if (exponent == 0) return std::unexpected(ErrorKind::Num);
  if (exponent < 0) return std::unexpected(ErrorKind::Div0);
  return 0.0;
}

// Base 1 has logarithm 0, hence Div0. Base 10 takes log10 directly, and the rounding turns
// 3.0000000000000004 for 125 to base 5 into 3.
NumberResult log_base(double x, double base) {
  if (x <= 0 || base <= 0) return std::unexpected(ErrorKind::Num);
  if (base == 1) return std::unexpected(ErrorKind::Div0);
  const double r = base == 10 ? std::log10(x) : std::log(x) / std::log(base);
  return finite_number(round_to_15_digits(r));
}

// Takes x before y, the reverse of std::atan2, and refuses the origin, for which std::atan2 would
// return a value.
NumberResult atan2_point(double x, double y) {
  if (x == 0 && y == 0) return std::unexpected(ErrorKind::Div0);
  return finite_number(std::atan2(y, x));
}

// Starts at 0 because gcd(0, f) is f; an empty list therefore gives 0.
NumberResult gcd_of(std::span<const double> numbers) {
  std::uint64_t g = 0;
  for (double x : numbers) {
    const auto f = whole_operand(x);
    if (!f) return std::unexpected(ErrorKind::Num);
    g = std::gcd(g, *f);
  }
  return static_cast<double>(g);
}

// Once a zero is met the result stays 0, yet the loop goes on so that a later negative operand
// still gives Num.
NumberResult lcm_of(std::span<const double> numbers) {
  std::uint64_t m = 1;
  for (double x : numbers) {
    const auto f = whole_operand(x);
    if (!f) return std::unexpected(ErrorKind::Num);
    if (m == 0) continue;
    if (*f == 0) {
      m = 0;
      continue;
    }
    std::uint64_t next = 0;
    // Dividing before multiplying keeps the product small: 4 and 6 give 4 / 2 * 6 = 12. Both
    // operands are above 0 here, so the gcd is too.
    if (__builtin_mul_overflow(m / std::gcd(m, *f), *f, &next) ||
        next >= static_cast<std::uint64_t>(kTwoTo53))
      return std::unexpected(ErrorKind::Num);
    m = next;
  }
  return static_cast<double>(m);
}

// 170! is the largest factorial a double can hold, so the range test replaces a check of the
// result.
NumberResult factorial(double n) {
  const double k = std::trunc(n);
  if (k < 0 || k > 170) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = 2; i <= k; ++i)
    r *= i;
  return r;
}

// Steps down by two: 7 gives 7 * 5 * 3 = 105. For 0 and -1 the loop does not run and the result is
// 1.
NumberResult double_factorial(double n) {
  const double k = std::trunc(n);
  if (k < -1 || k > 300) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = k; i > 1; i -= 2)
    r *= i;
  return finite_number(r);
}

// Uses the smaller of k and n - k to shorten the loop. For 5 and 3 it runs twice: 4 * 1 / 1 = 4,
// then 5 * 4 / 2 = 10. Each partial result is itself a binomial coefficient, so rounding to a
// whole number removes division error only.
NumberResult combinations(double n, double k) {
  n = std::trunc(n);
  k = std::trunc(k);
  if (n < k || n < 0 || k < 0) return std::unexpected(ErrorKind::Num);
  const double e = std::min(k, n - k);
  const double b = n - e;
  double r = 1;
  // Every step multiplies by at least 1, so an infinite product stays infinite.
  for (double i = 1; i <= e && std::isfinite(r); ++i)
    r = std::round((b + i) * r / i);
  return finite_number(r);
}

// Multiplies k falling factors, 5 * 4 = 20 for 5 and 2, and stops at infinity so that a huge k
// cannot keep it looping.
NumberResult permutations(double n, double k) {
  n = std::trunc(n);
  k = std::trunc(k);
  if (n < k || n < 0 || k < 0) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = 0; i < k && std::isfinite(r); ++i)
    r *= n - i;
  return finite_number(r);
}

// Each call takes its own counter value, also across threads, and mixes it with the clock bits.
// Relaxed order is enough, as no other data depends on the counter.
double random_unit(double clock_serial) {
  static std::atomic<std::uint64_t> counter{0x9E3779B97F4A7C15ull};
  std::uint64_t s = counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
  s ^= std::rotl(std::bit_cast<std::uint64_t>(clock_serial), 17);
  s ^= s >> 30;
  s *= 0xBF58476D1CE4E5B9ull;
  s ^= s >> 27;
  s *= 0x94D049BB133111EBull;
  s ^= s >> 31;
  // Keeps the top 53 bits, as many as a double's significand holds, so the result is at least 0
  // and below 1.
  return static_cast<double>(s >> 11) * 0x1p-53;
}

// Draws among the whole numbers inside the bounds: 1.2 to 3.8 gives 2 or 3, and 1.2 to 1.8 holds
// none, hence Num. The min guards wide ranges, where hi - lo + 1 is rounded.
NumberResult random_between(double bottom, double top, double clock_serial) {
  const double lo = std::ceil(bottom);
  const double hi = std::floor(top);
  if (lo > hi) return std::unexpected(ErrorKind::Num);
  const double f = std::floor((hi - lo + 1) * random_unit(clock_serial));
  return finite_number(std::min(lo + f, hi));
}

// Factorises in place on its own copy: multipliers of the unit lower triangle go below the
// diagonal, the upper triangle on and above it. permutation[i] names the original row now at i. No
// usable pivot gives nullopt.
std::optional<LuFactors> lu_decompose(std::vector<double> elements, std::uint32_t order) {
  const std::size_t n = order;
  LuFactors out;
  out.permutation.resize(n);
  std::iota(out.permutation.begin(), out.permutation.end(), 0u);
  double largest = 0;
  for (double x : elements)
    largest = std::max(largest, std::fabs(x));
  // The pivot limit scales with the largest element, so a matrix of tiny numbers is not taken for
  // singular; the floor keeps it above 0 for an all-zero matrix.
  const double threshold = elements.empty() ? 1e-315 : std::max(largest, 1e-300) * 1e-15;
  auto at = [&](std::size_t r, std::size_t c) -> double& { return elements[r * n + c]; };
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r < n; ++r) {
      if (std::fabs(at(r, i)) >= std::fabs(at(pivot, i))) pivot = r;
    }
    if (!(std::fabs(at(pivot, i)) > threshold)) return std::nullopt;
    if (pivot != i) {
      // Whole rows are swapped, stored multipliers included, so the lower triangle keeps matching
      // the permutation.
      std::swap_ranges(elements.begin() + i * n, elements.begin() + (i + 1) * n,
                       elements.begin() + pivot * n);
      std::swap(out.permutation[i], out.permutation[pivot]);
      out.sign = -out.sign;
    }
    for (std::size_t r = i + 1; r < n; ++r) {
      const double f = at(r, i) / at(i, i);
      at(r, i) = f;
      for (std::size_t c = i + 1; c < n; ++c)
        at(r, c) -= at(i, c) * f;
    }
  }
  out.lu = std::move(elements);
  return out;
}

// Product of the diagonal times the sign of the row swaps; a matrix without a usable pivot gives
// 0, not an error.
NumberResult determinant(const Matrix& matrix) {
  if (matrix.rows != matrix.cols) return std::unexpected(ErrorKind::Value);
  const auto factors = lu_decompose(matrix.elements, matrix.rows);
  if (!factors) return 0.0;
  double d = factors->sign;
  for (std::size_t i = 0; i < matrix.rows; ++i)
    d *= factors->lu[i * matrix.rows + i];
  return finite_number(d);
}

// Solves for one column of the result at a time, reusing a single factorisation; a singular matrix
// gives Num.
MatrixResult inverse(const Matrix& matrix) {
  if (matrix.rows != matrix.cols) return std::unexpected(ErrorKind::Value);
  const std::size_t n = matrix.rows;
  const auto factors = lu_decompose(matrix.elements, matrix.rows);
  if (!factors) return std::unexpected(ErrorKind::Num);
  const auto lu = [&](std::size_t r, std::size_t c) { return factors->lu[r * n + c]; };
  Matrix out{matrix.rows, matrix.cols, std::vector<double>(n * n)};
  std::vector<double> b(n);
  for (std::size_t l = 0; l < n; ++l) {
    for (std::size_t k = 0; k < n; ++k)
      b[k] = factors->permutation[k] == l ? 1.0 : 0.0;
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j)
        b[i] -= lu(i, j) * b[j];
    }
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t k = i + 1; k < n; ++k)
        b[i] -= lu(i, k) * b[k];
      b[i] /= lu(i, i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(b[i])) return std::unexpected(ErrorKind::Num);
      out.elements[i * n + l] = b[i];
    }
  }
  return out;
}

// The element count is widened to 64 bits and checked before the allocation, as a 32-bit product
// could wrap.
MatrixResult matrix_product(const Matrix& left, const Matrix& right) {
  if (left.cols != right.rows) return std::unexpected(ErrorKind::Value);
  if (std::uint64_t{left.rows} * right.cols > kMaxMatrixElements)
    return std::unexpected(ErrorKind::Num);
  Matrix out{left.rows, right.cols, std::vector<double>(std::size_t{left.rows} * right.cols)};
  for (std::size_t i = 0; i < left.rows; ++i) {
    for (std::size_t j = 0; j < right.cols; ++j) {
      double sum = 0;
      for (std::size_t k = 0; k < left.cols; ++k)
        sum += left.elements[i * left.cols + k] * right.elements[k * right.cols + j];
      if (!std::isfinite(sum)) return std::unexpected(ErrorKind::Num);
      out.elements[i * right.cols + j] = sum;
    }
  }
  return out;
}

// The negated range test also refuses NaN and makes the cast to 32 bits well defined.
MatrixResult identity(double dimension) {
  const double n = std::trunc(dimension);
  if (!(n > 0 && n <= 1'048'576)) return std::unexpected(ErrorKind::Value);
  const auto order = static_cast<std::uint32_t>(n);
  if (std::uint64_t{order} * order > kMaxMatrixElements) return std::unexpected(ErrorKind::Num);
  Matrix out{order, order, std::vector<double>(std::size_t{order} * order)};
  for (std::size_t i = 0; i < order; ++i)
    out.elements[i * order + i] = 1;
  return out;
}

// Dispatches on the computation number. On an empty list the average gives Div0, while sum,
// product and extremes give 0. k is read by 14 to 19 only, and an unlisted number leaves the
// initial Value error.
NumberResult aggregate_computation(std::uint32_t number, std::span<const double> numbers,
                                   std::uint32_t nonblank, double k) {
  const auto fold = [&](double start, auto step) {
    double acc = start;
    for (double x : numbers)
      acc = step(acc, x);
    return acc;
  };
  const auto extreme = [&](auto better) {
    if (numbers.empty()) return 0.0;
    double best = numbers.front();
    for (double x : numbers)
      best = better(x, best) ? x : best;
    return best;
  };
  NumberResult r = std::unexpected(ErrorKind::Value);
  switch (number) {
    case 1:
      if (numbers.empty()) return std::unexpected(ErrorKind::Div0);
      r = fold(0.0, std::plus<>()) / static_cast<double>(numbers.size());
      break;
    case 2:
      return static_cast<double>(numbers.size());
    case 3:
      return static_cast<double>(nonblank);
    case 4:
      r = extreme(std::greater<>());
      break;
    case 5:
      r = extreme(std::less<>());
      break;
    case 6:
      r = numbers.empty() ? 0.0 : fold(1.0, std::multiplies<>());
      break;
    case 7:
      r = dispersion(Dispersion::SampleDeviation, numbers);
      break;
    case 8:
      r = dispersion(Dispersion::PopulationDeviation, numbers);
      break;
    case 9:
      r = fold(0.0, std::plus<>());
      break;
    case 10:
      r = dispersion(Dispersion::SampleVariance, numbers);
      break;
    case 11:
      r = dispersion(Dispersion::PopulationVariance, numbers);
      break;
    case 12:
      r = median(numbers);
      break;
    case 13:
      r = mode_of(numbers);
      break;
    case 14:
      r = kth_largest(numbers, k);
      break;
    case 15:
      r = kth_smallest(numbers, k);
      break;
    case 16:
      r = percentile_inclusive(numbers, k);
      break;
    case 17:
      r = quartile_inclusive(numbers, k);
      break;
    case 18:
      r = percentile_exclusive(numbers, k);
      break;
    case 19:
      r = quartile_exclusive(numbers, k);
      break;
    default:
      break;
  }
  if (!r) return r;
  return finite_number(*r);
}

}  // namespace norva::formula
