#pragma once
// Shared rules of the tree-based part readers: selecting child elements by local name, the three
// ways of collecting a list's results, and the small text-list operations.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::ooxml {

// The child elements of `node` with this local name, in document order.
std::vector<const XmlNode*> child_elements(const XmlNode& node, std::string_view name);

// Every child must give a value, else the whole list is absent (an empty list is not absent).
template <class T, class Step>
std::optional<std::vector<T>> collect_all(const std::vector<const XmlNode*>& children, Step&& step) {
  std::vector<T> out;
  out.reserve(children.size());
  for (const XmlNode* child : children) {
    std::optional<T> value = step(*child);
    if (!value) return std::nullopt;
    out.push_back(std::move(*value));
  }
  return out;
}
// Children that give no value are left out.
template <class T, class Step>
std::vector<T> collect_skip(const std::vector<const XmlNode*>& children, Step&& step) {
  std::vector<T> out;
  for (const XmlNode* child : children) {
    std::optional<T> value = step(*child);
    if (value) out.push_back(std::move(*value));
  }
  return out;
}
// The walk ends at the first child that gives no value.
template <class T, class Step>
std::vector<T> collect_until(const std::vector<const XmlNode*>& children, Step&& step) {
  std::vector<T> out;
  for (const XmlNode* child : children) {
    std::optional<T> value = step(*child);
    if (!value) break;
    out.push_back(std::move(*value));
  }
  return out;
}

// Pieces between the commas, empty ones kept ("" gives one empty piece).
std::vector<std::string> split_pieces(std::string_view text);
// Pieces that read as unsigned 32-bit numbers (trimmed, optional "+"), in order.
std::vector<std::uint32_t> split_u32(std::string_view text, char separator);
// Pieces that read, untrimmed, as decimal floating-point numbers.
std::vector<double> split_f64(std::string_view text, char separator);
std::vector<std::string> decimal_texts(const std::vector<std::uint32_t>& numbers);
// The run of ASCII digits at the end of the text.
std::string_view trailing_digits(std::string_view text);

// Formula-tree rewrites: a node rewrite applied to every element of an array constant (rows and
// columns kept) or to each argument of a list, results in order.
template <class Rewrite>
formula::Expr::Array map_array_constant(const formula::Expr::Array& array, Rewrite&& rewrite) {
  formula::Expr::Array out;
  out.rows.reserve(array.rows.size());
  for (const auto& row : array.rows) {
    auto& mapped = out.rows.emplace_back();
    mapped.reserve(row.size());
    for (const formula::Expr& item : row) mapped.push_back(rewrite(item));
  }
  return out;
}
template <class Rewrite>
std::vector<formula::Expr> map_arguments(std::span<const formula::Expr> args, Rewrite&& rewrite) {
  std::vector<formula::Expr> out;
  out.reserve(args.size());
  for (const formula::Expr& arg : args) out.push_back(rewrite(arg));
  return out;
}
// Cuts the names in scope back to their length before a LET or LAMBDA call.
inline void cut_scope(std::vector<std::string>& scope, std::size_t length) {
  if (scope.size() > length) scope.resize(length);
}

// The ascending row numbers of stored row information and of collected cells, each once.
std::vector<std::uint32_t> rows_to_write(std::span<const std::uint32_t> info_rows,
                                         std::span<const std::uint32_t> cell_rows);

}  // namespace norva::ooxml
