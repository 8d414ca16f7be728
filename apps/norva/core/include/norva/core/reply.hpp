#pragma once
// The records that replies carry: the envelope of every edit with its patch, the display record of
// a cell, the document and sheet descriptions. They are only written, keys in declaration order,
// each key written always, as null when absent, or left out by its record's rule.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/annotation_records.hpp"
#include "norva/core/schema_records.hpp"
#include "norva/core/positions.hpp"
#include "norva/core/write_decl.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/cf_eval.hpp"
#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/condfmt_json.hpp"
#include "norva/model_sheet/protection.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/style_json.hpp"
#include "norva/model_sheet/table_styles_json.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

// "#" and the colour in upper-case hexadecimal, zero-padded to six digits.
std::string color_text(std::uint32_t rgb);

enum class CellValueKind : std::uint8_t { empty, number, text, boolean, error };
enum class CommentMark : std::uint8_t { open, resolved };
enum class StructuralKind : std::uint8_t {
  insertRows,
  deleteRows,
  insertCols,
  deleteCols,
  shiftCells
};
enum class PivotCellRole : std::uint8_t {
  header,
  rowLabel,
  colLabel,
  value,
  subtotal,
  grandTotal,
  page,
  blank
};
enum class BuiltinName : std::uint8_t {
  printArea,
  printTitles,
  criteria,
  extract,
  consolidateArea,
  sheetTitle
};

// The role of one cell of a pivot table.
struct PivotCellInfo {
  std::uint32_t id = 0;
  PivotCellRole kind = PivotCellRole::blank;
  std::uint8_t level = 0;
  std::optional<bool> collapsed;  // none: the cell labels no item that can collapse
  std::optional<std::uint32_t> field;
  std::optional<std::uint32_t> item;
  friend bool operator==(const PivotCellInfo&, const PivotCellInfo&) = default;
};

// Texts of this many bytes or more travel once per reply, in its list of texts, and each cell that
// shows one names it by index: a workbook may show one long text in thousands of cells.
inline constexpr std::size_t kLongCellText = 256;

// A block or patch reply carries at most this many characters (code points) of a cell's input and
// of its display: no cell shows more, and the reply of a block of many different long texts stays a
// few megabytes whatever their length. A cut text is marked partial; the cell editor, a copy and
// anything else that needs a whole text asks for that one cell's texts ("cellText").
inline constexpr std::size_t kShownCellChars = 1'024;
// The byte length of the first `chars` characters of a UTF-8 text, or none when it has no more.
std::optional<std::size_t> cut_at(std::string_view text, std::size_t chars);

// A cell's long input or display text, shared with the cell that holds it rather than copied.
struct LongText {
  formula::SharedText text;  // empty: the cell's text is short and held as it is
  std::optional<std::uint32_t> index;  // in the reply's texts, once index_long_texts ran
  friend bool operator==(const LongText&, const LongText&) = default;
};

struct CellDisplay {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;    // empty when long_input holds it
  std::string display;  // empty when long_display holds it
  CellValueKind kind = CellValueKind::empty;
  StyleId style = 0;  // effective: own, else row, else column, else 0
  std::optional<std::pair<std::uint32_t, std::uint32_t>> spilled;  // anchor of the covering spill
  std::optional<CellRect> spill;                                   // on the anchor only
  std::optional<std::uint32_t> color;                              // 0xRRGGBB
  std::optional<std::uint32_t> fill_at;                            // in characters, not bytes
  std::optional<std::string> fill_char;
  bool narrow = false;
  bool note = false;
  std::optional<CommentMark> comment;
  bool link = false;
  std::optional<PivotCellInfo> pivot;
  LongText long_input;
  LongText long_display;
  // The reply lists only the first kShownCellChars characters of the text (index_long_texts).
  bool input_partial = false;
  bool display_partial = false;
  friend bool operator==(const CellDisplay&, const CellDisplay&) = default;

  std::string_view input_text() const {
    return long_input.text.view().empty() ? std::string_view(input) : long_input.text.view();
  }
  std::string_view display_text() const {
    return long_display.text.view().empty() ? std::string_view(display)
                                            : long_display.text.view();
  }
};

