// Decimal rounding as displayed and the General format.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "norva/engine_formula/numfmt.hpp"
#include "numfmt_internal.hpp"

namespace norva::formula {
namespace {

constexpr std::size_t kGeneralWidth = 11;
constexpr std::size_t kMaxGeneralDecimals = 9;
constexpr double kGeneralPlainThreshold = 0.0001;
constexpr std::size_t kSignificantDigits = 15;

// The 15 significant digits of a positive finite number, correctly rounded, and its exponent.
struct DecimalDigits {
  char digits[kSignificantDigits];
  int exponent;
};

DecimalDigits decimal_digits(double v) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific,
                    static_cast<int>(kSignificantDigits - 1));
  DecimalDigits out{};
  out.digits[0] = buffer[0];
  std::copy(buffer + 2, buffer + 1 + kSignificantDigits, out.digits + 1);
  const char* exponent_text = buffer + 2 + kSignificantDigits;
  std::from_chars(exponent_text + (*exponent_text == '+' ? 1 : 0), result.ptr, out.exponent);
  return out;
}

// Rounds half away from zero at `decimals` fraction digits: the integer digits without leading
// zeros and exactly `decimals` fraction digits.
std::pair<std::string, std::string> round_decimal(const DecimalDigits& decimal,
                                                  std::size_t decimals) {
  std::ptrdiff_t k = decimal.exponent + 1;
  std::string digits;
  if (k < 0) {
    digits.assign(static_cast<std::size_t>(-k), '0');
    k = 0;
  }
  digits.append(decimal.digits, kSignificantDigits);
  const std::size_t integer_count = static_cast<std::size_t>(k);
  const std::size_t cut = integer_count + decimals;
  if (digits.size() < cut + 1) digits.append(cut + 1 - digits.size(), '0');
  std::size_t new_integer_count = integer_count;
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

void strip_trailing_zeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
}

// The plain General text within `width` characters, or none when it needs the scientific form.
std::optional<std::string> general_plain(double x, std::size_t width) {
  const double magnitude = std::fabs(x);
  if (!(magnitude >= kGeneralPlainThreshold)) return std::nullopt;
  const std::size_t sign = x < 0 ? 1 : 0;
  const DecimalDigits decimal = decimal_digits(magnitude);
  const std::size_t k = std::max<std::size_t>(1, round_decimal(decimal, 0).first.size());
  const std::size_t g = k + sign;
  if (g > width) return std::nullopt;
  const std::size_t decimals = g == width ? 0 : width - g - 1;
  auto [integer, fraction] = round_decimal(decimal, decimals);
  if (std::max<std::size_t>(integer.size(), 1) + sign > width) return std::nullopt;
  strip_trailing_zeros(fraction);
  if (integer.empty()) integer = "0";
  if (integer == "0" && fraction.empty()) return std::nullopt;
  std::string text = sign ? "-" : "";
  text += integer;
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  return text;
}

std::optional<std::string> general_scientific(double x, std::size_t width) {
  for (std::size_t decimals = kMaxGeneralDecimals + 1; decimals-- > 0;) {
    std::string text = exponent_form(x, decimals);
    if (text.size() <= width) return text;
  }
  return std::nullopt;
}

}  // namespace

namespace numfmt_detail {

double divide_by_power_of_ten(double v, int exponent) {
  // Powers past the double range would overflow before the division could bring them back.
  constexpr int kStep = 300;
  while (exponent > kStep) {
    v /= 1e300;
    exponent -= kStep;
  }
  while (exponent < -kStep) {
    v *= 1e300;
    exponent += kStep;
  }
  return exponent >= 0 ? v / std::pow(10.0, exponent) : v * std::pow(10.0, -exponent);
}

}  // namespace numfmt_detail

std::pair<std::string, std::string> split_decimal(double v, std::size_t decimals) {
  if (v == 0 || !std::isfinite(v)) return {std::string(), std::string(decimals, '0')};
  return round_decimal(decimal_digits(v), decimals);
}

std::string exponent_form(double x, std::size_t decimals) {
  double m = std::fabs(x);
  int p = 0;
  if (m != 0 && std::isfinite(m)) {
    p = static_cast<int>(std::floor(std::log10(m)));
    m = numfmt_detail::divide_by_power_of_ten(m, p);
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
  if (integer.size() == 2) {
    std::tie(integer, fraction) = split_decimal(m / 10, decimals);
    ++p;
  }
  if (integer.empty()) integer = "0";
  strip_trailing_zeros(fraction);
  std::string text = x < 0 ? "-" : "";
  text += integer;
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  text += p < 0 ? "E-" : "E+";
  const int magnitude = std::abs(p);
  if (magnitude < 10) text += '0';
  char buffer[12];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  text.append(buffer, result.ptr);
  return text;
}

std::string format_general(double x) {
  x = round_to_15_digits(x);
  if (x == 0 || !std::isfinite(x)) return "0";
  if (auto plain = general_plain(x, kGeneralWidth)) return *plain;
  if (auto scientific = general_scientific(x, kGeneralWidth)) return *scientific;
  return exponent_form(x, 0);
}

std::optional<std::string> format_general_fit(double x, std::size_t width) {
  std::string general = format_general(x);
  if (general.size() <= width) return general;
  x = round_to_15_digits(x);
  if (auto plain = general_plain(x, width)) return plain;
  return general_scientific(x, width);
}

}  // namespace norva::formula
