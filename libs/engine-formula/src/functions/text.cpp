/*
 * Implements a formula engine's text operations: slicing, case and space clean-up, character
 * codes, finding, substituting, and turning numbers into text and back. Positions and counts are
 * in Unicode scalars starting at 1, while the strings are UTF-8 bytes, so char_offset translates
 * between the two. Wildcard search compiles the pattern into items, cuts them into segments and
 * matches those against case-folded keys, one per character. Failures come back as an empty
 * optional, an ErrorKind or an error Value.
 */
#include "norva/engine_formula/functions/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "norva/engine_formula/functions/args.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

// The byte count is an upper bound on the scalar count, so the reserve is enough for the whole
// loop.
std::vector<char32_t> scalars_of(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    platform::Utf8Step step = platform::next_scalar(text, at);
    out.push_back(step.scalar);
    at += step.length;
  }
  return out;
}

std::string utf8_of(char32_t scalar) {
  std::string out;
  platform::append_utf8(out, scalar);
  return out;
}

// The first character of the full upper-case mapping; ASCII without a trip through ICU.
char32_t case_key(char32_t ch) {
  // One key per character keeps key indexes equal to character positions. A mapping that grows is
  // cut to its first scalar: 'ß' becomes "SS", so its key is 'S'.
  if (ch < 0x80) return (ch >= U'a' && ch <= U'z') ? ch - 32 : ch;
  std::string upper = platform::to_upper(utf8_of(ch));
  return upper.empty() ? ch : platform::next_scalar(upper, 0).scalar;
}

// The key is meaningful for Literal only and is already folded by case_key, so it compares
// directly with folded text.
struct SearchItem {
  enum class Kind : std::uint8_t { AnyRun, AnyOne, Literal };
  Kind kind;
  char32_t key = 0;
};

std::vector<SearchItem> compile_search_pattern(std::string_view find) {
  std::vector<char32_t> chars = scalars_of(find);
  std::vector<SearchItem> items;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t ch = chars[i];
    if (ch == U'*') {
      items.push_back({SearchItem::Kind::AnyRun});
    } else if (ch == U'?') {
      items.push_back({SearchItem::Kind::AnyOne});
    } else {
      // A tilde makes the next character literal and is itself dropped, so "~*" matches a star. A
      // tilde at the very end has nothing to escape and stands for itself.
      if (ch == U'~' && i + 1 < chars.size()) ch = chars[++i];
      items.push_back({SearchItem::Kind::Literal, case_key(ch)});
    }
  }
  return items;
}

// A pattern cut at its any-runs: the runs of literal and any-one items between them.
using Segment = std::span<const SearchItem>;

// Returns views into items, which must outlive them unchanged. There is at least one segment even
// for an empty pattern, which search_text relies on when it takes the front; "*" gives two empty
// ones.
std::vector<Segment> segments_of(const std::vector<SearchItem>& items) {
  std::vector<Segment> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= items.size(); ++i) {
    // The extra pass at i == items.size() closes the last segment, which has no any-run after it.
    if (i == items.size() || items[i].kind == SearchItem::Kind::AnyRun) {
      out.emplace_back(items.data() + begin, i - begin);
      begin = i + 1;
    }
  }
  return out;
}

bool segment_at(Segment segment, const std::vector<char32_t>& keys, std::size_t at) {
  // An any-one item still needs a character to stand on, so the whole segment must fit. An empty
  // segment fits even at the end of the text.
  if (at + segment.size() > keys.size()) return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i].kind == SearchItem::Kind::Literal && segment[i].key != keys[at + i])
      return false;
  }
  return true;
}

// Whether the segments after the first occur in order from `from` on. Taking each at its
// leftmost place is never worse, and success from one place implies success from any earlier
// one, which is what lets SEARCH try the rest of the pattern only once.
bool rest_matches(std::span<const Segment> rest, const std::vector<char32_t>& keys,
                  std::size_t from) {
  for (Segment segment : rest) {
    while (!segment_at(segment, keys, from)) {
      // Stops when the segment could not fit one place further right: with 5 keys and a segment of
      // 2, place 3 is the last one tried.
      if (from + segment.size() >= keys.size()) return false;
      ++from;
    }
    from += segment.size();
  }
  return true;
}

