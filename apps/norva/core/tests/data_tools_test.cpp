/*
 * Drives the workbook's data tools from the outside: duplicate removal, text to columns, outlines,
 * subtotals, consolidation, flash fill, text import and export, error checks, formula stepping and
 * goal seek. Most tests fill a fresh Book cell by cell, send a command through Document::apply or
 * a JSON request through write_reply_json, and compare input texts, outline levels or a whole
 * workbook image with what is expected. The steps of a test share one document, so an expectation
 * depends on the commands, undos and redos before it. Some tests call distinct_rows, error_checks,
 * evaluate_formula_tree or goal_seek directly on the workbook instead. The closing table of
 * payloads only parses requests and applies nothing.
 */
#include <gtest/gtest.h>

#include <map>

#include "norva/core/audit.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/request.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/unicode.hpp"
#include "workbook_image.hpp"
#include "../src/data_tools.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

// A document with shorthands for filling it and reading it back. `doc` must stay declared before
// `wb`, since members initialise in that order and `wb` binds to the document's workbook. The
// reference is bound once: after an openText request has replaced the workbook, call
// `doc.workbook()` again instead of using `wb`.
struct Book {
  Document doc;
  model::Workbook& wb = doc.workbook();
  // Writes straight into the workbook and not through a command, so filling a sheet leaves no undo
  // step and does not make the document dirty. The assertion ends only this helper when it fails;
  // the calling test runs on.
  void put(std::uint32_t row, std::uint32_t col, std::string_view input, SheetId sheet = 0) {
    ASSERT_TRUE(wb.set_cell_input({sheet, row, col}, input)) << input;
  }
  // Column `col` of rows 0..n-1 as their input texts joined by "|".
  std::string column(std::uint32_t col, std::uint32_t n, SheetId sheet = 0) const {
    std::string out;
    // The bar goes before each row but the first, so n rows give n-1 bars and an empty cell shows
    // as nothing between two of them: "a||b" is a, an empty cell, b.
    for (std::uint32_t row = 0; row < n; ++row)
      out += (row ? "|" : "") + wb.cell_input_text({sheet, row, col});
    return out;
  }
  // One digit for each line from 0, followed by `h` when the line is hidden: "001h2h" is two lines
  // at level 0, then a hidden one at level 1 and a hidden one at level 2. The single character
  // holds because grouping stops at level 7. `columns` selects the axis.
  std::string levels(std::uint32_t n, SheetId sheet = 0, bool columns = false) const {
    std::string out;
    for (std::uint32_t line = 0; line < n; ++line) {
      const model::OutlineState state = model::outline_level(wb.sheet_model(sheet), columns, line);
      out += static_cast<char>('0' + state.level);
      if (state.hidden) out += 'h';
    }
    return out;
  }
  std::string reply(std::string_view request) { return write_reply_json(doc, request); }
  CoreResult<ApplyReply> apply(NorvaCommand command) { return doc.apply(std::move(command)); }
  // Gives the error text, or "applied" when the command went through, so a command that should
  // have been refused shows up as a plain text mismatch. In that case the document has been
  // changed.
  std::string error(NorvaCommand command) {
    auto done = doc.apply(std::move(command));
    return done ? "applied" : core_error_message(done.error());
  }
};

// A key is the value's type together with its value, and texts match whatever their case, beyond
// ASCII too. An input with a leading apostrophe is text, so '1 and 1 are two keys, as are TRUE and
// 'TRUE.
TEST(RemoveDuplicates, KeysByTypeAndCaseAndRemovedCounts) {
  Book book;
  for (const auto& [row, input] : std::vector<std::pair<std::uint32_t, std::string>>{
           {0, "head"}, {1, "abc"}, {2, "ABC"}, {3, "'1"}, {4, "1"}, {5, "TRUE"}, {6, "'TRUE"},
           {7, "Äb"}, {8, "äB"}, {10, "1"}}) {
    book.put(row, 0, input);
  }
  // The range is first row, first column, last row, last column, and the final flag keeps row 0
  // out as a heading. With no key columns listed, the range's one column still serves as the key.
  // Ten data rows less three repeats leave seven.
  auto done = book.apply(RemoveDuplicates{0, {0, 0, 10, 0}, {}, true});
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->patch.duplicates);
  EXPECT_EQ(done->patch.duplicates->removed, 3u);  // ABC, äB and the second 1
  EXPECT_EQ(done->patch.duplicates->remaining, 7u);  // the empty row 9 is a key of its own
  // The eight kept rows close up in their old order, heading first and the empty row 9 as the
  // eighth, and the last three rows of the range are left empty.
  EXPECT_EQ(book.column(0, 11), "head|abc|'1|1|TRUE|'TRUE|Äb||||");

  // A range that holds nothing but its heading is accepted and reports zero for both counts. Key
  // columns 5 and 7, outside the range's columns 0 to 1, are refused.
  Book header_only;
  header_only.put(0, 0, "head");
  auto none = header_only.apply(RemoveDuplicates{0, {0, 0, 0, 0}, {}, true});
  EXPECT_EQ(header_only.error(RemoveDuplicates{0, {0, 0, 3, 1}, {5, 7}, false}), "invalid range");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->patch.duplicates->removed, 0u);
  EXPECT_EQ(none->patch.duplicates->remaining, 0u);
}

// Repeats over several slices of rows: texts that first come, in another case, in a later slice,
// numbers, logicals, errors, formula values and empty cells give the rows a reference map keeps,
// for one thread and for several.
TEST(RemoveDuplicates, DistinctRowsAreTheSameForAnyThreadCount) {
  Book book;
  constexpr std::uint32_t kRowsRead = 150'000;  // three slices
  const auto first_input = [](std::uint32_t row) -> std::string {
    // 7919 and 9000 share no factor, so 9000 consecutive rows meet every key once, in scattered
    // order. The product stays below 2^32 for the largest row, so the unsigned arithmetic does not
    // wrap. Row 1 gives key 7919, whose remainder by 5 is 4 and by 3 is 2, hence the input "=2/0".
    const std::uint32_t key = (row * 7919u) % 9000u;
    switch (key % 5) {
      case 0: return "";
      case 1: return (row % 2 ? "Key" : "kEY") + std::to_string(key % 700);
      case 2: return std::to_string(key % 40);
      case 3: return key % 2 ? "TRUE" : "#N/A";
      // Three different formula texts, all dividing by zero: the rows must be compared by the
      // value a formula gives and not by its input.
      default: return "=" + std::to_string(key % 3) + "/0";
    }
  };
  for (std::uint32_t row = 0; row < kRowsRead; ++row) {
    if (const std::string input = first_input(row); !input.empty()) book.put(row, 0, input);
    // Every fourth row has no second key, so rows also differ by an empty cell against a number.
    if (row % 4 != 0) book.put(row, 1, std::to_string(row % 6));
  }
  std::map<std::pair<std::string, std::string>, std::uint32_t> firsts;
  // The reference key. The leading letter keeps the types apart, so the text 1 ("t1") cannot meet
  // the number 1 ("n1.000000"), and an empty cell is the empty string, which no typed value
  // produces. std::to_string keeps six decimals, enough here because the numbers are whole.
  const auto key_of = [&](std::uint32_t row, std::uint32_t col) -> std::string {
    const formula::Value value = book.wb.cell_value_at({0, row, col});
    if (value.is_text()) return "t" + platform::to_lower(value.as_text());
    if (value.is_number()) return "n" + std::to_string(value.number());
    if (value.is_bool()) return value.as_bool() ? "b1" : "b0";
    if (value.is_error()) return "e" + std::to_string(static_cast<int>(value.error()));
    return "";
  };
  std::vector<std::uint32_t> expected;
  for (std::uint32_t row = 0; row < kRowsRead; ++row) {
    // try_emplace inserts only a pair not met before, and `second` says whether it did. As the
    // rows are walked upwards, `expected` holds the first row of each distinct pair in ascending
    // order, the order distinct_rows must give as well.
    if (firsts.try_emplace({key_of(row, 0), key_of(row, 1)}, row).second) expected.push_back(row);
  }
  const std::uint32_t keys[] = {0, 1};
  for (const std::size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    platform::WorkerPool pool(threads);
    // Both row bounds are included, hence kRowsRead - 1. Comparing the whole vector checks the
    // order of the rows along with the choice of them, whichever thread finishes first.
    EXPECT_EQ(distinct_rows(book.wb, 0, 0, kRowsRead - 1, keys, pool), expected);
  }
}

