#include "norva/platform/json_paths.hpp"

namespace norva::platform::json {
namespace {

bool escaped(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (at > backslashes && text[at - backslashes - 1] == '\\')
    ++backslashes;
  return backslashes % 2 == 1;
}

// The opening quote of the string whose closing quote stands at `close`.
std::size_t string_start(std::string_view text, std::size_t close) {
  std::size_t at = close;
  while (at > 0) {
    --at;
    if (text[at] == '"' && !escaped(text, at)) return at;
  }
  return 0;
}

// The index of the first character of a value read from `text`, found from its end by walking
// back over it: values keep only their end.
std::size_t value_start(std::string_view text, const Value& value) {
  std::size_t at = value.end() - 1;
  switch (value.kind()) {
    case Kind::string:
      return string_start(text, at);
    case Kind::array:
    case Kind::object: {
      std::size_t depth = 0;
      for (;; --at) {
        char c = text[at];
        if (c == '"') {
          at = string_start(text, at);
        } else if (c == ']' || c == '}') {
          ++depth;
        } else if ((c == '[' || c == '{') && --depth == 0) {
          return at;
        }
        if (at == 0) return 0;
      }
    }
    default:
      // Literals and numbers: letters, digits, signs and points.
      while (at > 0) {
        char c = text[at - 1];
        bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '+' || c == '.';
        if (!part) break;
        --at;
      }
      return at;
  }
}

}  // namespace

Error ReadPath::expected_value(const Value& value) const {
  std::uint32_t offset = value.end();
  if (value.kind() == Kind::object) {
    // Reading stops at the separator after the first member, or at the empty object's end.
    if (!value.members().empty()) offset = value.members()[0].value.end();
  } else {
    offset = static_cast<std::uint32_t>(value_start(source_, value)) + 1;
  }
  return custom_fault("expected value", offset);
}

Error ReadPath::too_many(const Value& array, const Value& extra) const {
  if (!text_) {
    return invalid_length(array.items().size(), "fewer elements in array", array.end());
  }
  return custom_fault("trailing characters",
                      static_cast<std::uint32_t>(value_start(source_, extra)) + 1);
}

std::optional<Error> unit_content(const Value* content) {
  if (content == nullptr || content->is_null()) return std::nullopt;
  return invalid_type(*content, "unit variant");
}

Result<std::size_t> read_name(const Value& value, std::span<const std::string_view> names,
                              const ReadPath& path) {
  if (!path.is_text()) return read_unit_variant(value, names);
  if (value.kind() == Kind::string) return read_unit_variant(value, names);
  if (value.kind() != Kind::object || value.members().empty()) {
    return std::unexpected(path.expected_value(value));
  }
  // The first member is read as the name before the object's end is looked for.
  const Member& first = value.members()[0];
  std::size_t index = 0;
  while (index < names.size() && names[index] != first.key)
    ++index;
  if (index == names.size())
    return std::unexpected(unknown_variant(first.key, names, first.key_end));
  if (!first.value.is_null()) return std::unexpected(invalid_type(first.value, "unit variant"));
  if (value.members().size() > 1) return std::unexpected(path.expected_value(value));
  return index;
}

}  // namespace norva::platform::json
