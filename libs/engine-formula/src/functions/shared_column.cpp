/*
 * Turns a column of values into parallel typed arrays and then into an index from a value to the
 * rows that hold it. SharedColumn owns the values and builds both forms on first use: exact_index
 * calls typed, which numbers the distinct texts that ExactIndex uses as group numbers. Rows that
 * the index cannot settle by key go to a separate undecided list, so a search has to look at that
 * list as well as at the group it asks for.
 */
#include "norva/engine_formula/functions/shared_column.hpp"

#include <cmath>
#include <limits>

#include "norva/engine_formula/functions/lookup.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// Adding zero turns -0 into +0, which compares equal and must share a group.
double number_group_key(double number) {
  // Rounding lets 0.1 + 0.2 and 0.3 share one key although their doubles differ in the last bits.
  return round_to_15_digits(number) + 0.0;
}

// The key under which a text is numbered.
std::string text_key(std::string_view text) {
  std::string key(text);
  // Case is folded just for pure ASCII text, so "Abc" and "ABC" share a key while a text with
  // other characters keeps its exact bytes.
  if (platform::ascii::only_ascii(text)) {
    for (char& c : key)
      c = platform::ascii::to_upper(c);
  }
  return key;
}

}  // namespace

std::optional<std::uint32_t> TypedColumn::text_number(std::string_view text) const {
  const auto found = text_numbers.find(text_key(text));
  if (found == text_numbers.end()) return std::nullopt;
  return found->second;
}

// Group numbers run in three blocks: the texts from 0, then FALSE and TRUE, then the distinct
// numbers. With one distinct text, FALSE is 1, TRUE is 2 and the first number gets 3.
ExactIndex::ExactIndex(const TypedColumn& typed) {
  const auto text_count = static_cast<std::uint32_t>(typed.text_rows.size());
  first_logical_ = text_count;
  const std::size_t rows = typed.kinds.size();
  // UINT32_MAX marks a row that belongs to no group.
  std::vector<std::uint32_t> group_of(rows, UINT32_MAX);
  std::uint32_t groups = text_count + 2;
  for (std::size_t row = 0; row < rows; ++row) {
    switch (typed.kinds[row]) {
      case ValueKind::Text:
        // The flag was taken from the first row with this text number, yet holds for its other
        // rows too, because an ASCII and a non-ASCII text never share a key.
        if (typed.text_ascii[typed.ids[row]]) {
          group_of[row] = typed.ids[row];
        } else {
          undecided_.push_back(static_cast<std::uint32_t>(row));
        }
        break;
      case ValueKind::Bool:
        group_of[row] = first_logical_ + typed.ids[row];
        break;
      case ValueKind::Number: {
        const double number = typed.numbers[row];
        // NaN is unequal even to itself and so cannot serve as a key.
        if (std::isnan(number)) {
          undecided_.push_back(static_cast<std::uint32_t>(row));
          break;
        }
        const auto [at, added] = number_groups_.try_emplace(number_group_key(number), groups);
        if (added) ++groups;
        group_of[row] = at->second;
        break;
      }
      // Errors and the remaining kinds are neither grouped nor undecided, so this index never
      // yields them.
      default:
        break;
    }
  }
  starts_.assign(std::size_t{groups} + 1, 0);
  for (std::uint32_t group : group_of) {
    // Counting one slot ahead makes the running sum below turn counts into start offsets. For the
    // rows "a", 5, "A", 5 the offsets become 0, 2, 2, 2, 4 and rows_ becomes 0, 2, 1, 3.
    if (group != UINT32_MAX) ++starts_[group + 1];
  }
  for (std::size_t g = 1; g < starts_.size(); ++g)
    starts_[g] += starts_[g - 1];
  rows_.resize(starts_.back());
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  // Walking the rows upwards keeps the rows inside each group in ascending order.
  for (std::size_t row = 0; row < rows; ++row) {
    if (group_of[row] != UINT32_MAX) rows_[next[group_of[row]]++] = static_cast<std::uint32_t>(row);
  }
}

std::span<const std::uint32_t> ExactIndex::group(std::uint32_t index) const {
  return std::span<const std::uint32_t>(rows_).subspan(starts_[index],
                                                       starts_[index + 1] - starts_[index]);
}

// A non-ASCII text number is valid here but gives an empty group, as its rows were put in
// undecided_.
std::span<const std::uint32_t> ExactIndex::text_rows(std::uint32_t text_number) const {
  return group(text_number);
}

std::span<const std::uint32_t> ExactIndex::logical_rows(bool value) const {
  return group(first_logical_ + (value ? 1 : 0));
}

std::span<const std::uint32_t> ExactIndex::number_rows(double number) const {
  const auto found = number_groups_.find(number_group_key(number));
  if (found == number_groups_.end()) return {};
  return group(found->second);
}

SharedColumn::SharedColumn(std::vector<Value> values) : values_(std::move(values)) {}
SharedColumn::~SharedColumn() = default;
SharedColumn::SharedColumn(SharedColumn&&) noexcept = default;
SharedColumn& SharedColumn::operator=(SharedColumn&&) noexcept = default;

// Builds the arrays once and keeps them. The lazy fill takes no lock, so first calls must not
// overlap between threads.
const TypedColumn& SharedColumn::typed() const {
  if (typed_) return *typed_;
  auto typed = std::make_unique<TypedColumn>();
  const std::size_t rows = values_.size();
  typed->kinds.resize(rows);
  typed->numbers.assign(rows, std::numeric_limits<double>::quiet_NaN());
  // The meaning of an id depends on the row's kind: a text number, 0 or 1 for a logical, or the
  // error code.
  typed->ids.assign(rows, 0);
  for (std::size_t row = 0; row < rows; ++row) {
    const Value& value = values_[row];
    typed->kinds[row] = value.kind();
    switch (value.kind()) {
      case ValueKind::Number:
        typed->numbers[row] = value.number();
        break;
      case ValueKind::Bool:
        typed->ids[row] = value.as_bool() ? 1 : 0;
        break;
      case ValueKind::Error:
        typed->ids[row] = static_cast<std::uint32_t>(value.error());
        break;
      case ValueKind::Text: {
        const auto next = static_cast<std::uint32_t>(typed->text_rows.size());
        // Texts are numbered in order of first appearance: "Apple", "pear", "APPLE" get 0, 1, 0,
        // and text_rows holds the first rows 0 and 1.
        const auto [at, added] = typed->text_numbers.try_emplace(text_key(value.as_text()), next);
        if (added) {
          typed->text_rows.push_back(static_cast<std::uint32_t>(row));
          typed->text_ascii.push_back(platform::ascii::only_ascii(value.as_text()));
        }
        typed->ids[row] = at->second;
        break;
      }
      default:
        break;
    }
  }
  typed_ = std::move(typed);
  return *typed_;
}

const ExactIndex& SharedColumn::exact_index() const {
  if (!exact_) exact_ = std::make_unique<ExactIndex>(typed());
  return *exact_;
}

}  // namespace norva::formula
