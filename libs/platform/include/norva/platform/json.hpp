#pragma once
// JSON values as they were read: members keep their written order and repeated keys stay, numbers
// keep the form they were written in, and every value knows where it ends in its text so that a
// fault found later can still name a line and column. Typed readers are json_read.hpp, the writer
// json_write.hpp.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norva::platform {
class WorkerPool;
}

namespace norva::platform::json {

// The array or object that would open this nesting level fails with "recursion limit exceeded";
// 127 nested levels are read.
inline constexpr std::size_t kNestingLimit = 128;
// Longer texts are refused before reading; the tree of a text takes memory in proportion to it.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;
inline constexpr std::uint32_t kNoOffset = 0xffffffffu;
inline constexpr std::size_t kUnescapePieceBytes = std::size_t{1} << 20;

// A fault of reading: the description and, when known, the place in the text.
struct Error {
  std::string message;
  std::uint32_t line = 0;  // 1-based; 0 while the position is unknown
  std::uint32_t column = 0;
  // The fault's place as an offset into the text (column = offset - start of its line), kept
  // until `locate` turns it into line and column; kNoOffset when there is none.
  std::uint32_t offset = kNoOffset;

  bool has_position() const { return line != 0; }
  // The message, followed by " at line L column C" when the position is known.
  std::string text() const;
  bool operator==(const Error&) const = default;
};

// Sets line and column of an error from its offset into `text`.
void locate(std::string_view text, Error& error);

// Integers written without fraction or exponent are `unsigned_integer` (0 to 2^64-1) or
// `negative_integer` (-2^63 to -1); every other number, -0 and integers beyond those ranges
// included, is `floating`.
enum class Kind : std::uint8_t {
  null,
  boolean,
  unsigned_integer,
  negative_integer,
  floating,
  string,
  array,
  object
};

struct Member;
namespace detail {
class Builder;
}

// One read value. Values live in the arena of their Document and are views into it.
class Value {
 public:
  Value() = default;  // null

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::null; }
  bool is_number() const {
    return kind_ == Kind::unsigned_integer || kind_ == Kind::negative_integer ||
           kind_ == Kind::floating;
  }
  // Accessors for the value's own kind.
  bool as_bool() const { return data_.boolean; }
  std::uint64_t as_unsigned() const { return data_.unsigned_integer; }
  std::int64_t as_negative() const { return data_.negative_integer; }
  // Any number as the nearest 64-bit float.
  double as_double() const;
  std::string_view as_string() const { return {data_.chars, size_}; }
  std::span<const Value> items() const { return {data_.items, size_}; }
  std::span<const Member> members() const;

  // The first member of an object with this key, or null.
  const Value* find(std::string_view key) const;
  // Offset in the text just past the value's last character.
  std::uint32_t end() const { return end_; }

  // Same kinds and contents, members in the same order; floats compare by their bits.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class detail::Builder;
  union Data {
    bool boolean;
    std::uint64_t unsigned_integer;
    std::int64_t negative_integer;
    double floating;
    const char* chars;
    const Value* items;
    const Member* members;
  };
  Data data_{.unsigned_integer = 0};
  std::uint32_t size_ = 0;
  std::uint32_t end_ = 0;
  Kind kind_ = Kind::null;
};

struct Member {
  std::string_view key;
  std::uint32_t key_end;  // offset just past the key's closing quote
  Value value;
};

inline std::span<const Member> Value::members() const {
  return {data_.members, size_};
}

// A parsed text: the root value and the arena that holds the whole tree.
class Document {
 public:
  const Value& root() const { return root_; }
  // Offset of the first character after the value and its trailing whitespace, or kNoOffset
  // when only whitespace follows. `parse` refuses such texts; `read_text` reports it last.
  std::uint32_t rest() const { return rest_; }
  // Moves out the chars of a string value that the arena keeps whole (a long string of a text,
  // such as a snapshot or a file inside a request), so that a reader need not copy them; none for
  // any other value. The value's chars are gone after.
  std::optional<std::string> take_string(const Value& value);

 private:
  friend class detail::Builder;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
  Value root_;
  std::uint32_t rest_ = kNoOffset;
};

// The tags of a record with variants, in index order, and how its tag is read.
struct TagSet {
  std::string_view key;                    // "type" or "kind"
  std::span<const std::string_view> tags;  // index order, which the "expected" list keeps
  std::string_view expecting;              // e.g. "internally tagged enum Request"
  bool by_index = false;                   // a tag may also be given as its 0-based index
};

// Takes, one at a time, the elements of the lists that `StreamedLists` names, each the moment it
// is complete: the element's tree lives only during the call, so that a long list never stands in
// memory as a tree. The list stays in the tree, empty; `list_end` gives the offset just past it,
// which is its `end()` there, so that a reader can find what was taken from it.
class ElementSink {
 public:
  virtual void element(const Value& value) = 0;
  virtual void list_end(std::uint32_t end) = 0;
  // Offered each element where it starts in `text`, before it is parsed. A sink that reads the
  // element straight from the text, which it may do only for a whole valid JSON value, gives the
  // offset just past it and is given no tree of it; kNoOffset leaves the element to the parser.
  // It may take a run of elements in one offer: valid values with a comma between each two, the
  // offset given then being the one past the last of them.
  virtual std::uint32_t element_in_text(std::string_view /*text*/, std::uint32_t /*start*/) {
    return kNoOffset;
  }

 protected:
  ~ElementSink() = default;
};

// The lists root.keys[0][*].keys[1][*]...keys[n-1]: the array under each key but the last is
// walked element by element (objects), and the elements of the last one go to the sink.
struct StreamedLists {
  std::span<const std::string_view> keys;
  ElementSink* sink = nullptr;
};

// Which faults of `read_text` carry a position: all of them (texts read straight into records),
// or only those of the JSON syntax and of the early tag (records read from buffered members).
enum class Positions : std::uint8_t { all, syntax };

struct ParseOptions {
  // The outermost value is a record tagged by this set: its tag is matched as soon as it is read,
  // so an unknown tag fails before the rest of the text is read; a text that is not an object or
  // an array, a repeated or missing tag fail as well.
  const TagSet* early_tag = nullptr;
  Positions positions = Positions::all;
  // Each its own lists and sink; one list is streamed at a time, as lists do not nest here.
  std::span<const StreamedLists> streamed{};
  // A string with escapes that runs on for at least two pieces of this many bytes is unescaped in
  // pieces on the pool (none: the shared one); the outcome is the same for any pool and size.
  platform::WorkerPool* pool = nullptr;
  std::size_t unescape_piece_bytes = kUnescapePieceBytes;
};

// Reads one JSON value that may be surrounded by whitespace (space, tab, line feed, carriage
// return). Faults: the JSON syntax ("EOF while parsing a value", "expected `,` or `]`", ...),
// "recursion limit exceeded", "number out of range", "trailing characters", each with its
// position, and those of the early tag.
std::expected<Document, Error> parse(std::string_view text, const ParseOptions& options = {});

namespace detail {
// `parse` without the test for trailing characters, which it leaves in Document::rest().
std::expected<Document, Error> parse_value(std::string_view text, const ParseOptions& options);
}  // namespace detail

}  // namespace norva::platform::json