// A kept row that moves up takes its formulas along, references moved as a sorted row's are.
TEST(RemoveDuplicates, FormulasOfMovedRowsFollowTheirRow) {
  Book book;
  for (std::uint32_t row = 0; row < 4; ++row) {
    book.put(row, 0, row < 2 ? "x" : "y" + std::to_string(row));
    book.put(row, 1, "=A" + std::to_string(row + 1) + "&\"!\"");
  }
  // Only column A is the key, so row 1 goes as a repeat of "x" although its formula differs. Rows
  // 2 and 3 each move up one: "=A3" becomes "=A2" and "=A4" becomes "=A3", still pointing at their
  // own row.
  ASSERT_TRUE(book.apply(RemoveDuplicates{0, {0, 0, 3, 1}, {0}, false}));
  EXPECT_EQ(book.column(1, 4), "=A1&\"!\"|=A2&\"!\"|=A3&\"!\"|");
  // The value is checked besides the formula text: the formula moved from row 3 must now read the
  // "y3" that moved with it.
  EXPECT_EQ(book.wb.cell_value_at({0, 2, 1}).as_text(), "y3!");
  ASSERT_TRUE(book.doc.undo());
  EXPECT_EQ(book.column(1, 4), "=A1&\"!\"|=A2&\"!\"|=A3&\"!\"|=A4&\"!\"");
}

TEST(RemoveDuplicates, TableModeMovesTheTotalsRowUp) {
  Book book;
  const std::vector<std::string> rows = {"Name", "a", "a", "b", "a"};
  for (std::uint32_t row = 0; row < rows.size(); ++row)
    book.put(row, 0, rows[row]);
  // The table spans rows 0 to 5: the heading, four data rows and the totals row in row 5.
  model::Table table = model::new_table(1, "T", 0, 0, 5, 0, {"Name"});
  table.totals_row = true;
  ASSERT_TRUE(model::set_sheet_tables(book.wb, 0, {table}));
  // Written after the table is in place, because [Name] refers to the table's column.
  book.put(5, 0, "=SUBTOTAL(103,[Name])");
  // The totals formula counts the data rows left; it never stands in one, so no circular
  // reference is reported on the way.
  auto done = book.apply(RemoveDuplicates{0, {2, 0, 2, 0}, {}, false});
  // The command named only the cell in row 2, yet the whole table was worked on: a, a, b, a
  // becomes a, b. Two rows fewer bring the totals row, and with it the table's last row, from 5 to
  // 3.
  ASSERT_TRUE(done);
  // The streamed dereference is evaluated only when the expectation fails, which is when `cycle`
  // holds a value.
  EXPECT_FALSE(done->patch.cycle) << *done->patch.cycle;
  EXPECT_EQ(book.column(0, 6), "Name|a|b|=SUBTOTAL(103,[Name])||");
  EXPECT_EQ(book.wb.cell_value_at({0, 3, 0}).number(), 2);
  EXPECT_EQ(book.wb.sheet_model(0).tables.front().r1, 3u);
  ASSERT_TRUE(book.doc.undo());
  EXPECT_EQ(book.column(0, 6), "Name|a|a|b|a|=SUBTOTAL(103,[Name])");
  EXPECT_EQ(book.wb.sheet_model(0).tables.front().r1, 5u);
}

TEST(TextToColumns, FormatsDatesAndTheGridEdge) {
  Book book;
  book.put(0, 0, "a,007,3/4/2024,12");
  book.put(1, 0, "b,x,nodate");
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.comma = true};
  // Formats go by piece: the first general, the second text, the third a date. The fourth piece of
  // row 0 has no entry and is read as general.
  options.formats = {{}, {model::ColumnFormat::Kind::text}, {model::ColumnFormat::Kind::date}};
  auto done = book.apply(TextToColumns{0, 0, 0, 1, options, std::nullopt});
  ASSERT_TRUE(done);
  EXPECT_EQ(book.column(0, 2), "a|b");
  // As text, 007 keeps its zeros, and its input text carries the apostrophe that marks it.
  EXPECT_EQ(book.column(1, 2), "'007|x");
  // 45355 is 4 March 2024: without an order given, the date is read month first. A piece in the
  // date column that is no date, such as "nodate", is kept as it came.
  EXPECT_EQ(book.wb.cell_value_at({0, 0, 2}).number(), 45355);
  EXPECT_EQ(book.wb.cell_style_ref({0, 0, 2}).number_format, "m/d/yyyy");
  EXPECT_EQ(book.wb.cell_input_text({0, 1, 2}), "nodate");
  EXPECT_EQ(book.wb.cell_input_text({0, 0, 3}), "12");
  EXPECT_TRUE(done->patch.styles);  // the date style is new
  book.put(4, 0, "p,q,r");
  // The destination starts in the last column but one and the row has three pieces, so the third
  // would fall past the grid. The command is refused as a whole, and the check after it finds the
  // destination still empty.
  EXPECT_EQ(book.error(TextToColumns{0, 4, 0, 4, options, std::pair{0u, model::kLastCol - 1}}),
            "invalid range");
  EXPECT_EQ(book.wb.cell_input_text({0, 0, model::kLastCol - 1}), "");
}

// A cell that holds no text is split as it shows: a number in its format, a formula's value.
TEST(TextToColumns, SplitsWhatNumbersAndFormulasShow) {
  Book book;
  book.put(0, 0, "45293");
  model::CellStyle date;
  date.number_format = "m/d/yyyy";
  // With the date format 45293 shows as 1/2/2024, and that shown text is what gets cut at the
  // slashes, into 1, 2 and 2024. The formula in row 1 shows a/b and gives two pieces; 12.5 holds
  // no slash and stays whole.
  ASSERT_TRUE(book.wb.set_cell_style_id({0, 0, 0}, book.wb.intern_style(date)));
  book.put(1, 0, "=\"a/\"&\"b\"");
  book.put(2, 0, "12.5");
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.other = U'/'};
  ASSERT_TRUE(book.apply(TextToColumns{0, 0, 0, 2, options, std::nullopt}));
  EXPECT_EQ(book.column(0, 3), "1|a|12.5");
  EXPECT_EQ(book.column(1, 3), "2|b|");
  EXPECT_EQ(book.column(2, 3), "2024||");
}

// A long column is read and split a slice of rows at a time on the pool: the pieces land in their
// own rows across the slices' edges, and rows of fewer pieces leave the cells beside them empty.
TEST(TextToColumns, SplitsALongColumnInItsRowsAcrossSlices) {
  Book book;
  constexpr std::uint32_t kRows = 70'000;
  std::vector<bool> filled(kRows);
  // The step is 1 from rows divisible by 3 and 2 from the row after, so rows 0, 1, 3, 4, 6, 7 are
  // filled and 2, 5, 8 stay empty. Odd rows hold two pieces and even ones a single number, so a
  // piece landing in a wrong row cannot go unnoticed.
  for (std::uint32_t row = 0; row < kRows; row += 1 + row % 3) {
    book.put(row, 0, row % 2 ? "x " + std::to_string(row) : std::to_string(row));
    filled[row] = true;
  }
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.space = true};
  ASSERT_TRUE(book.apply(TextToColumns{0, 0, 0, kRows - 1, options, std::nullopt}));
  for (std::uint32_t row = 0; row < kRows; ++row) {
    const std::string expected = !filled[row] ? "|"
                                 : row % 2    ? "x|" + std::to_string(row)
                                              : std::to_string(row) + "|";
    // An assertion and not an expectation, so the first wrong row ends the test instead of
    // reporting thousands of rows after it.
    ASSERT_EQ(book.wb.cell_input_text({0, row, 0}) + "|" + book.wb.cell_input_text({0, row, 1}),
              expected)
        << row;
  }
}

// The cells an undo's block write puts back, or none when the step is no block write.
std::optional<std::size_t> block_cells_held(const NorvaCommand& step) {
  // get_if gives null for any other kind of step. A RestoreCells that carries single cells counts
  // as none even when it has a block beside them, so the result is set only for a pure block
  // write.
  const auto* restore = std::get_if<RestoreCells>(&step.payload);
  if (!restore || !restore->block || !restore->cells.empty()) return std::nullopt;
  std::size_t held = 0;
  for (const formula::BlockColumn& column : restore->block->cells.columns)
    held += column.cells.size();
  return held;
}

