#pragma once
// An attribute list built element by element where attributes are written only under their
// conditions; number values are formatted into the list's own storage, so they live as long as it.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/xlsx/attrs.hpp"

namespace norva::xlsx {

template <std::size_t N>
class Attributes {
 public:
  Attributes() = default;
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  // The value is not copied: it must outlive the list.
  void add(std::string_view name, std::string_view value) { items_[size_++] = {name, value}; }
  void add_number(std::string_view name, std::uint64_t value) {
    char* begin = numbers_[size_].data();
    const char* end = std::to_chars(begin, begin + kDigits, value).ptr;
    add(name, std::string_view(begin, static_cast<std::size_t>(end - begin)));
  }
  void add_double(std::string_view name, double value) {
    doubles_[size_] = ooxml::format_xml_number(value);
    add(name, doubles_[size_]);
  }
  ooxml::XmlAttrs list() const { return std::span<const ooxml::XmlAttr>(items_.data(), size_); }

 private:
  static constexpr std::size_t kDigits = 20;
  std::array<ooxml::XmlAttr, N> items_{};
  std::array<std::array<char, kDigits>, N> numbers_{};
  std::array<std::string, N> doubles_{};
  std::size_t size_ = 0;
};

inline void append_decimal(std::string& out, std::uint64_t value) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// An empty element with attributes a record module built as a list.
inline void write_empty_element(ooxml::XmlWriter& writer, std::string_view name,
                                const AttrList& list) {
  std::vector<ooxml::XmlAttr> attrs;
  attrs.reserve(list.size());
  for (const auto& [key, value] : list) attrs.push_back({key, value});
  writer.empty_element(name, attrs);
}

}  // namespace norva::xlsx
