#pragma once
// The stored forms of texts, numbers and cell references in parts: _xHHHH_ escapes, the fixed
// number text, A1 references, formula string literals and xml:space="preserve".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/error.hpp"

namespace norva::ooxml {

// A result that is the caller's text unchanged or a new text; no copy is made when nothing
// changed. A view result is valid as long as the input.
class CowText {
 public:
  static CowText borrowed(std::string_view text) { return CowText(text); }
  static CowText owned(std::string text) { return CowText(std::move(text)); }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : view_; }
  bool changed() const { return is_owned_; }
  std::string take() && { return is_owned_ ? std::move(owned_) : std::string(view_); }
  operator std::string_view() const { return view(); }

 private:
  explicit CowText(std::string_view text) : view_(text) {}
  explicit CowText(std::string text) : owned_(std::move(text)), is_owned_(true) {}
  std::string_view view_;
  std::string owned_;
  bool is_owned_ = false;
};

// _xHHHH_ escapes decoded (lower-case "x" only; surrogate values stay as written).
CowText decode_xstring(std::string_view text);
// Control characters (but tab, LF, CR) and escape look-alikes encoded, so decoding gives it back.
CowText encode_xstring(std::string_view text);

// Plain shortest text for 1e-5 <= |x| < 1e15, shortest exponent form otherwise ("1e15",
// "1.5e-7"); zero is "0".
std::string format_xml_number(double value);
void append_xml_number(std::string& out, double value);

// True when the text starts or ends with white space or holds a line feed.
bool needs_space_preserve(std::string_view text);

struct CellPos {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// "B7" (letters then digits, nothing else) to 0-based row and column within the grid. Always
// inline: it runs once for every cell a sheet part holds, and a call hands its result back through
// memory, read again wider than it was written.
[[gnu::always_inline]] inline std::optional<CellPos> parse_a1_cell(std::string_view text) {
  std::size_t idx = 0;
  std::uint64_t col = 0;
  while (idx < text.size()) {
    const char c = text[idx];
    int letter;
    if (c >= 'A' && c <= 'Z') {
      letter = c - 'A' + 1;
    } else if (c >= 'a' && c <= 'z') {
      letter = c - 'a' + 1;
    } else {
      break;
    }
    col = col * 26 + static_cast<std::uint64_t>(letter);
    if (col > formula::kLastCol + 1) return std::nullopt;
    ++idx;
  }
  if (idx == 0 || idx == text.size()) return std::nullopt;
  std::uint64_t row = 0;
  for (; idx < text.size(); ++idx) {
    const char c = text[idx];
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
    if (row > formula::kLastRow + 1) return std::nullopt;
  }
  if (row == 0) return std::nullopt;
  return CellPos{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(col - 1)};
}

// "$A$1:B2" with "$" removed and the corners ordered; one cell gives a one-cell rectangle.
std::optional<model::CellRect> parse_a1_range(std::string_view text);
std::string a1_cell_text(std::uint32_t row, std::uint32_t col);
void append_a1_cell(std::string& out, std::uint32_t row, std::uint32_t col);
// One cell as that cell, else first ":" last, corners as given.
std::string range_ref_text(std::uint32_t first_row, std::uint32_t first_col,
                           std::uint32_t last_row, std::uint32_t last_col);

// The text as a formula string literal, double quotes doubled.
std::string quote_formula_string(std::string_view text);

}  // namespace norva::ooxml
