#pragma once
// NorvaCommand: one change of a document, read from the "command" of an apply request or from a
// compound's list. The 146 request kinds keep a fixed order, their index on the wire; the core's own
// inverse kinds come after them. The inverses the core makes stay in memory; a command is written
// only where a tool or a test needs its text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "norva/core/annotation_commands.hpp"
#include "norva/core/pivot_commands.hpp"
#include "norva/core/data_tool_commands.hpp"
#include "norva/core/positions.hpp"
#include "norva/core/slicer_commands.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/core/table_commands.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

// Every command kind in its fixed order: a kind's position is its index on the wire, and its
// name is its tag.
#define NORVA_COMMAND_KINDS(X) \
  X(setInput)                  \
  X(clearRange)                \
  X(applyStyle)                \
  X(setBorders)                \
  X(setColWidth)               \
  X(setRowHeight)              \
  X(setColHidden)              \
  X(setRowHidden)              \
  X(insertRows)                \
  X(deleteRows)                \
  X(insertCols)                \
  X(deleteCols)                \
  X(insertCells)               \
  X(deleteCells)               \
  X(addSheet)                  \
  X(renameSheet)               \
  X(deleteSheet)               \
  X(duplicateSheet)            \
  X(moveSheet)                 \
  X(setSheetTabColor)          \
  X(setFreeze)                 \
  X(setSheetView)              \
  X(setSheetHidden)            \
  X(mergeCells)                \
  X(unmergeCells)              \
  X(pasteRange)                \
  X(fillRange)                 \
  X(sortRange)                 \
  X(sortSheetByColumn)         \
  X(setAutoFilter)             \
  X(setFilterColumn)           \
  X(clearFilters)              \
  X(reapplyFilter)             \
  X(addCfRule)                 \
  X(updateCfRule)              \
  X(removeCfRule)              \
  X(reorderCfRule)             \
  X(clearCf)                   \
  X(setValidation)             \
  X(removeValidation)          \
  X(addChart)                  \
  X(insertPivotChart)          \
  X(updateChart)               \
  X(setChartAnchor)            \
  X(setChartSeries)            \
  X(removeChart)               \
  X(setChartSheet)             \
  X(setSparklineGroups)        \
  X(defineName)                \
  X(updateName)                \
  X(deleteName)                \
  X(createNamesFromSelection)  \
  X(setCalcOptions)            \
  X(calculateNow)              \
  X(calculateSheet)            \
  X(applyNames)                \
  X(convertToNumber)           \
  X(pasteNameList)             \
  X(setNote)                   \
  X(deleteNote)                \
  X(showHideNote)              \
  X(convertNotesToComments)    \
  X(addComment)                \
  X(replyComment)              \
  X(editComment)               \
  X(deleteReply)               \
  X(deleteThread)              \
  X(resolveThread)             \
  X(setUser)                   \
  X(setHyperlink)              \
  X(removeHyperlink)           \
  X(createPivot)               \
  X(updatePivot)               \
  X(refreshPivot)              \
  X(deletePivot)               \
  X(movePivot)                 \
  X(expandCollapse)            \
  X(setPageFilter)             \
  X(changePivotSource)         \
  X(showPivotDetails)          \
  X(groupPivotField)           \
  X(ungroupPivotField)         \
  X(setCalculatedField)        \
  X(setCalculatedItem)         \
  X(showReportFilterPages)     \
  X(createTable)               \
  X(renameTable)               \
  X(setTableStyle)             \
  X(setTableOptions)           \
  X(setTotalsFunction)         \
  X(resizeTable)               \
  X(convertToRange)            \
  X(insertTableRows)           \
  X(deleteTableRows)           \
  X(insertTableCols)           \
  X(deleteTableCols)           \
  X(setTableFilter)            \
  X(insertSlicers)             \
  X(setSlicerSelection)        \
  X(updateSlicer)              \
  X(deleteSlicer)              \
  X(setSlicerConnections)      \
  X(setTableStyles)            \
  X(removeDuplicates)          \
  X(textToColumns)             \
  X(groupOutline)              \
  X(setOutlineCollapsed)       \
  X(showOutlineLevel)          \
  X(clearOutline)              \
  X(setOutlineProps)           \
  X(autoOutline)               \
  X(consolidate)               \
  X(flashFill)                 \
  X(subtotal)                  \
  X(removeSubtotals)           \
  X(setPageBreaks)             \
  X(addPicture)                \
  X(setPictureAnchor)          \
  X(removePicture)             \
  X(setPictureFormat)          \
  X(reorderPicture)            \
  X(protectSheet)              \
  X(unprotectSheet)            \
  X(protectWorkbook)           \
  X(unprotectWorkbook)         \
  X(restoreSheetProtection)    \
  X(restoreWorkbookProtection) \
  X(restorePictures)           \
  X(restoreTables)             \
  X(renameTableColumn)         \
  X(restoreSlicers)            \
  X(restorePivots)             \
  X(restoreAnnotations)        \
  X(restorePersons)            \
  X(restoreNames)              \
  X(restoreFilterState)        \
  X(restoreCells)              \
  X(restoreStyles)             \
  X(restoreCols)               \
  X(restoreRows)               \
  X(restoreSheet)              \
  X(restoreMerges)             \
  X(restoreCfRules)            \
  X(restoreValidations)        \
  X(restoreCharts)             \
  X(compound)                  \
  X(permuteLines)

