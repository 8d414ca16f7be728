#include <fmt/core.h>

#include <algorithm>
#include <ranges>

#include "families.hpp"

namespace norva::core {

namespace {

CoreResult<CommandOutcome> run_compound(ExecContext& ctx, const NorvaCommand& command) {
  const auto& compound = std::get<commands::Compound>(command.payload);
  const std::size_t mark = ctx.journal.size();
  PatchFold patch;
  bool every_part_undoable = true;
  for (const NorvaCommand& part : compound.commands) {
    const std::size_t before = ctx.journal.size();
    auto done = execute_command(ctx, part);
    if (!done) return std::unexpected(std::move(done.error()));
    patch.add(std::move(done->patch));
    every_part_undoable = every_part_undoable && ctx.journal.size() > before;
  }
  // The parts' inverses are the journal entries they left. A part without one (a
  // recalculation) cannot be undone, so neither can the whole.
  if (!every_part_undoable) return CommandOutcome{std::nullopt, std::move(patch).take()};
  const std::size_t kept = ctx.journal.size() - mark;
  commands::Compound inverse;
  inverse.commands.reserve(kept);
  for (std::size_t i = ctx.journal.size(); i > mark; --i) {
    inverse.commands.push_back(std::move(ctx.journal[i - 1]));
  }
  ctx.journal.resize(mark);
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch).take()};
}

constexpr HandlerEntry kCompoundEntries[] = {{CommandKind::compound, run_compound}};

using HandlerTable = std::array<CommandHandler, kCommandKindCount>;

HandlerTable build_table() {
  HandlerTable table{};
  for (auto family :
       {cell_command_handlers(), calc_command_handlers(), style_command_handlers(),
        name_command_handlers(), calc_tool_handlers(), merge_command_handlers(),
        protection_command_handlers(), line_command_handlers(), structure_command_handlers(),
        cell_shift_command_handlers(), sheet_command_handlers(), restore_command_handlers(),
        std::span<const HandlerEntry>(kCompoundEntries)}) {
    for (const HandlerEntry& entry : family) {
      table[static_cast<std::size_t>(entry.kind)] = entry.handler;
    }
  }
  return table;
}

const HandlerTable& handler_table() {
  static const HandlerTable table = build_table();
  return table;
}

}  // namespace

CoreResult<void> require_sheet(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return std::unexpected(CoreError::UnknownSheet{sheet});
  return {};
}

// The pivot guard joins the dispatch when the pivot family brings its output checks.
CoreResult<CommandOutcome> execute_command(ExecContext& ctx, const NorvaCommand& command) {
  const CommandKind kind = command.kind();
  CommandHandler handler = handler_table()[static_cast<std::size_t>(kind)];
  if (handler == nullptr) {
    return std::unexpected(
        CoreError::Internal{fmt::format("command {} is not available", command_tag(kind))});
  }
  if (ctx.depth >= kMaxCommandDepth) {
    return std::unexpected(CoreError::Internal{"commands nested too deeply"});
  }
  const std::size_t mark = ctx.journal.size();
  ++ctx.depth;
  auto done = handler(ctx, command);
  --ctx.depth;
  if (done) {
    // The step's own inverse covers whatever its sub-steps journalled; at the top level the
    // caller takes the inverse from the outcome.
    ctx.journal.resize(mark);
    if (ctx.depth > 0 && done->inverse) ctx.journal.push_back(*done->inverse);
  }
  return done;
}

}  // namespace norva::core
