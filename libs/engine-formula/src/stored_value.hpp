#pragma once
// A value as the cell maps keep it: 16 bytes, with texts and arrays on the heap, so a sheet of
// numbers costs little more than its keys. Texts are counted blocks: a copy shares the bytes.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "norva/engine_formula/value.hpp"
#include "text_block.hpp"

namespace norva::formula {

class StoredValue {
 public:
  StoredValue() : number_(0) {}
  explicit StoredValue(const Value& value) : number_(0) { assign(value); }
  StoredValue(const StoredValue& other) : number_(0) { assign(other); }
  StoredValue(StoredValue&& other) noexcept : kind_(other.kind_), small_(other.small_) {
    std::memcpy(&number_, &other.number_, sizeof(number_));
    other.kind_ = ValueKind::Empty;
  }
  StoredValue& operator=(const StoredValue& other) {
    if (this != &other) assign(other);
    return *this;
  }
  StoredValue& operator=(StoredValue&& other) noexcept {
    if (this != &other) {
      release();
      kind_ = other.kind_;
      small_ = other.small_;
      std::memcpy(&number_, &other.number_, sizeof(number_));
      other.kind_ = ValueKind::Empty;
    }
    return *this;
  }
  ~StoredValue() { release(); }

  // The new payload is made before the old one goes: running out of memory on the way leaves
  // the old value whole instead of a kind that names a freed block.
  void assign(const Value& value) {
    switch (value.kind()) {
      case ValueKind::Empty:
        release();
        break;
      case ValueKind::Number:
        release();
        number_ = value.number();
        break;
      case ValueKind::Text: {
        char* block = text_block::make(value.as_text());
        release();
        text_ = block;
        break;
      }
      case ValueKind::Bool:
        release();
        small_ = value.as_bool() ? 1 : 0;
        break;
      case ValueKind::Error:
        release();
        small_ = static_cast<std::uint8_t>(value.error());
        break;
      case ValueKind::Array: {
        Array* array = new Array(value.array());
        release();
        array_ = array;
        break;
      }
    }
    kind_ = value.kind();
  }

  // Holds the shared text's bytes, not a copy of them.
  void assign(const SharedText& text) {
    if (!text.block_) {
      assign(Value(std::string()));
      return;
    }
    text_block::retain(text.block_);
    release();
    kind_ = ValueKind::Text;
    text_ = text.block_;
  }

  // Takes the value unless it is identical already (see `identical`); true when it changed. A
  // number replacing a number, what a recalculation mostly writes, is compared and stored here.
  bool update(const Value& value) {
    if (value.is_number()) return update_number(value.number());
    if (identical(value)) return false;
    assign(value);
    return true;
  }
  bool update_number(double number) {
    if (kind_ == ValueKind::Number && std::memcmp(&number_, &number, sizeof(double)) == 0)
      return false;
    release();
    number_ = number;
    kind_ = ValueKind::Number;
    return true;
  }

  ValueKind kind() const { return kind_; }
  // A text's block, shared rather than copied.
  SharedText shared_text() const {
    SharedText shared;
    text_block::retain(text_);
    shared.block_ = text_;
    return shared;
  }
  // The stored bytes of a text, without copying them.
  std::string_view text() const { return text_block::view(text_); }
  double number() const { return number_; }
  void prefetch_text() const {
    if (kind_ == ValueKind::Text) __builtin_prefetch(text_);
  }
  // Numbers, most of what formulas read, are made in place; other kinds out of line.
  Value get() const {
    if (kind_ == ValueKind::Number) return Value(number_);
    return get_other();
  }

  // Change detection: numbers by bit pattern (0 and -0 differ), others by kind and content.
  bool identical(const Value& value) const {
    if (value.kind() != kind_) return false;
    switch (kind_) {
      case ValueKind::Empty:
        return true;
      case ValueKind::Number: {
        double other = value.number();
        return std::memcmp(&number_, &other, sizeof(double)) == 0;
      }
      case ValueKind::Text:
        return text() == value.as_text();
      case ValueKind::Bool:
        return (small_ != 0) == value.as_bool();
      case ValueKind::Error:
        return small_ == static_cast<std::uint8_t>(value.error());
      case ValueKind::Array:
        return values_equal(Value(*array_), value);
    }
    return false;
  }
  bool identical(const StoredValue& other) const {
    switch (other.kind_) {
      case ValueKind::Number:
        return kind_ == ValueKind::Number &&
               std::memcmp(&number_, &other.number_, sizeof(double)) == 0;
      case ValueKind::Text:
        return kind_ == ValueKind::Text && (text_ == other.text_ || text() == other.text());
      case ValueKind::Bool:
      case ValueKind::Error:
        return kind_ == other.kind_ && small_ == other.small_;
      default:
        return identical(other.get());
    }
  }

 private:
  Value get_other() const {
    switch (kind_) {
      case ValueKind::Empty:
        return Value();
      case ValueKind::Number:
        return Value(number_);
      case ValueKind::Text:
        return Value(std::string(text()));
      case ValueKind::Bool:
        return Value::boolean(small_ != 0);
      case ValueKind::Error:
        return Value(static_cast<ErrorKind>(small_));
      case ValueKind::Array:
        return Value(*array_);
    }
    return Value();
  }
  void assign(const StoredValue& other) {
    if (other.kind_ != ValueKind::Text) {
      assign(other.get());
      return;
    }
    text_block::retain(other.text_);
    release();
    kind_ = ValueKind::Text;
    text_ = other.text_;
  }

  void release() {
    if (kind_ == ValueKind::Text) text_block::release(text_);
    if (kind_ == ValueKind::Array) delete array_;
    kind_ = ValueKind::Empty;
  }

  // The payload comes first, so that the bytes past the kind are tail padding an owner may
  // place its own fields in (see CellSlot).
  union {
    double number_;
    char* text_;  // a text_block
    Array* array_;
  };
  ValueKind kind_ = ValueKind::Empty;
  std::uint8_t small_ = 0;
};

}  // namespace norva::formula