enum class CommandKind : std::uint8_t {
#define NORVA_COMMAND_KIND_ENUM(name) name,
  NORVA_COMMAND_KINDS(NORVA_COMMAND_KIND_ENUM)
#undef NORVA_COMMAND_KIND_ENUM
};
inline constexpr std::size_t kCommandKindCount =
    static_cast<std::size_t>(CommandKind::permuteLines) + 1;
// The kinds a request may carry come first; from `permuteLines` on they are inverses the core
// makes for itself, never read from a request.
inline constexpr std::size_t kRequestCommandKindCount =
    static_cast<std::size_t>(CommandKind::permuteLines);

std::string_view command_tag(CommandKind kind);
// Exact, case-sensitive match of a request kind's tag; no alternative names.
std::optional<CommandKind> match_norva_command_name(std::string_view tag);

struct NorvaCommand;

// A rectangle of one sheet written in one step (cell_commands.hpp).
struct CellsBlock;

namespace commands {

struct SetInput {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  friend bool operator==(const SetInput&, const SetInput&) = default;
};

struct ClearRange {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  friend bool operator==(const ClearRange&, const ClearRange&) = default;
};

struct SetCalcOptions {
  model::CalcSettings options;
  friend bool operator==(const SetCalcOptions&, const SetCalcOptions&) = default;
};

struct CalculateNow {
  friend bool operator==(const CalculateNow&, const CalculateNow&) = default;
};

struct CalculateSheet {
  SheetId sheet = 0;
  friend bool operator==(const CalculateSheet&, const CalculateSheet&) = default;
};

struct ConvertToNumber {
  SheetId sheet = 0;
  std::vector<CellRect> cells;  // ranges, despite the key's name
  friend bool operator==(const ConvertToNumber&, const ConvertToNumber&) = default;
};

struct DefineName {
  model::NameDef def;
  friend bool operator==(const DefineName&, const DefineName&) = default;
};

struct UpdateName {
  std::string name;
  std::optional<SheetId> sheet;
  model::NameDef def;
  friend bool operator==(const UpdateName&, const UpdateName&) = default;
};

struct DeleteName {
  std::string name;
  std::optional<SheetId> sheet;
  friend bool operator==(const DeleteName&, const DeleteName&) = default;
};

struct NameEdges {
  bool top = false;
  bool left = false;
  bool bottom = false;
  bool right = false;
  friend bool operator==(const NameEdges&, const NameEdges&) = default;
};

struct CreateNamesFromSelection {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  NameEdges edges;
  friend bool operator==(const CreateNamesFromSelection&,
                         const CreateNamesFromSelection&) = default;
};

struct ApplyNames {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  std::vector<std::string> names;
  bool ignore_relative = false;
  friend bool operator==(const ApplyNames&, const ApplyNames&) = default;
};

struct PasteNameList {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const PasteNameList&, const PasteNameList&) = default;
};

struct RestoreNames {
  std::vector<model::NameDef> names;
  friend bool operator==(const RestoreNames&, const RestoreNames&) = default;
};

