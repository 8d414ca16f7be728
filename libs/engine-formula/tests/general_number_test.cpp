// The General texts and decimal splits, found from the digits computed once, against the
// straightforward way of finding them: redoing the rounding, the powers of ten and the
// candidate strings for every width.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "norva/engine_formula/numfmt.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {
namespace {

namespace reference {

constexpr std::size_t kDigits = 15;

// The digits are characters without a terminating null, with the decimal point after the first:
// 1234.5 is "123450000000000" with exponent 3.
struct Digits {
  char digits[kDigits];
  int exponent;
};

// Needs a finite v that is not negative, because the positions are fixed. 1234.5 prints as
// "1.23450000000000e+03": the first digit at 0, the point at 1, fourteen digits from 2, "e" at 16
// and the exponent's sign at 17.
Digits digits_of(double v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                    std::chars_format::scientific, static_cast<int>(kDigits - 1));
  Digits out{};
  out.digits[0] = buffer[0];
  std::copy(buffer + 2, buffer + 1 + kDigits, out.digits + 1);
  const char* exponent_text = buffer + 2 + kDigits;
  // from_chars reads a minus sign but refuses a plus, which is therefore stepped over.
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), result.ptr, out.exponent);
  return out;
}

// Rounds half up on the fifteen digits and returns the digits before and after the point. The
// integer part is empty for a result below 1, and the fraction has exactly the asked number of
// digits.
std::pair<std::string, std::string> round_decimal(const Digits& decimal, std::size_t decimals) {
  // k counts the digits before the point. For 0.00123 the exponent is -3 and k is -2, so two zeros
  // go in front and the point then stands before the first digit.
  std::ptrdiff_t k = decimal.exponent + 1;
  std::string digits;
  if (k < 0) {
    digits.assign(static_cast<std::size_t>(-k), '0');
    k = 0;
  }
  digits.append(decimal.digits, kDigits);
  const std::size_t integer_count = static_cast<std::size_t>(k);
  const std::size_t cut = integer_count + decimals;
  if (digits.size() < cut + 1) digits.append(cut + 1 - digits.size(), '0');
  std::size_t new_integer_count = integer_count;
  // The carry runs left through nines. 9.96 to one decimal cuts at the "6", turns both nines into
  // zeros and gains a leading "1", giving "10" and "0". With cut at 0, as for 0.7 to no decimals,
  // the loop is skipped and the inserted "1" is the whole result.
  if (digits[cut] >= '5') {
    std::size_t i = cut;
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        carry = false;
      }
    }
    if (carry) {
      digits.insert(digits.begin(), '1');
      ++new_integer_count;
    }
  }
  std::size_t leading = 0;
  while (leading < new_integer_count && digits[leading] == '0')
    ++leading;
  return {digits.substr(leading, new_integer_count - leading),
          digits.substr(new_integer_count, decimals)};
}

std::pair<std::string, std::string> split_decimal(double v, std::size_t decimals) {
  // Zero has no leading digit to place, and infinities and NaN print without the layout digits_of
  // reads.
  if (v == 0 || !std::isfinite(v)) return {std::string(), std::string(decimals, '0')};
  return round_decimal(digits_of(v), decimals);
}

void strip_trailing_zeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
}

// Large exponents are applied in steps of 1e300 because the power itself could overflow. The
// smallest subnormal has exponent -324, and 10^324 is infinite, whereas 1e300 followed by 1e24
// stays in range.
double divide_by_power_of_ten(double v, int exponent) {
  while (exponent > 300) {
    v /= 1e300;
    exponent -= 300;
  }
  while (exponent < -300) {
    v *= 1e300;
    exponent += 300;
  }
  return exponent >= 0 ? v / std::pow(10.0, exponent) : v * std::pow(10.0, -exponent);
}