// Text to columns and the rows removeDuplicates empties are written as blocks: the undo holds
// the image of what the area stored, not a text per cell, and undo and redo alternate through it.
TEST(DataToolBlocks, UndoHoldsTheAreaAsStoredAndAlternates) {
  struct Case {
    const char* name;
    NorvaCommand command;
    std::size_t held;  // the cells the undo's block puts back
    formula::CellRef probe;
    std::string input;  // what the probe holds after the command
  };
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.comma = true};
  const Case cases[] = {
      // The 100 split texts and the "old" text the third pieces' column held.
      {"text to columns", NorvaCommand{TextToColumns{0, 0, 0, 99, options, std::nullopt}}, 101,
       {0, 4, 2}, "'=B5*2"},
      // 50 distinct keys: the 150 rows below them held three cells each.
      {"remove duplicates", NorvaCommand{RemoveDuplicates{0, {0, 0, 199, 2}, {0}, false}}, 450,
       {0, 59, 2}, ""},
  };
  // Each case runs on its own book, filled to suit the command it holds.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Book book;
    if (std::holds_alternative<TextToColumns>(test.command.payload)) {
      // Each row splits into four pieces, the third reading like a formula. Row 4 is
      // "k1,4,=B5*2,4%", and the probe expects its third piece as text, with the apostrophe, not
      // as a formula.
      for (std::uint32_t row = 0; row < 100; ++row)
        book.put(row, 0, fmt::format("k{},{},=B{}*2,{}%", row % 3, row, row + 1, row));
      // Stands where a third piece will land. It is the one overwritten cell outside the source
      // column, so the undo has 100 + 1 cells to give back.
      book.put(49, 2, "old");
    } else {
      // The keys repeat every 50 rows, so rows 0 to 49 are kept where they stand and rows 50 to
      // 199 are emptied. That makes 150 rows of three cells, or 450, and puts the probe in row 59
      // among the emptied ones.
      for (std::uint32_t row = 0; row < 200; ++row) {
        book.put(row, 0, fmt::format("k{}", row % 50));
        book.put(row, 1, std::to_string(row));
        book.put(row, 2, fmt::format("=B{}+1", row + 1));
      }
    }
    // A styled cell inside the rows that duplicate removal empties, and below the hundred rows
    // that text to columns splits.
    ASSERT_TRUE(book.wb.set_cell_style_id({0, 120, 1}, book.wb.intern_style(model::CellStyle{
                                                           .font = {.bold = true}})));
    const WorkbookImage before = workbook_image(book.wb);
    ASSERT_TRUE(book.apply(test.command));
    const WorkbookImage after = workbook_image(book.wb);
    EXPECT_EQ(book.wb.cell_input_text(test.probe), test.input);
    // These pointers lead into the document's undo stack, so the steps have to be examined before
    // the undo and redo rounds below change it.
    std::vector<const NorvaCommand*> steps{&book.doc.undo_stack().back()};
    // An undo may be one step or several bundled in a Compound, which is opened one level deep.
    // `parts` points into the command itself and so outlives the clearing of `steps`.
    if (const auto* parts = std::get_if<Compound>(&steps.front()->payload)) {
      steps.clear();
      for (const NorvaCommand& part : parts->commands)
        steps.push_back(&part);
    }
    std::optional<std::size_t> held;
    for (const NorvaCommand* step : steps) {
      // The last block step found gives the count. Steps of other kinds are passed over, while a
      // RestoreCells that is not a pure block fails the test.
      if (auto cells = block_cells_held(*step)) held = *cells;
      EXPECT_FALSE(std::holds_alternative<RestoreCells>(step->payload) && !block_cells_held(*step))
          << "an undo step holds texts per cell";
    }
    EXPECT_EQ(held, test.held);
    // The second round runs on the steps that the first undo and redo left behind, so those must
    // restore the workbook exactly too.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(book.doc.undo());
      EXPECT_TRUE(workbook_image(book.wb) == before) << round;
      ASSERT_TRUE(book.doc.redo());
      EXPECT_TRUE(workbook_image(book.wb) == after) << round;
    }
  }
}

TEST(OutlineCommands, GroupCollapseLevelsAndClear) {
  Book book;
  ASSERT_TRUE(book.apply(GroupOutline{0, false, 5, 3, false}));
  EXPECT_EQ(book.levels(7), "0001110");
  for (int level = 2; level <= 7; ++level)
    ASSERT_TRUE(book.apply(GroupOutline{0, false, 3, 5, false}));
  EXPECT_EQ(book.error(GroupOutline{0, false, 3, 5, false}), "invalid range");
  for (int level = 7; level > 1; --level)
    ASSERT_TRUE(book.apply(GroupOutline{0, false, 3, 5, true}));
  ASSERT_TRUE(book.apply(GroupOutline{0, false, 4, 4, false}));  // nested inside row 3..5
  ASSERT_TRUE(book.apply(SetOutlineCollapsed{0, false, 6, true}));
  EXPECT_EQ(book.levels(7), "0001h2h1h0");
  ASSERT_TRUE(book.apply(SetOutlineCollapsed{0, false, 5, true}));
  ASSERT_TRUE(book.apply(SetOutlineCollapsed{0, false, 6, false}));
  EXPECT_EQ(book.levels(7), "00012h10");  // the nested group stays collapsed
  // Showing level 0 hides each line that has a level above it.
  ASSERT_TRUE(book.apply(ShowOutlineLevel{0, false, 0}));
  EXPECT_EQ(book.levels(7), "0001h2h1h0");
  ASSERT_TRUE(book.apply(SetRowHidden{0, 1, true}));
  auto cleared = book.apply(ClearOutline{0, std::nullopt});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(book.levels(7), "00h00000");
  ASSERT_TRUE(cleared->patch.sheets);
  EXPECT_EQ(book.error(GroupOutline{4, false, 1, 2, false}), "unknown sheet 4");
  EXPECT_EQ(book.error(AutoOutline{0, {0, 0, 0, 0}}), "invalid range");  // an empty sheet
  // With a value present the sheet is no longer empty, but there is no formula to build groups
  // from, so the refusal has another text.
  book.put(0, 0, "v");
  EXPECT_EQ(book.error(AutoOutline{0, {0, 0, 0, 0}}), "invalid rule: cannot create an outline");
  book.put(2, 1, "1");
  // B4 sums B3, so row 2 becomes the detail of row 3, although the range given below is just the
  // formula's cell. The `h` in the expected levels is still row 1, hidden by hand.
  book.put(3, 1, "=SUM(B3:B3)");
  ASSERT_TRUE(book.apply(AutoOutline{0, {3, 1, 3, 1}}));
  EXPECT_EQ(book.levels(4), "00h10");
  ASSERT_TRUE(book.apply(SetOutlineProps{0, {false, true}}));
  auto info = book.reply(R"({"type":"info"})");
  EXPECT_NE(info.find(R"("outline":{"summaryBelow":false,"summaryRight":true})"), std::string::npos)
      << info;
  // The deepest level on each axis, rows first: one level of rows and none of columns.
  EXPECT_NE(info.find(R"("maxOutline":[1,0])"), std::string::npos) << info;
  // Takes back only the outline properties, the last command applied, which returns both summary
  // sides to their defaults.
  ASSERT_TRUE(book.doc.undo());
  EXPECT_EQ(book.wb.sheet_model(0).outline, (model::OutlineProps{true, true}));
}

