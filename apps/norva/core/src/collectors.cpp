/*
 * Gathers plain lists from annotation records and names: a mark for each annotated cell, the cells
 * of notes and threads inside a block, and names in lower case. The functions share no state and
 * leave their inputs unchanged.
 */
#include "norva/core/collectors.hpp"

#include "norva/platform/unicode.hpp"

namespace norva::core {

std::vector<AnnotationMark> annotation_marks(std::span<const model::Note> notes,
                                             std::span<const model::Thread> threads,
                                             std::span<const model::Hyperlink> hyperlinks) {
  std::vector<AnnotationMark> marks;
  for (const model::Note& note : notes)
    marks.push_back({note.row, note.col, MarkKind::note});
  for (const model::Thread& thread : threads) {
    marks.push_back({thread.row, thread.col,
                     thread.resolved ? MarkKind::resolved_thread : MarkKind::open_thread});
  }
  for (const model::Hyperlink& link : hyperlinks) {
    // Reversed corners are skipped, since the unsigned subtraction below would wrap.
    if (link.r1 < link.r0 || link.c1 < link.c0) continue;
    // Widened to 64 bits before multiplying: 100000 rows by 100000 columns is 10000000000, too
    // large for 32 bits.
    const std::uint64_t cells =
        (std::uint64_t{link.r1} - link.r0 + 1) * (std::uint64_t{link.c1} - link.c0 + 1);
    // A link over too many cells gets no marks at all, not a part of them.
    if (cells > kMaxHyperlinkMarkCells) continue;
    for (std::uint64_t row = link.r0; row <= link.r1; ++row) {
      for (std::uint64_t col = link.c0; col <= link.c1; ++col) {
        marks.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col),
                         MarkKind::hyperlink});
      }
    }
  }
  return marks;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> annotated_cells_in(
    std::span<const model::Note> notes, std::span<const model::Thread> threads, CellRect block) {
  // Notes come first, then threads; a cell that has both appears twice.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  for (const model::Note& note : notes) {
    if (block.contains(note.row, note.col)) cells.emplace_back(note.row, note.col);
  }
  for (const model::Thread& thread : threads) {
    if (block.contains(thread.row, thread.col)) cells.emplace_back(thread.row, thread.col);
  }
  return cells;
}

std::vector<std::string> lowercase_name_set(std::span<const std::string> names) {
  // Keeps the input's order and length, so names that differ only in case become duplicates.
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  for (const std::string& name : names)
    lowered.push_back(platform::to_lower(name));
  return lowered;
}

}  // namespace norva::core
