// A flash fill's learnt program applied by the core over its region: the page learns the program
// from the rows around the active cell and sends it with the region, and the core reads each row's
// shown texts and numbers itself. Each piece gives the text the page's own preview gives, character
// for character, so that a filled column shows what the preview showed.
#include <algorithm>
#include <limits>
#include <optional>

#include "data_tools.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::platform::json {

namespace {

using core::commands::FlashCase;
using core::commands::FlashPattern;
using core::commands::FlashSegment;
using core::commands::FlashSegmentKind;

constexpr std::string_view kSegmentKinds[] = {"literal", "field",     "token",
                                              "initial", "substring", "format"};
constexpr std::string_view kCases[] = {"keep", "upper", "lower", "proper"};

Result<FlashSegmentKind> read_kind(const Value& value) {
  return core::read_plain_enum<FlashSegmentKind>(value, kSegmentKinds);
}
void write_kind(Writer& writer, FlashSegmentKind kind) {
  writer.string(kSegmentKinds[static_cast<std::size_t>(kind)]);
}
Result<FlashCase> read_case(const Value& value) {
  return core::read_plain_enum<FlashCase>(value, kCases);
}
void write_case(Writer& writer, FlashCase kind) {
  writer.string(kCases[static_cast<std::size_t>(kind)]);
}

constexpr Struct kFlashSegment{
    "struct FlashSegment",
    required("kind", &FlashSegment::kind, &read_kind).written_by(&write_kind),
    defaulted("text", &FlashSegment::text).unless_empty(),
    defaulted("col", &FlashSegment::col).unless_zero(),
    defaulted("index", &FlashSegment::index).unless_zero(),
    optional("delim", &FlashSegment::delim).unless_none(),
    defaulted("case", &FlashSegment::text_case, &read_case).written_by(&write_case).unless_default(),
    defaulted("start", &FlashSegment::start).unless_zero(),
    defaulted("end", &FlashSegment::end).unless_zero(),
    defaulted("code", &FlashSegment::code).unless_empty()};
constexpr Struct kFlashPattern{"struct FlashPattern",
                               within(&FlashPattern::rect, core::kRectR0),
                               within(&FlashPattern::rect, core::kRectC0),
                               within(&FlashPattern::rect, core::kRectR1),
                               within(&FlashPattern::rect, core::kRectC1),
                               optional("header", &FlashPattern::header).unless_none(),
                               required("program", &FlashPattern::program)};

}  // namespace

Result<FlashSegment> Read<FlashSegment>::read(const Value& value) {
  return kFlashSegment.read(value);
}
Result<FlashPattern> Read<FlashPattern>::read(const Value& value) {
  return kFlashPattern.read(value);
}
void Write<FlashSegment>::write(Writer& writer, const FlashSegment& segment) {
  kFlashSegment.write(writer, segment);
}
void Write<FlashPattern>::write(Writer& writer, const FlashPattern& pattern) {
  kFlashPattern.write(writer, pattern);
}

}  // namespace norva::platform::json

namespace norva::core {

namespace {

using commands::FlashCase;
using commands::FlashPattern;
using commands::FlashSegment;
using commands::FlashSegmentKind;
using commands::SavedCell;

constexpr bool ascii_letter(char32_t code) { return (code | 32) >= U'a' && (code | 32) <= U'z'; }
constexpr bool ascii_digit(char32_t code) { return code >= U'0' && code <= U'9'; }

// Letters and digits by their general category (L*, N*); ASCII without a lookup.
bool is_letter(char32_t code) {
  return code < 128 ? ascii_letter(code) : platform::general_category(code).front() == 'L';
}
bool is_word(char32_t code) {
  if (code < 128) return ascii_letter(code) || ascii_digit(code);
  const char group = platform::general_category(code).front();
  return group == 'L' || group == 'N';
}

// A text's scalars with the byte offset of each, and the text's end last.
std::vector<std::size_t> scalar_offsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < text.size(); at += platform::next_scalar(text, at).length)
    offsets.push_back(at);
  offsets.push_back(text.size());
  return offsets;
}