// mergeCells and unmergeCells.
template <CommandKind Kind>
struct MergeRange {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  friend bool operator==(const MergeRange&, const MergeRange&) = default;
};
using MergeCells = MergeRange<CommandKind::mergeCells>;
using UnmergeCells = MergeRange<CommandKind::unmergeCells>;

// The neighbours of an inserted or deleted rectangle move along the shift; each command has its
// own two directions.
enum class InsertShiftDirection : std::uint8_t { right, down };
enum class DeleteShiftDirection : std::uint8_t { left, up };

// insertCells and deleteCells.
template <class Direction>
struct CellShift {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  Direction shift{};
  friend bool operator==(const CellShift&, const CellShift&) = default;
};
using InsertCells = CellShift<InsertShiftDirection>;
using DeleteCells = CellShift<DeleteShiftDirection>;

struct RestoreMerges {
  SheetId sheet = 0;
  std::vector<CellRect> merges;
  friend bool operator==(const RestoreMerges&, const RestoreMerges&) = default;
};

// A protect command replacing a protection that has a password must name that password.
struct ProtectSheet {
  SheetId sheet = 0;
  model::SheetProtection options;
  std::string password;
  std::optional<std::string> salt;
  std::optional<std::string> current_password;
  friend bool operator==(const ProtectSheet&, const ProtectSheet&) = default;
};

struct UnprotectSheet {
  SheetId sheet = 0;
  std::optional<std::string> password;
  friend bool operator==(const UnprotectSheet&, const UnprotectSheet&) = default;
};

struct ProtectWorkbook {
  bool structure = false;
  bool windows = false;
  std::string password;
  std::optional<std::string> salt;
  std::optional<std::string> current_password;
  friend bool operator==(const ProtectWorkbook&, const ProtectWorkbook&) = default;
};

struct UnprotectWorkbook {
  std::optional<std::string> password;
  friend bool operator==(const UnprotectWorkbook&, const UnprotectWorkbook&) = default;
};

struct RestoreSheetProtection {
  SheetId sheet = 0;
  std::optional<model::SheetProtection> protection;
  friend bool operator==(const RestoreSheetProtection&, const RestoreSheetProtection&) = default;
};

struct RestoreWorkbookProtection {
  std::optional<model::WorkbookProtection> protection;
  friend bool operator==(const RestoreWorkbookProtection&,
                         const RestoreWorkbookProtection&) = default;
};

struct SetColWidth {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  std::optional<double> width;
  friend bool operator==(const SetColWidth&, const SetColWidth&) = default;
};

struct SetRowHeight {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::optional<double> height;
  friend bool operator==(const SetRowHeight&, const SetRowHeight&) = default;
};

struct SetColHidden {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  bool hidden = false;
  friend bool operator==(const SetColHidden&, const SetColHidden&) = default;
};

struct SetRowHidden {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  bool hidden = false;
  friend bool operator==(const SetRowHidden&, const SetRowHidden&) = default;
};

// Line records to write back, line by line or as runs of lines of one record (ascending and
// apart), one form per command: a filter's way back over a million rows is a few thousand runs,
// an outline's over every column a few.
struct RestoreCols {
  SheetId sheet = 0;
  std::vector<model::ColView> cols;
  std::vector<model::ColRun> runs = {};
  friend bool operator==(const RestoreCols&, const RestoreCols&) = default;
};

struct RestoreRows {
  SheetId sheet = 0;
  std::vector<model::RowView> rows;
  std::vector<model::RowRun> runs = {};
  friend bool operator==(const RestoreRows&, const RestoreRows&) = default;
};

struct InsertRows {
  SheetId sheet = 0;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const InsertRows&, const InsertRows&) = default;
};

struct DeleteRows {
  SheetId sheet = 0;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const DeleteRows&, const DeleteRows&) = default;
};

struct InsertCols {
  SheetId sheet = 0;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const InsertCols&, const InsertCols&) = default;
};

struct DeleteCols {
  SheetId sheet = 0;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const DeleteCols&, const DeleteCols&) = default;
};

// The manual breaks of one axis, replaced as a whole.
struct SetPageBreaks {
  SheetId sheet = 0;
  bool columns = false;
  std::vector<std::uint32_t> breaks;
  friend bool operator==(const SetPageBreaks&, const SetPageBreaks&) = default;
};

