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

std::uint64_t power_of_ten(std::size_t k) {
  return static_cast<std::uint64_t>(kPowersOfTen[k]);
}

// n / 10^k for n < 2^kDividendBits, as a multiply by 10^-k rounded up and a shift: with the
// shift at least the dividend's bits and those of 10^k, the rounding never reaches the quotient.
constexpr int kDividendBits = 51;
struct Reciprocal {
  std::uint64_t multiplier;
  int shift;
};
constexpr auto kReciprocals = [] {
  std::array<Reciprocal, 16> reciprocals{};
  for (std::size_t k = 0; k < reciprocals.size(); ++k) {
    int bits = 0;
    while ((Wide{1} << bits) < kPowersOfTen[k])
      ++bits;
    const Wide scale = Wide{1} << (kDividendBits + bits);
    reciprocals[k] = {static_cast<std::uint64_t>((scale + kPowersOfTen[k] - 1) / kPowersOfTen[k]),
                      kDividendBits + bits};
  }
  return reciprocals;
}();

std::uint64_t quotient_by_power_of_ten(std::uint64_t n, std::size_t k) {
  const Reciprocal& reciprocal = kReciprocals[k];
  return static_cast<std::uint64_t>((Wide{n} * reciprocal.multiplier) >> reciprocal.shift);
}

