// Rendering of numeric sections: digit placeholders, grouping, scaling, percent, scientific
// notation and fractions.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "norva/engine_formula/numfmt.hpp"
#include "norva/platform/unicode.hpp"
#include "numfmt_internal.hpp"

namespace norva::formula {

using numfmt_detail::append_token_text;
using numfmt_detail::divide_by_power_of_ten;
using numfmt_detail::has_date_token;
using numfmt_detail::has_token;

namespace {

using TokenList = std::vector<const FormatToken*>;
using TokenSpan = std::span<const FormatToken* const>;

constexpr double kThousand = 1000.0;
// Caps the searched denominator at 9,999,999 however many placeholders the code has; further ones
// only widen the padding.
constexpr int kMaxSearchedDenominatorDigits = 7;
constexpr int kMaxFractionSteps = 64;
// A partial quotient up to this bound converts to std::uint64_t exactly; a larger one ends the
// expansion in best_fraction.
constexpr double kMaxPartialQuotient = 1e15;
// Fixed denominators and numerators stay far below 2^63.
constexpr double kMaxFractionTerm = 1e18;

// Lists of tokens hold pointers, so this stand-alone comma has static storage and stays valid for
// as long as a list may refer to it.
const FormatToken& comma_literal() {
  static const FormatToken comma = [] {
    FormatToken token;
    token.text = ",";
    return token;
  }();
  return comma;
}

bool is_digit_token(const FormatToken* token) {
  return token->kind == FormatTokenKind::Digit;
}

bool is_space_literal(const FormatToken* token) {
  return token->kind == FormatTokenKind::Literal && token->text == " ";
}

// Empty text gives false, which lets render_fraction call front() on the denominator text after
// this test.
bool is_ascii_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool has_ascii_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t count_digit_tokens(TokenSpan tokens) {
  return static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(), is_digit_token));
}

// A "#" falls through both tests and adds nothing, so only "0" and "?" hold their column when
// there is no digit for them.
void append_fill_of(std::string& out, char32_t placeholder) {
  if (placeholder == U'0') {
    out += '0';
  } else if (placeholder == U'?') {
    out += ' ';
  }
}

// The leftmost Digit takes every digit not yet placed; digits are placed from the right.
void render_integer_digits(std::string& out, TokenSpan tokens, std::string_view digits,
                           bool grouping) {
  const std::size_t n = count_digit_tokens(tokens);
  const std::size_t length = n == 0 ? 0 : digits.size();
  // Grouping counts placed digits and "0" fills, so their total is needed up front.
  std::size_t total = length;
  // Counts Digit tokens from the left; from_right turns that into a place value, 0 being the
  // units.
  std::size_t left_index = 0;
  for (const FormatToken* token : tokens) {
    if (!is_digit_token(token)) continue;
    const std::size_t from_right = n - 1 - left_index++;
    if (from_right >= length && token->character == U'0') ++total;
  }
  std::size_t emitted = 0;
  auto emit = [&](char c) {
    out += c;
    // The position is the number of digits still to come, so a comma follows when that is a
    // positive multiple of three. For 12 under "0,000" the total is 4, and the first fill has
    // three digits after it, giving "0,012".
    const std::size_t position = total - 1 - emitted++;
    if (grouping && position > 0 && position % 3 == 0) out += ',';
  };
  left_index = 0;
  for (const FormatToken* token : tokens) {
    if (!is_digit_token(token)) {
      append_token_text(out, *token);
      continue;
    }
    const std::size_t from_right = n - 1 - left_index++;
    if (from_right >= length) {
      if (token->character == U'0') {
        emit('0');
      } else {
        // Spaces for "?" bypass emit, as they are not in the total and would shift the grouping
        // commas.
        append_fill_of(out, token->character);
      }
    } else if (from_right == n - 1) {
      // The leftmost placeholder takes the overflow: "1234" under "00" has n = 2, so the first
      // token emits "123" and the second "4".
      for (std::size_t k = 0; k < length - from_right; ++k)
        emit(digits[k]);
    } else {
      emit(digits[length - 1 - from_right]);
    }
  }
}

