/*
 * Writes a document back to xlsx bytes, stores scroll positions in a sheet's view, and proposes a
 * file name for the save.
 */
#include "norva/core/xlsx_save.hpp"

#include <string_view>

#include "norva/xlsx/workbook_writer.hpp"

namespace norva::core {

CoreResult<platform::Bytes> export_xlsx_document(const DocumentWorkbook& doc) {
  // A document without an xlsx source, such as one opened from text, passes null and is written
  // from the workbook alone.
  auto bytes = xlsx::write_workbook(doc.workbook, doc.xlsx_source ? &*doc.xlsx_source : nullptr);
  if (!bytes) return std::unexpected(CoreError::WriteXlsx{bytes.error().message()});
  return std::move(*bytes);
}

CoreResult<void> store_scroll_position(model::Workbook& workbook, const SheetScroll& scroll) {
  if (!workbook.is_live(scroll.sheet)) return std::unexpected(CoreError::UnknownSheet{scroll.sheet});
  model::SheetView view = workbook.sheet_model(scroll.sheet).view;
  // With frozen panes top_row and left_col keep their old values, and only the pane position
  // moves.
  if (view.frozen_rows == 0 && view.frozen_cols == 0) {
    view.top_row = scroll.top_row;
    view.left_col = scroll.left_col;
  }
  view.pane_row = scroll.pane_row;
  view.pane_col = scroll.pane_col;
  auto stored = workbook.set_sheet_view(scroll.sheet, view);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return {};
}

// An xlsx ending in any letter case is kept, so "Plan.XLSX" returns unchanged; otherwise the last
// extension is replaced: "data.csv" gives "data.xlsx".
std::string suggested_xlsx_name(const DocumentWorkbook& doc) {
  if (!doc.file_name || doc.file_name->empty()) return "Untitled.xlsx";
  const std::string& name = *doc.file_name;
  constexpr std::string_view extension = ".xlsx";
  if (name.size() >= extension.size()) {
    bool same = true;
    for (std::size_t index = 0; index < extension.size(); ++index) {
      char c = name[name.size() - extension.size() + index];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == extension[index];
    }
    if (same) return name;
  }
  const std::size_t dot = name.rfind('.');
  std::string suggested = dot == std::string::npos ? name : name.substr(0, dot);
  return suggested.append(extension);
}

}  // namespace norva::core
