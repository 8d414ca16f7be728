#pragma once
// Cell values gathered by their place in a block, in whatever order a walk over a sheet's stored
// cells meets them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "norva/engine_formula/column_walk.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::model {

// Numbers are kept in place and other values in the order they came, so that a walk writes
// twelve bytes at a random place per value rather than a whole value.
class PlacedValues {
 public:
  // `count` blank places.
  void reset(std::size_t count);
  // Each place is put at most once.
  void put(std::size_t place, const formula::Value& value);
  // A cell of a column walk: a number goes in without a value made of it.
  void put(std::size_t place, const formula::ColumnCell& cell);
  std::size_t size() const { return places_.size(); }
  // The value at a place, the empty value for a blank one; the reference holds until the next
  // call with the same `scratch`.
  const formula::Value& at(std::size_t place, formula::Value& scratch) const;

 private:
  static constexpr std::uint32_t kBlank = UINT32_MAX;
  static constexpr std::uint32_t kNumber = UINT32_MAX - 1;

  std::vector<std::uint32_t> places_;  // kBlank, kNumber or an index into `others_`
  std::vector<double> numbers_;
  std::vector<formula::Value> others_;
};

}  // namespace norva::model
