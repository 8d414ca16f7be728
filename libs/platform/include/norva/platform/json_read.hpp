#pragma once
// Typed readers over read JSON values: scalar conversions, records with named fields (object or
// array form), records tagged inside their object, adjacently tagged and untagged records and
// plain-string enums. Every fault has a fixed text in one vocabulary:
//   invalid type: string "x", expected u32          (the value met, then the type wanted)
//   invalid value: integer `-1`, expected u32
//   invalid length 2, expected struct Paper with 3 elements
//   missing field `k`   duplicate field `k`   unknown variant `x`, expected one of `a`, `b`, `c`
// and carries the offset of the value it is about, which `read_text` turns into a position.

#include <array>
#include <bitset>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "norva/platform/json.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::platform::json {

template <class T>
using Result = std::expected<T, Error>;

// The description of a value as faults name it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe(const Value& value);

// A text as fault messages and reports quote it: between double quotes, with the quote, the
// backslash and control characters escaped (\n, \0, \u{1f}), so that the text stays one line.
void append_quoted(std::string& out, std::string_view text);
std::string debug_quoted(std::string_view text);

Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, std::uint32_t offset);
Error missing_field(std::string_view key, std::uint32_t offset);
Error duplicate_field(std::string_view key, std::uint32_t offset);
Error unknown_variant(std::string_view tag, std::span<const std::string_view> tags,
                      std::uint32_t offset);
Error custom_fault(std::string message, std::uint32_t offset);

// Read<T>::read converts one value. Provided for bool, the integer types (only from integer
// literals in range), double (any number), std::string, char32_t (a string of one character),
// std::optional<T> (null is none), std::vector<T> and std::pair<A, B> (an array of two).
// A record becomes readable everywhere (as a field, in lists, as an optional) by specialising it:
//   template <> struct json::Read<Rect> {
//     static json::Result<Rect> read(const json::Value& v) { return kRect.read(v); }
//   };
// A field may instead name its own reader, any callable taking the value (a Struct included).
template <class T>
struct Read;

template <class T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

namespace detail {
// "u8" ... "u64", "i8" ... "i64".
constexpr std::string_view integer_name(bool is_signed, std::size_t bytes) {
  constexpr std::string_view unsigned_names[] = {"u8", "u16", "u32", "u64"};
  constexpr std::string_view signed_names[] = {"i8", "i16", "i32", "i64"};
  std::size_t idx = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
  return is_signed ? signed_names[idx] : unsigned_names[idx];
}
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name);
Result<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max,
                                 std::string_view name);
std::string with_elements(std::string_view expecting, std::size_t count);
}  // namespace detail

template <JsonInteger T>
struct Read<T> {
  static Result<T> read(const Value& value) {
    constexpr std::string_view name = detail::integer_name(std::is_signed_v<T>, sizeof(T));
    if constexpr (std::is_signed_v<T>) {
      auto number = detail::read_signed(value, std::numeric_limits<T>::min(),
                                        std::numeric_limits<T>::max(), name);
      if (!number) return std::unexpected(std::move(number.error()));
      return static_cast<T>(*number);
    } else {
      auto number = detail::read_unsigned(value, std::numeric_limits<T>::max(), name);
      if (!number) return std::unexpected(std::move(number.error()));
      return static_cast<T>(*number);
    }
  }
};

template <>
struct Read<bool> {
  static Result<bool> read(const Value& value);
};
template <>
struct Read<double> {
  static Result<double> read(const Value& value);
};
template <>
struct Read<std::string> {
  static Result<std::string> read(const Value& value);
};
template <>
struct Read<char32_t> {
  static Result<char32_t> read(const Value& value);
};

template <class T>
struct Read<std::optional<T>> {
  static Result<std::optional<T>> read(const Value& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = Read<T>::read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

namespace detail {
// A long list is read in parts of this many items, the parts on the pool.
inline constexpr std::size_t kListPartItems = std::size_t{1} << 12;
// Calls read(part) for each of `parts` parts, on the shared pool.
void read_parts(std::size_t parts, const std::function<void(std::size_t)>& read);
}  // namespace detail

// A long list is read a part at a time on the pool, each part into its own places of the list:
// each part stops at its first fault, so the earliest part's fault is the first item's in the
// list's order, the one reading from the front stops at.
template <class T>
struct Read<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& value) {
    if (value.kind() != Kind::array) return std::unexpected(invalid_type(value, "a sequence"));
    const std::span<const Value> items = value.items();
    if constexpr (std::is_default_constructible_v<T>) {
      if (items.size() >= 2 * detail::kListPartItems) return read_in_parts(items);
    }
    std::vector<T> out;
    out.reserve(items.size());
    for (const Value& item : items) {
      auto element = Read<T>::read(item);
      if (!element) return std::unexpected(std::move(element.error()));
      out.push_back(std::move(*element));
    }
    return out;
  }

