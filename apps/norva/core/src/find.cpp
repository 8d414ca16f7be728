/*
 * Turns a cell into the record a page shows (input text, formatted display, kind, colour, marks,
 * spill range) and answers lookups and text searches from those records. cell_display is the
 * centre: query_cell_text calls it for one position, query_find_cells for each position its region
 * walk visits. Texts of kLongCellText bytes or more take a separate path through LongTextShown,
 * which formats a shared text once per format and hands the same result to each cell that holds
 * it. Callers that read many cells pass in a format cache and a LongTextShown; without them
 * cell_display builds its own for the one call.
 */
#include "norva/core/find.hpp"

#include <algorithm>
#include <unordered_map>

#include "norva/core/doc.hpp"
#include "norva/core/pivots.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/merges.hpp"
#include "norva/model_sheet/region_walk.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

// An array takes the kind of its first element, found by recursion: {3, "a"} counts as a number,
// and an array with no data as empty.
CellValueKind value_kind(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return CellValueKind::number;
    case formula::ValueKind::Text:
      return CellValueKind::text;
    case formula::ValueKind::Bool:
      return CellValueKind::boolean;
    case formula::ValueKind::Error:
      return CellValueKind::error;
    case formula::ValueKind::Array:
      return value.array().data.empty() ? CellValueKind::empty
                                        : value_kind(value.array().data.front());
    default:
      return CellValueKind::empty;
  }
}

// A cell in a merge is never narrow, since its own column's width is not the width it is drawn in.
// Font sizes are stored in hundredths, so 1050 means 10.5; a style without a size counts as 11.
bool narrow_number(const model::SheetModel& model, const formula::CellRef& cell,
                   const model::CellStyle& style, const model::FormattedValue& formatted,
                   double number) {
  if (model::merge_at(model, cell.row, cell.col)) return false;
  const double width = model.col_info(cell.col).width.value_or(model.format.default_col_width);
  const double font_size = style.font.size ? *style.font.size / 100.0 : 11.0;
  return model::display_too_wide(formatted, number, width, font_size);
}

// The size test must come first, because std::equal reads kCall.size() characters from the
// formula. Only ASCII letters are folded, so "=hyperlink(" matches, while "= HYPERLINK(" or a call
// nested in another function does not.
bool starts_with_hyperlink_call(std::string_view formula) {
  constexpr std::string_view kCall = "=HYPERLINK(";
  if (formula.size() < kCall.size()) return false;
  return std::equal(kCall.begin(), kCall.end(), formula.begin(), [](char want, char got) {
    return want == (got >= 'a' && got <= 'z' ? static_cast<char>(got - 'a' + 'A') : got);
  });
}

void add_annotation_marks(const model::SheetModel& model, const formula::CellRef& cell,
                          CellDisplay& display) {
  display.note = std::any_of(model.notes.begin(), model.notes.end(), [&](const model::Note& n) {
    return n.row == cell.row && n.col == cell.col;
  });
  // The first thread found at the cell decides the mark; later ones at the same position are not
  // looked at.
  for (const model::Thread& thread : model.threads) {
    if (thread.row == cell.row && thread.col == cell.col) {
      display.comment = thread.resolved ? CommentMark::resolved : CommentMark::open;
      break;
    }
  }
  display.link =
      std::any_of(model.hyperlinks.begin(), model.hyperlinks.end(), [&](const model::Hyperlink& h) {
        return cell.row >= h.r0 && cell.row <= h.r1 && cell.col >= h.c0 && cell.col <= h.c1;
      });
}

}  // namespace

// Entries are keyed by the address of the text's bytes plus the format code, so a lookup never
// compares the long text itself. The lock is held while a new entry is filled, so a second thread
// asking for the same text waits and then finds it finished.
const LongTextShown::Shown& LongTextShown::display(const formula::SharedText& text,
                                                   const model::CellFormat* format) {
  const std::lock_guard lock(mutex_);
  auto [entry, fresh] =
      displays_.try_emplace({text.view().data(), format ? format->code : std::string()});
  if (!fresh) return entry->second.shown;
  // Holding the text keeps its bytes alive, so the address in the key cannot come to stand for
  // another text.
  entry->second.source = text;
  if (!format) {
    // General shows a text as it stands: a block of long texts copies none of them.
    entry->second.shown.display = text;
    return entry->second.shown;
  }
  model::FormattedValue formatted =
      model::format_cell_value(formula::Value(std::string(text.view())), format);
  // Colour and fill have to be read before text() is called on the rvalue below, which may consume
  // the formatted value.
  Shown& shown = entry->second.shown;
  shown.color = formatted.color;
  if (formatted.fill_char) {
    shown.fill_at = static_cast<std::uint32_t>(formatted.fill_at);
    shown.fill_char.emplace();
    platform::append_utf8(*shown.fill_char, *formatted.fill_char);
  }
  std::string rendered = std::move(formatted).text();
  // When the format leaves the text unchanged, the source is shared again instead of keeping a
  // second copy of the same bytes.
  shown.display = rendered == text.view() ? text : formula::SharedText(rendered);
  return shown;
}