// The outline commands keep their undo as runs of lines on either axis: grouping every line of
// the sheet is one run (three where two lines in it have their own size), a collapse whose
// summary stands before its details comes out in line order, and undo and redo alternate through
// the runs.
TEST(OutlineCommands, UndoHoldsLineRuns) {
  // One command with the steps that lead up to it. Only `command` is measured: the images and the
  // undo step are taken around it, after `setup` has run.
  struct Case {
    const char* name;
    std::vector<NorvaCommand> setup;
    NorvaCommand command;
    std::size_t runs;  // in the undo step
    std::string levels;  // of the first eight lines after the command
  };
  // Builds the same cases for either axis, so rows and columns must give the same run counts and
  // the same levels.
  const auto cases = [](bool columns) {
    const std::uint32_t last = columns ? model::kLastCol : model::kLastRow;
    // The summary before its details: above for rows, left for columns.
    const model::OutlineProps before =
        columns ? model::OutlineProps{true, false} : model::OutlineProps{false, true};
    const auto sized = [&](std::uint32_t line) {
      return columns ? NorvaCommand{SetColWidth{0, line, 20.0}}
                     : NorvaCommand{SetRowHeight{0, line, 30.0}};
    };
    return std::vector<Case>{
        {"group the whole sheet",
         {},
         NorvaCommand{GroupOutline{0, columns, 0, last, false}},
         1,
         "11111111"},
        {"group over lines of two sizes",
         {sized(3), sized(4)},
         NorvaCommand{GroupOutline{0, columns, 0, last, false}},
         3,
         "11111111"},
        // Summary line 1 before details 2..4, hidden with the collapse: line 1 changes first.
        {"collapse before",
         {NorvaCommand{SetOutlineProps{0, before}},
          NorvaCommand{GroupOutline{0, columns, 2, 4, false}}},
         NorvaCommand{SetOutlineCollapsed{0, columns, 1, true}},
         2,
         "001h1h1h000"},
        // Ungrouping 2..4 under a collapsed summary before them clears its mark too.
        {"ungroup under a collapsed summary",
         {NorvaCommand{SetOutlineProps{0, before}},
          NorvaCommand{GroupOutline{0, columns, 2, 4, false}},
          NorvaCommand{SetOutlineCollapsed{0, columns, 1, true}}},
         NorvaCommand{GroupOutline{0, columns, 2, 4, true}},
         2,
         "000h0h0h000"},
        {"clear the whole sheet's outline",
         {sized(3), NorvaCommand{GroupOutline{0, columns, 0, last, false}}},
         NorvaCommand{ClearOutline{0, columns}},
         3,
         "00000000"},
    };
  };
  for (const bool columns : {false, true}) {
    for (const Case& test : cases(columns)) {
      SCOPED_TRACE(std::string(test.name) + (columns ? " (columns)" : " (rows)"));
      Book book;
      for (const NorvaCommand& step : test.setup)
        ASSERT_TRUE(book.apply(step));
      const WorkbookImage before = workbook_image(book.wb);
      ASSERT_TRUE(book.apply(test.command));
      EXPECT_EQ(book.levels(8, 0, columns), test.levels);
      const WorkbookImage after = workbook_image(book.wb);
      const NorvaCommand* undo = &book.doc.undo_stack().back();
      // Clearing goes through both axes' steps, of which one changed here.
      if (const auto* steps = std::get_if<Compound>(&undo->payload)) {
        ASSERT_EQ(steps->commands.size(), 1u);
        undo = &steps->commands.front();
      }
      // The two axes have restore commands of their own. In both, the list of single lines must be
      // empty and the runs must carry the whole step; otherwise an undo over the full sheet would
      // hold an entry per line.
      if (columns) {
        const auto* restore = std::get_if<RestoreCols>(&undo->payload);
        ASSERT_NE(restore, nullptr);
        EXPECT_TRUE(restore->cols.empty());
        EXPECT_EQ(restore->runs.size(), test.runs);
      } else {
        const auto* restore = std::get_if<RestoreRows>(&undo->payload);
        ASSERT_NE(restore, nullptr);
        EXPECT_TRUE(restore->rows.empty());
        EXPECT_EQ(restore->runs.size(), test.runs);
      }
      for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(book.doc.undo());
        EXPECT_TRUE(workbook_image(book.wb) == before) << round;
        ASSERT_TRUE(book.doc.redo());
        EXPECT_TRUE(workbook_image(book.wb) == after) << round;
      }
    }
  }
}

// The list A1:C7 of the subtotal examples: keys a, a, b, B, b, c under the heading row.
void subtotal_list(Book& book) {
  // "b" and "B" stand next to each other, so the subtotals must treat them as one group. Column B
  // is left empty, and the amounts are the row numbers 1 to 6, which add up to 21.
  const std::vector<std::string> keys = {"Key", "a", "a", "b", "B", "b", "c"};
  for (std::uint32_t row = 0; row < keys.size(); ++row) {
    book.put(row, 0, keys[row]);
    book.put(row, 2, row == 0 ? "Amount" : std::to_string(row));
  }
}

TEST(Subtotals, BelowAndAboveAndRemoval) {
  Book below;
  subtotal_list(below);
  // After the range come the grouping column, the function, the columns to total, whether old
  // totals are replaced and whether the summaries go below.
  ASSERT_TRUE(below.apply(Subtotal{0, {0, 0, 6, 2}, 0, model::AggFunc::sum, {2}, false, true}));
  // Three group totals and the grand total turn seven rows into eleven. A group's label takes the
  // text of its first row, so b, B, b is headed "b Total".
  EXPECT_EQ(below.column(0, 11), "Key|a|a|a Total|b|B|b|b Total|c|c Total|Grand Total");
  EXPECT_EQ(below.column(2, 11),
            "Amount|1|2|=SUBTOTAL(9,C2:C3)|3|4|5|=SUBTOTAL(9,C5:C7)|6|=SUBTOTAL(9,C9:C9)|"
            "=SUBTOTAL(9,C2:C10)");
  // The grand total's range C2:C10 takes in the group totals as well, but SUBTOTAL skips cells
  // that are SUBTOTAL formulas themselves, so the result is 1+2+3+4+5+6 = 21 and nothing counts
  // twice.
  EXPECT_EQ(below.wb.cell_value_at({0, 10, 2}).number(), 21);
  // Data rows are at level 2, group totals at level 1, and the heading and grand total at level 0.
  EXPECT_EQ(below.levels(11), "02212221210");
  EXPECT_EQ(below.wb.cell_style_ref({0, 3, 0}).font.bold, true);

  // Replacing: the old totals go first, and the grand total covers only the data rows.
  ASSERT_TRUE(below.apply(Subtotal{0, {0, 0, 10, 2}, 0, model::AggFunc::count, {2}, true, true}));
  // The rows are where they were, since four old totals went and four new ones came. Only the
  // function number in the formulas differs.
  EXPECT_EQ(below.column(2, 11),
            "Amount|1|2|=SUBTOTAL(3,C2:C3)|3|4|5|=SUBTOTAL(3,C5:C7)|6|=SUBTOTAL(3,C9:C9)|"
            "=SUBTOTAL(3,C2:C10)");

  // Removal deletes the total rows and the outline with them, leaving the seven rows of the list.
  // One undo brings both back.
  ASSERT_TRUE(below.apply(RemoveSubtotals{0, {0, 0, 10, 2}}));
  EXPECT_EQ(below.column(0, 8), "Key|a|a|b|B|b|c|");
  EXPECT_EQ(below.levels(8), "00000000");
  ASSERT_TRUE(below.doc.undo());
  EXPECT_EQ(below.levels(11), "02212221210");

  Book above;
  subtotal_list(above);
  ASSERT_TRUE(above.apply(Subtotal{0, {0, 0, 6, 2}, 0, model::AggFunc::sum, {2}, false, false}));
  // With summaries above, the grand total comes right under the heading and each group's total
  // before its rows, so the ranges point downwards: C3:C11 starts just below the grand total in
  // C2.
  EXPECT_EQ(above.column(0, 11), "Key|Grand Total|a Total|a|a|b Total|b|B|b|c Total|c");
  EXPECT_EQ(above.column(2, 3), "Amount|=SUBTOTAL(9,C3:C11)|=SUBTOTAL(9,C4:C5)");
  EXPECT_EQ(above.levels(11), "00122122212");
  // The command also switches the sheet's own summary side, which the undo has to restore along
  // with the rows.
  EXPECT_FALSE(above.wb.sheet_model(0).outline.summary_below);
  ASSERT_TRUE(above.doc.undo());
  EXPECT_EQ(above.column(0, 8), "Key|a|a|b|B|b|c|");
  EXPECT_TRUE(above.wb.sheet_model(0).outline.summary_below);
}