struct PatchSheetCells {
  SheetId sheet = 0;
  std::vector<CellDisplay> cells;
};
struct PatchSheetCols {
  SheetId sheet = 0;
  std::vector<ColView> cols;
};
// Rows that all take the same entry, as ascending runs of consecutive rows (first, last): a long
// row list, such as a filter leaves when it hides or shows many rows, travels this way.
struct RowRuns {
  RowView entry;  // its `row` is unused
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  friend bool operator==(const RowRuns&, const RowRuns&) = default;
};
struct PatchSheetRows {
  SheetId sheet = 0;
  std::vector<RowView> rows;
  std::vector<RowRuns> runs = {};  // rows of no entry in `rows`
};
// The cells of one sheet that a big change touched, where the patch lists the records only of those
// inside `shown`, the rectangles the page holds. The page drops what it holds of `ranges` outside
// them and asks for it again as it does when it scrolls.
struct PatchSheetRanges {
  SheetId sheet = 0;
  std::vector<CellRect> ranges;  // cover every changed cell of the sheet
  std::vector<CellRect> shown;
  // Rectangles that hold only changed cells and cover every one, listed or not (they may
  // overlap): for the core's own checks of what the change touched, never written.
  std::vector<CellRect> touched;
};
// Lines of a sheet that a step moved as a whole and changed in no other way, and the cells inside
// their area that later parts of the same step changed: for the core's own checks, never written.
struct MovedLines {
  std::shared_ptr<const model::LinePermutation> permutation;
  std::vector<CellRect> later;
};
struct PatchSheetMerges {
  SheetId sheet = 0;
  std::vector<CellRect> merges;  // every merged area of the sheet after the change
};

struct StructuralChange {
  SheetId sheet = 0;
  StructuralKind kind = StructuralKind::insertRows;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
};

struct NameInfo {
  std::string name;
  std::optional<SheetId> sheet;  // none: workbook-wide
  std::string refers_to;
  std::optional<std::string> comment;
  bool hidden = false;
  std::optional<BuiltinName> builtin;
  std::optional<SheetRect> range;
};

struct CalcOptionsInfo {
  model::CalcSettings options;
  bool needs_calc = false;
};

struct RemoveDuplicatesReply {
  std::uint32_t removed = 0;
  std::uint32_t remaining = 0;
};

// A pivot table that a slicer filters.
struct SlicerPivotTable {
  std::uint32_t id = 0;
  std::string name;
  SheetId sheet = 0;
};

// One slicer with its cache's source, order and buttons.
struct SlicerItems {
  model::Slicer slicer;
  model::SlicerSource source;
  model::SlicerSort sort = model::SlicerSort::Ascending;
  std::vector<model::SlicerItem> items;
  std::vector<SlicerPivotTable> pivot_tables;
};

struct SheetInfo {
  SheetId id = 0;
  std::string name;
  std::optional<model::Color> tab_color;
  bool hidden = false;
  bool very_hidden = false;
  std::optional<SheetView> view;  // none when it holds only its defaults
  std::optional<AutoFilter> auto_filter;
  std::optional<SortState> sort_state;
  std::vector<model::Table> tables;
  std::optional<OutlineProps> outline;  // none when both summary flags are true
  std::vector<std::uint32_t> row_breaks;
  std::vector<std::uint32_t> col_breaks;
  std::pair<std::uint8_t, std::uint8_t> max_outline{0, 0};  // rows, then columns
  std::optional<model::SheetProtection> protection;         // none: not protected
  std::vector<SlicerItems> slicers;
  bool chart_sheet = false;
  model::PageSetup page_setup;  // as the file gave it, which the print panel starts from
};

// What an edit changed. The complete-state fields are set only by changes that touch that state;
// the five sheet lists hold each id at most once.
struct Patch {
  std::optional<std::vector<SheetInfo>> sheets;
  std::vector<PatchSheetCells> cells;
  std::vector<PatchSheetRanges> changed_ranges;
  std::vector<PatchSheetCols> cols;
  std::vector<PatchSheetRows> rows;
  std::optional<std::vector<model::CellStyle>> styles;
  std::optional<std::string> cycle;  // the first cell of a circular reference, as an address
  std::vector<StructuralChange> structural;
  std::vector<PatchSheetMerges> merges;
  std::optional<SheetId> activate_sheet;
  std::vector<SheetId> cf_sheets;
  std::vector<SheetId> chart_sheets;
  std::vector<SheetId> sparkline_sheets;
  std::optional<std::vector<NameInfo>> names;
  std::vector<replies::PatchSheetAnnotations> annotations;  // each sheet's lists whole
  std::optional<std::vector<model::Person>> persons;
  std::vector<SheetId> pivot_sheets;
  std::optional<std::vector<std::uint32_t>> stale_pivots;  // set and empty is written []
  std::optional<RemoveDuplicatesReply> duplicates;
  // The cells a flash fill wrote, when the core applied its program itself.
  std::optional<std::uint32_t> flash_filled;
  std::vector<SheetId> picture_sheets;
  std::optional<model::WorkbookProtection> workbook_protection;
  std::optional<model::TableStyles> table_styles;
  std::optional<CalcOptionsInfo> calc;
  std::vector<formula::SharedText> texts;  // the long texts its cells name, each once
  // Sheets whose cell records a later line edit of the same step dropped, so that what they
  // changed is known only as somewhere on the sheet: for the core's own checks, never written.
  std::vector<SheetId> reshaped;
  // A sheet's moved lines, when the step changed nothing of that sheet before moving them.
  std::vector<MovedLines> moved;
};

struct ApplyReply {
  std::uint64_t revision = 0;
  Patch patch;
  bool can_undo = false;
  bool can_redo = false;
  bool dirty = false;
};

