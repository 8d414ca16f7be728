/*
 * Checks two sets of rules on table style names: which names count as built in, and which lists of
 * custom styles are accepted. The first parses a family prefix, a kind and a number; the second
 * reports one message for a faulty list, or nothing when the list passes.
 */
#include "norva/model_sheet/table_styles.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(TableStyleNames, BuiltinFamilies) {
  // An answer is the number within the kind, so TableStyleMedium28 gives 28.
  auto table = [](std::string_view name) {
    return parse_builtin_style_name(name, table_style_prefix, table_style_kinds);
  };
  EXPECT_EQ(table("TableStyleMedium28"), 28u);
  EXPECT_EQ(table("TableStyleDark11"), 11u);
  EXPECT_EQ(table("TableStyleLight+5"), 5u);
  // The bounds depend on the kind: Dark ends at 11 while Medium reaches 28. A plus sign is
  // accepted but a leading zero is not, even after the plus, and case and trailing spaces count.
  for (std::string_view none :
       {"TableStyleDark12", "TableStyleLight0", "TableStyleLight05", "TableStyleLight",
        "TableStyleMediumX", "tablestylelight1", "TableStyleLight+", "TableStyleLight-1",
        "TableStyleLight1 ", "TableStyleLight99999999999", "TableStyleLight+05"}) {
    EXPECT_EQ(table(none), std::nullopt) << none;
  }
  EXPECT_EQ(parse_builtin_style_name("PivotStyleDark28", pivot_style_prefix, pivot_style_kinds),
            28u);
  EXPECT_TRUE(is_builtin_slicer_style("SlicerStyleOther2"));
  EXPECT_FALSE(is_builtin_slicer_style("SlicerStyleOther3"));
  EXPECT_FALSE(is_builtin_slicer_style("SlicerStyleLight7"));
}

// Here type is the element's index: 1 is reported as HeaderRow, and 5 and 8 are used below as
// stripes.
TableStyleElement element(std::uint8_t type, std::uint32_t size) {
  TableStyleElement made;
  made.type = type;
  made.size = size;
  return made;
}

TEST(TableStyleNames, CustomStyleChecks) {
  auto styles = [](std::vector<CustomTableStyle> custom, std::optional<std::string> fallback) {
    return TableStyles{std::move(custom), std::move(fallback)};
  };
  // An empty string stands for a list that passes.
  auto message = [](const TableStyles& s) {
    auto checked = check_table_styles(s);
    return checked ? std::string() : checked.error().message();
  };
  EXPECT_TRUE(workbook_part_is_default(TableStyles{}));
  EXPECT_FALSE(workbook_part_is_default(styles({}, "TableStyleLight1")));
  // Names are compared without regard to case, and the message carries the later spelling.
  EXPECT_EQ(message(styles({{"Fancy", {}}, {"FANCY", {}}}, std::nullopt)),
            "invalid table: duplicate table style FANCY");
  // Spaces around a name are kept in the comparison, so these two differ; a name of spaces alone
  // still counts as missing.
  EXPECT_EQ(message(styles({{" Fancy ", {}}, {"Fancy", {}}}, std::nullopt)), "");
  EXPECT_EQ(message(styles({{"  ", {}}}, std::nullopt)),
            "invalid table: a table style needs a name");
  // A name of 256 characters is refused with the same message as a blank one.
  EXPECT_EQ(message(styles({{std::string(256, 'a'), {}}}, std::nullopt)),
            "invalid table: a table style needs a name");
  EXPECT_EQ(message(styles({{"PivotStyleLight3", {}}}, std::nullopt)),
            "invalid table: PivotStyleLight3 is a built-in style");
  EXPECT_EQ(message(styles({{"Mine", {element(1, 1), element(1, 1)}}}, std::nullopt)),
            "invalid table: Mine: duplicate element HeaderRow");
  // A size other than 1 needs a stripe element, and there 9 is accepted and 10 is not.
  EXPECT_EQ(message(styles({{"Mine", {element(0, 2)}}}, std::nullopt)),
            "invalid table: Mine: invalid stripe size 2");
  EXPECT_EQ(message(styles({{"Mine", {element(5, 10)}}}, std::nullopt)),
            "invalid table: Mine: invalid stripe size 10");
  // The default style finds "Mine" by "mine", again without regard to case.
  EXPECT_EQ(message(styles({{"Mine", {element(5, 9), element(8, 1)}}}, "mine")), "");
  EXPECT_EQ(message(styles({}, "PivotStyleDark28")),
            "invalid table: unknown default table style PivotStyleDark28");
  // The trailing x makes this no built-in name, so it is free for a custom style.
  EXPECT_EQ(message(styles({{"PivotStyleDark28x", {}}}, "TableStyleMedium2")), "");
}

}  // namespace
}  // namespace norva::model
