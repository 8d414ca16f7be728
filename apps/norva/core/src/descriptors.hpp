#pragma once
// One descriptor per command record: its kind, its JSON fields (one json::Struct that reads and
// writes it), its handler, its protection guard and its before-image reach. The declarations
// stand here, one line a kind, grouped by the family whose source defines them next to the
// handler; descriptors.cpp folds them into the dispatch tables once. A record in
// `CommandPayloads` without a descriptor here, or a descriptor without a stated reach, does not
// compile.
//
// Adding a kind: its tag at the end of NORVA_COMMAND_KINDS and its record in command.hpp (and in
// `CommandPayloads`), its line below naming its guard and reach, and in its family's source the
// handler `apply` and the fields (NORVA_COMMAND_FIELDS).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "norva/core/annotation_commands.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/page_types.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

// The failure of any `CoreResult`, so that a handler can `return fail(error);`.
inline std::unexpected<CoreError> fail(CoreError e) {
  return std::unexpected(std::move(e));
}

// What a command can change beside what its own handler undoes. Only these parts of the
// workbook are imaged before it runs, so a cell edit copies no workbook-wide list.
struct Reach {
  bool names = false;      // the name list, for the patch
  bool own_names = false;  // the handler's inverse already restores the names
  bool sheets = false;     // tables, annotations, persons and filter states of every sheet
  bool pivots = false;
  bool rules = false;
  bool charts = false;  // chart objects and sparkline groups of every sheet
  // The slicer state, also while the workbook has no slicer cache yet (it is imaged whenever it
  // has one).
  bool slicers = false;
  // The annotation lists of one sheet (or all), when `sheets` does not image them all anyway.
  std::optional<AnnotationReach> annotations = std::nullopt;

  // Whether the pipeline images some of what the command changes: a handler that leaves all of
  // its change to those images answers no inverse of its own and is still undone.
  constexpr bool imaged() const {
    return (names && !own_names) || sheets || pivots || rules || charts || slicers ||
           annotations.has_value();
  }

  constexpr Reach& operator|=(const Reach& other) {
    names |= other.names;
    own_names &= other.own_names;
    sheets |= other.sheets;
    pivots |= other.pivots;
    rules |= other.rules;
    charts |= other.charts;
    slicers |= other.slicers;
    if (other.annotations) join_annotations(*other.annotations);
    return *this;
  }

 private:
  // Parts on two sheets image the reached kinds of every sheet.
  constexpr void join_annotations(const AnnotationReach& other) {
    if (!annotations) {
      annotations = other;
      return;
    }
    AnnotationReach& mine = *annotations;
    const bool mine_lists = mine.notes || mine.threads || mine.hyperlinks;
    const bool other_lists = other.notes || other.threads || other.hyperlinks;
    if (!mine_lists) {
      mine.sheet = other.sheet;
    } else if (other_lists && mine.sheet != other.sheet) {
      mine.sheet.reset();
    }
    mine.notes |= other.notes;
    mine.threads |= other.threads;
    mine.hyperlinks |= other.hyperlinks;
  }
};

inline constexpr Reach kOwnReach{};
inline constexpr Reach kNameReach{.names = true, .own_names = true};
// The model moves rules, chart references and sparklines with the lines, and turns those that
// read a deleted sheet into #REF!.
inline constexpr Reach kWholeReach{
    .names = true, .sheets = true, .pivots = true, .rules = true, .charts = true};
// Adding, copying or renaming a sheet changes what names, rules and chart references that mention
// its name read, so those records are imaged for the command's inverse.
inline constexpr Reach kAddSheetReach{.names = true, .rules = true, .charts = true};
inline constexpr Reach kSheetCopyReach{
    .names = true, .sheets = true, .pivots = true, .rules = true, .charts = true};
inline constexpr Reach kRenameReach{
    .names = true, .sheets = true, .pivots = true, .rules = true, .charts = true};

template <class P>
struct Descriptor;