struct DocumentInfo {
  std::vector<SheetInfo> sheets;
  std::vector<model::CellStyle> styles;
  std::uint64_t revision = 0;
  std::vector<NameInfo> names;
  std::vector<model::Person> persons;
  std::vector<std::uint32_t> stale_pivots;
  std::optional<model::WorkbookProtection> workbook_protection;
  SheetId active_sheet = 0;
  std::optional<model::TableStyles> table_styles;  // none: no custom style and no default name
  CalcOptionsInfo calc;
  model::ThemeColors theme = model::default_theme();  // written by slot name
};

struct ImportWarning {
  std::string code;
  std::map<std::string, std::string> params;  // written in ascending byte order of the keys
  std::string text;
  std::uint64_t count = 0;
};

// A pivot table of a sheet as the range snapshot lists it.
struct PivotInfo {
  std::uint32_t id = 0;
  std::string name;
  CellRect location;
  CellRect table;  // the location when it has not been rendered
  std::string style;
  bool banded = false;
  bool banded_cols = false;
  bool row_headers = false;
  bool col_headers = false;
  bool stale = false;
  bool read_only = false;
};

// What the conditional formats make of one cell of a block.
struct CellCf {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::CfDisplay cf;
};

struct RangeSnapshot {
  SheetId sheet = 0;
  CellRect rect;  // written as the keys r0, c0, r1, c1 beside "sheet"
  std::vector<CellDisplay> cells;
  std::vector<ColView> cols;
  std::vector<RowView> rows;
  SheetFormat format;
  std::vector<CellRect> merges;
  std::vector<CellCf> cf;
  std::vector<model::DataValidation> validations;
  std::vector<ChartObject> charts;
  std::vector<PivotInfo> pivots;
  std::vector<SparklineGroupData> sparklines;
  std::vector<formula::SharedText> texts;  // the long texts its cells name, each once
};

// Numbers the long texts of the cells, each distinct text once in order of first use, and lists
// them in `texts`: a reply then carries one copy of a text however many cells show it. A text of
// more than kShownCellChars characters is listed cut to that many, and its cell marked partial.
void index_long_texts(RangeSnapshot& block);
void index_long_texts(Patch& patch);

// {"mode","fullCalcOnLoad","r1c1"}, all three always.
void write_calc_options_json(platform::json::Writer& writer, const model::CalcSettings& settings);

// Protection as the page gets it: the flags and whether a password is set. The password record
// itself (a legacy 16-bit hash is trivially inverted) stays in the document.
void write_sheet_protection_reply(platform::json::Writer& writer,
                                  const model::SheetProtection& protection);
void write_workbook_protection_reply(platform::json::Writer& writer,
                                     const model::WorkbookProtection& protection);

// The keys of a name record without its braces; the names query adds its value after them.
void write_name_info_members(platform::json::Writer& writer, const NameInfo& name);

void serialize_apply_reply(const ApplyReply& reply, platform::json::Writer& writer);

}  // namespace norva::core

namespace norva::platform::json {

NORVA_CORE_DECLARE_WRITE(core::SlicerItems);
NORVA_CORE_DECLARE_WRITE(core::CellValueKind);
NORVA_CORE_DECLARE_WRITE(core::CommentMark);
NORVA_CORE_DECLARE_WRITE(core::StructuralKind);
NORVA_CORE_DECLARE_WRITE(core::PivotCellRole);
NORVA_CORE_DECLARE_WRITE(core::BuiltinName);
NORVA_CORE_DECLARE_WRITE(core::PivotCellInfo);
NORVA_CORE_DECLARE_WRITE(core::CellDisplay);
NORVA_CORE_DECLARE_WRITE(core::CellCf);
NORVA_CORE_DECLARE_WRITE(core::PatchSheetCells);
NORVA_CORE_DECLARE_WRITE(core::PatchSheetRanges);
NORVA_CORE_DECLARE_WRITE(core::PatchSheetCols);
NORVA_CORE_DECLARE_WRITE(core::RowRuns);
NORVA_CORE_DECLARE_WRITE(core::PatchSheetRows);
NORVA_CORE_DECLARE_WRITE(core::PatchSheetMerges);
NORVA_CORE_DECLARE_WRITE(core::StructuralChange);
NORVA_CORE_DECLARE_WRITE(core::NameInfo);
NORVA_CORE_DECLARE_WRITE(core::CalcOptionsInfo);
NORVA_CORE_DECLARE_WRITE(core::RemoveDuplicatesReply);
NORVA_CORE_DECLARE_WRITE(core::SheetInfo);
NORVA_CORE_DECLARE_WRITE(core::Patch);
NORVA_CORE_DECLARE_WRITE(core::ApplyReply);
NORVA_CORE_DECLARE_WRITE(core::DocumentInfo);
NORVA_CORE_DECLARE_WRITE(core::ImportWarning);
NORVA_CORE_DECLARE_WRITE(core::PivotInfo);
NORVA_CORE_DECLARE_WRITE(core::RangeSnapshot);

}  // namespace norva::platform::json
