#include "norva/core/doc.hpp"

#include <algorithm>

#include "norva/core/document_requests.hpp"
#include "norva/core/patch.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::core {

Document::Document() : Document(std::make_unique<DocumentWorkbook>()) {}

Document::Document(std::unique_ptr<DocumentWorkbook> workbook) : doc_(std::move(workbook)) {}

ApplyReply Document::reply(Patch patch) {
  ++revision_;
  try {
    compact_row_runs(patch);
    index_long_texts(patch);
    error_checks_.note(patch);
  } catch (const std::exception&) {
    // The step is made and in the history: it is answered as made, with a patch that has the
    // page fetch what it shows again.
    error_checks_.forget();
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

std::vector<std::uint32_t> stale_cache_ids(const model::Workbook& workbook) {
  std::vector<std::uint32_t> ids;
  for (const model::PivotCache& cache : workbook.pivot_caches) {
    if (cache.stale) ids.push_back(cache.id);
  }
  return ids;
}

}  // namespace

void Document::push_undo(NorvaCommand inverse, std::vector<std::uint32_t> stale) {
  undo_stack_.push_back(std::move(inverse));
  undo_stale_.push_back(std::move(stale));
  if (undo_stack_.size() <= kUndoLimit) return;
  const std::size_t dropped = undo_stack_.size() - kUndoLimit;
  undo_stack_.erase(undo_stack_.begin(),
                    undo_stack_.begin() + static_cast<std::ptrdiff_t>(dropped));
  undo_stale_.erase(undo_stale_.begin(),
                    undo_stale_.begin() + static_cast<std::ptrdiff_t>(dropped));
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
  undo_stale_.reserve(undo_stale_.size() + 1);
  std::vector<std::uint32_t> stale = stale_cache_ids(doc_->workbook);
  auto done = apply_command(*doc_, command, CommandOrigin::Request);
  if (!done) return std::unexpected(std::move(done.error()));
  // A change of content makes the undone steps unreachable; a step without an inverse (a
  // recalculation) leaves them where they are.
  if (done->inverse) {
    redo_stack_.clear();
    redo_stale_.clear();
    drop_marks_above_depth();
    push_undo(std::move(*done->inverse), std::move(stale));
  } else {
    saved_depth_.reset();
    save_request_depth_.reset();
  }
  return reply(std::move(done->patch));
}

CoreResult<std::optional<ApplyReply>> Document::run_history(
    std::vector<NorvaCommand>& stack, std::vector<std::vector<std::uint32_t>>& marks,
    bool undoing) {
  if (stack.empty()) return std::nullopt;
  room_for(undoing ? redo_stack_ : undo_stack_, 1);
  (undoing ? redo_stale_ : undo_stale_).reserve((undoing ? redo_stale_ : undo_stale_).size() + 1);
  model::Workbook& workbook = doc_->workbook;
  std::vector<std::uint32_t> stale = stale_cache_ids(workbook);
  const std::vector<std::uint32_t> shown = model::stale_pivots(workbook);
  // The step stays on its stack until it has run: one that fails is still there to try again.
  auto done = apply_command(*doc_, stack.back(), CommandOrigin::History);
  if (!done) return std::unexpected(std::move(done.error()));
  stack.pop_back();
  // The cells the step gives back would mark their caches stale again.
  for (model::PivotCache& cache : workbook.pivot_caches)
    cache.stale = std::ranges::find(marks.back(), cache.id) != marks.back().end();
  marks.pop_back();
  std::vector<std::uint32_t> now = model::stale_pivots(workbook);
  if (now != shown) {
    done->patch.stale_pivots = std::move(now);
  } else {
    done->patch.stale_pivots.reset();
  }
  if (done->inverse) {
    if (undoing) {
      redo_stack_.push_back(std::move(*done->inverse));
      redo_stale_.push_back(std::move(stale));
    } else {
      push_undo(std::move(*done->inverse), std::move(stale));
    }
  }
  return reply(std::move(done->patch));
}

CoreResult<std::optional<ApplyReply>> Document::undo() {
  return run_history(undo_stack_, undo_stale_, true);
}

CoreResult<std::optional<ApplyReply>> Document::redo() {
  return run_history(redo_stack_, redo_stale_, false);
}

void Document::replace_workbook(std::unique_ptr<DocumentWorkbook> workbook) {
  doc_ = std::move(workbook);
  error_checks_.forget();
  undo_stack_.clear();
  redo_stack_.clear();
  undo_stale_.clear();
  redo_stale_.clear();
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
