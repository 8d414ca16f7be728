#include "norva/core/doc.hpp"

#include <algorithm>

#include "norva/core/document_requests.hpp"
#include "norva/core/patch.hpp"

namespace norva::core {

Document::Document() : Document(std::make_unique<DocumentWorkbook>()) {}

Document::Document(std::unique_ptr<DocumentWorkbook> workbook) : doc_(std::move(workbook)) {}

ApplyReply Document::reply(Patch patch) {
  ++revision_;
  try {
    compact_row_runs(patch);
  } catch (const std::exception&) {
    // The step is made and in the history: it is answered as made, with a patch that has the
    // page fetch what it shows again.
    patch = refetch_patch(doc_->workbook);
  }
  return ApplyReply{revision_, std::move(patch), can_undo(), can_redo(), dirty()};
}

// The entries are moved over by hand: a command is not marked as moving without throwing, so the
// vector's own growth would copy every before-image the list holds.
void room_for(std::vector<NorvaCommand>& list, std::size_t more) {
  if (list.capacity() - list.size() >= more) return;
  std::vector<NorvaCommand> grown;
  grown.reserve(std::max<std::size_t>({4, 2 * list.size(), list.size() + more}));
  for (NorvaCommand& entry : list)
    grown.push_back(std::move(entry));
  list.swap(grown);
}

namespace {

// The step of a history stack, run while it stays on its stack: a step that fails or runs out of
// memory is still there to try again.
CoreResult<CommandOutcome> run_history_step(DocumentWorkbook& doc,
                                            std::vector<NorvaCommand>& stack) {
  auto done = apply_command(doc, stack.back(), CommandOrigin::History);
  if (done) stack.pop_back();
  return done;
}

}  // namespace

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
  room_for(undo_stack_, 1);
  auto done = apply_command(*doc_, command, CommandOrigin::Request);
  if (!done) return std::unexpected(std::move(done.error()));
  // A change of content makes the undone steps unreachable; a step without an inverse (a
  // recalculation) leaves them where they are.
  if (done->inverse) {
    redo_stack_.clear();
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
  room_for(redo_stack_, 1);
  auto done = run_history_step(*doc_, undo_stack_);
  if (!done) return std::unexpected(std::move(done.error()));
  if (done->inverse) redo_stack_.push_back(std::move(*done->inverse));
  return reply(std::move(done->patch));
}

CoreResult<std::optional<ApplyReply>> Document::redo() {
  if (redo_stack_.empty()) return std::nullopt;
  room_for(undo_stack_, 1);
  auto done = run_history_step(*doc_, redo_stack_);
  if (!done) return std::unexpected(std::move(done.error()));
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