bool is_proper_letter(char32_t ch) {
  if (ch < 0x80) return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z');
  return ch >= 170 && platform::is_alphabetic(ch);
}

}  // namespace

bool exceeds_text_limit(std::string_view text) {
  // Every character takes at least one byte, so short texts need no count.
  return text.size() > kMaxTextLength && platform::scalar_count(text) > kMaxTextLength;
}

bool TextBuilder::append(std::string_view piece) {
  if (over_limit()) return false;
  // The count is raised before the text grows and is not taken back on refusal, so once a piece is
  // refused, later appends and result() fail as well.
  chars_ += platform::scalar_count(piece);
  if (over_limit()) return false;
  text_ += piece;
  return true;
}

Value TextBuilder::result() && {
  if (over_limit()) return Value(ErrorKind::Value);
  return Value(std::move(text_));
}

Value capped_text(std::string text) {
  if (exceeds_text_limit(text)) return Value(ErrorKind::Value);
  return Value(std::move(text));
}

// Converts a character count to a byte offset, stopping at the end of the text if the count is
// larger. For "héllo" and 2 it returns 3, as 'é' takes two bytes.
std::size_t char_offset(std::string_view text, std::uint64_t chars) {
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < chars && at < text.size(); ++i)
    at += platform::next_scalar(text, at).length;
  return at;
}

std::string text_left(std::string_view text, std::uint64_t count) {
  return std::string(text.substr(0, char_offset(text, count)));
}

std::string text_right(std::string_view text, std::uint64_t count) {
  std::uint64_t length = platform::scalar_count(text);
  // Also keeps the unsigned subtraction below from wrapping.
  if (count >= length) return std::string(text);
  return std::string(text.substr(char_offset(text, length - count)));
}

// Needs start to be at least 1, since start - 1 is unsigned. A start past the end gives an empty
// string.
std::string text_mid(std::string_view text, std::uint64_t start, std::uint64_t count) {
  std::size_t begin = char_offset(text, start - 1);
  std::string_view rest = text.substr(begin);
  return std::string(rest.substr(0, char_offset(rest, count)));
}

// Any non-letter begins a new word, so "it's 2nd" becomes "It'S 2Nd". Each character is mapped
// alone, without regard to its neighbours, and may grow: a leading 'ß' becomes "SS".
std::string proper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_letter = false;
  for (std::size_t at = 0; at < text.size();) {
    platform::Utf8Step step = platform::next_scalar(text, at);
    std::string_view piece = text.substr(at, step.length);
    if (is_proper_letter(step.scalar)) {
      out += after_letter ? platform::to_lower(piece) : platform::to_upper(piece);
      after_letter = true;
    } else {
      out += piece;
      after_letter = false;
    }
    at += step.length;
  }
  return out;
}

std::string trim_spaces(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t space = text.find(' ', at);
    std::string_view piece =
        text.substr(at, space == std::string_view::npos ? text.npos : space - at);
    // Adjacent, leading and trailing spaces yield empty pieces. Writing the separator only before
    // a non-empty piece turns "  a  b " into "a b". Tabs and other white space are kept.
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      out += piece;
    }
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  return out;
}

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Without the unsigned cast, a signed char would make the bytes of non-ASCII characters
    // negative and drop them.
    if (static_cast<unsigned char>(ch) >= 32) out += ch;
  }
  return out;
}

std::optional<std::string> char_of_code(std::int64_t code) {
  if (code < 1 || code > 255) return std::nullopt;
  return utf8_of(platform::windows_1252_scalar(static_cast<std::uint8_t>(code)));
}

std::optional<std::int64_t> code_of_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char32_t first = platform::next_scalar(text, 0).scalar;
  std::optional<std::uint8_t> byte = platform::windows_1252_byte(first);
  // A first character that Windows-1252 lacks reports the code of '?', 63; only empty text has no
  // code.
  return byte ? std::int64_t{*byte} : std::int64_t{'?'};
}

