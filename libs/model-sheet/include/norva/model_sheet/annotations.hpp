#pragma once
// Notes, comment threads, persons and hyperlinks: the records, and the workbook operations that
// store them with their checks, find them by cell, make fresh comment ids and carry them along
// when cells are pasted, moved, sorted or shifted. Notes and threads stay sorted by (row, col),
// at most one of each per cell; hyperlinks keep the order they were added in, and where several
// cover a cell the first counts. Every refused operation changes nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::model {

class Workbook;
class SheetModel;
struct BandedEdit;

// The note box in points, from the cell's top right corner.
struct NoteBounds {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const NoteBounds&, const NoteBounds&) = default;
};

struct NoteRun {
  std::string text;
  RunProperties font;
  friend bool operator==(const NoteRun&, const NoteRun&) = default;
};

struct Note {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string author;
  std::vector<NoteRun> text;
  bool visible = false;
  std::optional<NoteBounds> bounds;
  friend bool operator==(const Note&, const Note&) = default;
};

struct Person {
  std::string id;  // empty: the id is derived from the name (`person_id_text`)
  std::string name;
  std::string initials;
  std::string user_id;
  std::string provider_id;
  friend bool operator==(const Person&, const Person&) = default;
};

// Counted in UTF-16 code units of the comment text.
struct Mention {
  std::string person_id;
  std::string id;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  friend bool operator==(const Mention&, const Mention&) = default;
};

// Dates are the sender's text, kept byte for byte.
struct Reply {
  std::string id;
  Person author;
  std::string date;
  std::string text;
  std::vector<Mention> mentions;
  friend bool operator==(const Reply&, const Reply&) = default;
};

struct Thread {
  std::string id;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  Person author;
  std::string date;
  std::string text;
  bool resolved = false;
  std::vector<Reply> replies;
  std::vector<Mention> mentions;
  friend bool operator==(const Thread&, const Thread&) = default;
};

struct UrlTarget {
  std::string url;
  friend bool operator==(const UrlTarget&, const UrlTarget&) = default;
};
struct LocationTarget {
  std::string location;
  friend bool operator==(const LocationTarget&, const LocationTarget&) = default;
};
struct EmailTarget {
  std::string address;
  std::optional<std::string> subject;
  friend bool operator==(const EmailTarget&, const EmailTarget&) = default;
};
using LinkTarget = std::variant<UrlTarget, LocationTarget, EmailTarget>;

