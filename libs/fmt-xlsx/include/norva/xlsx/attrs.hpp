#pragma once
// Record readers take the attributes of one start tag through a lookup by local name, so that the
// same reader serves a streamed tag and a tree node.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norva::xlsx {

// The value of the first attribute with that local name, or none.
using AttrLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// (name, value) pairs in the order they are written.
using AttrList = std::vector<std::pair<std::string, std::string>>;

}  // namespace norva::xlsx
