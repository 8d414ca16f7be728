/*
 * Calls the math kernels directly and compares each result with an expected number or error kind,
 * mostly through expect_outcome and expect_cases on tables of cases. Where a table would prove too
 * little, random input is checked against a rule: rounding against integer arithmetic, draws
 * against their bounds, and an inverse against the identity matrix.
 */
#include "norva/engine_formula/functions/math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "number_result_expect.hpp"

namespace norva::formula {
namespace {

using namespace testing;

TEST(MathKernels, Rounding) {
  enum class F {
    Round,
    RoundUp,
    RoundDown,
    Ceiling,
    Floor,
    CeilingMath,
    FloorMath,
    Mround,
    Mod,
    Quotient
  };
  // b is the digit count, the multiple or the divisor, depending on f. c is passed on only for
  // CeilingMath and FloorMath, and the other rows leave it 0.
  const struct {
    F f;
    double a, b, c;
    Outcome want;
  } cases[] = {
      {F::Round, 2.5, 0, 0, 3.0},
      {F::Round, -2.5, 0, 0, -3.0},
      {F::Round, 1234.5678, -2, 0, 1200.0},
      {F::Round, 2.675, 2, 0, 2.68},
      {F::Round, 1.25, 1.9, 0, 1.3},
      {F::Round, 0.1 + 0.2, 15, 0, 0.3},
      {F::Round, 123.456, 301, 0, 123.456},
      {F::Round, 123.456, -301, 0, 0.0},
      // Scaling 1E10 by 1E300 overflows: the number comes back unchanged.
      {F::Round, 1e10, 300, 0, 1e10},
      {F::Round, -1.5e300, 100, 0, -1.5e300},
      {F::RoundUp, 1e10, 300, 0, 1e10},
      {F::RoundDown, 123456789012.5, 200, 0, 123456789012.5},
      {F::Round, -0.4, 0, 0, 0.0},
      {F::Round, -0.0, 2, 0, 0.0},
      {F::RoundUp, 3.2, 0, 0, 4.0},
      {F::RoundUp, -3.2, 0, 0, -4.0},
      {F::RoundDown, -3.7, 0, 0, -3.0},
      {F::RoundDown, -0.7, 0, 0, 0.0},
      {F::RoundUp, 31415.92654, -2, 0, 31500.0},
      {F::Ceiling, 5, 0, 0, 0.0},
      {F::Ceiling, -2.5, 1, 0, -2.0},
      {F::Ceiling, -2.5, -1, 0, -3.0},
      {F::Ceiling, 2.5, -1, 0, kNum},
      {F::Ceiling, 0.3, 0.1, 0, 0.3},
      {F::Ceiling, -0.5, 1, 0, 0.0},
      {F::Floor, 5, 0, 0, kDiv0},
      {F::Floor, 0, 0, 0, 0.0},
      {F::Floor, 2.5, -1, 0, kNum},
      {F::Floor, -2.5, 2, 0, -4.0},
      {F::Floor, -2.5, -2, 0, -2.0},
      {F::Floor, 0.3, 0.1, 0, 0.3},
      {F::CeilingMath, -5.5, 2, 0, -4.0},
      {F::CeilingMath, -5.5, 2, 1, -6.0},
      {F::CeilingMath, -5.5, -2, 0, -4.0},
      {F::CeilingMath, 5, 0, 0, 0.0},
      {F::FloorMath, -5.5, 2, 0, -6.0},
      {F::FloorMath, -5.5, 2, 1, -4.0},
      {F::Mround, 10, 3, 0, 9.0},
      {F::Mround, 1.3, 0.2, 0, 1.4},
      {F::Mround, -10, 3, 0, kNum},
      {F::Mround, 5, 0, 0, 0.0},
      {F::Mod, -1, 3, 0, 2.0},
      {F::Mod, 3, -2, 0, -1.0},
      {F::Mod, 5, 0, 0, kDiv0},
      {F::Mod, 0.3, 0.1, 0, 0.09999999999999998},
      {F::Quotient, -7, 2, 0, -3.0},
      {F::Quotient, 0.3, 0.1, 0, 3.0},
      {F::Quotient, 5, 0, 0, kDiv0},
      {F::Quotient, -1, 2, 0, 0.0},
  };
  for (const auto& c : cases) {
    NumberResult got;
    switch (c.f) {
      case F::Round:
        // Halves go away from zero, -2.5 to -3. The double for 2.675 lies slightly below it and
        // must still give 2.68 at two digits. A fractional digit count is cut: 1.25 at 1.9 digits
        // is rounded to one digit, 1.3.
        got = round_digits(c.a, c.b, DigitRounding::Nearest);
        break;
      case F::RoundUp:
        // Up means away from zero: -3.2 gives -4, and 31415.92654 at -2 digits gives 31500.
        got = round_digits(c.a, c.b, DigitRounding::Up);
        break;
      case F::RoundDown:
        // Down means toward zero, so -3.7 gives -3 and not -4.
        got = round_digits(c.a, c.b, DigitRounding::Down);
        break;
      case F::Ceiling:
        // The sign of the multiple sets the direction for negative numbers: -2.5 goes to -2 with 1
        // but to -3 with -1. A positive number with a negative multiple is kNum, and a zero
        // multiple gives 0.
        got = ceiling_multiple(c.a, c.b);
        break;
      case F::Floor:
        // Unlike the ceiling, a zero multiple is kDiv0 here, unless the number is zero too.
        got = floor_multiple(c.a, c.b);
        break;
      case F::CeilingMath:
        // The sign of the multiple has no effect: -5.5 gives -4 with 2 and with -2. A mode of 1
        // sends the negative number away from zero instead, to -6.
        got = ceiling_math(c.a, c.b, c.c);
        break;
      case F::FloorMath:
        // The mode works the other way round here: -5.5 goes to -6 with mode 0 and to -4 with mode
        // 1.
        got = floor_math(c.a, c.b, c.c);
        break;
      case F::Mround:
        // 1.3 is 6.5 steps of 0.2 and goes up to 7 steps, 1.4. Number and multiple of opposite
        // sign give kNum.
        got = round_to_multiple(c.a, c.b);
        break;
      case F::Mod:
        // The result takes the sign of the divisor: -1 by 3 is 2, and 3 by -2 is -1. For 0.3 by
        // 0.1 the binary remainder just under 0.1 is kept.
        got = modulo(c.a, c.b);
        break;
      case F::Quotient:
        // The quotient is cut toward zero, -7 by 2 giving -3. In doubles 0.3 / 0.1 falls just
        // short of 3, and the kernel must still answer 3, although modulo on the same pair leaves
        // a remainder.
        got = quotient(c.a, c.b);
        break;
    }
    // The label names the kernel by its place in the enum, counted from 0, so a failure in "case
    // 3" concerns Ceiling.
    expect_outcome(got, c.want,
                   "case " + std::to_string(static_cast<int>(c.f)) + "(" + std::to_string(c.a) +
                       ", " + std::to_string(c.b) + ", " + std::to_string(c.c) + ")");
  }
}

// Both roundings go away from zero: -1 becomes -2 as even, -0.5 becomes -1 as odd. Zero is already
// even, but the odd kernel moves it to 1.
TEST(MathKernels, EvenOddSign) {
  EXPECT_EQ(even_integer(0), 0);
  EXPECT_EQ(even_integer(-1), -2);
  EXPECT_EQ(even_integer(1.5), 2);
  EXPECT_EQ(even_integer(3), 4);
  EXPECT_EQ(odd_integer(0), 1);
  EXPECT_EQ(odd_integer(2), 3);
  EXPECT_EQ(odd_integer(-0.5), -1);
  EXPECT_EQ(odd_integer(3), 3);
  EXPECT_EQ(sign_of(-2), -1);
  EXPECT_EQ(sign_of(0), 0);
  // No tolerance around zero: the tiniest positive number still has sign 1.
  EXPECT_EQ(sign_of(1e-300), 1);
}

// Numbers n x 10^-(digits + 1) whose last decimal is 5 lie exactly half-way in decimal, which is
// where binary arithmetic goes wrong; decimal rounding sends them away from zero.
TEST(MathKernels, RoundAgreesWithDecimalRounding) {
  // The fixed seed makes a failure repeatable, though the distributions may draw other values
  // under another standard library.
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<long long> tenths(-10'000'000, 10'000'000);
  std::uniform_int_distribution<int> digit_count(0, 5);
  for (int i = 0; i < 20'000; ++i) {
    const int digits = digit_count(random);
    // The last decimal is 5 for either sign: 123 gives 1235, and -124 gives -1235.
    const long long n = tenths(random) * 10 + 5;
    const double scale = std::pow(10.0, digits);
    const double x = static_cast<double>(n) / (scale * 10);
    // Done in integers and therefore exact. With n = 1235 and two digits, x is 1.235, away is
    // (1235 + 5) / 10 = 124, and the expected result is 1.24.
    const long long away = (std::llabs(n) + 5) / 10;
    const double expected = std::copysign(static_cast<double>(away) / scale, x);
    const NumberResult got = round_digits(x, digits, DigitRounding::Nearest);
    // Equality is exact because a whole number divided by a small power of ten is the double
    // nearest to the decimal result.
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(*got, expected) << x << " to " << digits << " digits";
  }
}

TEST(MathKernels, PowersLogsAndTrigonometry) {
  // The kernels run while the table is being built. Zero to the power 0 is an error and not 1. A
  // logarithm of a negative number is kNum even with base 1, which alone would give kDiv0.
  // atan2_point takes x before y, the reverse of std::atan2, so (0, -1) is -pi/2.
  const KernelCase cases[] = {
      {"POWER(0,0)", power(0, 0), kNum},
      {"POWER(0,-1)", power(0, -1), kDiv0},
      {"POWER(0,2)", power(0, 2), 0.0},
      {"POWER(-8,1/3)", power(-8, 1.0 / 3), kNum},
      {"POWER(-8,3)", power(-8, 3), -512.0},
      {"POWER(10,400)", power(10, 400), kNum},
      {"LOG(8,2)", log_base(8, 2), 3.0},
      {"LOG(1000,10)", log_base(1000, 10), 3.0},
      {"LOG(5,1)", log_base(5, 1), kDiv0},
      {"LOG(-1,1)", log_base(-1, 1), kNum},
      {"LOG(5,0)", log_base(5, 0), kNum},
      {"LOG10(0.001)", elementary(Elementary::Log10, 0.001), -3.0},
      {"LN(0)", elementary(Elementary::Ln, 0), kNum},
      {"SQRT(-1)", elementary(Elementary::Sqrt, -1), kNum},
      {"SQRTPI(1)", elementary(Elementary::SqrtPi, 1), std::sqrt(kPi)},
      {"ASIN(1.0000001)", elementary(Elementary::Asin, 1.0000001), kNum},
      {"ASIN(1)", elementary(Elementary::Asin, 1), kPi / 2},
      {"ACOS(-2)", elementary(Elementary::Acos, -2), kNum},
      {"ATAN2(1,1)", atan2_point(1, 1), kPi / 4},
      {"ATAN2(-1,0)", atan2_point(-1, 0), kPi},
      {"ATAN2(0,-1)", atan2_point(0, -1), -kPi / 2},
      {"ATAN2(0,0)", atan2_point(0, 0), kDiv0},
      {"DEGREES(PI())", elementary(Elementary::Degrees, kPi), 180.0},
      {"RADIANS(180)", elementary(Elementary::Radians, 180), kPi},
      {"EXP(710)", elementary(Elementary::Exp, 710), kNum},
      {"COSH(1000)", elementary(Elementary::Cosh, 1000), kNum},
      {"SINH(1000)", elementary(Elementary::Sinh, 1000), kNum},
      {"TANH(1000)", elementary(Elementary::Tanh, 1000), 1.0},
  };
  expect_cases(cases);
  // e^709 still fits in a double while e^710 in the table does not, so together they pin the
  // overflow border.
  ASSERT_TRUE(elementary(Elementary::Exp, 709).has_value());
  // Compared bit by bit, since several expected values above are built from kPi and would hide a
  // small error in it.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kPi), 0x400921FB54442D18ull);
}

TEST(MathKernels, NumberTheoryAndCombinatorics) {
  const std::vector<double> none;
  const std::vector<double> twelve_eighteen{12, 18};
  const std::vector<double> zeros{0, 0};
  // Fractions are cut before the divisor is sought: 7 and 14 give 7.
  const std::vector<double> fractions{7.9, 14.2};
  const std::vector<double> negative{-4, 2};
  const std::vector<double> four_six{4, 6};
  const std::vector<double> zero_five{0, 5};
  // The zero already settles the multiple at 0, but the negative number after it must still be
  // refused.
  const std::vector<double> zero_then_negative{0, -6};
  const std::vector<double> too_large{4503599627370496.0, 3};
  // Arguments are cut to integers first, so the factorial of -0.5 is that of 0, while -1 is
  // refused. The double factorial accepts -1 and refuses -2. No integer lies between 1.5 and 1.9,
  // so that draw is kNum.
  const KernelCase cases[] = {
      {"GCD(12,18)", gcd_of(twelve_eighteen), 6.0},
      {"GCD(0,0)", gcd_of(zeros), 0.0},
      {"GCD(7.9,14.2)", gcd_of(fractions), 7.0},
      {"GCD(-4,2)", gcd_of(negative), kNum},
      {"GCD()", gcd_of(none), 0.0},
      {"LCM(4,6)", lcm_of(four_six), 12.0},
      {"LCM(0,5)", lcm_of(zero_five), 0.0},
      {"LCM(0,-6)", lcm_of(zero_then_negative), kNum},
      {"LCM()", lcm_of(none), 1.0},
      {"LCM(2^52,3)", lcm_of(too_large), kNum},
      {"FACT(0)", factorial(0), 1.0},
      {"FACT(-0.5)", factorial(-0.5), 1.0},
      {"FACT(5.9)", factorial(5.9), 120.0},
      {"FACT(171)", factorial(171), kNum},
      {"FACT(-1)", factorial(-1), kNum},
      {"FACTDOUBLE(6)", double_factorial(6), 48.0},
      {"FACTDOUBLE(7)", double_factorial(7), 105.0},
      {"FACTDOUBLE(-1)", double_factorial(-1), 1.0},
      {"FACTDOUBLE(-2)", double_factorial(-2), kNum},
      {"FACTDOUBLE(301)", double_factorial(301), kNum},
      {"COMBIN(5,2)", combinations(5, 2), 10.0},
      {"COMBIN(5,6)", combinations(5, 6), kNum},
      {"COMBIN(60,30)", combinations(60, 30), 118264581564861424.0},
      {"COMBIN(5,0)", combinations(5, 0), 1.0},
      {"COMBIN(1E300,5E299)", combinations(1e300, 5e299), kNum},
      {"PERMUT(5,2)", permutations(5, 2), 20.0},
      {"PERMUT(5,0)", permutations(5, 0), 1.0},
      {"PERMUT(1E20,1E19)", permutations(1e20, 1e19), kNum},
      {"RANDBETWEEN(5,1)", random_between(5, 1, 0), kNum},
      {"RANDBETWEEN(1.5,1.9)", random_between(1.5, 1.9, 0), kNum},
      {"RANDBETWEEN(3,3)", random_between(3, 3, 45000), 3.0},
  };
  expect_cases(cases);
  // 170 is the largest argument whose factorial fits in a double; the table has 171 as kNum.
  expect_outcome(factorial(170), 7.257415615307994e306, "FACT(170)", 1e-15);
}

TEST(MathKernels, RandomDrawsStayInRange) {
  for (int i = 0; i < 1000; ++i) {
    // The argument is the same in each round, and the draws must stay in range all the same. Zero
    // is allowed, one is not.
    const double u = random_unit(46000.5);
    ASSERT_GE(u, 0);
    ASSERT_LT(u, 1);
    const NumberResult k = random_between(-2, 2, 46000.5);
    ASSERT_TRUE(k.has_value());
    // Both bounds may be drawn, and the result must be a whole number.
    ASSERT_GE(*k, -2);
    ASSERT_LE(*k, 2);
    ASSERT_EQ(*k, std::floor(*k));
  }
  EXPECT_NE(random_unit(1), random_unit(1)) << "each draw advances the counter";
}

TEST(MathKernels, Matrices) {
  // Elements are stored row by row, so this is 1, 2 over 3, 4 and its determinant is 1 * 4 - 2 * 3
  // = -2.
  const Matrix two{2, 2, {1, 2, 3, 4}};
  expect_outcome(determinant(two), -2.0, "MDETERM({1,2;3,4})", 1e-15);
  expect_outcome(determinant(Matrix{2, 2, {1, 2, 2, 4}}), 0.0, "MDETERM({1,2;2,4})");
  expect_outcome(determinant(Matrix{1, 1, {5}}), 5.0, "MDETERM(5)");
  expect_outcome(determinant(Matrix{1, 3, {1, 2, 3}}), kValue, "MDETERM({1,2,3})");
  // The two products differ by about 1e-15, which counts as rounding noise: the determinant is
  // exactly 0 and the inverse is refused.
  const Matrix nearly{2, 2, {1, 2, 2, 4.000000000000001}};
  expect_outcome(determinant(nearly), 0.0, "MDETERM of a nearly singular matrix");
  EXPECT_EQ(inverse(nearly).error(), kNum);

  // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is 6, -7, -2, 4 divided by 10.
  const MatrixResult inv = inverse(Matrix{2, 2, {4, 7, 2, 6}});
  ASSERT_TRUE(inv.has_value());
  const double expected[] = {0.6, -0.7, -0.2, 0.4};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(inv->elements[i], expected[i], 1e-15);
  EXPECT_EQ(inverse(Matrix{1, 1, {2}})->elements, std::vector<double>{0.5});

  // A 2 by 2 times a 2 by 1 gives a 2 by 1: 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39.
  const MatrixResult product = matrix_product(two, Matrix{2, 1, {5, 6}});
  ASSERT_TRUE(product.has_value());
  EXPECT_EQ(product->rows, 2u);
  EXPECT_EQ(product->cols, 1u);
  EXPECT_EQ(product->elements, (std::vector<double>{17, 39}));
  // The left side has two columns and the right side one row, so there is no product.
  EXPECT_EQ(matrix_product(Matrix{1, 2, {1, 2}}, Matrix{1, 2, {3, 4}}).error(), kValue);
  EXPECT_EQ(matrix_product(Matrix{1, 2, {1, 2}}, Matrix{2, 1, {3, 4}})->elements,
            std::vector<double>{11});
  // The factors are finite but their product 1e400 is not, which gives kNum and not an infinity.
  EXPECT_EQ(matrix_product(Matrix{1, 1, {1e200}}, Matrix{1, 1, {1e200}}).error(), kNum);

  EXPECT_EQ(identity(1)->elements, std::vector<double>{1});
  EXPECT_EQ(identity(2.9)->elements, (std::vector<double>{1, 0, 0, 1}));
  // Two kinds of refusal: 0 and 1'048'577 are bad arguments with kValue, while 4097 gives kNum.
  EXPECT_EQ(identity(0).error(), kValue);
  EXPECT_EQ(identity(1'048'577).error(), kValue);
  EXPECT_EQ(identity(4097).error(), kNum);
}

TEST(MathKernels, InverseTimesMatrixIsIdentity) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> element(-10, 10);
  for (std::uint32_t n = 1; n <= 6; ++n) {
    Matrix m{n, n, {}};
    for (std::uint32_t i = 0; i < n * n; ++i)
      m.elements.push_back(element(random));
    const MatrixResult inv = inverse(m);
    // A seed that happened to produce a nearly singular matrix would stop the test here.
    ASSERT_TRUE(inv.has_value());
    const MatrixResult product = matrix_product(m, *inv);
    ASSERT_TRUE(product.has_value());
    // Element i, j sits at i * n + j. The tolerance leaves room for the rounding of both the
    // inverse and the product.
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::uint32_t j = 0; j < n; ++j)
        EXPECT_NEAR(product->elements[i * n + j], i == j ? 1.0 : 0.0, 1e-9);
    }
  }
}

