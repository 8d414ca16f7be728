#pragma once
// Small sets gathered from the workbook before a reply or a patch is built. Each returns a plain
// list in gathering order; callers sort it and keep each entry once.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/positions.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// A hyperlink over more cells than this marks none of them.
inline constexpr std::uint64_t kMaxHyperlinkMarkCells = 4096;

enum class MarkKind : std::uint8_t { note, open_thread, resolved_thread, hyperlink };

// Ordered by row, then column, then mark.
struct AnnotationMark {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  MarkKind mark = MarkKind::note;
  friend auto operator<=>(const AnnotationMark&, const AnnotationMark&) = default;
};

// Notes, then threads, then every cell of each hyperlink of at most kMaxHyperlinkMarkCells cells,
// row by row.
std::vector<AnnotationMark> annotation_marks(std::span<const model::Note> notes,
                                             std::span<const model::Thread> threads,
                                             std::span<const model::Hyperlink> hyperlinks);

// The (row, col) of every note, then every thread, whose cell lies in the block.
std::vector<std::pair<std::uint32_t, std::uint32_t>> annotated_cells_in(
    std::span<const model::Note> notes, std::span<const model::Thread> threads, CellRect block);

// The sheets of the records of both lists, in order, that the workbook still has.
template <class A, class B>
std::vector<SheetId> existing_sheet_ids(const model::Workbook& workbook, std::span<const A> first,
                                        std::span<const B> second) {
  std::vector<SheetId> ids;
  auto keep_live = [&](SheetId sheet) {
    if (workbook.is_live(sheet)) ids.push_back(sheet);
  };
  for (const A& record : first)
    keep_live(record.sheet);
  for (const B& record : second)
    keep_live(record.sheet);
  return ids;
}

// Each text in its Unicode lower-case mapping, in list order.
std::vector<std::string> lowercase_name_set(std::span<const std::string> names);

}  // namespace norva::core
