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
// The relationship ids of the pivot-source and the table-source caches, and every cache's name,
// each in the caches' order.
struct SlicerCacheRecord {
  std::vector<std::string> pivot_ids;
  std::vector<std::string> table_ids;
  std::vector<std::string> names;
};

}  // namespace norva::xlsx
