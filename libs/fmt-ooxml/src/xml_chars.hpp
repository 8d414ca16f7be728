#pragma once
// The character rules both XML readers share: references, attribute normalising, error texts.

#include <cstddef>
#include <optional>
#include <string_view>

#include "norva/fmt_ooxml/error.hpp"

namespace norva::ooxml::detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_start(unsigned char c);
bool is_name_char(unsigned char c);
// "<what> at offset <n>".
XmlError error_at(std::string_view what, std::size_t offset);
// The length of a well-formed reference "&name;" or "&#...;" at the start of `text`, or 0.
std::size_t reference_length(std::string_view text);
// The character a reference name stands for: the five predefined entities and valid character
// references.
std::optional<char32_t> resolve_reference(std::string_view name);
// Normalises an attribute value in place (it never grows); false when it holds a bare "&", an
// unknown entity or an invalid character reference.
bool normalize_attribute_in_place(char* value, std::size_t& size);

}  // namespace norva::ooxml::detail
