/*
 * Runs sorting and filtering against in-memory workbooks and checks what ends up in cells, rows
 * and sheet state. Helpers type texts into a column and read input texts back, so moved formulas
 * and leading apostrophes stay visible. The sort tests compare sort_range with written-out results
 * and with a reference sort. The filter tests prepare a filter's columns, then judge rows one at a
 * time or by a walk over the column, and the two must agree. Storing a filter hides nothing by
 * itself; reapplying it changes the rows, which carry separate marks for hidden and filtered.
 */
#include "norva/model_sheet/sortfilter_workbook.hpp"

#include <gtest/gtest.h>

#include <random>

namespace norva::model {
namespace {

// Returns nothing because ASSERT_TRUE needs a void function; a failed input ends this helper,
// while the calling test goes on.
void fill_column(Workbook& book, std::uint32_t col, std::uint32_t first_row,
                 const std::vector<std::string>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const CellRef cell{0, first_row + static_cast<std::uint32_t>(i), col};
    // An empty text leaves the cell unwritten, so it makes a gap in the column, not a cell holding
    // an empty text.
    if (inputs[i].empty()) continue;
    ASSERT_TRUE(book.set_cell_input(cell, inputs[i])) << inputs[i];
  }
}

std::vector<std::string> column_texts(const Workbook& book, std::uint32_t col, std::uint32_t r0,
                                      std::uint32_t r1) {
  std::vector<std::string> out;
  for (std::uint32_t row = r0; row <= r1; ++row)
    out.push_back(book.cell_input_text({0, row, col}));
  return out;
}

// A hidden row with filtered false is one the user hid; with filtered true the filter hid it. The
// filter tests below depend on that difference.
RowInfo hidden_row(bool filtered) {
  RowInfo info;
  info.hidden = true;
  info.filtered = filtered;
  return info;
}

ColInfo hidden_col() {
  ColInfo info;
  info.hidden = true;
  return info;
}

// col is a sheet index, not an offset into the range; when a sort goes across columns it names a
// row.
SortKey key(std::uint32_t col, bool ascending) { return SortKey{col, ascending, {}, {}, {}}; }

TEST(SortRange, OneColumnByKindsCaseAndLists) {
  // A leading apostrophe enters a text, so '10 is the text 10. The text kind compares it with 9
  // character by character, and '1' comes first. The custom list matches without regard to case:
  // LOW is entry 0 and high entry 2, ahead of the unlisted 5 and x, and a descending sort turns
  // that whole order round. A formula giving an empty text is not blank: it sorts before "a",
  // where a blank would go last.
  const struct {
    std::string_view label;
    std::vector<std::string> inputs;
    SortKey key;
    bool case_sensitive;
    std::vector<std::string> sorted;
  } cases[] = {
      {"kinds ascending", {"3", "b", "TRUE", "#N/A", "", "A"}, key(0, true), false,
       {"3", "A", "b", "TRUE", "#N/A", ""}},
      {"kinds descending, blanks last", {"3", "b", "TRUE", "#N/A", "", "A"}, key(0, false), false,
       {"#N/A", "TRUE", "b", "A", "3", ""}},
      {"case kept in order", {"Apple", "apple"}, key(0, true), false, {"Apple", "apple"}},
      {"lower case first", {"Apple", "apple"}, key(0, true), true, {"apple", "Apple"}},
      {"errors keep order", {"#DIV/0!", "#N/A"}, key(0, false), false, {"#DIV/0!", "#N/A"}},
      {"auto: numbers first", {"'10", "9"}, key(0, true), false, {"9", "'10"}},
      {"numbers kind", {"'10", "9"}, SortKey{0, true, SortDataKind::Numbers, {}, {}}, false, {"9", "'10"}},
      {"text kind", {"9", "'10"}, SortKey{0, true, SortDataKind::Text, {}, {}}, false, {"'10", "9"}},
      {"custom list", {"high", "LOW", "x", "5"},
       SortKey{0, true, SortDataKind::Auto, SortOnValues{}, std::vector<std::string>{"Low", "Medium", "High"}},
       false, {"LOW", "high", "5", "x"}},
      {"custom list descending", {"high", "LOW", "x", "5"},
       SortKey{0, false, SortDataKind::Auto, SortOnValues{}, std::vector<std::string>{"Low", "Medium", "High"}},
       false, {"x", "5", "high", "LOW"}},
      {"empty text formula before texts", {"b", "=\"\"", "a"}, key(0, true), false,
       {"=\"\"", "a", "b"}},
  };
  for (const auto& c : cases) {
    Workbook book;
    fill_column(book, 0, 0, c.inputs);
    // Row indexes are inclusive, so an empty inputs list would wrap here; each case needs at least
    // one entry.
    const auto last = static_cast<std::uint32_t>(c.inputs.size() - 1);
    ASSERT_TRUE(sort_range(book, {0, 0, 0, last, 0}, {{c.key}, false, c.case_sensitive, false}))
        << c.label;
    EXPECT_EQ(column_texts(book, 0, 0, last), c.sorted) << c.label;
  }
}

TEST(SortRange, HeaderHiddenRowsAndRecordedState) {
  Workbook book;
  fill_column(book, 0, 0, {"head", "5", "4", "hidden", "2", "1"});
  fill_column(book, 1, 0, {"h2", "e", "d", "x", "b", "a"});
  // Row 3 is hidden, so it keeps its place and values while the visible rows 1, 2, 4 and 5
  // exchange theirs: 5, 4, 2, 1 becomes 1, 2, 4, 5. Column B travels with the keys.
  ASSERT_TRUE(book.set_row_info(0, 3, hidden_row(false)));
  ASSERT_TRUE(sort_range(book, {0, 0, 0, 5, 1}, {{key(0, true)}, true, false, false}));
  EXPECT_EQ(column_texts(book, 0, 0, 5),
            (std::vector<std::string>{"head", "1", "2", "hidden", "4", "5"}));
  EXPECT_EQ(column_texts(book, 1, 0, 5), (std::vector<std::string>{"h2", "a", "b", "x", "d", "e"}));
  // The recorded range starts at row 1, below the header, though the request began at row 0.
  EXPECT_EQ(book.sheet_model(0).sort_state, (SortState{1, 0, 5, 1, {key(0, true)}, false, false}));

  Workbook one;
  // With a header flag and a single row nothing is left to sort; the recorded start stays at 0 and
  // does not pass the range's end.
  fill_column(one, 0, 0, {"only"});
  ASSERT_TRUE(sort_range(one, {0, 0, 0, 0, 0}, {{key(0, true)}, true, false, false}));
  EXPECT_EQ(one.sheet_model(0).sort_state->r0, 0u);

  Workbook empty;
  // Sorting blank cells succeeds and reports no changed cells, yet the sort is still recorded on
  // the sheet.
  const auto outcome = sort_range(empty, {0, 0, 0, 9, 2}, {{key(1, false)}, false, false, false});
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->changed.empty());
  EXPECT_TRUE(empty.sheet_model(0).sort_state);
}