// The checks that protection makes of a request's command, shared by the guards.
namespace guards {
CoreResult<void> sheet_unprotected(const model::Workbook& workbook, SheetId sheet);
CoreResult<void> structure_unlocked(const model::Workbook& workbook);
CoreResult<void> format_cells(const model::Workbook& workbook, SheetId sheet);
// One lock of the sheet's protection, such as inserting rows.
CoreResult<void> sheet_lock(const model::Workbook& workbook, SheetId sheet,
                            bool model::SheetProtection::*lock);
// The format-rows or format-columns lock.
CoreResult<void> lines(const model::Workbook& workbook, SheetId sheet, bool rows);
// Any locked cell of the rectangle (corners in any order) refuses it while the sheet is protected.
CoreResult<void> range_unlocked(const model::Workbook& workbook, SheetId sheet, std::uint32_t r0,
                                std::uint32_t c0, std::uint32_t r1, std::uint32_t c1);
inline CoreResult<void> range_unlocked(const model::Workbook& workbook, SheetId sheet,
                                       const CellRect& rect) {
  return range_unlocked(workbook, sheet, rect.r0, rect.c0, rect.r1, rect.c1);
}

// The standard guards, named in a descriptor's line.
template <class P>
CoreResult<void> unguarded(const model::Workbook&, const P&) {
  return {};
}
template <class P>
CoreResult<void> sheet(const model::Workbook& workbook, const P& command) {
  return sheet_unprotected(workbook, command.sheet);
}
template <class P>
CoreResult<void> structure(const model::Workbook& workbook, const P&) {
  return structure_unlocked(workbook);
}
template <class P>
CoreResult<void> formats(const model::Workbook& workbook, const P& command) {
  return format_cells(workbook, command.sheet);
}
// Locked cells of the command's rectangle.
template <class P>
CoreResult<void> cells(const model::Workbook& workbook, const P& command) {
  return range_unlocked(workbook, command.sheet, command.rect);
}
// The objects lock: charts, pictures, notes and slicers.
template <class P>
CoreResult<void> objects(const model::Workbook& workbook, const P& command) {
  return sheet_lock(workbook, command.sheet, &model::SheetProtection::objects);
}
template <class P>
CoreResult<void> columns(const model::Workbook& workbook, const P& command) {
  return lines(workbook, command.sheet, false);
}
template <class P>
CoreResult<void> rows(const model::Workbook& workbook, const P& command) {
  return lines(workbook, command.sheet, true);
}

}  // namespace guards

#define NORVA_COMMAND_APPLY(P) \
  static CoreResult<CommandOutcome> apply(ExecContext& ctx, const P& command);

#define NORVA_COMMAND_GUARD(P, Guard)                                                \
  static CoreResult<void> guard(const model::Workbook& workbook, const P& command) { \
    return guards::Guard<P>(workbook, command);                                      \
  }

#define NORVA_COMMAND_JSON(P)                                                    \
  static platform::json::Result<P> read(const platform::json::Payload& payload); \
  static void write(platform::json::Writer& writer, const P& command);           \
  static void describe(platform::json::Shape& shape);

// A kind read and written by its fields, with one of the standard guards and its reach.
#define NORVA_COMMAND(P, Kind, Guard, ...)                 \
  template <>                                              \
  struct Descriptor<P> {                                   \
    static constexpr CommandKind kind = CommandKind::Kind; \
    static constexpr Reach reach = __VA_ARGS__;            \
    NORVA_COMMAND_GUARD(P, Guard)                          \
    NORVA_COMMAND_APPLY(P)                                 \
    NORVA_COMMAND_JSON(P)                                  \
  };

// The same with its own guard, defined next to its handler.
#define NORVA_COMMAND_GUARDED(P, Kind, ...)                                           \
  template <>                                                                         \
  struct Descriptor<P> {                                                              \
    static constexpr CommandKind kind = CommandKind::Kind;                            \
    static constexpr Reach reach = __VA_ARGS__;                                       \
    static CoreResult<void> guard(const model::Workbook& workbook, const P& command); \
    NORVA_COMMAND_APPLY(P)                                                            \
    NORVA_COMMAND_JSON(P)                                                             \
  };