// The address alone is the key here, as no format plays a part in the input form. A new string is
// built only for a text that needs a leading apostrophe; otherwise the source itself is returned.
formula::SharedText LongTextShown::input(const formula::SharedText& text) {
  const std::lock_guard lock(mutex_);
  auto [entry, fresh] = inputs_.try_emplace(text.view().data());
  if (fresh) {
    entry->second.source = text;
    entry->second.input = model::needs_apostrophe(text.view())
                              ? formula::SharedText(model::quote_text_input(text.view()))
                              : text;
  }
  return entry->second.input;
}

namespace {

// A text of kLongCellText bytes or more moves out of the record into a shared one.
void share_if_long(std::string& text, LongText& shared) {
  // Returning early leaves shared untouched, which matters when the long path of cell_display has
  // already filled it and the plain string is empty.
  if (text.size() < kLongCellText) return;
  shared.text = formula::SharedText(text);
  // Swapping with a temporary releases the buffer, where clear() would usually keep its capacity.
  std::string().swap(text);
}

}  // namespace

// Numbers are first offered to number_edit_text, whose result can depend on the format; if it
// gives none, the number falls through to the plain input text like other literals.
std::string literal_input_text(const formula::Value& literal, const model::CellFormat* format) {
  if (literal.is_number()) {
    if (auto edited = model::number_edit_text(literal.number(), format)) return std::move(*edited);
  }
  return model::value_to_input_text(literal);
}

CellDisplay cell_display(const model::Workbook& workbook, const formula::CellRef& cell,
                         model::CellFormatCache* formats, LongTextShown* long_texts) {
  // Writes nothing shared but the view a formula makes of its own tree and text on first read: a
  // large patch calls it from several threads, for distinct cells.
  const model::SheetModel& model = workbook.sheet_model(cell.sheet);
  const StyleId style_id = model.cell_style_id(cell.row, cell.col);
  // An id past the end of the style table is read as style 0, while the record still carries the
  // original id: with 10 styles, id 12 formats as style 0 but is reported as 12.
  const model::CellStyle& style =
      workbook.styles.style_by_id(style_id < workbook.styles.size() ? style_id : 0);
  // Declared outside the branch because format may point into it until the function returns.
  std::optional<model::CellFormat> own_format;
  const model::CellFormat* format = nullptr;
  if (style.number_format) {
    if (formats) {
      format = &formats->get(*style.number_format);
    } else {
      format = &own_format.emplace(model::compile_cell_format(*style.number_format));
    }
  }

  CellDisplay display;
  display.row = cell.row;
  display.col = cell.col;
  display.style = style_id;
  formula::CellView content;
  std::optional<formula::StoredText> stored = workbook.engine.stored_text_at(cell);
  if (stored && stored->text.view().size() >= kLongCellText) {
    // A long text is read and shown once per reply, not copied per cell.
    std::optional<LongTextShown> own_texts;
    LongTextShown& texts = long_texts ? *long_texts : own_texts.emplace();
    if (stored->literal) {
      // The kind is set by hand because this path skips cell_entry, and the link and spill checks
      // further down still read it.
      content.kind = formula::CellView::Kind::Literal;
      display.long_input.text = texts.input(stored->text);
    } else {
      // A formula with a long text result shares only its display; its input is the formula's own
      // text, moved to long_input later if that is long too.
      content = workbook.engine.cell_entry(cell);
      display.input = model::cell_view_input_text(content);
    }
    const LongTextShown::Shown& shown = texts.display(stored->text, format);
    display.kind = CellValueKind::text;
    display.long_display.text = shown.display;
    display.color = shown.color;
    display.fill_at = shown.fill_at;
    display.fill_char = shown.fill_char;
  } else {
    content = workbook.engine.cell_entry(cell);
    const bool literal = content.kind == formula::CellView::Kind::Literal;
    const formula::Value value = literal ? content.literal : workbook.cell_value_at(cell);
    model::FormattedValue formatted = model::format_cell_value(value, format);
    display.input = literal ? literal_input_text(content.literal, format)
                            : model::cell_view_input_text(content);
    display.kind = value_kind(value);
    display.narrow =
        value.is_number() && narrow_number(model, cell, style, formatted, value.number());
    display.color = formatted.color;
    if (formatted.fill_char) {
      display.fill_at = static_cast<std::uint32_t>(formatted.fill_at);
      display.fill_char.emplace();
      platform::append_utf8(*display.fill_char, *formatted.fill_char);
    }
    // This comes last in the branch: narrow_number, the colour and the fill all need formatted
    // before its text is moved out.
    display.display = std::move(formatted).text();
  }
  share_if_long(display.input, display.long_input);
  share_if_long(display.display, display.long_display);
  add_annotation_marks(model, cell, display);
  // Only a formula not already covered by a stored hyperlink range is tested for a call to
  // HYPERLINK.
  if (!display.link && content.kind == formula::CellView::Kind::Formula) {
    display.link = starts_with_hyperlink_call(*content.text);
  }
  if (content.kind == formula::CellView::Kind::Spilled) {
    display.spilled = std::pair{content.anchor.row, content.anchor.col};
  } else if (auto entry = workbook.engine.spill_entry_at(cell)) {
    // A blocked array keeps the range it would fill: the page outlines it and finds what is in the way.
    const auto last = [](std::uint64_t first, std::uint32_t count, std::uint32_t limit) {
      // The sum is done in 64 bits so it cannot wrap before the clamp. A count of 0 is taken as 1:
      // first 4 with count 3 ends at 6, and with count 0 at 4.
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(first + std::max(count, 1u) - 1, limit));
    };
    display.spill = CellRect{cell.row, cell.col, last(cell.row, entry->rows, model::kLastRow),
                             last(cell.col, entry->cols, model::kLastCol)};
  }
  if (!model.pivots.empty()) display.pivot = pivot_cell_info(workbook, cell);
  return display;
}