// Trailing zeros under "#" vanish and under "?" become spaces, up to the first "0" placeholder.
void render_fraction_digits(std::string& out, TokenSpan tokens, std::string_view digits) {
  std::size_t kept = digits.size();  // one digit per placeholder
  // Walking back over the Digit tokens keeps digits[kept - 1] paired with the current token. For
  // "500" under "0#?" the "?" and the "#" each give up a zero and the "0" stops the loop, leaving
  // "5" and then one space.
  for (std::size_t i = tokens.size(); i-- > 0 && kept > 0;) {
    if (!is_digit_token(tokens[i])) continue;
    if (tokens[i]->character == U'0' || digits[kept - 1] != '0') break;
    --kept;
  }
  std::size_t index = 0;
  for (const FormatToken* token : tokens) {
    if (!is_digit_token(token)) {
      append_token_text(out, *token);
    } else if (index < kept) {
      out += digits[index++];
    } else {
      ++index;
      if (token->character == U'?') out += ' ';
    }
  }
}

// Returns tokens.size() when the kind is absent, so callers can pass the result straight to
// subspan as an end or compare it with the size.
std::size_t find_kind(TokenSpan tokens, FormatTokenKind kind, std::size_t from = 0) {
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i]->kind == kind) return i;
  }
  return tokens.size();
}

void render_plain(std::string& out, TokenSpan tokens, double v, bool grouping) {
  const std::size_t point = find_kind(tokens, FormatTokenKind::Point);
  const TokenSpan integer_tokens = tokens.subspan(0, point);
  // The test matters because subspan must not start past the end, which point + 1 would do when
  // there is no point.
  const TokenSpan fraction_tokens = point < tokens.size() ? tokens.subspan(point + 1) : TokenSpan{};
  // Both parts come from a single rounding at the number of fraction placeholders, so a carry
  // reaches the integer: 1.999 with two of them gives "2" and "00". A value below 1 gives an empty
  // integer, and the placeholders decide whether a zero shows.
  const auto [integer, fraction] = split_decimal(v, count_digit_tokens(fraction_tokens));
  render_integer_digits(out, integer_tokens, integer, grouping);
  if (point < tokens.size()) {
    out += '.';
    render_fraction_digits(out, fraction_tokens, fraction);
  }
}

