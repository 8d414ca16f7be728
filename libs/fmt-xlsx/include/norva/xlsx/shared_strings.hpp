#pragma once
// The shared string table: every item's plain text, runs joined and phonetic runs left out, each
// held once: the cells that show an item share its bytes, so a text used by every cell of a
// sheet costs its length once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

class SharedStrings {
 public:
  std::size_t size() const { return items_.size(); }
  const formula::SharedText& operator[](std::size_t index) const { return items_[index]; }
  void push_back(std::string_view item) {
    items_.emplace_back(item);
    text_bytes_ += item.size();
  }
  std::uint64_t text_bytes() const { return text_bytes_; }

 private:
  std::vector<formula::SharedText> items_;
  std::uint64_t text_bytes_ = 0;
};

// What the texts a workbook's reader holds (each shared string once, every other cell text) may
// add up to; past it the file is refused.
inline constexpr std::uint64_t kMaxImportTextBytes = std::uint64_t{1} << 30;
// The refusal of a part whose texts take the total past that bound.
ooxml::ReadError texts_over_budget(std::string_view part);

// The part's `count` and `uniqueCount` are not looked at: only the items themselves take room.
// The part is read as its bytes come from `source`: what it holds beyond the items is bounded
// by the longest item, never the part.
std::expected<SharedStrings, ooxml::ReadError> read_shared_strings(ooxml::XmlByteSource source,
                                                                  std::string_view part);

}  // namespace norva::xlsx
