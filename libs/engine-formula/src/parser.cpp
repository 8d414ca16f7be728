/*
 * Turns formula text into an Expr tree, and on request into a tree of source spans with the same
 * shape. A leading "=" is dropped, the rest is tokenized, and a precedence-climbing loop joins
 * operands with the operators around them. The functions that consume tokens share one cursor,
 * index_; references are read by looking ahead and move it only once a whole reference is found.
 * Finished spans wait on a stack that must gain one entry for each finished operand. The first
 * error stops the parse and carries a position in the caller's text, with the "=" counted.
 */
#include "norva/engine_formula/parser.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "chars.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// A finished subtree with its height: a leaf is 1, an array constant 2, and an operator or call
// one more than its deepest child. Carrying the height along saves walking the tree for each limit
// check.
struct Parsed {
  Expr expr;
  std::uint32_t depth = 1;  // of the tree, bounded by kMaxExprDepth
};

using Result = std::expected<Parsed, ParseError>;

// One part of a reference: a cell, a column group or a row number.
struct Part {
  enum Kind { Cell, Column, Row } kind = Cell;
  std::size_t first_token = 0;  // its "$" when it has one
  // Counted from first_token, so `$A$1` takes four tokens: "$", the letters, "$" and the digits.
  std::size_t token_count = 0;
  std::size_t value_token = 0;  // the letters' or digits' token
  bool absolute = false;        // the "$" before the part
  std::string_view letters;     // Cell and Column
  std::string_view digits;      // Cell and Row
  bool row_absolute = false;    // Cell: "$" before the digits
};

// What a token does after a complete operand: an infix operator with its binding power (the
// right side is parsed one higher), or a token that starts an operand, which with whitespace
// before it is the intersection operator. Indexed by the token kind's code.
struct Infix {
  BinaryOp op = BinaryOp::Add;
  int bp = 0;
  bool starts_operand = false;
};

// Sized by StructuredRef, which must stay the highest TokenKind code: the parse loop indexes the
// table with the kind of whatever token comes next, without a bounds check.
constexpr auto kInfix = [] {
  std::array<Infix, static_cast<std::size_t>(TokenKind::StructuredRef) + 1> table{};
  const auto set = [&](TokenKind kind, BinaryOp op, int bp) {
    table[static_cast<std::size_t>(kind)] = Infix{op, bp, false};
  };
  set(TokenKind::Colon, BinaryOp::Range, 15);
  set(TokenKind::Caret, BinaryOp::Pow, 9);
  set(TokenKind::Star, BinaryOp::Mul, 7);
  set(TokenKind::Slash, BinaryOp::Div, 7);
  set(TokenKind::Plus, BinaryOp::Add, 5);
  set(TokenKind::Minus, BinaryOp::Sub, 5);
  set(TokenKind::Amp, BinaryOp::Concat, 3);
  set(TokenKind::Eq, BinaryOp::Eq, 1);
  set(TokenKind::Ne, BinaryOp::Ne, 1);
  set(TokenKind::Lt, BinaryOp::Lt, 1);
  set(TokenKind::Le, BinaryOp::Le, 1);
  set(TokenKind::Gt, BinaryOp::Gt, 1);
  set(TokenKind::Ge, BinaryOp::Ge, 1);
  // An error literal among them: #REF! stands where a deleted reference was.
  for (TokenKind kind : {TokenKind::Number, TokenKind::Ident, TokenKind::SheetPrefix,
                         TokenKind::LParen, TokenKind::Dollar, TokenKind::StructuredRef,
                         TokenKind::ErrorLit}) {
    // bp stays 0 for these kinds, and the loop tests bp first. Plus and Minus are left out because
    // they are infix here, so `A1 -B1` is a subtraction and not an intersection with `-B1`.
    table[static_cast<std::size_t>(kind)].starts_operand = true;
  }
  return table;
}();

// Gives messages such as "column `ABC` out of range"; the suffix may be left out.
std::string quoted(std::string_view prefix, std::string_view value, std::string_view suffix = {}) {
  std::string message(prefix);
  message.push_back('`');
  message.append(value);
  message.push_back('`');
  message.append(suffix);
  return message;
}

std::size_t leading_letters(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && platform::ascii::is_letter(text[n]))
    ++n;
  return n;
}

// Reads the letters as a number whose digits run from A=1 to Z=26, so `AA` is 27 and `ABC` is
// (1*26+2)*26+3 = 731. The result counts from 1 and callers subtract 1 for the stored index.
// read_part lets through one to three letters, so the subtraction cannot wrap and the sum cannot
// overflow.
std::uint64_t column_number(std::string_view letters) {
  std::uint64_t col = 0;
  for (char c : letters)
    col = col * 26 + static_cast<std::uint64_t>(platform::ascii::to_upper(c) - 'A' + 1);
  return col;
}

