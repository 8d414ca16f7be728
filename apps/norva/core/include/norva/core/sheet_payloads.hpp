/*
 * Gives the commands that change a sheet's structure or view one reader each, all of the same
 * shape: a const payload in, a Result of NorvaCommand out. The shared return type lets a caller
 * treat the readers alike, without naming the record a command holds. No workbook is passed in, so
 * the arguments alone can't show whether a sheet id is live; that takes the document itself.
 */
#pragma once
// The JSON payloads of the cell shift, merge, column, row, sheet, view and page-break commands,
// read into their command records.

#include "norva/core/command.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

// Merge and unmerge readers have identical signatures, so swapping them still compiles; the
// pairing of command tag and reader has to be kept right by hand.
platform::json::Result<NorvaCommand> read_merge_cells(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_unmerge_cells(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_insert_cells(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_delete_cells(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_restore_merges(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_col_width(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_row_height(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_col_hidden(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_row_hidden(const platform::json::Payload& payload);
// The row and column readers also differ in name only, so a mix-up shows at run time, not in the
// build.
platform::json::Result<NorvaCommand> read_insert_rows(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_delete_rows(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_insert_cols(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_delete_cols(const platform::json::Payload& payload);
// A clash with an existing sheet can't be judged from the payload alone.
platform::json::Result<NorvaCommand> read_add_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_rename_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_move_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_delete_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_sheet_tab_color(
    const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_sheet_hidden(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_duplicate_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_freeze(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_sheet_view(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_set_page_breaks(const platform::json::Payload& payload);
// With no workbook argument, the state a restore command puts back has to travel in its payload.
platform::json::Result<NorvaCommand> read_restore_sheet(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_restore_pictures(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_restore_cols(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_restore_rows(const platform::json::Payload& payload);

}  // namespace norva::core