// The eight decimal digits of n < 10^8, four bits each, the last lowest: each step splits every
// lane of the word in two at once, and the lanes of two digits are then packed together.
[[gnu::always_inline]] inline std::uint64_t digit_nibbles(std::uint32_t n) {
  std::uint64_t x = (n % 10'000) | (std::uint64_t{n / 10'000} << 32);
  const std::uint64_t hundreds = ((x * 10'486) >> 20) & 0x0000'007F'0000'007F;  // lane / 100
  x = (x - hundreds * 100) | (hundreds << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F'000F'000F'000F;  // lane / 10
  x = (x - tens * 10) | (tens << 4);
  x = (x | (x >> 8)) & 0x0000'FFFF'0000'FFFF;
  return (x | (x >> 16)) & 0xFFFF'FFFF;
}

// The eight nibbles of n, the highest first, one a byte in memory order.
[[gnu::always_inline]] inline std::uint64_t nibble_bytes(std::uint32_t n) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t x = n;
  x = (x | (x << 16)) & 0x0000'FFFF'0000'FFFF;
  x = (x | (x << 8)) & 0x00FF'00FF'00FF'00FF;
  x = (x | (x << 4)) & 0x0F0F'0F0F'0F0F'0F0F;
  return std::byteswap(x);
}

constexpr std::uint64_t kEveryNibble = 0x1111'1111'1111'1111;

// Digit nibbles (the last digit lowest) rounded half up at nibble 1 <= `last` <= 15: the nibbles
// below it cleared and one added there when the nibble below is 5 or more, carried past nines
// up to the top nibble.
[[gnu::always_inline]] inline std::uint64_t round_digit_nibbles(std::uint64_t digits,
                                                                std::size_t last) {
  const std::uint64_t kept_nibbles = ~std::uint64_t{0} << (4 * last);
  const std::uint64_t up = ((digits >> (4 * (last - 1))) & 0xF) >= 5 ? 1 : 0;
  // Decimal addition: biased by 6 a nine is 0xF, so the one carries through a run of nines as
  // through any integer; the bias is taken back from each nibble that did not carry out (the top
  // one never does).
  const std::uint64_t biased = (digits & kept_nibbles) + (6 * kEveryNibble & kept_nibbles);
  const std::uint64_t one = up << (4 * last);
  const std::uint64_t sum = biased + one;
  const std::uint64_t carried_in = sum ^ biased ^ one;
  const std::uint64_t kept_bias = ~carried_in & (kEveryNibble << 4) & (kept_nibbles << 4);
  return sum - ((kept_bias >> 2) | (kept_bias >> 3)) - (std::uint64_t{6} << 60);
}

// The 16 digits of n < 10^16, leading zeros kept, as characters in memory order (the first at
// the lowest byte), and how many of them end in zeros (16 for n = 0).
struct SixteenDigits {
  Wide text;
  std::size_t trailing_zeros;
};
[[gnu::always_inline]] inline SixteenDigits sixteen_digits(std::uint64_t n) {
  constexpr std::uint64_t kAsciiZeros = 0x3030'3030'3030'3030;
  const std::uint64_t high =
      nibble_bytes(digit_nibbles(static_cast<std::uint32_t>(n / 100'000'000)));
  const std::uint64_t low =
      nibble_bytes(digit_nibbles(static_cast<std::uint32_t>(n % 100'000'000)));
  // The last digit is the top byte of low.
  const std::size_t zeros = low != 0 ? static_cast<std::size_t>(std::countl_zero(low)) / 8
                                     : 8 + static_cast<std::size_t>(std::countl_zero(high)) / 8;
  return {(Wide{low + kAsciiZeros} << 64) | (high + kAsciiZeros), zeros};
}

constexpr auto kPowersOfFive = [] {
  std::array<std::uint64_t, 21> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

// m × 10^k / 2^shift for a 53-bit m, k <= 20 and a shift that leaves at least one bit below the
// point and fewer than 64: the product is m × 5^k over 2^(shift - k), which one multiply gives.
struct ScaledMantissa {
  std::uint64_t quotient;
  std::uint64_t remainder;  // of 2^bits
  int bits;
};
[[gnu::always_inline]] inline ScaledMantissa scale_mantissa(std::uint64_t m, std::size_t k,
                                                            int shift) {
  const Wide product = Wide{m} * kPowersOfFive[k];
  const int bits = shift - static_cast<int>(k);
  const auto low = static_cast<std::uint64_t>(product);
  const auto high = static_cast<std::uint64_t>(product >> 64);
  return {(high << (64 - bits)) | (low >> bits), low & ((std::uint64_t{1} << bits) - 1), bits};
}

// The 15 digits of v for kLowestExact <= v < kHighestExact, from the binary value exactly.
[[gnu::always_inline]] inline DecimalDigits exact_digits(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int binary_exponent = static_cast<int>(bits >> 52) - 1075;  // v = mantissa × 2^this
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = -binary_exponent;
  // floor(log10 v) is this or one more (at most 14): both scalings are made and one chosen, as
  // no branch could foretell which.
  int exponent = ((binary_exponent + 52) * 78913) >> 18;
  const ScaledMantissa estimated =
      scale_mantissa(mantissa, static_cast<std::size_t>(14 - exponent), shift);
  const ScaledMantissa fewer =
      scale_mantissa(mantissa, static_cast<std::size_t>(std::max(13 - exponent, 0)), shift);
  const bool above = estimated.quotient >= kPast15;
  const ScaledMantissa& scaled = above ? fewer : estimated;
  exponent += above ? 1 : 0;
  // Rounded half to even, as to_chars rounds the exact binary value.
  const std::uint64_t half = std::uint64_t{1} << (scaled.bits - 1);
  std::uint64_t n = scaled.quotient;
  n += (scaled.remainder > half) | ((scaled.remainder == half) & ((n & 1) != 0)) ? 1 : 0;
  if (n >= kPast15) {
    n = kLowest15;
    ++exponent;
  }
  return {n, exponent};
}

// n rounded half up to its first `kept` of 15 digits: a count of units of its kept last digit
// (10^kept itself when the rounding carries past a run of nines). None are kept for kept < 0,
// and for 0 only a rounding up of the first digit.
std::uint64_t round_to_digits(std::uint64_t n, int kept) {
  if (kept <= 0) return kept == 0 && n >= 5 * kLowest15 ? 1 : 0;
  const auto k = static_cast<std::size_t>(15 - kept);
  return quotient_by_power_of_ten(n + power_of_ten(k) / 2, k);
}

// Rounds half up at `decimals` fraction digits of the digit text: writes a carry slot, then the
// integer digits and the fraction digits into out (room for all three), and returns the number
// of integer digits after the slot.
std::size_t round_into(const DecimalDigits& decimal, std::size_t decimals, char* out) {
  char digits[16];
  const Wide text = sixteen_digits(decimal.digits).text;
  std::memcpy(digits, &text, sizeof digits);
  const char* significant = digits + 1;
  const std::ptrdiff_t k = decimal.exponent + 1;
  const std::size_t zeros = k < 0 ? static_cast<std::size_t>(-k) : 0;
  const std::size_t integer_count = k < 0 ? 0 : static_cast<std::size_t>(k);
  const std::size_t cut = integer_count + decimals;
  auto digit_at = [&](std::size_t i) {
    if (i < zeros) return '0';
    i -= zeros;
    return i < kSignificantDigits ? significant[i] : '0';
  };
  out[0] = '0';
  const std::size_t from_digits = std::min(cut, zeros + kSignificantDigits);
  std::fill(out + 1, out + 1 + std::min(zeros, cut), '0');
  if (from_digits > zeros) std::memcpy(out + 1 + zeros, significant, from_digits - zeros);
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

// The shape of a plain General text and its digits, a nibble each, the first highest, without
// the sign and the point. Its size is 0 when no plain text fits.
struct PlainNibbles {
  std::uint64_t digits = 0;
  std::size_t size = 0;
  std::size_t point = 0;
};

// The plain text of the number within `width` characters.
[[gnu::always_inline]] inline PlainNibbles plain_nibbles(const DecimalDigits& decimal,
                                                         std::uint64_t digit_nibbles, bool negative,
                                                         std::size_t width) {
  width = std::min(width, kGeneralWidth);
  const int exponent = decimal.exponent;
  if (exponent < kLowestPlainExponent) return {};
  const std::uint64_t n = decimal.digits;
  const std::size_t sign = negative ? 1 : 0;
  // Integer digits when rounded to a whole number: a carry past a run of nines adds one.
  std::size_t whole = 1;
  if (exponent >= 0) {
    whole = static_cast<std::size_t>(exponent) + 1;
    if (whole + sign > width) return {};
    if (whole < kSignificantDigits &&
        n >= kPast15 - 5 * power_of_ten(kSignificantDigits - 1 - whole)) {
      ++whole;
    }
  }
  const std::size_t g = whole + sign;
  if (g > width) return {};
  const std::size_t decimals = g == width ? 0 : width - g - 1;
  // Rounded at its `kept` significant digit, kept <= 11 as the text holds at most 11 characters.
  const int kept = exponent + 1 + static_cast<int>(decimals);
  if (kept < 0) return {};
  const std::uint64_t rounded =
      round_digit_nibbles(digit_nibbles, kSignificantDigits - static_cast<std::size_t>(kept));
  if (rounded == 0) return {};
  const bool carried = (rounded >> 60) != 0;
  const std::size_t integer_size =
      exponent >= 0 ? static_cast<std::size_t>(exponent) + 1 + (carried ? 1 : 0) : 1;
  if (integer_size + sign > width) return {};
  // Laid out as nibbles, the first character highest: the integer digits come first once the
  // carry nibble is dropped, or zeros are put before the digits of a number below 0.1 (the last
  // nibble, which the shift drops, is zero as fewer digits are kept). Trailing zeros are dropped.
  const std::size_t moved = exponent >= 0 ? (carried ? 1 : 0) : static_cast<std::size_t>(-exponent);
  std::uint64_t digits = (rounded >> (4 * moved)) << 4;
  const std::size_t shown =
      std::max(16 - static_cast<std::size_t>(std::countr_zero(digits)) / 4, integer_size);
  const std::size_t fraction_size = shown - integer_size;
  const std::size_t size = sign + integer_size + (fraction_size > 0 ? fraction_size + 1 : 0);
  return {digits, size, sign + integer_size};
}

// The characters of eight nibbles in memory order: digits and the marks of the point and sign.
[[gnu::always_inline]] inline std::uint64_t nibble_characters(std::uint32_t nibbles) {
  const std::uint64_t bytes = nibble_bytes(nibbles);
  const std::uint64_t marks = ((bytes + 0x0606'0606'0606'0606) >> 4) & 0x0101'0101'0101'0101;
  return bytes + 0x3030'3030'3030'3030 - (marks << 4);
}

// The characters of a plain text, in memory order from the lowest byte of the first word.
[[gnu::always_inline]] inline std::array<std::uint64_t, 2> plain_characters(
    const PlainNibbles& text, bool negative) {
  const std::size_t sign = negative ? 1 : 0;
  const std::size_t integer_size = text.point - sign;
  // The point after the integer digits and the sign before them go in as nibbles too, 0xE and
  // 0xD, which turn into '.' and '-' as the nibbles turn into characters.
  const std::uint64_t integer_nibbles = ~std::uint64_t{0} << (64 - 4 * integer_size);
  std::uint64_t nibbles = (text.digits & integer_nibbles) |
                          (std::uint64_t{0xE} << (60 - 4 * integer_size)) |
                          ((text.digits & ~integer_nibbles) >> 4);
  nibbles = (nibbles >> (4 * sign)) | (std::uint64_t{0xD * sign} << 60);
  return {nibble_characters(static_cast<std::uint32_t>(nibbles >> 32)),
          nibble_characters(static_cast<std::uint32_t>(nibbles))};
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
  DecimalDigits out{static_cast<std::uint64_t>(buffer[0] - '0'), 0};
  for (const char* digit = buffer + 2; digit < buffer + 1 + kSignificantDigits; ++digit)
    out.digits = out.digits * 10 + static_cast<std::uint64_t>(*digit - '0');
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
  double magnitude = std::fabs(x);
  if (magnitude >= kLowestExact && magnitude < kHighestExact) {
    decimal_ = exact_digits(magnitude);
  } else {
    if (x == 0 || !std::isfinite(x)) {
      own_ = GeneralText('0', 0, 1, 1, false);
      return;
    }
    if (!(magnitude >= kLowestNormalRounding)) {
      magnitude = std::fabs(round_to_15_digits(x));
      if (magnitude == 0 || !std::isfinite(magnitude)) {
        own_ = GeneralText('0', 0, 1, 1, false);
        return;
      }
    }
    decimal_ = significant_digits(magnitude);
  }
  digit_nibbles_ =
      (digit_nibbles(static_cast<std::uint32_t>(decimal_.digits / 100'000'000)) << 32) |
      digit_nibbles(static_cast<std::uint32_t>(decimal_.digits % 100'000'000));
  negative_ = x < 0;
  zero_ = false;
  // Plain when it fits 11 characters, else scientific, which always fits.
  const PlainNibbles own = plain_nibbles(decimal_, digit_nibbles_, negative_, kGeneralWidth);
  own_ = own.size > 0 ? GeneralText(0, 0, own.size, own.point, false) : scientific(kGeneralWidth);
  own_nibbles_ = own.digits;
}

GeneralText GeneralNumber::text() const {
  if (own_.is_scientific()) return own_;
  const auto [low, high] = plain_characters({own_nibbles_, own_.size(), own_.point()}, negative_);
  return GeneralText(low, high, own_.size(), own_.point(), false);
}

GeneralText GeneralNumber::plain(std::size_t width) const {
  const PlainNibbles text = plain_nibbles(decimal_, digit_nibbles_, negative_, width);
  // No plain text fits: laying out an empty one would shift its masks by the whole word.
  if (text.size == 0) return GeneralText();
  const auto [low, high] = plain_characters(text, negative_);
  return GeneralText(low, high, text.size, text.point, false);
}

GeneralText GeneralNumber::scientific(std::size_t width) const {
  const std::size_t sign = negative_ ? 1 : 0;
  // No mantissa of more fraction digits fits, even with the shortest exponent; and a text that
  // fits with more digits, once its trailing zeros are dropped, is the one rounded at this many.
  constexpr std::size_t kShortestRest = 1 + 1 + 2 + 2;  // digit, point, "E+", two digits
  std::size_t decimals = std::min(kMaxGeneralDecimals, width > sign + kShortestRest
                                                            ? width - sign - kShortestRest
                                                            : 0);
  for (;; --decimals) {
    const std::uint64_t units = round_to_digits(decimal_.digits, static_cast<int>(decimals) + 1);
    const auto [text, zeros] = sixteen_digits(units);
    char digits[16];
    std::memcpy(digits, &text, sizeof digits);
    int exponent = decimal_.exponent;
    std::size_t fraction_size = 0;
    const char* mantissa = digits + 15 - decimals;
    if (units == power_of_ten(decimals + 1)) {
      ++exponent;  // 9.99… rounded up to 10: one digit more of exponent, nothing after the point
      mantissa = "1";
    } else {
      fraction_size = decimals - std::min(zeros, decimals);
    }
    const int magnitude = std::abs(exponent);
    const std::size_t size =
        sign + 1 + (fraction_size ? fraction_size + 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    if (size <= width) {
      char shown[16]{};
      std::size_t at = 0;
      if (negative_) shown[at++] = '-';
      shown[at++] = mantissa[0];
      if (fraction_size > 0) {
        shown[at++] = '.';
        std::memcpy(shown + at, mantissa + 1, fraction_size);
        at += fraction_size;
      }
      shown[at++] = 'E';
      shown[at++] = exponent < 0 ? '-' : '+';
      if (magnitude >= 100) shown[at++] = static_cast<char>('0' + magnitude / 100);
      shown[at++] = static_cast<char>('0' + magnitude / 10 % 10);
      shown[at++] = static_cast<char>('0' + magnitude % 10);
      std::uint64_t words[2];
      std::memcpy(words, shown, sizeof words);
      return GeneralText(words[0], words[1], at, 0, true);
    }
    if (decimals == 0) return {};
  }
}

GeneralText GeneralNumber::fit(std::size_t width) const {
  if (own_.size() <= width) return text();
  if (zero_) return GeneralText();
  GeneralText text = plain(width);
  return text.size() > 0 ? text : scientific(width);
}

GeneralText GeneralNumber::fit_shape(std::size_t width) const {
  if (own_.size() <= width) return own_;
  if (zero_) return GeneralText();
  const PlainNibbles text = plain_nibbles(decimal_, digit_nibbles_, negative_, width);
  return text.size > 0 ? GeneralText(0, 0, text.size, text.point, false) : scientific(width);
}

std::string format_general(double x) {
  return std::string(GeneralNumber(x).text().view());
}

}  // namespace norva::formula