struct RestorePictures {
  SheetId sheet = 0;
  std::vector<model::Picture> pictures;
  friend bool operator==(const RestorePictures&, const RestorePictures&) = default;
};

// The picture edits; each one's inverse is a RestorePictures of the list before it.
struct AddPicture {
  SheetId sheet = 0;
  model::Picture picture;  // id 0, or one in use, asks for a fresh id
  friend bool operator==(const AddPicture&, const AddPicture&) = default;
};
struct SetPictureAnchor {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  model::ChartAnchor anchor;
  friend bool operator==(const SetPictureAnchor&, const SetPictureAnchor&) = default;
};
struct RemovePicture {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  friend bool operator==(const RemovePicture&, const RemovePicture&) = default;
};
struct ReorderPicture {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  model::PictureOrder to = model::PictureOrder::front;
  friend bool operator==(const ReorderPicture&, const ReorderPicture&) = default;
};
// The parts of a picture to change; an absent part stays as it is.
struct PictureFormat {
  std::optional<std::string> name;
  std::optional<std::string> descr;
  std::optional<model::EditAs> placement;
  std::optional<model::Crop> crop;
  std::optional<model::PictureLine> line;
  bool no_line = false;  // takes the line away, even when `line` is given
  std::optional<std::uint8_t> transparency;
  friend bool operator==(const PictureFormat&, const PictureFormat&) = default;
};
struct SetPictureFormat {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  PictureFormat format;
  friend bool operator==(const SetPictureFormat&, const SetPictureFormat&) = default;
};

struct AddSheet {
  std::string name;
  std::optional<std::uint32_t> index;
  friend bool operator==(const AddSheet&, const AddSheet&) = default;
};

struct RenameSheet {
  SheetId sheet = 0;
  std::string name;
  friend bool operator==(const RenameSheet&, const RenameSheet&) = default;
};

// The copy goes right after its source unless `index` places it.
struct DuplicateSheet {
  SheetId sheet = 0;
  std::string name;
  std::optional<std::uint32_t> index;
  friend bool operator==(const DuplicateSheet&, const DuplicateSheet&) = default;
};

// The pane lines and splits follow from the frozen counts; zoom and display flags are kept.
struct SetFreeze {
  SheetId sheet = 0;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::optional<std::uint32_t> top_row;
  std::optional<std::uint32_t> left_col;
  friend bool operator==(const SetFreeze&, const SetFreeze&) = default;
};

// The view fields to change; an absent one keeps the sheet's value.
struct SheetViewPatch {
  std::optional<std::uint32_t> frozen_rows;
  std::optional<std::uint32_t> frozen_cols;
  std::optional<std::uint16_t> zoom;
  std::optional<bool> show_gridlines;
  std::optional<bool> show_headings;
  std::optional<std::uint32_t> top_row;
  std::optional<std::uint32_t> left_col;
  std::optional<std::uint32_t> pane_row;
  std::optional<std::uint32_t> pane_col;
  std::optional<std::uint32_t> split_x;
  std::optional<std::uint32_t> split_y;
  friend bool operator==(const SheetViewPatch&, const SheetViewPatch&) = default;
};

struct SetSheetView {
  SheetId sheet = 0;
  SheetViewPatch patch;
  friend bool operator==(const SetSheetView&, const SetSheetView&) = default;
};

struct MoveSheet {
  SheetId sheet = 0;
  std::uint32_t index = 0;
  friend bool operator==(const MoveSheet&, const MoveSheet&) = default;
};

struct DeleteSheet {
  SheetId sheet = 0;
  friend bool operator==(const DeleteSheet&, const DeleteSheet&) = default;
};

struct SetSheetTabColor {
  SheetId sheet = 0;
  std::optional<model::Color> color;
  friend bool operator==(const SetSheetTabColor&, const SetSheetTabColor&) = default;
};

// `very_hidden` counts only with `hidden`.
struct SetSheetHidden {
  SheetId sheet = 0;
  bool hidden = false;
  std::optional<bool> very_hidden;
  friend bool operator==(const SetSheetHidden&, const SetSheetHidden&) = default;
};

