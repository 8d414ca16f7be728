#pragma once
// NorvaCommand: one change of a document, read from the "command" of an apply request or from a
// compound's list. The 146 kinds keep a fixed order that the executor dispatches on. Commands are
// only read; the inverses the core makes stay in memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/core/positions.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

enum class CommandKind : std::uint8_t {
  setInput,
  clearRange,
  applyStyle,
  setBorders,
  setColWidth,
  setRowHeight,
  setColHidden,
  setRowHidden,
  insertRows,
  deleteRows,
  insertCols,
  deleteCols,
  insertCells,
  deleteCells,
  addSheet,
  renameSheet,
  deleteSheet,
  duplicateSheet,
  moveSheet,
  setSheetTabColor,
  setFreeze,
  setSheetView,
  setSheetHidden,
  mergeCells,
  unmergeCells,
  pasteRange,
  fillRange,
  sortRange,
  sortSheetByColumn,
  setAutoFilter,
  setFilterColumn,
  clearFilters,
  reapplyFilter,
  addCfRule,
  updateCfRule,
  removeCfRule,
  reorderCfRule,
  clearCf,
  setValidation,
  removeValidation,
  addChart,
  insertPivotChart,
  updateChart,
  setChartAnchor,
  setChartSeries,
  removeChart,
  setChartSheet,
  setSparklineGroups,
  defineName,
  updateName,
  deleteName,
  createNamesFromSelection,
  setCalcOptions,
  calculateNow,
  calculateSheet,
  applyNames,
  convertToNumber,
  pasteNameList,
  setNote,
  deleteNote,
  showHideNote,
  convertNotesToComments,
  addComment,
  replyComment,
  editComment,
  deleteReply,
  deleteThread,
  resolveThread,
  setUser,
  setHyperlink,
  removeHyperlink,
  createPivot,
  updatePivot,
  refreshPivot,
  deletePivot,
  movePivot,
  expandCollapse,
  setPageFilter,
  changePivotSource,
  showPivotDetails,
  groupPivotField,
  ungroupPivotField,
  setCalculatedField,
  setCalculatedItem,
  showReportFilterPages,
  createTable,
  renameTable,
  setTableStyle,
  setTableOptions,
  setTotalsFunction,
  resizeTable,
  convertToRange,
  insertTableRows,
  deleteTableRows,
  insertTableCols,
  deleteTableCols,
  setTableFilter,
  insertSlicers,
  setSlicerSelection,
  updateSlicer,
  deleteSlicer,
  setSlicerConnections,
  setTableStyles,
  removeDuplicates,
  textToColumns,
  groupOutline,
  setOutlineCollapsed,
  showOutlineLevel,
  clearOutline,
  setOutlineProps,
  autoOutline,
  consolidate,
  flashFill,
  subtotal,
  removeSubtotals,
  setPageBreaks,
  addPicture,
  setPictureAnchor,
  removePicture,
  setPictureFormat,
  reorderPicture,
  protectSheet,
  unprotectSheet,
  protectWorkbook,
  unprotectWorkbook,
  restoreSheetProtection,
  restoreWorkbookProtection,
  restorePictures,
  restoreTables,
  renameTableColumn,
  restoreSlicers,
  restorePivots,
  restoreAnnotations,
  restorePersons,
  restoreNames,
  restoreFilterState,
  restoreCells,
  restoreStyles,
  restoreCols,
  restoreRows,
  restoreSheet,
  restoreMerges,
  restoreCfRules,
  restoreValidations,
  restoreCharts,
  compound
};
inline constexpr std::size_t kCommandKindCount = 146;

std::string_view command_tag(CommandKind kind);
// Exact, case-sensitive match of a tag; no alternative names.
std::optional<CommandKind> match_norva_command_name(std::string_view tag);

struct NorvaCommand;

