#include "norva/core/error_checks.hpp"

#include <algorithm>
#include <unordered_map>

#include "norva/core/doc.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/r1c1.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

using formula::CellView;

constexpr std::uint8_t bit(ErrorRule rule) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(rule));
}

std::uint8_t rule_bits(std::span<const ErrorRule> rules) {
  std::uint8_t bits = 0;
  for (const ErrorRule rule : rules)
    bits |= bit(rule);
  return bits;
}

bool row_major(const ErrorCheckIssue& a, const ErrorCheckIssue& b) {
  return std::pair{a.row, a.col} < std::pair{b.row, b.col};
}

// Judges the cells of one sheet under one set of rules; each formula's R1C1 text is printed once
// however many neighbours ask for it.
class Judge {
 public:
  Judge(const model::Workbook& workbook, SheetId sheet, std::uint8_t rules)
      : workbook_(workbook), sheet_(sheet), rules_(rules) {}

  bool judges_formulas() const { return (rules_ & ~bit(ErrorRule::numberAsText)) != 0; }

  // A literal text as the column blocks keep it: flagged when it reads as a number. No other
  // literal is ever flagged.
  std::optional<ErrorCheckIssue> literal_text(std::uint32_t row, std::uint32_t col,
                                              std::string_view text) const {
    if (!on(ErrorRule::numberAsText) || text.empty()) return std::nullopt;
    // Most texts begin and end with an ASCII letter or digit: nothing to trim, and no look at
    // Unicode properties for a million of them.
    const auto plain = [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && c > ' ' && c != '\x7f';
    };
    const std::string_view trimmed =
        plain(text.front()) && plain(text.back()) ? text : platform::trim_white_space(text);
    if (trimmed.empty() || !formula::text_to_number(trimmed)) return std::nullopt;
    return ErrorCheckIssue{row, col, ErrorRule::numberAsText, std::nullopt};
  }

  std::optional<ErrorCheckIssue> formula(std::uint32_t row, std::uint32_t col) {
    const CellRef cell{sheet_, row, col};
    const CellView view = workbook_.engine.cell_entry(cell);
    if (view.kind != CellView::Kind::Formula || view.expr == nullptr) return std::nullopt;
    if (on(ErrorRule::errorValue) && workbook_.cell_value_at(cell).is_error())
      return ErrorCheckIssue{row, col, ErrorRule::errorValue, std::nullopt};
    if (on(ErrorRule::inconsistentFormula)) {
      std::optional<std::string> pattern = inconsistent_pair(row, col, 1, 0);
      if (!pattern) pattern = inconsistent_pair(row, col, 0, 1);
      if (pattern) {
        ErrorCheckIssue issue{row, col, ErrorRule::inconsistentFormula, std::nullopt};
        if (auto tree = formula::r1c1_to_expr(*pattern, row, col))
          issue.suggestion = "=" + formula::formula_to_text(*tree);
        return issue;
      }
    }
    if (on(ErrorRule::unlockedFormula) && workbook_.cell_style_ref(cell).protection.locked == false)
      return ErrorCheckIssue{row, col, ErrorRule::unlockedFormula, std::nullopt};
    if (on(ErrorRule::emptyCellRefs)) {
      for (const formula::RangeRef* ref : formula::formula_references(*view.expr)) {
        const auto* address = std::get_if<formula::CellAddress>(&ref->range);
        if (address == nullptr) continue;
        const auto target = reference_sheet(workbook_, *ref, sheet_);
        if (!target) continue;
        if (workbook_.engine.cell_entry({*target, address->row, address->col}).kind ==
            CellView::Kind::Empty)
          return ErrorCheckIssue{row, col, ErrorRule::emptyCellRefs, std::nullopt};
      }
    }
    return std::nullopt;
  }

