#pragma once
// The import road of an .xlsx file: the package opened, workbook.xml read, and every other part
// handed to its reader in dependency order, the results joined into a new workbook.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/zip.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/xlsx/source.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::xlsx {

struct WorkbookRead {
  std::unique_ptr<model::Workbook> workbook;
  std::vector<std::string> texts;  // every warning's text in the order raised
  std::vector<ooxml::ImportWarning> warnings;
  WorkbookSource source;
};

// Entries are inflated and formula texts parsed on `pool` (the shared pool when null); the
// workbook is the same for any number of threads. With ArchiveMemory::given_back the pages of
// `bytes` under each worksheet go back to the system as it is read for the last time.
std::expected<WorkbookRead, ooxml::ReadError> read_workbook(
    platform::ByteView bytes, platform::WorkerPool* pool = nullptr,
    ooxml::ArchiveMemory memory = ooxml::ArchiveMemory::kept);

// Calculation mode of `calcPr`: 0 automatic, 1 automatic except tables, 2 manual.
std::uint8_t parse_calc_mode(std::string_view text);

// A name the model can hold for a sheet name a file may carry: the characters []:*?/\ and an
// apostrophe at either end become "_", an empty name becomes "Sheet", the name is cut to 31
// characters and, when `taken` says it is in use, numbered " (2)", " (3)"... until it is free.
bool sheet_name_needs_repair(std::string_view name);
std::string repaired_sheet_name(std::string_view name,
                                const std::function<bool(std::string_view)>& taken);

}  // namespace norva::xlsx