// The reader, writer and page shape of a kind from its json::Struct, in the family's source.
#define NORVA_COMMAND_FIELDS(P, Fields)                                                   \
  platform::json::Result<P> Descriptor<P>::read(const platform::json::Payload& payload) { \
    return Fields.read(payload);                                                          \
  }                                                                                       \
  void Descriptor<P>::write(platform::json::Writer& writer, const P& command) {           \
    Fields.write_fields(writer, command);                                                 \
  }                                                                                       \
  void Descriptor<P>::describe(platform::json::Shape& shape) {                            \
    platform::json::describe(Fields, platform::json::Side::read, shape);                  \
  }

// cell_commands.cpp
NORVA_COMMAND_GUARDED(commands::SetInput, setInput, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ClearRange, clearRange, kOwnReach)
NORVA_COMMAND_GUARDED(commands::RestoreCells, restoreCells, kOwnReach)

// paste.cpp: the rule and annotation lists are imaged when the paste carries them.
template <>
struct Descriptor<commands::PasteRange> {
  static constexpr CommandKind kind = CommandKind::pasteRange;
  static Reach reach(const commands::PasteRange& command, std::size_t depth);
  static CoreResult<void> guard(const model::Workbook& workbook,
                                const commands::PasteRange& command, std::size_t depth);
  NORVA_COMMAND_APPLY(commands::PasteRange)
  NORVA_COMMAND_JSON(commands::PasteRange)
};

// fill.cpp
NORVA_COMMAND_GUARDED(commands::FillRange, fillRange, kOwnReach)

// calc_commands.cpp
NORVA_COMMAND(commands::SetCalcOptions, setCalcOptions, unguarded, kOwnReach)
NORVA_COMMAND(commands::CalculateNow, calculateNow, unguarded, kOwnReach)
NORVA_COMMAND(commands::CalculateSheet, calculateSheet, unguarded, kOwnReach)

// calc_tools.cpp
NORVA_COMMAND_GUARDED(commands::ApplyNames, applyNames, kOwnReach)
NORVA_COMMAND_GUARDED(commands::PasteNameList, pasteNameList, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ConvertToNumber, convertToNumber, kOwnReach)

// style_family.cpp
NORVA_COMMAND(ApplyStyle, applyStyle, formats, kOwnReach)
NORVA_COMMAND(SetBorders, setBorders, formats, kOwnReach)
NORVA_COMMAND(RestoreStyles, restoreStyles, formats, kOwnReach)
NORVA_COMMAND(SetTableStyles, setTableStyles, unguarded, kOwnReach)

// names.cpp
NORVA_COMMAND(commands::DefineName, defineName, unguarded, kNameReach)
NORVA_COMMAND(commands::UpdateName, updateName, unguarded, kNameReach)
NORVA_COMMAND(commands::DeleteName, deleteName, unguarded, kNameReach)
NORVA_COMMAND(commands::CreateNamesFromSelection, createNamesFromSelection, sheet, kNameReach)
NORVA_COMMAND(commands::RestoreNames, restoreNames, unguarded, kNameReach)

// merge_commands.cpp
NORVA_COMMAND(commands::MergeCells, mergeCells, sheet, kOwnReach)
NORVA_COMMAND(commands::UnmergeCells, unmergeCells, sheet, kOwnReach)
NORVA_COMMAND(commands::RestoreMerges, restoreMerges, sheet, kOwnReach)

// protection.cpp: the passwords guard these; a restore from a request would get round them, so it
// is refused while the protection stands, as the other restores are.
NORVA_COMMAND(commands::ProtectSheet, protectSheet, unguarded, kOwnReach)
NORVA_COMMAND(commands::UnprotectSheet, unprotectSheet, unguarded, kOwnReach)
NORVA_COMMAND(commands::ProtectWorkbook, protectWorkbook, unguarded, kOwnReach)
NORVA_COMMAND(commands::UnprotectWorkbook, unprotectWorkbook, unguarded, kOwnReach)
NORVA_COMMAND(commands::RestoreSheetProtection, restoreSheetProtection, sheet, kOwnReach)
NORVA_COMMAND_GUARDED(commands::RestoreWorkbookProtection, restoreWorkbookProtection, kOwnReach)

