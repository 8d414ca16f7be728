/*
 * Rewrites formula text from R1C1 notation to A1 notation for one base cell and passes the result
 * to the ordinary formula parser. r1c1_to_a1_text walks the text from left to right, copies quoted
 * runs, bracket runs and names unchanged, and tries parse_r1c1_part where a reference may begin.
 * An accepted part is turned into 0-based indexes by resolve, using the base row and column, and
 * written by append_line. A spelling that does not parse as a reference stays ordinary text, while
 * one that parses but falls outside the sheet ends the conversion with an error.
 */
#include "norva/engine_formula/r1c1.hpp"

#include <charconv>

#include "chars.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// Used for relative coordinates whose sum with the base misses the sheet; absolute ones that are
// too large get kOutOfRange.
constexpr std::string_view kLeaves = "reference leaves the sheet";
constexpr std::string_view kOutOfRange = "reference out of range";

// Characters that may continue a name. A reference must not touch one on either side, or part of a
// longer name would be converted.
bool is_word_scalar(char32_t c) {
  if (c < 0x80) {
    const char a = static_cast<char>(c);
    return platform::ascii::is_letter(a) || platform::ascii::is_digit(a) || a == '.' || a == '?' ||
           a == '\\' || a == '_';
  }
  return platform::is_alphabetic(c) || platform::is_numeric(c);
}

// Narrower than is_word_scalar: digits, '.' and '?' can continue a name but not begin one.
bool starts_word(char32_t c) {
  if (c < 0x80) return platform::ascii::is_letter(static_cast<char>(c)) || c == '_' || c == '\\';
  return platform::is_alphabetic(c);
}

// The 0-based index a coordinate denotes from a base, or the error message.
std::expected<std::uint32_t, std::string_view> resolve(const R1C1Coordinate& coordinate,
                                                       std::uint32_t base, std::uint32_t last) {
  if (coordinate.absolute) {
    if (coordinate.index > last) return std::unexpected(kOutOfRange);
    return coordinate.index;
  }
  // The offset is at most 19 digits, so the sum cannot overflow once it is bounded here.
  if (coordinate.offset < -std::int64_t{last} - 1 || coordinate.offset > std::int64_t{last}) {
    return std::unexpected(kLeaves);
  }
  const std::int64_t value = std::int64_t{base} + coordinate.offset;
  if (value < 0 || value > std::int64_t{last}) return std::unexpected(kLeaves);
  return static_cast<std::uint32_t>(value);
}

// The index is 0-based and A1 rows count from 1, so row index 4 is written as 5. Adding in 64 bits
// keeps the largest index from wrapping, and 16 characters hold any such number.
void append_line(std::string& out, bool rows, std::uint32_t index, bool absolute) {
  if (absolute) out.push_back('$');
  if (rows) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::uint64_t{index} + 1);
    out.append(buf, res.ptr);
  } else {
    append_column_letters(out, index);
  }
}

// Copies a run from an opening quote or bracket to its end, or to the end of the text.
std::size_t quoted_run_end(std::string_view text, std::size_t i) {
  const char quote = text[i];
  for (std::size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] != quote) continue;
    // A doubled quote is a literal quote and does not close the run: in "a""b" the quotes at 2 and
    // 3 are skipped together and the result is 6.
    if (j + 1 < text.size() && text[j + 1] == quote) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return text.size();
}

// Needs text[i] to be '[', so that depth is 1 before a ']' can lower it. Nested brackets stay in
// one run: for [a[b]c] the result is 7. An unclosed run reaches to the end of the text.
std::size_t bracket_run_end(std::string_view text, std::size_t i) {
  std::size_t depth = 0;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] == '[') ++depth;
    if (text[j] == ']' && --depth == 0) return j + 1;
  }
  return text.size();
}

}  // namespace

// Reads what follows an R or C: a bracketed offset, a 1-based number, or nothing, which gives the
// default coordinate and consumes no text. An empty optional means the text is malformed, which is
// different from an absent coordinate.
std::optional<Scanned<R1C1Coordinate>> parse_r1c1_coordinate(std::string_view text,
                                                             std::size_t position) {
  if (position >= text.size()) return Scanned<R1C1Coordinate>{{}, position};
  if (text[position] == '[') {
    const std::size_t close = text.find(']', position);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inner = chars::trim(text.substr(position + 1, close - position - 1));
    bool negative = false;
    if (!inner.empty() && (inner.front() == '+' || inner.front() == '-')) {
      negative = inner.front() == '-';
      inner.remove_prefix(1);
    }
    if (!chars::all_digits(inner)) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(inner.data(), inner.data() + inner.size(), magnitude);
    // Catches digit runs too long for 64 bits, and also an empty [] should one get this far.
    if (res.ec != std::errc()) return std::nullopt;
    // A negative offset may reach 2^63, one more than a positive one. Negating in unsigned
    // arithmetic lets that last value convert to INT64_MIN without signed overflow; resolve then
    // rejects it as off the sheet.
    const std::uint64_t limit = std::uint64_t{INT64_MAX} + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    R1C1Coordinate coordinate;
    coordinate.offset =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return Scanned<R1C1Coordinate>{coordinate, close + 1};
  }
  std::size_t end = position;
  while (end < text.size() && platform::ascii::is_digit(text[end]))
    ++end;
  if (end == position) return Scanned<R1C1Coordinate>{{}, position};
  std::uint64_t n = 0;
  const auto res = std::from_chars(text.data() + position, text.data() + end, n);
  // The row limit applies to columns here too, because the letter is not known at this point. A
  // column number between the two limits parses and is refused later by resolve.
  if (res.ec != std::errc() || n < 1 || n > std::uint64_t{kLastRow} + 1) return std::nullopt;
  R1C1Coordinate coordinate;
  coordinate.absolute = true;
  coordinate.index = static_cast<std::uint32_t>(n - 1);
  return Scanned<R1C1Coordinate>{coordinate, end};
}

