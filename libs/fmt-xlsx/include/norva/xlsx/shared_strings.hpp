#pragma once
// The shared string table: every item's plain text, runs joined and phonetic runs left out, held
// in one buffer so that a large table costs its text and one offset per item.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"

namespace norva::xlsx {

class SharedStrings {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }
  void push_back(std::string_view item) {
    text_.append(item);
    ends_.push_back(text_.size());
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// The part's `count` and `uniqueCount` are not looked at: only the items themselves take room.
std::expected<SharedStrings, ooxml::ReadError> read_shared_strings(std::string bytes,
                                                                  std::string_view part);

}  // namespace norva::xlsx
