/*
 * Extends a block of cells into the block next to it, continuing a number, date, name or counter
 * series or repeating the source, and rewrites formula text for moved and transposed cells. Source
 * cells become seeds, fill_series turns the seeds of one line into a series, and series_value_at
 * evaluates it at an offset from the line's first source cell. FillPlan checks the two rectangles
 * once and then plans single cells; plan_fill uses it for the whole destination and
 * query_fill_preview for one cell. Planning reads the workbook without changing it, and the
 * finished block is handed to write_cell_block as one edit.
 */
#include "norva/core/fill.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>


#include "descriptors.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/platform/fresh_memory.hpp"

namespace norva::core {

namespace {

// The lists are tried in the order of fill_name_list, short before long. A lone "May" is in both
// month lists and so goes on as "Jun", while "May", "June" fails the short list and goes on as
// "July".
constexpr std::string_view kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
constexpr std::string_view kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kLongMonths[] = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};

// Changes the 26 ASCII letters and nothing else, whatever the locale, so the bytes of a multi-byte
// character pass through untouched.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The % operator keeps the sign of the dividend, so -1 % 7 is -1; adding the modulus gives 6. The
// modulus must be positive. Offsets before the source and steps that wrap round a list both depend
// on this.
std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus) {
  const std::int64_t rest = value % modulus;
  return rest < 0 ? rest + modulus : rest;
}

// "MON" gives upper, "mon" gives lower, and "Mon" or "mOn" gives as_listed. The length test keeps
// a single capital letter from counting as a text in capitals.
NameCase name_case_of(std::string_view text) {
  const bool lower = std::ranges::any_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
  const bool upper = std::ranges::any_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
  if (text.size() > 1 && !lower) return NameCase::upper;
  return upper ? NameCase::as_listed : NameCase::lower;
}

// The finite test comes first because infinity equals its own truncation and would otherwise pass
// as whole.
bool is_whole(double value) {
  return std::isfinite(value) && value == std::trunc(value);
}

// The name-list series of the texts, or none; a broken step stops the recognition altogether.
std::optional<FillSeries> name_list_series(std::span<const std::string_view> texts, FillMode mode,
                                           bool& stopped) {
  // A list counts only when it holds every text; otherwise the next one is tried. The result has
  // two ways to say no: an empty optional means no list fits, while an engaged NoSeries means the
  // names were recognised but the source is to be repeated.
  for (std::size_t list = 0; list < kFillNameListCount; ++list) {
    const auto names = fill_name_list(list);
    auto positions = seed_list_positions(texts, names);
    if (!positions) continue;
    const auto length = static_cast<std::int64_t>(names.size());
    std::int64_t step = 1;
    if (positions->size() > 1) {
      // The distance is taken round the list, so a step backwards becomes a long step forwards:
      // "Fri", "Mon" is 1 - 5 = -4, which becomes 3, and the next name is "Thu".
      step = non_negative_mod(static_cast<std::int64_t>((*positions)[1]) -
                                  static_cast<std::int64_t>((*positions)[0]),
                              length);
      // A step of 0 (the same name twice) is no series, and each later pair must repeat the first
      // step: "Mon", "Tue", "Thu" has steps 1 and 2 and is refused.
      bool steady = step != 0;
      for (std::size_t i = 2; steady && i < positions->size(); ++i) {
        steady = non_negative_mod(static_cast<std::int64_t>((*positions)[i]) -
                                      static_cast<std::int64_t>((*positions)[i - 1]),
                                  length) == step;
      }
      if (!steady) {
        stopped = true;
        return std::nullopt;
      }
    }
    if (mode == FillMode::alternate) return NoSeries{};
    // The letter case comes from the first text alone, so "MON", "tue" goes on as "WED".
    return NameListSeries{list, (*positions)[0], static_cast<std::size_t>(step),
                          name_case_of(texts[0])};
  }
  return std::nullopt;
}