TEST(SortRange, FormulasMoveWithTheirLines) {
  Workbook book;
  // Ascending, row 4 with the value 5 moves up to row 0. Relative references shift by the same
  // four rows: =A5*2 becomes =A1*2 and gives 10, $A$5 stays put, and =A1 would point above the
  // sheet, so it turns into #REF!.
  fill_column(book, 0, 0, {"9", "8", "7", "6", "5"});
  fill_column(book, 1, 0, {"", "", "", "", "=A5*2"});
  fill_column(book, 2, 0, {"", "", "", "", "=$A$5"});
  fill_column(book, 3, 0, {"", "", "", "", "=A1"});
  ASSERT_TRUE(sort_range(book, {0, 0, 0, 4, 3}, {{key(0, true)}, false, false, false}));
  EXPECT_EQ(book.cell_input_text({0, 0, 1}), "=A1*2");
  EXPECT_EQ(book.cell_input_text({0, 0, 2}), "=$A$5");
  EXPECT_EQ(book.cell_input_text({0, 0, 3}), "=#REF!");
  EXPECT_EQ(book.cell_value_at({0, 0, 1}).number(), 10.0);
}

TEST(SortRange, Refusals) {
  Workbook book;
  fill_column(book, 0, 0, {"2", "1"});
  // The merge lies at D1:E1 in the header row; a header does not take part in the sort, but a
  // merge there refuses it all the same.
  ASSERT_TRUE(book.add_merge(0, {0, 3, 0, 4}));
  // The range past the grid also covers the merge and still reports an invalid range, so that
  // check comes first.
  const struct {
    std::string_view label;
    SheetRect range;
    SortRequest request;
    std::string message;
  } cases[] = {
      {"reversed", {0, 5, 0, 1, 0}, {{key(0, true)}, false, false, false}, "invalid range"},
      {"no keys", {0, 0, 0, 1, 0}, {{}, false, false, false}, "invalid range"},
      {"key outside", {0, 0, 0, 1, 0}, {{key(1, true)}, false, false, false}, "invalid range"},
      {"past the grid", {0, 0, 0, 1, kLastCol + 1}, {{key(0, true)}, false, false, false},
       "invalid range"},
      {"unknown sheet", {7, 0, 0, 1, 0}, {{key(0, true)}, false, false, false}, "unknown sheet SheetId(7)"},
      {"merged header", {0, 0, 0, 1, 4}, {{key(0, true)}, true, false, false},
       "cannot sort a range containing merged cells"},
  };
  for (const auto& c : cases) {
    const auto result = sort_range(book, c.range, c.request);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error().message(), c.message) << c.label;
  }
  EXPECT_EQ(column_texts(book, 0, 0, 1), (std::vector<std::string>{"2", "1"}));
  EXPECT_FALSE(book.sheet_model(0).sort_state);
}

// A reference sort of small random ranges, written out line by line, against sort_range.
TEST(SortRange, MatchesAReferenceSortOnRandomRanges) {
  std::mt19937 random(7);
  // The pool holds no formulas, since the expected texts are moved unchanged. "'2" is a text
  // beside the number 2.
  const std::vector<std::string> pool = {"1", "2", "10", "a", "B", "b", "TRUE", "#N/A", "", "'2"};
  for (int round = 0; round < 60; ++round) {
    // The remainders by 3 and 2 give all four mixes of direction and header within six rounds;
    // round 0 has both, round 1 neither.
    const bool by_columns = round % 3 == 0;
    const bool header = round % 2 == 0;
    const std::uint32_t lines = 2 + random() % 7, band = 1 + random() % 3;
    Workbook book;
    std::vector<std::vector<std::string>> grid(lines, std::vector<std::string>(band));
    for (std::uint32_t line = 0; line < lines; ++line) {
      for (std::uint32_t b = 0; b < band; ++b) {
        grid[line][b] = pool[random() % pool.size()];
        const CellRef cell = by_columns ? CellRef{0, b, line} : CellRef{0, line, b};
        if (!grid[line][b].empty()) {
          ASSERT_TRUE(book.set_cell_input(cell, grid[line][b]));
        }
      }
    }
    std::vector<bool> hidden(lines);
    for (std::uint32_t line = header ? 1 : 0; line < lines; ++line) {
      hidden[line] = random() % 5 == 0;
      if (!hidden[line]) continue;
      if (by_columns) {
        ASSERT_TRUE(book.set_col_info(0, line, hidden_col()));
      } else {
        ASSERT_TRUE(book.set_row_info(0, line, hidden_row(false)));
      }
    }
    const std::vector<SortKey> keys = {key(random() % band, random() % 2 == 0),
                                       key(random() % band, random() % 2 == 0)};
    std::vector<std::uint32_t> visible;
    for (std::uint32_t line = header ? 1 : 0; line < lines; ++line)
      if (!hidden[line]) visible.push_back(line);
    // Sort key values straight from the typed texts, then a plain stable sort.
    std::vector<std::uint32_t> order = visible;
    // Reads the live workbook, so the reference order has to be finished before sort_range moves
    // the cells.
    const auto value_of = [&](std::uint32_t line, std::uint32_t b) {
      const CellRef cell = by_columns ? CellRef{0, b, line} : CellRef{0, line, b};
      return book.cell_value_at(cell);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      for (const SortKey& k : keys) {
        const auto result = compare_sort_values(sort_key_of_value(k, value_of(x, k.col)),
                                                sort_key_of_value(k, value_of(y, k.col)),
                                                k.ascending, false);
        if (result != 0) return result < 0;
      }
      return false;
    });
    std::vector<std::vector<std::string>> expected = grid;
    for (std::size_t i = 0; i < visible.size(); ++i)
      expected[visible[i]] = grid[order[i]];
    const SheetRect range = by_columns ? SheetRect{0, 0, 0, band - 1, lines - 1}
                                       : SheetRect{0, 0, 0, lines - 1, band - 1};
    ASSERT_TRUE(sort_range(book, range, {keys, header, false, by_columns}));
    for (std::uint32_t line = 0; line < lines; ++line) {
      for (std::uint32_t b = 0; b < band; ++b) {
        const CellRef cell = by_columns ? CellRef{0, b, line} : CellRef{0, line, b};
        EXPECT_EQ(book.cell_input_text(cell), expected[line][b])
            << "round " << round << " line " << line << " band " << b;
      }
    }
  }
}

// Judges one cell of column A, row 1, under the filter, with the column's other values.
struct PredicateCase {
  std::string_view label;
  Filter filter;
  std::vector<std::string> column;  // rows 1.. of column A
  // passes[i] belongs to sheet row i + 1, as row 0 is the filter's header.
  std::vector<bool> passes;
};