// Integer division truncates toward zero, which is wrong for negative exponents: floor_div(-4, 3)
// must be -2, not -1, for render_scientific to keep its mantissa at 1 or above.
int floor_div(int a, int b) {
  int q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string decimal_digits(std::uint64_t n) {
  // Room for the 20 digits of the largest 64-bit value.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  return std::string(buffer, result.ptr);
}

// Picks a power of ten q, renders v / 10^q through the mantissa tokens and then q through the
// tokens after the exponent mark. v must not be negative; the caller adds the sign.
void render_scientific(std::string& out, TokenSpan tokens, double v) {
  const std::size_t exponent_at = find_kind(tokens, FormatTokenKind::Exponent);
  const TokenSpan mantissa = tokens.subspan(0, exponent_at);
  const std::size_t point = find_kind(mantissa, FormatTokenKind::Point);
  const TokenSpan integer_tokens = mantissa.subspan(0, point);
  const TokenSpan fraction_tokens =
      point < mantissa.size() ? mantissa.subspan(point + 1) : TokenSpan{};
  const std::size_t integer_placeholders = count_digit_tokens(integer_tokens);
  const int n = static_cast<int>(std::max<std::size_t>(1, integer_placeholders));
  const std::size_t f = count_digit_tokens(fraction_tokens);

  int p = 0;
  if (v != 0) {
    p = static_cast<int>(std::floor(std::log10(v)));
    // log10 is inexact and may fall just under a whole number at a power of ten, leaving p one too
    // low; the quotient then reaches 10 and shows it.
    if (divide_by_power_of_ten(v, p) >= 10) ++p;
  }
  // A "#" among two or more integer placeholders makes the exponent a multiple of their count. For
  // 123456, "##0.0E+0" takes q = 3 and gives "123.5E+3", while "00.0E+0" takes q = 5 - 2 + 1 = 4
  // and gives "12.3E+4".
  const bool engineering =
      integer_placeholders >= 2 &&
      std::any_of(integer_tokens.begin(), integer_tokens.end(),
                  [](const FormatToken* t) { return is_digit_token(t) && t->character == U'#'; });
  int q = engineering ? n * floor_div(p, n) : p - n + 1;
  auto split = split_decimal(divide_by_power_of_ten(v, q), f);
  // Rounding may add an integer digit: 9.99 under "0.0E+0" first splits into "10" and "0". The
  // exponent is then raised and the original value split again, giving "1.0E+1"; in the
  // engineering case it moves to the multiple that holds p + 1.
  if (v != 0 && split.first.size() > static_cast<std::size_t>(n)) {
    q = engineering ? n * floor_div(p + 1, n) : q + 1;
    split = split_decimal(divide_by_power_of_ten(v, q), f);
  }
  render_integer_digits(out, integer_tokens, split.first, false);
  if (point < mantissa.size()) {
    out += '.';
    render_fraction_digits(out, fraction_tokens, split.second);
  }
  out += 'E';
  if (q < 0) {
    out += '-';
  } else if (tokens[exponent_at]->plus) {
    out += '+';
  }
  const std::string exponent_digits = decimal_digits(static_cast<std::uint64_t>(std::abs(q)));
  // Literals after the exponent are written by this call too, as tokens other than digits pass
  // through in place.
  render_integer_digits(out, tokens.subspan(exponent_at + 1), exponent_digits, false);
}

// Computes a * b + c, giving UINT64_MAX on overflow so that an oversized denominator still
// compares above the limit instead of wrapping to a small one.
std::uint64_t saturating_mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t product = 0;
  std::uint64_t sum = 0;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
    return UINT64_MAX;
  }
  return sum;
}

struct Fraction {
  std::uint64_t numerator;
  std::uint64_t denominator;
};

// The best rational approximation of r >= 0 with a denominator of at most `limit`, by continued
// fractions with a final semiconvergent.
Fraction best_fraction(double r, std::uint64_t limit) {
  auto stop = [](std::uint64_t h, std::uint64_t k) { return Fraction{h, k == 0 ? 1 : k}; };
  // h1/k1 is the latest convergent and h2/k2 the one before. The starting pair 1/0 and 0/1 makes
  // the first step yield a/1.
  std::uint64_t h1 = 1, k1 = 0, h2 = 0, k2 = 1;
  double t = r;
  for (int step = 1;; ++step) {
    const double a_floor = std::floor(t);
    if (!(a_floor <= kMaxPartialQuotient)) return stop(h1, k1);
    const auto a = static_cast<std::uint64_t>(a_floor);
    const std::uint64_t k = saturating_mul_add(a, k1, k2);
    if (k > limit) {
      // The full step would pass the limit, so take the largest s that keeps s * k1 + k2 within
      // it. For r = 0.305 and limit 9, after 1/3 the next quotient 3 would give denominator 10; s
      // = (9 - 1) / 3 = 2 gives 2/7, which is nearer than 1/3 and wins.
      const std::uint64_t s = (limit - k2) / std::max<std::uint64_t>(k1, 1);
      const std::uint64_t hs = saturating_mul_add(s, h1, h2);
      const std::uint64_t ks = saturating_mul_add(s, k1, k2);
      if (k1 == 0 || std::fabs(static_cast<double>(hs) / static_cast<double>(ks) - r) <
                         std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - r)) {
        return stop(hs, ks);
      }
      return stop(h1, k1);
    }
    const std::uint64_t h = saturating_mul_add(a, h1, h2);
    // Stops once t is whole to within rounding, since the reciprocal below would divide by zero or
    // expand mere noise. For 0.25, t becomes 4 and 1/4 is returned.
    if (std::fabs(t - a_floor) < 1e-12 ||
        std::fabs(r - static_cast<double>(h) / static_cast<double>(k)) < 1e-15) {
      return stop(h, k);
    }
    t = 1 / (t - a_floor);
    if (step == kMaxFractionSteps) return stop(h, k);
    h2 = h1;
    k2 = k1;
    h1 = h;
    k1 = k;
  }
}