// Accepts either letter case. R alone is a row band, C alone a column band, and R followed
// directly by C a single cell, each with its own optional coordinate.
std::optional<Scanned<R1C1Part>> parse_r1c1_part(std::string_view text, std::size_t position) {
  if (position >= text.size()) return std::nullopt;
  const char letter = platform::ascii::to_upper(text[position]);
  if (letter != 'R' && letter != 'C') return std::nullopt;
  const auto first = parse_r1c1_coordinate(text, position + 1);
  if (!first) return std::nullopt;
  R1C1Part part;
  std::size_t end = first->end;
  if (letter == 'C') {
    part.kind = R1C1Part::Kind::ColumnsPart;
    part.col = first->value;
  } else {
    part.row = first->value;
    part.kind = R1C1Part::Kind::RowsPart;
    if (end < text.size() && platform::ascii::to_upper(text[end]) == 'C') {
      const auto second = parse_r1c1_coordinate(text, end + 1);
      if (!second) return std::nullopt;
      part.kind = R1C1Part::Kind::CellPart;
      part.col = second->value;
      end = second->end;
    }
  }
  // Looks at the character after the part so that names and calls are left alone: Rate fails on
  // 'a', and C( would be a function call.
  if (end < text.size()) {
    const char32_t next = platform::next_scalar(text, end).scalar;
    if (is_word_scalar(next) || next == '(' || next == '[') return std::nullopt;
  }
  return Scanned<R1C1Part>{part, end};
}

std::expected<std::string, std::string> band_to_a1(const R1C1Part& part, std::uint32_t base_row,
                                                   std::uint32_t base_col) {
  // Expects a band: any kind other than RowsPart is read as a column.
  const bool rows = part.kind == R1C1Part::Kind::RowsPart;
  const R1C1Coordinate& coordinate = rows ? part.row : part.col;
  const auto index = resolve(coordinate, rows ? base_row : base_col, rows ? kLastRow : kLastCol);
  if (!index) return std::unexpected(std::string(index.error()));
  std::string out;
  append_line(out, rows, *index, coordinate.absolute);
  return out;
}

std::expected<std::string, ParseError> r1c1_to_a1_text(std::string_view text,
                                                       std::uint32_t base_row,
                                                       std::uint32_t base_col) {
  std::string out;
  out.reserve(text.size() + 8);
  bool after_word = false;  // the last character handled was a word character
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '[') {
      const std::size_t end = c == '[' ? bracket_run_end(text, i) : quoted_run_end(text, i);
      out.append(text.substr(i, end - i));
      after_word = false;
      i = end;
      continue;
    }
    const auto step = platform::next_scalar(text, i);
    // Directly after a word character no reference can begin, so the C in 2C is copied as a plain
    // letter.
    if (!after_word) {
      if (const auto part = parse_r1c1_part(text, i)) {
        // Errors carry the position where the part starts in the R1C1 text, not in the output.
        const auto fail = [&](std::string_view message) {
          return std::unexpected(ParseError{std::string(message), i});
        };
        std::size_t end = part->end;
        if (part->value.kind == R1C1Part::Kind::CellPart) {
          const auto row = resolve(part->value.row, base_row, kLastRow);
          if (!row) return fail(row.error());
          const auto col = resolve(part->value.col, base_col, kLastCol);
          if (!col) return fail(col.error());
          // A1 puts the column first. With base row 4 and column 2, both 0-based, R[-1]C[1]
          // resolves to row 3 and column 3 and becomes D4, while R2C3 becomes $C$2.
          append_line(out, false, *col, part->value.col.absolute);
          append_line(out, true, *row, part->value.row.absolute);
        } else {
          // A1 has no single-row form, so a lone band is its own end: R3 becomes $3:$3. Only a
          // second band of the same kind is joined; otherwise the colon is left for the main loop.
          R1C1Part last = part->value;
          if (end < text.size() && text[end] == ':') {
            const auto second = parse_r1c1_part(text, end + 1);
            if (second && second->value.kind == part->value.kind) {
              last = second->value;
              end = second->end;
            }
          }
          const auto first_text = band_to_a1(part->value, base_row, base_col);
          if (!first_text) return fail(first_text.error());
          const auto last_text = band_to_a1(last, base_row, base_col);
          if (!last_text) return fail(last_text.error());
          out.append(*first_text);
          out.push_back(':');
          out.append(*last_text);
        }
        // A part ends in R, C, a digit or ']', all ASCII, so its last byte is a whole character.
        after_word = is_word_scalar(static_cast<unsigned char>(text[end - 1]));
        i = end;
        continue;
      }
      // A name is copied in one piece, so the C in ACOS is never tried as a column.
      if (starts_word(step.scalar)) {
        std::size_t end = i;
        while (end < text.size()) {
          const auto word = platform::next_scalar(text, end);
          if (!is_word_scalar(word.scalar)) break;
          end += word.length;
        }
        out.append(text.substr(i, end - i));
        after_word = true;
        i = end;
        continue;
      }
    }
    out.append(text.substr(i, step.length));
    after_word = is_word_scalar(step.scalar);
    i += step.length;
  }
  return out;
}

// parse_formula sees only the converted text; a conversion error is returned before it is called.
std::expected<Expr, ParseError> r1c1_to_expr(std::string_view text, std::uint32_t base_row,
                                             std::uint32_t base_col) {
  const auto a1 = r1c1_to_a1_text(text, base_row, base_col);
  if (!a1) return std::unexpected(a1.error());
  return parse_formula(*a1);
}

}  // namespace norva::formula
