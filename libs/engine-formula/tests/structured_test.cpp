/*
 * Follows structured table references from text to cells. Bodies in brackets are parsed into items
 * and columns, references are written back as text, and a parsed reference is resolved against a
 * table and the cell holding it, giving a rectangle or an error. The table description is built by
 * hand, so no engine or workbook takes part. Later checks cover finding tables by name, deciding
 * whether a reference reads its own table from inside, and the rules for renaming.
 */
#include "norva/engine_formula/structured.hpp"

#include <gtest/gtest.h>

namespace norva::formula {
namespace {

using Items = std::vector<TableItem>;
using O = std::optional<std::string>;

// Items come out in a fixed order without repeats, and #All absorbs the others. Spaces around an
// item are dropped, but those in a column name belong to the name, so "[ Amount ]" names " Amount
// ". An apostrophe makes the next character literal: "['#Count]" is a column, not an item.
TEST(Structured, ParsesBodies) {
  const struct {
    const char* body;
    Items items;
    O first, last;
  } cases[] = {
      {"[[#Headers],[#Data],[Amount]]", {TableItem::Headers, TableItem::Data}, "Amount", {}},
      {"[[#Data],[#Headers]]", {TableItem::Headers, TableItem::Data}, {}, {}},
      {"[[#All],[#Totals]]", {TableItem::All}, {}, {}},
      {"[[#Data],[#Data]]", {TableItem::Data}, {}, {}},
      {"[[#This Row],[Amount]]", {TableItem::ThisRow}, "Amount", {}},
      {"[#this   row]", {TableItem::ThisRow}, {}, {}},
      {"[ #All ]", {TableItem::All}, {}, {}},
      {"[@]", {TableItem::ThisRow}, {}, {}},
      {"[@Qty]", {TableItem::ThisRow}, "Qty", {}},
      {"[@[Unit Price]]", {TableItem::ThisRow}, "Unit Price", {}},
      {"[@[A]:[B]]", {TableItem::ThisRow}, "A", "B"},
      {"[[A]:[B]]", {}, "A", "B"},
      {"[[#Totals],[A]:[B]]", {TableItem::Totals}, "A", "B"},
      {"[Amount]", {}, "Amount", {}},
      {"[ Amount ]", {}, " Amount ", {}},
      {"['#Count]", {}, "#Count", {}},
      {"[Q1 '[est']]", {}, "Q1 [est]", {}},
      {"[a'']", {}, "a'", {}},
      {"[x']", {}, "x", {}},
      {"[]", {}, {}, {}},
      {"[ ]", {}, {}, {}},
      {"[ [ a ] ]", {}, " a ", {}},
  };
  // The table name is passed separately and copied into the result; the body holds just the
  // bracketed part.
  for (const auto& c : cases) {
    const auto ref = parse_structured_body("Sales", c.body, 0);
    ASSERT_TRUE(ref.has_value()) << c.body << ": " << ref.error().message;
    EXPECT_EQ(ref->items, c.items) << c.body;
    EXPECT_EQ(ref->first_column, c.first) << c.body;
    EXPECT_EQ(ref->last_column, c.last) << c.body;
    EXPECT_EQ(ref->table, "Sales");
    EXPECT_FALSE(ref->explicit_this_row);
  }
}

// #This Row refuses company even of itself, whereas a repeated #Data is accepted. In "[[a']" the
// apostrophe takes the bracket as part of the name, which leaves the group open.
TEST(Structured, Errors) {
  const struct {
    const char* body;
    const char* detail;
  } cases[] = {
      {"[[#This Row],[#Data]]", "#This Row cannot be combined"},
      {"[[#This Row],[#This Row]]", "#This Row cannot be combined"},
      {"[[Amount],[#Data]]", "items must come before columns"},
      {"[[A],[B]]", "bad column"},
      {"[[ a ], [b]]", "bad column"},
      {"[[A]:]", "bad column"},
      {"[@[#Data]]", "bad column"},
      {"[[A]x]", "unbalanced brackets"},
      {"[[A]", "unbalanced brackets"},
      {"[[a[b]]]", "unbalanced brackets"},
      {"[[a']", "unbalanced brackets"},
      {"[#Everything]", "unknown item"},
      {"[[#Nope],[A]]", "unknown item"},
      {"Amount", "expected `[...]`"},
      {"[", "expected `[...]`"},
  };
  for (const auto& c : cases) {
    const auto ref = parse_structured_body(std::nullopt, c.body, 7);
    ASSERT_FALSE(ref.has_value()) << c.body;
    EXPECT_EQ(ref.error().message, std::string("invalid structured reference: ") + c.detail)
        << c.body;
    // The position handed in comes back unchanged, wherever in the body the error lies.
    EXPECT_EQ(ref.error().position, 7u);
  }
}

TEST(Structured, TextForms) {
  // Has no table name, so it is written in the short @ form. The column name contains brackets to
  // show that the writers escape them.
  const StructuredRef this_row{{TableItem::ThisRow}, std::nullopt, "Q1 [est]", {}, false};
  EXPECT_EQ(structured_ref_text(this_row), "[@[Q1 '[est']]]");
  EXPECT_EQ(structured_ref_text(column_reference("Table1", "Q1 [est]")), "Table1[Q1 '[est']]");
  EXPECT_EQ(escape_table_column("a#b'c[d]"), "a'#b''c'[d']");
  // The form for files spells out what the short form leaves open: the table's name and #This Row
  // in place of @.
  const StructuredRef written = file_form_reference(this_row, "Sales");
  EXPECT_EQ(structured_ref_text(written), "Sales[[#This Row],[Q1 '[est']]]");
  EXPECT_EQ(own_reference(written).explicit_this_row, false);
  // A reference that already names a table keeps that name; "Sales" fills in for a missing one.
  EXPECT_EQ(*file_form_reference(column_reference("T", "x"), "Sales").table, "T");
  EXPECT_TRUE(has_this_row(this_row));
  // Case, outer spaces and the kind of white space between the words do not matter, but the name
  // must match in full.
  EXPECT_EQ(parse_item_name("  #THIS\tROW "), TableItem::ThisRow);
  EXPECT_EQ(parse_item_name("#Data2"), std::nullopt);
}

// A table on rows 0 to 10 of sheet 2 with a header row, columns B to D.
TableArea sales(bool header, bool totals, std::uint32_t last_row = 10) {
  // Columns 1 to 3 count from 0, so Region is 1, Amount 2 and Qty 3. `last_row` includes the
  // totals row when there is one.
  return TableArea{"Sales", {"Region", "Amount", "Qty"}, 2, 0, 1, last_row, 3, header, totals};
}

TEST(Structured, Resolution) {
  const CellRef outside{2, 20, 20};
  // The default cell lies on the table's sheet but outside its rows, so a reference to the current
  // row needs a cell passed in.
  const auto resolve = [&](const TableArea& table, const char* body,
                           CellRef cell = CellRef{2, 20, 20}) {
    const auto ref = parse_structured_body("Sales", body, 0);
    EXPECT_TRUE(ref.has_value()) << body;
    return resolve_structured_ref(table, *ref, cell);
  };
  const auto area = [](std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
    return std::expected<SheetRect, ErrorKind>(SheetRect{2, r0, c0, r1, c1});
  };
  const auto ref_error = std::expected<SheetRect, ErrorKind>(std::unexpected(ErrorKind::Ref));
  const auto value_error = std::expected<SheetRect, ErrorKind>(std::unexpected(ErrorKind::Value));

  const TableArea plain = sales(true, false);
  // The header in row 0 is left out, which leaves rows 1 to 10 of column 2.
  EXPECT_EQ(resolve(plain, "[Amount]"), area(1, 2, 10, 2));
  EXPECT_EQ(resolve(plain, "[amount]"), area(1, 2, 10, 2));
  // The spaces are part of the name, and no column is called that.
  EXPECT_EQ(resolve(plain, "[ Amount ]"), ref_error);
  EXPECT_EQ(resolve(plain, "[]"), area(1, 1, 10, 3));
  // Columns named in reverse give the same rectangle as in sheet order.
  EXPECT_EQ(resolve(plain, "[[Qty]:[Region]]"), area(1, 1, 10, 3));
  EXPECT_EQ(resolve(plain, "[#Totals]"), ref_error);
  // One missing part fails the whole reference, even though the headers exist.
  EXPECT_EQ(resolve(plain, "[[#Headers],[#Totals]]"), ref_error);
  EXPECT_EQ(resolve(plain, "[#Headers]"), area(0, 1, 0, 3));
  EXPECT_EQ(resolve(plain, "[[#Headers],[#Data]]"), area(0, 1, 10, 3));
  EXPECT_EQ(resolve(plain, "[#All]"), area(0, 1, 10, 3));
  EXPECT_EQ(resolve(plain, "[[#Data],[#Totals]]"), ref_error);

  // The cell supplies the row; its column, 5, may lie outside the table.
  EXPECT_EQ(resolve(plain, "[@Qty]", CellRef{2, 3, 5}), area(3, 3, 3, 3));
  EXPECT_EQ(resolve(plain, "[@Qty]", CellRef{2, 0, 5}), value_error);  // the header row
  EXPECT_EQ(resolve(plain, "[@Qty]", CellRef{1, 3, 5}), value_error);  // another sheet
  EXPECT_EQ(resolve(plain, "[@Qty]", outside), value_error);

  // The totals now take row 10, so the data shrinks to rows 1 to 9.
  const TableArea full = sales(true, true);
  EXPECT_EQ(resolve(full, "[#Totals]"), area(10, 1, 10, 3));
  EXPECT_EQ(resolve(full, "[[#Data],[#Totals]]"), area(1, 1, 10, 3));
  EXPECT_EQ(resolve(full, "[[#Headers],[#Data],[#Totals]]"), area(0, 1, 10, 3));
  EXPECT_EQ(resolve(full, "[[#Headers],[#Data]]"), area(0, 1, 9, 3));
  EXPECT_EQ(resolve(full, "[Amount]"), area(1, 2, 9, 2));

  // The table ends at its header row and has no data rows, so asking for data fails, also together
  // with headers. The same holds below for a table of just a header and a totals row.
  const TableArea header_only = sales(true, false, 0);
  EXPECT_EQ(resolve(header_only, "[Amount]"), ref_error);
  EXPECT_EQ(resolve(header_only, "[#Headers]"), area(0, 1, 0, 3));
  EXPECT_EQ(resolve(header_only, "[[#Headers],[#Data]]"), ref_error);
  EXPECT_EQ(resolve(sales(true, true, 1), "[[#Data],[#Totals]]"), ref_error);
  EXPECT_EQ(resolve(sales(false, false), "[#Headers]"), ref_error);
  // Without a header row the data starts at row 0.
  EXPECT_EQ(resolve(sales(false, false), "[Region]"), area(0, 1, 10, 1));
}

TEST(Structured, TableLookupAndTargets) {
  // The second table differs from the first by name only in case, which tests the order of the
  // search. The third needs case rules beyond ASCII.
  const std::vector<TableArea> tables = {sales(true, false), TableArea{"SALES", {}, 1},
                                         TableArea{"Ärger", {}, 0}};
  EXPECT_EQ(find_table(tables, "sales"), &tables[0]);  // the earlier of two case twins wins
  EXPECT_EQ(find_table(tables, "ÄRGER"), &tables[2]);
  EXPECT_EQ(find_table(tables, "Other"), nullptr);

  const auto named = *parse_structured_body("sALES", "[Amount]", 0);
  const auto own = *parse_structured_body(std::nullopt, "[@Qty]", 0);
  // A reference naming the table counts wherever its cell is. One without a name depends on the
  // cell lying in the table's area on the same sheet: row 10 is the last one inside, row 11 is
  // out.
  EXPECT_TRUE(ref_inside_area(tables[0], named, CellRef{0, 50, 50}));
  EXPECT_TRUE(ref_inside_area(tables[0], own, CellRef{2, 10, 3}));
  EXPECT_FALSE(ref_inside_area(tables[0], own, CellRef{2, 11, 3}));
  EXPECT_FALSE(ref_inside_area(tables[0], own, CellRef{1, 5, 2}));

  // The rules hold names in lower case, ready for comparison without regard to case, while the
  // name pair below keeps its spelling.
  EXPECT_EQ(table_column_rename_rule(tables[0], "ÄMOUNT", "Total").old_column_lower, "ämount");
  EXPECT_EQ(table_columns_rule(tables[0], {"A", "Ö"}).columns_lower,
            (std::vector<std::string>{"a", "ö"}));
  EXPECT_EQ(new_name_pair("Old", "New"), (NamePair{"Old", "New"}));
  EXPECT_TRUE(text_eq_ignore_case("Straße", "STRAßE"));
  // Case is folded without expanding ß to SS.
  EXPECT_FALSE(text_eq_ignore_case("Straße", "STRASSE"));
}

}  // namespace
}  // namespace norva::formula