// An absent text and an empty one differ.
struct Hyperlink {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  LinkTarget target;
  std::optional<std::string> display;
  std::optional<std::string> tooltip;
  formula::CellRect rect() const { return {r0, c0, r1, c1}; }
  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

// The runs' texts joined without separator.
std::string concat_run_texts(std::span<const NoteRun> runs);

// "invalid annotation: cell outside the sheet" or "... invalid note box".
std::expected<void, ModelError> check_note(const Note& note);
// Also "invalid annotation: comment without id" for a thread or reply without id.
std::expected<void, ModelError> check_thread(const Thread& thread);
// "invalid annotation: invalid hyperlink range".
std::expected<void, ModelError> check_hyperlink(const Hyperlink& link);

// Lists of a sheet; a sheet without a model reads as empty.
std::span<const Note> sheet_notes(const Workbook& workbook, formula::SheetId sheet);
std::span<const Thread> sheet_threads(const Workbook& workbook, formula::SheetId sheet);
std::span<const Hyperlink> sheet_hyperlinks(const Workbook& workbook, formula::SheetId sheet);

const Note* note_at(const Workbook& workbook, const formula::CellRef& cell);
const Thread* thread_at(const Workbook& workbook, const formula::CellRef& cell);
const Hyperlink* hyperlink_at(const Workbook& workbook, const formula::CellRef& cell);
// The covering hyperlink's target, else the target of a HYPERLINK formula in the cell: "#"
// and the rest is a location, other texts go through `parse_link_target`.
std::optional<LinkTarget> link_target_at(const Workbook& workbook, const formula::CellRef& cell);

// The notes and threads whose cell lies in the rectangle, in list order, found by binary search
// per row of the rectangle rather than by a walk of the whole list.
std::vector<Note> notes_in(std::span<const Note> notes, const formula::CellRect& rect);
std::vector<Thread> threads_in(std::span<const Thread> threads, const formula::CellRect& rect);
bool rects_meet(const formula::CellRect& a, const formula::CellRect& b);

// Replace the record on the same cell (given back) or insert it in cell order.
std::expected<std::optional<Note>, ModelError> set_note(Workbook& workbook, formula::SheetId sheet,
                                                        Note note);
std::expected<std::optional<Thread>, ModelError> set_thread(Workbook& workbook,
                                                            formula::SheetId sheet, Thread thread);
// Replace a sheet's whole list: every record checked, then the sheet; notes and threads sorted
// by cell and refused with "two notes on one cell" / "two threads on one cell".
std::expected<void, ModelError> add_notes(Workbook& workbook, formula::SheetId sheet,
                                          std::vector<Note> notes);
std::expected<void, ModelError> add_threads(Workbook& workbook, formula::SheetId sheet,
                                            std::vector<Thread> threads);
std::expected<void, ModelError> add_hyperlinks(Workbook& workbook, formula::SheetId sheet,
                                               std::vector<Hyperlink> links);
// Appends the link after dropping every hyperlink its range meets. An address (a URL, a mail
// address or subject) holding a control character is refused.
std::expected<void, ModelError> set_hyperlink(Workbook& workbook, formula::SheetId sheet,
                                              Hyperlink link);
// The hyperlinks that meet the rectangle, taken out in their order.
std::expected<std::vector<Hyperlink>, ModelError> remove_hyperlinks_in(
    Workbook& workbook, const formula::SheetRect& rect);

// By exact name: only the initials of a stored person change; an unknown name is appended.
// True when the list changed.
bool upsert_person(Workbook& workbook, const Person& person);

// Every thread and reply id of the workbook, viewing the workbook's own texts: valid until the
// next change of a thread.
std::unordered_set<std::string_view> comment_id_set(const Workbook& workbook);
// "{…}" from FNV-1a hashes of "comment:" + seed + ":" + n, for the first n whose id no thread or
// reply uses; the id is reserved at once. Checked against the workbook's set of ids in use, so
// the threads are walked only to build that set once.
std::string unique_comment_id(Workbook& workbook, std::string_view seed);

// A paste of copied cells: the source's notes and hyperlinks, hyperlinks clipped to the source,
// tiled `down` × `across` times from (top, left), replacing the destination's; threads stay.
std::expected<void, ModelError> copy_annotations(Workbook& workbook,
                                                 const formula::SheetRect& source,
                                                 formula::SheetId destination, std::uint32_t top,
                                                 std::uint32_t left, std::uint32_t down,
                                                 std::uint32_t across);
// A paste of cut cells: notes, threads and clipped hyperlinks leave the source and replace the
// destination's; a destination overlapping the source keeps what moved.
std::expected<void, ModelError> move_annotations(Workbook& workbook,
                                                 const formula::SheetRect& source,
                                                 formula::SheetId destination, std::uint32_t top,
                                                 std::uint32_t left);
// Through an insertion or deletion: cells that are deleted or pushed off the grid lose their
// notes and threads; hyperlinks move, grow or shrink, and go only when wholly deleted.
void shift_annotations(SheetModel& model, const BandedEdit& edit);
// After a sort by rows of columns [first_col, last_col]: notes, threads and one-cell hyperlinks
// of those columns follow their row (the first pair of the old row counts).
void remap_annotation_rows(Workbook& workbook, formula::SheetId sheet, std::uint32_t first_col,
                           std::uint32_t last_col,
                           std::span<const std::pair<std::uint32_t, std::uint32_t>> rows);

// A new thread or reply id for an item copied onto sheet `sheet`: a braced GUID-form text hashed
// from the old id, the sheet and a counter, the first not in `used` (it is added there).
std::string copied_comment_id(std::uint32_t sheet, std::unordered_set<std::string>& used,
                              std::string_view old_id);

}  // namespace norva::model
