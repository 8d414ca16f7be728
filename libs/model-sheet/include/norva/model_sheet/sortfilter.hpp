#pragma once
// The sort and filter records a sheet holds. The model moves their rectangles and columns with
// structural edits; the filter criteria themselves belong to the sort and filter subsystem.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norva::model {

// `col` is a sheet column, not relative to the filter's range.
struct FilterColumn {
  std::uint32_t col = 0;
  friend bool operator==(const FilterColumn&, const FilterColumn&) = default;
};

struct AutoFilter {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<FilterColumn> columns;
  friend bool operator==(const AutoFilter&, const AutoFilter&) = default;
};

struct SortKey {
  std::uint32_t col = 0;
  bool ascending = true;
  std::optional<std::string> custom_list;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

struct SortState {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<SortKey> keys;
  bool case_sensitive = false;
  bool column_sort = false;
  friend bool operator==(const SortState&, const SortState&) = default;
};

}  // namespace norva::model
