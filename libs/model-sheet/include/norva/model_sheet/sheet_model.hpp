#pragma once
// The per-sheet model the workbook keeps beside the engine's cells: own cell styles with their
// per-column counts, row and column information, merges, views, rules, objects and
// protection. A sheet that was never written reads as the shared default model.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/flat_map.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/cell_styles.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/protection.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sortfilter.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/platform/run_map.hpp"

namespace norva::model {

using formula::kLastCol;
using formula::kLastRow;

struct ColInfo {
  std::optional<double> width;  // characters
  bool hidden = false;
  std::optional<StyleId> style;
  std::uint8_t outline_level = 0;
  bool collapsed = false;
  bool is_default() const {
    return !width && !hidden && !style && outline_level == 0 && !collapsed;
  }
  friend bool operator==(const ColInfo&, const ColInfo&) = default;
};

struct RowInfo {
  std::optional<double> height;  // points
  bool hidden = false;
  std::optional<StyleId> style;
  bool filtered = false;  // hidden by a filter; only with `hidden`
  std::uint8_t outline_level = 0;
  bool collapsed = false;
  bool is_default() const {
    return !height && !hidden && !style && !filtered && outline_level == 0 && !collapsed;
  }
  friend bool operator==(const RowInfo&, const RowInfo&) = default;
};

using MergeRect = CellRect;

// Row records as runs of rows with equal records; rows of no run hold the default record.
using RowRuns = platform::RunMap<RowInfo>;

// One record for the lines first..last of one axis.
template <class Info>
struct RecordRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  Info info;
  friend bool operator==(const RecordRun&, const RecordRun&) = default;
};
using RowRun = RecordRun<RowInfo>;
using ColRun = RecordRun<ColInfo>;
// Adds the lines first..last after the last run of `runs`, joining that run when they follow on
// with the same record.
template <class Info>
void append_record_run(std::vector<RecordRun<Info>>& runs, std::uint32_t first, std::uint32_t last,
                       const Info& info) {
  if (!runs.empty() && std::uint64_t{runs.back().last} + 1 == first && runs.back().info == info) {
    runs.back().last = last;
  } else {
    runs.push_back({first, last, info});
  }
}

struct SheetFormat {
  double default_col_width = 8.43;
  double default_row_height = 15.0;
  friend bool operator==(const SheetFormat&, const SheetFormat&) = default;
};

struct SheetView {
  std::uint32_t frozen_rows = 0;
  std::uint32_t frozen_cols = 0;
  std::uint32_t top_row = 0;
  std::uint32_t left_col = 0;
  std::uint32_t pane_row = 0;
  std::uint32_t pane_col = 0;
  std::uint32_t split_x = 0;
  std::uint32_t split_y = 0;
  std::uint16_t zoom = 100;
  bool show_gridlines = true;
  bool show_headings = true;
  friend bool operator==(const SheetView&, const SheetView&) = default;
};
bool sheet_view_is_default(const SheetView& view);

struct OutlineProps {
  bool summary_below = true;
  bool summary_right = true;
  friend bool operator==(const OutlineProps&, const OutlineProps&) = default;
};

// A sheet's print settings as its file gave them, kept so that the file's next save writes them
// back unchanged: each element's attributes (qualified name, value) in the file's order, and the
// header and footer texts as (element, text) pairs. Nothing here is read by the model.
struct KeptElement {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::pair<std::string, std::string>> texts;
  friend bool operator==(const KeptElement&, const KeptElement&) = default;
};
struct PageSetup {
  std::optional<KeptElement> page_setup_properties;  // sheetPr/pageSetUpPr
  std::optional<KeptElement> print_options;
  std::optional<KeptElement> margins;
  std::optional<KeptElement> setup;  // pageSetup, without its printer settings part
  std::optional<KeptElement> header_footer;
  friend bool operator==(const PageSetup&, const PageSetup&) = default;
};
// The margins a sheet whose file gave none is saved with. A file that gives just these keeps none:
// saving writes them all the same.
KeptElement usual_page_margins();

