#pragma once
// Compact JSON writing into one growing text. Keys come out in the order the caller writes them;
// which keys a record leaves out is the caller's rule. Strings escape the quotation mark, the
// backslash and the characters below U+0020 (\b \t \n \f \r, else \u00xx in lower-case hex) and
// keep every other character as UTF-8; a malformed UTF-8 sequence is written as U+FFFD so the
// output is always valid JSON text.

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "norva/platform/json.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::platform::json {

// The shortest text that reads back as the same 64-bit float: a whole number keeps ".0" (5.0),
// magnitudes from 1e-5 up to but not including 1e16 are plain, others take a lower-case exponent
// without "+" (1e16, 1.5e-7); a value that is not finite is written as null.
void append_number(std::string& out, double value);

// Appends `text` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text);
// Appends what `append_string` writes as it stands inside another JSON string: each quotation
// mark and backslash it writes escaped once more.
void append_embedded_string(std::string& out, std::string_view text);

class Writer;

// A key spelled out in the code, checked when compiled to be printable ASCII without a quotation
// mark or backslash and kept as the text `,"key":`, so that it is written in one piece without
// the escape scan.
class PlainKey {
 public:
  static constexpr std::size_t kLongest = 40;

  template <std::size_t N>
  consteval PlainKey(const char (&text)[N])  // NOLINT: implicit on purpose
      : PlainKey(std::string_view(text, N - 1)) {
    static_assert(N - 1 <= kLongest, "a plain key is at most kLongest characters");
  }
  // For keys a record description holds; the description is constexpr, so the checks still run
  // when it is compiled.
  constexpr explicit PlainKey(std::string_view text) : size_(text.size() + 4) {
    if (text.size() > kLongest) throw "a plain key is at most kLongest characters";
    piece_[0] = embedded_[0] = ',';
    piece_[1] = '"';
    embedded_[1] = '\\';
    embedded_[2] = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') throw "a plain key needs no escapes";
      piece_[i + 2] = embedded_[i + 3] = c;
    }
    piece_[text.size() + 2] = '"';
    piece_[text.size() + 3] = ':';
    embedded_[text.size() + 3] = '\\';
    embedded_[text.size() + 4] = '"';
    embedded_[text.size() + 5] = ':';
  }
  // With or without the leading comma; `embedded` as it stands inside a JSON string.
  std::string_view piece(bool comma, bool embedded = false) const {
    const char* text = embedded ? embedded_ : piece_;
    const std::size_t size = embedded ? size_ + 2 : size_;
    return comma ? std::string_view(text, size) : std::string_view(text + 1, size - 1);
  }

 private:
  char piece_[kLongest + 4] = {};
  char embedded_[kLongest + 6] = {};
  std::size_t size_;
};

// Key texts that are not literals of the code; these go through the escape scan.
template <class Text>
concept KeyText = std::convertible_to<const Text&, std::string_view> && !std::is_array_v<Text>;

// Write<T>::write(Writer&, const T&) writes a record; specialise it to make a record writable as
// a member, in lists and as an optional.
template <class T>
struct Write;