// A label that reads as a formula stays text, and a failing subtotal changes nothing, the
// removal it ran first included.
TEST(Subtotals, LabelsStayTextAndAFailureChangesNothing) {
  Book book;
  book.put(0, 0, "Key");
  // The apostrophe makes "=x" a text. The label built from it, "=x Total", must be stored as text
  // too and not be entered as a formula.
  book.put(1, 0, "'=x");
  book.put(1, 1, "4");
  ASSERT_TRUE(book.apply(Subtotal{0, {0, 0, 1, 1}, 0, model::AggFunc::sum, {1}, false, true}));
  EXPECT_EQ(book.wb.cell_value_at({0, 2, 0}).as_text(), "=x Total");
  // Both columns and the levels in one string, compared again after the refused command. The undo
  // depth is compared as well, as a rolled-back command must not leave a step behind.
  const std::string before = book.column(0, 5) + book.column(1, 5) + book.levels(5);
  const std::size_t depth = book.doc.undo_depth();
  // Only the heading row is left once the old totals are gone: refused, and rolled back.
  EXPECT_EQ(book.error(Subtotal{0, {0, 0, 0, 1}, 0, model::AggFunc::sum, {1}, true, true}),
            "invalid range");
  EXPECT_EQ(book.column(0, 5) + book.column(1, 5) + book.levels(5), before);
  EXPECT_EQ(book.doc.undo_depth(), depth);
  // Grouping by column 3 is refused because the range ends at column 1.
  EXPECT_EQ(book.error(Subtotal{0, {0, 0, 1, 1}, 3, model::AggFunc::sum, {1}, false, true}),
            "invalid range");
}

TEST(Consolidate, WritesTheBlockAndNamesItsArea) {
  Book book;
  ASSERT_TRUE(book.wb.rename_sheet(0, "My data"));
  const SheetId north = *book.wb.add_sheet("North");
  const SheetId south = *book.wb.add_sheet("South");
  // Both sheets get the same layout: an empty corner, the heading Q1, the label x, and 1 or 2 as
  // the value. Matching heading and label let the two values meet in one cell, giving 3.
  for (const SheetId sheet : {north, south}) {
    book.put(0, 1, "Q1", sheet);
    book.put(1, 0, "x", sheet);
    book.put(1, 1, sheet == north ? "1" : "2", sheet);
  }
  auto done = book.apply(Consolidate{0, 0, 0, model::AggFunc::sum,
                                     {{north, 0, 0, 1, 1}, {south, 0, 0, 1, 1}}, true, true, false});
  ASSERT_TRUE(done) << core_error_message(done.error());
  EXPECT_EQ(book.column(1, 2), "Q1|3");
  EXPECT_EQ(book.column(0, 2), "|x");
  const auto name = book.wb.sheet_builtin_name(0, model::BuiltinName::ConsolidateArea);
  ASSERT_TRUE(name);
  // The name covers the written block, two rows by two columns with its labels, and the sheet name
  // is quoted because of its space.
  EXPECT_EQ(name->refers_to, "'My data'!$A$1:$B$2");
  ASSERT_TRUE(done->patch.names);
  ASSERT_TRUE(book.doc.undo());
  EXPECT_EQ(book.column(1, 2), "|");
  EXPECT_FALSE(book.wb.sheet_builtin_name(0, model::BuiltinName::ConsolidateArea));
  // Linking is refused when a source lies on the destination's own sheet, and an unknown source
  // sheet is refused as well. Neither attempt writes to the destination, as the last check shows.
  EXPECT_EQ(book.error(Consolidate{0, 5, 5, model::AggFunc::sum, {{0, 0, 0, 1, 1}}, false, false,
                                   true}),
            "invalid rule: links cannot be created when the source and destination are on the "
            "same sheet");
  EXPECT_EQ(book.error(Consolidate{0, 5, 5, model::AggFunc::sum, {{9, 0, 0, 1, 1}}, false, false,
                                   false}),
            "unknown sheet 9");
  EXPECT_EQ(book.wb.cell_input_text({0, 5, 5}), "");
}

TEST(FlashFill, WritesTheInputsAsSentKeepingStyles) {
  Book book;
  const StyleId bold = book.wb.intern_style(model::CellStyle{.font = {.bold = true}});
  ASSERT_TRUE(book.wb.set_cell_style_id({0, 2, 3}, bold));
  // Each entry is a row and the input for it in column 3. The input is taken as if typed, so '007
  // stays text, and the bold set beforehand on row 2 remains.
  ASSERT_TRUE(book.apply(FlashFill{0, 3, {{1, "'007"}, {2, "Ann"}}}));
  EXPECT_EQ(book.column(3, 3), "|'007|Ann");
  EXPECT_EQ(book.wb.cell_style_id_in({0, 2, 3}), bold);
  // Without cells and without a pattern there is nothing to fill, which is an error and not an
  // empty success.
  EXPECT_EQ(book.error(FlashFill{0, 3, {}}), "invalid range");
}

// A learnt program applied by the core over a region: names in A, the target B (one value kept),
// numbers in C of which only typed plain numbers count for a format; row 0 taken for a header.
TEST(FlashFill, AppliesALearntProgramOverItsRegion) {
  struct Case {
    std::string program;
    std::string column;  // B0..B5 after the fill
    std::uint32_t filled;
  };
  // The first token of "jean-luc picard" is "Jean", so without a delimiter a hyphen parts words
  // too. With "-" as the delimiter, "ada lovelace" is a single token and is also the last one. A
  // negative index or start counts from the end, and an end of 0 beside a start of -4 takes the
  // last four characters. Substrings count characters and not bytes: "émi" is three.
  const std::vector<Case> cases = {
      {R"([{"kind":"token","col":0,"index":0,"delim":null,"case":"proper"}])", "|Ada|kept||Jean|Émile", 3},
      {R"([{"kind":"token","col":0,"index":-1,"delim":"-","case":"upper"}])",
       "|ADA LOVELACE|kept||LUC PICARD|ÉMILE ZOLA", 3},
      {R"([{"kind":"initial","col":0,"index":0,"case":"upper"},{"kind":"literal","text":"."},)"
       R"({"kind":"initial","col":0,"index":-1,"case":"keep"}])", "|A.l|kept||J.p|É.z", 3},
      {R"([{"kind":"substring","col":0,"start":0,"end":3,"case":"keep"}])", "|ada|kept||jea|émi", 3},
      {R"([{"kind":"substring","col":0,"start":-4,"end":0,"case":"keep"}])", "|lace|kept||card|zola", 3},
      {R"([{"kind":"field","col":0,"case":"proper"}])", "|Ada Lovelace|kept||Jean-Luc Picard|Émile Zola", 3},
      // Texts that would read as numbers stay texts.
      {R"([{"kind":"format","col":1,"code":"0.00"}])", "|'45000.00|kept|'12.00||", 2},
      // Literals alone fill every row holding anything in the region.
      {R"([{"kind":"literal","text":"true"}])", "|'true|kept|'true|'true|'true", 4},
      {R"([{"kind":"token","col":0,"index":5,"delim":null,"case":"keep"}])", "||kept|||", 0},
  };
  for (const Case& test : cases) {
    Book book;
    // Names go to column A and values to column C, with the target B between them. A program's
    // `col` counts the region's columns without the target, so 0 means A and 1 means C.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Full name", "Born"}, {"ada lovelace", "45000"}, {"bo diddley", "45001.5"},
        {"", "12"}, {"jean-luc picard", "=1+1"}, {"émile zola", "50%"}};
    for (std::uint32_t row = 0; row < rows.size(); ++row) {
      // Row 3 has no name but holds 12 in column C. Programs built on the name leave it empty,
      // while the literal-only program fills it.
      if (!rows[row].first.empty()) book.put(row, 0, rows[row].first);
      book.put(row, 2, rows[row].second);
    }
    book.put(2, 1, "kept");
    // A percentage's input is no plain number: the page reads no number from it.
    ASSERT_TRUE(book.wb.set_cell_style_id(
        {0, 5, 2}, book.wb.intern_style(model::CellStyle{.number_format = "0%"})));
    // `cells` is empty because the core works out the values itself from the pattern. `header` 0
    // names the row the fill leaves alone.
    const std::string reply = book.reply(
        R"({"type":"apply","command":{"type":"flashFill","sheet":0,"col":1,"cells":[],"pattern":)"
        R"({"r0":0,"c0":0,"r1":5,"c1":2,"header":0,"program":)" + test.program + "}}}");
    EXPECT_NE(reply.find("\"flashFilled\":" + std::to_string(test.filled)), std::string::npos)
        << test.program << ": " << reply;
    EXPECT_EQ(book.column(1, 6), test.column) << test.program;
    // The program asking for a sixth word fills no row, so there is no change to take back.
    if (test.filled == 0) continue;
    ASSERT_TRUE(book.doc.undo()) << test.program;
    EXPECT_EQ(book.column(1, 6), "||kept|||") << test.program;
  }
}