// A value list compares whole texts literally, so app* matches just the cell app*, while Eq reads
// a* as a pattern. Contains and EndsWith take their characters literally. Numbers and texts stay
// apart: Eq 5 accepts a typed 5.0 but not the text 5, and Gt "b" turns the number 9 away. Ne and
// NotContains pass empty cells.
TEST(FilterPredicates, EachKindJudgesCells) {
  // With all set to true the criteria must hold together; otherwise one is enough. With no
  // criteria and all set, both test cells pass.
  const auto custom = [](std::vector<Criterion> criteria, bool all = false) {
    return Filter(CustomFilter{std::move(criteria), all});
  };
  // Top 2 of 10, 20, 20, 30 has 20 as its second value, so three cells pass by the tie. Ten
  // percent of five cells is half a cell, and one still passes. Text is left out of the numbers:
  // with '30 counted, the average of 1, 2, 3 would be 9 rather than 2, and 3 would fail. A value
  // equal to the average is neither above nor below it.
  const PredicateCase cases[] = {
      {"values ignore case, no wildcards", ValuesFilter{{"apple", "app*"}},
       {"Apple", "APPLE", "apples", "app*", "appx"}, {true, true, false, true, false}},
      {"empty text passes empty cells", ValuesFilter{{""}}, {"", "x"}, {true, false}},
      {"empty list passes nothing", ValuesFilter{}, {"a", ""}, {false, false}},
      {"top 2 with ties", Top10Filter{true, false, 2}, {"10", "20", "20", "30"},
       {false, true, true, true}},
      {"top 10 percent of five", Top10Filter{true, true, 10}, {"1", "2", "3", "4", "5"},
       {false, false, false, false, true}},
      {"top 0 passes nothing", Top10Filter{true, false, 0}, {"1", "2"}, {false, false}},
      {"bottom 1, text 30 left out", Top10Filter{false, false, 1}, {"'30", "5", "3"},
       {false, false, true}},
      {"above average", DynamicValueFilter{DynamicFilter::AboveAverage}, {"1", "2", "3", "'30"},
       {false, false, true, false}},
      {"below average", DynamicValueFilter{DynamicFilter::BelowAverage}, {"1", "2", "3"},
       {true, false, false}},
      {"custom without criteria", custom({}, true), {"a", ""}, {true, true}},
      {"eq pattern", custom({{FilterOperator::Eq, "a*"}}), {"Apple", "apricot", "banana"},
       {true, true, false}},
      {"contains is literal", custom({{FilterOperator::Contains, "a*"}}), {"Apple", "xa*y", ""},
       {false, true, false}},
      {"not contains passes empty", custom({{FilterOperator::NotContains, "q"}}), {"", "q"},
       {true, false}},
      {"eq number", custom({{FilterOperator::Eq, "5"}}), {"5", "5.0", "'5"}, {true, true, false}},
      {"ne number", custom({{FilterOperator::Ne, "5"}}), {"'5", "", "5"}, {true, true, false}},
      {"gt text", custom({{FilterOperator::Gt, "b"}}), {"c", "B2", "9", "a"},
       {true, true, false, false}},
      {"and stops at failure",
       custom({{FilterOperator::Ge, "2"}, {FilterOperator::Le, "4"}}, true), {"1", "3", "5"},
       {false, true, false}},
      {"or", custom({{FilterOperator::Eq, "1"}, {FilterOperator::Eq, "5"}}), {"1", "3", "5"},
       {true, false, true}},
      {"begins and ends", custom({{FilterOperator::BeginsWith, "ab"}, {FilterOperator::EndsWith, "?"}}),
       {"abc", "xy?", "x"}, {true, true, false}},
      {"date groups without dates use values", DateGroupsFilter{{"x"}, {{2024, 3, std::nullopt}}},
       {"x", "45366"}, {true, false}},
      {"no fill matches automatic", ColorFilter{AutoColor{}, false}, {"a"}, {true}},
      {"no fill is not red", ColorFilter{Rgb{255, 0, 0}, false}, {"a"}, {false}},
      {"no icon", IconFilter{0, 1}, {"a"}, {false}},
  };
  for (const auto& c : cases) {
    Workbook book;
    fill_column(book, 0, 1, c.column);
    const auto last = static_cast<std::uint32_t>(c.column.size());
    const AutoFilter filter{0, 0, last, 0, {{0, c.filter}}};
    const std::vector<PreparedFilter> prepared = prepare_filter_columns(book, 0, filter);
    CellFormatCache formats;
    for (std::uint32_t row = 1; row <= last; ++row) {
      EXPECT_EQ(row_passes_filters(book, 0, prepared, row, std::nullopt, formats), c.passes[row - 1])
          << c.label << " row " << row;
    }
  }
}

// A block that is most of the sheet is walked, a small one looked up cell by cell: both read
// the same values, blanks, formulas' results and errors included.
TEST(ColumnValues, WalkAndLookUpsReadTheSameCells) {
  Workbook book;
  // Rows 3, 8, 13 and so on stay empty; the other rows divisible by 7 hold texts. The formulas in
  // column D double column B of their own row, so on rows 0 and 14 they multiply a text and give
  // an error.
  for (std::uint32_t row = 0; row < 40; ++row) {
    if (row % 5 == 3) continue;
    ASSERT_TRUE(book.set_cell_input({0, row, 1}, row % 7 == 0 ? "text" + std::to_string(row)
                                                               : std::to_string(row)));
    if (row % 2 == 0) {
      ASSERT_TRUE(book.set_cell_input({0, row, 3}, "=B" + std::to_string(row + 1) + "*2"));
    }
  }
  ASSERT_TRUE(book.set_cell_input({0, 10, 3}, "=1/0"));
  // Number formats from a cell's own style, its row's and its column's, in that order.
  CellStyle own, by_row, by_col;
  own.number_format = "0.0";
  by_row.number_format = "0%";
  by_col.number_format = "#,##0";
  ASSERT_TRUE(book.set_cell_style_id({0, 6, 1}, book.intern_style(own)));
  ASSERT_TRUE(book.set_cell_style_id({0, 20, 3}, book.intern_style(own)));
  // Row 6 in column B and row 20 in column D have their own style over the row's. Row 21 holds no
  // cell in column D, so there the format must come from the row record.
  for (const std::uint32_t row : {6u, 12u, 20u, 21u}) {
    RowInfo styled;
    styled.style = book.intern_style(by_row);
    ASSERT_TRUE(book.set_row_info(0, row, styled));
  }
  ColInfo styled_col;
  styled_col.style = book.intern_style(by_col);
  (*book.sheet_model_mut(0))->put_col_info(3, styled_col);
  const auto same = [&](std::uint32_t first, std::uint32_t last, std::string_view label) {
    // The columns are given out of order and with a repeat; values are still asked for by sheet
    // row and column.
    const ColumnValues values(book, 0, first, last, {3, 1, 3});
    for (std::uint32_t row = first; row <= last; ++row) {
      for (std::uint32_t col : {1u, 3u}) {
        EXPECT_TRUE(formula::values_equal(values.at(row, col), book.cell_value_at({0, row, col})))
            << label << " row " << row << " col " << col;
        EXPECT_EQ(values.number_format(row, col), book.cell_style_ref({0, row, col}).number_format)
            << label << " row " << row << " col " << col;
      }
    }
    // Rows asked out of order find their records too.
    for (std::uint32_t row = last + 1; row-- > first;) {
      EXPECT_EQ(values.number_format(row, 3), book.cell_style_ref({0, row, 3}).number_format)
          << label << " row " << row << " asked backwards";
    }
    // A row after the block reads as empty even where the sheet has data: in the second call row
    // 14 holds text14. A column that was not asked for reads as empty too.
    EXPECT_TRUE(values.at(last + 1, 1).is_empty()) << label;
    EXPECT_TRUE(values.at(first, 2).is_empty()) << label;
  };
  same(0, 39, "walked");
  same(12, 13, "looked up");
}

