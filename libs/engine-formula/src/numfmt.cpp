/*
 * Turns a number format code into sections of tokens and formats numbers and texts by them. The
 * code is cut at its semicolons, each piece is scanned into a section, and compile_code keeps the
 * result so that one parse can serve many values. A number picks its section by condition or by
 * sign, is drawn by render_number, and then has any fill marker taken out of its text. A text
 * value goes through a section that applies to text, or comes back unchanged. The only data kept
 * at file level are constant tables.
 */
#include "norva/engine_formula/numfmt.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "norva/platform/unicode.hpp"
#include "numfmt_internal.hpp"
#include "white_space.hpp"

namespace norva::formula {

namespace {
// Default indexed colours 8 to 63 of SpreadsheetML, addressed as [Color1] to [Color56].
constexpr std::array<std::uint32_t, 56> kIndexedColors = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
}  // namespace

// Hands out a reference to a constant table of static duration, so a caller may keep it. Entry 0
// belongs to [Color1], so a colour number has to be lowered by one before it is used as an index.
const std::array<std::uint32_t, 56>& default_indexed_colors() { return kIndexedColors; }

using numfmt_detail::has_date_token;
using numfmt_detail::has_token;
using numfmt_detail::kFillMarker;
using numfmt_detail::kFillMarkerUtf8;
using text_detail::trim_white_space;

namespace {

// Numbers choose among the first three segments at most; pick_section counts on never seeing more.
constexpr std::size_t kMaxNumericSections = 3;
// This is an index, not a count: the fourth segment, where there is one, is the text section.
constexpr std::size_t kTextSectionSegment = 3;

char ascii_lower(char c) {
  // Changes A to Z alone and does not depend on the C locale. Bytes of multi-byte UTF-8 characters
  // pass unchanged, so lowering a whole string keeps it valid and of the same length.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// The word must be given in lower case, since only the text is lowered. The position must not lie
// past the end of the text, or the unsigned subtraction would wrap round and let the loop read out
// of range.
bool starts_with_ignore_case(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool is_date_letter(char c) {
  const char l = ascii_lower(c);
  return l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's';
}

FormatToken make_token(FormatTokenKind kind) {
  FormatToken token;
  token.kind = kind;
  return token;
}

// Sets no kind and relies on the one a new token starts with. The AM/PM branches of scan_segment
// build their tokens here too and then overwrite the kind.
FormatToken make_literal(std::string text) {
  FormatToken token;
  token.text = std::move(text);
  return token;
}

FormatToken make_character_token(FormatTokenKind kind, char32_t character) {
  FormatToken token = make_token(kind);
  token.character = character;
  return token;
}

// Holds a run of one repeated letter as a single token: "yyyy" becomes the letter y with a count
// of 4. The letter is expected in lower case, as the renderers compare it with lower-case letters.
FormatToken make_run_token(FormatTokenKind kind, char letter, std::size_t count) {
  FormatToken token = make_token(kind);
  token.letter = letter;
  token.count = static_cast<std::uint32_t>(count);
  return token;
}

// Splits at ";" outside quotes, brackets and backslash escapes. Only ASCII bytes steer the walk,
// so walking bytes is the same as walking characters.
std::vector<std::string_view> split_segments(std::string_view code) {
  std::vector<std::string_view> segments;
  bool in_quote = false;
  bool in_bracket = false;
  bool escaped = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    // The escape is tested first, so the character after a backslash can neither split the code
    // nor open a quote or bracket. Inside quotes and brackets a backslash has no such effect,
    // because those states are tested before it: in "a\";0 the second quote closes the text and
    // the semicolon splits.
    if (escaped) {
      escaped = false;
    } else if (in_quote) {
      in_quote = c != '"';
    } else if (in_bracket) {
      in_bracket = c != ']';
    } else if (c == '"') {
      in_quote = true;
    } else if (c == '[') {
      in_bracket = true;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == ';') {
      segments.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is added even when it is empty, so the result holds at least one segment: "" gives
  // one empty segment and "0;" gives two. parse_number_format needs this to end up with a first
  // section.
  segments.push_back(code.substr(start));
  return segments;
}


struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0xFF0000},     {"green", 0x00FF00},
    {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"magenta", 0xFF00FF}, {"cyan", 0x00FFFF},
};

std::optional<std::uint32_t> indexed_color(std::string_view text) {
  text = trim_white_space(text);
  // from_chars takes no leading plus, so it is removed by hand. As the target is unsigned, a minus
  // sign makes the read fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // For "3" the result is entry 2, 0xFF0000. 0, 57 and anything with characters left over after
  // the digits give no colour.
  if (n < 1 || n > kIndexedColors.size()) return std::nullopt;
  return kIndexedColors[n - 1];
}

std::optional<double> condition_value(std::string_view text) {
  text = trim_white_space(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars refuses a plus. Only one is accepted: after
  // "+" in "+-5" the text starts with "-", which the next test turns away.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars also reads "inf" and "nan", which are no decimal notation.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up, so "5x" is no condition value rather than 5.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Expects content that starts with "<", "=" or ">", which apply_bracket checks first; the last
// case takes whatever is neither "<" nor ">" as "=".
std::optional<SectionCondition> parse_condition(std::string_view content) {
  ConditionOp op;
  std::size_t length = 2;
  // Operators of two characters are tried before those of one. Otherwise "<=5" would be read as
  // "<" followed by "=5", which is no number, and the condition would be lost.
  const std::string_view two = content.substr(0, 2);
  if (two == "<=") {
    op = ConditionOp::LessEqual;
  } else if (two == ">=") {
    op = ConditionOp::GreaterEqual;
  } else if (two == "<>") {
    op = ConditionOp::NotEqual;
  } else {
    length = 1;
    op = content.front() == '<'   ? ConditionOp::Less
         : content.front() == '>' ? ConditionOp::Greater
                                  : ConditionOp::Equal;
  }
  const auto value = condition_value(content.substr(length));
  if (!value) return std::nullopt;
  return SectionCondition{op, *value};
}

void apply_locale(std::string_view locale, FormatSection& section) {
  if (locale.empty() || locale == "+" || locale == "-") return;
  const std::string lowered = ascii_lowered(locale);
  // Views the lowered copy, which must outlive it. Only this view loses a leading plus; the prefix
  // tests at the end look at the full lowered text.
  std::string_view hex = lowered;
  if (hex.front() == '+') hex.remove_prefix(1);
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
  // The text counts as an id only if all of it is hexadecimal. "de-at" stops at the dash and goes
  // on to the prefix tests. "de" does read as 0xDE, but its low ten bits are not 0x07, so it
  // reaches those tests as well.
  if (!hex.empty() && ec == std::errc() && end == hex.data() + hex.size()) {
    constexpr std::uint32_t kAustrian = 0x0C07;
    constexpr std::uint32_t kGermanPrimary = 0x07;
    constexpr std::uint32_t kPrimaryMask = 0x3FF;
    // Must come before the mask test: 0x0C07 & 0x3FF is 0x07 too, so Austrian would otherwise be
    // taken for German. An id such as 0x0407 fails here and is matched by the mask.
    if (id == kAustrian) {
      section.language = NameLanguage::Austrian;
      return;
    }
    if (id == 0xF400 || id == 0xF800) return;
    if ((id & kPrimaryMask) == kGermanPrimary) {
      section.language = NameLanguage::German;
      return;
    }
  }
  // The longer prefix goes first, since "de-at" also starts with "de". A locale that matches
  // neither leaves the section's language as it was.
  if (lowered.starts_with("de-at")) {
    section.language = NameLanguage::Austrian;
  } else if (lowered.starts_with("de")) {
    section.language = NameLanguage::German;
  }
}

// Reads what stands between "[" and "]", trying elapsed time, colour, condition and currency or
// locale in that order. Only elapsed time and a currency symbol add a token; the others set a
// property of the section, where a later bracket replaces an earlier one. Content that fits none
// of them leaves no trace in the output.
void apply_bracket(std::string_view content, FormatSection& section) {
  if (!content.empty()) {
    const char first = ascii_lower(content.front());
    if (first == 'h' || first == 'm' || first == 's') {
      // Each character has to be the same letter, so "[mm]" is elapsed minutes while "[magenta]",
      // which also starts with m, goes on to the colour names.
      bool same = true;
      for (char c : content)
        same = same && ascii_lower(c) == first;
      if (same) {
        section.tokens.push_back(make_run_token(FormatTokenKind::Elapsed, first, content.size()));
        return;
      }
    }
  }
  const std::string lowered = ascii_lowered(content);
  for (const auto& named : kNamedColors) {
    if (lowered == named.name) {
      section.color = named.rgb;
      return;
    }
  }
  if (lowered.starts_with("color")) {
    // The prefix is five characters long in the original content as well, as lowering keeps the
    // length. A number out of range keeps the colour set so far.
    if (auto color = indexed_color(content.substr(5))) section.color = color;
    return;
  }
  if (!content.empty() &&
      (content.front() == '<' || content.front() == '=' || content.front() == '>')) {
    if (auto condition = parse_condition(content)) section.condition = condition;
    return;
  }
  if (!content.empty() && content.front() == '$') {
    const std::string_view rest = content.substr(1);
    // The first dash parts the symbol from the locale: "$€-407" adds the literal "€" and sets
    // German, while "$-407" adds no literal. Without a dash, find gives npos and substr takes the
    // whole rest as the symbol.
    const std::size_t dash = rest.find('-');
    const std::string_view symbol = rest.substr(0, dash);
    if (!symbol.empty()) {
      section.tokens.push_back(make_literal(std::string(symbol)));
    }
    if (dash != std::string_view::npos) apply_locale(rest.substr(dash + 1), section);
  }
}

FormatToken literal_of(char32_t scalar) {
  std::string text;
  platform::append_utf8(text, scalar);
  return make_literal(std::move(text));
}

std::optional<FormatTokenKind> punctuation_kind(char c) {
  switch (c) {
    case '.':
      return FormatTokenKind::Point;
    case ',':
      return FormatTokenKind::Comma;
    case '%':
      return FormatTokenKind::PercentSign;
    case '/':
      return FormatTokenKind::Slash;
    case '@':
      return FormatTokenKind::At;
    default:
      return std::nullopt;
  }
}

// Turns one segment into tokens, left to right. Each pass through the loop must move i forward, by
// whole characters where the text may not be ASCII. Quotes, escapes and brackets come first so
// that letters inside them are not taken for date parts.
FormatSection scan_segment(std::string_view segment) {
  FormatSection section;
  std::size_t i = 0;
  while (i < segment.size()) {
    const char c = segment[i];
    auto& tokens = section.tokens;
    switch (c) {
      case '"': {
        const std::size_t close = segment.find('"', i + 1);
        // A quote that is never closed runs to the end of the segment, and so does an open bracket
        // further down. split_segments treats both the same way, so the two agree on where a
        // segment ends.
        const std::size_t end = close == std::string_view::npos ? segment.size() : close;
        tokens.push_back(make_literal(std::string(segment.substr(i + 1, end - i - 1))));
        i = close == std::string_view::npos ? segment.size() : close + 1;
        continue;
      }
      case '\\':
      case '_':
      case '*': {
        // One of these as the last character has nothing to act on: "_" still gives its space, the
        // other two give nothing.
        if (i + 1 >= segment.size()) {
          if (c == '_') tokens.push_back(make_literal(" "));
          ++i;
          continue;
        }
        const auto next = platform::next_scalar(segment, i + 1);
        if (c == '\\') {
          tokens.push_back(literal_of(next.scalar));
        } else if (c == '_') {
          // The character after "_" is consumed but not shown; a single space stands in for it,
          // whatever its width.
          tokens.push_back(make_literal(" "));
        } else {
          tokens.push_back(make_character_token(FormatTokenKind::FillChar, next.scalar));
        }
        i += 1 + next.length;
        continue;
      }
      case '0':
      case '#':
      case '?':
        // The placeholder itself is kept, as "0", "#" and "?" share one token kind and only the
        // character tells them apart.
        tokens.push_back(make_character_token(FormatTokenKind::Digit, static_cast<char32_t>(c)));
        ++i;
        continue;
      case '[': {
        const std::size_t close = segment.find(']', i + 1);
        const std::size_t end = close == std::string_view::npos ? segment.size() : close;
        apply_bracket(segment.substr(i + 1, end - i - 1), section);
        i = close == std::string_view::npos ? segment.size() : close + 1;
        continue;
      }
      default:
        break;
    }
    // From here on the order of the tests decides. "General" and the AM/PM markers are matched as
    // whole words before single letters are looked at: if "am/pm" were not taken in one step, its
    // m would become a month or minute token.
    if (const auto kind = punctuation_kind(c)) {
      tokens.push_back(make_token(*kind));
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < segment.size() &&
               (segment[i + 1] == '+' || segment[i + 1] == '-')) {
      FormatToken exponent = make_token(FormatTokenKind::Exponent);
      exponent.plus = segment[i + 1] == '+';
      tokens.push_back(std::move(exponent));
      i += 2;
    } else if ((c == 'G' || c == 'g') && starts_with_ignore_case(segment, i, "general")) {
      tokens.push_back(make_token(FormatTokenKind::General));
      i += 7;
    } else if ((c == 'A' || c == 'a') && starts_with_ignore_case(segment, i, "am/pm")) {
      // Keeps the marker as it was typed, because the renderer reads the case and the long or
      // short form from this text.
      FormatToken marker = make_literal(std::string(segment.substr(i, 5)));
      marker.kind = FormatTokenKind::AmPm;
      tokens.push_back(std::move(marker));
      i += 5;
    } else if ((c == 'A' || c == 'a') && starts_with_ignore_case(segment, i, "a/p")) {
      FormatToken marker = make_literal(std::string(segment.substr(i, 3)));
      marker.kind = FormatTokenKind::AmPm;
      tokens.push_back(std::move(marker));
      i += 3;
    } else if (is_date_letter(c)) {
      const char letter = ascii_lower(c);
      std::size_t end = i + 1;
      // Upper and lower case join in one run, so "Mm" is one token with a count of 2.
      while (end < segment.size() && ascii_lower(segment[end]) == letter)
        ++end;
      tokens.push_back(make_run_token(FormatTokenKind::DatePart, letter, end - i));
      i = end;
    } else {
      const auto step = platform::next_scalar(segment, i);
      tokens.push_back(literal_of(step.scalar));
      i += step.length;
    }
  }
  return section;
}

bool condition_met(const SectionCondition& condition, double x) {
  switch (condition.op) {
    case ConditionOp::Less:
      return x < condition.value;
    case ConditionOp::LessEqual:
      return x <= condition.value;
    case ConditionOp::Greater:
      return x > condition.value;
    case ConditionOp::GreaterEqual:
      return x >= condition.value;
    case ConditionOp::Equal:
      return x == condition.value;
    case ConditionOp::NotEqual:
      return !(x == condition.value);
  }
  return false;
}

// Every number that meets such a condition is negative, so the section shows |x|.
bool condition_implies_negative(const SectionCondition& condition) {
  switch (condition.op) {
    case ConditionOp::Less:
      // Below zero or less, every match is negative; "[<=0]" and "[=0]" also match zero itself, so
      // they need a limit strictly below zero. For "[<0]" the value -5 is shown as 5, for "[<10]"
      // it keeps its sign.
      return condition.value <= 0;
    case ConditionOp::LessEqual:
    case ConditionOp::Equal:
      return condition.value < 0;
    default:
      return false;
  }
}

PickedSection by_condition(const FormatSection& section) {
  return {&section, condition_implies_negative(*section.condition)};
}

// The text section, else the first numeric section with "@" and no date or time token.
const FormatSection* text_applicable_section(const NumberFormat& format) {
  if (format.text_section) return &*format.text_section;
  for (const auto& section : format.sections) {
    if (has_token(section, FormatTokenKind::At) && !has_date_token(section)) return &section;
  }
  return nullptr;
}

// Walks the text by characters, drops fill markers and records the first one.
FormattedText extract_fill(std::string&& rendered) {
  FormattedText out;
  // Most of the work is skipped when there is no marker: the string is moved through untouched.
  if (rendered.find(kFillMarkerUtf8) == std::string::npos) {
    out.text = std::move(rendered);
    return out;
  }
  out.text.reserve(rendered.size());
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < rendered.size()) {
    const auto step = platform::next_scalar(rendered, i);
    i += step.length;
    if (step.scalar == kFillMarker) {
      // The character right after the marker is the one to fill with, and it is taken out along
      // with it. A marker at the very end falls back to a space.
      char32_t fill = U' ';
      if (i < rendered.size()) {
        const auto next = platform::next_scalar(rendered, i);
        fill = next.scalar;
        i += next.length;
      }
      // Only the first marker is recorded, but later ones are removed too. fill_index counts
      // characters, not bytes: in "€", marker, "*", "5" the text becomes "€5" with the fill "*" at
      // index 1.
      if (!out.fill_char) {
        out.fill_char = fill;
        out.fill_index = kept;
      }
      continue;
    }
    platform::append_utf8(out.text, step.scalar);
    ++kept;
  }
  return out;
}

}  // namespace

namespace numfmt_detail {

bool has_token(const FormatSection& section, FormatTokenKind kind) {
  for (const auto& token : section.tokens) {
    if (token.kind == kind) return true;
  }
  return false;
}

bool has_date_token(const FormatSection& section) {
  for (const auto& token : section.tokens) {
    if (token.kind == FormatTokenKind::DatePart || token.kind == FormatTokenKind::Elapsed ||
        token.kind == FormatTokenKind::AmPm) {
      return true;
    }
  }
  return false;
}

}  // namespace numfmt_detail

bool FormatToken::operator==(const FormatToken& other) const {
  if (kind != other.kind) return false;
  // Compares just the fields that mean something for the kind. The remaining fields are ignored,
  // so two Point tokens are equal whatever they hold.
  switch (kind) {
    case FormatTokenKind::Literal:
    case FormatTokenKind::AmPm:
      return text == other.text;
    case FormatTokenKind::Digit:
    case FormatTokenKind::FillChar:
      return character == other.character;
    case FormatTokenKind::Exponent:
      return plus == other.plus;
    case FormatTokenKind::DatePart:
    case FormatTokenKind::Elapsed:
      return letter == other.letter && count == other.count;
    default:
      return true;
  }
}

NumberFormat parse_number_format(std::string_view code) {
  const auto segments = split_segments(code);
  NumberFormat format;
  // split_segments gives at least one segment, and the move below happens only with two or more.
  // So sections holds one to three entries on return, which pick_section depends on.
  const std::size_t numeric = std::min(segments.size(), kMaxNumericSections);
  for (std::size_t i = 0; i < numeric; ++i)
    format.sections.push_back(scan_segment(segments[i]));
  // Segments after the fourth are ignored.
  if (segments.size() > kTextSectionSegment) {
    format.text_section = scan_segment(segments[kTextSectionSegment]);
  } else if (segments.size() >= 2) {
    const FormatSection& last = format.sections.back();
    // With two or three segments, a last one that has "@" and no date part serves texts instead of
    // numbers: "0;@" keeps one numeric section. A lone "@" stays among the numeric sections, where
    // text_applicable_section finds it.
    if (!has_date_token(last) && has_token(last, FormatTokenKind::At)) {
      format.text_section = std::move(format.sections.back());
      format.sections.pop_back();
    }
  }
  return format;
}

// Needs one to three sections and returns a pointer into them, so they must outlive the result.
// The flag beside the pointer tells the renderer to leave out the minus sign because the choice of
// section already stands for it.
PickedSection pick_section(std::span<const FormatSection> sections, double x) {
  const std::size_t n = sections.size();
  const FormatSection& s1 = sections[0];
  if (n == 1) {
    if (s1.condition && condition_met(*s1.condition, x)) return by_condition(s1);
    // A single section is used even if its condition fails, but then the sign is kept.
    return {&s1, false};
  }
  const FormatSection& s2 = sections[1];
  if (s1.condition) {
    if (condition_met(*s1.condition, x)) return by_condition(s1);
    if (!s2.condition) return {&s2, false};
    if (condition_met(*s2.condition, x)) return by_condition(s2);
    // With two conditions and neither met, a third section without one catches the rest; otherwise
    // the first section serves as the fallback.
    if (n == 3 && !sections[2].condition) return {&sections[2], false};
    return {&s1, false};
  }
  if (s2.condition) {
    if (condition_met(*s2.condition, x)) return by_condition(s2);
    return {&s1, false};
  }
  if (n == 2) return x < 0 ? PickedSection{&s2, true} : PickedSection{&s1, false};
  if (x > 0) return {&s1, false};
  if (x < 0) return {&s2, true};
  // Zero comes here, and so does NaN, as it is neither above nor below zero.
  return {&sections[2], false};
}

bool is_general_code(std::string_view code) {
  const std::string_view trimmed = trim_white_space(code);
  // The whole code must be the word. "General;0" is parsed into sections like any other code.
  return trimmed.size() == 7 && starts_with_ignore_case(trimmed, 0, "general");
}

bool is_date_format(std::string_view code) {
  return compile_code(code).date;
}

bool is_text_format(std::string_view code) {
  return text_applicable_section(parse_number_format(code)) != nullptr;
}

CompiledCode compile_code(std::string_view code) {
  CompiledCode compiled;
  // A blank code counts as General. In that case format stays without sections, so general must be
  // checked before pick_section is called on it.
  compiled.general = trim_white_space(code).empty() || is_general_code(code);
  if (compiled.general) return compiled;
  compiled.format = parse_number_format(code);
  // Looks at the numeric sections only; a date token in the text section does not make the code a
  // date format.
  compiled.date = std::ranges::any_of(compiled.format.sections, has_date_token);
  return compiled;
}

std::expected<FormattedText, ErrorKind> format_number(double x, const CompiledCode& code) {
  if (code.general) {
    FormattedText general;
    general.text = format_general(x);
    general.is_general = true;
    return general;
  }
  const PickedSection picked = pick_section(code.format.sections, x);
  const FormatSection& section = *picked.section;
  auto rendered = render_number(x, section, picked.drop_sign);
  if (!rendered) return std::unexpected(rendered.error());
  FormattedText out = extract_fill(std::move(*rendered));
  out.color = section.color;
  out.is_general =
      has_token(section, FormatTokenKind::General) && !has_token(section, FormatTokenKind::Point);
  return out;
}

std::expected<FormattedText, ErrorKind> format_number(double x, std::string_view code) {
  // Parses the code on each call. For many values with one code, compile it once and use the other
  // overload.
  return format_number(x, compile_code(code));
}

std::expected<std::string, ErrorKind> format_number_text(double x, std::string_view code) {
  auto formatted = format_number(x, code);
  if (!formatted) return std::unexpected(formatted.error());
  // Passes on the text alone; the colour and the fill position are dropped.
  return std::move(formatted->text);
}

FormattedText format_text(std::string_view value, std::string_view code) {
  return format_text(value, compile_code(code));
}

FormattedText format_text(std::string_view value, const CompiledCode& code) {
  const FormatSection* section = code.general ? nullptr : text_applicable_section(code.format);
  // Without a section for texts the value comes back as it is, with no colour, even if the numeric
  // sections have one.
  if (section == nullptr) {
    FormattedText unchanged;
    unchanged.text = std::string(value);
    return unchanged;
  }
  std::string rendered;
  for (const auto& token : section->tokens) {
    if (token.kind == FormatTokenKind::At) {
      // Each "@" puts in the whole value, so "@-@" with "ab" gives "ab-ab".
      rendered += value;
    } else {
      numfmt_detail::append_token_text(rendered, token);
    }
  }
  FormattedText out = extract_fill(std::move(rendered));
  out.color = section->color;
  return out;
}

}  // namespace norva::formula
