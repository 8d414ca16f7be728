#pragma once
// The records of later subsystems that a sheet model holds: charts (their records are
// core-model's), sparklines, pictures, slicers and pivot tables. The model stores,
// copies and moves them by the fields given here; their subsystems add the rest.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/model_sheet/anchor.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/pivot/records.hpp"

namespace norva::model {

using coremodel::Chart;
using coremodel::ChartValue;
using coremodel::DataRef;
using coremodel::LiteralData;
using coremodel::LiteralText;
using coremodel::RefData;
using coremodel::RefText;
using coremodel::Series;
using coremodel::TextSource;

struct ChartObject {
  std::uint32_t id = 0;
  std::string name;
  ChartAnchor anchor;
  std::optional<std::uint32_t> pivot;
  Chart chart;
  friend bool operator==(const ChartObject&, const ChartObject&) = default;
};

// Reference texts, stored without a leading "=".
struct SparklineGroup {
  std::vector<std::string> data_refs;
  std::optional<std::string> date_range;
  std::vector<std::string*> reference_texts() {
    std::vector<std::string*> texts;
    for (std::string& ref : data_refs)
      texts.push_back(&ref);
    if (date_range) texts.push_back(&*date_range);
    return texts;
  }
  friend bool operator==(const SparklineGroup&, const SparklineGroup&) = default;
};

enum class EditAs : std::uint8_t { MoveAndSize, Move, Fixed };

using coremodel::Media;

// Thousandths of a percent of the image taken off each side, as in a DrawingML source
// rectangle: 100,000 is the whole side, a negative value extends the picture.
struct Crop {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Crop&, const Crop&) = default;
};

struct PictureLine {
  Color color;
  std::int64_t width = 0;  // EMU
  friend bool operator==(const PictureLine&, const PictureLine&) = default;
};

struct Picture {
  std::uint32_t id = 0;  // 0: none assigned yet
  std::string name;
  std::string descr;
  ChartAnchor anchor;
  Media media;
  EditAs edit_as = EditAs::MoveAndSize;
  Crop crop;
  std::optional<PictureLine> line;
  std::uint8_t transparency = 0;  // percent
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Slicer {
  std::string name;
  std::string cache;
  ChartAnchor anchor;
  friend bool operator==(const Slicer&, const Slicer&) = default;
};

struct SlicerCache {
  std::string name;
  friend bool operator==(const SlicerCache&, const SlicerCache&) = default;
};

}  // namespace norva::model
