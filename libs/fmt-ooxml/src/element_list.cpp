/*
 * Small list helpers: picking child elements by name, splitting separated text into strings or
 * numbers, turning numbers back into text, and merging row numbers. The three splitters share one
 * walk over the text and differ in what they do with a piece: the string version keeps each one,
 * while the numeric ones drop what does not parse.
 */
#include "norva/fmt_ooxml/element_list.hpp"

#include <algorithm>
#include <charconv>

namespace norva::ooxml {

std::vector<const XmlNode*> child_elements(const XmlNode& node, std::string_view name) {
  std::vector<const XmlNode*> out;
  for (const XmlChild& child : node.children) {
    if (const XmlNode* element = child.element(); element && element->name == name) {
      out.push_back(element);
    }
  }
  return out;
}

namespace {

// Calls piece once more than there are separators: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty piece.
template <class Piece>
void for_each_piece(std::string_view text, char separator, Piece&& piece) {
  while (true) {
    const std::size_t at = text.find(separator);
    piece(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> out;
  for_each_piece(text, ',', [&](std::string_view piece) { out.emplace_back(piece); });
  return out;
}

// Unreadable pieces are left out without an error, so positions can shift: "1,x,3" gives {1, 3}.
// Callers can't take an index in the result as an index in the text.
std::vector<std::uint32_t> split_u32(std::string_view text, char separator) {
  std::vector<std::uint32_t> out;
  for_each_piece(text, separator, [&](std::string_view piece) {
    if (const auto value = parse_u32(piece)) out.push_back(*value);
  });
  return out;
}

std::vector<double> split_f64(std::string_view text, char separator) {
  std::vector<double> out;
  for_each_piece(text, separator, [&](std::string_view piece) {
    // Untrimmed: a piece with white space around it does not read.
    if (piece.empty() || piece.front() == ' ' || piece.back() == ' ' || piece.front() == '\t' ||
        piece.back() == '\t' || piece.front() == '\n' || piece.back() == '\n' ||
        piece.front() == '\r' || piece.back() == '\r') {
      return;
    }
    // The sign is looked past only for the word test below; parse_f64 still gets the whole piece.
    const std::string_view word = piece.front() == '+' || piece.front() == '-' ? piece.substr(1) : piece;
    if (!word.empty() && (word.front() == 'i' || word.front() == 'I' || word.front() == 'n' ||
                          word.front() == 'N')) {
      return;  // numbers only, not the words inf and nan
    }
    if (const auto value = parse_f64(piece)) out.push_back(*value);
  });
  return out;
}

std::vector<std::string> decimal_texts(const std::vector<std::uint32_t>& numbers) {
  std::vector<std::string> out;
  out.reserve(numbers.size());
  char digits[16];
  for (const std::uint32_t number : numbers) {
    // A 32-bit value has at most ten digits, so the buffer always suffices and the conversion
    // can't fail. No terminator is written, hence the string is built from the two pointers.
    out.emplace_back(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  }
  return out;
}

// "sheet12" gives "12", and a text ending in a non-digit gives an empty view. The result points
// into text.
std::string_view trailing_digits(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return text.substr(start);
}

// Neither input needs to be sorted. {3, 1} and {1, 2} become {1, 1, 2, 3} after the sort and {1,
// 2, 3} after the erase; unique removes only neighbours, so the sort must come first.
std::vector<std::uint32_t> rows_to_write(std::span<const std::uint32_t> info_rows,
                                         std::span<const std::uint32_t> cell_rows) {
  std::vector<std::uint32_t> rows(info_rows.begin(), info_rows.end());
  rows.insert(rows.end(), cell_rows.begin(), cell_rows.end());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace norva::ooxml