// How many own cell styles each column holds. Dense up to the last column that has one: a
// rollback's copy is one block. No trailing column counts zero.
class LineCounts {
 public:
  std::uint32_t at(std::uint32_t line) const { return line < counts_.size() ? counts_[line] : 0; }
  bool contains(std::uint32_t line) const { return at(line) != 0; }
  bool empty() const { return counts_.empty(); }
  // The last line that holds an own style; the counts must not be empty.
  std::uint32_t last() const { return static_cast<std::uint32_t>(counts_.size() - 1); }
  void add(std::uint32_t line, std::uint32_t count);
  // Takes `count` away from a line that holds at least that many.
  void remove(std::uint32_t line, std::uint32_t count);
  // Every line's count, indexed by line.
  void assign(std::vector<std::uint32_t> counts);
  friend bool operator==(const LineCounts&, const LineCounts&) = default;

 private:
  std::vector<std::uint32_t> counts_;
};

// Pixel sizes of one axis with prefix sums over the runs of lines that carry information, so
// that an edge position costs a binary search instead of a walk over the lines before it.
class LineGeometry {
 public:
  struct Span {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    double px = 0;  // of each line of the span
  };
  // Every run of lines with stored information, ascending and apart.
  LineGeometry(std::vector<Span> spans, double default_px);
  double edge_px(std::uint32_t index) const;
  double size_px(std::uint32_t index) const;
  double default_px() const { return default_px_; }

 private:
  std::vector<Span> spans_;
  std::vector<double> deltas_before_;  // sum of (size - default) over lines before each span
  double default_px_;
};

class SheetModel {
 public:
  // Only the cell's own style, 0 when it has none.
  StyleId cell_style_id_in(std::uint32_t row, std::uint32_t col) const;
  // Own style, else the row's, else the column's, else 0.
  StyleId cell_style_id(std::uint32_t row, std::uint32_t col) const;
  // Id 0 removes the own style; the per-column counts follow.
  void set_style_id(std::uint32_t row, std::uint32_t col, StyleId style);
  // Every row of [first, last] of the column gets the own style, at the cost of its runs; a
  // failed allocation changes nothing.
  void set_style_run(std::uint32_t col, std::uint32_t first, std::uint32_t last, StyleId style);
  // Installs a complete map and counts its columns again: per run, whatever the rows it spans.
  void replace_cell_styles(CellStyleMap styles);
  const CellStyleMap& cell_styles() const { return cell_styles_; }
  const LineCounts& styled_cols() const { return styled_cols_; }
  // (last styled row, last styled column), or none without own styles.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> style_extent() const;

  // A default record removes the entry.
  void put_col_info(std::uint32_t col, const ColInfo& info);
  void put_row_info(std::uint32_t row, const RowInfo& info);
  // Every row of [first, last] gets the record.
  void put_row_run(std::uint32_t first, std::uint32_t last, const RowInfo& info);
  // The stretches' records at once, as put_row_run puts each in turn.
  void put_row_runs(std::span<const RowRuns::Stretch> runs);
  void put_col_run(std::uint32_t first, std::uint32_t last, const ColInfo& info);
  // Calls `visit(from, to, info)` for the stretches of one record that make up the lines
  // [first, last] of the axis `Info` names, ascending; lines without a record hold the default.
  template <class Info, class Visit>
  void for_each_stretch(std::uint32_t first, std::uint32_t last, Visit&& visit) const;
  void replace_cols(std::map<std::uint32_t, ColInfo> cols);
  void replace_rows(RowRuns rows);
  const std::map<std::uint32_t, ColInfo>& cols() const { return cols_; }
  const RowRuns& rows() const { return rows_; }
  ColInfo col_info(std::uint32_t col) const;
  RowInfo row_info(std::uint32_t row) const;

  double column_width_px(std::uint32_t col) const;
  double row_height_px(std::uint32_t row) const;
  double column_left_px(std::uint32_t col) const;
  double row_top_px(std::uint32_t row) const;
  double default_col_width_px() const;
  double default_row_height_px() const;

