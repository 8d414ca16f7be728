/*
 * Reads, guards and applies the commands on notes, comment threads, hyperlinks and the workbook's
 * person list, and answers the queries that list them. Each command has a json::Struct table for
 * its payload; the descriptors near the end join that table with the command's reach, guard and
 * apply_annotation_command overload. Handlers change the model directly and, apart from the cell
 * text and style edits around hyperlinks, return an empty inverse. Undo for the rest comes from
 * two images taken with the command's reach: annotation_restores compares them and builds the
 * commands that put the earlier lists back.
 */
#include "norva/core/annotations.hpp"

#include "descriptors.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/annotations_json.hpp"
#include "norva/model_sheet/style_json.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

using namespace commands;
using json::defaulted;
using json::required;
using model::ListOn;

// At most this many cells are restyled when hyperlinks are removed; the rest keep their look.
constexpr std::size_t kMaxRestyledCells = 100'000;

const json::ReadPath kBuffered = json::ReadPath::buffered();

// Command payloads: the members after the tag, in declaration order in the array form.
constexpr json::Struct kSetNote{
    "struct variant NorvaCommand::SetNote",
    required("sheet", &SetNote::sheet),
    required("row", &SetNote::row),
    required("col", &SetNote::col),
    required("text", &SetNote::text, ListOn<&model::read_note_run>{}),
    defaulted("author", &SetNote::author),
    defaulted("visible", &SetNote::visible),
    defaulted("bounds", &SetNote::bounds, &model::read_note_bounds)};

// Shared table for commands made of a sheet and a rectangle. The corners are plain members beside
// "sheet" in the payload and are gathered into R::rect. The order here is also the order of the
// array form, so moving a line changes what an array payload means.
template <class R>
constexpr auto rect_payload(std::string_view expecting) {
  return json::Struct{expecting,
                      required("sheet", &R::sheet),
                      json::within(&R::rect, kRectR0),
                      json::within(&R::rect, kRectC0),
                      json::within(&R::rect, kRectR1),
                      json::within(&R::rect, kRectC1)};
}
constexpr auto kDeleteNote = rect_payload<DeleteNote>("struct variant NorvaCommand::DeleteNote");
constexpr auto kDeleteThread =
    rect_payload<DeleteThread>("struct variant NorvaCommand::DeleteThread");
constexpr auto kRemoveHyperlink =
    rect_payload<RemoveHyperlink>("struct variant NorvaCommand::RemoveHyperlink");

// A payload without "visible" is valid and leaves the optional empty, which the handler takes as a
// request to flip the note's present state.
constexpr json::Struct kShowHideNote{"struct variant NorvaCommand::ShowHideNote",
                                     required("sheet", &ShowHideNote::sheet),
                                     required("row", &ShowHideNote::row),
                                     required("col", &ShowHideNote::col),
                                     defaulted("visible", &ShowHideNote::visible)};

// The author is required although it is used only for notes that carry no author name of their
// own; the date goes on every thread made.
constexpr json::Struct kConvertNotesToComments{
    "struct variant NorvaCommand::ConvertNotesToComments",
    required("sheet", &ConvertNotesToComments::sheet),
    required("author", &ConvertNotesToComments::author, &model::read_person),
    required("date", &ConvertNotesToComments::date)};

// Shared table of AddComment and ReplyComment. Both address a cell and not a comment id: the first
// needs the cell to be free of a thread, the second needs one to be there.
template <class R>
constexpr auto comment_payload(std::string_view expecting) {
  return json::Struct{expecting,
                      required("sheet", &R::sheet),
                      required("row", &R::row),
                      required("col", &R::col),
                      required("text", &R::text),
                      required("author", &R::author, &model::read_person),
                      required("date", &R::date)};
}
constexpr auto kAddComment = comment_payload<AddComment>("struct variant NorvaCommand::AddComment");
constexpr auto kReplyComment =
    comment_payload<ReplyComment>("struct variant NorvaCommand::ReplyComment");

// The id may be that of the thread's opening comment or of one of its replies; row and col find
// the thread first.
constexpr json::Struct kEditComment{
    "struct variant NorvaCommand::EditComment", required("sheet", &EditComment::sheet),
    required("row", &EditComment::row),         required("col", &EditComment::col),
    required("id", &EditComment::id),           required("text", &EditComment::text)};

constexpr json::Struct kDeleteReply{
    "struct variant NorvaCommand::DeleteReply", required("sheet", &DeleteReply::sheet),
    required("row", &DeleteReply::row), required("col", &DeleteReply::col),
    required("id", &DeleteReply::id)};

constexpr json::Struct kResolveThread{
    "struct variant NorvaCommand::ResolveThread", required("sheet", &ResolveThread::sheet),
    required("row", &ResolveThread::row), required("col", &ResolveThread::col),
    required("resolved", &ResolveThread::resolved)};

constexpr json::Struct kSetUser{"struct variant NorvaCommand::SetUser",
                                required("name", &SetUser::name),
                                required("initials", &SetUser::initials)};

