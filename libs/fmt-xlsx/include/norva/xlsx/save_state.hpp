#pragma once
// What one save of a workbook shares between the workbook, worksheet and sheet data writers:
// the shared string table, the differential formats, the part counters and the relationship ids
// a worksheet part refers to. Created when a save starts and dropped when it returns.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/model_sheet/dxf_style.hpp"

namespace norva::xlsx {

// Texts of literal text cells in first-use order; `count` counts every reference, repeats
// included.
class SharedStringTable {
 public:
  // The text's position, appending it when new.
  std::uint32_t add(std::string_view text);
  // Room for this many more distinct texts without rehashing.
  void reserve(std::size_t texts) { index_.reserve(index_.size() + texts); }
  const std::deque<std::string>& texts() const { return texts_; }
  std::uint64_t count() const { return count_; }
  bool empty() const { return texts_.empty(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::deque<std::string> texts_;  // a deque keeps the index's views valid as it grows
  std::unordered_map<std::string_view, std::uint32_t, Hash, std::equal_to<>> index_;
  std::uint64_t count_ = 0;
};

// The relationship ids one worksheet part refers to, collected before the part is written.
struct SheetRelIds {
  std::vector<std::optional<std::string>> hyperlinks;  // one per hyperlink, in list order
  std::vector<std::string> table_parts;
  std::optional<std::string> drawing;
  std::optional<std::string> legacy_drawing;
  std::array<std::optional<std::string>, 2> slicer_lists;
};

// Running numbers of the part writers, shared by all sheets of one save.
struct PartCounters {
  std::uint32_t drawings = 0;
  std::uint32_t charts = 0;
  std::uint32_t media = 0;
  std::uint32_t comments = 0;
  std::uint32_t tables = 0;
  std::uint32_t slicers = 0;
  std::uint32_t pivot_tables = 0;
};

// The differential formats of a save, each once; a format's position is its dxfId.
class DxfList {
 public:
  // Appends the format unless an equal one is listed.
  void add(const model::DxfStyle& dxf);
  std::optional<std::uint32_t> find(const model::DxfStyle& dxf) const;
  const std::vector<model::DxfStyle>& entries() const { return entries_; }

 private:
  std::vector<model::DxfStyle> entries_;
};

}  // namespace norva::xlsx
