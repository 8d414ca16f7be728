#pragma once
// Snapshot JSON: the readers and writers of the workbook snapshot and of the records it holds,
// also used where commands and replies carry the same records. Readers take the object form (any
// key order, unknown keys passed over, repeated keys refused) or the array form of values in
// declared order; writers write compact JSON and leave out what reads back as the same value.
//
// Keys whose records are not built yet stand in the readers' tables as `Unbuilt` fields: their
// values are shape-checked and passed over, and they are not written. A subsystem adds its
// record by replacing its key's entry in `snapshot_json.cpp` and adding the member here.

#include <expected>
#include <string>
#include <string_view>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

// Reads a whole snapshot text; only white space may follow the record. Faults are
// `InvalidSnapshot` with the JSON reader's message and position.
std::expected<WorkbookSnapshot, ModelError> workbook_snapshot_from_json(std::string_view text);
std::string workbook_snapshot_to_json(const WorkbookSnapshot& snapshot);

// The calculation options of setCalcOptions: the keys of CalcSettings, all three required.
platform::json::Result<CalcSettings> read_calc_options(const platform::json::Value& value);

}  // namespace norva::model

namespace norva::platform::json {

#define NORVA_SNAPSHOT_RECORD(T)                \
  template <>                                   \
  struct Read<T> {                              \
    static Result<T> read(const Value& value);  \
  };                                            \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_SNAPSHOT_RECORD(model::CalcMode)
NORVA_SNAPSHOT_RECORD(model::CalcSettings)
NORVA_SNAPSHOT_RECORD(model::BuiltinName)
NORVA_SNAPSHOT_RECORD(model::JsonText)
NORVA_SNAPSHOT_RECORD(model::NameSnapshot)
NORVA_SNAPSHOT_RECORD(model::CellSnapshot)
NORVA_SNAPSHOT_RECORD(model::ColSnapshot)
NORVA_SNAPSHOT_RECORD(model::RowSnapshot)
NORVA_SNAPSHOT_RECORD(model::ColView)
NORVA_SNAPSHOT_RECORD(model::RowView)
NORVA_SNAPSHOT_RECORD(model::SheetFormat)
NORVA_SNAPSHOT_RECORD(model::SheetView)
NORVA_SNAPSHOT_RECORD(model::CellRect)
NORVA_SNAPSHOT_RECORD(model::SheetSnapshot)
NORVA_SNAPSHOT_RECORD(model::WorkbookSnapshot)

#undef NORVA_SNAPSHOT_RECORD

}  // namespace norva::platform::json
