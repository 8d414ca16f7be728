#include "norva/core/patch.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

template <typename T>
void replace_if_present(std::optional<T>& acc, std::optional<T>& incoming) {
  if (incoming) acc = std::move(incoming);
}

// Replaces each incoming cell at its position or appends it. The earlier positions are indexed
// once, so merging two large change sets stays linear.
void merge_cells_of_sheet(std::vector<CellDisplay>& acc, std::vector<CellDisplay>& incoming) {
  std::unordered_map<std::uint64_t, std::size_t> at;
  at.reserve(acc.size());
  for (std::size_t i = 0; i < acc.size(); ++i) {
    at.emplace(formula::pack_position(acc[i].row, acc[i].col), i);
  }
  for (CellDisplay& cell : incoming) {
    auto [it, fresh] = at.emplace(formula::pack_position(cell.row, cell.col), acc.size());
    if (fresh) {
      acc.push_back(std::move(cell));
    } else {
      acc[it->second] = std::move(cell);
    }
  }
}

template <typename Record, typename Entries>
void merge_line_records(std::vector<Record>& acc, std::vector<Record>& incoming,
                        Entries Record::*entries) {
  for (Record& record : incoming) {
    auto same = std::find_if(acc.begin(), acc.end(),
                             [&](const Record& r) { return r.sheet == record.sheet; });
    if (same == acc.end()) {
      acc.push_back(std::move(record));
    } else {
      std::move((record.*entries).begin(), (record.*entries).end(),
                std::back_inserter((*same).*entries));
    }
  }
}

CellValueKind value_kind(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return CellValueKind::number;
    case formula::ValueKind::Text:
      return CellValueKind::text;
    case formula::ValueKind::Bool:
      return CellValueKind::boolean;
    case formula::ValueKind::Error:
      return CellValueKind::error;
    default:
      return CellValueKind::empty;
  }
}

bool bare_sheet_name(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() >= '0' && name.front() <= '9') return false;
  for (std::size_t at = 0; at < name.size();) {
    platform::Utf8Step step = platform::next_scalar(name, at);
    at += step.length;
    if (step.scalar == U'_') continue;
    if (!platform::is_alphabetic(step.scalar) && !platform::is_numeric(step.scalar)) return false;
  }
  return true;
}

}  // namespace

void add_sheet_once(std::vector<SheetId>& sheets, SheetId sheet) {
  if (std::find(sheets.begin(), sheets.end(), sheet) == sheets.end()) sheets.push_back(sheet);
}

void merge_patch(Patch& acc, Patch incoming) {
  replace_if_present(acc.sheets, incoming.sheets);
  replace_if_present(acc.styles, incoming.styles);
  replace_if_present(acc.cycle, incoming.cycle);
  replace_if_present(acc.activate_sheet, incoming.activate_sheet);
  replace_if_present(acc.names, incoming.names);
  replace_if_present(acc.calc, incoming.calc);
  replace_if_present(acc.persons, incoming.persons);
  replace_if_present(acc.stale_pivots, incoming.stale_pivots);
  replace_if_present(acc.duplicates, incoming.duplicates);
  replace_if_present(acc.workbook_protection, incoming.workbook_protection);
  replace_if_present(acc.table_styles, incoming.table_styles);

  using SheetSet = std::vector<SheetId> Patch::*;
  for (SheetSet sets : {&Patch::picture_sheets, &Patch::pivot_sheets, &Patch::cf_sheets,
                        &Patch::chart_sheets, &Patch::sparkline_sheets}) {
    for (SheetId sheet : incoming.*sets)
      add_sheet_once(acc.*sets, sheet);
  }

  for (PatchSheetMerges& record : incoming.merges) {
    auto same = std::find_if(acc.merges.begin(), acc.merges.end(),
                             [&](const PatchSheetMerges& m) { return m.sheet == record.sheet; });
    if (same == acc.merges.end()) {
      acc.merges.push_back(std::move(record));
    } else {
      same->merges = std::move(record.merges);
    }
  }

  for (const StructuralChange& change : incoming.structural) {
    auto of_sheet = [&](const auto& record) { return record.sheet == change.sheet; };
    std::erase_if(acc.cells, of_sheet);
    std::erase_if(acc.cols, of_sheet);
    std::erase_if(acc.rows, of_sheet);
  }
  acc.structural.insert(acc.structural.end(), incoming.structural.begin(),
                        incoming.structural.end());

  for (PatchSheetCells& record : incoming.cells) {
    auto same = std::find_if(acc.cells.begin(), acc.cells.end(),
                             [&](const PatchSheetCells& c) { return c.sheet == record.sheet; });
    if (same == acc.cells.end()) {
      acc.cells.push_back(std::move(record));
    } else {
      merge_cells_of_sheet(same->cells, record.cells);
    }
  }
  // Column and row entries and annotation records join as they come until their records carry
  // the index and sheet they are keyed by.
  merge_line_records(acc.cols, incoming.cols, &PatchSheetCols::cols);
  merge_line_records(acc.rows, incoming.rows, &PatchSheetRows::rows);
  std::move(incoming.annotations.begin(), incoming.annotations.end(),
            std::back_inserter(acc.annotations));
}

