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

enum class SparklineKind : std::uint8_t { Line, Column, WinLoss };
using coremodel::DisplayBlanksAs;

// One sparkline: the cell that shows it and the reference of its data, as the user gave it.
struct Sparkline {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string data;
  friend bool operator==(const Sparkline&, const Sparkline&) = default;
};

// Sparkline style 1, the colours of a group that names none.
struct SparklineColors {
  Color series = ThemeColor{ThemeSlot::Accent1, -0.5};
  Color negative = ThemeColor{ThemeSlot::Accent2, 0.0};
  Color axis = Rgb{0, 0, 0};
  Color markers = ThemeColor{ThemeSlot::Accent1, -0.5};
  Color first = ThemeColor{ThemeSlot::Accent1, 0.4};
  Color last = ThemeColor{ThemeSlot::Accent1, 0.4};
  Color high = ThemeColor{ThemeSlot::Accent1, 0.0};
  Color low = ThemeColor{ThemeSlot::Accent1, 0.0};
  friend bool operator==(const SparklineColors&, const SparklineColors&) = default;
};

struct SparklineAxisIndividual {
  friend bool operator==(const SparklineAxisIndividual&, const SparklineAxisIndividual&) = default;
};
struct SparklineAxisGroup {
  friend bool operator==(const SparklineAxisGroup&, const SparklineAxisGroup&) = default;
};
struct SparklineAxisCustom {
  double value = 0.0;
  friend bool operator==(const SparklineAxisCustom&, const SparklineAxisCustom&) = default;
};
using SparklineAxis = std::variant<SparklineAxisIndividual, SparklineAxisGroup, SparklineAxisCustom>;

inline constexpr double kDefaultSparklineLineWeight = 0.75;

struct SparklineGroup {
  SparklineKind kind = SparklineKind::Line;
  std::vector<Sparkline> sparklines;
  SparklineColors colors;
  bool high = false;
  bool low = false;
  bool first = false;
  bool last = false;
  bool negative = false;
  bool markers = false;
  bool show_axis = false;
  bool right_to_left = false;
  SparklineAxis min_axis;
  SparklineAxis max_axis;
  std::optional<std::string> date_range;
  double line_weight = kDefaultSparklineLineWeight;  // points
  DisplayBlanksAs empty_cells = DisplayBlanksAs::Gap;
  bool display_hidden = false;

  // The group's references in their fixed order: each sparkline's data, then the date range.
  std::vector<std::string*> reference_texts() {
    std::vector<std::string*> texts;
    texts.reserve(sparklines.size() + 1);
    for (Sparkline& sparkline : sparklines)
      texts.push_back(&sparkline.data);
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

inline constexpr std::uint32_t kDefaultSlicerColumns = 1;
inline constexpr std::int64_t kDefaultSlicerRowHeight = 241300;  // EMU, 19 points
inline constexpr std::uint32_t kMaxSlicerColumns = 20000;

// The first three fields lead so that a slicer can be written as {name, cache, anchor}.
struct Slicer {
  std::string name{};
  std::string cache{};  // the name of its slicer cache
  ChartAnchor anchor{};
  std::uint32_t id = 0;
  std::string caption{};
  bool show_caption = true;
  std::uint32_t columns = kDefaultSlicerColumns;
  std::int64_t row_height = kDefaultSlicerRowHeight;
  std::string style{};
  friend bool operator==(const Slicer&, const Slicer&) = default;
};

// One column of a table, both named by their ids.
struct TableSlicerSource {
  std::uint32_t table = 0;
  std::uint32_t column = 0;
  friend bool operator==(const TableSlicerSource&, const TableSlicerSource&) = default;
};
// One field of a pivot cache, and the pivot tables over that cache that it filters.
struct PivotSlicerSource {
  std::uint32_t cache = 0;
  std::uint32_t field = 0;
  std::vector<std::uint32_t> pivots{};
  friend bool operator==(const PivotSlicerSource&, const PivotSlicerSource&) = default;
};
using SlicerSource = std::variant<TableSlicerSource, PivotSlicerSource>;

enum class SlicerSort : std::uint8_t { Ascending, Descending };

struct SlicerCache {
  std::string name{};
  std::string source_name{};
  SlicerSource source{};
  // The item indices a pivot source's selection leaves out; a table source keeps its selection
  // in the table's filter.
  std::set<std::uint32_t> hidden{};
  SlicerSort sort = SlicerSort::Ascending;
  friend bool operator==(const SlicerCache&, const SlicerCache&) = default;
};

}  // namespace norva::model
