/*
 * Pins down how formula text becomes a tree, which message and position a bad formula gets, and
 * how source spans line up with the tree. Parsed trees are turned into a bracketed text, so
 * precedence and grouping can be compared as plain strings. The last test builds formulas at and
 * beyond the depth limits and runs parsing, printing, copying and reference edits on a small
 * stack, carrying its outcome back through a flag.
 */
#include "norva/engine_formula/parser.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/transform.hpp"
#include "small_stack.hpp"

namespace norva::formula {
namespace {

// A fully bracketed rendering of a tree, so each case states the shape it expects.
std::string shape(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Reference: {
      const auto& ref = std::get<RangeRef>(e.node);
      // Indexed by the variant's alternative, so the labels must stay in the order in which the
      // range type lists its alternatives.
      const char* kinds[] = {"Cell", "Area", "Cols", "Rows"};
      std::string out = kinds[ref.range.index()];
      out += "[";
      // A second sheet name appears only for a span of sheets: `Jan:Mar!A1` keeps both, while
      // `Jan:jan!A1` collapses to Jan.
      if (ref.sheet) out += *ref.sheet + (ref.last_sheet ? ":" + *ref.last_sheet : "") + "!";
      return out + range_text(ref.range) + "]";
    }
    case ExprKind::Name:
      return "Name[" + std::get<Expr::Name>(e.node).name + "]";
    case ExprKind::QualifiedName: {
      const auto& q = std::get<Expr::QualifiedName>(e.node);
      return "QName[" + q.sheet + "!" + q.name + "]";
    }
    case ExprKind::Call: {
      const auto& call = std::get<Expr::Call>(e.node);
      std::string out = call.name + "(";
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) out += ",";
        // A missing argument prints as an underscore, which separates `f()` with no arguments from
        // `f(,)` with two empty ones.
        out += call.args[i].kind() == ExprKind::Missing ? "_" : shape(call.args[i]);
      }
      return out + ")";
    }
    case ExprKind::Unary: {
      const auto& u = std::get<Expr::Unary>(e.node);
      // Indexed by the operator's numeric value; reordering the enum without this list would
      // mislabel shapes.
      const char* ops[] = {"Neg", "Plus", "Percent", "At", "Spill"};
      return std::string(ops[static_cast<int>(u.op)]) + "(" + shape(*u.operand) + ")";
    }
    case ExprKind::Binary: {
      const auto& b = std::get<Expr::Binary>(e.node);
      // Follows the operator enum in the same way, with one label for each of its values in
      // declaration order.
      const char* ops[] = {"Add", "Sub", "Mul", "Div", "Pow",   "Concat",    "Eq",   "Ne",
                           "Lt",  "Le",  "Gt",  "Ge",  "Range", "Intersect", "Union"};
      return std::string(ops[static_cast<int>(b.op)]) + "(" + shape(*b.left) + "," +
             shape(*b.right) + ")";
    }
    default:
      // Numbers, strings, arrays, error literals and table references fall through to the formula
      // printer, so these expectations also depend on how it spells them: 1e5 appears as 100000.
      return formula_to_text(e);
  }
}