std::string exponent_form(double x, std::size_t decimals) {
  double m = std::fabs(x);
  int p = 0;
  if (m != 0 && std::isfinite(m)) {
    p = static_cast<int>(std::floor(std::log10(m)));
    m = divide_by_power_of_ten(m, p);
    // The logarithm and the division both round, so near a power of ten the mantissa can land just
    // outside 1 to 10. One step brings it back.
    if (m >= 10) {
      m /= 10;
      ++p;
    } else if (m < 1) {
      m *= 10;
      --p;
    }
  } else {
    m = 0;
  }
  auto [integer, fraction] = split_decimal(m, decimals);
  // Rounding can carry the mantissa up to 10: 9.96 to one decimal gives "10.0". Splitting 0.996
  // instead gives "1.0", and the exponent rises by one.
  if (integer.size() == 2) {
    std::tie(integer, fraction) = split_decimal(m / 10, decimals);
    ++p;
  }
  if (integer.empty()) integer.push_back('0');
  strip_trailing_zeros(fraction);
  std::string text = x < 0 ? "-" : "";
  text += integer;
  if (!fraction.empty()) text += "." + fraction;
  text += p < 0 ? "E-" : "E+";
  const int magnitude = std::abs(p);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

// Gives fixed notation within width, or nothing when the magnitude is below 0.0001, the integer
// part does not fit, or the digits left would show zero.
std::optional<std::string> plain(double x, std::size_t width) {
  const double magnitude = std::fabs(x);
  if (!(magnitude >= 0.0001)) return std::nullopt;
  const std::size_t sign = x < 0 ? 1 : 0;
  const Digits decimal = digits_of(magnitude);
  // Measured after rounding, since that can add a digit: 99999999999.5 becomes 100000000000,
  // twelve digits, and no longer fits in 11. An empty integer part counts as one for the "0"
  // written in its place.
  const std::size_t k = std::max<std::size_t>(1, round_decimal(decimal, 0).first.size());
  const std::size_t g = k + sign;
  if (g > width) return std::nullopt;
  // The point takes one place. -12.345678 in 8 has g = 3, which leaves 4 decimals and gives
  // "-12.3457". When g equals width the unsigned subtraction would wrap, hence the separate case.
  const std::size_t decimals = g == width ? 0 : width - g - 1;
  auto [integer, fraction] = round_decimal(decimal, decimals);
  if (std::max<std::size_t>(integer.size(), 1) + sign > width) return std::nullopt;
  strip_trailing_zeros(fraction);
  if (integer.empty()) integer.push_back('0');
  // 0.004 in 3 places keeps one decimal and would read as "0", so the caller is left to try an
  // exponent.
  if (integer == "0" && fraction.empty()) return std::nullopt;
  std::string text = sign ? "-" : "";
  text += integer;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Tries 9 decimals down to 0 and takes the first text that fits, which keeps the most digits.
// 1.23456789e20 in 11 places stops at five decimals, "1.23457E+20".
std::optional<std::string> scientific(double x, std::size_t width) {
  for (std::size_t decimals = 10; decimals-- > 0;) {
    std::string text = exponent_form(x, decimals);
    if (text.size() <= width) return text;
  }
  return std::nullopt;
}

std::string general(double x) {
  x = round_to_15_digits(x);
  if (x == 0 || !std::isfinite(x)) return "0";
  if (auto text = plain(x, 11)) return *text;
  if (auto text = scientific(x, 11)) return *text;
  return exponent_form(x, 0);
}

// The full text wins if it fits; otherwise fixed notation is tried before an exponent. 1234.5 is
// six characters, so width 5 gives "1235", while width 3 is too narrow even for "1E+03" and gives
// an empty text.
std::string general_fit(double x, std::size_t width) {
  std::string text = general(x);
  if (text.size() <= width) return text;
  x = round_to_15_digits(x);
  if (auto narrowed = plain(x, width)) return *narrowed;
  return scientific(x, width).value_or("");
}

}  // namespace reference

// Magnitudes over the whole double range and the ones sheets hold, with the places where
// rounding is delicate: runs of nines, exact halves, neighbours of powers of ten, subnormals,
// and the products and running totals of a priced list.
std::vector<double> table_values() {
  std::vector<double> values = {0.0,
                                1.0,
                                0.5,
                                0.0001,
                                0.00001,
                                0.000099999,
                                0.00009999999999999,
                                9.99999999999,
                                99999.5,
                                999999999.5,
                                9999999999.5,
                                99999999999.5,
                                123456789012344.5,
                                123456789012345.5,
                                999999999999999.5,
                                1e15,
                                1e16,
                                1.7976931348623157e308,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                1e-310,
                                2.5e-308,
                                0.1 + 0.2,
                                1.005,
                                0.125,
                                1.0 / 3,
                                2.0 / 3};
  for (int k = -12; k <= 22; ++k) {
    const double power = std::pow(10.0, k);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, HUGE_VAL));
    values.push_back(power - power * 5e-16);
    // Builds runs of 1 to 17 nines, which carry through every digit when rounded up. The longest
    // runs exceed the fifteen digits kept.
    double nines = 0;
    for (int digit = 0; digit < 17; ++digit) {
      nines = nines * 10 + 9;
      values.push_back(nines * power / 1e17);
    }
  }
  // These sums are exact in binary and their decimals end in 5, so a cut just before that digit
  // meets a true half. 1/1024 is 0.0009765625.
  for (int i = 1; i <= 1024; ++i) {
    values.push_back(i / 1024.0);
    values.push_back(i / 65536.0 + 1000);
  }
  // The fixed seed makes a reported difference repeatable with the same standard library.
  std::mt19937_64 random(24);
  std::uniform_real_distribution<double> any_exponent(-323, 308);
  std::uniform_real_distribution<double> sheet_exponent(-6, 16);
  std::uniform_int_distribution<std::uint64_t> fifteen_digits(100'000'000'000'000,
                                                              999'999'999'999'999);
  for (int i = 0; i < 3'000; ++i) {
    values.push_back(std::pow(10.0, any_exponent(random)));
    values.push_back(std::pow(10.0, sheet_exponent(random)));
    // Below 2^50 a double holds the added half exactly, so the sixteenth digit is a true 5.
    values.push_back(static_cast<double>(fifteen_digits(random)) + 0.5);
    values.push_back(std::ldexp(static_cast<double>(fifteen_digits(random)),
                                static_cast<int>(random() % 120) - 100));
  }
  double total = 0;
  for (int row = 1; row <= 3'000; ++row) {
    const double product = (row % 97) * (1.25 + row % 13 * 0.1);
    total += product;
    values.push_back(product);
    values.push_back(total);
  }
  return values;
}

