#pragma once
// What one save of a workbook shares between the workbook, worksheet and sheet data writers:
// the shared string table, the differential formats, the part counters and the relationship ids
// a worksheet part refers to. Created when a save starts and dropped when it returns.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/model_sheet/dxf_style.hpp"

namespace norva::xlsx {

// Texts of literal text cells in first-use order; `count` counts every reference, repeats
// included.
class SharedStringTable {
 public:
  // The text's position, taking a copy of it when new; `hash` is hash_of(text), which callers
  // work out on many threads ahead of the table's one; `uses` is how many cells show it.
  std::uint32_t add(std::string_view text, std::size_t hash, std::uint64_t uses = 1);
  // The positions `add` gives the texts one after another, `hashes[i]` the hash of `texts[i]`
  // and `uses[i]` its cells: the slot each text probes first is fetched ahead, so that a run of
  // new texts does not wait for each one's cache miss in turn.
  std::vector<std::uint32_t> add_all(std::span<const std::string_view> texts, std::span<const std::size_t> hashes,
                                     std::span<const std::uint64_t> uses);
  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }
  const std::deque<std::string>& texts() const { return texts_; }
  std::uint64_t count() const { return count_; }
  bool empty() const { return texts_.empty(); }

 private:
  void rehash(std::size_t slot_count);

  std::deque<std::string> texts_;
  std::vector<std::size_t> hashes_;  // of each text
  // Open addressing: a text's position plus one, 0 for a free slot; a power of two in size,
  // never more than half full.
  std::vector<std::uint32_t> slots_;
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
