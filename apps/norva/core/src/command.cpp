/*
 * Turns a tagged JSON value into a NorvaCommand, and maps command kinds to tag names and back. One
 * table, kKinds, drives this: an entry's position is its CommandKind number, and it holds the tag,
 * the owning schema and the payload reader. read_norva_command_tagged finds the entry by tag and
 * hands the payload to its reader, or fails with the schema's name if the entry has no reader. The
 * tag array is built from the same table at compile time, so both directions of the mapping agree.
 */
#include "norva/core/command.hpp"

#include <array>

#include <fmt/format.h>

#include "norva/core/name_payloads.hpp"
#include "norva/core/pending.hpp"
#include "norva/core/protection.hpp"
#include "norva/core/sheet_payloads.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using namespace commands;

// The schema that owns each kind's payload, named in the failure of a kind not read yet.
enum class Schema : std::uint8_t {
  // The order must match the name list in schema_name, which is indexed by these values. Add a new
  // schema at the same place in both.
  cells,
  styles,
  rules,
  sortFilter,
  tables,
  annotations,
  pivotCache,
  pivotTable,
  charts,
  chartObjects,
};

std::string_view schema_name(Schema schema) {
  static constexpr std::string_view kNames[] = {
      "cell and sheet command schema",
      "cell style schema",
      "rule and protection schema",
      "sort and filter schema",
      "table, slicer, outline and data-tool schema",
      "note, comment and hyperlink schema",
      "pivot cache and grouping schema",
      "pivot table schema",
      "chart schema",
      "chart object, picture and sparkline schema",
  };
  // Indexes without a bounds check, so a Schema value with no name in the list would read past its
  // end.
  return kNames[static_cast<std::size_t>(schema)];
}

using PayloadReader = json::Result<NorvaCommand> (*)(const json::Payload&);

// The names are listed without their enumerators, so their order has to follow that of
// model::CalcMode.
constexpr std::string_view kCalcModes[] = {"automatic", "automaticNoTables", "manual"};

json::Result<model::CalcMode> read_calc_mode_content(const json::Value& value) {
  return read_plain_enum<model::CalcMode>(value, kCalcModes);
}

// All three settings must be given. Only the mode needs its own reader, because it is written as
// one of the names above.
constexpr json::Struct kCalcOptions{
    "struct CalcOptions",
    json::required("mode", &model::CalcSettings::mode, &read_calc_mode_content),
    json::required("fullCalcOnLoad", &model::CalcSettings::full_calc_on_load),
    json::required("r1c1", &model::CalcSettings::r1c1)};

json::Result<model::CalcSettings> read_calc_options(const json::Value& value) {
  return kCalcOptions.read(value);
}

// The order of the fields matters here, since read_saved_cell accepts just the array form: row,
// column, input, style.
constexpr json::Struct kSavedCell{"struct SavedCell", json::required("row", &SavedCell::row),
                                  json::required("col", &SavedCell::col),
                                  json::required("input", &SavedCell::input),
                                  json::required("style", &SavedCell::style)};

json::Result<SavedCell> read_saved_cell(const json::Value& value) {
  // The description could also read an object, so other kinds are turned away first, with the
  // description's own text as what was expected.
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, kSavedCell.expecting()));
  }
  return kSavedCell.read(value);
}

// Reads all the cells or none: the first bad one ends the read with its error, and the cells read
// so far are dropped. An empty array gives an empty list.
json::Result<std::vector<SavedCell>> read_saved_cells(const json::Value& value) {
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<SavedCell> cells;
  cells.reserve(value.items().size());
  for (const json::Value& item : value.items()) {
    auto cell = read_saved_cell(item);
    if (!cell) return std::unexpected(std::move(cell.error()));
    cells.push_back(std::move(*cell));
  }
  return cells;
}

constexpr json::Struct kSetInput{
    "struct variant NorvaCommand::SetInput", json::required("sheet", &SetInput::sheet),
    json::required("row", &SetInput::row), json::required("col", &SetInput::col),
    json::required("input", &SetInput::input)};
constexpr json::Struct kClearRange{
    "struct variant NorvaCommand::ClearRange", json::required("sheet", &ClearRange::sheet),
    json::required("r0", &ClearRange::r0),     json::required("c0", &ClearRange::c0),
    json::required("r1", &ClearRange::r1),     json::required("c1", &ClearRange::c1)};
constexpr json::Struct kSetCalcOptions{
    "struct variant NorvaCommand::SetCalcOptions",
    json::required("options", &SetCalcOptions::options, &read_calc_options)};