TEST(MathKernels, AggregateComputations) {
  const std::vector<double> none;
  const std::vector<double> one{5};
  const std::vector<double> data{4, 1, 3, 2};
  const std::vector<double> repeats{2, 1, 1, 2};
  const std::vector<double> distinct{1, 2, 3};
  const std::vector<double> with_na_left_out{1, 3};
  const struct {
    const char* label;
    std::uint32_t number;
    // A reference, so the rows share the vectors declared above, which must outlive the table.
    const std::vector<double>& numbers;
    double k;
    Outcome want;
  } cases[] = {
      {"mean of none", 1, none, 0, kDiv0},
      {"mean", 1, data, 0, 2.5},
      {"count", 2, data, 0, 4.0},
      {"nonblank", 3, data, 0, 7.0},
      {"max of none", 4, none, 0, 0.0},
      {"max", 4, data, 0, 4.0},
      {"min", 5, data, 0, 1.0},
      {"product of none", 6, none, 0, 0.0},
      {"product", 6, data, 0, 24.0},
      {"sample deviation of one", 7, one, 0, kDiv0},
      {"population deviation of one", 8, one, 0, 0.0},
      {"sum", 9, data, 0, 10.0},
      {"sample variance of one", 10, one, 0, kDiv0},
      {"population variance", 11, data, 0, 1.25},
      {"median", 12, data, 0, 2.5},
      {"median of none", 12, none, 0, kNum},
      {"mode without repeats", 13, distinct, 0, ErrorKind::NA},
      {"mode", 13, repeats, 0, 2.0},
      {"largest", 14, with_na_left_out, 1, 3.0},
      {"second largest, k rounded up", 14, data, 1.2, 3.0},
      {"smallest beyond n", 15, data, 5, kNum},
      {"percentile", 16, data, 0.3, 1.9},
      {"quartile 5", 17, data, 5, kNum},
      {"exclusive percentile", 18, data, 0.2, 1.0},
      {"exclusive quartile 0", 19, data, 0, kNum},
      {"no such computation", 20, data, 0, kValue},
  };
  // The fixed 7 is the count of nonblank values, which computation 3 returns although data holds
  // four numbers. The percentile at 0.3 lies 0.3 * 3 = 0.9 steps past the smallest, at 1.9; the
  // exclusive one at 0.2 has rank 0.2 * 5 = 1, the smallest itself. In repeats 2 and 1 both occur
  // twice, and the first met, 2, is the mode.
  for (const auto& c : cases)
    expect_outcome(aggregate_computation(c.number, c.numbers, 7, c.k), c.want, c.label, 1e-15);
  // Each number fits in a double but their sum 2e308 does not.
  expect_outcome(aggregate_computation(9, std::vector<double>{1e308, 1e308}, 2, 0), kNum,
                 "overflowing sum");
}

}  // namespace
}  // namespace norva::formula