// The exact decimal digits of a whole, non-negative double ("" for 0).
std::string whole_digits(double w) {
  if (w == 0) return {};
  // The largest finite double has 309 integer digits, so fixed notation without a fraction fits.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, w, std::chars_format::fixed, 0);
  return std::string(buffer, result.ptr);
}

void append_token_texts(std::string& out, TokenSpan tokens) {
  for (const FormatToken* token : tokens)
    append_token_text(out, *token);
}

// Returns false when the list has no numerator and is to be rendered as a plain number.
bool render_fraction(std::string& out, TokenSpan tokens, double v) {
  const std::size_t slash = find_kind(tokens, FormatTokenKind::Slash);
  std::size_t numerator_end = slash;
  while (numerator_end > 0 && is_space_literal(tokens[numerator_end - 1]))
    --numerator_end;
  std::size_t numerator_begin = numerator_end;
  while (numerator_begin > 0 && is_digit_token(tokens[numerator_begin - 1]))
    --numerator_begin;
  // Nothing has been written to out yet, so the caller can still render the same list as a plain
  // number.
  if (numerator_begin == numerator_end) return false;
  const TokenSpan whole_tokens = tokens.subspan(0, numerator_begin);
  const TokenSpan numerator_tokens =
      tokens.subspan(numerator_begin, numerator_end - numerator_begin);

  std::size_t at = slash + 1;
  while (at < tokens.size() && is_space_literal(tokens[at]))
    ++at;
  std::string denominator_text;
  std::size_t denominator_placeholders = 0;
  for (; at < tokens.size(); ++at) {
    const FormatToken* token = tokens[at];
    if (is_digit_token(token)) {
      platform::append_utf8(denominator_text, token->character);
      ++denominator_placeholders;
    } else if (token->kind == FormatTokenKind::Literal && is_ascii_digits(token->text)) {
      denominator_text += token->text;
    } else {
      break;
    }
  }
  const TokenSpan trailing = tokens.subspan(at);
  // Placeholders and literal digits were joined in order, so "16" is a fixed denominator and so is
  // a literal "1" followed by a "0" placeholder, read as 10. Text with "?" or "#", or starting
  // with "0", asks for a search instead.
  const bool fixed = is_ascii_digits(denominator_text) && denominator_text.front() != '0';

  const bool mixed = std::any_of(whole_tokens.begin(), whole_tokens.end(), is_digit_token);
  // Without a placeholder for the whole part all of v goes into the fraction, so 2.5 under "?/?"
  // becomes 5/2.
  double w = mixed ? std::floor(v) : 0;
  const double r = v - w;

  Fraction fraction{};
  if (fixed) {
    double denominator = 0;
    std::from_chars(denominator_text.data(), denominator_text.data() + denominator_text.size(),
                    denominator);
    denominator = std::min(denominator, kMaxFractionTerm);
    // A fixed denominator is kept as given and the result is not reduced: 0.5 over 16 gives 8/16.
    // The cap keeps the conversion to an integer in range.
    const double numerator = std::min(std::round(r * denominator), kMaxFractionTerm);
    fraction = {static_cast<std::uint64_t>(numerator), static_cast<std::uint64_t>(denominator)};
  } else {
    // The limit is the largest number with this many digits: two placeholders search denominators
    // up to 99.
    const int digits = std::clamp(static_cast<int>(std::min<std::size_t>(
                                      denominator_placeholders, kMaxSearchedDenominatorDigits)),
                                  1, kMaxSearchedDenominatorDigits);
    std::uint64_t limit = 1;
    for (int i = 0; i < digits; ++i)
      limit *= 10;
    fraction = best_fraction(r, limit - 1);
  }

  if (mixed) {
    // The fraction may round up to one: 2.99 under "# ?/?" finds 1/1, so the whole part becomes 3
    // and no fraction is shown.
    if (fraction.numerator == fraction.denominator) w += 1;
    if (fraction.numerator == 0 || fraction.numerator == fraction.denominator) {
      std::string whole;
      render_integer_digits(whole, whole_tokens, whole_digits(w), false);
      // Zero under "#" would leave the cell without any digit, so the whole part is rendered again
      // with an explicit "0".
      if (w == 0 && !has_ascii_digit(whole)) {
        whole.clear();
        render_integer_digits(whole, whole_tokens, "0", false);
        if (whole.find('0') == std::string::npos) whole += '0';
      }
      out += whole;
      const std::size_t width = fixed ? denominator_text.size() : denominator_placeholders;
      out.append(numerator_tokens.size() + width + 1, ' ');
      append_token_texts(out, trailing);
      return true;
    }
    render_integer_digits(out, whole_tokens, whole_digits(w), false);
  }
  const std::string numerator = decimal_digits(fraction.numerator);
  const std::string denominator = decimal_digits(fraction.denominator);
  const std::size_t missing =
      numerator_tokens.size() > numerator.size() ? numerator_tokens.size() - numerator.size() : 0;
  // Each unused leading placeholder fills its own column by its own kind, while a numerator wider
  // than its placeholders is written in full.
  for (std::size_t i = 0; i < missing; ++i)
    append_fill_of(out, numerator_tokens[i]->character);
  out += numerator;
  out += '/';
  out += denominator;
  if (!fixed && denominator_placeholders > denominator.size()) {
    out.append(denominator_placeholders - denominator.size(), ' ');
  }
  append_token_texts(out, trailing);
  return true;
}

