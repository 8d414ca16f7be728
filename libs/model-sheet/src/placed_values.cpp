/*
 * Keeps one value per place, with numbers in a flat array and other non-empty values in a side
 * list that places_ points into. reset must size the arrays first, because put and at do not check
 * bounds.
 */
#include "norva/model_sheet/placed_values.hpp"

namespace norva::model {

void PlacedValues::reset(std::size_t count) {
  places_.assign(count, kBlank);
  numbers_.assign(count, 0.0);
  others_.clear();
}

void PlacedValues::put(std::size_t place, const formula::Value& value) {
  // An empty value leaves whatever the place already held.
  if (value.is_empty()) return;
  if (value.is_number()) {
    places_[place] = kNumber;
    numbers_[place] = value.number();
    return;
  }
  places_[place] = static_cast<std::uint32_t>(others_.size());
  others_.push_back(value);
}

void PlacedValues::put(std::size_t place, const formula::ColumnCell& cell) {
  if (cell.kind == formula::ValueKind::Number) {
    places_[place] = kNumber;
    numbers_[place] = cell.number;
    return;
  }
  put(place, cell.value());
}

// The result may refer to scratch, so it changes when scratch is reused.
const formula::Value& PlacedValues::at(std::size_t place, formula::Value& scratch) const {
  static const formula::Value blank;
  const std::uint32_t index = places_[place];
  if (index == kBlank) return blank;
  if (index != kNumber) return others_[index];
  scratch = formula::Value(numbers_[place]);
  return scratch;
}

}  // namespace norva::model