// Writes values in sequence; commas and colons are placed by the writer. The caller keeps the
// structure balanced (every begin has its end, a key precedes each value inside an object).
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Room for this many more bytes, for a caller that knows roughly how much it will write.
  void reserve(std::size_t more) { out_.reserve(out_.size() + more); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  void key(const PlainKey& key) {
    out_.append(key.piece(need_comma_ && !after_key_, embedded_));
    need_comma_ = true;
    after_key_ = true;
  }
  template <KeyText Text>
  void key(const Text& key) {
    separate();
    text(key);
    out_.push_back(':');
    after_key_ = true;
  }

  void null() { scalar("null"); }
  void boolean(bool value) { scalar(value ? "true" : "false"); }
  void string(std::string_view value) {
    separate();
    text(value);
  }
  // A string holding the JSON text that `write` writes with the writer it is handed, escaped as
  // it is written, so that the inner text is never held on its own. Not nested.
  template <std::invocable<Writer&> Write>
  void embedded(Write&& write) {
    if (embedded_) throw std::logic_error("a JSON text embedded in an embedded one");
    separate();
    out_.push_back('"');
    Writer inner(out_);
    inner.embedded_ = true;
    write(inner);
    out_.push_back('"');
  }
  // A string of `size` characters none of which needs an escape (base64, digits), written in
  // place by fill(char*): a text of megabytes is neither held apart nor scanned and copied. The
  // room after it is left for the rest of a reply, so that closing it copies nothing.
  template <std::invocable<char*> Fill>
  void unescaped(std::size_t size, Fill&& fill) {
    constexpr std::size_t kRoomAfter = 4096;
    separate();
    const std::string_view quote = embedded_ ? "\\\"" : "\"";
    out_.reserve(out_.size() + size + 2 * quote.size() + kRoomAfter);
    out_.append(quote);
    const std::size_t at = out_.size();
    out_.resize_and_overwrite(at + size, [&](char* data, std::size_t) {
      fill(data + at);
      return at + size;
    });
    out_.append(quote);
  }
  // True inside `embedded`: what is written here stands inside a JSON string.
  bool in_string() const { return embedded_; }
  // A writer of the same kind (embedded or not) into another text, for elements of an open array
  // written apart, on another thread; `elements` then places them.
  Writer part(std::string& out) const {
    Writer part(out);
    part.embedded_ = embedded_;
    return part;
  }
  // The texts of `part` writers, in order, as the next elements of the open array, copied on the
  // pool's threads (so that a large reply's fresh pages are touched on all of them).
  void elements(std::span<const std::string> parts, WorkerPool& pool);
  void number(double value) {
    separate();
    append_number(out_, value);
  }
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);

  // Typed shorthand: a type with a Write specialisation by it; integers in plain decimal, floats
  // by `append_number`, texts as strings, an absent optional as null, a pair as an array of two
  // and any other range as an array of its elements.
  template <class T>
  void value(const T& value) {
    if constexpr (requires { Write<T>::write(*this, value); }) {
      Write<T>::write(*this, value);
    } else if constexpr (std::same_as<T, bool>) {
      boolean(value);
    } else if constexpr (std::unsigned_integral<T>) {
      unsigned_integer(value);
    } else if constexpr (std::signed_integral<T>) {
      signed_integer(value);
    } else if constexpr (std::floating_point<T>) {
      number(static_cast<double>(value));
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
      string(value);
    } else if constexpr (requires { value.has_value(); }) {
      if (value.has_value()) {
        this->value(*value);
      } else {
        null();
      }
    } else if constexpr (requires {
                           value.first;
                           value.second;
                         }) {
      begin_array();
      this->value(value.first);
      this->value(value.second);
      end_array();
    } else {
      static_assert(std::ranges::input_range<T>, "no way to write this type");
      begin_array();
      for (const auto& element : value)
        this->value(element);
      end_array();
    }
  }
  template <class T>
  void member(const PlainKey& name, const T& value) {
    key(name);
    this->value(value);
  }
  template <KeyText Text, class T>
  void member(const Text& name, const T& value) {
    key(name);
    this->value(value);
  }

  // Writes a read value as it stands, numbers in their read kinds.
  void value_tree(const Value& value);

 private:
  // A comma is due before anything that follows a complete value inside a container.
  void separate() {
    if (need_comma_ && !after_key_) out_.push_back(',');
    after_key_ = false;
    need_comma_ = true;
  }
  void open(char bracket) {
    separate();
    out_.push_back(bracket);
    need_comma_ = false;
  }
  void close(char bracket) {
    out_.push_back(bracket);
    need_comma_ = true;
    after_key_ = false;
  }
  void scalar(std::string_view literal) {
    separate();
    out_.append(literal);
  }
  void text(std::string_view value) {
    if (embedded_) {
      append_embedded_string(out_, value);
    } else {
      append_string(out_, value);
    }
  }

  std::string& out_;
  bool need_comma_ = false;
  bool after_key_ = false;
  bool embedded_ = false;  // writing inside a JSON string
};

// A read value written compactly.
std::string to_text(const Value& value);

}  // namespace norva::platform::json
