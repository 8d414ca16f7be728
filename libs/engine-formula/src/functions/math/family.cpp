/*
 * Implements the math function family: the first half holds numeric kernels on plain doubles and
 * matrices, the second the bodies that read formula arguments, call a kernel and turn the result
 * into a Value. The kFunctions table at the end binds each formula name to its body, its argument
 * counts and its flags, and math_family hands that table out. Errors travel as ErrorKind in
 * std::expected and become error Values in the bodies. The conditional functions share one route:
 * prepare range-criterion pairs, walk the positions, fold the matches. SUBTOTAL and AGGREGATE
 * share an accumulator filled by a walk that knows hidden rows and nested subtotals.
 */
#include "norva/engine_formula/functions/math.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <type_traits>

#include "../function_args.hpp"
#include "norva/engine_formula/functions/criteria.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/functions/statistical.hpp"

namespace norva::formula {

namespace {

// Whole numbers below this bound convert between double and 64-bit integer without loss, which
// whole_operand and lcm_of rely on.
constexpr double kTwoTo53 = 9007199254740992.0;

// Rounding never shows a negative zero.
double without_negative_zero(double x) {
  return x == 0 ? 0.0 : x;
}

// Meant for magnitudes: 0.5 gives 1 and 0.49 gives 0. Comparing the fraction itself avoids adding
// 0.5, which can round up a value just below a half.
double round_half_away(double a) {
  return a - std::trunc(a) >= 0.5 ? std::floor(a) + 1 : std::floor(a);
}

// The integer parts that GCD and LCM accept.
std::optional<std::uint64_t> whole_operand(double x) {
  // The fraction is cut before the sign test, so -0.9 passes as 0 and -1 fails. NaN fails the
  // negated comparison too.
  const double f = std::trunc(x);
  if (!(f >= 0 && f < kTwoTo53)) return std::nullopt;
  return static_cast<std::uint64_t>(f);
}

}  // namespace

// Kernels pass results through here so that no infinity or NaN reaches a formula; both become Num.
NumberResult finite_number(double x) {
  if (!std::isfinite(x)) return std::unexpected(ErrorKind::Num);
  return x;
}

// Moves the wanted digit to the units place, rounds the magnitude and moves it back. 1250 at -2
// digits scales to 12.5: Nearest and Up give 1300, Down gives 1200.
NumberResult round_digits(double x, double digits, DigitRounding mode) {
  const double d = std::trunc(digits);
  // These bounds keep the power of ten below finite: that many decimals leave x as it is, and
  // rounding that far left of the point gives 0.
  if (d > 300) return x;
  if (d < -300) return 0.0;
  const double p = std::pow(10.0, std::fabs(d));
  const double scaled = d >= 0 ? x * p : x / p;
  // From 1e15 up the scaled value has no fraction left at 15 digits: every mode keeps it, so the
  // result is the number as shown. This also covers a scaling that overflows.
  if (!(std::fabs(scaled) < 1e15))
    return finite_number(without_negative_zero(round_to_15_digits(x)));
  // Works on the 15-digit form because scaling adds binary noise: 1.005 * 100 comes out just under
  // 100.5 and would otherwise round down.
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
  // The modes worked on the magnitude, so Up means away from zero and Down towards it; the sign
  // returns here. -1.5 at 0 digits gives -2 for Up and -1 for Down.
  m = std::copysign(m, s);
  const double r = d >= 0 ? m / p : m * p;
  if (r == 0) return 0.0;
  return finite_number(round_to_15_digits(r));
}

// Takes the ceiling of the quotient, so the direction follows the signs: -7 by 3 gives -6, -7 by
// -3 gives -9. A positive number with a negative significance is Num.
NumberResult ceiling_multiple(double number, double significance) {
  if (significance == 0) return 0.0;
  if (number > 0 && significance < 0) return std::unexpected(ErrorKind::Num);
  const double q = std::ceil(round_to_15_digits(number / significance));
  return finite_number(without_negative_zero(round_to_15_digits(q * significance)));
}

// Checks run in a fixed order: a zero number gives 0 even when significance is 0, and only then
// does a zero significance give Div0. -7 by 3 gives -9.
NumberResult floor_multiple(double number, double significance) {
  if (number == 0) return 0.0;
  if (significance == 0) return std::unexpected(ErrorKind::Div0);
  if (number > 0 && significance < 0) return std::unexpected(ErrorKind::Num);
  const double q = std::floor(round_to_15_digits(number / significance));
  return finite_number(without_negative_zero(round_to_15_digits(q * significance)));
}

// Uses the size of significance alone. For negatives a non-zero mode switches from towards zero to
// away from it: -7 by 3 gives -6 or, with mode 1, -9.
NumberResult ceiling_math(double number, double significance, double mode) {
  if (significance == 0) return 0.0;
  const double a = std::fabs(significance);
  const double q = round_to_15_digits(number / a);
  const double k = number < 0 && mode != 0 ? std::floor(q) : std::ceil(q);
  return finite_number(without_negative_zero(round_to_15_digits(a * k)));
}

// For negatives a non-zero mode switches from away from zero to towards it: -7 by 3 gives -9 or,
// with mode 1, -6.
NumberResult floor_math(double number, double significance, double mode) {
  if (significance == 0) return 0.0;
  const double a = std::fabs(significance);
  const double q = round_to_15_digits(number / a);
  const double k = number < 0 && mode != 0 ? std::ceil(q) : std::floor(q);
  return finite_number(without_negative_zero(round_to_15_digits(a * k)));
}

// Rounds the quotient's magnitude, half away from zero, then multiplies back: 7.5 by 5 has
// quotient 1.5, which becomes 2 and gives 10. Opposite signs give Num.
NumberResult round_to_multiple(double number, double multiple) {
  if (multiple == 0) return 0.0;
  if (number * multiple < 0) return std::unexpected(ErrorKind::Num);
  const double q = round_to_15_digits(number / multiple);
  const double k = std::copysign(round_half_away(std::fabs(q)), q);
  return finite_number(without_negative_zero(round_to_15_digits(k * multiple)));
}

// Works on the magnitude, so negatives grow away from zero: -2.1 has ceiling 3, which is odd, so
// the result is -4.
double even_integer(double x) {
  double b = std::ceil(std::fabs(x));
  if (std::fmod(b, 2) != 0) b += 1;
  return x < 0 ? -b : b;
}

// A magnitude of 0 has remainder 0, not 1, and so becomes 1; -1.5 has ceiling 2 and gives -3.
double odd_integer(double x) {
  double b = std::ceil(std::fabs(x));
  if (std::fmod(b, 2) != 1) b += 1;
  return x < 0 ? -b : b;
}

// Moves the fmod remainder to the side of the divisor: 7 by -3 leaves 1, and 1 + -3 = -2. Without
// the test for r != 0 an exact division by a negative number would return the divisor.
NumberResult modulo(double number, double divisor) {
  if (divisor == 0) return std::unexpected(ErrorKind::Div0);
  double r = std::fmod(number, divisor);
  if (r != 0 && (r < 0) != (divisor < 0)) r += divisor;
  return finite_number(r);
}

// Cuts towards zero after a 15-digit rounding, so a quotient that falls just short of a whole
// number is not cut to the one below.
NumberResult quotient(double numerator, double denominator) {
  if (denominator == 0) return std::unexpected(ErrorKind::Div0);
  return finite_number(
      without_negative_zero(std::trunc(round_to_15_digits(numerator / denominator))));
}

double sign_of(double x) {
  return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

// Each case tests its own domain before calling the library, so the logarithms of 0 give Num
// directly; finite_number catches the rest, such as an overflowing Cosh.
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

// 0 to the power 0 is Num here, where std::pow would return 1, and 0 to a negative power is Div0.
// Negative bases accept whole exponents only: -2 to 3 gives -8, -2 to 0.5 gives Num.
NumberResult power(double base, double exponent) {
  if (base != 0) {
    if (base < 0 && exponent - std::trunc(exponent) != 0) return std::unexpected(ErrorKind::Num);
    return finite_number(std::pow(base, exponent));
  }
  if (exponent == 0) return std::unexpected(ErrorKind::Num);
  if (exponent < 0) return std::unexpected(ErrorKind::Div0);
  return 0.0;
}

// The two domain checks come before the test for base 1, so a non-positive x gives Num even with
// base 1. The quotient of logarithms carries noise that the 15-digit rounding removes.
NumberResult log_base(double x, double base) {
  if (x <= 0 || base <= 0) return std::unexpected(ErrorKind::Num);
  if (base == 1) return std::unexpected(ErrorKind::Div0);
  const double r = base == 10 ? std::log10(x) : std::log(x) / std::log(base);
  return finite_number(round_to_15_digits(r));
}

// The x coordinate comes first: (0, 1) is the point straight up and gives half of pi.
NumberResult atan2_point(double x, double y) {
  if (x == 0 && y == 0) return std::unexpected(ErrorKind::Div0);
  return finite_number(std::atan2(y, x));
}

// Folds from 0, the neutral value of gcd: 24 and 36 go 0, 24, 12. One operand that whole_operand
// refuses fails the whole call.
NumberResult gcd_of(std::span<const double> numbers) {
  std::uint64_t g = 0;
  for (double x : numbers) {
    const auto f = whole_operand(x);
    if (!f) return std::unexpected(ErrorKind::Num);
    g = std::gcd(g, *f);
  }
  return static_cast<double>(g);
}

// Zero absorbs every later operand, but each is still validated, so 0 followed by -1 gives Num and
// not 0. An empty list gives 1.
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
    // The overflow builtin catches a product beyond 64 bits, the second test one too large to be
    // an exact double. Dividing by the gcd first avoids needless failures.
    if (__builtin_mul_overflow(m / std::gcd(m, *f), *f, &next) ||
        next >= static_cast<std::uint64_t>(kTwoTo53))
      return std::unexpected(ErrorKind::Num);
    m = next;
  }
  return static_cast<double>(m);
}