// Brings a deleted sheet back under its id. An undo carries the sheet's whole model, so its
// pictures, breaks, outline, view and every other sheet-level record come back with it.
struct RestoreSheet {
  SheetId sheet = 0;
  std::string name;
  std::uint32_t index = 0;
  std::optional<model::Color> tab_color;
  model::SheetFormat format;
  std::optional<model::SheetModel> model;
  friend bool operator==(const RestoreSheet&, const RestoreSheet&) = default;
};

// One cell as restoreCells puts it back; always the four-element array [row, col, input, style].
struct SavedCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  StyleId style = 0;
  // A legacy array formula's range, kept by an undo's before-image only: the page never sends one.
  std::optional<formula::ArrayExtent> array = {};
  friend bool operator==(const SavedCell&, const SavedCell&) = default;
};

struct RestoreCells {
  SheetId sheet = 0;
  std::vector<SavedCell> cells;
  // An undo's formulas of the sheet set back as they stood, their trees kept and not their
  // texts; a restore sent by the page brings none.
  std::vector<formula::FormerFormula> formulas = {};
  // An undo's block of cells set back in one write, their contents and own styles, and the
  // area as it stands before that when the write being undone set it whole (then the redo needs
  // no image); a restore sent by the page brings none.
  std::shared_ptr<const CellsBlock> block = {};
  std::shared_ptr<const CellsBlock> replaced = {};
  // An undo's whole columns of literals as a deletion took them, moved back into their columns
  // with no cell copied, or taken out of them again (`columns_out`), which is the inverse; a
  // restore sent by the page brings none.
  std::shared_ptr<formula::TakenColumns> columns = {};
  bool columns_out = false;
  friend bool operator==(const RestoreCells&, const RestoreCells&) = default;
};

// Cells moved by lines as a sort moves them, the undo and redo of a sort: line lines[order[i]] to
// lines[i], its cells from band_first to band_last.
struct PermuteLines {
  SheetId sheet = 0;
  bool columns = false;  // the lines are columns
  std::uint32_t band_first = 0;
  std::uint32_t band_last = 0;
  std::vector<std::uint32_t> lines;
  std::vector<std::uint32_t> order;
  friend bool operator==(const PermuteLines&, const PermuteLines&) = default;
};

// A clipboard block laid at (r0, c0): a paste, a paste special or the paste of a cut. Repeats of
// 0 count as 1. With `from_source`, the block is read from `src` as it stands when the paste
// runs, so a copy of a million rows never passes through the page; `cells` is then empty.
struct PasteRange {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  SheetRect src;
  std::vector<ClipCell> cells;
  bool from_source = false;
  PasteMode mode = PasteMode::all;
  bool cut = false;
  std::uint32_t repeat_rows = 1;
  std::uint32_t repeat_cols = 1;
  bool annotations = false;
  std::optional<PasteSpecial> special;
  friend bool operator==(const PasteRange&, const PasteRange&) = default;
};

// The fill handle's drag: `dst` continues `src`, beside it.
struct FillRange {
  SheetId sheet = 0;
  CellRect src;
  CellRect dst;
  FillMode mode = FillMode::automatic;
  friend bool operator==(const FillRange&, const FillRange&) = default;
};

// The restore commands of the side effects the apply pipeline puts back: each carries the
// records as they stood before the command.
struct RestoreTables {
  SheetId sheet = 0;
  std::vector<model::Table> tables;
  friend bool operator==(const RestoreTables&, const RestoreTables&) = default;
};

struct RenameTableColumn {
  std::uint32_t table = 0;
  std::uint32_t column = 0;
  std::string name;
  friend bool operator==(const RenameTableColumn&, const RenameTableColumn&) = default;
};

struct RestoreAnnotations {
  SheetId sheet = 0;
  std::vector<model::Note> notes;
  std::vector<model::Thread> threads;
  std::vector<model::Hyperlink> hyperlinks;
  friend bool operator==(const RestoreAnnotations&, const RestoreAnnotations&) = default;
};

struct RestorePersons {
  std::vector<model::Person> persons;
  friend bool operator==(const RestorePersons&, const RestorePersons&) = default;
};

struct SortRange {
  SheetId sheet = 0;
  CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  std::vector<model::SortKey> keys;
  bool has_header = false;
  bool case_sensitive = false;
  bool columns = false;
  friend bool operator==(const SortRange&, const SortRange&) = default;
};