TEST(FlashFill, RefusesAPatternOffItsRegion) {
  Book book;
  book.put(0, 0, "a b");
  const FlashSegment token{.kind = FlashSegmentKind::token, .col = 0};
  // Region A1:B4, no heading row, and a program of one token. Each case below departs from this
  // valid form, or from the FlashFill around it, in one respect.
  const FlashPattern pattern{{0, 0, 3, 1}, std::nullopt, {token}};
  for (const auto& [command, why] : std::vector<std::pair<FlashFill, std::string>>{
           {FlashFill{0, 1, {{1, "x"}}, pattern}, "cells beside a pattern"},
           {FlashFill{0, 2, {}, pattern}, "the target outside the region"},
           {FlashFill{0, 1, {}, FlashPattern{{0, 1, 3, 1}, std::nullopt, {token}}}, "no source column"},
           {FlashFill{0, 1, {}, FlashPattern{{0, 0, 3, 1}, std::nullopt, {}}}, "no program"},
           {FlashFill{0, 1, {}, FlashPattern{{0, 0, 3, 1}, std::nullopt, {FlashSegment{.kind = FlashSegmentKind::field, .col = 1}}}},
            "a source past the region"},
           {FlashFill{0, 1, {}, FlashPattern{{3, 0, 0, 1}, std::nullopt, {token}}}, "rows out of order"},
       })
    EXPECT_EQ(book.error(command), "invalid range") << why;
  // After all the refusals the target column is still empty.
  EXPECT_EQ(book.column(1, 4), "|||");
}

TEST(TextRequests, DecodeSplitOpenAndSave) {
  Book book;
  // The comma in "1,5" is taken for a decimal mark, which leaves the semicolon as the separator.
  const std::string bytes = platform::base64_encode(platform::as_bytes("a;b;c\n1,5;2;3\n"));
  EXPECT_EQ(book.reply(R"({"type":"decodeText","bytesBase64":")" + bytes + R"("})"),
            R"({"ok":{"type":"decoded","decoded":{"text":"a;b;c\n1,5;2;3\n","encoding":"utf8",)"
            R"("separator":";","decimal":","}}})");
  // The separator inside quotes belongs to the field, so "c;d" is one cell. `max` 2 stops the
  // preview before the third row, "f".
  EXPECT_EQ(book.reply(R"({"type":"splitPreview","text":"a;b\n\"c;d\";e\nf","max":2,)"
                       R"("options":{"split":{"kind":"delimited","semicolon":true}}})"),
            R"({"ok":{"type":"preview","rows":[["a","b"],["c;d","e"]]}})");
  // Leaves an undoable edit behind, so that the reply's canUndo false shows the open has cleared
  // the history.
  ASSERT_TRUE(book.apply(SetInput{0, 0, 0, "x"}));
  const std::string opened = book.reply(
      R"({"type":"openText","text":"n,when\n1,3/4/2024\n","name":"a:b*c?.csv","options":)"
      R"({"split":{"kind":"delimited","comma":true},"formats":[{"kind":"general"},)"
      R"({"kind":"date","order":"dmy"}]}})");
  EXPECT_NE(opened.find(R"({"ok":{"type":"opened")"), std::string::npos) << opened;
  // The sheet is named after the file, without its extension and without the characters : * and ?,
  // which a sheet name cannot hold.
  EXPECT_NE(opened.find(R"("name":"abc")"), std::string::npos) << opened;
  EXPECT_NE(opened.find(R"("canUndo":false,"canRedo":false,"dirty":false)"), std::string::npos);
  EXPECT_FALSE(book.doc.can_undo());
  model::Workbook& opened_book = book.doc.workbook();  // the old workbook is gone
  // 45385 is 3 April 2024: the column's order "dmy" reads 3/4/2024 day first.
  EXPECT_EQ(opened_book.cell_value_at({0, 1, 1}).number(), 45385);
  ASSERT_TRUE(opened_book.set_cell_input({0, 0, 2}, "a \"q\""));
  const std::string saved = book.reply(
      R"({"type":"saveCsv","sheet":0,"options":{"separator":"§","bom":true,"quoteAll":false}})");
  // The byte order mark comes first, quotes within a field are doubled and the field is wrapped,
  // and lines end in CR LF. The date is written as it shows, month first, and row 1 ends in a
  // separator for its empty third cell. The suggested name is the opened file's full name, not the
  // shortened sheet name.
  EXPECT_EQ(saved, R"({"ok":{"type":"saved","bytesBase64":")" +
                       platform::base64_encode(platform::as_bytes(
                           "\xEF\xBB\xBFn§when§\"a \"\"q\"\"\"\r\n1§4/3/2024§\r\n")) +
                       R"(","suggestedName":"a:b*c?.csv"}})");
  EXPECT_EQ(book.reply(R"({"type":"saveCsv","sheet":4,"options":{"separator":","}})"),
            R"({"err":{"code":"unknown_sheet","message":"unknown sheet 4"}})");
  EXPECT_NE(opened.find(R"("warnings":[])"), std::string::npos) << opened;
  // A row wider than the grid opens with what fits and says what was left out.
  std::string wide;
  // Columns count from 0, so the grid holds kLastCol + 1 of them and this loop writes one field
  // more. That is the one column the warning reports.
  for (std::uint32_t col = 0; col <= model::kLastCol + 1; ++col) wide += col == 0 ? "x" : ",x";
  const std::string cut = book.reply(R"({"type":"openText","text":")" + wide +
                                     R"(\n","name":"w.csv","options":{"split":{"kind":"delimited","comma":true}}})");
  EXPECT_NE(cut.find(R"("warnings":[{"code":"text.pastGrid","params":{"cols":"1","rows":"0"},)"
                     R"("text":"0 rows and 1 columns past the sheet's last row and column were left out",)"
                     R"("count":1}])"),
            std::string::npos)
      << cut.substr(0, 400);
  EXPECT_EQ(book.doc.workbook().cell_input_text({0, 0, model::kLastCol}), "x");
}

// An openText naming the opened file takes the text of the whole file the shell holds, decoded
// in the encoding named (else detected); without such a file it fails and the document stays.
TEST(TextRequests, OpenTextOfTheOpenedFileReadsItWhole) {
  // The closing brace is left off so that each case can add its encoding before the request is
  // completed.
  const std::string request =
      R"({"type":"openText","text":"","name":"big.csv","openedFile":true,)"
      R"("options":{"split":{"kind":"delimited","semicolon":true}})";
  struct Case {
    std::string name;
    std::optional<std::string> file;  // none: the shell holds no file
    std::string encoding;             // the request's key and value, or nothing
    std::string reply_start;
    std::string a1;
  };
  // A lone E9 byte is not valid UTF-8, so detection has to settle on a single-byte encoding, in
  // which it is é. The second case holds é as the two UTF-8 bytes C3 A9; read as Windows-1252, as
  // the request names, they become two characters.
  const std::vector<Case> cases = {
      {"detected", "caf\xE9;x\n1;2\n", "", R"({"ok":{"type":"opened")", "caf\xC3\xA9"},
      {"named", "caf\xC3\xA9;x\n", R"(,"encoding":"windows1252")", R"({"ok":{"type":"opened")",
       "caf\xC3\x83\xC2\xA9"},
      {"unreadable", std::nullopt, "",
       R"({"err":{"code":"invalid_file","message":"cannot read the opened file: gone"}})", "kept"},
  };
  for (const Case& c : cases) {
    Book book;
    ASSERT_TRUE(book.apply(SetInput{0, 0, 0, "kept"}));
    // Stands in for the shell's reader of the opened file. The error text it returns ends up in
    // the reply's message.
    book.doc.opened_file_bytes = [&]() -> std::expected<std::string, std::string> {
      if (!c.file) return std::unexpected(std::string("gone"));
      return *c.file;
    };
    const std::string reply = book.reply(request + c.encoding + "}");
    EXPECT_TRUE(reply.starts_with(c.reply_start)) << c.name << ": " << reply;
    // Read through the document, because a successful open replaces the workbook that `wb` is
    // bound to. After a failed read, A1 must still be "kept".
    EXPECT_EQ(book.doc.workbook().cell_input_text({0, 0, 0}), c.a1) << c.name;
  }
  // With no reader set at all the request fails in the same way, with a message of its own.
  Book without_shell;
  EXPECT_EQ(without_shell.reply(request + "}"),
            R"({"err":{"code":"invalid_file",)"
            R"("message":"cannot read the opened file: no file was opened"}})");
}

