/*
 * Turns formula text into a flat list of tokens in one left-to-right pass without backtracking
 * over emitted tokens. tokenize and tokenize_into hand the text to a Lexer, whose run loop skips
 * white space and picks a scanning method by the next character; each method pushes one token and
 * moves the shared position past it, or returns an error with a byte offset. Sheet names,
 * structured references and error literals come out as single tokens, so a reader of the list need
 * not join them again. describe_token and token_eq work on finished tokens, for messages and
 * comparison.
 */
#include "norva/engine_formula/lexer.hpp"

#include <charconv>

#include "chars.hpp"
#include "decimal.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// Indexed by a token's kind minus TokenKind::Bang, so the order here must match the enumerators
// from Bang on. A kind added or moved on one side alone makes describe_token name the wrong
// character.
constexpr std::string_view kPunctuation[] = {"!",  ":", ",",  ";", "(",  ")", "{", "}",
                                             "$",  "+", "-",  "*", "/",  "^", "&", "=",
                                             "<>", "<", "<=", ">", ">=", "%", "@", "#"};

// The error literals in the order they are tried; the first that the text begins with wins.
constexpr ErrorKind kErrorOrder[] = {ErrorKind::Null, ErrorKind::Div0,  ErrorKind::Value,
                                     ErrorKind::Ref,  ErrorKind::Name,  ErrorKind::Num,
                                     ErrorKind::NA,   ErrorKind::Spill, ErrorKind::Calc};

ParseError error_at(std::string message, std::size_t position) {
  return ParseError{std::move(message), position};
}

// A literal's value in plain decimal with its shortest round-trip digits: 1e20 is a 1 and twenty
// zeros, not the digits of the nearest double. Literals are never negative or non-finite.
std::string plain_number_text(double x) {
  // Fixed notation of a tiny double is long: a value near 1e-308 takes about 326 characters, which
  // still fits.
  char buf[400];
  if (x < 1e15) {
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, res.ptr);
  }
  // "d.ddde+xx" with an exponent of at least 15, so every digit stands before the point.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  // The mantissa without its point gives the digits, and the exponent tells where the point
  // belongs.
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars accepts no leading plus sign, so it is stepped over; otherwise the exponent would
  // stay 0.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
  // 1.5e+20 has the digits "15" and needs 21 integer digits, so 19 zeros follow.
  // 1.2345678901234565e+15 has 17 digits for 16 integer places, so the point goes in before the
  // last one.
  if (digits.size() <= integer_digits) {
    digits.append(integer_digits - digits.size(), '0');
  } else {
    digits.insert(integer_digits, 1, '.');
  }
  return digits;
}

std::string with_quoted(std::string_view prefix, std::string_view value) {
  std::string message(prefix);
  message.push_back('`');
  message.append(value);
  message.push_back('`');
  return message;
}

// Serves one run over one text. It holds a view of the text and a reference to the caller's list,
// so both must outlive it.
class Lexer {
 public:
  Lexer(std::string_view text, std::vector<Token>& tokens) : text_(text), tokens_(tokens) {}