std::optional<std::string> unichar_of(std::int64_t code_point) {
  // Surrogates are refused because they are not scalar values and have no valid UTF-8 form.
  if (code_point < 1 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return std::nullopt;
  return utf8_of(static_cast<char32_t>(code_point));
}

std::optional<std::uint64_t> find_text(std::string_view find, std::string_view within,
                                       std::int64_t start) {
  std::uint64_t length = platform::scalar_count(within);
  // A start one past the last character is allowed, so an empty find there succeeds and returns
  // length + 1.
  if (start < 1 || static_cast<std::uint64_t>(start) > length + 1) return std::nullopt;
  std::size_t from = char_offset(within, static_cast<std::uint64_t>(start - 1));
  // Case-sensitive byte search; well-formed UTF-8 can only match at character boundaries. For "l"
  // in "héllo" from 2, the bytes skipped hold one character, giving 2 + 1 = 3.
  std::size_t found = within.find(find, from);
  if (found == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint64_t>(start) +
         platform::scalar_count(within.substr(from, found - from));
}

// Case-insensitive search with wildcards. "b*d" in "abcd" gives segments B and D: B matches at
// index 1, D is then found at index 3, and the result is position 2.
std::optional<std::uint64_t> search_text(std::string_view find, std::string_view within,
                                         std::int64_t start) {
  std::vector<char32_t> keys = scalars_of(within);
  if (start < 1 || static_cast<std::uint64_t>(start) > keys.size() + 1) return std::nullopt;
  for (char32_t& key : keys)
    key = case_key(key);
  std::vector<SearchItem> items = compile_search_pattern(find);
  std::vector<Segment> segments = segments_of(items);
  std::span<const Segment> rest = std::span<const Segment>(segments).subspan(1);
  // p may equal keys.size() so that an empty first segment can match at the end of the text.
  for (std::size_t p = static_cast<std::size_t>(start - 1); p <= keys.size(); ++p) {
    if (!segment_at(segments.front(), keys, p)) continue;
    // Where the rest fails after the first place, it fails after every later one too.
    if (rest_matches(rest, keys, p + segments.front().size())) return p + 1;
    return std::nullopt;
  }
  return std::nullopt;
}

Value substitute_text(std::string_view text, std::string_view old_text, std::string_view new_text,
                      std::optional<std::uint64_t> instance) {
  // An empty old_text would be found at every offset without advancing, so the loop below would
  // not end.
  if (old_text.empty()) return Value(std::string(text));
  TextBuilder out;
  std::size_t at = 0;
  std::uint64_t seen = 0;
  for (std::size_t found; (found = text.find(old_text, at)) != std::string_view::npos;) {
    ++seen;
    bool replace = !instance || seen == *instance;
    if (!out.append(text.substr(at, found - at)) || !out.append(replace ? new_text : old_text))
      return Value(ErrorKind::Value);
    // The search resumes after the match in the original text, so matches do not overlap and
    // inserted text is not searched again: "aaa" with "aa" to "b" gives "ba".
    at = found + old_text.size();
    if (instance && seen == *instance) break;
  }
  // The return value can be ignored because result() reports a refused append.
  out.append(text.substr(at));
  return std::move(out).result();
}

std::string replace_text(std::string_view old_text, std::uint64_t start, std::uint64_t count,
                         std::string_view new_text) {
  std::size_t s = char_offset(old_text, start - 1);
  // The count runs from s and is clamped to the end. Replacing 2 characters at 3 in "abcdef" with
  // "X" gives s = 2, e = 4 and "abXef".
  std::size_t e = s + char_offset(old_text.substr(s), count);
  std::string out(old_text.substr(0, s));
  out.append(new_text);
  out.append(old_text.substr(e));
  return out;
}

std::expected<std::string, ErrorKind> fixed_text(double number, std::int64_t decimals,
                                                 bool no_commas) {
  if (decimals > 127) return std::unexpected(ErrorKind::Value);
  double rounded = 0;
  // Below -300 the result stays zero. The bound also keeps the negation and the power of ten in
  // range.
  if (decimals >= -300) {
    double scale = std::pow(10.0, static_cast<double>(decimals < 0 ? -decimals : decimals));
    // Rounding to 15 digits first removes binary noise: 1.005 * 100 is 100.49999999999999, which
    // must count as 100.5 to give 1.01.
    double scaled = round_to_15_digits(decimals >= 0 ? number * scale : number / scale);
    double magnitude = std::fabs(scaled);
    // Halves round away from zero, since the sign is put back afterwards. With -2 decimals, 1250
    // scales to 12.5, rounds to 13 and becomes 1300.
    magnitude = magnitude - std::trunc(magnitude) >= 0.5 ? std::floor(magnitude) + 1
                                                         : std::floor(magnitude);
    double unscaled = std::copysign(magnitude, scaled);
    unscaled = decimals >= 0 ? unscaled / scale : unscaled * scale;
    rounded = unscaled == 0 ? 0.0 : round_to_15_digits(unscaled);
  }
  if (!std::isfinite(rounded)) return std::unexpected(ErrorKind::Num);
  int places = decimals > 0 ? static_cast<int>(decimals) : 0;
  // 309 integer digits, the point and 127 decimals fit.
  std::array<char, 512> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(rounded),
                                 std::chars_format::fixed, places);
  if (ec != std::errc()) return std::unexpected(ErrorKind::Num);
  std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  std::size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  std::string out;
  // The sign is tested after rounding, so -0.001 at 2 decimals prints "0.00" without a minus.
  if (rounded < 0) out += '-';
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes wherever the digits left are a multiple of three: in "1234567" before i = 1 and
    // i = 4. The i > 0 test prevents a leading comma in "123456".
    if (!no_commas && i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (point != std::string_view::npos) out.append(digits.substr(point));
  return out;
}

std::expected<double, ErrorKind> number_value(std::string_view text, char32_t decimal,
                                              std::optional<char32_t> group) {
  if (group && *group == decimal) return std::unexpected(ErrorKind::Value);
  std::string compact;
  for (std::size_t at = 0; at < text.size();) {
    platform::Utf8Step step = platform::next_scalar(text, at);
    // White space is dropped everywhere, not just at the ends, so "1 234" reads as 1234.
    if (!platform::is_white_space(step.scalar)) compact.append(text.substr(at, step.length));
    at += step.length;
  }
  int percents = 0;
  // Each trailing percent sign divides by 100, so "50%%" is 0.005. Text with nothing else left,
  // such as "%", counts as 0.
  while (!compact.empty() && compact.back() == '%') {
    compact.pop_back();
    ++percents;
  }
  if (compact.empty()) return 0.0;
  std::string literal = normalize_number_separators(compact, group, decimal);
  // Screening the characters keeps out words such as "inf" and "nan", which from_chars would
  // accept.
  for (char ch : literal) {
    bool allowed =
        (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E';
    if (!allowed) return std::unexpected(ErrorKind::Value);
  }
  std::string_view body = literal;
  bool negative = false;
  // from_chars does not take a leading plus, so the sign is handled here. A second sign is then
  // refused, as from_chars would read the "-5" left from "+-5".
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-')
    return std::unexpected(ErrorKind::Value);
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Checked before the range error, so malformed text such as "1e999.5" gives Value rather than
  // Num.
  if (end != body.data() + body.size()) return std::unexpected(ErrorKind::Value);
  if (ec == std::errc::result_out_of_range) return std::unexpected(ErrorKind::Num);
  if (ec != std::errc()) return std::unexpected(ErrorKind::Value);
  value = negative ? -value : value;
  if (percents > 0) value /= std::pow(100.0, percents);
  if (!std::isfinite(value)) return std::unexpected(ErrorKind::Num);
  return value;
}

}  // namespace norva::formula
