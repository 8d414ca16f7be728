#pragma once
// Notes, comment threads and hyperlinks of a sheet, with the cell positions the model moves.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace norva::model {

struct Note {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string author;
  std::string text;
  friend bool operator==(const Note&, const Note&) = default;
};

struct Reply {
  std::string id;
  std::string author;
  std::string text;
  friend bool operator==(const Reply&, const Reply&) = default;
};

struct Thread {
  std::string id;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string author;
  std::string text;
  bool resolved = false;
  std::vector<Reply> replies;
  friend bool operator==(const Thread&, const Thread&) = default;
};

struct Hyperlink {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::string target;
  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

struct Person {
  std::string id;
  std::string name;
  friend bool operator==(const Person&, const Person&) = default;
};

// A new thread or reply id for an item copied onto sheet `sheet`: a braced GUID-form text hashed
// from the old id, the sheet and a counter, the first not in `used` (it is added there).
std::string copied_comment_id(std::uint32_t sheet, std::unordered_set<std::string>& used,
                              std::string_view old_id);

}  // namespace norva::model