// Good for one run() over one token list. The tokens and the argument buffer are borrowed and must
// outlive the parser; text_ is the text after any "=" was removed, which is what token positions
// refer to.
class Parser {
 public:
  Parser(std::string_view text, std::size_t offset, const std::vector<Token>& tokens,
         std::vector<Expr>& args, bool spans)
      : text_(text), offset_(offset), tokens_(tokens), args_(args), spans_(spans) {
    // The buffer is reused from parse to parse, and a call that failed halfway leaves its
    // arguments in it.
    args_.clear();
  }

  std::expected<ParsedFormula, ParseError> run() {
    if (tokens_.empty()) return std::unexpected(error("empty formula", 0));
    auto parsed = parse_binary(0);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // The loop stops at a token it cannot use instead of failing, so leftovers are caught here. In
    // `1 2` the number 1 is no reference, the gap is no intersection, and the 2 is reported.
    if (index_ < tokens_.size()) {
      return std::unexpected(
          error("unexpected " + describe_token(tokens_[index_]) + " after expression",
                tokens_[index_].start));
    }
    ParsedFormula result{std::move(parsed->expr), {}};
    // After a successful parse the stack holds one node, the span of the whole expression.
    if (spans_) result.spans = std::move(span_stack_.back());
    return result;
  }