struct SortSheetByColumn {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool ascending = true;
  friend bool operator==(const SortSheetByColumn&, const SortSheetByColumn&) = default;
};

struct SetAutoFilter {
  SheetId sheet = 0;
  std::optional<CellRect> range;  // none removes the filter
  friend bool operator==(const SetAutoFilter&, const SetAutoFilter&) = default;
};

struct SetFilterColumn {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  std::optional<model::Filter> filter;  // none removes the column's filter
  friend bool operator==(const SetFilterColumn&, const SetFilterColumn&) = default;
};

// Sets or clears the filter of one column of a table's own auto filter; `col` is a sheet column.
struct SetTableFilter {
  std::uint32_t id = 0;
  std::uint32_t col = 0;
  std::optional<model::Filter> filter;  // none removes the column's filter
  friend bool operator==(const SetTableFilter&, const SetTableFilter&) = default;
};

struct ClearFilters {
  SheetId sheet = 0;
  friend bool operator==(const ClearFilters&, const ClearFilters&) = default;
};

struct ReapplyFilter {
  SheetId sheet = 0;
  friend bool operator==(const ReapplyFilter&, const ReapplyFilter&) = default;
};

struct RestoreFilterState {
  SheetId sheet = 0;
  std::optional<model::AutoFilter> auto_filter;
  std::optional<model::SortState> sort_state;
  friend bool operator==(const RestoreFilterState&, const RestoreFilterState&) = default;
};

struct AddCfRule {
  SheetId sheet = 0;
  model::CfRule rule;
  friend bool operator==(const AddCfRule&, const AddCfRule&) = default;
};

// The rule whose id the new one carries is replaced.
struct UpdateCfRule {
  SheetId sheet = 0;
  model::CfRule rule;
  friend bool operator==(const UpdateCfRule&, const UpdateCfRule&) = default;
};

struct RemoveCfRule {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  friend bool operator==(const RemoveCfRule&, const RemoveCfRule&) = default;
};

struct ReorderCfRule {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  std::uint32_t priority = 0;
  friend bool operator==(const ReorderCfRule&, const ReorderCfRule&) = default;
};

struct ClearCf {
  SheetId sheet = 0;
  std::optional<CellRect> range;  // none: the whole sheet
  friend bool operator==(const ClearCf&, const ClearCf&) = default;
};

struct SetValidation {
  SheetId sheet = 0;
  model::DataValidation validation;
  friend bool operator==(const SetValidation&, const SetValidation&) = default;
};

struct RemoveValidation {
  SheetId sheet = 0;
  CellRect range;
  friend bool operator==(const RemoveValidation&, const RemoveValidation&) = default;
};

struct RestoreCfRules {
  SheetId sheet = 0;
  std::vector<model::CfRule> rules;
  friend bool operator==(const RestoreCfRules&, const RestoreCfRules&) = default;
};

struct RestoreValidations {
  SheetId sheet = 0;
  std::vector<model::DataValidation> validations;
  friend bool operator==(const RestoreValidations&, const RestoreValidations&) = default;
};

template <class Record>
struct SheetRecords {
  SheetId sheet = 0;
  std::vector<Record> records;
  friend bool operator==(const SheetRecords&, const SheetRecords&) = default;
};

// The pivot caches and every sheet's pivot tables, as a whole; outputs are rendered again.
struct PivotSheet {
  SheetId sheet = 0;
  std::vector<model::PivotTable> pivots;
  friend bool operator==(const PivotSheet&, const PivotSheet&) = default;
};
struct RestorePivots {
  std::vector<model::PivotCache> caches;
  std::vector<PivotSheet> sheets;
  friend bool operator==(const RestorePivots&, const RestorePivots&) = default;
};

// A sheet's chart objects, or its sparkline groups, as a whole list.
struct RestoreCharts {
  SheetId sheet = 0;
  std::vector<model::ChartObject> charts;
  friend bool operator==(const RestoreCharts&, const RestoreCharts&) = default;
};

