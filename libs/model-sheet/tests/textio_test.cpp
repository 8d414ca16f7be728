/*
 * Tests the way from delimited or fixed-width text to sheet cells, and from a sheet back to CSV.
 * Small pieces come first: splitting rows, guessing marks, and reading numbers and dates. Then
 * fields become cell inputs by column format, first as a list and then in a workbook. The chunked
 * import on worker threads is compared with the plain row-by-row import as its reference, so those
 * two must change together. The end covers CSV quoting and the JSON form of the options.
 */
#include "norva/model_sheet/textio.hpp"

#include "norva/model_sheet/textio_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <random>

namespace norva::model {
namespace {

// Fields not named in the initializer keep their defaults, as do the qualifier and the number
// marks of the options.
TextImportOptions comma_options(bool consecutive = false) {
  TextImportOptions options;
  options.split = DelimitedSplit{.comma = true, .other = std::nullopt, .consecutive = consecutive};
  return options;
}

// A quote opens a quoted field only at the field's start: ab"c keeps its quote, while text after a
// closing quote is joined on, so "ab"c gives abc. A quote that is never closed takes the rest of
// the text, delimiters and line ends included.
TEST(DelimitedText, FieldsRowsAndQuotes) {
  struct Case {
    std::string_view text;
    bool consecutive;
    ParsedText rows;
  };
  // With consecutive set, a run of delimiters counts as one, yet a delimiter at the start of a row
  // still leaves an empty first field. A final line end closes its row and opens no new one, so
  // "\n" is one row with one empty field and "" is no row at all.
  const Case cases[] = {
      {"a,b,c", false, {{"a", "b", "c"}}},
      {"a,,b", false, {{"a", "", "b"}}},
      {"a,,b", true, {{"a", "b"}}},
      {",a", true, {{"", "a"}}},
      {"a,b,", false, {{"a", "b", ""}}},
      {"\"x, y\",z", false, {{"x, y", "z"}}},
      {"\"a\"\"b\"", false, {{"a\"b"}}},
      {"ab\"c", false, {{"ab\"c"}}},
      {"\"ab\"c", false, {{"abc"}}},
      {"\"\"", false, {{""}}},
      {"\"a\nb\",c\n", false, {{"a\nb", "c"}}},
      {"\"open,\nend", false, {{"open,\nend"}}},
      {"a\r\nb", false, {{"a"}, {"b"}}},
      {"a\nb", false, {{"a"}, {"b"}}},
      {"a\rb", false, {{"a"}, {"b"}}},
      {"a\n", false, {{"a"}}},
      {"a\n\nb", false, {{"a"}, {""}, {"b"}}},
      {"\n", false, {{""}}},
      {"", false, {}},
      {"é,€\n", false, {{"é", "€"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_delimited_text(c.text, comma_options(c.consecutive)), c.rows) << c.text;
  }
  EXPECT_EQ(first_delimited_row("a,b\nc", comma_options()), (TextRow{"a", "b"}));
  EXPECT_EQ(first_delimited_row("", comma_options()), TextRow{});

  TextImportOptions other;
  // The custom delimiter lies outside ASCII, so it must be matched as a character and not as a
  // byte. Comma is left off here and stays part of the field.
  other.split = DelimitedSplit{.tab = true, .other = U'·', .consecutive = false};
  EXPECT_EQ(parse_delimited_text("a\tb·c,d", other), (ParsedText{{"a", "b", "c,d"}}));
}

// Any fields written the usual CSV way read back unchanged.
TEST(DelimitedText, GeneratedQuotedFieldsReadBack) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string_view alphabet[] = {"a", "b", ",", "\"", "\n", "\r\n", " ", "é", "x"};
  for (int round = 0; round < 300; ++round) {
    ParsedText rows(1 + random() % 4);
    std::string text;
    for (TextRow& row : rows) {
      // At least one field per row, since a row without fields has no written form: an empty line
      // reads back as one empty field.
      row.resize(1 + random() % 4);
      for (std::size_t field_idx = 0; field_idx < row.size(); ++field_idx) {
        std::string& field = row[field_idx];
        for (std::size_t n = random() % 6; n > 0; --n)
          field += alphabet[random() % std::size(alphabet)];
        // Quotes are required around a delimiter, a quote or a line end. Others are quoted at
        // random, so that needless quotes are read as well.
        const bool quote = field.find_first_of(",\"\r\n") != std::string::npos || random() % 2;
        if (field_idx > 0) text += ',';
        if (!quote) {
          text += field;
          continue;
        }
        text += '"';
        for (char ch : field) {
          // Doubles a quote inside the field, the one character that needs escaping there.
          if (ch == '"') text += '"';
          text += ch;
        }
        text += '"';
      }
      text += "\r\n";
    }
    ASSERT_EQ(parse_delimited_text(text, comma_options()), rows) << text;
  }
}

// split_lines returns the piece after the last line end too, so "a\n" gives two lines, where the
// field parser above sees a single row.
TEST(DelimitedText, LinesAndDelimiterCounts) {
  EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(split_lines("\r\n"), (std::vector<std::string_view>{"", ""}));
  EXPECT_EQ(split_lines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(first_lines("1\n2\n3\n4\n5", 20).size(), 5u);
  EXPECT_EQ(first_lines("1\n2\n3\n4\n5", 2), (std::vector<std::string_view>{"1", "2"}));
  const std::vector<std::string_view> lines{"\"a,b\",c", "\"a\"\"b\",c", "a,b,c"};
  // The comma inside "a,b" is not counted, nor does the doubled quote in the second line end its
  // field early, so both lines count 1.
  EXPECT_EQ(count_delimiters_outside_quotes(lines, U','), (std::vector<std::uint32_t>{1, 1, 2}));
}

// A delimiter inside quotes has no say, and comma is the answer when the text offers none.
TEST(DelimitedText, Guesses) {
  EXPECT_EQ(guess_delimiter("a;b;c\n1;2;3\n"), U';');
  EXPECT_EQ(guess_delimiter("abc\nd,e"), U',');
  EXPECT_EQ(guess_delimiter("\"a,b\";c\n1;2"), U';');
  // The tab occurs once in both lines and the bar in the first alone, so the tab wins.
  EXPECT_EQ(guess_delimiter("a\tb|c\n1\t2\n"), U'\t');
  EXPECT_EQ(guess_delimiter(""), U',');
  EXPECT_EQ(guess_decimal_mark("3,14;2,5\n", U';'), U',');
  // Three digits after the comma may just as well be a thousands group, so this does not speak for
  // a decimal comma.
  EXPECT_EQ(guess_decimal_mark("1,234\n", U';'), U'.');
  EXPECT_EQ(guess_decimal_mark("1.5\t2.25\n", U'\t'), U'.');
  // The comma is already the delimiter, so it cannot be the decimal mark as well.
  EXPECT_EQ(guess_decimal_mark("3,14,2,5", U','), U'.');
  EXPECT_EQ(guess_decimal_mark("1,5|x\n2,5|3.25", U'|'), U',');
}

TEST(FixedWidth, CutsAndBreaks) {
  // A repeated break cuts once: the result is two fields, not three with an empty one between.
  const std::vector<std::uint32_t> breaks{3, 3};
  EXPECT_EQ(split_fixed_width_line("abcdefg", breaks), (TextRow{"abc", "defg"}));
  EXPECT_EQ(split_fixed_width_line("ab", breaks), (TextRow{"ab", ""}));
  const std::vector<std::uint32_t> at_zero{0, 2};
  // Breaks count characters, so éé takes two places although it is four bytes. This function keeps
  // a break at 0, which yields the empty first field, and spaces around a piece are trimmed.
  EXPECT_EQ(split_fixed_width_line("éé x ", at_zero), (TextRow{"", "éé", "x"}));
  // Drops the zeros but neither sorts nor merges what remains.
  EXPECT_EQ(nonzero_break_positions(std::vector<std::uint32_t>{0, 5, 0, 3}),
            (std::vector<std::uint32_t>{5, 3}));
  // Here the break at 0 is dropped first, so no empty column appears in front. An empty line in
  // the middle still gives a row with its full number of fields.
  EXPECT_EQ(cut_fixed_width_rows("ab cd\n\nxyz\n", at_zero),
            (ParsedText{{"ab", "cd"}, {"", ""}, {"xy", "z"}}));
  // Unlike delimited text, a lone line end gives no rows here.
  EXPECT_EQ(cut_fixed_width_rows("\n", at_zero), ParsedText{});
  TextImportOptions options;
  options.split = FixedWidthSplit{{2}};
  // The split held in the options decides the method, so the same entry point cuts by width.
  EXPECT_EQ(parse_delimited_text("abc\r\n", options), (ParsedText{{"ab", "c"}}));
}

// A thousands mark must stand before groups of exactly three digits: 1,234,567 is read, while 1,23
// and 1,2345 are not. Parentheses negate, so (-5) negates twice and gives 5, but a sign in front
// of them is refused. Signs, parentheses or a percent sign without digits are no number.
TEST(ImportValues, Numbers) {
  struct Case {
    std::string_view text;
    char32_t decimal;
    char32_t thousands;
    std::optional<double> number;
  };
  // The last two characters are the decimal and the thousands mark, so the same digits can be read
  // under either convention.
  const Case cases[] = {
      {"(1,234.50)", U'.', U',', -1234.5},
      {"1,23", U'.', U',', std::nullopt},
      {"12 %", U'.', U',', 0.12},
      {"1.234,5", U',', U'.', 1234.5},
      {"-", U'.', U',', std::nullopt},
      {"+", U'.', U',', std::nullopt},
      {"1,234,567", U'.', U',', 1234567},
      {"1,2345", U'.', U',', std::nullopt},
      {"1,234,56.7", U'.', U',', std::nullopt},
      {",5", U'.', U',', std::nullopt},
      {".5", U'.', U',', 0.5},
      {"1e3", U'.', U',', 1000},
      {"1E-2", U'.', U',', 0.01},
      {"1e", U'.', U',', std::nullopt},
      {"e5", U'.', U',', std::nullopt},
      {"1-2", U'.', U',', std::nullopt},
      {"-(5)", U'.', U',', std::nullopt},
      {"(-5)", U'.', U',', 5},
      {"()", U'.', U',', std::nullopt},
      {"%", U'.', U',', std::nullopt},
      {"1 234", U'.', U' ', 1234},
      {"abc", U'.', U',', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_import_number(c.text, c.decimal, c.thousands), c.number) << c.text;
  }
}

TEST(ImportValues, Dates) {
  // Serial 45351 is 29 February 2024; the same day in 2023 does not exist and is refused instead
  // of rolling over into March.
  EXPECT_EQ(parse_import_date("2/29/2024", DateOrder::mdy), 45351);
  EXPECT_EQ(parse_import_date("2/29/2023", DateOrder::mdy), std::nullopt);
  EXPECT_EQ(parse_import_date("29.2.24", DateOrder::dmy), 45351);
  // Two-digit years are completed: 05 is 2005 and 24 is 2024, while 30 further down becomes 1930.
  EXPECT_EQ(parse_import_date("05-1-31", DateOrder::ymd), 38383);
  // January 1900 is refused, and 1 March 1900 is serial 61, the number it has in the spreadsheet
  // count that includes a 29 February 1900.
  EXPECT_EQ(parse_import_date("1/15/1900", DateOrder::mdy), std::nullopt);
  EXPECT_EQ(parse_import_date(" 3/1/1900 ", DateOrder::mdy), 61);
  EXPECT_EQ(parse_import_date("1/1/30", DateOrder::mdy), 10959);
  // The date reader counts an empty part, unlike split_on_any.
  EXPECT_EQ(parse_import_date("12//2024-1", DateOrder::mdy), std::nullopt);
  EXPECT_EQ(parse_import_date("1//2-2024", DateOrder::mdy), std::nullopt);
  EXPECT_EQ(parse_import_date("1/2", DateOrder::mdy), std::nullopt);
  // A sign before the digits is accepted, but a sign alone is no number.
  EXPECT_EQ(parse_import_date("+1/+2/2000", DateOrder::mdy), 36527);
  EXPECT_EQ(parse_import_date("+/2/2000", DateOrder::mdy), std::nullopt);
  // Year 9999 is the last one taken. 2100 is no leap year although it divides by four, whereas
  // 2000 is one.
  EXPECT_EQ(import_date_serial(9999, 12, 31), 2958465);
  EXPECT_EQ(import_date_serial(2100, 2, 29), std::nullopt);
  EXPECT_EQ(import_date_serial(2000, 2, 29), 36585);
  EXPECT_EQ(import_date_serial(10000, 1, 1), std::nullopt);
}

TEST(TextPieces, SplitOnAnyKeepsTheNonEmptyPieces) {
  // The array holds four separators, which is why the later call repeats x to fill the places it
  // does not need.
  const std::array<char32_t, 4> date_marks{U'/', U'-', U'.', U' '};
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"12//2024-1", {"12", "2024", "1"}},
      {"/a--b. ", {"a", "b"}},
      {"", {}},
      {"//", {}},
      {"29.2.24", {"29", "2", "24"}},
  };
  for (const auto& [text, pieces] : cases)
    EXPECT_EQ(split_on_any(text, date_marks), pieces) << text;
  // A separator is a whole character, also beyond ASCII.
  EXPECT_EQ(split_on_any("a\u00a7b\u00e9c", {U'\u00a7', U'x', U'x', U'x'}),
            (std::vector<std::string_view>{"a", "b\u00e9c"}));
}

// Thirteen fields give twelve cells: the skipped column takes no place, so 007 lands in column 1.
// The leading apostrophe keeps =1+1 and 007 as text when they are typed.
TEST(TextToColumns, FieldsBecomeInputs) {
  TextImportOptions options = comma_options();
  // The formats cover five columns, and the fields after them are treated as general. A date
  // column takes what reads as a date and types the rest, so "soon" stays as it is.
  options.formats = {{ColumnFormat::Kind::general},
                     {ColumnFormat::Kind::skip},
                     {ColumnFormat::Kind::text},
                     {ColumnFormat::Kind::date, DateOrder::dmy},
                     {ColumnFormat::Kind::date, DateOrder::dmy}};
  // Only an import number is trimmed; any other padded field is typed unchanged.
  const ParsedText rows{{"=1+1", "gone", "007", "29.2.24", "soon", " 12.5% ", "", "1e3", " x ",
                         " 1/2/2024 ", " $5 ", " 12:30 ", " 42 "}};
  // A date arrives as a ready serial, an empty field as an order to clear the cell, and the others
  // as text to be typed.
  const std::vector<SplitCell> expected{
      {0, 0, SplitTyped{"'=1+1"}},       {0, 1, SplitTyped{"'007"}},  {0, 2, SplitLiteral{45351}},
      {0, 3, SplitTyped{"soon"}},        {0, 4, SplitTyped{"12.5%"}}, {0, 5, SplitClear{}},
      {0, 6, SplitTyped{"1000"}},        {0, 7, SplitTyped{" x "}},   {0, 8, SplitTyped{" 1/2/2024 "}},
      {0, 9, SplitTyped{" $5 "}},        {0, 10, SplitTyped{" 12:30 "}}, {0, 11, SplitTyped{"42"}},
  };
  EXPECT_EQ(split_text_to_columns(rows, options), expected);

  TextImportOptions comma_decimal = comma_options();
  comma_decimal.decimal = U',';
  comma_decimal.thousands = U'.';
  // Numbers are typed with a decimal point whatever mark the import used, and an exponent is
  // written out in digits. Under these marks a percentage becomes its fraction, 50% giving 0.5,
  // whereas the default marks keep the percent sign.
  EXPECT_EQ(split_text_to_columns({{"1.234,5", "50%", "1e21"}}, comma_decimal),
            (std::vector<SplitCell>{{0, 0, SplitTyped{"1234.5"}},
                                    {0, 1, SplitTyped{"0.5"}},
                                    {0, 2, SplitTyped{"1000000000000000000000"}}}));
}

// A percentage keeps the digits it was written with, so a column of whole percentages reads as
// one format: 7 / 100 * 100 is not 7 in binary, and typing 7.000000000000001% would give 0.00%.
TEST(TextToColumns, PercentagesKeepTheirDigits) {
  const TextImportOptions options = comma_options();
  for (int percent = 0; percent <= 100; ++percent) {
    const std::string field = std::to_string(percent) + "%";
    EXPECT_EQ(split_text_to_columns({{field}}, options),
              (std::vector<SplitCell>{{0, 0, SplitTyped{field}}}));
  }
  // The space before the sign and the thousands mark go, and the digits themselves stay as
  // written.
  EXPECT_EQ(split_text_to_columns({{"-0.07 %", "1,234.5%"}}, options),
            (std::vector<SplitCell>{{0, 0, SplitTyped{"-0.07%"}}, {0, 1, SplitTyped{"1234.5%"}}}));
}


struct Sheet {
  Workbook workbook;
  // Initialized from workbook, so it has to be declared after it: members are set up in the order
  // of their declaration.
  SheetId id = workbook.sheet_ids_in_order().front().first;
  std::string input(std::uint32_t row, std::uint32_t col) const {
    return workbook.cell_input_text({id, row, col});
  }
};

TEST(ImportTextRows, TypesFieldsByColumnFormat) {
  Sheet sheet;
  // Row 1 of the import begins with an empty field, which must clear this cell and not pass over
  // it.
  ASSERT_TRUE(sheet.workbook.set_cell_input({sheet.id, 1, 0}, "stale"));
  TextImportOptions options = comma_options();
  // The empty first entry is a general column. The row holding just "abc" is shorter than this
  // list, which is allowed.
  options.formats = {{}, {ColumnFormat::Kind::skip}, {ColumnFormat::Kind::text},
                     {ColumnFormat::Kind::date, DateOrder::dmy}};
  const ParsedText rows = {{"1,234.50", "gone", "007", "03/04/2024"},
                           {"", "gone", "x", "hello"},
                           {"12%", "", "=A1", "7"},
                           {"=A1", "", "", ""},
                           {" 7 ", "", "", ""},
                           {"abc"}};
  auto written = import_text_rows(sheet.workbook, sheet.id, 0, 0, rows, options);
  ASSERT_TRUE(written);
  // Five rows with three fields left after the skipped one, and one row with a single field: 5 * 3
  // + 1 = 16. Cleared cells are counted as well.
  EXPECT_EQ(written->size(), 16u);
  EXPECT_EQ(sheet.input(0, 0), "1234.5");
  // The thousands mark is the import's, not a format typing would give the cell.
  EXPECT_EQ(sheet.workbook.cell_style_ref({sheet.id, 0, 0}).number_format, std::nullopt);
  EXPECT_EQ(sheet.input(0, 1), "'007");  // the skipped column takes no place
  const formula::Value date = sheet.workbook.cell_value_at({sheet.id, 0, 2});
  ASSERT_TRUE(date.is_number());
  EXPECT_EQ(date.number(), 45385);  // 3 April 2024
  // The date is given a format along with its serial, since it would otherwise show as a bare
  // number.
  EXPECT_EQ(sheet.workbook.cell_style_ref({sheet.id, 0, 2}).number_format, "m/d/yyyy");
  EXPECT_EQ(sheet.input(1, 0), "");  // cleared, not left stale
  EXPECT_EQ(sheet.input(1, 2), "hello");
  // Compared as a value, because the percentage is stored as its fraction.
  EXPECT_EQ(sheet.workbook.cell_value_at({sheet.id, 2, 0}).number(), 0.12);
  EXPECT_EQ(sheet.input(2, 1), "'=A1");
  EXPECT_EQ(sheet.input(3, 0), "'=A1");
  EXPECT_EQ(sheet.input(4, 0), "7");
  EXPECT_EQ(sheet.input(5, 0), "abc");

  // A field past the grid ends the import with the engine's coordinate error.
  auto past = import_text_rows(sheet.workbook, sheet.id, 0, kLastCol, {{"a", "skipped", "b"}}, options);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), ModelErrorKind::FromEngine);
}