 private:
  static Result<std::vector<T>> read_in_parts(std::span<const Value> items) {
    constexpr std::size_t kPart = detail::kListPartItems;
    std::vector<T> out(items.size());
    std::vector<std::optional<Error>> faults((items.size() + kPart - 1) / kPart);
    detail::read_parts(faults.size(), [&](std::size_t part) {
      for (std::size_t at = part * kPart; at < std::min(items.size(), (part + 1) * kPart); ++at) {
        auto element = Read<T>::read(items[at]);
        if (!element) {
          faults[part] = std::move(element.error());
          return;
        }
        out[at] = std::move(*element);
      }
    });
    for (std::optional<Error>& fault : faults) {
      if (fault) return std::unexpected(std::move(*fault));
    }
    return out;
  }
};

template <class A, class B>
struct Read<std::pair<A, B>> {
  static Result<std::pair<A, B>> read(const Value& value) {
    static constexpr std::string_view expecting = "a tuple of size 2";
    if (value.kind() != Kind::array) return std::unexpected(invalid_type(value, expecting));
    auto items = value.items();
    if (items.size() < 2) {
      return std::unexpected(invalid_length(items.size(), expecting, value.end()));
    }
    if (items.size() > 2) {
      return std::unexpected(invalid_length(items.size(), "fewer elements in array", value.end()));
    }
    auto first = Read<A>::read(items[0]);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = Read<B>::read(items[1]);
    if (!second) return std::unexpected(std::move(second.error()));
    return std::pair<A, B>(std::move(*first), std::move(*second));
  }
};

// The part of a record that its fields are read from: the members of its object (the tag member
// of a tagged record passed over) or the values of its array (the tag element left off).
struct Payload {
  bool is_array = false;
  std::span<const Member> members;
  std::span<const Value> items;
  std::optional<std::string_view> skipped_key;  // the tag key, when one is taken out
  std::uint32_t end = kNoOffset;                // offset just past the record

  static Payload of_object(const Value& object,
                           std::optional<std::string_view> skipped_key = std::nullopt) {
    return {false, object.members(), {}, skipped_key, object.end()};
  }
  static Payload of_array(const Value& array, std::size_t first = 0) {
    return {true, {}, array.items().subspan(first), std::nullopt, array.end()};
  }
};

// How a field may be absent. `optional` fields hold a std::optional: absent or null is none, and
// in the array form the value must still stand (null allowed). `defaulted` fields keep the value
// the record was built with when absent, and may be left off the end of the array form; null is
// refused unless the member is a std::optional.
enum class Presence : std::uint8_t { required, optional, defaulted };

template <class T>
struct ReadWith {
  Result<T> operator()(const Value& value) const { return Read<T>::read(value); }
};

template <class T>
struct OptionalInner {
  using type = void;
};
template <class T>
struct OptionalInner<std::optional<T>> {
  using type = T;
};

// Which members a written record leaves out: none, an empty list or text, a false flag, an absent
// optional (its value is written bare otherwise), a zero number or a value equal to a
// value-initialised one.
enum class Omit : std::uint8_t {
  never,
  when_empty,
  when_false,
  when_none,
  when_zero,
  when_default
};

// The context a read runs in when a description's readers need one (the read path of a
// snapshot); a reader taking (value, context) gets it, a reader taking the value alone does not.
struct NoContext {};

template <class T>
struct WriteWith {
  void operator()(Writer& writer, const T& value) const { writer.value(value); }
};

// One named field: key, member, presence, the reader of its value and, for writing, its
// omission rule and writer. For a std::optional member the reader reads the inner type and null
// reads as none; the writer takes the member as it stands, or the inner value of an optional
// (an absent one is written as null).
template <class R, class M, class F, class W = WriteWith<M>, Omit O = Omit::never>
struct Field {
  using Member = M;
  using ValueWriter = W;
  static constexpr Omit omit = O;

  std::string_view key;
  M R::*member;
  Presence presence;
  F read;
  W write_value;
  PlainKey write_key;