// Unary minus binds tighter than `^`, so -2^2 squares -2, and `^` groups from the left: 2^3^2 is
// (2^3)^2. Percent binds tighter than minus. Range corners are sorted by column and row
// separately, each keeping its own `$`, so `$B3:A$1` becomes A$1:$B3. ABCD1 has too many column
// letters for a cell and is read as a name, whereas TAX2019 is a cell.
TEST(Parser, Shapes) {
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"=1+2*3", "Add(1,Mul(2,3))"},
      {"=(1+2)*3", "Mul(Add(1,2),3)"},
      {"=-2^2", "Pow(Neg(2),2)"},
      {"=2^3^2", "Pow(Pow(2,3),2)"},
      {"=1-2-3", "Sub(Sub(1,2),3)"},
      {"=2^-2", "Pow(2,Neg(2))"},
      {"=-5%", "Neg(Percent(5))"},
      {"=@A1%", "Percent(At(Cell[A1]))"},
      {"=Rate:Cost%", "Percent(Range(Name[Rate],Name[Cost]))"},
      {"=X:Y%", "Percent(Cols[X:Y])"},
      {"=A1:B2 C1:D4", "Intersect(Area[A1:B2],Area[C1:D4])"},
      {"=SUM(C1:C5 #REF!)", "SUM(Intersect(Area[C1:C5],#REF!))"},
      {"=(#REF!,A1)", "Union(#REF!,Cell[A1])"},
      {"=SUM(A1,B1)", "SUM(Cell[A1],Cell[B1])"},
      {"=SUM((A1,B1))", "SUM(Union(Cell[A1],Cell[B1]))"},
      {"=(A1,B1,C1)", "Union(Union(Cell[A1],Cell[B1]),Cell[C1])"},
      {"=sum(1,,2)", "SUM(1,_,2)"},
      {"=f(,)", "F(_,_)"},
      {"=f(1,)", "F(1,_)"},
      {"=f()", "F()"},
      {"=LAMBDA(x,x+1)(5)", "_XLINVOKE(LAMBDA(Name[x],Add(Name[x],1)),5)"},
      {"=F(x)(y)(z)", "_XLINVOKE(_XLINVOKE(F(Name[x]),Name[y]),Name[z])"},
      {"=ABCD1", "Name[ABCD1]"},
      {"=TAX2019", "Cell[TAX2019]"},
      {"=A:C", "Cols[A:C]"},
      {"=1:3", "Rows[1:3]"},
      {"=C:$A", "Cols[$A:C]"},
      {"=A1:B", "Range(Cell[A1],Name[B])"},
      {"=B3:A1", "Area[A1:B3]"},
      {"=$B3:A$1", "Area[A$1:$B3]"},
      {"=A1:A1", "Area[A1:A1]"},
      {"=A$1", "Cell[A$1]"},
      {"=$a$01", "Cell[$A$1]"},
      {"=Sheet1!Rate", "QName[Sheet1!Rate]"},
      {"=Sheet1!Tax", "QName[Sheet1!Tax]"},
      {"=Sheet1!A", "QName[Sheet1!A]"},
      {"=Sheet1!A:B", "Cols[Sheet1!A:B]"},
      {"=Sheet1!A1:sheet1!B2", "Area[Sheet1!A1:B2]"},
      {"=A1: Sheet2!B2", "Range(Cell[A1],Cell[Sheet2!B2])"},
      {"=A1:Sheet2!B2", "Cell[A1:Sheet2!B2]"},
      {"='Jan:Mar'!A1", "Cell[Jan:Mar!A1]"},
      {"=Jan:Mar!A1", "Cell[Jan:Mar!A1]"},
      {"=Jan:jan!A1", "Cell[Jan!A1]"},
      {"='My Sheet'!A1:B2", "Area[My Sheet!A1:B2]"},
      {"=TRUE", "TRUE"},
      {"=true()", "TRUE()"},
      {"=A1#", "Spill(Cell[A1])"},
      {"=Straße+1", "Add(Name[Straße],1)"},
      {"=straße(1)", "STRAßE(1)"},
      {"=Sales [Amount]", "Intersect(Name[Sales],[Amount])"},
      {"=A1 (B1)", "A1(Cell[B1])"},
      {"={1,-2;\"x\",TRUE}", "{1,-2;\"x\",TRUE}"},
      {"={+1,#N/A,false}", "{1,#N/A,FALSE}"},
      {"=1=1<>2", "Ne(Eq(1,1),2)"},
      {"=\"a\"&1+2", "Concat(\"a\",Add(1,2))"},
      {"=--1", "Neg(Neg(1))"},
      {"=@A1 B1", "At(Intersect(Cell[A1],Cell[B1]))"},
      {"=A1:B2:C3", "Range(Area[A1:B2],Cell[C3])"},
      {"=1e5", "100000"},
      {"= 1 ", "1"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_formula(c.text);
    // The error is read only if the assertion fails, since streamed operands are not evaluated
    // otherwise.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().display();
    const std::string got = shape(*parsed);
    EXPECT_EQ(got, c.shape) << c.text;
  }
}