// Cell inputs and number formats of the used extent, row by row.
std::vector<std::string> sheet_cells(const Sheet& sheet) {
  std::vector<std::string> out;
  const auto extent = sheet.workbook.used_extent(sheet.id);
  // An untouched sheet has no extent, and its list of cells is empty.
  if (!extent) return out;
  // Inclusive bounds, because the extent names the last used row and column and not a count.
  for (std::uint32_t row = 0; row <= extent->first; ++row) {
    for (std::uint32_t col = 0; col <= extent->second; ++col) {
      out.push_back(sheet.input(row, col) + " | " +
                    sheet.workbook.cell_style_ref({sheet.id, row, col}).number_format.value_or(""));
    }
  }
  return out;
}

// The expected cells come from parsing the whole text at once and importing its rows; every
// combination of options, text, thread count and chunk size must match them.
TEST(ImportText, ChunksOnAnyThreadsGiveTheCellsOfOneRead) {
  // Quoted fields holding line ends and delimiters, every line end, typed forms, and texts that
  // end inside a quote or without a line end, so that chunk guesses land everywhere; a long text
  // whose columns fill many of the sheet's blocks, read in chunks that end inside them.
  const std::string_view pieces[] = {"1",        "-2.5",       "1,234",    "\"1,234\"", "12%",
                                     "3/4/2024", "29.2.24",    "abc",      "\"a\nb\"",  "\"c\r\nd\"",
                                     "\"e\rf\"", "\"x\"\"y\"",  "=A1",      "",         " 7 ",
                                     "€5",       "\"q,\n\"\"\n\"", "TRUE",     "#N/A",     "007"};
  const std::string_view line_ends[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(61);
  std::vector<std::string> texts;
  for (int text_idx = 0; text_idx < 7; ++text_idx) {
    std::string text;
    for (int row = 0; row < (text_idx == 6 ? 1200 : 120); ++row) {
      const int fields = 1 + static_cast<int>(random() % 5);
      for (int field = 0; field < fields; ++field) {
        if (field > 0) text += ',';
        text += pieces[random() % std::size(pieces)];
      }
      // The first three texts use one kind of line end throughout, and the others mix them row by
      // row.
      text += line_ends[text_idx < 3 ? text_idx : random() % 3];
    }
    if (text_idx == 4) text += "last,\"open\nquote";
    // Removes the last character, so this text ends without its complete line end.
    if (text_idx == 5) text.pop_back();
    texts.push_back(std::move(text));
  }
  // Covers a typed date, plain text and a skipped column, so that the column shift caused by
  // skipping is tried across chunks too.
  TextImportOptions dated = comma_options();
  dated.formats = {{}, {ColumnFormat::Kind::date, DateOrder::dmy}, {ColumnFormat::Kind::text},
                   {ColumnFormat::Kind::skip}};
  TextImportOptions fixed;
  fixed.split = FixedWidthSplit{{2, 5}};
  platform::WorkerPool one(1), four(4);
  for (const TextImportOptions& options : {comma_options(), comma_options(true), dated, fixed}) {
    for (const std::string& text : texts) {
      Sheet reference;
      // The two split kinds are cut by different functions here, while import_text below takes
      // both through its options.
      ASSERT_TRUE(import_text_rows(reference.workbook, reference.id, 0, 0,
                                   std::holds_alternative<FixedWidthSplit>(options.split)
                                       ? cut_fixed_width_rows(text, {{2, 5}})
                                       : parse_delimited_text(text, options),
                                   options));
      const std::vector<std::string> expected = sheet_cells(reference);
      for (platform::WorkerPool* pool : {&one, &four}) {
        // Sizes of a few bytes put the nominal chunk ends inside "\r\n" pairs, quoted fields and
        // the three bytes of the euro sign. The largest one exceeds all texts but possibly the
        // long one, so these fit in a single chunk.
        for (std::size_t chunk_bytes : {1, 2, 3, 7, 16, 61, 4096, 65536}) {
          Sheet sheet;
          // The import runs with change tracking on. The changes are taken and dropped afterwards,
          // since the comparison is on cell contents.
          sheet.workbook.begin_change_tracking();
          ASSERT_TRUE(import_text(sheet.workbook, sheet.id, text, options, *pool, chunk_bytes));
          sheet.workbook.take_changed_cells();
          EXPECT_EQ(sheet_cells(sheet), expected)
              << "threads " << pool->thread_count() << ", chunks of " << chunk_bytes;
        }
      }
    }
  }
}

// A text wider or longer than the grid keeps what fits, on any thread count and chunk size, and
// counts the rows and columns left out; a date past the last row takes no style.
TEST(ImportText, WhatFallsPastTheGridIsLeftOutAndCounted) {
  std::string text;
  // Columns run from 0 to kLastCol + 2, which puts exactly two past the grid.
  for (std::uint32_t col = 0; col <= kLastCol + 2; ++col) text += col == 0 ? "x" : ",x";
  text += "\n";
  // Together with the first row these fill the rows up to kLastRow - 1.
  for (std::uint32_t row = 1; row < kLastRow; ++row) text += "1\n";
  // Of these three rows the first lands on kLastRow and the other two fall outside, which gives
  // the two rows in the expected count.
  for (int row = 0; row < 3; ++row) text += "1/2/2024,y\n";
  platform::WorkerPool one(1), four(4);
  for (platform::WorkerPool* pool : {&one, &four}) {
    for (std::size_t chunk_bytes : {std::size_t{4096}, kImportChunkBytes}) {
      Sheet sheet;
      sheet.workbook.begin_change_tracking();
      const auto left_out = import_text(sheet.workbook, sheet.id, text, comma_options(), *pool,
                                        chunk_bytes);
      sheet.workbook.take_changed_cells();
      ASSERT_TRUE(left_out) << left_out.error().message();
      EXPECT_EQ(*left_out, (TextLeftOut{2, 2})) << pool->thread_count() << ' ' << chunk_bytes;
      EXPECT_EQ(sheet.input(0, kLastCol), "x");
      EXPECT_EQ(sheet.input(kLastRow - 1, 0), "1");
      EXPECT_EQ(sheet.input(kLastRow, 1), "y");
      EXPECT_TRUE(sheet.workbook.cell_style_ref({sheet.id, kLastRow, 0}).number_format);
      // The extent ends at the last cell of the grid, so nothing was stored beyond it.
      EXPECT_EQ(sheet.workbook.used_extent(sheet.id), std::pair(kLastRow, kLastCol));
    }
  }
  // What fits is no cut.
  Sheet sheet;
  // Leaves the chunk size to its default and expects both counts to be zero.
  EXPECT_EQ(import_text(sheet.workbook, sheet.id, "a,b\n1,2\n", comma_options(), one),
            TextLeftOut{});
}

// Plain decimals, most fields of a large file, are read by a shortcut where the digits allow it:
// each must be the double that reading the whole decimal gives, to the bit, on both sides of the
// shortcut's limits (2^53, nineteen digits, 10^22), with leading and trailing zeros and signs.
TEST(ImportText, PlainDecimalsReadToTheBitAsTheirDecimal) {
  // Picked around the limits: 9007199254740992 is 2^53 and the number after it is the first whole
  // number a double cannot hold. The others add signed zeros, leading zeros and numbers of
  // nineteen and twenty digits.
  std::vector<std::string> fields = {
      "0", "-0", "-0.0", "007", "0.1", "0.3", "1.5", "2.675", "9007199254740992",
      "9007199254740993", "9007199254740991.5", "4503599627370497.5", "1234567890123456789",
      "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
      "1.7976931348623157", "123456789.123456789", "-00000.000", "99999999999999999999999999"};
  std::mt19937_64 random(61);
  for (int i = 0; i < 4000; ++i) {
    std::string field = random() % 4 == 0 ? "-" : "";
    // Up to 20 whole and 25 fraction digits, so the generated fields fall on both sides of the
    // limits as well.
    const std::size_t whole = 1 + random() % 20, fraction = random() % 26;
    for (std::size_t d = 0; d < whole; ++d)
      field.push_back(static_cast<char>('0' + random() % 10));
    if (fraction > 0) field.push_back('.');
    for (std::size_t d = 0; d < fraction; ++d)
      field.push_back(static_cast<char>('0' + random() % 10));
    fields.push_back(std::move(field));
  }
  std::string text;
  // One field to a line, so the row number is also the index into fields.
  for (const std::string& field : fields) text += field + "\n";
  Sheet sheet;
  platform::WorkerPool one(1);
  ASSERT_TRUE(import_text(sheet.workbook, sheet.id, text, comma_options(), one));
  for (std::uint32_t row = 0; row < fields.size(); ++row) {
    const std::string& field = fields[row];
    double expected = 0;
    // std::from_chars gives the double nearest to the written decimal, which makes it the
    // yardstick here.
    ASSERT_EQ(std::from_chars(field.data(), field.data() + field.size(), expected).ec, std::errc{});
    const formula::Value value = sheet.workbook.cell_value_at({sheet.id, row, 0});
    ASSERT_TRUE(value.is_number()) << field;
    // Compared as bits because == takes -0.0 and 0.0 as equal, and "-0" must keep its sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value.number()), std::bit_cast<std::uint64_t>(expected))
        << field;
  }
}

// Every row up to the last used one is written with the full number of columns, so a single x in
// C3 gives three rows with two separators each. An empty sheet gives no rows, though the byte
// order mark is still written when asked for.
TEST(SheetCsv, RowsFieldsAndQuoting) {
  Sheet sheet;
  const CsvOptions comma{U',', false, false};
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, comma), "");
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, {U',', true, false}), "\xEF\xBB\xBF");
  ASSERT_TRUE(sheet.workbook.set_cell_input({sheet.id, 2, 2}, "x"));
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, comma), ",,\r\n,,\r\n,,x\r\n");
  // Quoting everything applies to cells with text; empty ones stay bare.
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, {U',', false, true}), ",,\r\n,,\r\n,,\"x\"\r\n");
  CellStyle grouped;
  grouped.number_format = "#,##0.00";
  ASSERT_TRUE(sheet.workbook.set_cell_input({sheet.id, 0, 0}, "1234.5"));
  ASSERT_TRUE(
      sheet.workbook.set_cell_style_id({sheet.id, 0, 0}, sheet.workbook.intern_style(grouped)));
  // The cell is written as it is displayed, so its thousands mark brings in a comma and the field
  // has to be quoted.
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, comma).substr(0, 12), "\"1,234.50\",,");
  // With another separator the same text needs no quotes. The § takes two bytes, so 8 + 4 + 2
  // gives the 14 compared here.
  EXPECT_EQ(sheet_to_csv(sheet.workbook, sheet.id, {U'§', false, false}).substr(0, 14),
            "1,234.50§§\r\n");

  struct Field {
    std::string_view text;
    char32_t separator;
    std::string_view written;
  };
  // Quotes are added for the separator in use, a quote, a line end, or a space at either end; a
  // space in the middle needs none, and a comma is plain text when ; separates.
  const Field fields[] = {
      {"ab\"c", U',', "\"ab\"\"c\""}, {"a b", U',', "a b"},   {" a", U',', "\" a\""},
      {"a ", U',', "\"a \""},         {"a,b", U',', "\"a,b\""}, {"1,5", U';', "1,5"},
      {"a\nb", U';', "\"a\nb\""},     {"a\rb", U';', "\"a\rb\""}, {"a§b", U'§', "\"a§b\""},
  };
  for (const Field& field : fields)
    EXPECT_EQ(csv_field(field.text, {field.separator, false, false}), field.written) << field.text;
}