// line_commands.cpp
NORVA_COMMAND(commands::SetColWidth, setColWidth, columns, kOwnReach)
NORVA_COMMAND(commands::SetRowHeight, setRowHeight, rows, kOwnReach)
NORVA_COMMAND(commands::SetColHidden, setColHidden, columns, kOwnReach)
NORVA_COMMAND(commands::SetRowHidden, setRowHidden, rows, kOwnReach)
NORVA_COMMAND(commands::RestoreCols, restoreCols, columns, kOwnReach)
NORVA_COMMAND(commands::RestoreRows, restoreRows, rows, kOwnReach)

// structure_commands.cpp
NORVA_COMMAND_GUARDED(commands::InsertRows, insertRows, kWholeReach)
NORVA_COMMAND_GUARDED(commands::DeleteRows, deleteRows, kWholeReach)
NORVA_COMMAND_GUARDED(commands::InsertCols, insertCols, kWholeReach)
NORVA_COMMAND_GUARDED(commands::DeleteCols, deleteCols, kWholeReach)
NORVA_COMMAND(commands::SetPageBreaks, setPageBreaks, sheet, kOwnReach)

// picture_commands.cpp
NORVA_COMMAND(commands::RestorePictures, restorePictures, sheet, kOwnReach)
NORVA_COMMAND(commands::AddPicture, addPicture, objects, kOwnReach)
NORVA_COMMAND(commands::SetPictureAnchor, setPictureAnchor, objects, kOwnReach)
NORVA_COMMAND(commands::RemovePicture, removePicture, objects, kOwnReach)
NORVA_COMMAND(commands::ReorderPicture, reorderPicture, objects, kOwnReach)
NORVA_COMMAND(commands::SetPictureFormat, setPictureFormat, objects, kOwnReach)

// cell_shift_commands.cpp
NORVA_COMMAND(commands::InsertCells, insertCells, sheet, kWholeReach)
NORVA_COMMAND(commands::DeleteCells, deleteCells, sheet, kWholeReach)

// sheet_commands.cpp
NORVA_COMMAND(commands::AddSheet, addSheet, structure, kAddSheetReach)
NORVA_COMMAND(commands::RenameSheet, renameSheet, structure, kRenameReach)
NORVA_COMMAND(commands::MoveSheet, moveSheet, structure, kOwnReach)
NORVA_COMMAND(commands::DeleteSheet, deleteSheet, structure, kWholeReach)
NORVA_COMMAND(commands::RestoreSheet, restoreSheet, structure, kSheetCopyReach)
NORVA_COMMAND(commands::DuplicateSheet, duplicateSheet, structure, kSheetCopyReach)
NORVA_COMMAND(commands::SetSheetTabColor, setSheetTabColor, structure, kOwnReach)
NORVA_COMMAND(commands::SetSheetHidden, setSheetHidden, structure, kOwnReach)
NORVA_COMMAND(commands::SetFreeze, setFreeze, unguarded, kOwnReach)
NORVA_COMMAND(commands::SetSheetView, setSheetView, unguarded, kOwnReach)

// sort_filter_commands.cpp: sorts move rules and annotations with their lines, which the
// pipeline images; the filter commands restore their rows and filter state themselves.
NORVA_COMMAND_GUARDED(commands::SortRange, sortRange, kWholeReach)
NORVA_COMMAND_GUARDED(commands::SortSheetByColumn, sortSheetByColumn, kWholeReach)
NORVA_COMMAND(commands::PermuteLines, permuteLines, sheet, kOwnReach)
NORVA_COMMAND(commands::SetAutoFilter, setAutoFilter, sheet, kOwnReach)
NORVA_COMMAND_GUARDED(commands::SetFilterColumn, setFilterColumn, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ClearFilters, clearFilters, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ReapplyFilter, reapplyFilter, kOwnReach)

