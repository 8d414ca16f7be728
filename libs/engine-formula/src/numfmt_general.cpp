// Decimal rounding as displayed and the General format.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "norva/engine_formula/numfmt.hpp"
#include "numfmt_internal.hpp"

namespace norva::formula {
namespace {

constexpr std::size_t kGeneralWidth = GeneralText::kCapacity;
constexpr std::size_t kMaxGeneralDecimals = 9;
constexpr int kLowestPlainExponent = -4;  // General is plain from 0.0001
constexpr std::size_t kSignificantDigits = DecimalDigits::kCount;
// Below this the 15-digit text may read back as a subnormal with other digits of its own.
constexpr double kLowestNormalRounding = 1e-307;
// The exact integer path below covers these magnitudes; the rest goes through to_chars.
constexpr double kLowestExact = 1e-5;
constexpr double kHighestExact = 1e15;

using Wide = unsigned __int128;

constexpr auto kPowersOfTen = [] {
  std::array<Wide, 22> powers{};
  Wide power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();
constexpr std::uint64_t kLowest15 = 100'000'000'000'000;
constexpr std::uint64_t kPast15 = 1'000'000'000'000'000;

// The eight decimal digits of n < 10^8 as characters in memory order, most significant first:
// each step splits every lane of the word in two at once.
std::uint64_t ascii_digits(std::uint32_t n) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t x = (n / 10'000) | (std::uint64_t{n % 10'000} << 32);
  const std::uint64_t hundreds = ((x * 10'486) >> 20) & 0x0000'007F'0000'007F;  // lane / 100
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F'000F'000F'000F;  // lane / 10
  x = tens | ((x - tens * 10) << 8);
  return x + 0x3030'3030'3030'3030;
}

// The 15 digits of v for kLowestExact <= v < kHighestExact, from the binary value exactly.
DecimalDigits exact_digits(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int binary_exponent = static_cast<int>(bits >> 52) - 1075;  // v = mantissa × 2^this
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = -binary_exponent;
  // floor(log10 v) is this or one more.
  int exponent = ((binary_exponent + 52) * 78913) >> 18;
  Wide product = Wide{mantissa} * kPowersOfTen[static_cast<std::size_t>(14 - exponent)];
  if ((product >> shift) >= kPast15) {
    ++exponent;
    product = Wide{mantissa} * kPowersOfTen[static_cast<std::size_t>(14 - exponent)];
  }
  // Rounded half to even, as to_chars rounds the exact binary value.
  const Wide quotient = product >> shift;
  const Wide remainder = product - (quotient << shift);
  const Wide half = Wide{1} << (shift - 1);
  std::uint64_t n = static_cast<std::uint64_t>(quotient);
  if (remainder > half || (remainder == half && (n & 1) != 0)) ++n;
  if (n >= kPast15) {
    n = kLowest15;
    ++exponent;
  }
  DecimalDigits out;
  out.exponent = exponent;
  // Two words of digits, stored whole so that reading them back soon after is not held up.
  const std::uint64_t high = ascii_digits(static_cast<std::uint32_t>(n / 100'000'000));
  const std::uint64_t low = ascii_digits(static_cast<std::uint32_t>(n % 100'000'000));
  const std::uint64_t first = (high >> 8) | (low << 56);  // 7 digits, then the first of low
  std::memcpy(out.digits, &first, sizeof first);
  std::memcpy(out.digits + 7, &low, sizeof low);
  return out;
}

// Rounds half up at `decimals` fraction digits of the digit text: writes a carry slot, then the
// integer digits and the fraction digits into out (room for all three), and returns the number
// of integer digits after the slot.
std::size_t round_into(const DecimalDigits& decimal, std::size_t decimals, char* out) {
  const std::ptrdiff_t k = decimal.exponent + 1;
  const std::size_t zeros = k < 0 ? static_cast<std::size_t>(-k) : 0;
  const std::size_t integer_count = k < 0 ? 0 : static_cast<std::size_t>(k);
  const std::size_t cut = integer_count + decimals;
  auto digit_at = [&](std::size_t i) {
    if (i < zeros) return '0';
    i -= zeros;
    return i < kSignificantDigits ? decimal.digits[i] : '0';
  };
  out[0] = '0';
  const std::size_t from_digits = std::min(cut, zeros + kSignificantDigits);
  std::fill(out + 1, out + 1 + std::min(zeros, cut), '0');
  if (from_digits > zeros) std::memcpy(out + 1 + zeros, decimal.digits, from_digits - zeros);
  if (cut > from_digits) std::fill(out + 1 + from_digits, out + 1 + cut, '0');
  if (digit_at(cut) >= '5') {
    std::size_t i = cut + 1;
    while (--i > 0 && out[i] == '9')
      out[i] = '0';
    ++out[i];
  }
  return integer_count;
}

// Where the integer digits of a rounded text start once leading zeros (and an unused carry slot)
// are dropped.
std::size_t first_integer_digit(const char* rounded, std::size_t integer_count) {
  std::size_t leading = 0;
  while (leading < integer_count + 1 && rounded[leading] == '0')
    ++leading;
  return leading;
}

std::size_t without_trailing_zeros(const char* fraction, std::size_t count) {
  while (count > 0 && fraction[count - 1] == '0')
    --count;
  return count;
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

DecimalDigits significant_digits(double v) {
  if (v >= kLowestExact && v < kHighestExact) return exact_digits(v);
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

std::pair<std::string, std::string> split_decimal(double v, std::size_t decimals) {
  if (v == 0 || !std::isfinite(v)) return {std::string(), std::string(decimals, '0')};
  const DecimalDigits decimal = significant_digits(v);
  const std::size_t integer_count = decimal.exponent < 0 ? 0 : decimal.exponent + 1;
  std::string rounded(integer_count + decimals + 1, '0');
  round_into(decimal, decimals, rounded.data());
  const std::size_t leading = first_integer_digit(rounded.data(), integer_count);
  return {rounded.substr(leading, integer_count + 1 - leading),
          rounded.substr(integer_count + 1, decimals)};
}

GeneralNumber::GeneralNumber(double x) {
  if (x == 0 || !std::isfinite(x)) {
    own_.push('0');
    return;
  }
  double magnitude = std::fabs(x);
  if (!(magnitude >= kLowestNormalRounding)) {
    magnitude = std::fabs(round_to_15_digits(x));
    if (magnitude == 0 || !std::isfinite(magnitude)) {
      own_.push('0');
      return;
    }
  }
  decimal_ = significant_digits(magnitude);
  negative_ = x < 0;
  zero_ = false;
  // Plain when it fits 11 characters, else scientific, which always fits.
  own_ = plain(kGeneralWidth);
  if (own_.size() == 0) own_ = scientific(kGeneralWidth);
}

GeneralText GeneralNumber::plain(std::size_t width) const {
  GeneralText text;
  width = std::min(width, kGeneralWidth);
  if (decimal_.exponent < kLowestPlainExponent) return text;
  const std::size_t sign = negative_ ? 1 : 0;
  // Integer digits when rounded to a whole number: a carry past a run of nines adds one.
  std::size_t whole = 1;
  if (decimal_.exponent >= 0) {
    whole = static_cast<std::size_t>(decimal_.exponent) + 1;
    if (whole + sign > width) return text;
    if (whole < kSignificantDigits && decimal_.digits[whole] >= '5' &&
        std::all_of(decimal_.digits, decimal_.digits + whole, [](char c) { return c == '9'; })) {
      ++whole;
    }
  }
  const std::size_t g = whole + sign;
  if (g > width) return text;
  const std::size_t decimals = g == width ? 0 : width - g - 1;
  // A carry slot, the zeros after the point of a number below 1, then the digits: the digit
  // after the last one kept always lies among them, as no plain text keeps more than 10. Room
  // past them lets every copy below move a fixed width.
  const std::size_t integer_count =
      decimal_.exponent < 0 ? 0 : static_cast<std::size_t>(decimal_.exponent) + 1;
  const std::size_t zeros =
      decimal_.exponent < 0 ? static_cast<std::size_t>(-decimal_.exponent - 1) : 0;
  constexpr std::size_t kMostZeros = -kLowestPlainExponent - 1;
  constexpr std::size_t kCopy = kGeneralWidth + 1;
  std::array<char, 1 + kMostZeros + kSignificantDigits + kCopy> rounded{};
  std::fill(rounded.begin(), rounded.begin() + 1 + kMostZeros, '0');
  std::memcpy(rounded.data() + 1 + zeros, decimal_.digits, kSignificantDigits);
  const std::size_t cut = integer_count + decimals;
  // Rounding up is as likely as not, so it is added rather than branched on; only a carry
  // through a nine takes the loop.
  const bool up = rounded[1 + cut] >= '5';
  if (up & (rounded[cut] == '9')) {
    std::size_t i = cut + 1;
    while (--i > 0 && rounded[i] == '9')
      rounded[i] = '0';
    ++rounded[i];
  } else {
    rounded[cut] = static_cast<char>(rounded[cut] + up);
  }
  // The first digit is never 0, so only an unused carry slot leads.
  const std::size_t leading = rounded[0] == '0' ? 1 : 0;
  const std::size_t integer_size = integer_count + 1 - leading;
  if (std::max<std::size_t>(integer_size, 1) + sign > width) return text;
  const char* fraction = rounded.data() + integer_count + 1;
  const std::size_t fraction_size = without_trailing_zeros(fraction, decimals);
  if (integer_size == 0 && fraction_size == 0) return text;
  // Laid out whole, then taken in one copy.
  std::array<char, 2 * kCopy + 2> shown;
  std::size_t size = 0;
  shown[0] = '-';
  size += sign;
  std::memcpy(shown.data() + size, rounded.data() + leading, kCopy);
  if (integer_size == 0) shown[size] = '0';
  size += std::max<std::size_t>(integer_size, 1);
  shown[size] = '.';
  std::memcpy(shown.data() + size + 1, fraction, kCopy);
  size += fraction_size > 0 ? fraction_size + 1 : 0;
  text.append(shown.data(), size);
  return text;
}

GeneralText GeneralNumber::scientific(std::size_t width) const {
  GeneralText text;
  for (std::size_t decimals = kMaxGeneralDecimals + 1; decimals-- > 0;) {
    char rounded[kGeneralWidth + 2];
    DecimalDigits mantissa = decimal_;
    mantissa.exponent = 0;
    round_into(mantissa, decimals, rounded);
    int exponent = decimal_.exponent;
    std::size_t fraction_size = 0;
    if (rounded[0] == '1') {
      ++exponent;  // 9.99… rounded up to 10: one digit more of exponent, nothing after the point
    } else {
      fraction_size = without_trailing_zeros(rounded + 2, decimals);
    }
    const int magnitude = std::abs(exponent);
    const std::size_t size = (negative_ ? 1 : 0) + 1 + (fraction_size ? fraction_size + 1 : 0) +
                             2 + (magnitude >= 100 ? 3 : 2);
    if (size > width) continue;
    if (negative_) text.push('-');
    text.push(rounded[0] == '1' ? '1' : rounded[1]);
    if (fraction_size > 0) {
      text.push('.');
      text.append(rounded + 2, fraction_size);
    }
    text.push('E');
    text.push(exponent < 0 ? '-' : '+');
    if (magnitude >= 100) text.push(static_cast<char>('0' + magnitude / 100));
    text.push(static_cast<char>('0' + magnitude / 10 % 10));
    text.push(static_cast<char>('0' + magnitude % 10));
    return text;
  }
  return text;
}

GeneralText GeneralNumber::fit(std::size_t width) const {
  if (own_.size() <= width) return own_;
  if (zero_) return GeneralText();
  GeneralText text = plain(width);
  return text.size() > 0 ? text : scientific(width);
}

std::string format_general(double x) {
  return std::string(GeneralNumber(x).text().view());
}

}  // namespace norva::formula