  template <class Context = NoContext>
  std::optional<Error> apply(R& record, const Value& value, const Context& context = {}) const {
    using Inner = typename OptionalInner<M>::type;
    if constexpr (!std::is_void_v<Inner>) {
      if (value.is_null()) {
        record.*member = std::nullopt;
        return std::nullopt;
      }
    }
    auto converted = [&] {
      if constexpr (std::is_invocable_v<const F&, const Value&, const Context&>) {
        return read(value, context);
      } else {
        return read(value);
      }
    }();
    if (!converted) return std::move(converted.error());
    record.*member = std::move(*converted);
    return std::nullopt;
  }

  void write(Writer& writer, const R& record) const {
    const M& value = record.*member;
    if constexpr (O == Omit::when_empty) {
      if (value.empty()) return;
    } else if constexpr (O == Omit::when_false || O == Omit::when_none) {
      if (!value) return;
    } else if constexpr (O == Omit::when_zero || O == Omit::when_default) {
      if (value == M{}) return;
    }
    writer.key(write_key);
    if constexpr (std::is_invocable_v<const W&, Writer&, const M&>) {
      write_value(writer, value);
    } else if (value) {
      write_value(writer, *value);
    } else {
      writer.null();
    }
  }

  // The same field under an omission rule, checked against the member's type when compiled.
  constexpr auto unless_empty() const requires requires(const M& m) { m.empty(); }
  { return with_omit<Omit::when_empty>(); }
  constexpr auto unless_false() const requires std::same_as<M, bool> {
    return with_omit<Omit::when_false>();
  }
  constexpr auto unless_none() const requires(!std::is_void_v<typename OptionalInner<M>::type>) {
    return with_omit<Omit::when_none>();
  }
  constexpr auto unless_zero() const requires std::is_arithmetic_v<M> {
    return with_omit<Omit::when_zero>();
  }
  constexpr auto unless_default() const requires std::equality_comparable<M> {
    return with_omit<Omit::when_default>();
  }
  // The same field written by `writer`, which takes the member's value or an optional's inner
  // value.
  template <class W2>
  constexpr Field<R, M, F, W2, O> written_by(W2 writer) const {
    return {key, member, presence, read, writer, write_key};
  }

 private:
  template <Omit Rule>
  constexpr Field<R, M, F, W, Rule> with_omit() const {
    static_assert(O == Omit::never, "one omission rule per field");
    return {key, member, presence, read, write_value, write_key};
  }
};

namespace detail {
template <class M>
using ValueType = std::conditional_t<std::is_void_v<typename OptionalInner<M>::type>, M,
                                     typename OptionalInner<M>::type>;
}  // namespace detail

template <class R, class M, class F = ReadWith<detail::ValueType<M>>>
constexpr Field<R, M, F> required(std::string_view key, M R::*member, F read = {}) {
  return {key, member, Presence::required, read, {}, PlainKey(key)};
}
template <class R, class M, class F = ReadWith<detail::ValueType<M>>>
requires(!std::is_void_v<typename OptionalInner<M>::type>) constexpr Field<R, M, F> optional(
    std::string_view key, M R::*member, F read = {}) {
  return {key, member, Presence::optional, read, {}, PlainKey(key)};
}
template <class R, class M, class F = ReadWith<detail::ValueType<M>>>
constexpr Field<R, M, F> defaulted(std::string_view key, M R::*member, F read = {}) {
  return {key, member, Presence::defaulted, read, {}, PlainKey(key)};
}

// A field of a member record whose keys stand flattened among the outer record's: the inner
// field reads and writes `record.*member`, under its own key, presence and omission rule.
template <class R, class M, class F>
struct Within {
  static constexpr Omit omit = F::omit;

  M R::*member;
  F field;
  std::string_view key;
  Presence presence;

  template <class Context = NoContext>
  std::optional<Error> apply(R& record, const Value& value, const Context& context = {}) const {
    return field.apply(record.*member, value, context);
  }
  void write(Writer& writer, const R& record) const { field.write(writer, record.*member); }
};

template <class R, class M, class F>
constexpr Within<R, M, F> within(M R::*member, F field) {
  return {member, field, field.key, field.presence};
}

// A record with named fields, read from an object (members in any order, unknown keys passed over,
// a repeated field refused, the first missing required field in declaration order reported) or
// from an array of its values in declaration order. `expecting` names it in faults:
// "struct Paper", or "struct variant NorvaCommand::SetInput" for a variant's payload. Declare
// descriptions constexpr next to their record:
//   constexpr json::Struct kPaper{"struct Paper", json::required("widthMm", &Paper::width_mm),
//                                 json::required("heightMm", &Paper::height_mm),
//                                 json::defaulted("landscape", &Paper::landscape)};
template <class R, class... F>
class Struct {
 public:
  static constexpr std::size_t kFields = sizeof...(F);
  static_assert(kFields > 0);