// tables.cpp: a table named by its id is guarded by the protection of its sheet. The table
// lists of every sheet are imaged; renames and column removals rewrite names and rules too.
inline constexpr Reach kTableReach{.sheets = true};
// Commands that push or pull the cells beside a table move them as a cut, rules included.
inline constexpr Reach kTableMoveReach{.sheets = true, .rules = true};
inline constexpr Reach kTableRewriteReach{.names = true, .sheets = true, .rules = true};
NORVA_COMMAND(commands::CreateTable, createTable, sheet, kTableMoveReach)
NORVA_COMMAND_GUARDED(commands::RenameTable, renameTable, kTableRewriteReach)
NORVA_COMMAND_GUARDED(commands::SetTableStyle, setTableStyle, kTableReach)
NORVA_COMMAND_GUARDED(commands::SetTableOptions, setTableOptions, kTableMoveReach)
NORVA_COMMAND_GUARDED(commands::SetTotalsFunction, setTotalsFunction, kTableReach)
NORVA_COMMAND_GUARDED(commands::ResizeTable, resizeTable, kTableRewriteReach)
NORVA_COMMAND_GUARDED(commands::ConvertToRange, convertToRange, kTableRewriteReach)
NORVA_COMMAND_GUARDED(commands::InsertTableRows, insertTableRows, kTableMoveReach)
NORVA_COMMAND_GUARDED(commands::DeleteTableRows, deleteTableRows, kTableMoveReach)
NORVA_COMMAND_GUARDED(commands::InsertTableCols, insertTableCols, kTableMoveReach)
NORVA_COMMAND_GUARDED(commands::DeleteTableCols, deleteTableCols, kTableRewriteReach)
NORVA_COMMAND(commands::RestoreTables, restoreTables, sheet, kOwnReach)
// A column rename writes the shown header cell, so it is checked as typing into that cell is.
NORVA_COMMAND_GUARDED(commands::RenameTableColumn, renameTableColumn, kTableRewriteReach)
// sort_filter_commands.cpp: the filter runs over the table's rows; the table list is imaged.
NORVA_COMMAND_GUARDED(commands::SetTableFilter, setTableFilter, kTableReach)

// restore_commands.cpp
NORVA_COMMAND(commands::RestoreFilterState, restoreFilterState, sheet, kOwnReach)
NORVA_COMMAND(commands::RestoreCharts, restoreCharts, sheet, kOwnReach)
NORVA_COMMAND(commands::SetSparklineGroups, setSparklineGroups, unguarded, kOwnReach)

// slicer_commands.cpp: the pipeline images the slicer state around each, and the table lists
// for the selections that set a table's filter; the pivot edits image the pivot state
// themselves. A slicer named by its id is guarded by its sheet's objects lock, a selection by
// the locks of what it filters.
inline constexpr Reach kSlicerReach{.slicers = true};
inline constexpr Reach kSlicerFilterReach{.sheets = true, .slicers = true};
NORVA_COMMAND(commands::InsertSlicers, insertSlicers, objects, kSlicerReach)
NORVA_COMMAND_GUARDED(commands::SetSlicerSelection, setSlicerSelection, kSlicerFilterReach)
NORVA_COMMAND_GUARDED(commands::UpdateSlicer, updateSlicer, kSlicerReach)
NORVA_COMMAND_GUARDED(commands::DeleteSlicer, deleteSlicer, kSlicerFilterReach)
NORVA_COMMAND(commands::SetSlicerConnections, setSlicerConnections, unguarded, kSlicerReach)
NORVA_COMMAND_GUARDED(commands::RestoreSlicers, restoreSlicers, kOwnReach)

// chart_commands.cpp
NORVA_COMMAND(commands::AddChart, addChart, objects, kOwnReach)
NORVA_COMMAND(commands::InsertPivotChart, insertPivotChart, objects, kOwnReach)
NORVA_COMMAND(commands::UpdateChart, updateChart, objects, kOwnReach)
NORVA_COMMAND(commands::SetChartSeries, setChartSeries, objects, kOwnReach)
NORVA_COMMAND(commands::RemoveChart, removeChart, objects, kOwnReach)
NORVA_COMMAND(commands::SetChartSheet, setChartSheet, unguarded, kOwnReach)
NORVA_COMMAND(commands::SetChartAnchor, setChartAnchor, objects, kOwnReach)