  // The issues of the stored cells inside the rectangle, in no defined order; the formulas too
  // unless `formulas` is false.
  void area(const CellRect& rect, bool formulas, std::vector<ErrorCheckIssue>& out) {
    // One walk of the column blocks judges the literals where they are kept and picks out the
    // formulas, the only cells the other rules look at more closely; a big sheet of plain values
    // costs the walk, with no copy or look-up per cell.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    workbook_.engine.visit_texts_and_formulas(
        {sheet_, rect.r0, rect.c0, rect.r1, rect.c1},
        [&](std::uint32_t row, std::uint32_t col, bool is_formula, std::string_view text) {
          if (is_formula) {
            if (formulas) found.emplace_back(row, col);
          } else if (auto issue = literal_text(row, col, text)) {
            out.push_back(std::move(*issue));
          }
        });
    if (!judges_formulas()) return;
    for (const auto& [row, col] : found) {
      if (auto issue = formula(row, col)) out.push_back(std::move(*issue));
    }
  }

  void every_formula(std::vector<ErrorCheckIssue>& out) {
    if (!judges_formulas()) return;
    workbook_.engine.visit_formula_cells(sheet_, [&](std::uint32_t row, std::uint32_t col) {
      if (auto issue = formula(row, col)) out.push_back(std::move(*issue));
    });
  }

 private:
  bool on(ErrorRule rule) const { return (rules_ & bit(rule)) != 0; }

  const std::optional<std::string>& r1c1_at(std::uint32_t row, std::uint32_t col) {
    const std::uint64_t key = (std::uint64_t{row} << 32) | col;
    auto [at, fresh] = r1c1_.try_emplace(key);
    if (fresh) {
      const CellView view = workbook_.engine.cell_entry({sheet_, row, col});
      if (view.kind == CellView::Kind::Formula && view.expr != nullptr)
        at->second = formula::formula_to_r1c1_text(*view.expr, row, col);
    }
    return at->second;
  }

  std::optional<std::string> inconsistent_pair(std::uint32_t row, std::uint32_t col,
                                               std::int64_t dr, std::int64_t dc) {
    const std::int64_t r0 = row - dr, c0 = col - dc, r1 = row + dr, c1 = col + dc;
    if (r0 < 0 || c0 < 0 || r1 > model::kLastRow || c1 > model::kLastCol) return std::nullopt;
    const auto& before = r1c1_at(static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0));
    const auto& after = r1c1_at(static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1));
    if (!before || !after || *before != *after || *before == *r1c1_at(row, col))
      return std::nullopt;
    return *before;
  }

  const model::Workbook& workbook_;
  SheetId sheet_;
  std::uint8_t rules_;
  std::unordered_map<std::uint64_t, std::optional<std::string>> r1c1_;
};

constexpr CellRect kWholeSheet{0, 0, model::kLastRow, model::kLastCol};

bool inside(const CellRect& rect, std::uint32_t row, std::uint32_t col) {
  return row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
}

CellRect bounding(std::span<const CellRect> areas) {
  CellRect out = areas.front();
  for (const CellRect& rect : areas) {
    out.r0 = std::min(out.r0, rect.r0);
    out.c0 = std::min(out.c0, rect.c0);
    out.r1 = std::max(out.r1, rect.r1);
    out.c1 = std::max(out.c1, rect.c1);
  }
  return out;
}

}  // namespace

std::optional<SheetId> reference_sheet(const model::Workbook& workbook, const formula::RangeRef& ref,
                                       SheetId own) {
  if (ref.last_sheet) return std::nullopt;
  if (!ref.sheet) return own;
  return workbook.find_sheet(*ref.sheet);
}

CoreResult<std::vector<ErrorCheckIssue>> error_checks(const model::Workbook& workbook,
                                                      SheetId sheet,
                                                      std::span<const ErrorRule> rules) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<ErrorCheckIssue> issues;
  Judge(workbook, sheet, rule_bits(rules)).area(kWholeSheet, true, issues);
  // A cell gives one issue at most: in row order, then column order, as the dialog steps.
  std::ranges::sort(issues, row_major);
  return issues;
}

CoreResult<std::vector<ErrorCheckIssue>> KeptErrorChecks::check(const model::Workbook& workbook,
                                                                SheetId sheet,
                                                                std::span<const ErrorRule> rules) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const std::uint8_t bits = rule_bits(rules);
  auto kept = sheets_.find(sheet);
  if (kept == sheets_.end() || kept->second.rules != bits) {
    auto fresh = error_checks(workbook, sheet, rules);
    if (!fresh) return fresh;
    Kept entry{bits, *fresh, {}, false};
    sheets_.insert_or_assign(sheet, std::move(entry));
    return fresh;
  }
  Kept& entry = kept->second;
  if (entry.areas.empty() && !entry.formulas) return entry.issues;

  // What stays: the issues outside every changed area, and the literals' when every formula is
  // judged again. Marks first, one pass to drop them: a sheet of many issues and many areas costs
  // the issues in each area's rows.
  std::vector<ErrorCheckIssue>& issues = entry.issues;
  std::vector<bool> dropped(issues.size(), false);
  for (const CellRect& rect : entry.areas) {
    auto from = std::ranges::lower_bound(issues, std::pair{rect.r0, std::uint32_t{0}}, {},
                                         [](const ErrorCheckIssue& i) { return std::pair{i.row, i.col}; });
    for (auto at = from; at != issues.end() && at->row <= rect.r1; ++at) {
      if (inside(rect, at->row, at->col)) dropped[static_cast<std::size_t>(at - issues.begin())] = true;
    }
  }
  std::vector<ErrorCheckIssue> merged;
  merged.reserve(issues.size());
  for (std::size_t at = 0; at < issues.size(); ++at) {
    if (dropped[at] || (entry.formulas && issues[at].rule != ErrorRule::numberAsText)) continue;
    merged.push_back(std::move(issues[at]));
  }

  Judge judge(workbook, sheet, bits);
  std::vector<ErrorCheckIssue> fresh;
  for (const CellRect& rect : entry.areas)
    judge.area(rect, !entry.formulas, fresh);
  if (entry.formulas) judge.every_formula(fresh);
  // Areas may overlap, and a cell in two of them was judged twice.
  std::ranges::sort(fresh, row_major);
  const auto repeats = std::ranges::unique(fresh, [](const ErrorCheckIssue& a, const ErrorCheckIssue& b) {
    return a.row == b.row && a.col == b.col;
  });
  fresh.erase(repeats.begin(), repeats.end());

  const std::size_t kept_count = merged.size();
  std::ranges::move(fresh, std::back_inserter(merged));
  std::ranges::inplace_merge(merged, merged.begin() + static_cast<std::ptrdiff_t>(kept_count), row_major);
  entry.issues = std::move(merged);
  entry.areas.clear();
  entry.formulas = false;
  return entry.issues;
}

