/*
 * Checks the helpers that turn lists in XML, in text and in formula expressions into vectors.
 * Their main difference is what a bad item does: it can void the whole list, be left out, or end
 * the list, and the tables run the same input through each way. The text splitters leave bad items
 * out, and the expression helpers keep the shape of what they map.
 */
#include "norva/fmt_ooxml/element_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

// A missing val and a val that is no number both give nullopt, so the collectors treat them alike.
std::optional<std::uint32_t> number_of(const XmlNode& node) {
  const auto value = node_val(node);
  return value ? parse_u32(*value) : std::nullopt;
}

TEST(ElementLists, ThreeWaysOfCollecting) {
  const struct {
    std::string xml;
    std::optional<std::vector<std::uint32_t>> all;
    std::vector<std::uint32_t> skip;
    std::vector<std::uint32_t> until;
  } cases[] = {
      {"<r/>", std::vector<std::uint32_t>{}, {}, {}},
      {"<r><y val=\"1\"/></r>", std::vector<std::uint32_t>{}, {}, {}},
      {"<r><x val=\"1\"/> <x:x val=\"2\"/></r>", std::vector<std::uint32_t>{1, 2}, {1, 2}, {1, 2}},
      {"<r><x val=\"1\"/><x val=\"no\"/><x val=\"3\"/></r>", std::nullopt, {1, 3}, {1}},
      {"<r><x val=\"1\"/><x val=\"2\"/><x/></r>", std::nullopt, {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    auto tree = parse_xml_tree(c.xml, "t");
    ASSERT_TRUE(tree);
    // Children are picked by name without prefix: x:x is taken, y and the space between elements
    // are not. For the values 1, no, 3 the three collectors then give nullopt, {1, 3} and {1}.
    const auto children = child_elements(*tree, "x");
    EXPECT_EQ(collect_all<std::uint32_t>(children, number_of), c.all) << c.xml;
    EXPECT_EQ(collect_skip<std::uint32_t>(children, number_of), c.skip) << c.xml;
    EXPECT_EQ(collect_until<std::uint32_t>(children, number_of), c.until) << c.xml;
  }
}

TEST(ElementLists, TextLists) {
  EXPECT_THAT(split_pieces("a,,b"), testing::ElementsAre("a", "", "b"));
  EXPECT_THAT(split_pieces(""), testing::ElementsAre(""));
  EXPECT_THAT(split_u32("12, x,7", ','), testing::ElementsAre(12u, 7u));
  // 4294967296 is one more than 32 bits hold and is dropped, not wrapped to 0.
  EXPECT_THAT(split_u32(" +3 ;4294967296;9", ';'), testing::ElementsAre(3u, 9u));
  EXPECT_THAT(split_f64("1.5 -2e3 x  .5 inf", ' '), testing::ElementsAre(1.5, -2000.0, 0.5));
  // Unlike split_u32, split_f64 does not trim: the piece " 2" is no number and is dropped.
  EXPECT_THAT(split_f64("1, 2", ','), testing::ElementsAre(1.0));
  EXPECT_THAT(decimal_texts({0, 42, 4294967295u}), testing::ElementsAre("0", "42", "4294967295"));
  EXPECT_EQ(trailing_digits("slicerCache12"), "12");
  EXPECT_EQ(trailing_digits("slicerCache"), "");
  const std::uint32_t info[] = {5, 1, 9};
  const std::uint32_t cells[] = {9, 2, 2, 0};
  // The result is the union of both lists, sorted and without repeats.
  EXPECT_THAT(rows_to_write(info, cells), testing::ElementsAre(0u, 1u, 2u, 5u, 9u));
}

TEST(ElementLists, ExpressionLists) {
  using formula::Expr;
  const auto negate = [](const Expr& item) { return Expr::unary(formula::UnaryOp::Neg, item); };
  const Expr::Array array{{{Expr::number(1), Expr::number(2)}, {Expr::number(3), Expr::number(4)}}};
  const Expr::Array mapped = map_array_constant(array, negate);
  ASSERT_EQ(mapped.rows.size(), 2u);
  ASSERT_EQ(mapped.rows[1].size(), 2u);
  EXPECT_EQ(mapped.rows[1][0], negate(Expr::number(3)));
  const std::vector<Expr> args{Expr::name("x"), Expr::number(5)};
  EXPECT_EQ(map_arguments(args, negate), (std::vector<Expr>{negate(args[0]), negate(args[1])}));
  std::vector<std::string> scope{"a", "b", "c"};
  cut_scope(scope, 1);
  EXPECT_THAT(scope, testing::ElementsAre("a"));
  // A length beyond the current one leaves the scope as it is; cutting does not grow it.
  cut_scope(scope, 5);
  EXPECT_THAT(scope, testing::ElementsAre("a"));
}

}  // namespace
}  // namespace norva::ooxml