// The sheet and the bounds are checked before cell_display, which does neither itself. Both texts
// are copied out whole, since the record they are viewed from ends with this call.
CoreResult<FoundCell> query_cell_text(const model::Workbook& workbook, SheetId sheet,
                                      std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  if (row > model::kLastRow || col > model::kLastCol)
    return std::unexpected(CoreError(model::ModelError::invalid_range()));
  const CellDisplay shown = cell_display(workbook, {sheet, row, col});
  return FoundCell{sheet, row, col, std::string(shown.input_text()),
                   std::string(shown.display_text())};
}

CoreResult<std::vector<FoundCell>> query_find_cells(const model::Workbook& workbook,
                                                    std::optional<SheetId> sheet,
                                                    std::string_view query, bool match_case,
                                                    bool whole_cell) {
  std::vector<SheetId> sheets;
  if (sheet) {
    if (auto ok = require_sheet(workbook, *sheet); !ok) return std::unexpected(ok.error());
    sheets.push_back(*sheet);
  } else {
    sheets = workbook.engine.sheet_order();
  }
  std::vector<FoundCell> found;
  // An empty needle would be found in any text, so it returns no cells; an unknown sheet has
  // already been reported as an error by then.
  if (query.empty()) return found;
  const std::string needle = match_case ? std::string(query) : platform::to_lower(query);
  // With match_case off, "CAT" finds "Cat food"; with whole_cell also set, it finds only a text
  // that folds to exactly "cat".
  auto passes = [&](std::string_view text) {
    const std::string folded = match_case ? std::string(text) : platform::to_lower(text);
    return whole_cell ? folded == needle : folded.find(needle) != std::string::npos;
  };
  // A long text many cells show is one shared text: it is searched once, its verdict kept with
  // the text, so that no other text can come to the same address while the search runs.
  std::unordered_map<const char*, std::pair<formula::SharedText, bool>> long_verdicts;
  auto text_passes = [&](const LongText& long_text, std::string_view text) {
    // An empty shared text means the cell's text is short, so it is searched directly and no
    // verdict is kept.
    if (long_text.text.view().empty()) return passes(text);
    auto [entry, fresh] = long_verdicts.try_emplace(long_text.text.view().data());
    if (fresh) entry->second = {long_text.text, passes(long_text.text.view())};
    return entry->second.second;
  };
  // Both caches live for the whole search, so formats and long texts are reused across sheets too.
  model::CellFormatCache formats;
  LongTextShown long_texts;
  for (SheetId id : sheets) {
    // By positions: the display reads each cell's text once, sharing a long one.
    model::walk_region_positions(
        workbook, {id, 0, 0, model::kLastRow, model::kLastCol}, [&](std::uint32_t row, std::uint32_t col) {
          CellDisplay shown = cell_display(workbook, {id, row, col}, &formats, &long_texts);
          // Either form is enough: a formula =1+1 is found by "1+1" through its input and by "2"
          // through its display.
          if (text_passes(shown.long_input, shown.input_text()) ||
              text_passes(shown.long_display, shown.display_text())) {
            FoundCell& cell = found.emplace_back(FoundCell{id, row, col, {}, {}});
            const auto shown_part = [](std::string_view text, std::string& out) {
              // The cut is made only after the whole text was searched, so a match can lie beyond
              // the part returned; the partial flag tells the caller that something was left off.
              const std::optional<std::size_t> cut = cut_at(text, kShownCellChars);
              out.assign(text.substr(0, cut.value_or(text.size())));
              return cut.has_value();
            };
            cell.input_partial = shown_part(shown.input_text(), cell.input);
            cell.display_partial = shown_part(shown.display_text(), cell.display);
          }
          return true;
        });
  }
  return found;
}

}  // namespace norva::core