// Continues texts that end in a counter: "Item 1", "Item 3" gives start 1 and step 2, so "Item 5"
// follows. Each seed must have a counter, and the prefixes must be equal byte for byte, letter
// case included.
FillSeries text_number_series(std::span<const FillSeed> seeds, FillMode mode) {
  auto numbers = seed_trailing_numbers(seeds);
  if (!numbers) return NoSeries{};
  const std::string_view prefix = (*numbers)[0].prefix;
  if (!std::ranges::all_of(*numbers, [&](const TrailingNumber& n) { return n.prefix == prefix; })) {
    return NoSeries{};
  }
  if (mode == FillMode::alternate) return NoSeries{};
  // A single counter steps by 1, since fit_line would answer a slope of 0 for one value and repeat
  // the text.
  double start = static_cast<double>((*numbers)[0].value);
  double step = 1;
  if (numbers->size() > 1) {
    const std::vector<double> reals = trailing_numbers_as_reals(*numbers);
    std::tie(start, step) = fit_line(reals);
  }
  // A counter is printed as an integer, so a fitted line with a fraction is refused: the counters
  // 1, 2, 4 fit a slope of 1.5, and the source is repeated instead.
  if (!is_whole(start) || !is_whole(step)) return NoSeries{};
  unsigned width = 1;
  // One padded counter is enough to pad the series, and the shortest run of digits sets the width:
  // "a007", "a08" pads to two digits and goes on as "a09". Without padding the width stays 1,
  // which adds no zeros.
  if (has_zero_padded_number(*numbers)) {
    width = std::ranges::min(*numbers, {}, &TrailingNumber::digits).digits;
  }
  return TextNumberSeries{std::string(prefix), width, start, step};
}

}  // namespace

// The number is what NameListSeries stores, so recognition and evaluation must map it to the same
// list. Numbers above 2 all give the long months.
std::span<const std::string_view> fill_name_list(std::size_t list) {
  switch (list) {
    case 0:
      return kShortDays;
    case 1:
      return kLongDays;
    case 2:
      return kShortMonths;
    default:
      return kLongMonths;
  }
}

// "Item 12" splits into the prefix "Item ", the value 12 and 2 digits; the digit count keeps what
// the value loses from "007". A text made of digits alone has no prefix and is refused. The limit
// of 15 digits keeps the value within 64 bits and exact when it is later turned into a double.
std::optional<TrailingNumber> split_trailing_number(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' &&
         text[text.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits == text.size() || digits >= 16) return std::nullopt;
  TrailingNumber out{text.substr(0, text.size() - digits), 0, static_cast<unsigned>(digits)};
  for (char c : text.substr(text.size() - digits))
    out.value = out.value * 10 + static_cast<std::uint64_t>(c - '0');
  return out;
}

// Least squares over the positions 0, 1, 2 and so on, returned as intercept and slope. For 1, 2, 4
// the means are 1 and 7/3, sxy is 3 and sxx is 2, so the slope is 1.5 and the intercept 5/6;
// position 3 then gives about 5.33. The line need not pass through the seeds.
std::pair<double, double> fit_line(std::span<const double> values) {
  const auto n = static_cast<double>(values.size());
  if (values.empty()) return {0, 0};
  const double mean_x = (n - 1) / 2;
  double sum = 0;
  for (double y : values)
    sum += y;
  const double mean_y = sum / n;
  double sxx = 0;
  double sxy = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double dx = static_cast<double>(i) - mean_x;
    sxx += dx * dx;
    sxy += (values[i] - mean_y) * dx;
  }
  // A single value has no spread in x; a slope of 0 avoids dividing by zero and makes the value
  // itself the intercept.
  const double slope = sxx != 0 ? sxy / sxx : 0;
  return {mean_y - mean_x * slope, slope};
}

// Fifteen significant digits, the precision a cell shows: a fixed count of decimals would wipe
// out small series (1e-15, 2e-15) and cut the digits of small steps.
double round_fill_value(double value) {
  // Zero and non-finite values have no digits to trim and skip the round trip through text.
  if (value == 0 || !std::isfinite(value)) return value;
  // A whole number below 10^15 has at most fifteen digits: it is its own rounding.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) return value;
  // The longest text has a sign, one digit, a point, 14 decimals and an exponent of up to five
  // characters, 22 in all, so it fits.
  std::array<char, 32> text;
  // One digit before the point and 14 after it make fifteen. 0.30000000000000004 prints as
  // 3.00000000000000e-01 and reads back as 0.3. Neither conversion depends on the locale.
  const auto printed = std::to_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::scientific, 14);
  double out = value;
  const auto [end, ec] = std::from_chars(text.data(), printed.ptr, out);
  // If printing or reading fails, or some of the text is left over, the unrounded value is
  // returned, not a partly read one.
  if (printed.ec != std::errc() || ec != std::errc() || end != printed.ptr) return value;
  return out;
}

// A number is padded when it is below the smallest number with as many digits: "007" has three
// digits and 7 is below 100, while "10" is not below 10. A lone "0" does not count as padded.
bool has_zero_padded_number(std::span<const TrailingNumber> numbers) {
  return std::ranges::any_of(numbers, [](const TrailingNumber& n) {
    if (n.digits < 2) return false;
    std::uint64_t floor = 1;
    for (unsigned i = 1; i < n.digits; ++i)
      floor *= 10;
    return n.value < floor;
  });
}

