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

#include "norva/core/annotation_records.hpp"
#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/core/doc.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

namespace commands {

// The notes, threads or hyperlinks of a rectangle go.
template <CommandKind Kind>
struct RectRemoval {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  friend bool operator==(const RectRemoval&, const RectRemoval&) = default;
};
using DeleteNote = RectRemoval<CommandKind::deleteNote>;
using DeleteThread = RectRemoval<CommandKind::deleteThread>;
using RemoveHyperlink = RectRemoval<CommandKind::removeHyperlink>;

struct SetNote {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::vector<model::NoteRun> text;
  std::optional<std::string> author;
  std::optional<bool> visible;
  std::optional<model::NoteBounds> bounds;
  friend bool operator==(const SetNote&, const SetNote&) = default;
};

struct ShowHideNote {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::optional<bool> visible;  // none: the note's state flips
  friend bool operator==(const ShowHideNote&, const ShowHideNote&) = default;
};

struct ConvertNotesToComments {
  SheetId sheet = 0;
  model::Person author;
  std::string date;
  friend bool operator==(const ConvertNotesToComments&, const ConvertNotesToComments&) = default;
};

// A new thread, or a reply to the cell's thread.
template <CommandKind Kind>
struct CommentPost {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string text;
  model::Person author;
  std::string date;
  friend bool operator==(const CommentPost&, const CommentPost&) = default;
};
using AddComment = CommentPost<CommandKind::addComment>;
using ReplyComment = CommentPost<CommandKind::replyComment>;

// `id` is the thread's own or one of its replies'.
struct EditComment {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string id;
  std::string text;
  friend bool operator==(const EditComment&, const EditComment&) = default;
};

struct DeleteReply {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string id;
  friend bool operator==(const DeleteReply&, const DeleteReply&) = default;
};

struct ResolveThread {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool resolved = false;
  friend bool operator==(const ResolveThread&, const ResolveThread&) = default;
};

struct SetUser {
  std::string name;
  std::string initials;
  friend bool operator==(const SetUser&, const SetUser&) = default;
};

struct SetHyperlink {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  model::LinkTarget target;
  std::optional<std::string> tooltip;
  std::optional<std::string> text;  // written into the top-left cell
  friend bool operator==(const SetHyperlink&, const SetHyperlink&) = default;
};

}  // namespace commands

// Payload readers: the members after the tag, or the values after it in the array form.
namespace json = platform::json;
json::Result<commands::SetNote> read_set_note_command_content(const json::Payload& payload);
json::Result<commands::DeleteNote> read_delete_note_command_content(const json::Payload& payload);
json::Result<commands::ShowHideNote> read_show_hide_note_command_content(
    const json::Payload& payload);
json::Result<commands::ConvertNotesToComments> read_convert_notes_to_comments_command_content(
    const json::Payload& payload);
json::Result<commands::AddComment> read_add_comment_command_content(const json::Payload& payload);
json::Result<commands::ReplyComment> read_reply_comment_command_content(
    const json::Payload& payload);
json::Result<commands::EditComment> read_edit_comment_command_content(
    const json::Payload& payload);
json::Result<commands::DeleteReply> read_delete_reply_command_content(
    const json::Payload& payload);
json::Result<commands::DeleteThread> read_delete_thread_command_content(
    const json::Payload& payload);
json::Result<commands::ResolveThread> read_resolve_thread_command_content(
    const json::Payload& payload);
json::Result<commands::SetUser> read_set_user_command_content(const json::Payload& payload);
json::Result<commands::SetHyperlink> read_set_hyperlink_command_tagged(
    const json::Payload& payload);
json::Result<commands::RemoveHyperlink> read_remove_hyperlink_command_content(
    const json::Payload& payload);
json::Result<commands::RestoreAnnotations> read_restore_annotations_command_content(
    const json::Payload& payload);
json::Result<commands::RestorePersons> read_restore_persons_command_content(
    const json::Payload& payload);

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

// Which lists a command can change: of one sheet or of every sheet, and of those which kinds.
// The person list is always imaged; it is short.
struct AnnotationReach {
  std::optional<SheetId> sheet;  // none: every sheet
  bool notes = true;
  bool threads = true;
  bool hyperlinks = true;
  friend bool operator==(const AnnotationReach&, const AnnotationReach&) = default;
};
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

