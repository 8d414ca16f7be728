/*
 * Implements three sheet tools: replacing references in formulas with defined names, writing out a
 * list of names, and turning numeric text into numbers. The first two only compute a list of cell
 * edits from a read-only workbook, which run_edits then hands to apply_cell_edits to run as
 * ordinary input commands. The number conversion writes cell contents directly and keeps its own
 * journal entries and inverse. The descriptors at the end connect the JSON commands to these
 * functions and check for locked cells through their guards.
 */
#include "norva/core/calc_tools.hpp"

#include <algorithm>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/names.hpp"
#include "norva/core/region.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::core {

namespace {

using formula::Expr;

// A defined name paired with the rectangle it stands for, ready to be compared with references in
// formulas.
struct NameCandidate {
  std::string name;
  model::SheetRect rect;
};

// Stops at UINT32_MAX instead of wrapping, so a position near the limit cannot turn into a small
// row or column at the start of the sheet.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

// Resolves the requested names to rectangles, keeping the order of `names`. A name that is
// unknown, or whose definition is not a plain cell or area, is dropped without an error.
std::vector<NameCandidate> name_candidates(const model::Workbook& workbook, SheetId sheet,
                                           std::span<const std::string> names) {
  std::vector<NameCandidate> candidates;
  for (const std::string& text : names) {
    // A name scoped to this sheet wins over one of the same spelling found without a scope.
    const formula::NameEntry* entry = workbook.engine.find_defined_name(text, sheet);
    if (entry == nullptr) entry = workbook.engine.find_defined_name(text, std::nullopt);
    if (entry == nullptr || entry->expr == nullptr ||
        entry->expr->kind() != formula::ExprKind::Reference)
      continue;
    const auto& ref = std::get<formula::RangeRef>(entry->expr->node);
    // A reference spanning several sheets has no single rectangle, so it cannot be a candidate.
    const bool plain =
        !ref.last_sheet && (std::holds_alternative<formula::CellAddress>(ref.range) ||
                            std::holds_alternative<formula::Area>(ref.range));
    if (!plain) continue;
    if (auto rect = workbook.engine.ref_to_sheet_rect(*entry, sheet))
      candidates.push_back({entry->name, *rect});
  }
  return candidates;
}

// The rectangle a plain cell or range reference names, when every coordinate is absolute or
// relative ones are allowed.
std::optional<model::SheetRect> plain_reference_rect(const model::Workbook& workbook,
                                                     const formula::RangeRef& ref, SheetId sheet,
                                                     bool ignore_relative) {
  // References across several sheets never match, just as such names are left out of the
  // candidates.
  if (ref.last_sheet) return std::nullopt;
  // A reference without a sheet prefix points to the sheet whose formulas are being rewritten.
  SheetId target = sheet;
  if (ref.sheet) {
    auto found = workbook.find_sheet(*ref.sheet);
    if (!found) return std::nullopt;
    target = *found;
  }
  auto absolute = [](const formula::CellAddress& a) { return a.row_absolute && a.col_absolute; };
  if (const auto* cell = std::get_if<formula::CellAddress>(&ref.range)) {
    // Unless relative references are to be ignored, $A$1 matches but A1, $A1 and A$1 do not; for
    // an area both corners must be absolute.
    if (!ignore_relative && !absolute(*cell)) return std::nullopt;
    return model::SheetRect{target, cell->row, cell->col, cell->row, cell->col};
  }
  if (const auto* area = std::get_if<formula::Area>(&ref.range)) {
    if (!ignore_relative && !(absolute(area->start) && absolute(area->end))) return std::nullopt;
    // Corners may be written in any order, so they are sorted: B3:A1 gives the same rectangle as
    // A1:B3 and compares equal to it.
    return model::SheetRect{
        target, std::min(area->start.row, area->end.row), std::min(area->start.col, area->end.col),
        std::max(area->start.row, area->end.row), std::max(area->start.col, area->end.col)};
  }
  return std::nullopt;
}

}  // namespace

// Returns the smallest rectangle holding all the edits, with both ends inclusive, or nothing for
// an empty list. Edits at (2,5) and (4,1) give rows 2 to 4 and columns 1 to 5. The sheet of an
// edit is not looked at, so the result makes sense only for edits on one sheet.
std::optional<model::CellRect> edits_block(std::span<const CellEdit> edits) {
  if (edits.empty()) return std::nullopt;
  model::CellRect block{edits.front().row, edits.front().col, edits.front().row, edits.front().col};
  for (const CellEdit& edit : edits) {
    block.r0 = std::min(block.r0, edit.row);
    block.c0 = std::min(block.c0, edit.col);
    block.r1 = std::max(block.r1, edit.row);
    block.c1 = std::max(block.c1, edit.col);
  }
  return block;
}

