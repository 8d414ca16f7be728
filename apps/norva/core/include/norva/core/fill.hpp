#pragma once
// The fill handle: how a source line continues as a series (linear trends, weekday and month
// names, texts ending in a counter) or repeats with its formulas moved, the planner that fillRange
// and fillPreview share, and the input rewriting that paste and fill use to move formulas.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/core/cell_commands.hpp"
#include "norva/core/doc.hpp"
#include "norva/engine_formula/transform.hpp"

namespace norva::core {

// One source cell as the series recognition sees it.
struct NumberSeed {
  double value = 0;
  bool is_date = false;  // the cell's number format shows a date or a time
};
struct TextSeed {
  std::string text;
};
struct OtherSeed {};
using FillSeed = std::variant<OtherSeed, NumberSeed, TextSeed>;

enum class NameCase : std::uint8_t { upper, lower, as_listed };

struct NoSeries {};
struct LinearSeries {
  double intercept = 0;
  double slope = 0;
};
struct NameListSeries {
  std::size_t list = 0;  // into the built-in name lists
  std::size_t start = 0;
  std::size_t step = 1;
  NameCase name_case = NameCase::as_listed;
};
struct TextNumberSeries {
  std::string prefix;
  unsigned width = 1;
  double start = 0;
  double step = 1;
};
using FillSeries = std::variant<NoSeries, LinearSeries, NameListSeries, TextNumberSeries>;

// The four fixed English lists: short and long weekday names, short and long month names.
std::span<const std::string_view> fill_name_list(std::size_t list);
inline constexpr std::size_t kFillNameListCount = 4;

struct TrailingNumber {
  std::string_view prefix;  // never empty
  std::uint64_t value = 0;
  unsigned digits = 0;  // 1 to 15
};
// The run of ASCII digits ending a text; none when there is none, it is the whole text, or it is
// 16 digits or longer.
std::optional<TrailingNumber> split_trailing_number(std::string_view text);

// The least-squares line over positions 0 … n − 1: (intercept, slope).
std::pair<double, double> fit_line(std::span<const double> values);
// A generated number rounded to 15 significant digits, dropping the binary residue of steps.
double round_fill_value(double value);
bool has_zero_padded_number(std::span<const TrailingNumber> numbers);

// The seed readers: each stops at the first seed that does not fit.
std::optional<std::vector<NumberSeed>> seed_numbers(std::span<const FillSeed> seeds);
std::optional<std::vector<std::string_view>> seed_texts(std::span<const FillSeed> seeds);
// The index of the first entry each text equals without regard to ASCII case.
std::optional<std::vector<std::size_t>> seed_list_positions(std::span<const std::string_view> texts,
                                                            std::span<const std::string_view> list);
std::optional<std::vector<TrailingNumber>> seed_trailing_numbers(std::span<const FillSeed> seeds);
std::vector<double> trailing_numbers_as_reals(std::span<const TrailingNumber> numbers);

// The seeds of source cells, in the order given.
std::vector<FillSeed> fill_seeds_of_cells(const model::Workbook& workbook,
                                          std::span<const CellRef> cells);
FillSeries fill_series(std::span<const FillSeed> seeds, FillMode mode);
// The series at offset k from the first seed (negative before it); none: the cell is copied.
std::optional<formula::Value> series_value_at(const FillSeries& series, std::int64_t k);

// An input text with a formula's relative references moved by (rows, cols); a text that is no
// formula, does not parse, or is not moved comes back as it is.
std::string parse_cell_input(std::string_view input, std::int64_t rows, std::int64_t cols);
// The formula of the cell at (src_row, src_col) pasted transposed to (dst_row, dst_col).
std::string transpose_formula_input(std::string_view input, std::uint32_t src_row,
                                    std::uint32_t src_col, std::uint32_t dst_row,
                                    std::uint32_t dst_col);
// The formula rewritten for a moved block; none when nothing in it changes.
std::optional<std::string> rewrite_formula_input_if_changed(std::string_view input,
                                                            const formula::MoveRecord& move);

// Checks the two rectangles and plans every destination cell as one block of the destination.
CoreResult<CellsBlock> plan_fill(const model::Workbook& workbook, SheetId sheet,
                                 const CellRect& src, const CellRect& dst, FillMode mode);
CoreResult<CommandOutcome> fill_range(ExecContext& ctx, SheetId sheet, const CellRect& src,
                                      const CellRect& dst, FillMode mode);
// The text the farthest cell of the fill would show; only that cell is planned.
CoreResult<std::optional<std::string>> query_fill_preview(const model::Workbook& workbook,
                                                          SheetId sheet, const CellRect& src,
                                                          const CellRect& dst, FillMode mode);

}  // namespace norva::core