std::string apply_case(std::string_view text, FlashCase kind) {
  switch (kind) {
    case FlashCase::keep: return std::string(text);
    case FlashCase::upper: return platform::to_upper(text);
    case FlashCase::lower: return platform::to_lower(text);
    case FlashCase::proper: break;
  }
  // A letter starts a word after no character, or after one that is neither a letter, a digit
  // nor an apostrophe.
  const std::string lower = platform::to_lower(text);
  std::string out;
  out.reserve(lower.size());
  char32_t previous = 0;
  bool first = true;
  for (std::size_t at = 0; at < lower.size();) {
    const platform::Utf8Step step = platform::next_scalar(lower, at);
    const std::string_view scalar(lower.data() + at, step.length);
    const bool starts = is_letter(step.scalar) && (first || !(is_word(previous) || previous == U'\''));
    if (starts)
      out += platform::to_upper(scalar);
    else
      out += scalar;
    previous = step.scalar;
    first = false;
    at += step.length;
  }
  return out;
}

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// The runs of letters and digits; the scan stops once `up_to` runs are found.
std::vector<std::string_view> runs_of(std::string_view source, std::size_t up_to = kAll) {
  std::vector<std::string_view> runs;
  std::size_t start = kAll;
  std::size_t at = 0;
  for (; at < source.size() && runs.size() < up_to;) {
    const platform::Utf8Step step = platform::next_scalar(source, at);
    const bool word = is_word(step.scalar);
    if (word && start == kAll) {
      start = at;
    } else if (!word && start != kAll) {
      runs.push_back(source.substr(start, at - start));
      start = kAll;
    }
    at += step.length;
  }
  if (start != kAll && runs.size() < up_to) runs.push_back(source.substr(start, at - start));
  return runs;
}

std::vector<std::string_view> split_at(std::string_view source, std::string_view delim) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = source.find(delim, from);
    pieces.push_back(source.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return pieces;
    from = at + delim.size();
  }
}

// The piece at an index, a negative one counted from the end.
std::optional<std::string_view> pick(const std::vector<std::string_view>& list, std::int32_t index) {
  const std::int64_t at = index >= 0 ? index : static_cast<std::int64_t>(list.size()) + index;
  if (at < 0 || at >= static_cast<std::int64_t>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(at)];
}

std::size_t runs_wanted(std::int32_t index) {
  return index >= 0 ? static_cast<std::size_t>(index) + 1 : kAll;
}

// A segment's text on a row's sources; none when it gives nothing. Format segments go through
// the number path.
std::optional<std::string> evaluate(const FlashSegment& segment,
                                    const std::vector<std::string>& sources) {
  if (segment.kind == FlashSegmentKind::literal) return segment.text;
  if (segment.kind == FlashSegmentKind::format) return std::nullopt;
  const std::string& source = sources[segment.col];
  if (source.empty()) return std::nullopt;
  switch (segment.kind) {
    case FlashSegmentKind::field: return apply_case(source, segment.text_case);
    case FlashSegmentKind::token: {
      const auto piece = pick(segment.delim ? split_at(source, *segment.delim)
                                            : runs_of(source, runs_wanted(segment.index)),
                              segment.index);
      if (!piece || piece->empty()) return std::nullopt;
      return apply_case(*piece, segment.text_case);
    }
    case FlashSegmentKind::initial: {
      const auto run = pick(runs_of(source, runs_wanted(segment.index)), segment.index);
      if (!run) return std::nullopt;
      return apply_case(run->substr(0, platform::next_scalar(*run, 0).length), segment.text_case);
    }
    case FlashSegmentKind::substring: {
      const std::vector<std::size_t> offsets = scalar_offsets(source);
      const std::int64_t length = static_cast<std::int64_t>(offsets.size()) - 1;
      const std::int64_t start = segment.start < 0 ? length + segment.start : segment.start;
      const std::int64_t end = segment.end <= 0 ? length + segment.end : segment.end;
      if (start < 0 || end > length || start >= end) return std::nullopt;
      const std::size_t from = offsets[static_cast<std::size_t>(start)];
      return apply_case(std::string_view(source).substr(from, offsets[static_cast<std::size_t>(end)] - from),
                        segment.text_case);
    }
    case FlashSegmentKind::literal:
    case FlashSegmentKind::format: break;
  }
  return std::nullopt;
}

std::optional<std::string> evaluate_program(const std::vector<FlashSegment>& program,
                                            const std::vector<std::string>& sources) {
  if (program.size() == 1) return evaluate(program.front(), sources);
  std::string out;
  for (const FlashSegment& segment : program) {
    auto text = evaluate(segment, sources);
    if (!text) return std::nullopt;
    out += *text;
  }
  return out;
}