namespace commands {

struct SetInput {
  static constexpr CommandKind kKind = CommandKind::setInput;
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  friend bool operator==(const SetInput&, const SetInput&) = default;
};

struct ClearRange {
  static constexpr CommandKind kKind = CommandKind::clearRange;
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  friend bool operator==(const ClearRange&, const ClearRange&) = default;
};

struct SetCalcOptions {
  static constexpr CommandKind kKind = CommandKind::setCalcOptions;
  model::CalcSettings options;
  friend bool operator==(const SetCalcOptions&, const SetCalcOptions&) = default;
};

struct CalculateNow {
  static constexpr CommandKind kKind = CommandKind::calculateNow;
  friend bool operator==(const CalculateNow&, const CalculateNow&) = default;
};

struct CalculateSheet {
  static constexpr CommandKind kKind = CommandKind::calculateSheet;
  SheetId sheet = 0;
  friend bool operator==(const CalculateSheet&, const CalculateSheet&) = default;
};

struct ConvertToNumber {
  static constexpr CommandKind kKind = CommandKind::convertToNumber;
  SheetId sheet = 0;
  std::vector<Rect> cells;  // ranges, despite the key's name
  friend bool operator==(const ConvertToNumber&, const ConvertToNumber&) = default;
};

struct DefineName {
  static constexpr CommandKind kKind = CommandKind::defineName;
  model::NameDef def;
  friend bool operator==(const DefineName&, const DefineName&) = default;
};

struct UpdateName {
  static constexpr CommandKind kKind = CommandKind::updateName;
  std::string name;
  std::optional<SheetId> sheet;
  model::NameDef def;
  friend bool operator==(const UpdateName&, const UpdateName&) = default;
};

struct DeleteName {
  static constexpr CommandKind kKind = CommandKind::deleteName;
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
  static constexpr CommandKind kKind = CommandKind::createNamesFromSelection;
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  NameEdges edges;
  friend bool operator==(const CreateNamesFromSelection&,
                         const CreateNamesFromSelection&) = default;
};

struct ApplyNames {
  static constexpr CommandKind kKind = CommandKind::applyNames;
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  std::vector<std::string> names;
  bool ignore_relative = false;
  friend bool operator==(const ApplyNames&, const ApplyNames&) = default;
};

struct PasteNameList {
  static constexpr CommandKind kKind = CommandKind::pasteNameList;
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const PasteNameList&, const PasteNameList&) = default;
};

struct RestoreNames {
  static constexpr CommandKind kKind = CommandKind::restoreNames;
  std::vector<model::NameDef> names;
  friend bool operator==(const RestoreNames&, const RestoreNames&) = default;
};

// mergeCells and unmergeCells.
template <CommandKind Kind>
struct MergeRange {
  static constexpr CommandKind kKind = Kind;
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  friend bool operator==(const MergeRange&, const MergeRange&) = default;
};
using MergeCells = MergeRange<CommandKind::mergeCells>;
using UnmergeCells = MergeRange<CommandKind::unmergeCells>;

struct RestoreMerges {
  static constexpr CommandKind kKind = CommandKind::restoreMerges;
  SheetId sheet = 0;
  std::vector<Rect> merges;
  friend bool operator==(const RestoreMerges&, const RestoreMerges&) = default;
};

// One cell as restoreCells puts it back; always the four-element array [row, col, input, style].
struct SavedCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  StyleId style = 0;
  friend bool operator==(const SavedCell&, const SavedCell&) = default;
};

struct RestoreCells {
  static constexpr CommandKind kKind = CommandKind::restoreCells;
  SheetId sheet = 0;
  std::vector<SavedCell> cells;
  friend bool operator==(const RestoreCells&, const RestoreCells&) = default;
};

struct Compound {
  static constexpr CommandKind kKind = CommandKind::compound;
  std::vector<NorvaCommand> commands;
  friend bool operator==(const Compound&, const Compound&) = default;
};

}  // namespace commands

// The kinds whose payload is read so far; each further kind adds its record here and its reader
// to the kind table in command.cpp.
struct NorvaCommand {
  using Payload =
      std::variant<commands::SetInput, commands::ClearRange, commands::SetCalcOptions,
                   commands::CalculateNow, commands::CalculateSheet, commands::ConvertToNumber,
                   commands::RestoreCells, commands::Compound, commands::DefineName,
                   commands::UpdateName, commands::DeleteName, commands::CreateNamesFromSelection,
                   commands::ApplyNames, commands::PasteNameList, commands::RestoreNames,
                   commands::MergeCells, commands::UnmergeCells, commands::RestoreMerges>;
  Payload payload;

  CommandKind kind() const;
  friend bool operator==(const NorvaCommand&, const NorvaCommand&) = default;
};

// Reads a command from a value already read into memory: an object tagged by "type" (the tag a
// string, or on this buffered path the kind's index), or an array [tag, payload values...].
platform::json::Result<NorvaCommand> read_norva_command_tagged(const platform::json::Value& value);

// A kind without keys: every member beside the tag is dropped; an array must hold the tag alone.
std::optional<platform::json::Error> unit_payload_fault(const platform::json::Payload& payload);

}  // namespace norva::core

namespace norva::platform::json {

template <>
struct Read<core::NorvaCommand> {
  static Result<core::NorvaCommand> read(const Value& value) {
    return core::read_norva_command_tagged(value);
  }
};
template <>
struct Read<model::CalcMode> {
  static Result<model::CalcMode> read(const Value& value);
};

}  // namespace norva::platform::json
