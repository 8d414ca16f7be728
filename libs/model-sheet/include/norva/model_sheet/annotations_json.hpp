#pragma once
// The JSON forms of notes, persons, mentions, threads, replies and hyperlinks. Each record reads
// from its object (keys exact, unknown ones passed over, a repeated one refused, the first
// missing required key reported) or from the array of its values in key order, on the text path
// of the snapshot or the buffered path of commands (json_paths.hpp). An array longer than its
// record is "trailing characters" on the text path and "invalid length n, expected N elements in
// sequence" when buffered. Writers put keys in declaration order and leave out what reads back
// as the default.

#include <cstddef>
#include <type_traits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "norva/model_sheet/annotations.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

inline constexpr std::string_view link_target_kind_names[] = {"url", "location", "email"};

json::Result<NoteBounds> read_note_bounds(const json::Value& value, const json::ReadPath& path);
json::Result<NoteRun> read_note_run(const json::Value& value, const json::ReadPath& path);
json::Result<Note> read_note(const json::Value& value, const json::ReadPath& path);
json::Result<Person> read_person(const json::Value& value, const json::ReadPath& path);
json::Result<Mention> read_mention(const json::Value& value, const json::ReadPath& path);
json::Result<Reply> read_thread_reply(const json::Value& value, const json::ReadPath& path);
json::Result<Thread> read_thread(const json::Value& value, const json::ReadPath& path);
// Tagged by "kind" anywhere in the object, or [tag, fields…]; the tag may be a variant's number
// only when buffered.
json::Result<LinkTarget> read_link_target(const json::Value& value, const json::ReadPath& path);
json::Result<Hyperlink> read_hyperlink(const json::Value& value, const json::ReadPath& path);

// The buffered path, for commands.
json::Result<NoteBounds> read_note_bounds_content(const json::Value& value);
json::Result<NoteRun> read_note_run_content(const json::Value& value);
json::Result<Note> read_note_content(const json::Value& value);
json::Result<Person> read_person_content(const json::Value& value);
json::Result<Mention> read_mention_content(const json::Value& value);
json::Result<Reply> read_thread_reply_content(const json::Value& value);
json::Result<Thread> read_thread_content(const json::Value& value);
json::Result<LinkTarget> read_link_target_tagged_content(const json::Value& value);
json::Result<Hyperlink> read_hyperlink_content(const json::Value& value);

void write_link_target_json(json::Writer& out, const LinkTarget& target);
// "open" or "resolved", as a cell's display carries it.
void write_thread_state_json(json::Writer& out, bool resolved);

// A JSON array whose elements `read` reads on `path`.
template <auto Read>
struct ListOn {
  auto operator()(const json::Value& value, const json::ReadPath& path) const {
    using Record = typename std::invoke_result_t<decltype(Read), const json::Value&,
                                                 const json::ReadPath&>::value_type;
    return json::read_list<Record>(value,
                                   [&path](const json::Value& item) { return Read(item, path); });
  }
};

// A record of named fields on `path`, its array form counted as above.
template <class R, class... F>
json::Result<R> read_counted(const json::Struct<R, F...>& record, const json::Payload& payload,
                             const json::ReadPath& path) {
  constexpr std::size_t fields = json::Struct<R, F...>::kFields;
  if (!payload.is_array || payload.items.size() <= fields) return record.read(payload, path);
  json::Payload fitting = payload;
  fitting.items = payload.items.first(fields);
  if (auto read = record.read(fitting, path); !read) return read;
  // The text path places the fault at the first value too many and looks at nothing else.
  if (path.is_text()) {
    return std::unexpected(path.too_many(payload.items[fields], payload.items[fields]));
  }
  return std::unexpected(json::invalid_length(
      payload.items.size(),
      fmt::format("{} element{} in sequence", fields, fields == 1 ? "" : "s"), payload.end));
}
template <class R, class... F>
json::Result<R> read_counted(const json::Struct<R, F...>& record, const json::Value& value,
                             const json::ReadPath& path) {
  if (value.kind() == json::Kind::object) return record.read(json::Payload::of_object(value), path);
  if (value.kind() == json::Kind::array) {
    return read_counted(record, json::Payload::of_array(value), path);
  }
  return std::unexpected(json::invalid_type(value, record.expecting()));
}

}  // namespace norva::model

namespace norva::platform::json {

#define NORVA_ANNOTATION_WRITE(T)               \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_ANNOTATION_WRITE(model::NoteBounds)
NORVA_ANNOTATION_WRITE(model::NoteRun)
NORVA_ANNOTATION_WRITE(model::Note)
NORVA_ANNOTATION_WRITE(model::Person)
NORVA_ANNOTATION_WRITE(model::Mention)
NORVA_ANNOTATION_WRITE(model::Reply)
NORVA_ANNOTATION_WRITE(model::Thread)
NORVA_ANNOTATION_WRITE(model::Hyperlink)

#undef NORVA_ANNOTATION_WRITE

}  // namespace norva::platform::json
