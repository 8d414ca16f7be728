#pragma once
// The three writing rules of reply records: a key written always (`Writer::member`), or left out
// when its list is empty, its flag false or its value absent.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "norva/platform/json_write.hpp"

namespace norva::core::write_rules {

template <class T>
void unless_empty(platform::json::Writer& writer, const platform::json::PlainKey& key,
                  const std::vector<T>& list) {
  if (!list.empty()) writer.member(key, list);
}
inline void unless_false(platform::json::Writer& writer, const platform::json::PlainKey& key,
                         bool flag) {
  if (flag) writer.member(key, flag);
}
template <class T>
void unless_none(platform::json::Writer& writer, const platform::json::PlainKey& key,
                 const std::optional<T>& value) {
  if (value) writer.member(key, *value);
}

// An enum written as the tag at its index.
template <std::size_t N>
void write_tag(platform::json::Writer& writer, std::size_t index,
               const std::string_view (&tags)[N]) {
  writer.string(tags[index]);
}

}  // namespace norva::core::write_rules