// The target has a reader and a writer of its own, and the two must stay a matching pair, since
// this one table serves both reading and writing the command.
constexpr json::Struct kSetHyperlink{
    "struct variant NorvaCommand::SetHyperlink",
    required("sheet", &SetHyperlink::sheet),
    json::within(&SetHyperlink::rect, kRectR0),
    json::within(&SetHyperlink::rect, kRectC0),
    json::within(&SetHyperlink::rect, kRectR1),
    json::within(&SetHyperlink::rect, kRectC1),
    required("target", &SetHyperlink::target, &model::read_link_target)
        .written_by(&model::write_link_target_json),
    defaulted("tooltip", &SetHyperlink::tooltip),
    defaulted("text", &SetHyperlink::text)};

// All three lists are required because the handler replaces each of them. A list left out could
// not be told apart from one that is to be emptied, so annotation_restores fills in all three
// every time.
constexpr json::Struct kRestoreAnnotations{
    "struct variant NorvaCommand::RestoreAnnotations",
    required("sheet", &RestoreAnnotations::sheet),
    required("notes", &RestoreAnnotations::notes, ListOn<&model::read_note>{}),
    required("threads", &RestoreAnnotations::threads, ListOn<&model::read_thread>{}),
    required("hyperlinks", &RestoreAnnotations::hyperlinks, ListOn<&model::read_hyperlink>{})};

constexpr json::Struct kRestorePersons{
    "struct variant NorvaCommand::RestorePersons",
    required("persons", &RestorePersons::persons, ListOn<&model::read_person>{})};

CoreError invalid_annotation(std::string_view detail) {
  return model::ModelError::with_text(model::ModelErrorKind::InvalidAnnotation,
                                      std::string(detail));
}

// The sheet is checked before the range, so an unknown sheet is reported as such whatever the
// rectangle holds.
template <class Command>
CoreResult<void> check_sheet_and_range(const model::Workbook& workbook, const Command& c) {
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return ok;
  if (auto ok = check_sheet_range(workbook, c.sheet, c.rect); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return {};
}

// Turns a model result into a CoreResult: the error is wrapped as a CoreError and a value, if
// there is one, is dropped, because the handlers only need to know whether the store succeeded.
template <class T>
CoreResult<void> stored(const std::expected<T, model::ModelError>& done) {
  if (!done) return std::unexpected(CoreError(done.error()));
  return {};
}

// What an annotation command leaves for the pipeline to undo by comparison.
CommandOutcome nothing_of_its_own() { return CommandOutcome{NorvaCommand{Compound{}}, Patch{}}; }

// Finds the thread of a cell, or fails for an unknown sheet or a cell without one. The pointer
// leads into the workbook's own data, so callers copy the thread, edit the copy and hand it to
// store_thread.
CoreResult<const model::Thread*> thread_of(const model::Workbook& workbook, SheetId sheet,
                                           std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const model::Thread* thread = model::thread_at(workbook, {sheet, row, col});
  if (!thread) return std::unexpected(invalid_annotation("the cell has no comment"));
  return thread;
}

// Last step of the handlers that add or edit one thread. The thread already carries its row and
// col, so only the sheet is passed along.
CoreResult<CommandOutcome> store_thread(model::Workbook& workbook, SheetId sheet,
                                        model::Thread thread) {
  if (auto ok = stored(model::set_thread(workbook, sheet, std::move(thread))); !ok) {
    return std::unexpected(ok.error());
  }
  return nothing_of_its_own();
}

std::string trimmed(std::string_view text) { return std::string(platform::trim_white_space(text)); }

// The note's text as a comment: an "Author:" prefix and the line breaks right after it go.
std::string comment_text_of(const model::Note& note) {
  std::string text = model::concat_run_texts(note.text);
  // The prefix counts only when the text starts with the exact author name followed directly by a
  // colon. The size test comes before the index, so a text that is just the name is returned
  // whole.
  if (note.author.empty() || !text.starts_with(note.author) ||
      text.size() <= note.author.size() || text[note.author.size()] != ':') {
    return text;
  }
  // With author "QA" and text "QA:\nCheck", at starts at 3, the line break moves it to 4 and
  // "Check" is left. Only line breaks are skipped: "QA: Check" keeps the space in front.
  std::size_t at = note.author.size() + 1;
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n'))
    ++at;
  return text.substr(at);
}

// Only the two hyperlink slots of the theme count. A fixed colour that happens to look the same is
// not a link colour, and neither is a missing one.
bool is_link_colour(const std::optional<model::Color>& color) {
  const auto* theme = color ? std::get_if<model::ThemeColor>(&*color) : nullptr;
  return theme && (theme->slot == model::ThemeSlot::Hyperlink ||
                   theme->slot == model::ThemeSlot::FollowedHyperlink);
}

// A cheap test that lets query_cell_annotations pass over most formulas. It ignores case and
// matches anywhere, even inside a quoted string, so a hit is only a hint and link_target_at
// decides.
bool mentions_hyperlink(std::string_view formula) {
  constexpr std::string_view call = "HYPERLINK(";
  // The bound is written as a sum because subtracting from the unsigned size would wrap for short
  // formulas: "=A1" has 3 characters, the call has 10, and the loop does not run.
  for (std::size_t at = 0; at + call.size() <= formula.size(); ++at) {
    if (platform::ascii::iequals(formula.substr(at, call.size()), call)) return true;
  }
  return false;
}

// Which sheet and which lists a command may change, in the order sheet, notes, threads,
// hyperlinks. Undo compares only what is named here, so a list a handler changes but its reach
// leaves out would not be restored. The last branch takes every command not named above it as one
// on threads; a new command of another kind needs its own branch.
template <class C>
AnnotationReach reach_of(const C& c) {
  if constexpr (std::is_same_v<C, SetUser> || std::is_same_v<C, RestorePersons>) {
    // These two touch no sheet. Persons need no flag, since every image holds them whatever the
    // reach says.
    return {std::nullopt, false, false, false};
  } else if constexpr (std::is_same_v<C, RestoreAnnotations>) {
    return {c.sheet, true, true, true};
  } else if constexpr (std::is_same_v<C, SetNote> || std::is_same_v<C, DeleteNote> ||
                       std::is_same_v<C, ShowHideNote>) {
    return {c.sheet, true, false, false};
  } else if constexpr (std::is_same_v<C, ConvertNotesToComments>) {
    return {c.sheet, true, true, false};
  } else if constexpr (std::is_same_v<C, SetHyperlink> || std::is_same_v<C, RemoveHyperlink>) {
    return {c.sheet, false, false, true};
  } else {
    return {c.sheet, false, true, false};
  }
}

// What sheet protection forbids: notes and comments are objects, links have their own lock and
// land on their top-left cell, which must be unlocked.
template <class C>
CoreResult<void> guard_of(const model::Workbook& workbook, const C& c) {
  if constexpr (std::is_same_v<C, SetUser> || std::is_same_v<C, RestorePersons>) {
    return {};
  } else if constexpr (std::is_same_v<C, RestoreAnnotations>) {
    // A restore replaces all three lists of the sheet, so no single permission covers it and the
    // sheet has to be unprotected as a whole.
    return guards::sheet_unprotected(workbook, c.sheet);
  } else if constexpr (std::is_same_v<C, SetHyperlink> || std::is_same_v<C, RemoveHyperlink>) {
    if (auto ok = guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::insert_hyperlinks);
        !ok) {
      return ok;
    }
    // Setting a link may also write its display text into the top-left cell, hence the extra test
    // of that one cell. Removing a link writes no cell content and needs only the hyperlink
    // permission.
    if constexpr (std::is_same_v<C, SetHyperlink>) {
      return guards::range_unlocked(workbook, c.sheet, c.rect.r0, c.rect.c0, c.rect.r0,
                                    c.rect.c0);
    }
    return {};
  } else {
    return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::objects);
  }
}