// Runs each edit as a SetInput command, in list order, and folds the patches into one. The first
// failure ends the run and is returned. An empty list succeeds with an empty compound as its
// inverse.
CoreResult<CommandOutcome> apply_cell_edits(ExecContext& ctx, std::span<const CellEdit> edits) {
  // Inside a handler the executor journals each edit's inverse, so a later refusal can roll the
  // earlier edits back.
  std::vector<NorvaCommand> undone;
  PatchFold patch;
  for (const CellEdit& edit : edits) {
    auto done = execute_command(
        ctx, NorvaCommand{commands::SetInput{edit.sheet, edit.row, edit.col, edit.input}});
    if (!done) return std::unexpected(std::move(done.error()));
    if (done->inverse) undone.push_back(std::move(*done->inverse));
    patch.add(std::move(done->patch));
  }
  commands::Compound inverse;
  // Inverses must run last to first. If a cell holding x is set to 1 and then to 2, the inverses
  // are "back to x" and "back to 1"; reversed, the cell passes through 1 and ends at x.
  inverse.commands.assign(std::make_move_iterator(undone.rbegin()),
                          std::make_move_iterator(undone.rend()));
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch).take()};
}

// Works out which formulas change when references are replaced by the given names, without
// touching the workbook. Only a reference covering exactly a name's rectangle is replaced: a name
// for A1:A3 takes the place of $A$1:$A$3, but not of $A$1 alone.
CoreResult<std::vector<CellEdit>> apply_names_edits(const model::Workbook& workbook, SheetId sheet,
                                                    const model::CellRect& selection,
                                                    std::span<const std::string> names,
                                                    bool ignore_relative) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  model::SheetRect scope{sheet, 0, 0, model::kLastRow, model::kLastCol};
  // A selection of one cell means the whole sheet; a larger one is checked and limits the search
  // to itself.
  if (selection.r0 != selection.r1 || selection.c0 != selection.c1) {
    if (auto ok = check_sheet_range(workbook, sheet,
                                    {selection.r0, selection.c0, selection.r1, selection.c1});
        !ok) {
      return std::unexpected(ok.error());
    }
    scope = {sheet, selection.r0, selection.c0, selection.r1, selection.c1};
  }
  const std::vector<NameCandidate> candidates = name_candidates(workbook, sheet, names);
  std::vector<CellEdit> edits;
  if (candidates.empty()) return edits;
  // Called for nodes of a formula; nullopt means there is no replacement for that node. When
  // several names cover the same rectangle, the first in the caller's list is used.
  auto rule = [&](const Expr& node) -> std::optional<Expr> {
    if (node.kind() != formula::ExprKind::Reference) return std::nullopt;
    const auto rect = plain_reference_rect(workbook, std::get<formula::RangeRef>(node.node), sheet,
                                           ignore_relative);
    if (!rect) return std::nullopt;
    for (const NameCandidate& candidate : candidates)
      if (candidate.rect == *rect) return Expr::name(candidate.name);
    return std::nullopt;
  };
  walk_region(workbook, scope, [&](const VisitedCell& cell) {
    if (cell.content.kind != formula::CellView::Kind::Formula) return true;
    Expr rewritten = formula::map_expr(*cell.content.expr, rule);
    // Formulas the rule left as they were produce no edit, so they are neither rewritten nor added
    // to the undo data.
    if (!(rewritten == *cell.content.expr))
      edits.push_back({sheet, cell.row, cell.col, "=" + formula::formula_to_text(rewritten)});
    return true;
  });
  // Sorting makes the result independent of the order in which the walk visits cells.
  std::sort(edits.begin(), edits.end());
  return edits;
}

