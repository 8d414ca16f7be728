#pragma once
// The records of the slicer commands, read from their payloads; src/slicer_commands.cpp has their
// fields and handlers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/model_sheet/lists.hpp"
#include "norva/model_sheet/objects.hpp"

namespace norva::core {

namespace commands {

struct InsertSlicers {
  SheetId sheet = 0;
  std::vector<model::SlicerSource> sources;
  model::ChartAnchor anchor;
  friend bool operator==(const InsertSlicers&, const InsertSlicers&) = default;
};

struct SetSlicerSelection {
  std::string cache;
  std::optional<std::vector<std::string>> selected;  // none: every item
  friend bool operator==(const SetSlicerSelection&, const SetSlicerSelection&) = default;
};

// The settings of one slicer to change; the sort is its cache's.
struct SlicerPatch {
  std::optional<std::string> name;
  std::optional<std::string> caption;
  std::optional<bool> show_caption;
  std::optional<std::uint32_t> columns;
  std::optional<std::int64_t> row_height;
  std::optional<std::string> style;
  std::optional<model::ChartAnchor> anchor;
  std::optional<model::SlicerSort> sort;
  friend bool operator==(const SlicerPatch&, const SlicerPatch&) = default;
};

struct UpdateSlicer {
  std::uint32_t id = 0;
  SlicerPatch patch;
  friend bool operator==(const UpdateSlicer&, const UpdateSlicer&) = default;
};

struct DeleteSlicer {
  std::uint32_t id = 0;
  friend bool operator==(const DeleteSlicer&, const DeleteSlicer&) = default;
};

struct SetSlicerConnections {
  std::string cache;
  std::vector<std::uint32_t> pivots;
  friend bool operator==(const SetSlicerConnections&, const SetSlicerConnections&) = default;
};

// The slicer state of the whole workbook, put back as it stood.
struct RestoreSlicers {
  std::vector<model::SlicerCache> caches;
  std::vector<model::SheetSlicers> sheets;
  friend bool operator==(const RestoreSlicers&, const RestoreSlicers&) = default;
};

}  // namespace commands

}  // namespace norva::core
