#pragma once
// The records of later subsystems that a sheet model holds: conditional formats, charts (their
// records are core-model's), sparklines, pictures, slicers and pivot tables. The model stores,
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

namespace norva::model {

struct CfRule {
  std::uint32_t id = 0;
  std::uint32_t priority = 0;
  std::vector<CellRect> ranges;
  bool stop_if_true = false;
  // The formula texts of the rule's kind, without "=", as seen from the rule's anchor.
  std::vector<std::string> formulas{};
  std::vector<std::string*> formula_refs() {
    std::vector<std::string*> refs;
    for (std::string& text : formulas)
      refs.push_back(&text);
    return refs;
  }
  friend bool operator==(const CfRule&, const CfRule&) = default;
};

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

// One value of a pivot cache. An error keeps the text it was read with, which need not be an
// error literal.
struct PivotItem {
  enum class Kind : std::uint8_t { blank, number, text, logical, error };
  Kind kind = Kind::blank;
  double number = 0;
  std::string text;  // text, and an error's text
  bool logical = false;

  static PivotItem blank() { return {}; }
  static PivotItem of_number(double value) { return {Kind::number, value, {}, false}; }
  static PivotItem of_text(std::string value) { return {Kind::text, 0, std::move(value), false}; }
  static PivotItem of_logical(bool value) { return {Kind::logical, 0, {}, value}; }
  static PivotItem of_error(std::string literal) {
    return {Kind::error, 0, std::move(literal), false};
  }
  friend bool operator==(const PivotItem&, const PivotItem&) = default;
};

enum class CacheFieldKind : std::uint8_t { number, text, date, mixed };

// A column of a pivot cache; an item index is a position in `shared_items`.
struct CacheField {
  std::string name;
  std::vector<PivotItem> shared_items;
  CacheFieldKind kind = CacheFieldKind::text;
  bool contains_blank = false;
  std::optional<std::string> number_format;
  std::optional<std::string> formula;  // a calculated field's, without "="
  friend bool operator==(const CacheField&, const CacheField&) = default;
};

// A report filter: the items it lets through, or all of them.
struct PageField {
  std::uint32_t field = 0;                          // cache field index
  std::optional<std::set<std::uint32_t>> selected;  // none: all items
  friend bool operator==(const PageField&, const PageField&) = default;
};

enum class ValuesIn : std::uint8_t { rows, columns };

// The defaults are those of a new pivot table, and what a reader takes for absent keys.
struct PivotOptions {
  bool grand_total_rows = true;
  bool grand_total_cols = true;
  bool row_headers_bold = true;
  bool col_headers_bold = true;
  bool banded = false;
  bool banded_cols = false;
  std::string style = "PivotStyleLight16";
  ValuesIn values_in = ValuesIn::columns;
  std::optional<std::uint32_t> values_position;
  std::string empty_as;
  std::optional<std::string> error_as;
  bool repeat_labels = false;
  bool show_field_headers = true;
  std::uint8_t compact_rows_indent = 1;
  friend bool operator==(const PivotOptions&, const PivotOptions&) = default;
};

struct PivotTable {
  std::uint32_t id = 0;
  std::string name;
  CellRect area;
  std::uint32_t cache_id = 0;  // the id of the pivot cache it reads
  std::vector<PageField> filters{};  // in page order
  PivotOptions options{};
  friend bool operator==(const PivotTable&, const PivotTable&) = default;
};

struct PivotOutput {
  CellRect area;
  friend bool operator==(const PivotOutput&, const PivotOutput&) = default;
};

struct PivotCache {
  std::uint32_t id = 0;
  std::string source_sheet;
  CellRect source;
  bool stale = false;
  std::vector<CacheField> fields{};
  // One item per field in field order; a record read from elsewhere may be shorter.
  std::vector<std::vector<PivotItem>> records{};
  friend bool operator==(const PivotCache&, const PivotCache&) = default;
};

}  // namespace norva::model
