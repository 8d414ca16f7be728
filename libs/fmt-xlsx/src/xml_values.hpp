/*
 * Turns attribute text into typed values without throwing: each parser trims XML white space
 * first, then either uses up the whole rest or returns none. The fixed-width wrappers share one
 * template, so a rule changed there changes both.
 */
#pragma once
// Attribute value texts of parts: the OOXML boolean and the typed numbers, trimmed, with one
// optional "+" and decimal digits only; anything else is none.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace norva::xlsx {

inline std::string_view trim_xml_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Blank text ends here, so the last-character search below always finds something.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// "1", "true", "on" and "0", "false", "off"; anything else is not a boolean.
inline std::optional<bool> parse_bool(std::string_view text) {
  text = trim_xml_space(text);
  if (text == "1" || text == "true" || text == "on") return true;
  if (text == "0" || text == "false" || text == "off") return false;
  return std::nullopt;
}

template <typename T>
std::optional<T> parse_integer(std::string_view text) {
  text = trim_xml_space(text);
  // from_chars accepts no leading plus, so it is cut off first; "+7" is parsed as "7".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  bool negative = false;
  if constexpr (std::numeric_limits<T>::is_signed) {
    if (!text.empty() && text.front() == '-' && text.size() > 1 && text[1] != '+') negative = true;
  }
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflow gives none, not a clamped value: 40000 has only digits but does not fit the int16
  // parser.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

inline std::optional<std::uint32_t> parse_u32(std::string_view text) {
  return parse_integer<std::uint32_t>(text);
}
inline std::optional<std::int16_t> parse_i16(std::string_view text) {
  return parse_integer<std::int16_t>(text);
}

// Folds only A to Z, whatever the locale; bytes outside ASCII have to match exactly.
inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace norva::xlsx
