#pragma once
// Numerical kernels of the math family over already-coerced arguments: rounding with the
// 15-digit discipline, powers, logarithms and trigonometry, number theory and combinatorics,
// the random source, matrices, and the computations behind SUBTOTAL and AGGREGATE.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// A number result of a function, or the error value it gives.
using NumberResult = std::expected<double, ErrorKind>;

// A result that is infinite or not a number becomes #NUM!.
NumberResult finite_number(double x);

enum class DigitRounding : std::uint8_t { Nearest, Up, Down };  // ROUND, ROUNDUP, ROUNDDOWN/TRUNC
// ROUND, ROUNDUP, ROUNDDOWN and TRUNC: digits has its fraction cut off; halves go away from zero.
// When the digits lie beyond the number's 15 significant digits (including a scaling that
// overflows) the number comes back as it is shown.
NumberResult round_digits(double x, double digits, DigitRounding mode);
NumberResult ceiling_multiple(double number, double significance);  // CEILING
NumberResult floor_multiple(double number, double significance);    // FLOOR
NumberResult ceiling_math(double number, double significance, double mode);
NumberResult floor_math(double number, double significance, double mode);
NumberResult round_to_multiple(double number, double multiple);  // MROUND
double even_integer(double x);
double odd_integer(double x);
NumberResult modulo(double number, double divisor);  // MOD: the sign of the divisor
NumberResult quotient(double numerator, double denominator);
double sign_of(double x);

// The one-argument elementary functions with their domain checks.
enum class Elementary : std::uint8_t {
  Sqrt,
  SqrtPi,
  Exp,
  Ln,
  Log10,
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Sinh,
  Cosh,
  Tanh,
  Degrees,
  Radians,
};
NumberResult elementary(Elementary function, double x);
NumberResult power(double base, double exponent);
NumberResult log_base(double x, double base);  // LOG, rounded to 15 digits
NumberResult atan2_point(double x, double y);  // ATAN2(x, y): the angle of the point (x, y)
inline constexpr double kPi = 3.141592653589793;

// GCD and LCM of the integer parts, each in 0 .. 2^53.
NumberResult gcd_of(std::span<const double> numbers);
NumberResult lcm_of(std::span<const double> numbers);
NumberResult factorial(double n);
NumberResult double_factorial(double n);
NumberResult combinations(double n, double k);  // COMBIN
NumberResult permutations(double n, double k);  // PERMUT

// The process-wide random source: a shared counter advanced atomically, mixed with the clock
// reading (a serial date) so that draws differ between runs. In [0, 1).
double random_unit(double clock_serial);
// RANDBETWEEN: draws only when ceil(bottom) <= floor(top).
NumberResult random_between(double bottom, double top, double clock_serial);

struct Matrix {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::vector<double> elements;  // row-major
};
using MatrixResult = std::expected<Matrix, ErrorKind>;

// Doolittle elimination with partial pivoting in place; none when the matrix is singular.
struct LuFactors {
  std::vector<double> lu;  // unit lower multipliers below the diagonal, upper triangle above
  std::vector<std::uint32_t> permutation;
  int sign = 1;
};
std::optional<LuFactors> lu_decompose(std::vector<double> elements, std::uint32_t order);

// Matrices built here hold at most this many elements.
inline constexpr std::uint64_t kMaxMatrixElements = 16'777'216;
NumberResult determinant(const Matrix& matrix);  // MDETERM: a singular matrix gives 0
MatrixResult inverse(const Matrix& matrix);      // MINVERSE
MatrixResult matrix_product(const Matrix& left, const Matrix& right);
MatrixResult identity(double dimension);  // MUNIT

// The computations of SUBTOTAL (1-11) and AGGREGATE (1-19) over the numbers met, in order.
// nonblank is the count of non-blank cells (computation 3); k is used by 14-19 only.
inline constexpr std::uint32_t kAggregateComputations = 19;
NumberResult aggregate_computation(std::uint32_t number, std::span<const double> numbers,
                                   std::uint32_t nonblank, double k);

}  // namespace norva::formula