TEST(TextOptionsJson, ReadsOrFails) {
  namespace json = platform::json;
  auto read = [](std::string_view text) {
    return json::read_text(text, [](const json::Value& value) {
      return json::Read<TextImportOptions>::read(value);
    });
  };
  // The split is the one required part, and the rest takes the same defaults as a default-built
  // record.
  auto plain = read(R"({"split":{"kind":"delimited"}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, TextImportOptions{});
  // The breaks are kept as written, neither sorted nor merged. An order on a general column is
  // ignored, and a format may also be an array, as in ["skip"].
  auto full = read(
      R"({"split":{"kind":"fixedWidth","breaks":[10,5,10]},"qualifier":null,)"
      R"("formats":[{"kind":"date","order":"dmy"},{"kind":"general","order":"dmy"},["skip"]],)"
      R"("decimal":",","thousands":"."})");
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(std::get<FixedWidthSplit>(full->split).breaks, (std::vector<std::uint32_t>{10, 5, 10}));
  EXPECT_EQ(full->qualifier, std::nullopt);
  const std::vector<ColumnFormat> formats = {{ColumnFormat::Kind::date, DateOrder::dmy},
                                             {},
                                             {ColumnFormat::Kind::skip}};
  EXPECT_EQ(full->formats, formats);
  EXPECT_EQ(full->decimal, U',');
  // A character option is a string of exactly one character, which may be outside ASCII.
  auto other = read(R"({"split":{"kind":"delimited","other":"§","semicolon":true},"qualifier":"'"})");
  ASSERT_TRUE(other);
  EXPECT_EQ(std::get<DelimitedSplit>(other->split).other, U'§');
  EXPECT_EQ(other->qualifier, U'\'');

  // Kinds and orders are matched by case, and a date column needs its order. Null turns off the
  // qualifier but is refused for the decimal mark and the formats; an empty qualifier string is
  // refused too.
  const std::string_view bad[] = {
      R"({})",
      R"({"split":{"kind":"csv"}})",
      R"({"split":{}})",
      R"({"split":{"kind":"fixedWidth"}})",
      R"({"split":{"kind":"fixedWidth","breaks":[-1]}})",
      R"({"split":{"kind":"fixedWidth","breaks":[2.5]}})",
      R"({"split":{"kind":"FixedWidth","breaks":[]}})",
      R"({"split":{"kind":"delimited","other":"ab"}})",
      R"({"split":{"kind":"delimited"},"qualifier":""})",
      R"({"split":{"kind":"delimited"},"decimal":null})",
      R"({"split":{"kind":"delimited"},"formats":null})",
      R"({"split":{"kind":"delimited"},"formats":[{"kind":"date"}]})",
      R"({"split":{"kind":"delimited"},"formats":[{"kind":"date","order":"DMY"}]})",
      R"({"split":{"kind":"delimited"},"decimal":".","decimal":"."})",
  };
  for (std::string_view text : bad)
    EXPECT_FALSE(read(text)) << text;

  auto csv = [](std::string_view text) {
    return json::read_text(text, [](const json::Value& value) {
      return json::Read<CsvOptions>::read(value);
    });
  };
  // Only the separator is required; the other two flags default to false, but may not be null.
  EXPECT_EQ(csv(R"({"separator":";"})"), (CsvOptions{U';', false, false}));
  EXPECT_EQ(csv("{\"separator\":\"\\t\",\"quoteAll\":true}"), (CsvOptions{U'\t', false, true}));
  EXPECT_FALSE(csv("{}"));
  EXPECT_FALSE(csv(R"({"separator":";","bom":null})"));
}

}  // namespace
}  // namespace norva::model
