/*
 * Keeps the notes, comment threads and hyperlinks of sheets: checks them on the way in, finds them
 * by cell or rectangle, and carries them along when cells are copied, moved, shifted or reordered.
 * Notes and threads lie in vectors ordered by row, then column, which the binary searches depend
 * on, so code that appends records or changes their positions sorts again. Hyperlinks cover ranges
 * and are scanned linearly in stored order. Edits that can be refused run their checks before they
 * change a stored list. The workbook's set of comment ids is built on first need and then extended
 * by the thread setters.
 */
#include "norva/model_sheet/annotations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

namespace {

using formula::CellRect;
using formula::kLastCol;
using formula::kLastRow;

ModelError invalid_annotation(std::string_view message) {
  return ModelError::with_text(ModelErrorKind::InvalidAnnotation, std::string(message));
}

bool outside_sheet(std::uint32_t row, std::uint32_t col) {
  return row > kLastRow || col > kLastCol;
}

// This is the order of the stored notes and threads. Sorting and searching must share it, or
// lower_bound would miss records that are present.
template <class Record>
bool cell_before(const Record& a, const Record& b) {
  return std::tie(a.row, a.col) < std::tie(b.row, b.col);
}

// The sort is stable, so records on the same cell keep their relative order.
template <class Record>
void sort_by_cell(std::vector<Record>& records) {
  std::ranges::stable_sort(records, cell_before<Record>);
}

// Both corners of the rectangle are inclusive.
template <class Record>
bool in_rect(const Record& record, const CellRect& rect) {
  return record.row >= rect.r0 && record.row <= rect.r1 && record.col >= rect.c0 &&
         record.col <= rect.c1;
}

// Builds a search key for lower_bound. Setting the position is enough because cell_before reads no
// other field.
template <class Record>
Record probe_at(std::uint32_t row, std::uint32_t col) {
  Record probe;
  probe.row = row;
  probe.col = col;
  return probe;
}

// Needs records sorted by cell. lower_bound yields the first record at or after the cell, so the
// position must be compared again before it counts as a hit. The returned pointer refers into the
// caller's storage and lasts only until that list changes.
template <class Record>
const Record* record_at(std::span<const Record> records, std::uint32_t row, std::uint32_t col) {
  auto found = std::lower_bound(records.begin(), records.end(), probe_at<Record>(row, col),
                                cell_before<Record>);
  if (found == records.end() || found->row != row || found->col != col) return nullptr;
  return &*found;
}

// Each jump lands on a record inside the rectangle or on the next row holding records.
template <class Record>
std::vector<Record> records_in(std::span<const Record> records, const CellRect& rect) {
  std::vector<Record> out;
  auto at = std::lower_bound(records.begin(), records.end(), probe_at<Record>(rect.r0, rect.c0),
                             cell_before<Record>);
  // With rows 1 to 2 and columns 2 to 3, and records at (1,0), (1,2), (1,9), (2,1) and (2,3), the
  // first search lands on (1,2), which is taken. Column 9 is past the right edge, so the next
  // search is for (2,2) and lands on (2,3), passing over (2,1). The output stays in cell order.
  while (at != records.end() && at->row <= rect.r1) {
    if (at->col < rect.c0) {
      at = std::lower_bound(at, records.end(), probe_at<Record>(at->row, rect.c0),
                            cell_before<Record>);
    } else if (at->col > rect.c1) {
      if (at->row == kLastRow) break;
      at = std::lower_bound(at, records.end(), probe_at<Record>(at->row + 1, rect.c0),
                            cell_before<Record>);
    } else {
      out.push_back(*at++);
    }
  }
  return out;
}

// Does nothing until unique_comment_id has built the set, since building it reads the ids of the
// stored threads anyway. Ids are added here and not withdrawn when a thread is replaced, so a
// replaced thread's id is not handed out again.
void note_comment_ids(Workbook& workbook, std::span<const Thread> threads) {
  if (!workbook.comment_ids) return;
  for (const Thread& thread : threads) {
    workbook.comment_ids->insert(thread.id);
    for (const Reply& reply : thread.replies)
      workbook.comment_ids->insert(reply.id);
  }
}

// Inserts at the sorted position or replaces the record on that cell, and returns the replaced
// record, or an empty optional if the cell was free. The member pointer selects the list, so notes
// and threads share this code. The caller checks the record beforehand.
template <class Record>
std::expected<std::optional<Record>, ModelError> set_at_cell(
    Workbook& workbook, formula::SheetId sheet, Record record,
    std::vector<Record> SheetModel::*list) {
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Record>& records = (*model)->*list;
  auto at = std::lower_bound(records.begin(), records.end(), record, cell_before<Record>);
  if (at != records.end() && at->row == record.row && at->col == record.col) {
    return std::optional<Record>(std::exchange(*at, std::move(record)));
  }
  // lower_bound gave the first record after this cell, so inserting there keeps the order without
  // another sort.
  records.insert(at, std::move(record));
  return std::optional<Record>{};
}

// Replaces the whole list rather than adding to it. The checks, the sort and the duplicate search
// work on the caller's vector, so a refusal leaves the stored list as it was.
template <class Record, class Check>
std::expected<void, ModelError> replace_sorted(Workbook& workbook, formula::SheetId sheet,
                                               std::vector<Record> records, Check check,
                                               std::string_view twice,
                                               std::vector<Record> SheetModel::*list) {
  for (const Record& record : records) {
    if (auto ok = check(record); !ok) return ok;
  }
  sort_by_cell(records);
  auto same_cell = [](const Record& a, const Record& b) {
    return a.row == b.row && a.col == b.col;
  };
  // Comparing neighbours is enough to find duplicates because the sort has put records of one cell
  // next to each other.
  if (std::ranges::adjacent_find(records, same_cell) != records.end()) {
    return std::unexpected(invalid_annotation(twice));
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->*list = std::move(records);
  return {};
}

// A hyperlink cut down to the source rectangle and moved by (row, col) offsets; none when it
// does not reach into the source.
std::optional<Hyperlink> clipped_moved(const Hyperlink& link, const CellRect& source,
                                       std::int64_t down, std::int64_t right) {
  if (!rects_meet(link.rect(), source)) return std::nullopt;
  Hyperlink out = link;
  // The offsets are signed 64-bit, so the sums are too, and moves up or left work before the cast
  // back. A link over rows 1 to 5 with a source of rows 3 to 8 and down = 10 is cut to rows 3 to 5
  // and ends up on rows 13 to 15.
  out.r0 = static_cast<std::uint32_t>(std::max(link.r0, source.r0) + down);
  out.c0 = static_cast<std::uint32_t>(std::max(link.c0, source.c0) + right);
  out.r1 = static_cast<std::uint32_t>(std::min(link.r1, source.r1) + down);
  out.c1 = static_cast<std::uint32_t>(std::min(link.c1, source.c1) + right);
  return out;
}

// Capping the sum keeps an overflow from wrapping round to a small row or column that would pass
// the sheet limit: 4294967295 + 1 gives 4294967295, not 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

// The copy and move code dereferences the result of sheet_model_mut without testing it, so this
// check has to come first.
std::expected<void, ModelError> check_live(const Workbook& workbook, formula::SheetId sheet) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  return {};
}

}  // namespace

