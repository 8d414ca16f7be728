#pragma once
// The document: its workbook, the history of edits as inverse commands, the revision and the
// saved mark; and the one road by which a workbook changes, the apply pipeline with its
// protection pre-check and the command executor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/core/error_checks.hpp"
#include "norva/core/patch.hpp"
#include "norva/model_sheet/cf_eval.hpp"

namespace norva::core {

struct CommandOutcome {
  std::optional<NorvaCommand> inverse;  // none: nothing to undo
  Patch patch;
};

// One run of the executor. Every command that completes inside a larger step (a compound part,
// a handler's sub-command, the cells a writer has already written) leaves its inverse in the
// journal until that step completes, so a failure anywhere can be rolled back from it.
struct ExecContext {
  DocumentWorkbook& doc;
  std::vector<NorvaCommand> journal;
  std::size_t depth = 0;

  model::Workbook& workbook() { return doc.workbook; }
};

// Room for `more` entries on a list of commands (a journal, a history stack), made before a step
// whose entries must then go in without failing. The list grows by doubling.
void room_for(std::vector<NorvaCommand>& list, std::size_t more);

// Compounds nest at most this deep; each level costs a few frames of the executor.
inline constexpr std::size_t kMaxCommandDepth = 64;

// Runs one command (the pivot guard and the handler of its kind). On failure, what it completed
// stays in the journal for the caller to roll back.
CoreResult<CommandOutcome> execute_command(ExecContext& ctx, const NorvaCommand& command);

// The unknown-sheet error unless the sheet is live.
CoreResult<void> require_sheet(const model::Workbook& workbook, SheetId sheet);

// Whether sheet protection or the workbook's structure lock forbids the command.
CoreResult<void> check_command(const model::Workbook& workbook, const NorvaCommand& command);

// Where a command comes from: a request of the page goes through the protection pre-check;
// entries of the document's own undo and redo stacks were permitted when first applied.
enum class CommandOrigin : std::uint8_t { Request, History };

// The calculation settings and whether a manual-mode workbook waits for a calculation.
CalcOptionsInfo calc_options_info(const model::Workbook& workbook);

// Runs a command as one step: on failure the workbook is as before and the error is returned.
CoreResult<CommandOutcome> apply_command(DocumentWorkbook& doc, const NorvaCommand& command,
                                         CommandOrigin origin);
// Called once the handler has succeeded, before the inverse and patch are completed; tests set it
// to throw there. Unset in the program.
inline void (*patch_stage_probe)() = nullptr;

class Document {
 public:
  static constexpr std::size_t kUndoLimit = 200;

  Document();
  explicit Document(std::unique_ptr<DocumentWorkbook> workbook);

  CoreResult<ApplyReply> apply(NorvaCommand command);
  // Nothing when the stack is empty.
  CoreResult<std::optional<ApplyReply>> undo();
  CoreResult<std::optional<ApplyReply>> redo();

  void replace_workbook(std::unique_ptr<DocumentWorkbook> workbook);
  // A restored recovery copy is dirty for good.
  void mark_unsaved() { saved_depth_.reset(); }
  // The state a save request wrote; `mark_saved` marks this state, not whatever the history
  // reached in between.
  void note_save_request();
  void mark_saved(std::optional<std::string> name);

  std::uint64_t revision() const { return revision_; }
  bool can_undo() const { return !undo_stack_.empty(); }
  bool can_redo() const { return !redo_stack_.empty(); }
  bool dirty() const { return saved_depth_ != undo_stack_.size(); }
  std::size_t undo_depth() const { return undo_stack_.size(); }
  const std::vector<NorvaCommand>& undo_stack() const { return undo_stack_; }
  const std::vector<NorvaCommand>& redo_stack() const { return redo_stack_; }

  DocumentWorkbook& document_workbook() { return *doc_; }
  model::Workbook& workbook() { return doc_->workbook; }
  const model::Workbook& workbook() const { return doc_->workbook; }
  // The whole bytes of the file the shell handed to the page for opening, or why they cannot be
  // read: an openText naming that file takes its text from here, so a big text file never
  // crosses into the page. Unset where no shell holds files (there such a request fails).
  std::function<std::expected<std::string, std::string>()> opened_file_bytes;

  // The sheet's error-check issues, judged again only where the steps since its last check
  // changed it.
  CoreResult<std::vector<ErrorCheckIssue>> error_checks(SheetId sheet,
                                                        std::span<const ErrorRule> rules) {
    return error_checks_.check(doc_->workbook, sheet, rules);
  }
  // The workbook changed past the history (a goal seek's trials recalculate its volatile cells).
  void forget_error_checks() noexcept { error_checks_.forget(); }

  // The conditional-format statistics of this revision, kept for the blocks of one view.
  model::CfStatsCache& cf_stats() const {
    cf_stats_.at_revision(revision_);
    return cf_stats_;
  }

 private:
  ApplyReply reply(Patch patch);
  void push_undo(NorvaCommand inverse, std::vector<std::uint32_t> stale);
  // Runs the step on top of `stack` and gives the pivot caches the stale marks that `marks` kept
  // for the state it returns to; the other stack takes the step's inverse and today's marks.
  CoreResult<std::optional<ApplyReply>> run_history(std::vector<NorvaCommand>& stack,
                                                    std::vector<std::vector<std::uint32_t>>& marks,
                                                    bool undoing);
  // A mark above the current depth lived on the redo stack, which a new change discards.
  void drop_marks_above_depth();

  std::unique_ptr<DocumentWorkbook> doc_;
  std::optional<std::size_t> saved_depth_ = 0;
  bool save_noted_ = false;
  std::optional<std::size_t> save_request_depth_;
  std::vector<NorvaCommand> undo_stack_;
  std::vector<NorvaCommand> redo_stack_;
  // Beside each step of a stack, the ids of the pivot caches marked stale in the state that
  // running it returns to: the data comes back, so the marks do too.
  std::vector<std::vector<std::uint32_t>> undo_stale_;
  std::vector<std::vector<std::uint32_t>> redo_stale_;
  std::uint64_t revision_ = 0;
  mutable model::CfStatsCache cf_stats_;
  KeptErrorChecks error_checks_;
};

}  // namespace norva::core