// A recognised text opens as it types: the same value and the number format its written form
// implies (a date, a time, a percentage, an amount), and a plain number or text keeps General. A
// number written with the import's own thousands mark opens as the plain number, in General.
TEST(TextRequests, OpenedTextsTakeTheFormatTheirTypingGives) {
  // One field of the import beside what would be typed for it. The two differ only where the
  // import takes the comma for a thousands mark: 1,234 opens as 1234, without a number format.
  struct Field {
    std::string text;
    std::string typed;  // what typing the same cell would take
    bool formatted;
  };
  const std::vector<Field> inputs = {
      {"2024-01-05", "2024-01-05", true}, {"1/5/2024", "1/5/2024", true},
      {"5-Jan-2024", "5-Jan-2024", true}, {"10:30", "10:30", true},
      {"10:30:15", "10:30:15", true},     {"1/5/2024 10:30", "1/5/2024 10:30", true},
      {"5%", "5%", true},                 {"12.5%", "12.5%", true},
      {"$1,234.50", "$1,234.50", true},   {"1,234", "1234", false},
      {"1,234.50", "1234.5", false},      {"42", "42", false},
      {"plain", "plain", false}};
  // The quotes keep commas such as the one in "$1,234.50" inside their field, and the backslashes
  // escape them for the JSON string the text is placed in.
  std::string csv;  // as JSON text: each field quoted, one a line
  for (const Field& field : inputs)
    csv += R"(\")" + field.text + R"(\"\n)";
  Book opened;
  const std::string reply =
      opened.reply(R"({"type":"openText","text":")" + csv +
                   R"(","name":"kinds.csv","options":{"split":{"kind":"delimited","comma":true}}})");
  ASSERT_NE(reply.find(R"({"ok":{"type":"opened")"), std::string::npos) << reply;
  Book typed;
  for (std::uint32_t row = 0; row < inputs.size(); ++row) {
    const Field& field = inputs[row];
    ASSERT_TRUE(typed.apply(SetInput{0, row, 0, field.typed})) << field.text;
    const CellRef cell{0, row, 0};
    const model::Workbook& book = opened.doc.workbook();
    EXPECT_EQ(book.cell_input_text(cell), typed.wb.cell_input_text(cell)) << field.text;
    const auto& format = book.cell_style_ref(cell).number_format;
    EXPECT_EQ(format, typed.wb.cell_style_ref(cell).number_format) << field.text;
    // An unset number format is General, so `formatted` tells whether typing the text brings a
    // format with it.
    EXPECT_EQ(format.has_value(), field.formatted) << field.text;
  }
}

TEST(ErrorChecks, KindsAndSuggestions) {
  Book book;
  for (std::uint32_t row = 0; row < 3; ++row)
    book.put(row, 0, "1");
  book.put(0, 1, "=A1+1");
  book.put(1, 1, "=A2*2");
  book.put(2, 1, "=A3+1");
  book.put(3, 1, "=1/0");
  // Spaces around the digits do not keep a text from counting as a number, while "ab" beside it
  // raises no issue.
  book.put(4, 0, "' 12 ");
  book.put(4, 1, "'ab");
  book.put(5, 1, "=C9+1");
  // Unlocks a cell before a formula goes into it, for the rule on unlocked formulas.
  const StyleId open = book.wb.intern_style(model::CellStyle{.protection = {.locked = false}});
  ASSERT_TRUE(book.wb.set_cell_style_id({0, 6, 1}, open));
  book.put(6, 1, "=SUM(D1:D3)");
  // A number stored as text right of a row's first cells still comes in row order; the texts an
  // array spills are the formula's, never numbers stored as text.
  book.put(0, 2, "'7");
  book.put(0, 3, "={\"1\";\"2\"}");
  const std::vector<ErrorRule> all = {ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                      ErrorRule::numberAsText, ErrorRule::emptyCellRefs,
                                      ErrorRule::unlockedFormula};
  auto issues = error_checks(book.wb, 0, all);
  ASSERT_TRUE(issues);
  std::string seen;
  for (const ErrorCheckIssue& issue : *issues) {
    // Each issue is written as its row, a colon, the rule's number and the suggestion if there is
    // one. "1:1=A2+1" says that B2 departs from the formulas above and below it and offers their
    // pattern for its own row.
    seen += std::to_string(issue.row) + ":" + std::to_string(static_cast<int>(issue.rule));
    if (issue.suggestion) seen += *issue.suggestion;
    seen += " ";
  }
  // B1 and B3 (=A+1 around =A2*2) have no pair; B4's error comes first; C9 is empty.
  EXPECT_EQ(seen, "0:2 1:1=A2+1 3:0 4:2 5:3 6:4 ");
  // Only the rules passed in are checked: of the six issues above, the one for B2 is left.
  auto only = error_checks(book.wb, 0, std::vector<ErrorRule>{ErrorRule::inconsistentFormula});
  ASSERT_TRUE(only);
  EXPECT_EQ(only->size(), 1u);
  EXPECT_EQ(book.reply(R"({"type":"errorChecks","sheet":3})"),
            R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})");
}

TEST(EvaluateFormula, StepsWithUtf16Offsets) {
  Book book;
  book.put(0, 0, "5");
  book.put(0, 1, "3");
  book.put(1, 0, "=A1*1");
  // `steps` lists the formula text as it stands before each step, the part about to be evaluated,
  // and its value. In "=A1+B1" the part [1,3) is A1 and gives 5, so the next text is "=5+B1". The
  // "=" sits at offset 0.
  struct Case {
    std::string formula;
    std::vector<std::string> steps;  // text [start,end) value, stepIn as "!"
  };
  // The é takes one UTF-16 unit but two bytes in UTF-8. The first part of the last formula runs
  // from 1 to 9 in units, where bytes would give 10. Functions go in one step with their
  // arguments, and "!" marks A2 because it holds a formula that can be stepped into.
  const Case cases[] = {
      {"=1+2", {"=1+2 1 4 3"}},
      {"=A1+B1", {"=A1+B1 1 3 5", "=5+B1 3 5 3", "=5+3 1 4 8"}},
      {"=SUM(A1:A2)", {"=SUM(A1:A2) 1 11 10"}},
      {"=LET(x,2,x*3)", {"=LET(x,2,x*3) 1 13 6"}},
      {"=A2+1", {"=A2+1 1 3 5!", "=5+1 1 4 6"}},
      {"=\"é\"&\"\"\"\"&A1",
       {"=\"é\"&\"\"\"\"&A1 1 9 \"é\"\"\"", "=\"é\"\"\"&A1 7 9 5", "=\"é\"\"\"&5 1 8 \"é\"\"5\""}},
  };
  for (const Case& test : cases) {
    book.put(5, 5, test.formula);
    auto evaluation = evaluate_formula_tree(book.wb, 0, 5, 5);
    ASSERT_TRUE(evaluation);
    std::vector<std::string> steps;
    for (const EvaluationStep& step : evaluation->steps)
      steps.push_back(step.text + " " + std::to_string(step.start) + " " +
                      std::to_string(step.end) + " " + step.value + (step.step_in ? "!" : ""));
    EXPECT_EQ(steps, test.steps) << test.formula;
  }
  // A cell holding a plain value gives an empty formula, no steps, and its value as the result.
  auto plain = evaluate_formula_tree(book.wb, 0, 0, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->formula, "");
  EXPECT_TRUE(plain->steps.empty());
  EXPECT_EQ(plain->result, "5");
}