template <class Record, class... F>
auto read_command(const json::Struct<Record, F...>& record, const json::Payload& payload) {
  return model::read_counted(record, payload, kBuffered);
}

}  // namespace

// Creates the note of a cell or replaces it. The text comes from the command; author, visibility
// and bounds fall back to those of the old note when the command leaves them out, and to an empty
// author, hidden and no bounds when there is no old note.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const SetNote& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::Note* old = model::note_at(workbook, {c.sheet, c.row, c.col});
  model::Note note;
  note.row = c.row;
  note.col = c.col;
  note.text = c.text;
  // An author sent as an empty string still counts as given and clears the old name; only an
  // absent one keeps it.
  note.author = c.author ? *c.author : old ? old->author : std::string();
  note.visible = c.visible ? *c.visible : old && old->visible;
  note.bounds = c.bounds ? c.bounds : old ? old->bounds : std::nullopt;
  if (auto ok = stored(model::set_note(workbook, c.sheet, std::move(note))); !ok) {
    return std::unexpected(ok.error());
  }
  return nothing_of_its_own();
}

// Removes the notes inside the rectangle by collecting those outside it and storing that list in
// place of the old one.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const DeleteNote& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_sheet_and_range(workbook, c); !ok) return std::unexpected(ok.error());
  const formula::CellRect& rect = c.rect;
  std::vector<model::Note> kept;
  for (const model::Note& note : model::sheet_notes(workbook, c.sheet)) {
    // A note is treated as a rectangle of one cell, so the same overlap test serves notes, threads
    // and links.
    if (!model::rects_meet({note.row, note.col, note.row, note.col}, rect)) kept.push_back(note);
  }
  // Equal sizes mean nothing was hit, and then the sheet's list is left untouched. A range without
  // notes is a success and not an error.
  if (kept.size() != model::sheet_notes(workbook, c.sheet).size()) {
    if (auto ok = stored(model::add_notes(workbook, c.sheet, std::move(kept))); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return nothing_of_its_own();
}

CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const ShowHideNote& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::Note* old = model::note_at(workbook, {c.sheet, c.row, c.col});
  if (!old) return std::unexpected(invalid_annotation("the cell has no note"));
  model::Note note = *old;
  // Without an explicit value the state flips: a hidden note is shown and a shown one hidden. With
  // a value, repeating the command changes nothing further.
  note.visible = c.visible.value_or(!old->visible);
  if (auto ok = stored(model::set_note(workbook, c.sheet, std::move(note))); !ok) {
    return std::unexpected(ok.error());
  }
  return nothing_of_its_own();
}

