#pragma once
// Small element writers shared by the chart part writers: `val`-only elements and number texts.

#include <charconv>
#include <cstdint>
#include <string_view>

#include "norva/fmt_ooxml/chart.hpp"

namespace norva::ooxml::chart_xml {

// An integer's decimal text in a buffer of its own.
class IntText {
 public:
  explicit IntText(std::int64_t value) {
    size_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_);
  }
  std::string_view view() const { return {digits_, size_}; }

 private:
  char digits_[24];
  std::size_t size_ = 0;
};

inline void val(XmlWriter& writer, std::string_view name, std::string_view value) {
  writer.empty_element(name, {{"val", value}});
}
inline void val_int(XmlWriter& writer, std::string_view name, std::int64_t value) {
  val(writer, name, IntText(value).view());
}
inline void val_flag(XmlWriter& writer, std::string_view name, bool value) {
  val(writer, name, value ? "1" : "0");
}
inline void val_number(XmlWriter& writer, std::string_view name, double value) {
  val(writer, name, chart_number_text(value));
}
// The text cache of a title or series name: one point.
inline void single_text_cache(XmlWriter& writer, std::string_view text) {
  writer.start_element("c:strCache");
  val(writer, "c:ptCount", "1");
  writer.start_element("c:pt", {{"idx", "0"}});
  writer.text_element("c:v", text);
  writer.end_element("c:pt");
  writer.end_element("c:strCache");
}

}  // namespace norva::ooxml::chart_xml
