#pragma once
// Reading formulas written in R1C1 notation: R and C followed by an absolute 1-based number or
// a bracketed offset from a base cell. The text is rewritten to A1 token by token and parsed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/lexer.hpp"

namespace norva::formula {

// Absolute: a 0-based index. Relative: an offset from the base row or column.
struct R1C1Coordinate {
  bool absolute = false;
  std::uint32_t index = 0;
  std::int64_t offset = 0;
  bool operator==(const R1C1Coordinate&) const = default;
};

struct R1C1Part {
  enum class Kind : std::uint8_t { CellPart, RowsPart, ColumnsPart };
  Kind kind = Kind::CellPart;
  R1C1Coordinate row;  // CellPart and RowsPart
  R1C1Coordinate col;  // CellPart and ColumnsPart
  bool operator==(const R1C1Part&) const = default;
};

template <class T>
struct Scanned {
  T value;
  std::size_t end = 0;  // the offset after what was read
};

std::expected<Expr, ParseError> r1c1_to_expr(std::string_view text, std::uint32_t base_row,
                                             std::uint32_t base_col);
// Errors: "reference leaves the sheet" and "reference out of range" at the reference's start.
std::expected<std::string, ParseError> r1c1_to_a1_text(std::string_view text,
                                                       std::uint32_t base_row,
                                                       std::uint32_t base_col);
// One reference token at the offset, or none when the text there is no reference (also when a
// word character follows it).
std::optional<Scanned<R1C1Part>> parse_r1c1_part(std::string_view text, std::size_t position);
// The coordinate just after its letter; none when it is malformed.
std::optional<Scanned<R1C1Coordinate>> parse_r1c1_coordinate(std::string_view text,
                                                             std::size_t position);
// The A1 text of one whole row ("$3", "7") or column ("$A", "E"), or the error message.
std::expected<std::string, std::string> band_to_a1(const R1C1Part& part, std::uint32_t base_row,
                                                   std::uint32_t base_col);

}  // namespace norva::formula