// Turns each note into a thread on the same cell. Both result lists are built first and stored
// after the walk over the sheet's notes has ended.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx,
                                                    const ConvertNotesToComments& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::Note> kept;
  std::vector<model::Thread> threads;
  for (const model::Note& note : model::sheet_notes(workbook, c.sheet)) {
    // A cell holds at most one thread, so a note on a cell that already has one stays a note and
    // the existing thread is not overwritten.
    if (model::thread_at(workbook, {c.sheet, note.row, note.col})) {
      kept.push_back(note);
      continue;
    }
    model::Thread thread;
    // The threads of this batch are not in the workbook yet while ids are made. The cell in the
    // seed keeps two notes converted with the same date apart.
    thread.id = model::unique_comment_id(
        workbook, fmt::format("{}:{}:{}:{}", c.sheet, note.row, note.col, c.date));
    thread.row = note.row;
    thread.col = note.col;
    if (note.author.empty()) {
      thread.author = c.author;
    } else {
      // Only the name is known from a note; the other fields of the person keep their defaults.
      thread.author.name = note.author;
    }
    thread.date = c.date;
    thread.text = comment_text_of(note);
    threads.push_back(std::move(thread));
  }
  for (model::Thread& thread : threads) {
    if (auto ok = stored(model::set_thread(workbook, c.sheet, std::move(thread))); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // The kept notes replace the sheet's whole list, and this is what removes the converted ones.
  // With no note held back the list becomes empty.
  if (auto ok = stored(model::add_notes(workbook, c.sheet, std::move(kept))); !ok) {
    return std::unexpected(ok.error());
  }
  return nothing_of_its_own();
}

// Starts a thread on a cell that has none. Further text on the same cell has to come as a
// ReplyComment.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const AddComment& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  // Both limits are the last valid index, so a cell in the last row or column is still accepted.
  if (c.row > model::kLastRow || c.col > model::kLastCol) {
    return std::unexpected(invalid_annotation("cell outside the sheet"));
  }
  if (model::thread_at(workbook, {c.sheet, c.row, c.col})) {
    return std::unexpected(invalid_annotation("the cell already has a comment"));
  }
  model::Thread thread;
  thread.id = model::unique_comment_id(
      workbook, fmt::format("{}:{}:{}:{}:{}", c.sheet, c.row, c.col, c.date, c.text));
  thread.row = c.row;
  thread.col = c.col;
  thread.author = c.author;
  thread.date = c.date;
  thread.text = c.text;
  // A new comment has no earlier mentions to carry over, hence the empty list.
  thread.mentions = comment_mentions(workbook, c.text, {});
  return store_thread(workbook, c.sheet, std::move(thread));
}

CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const ReplyComment& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = thread_of(workbook, c.sheet, c.row, c.col);
  if (!found) return std::unexpected(found.error());
  // The edit works on a copy, so a failure on the way leaves the stored thread as it was.
  model::Thread thread = **found;
  model::Reply reply;
  // The number of replies is part of the seed, so the same text sent twice with the same date
  // gives two seeds, one with 0 and one with 1 after the thread id.
  reply.id = model::unique_comment_id(
      workbook, fmt::format("{}:{}:{}:{}", thread.id, thread.replies.size(), c.date, c.text));
  reply.author = c.author;
  reply.date = c.date;
  reply.text = c.text;
  reply.mentions = comment_mentions(workbook, c.text, {});
  thread.replies.push_back(std::move(reply));
  return store_thread(workbook, c.sheet, std::move(thread));
}

// Changes the text of the opening comment or of one reply and works out its mentions again.
// Author, date, id and resolved state stay as they are.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const EditComment& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = thread_of(workbook, c.sheet, c.row, c.col);
  if (!found) return std::unexpected(found.error());
  model::Thread thread = **found;
  // The old mentions are passed in as the previous ones and then overwritten with the result, so
  // they must not be cleared before the call.
  auto edit = [&](std::string& text, std::vector<model::Mention>& mentions) {
    mentions = comment_mentions(workbook, c.text, mentions);
    text = c.text;
  };
  // The thread's own id is tried first and then those of its replies. An id found in neither is an
  // error, and nothing is stored.
  if (thread.id == c.id) {
    edit(thread.text, thread.mentions);
  } else {
    auto reply = std::ranges::find(thread.replies, c.id, &model::Reply::id);
    if (reply == thread.replies.end()) return std::unexpected(invalid_annotation("unknown comment id"));
    edit(reply->text, reply->mentions);
  }
  return store_thread(workbook, c.sheet, std::move(thread));
}

// Removes one reply by its id. The id of the opening comment is not found here and gives the
// error; a whole thread goes with DeleteThread.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const DeleteReply& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = thread_of(workbook, c.sheet, c.row, c.col);
  if (!found) return std::unexpected(found.error());
  model::Thread thread = **found;
  // The erase runs on the copy and its count doubles as the lookup: zero removed means the id is
  // unknown.
  if (std::erase_if(thread.replies, [&](const model::Reply& r) { return r.id == c.id; }) == 0) {
    return std::unexpected(invalid_annotation("unknown reply id"));
  }
  return store_thread(workbook, c.sheet, std::move(thread));
}

// Works like DeleteNote, on threads: a thread goes with all its replies when its cell lies in the
// rectangle, and a range without threads is a success.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const DeleteThread& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_sheet_and_range(workbook, c); !ok) return std::unexpected(ok.error());
  const formula::CellRect& rect = c.rect;
  std::vector<model::Thread> kept;
  for (const model::Thread& thread : model::sheet_threads(workbook, c.sheet)) {
    if (!model::rects_meet({thread.row, thread.col, thread.row, thread.col}, rect))
      kept.push_back(thread);
  }
  if (kept.size() != model::sheet_threads(workbook, c.sheet).size()) {
    if (auto ok = stored(model::add_threads(workbook, c.sheet, std::move(kept))); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return nothing_of_its_own();
}

CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const ResolveThread& c) {
  model::Workbook& workbook = ctx.workbook();
  auto found = thread_of(workbook, c.sheet, c.row, c.col);
  if (!found) return std::unexpected(found.error());
  model::Thread thread = **found;
  // The wanted state is set and not flipped, so sending the command twice has the same effect as
  // once.
  thread.resolved = c.resolved;
  return store_thread(workbook, c.sheet, std::move(thread));
}

CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const SetUser& c) {
  model::Workbook& workbook = ctx.workbook();
  const std::string name = trimmed(c.name);
  // A name of nothing but white space is ignored without an error, and no person is recorded.
  if (name.empty()) return nothing_of_its_own();
  model::upsert_person(workbook, model::new_person_record(name, trimmed(c.initials)));
  return nothing_of_its_own();
}

// Runs in three steps: the display text into the top-left cell, the link record for the whole
// rectangle, then the link look on every cell of it. The returned inverse covers the text and the
// style; the link record itself is undone by comparing the images.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const SetHyperlink& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_sheet_and_range(workbook, c); !ok) return std::unexpected(ok.error());
  // An empty string means the same as no value, for the display text and for the tooltip.
  auto given = [](const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
  };
  const std::optional<std::string> display = given(c.text);
  Compound inverse;
  Patch patch;
  // Runs one sub-command and gathers its result. Each inverse goes to the front, so undo runs
  // backwards: after the text input and then the style, the list holds the style's inverse first
  // and the input's second.
  auto run = [&](NorvaCommand sub) -> CoreResult<void> {
    auto done = execute_command(ctx, sub);
    if (!done) return std::unexpected(std::move(done.error()));
    if (done->inverse) inverse.commands.insert(inverse.commands.begin(), std::move(*done->inverse));
    merge_patch(patch, std::move(done->patch));
    return {};
  };
  // The cell is written only when its input differs from the wanted text, so linking a cell under
  // its present text leaves its content alone.
  if (display && workbook.cell_input_text({c.sheet, c.rect.r0, c.rect.c0}) != *display) {
    // A text that starts with "=" would be entered as a formula. The apostrophe keeps it text:
    // "=A1" is sent as "'=A1", while link.display below keeps it without the mark.
    std::string input = display->starts_with('=') ? "'" + *display : *display;
    if (auto ok = run(NorvaCommand{SetInput{c.sheet, c.rect.r0, c.rect.c0, std::move(input)}});
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  model::Hyperlink link;
  link.r0 = c.rect.r0;
  link.c0 = c.rect.c0;
  link.r1 = c.rect.r1;
  link.c1 = c.rect.c1;
  link.target = c.target;
  link.display = display;
  link.tooltip = given(c.tooltip);
  if (auto ok = stored(model::set_hyperlink(workbook, c.sheet, std::move(link))); !ok) {
    return std::unexpected(ok.error());
  }
  // Only colour and underline are set, leaving the other properties of this style unset. The
  // colour is the theme's hyperlink slot, which is what is_link_colour looks for when the link is
  // removed.
  model::CellStyle look;
  look.font.color = model::ThemeColor{model::ThemeSlot::Hyperlink, 0.0};
  look.font.underline = model::UnderlineStyle::Single;
  if (auto ok = run(NorvaCommand{ApplyStyle{c.sheet, c.rect, look}}); !ok) {
    return std::unexpected(ok.error());
  }
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch)};
}

// Removes the links that meet the rectangle and takes the link look off the cells they share with
// it. The style change brings its own inverse; the links come back through the image comparison.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const RemoveHyperlink& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_sheet_and_range(workbook, c); !ok) return std::unexpected(ok.error());
  const formula::CellRect& rect = c.rect;
  // The cells are gathered before the links are removed, because afterwards nothing tells which
  // cells were linked.
  std::vector<formula::CellRef> cells;
  for (const model::Hyperlink& link : model::sheet_hyperlinks(workbook, c.sheet)) {
    if (!model::rects_meet(link.rect(), rect)) continue;
    // The part common to link and range: a link on rows 2 to 5 and a range on rows 4 to 9 give
    // rows 4 to 5. The overlap test above makes sure it is not empty.
    const std::uint32_t r0 = std::max(link.r0, rect.r0), r1 = std::min(link.r1, rect.r1);
    const std::uint32_t c0 = std::max(link.c0, rect.c0), c1 = std::min(link.c1, rect.c1);
    // Both loops watch the limit, and the count runs on over all links, so a link over whole
    // columns cannot make the list grow without bound. Links beyond the limit are still removed.
    for (std::uint32_t row = r0; row <= r1 && cells.size() < kMaxRestyledCells; ++row) {
      for (std::uint32_t col = c0; col <= c1 && cells.size() < kMaxRestyledCells; ++col)
        cells.push_back({c.sheet, row, col});
    }
  }
  if (auto ok = stored(
          model::remove_hyperlinks_in(workbook, {c.sheet, rect.r0, rect.c0, rect.r1, rect.c1}));
      !ok) {
    return std::unexpected(ok.error());
  }
  std::vector<StyleCell> entries;
  for (const formula::CellRef& cell : cells) {
    // A copy of the style, from which only the link colour and a single underline are cleared;
    // another colour or underline style stays. The two are judged apart, so a cell recoloured by
    // the user still loses its single underline.
    model::CellStyle style = workbook.cell_style_ref(cell);
    bool changed = false;
    if (is_link_colour(style.font.color)) {
      style.font.color.reset();
      changed = true;
    }
    if (style.font.underline == model::UnderlineStyle::Single) {
      style.font.underline.reset();
      changed = true;
    }
    if (!changed) continue;
    const model::StyleId id = workbook.intern_style(style);
    // A cell whose style id comes out the same needs no entry, and without any entry no style
    // command is run.
    if (id != workbook.cell_style_id(cell)) entries.push_back({cell.row, cell.col, id});
  }
  if (entries.empty()) return nothing_of_its_own();
  // Two links over the same cell list it twice. Sorting brings the equal entries together so that
  // unique can drop the repeats, and puts the cells in row and column order.
  std::ranges::sort(entries, {}, [](const StyleCell& e) { return std::tuple(e.row, e.col, e.style); });
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return execute_command(ctx, NorvaCommand{RestoreStyles{c.sheet, std::move(entries)}});
}