// The first value, if any, whose texts differ, with what each way gives; the table is large, so
// one difference is reported rather than thousands.
std::optional<std::string> first_general_difference() {
  for (const double magnitude : table_values()) {
    // The sign takes one place of the width, so a negative value can need a shorter form than its
    // magnitude.
    for (const double x : {magnitude, -magnitude}) {
      // One object serves all the widths, so a fit that disturbed its stored digits would show at
      // a later width. The widths run from 0, where nothing fits, to past the 11 of the full text.
      const GeneralNumber general(x);
      for (std::size_t width = 0; width <= 13; ++width) {
        const std::string want = reference::general_fit(x, width);
        // The text is held: its view reads the text's own storage.
        const GeneralText fitted = general.fit(width);
        const std::string_view got = fitted.view();
        if (got != want) {
          return fmt::format("{:.17g} in {}: {} rather than {}", x, width, got, want);
        }
      }
      if (format_general(x) != reference::general(x)) return fmt::format("{:.17g}", x);
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_split_difference() {
  for (const double v : table_values()) {
    // Goes past the fifteen significant digits, so the zeros padded after them are compared as
    // well. Only the table's own values are used, none negative, as digits_of requires.
    for (std::size_t decimals = 0; decimals <= 16; ++decimals) {
      const auto [integer, fraction] = split_decimal(v, decimals);
      const auto [want_integer, want_fraction] = reference::split_decimal(v, decimals);
      if (integer != want_integer || fraction != want_fraction) {
        return fmt::format("{:.17g} at {}: {}.{} rather than {}.{}", v, decimals, integer,
                           fraction, want_integer, want_fraction);
      }
    }
  }
  return std::nullopt;
}

TEST(GeneralNumber, GivesTheTextsOfRoundingEveryWidthAfresh) {
  EXPECT_EQ(first_general_difference(), std::nullopt);
}

TEST(GeneralNumber, SplitsDecimalsAsRoundingTheTextAfresh) {
  EXPECT_EQ(first_split_difference(), std::nullopt);
}

}  // namespace
}  // namespace norva::formula