// All or nothing: one seed of another kind gives no result, so a line mixing numbers with texts is
// not read as numbers. No seeds at all give an empty list, not a missing one.
std::optional<std::vector<NumberSeed>> seed_numbers(std::span<const FillSeed> seeds) {
  std::vector<NumberSeed> out;
  out.reserve(seeds.size());
  for (const FillSeed& seed : seeds) {
    const auto* number = std::get_if<NumberSeed>(&seed);
    if (!number) return std::nullopt;
    out.push_back(*number);
  }
  return out;
}

// The texts are viewed, not copied, so their storage must outlive the result.
std::optional<std::vector<std::string_view>> seed_texts(std::span<const FillSeed> seeds) {
  std::vector<std::string_view> out;
  out.reserve(seeds.size());
  for (const FillSeed& seed : seeds) {
    const auto* text = std::get_if<TextSeed>(&seed);
    if (!text) return std::nullopt;
    out.push_back(text->text);
  }
  return out;
}

// Positions come back in the order of the texts, repeats included, as the caller derives the step
// from neighbouring entries. One text outside the list gives no result.
std::optional<std::vector<std::size_t>> seed_list_positions(std::span<const std::string_view> texts,
                                                            std::span<const std::string_view> list) {
  std::vector<std::size_t> out;
  out.reserve(texts.size());
  for (std::string_view text : texts) {
    const auto found =
        std::ranges::find_if(list, [&](std::string_view name) { return ascii_iequal(text, name); });
    if (found == list.end()) return std::nullopt;
    out.push_back(static_cast<std::size_t>(found - list.begin()));
  }
  return out;
}

std::optional<std::vector<TrailingNumber>> seed_trailing_numbers(std::span<const FillSeed> seeds) {
  std::vector<TrailingNumber> out;
  out.reserve(seeds.size());
  for (const FillSeed& seed : seeds) {
    const auto* text = std::get_if<TextSeed>(&seed);
    if (!text) return std::nullopt;
    auto split = split_trailing_number(text->text);
    if (!split) return std::nullopt;
    out.push_back(*split);
  }
  return out;
}

std::vector<double> trailing_numbers_as_reals(std::span<const TrailingNumber> numbers) {
  std::vector<double> out;
  out.reserve(numbers.size());
  for (const TrailingNumber& n : numbers)
    out.push_back(static_cast<double>(n.value));
  return out;
}

// Gives one seed per cell, in the order of the cells. Formulas, empty cells and literals other
// than numbers and texts become OtherSeed, and a single one of these makes fill_series answer
// NoSeries for the whole line.
std::vector<FillSeed> fill_seeds_of_cells(const model::Workbook& workbook,
                                          std::span<const CellRef> cells) {
  std::vector<FillSeed> seeds;
  seeds.reserve(cells.size());
  for (const CellRef& cell : cells) {
    const formula::CellView view = workbook.engine.cell_entry(cell);
    if (view.kind == formula::CellView::Kind::Literal && view.literal.is_number()) {
      // A date is stored as a plain number, so the number format is what tells it apart;
      // fill_series treats a lone date differently from a lone number.
      const auto& code = workbook.cell_style_ref(cell).number_format;
      seeds.emplace_back(NumberSeed{view.literal.number(), code && model::is_date_format_code(*code)});
    } else if (view.kind == formula::CellView::Kind::Literal && view.literal.is_text()) {
      seeds.emplace_back(TextSeed{view.literal.as_text()});
    } else {
      seeds.emplace_back(OtherSeed{});
    }
  }
  return seeds;
}

FillSeries fill_series(std::span<const FillSeed> seeds, FillMode mode) {
  // Must come before the numbers are read: an empty span passes seed_numbers as an empty list, and
  // fit_line would turn that into a series of zeros.
  if (seeds.empty() || mode == FillMode::copy) return NoSeries{};
  if (auto numbers = seed_numbers(seeds)) {
    if (numbers->size() == 1) {
      const NumberSeed seed = (*numbers)[0];
      // A lone number is ambiguous, so the mode decides. Automatic repeats 5 but moves a date on
      // by one day; alternate does the opposite of automatic; series steps both by 1.
      const bool series = mode == FillMode::series ||
                          (mode == FillMode::automatic && seed.is_date) ||
                          (mode == FillMode::alternate && !seed.is_date);
      if (!series) return NoSeries{};
      return LinearSeries{seed.value, 1};
    }
    if (mode == FillMode::alternate) return NoSeries{};
    std::vector<double> values;
    values.reserve(numbers->size());
    for (const NumberSeed& seed : *numbers)
      values.push_back(seed.value);
    const auto [intercept, slope] = fit_line(values);
    return LinearSeries{intercept, slope};
  }
  auto texts = seed_texts(seeds);
  if (!texts) return NoSeries{};
  bool stopped = false;
  if (auto names = name_list_series(*texts, mode, stopped)) return std::move(*names);
  return text_number_series(seeds, mode);
}