// The inverse that annotation_restores produces. Each given list replaces the sheet's own, so an
// empty list clears that kind.
CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const RestoreAnnotations& c) {
  model::Workbook& workbook = ctx.workbook();
  // An undo may name a sheet that is gone. With nothing to put back that is harmless and succeeds;
  // with records to restore it is an error, as they would have no place to go.
  if (!workbook.is_live(c.sheet)) {
    if (c.notes.empty() && c.threads.empty() && c.hyperlinks.empty()) return nothing_of_its_own();
    return std::unexpected(CoreError::UnknownSheet{c.sheet});
  }
  if (auto ok = stored(model::add_notes(workbook, c.sheet, c.notes)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = stored(model::add_threads(workbook, c.sheet, c.threads)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = stored(model::add_hyperlinks(workbook, c.sheet, c.hyperlinks)); !ok) {
    return std::unexpected(ok.error());
  }
  return nothing_of_its_own();
}

CoreResult<CommandOutcome> apply_annotation_command(ExecContext& ctx, const RestorePersons& c) {
  ctx.workbook().persons = c.persons;
  return nothing_of_its_own();
}

// Finds the people mentioned in a comment text. Candidates are the workbook's persons and the
// authors of all threads and replies on every sheet, each name once.
std::vector<model::Mention> comment_mentions(const model::Workbook& workbook, std::string_view text,
                                             std::span<const model::Mention> previous) {
  // A text without "@" has no mentions, whatever it had before, and saves the walk over all
  // threads.
  if (text.find('@') == std::string_view::npos) return {};
  std::vector<model::Person> candidates;
  // The views point at names stored in the workbook and not at the copies in candidates, so they
  // stay valid when that vector grows.
  std::unordered_set<std::string_view> names;
  auto add = [&](const model::Person& person) {
    if (names.insert(person.name).second) candidates.push_back(person);
  };
  // The first entry of a name wins. Persons are added before authors, so a recorded person is
  // preferred to a comment author of the same name.
  for (const model::Person& person : workbook.persons) add(person);
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const model::Thread& thread : model::sheet_threads(workbook, sheet)) {
      add(thread.author);
      for (const model::Reply& reply : thread.replies) add(reply.author);
    }
  }
  return model::find_mentions(text, candidates, previous);
}

SheetAnnotationLists sheet_annotation_snapshot(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetModel& m = workbook.sheet_model(sheet);
  return {m.notes, m.threads, m.hyperlinks};
}

AnnotationReach annotation_reach(const AnyAnnotationCommand& command) {
  return std::visit([](const auto& c) { return reach_of(c); }, command);
}

// Adds the lists of one sheet to an image, limited to what the image's reach covers; a sheet
// outside the reach is skipped.
void add_sheet_lists(AnnotationImage& image, SheetId sheet, const model::SheetModel& model) {
  const AnnotationReach& reach = image.reach;
  if (reach.sheet && *reach.sheet != sheet) return;
  SheetAnnotationLists lists;
  if (reach.notes) lists.notes = model.notes;
  if (reach.threads) lists.threads = model.threads;
  if (reach.hyperlinks) lists.hyperlinks = model.hyperlinks;
  // A sheet with nothing in the covered lists gets no entry. A missing entry therefore means empty
  // lists, and annotation_restores reads it that way.
  if (!lists.notes.empty() || !lists.threads.empty() || !lists.hyperlinks.empty())
    image.sheets.insert_or_assign(sheet, std::move(lists));
}

// Takes the image that undo compares. The persons are part of it even when the reach names no
// list, which is what makes SetUser undoable. A reach without a sheet goes over every sheet in the
// order list.
AnnotationImage capture_annotations_and_persons(const model::Workbook& workbook,
                                                const AnnotationReach& reach) {
  AnnotationImage image{reach, workbook.persons, {}};
  if (!reach.notes && !reach.threads && !reach.hyperlinks) return image;
  if (reach.sheet) {
    add_sheet_lists(image, *reach.sheet, workbook.sheet_model(*reach.sheet));
  } else {
    for (SheetId sheet : workbook.engine.sheet_order())
      add_sheet_lists(image, sheet, workbook.sheet_model(sheet));
  }
  return image;
}