  std::vector<MergeRect> merges;
  std::optional<AutoFilter> auto_filter;
  std::optional<SortState> sort_state;
  std::vector<CfRule> cf_rules;
  std::vector<DataValidation> validations;
  std::vector<ChartObject> charts;
  std::vector<SparklineGroup> sparkline_groups;
  std::vector<Note> notes;
  std::vector<Thread> threads;
  std::vector<Hyperlink> hyperlinks;
  std::vector<PivotTable> pivots;
  std::unordered_map<std::uint32_t, PivotOutput> pivot_outputs;
  std::vector<Table> tables;
  std::vector<Slicer> slicers;
  std::vector<std::uint32_t> row_breaks;
  std::vector<std::uint32_t> col_breaks;
  std::vector<Picture> pictures;
  std::optional<SheetProtection> protection;
  std::optional<Color> tab_color;
  SheetFormat format;
  SheetView view;
  OutlineProps outline;
  PageSetup page_setup;
  bool hidden = false;
  bool very_hidden = false;
  bool chart_sheet = false;

  // Every stored field; the geometry caches do not count.
  friend bool operator==(const SheetModel& a, const SheetModel& b);

 private:
  friend std::vector<formula::CellRef> overlay_style_on_range(SheetModel& model, StyleTable& styles,
                                                              formula::SheetId sheet,
                                                              const CellRect& rect,
                                                              const CellStyle& patch);

  const LineGeometry& col_geometry() const;
  const LineGeometry& row_geometry() const;

  CellStyleMap cell_styles_;
  // Per column only: counts per row would cost a pass over every styled row at each line edit,
  // where the runs cost one step each.
  LineCounts styled_cols_;
  std::map<std::uint32_t, ColInfo> cols_;
  RowRuns rows_;
  // Built on first use after a change and dropped by every change (copies start without one);
  // never built for an axis without line information, so the shared default model is never
  // written.
  struct GeometryCache {
    mutable std::optional<LineGeometry> value;
    GeometryCache() = default;
    GeometryCache(const GeometryCache&) noexcept {}
    GeometryCache& operator=(const GeometryCache&) noexcept {
      value.reset();
      return *this;
    }
  };
  GeometryCache col_geometry_;
  GeometryCache row_geometry_;
};

template <class Info, class Visit>
void SheetModel::for_each_stretch(std::uint32_t first, std::uint32_t last, Visit&& visit) const {
  if constexpr (std::is_same_v<Info, RowInfo>) {
    rows_.for_each_stretch(first, last, visit);
  } else {
    static_assert(std::is_same_v<Info, ColInfo>);
    static const ColInfo none{};
    // The stretch held back until the next piece shows whether it goes on.
    std::uint32_t from = first;
    std::uint32_t to = first;
    const ColInfo* held = nullptr;
    const auto add = [&](std::uint32_t a, std::uint32_t b, const ColInfo& info) {
      if (held && std::uint64_t{to} + 1 == a && *held == info) {
        to = b;
        return;
      }
      if (held) visit(from, to, *held);
      from = a;
      to = b;
      held = &info;
    };
    std::uint64_t next = first;
    for (auto it = cols_.lower_bound(first); it != cols_.end() && it->first <= last; ++it) {
      if (it->first > next) add(static_cast<std::uint32_t>(next), it->first - 1, none);
      add(it->first, it->first, it->second);
      next = std::uint64_t{it->first} + 1;
    }
    if (next <= last) add(static_cast<std::uint32_t>(next), last, none);
    if (held) visit(from, to, *held);
  }
}

// Lays the patch over the effective style of every cell of the rectangle, row by row; a cell
// gets an own style only when the result differs from what it shows. The overlay is computed and
// interned once per distinct effective style, not per cell. Returns the cells whose own style
// was set, in visiting order. The caller has checked the rectangle and its size.
std::vector<formula::CellRef> overlay_style_on_range(SheetModel& model, StyleTable& styles,
                                                     formula::SheetId sheet, const CellRect& rect,
                                                     const CellStyle& patch);

// Before-images of rows: each listed row's stored information, or the default record. Rows in
// ascending order step from run to run instead of searching for each.
std::vector<RowInfo> row_infos_for(const SheetModel& model, std::span<const std::uint32_t> rows);

// The model every sheet without one of its own reads; created once and never changed.
const SheetModel& default_sheet_model();

// Pixel sizes: a column is round(width * 7 + 5) pixels, a row round(height * 4 / 3); hidden
// lines and widths of 0 or less are 0 pixels.
double column_px_for_width(double width);
double row_px_for_height(double height);

}  // namespace norva::model