// The column walk judges as the row-by-row judge does: gaps, number formats from the cell, its
// row and its column, formulas, errors, logicals and spilled pieces, under each kind of filter,
// beside a second filtered column, with either column skipped.
TEST(FilterPredicates, ColumnWalkJudgesAsEachRow) {
  Workbook book;
  // The list starts at row 1. =B4*2 reads the 12.5 at row index 3, SEQUENCE at row 13 spills into
  // rows 14 and 15, which must stay free for it, and rows 18 and 19 lie below the data.
  fill_column(book, 1, 1,
              {"apple", "", "12.5", "=1/0", "TRUE", "APPLE", "45366", "7", "", "=B4*2", "'5", "5",
               "=SEQUENCE(3)", "", "", "x", "12.5"});
  fill_column(book, 2, 1, {"a", "b", "", "a", "a", "b", "a", "", "a", "a", "b", "a", "a", "", "a"});
  CellStyle one_place, dated, percent;
  one_place.number_format = "0.0";
  dated.number_format = "yyyy-mm-dd";
  percent.number_format = "0%";
  ASSERT_TRUE(book.set_cell_style_id({0, 3, 1}, book.intern_style(one_place)));
  RowInfo dated_row;
  // 45366 at row 7 shows as 2024-03-15 through its row's format, which gives the first value list
  // and the date group something to match.
  dated_row.style = book.intern_style(dated);
  ASSERT_TRUE(book.set_row_info(0, 7, dated_row));
  ColInfo percent_col;
  percent_col.style = book.intern_style(percent);
  (*book.sheet_model_mut(0))->put_col_info(2, percent_col);
  const std::uint32_t last = 19;
  const Filter filters[] = {
      ValuesFilter{{"apple", "12.5", "", "2024-03-15", "5", "#DIV/0!"}},
      ValuesFilter{{"x", "true"}},
      CustomFilter{{{FilterOperator::Gt, "b"}}, false},
      CustomFilter{{{FilterOperator::Contains, "p"}, {FilterOperator::Eq, "5"}}, false},
      CustomFilter{{{FilterOperator::NotContains, "a"}}, false},
      Top10Filter{true, false, 3},
      DynamicValueFilter{DynamicFilter::AboveAverage},
      DateGroupsFilter{{"x"}, {{2024, 3, std::nullopt}}},
      ColorFilter{AutoColor{}, false},
  };
  for (const Filter& column_filter : filters) {
    const AutoFilter filter{0, 1, last, 2, {{1, column_filter}, {2, ValuesFilter{{"a", ""}}}}};
    const std::vector<PreparedFilter> prepared = prepare_filter_columns(book, 0, filter);
    for (const std::optional<std::uint32_t> skip : {std::optional<std::uint32_t>(), std::optional(1u),
                                                    std::optional(2u)}) {
      const std::vector<std::uint8_t> passes = rows_passing(book, 0, prepared, 1, last, skip);
      ASSERT_EQ(passes.size(), last);
      CellFormatCache formats;
      for (std::uint32_t row = 1; row <= last; ++row) {
        EXPECT_EQ(passes[row - 1] != 0, row_passes_filters(book, 0, prepared, row, skip, formats))
            << "filter " << column_filter.index() << " skipping " << skip.value_or(99) << " row "
            << row;
      }
    }
  }
}

// The rows of the column's filter judged by the column walk and by the row-by-row judge; the
// first few rows where they differ are reported.
void expect_walk_judges_as_each_row(const Workbook& book, const Filter& column_filter,
                                    std::uint32_t last, std::string_view label) {
  const AutoFilter filter{0, 0, last, 0, {{0, column_filter}}};
  const std::vector<PreparedFilter> prepared = prepare_filter_columns(book, 0, filter);
  const std::vector<std::uint8_t> passes = rows_passing(book, 0, prepared, 1, last, std::nullopt);
  // Stops here on a wrong size, since the loop below indexes passes by row.
  ASSERT_EQ(passes.size(), last);
  CellFormatCache formats;
  // Counts each difference but reports the first five, so a broken walk over a long column does
  // not flood the output; the last check gives the full count.
  std::size_t differing = 0;
  for (std::uint32_t row = 1; row <= last; ++row) {
    const bool expected = row_passes_filters(book, 0, prepared, row, std::nullopt, formats);
    if ((passes[row - 1] != 0) != expected && differing++ < 5)
      ADD_FAILURE() << label << " row " << row;
  }
  EXPECT_EQ(differing, 0u) << label;
}