// Runs are joined without a separator; any spaces or line breaks must already be in their texts.
std::string concat_run_texts(std::span<const NoteRun> runs) {
  std::string text;
  for (const NoteRun& run : runs)
    text += run.text;
  return text;
}

std::expected<void, ModelError> check_note(const Note& note) {
  if (outside_sheet(note.row, note.col)) {
    return std::unexpected(invalid_annotation("cell outside the sheet"));
  }
  if (note.bounds) {
    const NoteBounds& box = *note.bounds;
    const bool finite = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.w) &&
                        std::isfinite(box.h);
    // The size must be greater than zero, while x and y need only be finite and may be negative.
    if (!finite || !(box.w > 0) || !(box.h > 0)) {
      return std::unexpected(invalid_annotation("invalid note box"));
    }
  }
  return {};
}

// Both the thread and its replies need ids, because the id set and the copying of comments work
// from them.
std::expected<void, ModelError> check_thread(const Thread& thread) {
  if (outside_sheet(thread.row, thread.col)) {
    return std::unexpected(invalid_annotation("cell outside the sheet"));
  }
  if (thread.id.empty() ||
      std::ranges::any_of(thread.replies, [](const Reply& reply) { return reply.id.empty(); })) {
    return std::unexpected(invalid_annotation("comment without id"));
  }
  return {};
}