 private:
  // --- tokens ---
  bool at_end() const { return index_ >= tokens_.size(); }
  const Token* peek(std::size_t ahead = 0) const {
    return index_ + ahead < tokens_.size() ? &tokens_[index_ + ahead] : nullptr;
  }
  bool next_is(TokenKind kind, std::size_t ahead = 0) const {
    const Token* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
  // Whitespace lay between the token and the one before it.
  bool gap_before(std::size_t index) const {
    // Tokens do not record whitespace; it shows as a difference between one token's end and the
    // next one's start. The first token reports no gap.
    return index > 0 && tokens_[index - 1].end != tokens_[index].start;
  }
  // Valid only after at least one token has been consumed.
  std::uint32_t last_end() const { return tokens_[index_ - 1].end; }
  // The token as written. References need this for numbers, because `1.0` has the value of a row
  // number but not its spelling.
  std::string_view source(const Token& token) const {
    return text_.substr(token.start, token.end - token.start);
  }

  // Takes a position in text_ and adds the offset itself, so callers must not add it first.
  ParseError error(std::string message, std::size_t position) const {
    return ParseError{std::move(message), position + offset_};
  }
  // At the end of input this is the text's length, so errors about a missing token point just past
  // the last character.
  std::size_t current_position() const { return at_end() ? text_.size() : tokens_[index_].start; }
  std::string found_text() const {
    return at_end() ? std::string("end of formula") : describe_token(tokens_[index_]);
  }
  [[gnu::noinline]] std::unexpected<ParseError> unexpected_token() const {
    if (at_end()) return std::unexpected(error("unexpected end of formula", text_.size()));
    return std::unexpected(
        error("unexpected " + describe_token(tokens_[index_]), tokens_[index_].start));
  }
  [[gnu::noinline]] std::expected<void, ParseError> expect_token(TokenKind kind,
                                                                 std::string_view expected) {
    if (next_is(kind)) {
      ++index_;
      return {};
    }
    return std::unexpected(
        error("expected " + std::string(expected) + ", found " + found_text(), current_position()));
  }

  // --- spans ---
  void leaf_span(std::uint32_t start, std::uint32_t end) {
    if (spans_) span_stack_.push_back(SpanNode{abs(start), abs(end), {}});
  }
  // Replaces the last n finished spans by one node that holds them.
  void combine_spans(std::uint32_t start, std::uint32_t end, std::size_t n) {
    // n may be 0, as for `F()`, which then gives a node without children. The children keep their
    // order on the stack, which is source order.
    if (!spans_) return;
    SpanNode node{abs(start), abs(end), {}};
    node.children.reserve(n);
    const auto first = span_stack_.end() - static_cast<std::ptrdiff_t>(n);
    std::move(first, span_stack_.end(), std::back_inserter(node.children));
    span_stack_.erase(first, span_stack_.end());
    span_stack_.push_back(std::move(node));
  }
  // Used for parentheses, which have no node of their own in the tree: `(A1)` stays one reference
  // whose span now takes in both brackets. Pushing a node here would make the two trees differ in
  // shape.
  void widen_last_span(std::uint32_t start, std::uint32_t end) {
    if (!spans_) return;
    span_stack_.back().start = abs(start);
    span_stack_.back().end = abs(end);
  }
  // Stored spans already include the offset, and combine_spans adds it again, so it is taken off
  // here. With spans turned off the stack is empty and the 0 goes unused.
  std::uint32_t span_start_of_last() const {
    return spans_ ? span_stack_.back().start - static_cast<std::uint32_t>(offset_) : 0;
  }
  std::uint32_t abs(std::uint32_t position) const {
    return position + static_cast<std::uint32_t>(offset_);
  }

  // --- depth ---
  std::expected<std::uint32_t, ParseError> deeper(std::uint32_t child_depth,
                                                  std::size_t position) const {
    // Limits the height of the tree, which can grow without recursion: `1+1+1` is built by the
    // loop as (1+1)+1, one level higher for each operator.
    if (child_depth + 1 > kMaxExprDepth) {
      return std::unexpected(error("formula is nested too deeply", position));
    }
    return child_depth + 1;
  }

  // --- the Pratt loop ---
  Result parse_binary(int min_bp) {
    // Limits the native stack, which the tree's height does not cover: `((((1))))` recurses for
    // each bracket yet yields a tree of height 1. The early return leaves the count raised, which
    // does not matter because an error ends the whole parse.
    if (++recursion_ > kMaxParseNesting) {
      return std::unexpected(error("formula is nested too deeply", current_position()));
    }
    auto result = parse_binary_unguarded(min_bp);
    --recursion_;
    return result;
  }

  // Every return hands back the one named result, so it is built in the caller's slot.
  Result parse_binary_unguarded(int min_bp) {
    // Takes operators that bind at least as tightly as min_bp and leaves the others to the caller.
    // In `1+2*3` the right side of "+" is read with 6, so "*" at 7 joins it: 1+(2*3). In `1-2-3`
    // the second "-" at 5 is below 6, so the inner call stops and the result is (1-2)-3. "^"
    // groups to the left in the same way.
    Result left = parse_prefix_or_primary();
    while (left && !at_end()) {
      const Token& token = tokens_[index_];
      const Infix infix = kInfix[static_cast<std::size_t>(token.kind)];
      std::expected<void, ParseError> step;
      if (infix.bp > 0) {
        if (min_bp > infix.bp) break;
        const std::size_t op_position = token.start;
        ++index_;
        Result right = parse_binary(infix.bp + 1);
        if (!right) {
          left = std::unexpected(std::move(right.error()));
          break;
        }
        step = binary(*left, infix.op, std::move(*right), op_position);
      } else if (token.kind == TokenKind::Percent) {
        // Percent ranks above the signs (11) and below "@" (14), so `-5%` is -(5%) while `@A1%` is
        // (@A1)%.
        if (min_bp > 13) break;
        step = postfix(*left, UnaryOp::Percent);
      } else if (token.kind == TokenKind::Hash) {
        // A second "#" on a spill reference is an error. Brackets leave no node behind, so
        // `(A1#)#` is refused too. There is no min_bp test because "#" binds to its operand in any
        // context.
        const auto* unary = std::get_if<Expr::Unary>(&left->expr.node);
        if (unary != nullptr && unary->op == UnaryOp::Spill) {
          step = unexpected_token();
        } else {
          step = postfix(*left, UnaryOp::Spill);
        }
      } else if (infix.starts_operand) {
        // Whitespace is an operator only when something that can be a reference stands before it.
        // Otherwise the token is left unread for the caller, which reports it or uses it.
        if (!gap_before(index_) || !is_reference_valued(left->expr) || min_bp > 14) break;
        step = intersect(*left);
      } else {
        break;
      }
      // Storing the error in left also ends the loop, since its condition tests left.
      if (!step) left = std::unexpected(std::move(step.error()));
    }
    return left;
  }

  [[gnu::noinline]] std::expected<void, ParseError> binary(Parsed& left, BinaryOp op, Parsed right,
                                                           std::size_t position) {
    // Checked before either expression is moved from, so a failure leaves left whole.
    const auto depth = deeper(std::max(left.depth, right.depth), position);
    if (!depth) return std::unexpected(depth.error());
    if (spans_) {
      // The two newest spans are the left and right operands in that order, so the second from the
      // top marks where the operation starts. Its end is the last token consumed, which may be a
      // closing bracket of the right side.
      const std::uint32_t start = span_stack_[span_stack_.size() - 2].start;
      combine_spans(start - static_cast<std::uint32_t>(offset_), last_end(), 2);
    }
    left.expr = Expr::binary(op, std::move(left.expr), std::move(right.expr));
    left.depth = *depth;
    return {};
  }

  [[gnu::noinline]] std::expected<void, ParseError> postfix(Parsed& left, UnaryOp op) {
    // Read before the cursor moves, so a depth error points at the postfix sign itself.
    const std::size_t position = tokens_[index_].start;
    const auto depth = deeper(left.depth, position);
    if (!depth) return std::unexpected(depth.error());
    ++index_;
    combine_spans(span_start_of_last(), last_end(), 1);
    left.expr = Expr::unary(op, std::move(left.expr));
    left.depth = *depth;
    return {};
  }

  // The operator is whitespace and has no token, so nothing is skipped before the right side is
  // read. Level 15 lets a ":" join the right operand first, while a further gap at 14 goes back to
  // the outer loop, making `A1 B1 C1` group as (A1 B1) C1. The caller has already checked the left
  // side.
  std::expected<void, ParseError> intersect(Parsed& left) {
    const std::size_t right_position = tokens_[index_].start;
    Result right = parse_binary(15);
    if (!right) return std::unexpected(std::move(right.error()));
    if (!is_reference_valued(right->expr)) {
      return std::unexpected(
          error("the intersection operator needs references on both sides", right_position));
    }
    return binary(left, BinaryOp::Intersect, std::move(*right), right_position);
  }

  Result parse_prefix_or_primary() {
    const Token* token = peek();
    if (token == nullptr) return unexpected_token();
    UnaryOp op;
    int bp;
    switch (token->kind) {
      case TokenKind::Plus:
        op = UnaryOp::Plus;
        bp = 11;
        break;
      case TokenKind::Minus:
        op = UnaryOp::Neg;
        bp = 11;
        break;
      case TokenKind::At:
        op = UnaryOp::ImplicitIntersection;
        bp = 14;
        break;
      default:
        return parse_primary();
    }
    const std::uint32_t start = token->start;
    ++index_;
    // A sign reads its operand at 11, above "^" at 9, so `-2^2` is (-2)^2. At 14 "@" also takes in
    // an intersection or a range but leaves a percent sign outside.
    Result operand = parse_binary(bp);
    if (!operand) return operand;
    const auto depth = deeper(operand->depth, start);
    if (!depth) return std::unexpected(depth.error());
    combine_spans(start, last_end(), 1);
    return Parsed{Expr::unary(op, std::move(operand->expr)), *depth};
  }

  // The operand's tokens must be consumed before this call, because the span ends at the last
  // consumed token. first is the token where the operand starts, such as a sheet prefix.
  [[gnu::noinline]] Result leaf(Expr expr, const Token& first) {
    leaf_span(first.start, last_end());
    return Result(std::in_place, std::move(expr), 1u);
  }

  // Only groups and calls recurse; every other operand is read by a function of its own that is
  // kept out of line, so that its locals do not widen the frames of the recursion.
  Result parse_primary() {
    const Token* token = peek();
    if (token == nullptr) return unexpected_token();
    switch (token->kind) {
      case TokenKind::Ident:
        // Whitespace before the bracket is not checked here, so `SUM (A1)` is still a call.
        if (next_is(TokenKind::LParen, 1)) return parse_call();
        return parse_plain_operand();
      case TokenKind::LParen:
        return parse_group();
      case TokenKind::SheetPrefix:
        return parse_sheet_qualified();
      case TokenKind::LBrace:
        return parse_array();
      default:
        return parse_plain_operand();
    }
  }

  [[gnu::noinline]] Result parse_plain_operand() {
    const Token& t = tokens_[index_];
    switch (t.kind) {
      case TokenKind::Str:
        ++index_;
        return leaf(Expr::text(t.text), t);
      case TokenKind::ErrorLit:
        ++index_;
        return leaf(Expr::error(t.error), t);
      case TokenKind::Number:
      case TokenKind::Dollar: {
        // Rows are tried first because `1:5` begins with a Number token. A lone `1` gives no
        // reference and leaves the cursor in place, so it is then read as a number.
        auto ref = parse_reference(nullptr, false);
        if (!ref) return std::unexpected(std::move(ref.error()));
        if (*ref) return leaf(Expr::reference(std::move(**ref)), t);
        if (t.kind == TokenKind::Dollar) {
          return std::unexpected(error("expected a reference after `$`", t.start));
        }
        ++index_;
        return leaf(Expr::number(t.number), t);
      }
      case TokenKind::Ident: {
        // References win over names: `A1` is a cell, while a lone `A` is not a reference and
        // becomes a name. Cell-shaped text with a row or column out of range is an error and does
        // not fall back to a name. TRUE and FALSE have more than three letters, so they cannot be
        // taken for columns.
        auto ref = parse_reference(nullptr, false);
        if (!ref) return std::unexpected(std::move(ref.error()));
        if (*ref) return leaf(Expr::reference(std::move(**ref)), t);
        ++index_;
        if (platform::ascii::iequals(t.text, "TRUE")) return leaf(Expr::boolean(true), t);
        if (platform::ascii::iequals(t.text, "FALSE")) return leaf(Expr::boolean(false), t);
        return leaf(Expr::name(t.text), t);
      }
      case TokenKind::StructuredRef: {
        if (t.table && !is_valid_name(*t.table)) {
          return std::unexpected(error("invalid table name", t.start));
        }
        // The offset is added by hand because this function does not go through error() and needs
        // a position in the caller's text.
        auto ref = parse_structured_body(t.table, t.text, t.start + offset_);
        if (!ref) return std::unexpected(std::move(ref.error()));
        ++index_;
        return leaf(Expr::structured(std::move(*ref)), t);
      }
      default:
        return unexpected_token();
    }
  }

  [[gnu::noinline]] Result parse_sheet_qualified() {
    const Token& prefix = tokens_[index_];
    ++index_;
    if (auto bang = expect_token(TokenKind::Bang, "`!`"); !bang) {
      return std::unexpected(std::move(bang.error()));
    }
    const std::string_view name = prefix.text;
    const std::size_t colon = name.find(':');
    const auto no_reference = [&] {
      return std::unexpected(
          error("expected a cell, column or row reference after sheet name", current_position()));
    };
    // A colon inside the prefix names a run of sheets, as in `Jan:Mar!A1`. Only a reference may
    // follow such a prefix, so no name is tried.
    if (colon != std::string_view::npos) {
      const std::string_view first = name.substr(0, colon);
      const std::string_view last = name.substr(colon + 1);
      if (first.empty() || last.empty()) {
        return std::unexpected(error("empty sheet name", prefix.start));
      }
      auto ref = parse_reference(&first, false);
      if (!ref) return std::unexpected(std::move(ref.error()));
      if (!*ref) return no_reference();
      // Two spellings of one sheet, as in `Jan:JAN!A1`, are kept as a plain single-sheet
      // reference.
      if (!platform::ascii::iequals(first, last)) (*ref)->last_sheet = std::string(last);
      return leaf(Expr::reference(std::move(**ref)), prefix);
    }
    auto ref = parse_reference(&name, true);
    if (!ref) return std::unexpected(std::move(ref.error()));
    if (*ref) return leaf(Expr::reference(std::move(**ref)), prefix);
    const Token* next = peek();
    // The token after "!" is still unread when no reference was found, so it can be taken as a
    // name here. One followed by "(" is refused: a call cannot carry a sheet.
    if (next != nullptr && next->kind == TokenKind::Ident && !next_is(TokenKind::LParen, 1) &&
        is_valid_name(next->text)) {
      ++index_;
      return leaf(Expr::qualified_name(std::string(name), next->text), prefix);
    }
    return no_reference();
  }

  // Inside plain brackets a comma is the union operator; in a call it separates arguments. The
  // comma has no binding power in the table, so parse_binary stops at it and whoever called
  // decides. `SUM((A1,B1),C1)` therefore has two arguments, the first a union.
  Result parse_group() {
    const std::uint32_t start = tokens_[index_].start;
    ++index_;
    Result left = parse_binary(0);
    if (!left) return left;
    while (next_is(TokenKind::Comma)) {
      const std::size_t comma = tokens_[index_].start;
      const auto union_error = [&] {
        return std::unexpected(error("the union operator needs references on both sides", comma));
      };
      // Tested before the comma is consumed, so `(1,2)` fails at the comma without reading the 2.
      // With three members, left is the union built so far.
      if (!is_reference_valued(left->expr)) return union_error();
      ++index_;
      Result right = parse_binary(0);
      if (!right) return right;
      if (!is_reference_valued(right->expr)) return union_error();
      if (auto r = binary(*left, BinaryOp::Union, std::move(*right), comma); !r) {
        return std::unexpected(r.error());
      }
    }
    if (auto close = expect_token(TokenKind::RParen, "`)`"); !close) {
      return std::unexpected(std::move(close.error()));
    }
    widen_last_span(start, last_end());
    return left;
  }

  Result parse_call() {
    const Token& name_token = tokens_[index_];
    // parse_primary has already seen both tokens, so the cursor cannot run past the end.
    index_ += 2;  // the name and "("
    auto call =
        parse_call_args(platform::ascii::uppered(name_token.text), name_token.start, nullptr);
    // F(x)(y) calls the result of F(x).
    while (call && next_is(TokenKind::LParen) && !gap_before(index_)) {
      ++index_;
      Parsed callee = std::move(*call);
      call = parse_call_args("_XLINVOKE", name_token.start, &callee);
    }
    return call;
  }

  // The arguments after "(": an empty position is Missing. An invoked callee comes first and
  // contributes its depth; its span is already on the span stack. Arguments gather on a stack
  // shared by nested calls, so each call's list is allocated once at its final size.
  Result parse_call_args(std::string name, std::uint32_t start, Parsed* callee) {
    // Marks where this call's arguments begin. In `SUM(1,MAX(2,3))` MAX starts at 1, pushes 2 and
    // 3, cuts the stack back to 1 and returns, after which its own node is pushed as the second
    // argument of SUM.
    const std::size_t base = args_.size();
    std::uint32_t max_depth = 0;
    if (callee != nullptr) {
      max_depth = callee->depth;
      args_.push_back(std::move(callee->expr));
    }
    // Handled apart from the loop so that `F()` has no arguments, where the loop would add a
    // Missing.
    if (next_is(TokenKind::RParen)) {
      ++index_;
    } else {
      while (true) {
        if (next_is(TokenKind::Comma) || next_is(TokenKind::RParen)) {
          // Gives the empty position a zero-width span so that spans and arguments stay equal in
          // number. `F(,)` yields two Missing arguments, one before the comma and one before the
          // bracket.
          leaf_span(tokens_[index_].start, tokens_[index_].start);
          args_.push_back(Expr::missing());
          max_depth = std::max<std::uint32_t>(max_depth, 1);
        } else {
          Result arg = parse_binary(0);
          if (!arg) return arg;
          max_depth = std::max(max_depth, arg->depth);
          args_.push_back(std::move(arg->expr));
        }
        if (next_is(TokenKind::Comma)) {
          ++index_;
          continue;
        }
        if (next_is(TokenKind::RParen)) {
          ++index_;
          break;
        }
        return std::unexpected(
            error("expected `,` or `)` in call to " + name + ", found " + found_text(),
                  current_position()));
      }
    }
    // max_depth is 0 for a call without arguments, which gives it height 1 like a leaf.
    const auto depth = deeper(max_depth, start);
    if (!depth) return std::unexpected(depth.error());
    const auto first = args_.begin() + static_cast<std::ptrdiff_t>(base);
    // Random-access iterators tell the vector its size up front. The elements are moved out first
    // and then erased, which returns the shared stack to the enclosing call.
    std::vector<Expr> args(std::make_move_iterator(first), std::make_move_iterator(args_.end()));
    args_.erase(first, args_.end());
    // Must run before args is moved into the node, since it needs the size. An invoked callee
    // counts as an argument, which matches the span it left on the stack.
    combine_spans(start, last_end(), args.size());
    return Parsed{Expr::call(std::move(name), std::move(args)), *depth};
  }

  // Reads a constant such as `{1,-2;3,4}`, with commas between columns and semicolons between
  // rows. Elements are literals and not expressions, so it does not recurse.
  [[gnu::noinline]] Result parse_array() {
    const std::uint32_t start = tokens_[index_].start;
    ++index_;
    std::vector<std::vector<Expr>> rows(1);
    std::size_t count = 0;
    constexpr std::string_view kBadElement =
        "array elements must be numbers, strings, booleans or error literals";
    while (true) {
      const Token* sign = nullptr;
      // A sign is folded into the number, so `-2` is a single literal and not a Unary node. Before
      // any other kind of element it is an error.
      if (next_is(TokenKind::Plus) || next_is(TokenKind::Minus)) sign = &tokens_[index_++];
      const Token* t = peek();
      if (t == nullptr) return std::unexpected(error(std::string(kBadElement), text_.size()));
      std::optional<Expr> element;
      if (t->kind == TokenKind::Number) {
        element = Expr::number(sign != nullptr && sign->kind == TokenKind::Minus ? -t->number
                                                                                 : t->number);
      } else if (sign == nullptr) {
        if (t->kind == TokenKind::Str) {
          element = Expr::text(t->text);
        } else if (t->kind == TokenKind::ErrorLit) {
          element = Expr::error(t->error);
        } else if (t->kind == TokenKind::Ident && platform::ascii::iequals(t->text, "TRUE")) {
          element = Expr::boolean(true);
        } else if (t->kind == TokenKind::Ident && platform::ascii::iequals(t->text, "FALSE")) {
          element = Expr::boolean(false);
        }
      }
      // Also catches empty positions: in `{}` and `{1,}` the closing brace stands where an element
      // must be.
      if (!element) return std::unexpected(error(std::string(kBadElement), t->start));
      leaf_span(sign != nullptr ? sign->start : t->start, t->end);
      ++index_;
      rows.back().push_back(std::move(*element));
      ++count;
      if (next_is(TokenKind::Comma)) {
        ++index_;
      } else if (next_is(TokenKind::Semicolon)) {
        ++index_;
        rows.emplace_back();
      } else if (next_is(TokenKind::RBrace)) {
        ++index_;
        break;
      } else {
        return std::unexpected(
            error("expected `,`, `;` or `}` in array, found " + found_text(), current_position()));
      }
    }
    // Row lengths can be compared only once all rows are read, so the error points at the opening
    // brace. `{1,2;3}` fails with lengths 2 and 1.
    for (const auto& row : rows) {
      if (row.size() != rows.front().size()) {
        return std::unexpected(error("array rows have different lengths", start));
      }
    }
    // The spans are one flat list in reading order, without a level for rows: `{1,2;3,4}` has four
    // children.
    combine_spans(start, last_end(), count);
    return Parsed{Expr::array(std::move(rows)), 2};
  }

  // --- references ---
  std::optional<Part> read_part(std::size_t i) const {
    Part part;
    part.first_token = i;
    if (i < tokens_.size() && tokens_[i].kind == TokenKind::Dollar) {
      // The "$" must touch what follows it; `$ A1` is no reference.
      if (i + 1 >= tokens_.size() || gap_before(i + 1)) return std::nullopt;
      part.absolute = true;
      ++i;
    }
    if (i >= tokens_.size()) return std::nullopt;
    const Token& t = tokens_[i];
    part.value_token = i;
    if (t.kind == TokenKind::Number) {
      // Tests the spelling, so `1.5` and `1e3` are not taken for rows.
      const std::string_view digits = source(t);
      if (!chars::all_digits(digits)) return std::nullopt;
      part.kind = Part::Row;
      part.digits = digits;
      part.token_count = i + 1 - part.first_token;
      return part;
    }
    if (t.kind != TokenKind::Ident) return std::nullopt;
    // A name before "(" is a function even when it looks like a cell, as LOG10 does.
    if (i + 1 < tokens_.size() && tokens_[i + 1].kind == TokenKind::LParen) return std::nullopt;
    const std::string_view text = t.text;
    const std::size_t letters = leading_letters(text);
    if (letters == 0 || letters > 3) return std::nullopt;
    part.letters = text.substr(0, letters);
    const std::string_view rest = text.substr(letters);
    if (rest.empty()) {
      // A$1: the letters, "$" and the digits with no gap between them.
      if (i + 2 < tokens_.size() && tokens_[i + 1].kind == TokenKind::Dollar &&
          !gap_before(i + 1) && tokens_[i + 2].kind == TokenKind::Number && !gap_before(i + 2) &&
          chars::all_digits(source(tokens_[i + 2]))) {
        part.kind = Part::Cell;
        part.row_absolute = true;
        part.digits = source(tokens_[i + 2]);
        part.token_count = i + 3 - part.first_token;
        return part;
      }
      part.kind = Part::Column;
      part.token_count = i + 1 - part.first_token;
      return part;
    }
    // Letters and digits must make up the whole token: `A1B` is left to be read as a name.
    if (!chars::all_digits(rest)) return std::nullopt;
    part.kind = Part::Cell;
    part.digits = rest;
    part.token_count = i + 1 - part.first_token;
    return part;
  }

  std::expected<CellAddress, ParseError> cell_of(const Part& part) const {
    const std::uint32_t position = tokens_[part.value_token].start;
    const std::uint64_t col = column_number(part.letters);
    // kLastCol counts from 0 and col from 1, hence the added 1. `A` is 1 here and is stored as 0.
    if (col > std::uint64_t{kLastCol} + 1) {
      return std::unexpected(error(quoted("column ", part.letters, " out of range"), position));
    }
    const auto row = parse_row_number(part.digits);
    if (!row) return std::unexpected(error(quoted("row ", part.digits, " out of range"), position));
    // The "$" before the letters belongs to the column and the one before the digits to the row.
    return CellAddress{*row, static_cast<std::uint32_t>(col - 1), part.row_absolute, part.absolute};
  }

  // The same range checks for a part that is only a column or only a row; the caller picks the
  // position an error points at.
  std::expected<std::uint32_t, ParseError> line_of(const Part& part, std::size_t position) const {
    if (part.kind == Part::Column) {
      const std::uint64_t col = column_number(part.letters);
      if (col > std::uint64_t{kLastCol} + 1) {
        return std::unexpected(error(quoted("column ", part.letters, " out of range"), position));
      }
      return static_cast<std::uint32_t>(col - 1);
    }
    const auto row = parse_row_number(part.digits);
    if (!row) return std::unexpected(error(quoted("row ", part.digits, " out of range"), position));
    return *row;
  }

  // A cell, area, column or row reference at the next token, consumed only when found. With
  // name_fallback, a lone column part that is a valid name is left for a sheet-qualified name.
  [[gnu::noinline]] std::expected<std::optional<RangeRef>, ParseError> parse_reference(
      const std::string_view* sheet, bool name_fallback) {
    // There are three outcomes: a reference with the cursor moved past it, nullopt with the cursor
    // untouched so the caller can read the same token otherwise, or an error for text that can
    // only be a faulty reference.
    const auto first = read_part(index_);
    if (!first) return std::nullopt;
    std::optional<CellAddress> first_cell;
    if (first->kind == Part::Cell) {
      auto cell = cell_of(*first);
      if (!cell) return std::unexpected(std::move(cell.error()));
      first_cell = *cell;
    }
    RangeRef ref;
    if (sheet != nullptr) ref.sheet = std::string(*sheet);
    std::size_t after = index_ + first->token_count;
    if (after < tokens_.size() && tokens_[after].kind == TokenKind::Colon) {
      std::size_t k = after + 1;
      bool usable = true;
      if (k < tokens_.size() && tokens_[k].kind == TokenKind::SheetPrefix) {
        if (sheet == nullptr) {
          // In `A1:Sheet1!B2` the qualified end cannot be folded into a range that has no sheet.
          // The first cell is returned alone and the operator loop builds a Range from the two
          // sides.
          usable = false;
        } else {
          if (!platform::ascii::iequals(tokens_[k].text, *sheet)) {
            return std::unexpected(
                error("ranges spanning different sheets are not supported", tokens_[k].start));
          }
          if (k + 1 >= tokens_.size() || tokens_[k + 1].kind != TokenKind::Bang) {
            const std::size_t position =
                k + 1 < tokens_.size() ? tokens_[k + 1].start : text_.size();
            const std::string found =
                k + 1 < tokens_.size() ? describe_token(tokens_[k + 1]) : "end of formula";
            return std::unexpected(error("expected `!`, found " + found, position));
          }
          k += 2;
        }
      }
      const auto second = usable ? read_part(k) : std::nullopt;
      // Ends of different kinds do not form an area. For `A1:B` the cell A1 is returned and the
      // ":" stays for the operator loop, which also handles ends that are calls.
      if (second && second->kind == first->kind) {
        if (first->kind == Part::Cell) {
          auto cell = cell_of(*second);
          if (!cell) return std::unexpected(std::move(cell.error()));
          // Corners may be given in any order, so rows and columns are sorted apart from each
          // other and each "$" moves with its own coordinate. `$B3:A$5` becomes rows 3 to $5 and
          // columns A to $B. When both are equal, the first corner's flag goes to the start.
          const CellAddress& a = *first_cell;
          const CellAddress& b = *cell;
          Area area;
          area.start.row = std::min(a.row, b.row);
          area.end.row = std::max(a.row, b.row);
          area.start.row_absolute = a.row <= b.row ? a.row_absolute : b.row_absolute;
          area.end.row_absolute = a.row <= b.row ? b.row_absolute : a.row_absolute;
          area.start.col = std::min(a.col, b.col);
          area.end.col = std::max(a.col, b.col);
          area.start.col_absolute = a.col <= b.col ? a.col_absolute : b.col_absolute;
          area.end.col_absolute = a.col <= b.col ? b.col_absolute : a.col_absolute;
          ref.range = area;
        } else {
          auto lo = line_of(*first, tokens_[first->first_token].start);
          if (!lo) return std::unexpected(std::move(lo.error()));
          auto hi = line_of(*second, tokens_[second->value_token].start);
          if (!hi) return std::unexpected(std::move(hi.error()));
          LineSpan span{*lo, *hi, first->absolute, second->absolute};
          // lo and hi follow the order of the text until this point. `$C:A` is stored as A to $C,
          // with the flags swapped along with the numbers.
          if (span.first > span.last) {
            span = LineSpan{*hi, *lo, second->absolute, first->absolute};
          }
          if (first->kind == Part::Column) {
            ref.range = Columns{span};
          } else {
            ref.range = Rows{span};
          }
        }
        // Moved only now that the second part is known to fit; k already lies past a repeated
        // sheet prefix and its "!".
        index_ = k + second->token_count;
        return ref;
      }
    }
    if (first_cell) {
      ref.range = *first_cell;
      index_ = after;
      return ref;
    }
    // Without a sheet a lone column or row is not a reference: `A` may be a name and `5` a number,
    // and the caller decides. With a sheet, `Sheet1!5` can be neither and ends in the error below.
    if (sheet == nullptr) return std::nullopt;
    // Sheet1!Tax: three letters read as a column part, but the text is also a valid name.
    if (name_fallback && first->kind == Part::Column && !first->absolute &&
        is_valid_name(tokens_[first->value_token].text)) {
      return std::nullopt;
    }
    return std::unexpected(
        error("expected a cell, column or row reference", tokens_[first->first_token].start));
  }

  std::string_view text_;
  // 1 when a leading "=" was removed, otherwise 0.
  std::size_t offset_;
  const std::vector<Token>& tokens_;
  std::vector<Expr>& args_;  // arguments of the calls being read, innermost last
  bool spans_;
  std::size_t index_ = 0;
  std::size_t recursion_ = 0;
  // One node per finished operand still waiting for its operator, call or array; stays empty when
  // spans are off.
  std::vector<SpanNode> span_stack_;
};

std::expected<ParsedFormula, ParseError> parse(std::string_view text, bool spans,
                                               std::size_t max_length = kMaxFormulaLength) {
  std::size_t offset = 0;
  if (!text.empty() && text.front() == '=') {
    text.remove_prefix(1);
    offset = 1;
  }
  // Kept per thread so that its storage is reused. The parser reads it by reference, so a second
  // parse must not start on the same thread before this one ends.
  thread_local std::vector<Token> tokens;
  if (auto lexed = tokenize_into(text, tokens, max_length); !lexed) {
    ParseError e = std::move(lexed.error());
    // The tokenizer saw the text without the "=", so its positions are moved to match the caller's
    // text.
    e.position += offset;
    return std::unexpected(std::move(e));
  }
  thread_local std::vector<Expr> args;
  return Parser(text, offset, tokens, args, spans).run();
}

}  // namespace

// Keeps the spans and applies the default length limit.
std::expected<ParsedFormula, ParseError> parse_expression(std::string_view text) {
  return parse(text, true);
}

// Skips the span tree, so only the expression is built and returned; error positions are the same
// as with spans.
std::expected<Expr, ParseError> parse_formula(std::string_view text, std::size_t max_length) {
  auto parsed = parse(text, false, max_length);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->expr);
}

}  // namespace norva::formula