// A value list judges text cells by their bytes with ASCII case folded: the walk must agree with
// the row-by-row judge on case, on every length of a partial word, around its eight-byte steps and
// its longest, on texts whose other characters lower-case to ASCII, and on formats that change a
// text's display.
TEST(FilterPredicates, TickedTextsMatchAsTheirLowerCase) {
  Workbook book;
  const std::string long_text(70, 'q');
  // KELVIN SIGN lower-cases to an ASCII "k"; A and a with diaeresis are one letter in two cases.
  const std::string kelvin = "\xe2\x84\xaa", upper_a = "\xc3\x84", lower_a = "\xc3\xa4";
  // The texts of 7, 8 and 9 letters sit around one eight-byte step. The signs at the end of the
  // long alphabets are the neighbours of the letter ranges: folding one character too far would
  // turn @ into a backtick and match wrongly. Row numbers used below count from this list, with
  // Apple at row 1, so an insertion shifts the styled rows and the expected results.
  const std::vector<std::string> inputs = {
      "Apple", "APPLE", "apples", "applE", "", "abcdefgh", "ABCDEFGH", "abcdefg", "abcdefghi",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", "abcdefghijklmnopqrstuvwxyz@[`{", std::string(64, 'Z'),
      std::string(64, 'z') + "z", long_text, kelvin + "elvin", "kelvin", upper_a + "rger",
      lower_a + "RGER", "tagged", "hidden", "plain", "Plain", "x", "Y", "xY", "Xyz", "xyzW",
      "abcdefghiJK"};
  fill_column(book, 0, 1, inputs);
  CellStyle as_text, suffixed, general;
  as_text.number_format = "@";
  suffixed.number_format = "@\" kg\"";
  general.number_format = " general ";
  // Row 19 holds tagged and shows as "tagged kg", so the first list matches it by that display and
  // the second list's tagged does not.
  ASSERT_TRUE(book.set_cell_style_id({0, 19, 0}, book.intern_style(suffixed)));
  ASSERT_TRUE(book.set_cell_style_id({0, 20, 0}, book.intern_style(as_text)));
  ASSERT_TRUE(book.set_cell_style_id({0, 21, 0}, book.intern_style(general)));
  const std::uint32_t last = static_cast<std::uint32_t>(inputs.size());
  // In the second list 65 capital Z match the 65 small ones at row 13, while the 64 at row 12 stay
  // out. The third list is empty and passes nothing.
  const Filter filters[] = {
      ValuesFilter{{"apple", "ABCDEFGH", "abcdefghi", "abcdefghijklmnopqrstuvwxyz@[`{",
                    std::string(64, 'z'), long_text, "KELVIN", lower_a + "rger", "tagged kg",
                    "plain", "X", "xy", "XYZW", "abcdefghijk"}},
      ValuesFilter{{"", "abcdefg", std::string(65, 'Z'), "hidden", "tagged"}},
      ValuesFilter{{}},
  };
  for (const Filter& column_filter : filters)
    expect_walk_judges_as_each_row(book, column_filter, last,
                                   "list " + std::to_string(&column_filter - filters));
  // What the rows above should show, spelled out for the first list.
  const AutoFilter first{0, 0, last, 0, {{0, filters[0]}}};
  const std::vector<std::uint8_t> passes =
      rows_passing(book, 0, prepare_filter_columns(book, 0, first), 1, last, std::nullopt);
  // Row 15 passes because the KELVIN SIGN lowers to k; rows 24 and 26, Y and Xyz, fail although x,
  // xy and xyzw are listed.
  const std::vector<std::uint8_t> expected = {1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1,
                                              1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1,
                                              1, 0, 1, 0, 1, 1};
  EXPECT_EQ(passes, expected);
}

// A long column is judged in parts on several threads: every part, its first and last rows, a
// row record and a spill across the cuts, must judge as the row-by-row judge does.
TEST(FilterPredicates, LongColumnsJudgeAlikeInEveryPart) {
  Workbook book;
  const std::uint32_t last = 100'000;
  for (std::uint32_t row = 1; row <= last; ++row) {
    std::string input;
    switch (row % 7) {
      // continue applies to the row loop, so rows divisible by 7 are left unwritten here.
      case 0: continue;
      case 1: input = std::to_string(row % 50); break;
      case 2: input = "T" + std::to_string(row % 40); break;
      default: input = "t" + std::to_string(row % 40); break;
    }
    ASSERT_TRUE(book.set_cell_input({0, row, 0}, input));
  }
  ASSERT_TRUE(book.set_cell_input({0, 65'534, 0}, "=SEQUENCE(5)"));
  CellStyle one_place;
  one_place.number_format = "0.0";
  RowInfo styled;
  styled.style = book.intern_style(one_place);
  // Inside this run numbers show one decimal. Row 32705 holds 5 and shows 5.0, so the first list
  // passes it and the second, with plain 5, does not; for a 5 outside the run it is the other way
  // round.
  ASSERT_TRUE(book.set_row_runs(0, std::vector<RowRun>{{32'700, 32'900, styled}}));
  const Filter filters[] = {
      ValuesFilter{{"t3", "5.0", "", "T17", "3"}},
      ValuesFilter{{"t3", "5", "1.0"}},
      CustomFilter{{{FilterOperator::Gt, "t2"}}, false},
  };
  for (const Filter& column_filter : filters)
    expect_walk_judges_as_each_row(book, column_filter, last,
                                   "filter " + std::to_string(&column_filter - filters));
}

TEST(FilterPredicates, DisplayTextDatesAndColours) {
  Workbook book;
  CellStyle separated;
  separated.number_format = "#,##0.00";
  CellStyle dated;
  dated.number_format = "yyyy-mm-dd";
  ASSERT_TRUE(book.set_cell_input({0, 1, 0}, "1234.5"));
  ASSERT_TRUE(book.set_cell_style_id({0, 1, 0}, book.intern_style(separated)));
  ASSERT_TRUE(book.set_cell_input({0, 2, 0}, "45366"));  // 2024-03-15
  ASSERT_TRUE(book.set_cell_style_id({0, 2, 0}, book.intern_style(dated)));
  // The same number without a date format is a plain number: it has no date parts and can match by
  // its text, 45366.
  ASSERT_TRUE(book.set_cell_input({0, 3, 0}, "45366"));
  EXPECT_EQ(cell_display_text(book, {0, 1, 0}), "1,234.50");
  const auto date = cell_date_parts(book, {0, 2, 0}, book.cell_value_at({0, 2, 0}));
  ASSERT_TRUE(date);
  EXPECT_EQ(*date, (formula::CivilDate{2024, 3, 15}));
  EXPECT_FALSE(cell_date_parts(book, {0, 3, 0}, book.cell_value_at({0, 3, 0})));

  // A value list matches what the cell shows, so 1,234.50 passes and 1234.5 does not. In the third
  // case row 2 passes by its date and row 3 by its text. A year of -5 simply matches nothing.
  const struct {
    Filter filter;
    std::vector<bool> passes;
  } cases[] = {
      {ValuesFilter{{"1,234.50"}}, {true, false, false}},
      {ValuesFilter{{"1234.5"}}, {false, false, false}},
      {DateGroupsFilter{{"45366"}, {{2024, 3, std::nullopt}}}, {false, true, true}},
      {DateGroupsFilter{{}, {{2023, std::nullopt, std::nullopt}, {-5, 1, 1}}}, {false, false, false}},
      {DateGroupsFilter{{}, {{2024, 3, 15}}}, {false, true, false}},
  };
  for (const auto& c : cases) {
    const AutoFilter filter{0, 0, 3, 0, {{0, c.filter}}};
    const auto prepared = prepare_filter_columns(book, 0, filter);
    CellFormatCache formats;
    for (std::uint32_t row = 1; row <= 3; ++row)
      EXPECT_EQ(row_passes_filters(book, 0, prepared, row, std::nullopt, formats), c.passes[row - 1]);
  }

  const Rgb accent1 = default_theme().slots[static_cast<std::size_t>(ThemeSlot::Accent1)];
  EXPECT_TRUE(colors_equal(Color(ThemeColor{ThemeSlot::Accent1, 0.0}), Color(accent1)));
  EXPECT_TRUE(colors_equal(std::nullopt, Color(AutoColor{})));
  EXPECT_FALSE(colors_equal(std::nullopt, Color(Rgb{0, 0, 0})));
  CellStyle red;
  red.fill = SolidFill{Rgb{255, 0, 0}};
  ASSERT_TRUE(book.set_cell_style_id({0, 5, 0}, book.intern_style(red)));
  const CfShown green{Color(Rgb{0, 255, 0}), std::nullopt, Color(Rgb{0, 0, 255}), IconRef{1, 2}};
  EXPECT_EQ(effective_cell_colors(book, {0, 5, 0}, nullptr).fill, Color(Rgb{255, 0, 0}));
  const EffectiveColors shown = effective_cell_colors(book, {0, 5, 0}, &green);
  EXPECT_EQ(shown.fill, Color(Rgb{0, 255, 0}));
  EXPECT_EQ(shown.icon, (IconRef{1, 2}));
}

// Colour and icon keys give 0 to the cells that show the key's colour or icon, conditional
// formats over own styles; a sort across columns reads the key's row of each column.
TEST(SortRange, LineKeysByValueColourAndIcon) {
  Workbook book;
  fill_column(book, 0, 0, {"b", "a", "c"});
  CellStyle red;
  red.fill = SolidFill{Rgb{255, 0, 0}};
  const StyleId red_id = book.intern_style(red);
  ASSERT_TRUE(book.set_cell_style_id({0, 0, 0}, red_id));
  ASSERT_TRUE(book.set_cell_style_id({0, 1, 0}, red_id));
  CfShownByCell cf;
  cf[formula::pack_position(1, 0)] =
      CfShown{Color(Rgb{0, 255, 0}), std::nullopt, std::nullopt, std::nullopt};
  cf[formula::pack_position(2, 0)] =
      CfShown{Color(Rgb{255, 0, 0}), std::nullopt, std::nullopt, IconRef{1, 2}};
  const std::vector<SortKey> keys = {
      key(0, true),
      SortKey{0, true, {}, SortOnCellColor{Color(Rgb{255, 0, 0})}, {}},
      SortKey{0, true, {}, SortOnIcon{1, 2}, {}},
      SortKey{0, true, {}, SortOnIcon{1, 3}, {}},
  };
  const std::vector<double> expected[] = {{0, 1, 1}, {1, 1, 1}, {0, 0, 1}};
  for (std::uint32_t line = 0; line < 3; ++line) {
    const std::vector<SortKeyValue> got = line_sort_keys(book, 0, line, keys, false, &cf);
    ASSERT_EQ(got.size(), keys.size());
    EXPECT_EQ(got[0], sort_key_of_value(keys[0], book.cell_value_at({0, line, 0}))) << line;
    for (std::size_t k = 1; k < keys.size(); ++k)
      EXPECT_EQ(got[k], SortKeyValue(expected[line][k - 1])) << line << " key " << k;
  }
  // Without the conditional formats the own red counts; across columns, line 1 is column B.
  EXPECT_EQ(line_sort_keys(book, 0, 1, keys, false, nullptr)[1], SortKeyValue(0.0));
  ASSERT_TRUE(book.set_cell_input({0, 0, 1}, "7"));
  EXPECT_EQ(line_sort_keys(book, 0, 1, std::span(keys).first(1), true, nullptr)[0],
            SortKeyValue(7.0));
}

TEST(EscapeWildcards, EveryWildcardCharacterIsTakenLiterally) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"50%*2?", "50%~*2~?"}, {"a~b", "a~~b"}, {"plain", "plain"}, {"", ""}, {"~*?", "~~~*~?"}};
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(escape_wildcards(text), escaped) << text;
}

