#pragma once
// What the page draws for one cell, and the search over the edit and display texts of stored
// cells.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// What the cells of one reply show of their long texts, made once per distinct text (and number
// format) however many cells show it; the threads that build one reply's cells share it.
class LongTextShown {
 public:
  struct Shown {
    formula::SharedText display;
    std::optional<std::uint32_t> color;
    std::optional<std::uint32_t> fill_at;
    std::optional<std::string> fill_char;
  };
  // `format` null: General.
  const Shown& display(const formula::SharedText& text, const model::CellFormat* format);
  // A literal text as the cell editor shows it, with the apostrophe that keeps it text if needed.
  formula::SharedText input(const formula::SharedText& text);

 private:
  struct Input {
    formula::SharedText source;  // held, so that no other text takes its address meanwhile
    formula::SharedText input;
  };
  struct Display {
    formula::SharedText source;
    Shown shown;
  };
  std::mutex mutex_;
  std::map<std::pair<const char*, std::string>, Display> displays_;  // by text and format code
  std::map<const char*, Input> inputs_;
};

// A literal's input as the cell editor shows it under the cell's number format (none: General):
// a number as its date or percent edit text where that reads back as the same number.
std::string literal_input_text(const formula::Value& literal, const model::CellFormat* format);

// The sheet is assumed to exist. Callers that show many cells pass a cache so that each
// number-format code is compiled once, and the long texts met so far.
CellDisplay cell_display(const model::Workbook& workbook, const formula::CellRef& cell,
                         model::CellFormatCache* formats = nullptr,
                         LongTextShown* long_texts = nullptr);

// A cell's whole input and display text, which block and patch replies may carry cut.
CoreResult<FoundCell> query_cell_text(const model::Workbook& workbook, SheetId sheet,
                                      std::uint32_t row, std::uint32_t col);

// Cells of the sheet (or of every sheet in tab order) whose edit or display text contains the
// query, or equals it with `whole_cell`; without `match_case` both sides are lower-cased.
CoreResult<std::vector<FoundCell>> query_find_cells(const model::Workbook& workbook,
                                                    std::optional<SheetId> sheet,
                                                    std::string_view query, bool match_case,
                                                    bool whole_cell);

}  // namespace norva::core
