#pragma once
// The two paths a record is read on. Buffered: out of a value parsed in full first (command and
// request payloads). Text: out of a whole text read with `read_text` (the workbook snapshot). Both
// take the same forms but for a few details, kept here in one place:
//   - the one-key object form of a name takes an empty object as its value only when buffered;
//   - a name that is neither a string nor an object, or a one-key form without exactly one key,
//     is "expected value" on the text path;
//   - an array form longer than its record is "trailing characters" on the text path, placed at
//     the first value too many;
//   - the tag of an adjacently tagged array form may be an index only when buffered.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/platform/json.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::platform::json {

class ReadPath {
 public:
  static ReadPath buffered() { return ReadPath(false, {}); }
  // `source` is the text that the values read on this path were parsed from.
  static ReadPath text(std::string_view source) { return ReadPath(true, source); }

  bool is_text() const { return text_; }

  // "expected value", placed at the first character of the value.
  Error expected_value(const Value& value) const;
  // An array holding more values than its record: "trailing characters" at `extra`, its first
  // value too many, on the text path; the length fault when buffered.
  Error too_many(const Value& array, const Value& extra) const;

 private:
  ReadPath(bool text, std::string_view source) : text_(text), source_(source) {}
  bool text_;
  std::string_view source_;
};

// An enumeration name: a string holding one of `names`, or an object whose only key is one of
// them and whose value is null (when buffered, also an empty object).
Result<std::size_t> read_name(const Value& value, std::span<const std::string_view> names,
                              const ReadPath& path);

template <class E>
Result<E> read_enum(const Value& value, std::span<const std::string_view> names,
                    const ReadPath& path) {
  auto index = read_name(value, names, path);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

// Field readers that read on `path`: with `read(value, path)`, or as a name of `names`.
template <class Reader>
auto on_path(const ReadPath& path, Reader read) {
  return [&path, read](const Value& value) { return read(value, path); };
}
template <class E>
auto enum_on_path(const ReadPath& path, std::span<const std::string_view> names) {
  return [&path, names](const Value& value) { return read_enum<E>(value, names, path); };
}

// A name of `names` as a field reader that takes the path at read time.
template <class E>
struct EnumOnPath {
  std::span<const std::string_view> names;
  Result<E> operator()(const Value& value, const ReadPath& path) const {
    return read_enum<E>(value, names, path);
  }
};

// A name of `names` written as its text.
template <class E>
struct NameWriter {
  std::span<const std::string_view> names;
  void operator()(Writer& writer, E value) const {
    writer.string(names[static_cast<std::size_t>(value)]);
  }
};

// A record of named fields on either path; readers of its fields that take a path get this one.
template <class R, class... F>
Result<R> read_record(const Struct<R, F...>& record, const Value& value, const ReadPath& path) {
  constexpr std::size_t fields = Struct<R, F...>::kFields;
  if (path.is_text() && value.kind() == Kind::array && value.items().size() > fields) {
    // The values that fit are read first: their faults come before the one of the rest.
    Payload payload = Payload::of_array(value);
    payload.items = payload.items.first(fields);
    auto read = record.read(payload, path);
    if (!read) return read;
    return std::unexpected(path.too_many(value, value.items()[fields]));
  }
  return record.read(value, path);
}

// A list whose elements `read` reads: as Read<std::vector<T>>, for readers that take a path.
template <class T, class Reader>
Result<std::vector<T>> read_list(const Value& value, Reader&& read) {
  if (value.kind() != Kind::array) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.items().size());
  for (const Value& item : value.items()) {
    auto element = read(item);
    if (!element) return std::unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return out;
}

// An adjacently tagged record: {set.key: name, content_key: content} in any order, other keys
// passed over, or the array [tag, content] of exactly two values. `read_content(index, content)`
// reads the variant, `content` being null when the object has no content key; a content met
// before its tag is held until the tag is known. `set.expecting` names the record in faults.
template <class T, class ReadContent>
Result<T> read_adjacent_on(const Value& value, const TagSet& set, std::string_view content_key,
                           const ReadPath& path, ReadContent&& read_content) {
  if (value.kind() == Kind::array) {
    auto items = value.items();
    if (items.size() < 2) {
      return std::unexpected(invalid_length(items.size(), set.expecting, value.end()));
    }
    TagSet tags = set;
    tags.by_index = !path.is_text();
    auto index = read_tag(items[0], tags);
    if (!index) return std::unexpected(std::move(index.error()));
    Result<T> read = read_content(*index, &items[1]);
    if (read && items.size() > 2) return std::unexpected(path.too_many(value, items[2]));
    return read;
  }
  if (value.kind() != Kind::object) return std::unexpected(invalid_type(value, set.expecting));
  std::optional<std::size_t> index;
  const Value* content = nullptr;
  std::optional<Result<T>> read;
  for (const Member& member : value.members()) {
    if (member.key == set.key) {
      if (index) return std::unexpected(duplicate_field(member.key, member.key_end));
      auto tag = read_name(member.value, set.tags, path);
      if (!tag) return std::unexpected(std::move(tag.error()));
      index = *tag;
    } else if (member.key == content_key) {
      if (content != nullptr) return std::unexpected(duplicate_field(member.key, member.key_end));
      content = &member.value;
    } else {
      continue;
    }
    if (index && content != nullptr && !read) {
      read.emplace(read_content(*index, content));
      if (!*read) return std::move(*read);
    }
  }
  if (!index) return std::unexpected(missing_field(set.key, value.end()));
  if (read) return std::move(*read);
  return read_content(*index, nullptr);
}

// The content of an adjacently tagged variant without data: absent or null, else a fault.
std::optional<Error> unit_content(const Value* content);

// Reads a whole text on the text path with `read(value, path)`; faults carry their place.
template <class Reader>
auto read_text_path(std::string_view text, Reader&& read) {
  const ReadPath path = ReadPath::text(text);
  return read_text(text, [&](const Value& value) { return read(value, path); });
}

}  // namespace norva::platform::json
