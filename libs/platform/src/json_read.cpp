/*
 * Turns parsed JSON values into typed C++ results, or into an error whose message names what was
 * found and what was expected. The readers check a value's kind before using it and build each
 * failure through the message helpers, which attach an offset into the source text. Tagged unions
 * are read in three layouts, with tag names matched by one shared lookup. Failures travel back as
 * unexpected results, and finish_read handles them last, either turning the offset into a position
 * with the source text or dropping it.
 */
#include "norva/platform/json_read.hpp"

#include <fmt/format.h>

#include "norva/platform/json_write.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::platform::json {
namespace {


// The two middle numbers start at zero because only an offset is known here; finish_read later
// passes the error to locate along with the text.
Error fault(std::string message, std::uint32_t offset) {
  return Error{std::move(message), 0, 0, offset};
}

// The index of a tag, compared byte for byte, or an unknown-variant fault.
Result<std::size_t> find_tag(std::string_view name, std::span<const std::string_view> tags,
                             std::uint32_t offset) {
  // The position in `tags` is the result, so the order of the tag list is part of the contract
  // with callers. With a repeated name the first one wins.
  for (std::size_t tag_idx = 0; tag_idx < tags.size(); ++tag_idx) {
    if (tags[tag_idx] == name) return tag_idx;
  }
  return std::unexpected(unknown_variant(name, tags, offset));
}

}  // namespace

// Adds to `out` without clearing it, so describe can put a prefix in first. Quotes, backslashes
// and control characters are escaped, and other text is kept as it is.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    Utf8Step step = next_scalar(text, at);
    char32_t scalar = step.scalar;
    switch (scalar) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (scalar < 0x20 || (scalar >= 0x7F && scalar < 0xA0)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned>(scalar));
        } else {
          // The source bytes are copied over, which saves encoding the scalar again.
          out.append(text.substr(at, step.length));
        }
    }
    // A scalar can take several bytes, so the step length moves the index; the loop ends only if
    // that length is never zero.
    at += step.length;
  }
  out.push_back('"');
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

// Scalars are shown with their content, while arrays and objects give just their kind, which keeps
// messages short however large the value is.
std::string describe(const Value& value) {
  std::string out;
  switch (value.kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::unsigned_integer:
      return fmt::format("integer `{}`", value.as_unsigned());
    case Kind::negative_integer:
      return fmt::format("integer `{}`", value.as_negative());
    case Kind::floating:
      out = "floating point `";
      append_number(out, value.as_double());
      out.push_back('`');
      return out;
    case Kind::string:
      out = "string ";
      append_quoted(out, value.as_string());
      return out;
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return out;
}

// For a value of the wrong kind; invalid_value is for one whose kind fits but whose content does
// not. Both point at the end of the value.
Error invalid_type(const Value& value, std::string_view expected) {
  return fault(fmt::format("invalid type: {}, expected {}", describe(value), expected),
               value.end());
}

Error invalid_value(const Value& value, std::string_view expected) {
  return fault(fmt::format("invalid value: {}, expected {}", describe(value), expected),
               value.end());
}

Error invalid_length(std::size_t length, std::string_view expected, std::uint32_t offset) {
  return fault(fmt::format("invalid length {}, expected {}", length, expected), offset);
}

Error missing_field(std::string_view key, std::uint32_t offset) {
  return fault(fmt::format("missing field `{}`", key), offset);
}

Error duplicate_field(std::string_view key, std::uint32_t offset) {
  return fault(fmt::format("duplicate field `{}`", key), offset);
}

// The wording depends on how many tags exist. For tags a, b and c, the name x gives: unknown
// variant `x`, expected one of `a`, `b`, `c`.
Error unknown_variant(std::string_view tag, std::span<const std::string_view> tags,
                      std::uint32_t offset) {
  std::string message = fmt::format("unknown variant `{}`, ", tag);
  switch (tags.size()) {
    case 0:
      message += "there are no variants";
      break;
    case 1:
      fmt::format_to(std::back_inserter(message), "expected `{}`", tags[0]);
      break;
    case 2:
      fmt::format_to(std::back_inserter(message), "expected `{}` or `{}`", tags[0], tags[1]);
      break;
    default:
      message += "expected one of ";
      for (std::size_t tag_idx = 0; tag_idx < tags.size(); ++tag_idx) {
        if (tag_idx > 0) message += ", ";
        fmt::format_to(std::back_inserter(message), "`{}`", tags[tag_idx]);
      }
  }
  return fault(std::move(message), offset);
}

Error custom_fault(std::string message, std::uint32_t offset) {
  return fault(std::move(message), offset);
}

namespace detail {

// A negative integer is still an integer, so it is reported as a bad value, while a floating value
// is a bad type even when it is whole. With max 255, 255 is accepted and 256 refused.
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name) {
  switch (value.kind()) {
    case Kind::unsigned_integer:
      if (value.as_unsigned() <= max) return value.as_unsigned();
      return std::unexpected(invalid_value(value, name));
    case Kind::negative_integer:
      return std::unexpected(invalid_value(value, name));
    default:
      return std::unexpected(invalid_type(value, name));
  }
}

Result<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max,
                                 std::string_view name) {
  switch (value.kind()) {
    case Kind::unsigned_integer:
      // Comparing as unsigned keeps numbers beyond the signed 64-bit range from wrapping to
      // negatives before the check. This needs `max` to be zero or more, since a negative one
      // would turn into a huge bound.
      if (value.as_unsigned() <= static_cast<std::uint64_t>(max)) {
        return static_cast<std::int64_t>(value.as_unsigned());
      }
      return std::unexpected(invalid_value(value, name));
    case Kind::negative_integer:
      // Only the lower bound needs checking, because a negative number is below any `max` that is
      // not negative.
      if (value.as_negative() >= min) return value.as_negative();
      return std::unexpected(invalid_value(value, name));
    default:
      return std::unexpected(invalid_type(value, name));
  }
}