  constexpr Struct(std::string_view expecting, F... fields)
      : expecting_(expecting),
        fields_(fields...),
        keys_{fields.key...},
        presence_{fields.presence...} {}

  template <class Context = NoContext>
  Result<R> read(const Value& value, const Context& context = {}) const {
    if (value.kind() == Kind::object) return read(Payload::of_object(value), context);
    if (value.kind() == Kind::array) return read(Payload::of_array(value), context);
    return std::unexpected(invalid_type(value, expecting_));
  }
  Result<R> operator()(const Value& value) const { return read(value); }

  // Only the object form, for records that another record is flattened into.
  Result<R> read_object(const Value& value) const {
    if (value.kind() == Kind::object) return read(Payload::of_object(value));
    return std::unexpected(invalid_type(value, expecting_));
  }

  template <class Context = NoContext>
  Result<R> read(const Payload& payload, const Context& context = {}) const {
    R record{};
    return payload.is_array ? read_array(payload, record, context)
                            : read_object(payload, record, context);
  }

  std::string_view expecting() const { return expecting_; }

  // Each field description in declaration order, for describing the record elsewhere.
  template <class Fn>
  void each_field(Fn&& fn) const {
    std::apply([&](const auto&... field) { (fn(field), ...); }, fields_);
  }

  // The object form, keys in declaration order, each field under its omission rule.
  void write(Writer& writer, const R& record) const {
    writer.begin_object();
    write_fields(writer, record);
    writer.end_object();
  }
  // The members alone, for a record whose fields stand flattened among others.
  void write_fields(Writer& writer, const R& record) const {
    std::apply([&](const auto&... field) { (field.write(writer, record), ...); }, fields_);
  }
  // The object form with the value of the field at `member` written by `write_value`, for a
  // writer that takes the value from elsewhere than the record; that field is always written.
  template <class M, class W>
  void write_with(Writer& writer, const R& record, M R::*member, W&& write_value) const {
    writer.begin_object();
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                using Field = std::remove_cvref_t<decltype(field)>;
                if constexpr (requires { typename Field::Member; }) {
                  if constexpr (std::is_same_v<typename Field::Member, M>) {
                    if (field.member == member) {
                      writer.key(field.write_key);
                      write_value(writer, record.*member);
                      return;
                    }
                  }
                }
                field.write(writer, record);
              }(),
              ...);
        },
        fields_);
    writer.end_object();
  }

 private:
  template <class Context>
  Result<R> read_object(const Payload& payload, R& record, const Context& context) const {
    std::bitset<kFields> seen;
    for (const Member& member : payload.members) {
      if (payload.skipped_key && member.key == *payload.skipped_key) continue;
      std::size_t field_idx = 0;
      while (field_idx < kFields && keys_[field_idx] != member.key)
        ++field_idx;
      if (field_idx == kFields) continue;
      if (seen[field_idx]) return std::unexpected(duplicate_field(member.key, member.key_end));
      seen[field_idx] = true;
      if (auto fault = apply(field_idx, record, member.value, context)) {
        return std::unexpected(std::move(*fault));
      }
    }
    for (std::size_t field_idx = 0; field_idx < kFields; ++field_idx) {
      if (!seen[field_idx] && presence_[field_idx] == Presence::required) {
        return std::unexpected(missing_field(keys_[field_idx], payload.end));
      }
    }
    return std::move(record);
  }

  template <class Context>
  Result<R> read_array(const Payload& payload, R& record, const Context& context) const {
    for (std::size_t field_idx = 0; field_idx < kFields; ++field_idx) {
      if (field_idx < payload.items.size()) {
        if (auto fault = apply(field_idx, record, payload.items[field_idx], context)) {
          return std::unexpected(std::move(*fault));
        }
      } else if (presence_[field_idx] != Presence::defaulted) {
        return std::unexpected(
            invalid_length(field_idx, detail::with_elements(expecting_, kFields), payload.end));
      }
    }
    if (payload.items.size() > kFields) {
      return std::unexpected(
          invalid_length(payload.items.size(), "fewer elements in array", payload.end));
    }
    return std::move(record);
  }

  template <class Context>
  std::optional<Error> apply(std::size_t field_idx, R& record, const Value& value,
                             const Context& context) const {
    return apply_at(field_idx, record, value, context, std::index_sequence_for<F...>{});
  }
  template <class Context, std::size_t... I>
  std::optional<Error> apply_at(std::size_t field_idx, R& record, const Value& value,
                                const Context& context, std::index_sequence<I...>) const {
    std::optional<Error> fault;
    static_cast<void>(
        ((field_idx == I ? (fault = std::get<I>(fields_).apply(record, value, context), true)
                         : false) ||
         ...));
    return fault;
  }

  std::string_view expecting_;
  std::tuple<F...> fields_;
  std::array<std::string_view, kFields> keys_;
  std::array<Presence, kFields> presence_;
};