// pivot_commands.cpp reads and writes the payloads, pivots.cpp applies them: each handler
// images the pivot state itself and answers restorePivots in its inverse. The guards stand next
// to the handlers: a pivot table's sheet, its output's sheet and, for a new sheet, the structure.
// Grouping, calculated fields and items, filter pages and the restore pass protection: the
// output of a pivot command that passes may be written, locked cells or not.
NORVA_COMMAND(commands::RestorePivots, restorePivots, unguarded, kOwnReach)
NORVA_COMMAND_GUARDED(commands::CreatePivot, createPivot, kOwnReach)
NORVA_COMMAND_GUARDED(commands::UpdatePivot, updatePivot, kOwnReach)
NORVA_COMMAND_GUARDED(commands::RefreshPivot, refreshPivot, kOwnReach)
NORVA_COMMAND_GUARDED(commands::DeletePivot, deletePivot, kOwnReach)
NORVA_COMMAND_GUARDED(commands::MovePivot, movePivot, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ExpandCollapse, expandCollapse, kOwnReach)
NORVA_COMMAND_GUARDED(commands::SetPageFilter, setPageFilter, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ChangePivotSource, changePivotSource, kOwnReach)
NORVA_COMMAND_GUARDED(commands::ShowPivotDetails, showPivotDetails, kOwnReach)
NORVA_COMMAND(commands::GroupPivotField, groupPivotField, unguarded, kOwnReach)
NORVA_COMMAND(commands::UngroupPivotField, ungroupPivotField, unguarded, kOwnReach)
NORVA_COMMAND(commands::SetCalculatedField, setCalculatedField, unguarded, kOwnReach)
NORVA_COMMAND(commands::SetCalculatedItem, setCalculatedItem, unguarded, kOwnReach)
// Its pages are new sheets, which a locked structure forbids whatever the sheet's own flags say.
NORVA_COMMAND(commands::ShowReportFilterPages, showReportFilterPages, structure, kOwnReach)

// cfdv.cpp: the restores are guarded as the commands whose inverses they are, so that a request
// cannot get round a sheet's protection with one.
NORVA_COMMAND(commands::AddCfRule, addCfRule, sheet, kOwnReach)
NORVA_COMMAND(commands::UpdateCfRule, updateCfRule, sheet, kOwnReach)
NORVA_COMMAND(commands::RemoveCfRule, removeCfRule, sheet, kOwnReach)
NORVA_COMMAND(commands::ReorderCfRule, reorderCfRule, sheet, kOwnReach)
NORVA_COMMAND(commands::ClearCf, clearCf, sheet, kOwnReach)
NORVA_COMMAND(commands::SetValidation, setValidation, sheet, kOwnReach)
NORVA_COMMAND(commands::RemoveValidation, removeValidation, sheet, kOwnReach)
NORVA_COMMAND(commands::RestoreCfRules, restoreCfRules, sheet, kOwnReach)
NORVA_COMMAND(commands::RestoreValidations, restoreValidations, sheet, kOwnReach)
// data_tools.cpp, outline_commands.cpp, subtotals.cpp: table mode of remove duplicates rewrites a
// table, consolidation the destination's built-in name; subtotals insert and delete rows.
inline constexpr Reach kDataToolTableReach{.sheets = true};
inline constexpr Reach kConsolidateReach{.names = true};
NORVA_COMMAND(commands::RemoveDuplicates, removeDuplicates, cells, kDataToolTableReach)
NORVA_COMMAND(commands::TextToColumns, textToColumns, sheet, kOwnReach)
NORVA_COMMAND(commands::Consolidate, consolidate, sheet, kConsolidateReach)
NORVA_COMMAND(commands::FlashFill, flashFill, sheet, kOwnReach)
NORVA_COMMAND(commands::GroupOutline, groupOutline, sheet, kOwnReach)
NORVA_COMMAND(commands::SetOutlineCollapsed, setOutlineCollapsed, sheet, kOwnReach)
NORVA_COMMAND(commands::ShowOutlineLevel, showOutlineLevel, sheet, kOwnReach)
NORVA_COMMAND(commands::ClearOutline, clearOutline, sheet, kOwnReach)
NORVA_COMMAND(commands::SetOutlineProps, setOutlineProps, sheet, kOwnReach)
NORVA_COMMAND(commands::AutoOutline, autoOutline, sheet, kOwnReach)
NORVA_COMMAND(commands::Subtotal, subtotal, sheet, kWholeReach)
NORVA_COMMAND(commands::RemoveSubtotals, removeSubtotals, sheet, kWholeReach)