// Compares two images and returns the commands that lead from the later state back to the earlier,
// along with the live sheets that changed. The workbook must be in the later state, because lists
// outside the reach are read from it.
AnnotationRestores annotation_restores(const model::Workbook& workbook,
                                       const AnnotationImage& before,
                                       const AnnotationImage& after) {
  AnnotationRestores out;
  // Stands for a sheet without an entry. lists_of returns a reference to it, so it has to live as
  // long as the comparison.
  const SheetAnnotationLists none;
  auto lists_of = [&](const AnnotationImage& image, SheetId sheet) -> const SheetAnnotationLists& {
    auto found = image.sheets.find(sheet);
    return found == image.sheets.end() ? none : found->second;
  };
  // The sheets of both images are joined, since either may lack one: a first note shows only in
  // the later image, a last one removed only in the earlier. Sheets 1 and 3 before and 3 and 4
  // after give 1, 3, 4.
  std::vector<SheetId> sheets;
  for (const auto& [sheet, lists] : before.sheets) sheets.push_back(sheet);
  for (const auto& [sheet, lists] : after.sheets) sheets.push_back(sheet);
  std::ranges::sort(sheets);
  sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
  for (SheetId sheet : sheets) {
    const SheetAnnotationLists& was = lists_of(before, sheet);
    if (was == lists_of(after, sheet)) continue;
    const model::SheetModel& now = workbook.sheet_model(sheet);
    const AnnotationReach& reach = before.reach;
    // The image holds nothing for a list outside the reach, yet the restore replaces all three.
    // Taking such a list from the present sheet keeps it; taking the image's empty one would wipe,
    // for example, the threads when a note is undone.
    out.inverses.push_back(NorvaCommand{
        RestoreAnnotations{sheet, reach.notes ? was.notes : now.notes,
                           reach.threads ? was.threads : now.threads,
                           reach.hyperlinks ? was.hyperlinks : now.hyperlinks}});
    // A removed sheet still gets its restore command but is not reported as changed.
    if (workbook.is_live(sheet)) out.changed_live_sheets.push_back(sheet);
  }
  if (before.persons != after.persons) {
    out.persons_changed = true;
    out.inverses.push_back(NorvaCommand{RestorePersons{before.persons}});
  }
  return out;
}

replies::PatchSheetAnnotations patch_sheet_annotations(const model::Workbook& workbook,
                                                       SheetId sheet) {
  SheetAnnotationLists lists = sheet_annotation_snapshot(workbook, sheet);
  return {sheet, std::move(lists.notes), std::move(lists.threads), std::move(lists.hyperlinks)};
}

// Everything annotated in a region: links whose rectangle meets it, links made by formulas, notes
// and threads. The bounds are inclusive, and a reversed or oversized region is an error and is not
// cut to fit.
CoreResult<replies::SheetAnnotations> query_cell_annotations(const model::Workbook& workbook,
                                                             const model::SheetRect& rect) {
  if (auto ok = require_sheet(workbook, rect.sheet); !ok) return std::unexpected(ok.error());
  if (rect.r1 < rect.r0 || rect.c1 > model::kLastCol || rect.r1 > model::kLastRow ||
      rect.c1 < rect.c0) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  replies::SheetAnnotations out;
  out.sheet = rect.sheet;
  const std::span<const model::Hyperlink> links = model::sheet_hyperlinks(workbook, rect.sheet);
  for (const model::Hyperlink& link : links) {
    if (model::rects_meet(link.rect(), rect.rect())) out.hyperlinks.push_back(link);
  }
  // Only formulas can link: the sheet's formula list is walked, never the literals of a region
  // that a million-row sheet fills.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> formulas;
  // The positions are collected first and sorted afterwards, so the links come out by row and
  // column whatever order the engine visits them in.
  workbook.engine.visit_formula_cells(rect.sheet, [&](std::uint32_t row, std::uint32_t col) {
    if (row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1)
      formulas.emplace_back(row, col);
  });
  std::ranges::sort(formulas);
  formula::CellViewScratch scratch;
  for (const auto& [row, col] : formulas) {
    const formula::CellRef cell{rect.sheet, row, col};
    const formula::CellView view = workbook.engine.cell_entry(cell, scratch);
    if (view.kind != formula::CellView::Kind::Formula || !view.text) continue;
    // The text test comes first because it is cheap. A cell with a stored link is passed over, so
    // the formula does not report a second link for it.
    if (!mentions_hyperlink(*view.text) || model::hyperlink_at(workbook, cell)) continue;
    if (auto target = model::link_target_at(workbook, cell)) {
      out.formula_links.push_back({cell.row, cell.col, std::move(*target)});
    }
  }
  out.notes = model::notes_in(model::sheet_notes(workbook, rect.sheet), rect.rect());
  out.threads = model::threads_in(model::sheet_threads(workbook, rect.sheet), rect.rect());
  return out;
}

// With a sheet given the answer has exactly one entry, even if its list is empty. Without one,
// only sheets that have threads are listed, in the order of the sheets.
CoreResult<std::vector<replies::SheetThreads>> query_all_comments(const model::Workbook& workbook,
                                                                  std::optional<SheetId> sheet) {
  std::vector<replies::SheetThreads> out;
  if (sheet) {
    if (auto ok = require_sheet(workbook, *sheet); !ok) return std::unexpected(ok.error());
    std::span<const model::Thread> threads = model::sheet_threads(workbook, *sheet);
    out.push_back({*sheet, {threads.begin(), threads.end()}});
    return out;
  }
  for (SheetId id : workbook.engine.sheet_order()) {
    std::span<const model::Thread> threads = model::sheet_threads(workbook, id);
    if (!threads.empty()) out.push_back({id, {threads.begin(), threads.end()}});
  }
  return out;
}