void KeptErrorChecks::touch(Kept& kept, CellRect area) {
  area.r0 = area.r0 > 0 ? area.r0 - 1 : 0;
  area.c0 = area.c0 > 0 ? area.c0 - 1 : 0;
  area.r1 = std::min(area.r1 + 1, model::kLastRow);
  area.c1 = std::min(area.c1 + 1, model::kLastCol);
  kept.areas.push_back(area);
  if (kept.areas.size() > kMaxAreas) kept.areas.assign(1, bounding(kept.areas));
}

namespace {

// Where a line stands after the edit; a deleted line goes to the first line after the edit, which
// keeps an area that held it over the seam.
std::uint32_t moved_line(std::uint32_t line, const StructuralChange& change, bool inserting) {
  if (line < change.at) return line;
  if (inserting) return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{line} + change.count, model::kLastRow));
  return line >= change.at + change.count ? line - change.count : change.at;
}

}  // namespace

// A literal's issue moves with its cell; the lines that came in are judged (the undo of a delete
// fills them with no cell record). Every formula is judged again after a line edit, which is what
// a new neighbour can change.
void KeptErrorChecks::move_lines(Kept& kept, const StructuralChange& change) {
  const bool rows = change.kind == StructuralKind::insertRows || change.kind == StructuralKind::deleteRows;
  const bool inserting = change.kind == StructuralKind::insertRows || change.kind == StructuralKind::insertCols;
  const std::uint32_t last = rows ? model::kLastRow : model::kLastCol;
  std::erase_if(kept.issues, [&](ErrorCheckIssue& issue) {
    std::uint32_t& line = rows ? issue.row : issue.col;
    if (inserting) {
      if (line < change.at) return false;
      if (std::uint64_t{line} + change.count > last) return true;
      line += change.count;
      return false;
    }
    if (line < change.at) return false;
    if (line < change.at + change.count) return true;
    line -= change.count;
    return false;
  });
  for (CellRect& area : kept.areas) {
    std::uint32_t& first = rows ? area.r0 : area.c0;
    std::uint32_t& end = rows ? area.r1 : area.c1;
    first = moved_line(first, change, inserting);
    end = moved_line(end, change, inserting);
  }
  if (!inserting) return;
  const std::uint32_t to = std::min(change.at + change.count - 1, last);
  touch(kept, rows ? CellRect{change.at, 0, to, model::kLastCol}
                   : CellRect{0, change.at, model::kLastRow, to});
}

void KeptErrorChecks::note(const Patch& patch) {
  if (sheets_.empty()) return;
  // Lines that moved, a sheet list, names, styles and row or column records can change formulas'
  // texts, values or styles where no cell record says so.
  const bool all_formulas = !patch.structural.empty() || patch.sheets || patch.names ||
                            patch.styles || !patch.rows.empty() || !patch.cols.empty();
  const bool any_cells = !patch.cells.empty() || !patch.changed_ranges.empty();
  for (const SheetId sheet : patch.reshaped)
    sheets_.erase(sheet);
  for (const StructuralChange& change : patch.structural) {
    auto kept = sheets_.find(change.sheet);
    if (kept == sheets_.end()) continue;
    if (change.kind == StructuralKind::shiftCells) {
      sheets_.erase(kept);
    } else {
      move_lines(kept->second, change);
    }
  }
  if (patch.sheets) {
    std::erase_if(sheets_, [&](const auto& kept) {
      return std::ranges::find(*patch.sheets, kept.first, &SheetInfo::id) == patch.sheets->end();
    });
  }
  for (auto& [sheet, kept] : sheets_) {
    // A formula naming a single cell is flagged while that cell, on any sheet, stays empty.
    if (all_formulas || (any_cells && (kept.rules & bit(ErrorRule::emptyCellRefs)) != 0))
      kept.formulas = true;
  }
  for (const PatchSheetCells& record : patch.cells) {
    auto kept = sheets_.find(record.sheet);
    if (kept == sheets_.end()) continue;
    for (const CellDisplay& cell : record.cells)
      touch(kept->second, {cell.row, cell.col, cell.row, cell.col});
  }
  for (const PatchSheetRanges& record : patch.changed_ranges) {
    auto kept = sheets_.find(record.sheet);
    if (kept == sheets_.end()) continue;
    for (const CellRect& rect : record.ranges)
      touch(kept->second, rect);
  }
}

}  // namespace norva::core