constexpr json::Struct kCalculateSheet{"struct variant NorvaCommand::CalculateSheet",
                                       json::required("sheet", &CalculateSheet::sheet)};
constexpr json::Struct kConvertToNumber{"struct variant NorvaCommand::ConvertToNumber",
                                        json::required("sheet", &ConvertToNumber::sheet),
                                        json::required("cells", &ConvertToNumber::cells)};
// Goes through read_saved_cells, so each cell must be an array even if the command itself is an
// object.
constexpr json::Struct kRestoreCells{
    "struct variant NorvaCommand::RestoreCells", json::required("sheet", &RestoreCells::sheet),
    json::required("cells", &RestoreCells::cells, &read_saved_cells)};
constexpr json::Struct kCompound{"struct variant NorvaCommand::Compound",
                                 json::required("commands", &Compound::commands)};

// Adapts a reader of one command type to the common PayloadReader shape. The reader is a template
// argument, so each use becomes a plain function whose address can stand in the table.
template <auto Read>
json::Result<NorvaCommand> into_command(const json::Payload& payload) {
  auto read = Read(payload);
  if (!read) return std::unexpected(std::move(read.error()));
  return NorvaCommand{std::move(*read)};
}

// Makes a reader out of a field description alone. The description is bound by reference at
// compile time, so the lambda captures nothing and can itself be a template argument.
template <const auto& Description>
json::Result<NorvaCommand> read_payload(const json::Payload& payload) {
  return into_command<[](const json::Payload& fields) { return Description.read(fields); }>(
      payload);
}

// Has no fields to read, so it only checks that an array payload is empty and then builds the
// command.
json::Result<NorvaCommand> read_calculate_now(const json::Payload& payload) {
  if (auto fault = unit_payload_fault(payload)) return std::unexpected(std::move(*fault));
  return NorvaCommand{CalculateNow{}};
}

// One row of the command table. The schema matters only while the reader is null, when it names
// the owner in the error.
struct KindEntry {
  std::string_view tag;
  Schema schema;
  PayloadReader read = nullptr;  // none while the owning schema is not built
};