// The page's white space in its patterns: Unicode's, without U+0085 and with U+FEFF.
bool pattern_space(char32_t code) {
  return code != 0x85 && (code == 0xFEFF || platform::is_white_space(code));
}

// A filled value written so that it stays the text it shows: one that would be read as a
// formula, a number, a date or a logical gets a leading apostrophe.
std::string text_input(std::string value) {
  bool keep = !value.empty() && std::string_view("=+-@'").find(value.front()) != std::string_view::npos;
  if (!keep && !value.empty()) {
    static constexpr std::u32string_view kNumberish = U".,/:%$\u20AC\u00A3-";
    keep = true;
    for (std::size_t at = 0; at < value.size() && keep;) {
      const platform::Utf8Step step = platform::next_scalar(value, at);
      keep = ascii_digit(step.scalar) || pattern_space(step.scalar) ||
             kNumberish.find(step.scalar) != std::u32string_view::npos;
      at += step.length;
    }
  }
  if (!keep && value.size() <= 5) {
    std::string lower = value;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    keep = lower == "true" || lower == "false";
  }
  return keep ? "'" + value : value;
}

}  // namespace

CoreResult<std::vector<commands::SavedCell>> flash_pattern_cells(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t col,
                                                       const FlashPattern& pattern) {
  const CellRect& rect = pattern.rect;
  const std::uint32_t sources = rect.c1 - rect.c0;  // the region's columns but the target's
  const auto bad = [] { return std::unexpected(CoreError(model::ModelError::invalid_range())); };
  if (rect.r0 > rect.r1 || rect.c0 > rect.c1 || rect.r1 > model::kLastRow ||
      rect.c1 > model::kLastCol || col < rect.c0 || col > rect.c1 || sources == 0 ||
      pattern.program.empty())
    return bad();
  for (const FlashSegment& segment : pattern.program) {
    if (segment.kind != FlashSegmentKind::literal && segment.col >= sources) return bad();
    if (segment.delim && segment.delim->empty()) return bad();
  }
  const auto sheet_col = [&](std::uint32_t index) {
    return rect.c0 + index < col ? rect.c0 + index : rect.c0 + index + 1;
  };
  // Only the columns the program reads: a row where one of them is empty gives nothing. A program
  // of literals alone reads them all, as it fills every row that holds anything.
  std::vector<std::uint32_t> read;
  for (const FlashSegment& segment : pattern.program)
    if (segment.kind != FlashSegmentKind::literal &&
        std::find(read.begin(), read.end(), segment.col) == read.end())
      read.push_back(segment.col);
  if (read.empty())
    for (std::uint32_t index = 0; index < sources; ++index) read.push_back(index);
  const FlashSegment& first = pattern.program.front();
  const bool numbers = first.kind == FlashSegmentKind::format;
  std::optional<model::CellFormat> format;
  if (numbers) format.emplace(model::compile_cell_format(first.code));

  model::CellFormatCache formats;
  const auto shown = [&](std::uint32_t row, std::uint32_t at) {
    const CellRef cell{sheet, row, at};
    return model::cell_display_text(workbook, cell, workbook.cell_value_at(cell), formats);
  };
  std::vector<std::string> texts(sources);
  std::vector<SavedCell> cells;
  for (std::uint32_t row = rect.r0; row <= rect.r1; ++row) {
    if (row == pattern.header || !shown(row, col).empty()) continue;
    bool any = false;
    for (std::uint32_t index : read) any |= !(texts[index] = shown(row, sheet_col(index))).empty();
    if (!any) continue;
    std::optional<std::string> output;
    if (numbers) {
      // The number the page reads from a cell: a typed number whose input is its digits, not a
      // date, a time or a percentage.
      const CellRef cell{sheet, row, sheet_col(first.col)};
      const formula::CellView entry = workbook.engine.cell_entry(cell);
      const auto& code = workbook.cell_style_ref(cell).number_format;
      if (entry.kind == formula::CellView::Kind::Literal && entry.literal.is_number() &&
          !model::number_edit_text(entry.literal.number(), code ? &formats.get(*code) : nullptr))
        output = model::format_cell_value(entry.literal, &*format).text();
    } else {
      output = evaluate_program(pattern.program, texts);
    }
    if (output && !output->empty())
      cells.push_back({row, col, text_input(std::move(*output)),
                       workbook.cell_style_id_in({sheet, row, col})});
  }
  return cells;
}

}  // namespace norva::core
