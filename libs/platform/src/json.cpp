/*
 * Holds the out-of-line parts of JSON values and errors: number conversion, member lookup, deep
 * equality and fault positions. An error can carry just a byte offset until locate, given the same
 * text, turns it into a line and column for text() to print.
 */
#include "norva/platform/json.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

namespace norva::platform::json {

std::string Error::text() const {
  if (!has_position()) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

void locate(std::string_view text, Error& error) {
  if (error.offset == kNoOffset) return;
  std::size_t offset = std::min<std::size_t>(error.offset, text.size());
  std::string_view before = text.substr(0, offset);
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  error.line = static_cast<std::uint32_t>(
      1 +
      std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  error.column = static_cast<std::uint32_t>(offset - line_start);
  // With the offset cleared, a second call leaves the position as it is.
  error.offset = kNoOffset;
}

double Value::as_double() const {
  switch (kind_) {
    case Kind::unsigned_integer:
      return static_cast<double>(data_.unsigned_integer);
    case Kind::negative_integer:
      return static_cast<double>(data_.negative_integer);
    case Kind::floating:
      return data_.floating;
    default:
      return 0;
  }
}

const Value* Value::find(std::string_view key) const {
  // A linear search; among duplicate keys the first wins.
  for (const Member& member : members()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  // Numbers of different kinds are unequal, even where as_double gives the same result for both.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::null:
      return true;
    case Kind::boolean:
      return a.data_.boolean == b.data_.boolean;
    case Kind::unsigned_integer:
    case Kind::negative_integer:
      return a.data_.unsigned_integer == b.data_.unsigned_integer;  // same bits, same kind
    case Kind::floating:
      // Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself.
      return std::bit_cast<std::uint64_t>(a.data_.floating) ==
             std::bit_cast<std::uint64_t>(b.data_.floating);
    case Kind::string:
      return a.as_string() == b.as_string();
    case Kind::array:
      return std::ranges::equal(a.items(), b.items());
    case Kind::object:
      // Member order counts, while the end offsets of keys and values don't.
      return std::ranges::equal(a.members(), b.members(), [](const Member& x, const Member& y) {
        return x.key == y.key && x.value == y.value;
      });
  }
  return false;
}

}  // namespace norva::platform::json