// Cuts the fraction, so 5.9 gives 120; the limit of 170 keeps the product finite, hence no check
// at the end.
NumberResult factorial(double n) {
  const double k = std::trunc(n);
  if (k < 0 || k > 170) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = 2; i <= k; ++i)
    r *= i;
  return r;
}

// Multiplies every second number downwards: 8 gives 8 * 6 * 4 * 2 = 384. -1 is accepted and, like
// 0, gives the empty product 1.
NumberResult double_factorial(double n) {
  const double k = std::trunc(n);
  if (k < -1 || k > 300) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = k; i > 1; i -= 2)
    r *= i;
  return finite_number(r);
}

// Builds the coefficient factor by factor. For 6 and 4, e is 2 and b is 4: 5 / 1 = 5, then 6 * 5 /
// 2 = 15. Multiplying before dividing keeps each partial result whole, up to rounding.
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

// The product of n, n - 1 and so on, k factors long; k = 0 gives 1. The finiteness test ends the
// loop early when n and k are huge.
NumberResult permutations(double n, double k) {
  n = std::trunc(n);
  k = std::trunc(k);
  if (n < k || n < 0 || k < 0) return std::unexpected(ErrorKind::Num);
  double r = 1;
  for (double i = 0; i < k && std::isfinite(r); ++i)
    r *= n - i;
  return finite_number(r);
}

// The counter is shared by all calls and threads, and fetch_add gives each call a different value.
// Equal clock readings thus still give different states within a run.
double random_unit(double clock_serial) {
  static std::atomic<std::uint64_t> counter{0x9E3779B97F4A7C15ull};
  std::uint64_t s = counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
  s ^= std::rotl(std::bit_cast<std::uint64_t>(clock_serial), 17);
  s ^= s >> 30;
  s *= 0xBF58476D1CE4E5B9ull;
  s ^= s >> 27;
  s *= 0x94D049BB133111EBull;
  s ^= s >> 31;
  // Shifting by 11 leaves 53 bits, which convert exactly; the largest result is 1 - 2^-53, so 1 is
  // never returned.
  return static_cast<double>(s >> 11) * 0x1p-53;
}

// Bounds are drawn inwards to whole numbers and both ends can occur. The min keeps the result at
// hi when rounding of a very wide span would carry it past.
NumberResult random_between(double bottom, double top, double clock_serial) {
  const double lo = std::ceil(bottom);
  const double hi = std::floor(top);
  if (lo > hi) return std::unexpected(ErrorKind::Num);
  const double f = std::floor((hi - lo + 1) * random_unit(clock_serial));
  return finite_number(std::min(lo + f, hi));
}