// The offset k counts from the first source cell, which is 0, and is negative for cells above or
// left of the source. An empty answer means there is no series and the caller repeats a source
// cell.
std::optional<formula::Value> series_value_at(const FillSeries& series, std::int64_t k) {
  if (const auto* linear = std::get_if<LinearSeries>(&series)) {
    return formula::Value(
        round_fill_value(static_cast<double>(k) * linear->slope + linear->intercept));
  }
  // With "Mon" at position 1 and step 1, k = -1 becomes 6, and 6 * 1 + 1 = 7 wraps to 0, "Sun".
  if (const auto* names = std::get_if<NameListSeries>(&series)) {
    const auto list = fill_name_list(names->list);
    const auto length = static_cast<std::int64_t>(list.size());
    // The step is below the list's length, so the product stays far from overflow.
    const std::int64_t index = non_negative_mod(
        non_negative_mod(k, length) * static_cast<std::int64_t>(names->step) +
            static_cast<std::int64_t>(names->start),
        length);
    std::string text(list[static_cast<std::size_t>(index)]);
    // With as_listed neither line applies and the list's own spelling stands, so "mOn" goes on as
    // "Tue".
    if (names->name_case == NameCase::upper) std::ranges::transform(text, text.begin(), ascii_upper);
    if (names->name_case == NameCase::lower) std::ranges::transform(text, text.begin(), ascii_lower);
    return formula::Value(std::move(text));
  }
  if (const auto* counted = std::get_if<TextNumberSeries>(&series)) {
    // Counters have no sign, so a series that falls below zero climbs again: filling upwards from
    // "Item 1" gives "Item 0", then "Item 1", then "Item 2".
    const double x =
        std::fabs(round_fill_value(static_cast<double>(k) * counted->step + counted->start));
    std::uint64_t counter = 0;
    // Converting a double outside the integer's range is undefined, so large values are capped
    // first. A NaN fails both tests and leaves the counter at 0.
    if (x >= 18446744073709551615.0) {
      counter = std::numeric_limits<std::uint64_t>::max();
    } else if (x == x) {
      counter = static_cast<std::uint64_t>(x);
    }
    std::string digits = std::to_string(counter);
    std::string text = counted->prefix;
    // The width is a minimum: with a width of 2, 9 becomes "09" and 100 stays "100".
    if (digits.size() < counted->width) text.append(counted->width - digits.size(), '0');
    text += digits;
    return formula::Value(std::move(text));
  }
  return std::nullopt;
}

// Moves the relative references of a formula by the given rows and columns. With no offset, for
// plain content or for a formula that does not parse, the input comes back letter for letter;
// otherwise the formula is printed anew from its tree, so its spacing may change.
std::string parse_cell_input(std::string_view input, std::int64_t rows, std::int64_t cols) {
  if ((rows == 0 && cols == 0) || !input.starts_with('=')) return std::string(input);
  auto parsed = formula::parse_formula(input);
  if (!parsed) return std::string(input);
  return "=" + formula::formula_to_text(formula::offset_formula(*parsed, rows, cols));
}