std::expected<void, ModelError> check_hyperlink(const Hyperlink& link) {
  // Testing the upper ends against the sheet is enough: the first two conditions already bound r0
  // and c0 by them.
  if (link.r0 > link.r1 || link.c0 > link.c1 || link.r1 > kLastRow || link.c1 > kLastCol) {
    return std::unexpected(invalid_annotation("invalid hyperlink range"));
  }
  return {};
}

// This and the two accessors below return views of the stored vectors, not copies, so a span must
// not be held across an edit of the same list.
std::span<const Note> sheet_notes(const Workbook& workbook, formula::SheetId sheet) {
  return workbook.sheet_model(sheet).notes;
}
std::span<const Thread> sheet_threads(const Workbook& workbook, formula::SheetId sheet) {
  return workbook.sheet_model(sheet).threads;
}
std::span<const Hyperlink> sheet_hyperlinks(const Workbook& workbook, formula::SheetId sheet) {
  return workbook.sheet_model(sheet).hyperlinks;
}

const Note* note_at(const Workbook& workbook, const formula::CellRef& cell) {
  return record_at(sheet_notes(workbook, cell.sheet), cell.row, cell.col);
}
const Thread* thread_at(const Workbook& workbook, const formula::CellRef& cell) {
  return record_at(sheet_threads(workbook, cell.sheet), cell.row, cell.col);
}
const Hyperlink* hyperlink_at(const Workbook& workbook, const formula::CellRef& cell) {
  // A link spans a range and the list is not sorted, so a binary search is not possible here.
  // Where links overlap, the first in stored order wins.
  for (const Hyperlink& link : sheet_hyperlinks(workbook, cell.sheet)) {
    if (link.r0 <= cell.row && cell.row <= link.r1 && link.c0 <= cell.col && cell.col <= link.c1)
      return &link;
  }
  return nullptr;
}

// A stored hyperlink takes precedence over a HYPERLINK formula in the same cell, and the formula
// is then not evaluated.
std::optional<LinkTarget> link_target_at(const Workbook& workbook, const formula::CellRef& cell) {
  if (const Hyperlink* link = hyperlink_at(workbook, cell)) return link->target;
  std::optional<std::string> text = hyperlink_formula_target(workbook, cell);
  if (!text) return std::nullopt;
  // The # form has to be recognised before parse_link_target, which would return it as a plain
  // URL. "#Sheet2!A1" becomes the location "Sheet2!A1".
  if (text->starts_with('#')) return LocationTarget{text->substr(1)};
  return parse_link_target(*text);
}

std::vector<Note> notes_in(std::span<const Note> notes, const CellRect& rect) {
  return records_in(notes, rect);
}
std::vector<Thread> threads_in(std::span<const Thread> threads, const CellRect& rect) {
  return records_in(threads, rect);
}

