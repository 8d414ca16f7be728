#pragma once
// Small lookups shared by the chart part readers.

#include <string>
#include <string_view>

#include "norva/fmt_ooxml/chart.hpp"

namespace norva::ooxml::chart_read {

// A flag element: absent false; present, true unless its "val" is a readable false.
inline bool flag_child(const XmlNode& parent, std::string_view name) {
  const XmlNode* child = node_child(parent, name);
  if (!child) return false;
  const auto value = node_val(*child);
  return !value || attr_bool(*value) != false;
}

// The "val" of the first child of that name.
inline std::optional<std::string_view> child_val(const XmlNode& parent, std::string_view name) {
  const XmlNode* child = node_child(parent, name);
  return child ? node_val(*child) : std::nullopt;
}

inline std::optional<double> child_number(const XmlNode& parent, std::string_view name) {
  const auto value = child_val(parent, name);
  return value ? finite_number(*value) : std::nullopt;
}

// The paragraphs of a `c:rich` joined by line feeds.
inline std::string rich_text(const XmlNode& rich) {
  std::string joined;
  bool first = true;
  for (const std::string& paragraph : rich_text_paragraphs(rich)) {
    if (!first) joined.push_back('\n');
    first = false;
    joined.append(paragraph);
  }
  return joined;
}

}  // namespace norva::ooxml::chart_read