template <class R, class M, class F0, class W0, Omit O0, class... F>
Struct(std::string_view, Field<R, M, F0, W0, O0>, F...) -> Struct<R, Field<R, M, F0, W0, O0>, F...>;
template <class R, class M, class F0, class... F>
Struct(std::string_view, Within<R, M, F0>, F...) -> Struct<R, Within<R, M, F0>, F...>;

// Reads the value of a tag: a string naming one of the tags, or, when the set allows it, an
// unsigned index. Faults: unknown variant (with the list of tags), "invalid value: integer `n`,
// expected variant index 0 <= i < N", or "invalid type: ..., expected variant identifier".
Result<std::size_t> read_tag(const Value& tag, const TagSet& set);

// A record tagged inside its own object (the tag key anywhere among the members, once) or given as
// an array whose first element is the tag. The payload leaves the tag out. Faults: invalid type
// (set.expecting), missing or duplicate tag field, and those of `read_tag`.
struct Tagged {
  std::size_t index;
  Payload payload;
};
Result<Tagged> read_tagged(const Value& value, const TagSet& set);

// A record adjacently tagged: {set.key: tag, content_key: value} in either order, other keys
// passed over, or the array [tag, value].
struct AdjacentlyTagged {
  std::size_t index;
  const Value* content;  // null when the content key is absent
  std::string_view content_key;
  std::uint32_t end;

  // The content of a variant with data: "missing field `value`" when absent.
  Result<const Value*> required_content() const;
  // A variant without data: the content must be absent or null.
  std::optional<Error> unit_content() const;
};
Result<AdjacentlyTagged> read_adjacent(const Value& value, const TagSet& set,
                                       std::string_view content_key);

// An enumeration without data: a string holding one of the tags, or an object whose only key is a
// tag and whose value is null or an empty object. A number never stands for one.
Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> tags);

// An untagged record: the first alternative that reads the value, in the order given; otherwise
// "data did not match any variant of untagged enum <name>".
template <class T, class... Alternative>
Result<T> read_untagged(const Value& value, std::string_view name,
                        const Alternative&... alternatives) {
  std::optional<T> found;
  auto attempt = [&](const auto& alternative) {
    if (found) return;
    if (auto read = alternative(value)) found.emplace(std::move(*read));
  };
  (attempt(alternatives), ...);
  if (found) return std::move(*found);
  return std::unexpected(custom_fault(
      "data did not match any variant of untagged enum " + std::string(name), value.end()));
}

namespace detail {
// The faults of a finished read, in order: the reader's fault (located when `positions` is all),
// then trailing characters.
std::optional<Error> finish_read(std::string_view text, const Document& document,
                                 std::optional<Error> fault, const ParseOptions& options);

template <class Reader>
auto read_root(Reader& read, Document& document) {
  if constexpr (std::is_invocable_v<Reader&, const Value&, Document&>) {
    return read(document.root(), document);
  } else {
    return read(document.root());
  }
}
}  // namespace detail

// Reads a whole text into a record: the text is parsed (syntax faults first), `read` turns the
// root value into the record, and only then is anything after the value refused with
// "trailing characters". A reader that also takes the document may move strings out of it
// (`Document::take_string`).
template <class Reader>
auto read_text(std::string_view text, Reader&& read, const ParseOptions& options = {})
    -> decltype(detail::read_root(read, std::declval<Document&>())) {
  auto document = detail::parse_value(text, options);
  if (!document) return std::unexpected(std::move(document.error()));
  auto record = detail::read_root(read, *document);
  std::optional<Error> fault;
  if (!record) fault = std::move(record.error());
  if (auto error = detail::finish_read(text, *document, std::move(fault), options)) {
    return std::unexpected(std::move(*error));
  }
  return record;
}

}  // namespace norva::platform::json