// Defines the Descriptor members of one command. Fields is used for reading, writing and
// describing alike, so the three cannot drift apart. Reach and guard are found by the command's
// type in reach_of and guard_of, and apply by overload.
#define NORVA_ANNOTATION_DESCRIPTOR(P, Fields)                                               \
  Reach Descriptor<P>::reach(const P& command, std::size_t) {                              \
    return Reach{.annotations = reach_of(command)};                                          \
  }                                                                                          \
  CoreResult<void> Descriptor<P>::guard(const model::Workbook& workbook, const P& command,   \
                                        std::size_t) {                                       \
    return guard_of(workbook, command);                                                      \
  }                                                                                          \
  CoreResult<CommandOutcome> Descriptor<P>::apply(ExecContext& ctx, const P& command) {      \
    return apply_annotation_command(ctx, command);                                           \
  }                                                                                          \
  json::Result<P> Descriptor<P>::read(const json::Payload& payload) {                        \
    return read_command(Fields, payload);                                                    \
  }                                                                                          \
  void Descriptor<P>::write(json::Writer& writer, const P& command) {                        \
    Fields.write_fields(writer, command);                                                    \
  }                                                                                          \
  void Descriptor<P>::describe(json::Shape& shape) {                                         \
    json::describe(Fields, json::Side::read, shape);                                         \
  }

// Each line pairs a command with its own table. A new command needs a line here, an overload of
// apply_annotation_command and a look at the last branches of reach_of and guard_of, which would
// otherwise take it for a comment command.
NORVA_ANNOTATION_DESCRIPTOR(SetNote, kSetNote)
NORVA_ANNOTATION_DESCRIPTOR(DeleteNote, kDeleteNote)
NORVA_ANNOTATION_DESCRIPTOR(ShowHideNote, kShowHideNote)
NORVA_ANNOTATION_DESCRIPTOR(ConvertNotesToComments, kConvertNotesToComments)
NORVA_ANNOTATION_DESCRIPTOR(AddComment, kAddComment)
NORVA_ANNOTATION_DESCRIPTOR(ReplyComment, kReplyComment)
NORVA_ANNOTATION_DESCRIPTOR(EditComment, kEditComment)
NORVA_ANNOTATION_DESCRIPTOR(DeleteReply, kDeleteReply)
NORVA_ANNOTATION_DESCRIPTOR(DeleteThread, kDeleteThread)
NORVA_ANNOTATION_DESCRIPTOR(ResolveThread, kResolveThread)
NORVA_ANNOTATION_DESCRIPTOR(SetUser, kSetUser)
NORVA_ANNOTATION_DESCRIPTOR(SetHyperlink, kSetHyperlink)
NORVA_ANNOTATION_DESCRIPTOR(RemoveHyperlink, kRemoveHyperlink)
NORVA_ANNOTATION_DESCRIPTOR(RestoreAnnotations, kRestoreAnnotations)
NORVA_ANNOTATION_DESCRIPTOR(RestorePersons, kRestorePersons)
#undef NORVA_ANNOTATION_DESCRIPTOR

}  // namespace norva::core

namespace norva::platform::json {

namespace {
using namespace core::replies;
// The tables from here on serve replies and patches, which this code only writes.
constexpr Struct kPatchSheetAnnotations{
    "struct PatchSheetAnnotations", required("sheet", &PatchSheetAnnotations::sheet),
    required("notes", &PatchSheetAnnotations::notes),
    required("threads", &PatchSheetAnnotations::threads),
    required("hyperlinks", &PatchSheetAnnotations::hyperlinks)};
// The target goes through the same writer as in SetHyperlink, so a link from a formula has the
// same form on the page as a stored one.
constexpr Struct kFormulaLink{
    "struct FormulaLink", required("row", &FormulaLink::row), required("col", &FormulaLink::col),
    required("target", &FormulaLink::target).written_by(&model::write_link_target_json)};
constexpr Struct kSheetAnnotations{"struct SheetAnnotations",
                                   required("sheet", &SheetAnnotations::sheet),
                                   required("notes", &SheetAnnotations::notes),
                                   required("threads", &SheetAnnotations::threads),
                                   required("hyperlinks", &SheetAnnotations::hyperlinks),
                                   required("formulaLinks", &SheetAnnotations::formula_links)};
constexpr Struct kSheetThreads{"struct SheetThreads", required("sheet", &SheetThreads::sheet),
                               required("threads", &SheetThreads::threads)};
}  // namespace

void Write<PatchSheetAnnotations>::write(Writer& out, const PatchSheetAnnotations& v) {
  kPatchSheetAnnotations.write(out, v);
}
void Write<FormulaLink>::write(Writer& out, const FormulaLink& v) { kFormulaLink.write(out, v); }
void Write<SheetAnnotations>::write(Writer& out, const SheetAnnotations& v) {
  kSheetAnnotations.write(out, v);
}
void Write<SheetThreads>::write(Writer& out, const SheetThreads& v) {
  kSheetThreads.write(out, v);
}

}  // namespace norva::platform::json