namespace {

// A relative corner swaps its row and column distance from the formula's cell. A formula in A3
// naming A1 points two rows up; placed in C5 it points two columns left, to A5. A corner with one
// absolute axis moves along the other as in a plain copy, and one with both absolute stays. None
// when the result is off the sheet.
std::optional<formula::CellAddress> transposed_corner(formula::CellAddress corner,
                                                      std::int64_t src_row, std::int64_t src_col,
                                                      std::int64_t dst_row, std::int64_t dst_col) {
  std::int64_t row = corner.row;
  std::int64_t col = corner.col;
  if (!corner.row_absolute && !corner.col_absolute) {
    row = dst_row + (std::int64_t{corner.col} - src_col);
    col = dst_col + (std::int64_t{corner.row} - src_row);
  } else if (!corner.row_absolute) {
    row += dst_row - src_row;
  } else if (!corner.col_absolute) {
    col += dst_col - src_col;
  }
  if (row < 0 || row > formula::kLastRow || col < 0 || col > formula::kLastCol) return std::nullopt;
  corner.row = static_cast<std::uint32_t>(row);
  corner.col = static_cast<std::uint32_t>(col);
  return corner;
}

// Relative whole rows turn into whole columns and back, each line going where its cell would:
// rows of the source's row offsets become columns at the same offsets from the destination.
template <typename To, typename From>
std::optional<formula::RangeKind> transposed_lines(const From& lines, std::int64_t from_origin,
                                                   std::int64_t to_origin, std::int64_t to_last) {
  const std::int64_t first = to_origin + (std::int64_t{lines.first} - from_origin);
  const std::int64_t last = to_origin + (std::int64_t{lines.last} - from_origin);
  if (first < 0 || last > to_last) return std::nullopt;
  To out;
  out.first = static_cast<std::uint32_t>(first);
  out.last = static_cast<std::uint32_t>(last);
  return formula::RangeKind{out};
}

}  // namespace

std::string transpose_formula_input(std::string_view input, std::uint32_t src_row,
                                    std::uint32_t src_col, std::uint32_t dst_row,
                                    std::uint32_t dst_col) {
  if (!input.starts_with('=')) return std::string(input);
  auto parsed = formula::parse_formula(input);
  if (!parsed) return std::string(input);
  // The plain, unturned move, kept for whole-line spans with an absolute end.
  const formula::RangeKindRule shift = formula::offset_rule(
      std::int64_t{dst_row} - src_row, std::int64_t{dst_col} - src_col);
  const formula::RangeRule rule = [&](const formula::RangeRef& ref)
      -> std::optional<formula::RangeRef> {
    // Starting from a copy keeps whatever the reference carries beside its range.
    formula::RangeRef out = ref;
    if (const auto* cell = std::get_if<formula::CellAddress>(&ref.range)) {
      auto moved = transposed_corner(*cell, src_row, src_col, dst_row, dst_col);
      if (!moved) return std::nullopt;
      out.range = *moved;
      return out;
    }
    if (const auto* area = std::get_if<formula::Area>(&ref.range)) {
      auto a = transposed_corner(area->start, src_row, src_col, dst_row, dst_col);
      auto b = transposed_corner(area->end, src_row, src_col, dst_row, dst_col);
      if (!a || !b) return std::nullopt;
      formula::Area ordered{*a, *b};
      // Turning a relative corner past an absolute one can reverse the area, so each axis is put
      // back in order on its own. The absolute flag travels with its coordinate; otherwise the
      // wrong end would be pinned.
      if (a->row > b->row) {
        std::swap(ordered.start.row, ordered.end.row);
        std::swap(ordered.start.row_absolute, ordered.end.row_absolute);
      }
      if (a->col > b->col) {
        std::swap(ordered.start.col, ordered.end.col);
        std::swap(ordered.start.col_absolute, ordered.end.col_absolute);
      }
      out.range = ordered;
      return out;
    }
    std::optional<formula::RangeKind> turned;
    if (const auto* rows = std::get_if<formula::Rows>(&ref.range);
        rows && !rows->first_absolute && !rows->last_absolute) {
      turned = transposed_lines<formula::Columns>(*rows, src_row, dst_col, formula::kLastCol);
    } else if (const auto* cols = std::get_if<formula::Columns>(&ref.range);
               cols && !cols->first_absolute && !cols->last_absolute) {
      // The axes cross here: columns are measured from the source column and become rows measured
      // from the destination row, so the limit is the last row.
      turned = transposed_lines<formula::Rows>(*cols, src_col, dst_row, formula::kLastRow);
    } else {
      // Absolute lines stay; a span with one absolute end keeps its kind and moves.
      turned = shift(ref.range);
    }
    if (!turned) return std::nullopt;
    out.range = std::move(*turned);
    return out;
  };
  return "=" + formula::formula_to_text(formula::rewrite_references(*parsed, rule));
}

// Plain content and formulas that do not parse give none, the same answer as for a formula with no
// new text, so a caller can keep the input it has in each case.
std::optional<std::string> rewrite_formula_input_if_changed(std::string_view input,
                                                            const formula::MoveRecord& move) {
  if (!input.starts_with('=')) return std::nullopt;
  auto parsed = formula::parse_formula(input);
  if (!parsed) return std::nullopt;
  return formula::changed_formula_text(*parsed, formula::move_formula_references(*parsed, move));
}

