#pragma once
// Notes, comment threads and hyperlinks of a sheet, with the cell positions the model moves.

#include <cstdint>
#include <string>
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

}  // namespace norva::model