// Builds a two-column list starting at the given cell, with names on the left and their
// definitions on the right, one row each. It returns edits only; with no names to list the result
// is empty.
CoreResult<std::vector<CellEdit>> paste_name_list_edits(const model::Workbook& workbook,
                                                        SheetId sheet, std::uint32_t row,
                                                        std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  auto listed = names_for_paste_list(workbook.defined_names(), sheet);
  std::vector<std::string> keys;
  keys.reserve(listed.size());
  std::vector<std::size_t> order(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // Sort keys are lowered once up front, so the comparison ignores ASCII case. Sorting indexes
    // rather than the entries keeps keys and entries aligned, and the stable sort leaves names
    // with equal keys in their listed order.
    keys.push_back(platform::ascii::lowered(listed[i].first));
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<CellEdit> edits;
  edits.reserve(listed.size() * 2);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& [name, refers_to] = listed[order[i]];
    const std::uint32_t at =
        saturating_add(row, static_cast<std::uint32_t>(std::min<std::size_t>(i, UINT32_MAX)));
    // The leading apostrophe is the spreadsheet mark for literal text. A definition of Sheet1!$B$2
    // is entered as '=Sheet1!$B$2, so the cell shows the definition instead of calculating it.
    edits.push_back({sheet, at, col, "'" + name});
    edits.push_back({sheet, at, saturating_add(col, 1), "'=" + refers_to});
  }
  return edits;
}

// Replaces text that reads as a number with that number, in the given rectangles of one sheet. All
// rectangles are checked before anything is written, and the cells are gathered before the first
// write, so the walk never runs over content that is being changed.
CoreResult<CommandOutcome> convert_to_number(ExecContext& ctx, SheetId sheet,
                                             std::span<const model::CellRect> rects) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  for (const model::CellRect& rect : rects) {
    if (auto ok = check_sheet_range(workbook, sheet, {rect.r0, rect.c0, rect.r1, rect.c1}); !ok)
      return std::unexpected(ok.error());
  }
  struct Conversion {
    formula::CellRef cell;
    double number;
  };
  std::vector<Conversion> conversions;
  for (const model::CellRect& rect : rects) {
    walk_region(workbook, {sheet, rect.r0, rect.c0, rect.r1, rect.c1},
                [&](const VisitedCell& cell) {
                  // Only typed text is considered; a formula that returns text is left alone.
                  if (cell.content.kind != formula::CellView::Kind::Literal ||
                      !cell.content.literal.is_text())
                    return true;
                  const std::string& text = cell.content.literal.as_text();
                  const std::string_view trimmed = trim_space(text);
                  // Text that is nothing but space is skipped here, and text that does not parse
                  // as a number is skipped just below; both keep their content.
                  if (trimmed.empty()) return true;
                  if (auto number = formula::text_to_number(trimmed))
                    conversions.push_back({{sheet, cell.row, cell.col}, *number});
                  return true;
                });
  }
  // The texts go back as restored cells: typed again, one beside a table would grow it.
  commands::RestoreCells inverse{sheet, {}};
  std::vector<formula::CellRef> edited;
  formula::RecalcOutcome outcome;
  // Remembers the journal's length. Each write below adds its own restore entry, so if a later
  // write fails the entries are there for rolling back the earlier ones.
  const std::size_t mark = ctx.journal.size();
  for (Conversion& conversion : conversions) {
    // The input text and style must be read before the write, since afterwards the cell holds the
    // number.
    commands::SavedCell before{conversion.cell.row, conversion.cell.col,
                               workbook.cell_input_text(conversion.cell),
                               workbook.cell_style_id_in(conversion.cell)};
    auto written = workbook.set_cell_content(conversion.cell,
                                             formula::CellContent::literal(conversion.number));
    if (!written) return std::unexpected(CoreError(std::move(written.error())));
    ctx.journal.push_back(NorvaCommand{commands::RestoreCells{sheet, {before}}});
    inverse.cells.push_back(std::move(before));
    edited.push_back(conversion.cell);
    formula::append_changed(outcome, *written);
    // If several writes report a cycle, the last one reported is kept.
    if (written->cycle) outcome.cycle = std::move(written->cycle);
  }
  // On success the single inverse covers all the cells, so the entries added by this loop are
  // dropped; leaving them would record the same undo twice.
  ctx.journal.resize(mark);
  // Several writes can recalculate the same dependent cell. std::unique removes only neighbouring
  // duplicates, hence the sort first.
  std::sort(outcome.changed.begin(), outcome.changed.end());
  outcome.changed.erase(std::unique(outcome.changed.begin(), outcome.changed.end()),
                        outcome.changed.end());
  Patch patch = note_changed_cells(ctx.doc, std::move(edited), std::move(outcome));
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch)};
}

}  // namespace norva::core