namespace {

enum class FillDirection : std::uint8_t { down, up, right, left };

// One checked fill: its lines, each with its series and the inputs of its source cells, so that
// any destination cell can be planned alone.
class FillPlan {
 public:
  // The sheet is checked before the rectangles, and both rectangles before their layout. The
  // destination must touch one side of the source and span exactly the same lines; a gap, an
  // overlap or a different width is an invalid range. Source rows 0 to 2 with destination rows 3
  // to 9 in the same columns is a fill downwards.
  static CoreResult<FillPlan> make(const model::Workbook& workbook, SheetId sheet,
                                   const CellRect& src, const CellRect& dst) {
    if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
    for (const CellRect& rect : {src, dst}) {
      if (auto ok = check_sheet_range(workbook, sheet, rect); !ok) {
        return std::unexpected(CoreError(std::move(ok.error())));
      }
    }
    FillDirection direction;
    // The sum is made in 64 bits, so adding 1 to the largest 32-bit row cannot wrap to 0 and match
    // a destination at the top.
    if (src.c0 == dst.c0 && src.c1 == dst.c1 && std::uint64_t{src.r1} + 1 == dst.r0) {
      direction = FillDirection::down;
    } else if (src.c0 == dst.c0 && src.c1 == dst.c1 && std::uint64_t{dst.r1} + 1 == src.r0) {
      direction = FillDirection::up;
    } else if (src.r0 == dst.r0 && src.r1 == dst.r1 && std::uint64_t{src.c1} + 1 == dst.c0) {
      direction = FillDirection::right;
    } else if (src.r0 == dst.r0 && src.r1 == dst.r1 && std::uint64_t{dst.c1} + 1 == src.c0) {
      direction = FillDirection::left;
    } else {
      return std::unexpected(model::ModelError::invalid_range());
    }
    return FillPlan(workbook, sheet, src, dst, direction);
  }

  bool vertical() const { return direction_ == FillDirection::down || direction_ == FillDirection::up; }
  bool before_source() const {
    return direction_ == FillDirection::up || direction_ == FillDirection::left;
  }
  std::uint32_t line_count() const {
    return vertical() ? src_.c1 - src_.c0 + 1 : src_.r1 - src_.r0 + 1;
  }
  // Positions are sheet rows or columns along the fill, not offsets, and they ascend in each
  // direction; for a fill up or left the first position is the one farthest from the source.
  std::uint32_t first_position() const { return vertical() ? dst_.r0 : dst_.c0; }
  std::uint32_t last_position() const { return vertical() ? dst_.r1 : dst_.c1; }

  // The line's series and its source cells with the styles they show, read once per line.
  struct Line {
    std::uint32_t across = 0;  // the column of a vertical line, the row of a horizontal one
    FillSeries series;
    std::vector<CellRef> sources;
    std::vector<StyleId> styles;
  };

  // Sources are read top to bottom or left to right for fills up and left too. The series
  // therefore has one orientation, and the direction shows solely in the sign of the offset.
  Line line(std::uint32_t index, FillMode mode) const {
    Line out;
    out.across = (vertical() ? src_.c0 : src_.r0) + index;
    const std::uint32_t n = vertical() ? src_.r1 - src_.r0 + 1 : src_.c1 - src_.c0 + 1;
    out.sources.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      out.sources.push_back(vertical() ? CellRef{sheet_, src_.r0 + i, out.across}
                                       : CellRef{sheet_, out.across, src_.c0 + i});
      out.styles.push_back(workbook_->cell_style_id(out.sources.back()));
    }
    out.series = fill_series(fill_seeds_of_cells(*workbook_, out.sources), mode);
    return out;
  }

  // What the destination cell at `position` along the line takes: the line's series value, else
  // the content of the source it repeats, a formula moved with it.
  struct Planned {
    std::size_t source = 0;  // index into the line's sources
    std::optional<formula::Value> value;
  };
  // With sources in rows 2 to 4, row 5 has offset 3 and repeats source 0, and row 1 has offset -1
  // and repeats source 2. The source index is set even when the series gives a value, because the
  // cell takes its style from that source.
  Planned planned_at(const Line& line, std::uint32_t position) const {
    const std::uint32_t first = vertical() ? src_.r0 : src_.c0;
    const auto n = static_cast<std::int64_t>(line.sources.size());
    const std::int64_t d = std::int64_t{position} - first;
    return {static_cast<std::size_t>(non_negative_mod(d, n)), series_value_at(line.series, d)};
  }