// Positions point at the part that breaks the rule: the second operand for an intersection, the
// comma for a union, the opening brace for rows of unequal length. A blank before the parenthesis
// turns the LAMBDA call into an intersection, which then fails on the number 5.
TEST(Parser, Errors) {
  const struct {
    const char* text;
    const char* message;
    // A zero-based byte offset into the text, counting the equals sign. In the row with the
    // accented letter, that letter takes two bytes, so the end of the formula is at 6 and not 5.
    std::size_t position;
  } cases[] = {
      {"=A1 1", "the intersection operator needs references on both sides", 4},
      {"=A1 #N/A", "the intersection operator needs references on both sides", 4},
      {"=1 A1", "unexpected identifier `A1` after expression", 3},
      {"=(1,2)", "the union operator needs references on both sides", 3},
      {"=", "empty formula", 1},
      {"", "empty formula", 0},
      {"=  ", "empty formula", 1},
      {"=LAMBDA(x,x+1) (5)", "the intersection operator needs references on both sides", 15},
      {"=A0", "row `0` out of range", 1},
      {"=XFE1", "column `XFE` out of range", 1},
      {"=A1048577", "row `1048577` out of range", 1},
      {"=A:XFE", "column `XFE` out of range", 3},
      {"=$XFE:A", "column `XFE` out of range", 1},
      {"=0:3", "row `0` out of range", 1},
      {"=Sheet1!C", "expected a cell, column or row reference", 8},
      {"=Sheet1!1", "expected a cell, column or row reference", 8},
      {"=Sheet1!$Tax", "expected a cell, column or row reference", 8},
      {"=Sheet1!SUM(1)", "expected a cell, column or row reference after sheet name", 8},
      {"=Sheet1!", "expected a cell, column or row reference after sheet name", 8},
      {"=Sheet1!Sales[Amount]", "expected a cell, column or row reference after sheet name", 8},
      {"=Jan:Mar!Rate", "expected a cell, column or row reference after sheet name", 9},
      {"='Jan:'!A1", "empty sheet name", 1},
      {"=Sheet1!A1:Sheet2!B2", "ranges spanning different sheets are not supported", 11},
      {"={1,2;3}", "array rows have different lengths", 1},
      {"={1,-\"a\"}", "array elements must be numbers, strings, booleans or error literals", 5},
      {"={1,,2}", "array elements must be numbers, strings, booleans or error literals", 4},
      {"={--1}", "array elements must be numbers, strings, booleans or error literals", 3},
      {"={{1}}", "array elements must be numbers, strings, booleans or error literals", 2},
      {"={1", "expected `,`, `;` or `}` in array, found end of formula", 3},
      {"={1 2}", "expected `,`, `;` or `}` in array, found number `2`", 4},
      {"=A1##", "unexpected `#`", 4},
      {"=(A1#)#", "unexpected `#`", 6},
      {"=\"\xC3\xA9\"+", "unexpected end of formula", 6},
      {"=f(1,", "unexpected end of formula", 5},
      {"=f(1 2)", "expected `,` or `)` in call to F, found number `2`", 5},
      {"=f(1)(2 3)", "expected `,` or `)` in call to _XLINVOKE, found number `3`", 8},
      {"=(1", "expected `)`, found end of formula", 3},
      {"=(1]", "unexpected character `]`", 3},
      {"=$ A1", "expected a reference after `$`", 1},
      {"=$1.5", "expected a reference after `$`", 1},
      {"=)", "unexpected `)`", 1},
      {"=*1", "unexpected `*`", 1},
      {"=A1[x]", "invalid table name", 1},
      {"=T[[#This Row],[#Data]]", "invalid structured reference: #This Row cannot be combined", 1},
      {"='abc'A1", "expected `!` after quoted sheet name", 6},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_formula(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << formula_to_text(*parsed);
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
    EXPECT_EQ(parsed.error().position, c.position) << c.text;
  }
  // The displayed form appends the position to the bare message.
  EXPECT_EQ(parse_formula("=)").error().display(), "unexpected `)` at position 1");
}

// Spans are half-open byte ranges counted from the equals sign at 0, and their children follow the
// order of the tree's operands and arguments.
TEST(Parser, SpansFollowTheTree) {
  const auto parsed = parse_expression("=(1+2)*SUM(A1, ,Sheet1!B2)");
  ASSERT_TRUE(parsed.has_value());
  const SpanNode& root = parsed->spans;
  EXPECT_EQ(root.start, 1u);
  // One past the closing parenthesis at 25, which is also the length of the text.
  EXPECT_EQ(root.end, 26u);
  // Checked with an assertion because the lines below index the children.
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].start, 1u);  // widened to the parentheses
  EXPECT_EQ(root.children[0].end, 6u);
  EXPECT_EQ(root.children[0].children.size(), 2u);
  const SpanNode& call = root.children[1];
  EXPECT_EQ(call.start, 7u);
  ASSERT_EQ(call.children.size(), 3u);
  EXPECT_EQ(call.children[1].start, call.children[1].end);  // the missing argument
  // The empty span sits on the comma that ends the missing argument, after the blank at 14.
  EXPECT_EQ(call.children[1].start, 15u);
  EXPECT_EQ(call.children[2].start, 16u);
  EXPECT_EQ(call.children[2].end, 25u);
  const auto array = parse_expression("{1,-2}");
  ASSERT_TRUE(array.has_value());
  ASSERT_EQ(array->spans.children.size(), 2u);
  // An element's span includes its minus sign. The text here has no equals sign, so offsets count
  // from the brace.
  EXPECT_EQ(array->spans.children[1].start, 3u);
}

