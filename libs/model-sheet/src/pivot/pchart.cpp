/*
 * Turns a rendered pivot table into chart data and updates the charts bound to pivots.
 * refresh_pivot_charts looks up the stored output of each bound chart's pivot and passes it to
 * pivot_chart_series, which maps leaf lines to sheet rows and columns. Labels and values become
 * sheet references where the cells form one block, and literal copies otherwise.
 * rebuild_pivot_chart_series then folds the result into the chart's existing series. Nothing is
 * recomputed here, so pivot_outputs must be current before a refresh.
 */
#include "norva/model_sheet/pivot/pchart.hpp"

#include <algorithm>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

namespace {

constexpr std::uint8_t kItemCode = 12;

std::string reference(std::string_view sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                      std::uint32_t c1) {
  return quote_sheet_name(sheet) + a1_range_text(r0, c0, r1, c1);
}

// A range reference can only describe an unbroken run, so {4,5,6} passes and {4,5,7} does not. An
// empty list also passes, which is why callers test for emptiness before using front() or back().
bool consecutive(const std::vector<std::uint32_t>& rows) {
  for (std::size_t index = 1; index < rows.size(); ++index) {
    if (rows[index] != rows[index - 1] + 1) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    if (index > 0) out += " - ";
    out += texts[index];
  }
  return out;
}

}  // namespace

std::string output_cell_text(const PivotOutput& output, std::uint32_t row, std::uint32_t col) {
  const OutputCell* cell = output_cell_at(output, row, col);
  if (!cell) return {};
  const std::optional<std::string_view> format =
      cell->number_format ? std::optional<std::string_view>(*cell->number_format) : std::nullopt;
  return format_cell_value(cell->value, format).text();
}

// A line counts as a leaf unless the very next line is an item line whose longer key path begins
// with its own. Paths [A], [A,x], [A,y], [B] give positions 1, 2 and 3. Only one line ahead is
// examined, so this relies on children directly following their parent.
std::vector<std::size_t> leaf_line_positions(const std::vector<LineRef>& lines) {
  std::vector<std::size_t> leaves;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const LineRef& line = lines[index];
    if (line.function_code != kItemCode) continue;
    if (index + 1 < lines.size()) {
      const LineRef& next = lines[index + 1];
      const bool descendant = next.function_code == kItemCode &&
                              next.key_path.size() > line.key_path.size() &&
                              std::equal(line.key_path.begin(), line.key_path.end(),
                                         next.key_path.begin());
      if (descendant) continue;
    }
    leaves.push_back(index);
  }
  return leaves;
}