struct AddChart {
  SheetId sheet = 0;
  model::ChartAnchor anchor;
  model::Chart chart;
  std::optional<std::uint32_t> id;
  std::optional<std::string> name;
  friend bool operator==(const AddChart&, const AddChart&) = default;
};
struct InsertPivotChart {
  SheetId sheet = 0;
  std::uint32_t pivot = 0;
  model::ChartAnchor anchor;
  model::Chart chart;
  friend bool operator==(const InsertPivotChart&, const InsertPivotChart&) = default;
};
struct UpdateChart {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  model::Chart chart;
  friend bool operator==(const UpdateChart&, const UpdateChart&) = default;
};
struct SetChartSeries {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  std::vector<model::Series> series;
  std::optional<model::DataRef> categories;
  friend bool operator==(const SetChartSeries&, const SetChartSeries&) = default;
};
struct RemoveChart {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  friend bool operator==(const RemoveChart&, const RemoveChart&) = default;
};
struct SetChartSheet {
  SheetId sheet = 0;
  bool chart_sheet = false;
  friend bool operator==(const SetChartSheet&, const SetChartSheet&) = default;
};
struct SetChartAnchor {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  model::ChartAnchor anchor;
  friend bool operator==(const SetChartAnchor&, const SetChartAnchor&) = default;
};

struct SetSparklineGroups {
  SheetId sheet = 0;
  std::vector<model::SparklineGroup> groups;
  friend bool operator==(const SetSparklineGroups&, const SetSparklineGroups&) = default;
};

struct Compound {
  std::vector<NorvaCommand> commands;
  friend bool operator==(const Compound&, const Compound&) = default;
};

}  // namespace commands

template <class... T>
struct TypeList {};

// The payload record of every built kind, one alternative each. A record's kind, reader, writer,
// handler, protection guard and before-image reach are its `Descriptor` (src/descriptors.hpp),
// next to its handler; the dispatch tables are folded from this list in descriptors.cpp, where a
// record without a descriptor fails to compile. Order here is free: the kind index is the
// descriptor's.
using CommandPayloads = TypeList<
    commands::SetInput, commands::ClearRange, ApplyStyle, SetBorders, commands::SetCalcOptions,
    commands::PasteRange, commands::FillRange,
    commands::CalculateNow, commands::CalculateSheet, commands::ConvertToNumber, SetTableStyles,
    commands::RestoreCells, commands::PermuteLines, RestoreStyles, commands::Compound, commands::DefineName,
    commands::UpdateName, commands::DeleteName, commands::CreateNamesFromSelection,
    commands::ApplyNames, commands::PasteNameList, commands::RestoreNames, commands::MergeCells,
    commands::UnmergeCells, commands::RestoreMerges, commands::ProtectSheet,
    commands::UnprotectSheet, commands::ProtectWorkbook, commands::UnprotectWorkbook,
    commands::RestoreSheetProtection, commands::RestoreWorkbookProtection, commands::SetColWidth,
    commands::SetRowHeight, commands::SetColHidden, commands::SetRowHidden, commands::RestoreCols,
    commands::RestoreRows, commands::InsertRows, commands::DeleteRows, commands::InsertCols,
    commands::DeleteCols, commands::SetPageBreaks, commands::RestorePictures, commands::AddPicture,
    commands::SetPictureAnchor, commands::RemovePicture, commands::ReorderPicture,
    commands::SetPictureFormat, commands::AddSheet,
    commands::RenameSheet, commands::MoveSheet, commands::DeleteSheet, commands::RestoreSheet,
    commands::SetSheetTabColor, commands::SetSheetHidden, commands::DuplicateSheet,
    commands::SetFreeze, commands::SetSheetView, commands::InsertCells, commands::DeleteCells,
    commands::RestoreTables, commands::RenameTableColumn, commands::RestoreAnnotations,
    commands::RestorePersons, commands::RestoreFilterState, commands::AddCfRule,
    commands::UpdateCfRule, commands::RemoveCfRule, commands::ReorderCfRule, commands::ClearCf,
    commands::SetValidation, commands::RemoveValidation, commands::RestoreCfRules,
    commands::RestoreValidations, commands::RestorePivots, commands::RestoreSlicers,
    commands::RestoreCharts, commands::SetSparklineGroups, commands::AddChart,
    commands::InsertPivotChart, commands::UpdateChart, commands::SetChartSeries,
    commands::RemoveChart, commands::SetChartSheet, commands::SetChartAnchor, commands::CreateTable,
    commands::RenameTable, commands::SetTableStyle, commands::SetTableOptions,
    commands::SetTotalsFunction, commands::ResizeTable, commands::ConvertToRange,
    commands::InsertTableRows, commands::DeleteTableRows, commands::InsertTableCols,
    commands::DeleteTableCols,
    commands::SetNote, commands::DeleteNote,
    commands::ShowHideNote, commands::ConvertNotesToComments, commands::AddComment,
    commands::ReplyComment, commands::EditComment, commands::DeleteReply, commands::DeleteThread,
    commands::ResolveThread, commands::SetUser, commands::SetHyperlink, commands::RemoveHyperlink,
    commands::CreatePivot, commands::UpdatePivot, commands::RefreshPivot, commands::DeletePivot,
    commands::MovePivot, commands::ExpandCollapse, commands::SetPageFilter,
    commands::ChangePivotSource, commands::ShowPivotDetails, commands::GroupPivotField,
    commands::UngroupPivotField, commands::SetCalculatedField, commands::SetCalculatedItem,
    commands::ShowReportFilterPages,
    commands::RemoveDuplicates, commands::TextToColumns, commands::GroupOutline,
    commands::SetOutlineCollapsed, commands::ShowOutlineLevel, commands::ClearOutline,
    commands::SetOutlineProps, commands::AutoOutline, commands::Consolidate, commands::FlashFill,
    commands::Subtotal, commands::RemoveSubtotals,
    commands::SortRange, commands::SortSheetByColumn, commands::SetAutoFilter,
    commands::SetFilterColumn, commands::ClearFilters, commands::ReapplyFilter,
    commands::SetTableFilter, commands::InsertSlicers, commands::SetSlicerSelection,
    commands::UpdateSlicer, commands::DeleteSlicer, commands::SetSlicerConnections>;

