#include "norva/core/error_checks.hpp"

#include <algorithm>
#include <unordered_map>

#include "norva/core/doc.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/r1c1.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

namespace {

using formula::CellView;

// A walk is cut into about this many parts, none of fewer rows than kMinBandRows, so that a few
// columns of a million rows keep every thread busy while a small area stays one part a column.
constexpr std::uint64_t kWalkParts = 64;
constexpr std::uint64_t kMinBandRows = 16'384;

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
    const std::optional<formula::Extent> extent = workbook_.engine.extent(sheet_);
    if (!extent) return;
    const CellRect held{rect.r0, rect.c0, std::min(rect.r1, extent->last_row),
                        std::min(rect.c1, extent->last_col)};
    if (held.r0 > held.r1 || held.c0 > held.c1) return;
    // One walk of the column blocks judges the literals where they are kept and picks out the
    // formulas, the only cells the other rules look at more closely; a big sheet of plain values
    // costs the walk, with no copy or look-up per cell. The walk reads only, so its parts (a
    // column each, cut into bands of rows when the columns are few) run on the pool; every cell
    // gives at most one issue, so the caller's row-major sort makes the answer independent of
    // how the parts were cut and run.
    const std::uint64_t cols = std::uint64_t{held.c1} - held.c0 + 1;
    const std::uint64_t rows = std::uint64_t{held.r1} - held.r0 + 1;
    const std::uint64_t bands =
        std::clamp<std::uint64_t>(kWalkParts / cols, 1, (rows + kMinBandRows - 1) / kMinBandRows);
    const std::uint64_t band_rows = (rows + bands - 1) / bands;
    struct Part {
      std::vector<ErrorCheckIssue> issues;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> formulas;
    };
    std::vector<Part> parts = platform::parallel_map(
        workbook_.engine.worker_pool(), static_cast<std::size_t>(cols * bands), [&](std::size_t at) {
          const auto col = static_cast<std::uint32_t>(held.c0 + at / bands);
          const std::uint64_t first = held.r0 + at % bands * band_rows;
          const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + band_rows - 1, held.r1));
          Part part;
          workbook_.engine.visit_texts_and_formulas(
              {sheet_, static_cast<std::uint32_t>(first), col, last, col},
              [&](std::uint32_t row, std::uint32_t cell_col, bool is_formula, std::string_view text) {
                if (is_formula) {
                  if (formulas) part.formulas.emplace_back(row, cell_col);
                } else if (auto issue = literal_text(row, cell_col, text)) {
                  part.issues.push_back(std::move(*issue));
                }
              });
          return part;
        });
    for (Part& part : parts)
      std::ranges::move(part.issues, std::back_inserter(out));
    if (!judges_formulas()) return;
    // Formulas are judged on this thread: their values, styles and texts are read through the
    // workbook, and the neighbours' R1C1 texts are kept for the next formula.
    for (const Part& part : parts) {
      for (const auto& [row, col] : part.formulas) {
        if (auto issue = formula(row, col)) out.push_back(std::move(*issue));
      }
    }
  }

  // The formulas inside any of the rectangles, from the sheet's formula list: a moved area of a
  // million literals costs its few formulas.
  void formulas_in(std::span<const CellRect> rects, std::vector<ErrorCheckIssue>& out) {
    if (!judges_formulas()) return;
    workbook_.engine.visit_formula_cells(sheet_, [&](std::uint32_t row, std::uint32_t col) {
      const bool in = std::ranges::any_of(rects, [&](const CellRect& rect) {
        return row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
      });
      if (!in) return;
      if (auto issue = formula(row, col)) out.push_back(std::move(*issue));
    });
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


// The rectangle of a permutation's lines across its band: every cell it can have moved.
CellRect moved_box(const model::LinePermutation& moved) {
  const std::uint32_t first = moved.lines.front(), last = moved.lines.back();
  return moved.by_columns ? CellRect{moved.band_first, first, moved.band_last, last}
                          : CellRect{first, moved.band_first, last, moved.band_last};
}

std::optional<CellRect> overlap(const CellRect& a, const CellRect& b) {
  const CellRect out{std::max(a.r0, b.r0), std::max(a.c0, b.c0), std::min(a.r1, b.r1),
                     std::min(a.c1, b.c1)};
  if (out.r0 > out.r1 || out.c0 > out.c1) return std::nullopt;
  return out;
}

// The parts of `rect` outside `hole`, at most four.
void outside(const CellRect& rect, const CellRect& hole, std::vector<CellRect>& out) {
  const std::optional<CellRect> cut = overlap(rect, hole);
  if (!cut) {
    out.push_back(rect);
    return;
  }
  if (rect.r0 < cut->r0) out.push_back({rect.r0, rect.c0, cut->r0 - 1, rect.c1});
  if (cut->r1 < rect.r1) out.push_back({cut->r1 + 1, rect.c0, rect.r1, rect.c1});
  if (rect.c0 < cut->c0) out.push_back({cut->r0, rect.c0, cut->r1, cut->c0 - 1});
  if (cut->c1 < rect.c1) out.push_back({cut->r0, cut->c1 + 1, cut->r1, rect.c1});
}

CellRect grown(CellRect area) {
  area.r0 = area.r0 > 0 ? area.r0 - 1 : 0;
  area.c0 = area.c0 > 0 ? area.c0 - 1 : 0;
  area.r1 = std::min(area.r1 + 1, model::kLastRow);
  area.c1 = std::min(area.c1 + 1, model::kLastCol);
  return area;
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
    Kept entry{bits, *fresh, {}, {}, false};
    sheets_.insert_or_assign(sheet, std::move(entry));
    return fresh;
  }
  Kept& entry = kept->second;
  if (entry.areas.empty() && entry.formula_areas.empty() && !entry.formulas) return entry.issues;

  try {
    bring_up_to_date(workbook, sheet, entry);
  } catch (...) {
    // Part judged (out of memory): the sheet is judged afresh next time.
    sheets_.erase(kept);
    throw;
  }
  return entry.issues;
}