std::vector<std::pair<bool, bool>> row_states(const Workbook& book, std::uint32_t r0,
                                              std::uint32_t r1) {
  std::vector<std::pair<bool, bool>> out;
  for (std::uint32_t row = r0; row <= r1; ++row) {
    const RowInfo info = book.sheet_model(0).row_info(row);
    out.emplace_back(info.hidden, info.filtered);
  }
  return out;
}

// The rows a filter change wrote, one by one.
std::vector<std::uint32_t> changed_rows(const FilterOutcome& outcome) {
  std::vector<std::uint32_t> rows;
  // Changes come as runs with both ends included. Spreading them out keeps the tests independent
  // of how rows are grouped into runs.
  for (const RowChange& change : outcome.changes) {
    for (std::uint32_t row = change.first; row <= change.last; ++row)
      rows.push_back(row);
  }
  return rows;
}

TEST(ApplyFilter, RowStatesThroughApplyUnfilterAndImport) {
  Workbook book;
  fill_column(book, 0, 0, {"head", "a", "b", "a", "b", "a"});
  ASSERT_TRUE(book.set_row_info(0, 2, hidden_row(false)));  // the user hid a "b"
  ASSERT_TRUE(book.set_row_info(0, 3, hidden_row(false)));  // and an "a"
  // Stores the filter without touching rows; the reapply then hides row 4 alone. Row 2 fails the
  // filter too but is hidden already and stays the user's, and row 3 passes yet stays hidden.
  ASSERT_TRUE(set_filter_state(book, 0, AutoFilter{0, 0, 5, 0, {{0, ValuesFilter{{"a"}}}}}));
  const auto applied = reapply_auto_filter(book, 0);
  ASSERT_TRUE(applied);
  EXPECT_EQ(changed_rows(*applied), (std::vector<std::uint32_t>{4}));
  using S = std::vector<std::pair<bool, bool>>;
  EXPECT_EQ(row_states(book, 1, 5), (S{{false, false}, {true, false}, {true, false}, {true, true}, {false, false}}));
  const auto again = reapply_auto_filter(book, 0);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->changes.empty());

  // With b ticked, row 4 is shown again since the filter had hidden it, and rows 1 and 5 are
  // hidden instead. The user's rows 2 and 3 keep their state.
  ASSERT_TRUE(set_filter_column(book, 0, 0, ValuesFilter{{"b"}}));
  ASSERT_TRUE(reapply_auto_filter(book, 0));
  EXPECT_EQ(row_states(book, 1, 5), (S{{true, true}, {true, false}, {true, false}, {false, false}, {true, true}}));

  // Shows the rows hidden by the filter and leaves the user's alone. The stored criterion stays b,
  // which the import step below relies on.
  const auto shown = unfilter_rows(book, 0, 0, 5);
  ASSERT_TRUE(shown);
  EXPECT_EQ(changed_rows(*shown), (std::vector<std::uint32_t>{1, 5}));
  EXPECT_EQ(row_states(book, 1, 5), (S{{false, false}, {true, false}, {true, false}, {false, false}, {false, false}}));

  // A file that marks a passing row as filtered: it stays hidden, as the user's.
  ASSERT_TRUE(book.set_row_info(0, 4, hidden_row(true)));
  // Row 5 holds a and fails the filter, so its mark is right and survives. Row 4 passes, loses the
  // mark and stays hidden, also after the next reapply.
  ASSERT_TRUE(book.set_row_info(0, 5, hidden_row(true)));
  ASSERT_TRUE(reconcile_imported_filter_rows(book, 0));
  EXPECT_EQ(row_states(book, 4, 5), (S{{true, false}, {true, true}}));
  ASSERT_TRUE(reapply_auto_filter(book, 0));
  EXPECT_EQ(row_states(book, 4, 5), (S{{true, false}, {true, true}}));
}

