// Columns read whole during a recalculation, and the typed forms and indexes built from them,
// give what a test of each cell gives, and follow every edit: after each edit of a generated
// list the results equal those of the same workbook recalculated from scratch.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/functions/criteria.hpp"
#include "norva/engine_formula/functions/lookup.hpp"

namespace norva::formula {
namespace {

// Long enough that the engine keeps the columns whole.
constexpr std::uint32_t kRows = 160;

// Values whose tests are easy to get wrong: numbers equal only after rounding, -0, texts equal
// without regard to ASCII case or only under Unicode case rules, texts reading as numbers.
std::vector<Value> value_pool() {
  // The pool has 29 entries, a prime, which fill relies on: stepping through it by any stride that
  // is not a multiple of 29 visits every value. When adding values, keep the size free of common
  // factors with the strides 7 and 11, or columns A and B would miss part of the pool.
  return {Value(),
          Value(5.0),
          Value(5.000000000000001),
          Value(0.1 + 0.2),
          Value(0.3),
          Value(-0.0),
          Value(0.0),
          Value(1e300),
          Value(-7.5),
          Value("5"),
          Value(" 5.0 "),
          Value("abc"),
          Value("ABC"),
          Value("aBc"),
          Value("a*"),
          Value("*"),
          Value(""),
          Value("\xC3\x9F"),  // sharp s
          Value("S"),
          Value("s"),
          Value("\xC3\xA4rger"),
          Value("\xC3\x84RGER"),
          Value("\xE2\x84\xAA"),  // Kelvin sign
          Value("k"),
          Value("TRUE"),
          Value::boolean(true),
          Value::boolean(false),
          Value(ErrorKind::NA),
          Value(ErrorKind::Div0)};
}

// The two members must mean the same thing. The engine parses `formula` inside a worksheet
// formula, while the tests hand `value` straight to parse_criterion or LookupKey, so a mismatch
// between them would look like a wrong result of the engine.
struct Argument {
  std::string formula;  // as written in a formula
  Value value;          // what the function receives
};

// Wraps the text as it stands, without doubling quotes inside it, so pool texts must not contain a
// double quote.
std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The first four entries are not written as text. ZZ1 refers to a cell that stays blank, because
// the widest result grid of these tests ends at column index 96, far left of ZZ; it therefore
// passes an empty value, which differs from the empty text "" further down.
std::vector<Argument> criteria_pool() {
  std::vector<Argument> pool = {
      {"5", Value(5.0)}, {"TRUE", Value::boolean(true)}, {"ZZ1", Value()}, {"-0", Value(-0.0)}};
  // Each text is used twice, quoted in the formula and bare as the value. Number 5 above and text
  // "5" here are separate cases, as are the bare TRUE and the quoted one.
  for (const char* text : {"5",
                           ">=5",
                           "<5",
                           "<>5",
                           "=",
                           "",
                           "<>",
                           "a*",
                           "?b?",
                           "abc",
                           ">b",
                           "<B",
                           "TRUE",
                           "<>TRUE",
                           "#N/A",
                           "<>#N/A",
                           "s",
                           "\xC3\x84rger",
                           "\xC3\xA4RGER*",
                           ">\xC3\x9F",
                           ">0.3",
                           "0.3",
                           "<=0",
                           "k",
                           "*",
                           "~*",
                           ">=1E+300"})
    pool.push_back({quoted(text), Value(text)});
  return pool;
}

// Keys for exact lookups. "missing" is in no cell of column A, which covers the not-found result,
// and "~*" reads differently as a pattern and as plain text.
std::vector<Argument> key_pool() {
  std::vector<Argument> pool = {{"5", Value(5.0)},
                                {"0.3", Value(0.3)},
                                {"0", Value(0.0)},
                                {"TRUE", Value::boolean(true)},
                                {"FALSE", Value::boolean(false)},
                                {"ZZ1", Value()},
                                {"1E+300", Value(1e300)}};
  for (const char* text : {"abc", "ABC", "k", "K", "\xE2\x84\xAA", "s", "\xC3\x84RGER", "a*", "~*",
                           "5", "", "missing"})
    pool.push_back({quoted(text), Value(text)});
  return pool;
}

// Column A from the pool, B the pool in another order, C the row number; A40 and B41 are
// formulas, computed in the same recalculation as the formulas that read them.
void fill(testing::Book& book) {
  const std::vector<Value> pool = value_pool();
  book.engine.open_change_log();
  for (std::uint32_t row = 0; row < kRows; ++row) {
    // Both indexes repeat after 29 rows, so 160 rows hold five full rounds and 15 rows more. Row 0
    // takes entries 0 and 3, row 1 entries 7 and 14, and row 5 entries 35 % 29 = 6 and 58 % 29 =
    // 0. A value thus recurs further down, which lets a search for the last match differ from one
    // for the first.
    const Value& a = pool[(row * 7) % pool.size()];
    const Value& b = pool[(row * 11 + 3) % pool.size()];
    // Empty pool values are not written, so their cells stay blank: A1, for one, and A30 29 rows
    // later.
    if (!a.is_empty()) (void)book.engine.set_cell(CellRef{0, row, 0}, CellContent::literal(a));
    if (!b.is_empty()) (void)book.engine.set_cell(CellRef{0, row, 1}, CellContent::literal(b));
    (void)book.engine.set_cell(CellRef{0, row, 2},
                               CellContent::literal(Value(static_cast<double>(row))));
  }
  // These two come after the loop, since the loop also writes A40 and B41 and would replace the
  // formulas. A40 ends up as 5 and B41 as "ABC", in place of the pool's text "ABC" and number
  // -7.5.
  book.set("A40", "=2+3");
  book.set("B41", "=\"AB\"&\"C\"");
  book.engine.flush_changes();
}

// Row and column count from 0 on sheet 0, so A1 is (0, 0) and C11 is (10, 2).
Value cell(const testing::Book& book, std::uint32_t row, std::uint32_t col) {
  return book.engine.value_at(CellRef{0, row, col});
}

// Puts three formulas on the sheet for each ordered pair of criteria, then works out the same
// three results by testing cells one at a time and compares. The expected values read A and B back
// from the book, so they include what the formulas in A40 and B41 gave.
TEST(SharedColumns, CriteriaAgreeWithATestOfEachCell) {
  testing::Book book;
  fill(book);
  const std::vector<Argument> criteria = criteria_pool();
  const std::string rows = std::to_string(kRows);
  book.engine.open_change_log();
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    for (std::size_t j = 0; j < criteria.size(); ++j) {
      const auto row = static_cast<std::uint32_t>(i);
      const auto col = static_cast<std::uint32_t>(4 + 3 * j);
      (void)book.engine.set_cell_from_text(
          CellRef{0, row, col}, "=COUNTIFS(A1:A" + rows + "," + criteria[i].formula + ",B1:B" +
                                    rows + "," + criteria[j].formula + ")");
      // Ranges starting further down, reaching past the last row.
      (void)book.engine.set_cell_from_text(
          CellRef{0, row, col + 1}, "=SUMIFS(C11:C" + std::to_string(kRows + 30) + ",A11:A" +
                                        std::to_string(kRows + 30) + "," + criteria[i].formula +
                                        ",B11:B" + std::to_string(kRows + 30) + "," +
                                        criteria[j].formula + ")");
      (void)book.engine.set_cell_from_text(
          CellRef{0, row, col + 2},
          "=SUMIF(B1:B" + rows + "," + criteria[j].formula + ",A1:A" + rows + ")");
    }
  }
  book.engine.flush_changes();
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    // The parsed criterion is applied to single cells below, which is the plain reading that the
    // results over whole columns must agree with.
    const auto first = parse_criterion(criteria[i].value);
    ASSERT_TRUE(first);
    for (std::size_t j = 0; j < criteria.size(); ++j) {
      const auto second = parse_criterion(criteria[j].value);
      ASSERT_TRUE(second);
      double count = 0;
      double offset_sum = 0;
      // Stays empty until a matching row has an error in column A; from then on it is the expected
      // SUMIF result and the running total no longer matters.
      std::optional<Value> sumif;
      double sumif_total = 0;
      // One pass serves three ranges: rows 0 to 159 for COUNTIFS and SUMIF, rows 10 to 189 for
      // SUMIFS. The last 30 rows are blank, so criteria that match blank cells hold there too, but
      // the empty cells of column C add 0.
      for (std::uint32_t row = 0; row < kRows + 30; ++row) {
        const Value a = cell(book, row, 0);
        const Value b = cell(book, row, 1);
        const bool both = first->matches(a) && second->matches(b);
        if (both && row < kRows) ++count;
        // SUMIFS starts at C11, which is row 10 here.
        if (both && row >= 10)
          offset_sum += cell(book, row, 2).is_number() ? cell(book, row, 2).number() : 0;
        // SUMIF tests column B alone and gives the first error in row order; texts and booleans in
        // A add nothing. Row 4 pairs #DIV/0! in A with "S" in B, so the criterion "s" gives
        // #DIV/0!. A criterion that also takes row 8, where A has #N/A, still gives the error of
        // row 4.
        if (row < kRows && second->matches(b) && !sumif) {
          if (a.is_error()) sumif = a;
          if (a.is_number()) sumif_total += a.number();
        }
      }
      // Must follow the same layout as the loop that wrote the formulas.
      const auto row = static_cast<std::uint32_t>(i);
      const auto col = static_cast<std::uint32_t>(4 + 3 * j);
      const std::string label = criteria[i].formula + " and " + criteria[j].formula;
      EXPECT_TRUE(values_equal(cell(book, row, col), Value(count))) << label;
      EXPECT_TRUE(values_equal(cell(book, row, col + 1), Value(offset_sum))) << label;
      EXPECT_TRUE(values_equal(cell(book, row, col + 2), sumif.value_or(Value(sumif_total))))
          << criteria[j].formula << ": " << testing::shown(cell(book, row, col + 2));
    }
  }
}

