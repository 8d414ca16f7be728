#pragma once
// The shape of a described record as TypeScript states it: each key, whether it may be absent,
// the type of its value and the JSON kind a reader can check. It comes from the same field
// descriptions that read and write the record, so the page's types cannot drift from them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "norva/platform/json_read.hpp"

namespace norva::platform::json {

struct ShapeField {
  std::string key;
  bool may_be_absent = false;
  std::string type;       // TypeScript text
  std::string_view kind;  // "object", "array", "string", "number", "boolean"; empty: unchecked
};

struct Shape {
  std::vector<ShapeField> fields;
  // Types declared elsewhere that the texts name.
  std::set<std::string, std::less<>> named;
};

// Which way a description serves: the core reads what the other side writes (presence decides
// whether a key may be left out), and writes what it reads (the omission rule decides).
enum class Side : std::uint8_t { read, written };

// A field read or written by a function of its own is "unknown" unless that function's type
// states its form as `kTypeText`.
// The TypeScript text of a type the built-in forms below do not cover: `text(shape)` and, when a
// reader can check it, its JSON `kKind`. A type without one is "unknown".
template <class T>
struct Describe;

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {
  using Element = T;
  static constexpr std::size_t kSize = N;
};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {
  using First = A;
  using Second = B;
};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
  using Mapped = V;
};

template <class T>
concept HasDescribe = requires(Shape& shape) {
  { Describe<T>::text(shape) } -> std::convertible_to<std::string>;
};

inline std::string array_of(const std::string& element) {
  const bool bare = element.find_first_of(" |&") == std::string::npos;
  return bare ? element + "[]" : "(" + element + ")[]";
}

}  // namespace detail

template <class T>
std::string type_text(Shape& shape) {
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return "string";
  } else if constexpr (!std::is_void_v<typename OptionalInner<T>::type>) {
    return type_text<typename OptionalInner<T>::type>(shape) + " | null";
  } else if constexpr (detail::IsVector<T>::value) {
    return detail::array_of(type_text<typename detail::IsVector<T>::Element>(shape));
  } else if constexpr (detail::IsArray<T>::value) {
    const std::string element = type_text<typename detail::IsArray<T>::Element>(shape);
    std::string text = "[";
    for (std::size_t slot = 0; slot < detail::IsArray<T>::kSize; ++slot) {
      text += (slot == 0 ? "" : ", ") + element;
    }
    return text + "]";
  } else if constexpr (detail::IsPair<T>::value) {
    return "[" + type_text<typename detail::IsPair<T>::First>(shape) + ", " +
           type_text<typename detail::IsPair<T>::Second>(shape) + "]";
  } else if constexpr (detail::IsMap<T>::value) {
    return "Record<string, " + type_text<typename detail::IsMap<T>::Mapped>(shape) + ">";
  } else if constexpr (detail::HasDescribe<T>) {
    return Describe<T>::text(shape);
  } else {
    return "unknown";
  }
}

template <class T>
constexpr std::string_view json_kind() {
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (detail::IsVector<T>::value || detail::IsArray<T>::value ||
                       detail::IsPair<T>::value) {
    return "array";
  } else if constexpr (detail::IsMap<T>::value) {
    return "object";
  } else if constexpr (requires { Describe<T>::kKind; }) {
    return Describe<T>::kKind;
  } else {
    return {};
  }
}

namespace detail {

template <class R, class M, class F, class W, Omit O>
void describe_field(const Field<R, M, F, W, O>& field, Side side, Shape& shape) {
  using Inner = typename OptionalInner<M>::type;
  constexpr bool kOptional = !std::is_void_v<Inner>;
  using Value = std::conditional_t<kOptional, Inner, M>;
  // A field absent when none is never null on the wire.
  const bool nullable = kOptional && !(side == Side::written && O == Omit::when_none);
  ShapeField described{std::string(field.key), false, {}, {}};
  described.may_be_absent =
      side == Side::read ? field.presence != Presence::required : O != Omit::never;
  // A reader or writer of its own states the form it takes, or the form is not known here.
  const bool own = side == Side::read ? !std::is_same_v<F, ReadWith<Value>>
                                      : !std::is_same_v<W, WriteWith<M>>;
  if constexpr (requires { F::kTypeText; }) {
    if (side == Side::read) described.type = std::string(F::kTypeText);
  }
  if constexpr (requires { W::kTypeText; }) {
    if (side == Side::written) described.type = std::string(W::kTypeText);
  }
  // A reader or writer of its own may also state the kind a reader can check.
  if constexpr (requires { F::kKind; }) {
    if (side == Side::read && !nullable) described.kind = F::kKind;
  }
  if constexpr (requires { W::kKind; }) {
    if (side == Side::written && !nullable) described.kind = W::kKind;
  }
  if (described.type.empty()) {
    described.type = own ? "unknown" : type_text<Value>(shape);
    if (!own && !nullable) described.kind = json_kind<Value>();
  }
  if (nullable) described.type += " | null";
  shape.fields.push_back(std::move(described));
}

template <class R, class M, class F>
void describe_field(const Within<R, M, F>& within, Side side, Shape& shape) {
  describe_field(within.field, side, shape);
}

}  // namespace detail

// Appends the record's fields, in declaration order, to `shape`.
template <class R, class... F>
void describe(const Struct<R, F...>& fields, Side side, Shape& shape) {
  fields.each_field([&](const auto& field) { detail::describe_field(field, side, shape); });
}

}  // namespace norva::platform::json