TEST(ApplyFilter, RowsBelowTheDataAndGrowingOnInput) {
  Workbook book;
  fill_column(book, 0, 0, {"head", "a", "b"});
  // The range runs to row 10 while the data ends at row 2; the blank rows would fail the value
  // list but are left visible.
  ASSERT_TRUE(set_filter_state(book, 0, AutoFilter{0, 0, 10, 1, {{0, ValuesFilter{{"a"}}}}}));
  const auto applied = reapply_auto_filter(book, 0);
  ASSERT_TRUE(applied);
  EXPECT_EQ(changed_rows(*applied), (std::vector<std::uint32_t>{2}));  // not the empty rows below

  Workbook typed;
  fill_column(typed, 0, 0, {"head", "a"});
  ASSERT_TRUE(set_filter_state(typed, 0, AutoFilter{0, 0, 1, 1, {}}));
  // The cases share one workbook and run in order. The growing one has to be last: once the filter
  // reaches row 2, row 3 would be the next row to join.
  const struct {
    CellRef cell;
    std::string input;
    bool grows;
  } cases[] = {
      {{0, 3, 0}, "x", false},   // two rows below
      {{0, 2, 2}, "x", false},   // right of the filter
      {{0, 2, 1}, "", false},    // nothing typed
      {{0, 2, 1}, "x", true},
  };
  for (const auto& c : cases) {
    if (!c.input.empty()) {
      ASSERT_TRUE(typed.set_cell_input(c.cell, c.input));
    }
    const auto grew = extend_auto_filter_for_input(typed, 0, c.cell.row, c.cell.col);
    ASSERT_TRUE(grew);
    EXPECT_EQ(*grew, c.grows) << c.cell.row << "," << c.cell.col;
  }
  // Grows by one row, though row 3 also holds an x from the first case.
  EXPECT_EQ(typed.sheet_model(0).auto_filter->r1, 2u);
}

TEST(FilterState, StoringChecksSortsAndRefuses) {
  Workbook book;
  // Columns come back sorted, the first of the two entries for column 5 wins, and the empty texts
  // move behind x and y without being merged.
  ASSERT_TRUE(set_filter_state(book, 0, AutoFilter{0, 0, 9, 9,
                                                   {{5, ValuesFilter{{"a"}}},
                                                    {3, ValuesFilter{{"", "x", "", "y"}}},
                                                    {5, ValuesFilter{{"b"}}}}}));
  EXPECT_EQ(book.sheet_model(0).auto_filter->columns,
            (std::vector<FilterColumn>{{3, ValuesFilter{{"x", "y", "", ""}}}, {5, ValuesFilter{{"a"}}}}));
  const struct {
    std::string_view label;
    AutoFilter filter;
    SheetId sheet;
    std::string message;
  } refused[] = {
      {"reversed", {5, 0, 4, 0, {}}, 0, "invalid range"},
      {"past the grid", {0, 0, 4, kLastCol + 1, {}}, 0, "invalid range"},
      {"column outside", {0, 0, 4, 2, {{3, ValuesFilter{}}}}, 0, "invalid range"},
      {"range before sheet", {5, 0, 4, 0, {}}, 9, "invalid range"},
      {"unknown sheet", {0, 0, 4, 2, {}}, 9, "unknown sheet SheetId(9)"},
  };
  for (const auto& c : refused) {
    const auto result = set_filter_state(book, c.sheet, c.filter);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error().message(), c.message) << c.label;
  }
  EXPECT_EQ(book.sheet_model(0).auto_filter->r1, 9u);
  // Across columns the key is a row: 3 lies within rows 2 to 4. Down the rows it is a column, and
  // the range has just column 0, so the second call fails.
  EXPECT_TRUE(set_sort_state(book, 0, SortState{2, 0, 4, 0, {key(3, true)}, false, true}));
  EXPECT_FALSE(set_sort_state(book, 0, SortState{2, 0, 4, 0, {key(3, true)}, false, false}));

  Workbook bare;
  const auto none = set_filter_column(bare, 0, 0, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the sheet has no AutoFilter");
  const auto unknown = reapply_table_filter(bare, 0, 4);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown table 4");
}

TEST(FilterValues, DistinctDisplayTextsInSortOrder) {
  Workbook book;
  fill_column(book, 0, 0, {"head", "b", "B", "a", "2", "10", "", "TRUE", "#N/A", "'10"});
  fill_column(book, 1, 0, {"head", "k", "k", "k", "k", "k", "k", "k", "k", "drop"});
  // The listed column's own criterion is ignored, or a would be the sole value. Column B's still
  // applies: it drops row 9, so 10 counts once, and the blank rows 10 to 20, so the empty text
  // counts once, from row 6.
  AutoFilter filter{0, 0, 20, 1, {{0, ValuesFilter{{"a"}}}, {1, ValuesFilter{{"k"}}}}};
  const auto listed = filter_values(book, 0, filter, 0);
  ASSERT_TRUE(listed);
  std::vector<std::pair<std::string, std::uint32_t>> got;
  // Texts differing in case share an entry under the first spelling, hence b twice. Numbers come
  // in numeric order before texts, and the empty text comes last.
  for (const FilterValue& value : *listed)
    got.emplace_back(value.display, value.count);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                     {"2", 1}, {"10", 1}, {"a", 1}, {"b", 2}, {"TRUE", 1}, {"#N/A", 1}, {"", 1}}));
  const auto outside = filter_values(book, 0, filter, 2);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "invalid range");
}

TEST(LineColors, DistinctColoursInFirstOrder) {
  Workbook book;
  CellStyle red, automatic;
  red.fill = SolidFill{Rgb{255, 0, 0}};
  // An automatic fill counts as none, so rows 0, 1 and 3 share one entry, met before the red.
  // Missing icons are not listed, unlike missing fills and fonts.
  automatic.fill = SolidFill{AutoColor{}};
  fill_column(book, 0, 0, {"a", "b", "c", "d"});
  ASSERT_TRUE(book.set_cell_style_id({0, 1, 0}, book.intern_style(automatic)));
  ASSERT_TRUE(book.set_cell_style_id({0, 2, 0}, book.intern_style(red)));
  const LineColors colors = line_colors(book, {0, 0, 0, 50, 0}, 0, false);
  EXPECT_EQ(colors.fills, (std::vector<std::optional<Color>>{std::nullopt, Color(Rgb{255, 0, 0})}));
  EXPECT_EQ(colors.fonts, (std::vector<std::optional<Color>>{std::nullopt}));
  EXPECT_TRUE(colors.icons.empty());
}