// The parts go to a shared worker pool, so `read` must not rely on running on the calling thread
// or in index order.
void read_parts(std::size_t parts, const std::function<void(std::size_t)>& read) {
  shared_worker_pool().run(parts, read);
}

std::string with_elements(std::string_view expecting, std::size_t count) {
  return fmt::format("{} with {} element{}", expecting, count, count == 1 ? "" : "s");
}

// A fault from reading takes precedence over leftover text, which is looked at only when reading
// succeeded. An empty result means success.
std::optional<Error> finish_read(std::string_view text, const Document& document,
                                 std::optional<Error> fault, const ParseOptions& options) {
  if (fault) {
    if (options.positions == Positions::all) {
      locate(text, *fault);
    } else {
      // Clearing the offset keeps an unlocated number from being taken for a usable position.
      fault->offset = kNoOffset;
    }
    return fault;
  }
  if (document.rest() == kNoOffset) return std::nullopt;
  // One is added to the index of the leftover text, so a rest of 4 is reported with offset 5. This
  // error is located whatever `options.positions` says.
  Error trailing{"trailing characters", 0, 0, document.rest() + 1};
  locate(text, trailing);
  return trailing;
}

}  // namespace detail

Result<bool> Read<bool>::read(const Value& value) {
  if (value.kind() != Kind::boolean) return std::unexpected(invalid_type(value, "a boolean"));
  return value.as_bool();
}

Result<double> Read<double>::read(const Value& value) {
  // Any number is accepted here, so an integer such as 3 can be read as a double.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.as_double();
}

Result<std::string> Read<std::string>::read(const Value& value) {
  if (value.kind() != Kind::string) return std::unexpected(invalid_type(value, "a string"));
  return std::string(value.as_string());
}

Result<char32_t> Read<char32_t>::read(const Value& value) {
  static constexpr std::string_view expecting = "a character";
  if (value.kind() != Kind::string) return std::unexpected(invalid_type(value, expecting));
  std::string_view text = value.as_string();
  // Has to come before decoding, since an empty string has no scalar at index 0.
  if (text.empty()) return std::unexpected(invalid_value(value, expecting));
  Utf8Step step = next_scalar(text, 0);
  // The first scalar must fill the whole string. A two-byte letter passes with length 2 of 2, but
  // "ab" fails with 1 of 2.
  if (step.length != text.size()) return std::unexpected(invalid_value(value, expecting));
  return step.scalar;
}

// A tag is a name or, when the set allows it, a position in the tag list. With three tags, 0 to 2
// are accepted and 3 is a value fault; a number where `by_index` is off is a type fault.
Result<std::size_t> read_tag(const Value& tag, const TagSet& set) {
  if (tag.kind() == Kind::string) return find_tag(tag.as_string(), set.tags, tag.end());
  if (set.by_index && tag.kind() == Kind::unsigned_integer) {
    if (tag.as_unsigned() < set.tags.size()) return static_cast<std::size_t>(tag.as_unsigned());
    return std::unexpected(
        invalid_value(tag, fmt::format("variant index 0 <= i < {}", set.tags.size())));
  }
  return std::unexpected(invalid_type(tag, "variant identifier"));
}

