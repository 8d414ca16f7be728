#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/paste.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::core {

namespace json = platform::json;
using commands::Compound;

namespace {

constexpr json::Struct kCompound{"struct variant NorvaCommand::Compound",
                                 json::required("commands", &Compound::commands)};

// A part of a compound may name, as its sheet, the sheet an earlier part of the same compound
// added: a sender cannot know that sheet's id, yet moving a chart to a new sheet is one step.
constexpr SheetId kAddedSheet = std::numeric_limits<SheetId>::max();

// The part with `kAddedSheet` as its sheet, given the sheet the compound added.
NorvaCommand on_added_sheet(const NorvaCommand& part, SheetId added) {
  NorvaCommand named = part;
  if (SheetId* sheet = command_sheet(named); sheet && *sheet == kAddedSheet) *sheet = added;
  return named;
}

// The sheet a part added: the one in the tab order now that was not before it ran.
std::optional<SheetId> sheet_added(const model::Workbook& workbook,
                                   const std::vector<SheetId>& before) {
  for (SheetId id : workbook.engine.sheet_order())
    if (std::ranges::find(before, id) == before.end()) return id;
  return std::nullopt;
}

// "pivot_cell" when the rectangle (either corner order) holds a rendered pivot cell or meets a
// table known only by its location.
CoreResult<void> pivot_free(const model::Workbook& workbook, SheetId sheet, const CellRect& rect) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return ok;
  const model::SheetRect range{sheet, std::min(rect.r0, rect.r1), std::min(rect.c0, rect.c1),
                               std::max(rect.r0, rect.r1), std::max(rect.c0, rect.c1)};
  if (auto free = model::check_pivot_overlap(workbook, range); !free)
    return std::unexpected(CoreError(std::move(free.error())));
  return {};
}

CellRect cell_rect(std::uint32_t row, std::uint32_t col) {
  return {row, col, row, col};
}

// The commands that write cell content keep off rendered pivot output, also as a part of a
// compound or a handler's sub-command; styles and the other kinds may touch it.
CoreResult<void> pivot_guard(const model::Workbook& workbook, const NorvaCommand& command) {
  if (workbook.pivot_caches.empty()) return {};
  const NorvaCommand::Payload& payload = command.payload;
  if (const auto* c = std::get_if<commands::SetInput>(&payload))
    return pivot_free(workbook, c->sheet, cell_rect(c->row, c->col));
  if (const auto* c = std::get_if<commands::ClearRange>(&payload))
    return pivot_free(workbook, c->sheet, c->rect);
  if (const auto* c = std::get_if<commands::MergeCells>(&payload))
    return pivot_free(workbook, c->sheet, c->rect);
  if (const auto* c = std::get_if<commands::SortRange>(&payload))
    return pivot_free(workbook, c->sheet, c->rect);
  if (const auto* c = std::get_if<commands::FillRange>(&payload))
    return pivot_free(workbook, c->sheet, c->dst);
  if (const auto* c = std::get_if<commands::SortSheetByColumn>(&payload))
    return pivot_free(workbook, c->sheet, cell_rect(c->row, c->col));
  if (const auto* c = std::get_if<commands::SetHyperlink>(&payload)) {
    if (!c->text) return {};
    return pivot_free(workbook, c->sheet, cell_rect(c->rect.r0, c->rect.c0));
  }
  if (const auto* c = std::get_if<commands::PasteRange>(&payload)) {
    if (c->mode != PasteMode::formats_only) {
      const SheetRect dst = paste_destination(*c);
      if (auto ok = pivot_free(workbook, c->sheet, {dst.r0, dst.c0, dst.r1, dst.c1}); !ok)
        return ok;
    }
    if (!c->cut) return {};
    return pivot_free(workbook, c->src.sheet, {c->src.r0, c->src.c0, c->src.r1, c->src.c1});
  }
  return {};
}

}  // namespace

NORVA_COMMAND_FIELDS(Compound, kCompound)

CoreResult<CommandOutcome> Descriptor<Compound>::apply(ExecContext& ctx, const Compound& compound) {
  if (auto runs = apply_line_edit_runs(ctx, compound)) return std::move(*runs);
  const std::size_t mark = ctx.journal.size();
  PatchFold patch;
  bool every_part_undoable = true;
  // Without an added sheet a part naming one fails as naming an unknown sheet.
  SheetId added = kAddedSheet;
  for (const NorvaCommand& part : compound.commands) {
    const std::size_t before = ctx.journal.size();
    const std::vector<SheetId> order = ctx.workbook().engine.sheet_order();
    auto done = execute_command(ctx, added == kAddedSheet ? part : on_added_sheet(part, added));
    if (!done) return std::unexpected(std::move(done.error()));
    if (auto id = sheet_added(ctx.workbook(), order)) added = *id;
    patch.add(std::move(done->patch));
    every_part_undoable = every_part_undoable && (ctx.journal.size() > before ||
                                                  command_reach(part, ctx.depth).imaged());
  }
  // The parts' inverses are the journal entries they left, and the pipeline's images cover the
  // parts that leave their change to them (a slicer's caption). A part without either (a
  // recalculation) cannot be undone, so neither can the whole.
  if (!every_part_undoable) return CommandOutcome{std::nullopt, std::move(patch).take()};
  const std::size_t kept = ctx.journal.size() - mark;
  Compound inverse;
  inverse.commands.reserve(kept);
  for (std::size_t i = ctx.journal.size(); i > mark; --i) {
    inverse.commands.push_back(std::move(ctx.journal[i - 1]));
  }
  ctx.journal.resize(mark);
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch).take()};
}

// Deeper nesting than the executor runs is left for the executor to refuse.
CoreResult<void> Descriptor<Compound>::guard(const model::Workbook& workbook,
                                             const Compound& compound, std::size_t depth) {
  if (depth >= kMaxCommandDepth) return {};
  for (const NorvaCommand& part : compound.commands) {
    if (auto ok = command_guard(workbook, part, depth + 1); !ok) return ok;
  }
  return {};
}

Reach Descriptor<Compound>::reach(const Compound& compound, std::size_t depth) {
  if (depth >= kMaxCommandDepth) return kWholeReach;
  Reach reach{.own_names = true};
  for (const NorvaCommand& part : compound.commands)
    reach |= command_reach(part, depth + 1);
  return reach;
}

CoreResult<void> require_sheet(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return std::unexpected(CoreError::UnknownSheet{sheet});
  return {};
}

CoreResult<CommandOutcome> execute_command(ExecContext& ctx, const NorvaCommand& command) {
  if (ctx.depth >= kMaxCommandDepth) {
    return std::unexpected(CoreError::Internal{"commands nested too deeply"});
  }
  if (auto ok = pivot_guard(ctx.workbook(), command); !ok) return std::unexpected(ok.error());
  const std::size_t mark = ctx.journal.size();
  // Room for the step's inverse, made before the step changes anything.
  if (ctx.depth > 0) room_for(ctx.journal, 1);
  ++ctx.depth;
  auto done = command_apply(ctx, command);
  --ctx.depth;
  if (done) {
    // The step's own inverse covers whatever its sub-steps journalled; at the top level the
    // caller takes the inverse from the outcome. It goes in by a move, and the caller's copy is
    // made from there: a fault making the copy (out of memory) leaves it for the rollback.
    ctx.journal.resize(mark);
    if (ctx.depth > 0 && done->inverse) {
      ctx.journal.push_back(std::move(*done->inverse));
      done->inverse = ctx.journal.back();
    }
  }
  return done;
}

}  // namespace norva::core