template <class List>
struct VariantOf;
template <class... T>
struct VariantOf<TypeList<T...>> {
  using type = std::variant<T...>;
};

// The position of a record in the payload list; the list's length when it is not listed.
template <class P, class... T>
constexpr std::size_t index_in(TypeList<T...>) {
  constexpr bool same[] = {std::is_same_v<P, T>...};
  for (std::size_t idx = 0; idx < sizeof...(T); ++idx) {
    if (same[idx]) return idx;
  }
  return sizeof...(T);
}
template <class P>
inline constexpr std::size_t kPayloadIndex = index_in<P>(CommandPayloads{});

template <class P>
concept CommandPayload = kPayloadIndex<std::remove_cvref_t<P>> <
                         std::variant_size_v<typename VariantOf<CommandPayloads>::type>;

// The variant is never visited: the dispatch tables are indexed by its alternative, and a record
// goes in by its index, which keeps the cost of a command linear in the number of kinds.
struct NorvaCommand {
  using Payload = VariantOf<CommandPayloads>::type;
  Payload payload;

  NorvaCommand() = default;
  template <CommandPayload P>
  NorvaCommand(P&& record)  // NOLINT: a record is a command
      : payload(std::in_place_index<kPayloadIndex<std::remove_cvref_t<P>>>,
                std::forward<P>(record)) {}

  CommandKind kind() const;
  friend bool operator==(const NorvaCommand&, const NorvaCommand&) = default;
};

// Reads a command from a value already read into memory: an object tagged by "type" (the tag a
// string, or on this buffered path the kind's index), or an array [tag, payload values...].
platform::json::Result<NorvaCommand> read_norva_command_tagged(const platform::json::Value& value);

// A kind without keys: every member beside the tag is dropped; an array must hold the tag alone.
std::optional<platform::json::Error> unit_payload_fault(const platform::json::Payload& payload);

// Writes a command as the object form read_norva_command_tagged reads: "type" first, then the
// fields of its record.
void write_norva_command(platform::json::Writer& writer, const NorvaCommand& command);

}  // namespace norva::core

namespace norva::platform::json {

template <>
struct Read<core::NorvaCommand> {
  static Result<core::NorvaCommand> read(const Value& value) {
    return core::read_norva_command_tagged(value);
  }
};
template <>
struct Write<core::NorvaCommand> {
  static void write(Writer& writer, const core::NorvaCommand& command);
};

}  // namespace norva::platform::json