PivotChartData pivot_chart_series(const PivotOutput& output, std::string_view sheet_name) {
  PivotChartData data;
  const std::uint32_t top = output.body.r0;
  const std::uint32_t c0 = output.body.c0;
  const std::uint32_t h = output.header_rows;
  const std::uint32_t d = output.row_header_cols;
  std::vector<std::uint32_t> rows;
  // Positions count from the first body line, so with r0 = 3 and two header rows, position 4 is
  // sheet row 9.
  for (std::size_t position : leaf_line_positions(output.row_lines))
    rows.push_back(top + h + static_cast<std::uint32_t>(position));
  std::vector<std::uint32_t> cols;
  for (std::size_t position : leaf_line_positions(output.col_lines))
    cols.push_back(c0 + d + static_cast<std::uint32_t>(position));

  if (d > 0 && !rows.empty()) {
    // One label column can still hold several nested row fields, and a plain reference would then
    // lose the outer labels, so that case takes the literal path.
    if (d == 1 && output.row_fields.size() <= 1 && consecutive(rows)) {
      data.categories = RefData{reference(sheet_name, rows.front(), c0, rows.back(), c0), {}};
    } else {
      LiteralData labels;
      // Labels in force at the current row, outermost first. It outlives each leaf so that a
      // parent label shown once still prefixes all its children.
      std::vector<std::pair<std::uint8_t, std::string>> stack;
      std::uint32_t cursor = top + h;
      for (std::uint32_t leaf : rows) {
        for (std::uint32_t row = cursor; row <= leaf; ++row) {
          for (std::uint32_t col = c0; col < c0 + d; ++col) {
            const OutputCell* cell = output_cell_at(output, row, col);
            if (!cell || cell->role != PivotCellRole::row_label) continue;
            // Drops labels at this depth or deeper: with [North, Apples] held, a level 1 label
            // Pears cuts the stack to [North] and yields "North - Pears".
            if (stack.size() > cell->level) stack.resize(cell->level);
            stack.emplace_back(cell->level, output_cell_text(output, row, col));
          }
        }
        cursor = leaf + 1;
        std::vector<std::string> texts;
        for (const auto& entry : stack)
          texts.push_back(entry.second);
        labels.values.emplace_back(joined(texts));
      }
      data.categories = std::move(labels);
    }
  }

  for (std::uint32_t x : cols) {
    PivotChartSeries series;
    std::vector<std::uint32_t> label_rows;
    for (std::uint32_t row = top; row < top + h; ++row) {
      const OutputCell* cell = output_cell_at(output, row, x);
      if (cell && cell->role == PivotCellRole::col_label) label_rows.push_back(row);
    }
    if (label_rows.size() == 1) {
      series.name = RefText{reference(sheet_name, label_rows[0], x, label_rows[0], x), {}};
    } else if (label_rows.size() > 1) {
      std::vector<std::string> texts;
      for (std::uint32_t row : label_rows)
        texts.push_back(output_cell_text(output, row, x));
      series.name = LiteralText{joined(texts)};
    } else {
      std::string name = "Total";
      // Walks the header rows bottom up; testing before the decrement lets the unsigned counter
      // reach top and stop there. The first header cell ends the search, even when its text is
      // rejected and the name stays Total.
      for (std::uint32_t row = top + h; row-- > top;) {
        const OutputCell* cell = output_cell_at(output, row, x);
        if (!cell || cell->role != PivotCellRole::header) continue;
        std::string text = output_cell_text(output, row, x);
        if (!text.empty() && text != "Column Labels") name = std::move(text);
        break;
      }
      series.name = LiteralText{std::move(name)};
    }
    if (rows.empty()) {
      series.values = LiteralData{};
    } else if (consecutive(rows)) {
      series.values = RefData{reference(sheet_name, rows.front(), x, rows.back(), x), {}};
    } else {
      LiteralData values;
      for (std::uint32_t row : rows) {
        const OutputCell* cell = output_cell_at(output, row, x);
        if (cell && cell->value.is_number()) {
          values.values.emplace_back(cell->value.number());
        } else {
          values.values.emplace_back(std::monostate{});
        }
      }
      series.values = std::move(values);
    }
    data.series.push_back(std::move(series));
  }
  return data;
}

// Series are matched by index alone. An old series keeps everything except its name, values and
// categories; with three old and five computed, the last two start from a default Series. Old ones
// past the computed count are dropped.
std::vector<Series> rebuild_pivot_chart_series(std::vector<PivotChartSeries> computed,
                                               std::vector<Series> previous) {
  std::vector<Series> out;
  const std::size_t count = std::min(computed.size(), kMaxPivotChartSeries);
  out.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    Series series = index < previous.size() ? std::move(previous[index]) : Series{};
    series.name = std::move(computed[index].name);
    series.values = std::move(computed[index].values);
    series.categories.reset();
    out.push_back(std::move(series));
  }
  return out;
}

void refresh_pivot_charts(Workbook& workbook) {
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (sheet >= workbook.sheets.size()) continue;
    for (ChartObject& chart : workbook.sheets[sheet].charts) {
      if (!chart.pivot) continue;
      // The pivot may live on another sheet than its chart, so references take the name of the
      // located sheet. A failed lookup leaves the chart with the data it already had.
      const auto located = locate_pivot(workbook, *chart.pivot);
      if (!located) continue;
      const SheetModel& model = workbook.sheet_model(located->first);
      auto output = model.pivot_outputs.find(*chart.pivot);
      const auto name = workbook.engine.sheet_name(located->first);
      if (output == model.pivot_outputs.end() || !name) continue;
      PivotChartData data = pivot_chart_series(output->second, *name);
      chart.chart.categories = std::move(data.categories);
      chart.chart.series =
          rebuild_pivot_chart_series(std::move(data.series), std::move(chart.chart.series));
    }
  }
}

}  // namespace norva::model