 private:
  FillPlan(const model::Workbook& workbook, SheetId sheet, const CellRect& src,
           const CellRect& dst, FillDirection direction)
      : workbook_(&workbook), sheet_(sheet), src_(src), dst_(dst), direction_(direction) {}

  // Borrowed: the plan reads the workbook again for each line, so the workbook must outlive it and
  // stay unchanged while lines are being made.
  const model::Workbook* workbook_;
  SheetId sheet_;
  CellRect src_;
  CellRect dst_;
  FillDirection direction_;
};

}  // namespace

CoreResult<CellsBlock> plan_fill(const model::Workbook& workbook, SheetId sheet,
                                 const CellRect& src, const CellRect& dst, FillMode mode) {
  auto plan = FillPlan::make(workbook, sheet, src, dst);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The source contents as stored; each source formula is moved from its own cell, so that its
  // copies share one tree and read as the source's own text moved would.
  const formula::CellBlock sources = workbook.engine.block_image({sheet, src.r0, src.c0, src.r1, src.c1});
  // Points into `sources`, which must stay alive and unchanged while cells are planned. A position
  // that is missing here is an empty source cell.
  std::unordered_map<std::uint64_t, const formula::BlockCell*> source_at;
  for (const formula::BlockColumn& column : sources.columns) {
    for (const formula::BlockCell& cell : column.cells)
      source_at.emplace(formula::pack_position(cell.row, column.col), &cell);
  }
  CellsBlock block;
  block.cells.area = {sheet, dst.r0, dst.c0, dst.r1, dst.c1};
  block.styles.clears_rest = true;  // every destination cell takes its source's style
  std::unordered_map<std::uint64_t, std::uint32_t> moved_formulas;  // by source position
  const auto cell_at = [&](const FillPlan::Line& line, std::uint32_t row, std::uint32_t col,
                           std::uint32_t position) {
    FillPlan::Planned planned = plan->planned_at(line, position);
    // Style 0 is not listed, since clears_rest already covers the cells without an entry.
    if (const StyleId style = line.styles[planned.source]; style != 0)
      block.styles.add(row, col, style);
    // Starts as an empty literal and is returned like that for an empty source, so the destination
    // cell is emptied, not skipped.
    formula::BlockCell out{row, formula::BlockCell::kLiteral, {}};
    if (planned.value) {
      out.value = std::move(*planned.value);
      return out;
    }
    const CellRef& source = line.sources[planned.source];
    const std::uint64_t key = formula::pack_position(source.row, source.col);
    const auto found = source_at.find(key);
    if (found == source_at.end()) return out;
    const formula::BlockCell& held = *found->second;
    if (held.formula == formula::BlockCell::kLiteral) {
      out.value = held.value;
      return out;
    }
    // The index recorded is the current size, which is where the push below puts the formula;
    // nothing may be added to the list in between. Later copies of the same source find the entry
    // and reuse its index.
    auto [index, fresh] =
        moved_formulas.try_emplace(key, static_cast<std::uint32_t>(block.cells.formulas.size()));
    if (fresh) {
      const formula::BlockFormula& former = sources.formulas[held.formula];
      std::shared_ptr<const formula::Expr> own = former.tree;
      // A source may share a tree written from another cell's position. If the tree's origin is A1
      // and the source is A3, it is moved by two rows to read as A3's own formula; with equal
      // origins the tree is shared without a copy.
      if (former.origin != key) {
        own = std::make_shared<const formula::Expr>(formula::offset_formula(
            *former.tree, std::int64_t{source.row} - formula::position_row(former.origin),
            std::int64_t{source.col} - formula::position_col(former.origin)));
      }
      block.cells.formulas.push_back({key, std::move(own), nullptr});
    }
    out.formula = index->second;
    return out;
  };
  // All lines are read before any cell is planned, because a horizontal fill needs each of them
  // again for every destination column.
  std::vector<FillPlan::Line> lines;
  for (std::uint32_t index = 0; index < plan->line_count(); ++index)
    lines.push_back(plan->line(index, mode));
  // The block is stored by columns. A vertical line is one column, so it is written in one run; a
  // horizontal line is a row, so each destination column collects one cell from every line, in
  // ascending row order.
  if (plan->vertical()) {
    for (const FillPlan::Line& line : lines) {
      formula::BlockColumn& column = block.cells.columns.emplace_back();
      column.col = line.across;
      // The reservation must come first: it fixes the buffer that is faulted in, and the pushes
      // below then fill it without moving it.
      column.cells.reserve(dst.r1 - dst.r0 + 1);
      // Faulted in on the pool: the cells are then written one by one into pages already there.
      platform::fault_in(column.cells.data(), column.cells.capacity() * sizeof(formula::BlockCell));
      for (std::uint32_t row = dst.r0; row <= dst.r1; ++row)
        column.cells.push_back(cell_at(line, row, line.across, row));
    }
  } else {
    for (std::uint32_t col = dst.c0; col <= dst.c1; ++col) {
      formula::BlockColumn& column = block.cells.columns.emplace_back();
      column.col = col;
      for (const FillPlan::Line& line : lines)
        column.cells.push_back(cell_at(line, line.across, col, col));
    }
  }
  return block;
}