// The rows must stand in the order of CommandKind, because a kind is cast to an index here and an
// index back to a kind. Swapping two rows would still compile, but would give both kinds the wrong
// tag. To make a pending command readable, add its reader to the row.
constexpr KindEntry kKinds[] = {
    {"setInput", Schema::cells, &read_payload<kSetInput>},
    {"clearRange", Schema::cells, &read_payload<kClearRange>},
    {"applyStyle", Schema::styles, &into_command<&read_apply_style_command_content>},
    {"setBorders", Schema::styles, &into_command<&read_set_borders_command_content>},
    {"setColWidth", Schema::cells, &read_set_col_width},
    {"setRowHeight", Schema::cells, &read_set_row_height},
    {"setColHidden", Schema::cells, &read_set_col_hidden},
    {"setRowHidden", Schema::cells, &read_set_row_hidden},
    {"insertRows", Schema::cells, &read_insert_rows},
    {"deleteRows", Schema::cells, &read_delete_rows},
    {"insertCols", Schema::cells, &read_insert_cols},
    {"deleteCols", Schema::cells, &read_delete_cols},
    {"insertCells", Schema::cells, &read_insert_cells},
    {"deleteCells", Schema::cells, &read_delete_cells},
    {"addSheet", Schema::cells, &read_add_sheet},
    {"renameSheet", Schema::cells, &read_rename_sheet},
    {"deleteSheet", Schema::cells, &read_delete_sheet},
    {"duplicateSheet", Schema::cells, &read_duplicate_sheet},
    {"moveSheet", Schema::cells, &read_move_sheet},
    {"setSheetTabColor", Schema::cells, &read_set_sheet_tab_color},
    {"setFreeze", Schema::cells, &read_set_freeze},
    {"setSheetView", Schema::cells, &read_set_sheet_view},
    {"setSheetHidden", Schema::cells, &read_set_sheet_hidden},
    {"mergeCells", Schema::cells, &read_merge_cells},
    {"unmergeCells", Schema::cells, &read_unmerge_cells},
    {"pasteRange", Schema::cells},
    {"fillRange", Schema::cells},
    {"sortRange", Schema::sortFilter},
    {"sortSheetByColumn", Schema::sortFilter},
    {"setAutoFilter", Schema::sortFilter},
    {"setFilterColumn", Schema::sortFilter},
    {"clearFilters", Schema::sortFilter},
    {"reapplyFilter", Schema::sortFilter},
    {"addCfRule", Schema::rules},
    {"updateCfRule", Schema::rules},
    {"removeCfRule", Schema::rules},
    {"reorderCfRule", Schema::rules},
    {"clearCf", Schema::rules},
    {"setValidation", Schema::rules},
    {"removeValidation", Schema::rules},
    {"addChart", Schema::charts},
    {"insertPivotChart", Schema::charts},
    {"updateChart", Schema::charts},
    {"setChartAnchor", Schema::chartObjects},
    {"setChartSeries", Schema::charts},
    {"removeChart", Schema::charts},
    {"setChartSheet", Schema::charts},
    {"setSparklineGroups", Schema::chartObjects},
    {"defineName", Schema::cells, &read_define_name},
    {"updateName", Schema::cells, &read_update_name},
    {"deleteName", Schema::cells, &read_delete_name},
    {"createNamesFromSelection", Schema::cells, &read_create_names_from_selection},
    {"setCalcOptions", Schema::cells, &read_payload<kSetCalcOptions>},
    {"calculateNow", Schema::cells, &read_calculate_now},
    {"calculateSheet", Schema::cells, &read_payload<kCalculateSheet>},
    {"applyNames", Schema::cells, &read_apply_names},
    {"convertToNumber", Schema::cells, &read_payload<kConvertToNumber>},
    {"pasteNameList", Schema::cells, &read_paste_name_list},
    {"setNote", Schema::annotations},
    {"deleteNote", Schema::annotations},
    {"showHideNote", Schema::annotations},
    {"convertNotesToComments", Schema::annotations},
    {"addComment", Schema::annotations},
    {"replyComment", Schema::annotations},
    {"editComment", Schema::annotations},
    {"deleteReply", Schema::annotations},
    {"deleteThread", Schema::annotations},
    {"resolveThread", Schema::annotations},
    {"setUser", Schema::annotations},
    {"setHyperlink", Schema::annotations},
    {"removeHyperlink", Schema::annotations},
    {"createPivot", Schema::pivotTable},
    {"updatePivot", Schema::pivotTable},
    {"refreshPivot", Schema::pivotCache},
    {"deletePivot", Schema::pivotTable},
    {"movePivot", Schema::pivotTable},
    {"expandCollapse", Schema::pivotTable},
    {"setPageFilter", Schema::pivotTable},
    {"changePivotSource", Schema::pivotCache},
    {"showPivotDetails", Schema::pivotTable},
    {"groupPivotField", Schema::pivotCache},
    {"ungroupPivotField", Schema::pivotCache},
    {"setCalculatedField", Schema::pivotTable},
    {"setCalculatedItem", Schema::pivotCache},
    {"showReportFilterPages", Schema::pivotTable},
    {"createTable", Schema::tables},
    {"renameTable", Schema::tables},
    {"setTableStyle", Schema::tables},
    {"setTableOptions", Schema::tables},
    {"setTotalsFunction", Schema::tables},
    {"resizeTable", Schema::tables},
    {"convertToRange", Schema::tables},
    {"insertTableRows", Schema::tables},
    {"deleteTableRows", Schema::tables},
    {"insertTableCols", Schema::tables},
    {"deleteTableCols", Schema::tables},
    {"setTableFilter", Schema::tables},
    {"insertSlicers", Schema::tables},
    {"setSlicerSelection", Schema::tables},
    {"updateSlicer", Schema::tables},
    {"deleteSlicer", Schema::tables},
    {"setSlicerConnections", Schema::tables},
    {"setTableStyles", Schema::styles, &into_command<&read_set_table_styles_command_content>},
    {"removeDuplicates", Schema::tables},
    {"textToColumns", Schema::tables},
    {"groupOutline", Schema::tables},
    {"setOutlineCollapsed", Schema::tables},
    {"showOutlineLevel", Schema::tables},
    {"clearOutline", Schema::tables},
    {"setOutlineProps", Schema::tables},
    {"autoOutline", Schema::tables},
    {"consolidate", Schema::tables},
    {"flashFill", Schema::tables},
    {"subtotal", Schema::tables},
    {"removeSubtotals", Schema::tables},
    {"setPageBreaks", Schema::cells, &read_set_page_breaks},
    {"addPicture", Schema::chartObjects},
    {"setPictureAnchor", Schema::chartObjects},
    {"removePicture", Schema::chartObjects},
    {"setPictureFormat", Schema::chartObjects},
    {"reorderPicture", Schema::chartObjects},
    {"protectSheet", Schema::rules, &read_protect_sheet},
    {"unprotectSheet", Schema::rules, &read_unprotect_sheet},
    {"protectWorkbook", Schema::rules, &read_protect_workbook},
    {"unprotectWorkbook", Schema::rules, &read_unprotect_workbook},
    {"restoreSheetProtection", Schema::rules, &read_restore_sheet_protection},
    {"restoreWorkbookProtection", Schema::rules, &read_restore_workbook_protection},
    {"restorePictures", Schema::chartObjects, &read_restore_pictures},
    {"restoreTables", Schema::tables},
    {"renameTableColumn", Schema::tables},
    {"restoreSlicers", Schema::tables},
    {"restorePivots", Schema::pivotTable},
    {"restoreAnnotations", Schema::annotations},
    {"restorePersons", Schema::annotations},
    {"restoreNames", Schema::cells, &read_restore_names},
    {"restoreFilterState", Schema::sortFilter},
    {"restoreCells", Schema::cells, &read_payload<kRestoreCells>},
    {"restoreStyles", Schema::styles, &into_command<&read_restore_styles_command_content>},
    {"restoreCols", Schema::cells, &read_restore_cols},
    {"restoreRows", Schema::cells, &read_restore_rows},
    {"restoreSheet", Schema::cells, &read_restore_sheet},
    {"restoreMerges", Schema::cells, &read_restore_merges},
    {"restoreCfRules", Schema::rules},
    {"restoreValidations", Schema::rules},
    {"restoreCharts", Schema::charts},
    {"compound", Schema::cells, &read_payload<kCompound>},
};
// Catches a row that was added or left out, but compares only the count; the order has to be kept
// by hand.
static_assert(std::size(kKinds) == kCommandKindCount);