  // Each turn of the loop moves pos_ forward or returns, which is what ends it. On an error the
  // list is left part new and part old; tokenize_into clears it then.
  std::expected<void, ParseError> run() {
    while (pos_ < text_.size()) {
      const unsigned char byte = static_cast<unsigned char>(text_[pos_]);
      if (byte < 0x80) {
        // White space makes no token. It shows only as a gap between the end of one token and the
        // start of the next.
        if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
          ++pos_;
          continue;
        }
        if (auto result = ascii_token(static_cast<char>(byte)); !result) return result;
        continue;
      }
      // Non-ASCII text is decoded a whole character at a time. White space is tested first, then
      // identifiers, and the looser sheet name run comes last because it accepts nearly anything
      // that ends in "!".
      const auto step = platform::next_scalar(text_, pos_);
      if (platform::is_white_space(step.scalar)) {
        pos_ += step.length;
        continue;
      }
      if (chars::is_ident_start(step.scalar)) {
        if (auto result = identifier(); !result) return result;
        continue;
      }
      if (unquoted_sheet_prefix(pos_)) continue;
      return unexpected_character(step);
    }
    // Drops what an earlier, longer use left behind: a list of nine tokens reused for four still
    // holds five old ones here.
    tokens_.resize(count_);
    return {};
  }

 private:
  // Tokens of the list's earlier use are overwritten in place, so their texts keep their storage.
  Token& push(TokenKind kind, std::size_t start, std::size_t end) {
    // emplace_back may move the list's storage, so the returned reference holds only until the
    // next push. A reused slot still carries its old values, hence the reset of every field below.
    Token& token = count_ < tokens_.size() ? tokens_[count_] : tokens_.emplace_back();
    ++count_;
    token.text.clear();
    token.table.reset();
    token.number = 0;
    token.error = ErrorKind::Null;
    token.kind = kind;
    // Offsets are kept in 32 bits, so positions are exact only for texts shorter than 4 GiB.
    token.start = static_cast<std::uint32_t>(start);
    token.end = static_cast<std::uint32_t>(end);
    return token;
  }

  void punct(TokenKind kind, std::size_t length) {
    push(kind, pos_, pos_ + length);
    pos_ += length;
  }

  // Past the end this gives a NUL, which equals none of the characters it is compared with, so
  // callers need no bounds check.
  char peek(std::size_t offset) const {
    return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0';
  }

  std::unexpected<ParseError> unexpected_character(platform::Utf8Step step) const {
    std::string character;
    platform::append_utf8(character, step.scalar);
    return std::unexpected(error_at(with_quoted("unexpected character ", character), pos_));
  }

  std::expected<void, ParseError> ascii_token(char c) {
    switch (c) {
      case '!':
        punct(TokenKind::Bang, 1);
        return {};
      case ':':
        punct(TokenKind::Colon, 1);
        return {};
      case ',':
        punct(TokenKind::Comma, 1);
        return {};
      case ';':
        punct(TokenKind::Semicolon, 1);
        return {};
      case '(':
        punct(TokenKind::LParen, 1);
        return {};
      case ')':
        punct(TokenKind::RParen, 1);
        return {};
      case '{':
        punct(TokenKind::LBrace, 1);
        return {};
      case '}':
        punct(TokenKind::RBrace, 1);
        return {};
      case '$':
        punct(TokenKind::Dollar, 1);
        return {};
      case '+':
        punct(TokenKind::Plus, 1);
        return {};
      case '-':
        punct(TokenKind::Minus, 1);
        return {};
      case '*':
        punct(TokenKind::Star, 1);
        return {};
      case '/':
        punct(TokenKind::Slash, 1);
        return {};
      case '^':
        punct(TokenKind::Caret, 1);
        return {};
      case '&':
        punct(TokenKind::Amp, 1);
        return {};
      case '=':
        punct(TokenKind::Eq, 1);
        return {};
      case '%':
        punct(TokenKind::Percent, 1);
        return {};
      case '@':
        punct(TokenKind::At, 1);
        return {};
      case '<':
        // The longer operators are tried first; otherwise "<>" would come out as Lt and Gt.
        if (peek(1) == '>') {
          punct(TokenKind::Ne, 2);
        } else if (peek(1) == '=') {
          punct(TokenKind::Le, 2);
        } else {
          punct(TokenKind::Lt, 1);
        }
        return {};
      case '>':
        if (peek(1) == '=') {
          punct(TokenKind::Ge, 2);
        } else {
          punct(TokenKind::Gt, 1);
        }
        return {};
      case '"':
        return string_literal();
      case '#':
        hash();
        return {};
      case '\'':
        return quoted_sheet();
      case '[':
        // With no table name before it, the token starts at the bracket itself.
        return structured(pos_, std::nullopt, pos_);
      default:
        break;
    }
    // A point starts a number only with a digit behind it, as in ".5". A sign is never part of a
    // number: "-3" is Minus and then Number.
    if (platform::ascii::is_digit(c) || (c == '.' && platform::ascii::is_digit(peek(1))))
      return number();
    if (chars::is_ident_start(static_cast<unsigned char>(c))) return identifier();
    return unexpected_character({static_cast<char32_t>(c), 1});
  }

  // The text between the quote at pos_ and its closing quote, a doubled quote standing for one;
  // none when the text ends first. Leaves pos_ after the closing quote.
  std::optional<std::string> quoted_run(char quote) {
    std::string value;
    std::size_t i = pos_ + 1;
    while (true) {
      const std::size_t close = text_.find(quote, i);
      if (close == std::string_view::npos) return std::nullopt;
      value.append(text_.substr(i, close - i));
      // For "a""b" the first round appends a and one quote and resumes after the pair; the second
      // appends b and finds a lone quote, giving a"b.
      if (close + 1 < text_.size() && text_[close + 1] == quote) {
        value.push_back(quote);
        i = close + 2;
        continue;
      }
      pos_ = close + 1;
      return value;
    }
  }

  std::expected<void, ParseError> string_literal() {
    const std::size_t start = pos_;
    auto value = quoted_run('"');
    // The error points at the opening quote, since the missing end has no position of its own.
    if (!value) return std::unexpected(error_at("unterminated string literal", start));
    push(TokenKind::Str, start, pos_).text = std::move(*value);
    return {};
  }

  // Tries the error literals without regard to case and falls back to a plain Hash token, so it
  // cannot fail. Nothing is checked after a literal; whatever follows it starts the next token.
  void hash() {
    const std::string_view rest = text_.substr(pos_);
    for (ErrorKind kind : kErrorOrder) {
      const std::string_view literal = error_text(kind);
      if (rest.size() >= literal.size() &&
          platform::ascii::iequals(rest.substr(0, literal.size()), literal)) {
        push(TokenKind::ErrorLit, pos_, pos_ + literal.size()).error = kind;
        pos_ += literal.size();
        return;
      }
    }
    punct(TokenKind::Hash, 1);
  }

  // The name is stored without its quotes and with doubled ones undone: 'It''s'! gives It's. The
  // "!" is required but not consumed, so it becomes the Bang token that follows a sheet prefix.
  std::expected<void, ParseError> quoted_sheet() {
    const std::size_t start = pos_;
    auto name = quoted_run('\'');
    if (!name) return std::unexpected(error_at("unterminated quoted sheet name", start));
    if (name->empty()) return std::unexpected(error_at("empty sheet name", start));
    if (pos_ >= text_.size() || text_[pos_] != '!') {
      return std::unexpected(error_at("expected `!` after quoted sheet name", pos_));
    }
    push(TokenKind::SheetPrefix, start, pos_).text = std::move(*name);
    return {};
  }

  std::expected<void, ParseError> number() {
    const std::size_t start = pos_;
    std::size_t i = pos_;
    while (i < text_.size() && platform::ascii::is_digit(text_[i]))
      ++i;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      while (i < text_.size() && platform::ascii::is_digit(text_[i]))
        ++i;
    }
    // An exponent counts only if a digit follows. In "2e+" the number is 2, and scanning resumes
    // at the e.
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      if (j < text_.size() && platform::ascii::is_digit(text_[j])) {
        while (j < text_.size() && platform::ascii::is_digit(text_[j]))
          ++j;
        i = j;
      }
    }
    const std::string_view written = text_.substr(start, i - start);
    // "3." is 3 and "1.e5" is 100000; the reader wants digits around the point.
    char buffer[64];
    std::string long_form;
    char* out = buffer;
    // At most one character is added, the leading zero, so up to 61 written characters fit the
    // stack buffer and longer ones go to the string.
    const bool fits = written.size() + 2 < sizeof buffer;
    if (!fits) long_form.reserve(written.size() + 2);
    const auto put = [&](char c) {
      if (fits) {
        *out++ = c;
      } else {
        long_form.push_back(c);
      }
    };
    if (written.front() == '.') put('0');
    for (std::size_t k = 0; k < written.size(); ++k) {
      const char c = written[k];
      // A point with no digit after it is dropped: "3." becomes "3" and "1.e5" becomes "1e5".
      if (c == '.' && (k + 1 == written.size() || written[k + 1] == 'e' || written[k + 1] == 'E')) {
        continue;
      }
      put(c);
    }
    const std::string_view normalised =
        fits ? std::string_view(buffer, static_cast<std::size_t>(out - buffer)) : long_form;
    const auto value = read_decimal(normalised);
    if (!value) {
      // The message quotes the number as written, not the rewritten form.
      const bool range = value.error() == std::errc::result_out_of_range;
      return std::unexpected(error_at(
          with_quoted(range ? "number out of range " : "invalid number ", written), start));
    }
    push(TokenKind::Number, start, i).number = *value;
    pos_ = i;
    return {};
  }

  // The end of the identifier characters from the offset on.
  std::size_t scan_identifier(std::size_t i) const {
    while (i < text_.size()) {
      const unsigned char byte = static_cast<unsigned char>(text_[i]);
      if (byte < 0x80) {
        if (!chars::is_ident_char(byte)) break;
        ++i;
        continue;
      }
      // Advancing by the decoded length keeps the returned offset on a character boundary.
      const auto step = platform::next_scalar(text_, i);
      if (!chars::is_ident_char(step.scalar)) break;
      i += step.length;
    }
    return i;
  }

  bool starts_identifier(std::size_t i) const {
    if (i >= text_.size()) return false;
    const unsigned char byte = static_cast<unsigned char>(text_[i]);
    if (byte < 0x80) return chars::is_ident_start(byte);
    return chars::is_ident_start(platform::next_scalar(text_, i).scalar);
  }

  // Excel leaves a sheet name unquoted when its other characters are not letters either, such as
  // "・": such a run of non-ASCII characters and identifier characters directly before "!" is a
  // sheet prefix. False, with nothing pushed, when the run is not followed by "!".
  bool unquoted_sheet_prefix(std::size_t start) {
    std::size_t end = start;
    while (end < text_.size()) {
      const unsigned char byte = static_cast<unsigned char>(text_[end]);
      if (byte < 0x80) {
        if (!chars::is_ident_char(byte)) break;
        ++end;
        continue;
      }
      const auto step = platform::next_scalar(text_, end);
      if (step.scalar < 0xAA || platform::is_white_space(step.scalar)) break;
      end += step.length;
    }
    // Since end lies beyond start when this succeeds, the main loop is sure to advance.
    if (end == start || end >= text_.size() || text_[end] != '!') return false;
    push(TokenKind::SheetPrefix, start, end).text = text_.substr(start, end - start);
    pos_ = end;
    return true;
  }

  std::expected<void, ParseError> identifier() {
    const std::size_t start = pos_;
    // Every character that starts an identifier also continues one.
    const std::size_t end = scan_identifier(pos_);
    // The scan stopped at a non-ASCII character that no identifier may hold, so the whole run is
    // tried again as a sheet name. If no "!" ends it, pos_ is unchanged and the part before that
    // character goes on as an identifier.
    if (end < text_.size() && static_cast<unsigned char>(text_[end]) >= 0x80 && unquoted_sheet_prefix(start))
      return {};
    const std::string_view ident = text_.substr(start, end - start);
    const char next = end < text_.size() ? text_[end] : '\0';
    if (next == '!') {
      push(TokenKind::SheetPrefix, start, end).text = ident;
      pos_ = end;
      return {};
    }
    // Sales[Qty] becomes one token with the table Sales and the text [Qty].
    if (next == '[') return structured(start, ident, end);
    // Jan:Mar!A1 yields a single prefix "Jan:Mar". After a Bang the name belongs to the sheet
    // before it, so in S!A1:S!B2 the colon stays a token; without that test "A1:S" would be taken
    // for a sheet range. In A1:B2 no "!" follows, and the first name is pushed alone.
    if (next == ':' && (count_ == 0 || tokens_[count_ - 1].kind != TokenKind::Bang) &&
        starts_identifier(end + 1)) {
      const std::size_t second_end = scan_identifier(end + 1);
      if (second_end < text_.size() && text_[second_end] == '!') {
        push(TokenKind::SheetPrefix, start, second_end).text =
            text_.substr(start, second_end - start);
        pos_ = second_end;
        return {};
      }
    }
    push(TokenKind::Ident, start, end).text = ident;
    pos_ = end;
    return {};
  }

  // `bracket` is the offset of the opening bracket, and `start` lies before it when a table name
  // leads. The text keeps its brackets and quotes as written, and `table` stays unset without a
  // name.
  std::expected<void, ParseError> structured(std::size_t start,
                                             std::optional<std::string_view> table,
                                             std::size_t bracket) {
    const auto end = bracket_end(text_, bracket);
    if (!end) return std::unexpected(end.error());
    Token& token = push(TokenKind::StructuredRef, start, *end);
    token.text = text_.substr(bracket, *end - bracket);
    if (table) token.table = std::string(*table);
    pos_ = *end;
    return {};
  }

  std::string_view text_;
  std::vector<Token>& tokens_;
  std::size_t count_ = 0;  // tokens written so far
  std::size_t pos_ = 0;
};

}  // namespace