// Digits need only appear somewhere on each side of a slash, not next to it, so render_fraction
// can still decline a list accepted here.
bool is_fraction_list(TokenSpan tokens) {
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i]->kind != FormatTokenKind::Slash) continue;
    const bool digit_before = std::any_of(tokens.begin(), tokens.begin() + i, is_digit_token);
    const bool digit_after = std::any_of(tokens.begin() + i + 1, tokens.end(), [](auto* t) {
      return is_digit_token(t) || (t->kind == FormatTokenKind::Literal && is_ascii_digits(t->text));
    });
    if (digit_before && digit_after) return true;
  }
  return false;
}

}  // namespace

namespace numfmt_detail {

// Writes a token back as its format-code symbol. The renderers handle the tokens that stand for a
// value themselves and send the rest here.
void append_token_text(std::string& out, const FormatToken& token) {
  switch (token.kind) {
    case FormatTokenKind::Literal:
    case FormatTokenKind::AmPm:
      out += token.text;
      return;
    case FormatTokenKind::Digit:
      out += static_cast<char>(token.character);
      return;
    case FormatTokenKind::Point:
      out += '.';
      return;
    case FormatTokenKind::Comma:
      out += ',';
      return;
    case FormatTokenKind::PercentSign:
      out += '%';
      return;
    case FormatTokenKind::Slash:
      out += '/';
      return;
    case FormatTokenKind::At:
      out += '@';
      return;
    case FormatTokenKind::Exponent:
      out += token.plus ? "E+" : "E-";
      return;
    case FormatTokenKind::General:
      out += "General";
      return;
    case FormatTokenKind::DatePart:
      out.append(token.count, token.letter);
      return;
    case FormatTokenKind::Elapsed:
      out += '[';
      out.append(token.count, token.letter);
      out += ']';
      return;
    case FormatTokenKind::FillChar:
      // A fill is written as two code points, the marker and then its character, so that a later
      // step can find the place to stretch.
      platform::append_utf8(out, kFillMarker);
      platform::append_utf8(out, token.character);
      return;
  }
}

}  // namespace numfmt_detail