// The source is read in full before anything is written, and a refused plan returns here with the
// workbook unchanged.
CoreResult<CommandOutcome> fill_range(ExecContext& ctx, SheetId sheet, const CellRect& src,
                                      const CellRect& dst, FillMode mode) {
  auto block = plan_fill(ctx.workbook(), sheet, src, dst, mode);
  if (!block) return std::unexpected(std::move(block.error()));
  return write_cell_block(ctx, std::make_shared<const CellsBlock>(std::move(*block)));
}

// Gives the display text of the destination cell farthest from the source. A bad sheet or
// rectangle is an error, while a cell with nothing to show is a success holding no text.
CoreResult<std::optional<std::string>> query_fill_preview(const model::Workbook& workbook,
                                                          SheetId sheet, const CellRect& src,
                                                          const CellRect& dst, FillMode mode) {
  auto plan = FillPlan::make(workbook, sheet, src, dst);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The farthest cell: the first of the first line before the source, else the last of the last.
  const bool before = plan->before_source();
  // Only this one line is read, so the cost does not grow with the number of lines or the length
  // of the destination.
  const FillPlan::Line line = plan->line(before ? 0 : plan->line_count() - 1, mode);
  FillPlan::Planned planned =
      plan->planned_at(line, before ? plan->first_position() : plan->last_position());
  formula::Value value;
  if (planned.value) {
    value = std::move(*planned.value);
  } else {
    const formula::CellView source = workbook.engine.cell_entry(line.sources[planned.source]);
    // A repeated source that is not a literal has no preview: the plan names the source cell but
    // does not work out the result of a moved formula.
    if (source.kind != formula::CellView::Kind::Literal) return std::nullopt;
    value = source.literal;
  }
  // Formatted with the source's style, the one plan_fill gives the destination, so a date series
  // previews as dates and not as bare numbers.
  const auto& code = workbook.styles.style_by_id(line.styles[planned.source]).number_format;
  std::string text =
      model::format_cell_value(value, code ? std::optional<std::string_view>(*code) : std::nullopt)
          .text();
  // Blank text counts as no preview. Once a visible character is known to exist, the search from
  // the end must find one too, so the second erase has a valid position.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  text.erase(0, first);
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

namespace json = platform::json;

namespace {

using commands::FillRange;

// All four fields are required, the mode included: a message without one is not given a default.
constexpr json::Struct kFillRange{"struct variant NorvaCommand::FillRange",
                                  json::required("sheet", &FillRange::sheet),
                                  json::required("src", &FillRange::src),
                                  json::required("dst", &FillRange::dst),
                                  json::required("mode", &FillRange::mode)};

CellRect ordered(const CellRect& rect) {
  return {std::min(rect.r0, rect.r1), std::min(rect.c0, rect.c1), std::max(rect.r0, rect.r1),
          std::max(rect.c0, rect.c1)};
}

}  // namespace

NORVA_COMMAND_FIELDS(FillRange, kFillRange)

CoreResult<CommandOutcome> Descriptor<FillRange>::apply(ExecContext& ctx, const FillRange& command) {
  model::Workbook& workbook = ctx.workbook();
  // The ordered corners serve the array check alone; fill_range receives the rectangles as they
  // were sent.
  const CellRect dst = ordered(command.dst);
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = workbook.check_array_parts({command.sheet, dst.r0, dst.c0, dst.r1, dst.c1}); !ok) {
    return std::unexpected(CoreError(std::move(ok.error())));
  }
  return fill_range(ctx, command.sheet, command.src, command.dst, command.mode);
}

// Asks about the destination alone, since a fill reads its source and does not write to it.
CoreResult<void> Descriptor<FillRange>::guard(const model::Workbook& workbook,
                                              const FillRange& command) {
  return guards::range_unlocked(workbook, command.sheet, command.dst);
}

}  // namespace norva::core