// Deep nesting is refused before it can exhaust the stack, and everything at the limit parses,
// prints, copies and compares within a 1 MiB stack.
TEST(Parser, NestingIsBoundedFor1MiBStack) {
  // Repeats the opening and closing parts depth times around the middle: depth 2 with `F(`, `1`
  // and `)` gives `=F(F(1))`. Prefix operators pass an empty closing part.
  const auto nest = [](std::size_t depth, std::string_view open, std::string_view middle,
                       std::string_view close) {
    std::string text = "=";
    for (std::size_t i = 0; i < depth; ++i)
      text += open;
    text += middle;
    for (std::size_t i = 0; i < depth; ++i)
      text += close;
    return text;
  };
  // Addition groups to the left, so each `+1` deepens the tree by one level without any brackets.
  // Counting the first number, the chain ends up exactly at kMaxExprDepth.
  std::string chain = "=1";
  for (std::size_t i = 1; i < kMaxExprDepth; ++i)
    chain += "+1";
  // Two limits are at work. Plain parentheses add no tree node and meet only the parse limit,
  // while calls, signs and sums use up tree depth.
  const std::string accepted[] = {
      nest(kMaxParseNesting - 1, "(", "1", ")"),
      nest(kMaxExprDepth - 1, "F(", "1", ")"),
      nest(kMaxExprDepth - 1, "-", "1", ""),
      nest(kMaxExprDepth / 2 - 1, "(1+", "1", ")"),
      chain,
  };
  // The first two and the last go just over a limit; the ones with 20000 levels go far past it.
  // Nested braces fail earlier, as an array cannot contain another.
  const std::string refused[] = {
      nest(kMaxParseNesting + 1, "(", "1", ")"),
      nest(kMaxExprDepth, "F(", "1", ")"),
      nest(20000, "-", "1", ""),
      nest(20000, "(", "1", ")"),
      nest(20000, "{", "1", "}"),
      chain + "+1",
  };
  bool ok = true;
  const EditContext edit{"S", "S", StructuralEdit{0, 0, 0, EditKind::DeleteRows, 0, 1}};
  // The size is in bytes, so 1 << 20 is 1 MiB. Trees built inside are also destroyed inside, which
  // puts their destructors under the same stack limit.
  testing::run_on_stack(1 << 20, [&] {
    for (const auto& text : accepted) {
      const auto parsed = parse_formula(text);
      if (!parsed) {
        // Records the failure and moves on, so one bad text does not hide the results of the
        // others.
        ADD_FAILURE() << text.substr(0, 20) << ": " << parsed.error().display();
        ok = false;
        continue;
      }
      // A separate copy, so that copying a tree of full depth runs on the small stack as well.
      const Expr copy = *parsed;
      const auto again = parse_formula(formula_to_text(copy));
      ok = ok && again.has_value() && *again == copy;
      // None of the accepted texts contains a reference, so the list must be empty, and for the
      // same reason the edit and the offset below must return an equal tree.
      ok = ok && !formula_to_r1c1_text(copy, 0, 0).empty() && formula_references(copy).empty();
      ok = ok && shift_expr_references(copy, edit) == copy && offset_formula(copy, 1, 1) == copy;
    }
    // The printer wraps each level of this text in parentheses, so the parse of its printed
    // form nests deeper than the parse of the text itself.
    std::string ranges = "=B1";
    // Each round adds a range and a unary plus, two tree levels, which is why only half the depth
    // limit is used. One round gives `=B1:+B1`.
    for (std::size_t i = 0; i < kMaxExprDepth / 2 - 1; ++i)
      ranges.insert(1, "B1:+");
    const auto deep = parse_formula(ranges);
    // If the first parse failed, its result is passed on instead of being dereferenced, and the
    // check below reports it.
    const auto printed = deep ? parse_formula(formula_to_text(*deep)) : deep;
    if (!deep || !printed || !(*printed == *deep)) {
      ADD_FAILURE() << "the printed form of a deep range chain does not read back";
      ok = false;
    }
    for (const auto& text : refused) {
      const auto parsed = parse_formula(text);
      // A refusal counts only with an expected reason: the depth message, or for nested braces a
      // message that starts with `array elements`.
      if (parsed) {
        ADD_FAILURE() << text.substr(0, 20) << " parsed";
        ok = false;
      } else if (parsed.error().message != "formula is nested too deeply" &&
                 parsed.error().message.rfind("array elements", 0) != 0) {
        ADD_FAILURE() << parsed.error().display();
        ok = false;
      }
    }
  });
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace norva::formula