namespace norva::core {

namespace {

// Joins the two halves of an edit-based tool: an error from computing the edits is passed on
// before anything is written, otherwise the edits are applied.
CoreResult<CommandOutcome> run_edits(ExecContext& ctx, CoreResult<std::vector<CellEdit>> edits) {
  if (!edits) return std::unexpected(std::move(edits.error()));
  return apply_cell_edits(ctx, *edits);
}

namespace json = platform::json;
using commands::ApplyNames;
using commands::ConvertToNumber;
using commands::PasteNameList;

// The rectangle has no key of its own: its four corners are read through json::within.
constexpr json::Struct kApplyNames{"struct variant NorvaCommand::ApplyNames",
                                   json::required("sheet", &ApplyNames::sheet),
                                   json::within(&ApplyNames::rect, kRectR0),
                                   json::within(&ApplyNames::rect, kRectC0),
                                   json::within(&ApplyNames::rect, kRectR1),
                                   json::within(&ApplyNames::rect, kRectC1),
                                   json::required("names", &ApplyNames::names),
                                   json::required("ignoreRelative", &ApplyNames::ignore_relative)};
constexpr json::Struct kPasteNameList{
    "struct variant NorvaCommand::PasteNameList", json::required("sheet", &PasteNameList::sheet),
    json::required("row", &PasteNameList::row), json::required("col", &PasteNameList::col)};
constexpr json::Struct kConvertToNumber{"struct variant NorvaCommand::ConvertToNumber",
                                        json::required("sheet", &ConvertToNumber::sheet),
                                        json::required("cells", &ConvertToNumber::cells)};

}  // namespace

NORVA_COMMAND_FIELDS(ApplyNames, kApplyNames)
NORVA_COMMAND_FIELDS(PasteNameList, kPasteNameList)
NORVA_COMMAND_FIELDS(ConvertToNumber, kConvertToNumber)

CoreResult<CommandOutcome> Descriptor<ApplyNames>::apply(ExecContext& ctx, const ApplyNames& c) {
  return run_edits(ctx,
                   apply_names_edits(ctx.workbook(), c.sheet, c.rect, c.names, c.ignore_relative));
}
CoreResult<void> Descriptor<ApplyNames>::guard(const model::Workbook& workbook,
                                               const ApplyNames& c) {
  return guards::range_unlocked(workbook, c.sheet, c.rect);
}

CoreResult<CommandOutcome> Descriptor<PasteNameList>::apply(ExecContext& ctx,
                                                            const PasteNameList& c) {
  return run_edits(ctx, paste_name_list_edits(ctx.workbook(), c.sheet, c.row, c.col));
}
CoreResult<void> Descriptor<PasteNameList>::guard(const model::Workbook& workbook,
                                                  const PasteNameList& c) {
  // The list takes at most 256 names, two columns each, from the cell; the grid ends it sooner.
  const auto end = [](std::uint32_t start, std::uint32_t length, std::uint32_t last) {
    // Gives the last index of a run, inclusive and capped at the grid's edge. Starting at row 10
    // with 256 rows it is 10 + 256 - 1 = 265. The sum is done in 64 bits so that a huge start
    // cannot wrap below the cap.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{start} + length - 1, last));
  };
  return guards::range_unlocked(workbook, c.sheet, c.row, c.col, end(c.row, 256, model::kLastRow),
                                end(c.col, 2, model::kLastCol));
}

CoreResult<CommandOutcome> Descriptor<ConvertToNumber>::apply(ExecContext& ctx,
                                                              const ConvertToNumber& c) {
  std::vector<model::CellRect> rects;
  rects.reserve(c.cells.size());
  for (const CellRect& rect : c.cells)
    rects.push_back({rect.r0, rect.c0, rect.r1, rect.c1});
  return convert_to_number(ctx, c.sheet, rects);
}
CoreResult<void> Descriptor<ConvertToNumber>::guard(const model::Workbook& workbook,
                                                    const ConvertToNumber& c) {
  // Stops at the first rectangle that is refused and returns its error; an empty list passes.
  for (const CellRect& rect : c.cells) {
    if (auto ok = guards::range_unlocked(workbook, c.sheet, rect.r0, rect.c0, rect.r1, rect.c1);
        !ok) {
      return ok;
    }
  }
  return {};
}

}  // namespace norva::core
