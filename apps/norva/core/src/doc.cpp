#include "norva/core/doc.hpp"

namespace norva::core {

namespace {

// Sheets whose rules read cells are refreshed whenever cells or the structure changed; charts
// and sparklines also when the sheet list or line records changed, since they may read another
// sheet or hidden lines.
void add_refresh_lists(const model::Workbook& workbook, Patch& patch) {
  const bool cells = !patch.cells.empty() || !patch.structural.empty();
  const bool drawings = cells || patch.sheets || !patch.rows.empty() || !patch.cols.empty();
  if (!drawings) return;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    const model::SheetModel& model = workbook.sheet_model(sheet);
    if (cells && !model.cf_rules.empty()) add_sheet_once(patch.cf_sheets, sheet);
    if (!model.charts.empty()) add_sheet_once(patch.chart_sheets, sheet);
    if (!model.sparkline_groups.empty()) add_sheet_once(patch.sparkline_sheets, sheet);
  }
}

// A circular reference is reported after every command while it lasts.
void report_remembered_cycle(DocumentWorkbook& doc, Patch& patch) {
  if (patch.cycle) return;
  std::optional<std::vector<CellRef>> remembered = std::exchange(doc.remembered_cycle, {});
  if (!remembered) return;
  std::erase_if(*remembered,
                [&](const CellRef& cell) { return !doc.workbook.is_live(cell.sheet); });
  if (remembered->empty()) return;
  patch.cycle = record_cycle_report(doc, doc.workbook.engine.find_cycle(*remembered));
}

}  // namespace

CalcOptionsInfo calc_options_info(const model::Workbook& workbook) {
  const bool needs_calc =
      workbook.calc.mode == model::CalcMode::Manual && !workbook.engine.pending_cells().empty();
  return {workbook.calc, needs_calc};
}

CoreResult<CommandOutcome> apply_command(DocumentWorkbook& doc, const NorvaCommand& command,
                                         CommandOrigin origin) {
  if (origin == CommandOrigin::Request) {
    if (auto ok = check_command(doc.workbook, command); !ok) return std::unexpected(ok.error());
  }
  const CalcOptionsInfo calc_before = calc_options_info(doc.workbook);
  ExecContext ctx{doc, {}, 0};
  auto done = execute_command(ctx, command);
  if (!done) {
    // Whatever completed before the failure is undone, last first, so a failed command
    // changes nothing.
    std::vector<NorvaCommand> journal = std::move(ctx.journal);
    ExecContext rollback{doc, {}, 0};
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
      (void)execute_command(rollback, *it);
    }
    return std::unexpected(std::move(done.error()));
  }
  CalcOptionsInfo calc_after = calc_options_info(doc.workbook);
  if (calc_after.options != calc_before.options ||
      calc_after.needs_calc != calc_before.needs_calc) {
    done->patch.calc = calc_after;
  }
  add_refresh_lists(doc.workbook, done->patch);
  report_remembered_cycle(doc, done->patch);
  return done;
}

Document::Document() : Document(std::make_unique<DocumentWorkbook>()) {}

Document::Document(std::unique_ptr<DocumentWorkbook> workbook) : doc_(std::move(workbook)) {}

ApplyReply Document::reply(Patch patch) {
  ++revision_;
  return ApplyReply{revision_, std::move(patch), can_undo(), can_redo(), dirty()};
}

void Document::push_undo(NorvaCommand inverse) {
  undo_stack_.push_back(std::move(inverse));
  if (undo_stack_.size() <= kUndoLimit) return;
  const std::size_t dropped = undo_stack_.size() - kUndoLimit;
  undo_stack_.erase(undo_stack_.begin(),
                    undo_stack_.begin() + static_cast<std::ptrdiff_t>(dropped));
  for (std::optional<std::size_t>* mark : {&saved_depth_, &save_request_depth_}) {
    if (!*mark) continue;
    if (**mark >= dropped) {
      **mark -= dropped;
    } else {
      mark->reset();
    }
  }
}

void Document::drop_marks_above_depth() {
  for (std::optional<std::size_t>* mark : {&saved_depth_, &save_request_depth_}) {
    if (*mark && **mark > undo_stack_.size()) mark->reset();
  }
}

CoreResult<ApplyReply> Document::apply(NorvaCommand command) {
  auto done = apply_command(*doc_, command, CommandOrigin::Request);
  if (!done) return std::unexpected(std::move(done.error()));
  // Any real change makes the undone steps unreachable, with or without an inverse of its own.
  redo_stack_.clear();
  if (done->inverse) {
    drop_marks_above_depth();
    push_undo(std::move(*done->inverse));
  } else {
    saved_depth_.reset();
    save_request_depth_.reset();
  }
  return reply(std::move(done->patch));
}

CoreResult<std::optional<ApplyReply>> Document::undo() {
  if (undo_stack_.empty()) return std::nullopt;
  NorvaCommand entry = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  auto done = apply_command(*doc_, entry, CommandOrigin::History);
  if (!done) {
    undo_stack_.push_back(std::move(entry));
    return std::unexpected(std::move(done.error()));
  }
  if (done->inverse) redo_stack_.push_back(std::move(*done->inverse));
  return reply(std::move(done->patch));
}

CoreResult<std::optional<ApplyReply>> Document::redo() {
  if (redo_stack_.empty()) return std::nullopt;
  NorvaCommand entry = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  auto done = apply_command(*doc_, entry, CommandOrigin::History);
  if (!done) {
    redo_stack_.push_back(std::move(entry));
    return std::unexpected(std::move(done.error()));
  }
  if (done->inverse) push_undo(std::move(*done->inverse));
  return reply(std::move(done->patch));
}

void Document::replace_workbook(std::unique_ptr<DocumentWorkbook> workbook) {
  doc_ = std::move(workbook);
  undo_stack_.clear();
  redo_stack_.clear();
  saved_depth_ = 0;
  save_noted_ = false;
  save_request_depth_.reset();
  ++revision_;
}

void Document::note_save_request() {
  save_noted_ = true;
  save_request_depth_ = undo_stack_.size();
}

void Document::mark_saved(std::optional<std::string> name) {
  if (name) doc_->file_name = std::move(name);
  saved_depth_ = save_noted_ ? save_request_depth_ : std::optional<std::size_t>(undo_stack_.size());
  save_noted_ = false;
  save_request_depth_.reset();
}

}  // namespace norva::core