// The position is a byte offset counted from zero, not a character count.
std::string ParseError::display() const {
  std::string out = message;
  out.append(" at position ");
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, position);
  out.append(buf, res.ptr);
  return out;
}

// Fills a list the caller may reuse between formulas to save allocations. On any error the list is
// left empty, never with tokens of this or an earlier text.
std::expected<void, ParseError> tokenize_into(std::string_view text, std::vector<Token>& tokens,
                                              std::size_t max_length) {
  if (text.size() > max_length) {
    tokens.clear();
    return std::unexpected(error_at("formula is too long", 0));
  }
  auto result = Lexer(text, tokens).run();
  if (!result) tokens.clear();
  return result;
}

// Uses a fresh list and the default length limit.
std::expected<std::vector<Token>, ParseError> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  if (auto result = tokenize_into(text, tokens); !result) return std::unexpected(result.error());
  return tokens;
}

// Expects an opening bracket at `offset` and returns the offset just past its partner. For
// [[a],[b]] the depth runs 1, 2, 1, 2, 1, 0, and the last bracket ends it.
std::expected<std::size_t, ParseError> bracket_end(std::string_view text, std::size_t offset) {
  std::size_t depth = 0;
  for (std::size_t i = offset; i < text.size(); ++i) {
    const char c = text[i];
    // In [a']] the quote hides the first closing bracket, so the second one closes the reference.
    // A quote at the very end leaves it unterminated.
    if (c == '\'') {
      ++i;  // the next character counts literally
      continue;
    }
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::unexpected(error_at("unterminated structured reference", offset));
}

std::string describe_token(const Token& token) {
  switch (token.kind) {
    case TokenKind::Number:
      return with_quoted("number ", plain_number_text(token.number));
    case TokenKind::Str:
      return "string";
    case TokenKind::Ident:
      return with_quoted("identifier ", token.text);
    case TokenKind::ErrorLit:
      return with_quoted("error literal ", error_text(token.error));
    case TokenKind::SheetPrefix:
      return with_quoted("sheet name ", token.text);
    case TokenKind::StructuredRef:
      return "structured reference";
    default:
      // Kinds without a case above are taken to be punctuation from Bang on; a new kind that
      // carries a value needs its own case, or the index leaves the table.
      return with_quoted("", kPunctuation[static_cast<std::size_t>(token.kind) -
                                          static_cast<std::size_t>(TokenKind::Bang)]);
  }
}

// Compares what tokens mean, not where they stand: start and end are ignored, so formulas that
// differ only in spacing have equal tokens. Text is compared with case, and punctuation by kind
// alone.
bool token_eq(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Number:
      return a.number == b.number;
    case TokenKind::ErrorLit:
      return a.error == b.error;
    case TokenKind::Str:
    case TokenKind::Ident:
    case TokenKind::SheetPrefix:
      return a.text == b.text;
    case TokenKind::StructuredRef:
      return a.table == b.table && a.text == b.text;
    default:
      return true;
  }
}

}  // namespace norva::formula
