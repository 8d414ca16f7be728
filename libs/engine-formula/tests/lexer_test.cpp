/*
 * Runs tokenize over short formula texts and checks what comes back. Accepted texts are flattened
 * by render into one string and compared with a table; refused texts are checked for the message
 * and the byte offset of the ParseError. Separate tests pin the start and end offsets of tokens,
 * the length limit, and token_eq, which looks at content and not at position.
 */
#include "norva/engine_formula/lexer.hpp"

#include <gtest/gtest.h>

namespace norva::formula {
namespace {

// Tokens written compactly as "kind:payload" joined by spaces, so a case is one line.
std::string render(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out.push_back(' ');
    switch (t.kind) {
      case TokenKind::Number:
        // The description of a number has seven characters before its opening backquote. Cutting
        // them leaves the backquoted value, so .5 shows as N:`0.5` and the cases also pin how
        // numbers are printed.
        out += "N:" + describe_token(t).substr(7);
        break;
      case TokenKind::Str:
        out += "S:" + t.text;
        break;
      case TokenKind::Ident:
        out += "I:" + t.text;
        break;
      case TokenKind::ErrorLit:
        // The text comes from the error kind and not from the input, which is why #n/a renders as
        // E:#N/A.
        out += "E:" + std::string(error_text(t.error));
        break;
      case TokenKind::SheetPrefix:
        out += "P:" + t.text;
        break;
      case TokenKind::StructuredRef:
        // A missing table name leaves nothing before the bar, so [@Qty] becomes R:|[@Qty].
        out += "R:" + t.table.value_or("") + "|" + t.text;
        break;
      default:
        out += describe_token(t);
        break;
    }
  }
  return out;
}

TEST(Lexer, Tokens) {
  // An exponent needs digits: 1e+ is the number 1, the name e and a plus. A second point starts a
  // new number, so 1.2.3 gives 1.2 and 0.3. A1:B2 before an exclamation mark is one sheet prefix,
  // but after Sheet1! the colon splits it and B2 alone becomes the prefix. The literal with the
  // no-break space is written in two pieces because the digit 1 would otherwise be read as part of
  // the hex escape.
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"A1:B2", "I:A1 `:` I:B2"},
      {"Jan:Mar!A1", "P:Jan:Mar `!` I:A1"},
      {"Sheet1!A1:B2", "P:Sheet1 `!` I:A1 `:` I:B2"},
      {"'It''s'!A1", "P:It's `!` I:A1"},
      {"'Jan:Mar'!A1", "P:Jan:Mar `!` I:A1"},
      {"\"say \"\"hi\"\"\"", "S:say \"hi\""},
      {"#n/a", "E:#N/A"},
      {"#N/Ax", "E:#N/A I:x"},
      {"A1#", "I:A1 `#`"},
      {"1e5", "N:`100000`"},
      {"1e", "N:`1` I:e"},
      {"1e+", "N:`1` I:e `+`"},
      {"2E", "N:`2` I:E"},
      {".5", "N:`0.5`"},
      {"3.", "N:`3`"},
      {"1.e5", "N:`100000`"},
      {"1.2.3", "N:`1.2` N:`0.3`"},
      {"1e-400", "N:`0`"},
      // Plain digits however large, the shortest that read back, not the double's own digits.
      {"1e20", "N:`100000000000000000000`"},
      {"123456789012345678901", "N:`123456789012345680000`"},
      {"1234567890123456.7", "N:`1234567890123456.8`"},
      {"T[[#Headers],[A]]", "R:T|[[#Headers],[A]]"},
      {"[@Qty]", "R:|[@Qty]"},
      {"x['[]", "R:x|['[]"},
      {"a<>b", "I:a `<>` I:b"},
      {"a=<b", "I:a `=` `<` I:b"},
      {"a<=b>=c>d", "I:a `<=` I:b `>=` I:c `>` I:d"},
      {"x?", "I:x?"},
      {"Straße1", "I:Straße1"},
      {"_x.y\\z", "I:_x.y\\z"},
      {"\xC2\xA0"
       "1\xE3\x80\x80+2",
       "N:`1` `+` N:`2`"},
      {"{1;2}", "`{` N:`1` `;` N:`2` `}`"},
      {"@$A$1%", "`@` `$` I:A `$` N:`1` `%`"},
      {"A1:B2!C3", "P:A1:B2 `!` I:C3"},
      {"Sheet1!A1:B2!C3", "P:Sheet1 `!` I:A1 `:` P:B2 `!` I:C3"},
      // Unquoted sheet names as Excel writes them, with characters that are not letters.
      {"データ・一覧!$A$1", "P:データ・一覧 `!` `$` I:A `$` N:`1`"},
      {"・x!A1+1", "P:・x `!` I:A1 `+` N:`1`"},
  };
  for (const auto& c : cases) {
    const auto tokens = tokenize(c.text);
    // Dereferencing tokens below needs a value, so a refused text ends the test here. The streamed
    // error() is evaluated only on that failure.
    ASSERT_TRUE(tokens.has_value()) << c.text << ": " << tokens.error().display();
    EXPECT_EQ(render(*tokens), c.tokens) << c.text;
  }
}

