#pragma once
// One column of a sheet's values as a recalculation reads it, with the compact forms that the
// conditional and lookup functions derive from it. The workbook data keeps it while nothing in
// the column is written, so every formula over the same column shares one copy, and each form
// is built the first time a function asks for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// The cells by kind in three parallel arrays, so a walk reads a byte and one number per row.
// Texts are numbered by what every text test depends on: an ASCII text by its upper case (the
// tests ignore ASCII case), any other text by its bytes.
struct TypedColumn {
  std::vector<ValueKind> kinds;
  std::vector<double> numbers;     // Number: the number; NaN in every other row
  std::vector<std::uint32_t> ids;  // Text: its text number; Bool: 0 or 1; Error: the kind's code
  std::vector<std::uint32_t> text_rows;  // per text number: the first row holding it
  std::vector<bool> text_ascii;          // per text number: whether the text is ASCII
  std::unordered_map<std::string, std::uint32_t> text_numbers;

  // The number of a text, or none when no cell holds it.
  std::optional<std::uint32_t> text_number(std::string_view text) const;
};

// The rows of each distinct value in ascending order, for first-match searches: texts by their
// text number, logicals, and numbers by their 15-digit rounding (equal for exactly the numbers
// that compare equal). Rows whose match cannot be decided by a key (texts that are not ASCII,
// which may equal an ASCII text under Unicode case rules, and NaN) are kept apart, to be tested.
class ExactIndex {
 public:
  explicit ExactIndex(const TypedColumn& typed);
  std::span<const std::uint32_t> text_rows(std::uint32_t text_number) const;
  std::span<const std::uint32_t> logical_rows(bool value) const;
  std::span<const std::uint32_t> number_rows(double number) const;
  std::span<const std::uint32_t> undecided_rows() const { return undecided_; }

 private:
  std::span<const std::uint32_t> group(std::uint32_t index) const;
  // Groups: text numbers first, then FALSE and TRUE, then the numbers; group g holds
  // rows_[starts_[g]] .. rows_[starts_[g + 1] - 1].
  std::uint32_t first_logical_ = 0;
  std::unordered_map<double, std::uint32_t> number_groups_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> rows_;
  std::vector<std::uint32_t> undecided_;
};

class SharedColumn {
 public:
  explicit SharedColumn(std::vector<Value> values);
  ~SharedColumn();
  SharedColumn(SharedColumn&&) noexcept;
  SharedColumn& operator=(SharedColumn&&) noexcept;

  // Rows 0 .. the sheet's last used row; rows further down are blank.
  std::span<const Value> values() const { return values_; }
  const TypedColumn& typed() const;
  const ExactIndex& exact_index() const;

 private:
  std::vector<Value> values_;
  mutable std::unique_ptr<TypedColumn> typed_;
  mutable std::unique_ptr<ExactIndex> exact_;
};

}  // namespace norva::formula
