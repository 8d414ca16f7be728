#pragma once
// Formula text to formula tree: a Pratt loop over binding powers with a recursive operand
// parser, the nesting bounded by kMaxExprDepth.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/lexer.hpp"

namespace norva::formula {

// How deep the parse itself may nest, beside the tree's own bound kMaxExprDepth: parentheses
// nest the parse without deepening the tree, and the printer adds at most one pair around a
// node, so the printed text of every tree the parser returns reads back within this bound.
inline constexpr std::size_t kMaxParseNesting = 2 * kMaxExprDepth;

// The source span of one tree node; children follow the node's children in order. Offsets count
// the leading "=" when the text had one; parentheses widen the span of what they enclose.
struct SpanNode {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::vector<SpanNode> children;
  bool operator==(const SpanNode&) const = default;
};

struct ParsedFormula {
  Expr expr;
  SpanNode spans;
};

// Both accept the text with or without one leading "=".
std::expected<ParsedFormula, ParseError> parse_expression(std::string_view text);
std::expected<Expr, ParseError> parse_formula(std::string_view text,
                                              std::size_t max_length = kMaxFormulaLength);

}  // namespace norva::formula