// annotations.cpp: each images only the annotation lists its record can change.
#define NORVA_ANNOTATION_COMMAND(P, Kind)                                            \
  template <>                                                                        \
  struct Descriptor<P> {                                                             \
    static constexpr CommandKind kind = CommandKind::Kind;                           \
    static Reach reach(const P& command, std::size_t depth);                         \
    static CoreResult<void> guard(const model::Workbook& workbook, const P& command, \
                                  std::size_t depth);                                \
    NORVA_COMMAND_APPLY(P)                                                           \
    NORVA_COMMAND_JSON(P)                                                            \
  };
NORVA_ANNOTATION_COMMAND(commands::SetNote, setNote)
NORVA_ANNOTATION_COMMAND(commands::DeleteNote, deleteNote)
NORVA_ANNOTATION_COMMAND(commands::ShowHideNote, showHideNote)
NORVA_ANNOTATION_COMMAND(commands::ConvertNotesToComments, convertNotesToComments)
NORVA_ANNOTATION_COMMAND(commands::AddComment, addComment)
NORVA_ANNOTATION_COMMAND(commands::ReplyComment, replyComment)
NORVA_ANNOTATION_COMMAND(commands::EditComment, editComment)
NORVA_ANNOTATION_COMMAND(commands::DeleteReply, deleteReply)
NORVA_ANNOTATION_COMMAND(commands::DeleteThread, deleteThread)
NORVA_ANNOTATION_COMMAND(commands::ResolveThread, resolveThread)
NORVA_ANNOTATION_COMMAND(commands::SetUser, setUser)
NORVA_ANNOTATION_COMMAND(commands::SetHyperlink, setHyperlink)
NORVA_ANNOTATION_COMMAND(commands::RemoveHyperlink, removeHyperlink)
NORVA_ANNOTATION_COMMAND(commands::RestoreAnnotations, restoreAnnotations)
NORVA_ANNOTATION_COMMAND(commands::RestorePersons, restorePersons)
#undef NORVA_ANNOTATION_COMMAND

// executor.cpp: a compound's reach and guard are its parts', to the executor's nesting limit.
template <>
struct Descriptor<commands::Compound> {
  static constexpr CommandKind kind = CommandKind::compound;
  static Reach reach(const commands::Compound& command, std::size_t depth);
  static CoreResult<void> guard(const model::Workbook& workbook, const commands::Compound& command,
                                std::size_t depth);
  static CoreResult<CommandOutcome> apply(ExecContext& ctx, const commands::Compound& command);
  NORVA_COMMAND_JSON(commands::Compound)
};

// An `OutlineAxis`: "rows" or "cols" (or the one-key object form), read as "is columns".
platform::json::Result<bool> read_columns_axis(const platform::json::Value& value);
struct ColumnsAxisReader {
  static constexpr std::string_view kTypeText = "'rows' | 'cols'";
  platform::json::Result<bool> operator()(const platform::json::Value& value) const {
    return read_columns_axis(value);
  }
};
void write_columns_axis(platform::json::Writer& writer, bool columns);

// The dispatch over a command's record, one table lookup each.
Reach command_reach(const NorvaCommand& command, std::size_t depth);
CoreResult<void> command_guard(const model::Workbook& workbook, const NorvaCommand& command,
                               std::size_t depth);
CoreResult<CommandOutcome> command_apply(ExecContext& ctx, const NorvaCommand& command);
// The record's own `sheet` field, if it has one.
SheetId* command_sheet(NorvaCommand& command);

}  // namespace norva::core
