#pragma once
// Notes, threaded comments and persons: the comments part with its legacy VML drawing, the
// threaded-comments part of each sheet, the workbook's persons part, and the conversion between a
// note's box in points and the cell anchor of its VML shape.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/later_parts.hpp"

namespace norva::xlsx {

inline constexpr model::NoteBounds kDefaultNoteBox{11.25, -7.5, 96, 55.5};

// Left column, its offset, top row, its offset, right column, its offset, bottom row, its offset;
// offsets in pixels from the cell's left or top edge.
using NoteAnchor = std::array<std::uint32_t, 8>;

NoteAnchor note_anchor_from_box(const model::SheetModel& sheet, std::uint32_t row,
                                std::uint32_t col, const model::NoteBounds& box);
model::NoteBounds note_box_from_anchor(const model::SheetModel& sheet, std::uint32_t row,
                                       std::uint32_t col, const NoteAnchor& anchor);

// Marks a part as read, so that it is not reported as dropped.
using MarkRead = std::function<void(const ooxml::PartName&)>;

// The persons part of the workbook; empty without one. A part that is not XML fails the import.
std::expected<std::vector<model::Person>, ooxml::ReadError> read_persons(
    const ooxml::Package& package, const ooxml::PartName& workbook_part, const MarkRead& mark_read);
// The notes and threads of one sheet, added to the model; the warnings without the sheet.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_comments(
    const ooxml::Package& package, model::Workbook& workbook, formula::SheetId sheet,
    const ooxml::PartName& sheet_part, std::span<const model::Person> persons,
    const MarkRead& mark_read);

}  // namespace norva::xlsx
