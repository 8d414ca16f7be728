#pragma once
// The workbook snapshot: the whole document as plain records, built from a workbook or read from
// snapshot JSON (snapshot_json.hpp) and used once. Style numbers in cells, columns and rows are
// positions in `styles`; a name's local sheet is a position in `sheets`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/model_sheet/names.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

struct NameSnapshot {
  std::string name;
  std::optional<std::uint32_t> local_sheet;
  std::string refers_to;
  std::optional<std::string> comment;
  bool hidden = false;
  std::optional<BuiltinName> builtin;
  friend bool operator==(const NameSnapshot&, const NameSnapshot&) = default;
};

struct CellSnapshot {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;  // as typed: "'" text literal, "=" formula, else typed input
  std::uint32_t style = 0;
  // Instead of an input: the literal text at this place of the workbook's long texts.
  std::optional<std::uint32_t> text = std::nullopt;
  friend bool operator==(const CellSnapshot&, const CellSnapshot&) = default;
};

struct ColSnapshot {
  std::uint32_t col = 0;
  ColInfo info;
  friend bool operator==(const ColSnapshot&, const ColSnapshot&) = default;
};

struct RowSnapshot {
  std::uint32_t row = 0;
  RowInfo info;
  friend bool operator==(const RowSnapshot&, const RowSnapshot&) = default;
};

// The column and row records of commands and replies: the same information, flat.
struct ColView {
  std::uint32_t col = 0;
  std::optional<double> width;
  bool hidden = false;
  std::optional<StyleId> style;
  std::uint8_t outline_level = 0;
  bool collapsed = false;
  friend bool operator==(const ColView&, const ColView&) = default;
};

struct RowView {
  std::uint32_t row = 0;
  std::optional<double> height;
  bool hidden = false;
  std::optional<StyleId> style;
  bool filtered = false;
  std::uint8_t outline_level = 0;
  bool collapsed = false;
  friend bool operator==(const RowView&, const RowView&) = default;
};

struct SheetSnapshot {
  std::string name;
  std::vector<CellSnapshot> cells;
  std::vector<ColSnapshot> cols;
  std::vector<RowSnapshot> rows;
  SheetFormat format;
  std::optional<Color> tab_color;
  SheetView view;
  bool hidden = false;
  bool very_hidden = false;
  std::vector<MergeRect> merges;
  std::vector<CfRule> conditional_formats;
  std::vector<DataValidation> validations;
  std::optional<AutoFilter> auto_filter;
  std::optional<SortState> sort_state;
  OutlineProps outline;
  std::vector<std::uint32_t> row_breaks;
  std::vector<std::uint32_t> col_breaks;
  std::optional<SheetProtection> protection;
  std::vector<ChartObject> charts;
  std::vector<Picture> pictures;
  bool chart_sheet = false;
  std::vector<Table> tables;
  std::vector<Note> notes;
  std::vector<Thread> threads;
  std::vector<Hyperlink> hyperlinks;
  std::vector<PivotTable> pivots;
  std::vector<SparklineGroup> sparklines;
  std::vector<Slicer> slicers;
  PageSetup page_setup;
  friend bool operator==(const SheetSnapshot&, const SheetSnapshot&) = default;
};

// How a written snapshot carries the cells' literal texts. With `long_texts_listed`, a long text
// two or more cells show is written once, in the workbook's "longTexts", and each of those cells
// names its place there ("text") instead of carrying it as its "input": a text shown by thousands
// of cells costs its length once. The reader takes both forms; a recovery copy is written so.
enum class SnapshotTexts : bool { spelled, long_texts_listed };

struct WorkbookSnapshot {
  std::vector<SheetSnapshot> sheets;
  std::vector<CellStyle> styles;  // entry 0 is the default style when written from a workbook
  std::vector<NameSnapshot> names;
  std::vector<Person> persons;
  std::optional<WorkbookProtection> protection;
  TableStyles table_styles;
  CalcSettings calc;
  std::vector<PivotCache> pivot_caches;
  std::vector<SlicerCache> slicer_caches;
  // Literal texts the cells name by place rather than spell out each (a recovery copy lists a
  // long text many cells show once).
  std::vector<std::string> long_texts;
  friend bool operator==(const WorkbookSnapshot&, const WorkbookSnapshot&) = default;
};

}  // namespace norva::model