void KeptErrorChecks::bring_up_to_date(const model::Workbook& workbook, SheetId sheet, Kept& entry) {
  const std::uint8_t bits = entry.rules;
  // What stays: the issues outside every changed area, and the literals' when every formula is
  // judged again. Marks first, one pass to drop them: a sheet of many issues and many areas costs
  // the issues in each area's rows.
  std::vector<ErrorCheckIssue>& issues = entry.issues;
  std::vector<bool> dropped(issues.size(), false);
  for (const CellRect& rect : entry.areas) {
    auto from = std::ranges::lower_bound(issues, std::pair{rect.r0, std::uint32_t{0}}, {},
                                         [](const ErrorCheckIssue& i) { return std::pair{i.row, i.col}; });
    for (auto at = from; at != issues.end() && at->row <= rect.r1; ++at) {
      if (rect.contains(at->row, at->col)) dropped[static_cast<std::size_t>(at - issues.begin())] = true;
    }
  }
  for (const CellRect& rect : entry.formula_areas) {
    auto from = std::ranges::lower_bound(issues, std::pair{rect.r0, std::uint32_t{0}}, {},
                                         [](const ErrorCheckIssue& i) { return std::pair{i.row, i.col}; });
    for (auto at = from; at != issues.end() && at->row <= rect.r1; ++at) {
      if (at->rule != ErrorRule::numberAsText && rect.contains(at->row, at->col))
        dropped[static_cast<std::size_t>(at - issues.begin())] = true;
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
  if (entry.formulas) {
    judge.every_formula(fresh);
  } else if (!entry.formula_areas.empty()) {
    judge.formulas_in(entry.formula_areas, fresh);
  }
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
  entry.formula_areas.clear();
  entry.formulas = false;
}

void KeptErrorChecks::touch(Kept& kept, CellRect area) {
  kept.areas.push_back(grown(area));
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
  for (std::vector<CellRect>* areas : {&kept.areas, &kept.formula_areas}) {
    for (CellRect& area : *areas) {
      std::uint32_t& first = rows ? area.r0 : area.c0;
      std::uint32_t& end = rows ? area.r1 : area.c1;
      first = moved_line(first, change, inserting);
      end = moved_line(end, change, inserting);
    }
  }
  if (!inserting) return;
  // Only their own cells: the neighbours' formulas are all judged again.
  const std::uint32_t to = std::min(change.at + change.count - 1, last);
  kept.areas.push_back(rows ? CellRect{change.at, 0, to, model::kLastCol}
                            : CellRect{0, change.at, model::kLastRow, to});
  if (kept.areas.size() > kMaxAreas) kept.areas.assign(1, bounding(kept.areas));
}


// The lines' cells moved whole: a literal's issue goes where its cell went, and a cell still to
// be judged is judged where it went. The formulas in the area and around it are judged again:
// their neighbours, values and texts may have changed with the move.
void KeptErrorChecks::move_cells(Kept& kept, const model::LinePermutation& moved) {
  const CellRect box = moved_box(moved);
  const std::span<const std::uint32_t> lines = moved.lines;
  std::vector<std::uint32_t> went(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    went[moved.order[i]] = lines[i];
  const auto line_of = [&](CellRect& rect) -> std::pair<std::uint32_t&, std::uint32_t&> {
    return moved.by_columns ? std::pair<std::uint32_t&, std::uint32_t&>{rect.c0, rect.c1}
                            : std::pair<std::uint32_t&, std::uint32_t&>{rect.r0, rect.r1};
  };
  std::vector<CellRect> mapped;
  for (const CellRect& area : kept.areas) {
    std::optional<CellRect> cut = overlap(area, box);
    if (!cut) continue;
    auto [first, last] = line_of(*cut);
    const auto from = std::ranges::lower_bound(lines, first);
    const auto until = std::ranges::upper_bound(lines, last);
    if (static_cast<std::size_t>(until - from) > kMaxMappedLines) {
      mapped.assign(1, box);
      break;
    }
    for (auto at = from; at != until; ++at) {
      CellRect target = *cut;
      auto [to_first, to_last] = line_of(target);
      to_first = to_last = went[static_cast<std::size_t>(at - lines.begin())];
      mapped.push_back(target);
    }
  }
  for (const CellRect& rect : mapped) {
    kept.areas.push_back(rect);
    if (kept.areas.size() > kMaxAreas) kept.areas.assign(1, bounding(kept.areas));
  }
  bool moved_any = false;
  for (ErrorCheckIssue& issue : kept.issues) {
    if (issue.rule != ErrorRule::numberAsText || !box.contains(issue.row, issue.col)) continue;
    std::uint32_t& line = moved.by_columns ? issue.col : issue.row;
    const auto at = std::ranges::lower_bound(lines, line);
    if (at == lines.end() || *at != line) continue;
    line = went[static_cast<std::size_t>(at - lines.begin())];
    moved_any = true;
  }
  if (moved_any) std::ranges::stable_sort(kept.issues, row_major);
  kept.formula_areas.push_back(grown(box));
  if (kept.formula_areas.size() > kMaxFormulaAreas)
    kept.formula_areas.assign(1, bounding(kept.formula_areas));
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
  // Inside moved lines the cells changed by moving, but for what the step changed after.
  std::map<SheetId, CellRect> moved_boxes;
  for (const MovedLines& moved : patch.moved) {
    auto kept = sheets_.find(moved.permutation->sheet);
    if (kept == sheets_.end()) continue;
    move_cells(kept->second, *moved.permutation);
    moved_boxes.emplace(kept->first, moved_box(*moved.permutation));
    for (const CellRect& rect : moved.later)
      touch(kept->second, rect);
  }
  const auto box_of = [&](SheetId sheet) -> const CellRect* {
    auto found = moved_boxes.find(sheet);
    return found == moved_boxes.end() ? nullptr : &found->second;
  };
  for (const PatchSheetCells& record : patch.cells) {
    auto kept = sheets_.find(record.sheet);
    if (kept == sheets_.end()) continue;
    const CellRect* box = box_of(record.sheet);
    for (const CellDisplay& cell : record.cells) {
      if (box == nullptr || !box->contains(cell.row, cell.col))
        touch(kept->second, {cell.row, cell.col, cell.row, cell.col});
    }
  }
  std::vector<CellRect> pieces;
  for (const PatchSheetRanges& record : patch.changed_ranges) {
    auto kept = sheets_.find(record.sheet);
    if (kept == sheets_.end()) continue;
    const CellRect* box = box_of(record.sheet);
    for (const CellRect& rect : record.ranges) {
      pieces.clear();
      if (box == nullptr) {
        pieces.push_back(rect);
      } else {
        outside(rect, *box, pieces);
      }
      for (const CellRect& piece : pieces)
        touch(kept->second, piece);
    }
  }
}

}  // namespace norva::core