// The row of the first (or last) cell of rows first .. kRows - 1 of column A that the key
// matches, 1-based from `first`.
Value scanned_position(const testing::Book& book, const LookupKey& key, std::uint32_t first,
                       bool backward) {
  std::optional<std::uint32_t> found;
  for (std::uint32_t row = first; row < kRows; ++row) {
    // A forward search stops at the first hit. A backward one reads on to the end and keeps
    // overwriting `found`, which leaves the last hit.
    if (!key.matches(cell(book, row, 0))) continue;
    found = row;
    if (!backward) break;
  }
  if (!found) return Value(ErrorKind::NA);
  // Positions count from the start of the range: a hit in row 25 searched from row 20 gives 25 -
  // 20 + 1 = 6.
  return Value(static_cast<double>(*found - first + 1));
}

// Places six lookups per key in columns F to K. Five are compared with a scan of column A, the
// sixth with xmatch_search over a copy of the column.
TEST(SharedColumns, ExactLookupsAgreeWithAScan) {
  testing::Book book;
  fill(book);
  const std::vector<Argument> keys = key_pool();
  const std::string rows = std::to_string(kRows);
  book.engine.open_change_log();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto row = static_cast<std::uint32_t>(i);
    const std::string& key = keys[i].formula;
    // The order must match `expected` below. Column C holds the row number from 0, so the + 1 on
    // VLOOKUP and XLOOKUP turns it into a position from 1; a failed XLOOKUP gives -1 + 1 = 0. The
    // MATCH from A21 runs 40 rows past the data, which cannot alter its answer: a key matching
    // blank cells would already stop at the blank A30.
    const std::vector<std::string> formulas = {
        "=MATCH(" + key + ",A1:A" + rows + ",0)",
        "=MATCH(" + key + ",A21:A" + std::to_string(kRows + 40) + ",0)",
        "=VLOOKUP(" + key + ",A1:C" + rows + ",3,FALSE)+1",
        "=XMATCH(" + key + ",A1:A" + rows + ")",
        "=XLOOKUP(" + key + ",A1:A" + rows + ",C1:C" + rows + ",-1,0,-1)+1",
        "=XMATCH(" + key + ",A1:A" + rows + ",1)",
    };
    for (std::size_t f = 0; f < formulas.size(); ++f)
      (void)book.engine.set_cell_from_text(CellRef{0, row, static_cast<std::uint32_t>(5 + f)},
                                           formulas[f]);
  }
  book.engine.flush_changes();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto row = static_cast<std::uint32_t>(i);
    // MATCH and VLOOKUP read wildcards, XMATCH and XLOOKUP in these modes do not, hence two keys.
    // "~*" as a pattern finds the text "*" in row 27, which is position 28 from A1 and 8 from A21;
    // as plain text it is not in the column and gives #N/A.
    const LookupKey scan_key(keys[i].value, Wildcards::WhenPresent);
    const LookupKey plain_key(keys[i].value);
    const Value backward = scanned_position(book, plain_key, 0, true);
    const std::vector<Value> expected = {
        scanned_position(book, scan_key, 0, false),  scanned_position(book, scan_key, 20, false),
        scanned_position(book, scan_key, 0, false),  scanned_position(book, plain_key, 0, false),
        backward.is_error() ? Value(0.0) : backward,
    };
    // Covers the first five formulas; the sixth, in column 10, is checked after the loop.
    for (std::size_t f = 0; f < expected.size(); ++f) {
      EXPECT_TRUE(values_equal(cell(book, row, static_cast<std::uint32_t>(5 + f)), expected[f]))
          << "key " << keys[i].formula << ", formula " << f << ": "
          << testing::shown(cell(book, row, static_cast<std::uint32_t>(5 + f)));
    }
    // A key without an exact match falls back to the next larger value.
    const std::vector<Value> column = [&] {
      std::vector<Value> values;
      for (std::uint32_t r = 0; r < kRows; ++r)
        values.push_back(cell(book, r, 0));
      return values;
    }();
    // The accessor returns references into `column`, so the copy has to outlive the search. The
    // result counts from 0, hence the + 1 in the comparison.
    const auto nearest = xmatch_search([&](std::size_t at) -> const Value& { return column[at]; },
                                       column.size(), keys[i].value, 1, 1);
    EXPECT_TRUE(values_equal(cell(book, row, 10), nearest ? Value(static_cast<double>(*nearest + 1))
                                                          : Value(ErrorKind::NA)))
        << "key " << keys[i].formula;
  }
}