TEST(GoalSeek, SearchesAndPutsTheCellBack) {
  Book book;
  book.put(0, 0, "1");
  const StyleId bold = book.wb.intern_style(model::CellStyle{.font = {.bold = true}});
  ASSERT_TRUE(book.wb.set_cell_style_id({0, 0, 0}, bold));
  book.put(0, 1, "=A1*2");
  book.put(1, 1, "=A2*A2-2");
  book.put(2, 1, "=7");
  book.put(3, 1, "=1/(A4-3)");
  book.put(5, 0, "x");
  const std::uint64_t revision = book.doc.revision();
  // The set cell is always in column B and the changing cell in column A, so a search is named by
  // its two rows and its target.
  auto seek = [&](std::uint32_t set_row, std::uint32_t changing_row, double target) {
    return goal_seek(book.doc.document_workbook(), {0, set_row, 1, target, changing_row, 0});
  };
  auto linear = seek(0, 0, 10);
  ASSERT_TRUE(linear);
  EXPECT_TRUE(linear->found);
  EXPECT_EQ(linear->value, 5);
  EXPECT_EQ(linear->result, 10);
  EXPECT_EQ(linear->iterations, 2u);
  // The trial values must leave no trace: the input, the style and the formula's value are what
  // they were before the search.
  EXPECT_EQ(book.wb.cell_input_text({0, 0, 0}), "1");
  EXPECT_EQ(book.wb.cell_style_id_in({0, 0, 0}), bold);
  EXPECT_EQ(book.wb.cell_value_at({0, 0, 1}).number(), 2);

  auto root = seek(1, 1, 0);  // from an empty cell
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->found);
  EXPECT_NEAR(root->value, 1.41421, 1e-3);
  EXPECT_EQ(book.wb.cell_input_text({0, 1, 0}), "");

  // B1 already gives 2, so the search ends without an iteration.
  auto met = seek(0, 0, 2);
  ASSERT_TRUE(met);
  EXPECT_EQ(met->iterations, 0u);
  // "=7" does not react to A1, so the search uses up its 100 iterations and reports failure along
  // with the cell's own value, 1.
  auto flat = seek(2, 0, 5);
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->found);
  EXPECT_EQ(flat->iterations, 100u);
  EXPECT_EQ(flat->value, 1);
  // Trials that meet the #DIV/0! at 3 are unavailable, not the end of the search.
  ASSERT_TRUE(seek(3, 3, 1));
  EXPECT_EQ(book.wb.cell_input_text({0, 3, 0}), "");

  auto message = [&](std::uint32_t set_row, std::uint32_t changing_row) {
    auto failed = seek(set_row, changing_row, 1);
    return failed ? std::string("ok") : core_error_message(failed.error());
  };
  EXPECT_EQ(message(5, 0), "goal seek: the set cell must contain a formula");
  // Names B1 both as the set cell and as the changing cell; it is refused because it holds a
  // formula.
  auto formula_cell = goal_seek(book.doc.document_workbook(), {0, 0, 1, 1, 0, 1});
  ASSERT_FALSE(formula_cell);
  EXPECT_EQ(core_error_message(formula_cell.error()),
            "goal seek: the changing cell must contain a value");
  EXPECT_EQ(message(0, 5), "goal seek: the changing cell must contain a number");
  // None of the searches, the failed ones included, may count as an edit of the document.
  EXPECT_EQ(book.doc.revision(), revision);
  EXPECT_FALSE(book.doc.dirty());
}

}  // namespace
}  // namespace norva::core

namespace norva::core {
namespace {

// Payload faults of the data-tool commands, read as the apply request carries them.
TEST(DataToolPayloads, ReadOrFailWithTheReaderText) {
  struct Case {
    std::string command;
    std::string fault;  // empty: reads
  };
  // A command reads as an object with named fields or as an array in field order. A trailing
  // optional field may be missing from the array, such as `dest` or the axis of clearOutline, but
  // a missing required one is "invalid length". A variant may also be written as an object with
  // one key, as in {"cols":null}. Reading checks only the form: an empty column list or i0 above
  // i1 passes here.
  const Case cases[] = {
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":99,"c1":3,"columns":[],"hasHeader":true})", ""},
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":99,"c1":3,"hasHeader":true})",
       "missing field `columns`"},
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"columns":null,"hasHeader":true})",
       "invalid type: null"},
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"columns":[1,-1],"hasHeader":true})",
       "invalid value"},
      {R"(["removeDuplicates",0,0,0,9,3,[]])", "invalid length"},
      {R"(["textToColumns",0,1,0,5,{"split":{"kind":"delimited"}}])", ""},
      {R"({"type":"textToColumns","sheet":0,"r0":1,"c0":0,"r1":5,"options":{"split":{"kind":"delimited"}},"dest":[5]})",
       "invalid length"},
      {R"({"type":"textToColumns","sheet":0,"r0":1,"c0":0,"r1":5,"options":{"split":{"kind":"delimited"}},"dest":{"row":5,"col":2}})",
       "invalid type"},
      {R"({"type":"textToColumns","sheet":0,"r0":1,"c0":0,"r1":5})", "missing field `options`"},
      {R"({"type":"groupOutline","sheet":0,"axis":"Rows","i0":9,"i1":4,"ungroup":false})",
       "unknown variant `Rows`, expected `rows` or `cols`"},
      {R"({"type":"groupOutline","sheet":0,"axis":{"cols":null},"i0":9,"i1":4,"ungroup":false})", ""},
      {R"({"type":"groupOutline","sheet":0,"axis":"rows","i0":9,"i1":4})", "missing field `ungroup`"},
      {R"(["groupOutline",0,"cols",2,5])", "invalid length"},
      {R"({"type":"showOutlineLevel","sheet":0,"axis":"rows","level":256})", "invalid value"},
      {R"(["clearOutline",0])", ""},
      {R"({"type":"clearOutline","sheet":2,"axis":null})", ""},
      {R"({"type":"setOutlineProps","sheet":0})", "missing field `props`"},
      {R"({"type":"setOutlineProps","sheet":0,"props":{"summaryBelow":null}})", "invalid type: null"},
      {R"({"type":"autoOutline","sheet":0,"r0":1.0,"c0":0,"r1":1,"c1":1})", "invalid type"},
      {R"({"type":"consolidate","sheet":0,"row":0,"col":0,"function":"Sum","sources":[],"topRow":false,"leftCol":false,"links":false})",
       "unknown variant `Sum`"},
      {R"({"type":"consolidate","sheet":0,"row":0,"col":0,"function":"distinctCount","sources":[],"topRow":false,"leftCol":false,"links":false})",
       "unknown variant `distinctCount`"},
      {R"({"type":"consolidate","sheet":0,"row":0,"col":0,"function":{"sum":{}},"sources":[],"topRow":false,"leftCol":false,"links":false})", ""},
      {R"({"type":"consolidate","sheet":0,"row":0,"col":0,"function":"sum","sources":[],"topRow":false,"leftCol":false})",
       "missing field `links`"},
      {R"({"type":"flashFill","sheet":0,"col":1,"cells":[{"row":3}]})", "missing field `input`"},
      {R"({"type":"flashFill","sheet":0,"col":1,"cells":[],"pattern":{"r0":0,"c0":0,"r1":9,"c1":1,"program":[{"kind":"word"}]}})",
       "unknown variant `word`"},
      {R"({"type":"flashFill","sheet":0,"col":1,"cells":[],"pattern":{"r0":0,"c0":0,"r1":9,"program":[]}})",
       "missing field `c1`"},
      {R"(["subtotal",0,0,0,9,3,0,"sum",[3],true,true])", ""},
      {R"(["subtotal",0,0,0,9,3,0,"sum",[3],true])", "invalid length"},
      {R"({"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"groupBy":0,"function":"sum","columns":[3],"replace":"true","summaryBelow":true})",
       "invalid type"},
      {R"({"type":"removeSubtotals","sheet":0,"r0":0,"c0":0,"r1":9,"note":[1,2]})", "missing field `c1`"},
  };
  for (const Case& test : cases) {
    // Only the reader runs, so sheets and ranges need not exist anywhere.
    auto request = request_from_json(R"({"type":"apply","command":)" + test.command + "}");
    if (test.fault.empty()) {
      EXPECT_TRUE(request) << test.command << ": " << request.error().text();
    } else {
      ASSERT_FALSE(request) << test.command;
      // The expected text need only occur in the message, which may say more around it.
      EXPECT_NE(request.error().text().find(test.fault), std::string::npos)
          << test.command << ": " << request.error().text();
    }
  }
}

}  // namespace
}  // namespace norva::core