// Accepts an array with the tag first, whose payload begins at element 1, or an object with the
// tag under `set.key`, whose payload is that object together with the key.
Result<Tagged> read_tagged(const Value& value, const TagSet& set) {
  if (value.kind() == Kind::array) {
    if (value.items().empty()) return std::unexpected(missing_field(set.key, value.end()));
    auto index = read_tag(value.items()[0], set);
    if (!index) return std::unexpected(std::move(index.error()));
    return Tagged{*index, Payload::of_array(value, 1)};
  }
  if (value.kind() != Kind::object) return std::unexpected(invalid_type(value, set.expecting));
  std::optional<std::size_t> found;
  // The scan goes on after the tag is found, so the tag may stand anywhere and a second one is
  // still noticed.
  for (const Member& member : value.members()) {
    if (member.key != set.key) continue;
    // Checked before reading the tag, so a repeated key is reported as a duplicate even when its
    // value is not a valid tag.
    if (found) return std::unexpected(duplicate_field(member.key, member.key_end));
    auto index = read_tag(member.value, set);
    if (!index) return std::unexpected(std::move(index.error()));
    found = *index;
  }
  if (!found) return std::unexpected(missing_field(set.key, value.end()));
  return Tagged{*found, Payload::of_object(value, set.key)};
}

// Reads a tag and a separate content value, either as an array of one or two elements or as an
// object with two keys in either order. Other keys are ignored. Absent content is not a fault
// here; the methods of AdjacentlyTagged decide that once the variant is known.
Result<AdjacentlyTagged> read_adjacent(const Value& value, const TagSet& set,
                                       std::string_view content_key) {
  if (value.kind() == Kind::array) {
    auto items = value.items();
    if (items.empty()) return std::unexpected(invalid_length(0, set.expecting, value.end()));
    if (items.size() > 2) {
      return std::unexpected(invalid_length(items.size(), "fewer elements in array", value.end()));
    }
    auto index = read_tag(items[0], set);
    if (!index) return std::unexpected(std::move(index.error()));
    return AdjacentlyTagged{*index, items.size() == 2 ? &items[1] : nullptr, content_key,
                            value.end()};
  }
  if (value.kind() != Kind::object) return std::unexpected(invalid_type(value, set.expecting));
  std::optional<std::size_t> index;
  const Value* content = nullptr;
  for (const Member& member : value.members()) {
    if (member.key == set.key) {
      if (index) return std::unexpected(duplicate_field(member.key, member.key_end));
      auto tag = read_tag(member.value, set);
      if (!tag) return std::unexpected(std::move(tag.error()));
      index = *tag;
    } else if (member.key == content_key) {
      // The pointer also records that the key was seen. A JSON null still sets it, so a repeated
      // key is caught even if the first content was null.
      if (content != nullptr) return std::unexpected(duplicate_field(member.key, member.key_end));
      // Content is held by pointer, not copied, so the parsed value must outlive the result.
      content = &member.value;
    }
  }
  if (!index) return std::unexpected(missing_field(set.key, value.end()));
  return AdjacentlyTagged{*index, content, content_key, value.end()};
}

// A JSON null counts as present and is returned; only an absent key fails, reported at the end of
// the enclosing value because it has no place of its own.
Result<const Value*> AdjacentlyTagged::required_content() const {
  if (content == nullptr) return std::unexpected(missing_field(content_key, end));
  return content;
}

std::optional<Error> AdjacentlyTagged::unit_content() const {
  if (content == nullptr || content->is_null()) return std::nullopt;
  return invalid_type(*content, "unit variant");
}

// Accepts a bare name or an object whose single key is the name. The key is looked up before its
// content is checked, so an unknown name is reported ahead of bad content.
Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> tags) {
  if (value.kind() == Kind::string) return find_tag(value.as_string(), tags, value.end());
  if (value.kind() != Kind::object) return std::unexpected(invalid_type(value, "string or map"));
  if (value.members().size() != 1) {
    return std::unexpected(invalid_value(value, "map with a single key"));
  }
  const Member& only = value.members()[0];
  auto index = find_tag(only.key, tags, only.key_end);
  if (!index) return index;
  const Value& content = only.value;
  // Both {"a": null} and {"a": {}} give the variant a, whereas {"a": []} and {"a": 0} are type
  // faults.
  if (content.is_null() || (content.kind() == Kind::object && content.members().empty())) {
    return index;
  }
  return std::unexpected(invalid_type(content, "unit variant"));
}

}  // namespace norva::platform::json