TEST(WorkbookServices, OperatorTest) {
  using formula::Value;
  const Value abc = Value::text("abc"), upper = Value::text("ABC");
  const Value error(formula::ErrorKind::NA);
  // Between takes its bounds in either order and includes both ends. Without a second bound
  // neither Between nor NotBetween holds, and an error satisfies neither Equal nor NotEqual, so a
  // negative operator is not simply the opposite of its positive one.
  const struct {
    CfOperator op;
    Value value;
    Value first;
    std::optional<Value> second;
    bool expected;
  } cases[] = {
      {CfOperator::Between, Value(5), Value(10), Value(1), true},
      {CfOperator::Between, Value(1), Value(10), Value(1), true},
      {CfOperator::Between, Value(10), Value(1), Value(10), true},
      {CfOperator::Between, Value(11), Value(1), Value(10), false},
      {CfOperator::NotBetween, Value(11), Value(1), Value(10), true},
      {CfOperator::NotBetween, Value(11), Value(1), std::nullopt, false},
      {CfOperator::Between, Value(5), Value(1), std::nullopt, false},
      {CfOperator::Equal, upper, abc, std::nullopt, true},
      {CfOperator::NotEqual, error, Value(1), std::nullopt, false},
      {CfOperator::Equal, error, Value(1), std::nullopt, false},
      {CfOperator::GreaterThanOrEqual, Value(2), Value(2), std::nullopt, true},
      {CfOperator::LessThan, Value(0.1 + 0.2), Value(0.3), std::nullopt, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(value_satisfies_operator(c.op, c.value, c.first, c.second), c.expected) << i;
  }
}

TEST(WorkbookServices, CurrentRegion) {
  Workbook book;
  // B2:C3 block, E5 apart (one empty row and column between), D4 touching C3 at a corner.
  for (const CellRef& cell : {CellRef{0, 1, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}, {0, 5, 5}})
    ASSERT_TRUE(book.set_cell_input(cell, "x"));
  // H1 spills down to H3, and I4 touches its last piece at a corner; K1:K300 is a tall column
  // beside empty ones, met from its foot.
  ASSERT_TRUE(book.set_cell_input({0, 0, 7}, "=SEQUENCE(3)"));
  ASSERT_TRUE(book.set_cell_input({0, 3, 8}, "y"));
  for (std::uint32_t row = 0; row < 300; ++row) ASSERT_TRUE(book.set_cell_input({0, row, 10}, "x"));
  // The region grows from the start cell over filled neighbours, corners included, and contains
  // the start cell even when blank: from (0, 0) it reaches B2 diagonally. (5, 5) stays apart
  // because row 4 and column 4 are empty. (150, 11) is blank but touches column 10 and takes in
  // its full height.
  const struct {
    std::uint32_t row, col;
    SheetRect expected;
  } cases[] = {
      {1, 1, {0, 1, 1, 2, 2}},
      {0, 0, {0, 0, 0, 2, 2}},   // diagonal start cell joins the block
      {5, 5, {0, 5, 5, 5, 5}},
      {3, 3, {0, 1, 1, 3, 3}},   // touching at a corner
      {900, 900, {0, 900, 900, 900, 900}},
      {3, 8, {0, 0, 7, 3, 8}},   // through the spilled pieces to their anchor
      {299, 10, {0, 0, 10, 299, 10}},
      {150, 11, {0, 0, 10, 299, 11}},
  };
  for (const auto& c : cases) {
    const SheetRect got = current_region(book, 0, c.row, c.col);
    EXPECT_EQ((std::tuple{got.r0, got.c0, got.r1, got.c1}),
              (std::tuple{c.expected.r0, c.expected.c0, c.expected.r1, c.expected.c1}))
        << c.row << "," << c.col;
  }
  Workbook empty;
  const SheetRect alone = current_region(empty, 0, 4, 4);
  EXPECT_EQ((std::tuple{alone.r0, alone.c0, alone.r1, alone.c1}), (std::tuple{4u, 4u, 4u, 4u}));
}

TEST(ConsolidateAggregate, FunctionsOverMixedValues) {
  using formula::ErrorKind;
  using formula::Value;
  // Of these just the 1 is a number to sum: the text 2 is not converted and the logical is not
  // taken as 1, while count takes in all three.
  const std::vector<Value> mixed = {Value(1), Value("2"), Value::boolean(true)};
  const std::vector<Value> texts = {Value("a"), Value("b")};
  const std::vector<Value> one = {Value(4)};
  const std::vector<Value> four = {Value(1), Value(2), Value(3), Value(4)};
  struct Case {
    AggFunc function;
    const std::vector<Value>& values;
    Value result;
  };
  const Value div0(ErrorKind::Div0);
  // For 1 to 4 the mean is 2.5 and the squared deviations add up to 5, so var is 5 / 3 and var_p 5
  // / 4. One value has no sample spread, as n - 1 is zero, but a population spread of 0. Without
  // numbers the product is 0, not 1.
  const Case cases[] = {
      {AggFunc::sum, mixed, Value(1)},          {AggFunc::count, mixed, Value(3)},
      {AggFunc::count_nums, mixed, Value(1)},   {AggFunc::average, texts, div0},
      {AggFunc::std_dev_p, texts, div0},        {AggFunc::var_p, texts, div0},
      {AggFunc::sum, texts, Value(0)},          {AggFunc::max, texts, Value(0)},
      {AggFunc::min, texts, Value(0)},          {AggFunc::product, texts, Value(0)},
      {AggFunc::std_dev, one, div0},            {AggFunc::var, one, div0},
      {AggFunc::std_dev_p, one, Value(0)},      {AggFunc::var_p, one, Value(0)},
      {AggFunc::var, four, Value(1.6666666666666667)}, {AggFunc::var_p, four, Value(1.25)},
      {AggFunc::max, four, Value(4)},           {AggFunc::product, four, Value(24)},
      {AggFunc::average, four, Value(2.5)},
  };
  for (const Case& test : cases) {
    const auto result = consolidate_aggregate(test.function, test.values);
    ASSERT_TRUE(result);
    EXPECT_EQ(result_input_text(*result), result_input_text(test.result))
        << static_cast<int>(test.function);
  }
  // An empty list yields no result, which differs from values without numbers, whose sum is 0.
  EXPECT_FALSE(consolidate_aggregate(AggFunc::sum, {}));
  // The apostrophe keeps the text a text when it is entered again.
  EXPECT_EQ(result_input_text(Value("abc")), "'abc");
  EXPECT_EQ(result_input_text(Value(0.1 + 0.2)), "0.3");
  EXPECT_EQ(result_input_text(div0), "#DIV/0!");
  // An unseen label is added and its index returned; a known one is found without regard to case
  // and keeps its first spelling.
  LabelList labels;
  EXPECT_EQ(label_index_ci(labels, "Region"), 0u);
  EXPECT_EQ(label_index_ci(labels, "region"), 0u);
  EXPECT_EQ(label_index_ci(labels, "ÄB"), 1u);
  EXPECT_EQ(label_index_ci(labels, "äb"), 1u);
  // Character by character: the capital sigma lowers to the plain sigma, also at the end.
  EXPECT_EQ(label_index_ci(labels, "ΟΣ"), 2u);
  EXPECT_EQ(label_index_ci(labels, "οσ"), 2u);
  EXPECT_EQ(labels.labels, (std::vector<std::string>{"Region", "ÄB", "ΟΣ"}));
}

}  // namespace
}  // namespace norva::model