std::string token_text(const FormatToken& token) {
  std::string out;
  append_token_text(out, token);
  return out;
}

std::expected<std::string, ErrorKind> render_number(double x, const FormatSection& section,
                                                    bool drop_sign) {
  // Dates get the signed, unscaled value, so this test precedes all handling of sign, percent and
  // commas.
  if (has_date_token(section)) return render_date_time(x, section);
  std::string out;
  if (has_token(section, FormatTokenKind::At)) {
    for (const auto& token : section.tokens) {
      if (token.kind == FormatTokenKind::At) {
        out += format_general(x);
      } else {
        append_token_text(out, token);
      }
    }
    return out;
  }
  if (drop_sign) x = std::fabs(x);
  double v = std::fabs(x);

  const auto& tokens = section.tokens;
  std::size_t first_point = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Each percent sign scales by 100 and also stays in the list to be printed. The first point
    // must be known before the next loop can tell grouping commas from others.
    if (tokens[i].kind == FormatTokenKind::PercentSign) v *= 100;
    if (tokens[i].kind == FormatTokenKind::Point && first_point == tokens.size()) first_point = i;
  }
  // Rendering never nests, so one scratch list per thread saves an allocation per number.
  thread_local TokenList working;
  // The list still holds pointers from the previous call, perhaps into a section that no longer
  // exists; clearing drops them and keeps the capacity.
  working.clear();
  bool grouping = false;
  bool digit_seen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const FormatToken& token = tokens[i];
    if (token.kind != FormatTokenKind::Comma) {
      digit_seen = digit_seen || token.kind == FormatTokenKind::Digit;
      working.push_back(&token);
      continue;
    }
    // Looks past a run of commas for a digit, while the outer loop still visits each comma. In
    // "0,," both find none, so v is divided by 1000 twice.
    std::size_t next = i + 1;
    while (next < tokens.size() && tokens[next].kind == FormatTokenKind::Comma)
      ++next;
    const bool digit_after = next < tokens.size() && tokens[next].kind == FormatTokenKind::Digit;
    // A comma before the first placeholder is plain text. After one, it scales when no digit
    // follows the run, as in "0,.0", where 1234 gives "1.2"; between digits it turns on grouping,
    // but only ahead of the point.
    if (!digit_seen) {
      working.push_back(&comma_literal());
    } else if (!digit_after) {
      v /= kThousand;
    } else if (i < first_point) {
      grouping = true;
    }
  }
  // Scaling can overflow; such a magnitude has no digits to show.
  if (!std::isfinite(v)) v = 0;

  if (working.empty()) return out;
  // The order decides mixed codes: an exponent wins over a slash, and both win over General.
  if (find_kind(working, FormatTokenKind::Exponent) < working.size()) {
    render_scientific(out, working, v);
  } else if (is_fraction_list(working)) {
    if (!render_fraction(out, working, v)) render_plain(out, working, v, grouping);
  } else if (find_kind(working, FormatTokenKind::General) < working.size()) {
    for (const FormatToken* token : working) {
      if (token->kind == FormatTokenKind::General) {
        out += format_general(v);
      } else {
        append_token_text(out, *token);
      }
    }
  } else if (count_digit_tokens(working) == 0) {
    // Returns before the sign step, so a text-only section gets no minus even if its literals
    // contain digits.
    append_token_texts(out, working);
    return out;
  } else {
    render_plain(out, working, v, grouping);
  }
  // The renderers work on the magnitude, so the minus is added here, ahead of any leading literal:
  // -5 under a literal "$" and "0" gives "-$5". Output without digits, such as -0.3 under "#",
  // gets no lone minus.
  if (x < 0 && has_ascii_digit(out)) out.insert(out.begin(), '-');
  return out;
}

}  // namespace norva::formula
