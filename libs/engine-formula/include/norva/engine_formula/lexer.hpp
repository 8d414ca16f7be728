#pragma once
// Splits the text of one formula (without its leading "=") into positioned tokens.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// A formula that does not read: a fixed message and the byte offset into the text as passed,
// a leading "=" included.
struct ParseError {
  std::string message;
  std::size_t position = 0;
  bool operator==(const ParseError&) const = default;
  // "{message} at position {position}"
  std::string display() const;
};

// The order is the kind code; the parser's operator tables are indexed by it.
enum class TokenKind : std::uint8_t {
  Number,
  Str,
  Ident,
  ErrorLit,
  SheetPrefix,
  Bang,
  Colon,
  Comma,
  Semicolon,
  LParen,
  RParen,
  LBrace,
  RBrace,
  Dollar,
  Plus,
  Minus,
  Star,
  Slash,
  Caret,
  Amp,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Percent,
  At,
  Hash,
  StructuredRef
};

struct Token {
  TokenKind kind = TokenKind::Number;
  ErrorKind error = ErrorKind::Null;  // ErrorLit
  std::uint32_t start = 0;            // byte offset of the first byte
  std::uint32_t end = 0;              // byte offset after the last byte
  double number = 0;                  // Number
  std::string text;                   // Str, Ident, SheetPrefix; the bracketed body of a
                                      // structured reference
  std::optional<std::string> table;   // StructuredRef: the identifier before "["
};

// Formula texts longer than this are refused with "formula is too long", which bounds the tokens
// and tree a text from a file can make (spreadsheet files keep formulas under 8,192 characters).
inline constexpr std::size_t kMaxFormulaLength = 1u << 16;
// Texts the engine printed itself (snapshots, restores, undo) are read under this larger limit:
// a rewrite (inserted lines, a renamed sheet) lengthens the references of a stored formula, and
// every formula is refused at entry unless `printed_length_bound` keeps all its printed forms
// within it, so what the engine holds always reads back (and the tokens stay bounded).
inline constexpr std::size_t kMaxPrintedFormulaLength = 16 * kMaxFormulaLength;

std::expected<std::vector<Token>, ParseError> tokenize(std::string_view text);
// The same into a reused list (cleared first); texts longer than `max_length` are refused.
std::expected<void, ParseError> tokenize_into(std::string_view text, std::vector<Token>& tokens,
                                              std::size_t max_length = kMaxFormulaLength);

// The offset just past the "]" that matches the "[" at the offset; a quote takes the next
// character literally.
std::expected<std::size_t, ParseError> bracket_end(std::string_view text, std::size_t offset);

// "number `100000`", "identifier `A1`", "`)`", "structured reference", ...
std::string describe_token(const Token& token);
// Kind and payload; offsets take no part.
bool token_eq(const Token& a, const Token& b);

}  // namespace norva::formula
