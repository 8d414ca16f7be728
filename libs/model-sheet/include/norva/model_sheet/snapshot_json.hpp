#pragma once
// Snapshot JSON: the readers and writers of the workbook snapshot and of the records it holds.
// Readers take the object form (any key order, unknown keys passed over, repeated keys refused)
// or the array form of values in declared order, on the text path of the snapshot or, for the
// records that commands carry too, on the buffered path (json_paths.hpp). Writers write compact
// JSON and leave out what reads back as the same value.

#include <expected>
#include <string>
#include <string_view>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::model {

namespace json = platform::json;

// Tags in enumeration order; they match exactly, case included.
inline constexpr std::string_view calc_mode_names[] = {"automatic", "automaticNoTables", "manual"};
inline constexpr std::string_view builtin_name_names[] = {
    "printArea", "printTitles", "criteria", "extract", "consolidateArea", "sheetTitle"};

// The stretch of cell text a thread takes at least when a snapshot is read.
inline constexpr std::size_t kSnapshotReadPieceBytes = 64 * 1024;

// Reads a whole snapshot text; only white space may follow the record. Each sheet's cell list is
// handed over as it is read, so no value tree of the cells is kept. Long lists of cells are read
// on the pool's threads in pieces of at least `piece_bytes`; the outcome, faults included, is the
// same whatever the thread count and the piece size.
json::Result<WorkbookSnapshot> read_workbook_snapshot_text(
    std::string_view text, platform::WorkerPool& pool = platform::shared_worker_pool(),
    std::size_t piece_bytes = kSnapshotReadPieceBytes);
// The same, with faults as `InvalidSnapshot` carrying the JSON reader's message and position.
std::expected<WorkbookSnapshot, ModelError> workbook_snapshot_from_json(std::string_view text);
std::string workbook_snapshot_to_json(const WorkbookSnapshot& snapshot);
// The workbook's snapshot record, as `out.value(workbook_to_snapshot(workbook))` writes it, with
// each cell written as the sheet's walk hands it over, so that no cell list is gathered. The
// cells go in blocks of `block_rows` rows written on the pool's threads; the text is the same
// whatever the thread count and the block size.
// The texts as `form` says (SnapshotTexts).
void write_workbook_snapshot(json::Writer& out, const Workbook& workbook,
                             platform::WorkerPool& pool = platform::shared_worker_pool(),
                             std::uint32_t block_rows = kSnapshotBlockRows,
                             SnapshotTexts form = SnapshotTexts::spelled);

json::Result<WorkbookSnapshot> read_workbook_snapshot(const json::Value& value,
                                                      const json::ReadPath& path);
json::Result<SheetSnapshot> read_sheet_snapshot(const json::Value& value,
                                                const json::ReadPath& path);
json::Result<NameSnapshot> read_name_snapshot(const json::Value& value, const json::ReadPath& path);
json::Result<CellSnapshot> read_cell_snapshot(const json::Value& value, const json::ReadPath& path);
// Object form only: the index key and, beside it, the keys of the line's information.
json::Result<ColSnapshot> read_col_snapshot(const json::Value& value, const json::ReadPath& path);
json::Result<RowSnapshot> read_row_snapshot(const json::Value& value, const json::ReadPath& path);
// Every key may be absent.
json::Result<CalcSettings> read_calc_settings(const json::Value& value, const json::ReadPath& path);

// Read on either path.
json::Result<CalcMode> read_calc_mode(const json::Value& value, const json::ReadPath& path);
json::Result<BuiltinName> read_builtin_name(const json::Value& value, const json::ReadPath& path);
json::Result<SheetFormat> read_sheet_format(const json::Value& value, const json::ReadPath& path);
json::Result<SheetView> read_sheet_view(const json::Value& value, const json::ReadPath& path);
json::Result<CellRect> read_rect(const json::Value& value, const json::ReadPath& path);
// A sheet's kept print settings, each element under its name in the file; attribute and text
// element names must be plain names (letters and digits), as they are written back as markup.
json::Result<PageSetup> read_page_setup(const json::Value& value, const json::ReadPath& path);
// The calculation options of setCalcOptions: the keys of CalcSettings, all three required.
json::Result<CalcSettings> read_calc_options(const json::Value& value, const json::ReadPath& path);
// "hidden" required; width (height) and style must stand in the array form, null allowed.
json::Result<ColView> read_col_view(const json::Value& value, const json::ReadPath& path);
json::Result<RowView> read_row_view(const json::Value& value, const json::ReadPath& path);

}  // namespace norva::model

namespace norva::platform::json {

// Writers: a record as one compact object. CalcSettings writes all three keys, as the
// calculation options of replies do too.
#define NORVA_SNAPSHOT_WRITE(T)                 \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_SNAPSHOT_WRITE(model::CalcMode)
NORVA_SNAPSHOT_WRITE(model::CalcSettings)
NORVA_SNAPSHOT_WRITE(model::BuiltinName)
NORVA_SNAPSHOT_WRITE(model::NameSnapshot)
NORVA_SNAPSHOT_WRITE(model::CellSnapshot)
NORVA_SNAPSHOT_WRITE(model::ColSnapshot)
NORVA_SNAPSHOT_WRITE(model::RowSnapshot)
NORVA_SNAPSHOT_WRITE(model::ColView)
NORVA_SNAPSHOT_WRITE(model::RowView)
NORVA_SNAPSHOT_WRITE(model::SheetFormat)
NORVA_SNAPSHOT_WRITE(model::SheetView)
NORVA_SNAPSHOT_WRITE(model::CellRect)
NORVA_SNAPSHOT_WRITE(model::KeptElement)
NORVA_SNAPSHOT_WRITE(model::PageSetup)
NORVA_SNAPSHOT_WRITE(model::SheetSnapshot)
NORVA_SNAPSHOT_WRITE(model::WorkbookSnapshot)

#undef NORVA_SNAPSHOT_WRITE

}  // namespace norva::platform::json