// Copies the tags into an array of their own, since the tag set takes a list of names and not
// whole rows. It is computed at compile time and cannot drift from the table.
constexpr auto kTags = [] {
  std::array<std::string_view, kCommandKindCount> tags{};
  for (std::size_t kind_idx = 0; kind_idx < kCommandKindCount; ++kind_idx) {
    tags[kind_idx] = kKinds[kind_idx].tag;
  }
  return tags;
}();

// The command's kind is read from the field named type, and the index of the matching tag is also
// the row in kKinds.
constexpr json::TagSet kCommandTags{"type", kTags, "internally tagged enum NorvaCommand", true};

}  // namespace

// A direct index with no search, so the kind must be a real one; kNoCommandKind must not be passed
// in.
std::string_view command_tag(CommandKind kind) {
  return kTags[static_cast<std::size_t>(kind)];
}

// Compares exactly, including case, and goes through the tags in order. The tag clearRange matches
// at index 1 and gives the kind with that number, while ClearRange matches nothing and gives
// nullopt.
std::optional<CommandKind> match_norva_command_name(std::string_view tag) {
  for (std::size_t kind_idx = 0; kind_idx < kCommandKindCount; ++kind_idx) {
    if (kTags[kind_idx] == tag) return static_cast<CommandKind>(kind_idx);
  }
  return std::nullopt;
}

CommandKind NorvaCommand::kind() const {
  // The kind is not stored but derived from the payload type that the variant holds, so the two
  // cannot disagree.
  return std::visit(
      [](const auto& command) {
        constexpr CommandKind kind = kCommandKindOf<std::decay_t<decltype(command)>>;
        // Stops the build if a payload type is put into the variant without being given a kind.
        static_assert(kind != kNoCommandKind);
        return kind;
      },
      payload);
}

// Returns the fault itself, and nullopt when all is well, so a caller tests for a value to find a
// failure.
std::optional<json::Error> unit_payload_fault(const json::Payload& payload) {
  // Only the array form is checked. Two items give an invalid length error for 2; an empty array
  // passes, and so does an object, whatever fields it has.
  if (payload.is_array && !payload.items.empty()) {
    return json::invalid_length(payload.items.size(), "fewer elements in array", payload.end);
  }
  return std::nullopt;
}

json::Result<NorvaCommand> read_norva_command_tagged(const json::Value& value) {
  // A failure to read the tag returns here, so the index used below belongs to a tag that was
  // matched.
  auto tagged = json::read_tagged(value, kCommandTags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const KindEntry& entry = kKinds[tagged->index];
  // Must be tested before the call, as a null reader cannot be called. For sortRange the error
  // names that command and the sort and filter schema, which sets a known but pending command
  // apart from an unknown tag.
  if (entry.read == nullptr) {
    return std::unexpected(pending_fault(fmt::format("the command `{}`", entry.tag),
                                         schema_name(entry.schema), tagged->payload.end));
  }
  // The reader gets only the payload and not the tag; which reader runs already decides the
  // command type. mergeCells, for example, goes to read_merge_cells, and its result or error is
  // returned unchanged.
  return entry.read(tagged->payload);
}

}  // namespace norva::core