CellDisplay cell_display(const model::Workbook& workbook, const CellRef& cell) {
  const model::CellStyle& style = workbook.cell_style_ref(cell);
  std::optional<std::string_view> code;
  if (style.number_format) code = *style.number_format;
  const formula::Value value = workbook.cell_value_at(cell);
  model::FormattedValue formatted = model::format_cell_value(value, code);
  CellDisplay display;
  display.row = cell.row;
  display.col = cell.col;
  display.input = workbook.cell_input_text(cell);
  display.display = std::move(formatted.text);
  display.kind = value_kind(value);
  display.style = workbook.cell_style_id(cell);
  display.color = formatted.color;
  if (formatted.fill_char) {
    display.fill_at = static_cast<std::uint32_t>(formatted.fill_at);
    display.fill_char.emplace();
    platform::append_utf8(*display.fill_char, *formatted.fill_char);
  }
  if (auto anchor = workbook.engine.spill_anchor_of(cell)) {
    display.spilled = std::pair{anchor->row, anchor->col};
  } else if (auto area = workbook.engine.spill_area_of(cell)) {
    display.spill = Rect{area->r0, area->c0, area->r1, area->c1};
  }
  return display;
}

std::vector<PatchSheetCells> patch_cells_by_sheet(const model::Workbook& workbook,
                                                  std::vector<CellRef> cells) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::vector<PatchSheetCells> out;
  for (const CellRef& cell : cells) {
    if (out.empty() || out.back().sheet != cell.sheet) out.push_back({cell.sheet, {}});
    out.back().cells.push_back(cell_display(workbook, cell));
  }
  return out;
}

std::optional<std::string> record_cycle_report(DocumentWorkbook& doc,
                                               const std::optional<std::vector<CellRef>>& cycle) {
  if (!cycle || cycle->empty()) return std::nullopt;
  doc.remembered_cycle = *cycle;
  const CellRef& first = cycle->front();
  std::string cell = formula::column_letters(first.col) + std::to_string(first.row + 1);
  if (doc.workbook.engine.sheet_order().size() <= 1) return cell;
  std::string name = doc.workbook.engine.sheet_name(first.sheet).value_or("?");
  if (bare_sheet_name(name)) return name + "!" + cell;
  std::string quoted = "'";
  for (char ch : name) {
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  return quoted + "'!" + cell;
}

Patch note_changed_cells(DocumentWorkbook& doc, std::vector<CellRef> edited,
                         formula::RecalcOutcome outcome) {
  Patch patch;
  edited.insert(edited.end(), outcome.changed.begin(), outcome.changed.end());
  patch.cells = patch_cells_by_sheet(doc.workbook, std::move(edited));
  patch.cycle = record_cycle_report(doc, outcome.cycle);
  return patch;
}

}  // namespace norva::core