// Partial pivoting on a private copy. After the call lu holds both triangles in one array, the
// lower one with an implied diagonal of 1, and permutation maps each row back to its original
// index.
std::optional<LuFactors> lu_decompose(std::vector<double> elements, std::uint32_t order) {
  const std::size_t n = order;
  LuFactors out;
  out.permutation.resize(n);
  std::iota(out.permutation.begin(), out.permutation.end(), 0u);
  double largest = 0;
  for (double x : elements)
    largest = std::max(largest, std::fabs(x));
  // Relative limit for a pivot: with a largest element of 1000, a pivot of 1e-12 or less counts as
  // zero.
  const double threshold = elements.empty() ? 1e-315 : std::max(largest, 1e-300) * 1e-15;
  auto at = [&](std::size_t r, std::size_t c) -> double& { return elements[r * n + c]; };
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r < n; ++r) {
      // On a tie the later row wins, which decides the row order and therefore the rounding of the
      // factors.
      if (std::fabs(at(r, i)) >= std::fabs(at(pivot, i))) pivot = r;
    }
    // The negated comparison stops on a NaN pivot as well as on one that is too small.
    if (!(std::fabs(at(pivot, i)) > threshold)) return std::nullopt;
    if (pivot != i) {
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

// A factorisation that fails stands for determinant 0. For rows (0, 1) and (2, 3) one swap gives
// the diagonal 2 and 1, and the flipped sign makes it -2.
NumberResult determinant(const Matrix& matrix) {
  if (matrix.rows != matrix.cols) return std::unexpected(ErrorKind::Value);
  const auto factors = lu_decompose(matrix.elements, matrix.rows);
  if (!factors) return 0.0;
  double d = factors->sign;
  for (std::size_t i = 0; i < matrix.rows; ++i)
    d *= factors->lu[i * matrix.rows + i];
  return finite_number(d);
}

// Solves against each column of the identity and writes the solution as the matching column of the
// result. All elements must be finite, or the whole inverse is Num.
MatrixResult inverse(const Matrix& matrix) {
  if (matrix.rows != matrix.cols) return std::unexpected(ErrorKind::Value);
  const std::size_t n = matrix.rows;
  const auto factors = lu_decompose(matrix.elements, matrix.rows);
  if (!factors) return std::unexpected(ErrorKind::Num);
  const auto lu = [&](std::size_t r, std::size_t c) { return factors->lu[r * n + c]; };
  Matrix out{matrix.rows, matrix.cols, std::vector<double>(n * n)};
  std::vector<double> b(n);
  for (std::size_t l = 0; l < n; ++l) {
    // The unit column is permuted as the rows were: the 1 goes where original row l ended up.
    for (std::size_t k = 0; k < n; ++k)
      b[k] = factors->permutation[k] == l ? 1.0 : 0.0;
    // Forward substitution through the lower triangle; nothing is divided, as its diagonal is 1
    // and not stored.
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j)
        b[i] -= lu(i, j) * b[j];
    }
    // Back substitution from the last row up. The decrement inside the condition lets an unsigned
    // index reach 0 and stop without wrapping.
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

// Needs as many columns on the left as rows on the right, else Value. A result above the element
// limit gives Num before memory is taken.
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

// A size outside the accepted range is Value, one whose square exceeds the element limit is Num.
// 3.9 is read as 3.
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

// SUBTOTAL, AGGREGATE and collected_body come through here. The counts return at once; other
// results share the finiteness check at the end. numbers holds only numeric values, while nonblank
// is counted by the caller.
NumberResult aggregate_computation(std::uint32_t number, std::span<const double> numbers,
                                   std::uint32_t nonblank, double k) {
  const auto fold = [&](double start, auto step) {
    double acc = start;
    for (double x : numbers)
      acc = step(acc, x);
    return acc;
  };
  // Starts from the first element, not from 0, so that the largest of -5 and -2 is -2; an empty
  // list gives 0.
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

namespace {

// Rounds down and not towards zero: -2.5 gives -3, where TRUNC gives -2.
double int_part(double x) {
  return std::floor(x);
}
// Gives unary_body a single function to name, since std::fabs is an overload set and cannot serve
// as its template argument.
double absolute(double x) {
  return std::fabs(x);
}
// Without a clock the reading is 0, and random numbers then vary by the counter alone.
double clock_reading(const CallContext& call) {
  return call.context.clock ? call.context.clock() : 0.0;
}

// A kernel of one number argument; a kernel giving a plain double is checked for finiteness
// like every other result.
template <auto Kernel>
Value unary_body(std::span<const Expr> args, const CallContext& call) {
  const NumberResult x = arg_number(args[0], call);
  if (!x) return Value(x.error());
  // Chosen at compile time by the kernel's return type: INT, ABS, SIGN, EVEN and ODD give a
  // double, FACT and FACTDOUBLE bring their own error.
  if constexpr (std::is_same_v<decltype(Kernel(0.0)), double>) {
    return number_value(finite_number(Kernel(*x)));
  } else {
    return number_value(Kernel(*x));
  }
}

// Binds one enumerator per table row, so a single body serves all the elementary functions; an
// argument error is returned before the kernel runs.
template <Elementary Function>
Value elementary_body(std::span<const Expr> args, const CallContext& call) {
  const NumberResult x = arg_number(args[0], call);
  if (!x) return Value(x.error());
  return number_value(elementary(Function, *x));
}

template <DigitRounding Mode>
Value round_body(std::span<const Expr> args, const CallContext& call) {
  const auto n = read_numbers<2>(args, call);
  if (!n) return Value(n.error());
  return number_value(round_digits((*n)[0], (*n)[1], Mode));
}

// The number of digits may be left out and is then 0, so TRUNC(8.9) gives 8. It shares the Down
// mode with ROUNDDOWN.
Value trunc_body(std::span<const Expr> args, const CallContext& call) {
  const auto n = read_numbers<2>(args, call, {std::nullopt, 0.0});
  if (!n) return Value(n.error());
  return number_value(round_digits((*n)[0], (*n)[1], DigitRounding::Down));
}

// Defaults by argument position for CEILING.MATH and FLOOR.MATH: nullopt marks the required
// number, then significance 1 and mode 0.
constexpr std::array<std::optional<double>, 3> kMultipleDefaults{std::nullopt, 1.0, 0.0};
// LOG with one argument uses base 10, so LOG(100) gives 2.
constexpr std::array<std::optional<double>, 2> kLogDefaults{std::nullopt, 10.0};

Value pi_body(std::span<const Expr>, const CallContext&) {
  return Value(kPi);
}

// Skips the finiteness check, as random_unit stays within 0 and 1.
Value rand_body(std::span<const Expr>, const CallContext& call) {
  return Value(random_unit(clock_reading(call)));
}

Value randbetween_body(std::span<const Expr> args, const CallContext& call) {
  const auto n = read_numbers<2>(args, call);
  if (!n) return Value(n.error());
  return number_value(random_between((*n)[0], (*n)[1], clock_reading(call)));
}

// Adds values as the walk delivers them, without collecting them first. The first error met is the
// result; values that are neither number nor error are passed over. Overflow is checked once, on
// the total.
Value sum_body(std::span<const Expr> args, const CallContext& call) {
  double total = 0;
  NumericArgWalk walk(args, call);
  while (const Value* value = walk.next_numeric_arg_value()) {
    if (value->is_error()) return *value;
    if (value->is_number()) total += value->number();
  }
  return number_value(finite_number(total));
}

// AVERAGE, MAX, MIN and PRODUCT fold the collected numbers as SUBTOTAL's computations do.
template <std::uint32_t Computation>
Value collected_body(std::span<const Expr> args, const CallContext& call) {
  // The zeros passed for the non-blank count and k are placeholders: computations 1, 4, 5 and 6
  // read neither.
  const auto numbers = collect_numbers_from_args(args, call);
  if (!numbers) return Value(numbers.error());
  return number_value(aggregate_computation(Computation, *numbers, 0, 0));
}

// Squares and adds the collected numbers: 3 and 4 give 25. An error among the arguments is
// returned before any folding.
Value sumsq_body(std::span<const Expr> args, const CallContext& call) {
  const auto numbers = collect_numbers_from_args(args, call);
  if (!numbers) return Value(numbers.error());
  double total = 0;
  for (double x : *numbers)
    total += x * x;
  return number_value(finite_number(total));
}

// Text of length 0, such as a formula may return, counts as blank for COUNTBLANK, while COUNTA's
// is_not_empty counts it as content.
bool is_blank(const Value& value) {
  return value.is_empty() || (value.is_text() && value.as_text().empty());
}

// COUNT and COUNTA: cells and elements by one test, direct values by another.
template <bool (*CountsElement)(const Value&), bool (*CountsDirect)(const Value&)>
Value count_body(std::span<const Expr> args, const CallContext& call) {
  double count = 0;
  for (const Expr& arg : args) {
    // An omitted argument is skipped unless the direct test accepts an empty value, which neither
    // COUNT's nor COUNTA's does.
    if (arg.kind() == ExprKind::Missing && !CountsDirect(Value())) continue;
    const EvalResult result = eval_arg(arg, call);
    // Three sources: cells of a reference and elements of an array go through the element test, a
    // lone value through the direct one. Each true adds 1. Errors are tested like other values and
    // never returned, so COUNTA counts them and COUNT does not.
    if (result.is_reference()) {
      const ArgArray range{result.area(), call.context.data};
      CellsIter cells(range, true);
      while (const Value* value = cells.next())
        count += CountsElement(*value);
    } else if (result.value().is_array()) {
      for (const Value& element : result.value().array().data)
        count += CountsElement(element);
    } else {
      count += CountsDirect(result.value());
    }
  }
  return Value(count);
}
bool is_number_value(const Value& value) {
  return value.is_number();
}
// For a value written straight into the call, COUNT also takes logicals and text that reads as a
// number; in cells it takes real numbers only.
bool counts_as_number(const Value& value) {
  return value.is_number() || value.is_bool() ||
         (value.is_text() && text_to_number(value.as_text()).has_value());
}
bool is_not_empty(const Value& value) {
  return !value.is_empty();
}

// Counts the filled cells and subtracts them from the declared size, so cells the iterator does
// not deliver count as blank.
Value countblank_body(std::span<const Expr> args, const CallContext& call) {
  const auto range = arg_array(args[0], call);
  if (!range) return Value(range.error());
  const ArgShape shape = range_or_array_shape(*range);
  std::uint64_t filled = 0;
  CellsIter cells(*range, true);
  while (const Value* value = cells.next())
    filled += !is_blank(*value);
  const std::uint64_t total = shape.rows * shape.cols;
  // The comparison keeps the unsigned subtraction from wrapping.
  return Value(static_cast<double>(total > filled ? total - filled : 0));
}

using Extent2 = std::pair<std::uint64_t, std::uint64_t>;

// Rows and columns from a range's top-left corner within which its sheet may hold content.
Extent2 content_extent(const ArgArray& arg) {
  // Arrays are held in full, so all their positions count as content.
  if (!arg.is_range()) return {arg.array().rows, arg.array().cols};
  const SheetRect& area = arg.range();
  const std::optional<Extent> extent = arg.data->sheet_extent(area.sheet);
  // Content that ends above or left of the range gives an empty extent; testing this first keeps
  // the subtractions below from wrapping.
  if (!extent || extent->last_row < area.r0 || extent->last_col < area.c0) return {0, 0};
  // Not cut to the range's own size: with a start in row index 4 and content up to 9 it gives 6
  // rows even for a range of 2, so callers take the minimum.
  return {std::uint64_t{extent->last_row - area.r0} + 1,
          std::uint64_t{extent->last_col - area.c0} + 1};
}

// Multiplies the arguments position by position and adds the products: {1,2} and {3,4} give 3 + 8
// = 11. All arguments are read and their shapes compared before any element is touched.
Value sumproduct_body(std::span<const Expr> args, const CallContext& call) {
  std::vector<ArgArray> arrays;
  arrays.reserve(args.size());
  for (const Expr& arg : args) {
    auto array = arg_array(arg, call);
    if (!array) return Value(array.error());
    arrays.push_back(std::move(*array));
  }
  const ArgShape shape = range_or_array_shape(arrays.front());
  // Positions where every argument is blank add a product of 0, so the walk stops at the
  // furthest position any argument fills.
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  for (const ArgArray& array : arrays) {
    const ArgShape other = range_or_array_shape(array);
    // Declared sizes must agree exactly; a single value is not stretched over a range.
    if (other.rows != shape.rows || other.cols != shape.cols) return Value(ErrorKind::Value);
    const auto [live_rows, live_cols] = content_extent(array);
    rows = std::max(rows, std::min(live_rows, other.rows));
    cols = std::max(cols, std::min(live_cols, other.cols));
  }
  // Also protects the rows - 1 and cols - 1 below, which would wrap at 0.
  if (rows == 0 || cols == 0) return Value(0.0);
  // Ranges are walked in step, row by row; arrays are read in place.
  std::vector<std::optional<CellsIter>> ranges;
  ranges.reserve(arrays.size());
  for (const ArgArray& array : arrays) {
    if (!array.is_range()) {
      // An empty slot keeps ranges and arrays under the same index k.
      ranges.emplace_back();
      continue;
    }
    const SheetRect& area = array.range();
    // Each iterator covers the same number of rows and columns from its own corner, so the n-th
    // value of each belongs to the same position.
    ranges.emplace_back(std::in_place,
                        SheetRect{area.sheet, area.r0, area.c0,
                                  area.r0 + static_cast<std::uint32_t>(rows - 1),
                                  area.c0 + static_cast<std::uint32_t>(cols - 1)},
                        *array.data);
  }
  double total = 0;
  // Declared outside the loops so that the pointer taken from it stays valid while the element is
  // used; the next array argument overwrites it.
  std::optional<Value> held;
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < cols; ++j) {
      double product = 1;
      // The loop does not stop once the product is 0: every iterator must advance at each
      // position, and an error in a later argument must still be found.
      for (std::size_t k = 0; k < arrays.size(); ++k) {
        const Value* element = nullptr;
        if (ranges[k]) {
          element = ranges[k]->next();
        } else {
          held = array_element(arrays[k], i, j);
          element = held ? &*held : nullptr;
        }
        if (element && element->is_number()) {
          product *= element->number();
        } else if (element && element->is_error()) {
          return *element;
        } else {
          // Blanks, text and logicals count as 0, so they cancel their position instead of failing
          // the call.
          product = 0;
        }
      }
      total += product;
    }
  }
  return number_value(finite_number(total));
}

// Adds Term over the number pairs of two arguments. For the single pair 3 and 2 the three terms
// give 5 for SUMX2MY2, 13 for SUMX2PY2 and 1 for SUMXMY2.
template <double (*Term)(double, double)>
Value pair_sum_body(std::span<const Expr> args, const CallContext& call) {
  const auto pairs = collect_number_pairs(args[0], args[1], call);
  if (!pairs) return Value(pairs.error());
  double total = 0;
  for (const auto& [x, y] : *pairs)
    total += Term(x, y);
  return number_value(finite_number(total));
}
double squares_difference(double x, double y) {
  return x * x - y * y;
}
double squares_sum(double x, double y) {
  return x * x + y * y;
}
double difference_squared(double x, double y) {
  return (x - y) * (x - y);
}

// A range or array argument read as a matrix of numbers.
MatrixResult read_matrix_arg(const Expr& arg, const CallContext& call) {
  // Stricter than the summing functions: an element that is an error is returned as that error,
  // and any other non-number makes the whole matrix Value.
  const auto grid = collect_numeric_args(arg, call);
  if (!grid) return std::unexpected(grid.error());
  Matrix matrix{static_cast<std::uint32_t>(grid->rows), static_cast<std::uint32_t>(grid->cols), {}};
  matrix.elements.reserve(grid->values.size());
  for (const Value& value : grid->values) {
    if (value.is_error()) return std::unexpected(value.error());
    if (!value.is_number()) return std::unexpected(ErrorKind::Value);
    matrix.elements.push_back(value.number());
  }
  return matrix;
}

// Turns a kernel's matrix into a grid in the same element order, or passes its error on.
Value matrix_value(const MatrixResult& matrix) {
  if (!matrix) return Value(matrix.error());
  Grid grid;
  grid.rows = matrix->rows;
  grid.cols = matrix->cols;
  grid.values.reserve(matrix->elements.size());
  for (double x : matrix->elements)
    grid.values.emplace_back(x);
  return values_to_result(std::move(grid));
}

// The left argument is read and its error returned before the right one is evaluated, so with two
// errors the left one shows.
Value mmult_body(std::span<const Expr> args, const CallContext& call) {
  const MatrixResult left = read_matrix_arg(args[0], call);
  if (!left) return Value(left.error());
  const MatrixResult right = read_matrix_arg(args[1], call);
  if (!right) return Value(right.error());
  return matrix_value(matrix_product(*left, *right));
}

Value minverse_body(std::span<const Expr> args, const CallContext& call) {
  const MatrixResult matrix = read_matrix_arg(args[0], call);
  if (!matrix) return Value(matrix.error());
  return matrix_value(inverse(*matrix));
}

// Gives a single number and therefore goes through number_value, not matrix_value.
Value mdeterm_body(std::span<const Expr> args, const CallContext& call) {
  const MatrixResult matrix = read_matrix_arg(args[0], call);
  if (!matrix) return Value(matrix.error());
  return number_value(determinant(*matrix));
}

Value munit_body(std::span<const Expr> args, const CallContext& call) {
  const NumberResult n = arg_number(args[0], call);
  if (!n) return Value(n.error());
  return matrix_value(identity(*n));
}

// One condition ready for testing: the cells it looks at and the parsed test they must pass.
struct CriteriaPair {
  ArgArray range;
  ParsedCriterion criterion;
};

// Every range-criterion pair prepared before any cell is tested; each range must have the
// declared size of the shape argument.
std::expected<std::vector<CriteriaPair>, ErrorKind> prepare_pairs(const ArgShape& shape,
                                                                  std::span<const Expr> pair_args,
                                                                  const CallContext& call) {
  // The arguments must come as whole pairs, at least one; walk_positions relies on a first pair
  // being there.
  if (pair_args.empty() || pair_args.size() % 2 != 0) return std::unexpected(ErrorKind::Value);
  std::vector<CriteriaPair> pairs;
  pairs.reserve(pair_args.size() / 2);
  // Within a pair the range comes first, then its size check, then the criterion; the first
  // failure in that order is the result.
  for (std::size_t i = 0; i < pair_args.size(); i += 2) {
    auto range = arg_array(pair_args[i], call);
    if (!range) return std::unexpected(range.error());
    const ArgShape other = range_or_array_shape(*range);
    if (other.rows != shape.rows || other.cols != shape.cols)
      return std::unexpected(ErrorKind::Value);
    auto criterion = parse_criterion(arg_value(pair_args[i + 1], call));
    if (!criterion) return std::unexpected(criterion.error());
    pairs.push_back({std::move(*range), std::move(*criterion)});
  }
  return pairs;
}

// The range and criterion of COUNTIF, SUMIF and AVERAGEIF, read in that order.
std::expected<std::vector<CriteriaPair>, ErrorKind> single_pair(std::span<const Expr> args,
                                                                const CallContext& call) {
  // No size is compared here, so the value range of SUMIF and AVERAGEIF may differ in size from
  // the tested one.
  auto range = arg_array(args[0], call);
  if (!range) return std::unexpected(range.error());
  auto criterion = parse_criterion(arg_value(args[1], call));
  if (!criterion) return std::unexpected(criterion.error());
  std::vector<CriteriaPair> pairs;
  pairs.push_back({std::move(*range), std::move(*criterion)});
  return pairs;
}

// The walked size of the first criteria range: whole columns and rows cut at the used extent.
Extent2 walked_size(const ArgArray& arg) {
  // An array has no sheet to be cut at, so its full size is walked.
  if (!arg.is_range()) return {arg.array().rows, arg.array().cols};
  const std::optional<SheetRect> clipped = clip_to_extent(arg.range(), *arg.data);
  // Nothing left after clipping means no positions to walk.
  if (!clipped) return {0, 0};
  return {std::uint64_t{clipped->r1 - clipped->r0} + 1,
          std::uint64_t{clipped->c1 - clipped->c0} + 1};
}

// Rows the criteria go through at a time, so the list of rows that hold stays small.
constexpr std::uint64_t kWalkChunkRows = 4096;

// The criteria tested on the first column of each range, where the workbook data keeps every
// one of those columns whole for rows 0 .. rows - 1 of the ranges; none otherwise.
std::vector<ColumnCriterion> column_criteria(std::span<const CriteriaPair> pairs,
                                             std::uint64_t rows) {
  std::vector<ColumnCriterion> tests;
  // Returns before rows - 1 could wrap.
  if (rows == 0) return tests;
  tests.reserve(pairs.size());
  for (const CriteriaPair& pair : pairs) {
    // All or nothing: one array, or one column the workbook data cannot share, empties the list,
    // and the caller then tests cell by cell.
    if (!pair.range.is_range()) return {};
    const SheetRect& area = pair.range.range();
    // Later ranges are read at the first one's offsets and could run past the end of the sheet, so
    // the last row is capped.
    const std::uint64_t last = std::min<std::uint64_t>(kLastRow, area.r0 + rows - 1);
    const SharedColumn* column = pair.range.data->shared_column(area.sheet, area.c0, area.r0,
                                                                static_cast<std::uint32_t>(last));
    if (!column) return {};
    tests.emplace_back(pair.criterion, *column, area.r0);
  }
  return tests;
}

// What a walk leaves behind. When error is set the walk ended early and blank_matches is still 0,
// so callers look at the error first.
struct WalkOutcome {
  std::optional<ErrorKind> error;
  // Positions where every range read is blank and every criterion accepts a blank: counted,
  // never visited, as nothing there can be folded.
  std::uint64_t blank_matches = 0;
};

// Calls on_match(first range's value, value range's value) for each position where all
// criteria hold, in row-major order of the first range; an error from on_match ends the walk.
// Without a value range the first range's value is passed twice. Other ranges are read at the
// offsets of the first, anchored at their top-left corner whatever their own size. Only
// positions where some range read (the value range included) may hold content are visited.
template <class OnMatch>
WalkOutcome walk_positions(std::span<const CriteriaPair> pairs, const ArgArray* values,
                           OnMatch&& on_match) {
  // Expects at least one pair, which both prepare_pairs and single_pair ensure on success.
  const CriteriaPair& first = pairs.front();
  const auto [rows, cols] = walked_size(first.range);
  auto [box_rows, box_cols] = content_extent(first.range);
  // If the first criterion rejects a blank, no position beyond the first range's content can
  // match, so its own box is enough. If it accepts one, content in the other ranges may still
  // decide, and the box grows to cover it.
  if (first.criterion.matches(Value())) {
    const auto widen = [&](const ArgArray& arg) {
      const auto [r, c] = content_extent(arg);
      box_rows = std::max(box_rows, r);
      box_cols = std::max(box_cols, c);
    };
    for (const CriteriaPair& pair : pairs.subspan(1))
      widen(pair.range);
    if (values) widen(*values);
  }
  // The extents may exceed the range itself, so the box is cut back to the walked size.
  box_rows = std::min(box_rows, rows);
  box_cols = std::min(box_cols, cols);
  // One reader per pair under the same index; all are addressed by offset from their own corner.
  std::vector<OffsetReader> readers;
  readers.reserve(pairs.size());
  for (const CriteriaPair& pair : pairs)
    readers.emplace_back(pair.range, box_rows);
  std::optional<OffsetReader> value_reader;
  if (values) value_reader.emplace(*values, box_rows);
  WalkOutcome outcome;
  // True when the walk goes on.
  const auto matched = [&](std::uint64_t row, std::uint64_t col) {
    const Value& value = readers.front().at(row, col);
    outcome.error = on_match(value, value_reader ? value_reader->at(row, col) : value);
    return !outcome.error;
  };
  std::vector<ColumnCriterion> column_tests;
  // The column route needs a box one column wide; an empty list of tests means that it is not
  // available.
  if (box_cols == 1) column_tests = column_criteria(pairs, box_rows);
  if (!column_tests.empty()) {
    // A chunk of rows at a time: the first criterion selects, each further one filters.
    std::vector<std::uint32_t> rows_held;
    // With 10000 rows the chunks are 0 to 4095, 4096 to 8191 and 8192 to 9999. Chunks and the rows
    // in them ascend, so matches are still met in row order.
    for (std::uint64_t begin = 0; begin < box_rows; begin += kWalkChunkRows) {
      rows_held.clear();
      column_tests.front().select(begin, std::min(box_rows, begin + kWalkChunkRows), rows_held);
      // Later criteria see only the rows that still hold, and an emptied list ends the filtering.
      for (std::size_t i = 1; i < column_tests.size() && !rows_held.empty(); ++i)
        column_tests[i].keep(rows_held);
      for (const std::uint32_t row : rows_held) {
        if (!matched(row, 0)) return outcome;
      }
    }
  } else {
    for (std::uint64_t row = 0; row < box_rows; ++row) {
      for (std::uint64_t col = 0; col < box_cols; ++col) {
        bool all = true;
        // Stops at the first criterion that fails, so later ranges are not read for that position.
        for (std::size_t i = 0; i < pairs.size() && all; ++i)
          all = pairs[i].criterion.matches(readers[i].at(row, col));
        if (all && !matched(row, col)) return outcome;
      }
    }
  }
  // When all criteria accept a blank, the first one does too, so the box already covers the
  // content of every range. A walked size of 100 by 1 with a box of 20 rows adds 80 matches
  // unseen.
  const bool blanks_match = std::all_of(pairs.begin(), pairs.end(), [](const CriteriaPair& pair) {
    return pair.criterion.matches(Value());
  });
  if (blanks_match) outcome.blank_matches = rows * cols - box_rows * box_cols;
  return outcome;
}

// The numbers folded by the conditional aggregates, in the order met.
struct ConditionalFold {
  // sum and count cover numbers only, so an average divides by the numeric matches and not by all
  // matches.
  double sum = 0;
  double count = 0;
  // Empty until the first number, which keeps "none met" apart from a real 0 and lets all-negative
  // data have a negative maximum.
  std::optional<double> largest;
  std::optional<double> smallest;

  // A returned error ends the walk in walk_positions. Text, logicals and blanks are passed over
  // without one.
  std::optional<ErrorKind> add(const Value& value) {
    if (value.is_error()) return value.error();
    if (!value.is_number()) return std::nullopt;
    const double x = value.number();
    sum += x;
    ++count;
    largest = largest ? std::max(*largest, x) : x;
    smallest = smallest ? std::min(*smallest, x) : x;
    return std::nullopt;
  }
};

// Which of the folded figures a function returns; all are gathered in the same walk.
enum class Fold : std::uint8_t { Sum, Average, Max, Min };

// Without a numeric match Sum, Max and Min give 0, while Average gives Div0.
Value fold_result(const ConditionalFold& fold, Fold kind) {
  switch (kind) {
    case Fold::Sum:
      return number_value(finite_number(fold.sum));
    case Fold::Average:
      if (fold.count == 0) return Value(ErrorKind::Div0);
      return number_value(finite_number(fold.sum / fold.count));
    case Fold::Max:
      return Value(fold.largest.value_or(0.0));
    case Fold::Min:
      return Value(fold.smallest.value_or(0.0));
  }
  return Value(ErrorKind::Value);
}

// COUNTIF and COUNTIFS: the first range is the shape argument of every pair.
template <bool Single>
Value count_matches_body(std::span<const Expr> args, const CallContext& call) {
  std::expected<std::vector<CriteriaPair>, ErrorKind> pairs;
  if constexpr (Single) {
    pairs = single_pair(args, call);
  } else {
    // COUNTIFS reads its first argument here for the shape, then passes the full list on, so that
    // range is also the first pair.
    const auto shape_arg = arg_array(args[0], call);
    if (!shape_arg) return Value(shape_arg.error());
    pairs = prepare_pairs(range_or_array_shape(*shape_arg), args, call);
  }
  if (!pairs) return Value(pairs.error());
  double count = 0;
  // The callback never returns an error, so the walk runs to its end and error cells that match
  // are simply counted.
  const WalkOutcome outcome = walk_positions(*pairs, nullptr, [&](const Value&, const Value&) {
    ++count;
    return std::optional<ErrorKind>();
  });
  // Blank positions outside the visited box count too, as the criteria accept them.
  return Value(count + static_cast<double>(outcome.blank_matches));
}

// SUMIF and AVERAGEIF fold the matching cells themselves, or the value range at their offsets.
template <Fold Kind>
Value single_criterion_fold_body(std::span<const Expr> args, const CallContext& call) {
  const auto pairs = single_pair(args, call);
  if (!pairs) return Value(pairs.error());
  std::optional<ArgArray> values;
  // Without a third argument a null pointer is passed, and the tested cells are folded themselves.
  // With A1:A3 holding 1, 2, 3 and B1:B3 holding 10, 20, 30, the criterion ">1" sums to 5 alone
  // and to 50 over B.
  if (given(args, 2)) {
    auto read = arg_array(args[2], call);
    if (!read) return Value(read.error());
    values = std::move(*read);
  }
  ConditionalFold fold;
  const WalkOutcome outcome =
      walk_positions(*pairs, values ? &*values : nullptr,
                     [&](const Value&, const Value& folded) { return fold.add(folded); });
  // blank_matches is not used here: blanks hold nothing to fold, so they change neither sum nor
  // count.
  if (outcome.error) return Value(*outcome.error);
  return fold_result(fold, Kind);
}

// SUMIFS, AVERAGEIFS, MAXIFS and MINIFS put the value range first, so the pairs start at the
// second argument. Its shape is the one every criteria range must have, unlike in SUMIF.
template <Fold Kind>
Value multi_criteria_fold_body(std::span<const Expr> args, const CallContext& call) {
  const auto values = arg_array(args[0], call);
  if (!values) return Value(values.error());
  const auto pairs = prepare_pairs(range_or_array_shape(*values), args.subspan(1), call);
  if (!pairs) return Value(pairs.error());
  ConditionalFold fold;
  const WalkOutcome outcome = walk_positions(
      *pairs, &*values, [&](const Value&, const Value& folded) { return fold.add(folded); });
  if (outcome.error) return Value(*outcome.error);
  return fold_result(fold, Kind);
}

// What SUBTOTAL and AGGREGATE leave out of the references they walk.
struct SubtotalRules {
  bool skip_hidden = false;    // row state 1
  bool skip_filtered = false;  // row state 2
  bool skip_nested = false;    // cells whose formula calls SUBTOTAL or AGGREGATE
  bool skip_errors = false;
  bool count_errors = false;  // error cells count as non-blank (SUBTOTAL only)
};

// Collects over all the arguments of one call. Only the first error is kept, and collecting goes
// on after it, because the counting computations return a result in spite of errors.
struct SubtotalAccumulator {
  std::vector<double> numbers;
  std::uint32_t nonblank = 0;
  std::optional<ErrorKind> error;

  void add(const Value& value, const SubtotalRules& rules) {
    if (value.is_empty()) return;
    if (value.is_error()) {
      // A skipped error leaves no trace, so the computation runs on the remaining numbers.
      if (!rules.skip_errors && !error) error = value.error();
      if (rules.count_errors) ++nonblank;
      return;
    }
    if (value.is_number()) numbers.push_back(value.number());
    // Reached by text and logicals as well as numbers; only numbers enter the list above.
    ++nonblank;
  }
};

// Blank cells are passed over, so the walk covers only the used part of the sheet.
void walk_subtotal_reference(const SheetRect& area, const WorkbookData& data,
                             const SubtotalRules& rules, SubtotalAccumulator& acc) {
  // Nothing in use within the area means nothing to add.
  const std::optional<SheetRect> walked = used_area(area, data);
  if (!walked) return;
  using Cell = std::pair<std::uint32_t, std::uint32_t>;
  const std::vector<Cell> nested =
      rules.skip_nested ? data.subtotal_cells_in(*walked) : std::vector<Cell>{};
  auto next_nested = nested.begin();
  // Must deliver one value for each position of the walked area, as the loops below advance it in
  // step with r and c.
  CellsIter cells(*walked, data);
  for (std::uint32_t r = walked->r0; r <= walked->r1; ++r) {
    const std::uint8_t state = data.row_visibility(area.sheet, r);
    const bool skipped = (state == 1 && rules.skip_hidden) || (state == 2 && rules.skip_filtered);
    for (std::uint32_t c = walked->c0; c <= walked->c1; ++c) {
      // Read before any decision to skip, or the iterator would fall behind the position.
      const Value& value = *cells.next();
      // Both walks go in row-major order, so the next nested cell is the only one to compare.
      const bool is_nested = next_nested != nested.end() && *next_nested == Cell{r, c};
      // Moves on in hidden rows as well; otherwise the list would stay stuck on a cell already
      // passed.
      if (is_nested) ++next_nested;
      if (skipped || value.is_empty() || is_nested) continue;
      acc.add(value, rules);
    }
  }
}

// A function number or option: converted, its fraction cut off, NaN read as 0.
std::expected<double, ErrorKind> selector(const Value& value) {
  // 9.7 selects 9, and a value that cannot be converted hands its error back.
  const NumberResult number = value_to_number(value);
  if (!number) return number;
  return std::isnan(*number) ? 0.0 : std::trunc(*number);
}

// The two counts are answered before the stored error is looked at; every other computation
// returns that error first.
Value computed(std::uint32_t number, const SubtotalAccumulator& acc, double k) {
  if (number == 2) return Value(static_cast<double>(acc.numbers.size()));
  if (number == 3) return Value(static_cast<double>(acc.nonblank));
  if (acc.error) return Value(*acc.error);
  return number_value(aggregate_computation(number, acc.numbers, acc.nonblank, k));
}

Value subtotal_body(std::span<const Expr> args, const CallContext& call) {
  const auto chosen = selector(reference_to_scalar(eval_arg(args[0], call), call.context));
  if (!chosen) return Value(chosen.error());
  const double n = *chosen;
  // Filtered rows and nested subtotals are left out under every function number; hidden rows stay
  // in unless the number is from 101 to 111.
  SubtotalRules rules{.skip_filtered = true, .skip_nested = true, .count_errors = true};
  if (n >= 101 && n <= 111) {
    rules.skip_hidden = true;
  } else if (!(n >= 1 && n <= 11)) {
    return Value(ErrorKind::Value);
  }
  // 109 and 9 both select computation 9, the sum; only the treatment of hidden rows differs.
  const auto number = static_cast<std::uint32_t>(n >= 101 ? n - 100 : n);
  SubtotalAccumulator acc;
  for (const Expr& arg : args.subspan(1)) {
    const EvalResult result = eval_arg_ref_cached(arg, call);
    // Only references are accepted. A value that is an error is returned as itself, any other
    // gives Value.
    if (!result.is_reference()) {
      return Value(result.value().is_error() ? result.value().error() : ErrorKind::Value);
    }
    walk_subtotal_reference(result.area(), *call.context.data, rules, acc);
  }
  // Computations 1 to 11 do not read k, so 0 is passed.
  return computed(number, acc, 0);
}

Value aggregate_body(std::span<const Expr> args, const CallContext& call) {
  const auto chosen = selector(arg_value(args[0], call));
  if (!chosen) return Value(chosen.error());
  const auto options = selector(arg_value(args[1], call));
  if (!options) return Value(options.error());
  // The negated ranges are tested before the casts, which are then well defined.
  if (!(*chosen >= 1 && *chosen <= kAggregateComputations) || !(*options >= 0 && *options <= 7))
    return Value(ErrorKind::Value);
  const auto number = static_cast<std::uint32_t>(*chosen);
  const auto option = static_cast<std::uint32_t>(*options);
  // Computations from 14 on need k as the fourth argument, so they take exactly one data argument;
  // the others take any number of references.
  const bool takes_k = number >= 14;
  if (takes_k && args.size() != 4) return Value(ErrorKind::Value);
  // Odd options leave out hidden and filtered rows, 0 to 3 nested subtotals, and 2, 3, 6 and 7
  // errors. Option 3 thus leaves out all of these, 6 errors only and 4 nothing.
  const SubtotalRules rules{.skip_hidden = option % 2 == 1,
                            .skip_filtered = option % 2 == 1,
                            .skip_nested = option <= 3,
                            .skip_errors = option == 2 || option == 3 || option >= 6};
  SubtotalAccumulator acc;
  for (const Expr& arg : args.subspan(2, takes_k ? 1 : args.size() - 2)) {
    if (arg.kind() == ExprKind::Missing) continue;
    const EvalResult result = eval_arg_cached(arg, call);
    if (result.is_reference()) {
      walk_subtotal_reference(result.area(), *call.context.data, rules, acc);
    } else if (!takes_k) {
      return Value(result.value().is_error() ? result.value().error() : ErrorKind::Value);
    } else if (result.value().is_array()) {
      for (const Value& element : result.value().array().data)
        acc.add(element, rules);
    } else {
      acc.add(result.value(), rules);
    }
  }
  // k is evaluated only when it is needed, so an error in the data wins over an error in k.
  if (number == 2 || number == 3 || acc.error || !takes_k) return computed(number, acc, 0);
  const NumberResult k = arg_number(args[3], call);
  if (!k) return Value(k.error());
  return computed(number, acc, *k);
}

// One row per formula name. The bodies index args without checking its length, so the lower arity
// bound must cover what each body reads. COUNTIFS takes pairs and so has an even upper bound,
// while SUMIFS and its kin add a value range and have an odd one. SUMIF, COUNTIF and AVERAGEIF
// name only position 1, the criterion, for lifting. The random functions are marked volatile, and
// SUBTOTAL and AGGREGATE carry kSubtotal.
constexpr FormulaFunction kFunctions[] = {
    {.name = "AGGREGATE", .arity = {3, 255}, .flags = kSubtotal, .body = aggregate_body},
    {.name = "MMULT", .arity = {2, 2}, .body = mmult_body},
    {.name = "MINVERSE", .arity = {1, 1}, .body = minverse_body},
    {.name = "MDETERM", .arity = {1, 1}, .body = mdeterm_body},
    {.name = "MUNIT", .arity = {1, 1}, .lifting = kLiftAll, .body = munit_body},
    {.name = "SUM", .arity = {1, 255}, .body = sum_body},
    {.name = "AVERAGE", .arity = {1, 255}, .body = collected_body<1>},
    {.name = "MIN", .arity = {1, 255}, .body = collected_body<5>},
    {.name = "MAX", .arity = {1, 255}, .body = collected_body<4>},
    {.name = "COUNT", .arity = {1, 255}, .body = count_body<is_number_value, counts_as_number>},
    {.name = "COUNTA", .arity = {1, 255}, .body = count_body<is_not_empty, is_not_empty>},
    {.name = "ROUND",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = round_body<DigitRounding::Nearest>},
    {.name = "ROUNDUP",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = round_body<DigitRounding::Up>},
    {.name = "ROUNDDOWN",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = round_body<DigitRounding::Down>},
    {.name = "INT", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<int_part>},
    {.name = "MOD",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<modulo, kAllRequired<2>>},
    {.name = "ABS", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<absolute>},
    {.name = "SQRT",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Sqrt>},
    {.name = "POWER",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<power, kAllRequired<2>>},
    {.name = "PI", .arity = {0, 0}, .body = pi_body},
    {.name = "PRODUCT", .arity = {1, 255}, .body = collected_body<6>},
    {.name = "SUMIF",
     .arity = {2, 3},
     .lifting = lift_positions({1}),
     .body = single_criterion_fold_body<Fold::Sum>},
    {.name = "COUNTIF",
     .arity = {2, 2},
     .lifting = lift_positions({1}),
     .body = count_matches_body<true>},
    {.name = "SUMPRODUCT", .arity = {1, 255}, .body = sumproduct_body},
    {.name = "CEILING",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<ceiling_multiple, kAllRequired<2>>},
    {.name = "TRUNC", .arity = {1, 2}, .lifting = kLiftAll, .body = trunc_body},
    {.name = "CEILING.MATH",
     .arity = {1, 3},
     .lifting = kLiftAll,
     .body = numbers_body<ceiling_math, kMultipleDefaults>},
    {.name = "FLOOR.MATH",
     .arity = {1, 3},
     .lifting = kLiftAll,
     .body = numbers_body<floor_math, kMultipleDefaults>},
    {.name = "FLOOR",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<floor_multiple, kAllRequired<2>>},
    {.name = "MROUND",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<round_to_multiple, kAllRequired<2>>},
    {.name = "EXP", .arity = {1, 1}, .lifting = kLiftAll, .body = elementary_body<Elementary::Exp>},
    {.name = "LN", .arity = {1, 1}, .lifting = kLiftAll, .body = elementary_body<Elementary::Ln>},
    {.name = "LOG10",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Log10>},
    {.name = "LOG",
     .arity = {1, 2},
     .lifting = kLiftAll,
     .body = numbers_body<log_base, kLogDefaults>},
    {.name = "SIGN", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<sign_of>},
    {.name = "RAND", .arity = {0, 0}, .flags = kVolatile, .body = rand_body},
    {.name = "RANDBETWEEN",
     .arity = {2, 2},
     .flags = kVolatile,
     .lifting = kLiftAll,
     .body = randbetween_body},
    {.name = "SUMSQ", .arity = {1, 255}, .body = sumsq_body},
    {.name = "SQRTPI",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::SqrtPi>},
    {.name = "FACT", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<factorial>},
    {.name = "FACTDOUBLE",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = unary_body<double_factorial>},
    {.name = "COMBIN",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<combinations, kAllRequired<2>>},
    {.name = "PERMUT",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<permutations, kAllRequired<2>>},
    {.name = "GCD", .arity = {1, 255}, .body = number_list_body<gcd_of>},
    {.name = "LCM", .arity = {1, 255}, .body = number_list_body<lcm_of>},
    {.name = "QUOTIENT",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<quotient, kAllRequired<2>>},
    {.name = "EVEN", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<even_integer>},
    {.name = "ODD", .arity = {1, 1}, .lifting = kLiftAll, .body = unary_body<odd_integer>},
    {.name = "SIN", .arity = {1, 1}, .lifting = kLiftAll, .body = elementary_body<Elementary::Sin>},
    {.name = "COS", .arity = {1, 1}, .lifting = kLiftAll, .body = elementary_body<Elementary::Cos>},
    {.name = "TAN", .arity = {1, 1}, .lifting = kLiftAll, .body = elementary_body<Elementary::Tan>},
    {.name = "ASIN",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Asin>},
    {.name = "ACOS",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Acos>},
    {.name = "ATAN",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Atan>},
    {.name = "ATAN2",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<atan2_point, kAllRequired<2>>},
    {.name = "SINH",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Sinh>},
    {.name = "COSH",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Cosh>},
    {.name = "TANH",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Tanh>},
    {.name = "DEGREES",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Degrees>},
    {.name = "RADIANS",
     .arity = {1, 1},
     .lifting = kLiftAll,
     .body = elementary_body<Elementary::Radians>},
    {.name = "SUMX2MY2", .arity = {2, 2}, .body = pair_sum_body<squares_difference>},
    {.name = "SUBTOTAL", .arity = {2, 255}, .flags = kSubtotal, .body = subtotal_body},
    {.name = "SUMX2PY2", .arity = {2, 2}, .body = pair_sum_body<squares_sum>},
    {.name = "SUMXMY2", .arity = {2, 2}, .body = pair_sum_body<difference_squared>},
    {.name = "COUNTBLANK", .arity = {1, 1}, .body = countblank_body},
    {.name = "SUMIFS", .arity = {3, 255}, .body = multi_criteria_fold_body<Fold::Sum>},
    {.name = "COUNTIFS", .arity = {2, 254}, .body = count_matches_body<false>},
    {.name = "AVERAGEIFS", .arity = {3, 255}, .body = multi_criteria_fold_body<Fold::Average>},
    {.name = "AVERAGEIF",
     .arity = {2, 3},
     .lifting = lift_positions({1}),
     .body = single_criterion_fold_body<Fold::Average>},
    {.name = "MAXIFS", .arity = {3, 255}, .body = multi_criteria_fold_body<Fold::Max>},
    {.name = "MINIFS", .arity = {3, 255}, .body = multi_criteria_fold_body<Fold::Min>},
};

}  // namespace

// The 71 equals the number of rows in kFunctions, so adding or removing a row changes the count to
// give here.
FunctionFamily math_family() {
  return {"math", 71, kFunctions};
}

}  // namespace norva::formula
