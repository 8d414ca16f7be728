#pragma once
// What the workbook part refers to of the pivot cache and slicer cache parts written after the
// sheets.

#include <cstdint>
#include <string>
#include <vector>

namespace norva::xlsx {

struct PivotCacheRef {
  std::uint32_t cache_id = 0;
  std::string relationship_id;
};
struct SlicerCacheRecord {
  std::vector<std::string> first_form_ids;
  std::vector<std::string> second_form_ids;
  std::vector<std::string> names;
};

}  // namespace norva::xlsx
