#pragma once
// Notes, comments, persons and hyperlinks from the page: the command payloads and their readers,
// the handlers, the before-image the apply pipeline compares to undo them, the mention finder of
// comment texts, and the two queries (the annotations of a rectangle, the comment threads of one
// or every sheet) with their reply records.
//
// The handlers change the annotation lists through the model and answer an empty compound: the
// pipeline's image comparison makes the restore commands. setHyperlink and removeHyperlink also
// write cells and styles through nested commands, whose inverses they return.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/core/annotation_commands.hpp"
#include "norva/core/annotation_records.hpp"
#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/core/doc.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {


using AnyAnnotationCommand =
    std::variant<commands::SetNote, commands::DeleteNote, commands::ShowHideNote,
                 commands::ConvertNotesToComments, commands::AddComment, commands::ReplyComment,
                 commands::EditComment, commands::DeleteReply, commands::DeleteThread,
                 commands::ResolveThread, commands::SetUser, commands::SetHyperlink,
                 commands::RemoveHyperlink, commands::RestoreAnnotations, commands::RestorePersons>;

// The handlers.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const commands::SetNote& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::DeleteNote& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::ShowHideNote& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::ConvertNotesToComments& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::AddComment& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::ReplyComment& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::EditComment& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::DeleteReply& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::DeleteThread& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::ResolveThread& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const commands::SetUser& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::SetHyperlink& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::RemoveHyperlink& c);
// Replace one sheet's lists (a deleted sheet takes three empty ones), or the person list.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::RestoreAnnotations& c);
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const commands::RestorePersons& c);

// The mentions of a comment text: the workbook's persons, then every thread's and reply's
// author not yet named, tried longest name first; ids of `previous` mentions that still match
// are kept.
std::vector<model::Mention> comment_mentions(const model::Workbook& workbook, std::string_view text,
                                             std::span<const model::Mention> previous);

// One sheet's three lists, copied.
struct SheetAnnotationLists {
  std::vector<model::Note> notes;
  std::vector<model::Thread> threads;
  std::vector<model::Hyperlink> hyperlinks;
  friend bool operator==(const SheetAnnotationLists&, const SheetAnnotationLists&) = default;
};
SheetAnnotationLists sheet_annotation_snapshot(const model::Workbook& workbook, SheetId sheet);

// Per annotation command: its sheet and the kinds it edits (setUser and restorePersons reach no
// sheet list, which an empty kind set stands for).
AnnotationReach annotation_reach(const AnyAnnotationCommand& command);

// Copies of the reached lists (unreached ones stay empty) and of the person list.
struct AnnotationImage {
  AnnotationReach reach;
  std::vector<model::Person> persons;
  std::map<SheetId, SheetAnnotationLists> sheets;
  friend bool operator==(const AnnotationImage&, const AnnotationImage&) = default;
};
AnnotationImage capture_annotations_and_persons(const model::Workbook& workbook,
                                                const AnnotationReach& reach = {});
// Adds the sheet's reached lists as `model` holds them, as a capture would for a live sheet.
void add_sheet_lists(AnnotationImage& image, SheetId sheet, const model::SheetModel& model);

// The restore commands that turn `after` back into `before` (images of one reach), sheets in
// ascending id, persons last; a sheet's unreached lists are put back as they stand now. For a
// patch, the sheets whose lists changed and still exist.
struct AnnotationRestores {
  std::vector<NorvaCommand> inverses;
  std::vector<SheetId> changed_live_sheets;
  bool persons_changed = false;
};
AnnotationRestores annotation_restores(const model::Workbook& workbook,
                                       const AnnotationImage& before,
                                       const AnnotationImage& after);

replies::PatchSheetAnnotations patch_sheet_annotations(const model::Workbook& workbook, SheetId sheet);

// The notes and threads on cells of the rectangle, the hyperlinks meeting it and the cells whose
// HYPERLINK formula links somewhere with no stored hyperlink over them, by row then column.
CoreResult<replies::SheetAnnotations> query_cell_annotations(const model::Workbook& workbook,
                                                    const model::SheetRect& rect);
// One entry for the named sheet, or one per sheet with threads in tab order.
CoreResult<std::vector<replies::SheetThreads>> query_all_comments(const model::Workbook& workbook,
                                                         std::optional<SheetId> sheet);

}  // namespace norva::core