TEST(Lexer, OffsetsSkipWhitespace) {
  const auto tokens = tokenize("  1 +  2 ");
  ASSERT_TRUE(tokens.has_value());
  // The end of the text gets no token of its own, and the trailing space adds none.
  ASSERT_EQ(tokens->size(), 3u);
  EXPECT_EQ((*tokens)[0].start, 2u);
  EXPECT_EQ((*tokens)[0].end, 3u);
  EXPECT_EQ((*tokens)[1].start, 4u);
  EXPECT_EQ((*tokens)[1].end, 5u);
  EXPECT_EQ((*tokens)[2].start, 7u);
  EXPECT_EQ((*tokens)[2].end, 8u);
  // Sales[Amount] is a single token of 5 + 8 = 13 bytes. The plus takes offset 13, and the quoted
  // name with both its quotes covers 14 to 18.
  const auto prefix = tokenize("Sales[Amount]+'a b'!A1");
  ASSERT_TRUE(prefix.has_value());
  EXPECT_EQ((*prefix)[0].start, 0u);
  EXPECT_EQ((*prefix)[0].end, 13u);
  EXPECT_EQ((*prefix)[2].end, 19u);  // a sheet prefix ends at its "!"
}

// Offsets count bytes: three characters of three bytes each precede the refused one in the longer
// Japanese text, hence 9. An unterminated quote or bracket is reported where it opens, the outer
// one in [a[b]. The byte FF is not valid UTF-8 and appears in the message as the replacement
// character.
TEST(Lexer, Errors) {
  const struct {
    const char* text;
    const char* message;
    std::size_t position;
  } cases[] = {
      {"''!A1", "empty sheet name", 0},
      {"'abc", "unterminated quoted sheet name", 0},
      {"'abc'A1", "expected `!` after quoted sheet name", 5},
      {"'Jan':'Mar'!A1", "expected `!` after quoted sheet name", 5},
      {"1+\"abc", "unterminated string literal", 2},
      {".", "unexpected character `.`", 0},
      {"1e999", "number out of range `1e999`", 0},
      {"T[x", "unterminated structured reference", 1},
      {"[a[b]", "unterminated structured reference", 0},
      {"?x", "unexpected character `?`", 0},
      {"1+]", "unexpected character `]`", 2},
      {"a`", "unexpected character ```", 1},
      {"x~", "unexpected character `~`", 1},
      {"|", "unexpected character `|`", 0},
      {"\xC2\xA9", "unexpected character `\xC2\xA9`", 0},
      {"データ・一覧+1", "unexpected character `・`", 9},
      {"・+1", "unexpected character `・`", 0},
      {"1\xFF", "unexpected character `\xEF\xBF\xBD`", 1},
  };
  for (const auto& c : cases) {
    const auto tokens = tokenize(c.text);
    ASSERT_FALSE(tokens.has_value()) << c.text;
    EXPECT_EQ(tokens.error().message, c.message) << c.text;
    EXPECT_EQ(tokens.error().position, c.position) << c.text;
  }
}

TEST(Lexer, RefusesTextBeyondTheLengthLimit) {
  const std::string text(kMaxFormulaLength + 1, '1');
  const auto tokens = tokenize(text);
  ASSERT_FALSE(tokens.has_value());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(tokens.error(), (ParseError{"formula is too long", 0}));
}

TEST(Lexer, TokenEqualityIgnoresOffsets) {
  // Both texts give three tokens, but the plus starts at 3 in one and at 2 in the other, and 1 and
  // 1.0 are the same number.
  const auto a = tokenize("A1 + 1");
  const auto b = tokenize("A1+1.0");
  ASSERT_TRUE(a && b);
  for (std::size_t i = 0; i < a->size(); ++i)
    EXPECT_TRUE(token_eq((*a)[i], (*b)[i]));
  EXPECT_FALSE(token_eq((*a)[0], (*a)[2]));
  // The space separates two references whose bracket text is the same; they differ in that the
  // second has no table.
  const auto s = tokenize("T[a] [a]");
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(token_eq((*s)[0], (*s)[1]));  // the table name takes part
}

}  // namespace
}  // namespace norva::formula