// The bounds are inclusive, so sharing a single cell counts: rows 1 to 3 meet rows 3 to 5 but not
// rows 4 to 5, given columns that overlap.
bool rects_meet(const CellRect& a, const CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

// Returns the note that was on the cell before, which lets a caller restore it.
std::expected<std::optional<Note>, ModelError> set_note(Workbook& workbook, formula::SheetId sheet,
                                                        Note note) {
  if (auto ok = check_note(note); !ok) return std::unexpected(ok.error());
  return set_at_cell(workbook, sheet, std::move(note), &SheetModel::notes);
}

std::expected<std::optional<Thread>, ModelError> set_thread(Workbook& workbook,
                                                            formula::SheetId sheet,
                                                            Thread thread) {
  if (auto ok = check_thread(thread); !ok) return std::unexpected(ok.error());
  // The ids are recorded before the next line moves the thread away.
  note_comment_ids(workbook, std::span(&thread, 1));
  return set_at_cell(workbook, sheet, std::move(thread), &SheetModel::threads);
}

std::expected<void, ModelError> add_notes(Workbook& workbook, formula::SheetId sheet,
                                          std::vector<Note> notes) {
  return replace_sorted(workbook, sheet, std::move(notes), check_note, "two notes on one cell",
                        &SheetModel::notes);
}

std::expected<void, ModelError> add_threads(Workbook& workbook, formula::SheetId sheet,
                                            std::vector<Thread> threads) {
  auto done = replace_sorted(workbook, sheet, std::move(threads), check_thread,
                             "two threads on one cell", &SheetModel::threads);
  // The argument has been moved from by now, so the ids are read back from the stored list, and
  // only if the replacement succeeded.
  if (done) note_comment_ids(workbook, workbook.sheet_model(sheet).threads);
  return done;
}

// Replaces the whole list and keeps the given order, which matters because hyperlink_at returns
// the first link covering a cell. Ranges are checked before the sheet is touched; overlaps are
// accepted.
std::expected<void, ModelError> add_hyperlinks(Workbook& workbook, formula::SheetId sheet,
                                               std::vector<Hyperlink> links) {
  for (const Hyperlink& link : links) {
    if (auto ok = check_hyperlink(link); !ok) return ok;
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->hyperlinks = std::move(links);
  return {};
}

namespace {

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would compare below 0x20;
    // the cast keeps non-ASCII text from being refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// A link's address goes into the relationships part as it is; XML cannot carry a control
// character there, and no address holds one.
std::expected<void, ModelError> check_link_address(const LinkTarget& target) {
  bool bad = false;
  if (const auto* url = std::get_if<UrlTarget>(&target)) {
    bad = has_control_character(url->url);
  } else if (const auto* mail = std::get_if<EmailTarget>(&target)) {
    bad = has_control_character(mail->address) ||
          (mail->subject && has_control_character(*mail->subject));
  }
  if (bad) return std::unexpected(invalid_annotation("control character in hyperlink address"));
  return {};
}

}  // namespace

std::expected<void, ModelError> set_hyperlink(Workbook& workbook, formula::SheetId sheet,
                                              Hyperlink link) {
  if (auto ok = check_hyperlink(link); !ok) return ok;
  if (auto ok = check_link_address(link.target); !ok) return ok;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Hyperlink>& links = (*model)->hyperlinks;
  // Older links that touch the new range are removed whole, not trimmed, so a link on A1:A5
  // disappears when a new one is set on A3. Afterwards no other link overlaps the new one.
  std::erase_if(links, [&](const Hyperlink& old) { return rects_meet(old.rect(), link.rect()); });
  links.push_back(std::move(link));
  return {};
}

// A link that touches the rectangle is removed as a whole, even if it reaches outside, and is
// returned uncut. Both the removed and the kept links stay in their stored order.
std::expected<std::vector<Hyperlink>, ModelError> remove_hyperlinks_in(
    Workbook& workbook, const formula::SheetRect& rect) {
  auto model = workbook.sheet_model_mut(rect.sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<Hyperlink> removed;
  std::vector<Hyperlink> kept;
  for (Hyperlink& link : (*model)->hyperlinks) {
    (rects_meet(link.rect(), rect.rect()) ? removed : kept).push_back(std::move(link));
  }
  (*model)->hyperlinks = std::move(kept);
  return removed;
}

// People are matched by name alone. The result tells whether the list changed: true for a new
// person or new initials, false when both already match. The id of a person already present is
// left alone.
bool upsert_person(Workbook& workbook, const Person& person) {
  auto found = std::ranges::find(workbook.persons, person.name, &Person::name);
  if (found == workbook.persons.end()) {
    workbook.persons.push_back(person);
    return true;
  }
  if (found->initials == person.initials) return false;
  found->initials = person.initials;
  return true;
}

// The views point into the strings of the stored threads, so the set is valid only until threads
// change. Code that keeps the ids longer must copy them, as unique_comment_id does.
std::unordered_set<std::string_view> comment_id_set(const Workbook& workbook) {
  // The first pass counts ids so that the set can reserve its space once. Repeated ids make the
  // count an upper bound.
  std::size_t count = 0;
  for (formula::SheetId sheet : workbook.engine.sheet_order()) {
    for (const Thread& thread : sheet_threads(workbook, sheet)) count += 1 + thread.replies.size();
  }
  std::unordered_set<std::string_view> ids;
  ids.reserve(count);
  for (formula::SheetId sheet : workbook.engine.sheet_order()) {
    for (const Thread& thread : sheet_threads(workbook, sheet)) {
      ids.insert(thread.id);
      for (const Reply& reply : thread.replies)
        ids.insert(reply.id);
    }
  }
  return ids;
}

// The candidate depends on seed and n, so a seed used for the first time normally gets the id for
// n = 0, and using it again moves on to n = 1. The chosen id is recorded at once, so the next call
// sees it even before a thread with it is stored.
std::string unique_comment_id(Workbook& workbook, std::string_view seed) {
  if (!workbook.comment_ids) {
    std::unordered_set<std::string>& ids = workbook.comment_ids.emplace();
    for (std::string_view id : comment_id_set(workbook)) ids.emplace(id);
  }
  for (std::uint32_t n = 0;; ++n) {
    std::string id = guid_from_text_hash(fmt::format("comment:{}:{}", seed, n));
    // The last value of n is accepted without the lookup, which ends the loop before the counter
    // wraps.
    if (n == std::numeric_limits<std::uint32_t>::max() || !workbook.comment_ids->contains(id)) {
      workbook.comment_ids->insert(id);
      return id;
    }
  }
}

// Tiles the notes and hyperlinks of the source down times vertically and across times horizontally
// from (top, left), replacing those in the target block. Comment threads are not copied.
std::expected<void, ModelError> copy_annotations(Workbook& workbook,
                                                 const formula::SheetRect& source,
                                                 formula::SheetId destination, std::uint32_t top,
                                                 std::uint32_t left, std::uint32_t down,
                                                 std::uint32_t across) {
  // The 64-bit sizes keep the products below from wrapping at 32 bits. A source over rows 2 to 3
  // has height 2, so with top = 10 and down = 2 the block covers rows 10 to 13.
  const std::uint64_t height = std::uint64_t{source.r1} - source.r0 + 1;
  const std::uint64_t width = std::uint64_t{source.c1} - source.c0 + 1;
  if (down == 0 || across == 0 || top + down * height - 1 > kLastRow ||
      left + across * width - 1 > kLastCol) {
    return std::unexpected(ModelError::invalid_range());
  }
  // Tiles multiply the copies; a block beyond the range limit could not be stored.
  if (down * height * across * width > max_range_cells) {
    return std::unexpected(ModelError::range_too_large());
  }
  const CellRect from = source.rect();
  // Notes and links are copied out before anything is erased, since the destination may be the
  // same sheet and the block may overlap the source.
  std::vector<Note> notes = notes_in(sheet_notes(workbook, source.sheet), from);
  std::vector<Hyperlink> links;
  for (const Hyperlink& link : sheet_hyperlinks(workbook, source.sheet)) {
    if (rects_meet(link.rect(), from)) links.push_back(link);
  }
  if (auto ok = check_live(workbook, destination); !ok) return ok;
  SheetModel& target = **workbook.sheet_model_mut(destination);
  const CellRect block{top, left, static_cast<std::uint32_t>(top + down * height - 1),
                       static_cast<std::uint32_t>(left + across * width - 1)};
  std::erase_if(target.notes, [&](const Note& note) { return in_rect(note, block); });
  std::erase_if(target.hyperlinks,
                [&](const Hyperlink& link) { return rects_meet(link.rect(), block); });
  target.notes.reserve(target.notes.size() + notes.size() * down * across);
  for (std::uint64_t i = 0; i < down; ++i) {
    for (std::uint64_t j = 0; j < across; ++j) {
      // With source rows 2 to 3, top = 10 and height 2, the second tile (i = 1) has offset 10 + 2
      // - 2 = 10, so a note on row 3 goes to row 13. The offset is signed because the target may
      // lie above the source.
      const std::int64_t row_offset = static_cast<std::int64_t>(top + i * height) - source.r0;
      const std::int64_t col_offset = static_cast<std::int64_t>(left + j * width) - source.c0;
      for (Note note : notes) {
        note.row = static_cast<std::uint32_t>(note.row + row_offset);
        note.col = static_cast<std::uint32_t>(note.col + col_offset);
        target.notes.push_back(std::move(note));
      }
      for (const Hyperlink& link : links) {
        // Dereferencing is valid because links holds only those that meet the source, the one
        // condition under which clipped_moved returns a value.
        target.hyperlinks.push_back(*clipped_moved(link, from, row_offset, col_offset));
      }
    }
  }
  // Tiles side by side append their notes tile by tile, not row by row, so the order has to be
  // restored.
  sort_by_cell(target.notes);
  return {};
}

// Unlike a copy, a move takes the comment threads along, and they keep their ids. Both sheets are
// checked before either is changed, so a refused move loses nothing.
std::expected<void, ModelError> move_annotations(Workbook& workbook,
                                                 const formula::SheetRect& source,
                                                 formula::SheetId destination, std::uint32_t top,
                                                 std::uint32_t left) {
  const std::uint32_t last_row = saturating_add(top, source.r1 - source.r0);
  const std::uint32_t last_col = saturating_add(left, source.c1 - source.c0);
  if (last_row > kLastRow || last_col > kLastCol) {
    return std::unexpected(ModelError::invalid_range());
  }
  if (auto ok = check_live(workbook, destination); !ok) return ok;
  if (auto ok = check_live(workbook, source.sheet); !ok) return ok;
  const CellRect from = source.rect();
  const CellRect to{top, left, last_row, last_col};
  const std::int64_t row_offset = std::int64_t{top} - source.r0;
  const std::int64_t col_offset = std::int64_t{left} - source.c0;

  SheetModel& origin = **workbook.sheet_model_mut(source.sheet);
  // Removes the records inside the source from their list and returns them with their positions
  // already rebased to the destination.
  auto take = [&](auto& records) {
    std::remove_reference_t<decltype(records)> taken;
    std::erase_if(records, [&](auto& record) {
      if (!in_rect(record, from)) return false;
      record.row = static_cast<std::uint32_t>(record.row + row_offset);
      record.col = static_cast<std::uint32_t>(record.col + col_offset);
      taken.push_back(std::move(record));
      return true;
    });
    return taken;
  };
  std::vector<Note> notes = take(origin.notes);
  std::vector<Thread> threads = take(origin.threads);
  std::vector<Hyperlink> links;
  // A link reaching only partly into the source leaves the origin as a whole, and just the part
  // inside the source goes on to the destination.
  std::erase_if(origin.hyperlinks, [&](const Hyperlink& link) {
    auto moved = clipped_moved(link, from, row_offset, col_offset);
    if (moved) links.push_back(std::move(*moved));
    return moved.has_value();
  });

  SheetModel& target = **workbook.sheet_model_mut(destination);
  // The destination is cleared only after the source has been taken out. When rows 2 to 3 move to
  // rows 3 to 4 of the same sheet, the note from row 3 would otherwise be erased as old content
  // instead of arriving on row 4.
  std::erase_if(target.notes, [&](const Note& note) { return in_rect(note, to); });
  std::erase_if(target.threads, [&](const Thread& thread) { return in_rect(thread, to); });
  std::erase_if(target.hyperlinks,
                [&](const Hyperlink& link) { return rects_meet(link.rect(), to); });
  std::ranges::move(notes, std::back_inserter(target.notes));
  std::ranges::move(threads, std::back_inserter(target.threads));
  std::ranges::move(links, std::back_inserter(target.hyperlinks));
  sort_by_cell(target.notes);
  sort_by_cell(target.threads);
  return {};
}

// Records for which the shift gives no new position are dropped; the others take the position it
// returns. Notes and threads are sorted again because their sort keys have changed.
void shift_annotations(SheetModel& model, const BandedEdit& edit) {
  auto shift_at_cell = [&](auto& item) {
    auto moved = shift_position_for_cells(edit, {item.row, item.col});
    if (!moved) return true;
    item.row = moved->row;
    item.col = moved->col;
    return false;
  };
  std::erase_if(model.notes, shift_at_cell);
  sort_by_cell(model.notes);
  std::erase_if(model.threads, shift_at_cell);
  sort_by_cell(model.threads);
  std::erase_if(model.hyperlinks, [&](Hyperlink& link) {
    // A link is shifted as a range, so its size may change with the edit, and it goes only when no
    // range is left.
    auto moved = shift_range(edit, link.rect());
    if (!moved) return true;
    link.r0 = moved->r0;
    link.c0 = moved->c0;
    link.r1 = moved->r1;
    link.c1 = moved->c1;
    return false;
  });
}

// Moves annotations along with reordered rows, given pairs of old and new row. Only columns
// first_col to last_col take part, and rows not listed stay where they are.
void remap_annotation_rows(Workbook& workbook, formula::SheetId sheet, std::uint32_t first_col,
                           std::uint32_t last_col,
                           std::span<const std::pair<std::uint32_t, std::uint32_t>> rows) {
  if (rows.empty() || !workbook.is_live(sheet)) return;
  const SheetModel& held = workbook.sheet_model(sheet);
  // Returns before asking for the mutable model when there is nothing to move.
  if (held.notes.empty() && held.threads.empty() && held.hyperlinks.empty()) return;
  // The first pair of each old row, found by binary search.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_old(rows.begin(), rows.end());
  // The stable sort keeps pairs with the same old row in the given order, so lower_bound finds the
  // first of them.
  std::ranges::stable_sort(by_old, {}, &std::pair<std::uint32_t, std::uint32_t>::first);
  auto new_row = [&](std::uint32_t row) -> std::optional<std::uint32_t> {
    auto found = std::ranges::lower_bound(by_old, row, {},
                                          &std::pair<std::uint32_t, std::uint32_t>::first);
    if (found == by_old.end() || found->first != row) return std::nullopt;
    return found->second;
  };
  SheetModel& model = **workbook.sheet_model_mut(sheet);
  auto follow = [&](auto& records) {
    for (auto& record : records) {
      if (record.col < first_col || record.col > last_col) continue;
      // Each record is looked up once by its old row, so swaps work: with pairs (4, 7) and (7, 4)
      // a note on row 4 ends on row 7 and is not sent back.
      if (auto moved = new_row(record.row)) record.row = *moved;
    }
    sort_by_cell(records);
  };
  follow(model.notes);
  follow(model.threads);
  for (Hyperlink& link : model.hyperlinks) {
    // Only single-cell links follow their row. The rows of a larger link may be scattered by the
    // reordering and no longer form one rectangle, so it stays in place.
    if (link.r0 != link.r1 || link.c0 != link.c1) continue;
    if (link.c0 < first_col || link.c0 > last_col) continue;
    if (auto moved = new_row(link.r0)) link.r0 = link.r1 = *moved;
  }
}

// Derives the id from the old id and the sheet number, so the same copy gives the same result
// while used is the same. The counter rises only on a clash, and the new id is added to used,
// which lets a caller pass one set through a whole series of copies.
std::string copied_comment_id(std::uint32_t sheet, std::unordered_set<std::string>& used,
                              std::string_view old_id) {
  for (std::uint64_t n = 0;; ++n) {
    std::string id = guid_from_text_hash(fmt::format("copy:{}:{}:{}", old_id, sheet, n));
    if (used.insert(id).second) return id;
  }
}

}  // namespace norva::model