// Formulas over columns A and B kept whole, under a generated list of edits to those columns:
// literals, formulas reading the results, spills into the columns and cleared cells.
TEST(SharedColumns, EditsRecalculateAsFromScratch) {
  // Between them these read A and B as numbers, texts and booleans, forward and backward, so a
  // form or index of a column left stale by an edit shows in one of the results.
  const std::vector<std::pair<std::string, std::string>> formulas = {
      {"E1", "=COUNTIFS(A1:A100,\">=5\",B1:B100,\"x*\")"},
      {"E2", "=SUMIFS(A1:A100,B1:B100,\"<>y\")"},
      {"E3", "=COUNTIF(B1:B100,\"X\")"},
      {"E4", "=MATCH(7,A1:A100,0)"},
      {"E5", "=XLOOKUP(\"y\",B1:B100,A1:A100,\"none\",0,-1)"},
      {"E6", "=VLOOKUP(\"X\",B1:C100,2,FALSE)"},
      {"E7", "=MAXIFS(A1:A100,B1:B100,\"x\")"},
      {"E8", "=MATCH(TRUE,A1:A100,0)"},
  };
  // Some inputs close a cycle depending on where they land: "=E3" in column B feeds the COUNTIF
  // that reads column B. "=SEQUENCE(3)" needs the two cells below it free, and in row 100 it
  // reaches past the ranges. "7.0000000000000001" is the same double as 7, the spacing of doubles
  // there being about 9e-16.
  const std::vector<std::string> inputs = {"",
                                           "7",
                                           "5",
                                           "x",
                                           "X",
                                           "xy",
                                           "y",
                                           "TRUE",
                                           "#N/A",
                                           "=E3",
                                           "=E4*2",
                                           "=SEQUENCE(3)",
                                           "=\"x\"",
                                           "7.0000000000000001",
                                           "'7",
                                           "=COUNTIF(A1:A100,7)",
                                           "=B1",
                                           "\xC3\xA4",
                                           "=IF(E1>2,7,\"x\")"};
  // The fixed seed repeats the same edits on each run with one standard library; another library
  // may map the generator's output to other choices.
  std::mt19937 random(77);
  // Gives 0 to n - 1. It needs n > 0, since n - 1 would wrap around for 0.
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // The current input of each filled cell, from which the fresh workbook is built. The keys sort
  // as text, A10 before A2, so cells are entered there in another order than in the edited book.
  std::map<std::string, std::string> contents;
  testing::Book book;
  // Edits of `book` have to go through here, or `contents` would no longer describe it. An empty
  // input removes the entry, so the fresh workbook leaves that cell unwritten.
  const auto put = [&](const std::string& where, const std::string& input) {
    book.set(where, input);
    if (input.empty()) {
      contents.erase(where);
    } else {
      contents[where] = input;
    }
  };
  book.engine.open_change_log();
  // A repeats 1 to 8 and 0, so the first 7 is in A7; B has "x" in every third row, 33 times in
  // all, and "y" elsewhere.
  for (std::uint32_t row = 1; row <= 100; ++row) {
    put("A" + std::to_string(row), std::to_string(row % 9));
    put("B" + std::to_string(row), row % 3 == 0 ? "x" : "y");
    put("C" + std::to_string(row), std::to_string(row));
  }
  for (const auto& [where, formula] : formulas)
    put(where, formula);
  book.engine.flush_changes();
  std::string log;
  for (int step = 0; step < 120; ++step) {
    const std::string where =
        std::string(below(2) == 0 ? "A" : "B") + std::to_string(1 + below(100));
    const std::string& input = inputs[below(inputs.size())];
    // Collects the edits made so far, so that a failure prints the whole sequence leading to it.
    log += where + " " + input + "\n";
    put(where, input);
    testing::Book fresh;
    fresh.engine.open_change_log();
    for (const auto& [at, text] : contents)
      fresh.set(at, text);
    fresh.engine.flush_changes();
    // Only the fresh workbook is told to recalculate everything. The edited one has to be right
    // from following its edits alone.
    fresh.engine.recalculate_all();
    for (const auto& [at, formula] : formulas)
      ASSERT_EQ(book.get(at), fresh.get(at)) << at << " " << formula << " after\n" << log;
  }
}

}  // namespace
}  // namespace norva::formula
